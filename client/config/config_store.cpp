// The configuration store: records, the current character, the system file.
#include "client/config/config_store.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <unistd.h>

#include "core/replacing_file.h"
#include "core/debug_log.h"
#include "core/file_readers.h"
#include "core/random_generator.h"
#include "core/text_buffer.h"
#include "core/xml.h"

// Sized client_uuid_length + 2. An empty string means no identifier is set, and then
// load_system_config_file creates a default one.
char client_uuid[client_uuid_length + 2] = "";
// These times and the vote menu slots are read from and written to the system file, and forget_all
// resets them.
int uuid_create_time = 0;
int last_voting_time = 0;
int last_voting_reminder_time = 0;
int voting_reminders = 1;
kelv_vote_menu_slot vote_menu_slots[vote_menu_slot_count];

namespace
{
// Returned by effects() when no hook is set, so callers never need a null test.
kelv_config_effects no_effects;

// Collects what the writer writes, so a file is written whole and only
// when its content changed.
class kelv_xml_string_writer : public kelv_xml_writer
{
public:
    // Holds a reference, so the string must outlive the writer. Each write_raw appends its text
    // whole and returns its byte count.
    explicit kelv_xml_string_writer(std::string& out) : text(out) {}
    int write_raw(const char* s) override
    {
        size_t n = strlen(s);
        text.append(s, n);
        return (int)n;
    }

private:
    std::string& text;
};

const char system_file_name[] = "morvane.cfg";

// The configuration directory followed by "/" and a name; 0 without a directory
// or when the path would not fit.
int config_path(kelv_text_buffer& out, const char* name)
{
    // Returns 0 without a configuration directory, or when the buffer reports itself full, so a
    // cut path is never used.
    const char* dir = kelv_client_get_config_directory();
    if (!dir)
        return 0;
    out.assign(dir);
    out.append("/");
    out.append(name);
    return !out.is_full();
}

void delete_config_file(const char* name)
{
    // A failed unlink, such as for a missing file, is ignored.
    kelv_text_buffer path;
    if (config_path(path, name))
        unlink(path.c_str());
}

// Reads the value of a "vote_menuN_name" or "vote_menuN_url" key: the slot and
// whether it is the url, or 0 when the key is something else.
int parse_vote_key(const char* tag, int* slot, int* is_url)
{
    static const char prefix[] = "vote_menu";
    // "vote_menu3_url" gives slot 3 and is_url 1. "vote_menu_name" has no digits and
    // "vote_menu7x_name" no matching suffix, so both return 0. At most three digits are read, so
    // "vote_menu1234_name" stops before the 4 and then fails on the suffix. A slot at or past
    // vote_menu_slot_count is refused.
    if (strncasecmp(tag, prefix, sizeof prefix - 1) != 0)
        return 0;
    const char* p = tag + sizeof prefix - 1;
    int n = 0;
    int digits = 0;
    while (*p >= '0' && *p <= '9' && digits < 3)
    {
        n = n * 10 + (*p - '0');
        p++;
        digits++;
    }
    if (digits == 0 || n >= vote_menu_slot_count)
        return 0;
    if (word_equal_nocase(p, "_name"))
        *is_url = 0;
    else if (word_equal_nocase(p, "_url"))
        *is_url = 1;
    else
        return 0;
    *slot = n;
    return 1;
}

// The first word of a tag block, for log messages.
void tag_word(const char* tag, kelv_text_buffer& out)
{
    // Stops at the first blank or tab, which keeps attributes out of the log.
    out.clear();
    for (const char* p = tag; *p && *p != ' ' && *p != '\t'; p++)
        out.append_char(*p);
}
}  // namespace

// System audio starts on, and no audio hooks are set until set_audio_hooks is called.
TConfig::TConfig() : current(nullptr), system_audio(1), effects_hook(nullptr)
{
    audio.start_audio = nullptr;
    audio.stop_audio = nullptr;
}

TConfig* TConfig::get()
{
    // Made on first use and never deleted, so the pointer stays valid until the program ends;
    // every static member goes through it.
    static TConfig* store = new TConfig;
    return store;
}

kelv_char_config* TConfig::get_current()
{
    return get()->current;
}

// Passing null puts the fallback back in place.
void TConfig::set_effects(kelv_config_effects* e)
{
    get()->effects_hook = e;
}

kelv_config_effects& TConfig::effects()
{
    TConfig* c = get();
    return c->effects_hook ? *c->effects_hook : no_effects;
}

void TConfig::set_audio_hooks(const kelv_config_audio_hooks& hooks)
{
    get()->audio = hooks;
}

namespace
{
// Plain data, set before anything reads it: the font half installs it while the
// program's statics are made.
kelv_config_font_hooks installed_font_hooks = {nullptr, nullptr};

// Does nothing until set_font_hooks has installed apply_font.
void apply_font_if_installed()
{
    if (installed_font_hooks.apply_font)
        installed_font_hooks.apply_font();
}
}  // namespace

void TConfig::set_font_hooks(const kelv_config_font_hooks& hooks)
{
    installed_font_hooks = hooks;
}

const kelv_config_font_hooks& TConfig::font_hooks()
{
    return installed_font_hooks;
}

// Deletes every record, so any pointer obtained from find_config, add or get_current is invalid
// afterwards. The installed hooks stay as they are.
void TConfig::forget_all()
{
    TConfig* c = get();
    for (kelv_char_config* r : c->configs)
        delete r;
    c->configs.clear();
    c->current = nullptr;
    c->system_audio = 1;
    client_uuid[0] = 0;
    uuid_create_time = 0;
    last_voting_time = 0;
    last_voting_reminder_time = 0;
    voting_reminders = 1;
    for (kelv_vote_menu_slot& s : vote_menu_slots)
    {
        free_and_null(&s.name);
        free_and_null(&s.url);
    }
}

// ---------------------------------------------------------------------------
// Records

kelv_char_config* TConfig::find_config(const char* name)
{
    // Returns the first record whose name matches; a null or empty name finds an unnamed record.
    for (kelv_char_config* r : get()->configs)
        if (r->name_is(name))
            return r;
    return nullptr;
}

// Stores a copy, so the caller keeps its own record. A name already present updates that record in
// place and keeps its address; otherwise a new record is appended.
kelv_char_config* TConfig::add(const kelv_char_config& record)
{
    TConfig* c = get();
    for (kelv_char_config* r : c->configs)
    {
        if (!r->name_is(record.get_name()))
            continue;
        // This check must come before clear_popups. When the record passed in is the stored one,
        // clearing first would erase the very pop-ups it was meant to keep.
        if (r == &record)
            return r;
        if (kelv_debug_level > 2)
            kelv_client_debug_printf("TConfig::add(), replacing config for %s.\n", record.get_name());
        // A replaced record takes the new pop-up list instead of growing by it.
        r->clear_popups();
        r->copy_from(record);
        return r;
    }
    kelv_char_config* r = new kelv_char_config;
    r->copy_from(record);
    c->configs.push_back(r);
    return r;
}

// Looks in memory first, then on disk; a name that cannot be a file name is never looked for on
// disk. The result is null when no file exists or when the file's record carries another name.
kelv_char_config* TConfig::get_or_load(const char* name)
{
    kelv_char_config* r = find_config(name);
    if (r)
        return r;
    if (!char_config_name_usable_for_file(name))
        return nullptr;
    load_char_config_file(name);
    return find_config(name);
}

namespace
{
// The per-character file under "char_configs"; 0 when the name is no file name.
int char_file_path(kelv_text_buffer& out, const char* name)
{
    // For "Ann", this gives the configuration directory plus "/char_configs/Ann.cfg".
    if (!char_config_name_usable_for_file(name))
        return 0;
    kelv_text_buffer rel("char_configs/");
    rel.append(name);
    rel.append(".cfg");
    return config_path(out, rel.c_str());
}

// Where older releases kept the file: directly in the configuration directory.
// The system file's own base name never counts as a character file there.
int old_char_file_path(kelv_text_buffer& out, const char* name)
{
    // Without the "morvane" check, the system file "morvane.cfg" would be read as that character's
    // file.
    if (!char_config_name_usable_for_file(name) || strcmp(name, "morvane") == 0)
        return 0;
    kelv_text_buffer rel(name);
    rel.append(".cfg");
    return config_path(out, rel.c_str());
}
}  // namespace

void TConfig::load_char_config_file(const char* name)
{
    if (kelv_debug_level > 1)
        kelv_client_debug_printf("TConfig::get_or_load() - trying load of config '%s'.\n", name);
    kelv_text_buffer new_path;
    kelv_text_buffer old_path;
    if (!char_file_path(new_path, name))
        return;
    // The file under "char_configs" wins when both exist: an old file left over
    // from an earlier move must not overwrite newer settings.
    int old_style = 0;
    FILE* f = fopen(new_path.c_str(), "r");
    if (!f && old_char_file_path(old_path, name))
    {
        f = fopen(old_path.c_str(), "r");
        if (f)
        {
            old_style = 1;
            if (kelv_debug_level > 0)
                kelv_client_debug_printf("TConfig::get_or_load() - got old style per-char config file '%s'.\n",
                                         old_path.c_str());
        }
    }
    if (!f)
    {
        if (kelv_debug_level > 1)
            kelv_client_debug_printf("TConfig::get_or_load() - no config file for '%s'.\n", new_path.c_str());
        return;
    }
    {
        kelv_xml_file_reader r(f);
        char tag[kelv_xml_max_tag];
        // A stray closing tag at the top does not end the file: read on to its end.
        for (;;)
        {
            tag[0] = 0;
            if (r.read_tag(tag, sizeof tag))
            {
                // The expected name is passed along, so an element naming another character is
                // dropped.
                if (word_equal_nocase(tag, "single_config"))
                    load_xml_single_system_config(r, name);
                else
                    r.skip_data();
            }
            else if (feof(f) || ferror(f))
                break;
        }
    }
    fclose(f);
    if (kelv_debug_level > 1)
        kelv_client_debug_printf("TConfig::get_or_load() - load of config '%s' success.\n", name);
    // Null when the file held no single_config with the expected name; in that case the old file
    // is kept.
    kelv_char_config* r = find_config(name);
    // The old file goes only once its replacement is safely on disk.
    if (r && old_style && save_char_config(*r))
        unlink(old_path.c_str());
}

kelv_char_config* TConfig::create_new_config(const char* name, kelv_char_config* old)
{
    // An unnamed record is renamed in place rather than copied, so it keeps its slot and every
    // pointer to it stays valid.
    if (old && !*old->get_name())
    {
        if (kelv_debug_level > 2)
            kelv_client_debug_printf("TConfig::create_new_config() - attaching name '%s' to current blank config.\n",
                                     name ? name : "");
        old->set_name(name);
        return old;
    }
    // The local record carries old's fonts, options and pop-ups under the new name. add copies it
    // into the store, replacing any record already so named, and the local record is destroyed on
    // return.
    kelv_char_config fresh;
    if (old)
    {
        if (kelv_debug_level > 2)
            kelv_client_debug_printf(
                "TConfig::create_new_config() - making a copy of current config '%s' to create config '%s'.\n",
                old->get_name(), name ? name : "");
        fresh.copy_from(*old);
    }
    else if (kelv_debug_level > 0)
        kelv_client_debug_printf("Error in TConfig::create_new_config(), NULL old config?  Creating new.\n");
    fresh.set_name(name);
    return add(fresh);
}

// Always leaves current set: to the named record when memory or its file has it, or else to a
// fresh unnamed default. add matches that default against any unnamed record already stored, so
// repeated calls reset that one record instead of adding more.
void TConfig::setup_default_config(const char* name)
{
    TConfig* c = get();
    const char* trace;
    if (name && *name)
    {
        if (kelv_debug_level > 2)
            kelv_client_debug_printf("TConfig::setup_default_config() - trying to use previous config '%s'.\n", name);
        kelv_char_config* r = get_or_load(name);
        if (r)
        {
            c->current = r;
            return;
        }
        trace = "TConfig::setup_default_config() - unable to load or find previous config, using default.\n";
    }
    else
        trace = "TConfig::setup_default_config() - no previous config specified, using default.\n";
    if (kelv_debug_level > 2)
        kelv_client_debug_printf("%s", trace);
    kelv_char_config fresh;
    c->current = add(fresh);
}

// An unknown name with no file gets a record cloned from the current one, or the current unnamed
// record is renamed. current is set before the menus and fonts are synced so that they read the
// new record.
void TConfig::select_character(const char* name)
{
    TConfig* c = get();
    kelv_char_config* r = get_or_load(name);
    if (!r)
        r = create_new_config(name, c->current);
    c->current = r;
    sync_theme_menu();
    sync_menu();
    apply_font_if_installed();
    // The windows take the fonts again; this also stores them into the record.
    effects().text_font_changed();
    effects().button_font_changed();
}

// ---------------------------------------------------------------------------
// The "single_config" element

void TConfig::write_single_config(const kelv_char_config& record, kelv_xml_writer& w)
{
    // font_size is written right after font, so the loop skips its table row to avoid a second
    // element; button_font_size comes from the loop. Pop-up cols and rows are not written.
    int count = 0;
    const kelv_char_config::int_option* options = kelv_char_config::int_options(&count);
    w.write_tag("single_config", 1, nullptr);
    w.write_string_element("name", record.get_name(), nullptr);
    w.write_string_element("font", record.font ? record.font : "", nullptr);
    w.write_int_element("font_size", record.font_size, nullptr);
    w.write_string_element("button_font", record.button_font ? record.button_font : "", nullptr);
    for (int i = 0; i < count; i++)
        if (options[i].field != &kelv_char_config::font_size)
            w.write_int_element(options[i].key, record.*(options[i].field), nullptr);
    w.write_tag("popup_window_list", 1, nullptr);
    for (const kelv_popup_geometry* g = record.popup_geometry; g; g = g->next)
    {
        w.write_tag("single_popup_window", 1, nullptr);
        w.write_string_element("name", g->name, nullptr);
        w.write_int_element("x", g->x, nullptr);
        w.write_int_element("y", g->y, nullptr);
        w.write_int_element("width", g->width, nullptr);
        w.write_int_element("height", g->height, nullptr);
        w.write_int_element("client_width", g->client_width, nullptr);
        w.write_int_element("client_height", g->client_height, nullptr);
        w.end_tag("single_popup_window", 1);
    }
    w.end_tag("popup_window_list", 1);
    w.end_tag("single_config", 1);
}

namespace
{
void read_popup_window(kelv_char_config& record, kelv_xml_reader& r)
{
    // Fields missing from the element keep their reset values, such as x and y of 48. Reading
    // stops when read_tag reports no more tags, and the entry is then added at the head of the
    // list.
    kelv_popup_geometry g;
    char tag[kelv_xml_max_tag];
    char text[kelv_popup_geometry::name_size];
    while (r.read_tag(tag, sizeof tag))
    {
        if (word_equal_nocase(tag, "name"))
        {
            if (r.read_data(text, sizeof text))
                g.set_name(text);
        }
        else if (word_equal_nocase(tag, "x"))
            r.read_data(&g.x);
        else if (word_equal_nocase(tag, "y"))
            r.read_data(&g.y);
        else if (word_equal_nocase(tag, "width"))
            r.read_data(&g.width);
        else if (word_equal_nocase(tag, "height"))
            r.read_data(&g.height);
        else if (word_equal_nocase(tag, "client_width"))
            r.read_data(&g.client_width);
        else if (word_equal_nocase(tag, "client_height"))
            r.read_data(&g.client_height);
        else
            r.skip_data();
    }
    record.add_popup_at_head(g);
}

void read_popup_list(kelv_char_config& record, kelv_xml_reader& r)
{
    char tag[kelv_xml_max_tag];
    while (r.read_tag(tag, sizeof tag))
    {
        if (word_equal_nocase(tag, "single_popup_window"))
            read_popup_window(record, r);
        else
            r.skip_data();
    }
}
}  // namespace

void TConfig::read_single_config(kelv_char_config& record, kelv_xml_reader& r)
{
    int count = 0;
    const kelv_char_config::int_option* options = kelv_char_config::int_options(&count);
    char tag[kelv_xml_max_tag];
    // Static, so every call shares this one buffer.
    static char text[10000];
    while (r.read_tag(tag, sizeof tag))
    {
        if (word_equal_nocase(tag, "name"))
        {
            if (r.read_data(text, sizeof text))
                record.set_name(text);
            continue;
        }
        // A failed read leaves the old font name in place.
        if (word_equal_nocase(tag, "font") || word_equal_nocase(tag, "button_font"))
        {
            char** field = word_equal_nocase(tag, "font") ? &record.font : &record.button_font;
            if (r.read_data(text, sizeof text))
            {
                free_and_null(field);
                *field = safe_strdup(text);
            }
            continue;
        }
        int handled = 0;
        // Keys are compared case-insensitively against the table in order, and the first match
        // reads straight into its member.
        for (int i = 0; i < count && !handled; i++)
        {
            if (word_equal_nocase(tag, options[i].key))
            {
                r.read_data(&(record.*(options[i].field)));
                handled = 1;
            }
        }
        if (handled)
            continue;
        // Handles keys from older files. use_new_layout maps to layout 1 or 0. Each nonzero colour
        // key sets font_colors_setting to 1, 2 or 3, so the last nonzero one read wins and a zero
        // changes nothing.
        int v = 0;
        if (word_equal_nocase(tag, "use_new_layout"))
        {
            if (r.read_data(&v))
                record.current_layout = v ? 1 : 0;
        }
        else if (word_equal_nocase(tag, "bright_color_display"))
        {
            if (r.read_data(&v) && v)
                record.font_colors_setting = 1;
        }
        else if (word_equal_nocase(tag, "zmud_color_display"))
        {
            if (r.read_data(&v) && v)
                record.font_colors_setting = 2;
        }
        else if (word_equal_nocase(tag, "gmud_color_display"))
        {
            if (r.read_data(&v) && v)
                record.font_colors_setting = 3;
        }
        else if (word_equal_nocase(tag, "popup_window_list"))
            read_popup_list(record, r);
        else
            r.skip_data();
    }
    // Runs after every key has been read, so table keys and older keys are checked together
    // whatever their order; current_layout 9 from a file ends as 2.
    record.validate();
}

int TConfig::save_char_config(const kelv_char_config& record)
{
    // Returns 1 when the file already holds exactly the new text or has been replaced. Returns 0
    // for an unusable name, a directory that cannot be made, or a failed write.
    kelv_text_buffer dir;
    kelv_text_buffer path;
    if (!char_file_path(path, record.get_name()) || !config_path(dir, "char_configs"))
        return 0;
    if (!kelv_client_check_config_directory(dir.c_str()))
    {
        if (kelv_debug_level > 1)
            kelv_client_debug_printf("Unable to create directory for config file '%s'.\n", dir.c_str());
        return 0;
    }
    std::string text;
    {
        kelv_xml_string_writer w(text);
        write_single_config(record, w);
    }
    // Every save covers every character met in the run; only files whose
    // content changed are written (and synced) again.
    if (kelv_file_holds_exactly(path.c_str(), text))
        return 1;
    kelv_replacing_file out(path.c_str());
    FILE* f = out.open();
    // A short write or a failed commit calls abandon and logs the error.
    if (!f || fwrite(text.data(), 1, text.size(), f) != text.size() || !out.commit())
    {
        out.abandon();
        if (kelv_debug_level > 0)
            kelv_client_debug_printf("Unable to save config file '%s'.\n", path.c_str());
        return 0;
    }
    return 1;
}

// loaded is a local record: add copies it into the store, and the local one is destroyed on
// return. An unnamed element is dropped, and so is one whose name differs from expected_name; with
// expected_name null, any name is accepted.
void TConfig::load_xml_single_system_config(kelv_xml_reader& r, const char* expected_name)
{
    kelv_char_config loaded;
    read_single_config(loaded, r);
    if (!*loaded.get_name())
    {
        if (kelv_debug_level > 0)
            kelv_client_debug_printf(
                "Error in TConfig::load_xml_single_system_config(), missing name for loaded config.  Ignoring.\n");
        return;
    }
    if (expected_name && !loaded.name_is(expected_name))
    {
        if (kelv_debug_level > 0)
            kelv_client_debug_printf(
                "Error in TConfig::load_xml_single_system_config(), got bad name '%s' for loaded config '%s'.\n",
                loaded.get_name(), expected_name);
        return;
    }
    add(loaded);
    if (kelv_debug_level > 2)
    {
        kelv_client_debug_printf("TConfig::load_xml_single_system_config() - Font size %d, '%s'.\n", loaded.font_size,
                                 loaded.font ? loaded.font : "");
        kelv_client_debug_printf("TConfig::load_xml_single_system_config() - Button font size %d, '%s'.\n",
                                 loaded.button_font_size, loaded.button_font ? loaded.button_font : "");
    }
}

// ---------------------------------------------------------------------------
// The system file

void load_xml_system_config(kelv_xml_reader& r, kelv_text_buffer& curr_config)
{
    // Unknown tags are skipped, and a repeated scalar key overwrites the value read earlier.
    TConfig* c = TConfig::get();
    char tag[kelv_xml_max_tag];
    static char text[1000];
    while (r.read_tag(tag, sizeof tag))
    {
        int slot = 0;
        int is_url = 0;
        if (word_equal_nocase(tag, "curr_config"))
        {
            if (r.read_data(text, sizeof text))
                curr_config.assign(text);
        }
        else if (word_equal_nocase(tag, "system_audio_enable"))
            r.read_data(&c->system_audio);
        else if (word_equal_nocase(tag, "uuid"))
        {
            if (r.read_data(text, sizeof text))
            {
                // Cuts the text to client_uuid_length characters before the check, so a longer
                // identifier is taken by its first part when that part is acceptable. A refused
                // identifier leaves client_uuid unchanged.
                text[client_uuid_length] = 0;
                if (uuid_is_acceptable(text))
                    memcpy(client_uuid, text, strlen(text) + 1);
                else if (kelv_debug_level > 0)
                    kelv_client_debug_printf("Error in load_xml_system_config(), ignoring bad uuid '%s'.\n", text);
            }
        }
        else if (word_equal_nocase(tag, "uuid_create_time"))
            r.read_data(&uuid_create_time);
        else if (word_equal_nocase(tag, "last_voting_time"))
            r.read_data(&last_voting_time);
        else if (word_equal_nocase(tag, "last_voting_reminder_time"))
            r.read_data(&last_voting_reminder_time);
        else if (word_equal_nocase(tag, "voting_reminders"))
            r.read_data(&voting_reminders);
        else if (parse_vote_key(tag, &slot, &is_url))
        {
            if (r.read_data(text, sizeof text))
            {
                // A repeated key replaces the value read before.
                char** field = is_url ? &vote_menu_slots[slot].url : &vote_menu_slots[slot].name;
                free_and_null(field);
                *field = safe_strdup(text);
            }
        }
        else if (word_equal_nocase(tag, "single_config"))
            TConfig::load_xml_single_system_config(r, nullptr);
        else if (word_equal_nocase(tag, "bootloader_version"))
        {
            if (!r.read_data(text, sizeof text) && kelv_debug_level > 2)
                kelv_client_debug_printf("load_xml_system_config() - unreadable bootloader_version.\n");
        }
        else if (word_equal_nocase(tag, "autoupdate_executable1_state") ||
                 word_equal_nocase(tag, "autoupdate_executable2_state"))
        {
            // These keys are read and discarded.
            int ignored = 0;
            r.read_data(&ignored);
        }
        else
            r.skip_data();
    }
}

// Returns 1 only when the file opened, its first line passed the XML header check and the reader
// reported no problems. Whatever the result, an identifier exists and a current record is set
// afterwards.
int TConfig::load_system_config_file()
{
    kelv_text_buffer path;
    if (!kelv_client_get_config_directory())
    {
        if (kelv_debug_level > 0)
            kelv_client_debug_printf("Unable to load system config - no config file directory.\n");
        return 0;
    }
    delete_config_file("sound_version.cfg");
    config_path(path, system_file_name);
    if (kelv_debug_level > 2)
        kelv_client_debug_printf("load_system_config_file() - using core config file name '%s'.\n", path.c_str());
    kelv_text_buffer curr_config;
    int read_ok = 0;
    FILE* f = fopen(path.c_str(), "r");
    if (!f)
    {
        if (kelv_debug_level > 0)
            kelv_client_debug_printf("Unable to load system config - cannot open config file '%s'.\n", path.c_str());
    }
    else
    {
        static char line[10000];
        line[0] = 0;
        if (!fget_line(f, line, sizeof line) || !kelv_xml_reader::check_xml_header_string(line))
        {
            if (kelv_debug_level > 0)
                kelv_client_debug_printf("Warning in load_system_config_file() - bad XML header, bailing.\n");
        }
        else
        {
            read_ok = 1;
            kelv_xml_file_reader r(f);
            char tag[kelv_xml_max_tag];
            for (;;)
            {
                tag[0] = 0;
                if (r.read_tag(tag, sizeof tag))
                {
                    if (word_equal_nocase(tag, "system_config_list"))
                        load_xml_system_config(r, curr_config);
                    else
                    {
                        kelv_text_buffer word;
                        tag_word(tag, word);
                        if (kelv_debug_level > 0)
                            kelv_client_debug_printf("TConfig::load_system_config_file() got unknown tag '%s'\n",
                                                     word.c_str());
                        r.skip_data();
                    }
                }
                else if (feof(f) || ferror(f))
                    break;
            }
            // This is checked only after the whole file has been read, so values read before a
            // problem are kept even though the result becomes 0.
            if (r.problem_count() > 0)
                read_ok = 0;
        }
        fclose(f);
    }
    // Runs when the file is missing or supplied no acceptable uuid.
    if (!client_uuid[0])
    {
        create_default_uuid();
        if (kelv_debug_level > 2)
            kelv_client_debug_printf("load_system_config_file() - created default uuid '%s'.\n", client_uuid);
    }
    // An empty curr_config, as when the file is missing, leads to a fresh unnamed record.
    setup_default_config(curr_config.c_str());
    apply_font_if_installed();
    return read_ok;
}

void load_system_config()
{
    TConfig::load_system_config_file();
    if (kelv_debug_level > 2)
    {
        kelv_client_debug_printf("load_system_config() - finished\n");
        kelv_client_debug_printf("\n");
    }
    delete_config_file("bootname.txt");
}

int TConfig::write_system_config_list(kelv_xml_writer& w)
{
    TConfig* c = get();
    w.write_tag("system_config_list", 1, nullptr);
    w.write_string_element("uuid", client_uuid, nullptr);
    w.write_int_element("uuid_create_time", uuid_create_time, nullptr);
    // An unnamed current record leaves curr_config out, so the next start gets a fresh default.
    if (c->current && *c->current->get_name())
        w.write_string_element("curr_config", c->current->get_name(), nullptr);
    w.write_int_element("system_audio_enable", c->system_audio, nullptr);
    w.write_int_element("last_voting_time", last_voting_time, nullptr);
    w.write_int_element("last_voting_reminder_time", last_voting_reminder_time, nullptr);
    w.write_int_element("voting_reminders", voting_reminders, nullptr);
    for (int i = 0; i < vote_menu_slot_count; i++)
    {
        const kelv_vote_menu_slot& s = vote_menu_slots[i];
        // Slots without a name are not written; a named slot with no url writes an empty one.
        if (!s.name)
            continue;
        char key[40];
        snprintf(key, sizeof key, "vote_menu%d_name", i);
        w.write_string_element(key, s.name, nullptr);
        snprintf(key, sizeof key, "vote_menu%d_url", i);
        w.write_string_element(key, s.url ? s.url : "", nullptr);
    }
    // Writing the list also saves each named record's own file. A record whose name cannot be a
    // file name is skipped without counting as a failure, while any failed save makes the result
    // 0.
    int all_saved = 1;
    for (kelv_char_config* r : c->configs)
    {
        if (!*r->get_name())
            continue;
        if (!char_config_name_usable_for_file(r->get_name()))
        {
            if (kelv_debug_level > 1)
                kelv_client_debug_printf("TConfig::save() - config '%s' is kept in memory only.\n", r->get_name());
            continue;
        }
        if (!save_char_config(*r))
            all_saved = 0;
    }
    w.end_tag("system_config_list", 1);
    w.write_newline();
    return all_saved;
}

int TConfig::save_system_config_file()
{
    kelv_text_buffer path;
    if (!kelv_client_get_config_directory())
    {
        if (kelv_debug_level > 0)
            kelv_client_debug_printf("Unable to save system config - no config file directory.\n");
        return 0;
    }
    config_path(path, system_file_name);
    std::string text;
    int chars_ok;
    {
        kelv_xml_string_writer w(text);
        w.write_xml_header();
        // The character files are saved here, before the system file is compared, so they are
        // written even when the system file is unchanged.
        chars_ok = write_system_config_list(w);
    }
    // An unchanged system file is not rewritten, but the result still reports whether the
    // character files saved.
    if (kelv_file_holds_exactly(path.c_str(), text))
        return chars_ok;
    kelv_replacing_file out(path.c_str());
    FILE* f = out.open();
    if (!f)
    {
        if (kelv_debug_level > 0)
            kelv_client_debug_printf("Unable to save system config - cannot open config file '%s'.\n", path.c_str());
        return 0;
    }
    if (fwrite(text.data(), 1, text.size(), f) != text.size() || !out.commit())
    {
        out.abandon();
        if (kelv_debug_level > 0)
            kelv_client_debug_printf(
                "Error in TConfig::save_system_config_file(), unable to write to system config file '%s'.\n",
                path.c_str());
        return 0;
    }
    return chars_ok;
}

int TConfig::save()
{
    return save_system_config_file();
}

// ---------------------------------------------------------------------------
// Client identifier

void create_default_uuid()
{
    // Each character is one hex digit taken from the low four bits of a random number. The first
    // four are then overwritten, so such an identifier always begins with "DFLT".
    static const char hex[] = "0123456789abcdef";
    for (int i = 0; i < client_uuid_length; i++)
        client_uuid[i] = hex[global_random_uint32() & 15];
    client_uuid[client_uuid_length] = 0;
    memcpy(client_uuid, "DFLT", 4);
    if (kelv_debug_level > 2)
        kelv_client_debug_printf("create_default_uuid() - created default uuid '%s'.\n", client_uuid);
}

// The identifier goes to the server as one word of the identification line: printable
// ASCII without blanks (33..126), at most client_uuid_length characters.
int uuid_is_acceptable(const char* id)
{
    // "ab cd" fails on the blank (32), and "" fails at once.
    if (!id || !*id)
        return 0;
    int n = 0;
    for (const unsigned char* p = (const unsigned char*)id; *p; p++, n++)
        if (*p < 33 || *p > 126)
            return 0;
    return n <= client_uuid_length;
}

// Returns 1 only when a new identifier was stored. Null or empty input replaces the identifier
// with a default one and returns 0 without saving. An acceptable identifier resets the creation
// and voting times to now and saves everything through TConfig::save.
int set_uuid(const char* id)
{
    if (!id || !*id)
    {
        if (kelv_debug_level > 0)
            kelv_client_debug_printf("Error in set_uuid(), null string?\n");
        create_default_uuid();
        return 0;
    }
    // The identifier goes back to the server in the identification line, so it
    // must be one word there and keep to the length the system file keeps; anything
    // else is refused and the current one stays.
    char kept[client_uuid_length + 1];
    // A longer identifier is cut to client_uuid_length and the cut text is checked, so one with a
    // blank inside the kept part is refused.
    size_t n = strlen(id);
    if (n > client_uuid_length)
    {
        if (kelv_debug_level > 0)
            kelv_client_debug_printf("Error in set_uuid(), identifier too long, keeping its first %d characters.\n",
                                     (int)client_uuid_length);
        n = client_uuid_length;
    }
    memcpy(kept, id, n);
    kept[n] = 0;
    if (!uuid_is_acceptable(kept))
    {
        if (kelv_debug_level > 0)
            kelv_client_debug_printf("Error in set_uuid(), refused identifier with unexpected characters.\n");
        return 0;
    }
    memcpy(client_uuid, kept, n + 1);
    if (kelv_debug_level > 2)
        kelv_client_debug_printf("Changed uuid to '%s'.\n", client_uuid);
    int now = (int)time(nullptr);
    uuid_create_time = now;
    last_voting_reminder_time = now;
    last_voting_time = now;
    TConfig::save();
    return 1;
}
