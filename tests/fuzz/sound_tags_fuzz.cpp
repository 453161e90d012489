// The "sound" tag: any data names a sound by its first word. Against a small sound pack in
// a private configuration folder, a name gets its sound exactly when it names a usable
// file there, the player's own file in "custom" first; the same name gives the same entry
// again; a name that leaves the pack's folder ("..") or names no usable file gets none.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fuzzer/FuzzedDataProvider.h>

#include "core/debug_log.h"
#include "core/text_buffer.h"
#include "sound/soundpack.h"
#include "tests/fuzz/fuzz_support.h"

namespace
{
std::string pack_folder;
std::string custom_door; // the real path of the player's own "door"

void copy_file(const std::string& from, const std::string& to)
{
    FILE* in = fopen(from.c_str(), "rb");
    FUZZ_CHECK(in);
    std::string bytes;
    char block[4096];
    size_t got;
    while ((got = fread(block, 1, sizeof block, in)) > 0)
        bytes.append(block, got);
    fclose(in);
    write_input_file(to, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// A configuration folder whose pack holds "bell" and "door" (mono, usable), "rate" (a
// rate the mixer cannot play), "broken" (no Ogg file), and the player's own stereo "door".
void set_up_pack()
{
    if (!pack_folder.empty())
        return;
    char pattern[] = "/tmp/tessel_sound_fuzz.XXXXXX";
    FUZZ_CHECK(mkdtemp(pattern));
    setenv("HOME", pattern, 1);
    FUZZ_CHECK(kelv_client_set_up_config_directory("Morvane") == 1);
    pack_folder = std::string(kelv_client_get_config_directory()) + "/soundpack";
    mkdir(pack_folder.c_str(), 0700);
    mkdir((pack_folder + "/custom").c_str(), 0700);
    const std::string data = TESSEL_FUZZ_DATA;
    copy_file(data + "/mono_44100.ogg", pack_folder + "/bell.ogg");
    copy_file(data + "/mono_44100.ogg", pack_folder + "/door.ogg");
    copy_file(data + "/stereo_44100.ogg", pack_folder + "/custom/door.ogg");
    copy_file(data + "/mono_22050.ogg", pack_folder + "/rate.ogg");
    write_input_file(pack_folder + "/broken.ogg", reinterpret_cast<const uint8_t*>("OggS junk"), 9);
    char real[PATH_MAX];
    FUZZ_CHECK(realpath((pack_folder + "/custom/door.ogg").c_str(), real));
    custom_door = real;
    static std::string home = pattern;
    atexit([] {
        std::string command = "rm -rf '" + home + "'";
        if (system(command.c_str()) != 0)
            std::fputs("could not remove the fuzz home\n", stderr);
    });
}

// The channels of the sound a name should give: 2 for the player's "door", 1 for a usable
// file of the pack, 0 for none.
int expected_channels(const std::string& name)
{
    if (name.find("..") != std::string::npos || name.size() + 14 > 999)
        return 0;
    const size_t slash = name.find('/');
    const std::string custom_name = slash == std::string::npos ? name : name.substr(slash + 1);
    char real[PATH_MAX];
    if (realpath((pack_folder + "/custom/" + custom_name + ".ogg").c_str(), real) && custom_door == real)
        return 2;
    if (!realpath((pack_folder + "/" + name + ".ogg").c_str(), real))
        return 0;
    const std::string found = real;
    char bell[PATH_MAX], door[PATH_MAX];
    FUZZ_CHECK(realpath((pack_folder + "/bell.ogg").c_str(), bell));
    FUZZ_CHECK(realpath((pack_folder + "/door.ogg").c_str(), door));
    if (found == bell || found == door)
        return 1;
    if (found == custom_door)
        return 2;
    return 0;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kelv_debug_level = 0;
    set_up_pack();
    FuzzedDataProvider in(data, size);
    for (int tags = 0; tags < 8 && in.remaining_bytes() > 0; tags++)
    {
        const std::string tag = in.ConsumeRandomLengthString(1200);
        // Audio is off here: the cue finds its sound and starts nothing.
        FUZZ_CHECK(kelv_soundpack::parse_audio_tag(tag.c_str()) == 0);

        kelv_text_buffer word;
        word.append_word(tag.c_str());
        const std::string name = word.c_str();
        kelv_soundpack_entry* entry = kelv_soundpack::get_sound_data(name.c_str());
        const int channels = expected_channels(name);
        if (channels == 0)
        {
            FUZZ_CHECK(entry == nullptr);
            continue;
        }
        FUZZ_CHECK(entry != nullptr);
        FUZZ_CHECK(entry->channels == channels && entry->data && entry->size > 0);
        FUZZ_CHECK(entry->size % (2 * channels) == 0);
        FUZZ_CHECK(kelv_soundpack::get_sound_data(name.c_str()) == entry);
    }
    return 0;
}
