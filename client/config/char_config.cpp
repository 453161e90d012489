// One character's options: defaults, copying, range checks and the pop-up list.
#include "client/config/char_config.h"

#include <cstdlib>
#include <cstring>

#include "client/config/config_store.h"
#include "core/text_buffer.h"

// Leaves next alone, so resetting an entry already in a list keeps it linked; the constructor sets
// next before calling this. A new geometry starts at 48,48 with every size 0, and client sizes of
// 0 mean no inner size is stored.
void kelv_popup_geometry::reset()
{
    name[0] = 0;
    x = 48;
    y = 48;
    cols = 0;
    rows = 0;
    width = 0;
    height = 0;
    client_width = 0;
    client_height = 0;
}

// Used together with set_name when an entry is copied, so the name goes through the length cut
// while the destination keeps its own list link.
void kelv_popup_geometry::copy_values(const kelv_popup_geometry& g)
{
    x = g.x;
    y = g.y;
    cols = g.cols;
    rows = g.rows;
    width = g.width;
    height = g.height;
    client_width = g.client_width;
    client_height = g.client_height;
}

void kelv_popup_geometry::set_name(const char* new_name)
{
    // Pop-up names longer than the field are cut quietly: the name only serves
    // as a lookup key, and the pop-up manager looks up with the same cut.
    if (!new_name)
        new_name = "";
    size_t n = strlen(new_name);
    // With name_size 100, at most 99 bytes are kept plus the terminator; a 150-byte name keeps its
    // first 99.
    if (n > name_size - 1)
        n = name_size - 1;
    memcpy(name, new_name, n);
    name[n] = 0;
}

namespace
{
// The alias shortens the table below. Each row names a member by pointer, so set_defaults,
// copy_from, validate and the store's reader and writer all walk one list. A row's has_default and
// default_value feed set_defaults, and its rule, lo, hi and bad_value feed validate: automap_size
// 0 becomes 11, and current_layout 7 becomes 2.
typedef kelv_char_config C;

// In the order of the "single_config" element.
const C::int_option option_table[] = {
    {"font_size", &C::font_size, 0, 0, C::check_range, C::min_font_size, C::max_font_size, C::default_font_size},
    // The button font size reaches the toolkit like the text font size does, so a
    // stored value outside the same range falls back to the start-up size.
    {"button_font_size", &C::button_font_size, 0, 0, C::check_range, C::min_font_size, C::max_font_size,
     C::default_button_font_size},
    {"keypad_walking", &C::keypad_walking, 1, 1, C::check_flag, 0, 1, 0},
    {"url_hotlinking", &C::url_hotlinking, 1, 1, C::check_flag, 0, 1, 0},
    {"compact_mode", &C::compact_mode, 1, 0, C::check_flag, 0, 1, 0},
    {"local_echo", &C::local_echo, 1, 1, C::check_flag, 0, 1, 0},
    {"cmd_separator", &C::cmd_separator, 1, 1, C::check_flag, 0, 1, 0},
    {"cmd_pushthrough", &C::cmd_pushthrough, 1, 0, C::check_flag, 0, 1, 0},
    {"hint_button_enable", &C::hint_button_enable, 1, 1, C::check_flag, 0, 1, 0},
    {"direction_button_enable", &C::direction_button_enable, 1, 0, C::check_flag, 0, 1, 0},
    {"fkey_button_display", &C::fkey_button_display, 1, 0, C::check_flag, 0, 1, 0},
    {"button_tooltips", &C::button_tooltips, 1, 0, C::check_flag, 0, 1, 0},
    {"status_bar", &C::status_bar, 1, 1, C::check_flag, 0, 1, 0},
    {"sky_bar", &C::sky_bar, 1, 1, C::check_flag, 0, 1, 0},
    {"exp_display", &C::exp_display, 1, 1, C::check_flag, 0, 1, 0},
    {"hpbar_enable", &C::hpbar_enable, 1, 1, C::check_flag, 0, 1, 0},
    {"hp_display", &C::hp_display, 1, 0, C::check_flag, 0, 1, 0},
    {"enemy_hpbar_enable", &C::enemy_hpbar_enable, 1, 1, C::check_flag, 0, 1, 0},
    {"enemy_hp_display", &C::enemy_hp_display, 1, 1, C::check_flag, 0, 1, 0},
    {"group_status_display", &C::group_status_display, 1, 1, C::check_range, 0, 2, 0},
    {"group_status_inverted_bars", &C::group_status_inverted_bars, 1, 1, C::check_flag, 0, 1, 0},
    {"popup_display", &C::popup_display, 1, 1, C::check_flag, 0, 1, 0},
    {"locking_scrollback_enable", &C::locking_scrollback_enable, 1, 0, C::check_flag, 0, 1, 0},
    {"mw_scrollbar_enable", &C::mw_scrollbar_enable, 1, 1, C::check_flag, 0, 1, 0},
    {"current_layout", &C::current_layout, 1, 2, C::check_clamp, 0, 2, 0},
    {"current_theme", &C::current_theme, 1, 1, C::check_none, 0, 0, 0},
    {"current_background_theme", &C::current_background_theme, 1, 2, C::check_none, 0, 0, 0},
    {"font_colors_setting", &C::font_colors_setting, 1, 0, C::check_range, 0, 3, 0},
    {"theme_bg_setting", &C::theme_bg_setting, 1, 3, C::check_range, 0, 5, 3},
    {"automap_docked", &C::automap_docked, 1, 1, C::check_flag, 0, 1, 0},
    {"automap_display", &C::automap_display, 1, 1, C::check_flag, 0, 1, 0},
    {"automap_size", &C::automap_size, 1, 11, C::check_range, 1, 400, 11},
    {"input_height", &C::input_height, 1, 48, C::check_range, 24, 800, 48},
    {"channel_window_enable", &C::channel_window_enable, 1, 0, C::check_flag, 0, 1, 0},
    {"channel_window_height", &C::channel_window_height, 1, 25, C::check_range, 10, 80, 25},
    {"channel_window_dupe", &C::channel_window_dupe, 1, 1, C::check_flag, 0, 1, 0},
    {"colorflash_enable", &C::colorflash_enable, 1, 1, C::check_flag, 0, 1, 0},
};
}  // namespace

const kelv_char_config::int_option* kelv_char_config::int_options(int* count)
{
    // count may be null when only the table is wanted.
    if (count)
        *count = (int)(sizeof option_table / sizeof option_table[0]);
    return option_table;
}

namespace
{
int text_font_points = 8;
}

int text_font_size()
{
    return text_font_points;
}

void set_text_font_size(int size)
{
    text_font_points = size;
}

// The initialiser sizes are replaced at once. The text size comes from the running font, and the
// hook, when installed, may then store the current font names and sizes. set_defaults runs last
// but leaves both font sizes alone, because their rows have has_default 0.
kelv_char_config::kelv_char_config()
    : name(nullptr), font(nullptr), font_size(default_font_size), button_font(nullptr),
      button_font_size(default_button_font_size), popup_geometry(nullptr)
{
    font_size = text_font_size();
    if (TConfig::font_hooks().take_current_fonts)
        TConfig::font_hooks().take_current_fonts(*this);
    set_defaults();
}

kelv_char_config::~kelv_char_config()
{
    release();
}

// Rows with has_default 0 (the two font sizes) keep their values. Called on a loaded record, this
// resets every other option but leaves the fonts, the name and the pop-ups as they are.
void kelv_char_config::set_defaults()
{
    for (const int_option& o : option_table)
        if (o.has_default)
            this->*(o.field) = o.default_value;
}

void kelv_char_config::clear_popups()
{
    // next is read before the delete because the entry's own pointer is gone afterwards. The loop
    // ends with popup_geometry null, leaving an empty list.
    while (popup_geometry)
    {
        kelv_popup_geometry* next = popup_geometry->next;
        delete popup_geometry;
        popup_geometry = next;
    }
}

void kelv_char_config::copy_from(const kelv_char_config& other)
{
    // Without this early return, freeing this record's name first would free the very text about
    // to be copied from other.
    if (&other == this)
        return;
    // The strings this record held are released first: the store overwrites
    // existing records with copies and must not leak the old texts.
    free_and_null(&name);
    free_and_null(&font);
    free_and_null(&button_font);
    name = safe_strdup(other.name);
    font = safe_strdup(other.font);
    button_font = safe_strdup(other.button_font);
    // Every table member is copied, the font sizes included.
    for (const int_option& o : option_table)
        this->*(o.field) = other.*(o.field);
    // Copied entries go in front of the ones already here, so a lookup by name
    // finds the copy first.
    for (const kelv_popup_geometry* g = other.popup_geometry; g; g = g->next)
        add_popup_at_head(*g);
}

void kelv_char_config::release()
{
    free_and_null(&name);
    free_and_null(&font);
    free_and_null(&button_font);
    clear_popups();
}

void kelv_char_config::set_name(const char* new_name)
{
    // Passing the record's own name does nothing. A different pointer is copied before the old
    // text is freed, so the old text is still readable while it is copied. Null leaves the record
    // unnamed.
    if (new_name == name)
        return;
    char* copy = new_name ? safe_strdup(new_name) : nullptr;
    free_and_null(&name);
    name = copy;
}

const char* kelv_char_config::get_name() const
{
    return name ? name : "";
}

// A null argument compares as "", so an unnamed record matches both null and "".
int kelv_char_config::name_is(const char* other) const
{
    return strcmp(get_name(), other ? other : "") == 0;
}

// One pass over the table. Under check_flag, keypad_walking 3 becomes 1 and 2 becomes 0.
// group_status_display 5 becomes its bad_value 0, font_size 200 becomes 10 and theme_bg_setting 9
// becomes 3. current_layout -1 is pulled up to 0, and current_theme keeps whatever was read.
void kelv_char_config::validate()
{
    for (const int_option& o : option_table)
    {
        int& v = this->*(o.field);
        switch (o.rule)
        {
        case check_none:
            break;
        case check_flag:
            v &= 1;
            break;
        case check_range:
            if (v < o.lo || v > o.hi)
                v = o.bad_value;
            break;
        case check_clamp:
            if (v < o.lo)
                v = o.lo;
            else if (v > o.hi)
                v = o.hi;
            break;
        }
    }
}

kelv_popup_geometry* kelv_char_config::find_popup(const char* popup_name) const
{
    if (!popup_name)
        popup_name = "";
    // The first match from the head wins, compared case-sensitively and in full, so an entry added
    // later shadows an older one of the same name.
    for (kelv_popup_geometry* g = popup_geometry; g; g = g->next)
        if (strcmp(g->name, popup_name) == 0)
            return g;
    return nullptr;
}

void kelv_char_config::add_popup_at_head(const kelv_popup_geometry& g)
{
    // The list owns the new entry and clear_popups deletes it. The next pointer of g is ignored,
    // and its name is cut to name_size - 1 bytes.
    kelv_popup_geometry* entry = new kelv_popup_geometry;
    entry->set_name(g.name);
    entry->copy_values(g);
    entry->next = popup_geometry;
    popup_geometry = entry;
}

int kelv_char_config::popup_count() const
{
    int n = 0;
    for (const kelv_popup_geometry* g = popup_geometry; g; g = g->next)
        n++;
    return n;
}

// Returns 1 only for a non-empty name that is not "." or "..", holds no "/" and no control byte
// but tab, newline and carriage return, and is at most 240 bytes long. Bytes from 128 up pass,
// since they are compared unsigned. A "/" would place the file outside char_configs, and "." or
// ".." would name a directory. With 240 bytes plus ".cfg.tmp", the file name is 248 bytes.
int char_config_name_usable_for_file(const char* name)
{
    if (!name || !*name)
        return 0;
    if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0)
        return 0;
    for (const unsigned char* p = (const unsigned char*)name; *p; p++)
    {
        if (*p == '/')
            return 0;
        // Bytes the XML files cannot carry would not read back as the same name,
        // so such a record stays in memory only.
        if (*p < 32 && *p != '\t' && *p != '\n' && *p != '\r')
            return 0;
    }
    // Longer than a file name may be on the usual file systems (with ".cfg.tmp").
    if (strlen(name) > 240)
        return 0;
    return 1;
}
