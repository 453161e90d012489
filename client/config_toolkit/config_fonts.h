// Where the character records meet the program's fonts (the fonts need the toolkit, the
// store does not).
#pragma once

// Makes the records follow the program's fonts: a new record starts from the fonts as they
// stand, and making a record current sets the fonts. A program calls it where it starts,
// before it loads the configuration; without it a record keeps its font values only.
void kelv_install_config_font_hooks();
