// The system configuration file and the import of an older release's settings. The first
// byte picks the reader: the system file ("morvane.cfg", read as at start-up) or the old
// flat key store (read as an INI text by the toolkit and imported into the records). Either
// way, what was read saves and loads back as the same client id, times, vote slots,
// current character and records (those whose names can be file names); an import takes
// each old key once (a second import of the same store changes nothing).
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <wx/fileconf.h>
#include <wx/log.h>
#include <wx/mstream.h>

#include "client/config/char_config.h"
#include "client/config/config_store.h"
#include "core/debug_log.h"
#include "tests/fuzz/config_fuzz_support.h"
#include "tests/fuzz/fuzz_support.h"

namespace
{
std::string system_file()
{
    return fuzz_config_directory() + "/morvane.cfg";
}

std::string text_of(const char* s)
{
    return s ? s : "";
}

// Everything the store keeps that the system file carries.
std::string describe_store()
{
    TConfig* c = TConfig::get();
    std::string out = std::string("uuid ") + client_uuid + " " + std::to_string(uuid_create_time) + "\naudio " +
                      std::to_string(c->system_audio) + "\nvoting " + std::to_string(last_voting_time) + " " +
                      std::to_string(last_voting_reminder_time) + " " + std::to_string(voting_reminders) + "\n";
    for (int i = 0; i < vote_menu_slot_count; i++)
        if (vote_menu_slots[i].name)
            out += "slot " + std::to_string(i) + " " + vote_menu_slots[i].name + "|" + text_of(vote_menu_slots[i].url) +
                   "\n";
    out += "current " + std::string(c->current ? c->current->get_name() : "(none)") + "\n";
    return out;
}

void same_text(const std::string& before, const std::string& after)
{
    if (after != before)
    {
        std::fprintf(stderr, "read:\n%s\nsaved and read again:\n%s\n", before.c_str(), after.c_str());
        FUZZ_CHECK(after == before);
    }
}

// The system values, then every record (read again from its own file, by name, as at
// a login).
void same_after_save_and_load(const std::string& path)
{
    const std::string loaded = describe_store();
    std::vector<std::pair<std::string, std::string>> records;
    for (const kelv_char_config* r : TConfig::get()->configs)
        records.push_back({r->get_name(), describe_record(*r)});
    FUZZ_CHECK(TConfig::save_system_config_file() == 1);
    TConfig::forget_all();
    TConfig::load_system_config_file();
    same_text(loaded, describe_store());
    for (const auto& r : records)
    {
        // A name that can be no file name (a control byte, a slash) keeps its record for
        // the session only, as at a login under such a name.
        const kelv_char_config* again = TConfig::get_or_load(r.first.c_str());
        if (!char_config_name_usable_for_file(r.first.c_str()))
            continue;
        FUZZ_CHECK(again);
        same_text(r.second, describe_record(*again));
    }
    unlink(path.c_str());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kelv_debug_level = 0;
    if (size == 0)
        return 0;
    const std::string path = system_file();
    const std::string records = std::string(kelv_client_get_config_directory()) + "/char_configs";
    if (DIR* dir = opendir(records.c_str()))
    {
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.')
                unlink((records + "/" + entry->d_name).c_str());
        closedir(dir);
    }
    TConfig::forget_all();
    unlink(path.c_str());

    if (data[0] & 1)
    {
        // An older release's settings, imported into the store of a first start.
        TConfig::load_system_config_file();
        // The toolkit logs what it makes of a malformed store (a message per bad line);
        // the fuzzer gives it nothing else.
        wxLogNull quiet;
        wxMemoryInputStream stream(data + 1, size - 1);
        wxFileConfig old(stream, wxConvUTF8);
        TConfig::migrate_old_store(old);
        std::string imported = describe_store();
        for (const kelv_char_config* r : TConfig::get()->configs)
            imported += describe_record(*r);
        TConfig::migrate_old_store(old);
        std::string twice = describe_store();
        for (const kelv_char_config* r : TConfig::get()->configs)
            twice += describe_record(*r);
        FUZZ_CHECK(twice == imported);
    }
    else
    {
        write_input_file(path, data + 1, size - 1);
        TConfig::load_system_config_file();
    }
    same_after_save_and_load(path);
    TConfig::forget_all();
    return 0;
}
