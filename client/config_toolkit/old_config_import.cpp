/*
 * Reads settings that older releases kept in a wxConfigBase under flat keys "<prefix>_<name>" and
 * moves them into the configuration store's records. Every read goes through read_key, which
 * builds the key with key_of and returns the value as UTF-8, and the int readers add parse_decimal
 * on top. The take functions read a key and then delete it, so each old key is used up and a
 * second import finds nothing. migrate_old_store takes the "main" keys first, and
 * migrate_old_config then builds one record from the "pf001" keys, validates it and adds it to the
 * store.
 */
#include "client/config_toolkit/old_config_import.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <wx/confbase.h>

#include "client/config/char_config.h"
#include "client/config/config_store.h"
#include "core/debug_log.h"
#include "core/utf8.h"

namespace
{
// The key "<prefix>_<name>"; empty when a part is missing.
std::string key_of(const char* prefix, const char* name)
{
    if (!prefix || !name)
        return std::string();
    return std::string(prefix) + "_" + name;
}

wxString wx_key(const std::string& key)
{
    return wxString::From8BitData(key.c_str());
}

// A whole decimal number within an int, surrounding blanks allowed.
int parse_decimal(const std::string& text, int& out)
{
    const char* s = text.c_str();
    char* end = nullptr;
    // errno is cleared first because strtol sets it only on overflow, and a leftover ERANGE from
    // an earlier call would reject a good number.
    errno = 0;
    long v = strtol(s, &end, 10);
    // "end == s" catches empty or non-numeric text; the int range check matters where long is
    // wider than int, so "3000000000" parses into a long but is still rejected.
    if (end == s || errno == ERANGE || v < INT_MIN || v > INT_MAX)
        return 0;
    while (*end == ' ' || *end == '\t')
        end++;
    // Anything after the trailing blanks rejects the whole value: "12" and "12 " pass, "12px"
    // fails.
    if (*end)
        return 0;
    out = (int)v;
    return 1;
}

// The key's value, with no log of a missing part (each caller logs in its own name).
int read_key(wxConfigBase& cfg, const char* prefix, const char* name, std::string& out)
{
    std::string key = key_of(prefix, name);
    // An empty key means the prefix or the name is missing, so nothing is read and out keeps its
    // old value.
    if (key.empty())
        return 0;
    wxString value;
    if (!cfg.Read(wx_key(key), &value))
        return 0;
    // out changes only when the key exists.
    out = value.utf8_string();
    return 1;
}

// A key needs both parts: written anyway, it would be "(null)_..." and never found again.
int write_key(wxConfigBase& cfg, const char* prefix, const char* name, const char* text)
{
    if (!prefix || !name)
        return 0;
    cfg.Write(wx_key(key_of(prefix, name)), wxString::From8BitData(text ? text : ""));
    return 1;
}
} // namespace

int config_read_string(wxConfigBase& cfg, const char* prefix, const char* name, std::string& out)
{
    if (!name && kelv_debug_level > 0)
        kelv_client_debug_printf("Error in config_read_string(), NULL name?\n");
    return read_key(cfg, prefix, name, out);
}

int config_read_int(wxConfigBase& cfg, const char* prefix, const char* name, int& out)
{
    if (!name && kelv_debug_level > 0)
        kelv_client_debug_printf("Error in config_read_int(), NULL name?");
    std::string text;
    int value;
    // out is set only after both the read and the parse succeed, so a caller's default survives a
    // missing or non-numeric key.
    if (!read_key(cfg, prefix, name, text) || !parse_decimal(text, value))
        return 0;
    out = value;
    return 1;
}

void config_write_string(wxConfigBase& cfg, const char* prefix, const char* name, const char* text)
{
    if (!prefix && kelv_debug_level > 0)
        kelv_client_debug_printf("Error in config_write_string(), NULL prefix?");
    if (!name && kelv_debug_level > 0)
        kelv_client_debug_printf("Error in config_write_string(), NULL name?");
    write_key(cfg, prefix, name, text);
}

void config_write_int(wxConfigBase& cfg, const char* prefix, const char* name, int value)
{
    if (!prefix && kelv_debug_level > 0)
        kelv_client_debug_printf("Error in config_write_int(), NULL prefix?");
    if (!name && kelv_debug_level > 0)
        kelv_client_debug_printf("Error in config_write_int(), NULL name?");
    // Sixteen bytes hold any 32-bit int: "-2147483648" is 11 characters plus the terminator.
    char text[16];
    snprintf(text, sizeof text, "%d", value);
    write_key(cfg, prefix, name, text);
}

void config_delete_entry(wxConfigBase& cfg, const char* prefix, const char* name)
{
    std::string key = key_of(prefix, name);
    if (!key.empty())
        cfg.DeleteEntry(wx_key(key), true);
}

int config_take_string(wxConfigBase& cfg, const char* prefix, const char* name, std::string& out)
{
    if (!config_read_string(cfg, prefix, name, out))
        return 0;
    // The key is deleted only after a successful read, and an empty value counts as read.
    config_delete_entry(cfg, prefix, name);
    return 1;
}

int config_take_int(wxConfigBase& cfg, const char* prefix, const char* name, int& out)
{
    // A key that holds no number was not read: it stays with its old value.
    if (!config_read_int(cfg, prefix, name, out))
        return 0;
    config_delete_entry(cfg, prefix, name);
    return 1;
}

void TConfig::migrate_old_config(wxConfigBase& cfg, int n)
{
    char prefix[16];
    // With n = 1 the prefix is "pf001", so the keys read are "pf001_name", "pf001_font" and so on.
    snprintf(prefix, sizeof prefix, "pf%03d", n);
    std::string name;
    // With no name key there is no old config n, and nothing else is read or deleted.
    if (!config_take_string(cfg, prefix, "name", name))
        return;
    std::string ascii_name = utf8_to_ascii_string(name);
    if (kelv_debug_level > 1)
        kelv_client_debug_printf("Loading and deleting old style system config %d '%s'.\n", n, ascii_name.c_str());

    kelv_char_config record;
    record.set_name(ascii_name.c_str());
    std::string font;
    // An empty font value keeps the record's default font, but the key is deleted all the same.
    if (config_take_string(cfg, prefix, "font", font) && !font.empty())
    {
        // The record's existing font string is freed before the ASCII copy takes its place.
        free(record.font);
        record.font = strdup(utf8_to_ascii_string(font).c_str());
    }
    // A pointer to an int member lets one loop fill whichever field each table entry names.
    typedef int kelv_char_config::*field;
    const struct
    {
        const char* key;
        field target; // null: read and dropped
    } keys[] = {
        {"font_size", &kelv_char_config::font_size},
        {"keypad_walking", &kelv_char_config::keypad_walking},
        {"url_hotlinking", &kelv_char_config::url_hotlinking},
        {"local_echo", &kelv_char_config::local_echo},
        {"cmd_pushthrough", &kelv_char_config::cmd_pushthrough},
        {"button_display", &kelv_char_config::hint_button_enable},
        {"fkey_button_display", &kelv_char_config::fkey_button_display},
        {"button_tooltips", &kelv_char_config::button_tooltips},
        {"hp_display", &kelv_char_config::hp_display},
        {"mini_hp_display", nullptr},
        {"enemy_hp_display", &kelv_char_config::enemy_hp_display},
        {"group_status_display", &kelv_char_config::group_status_display},
        {"popup_display", &kelv_char_config::popup_display},
        {"mw_scrollbar_enable", &kelv_char_config::mw_scrollbar_enable},
        {"use_new_layout", nullptr},
        {"current_theme", &kelv_char_config::current_theme},
        {"bright_color_display", nullptr},
        {"zmud_color_display", nullptr},
        {"gmud_color_display", nullptr},
        {"automap_docked", &kelv_char_config::automap_docked},
        {"automap_display", &kelv_char_config::automap_display},
        {"automap_size", &kelv_char_config::automap_size},
        {"input_height", &kelv_char_config::input_height},
    };
    for (const auto& k : keys)
    {
        int value;
        // Each listed key is taken, so entries with a null target are still deleted from the old
        // store. A value that does not parse stays in place, and the field keeps its default.
        if (config_take_int(cfg, prefix, k.key, value) && k.target)
            record.*k.target = value;
    }
    record.validate();
    TConfig::add(record);
}

void TConfig::migrate_old_store(wxConfigBase& cfg)
{
    int current = 0;
    // found is 1 only when "main_curr_config" holds a number. The voting keys below are taken
    // whatever found is, and their fields change only when the value parses.
    int found = config_take_int(cfg, "main", "curr_config", current);
    config_take_int(cfg, "main", "last_voting_time", last_voting_time);
    config_take_int(cfg, "main", "last_voting_reminder_time", last_voting_reminder_time);
    config_take_int(cfg, "main", "voting_reminders", voting_reminders);
    // Only old config 1 is imported, and only when the old store had a current-config key.
    if (found)
        migrate_old_config(cfg, 1);
}
