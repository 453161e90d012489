// Settings of older releases, kept in the toolkit's own configuration store under flat
// keys "<prefix>_<name>": small operations on such keys, and the import of the old
// values into the configuration store's records (TConfig::migrate_old_store).
#pragma once

#include <string>

class wxConfigBase;

// 1 when the key exists; the value as UTF-8.
int config_read_string(wxConfigBase& cfg, const char* prefix, const char* name, std::string& out);
// 1 when the key holds a decimal number in the range of an int; only then is out set.
int config_read_int(wxConfigBase& cfg, const char* prefix, const char* name, int& out);
// A key needs both parts: without either, the write is skipped and logged.
void config_write_string(wxConfigBase& cfg, const char* prefix, const char* name, const char* text);
void config_write_int(wxConfigBase& cfg, const char* prefix, const char* name, int value);
// Deletes the key, and its group when that becomes empty.
void config_delete_entry(wxConfigBase& cfg, const char* prefix, const char* name);
// Read, and delete the key when the read succeeded.
int config_take_string(wxConfigBase& cfg, const char* prefix, const char* name, std::string& out);
int config_take_int(wxConfigBase& cfg, const char* prefix, const char* name, int& out);
