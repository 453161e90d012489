// One game character's options, and the saved positions of its pop-up windows.
#pragma once

class kelv_bitmap_font;

// The text font's point size: 8 from the program's start, at which it makes its fonts; a
// character's record changes it when its font is applied, and so do the font commands. A
// new record starts from it.
int text_font_size();
void set_text_font_size(int size);

// Saved geometry of one pop-up window, kept in a singly linked list, newest first.
class kelv_popup_geometry
{
public:
    enum { name_size = 100 };

    kelv_popup_geometry() : next(nullptr) { reset(); }
    void reset();
    void set_name(const char* new_name);
    // Takes every value of g but its name and its place in the list.
    void copy_values(const kelv_popup_geometry& g);

    char name[name_size];
    int x;
    int y;
    int cols;   // kept only for the run, never written
    int rows;   // kept only for the run, never written
    int width;  // the outer size, with the window manager's decorations
    int height;
    // The size inside the decorations, which the program sets exactly whatever the
    // window manager adds around it; 0 when not stored (as in the records of earlier
    // releases, which have only the outer size).
    int client_width;
    int client_height;
    kelv_popup_geometry* next;
};

// The options of one character. Owned by the configuration store; the option
// accessors are the only code that reads or writes the fields while running.
class kelv_char_config
{
public:
    // Built from the current fonts with every option at its default.
    kelv_char_config();
    ~kelv_char_config();

    void set_defaults();
    void copy_from(const kelv_char_config& other);
    void release();

    void set_name(const char* new_name);
    const char* get_name() const;
    int name_is(const char* other) const;

    void store_text_font(const kelv_bitmap_font& f);
    void store_button_font(const kelv_bitmap_font& f);

    void validate();

    // Pop-up geometry list helpers.
    kelv_popup_geometry* find_popup(const char* popup_name) const;
    void add_popup_at_head(const kelv_popup_geometry& g);
    int popup_count() const;
    void clear_popups();

    char* name;
    char* font;
    int font_size;
    char* button_font;
    int button_font_size;
    int keypad_walking;
    int url_hotlinking;
    int compact_mode;
    int cmd_pushthrough;
    int local_echo;
    int cmd_separator;
    int button_tooltips;
    int direction_button_enable;
    int hint_button_enable;
    int fkey_button_display;
    int status_bar;
    int sky_bar;
    int exp_display;
    int hp_display;
    int hpbar_enable;
    int enemy_hp_display;
    int enemy_hpbar_enable;
    int popup_display;
    int mw_scrollbar_enable;
    int locking_scrollback_enable;
    int group_status_display;
    int group_status_inverted_bars;
    int current_layout;
    int current_theme;
    int current_background_theme;
    int font_colors_setting;
    int theme_bg_setting;
    int automap_docked;
    int automap_display;
    int automap_size;
    int input_height;
    int channel_window_enable;
    int channel_window_height;
    int channel_window_dupe;
    int colorflash_enable;
    kelv_popup_geometry* popup_geometry;

    // How each integer option is written, read back and checked. The list is in
    // the order the options appear in a "single_config" element.
    enum check_rule
    {
        check_none,   // kept as read
        check_flag,   // only the lowest bit is kept
        check_range,  // outside lo..hi the value becomes bad_value
        check_clamp   // pulled into lo..hi
    };
    struct int_option
    {
        const char* key;
        int kelv_char_config::*field;
        int has_default;  // reset by set_defaults
        int default_value;
        check_rule rule;
        int lo;
        int hi;
        int bad_value;
    };
    static const int_option* int_options(int* count);

    // The sizes the record falls back to when no font exists yet (and the value
    // an out-of-range size from a file is replaced with).
    enum
    {
        default_font_size = 10,
        default_button_font_size = 6,
        min_font_size = 2,
        max_font_size = 150
    };

private:
    kelv_char_config(const kelv_char_config&) = delete;
    kelv_char_config& operator=(const kelv_char_config&) = delete;
};

// Where the per-character files go, and whether a name may become a file name.
int char_config_name_usable_for_file(const char* name);
