// The Ogg decoder and the sound pack, over real Ogg files made with sox at test time.
// Audio stays off (no stream) except where a test switches the flag on to let the
// sound pack start sources, which the test then mixes itself.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/debug_log.h"
#include "sound/audio_output.h"
#include "sound/mixer.h"
#include "sound/ogg_decoder.h"
#include "sound/soundpack.h"
#include "tests/sound/sound_test_support.h"

using namespace sound_test;

namespace
{
std::string home;       // the test HOME
std::string config;     // its configuration directory
std::string pack;       // config + "/soundpack"
std::string log_path;   // the debug log
std::string files;      // scratch folder for decoder cases

class SoundpackEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        home = make_temp_dir("soundpack");
        ASSERT_FALSE(home.empty());
        setenv("HOME", home.c_str(), 1);
        ASSERT_EQ(kelv_client_set_up_config_directory("Morvane"), 1);
        config = kelv_client_get_config_directory();
        pack = config + "/soundpack";
        files = home + "/files";
        make_dirs(pack + "/custom");
        make_dirs(files);
        log_path = home + "/debug.log";
        kelv_debug_level = 3;
        ASSERT_EQ(kelv_client_open_debug_logfile(log_path.c_str()), 1);
    }
    void TearDown() override { run("rm -rf '" + home + "'"); }
};
const auto* environment = ::testing::AddGlobalTestEnvironment(new SoundpackEnvironment);

std::string log_text()
{
    return read_file(log_path);
}

// Ogg pages of a file: offset and length of each.
std::vector<std::pair<size_t, size_t>> ogg_pages(const std::string& d)
{
    std::vector<std::pair<size_t, size_t>> pages;
    size_t i = 0;
    while (i + 27 <= d.size() && d.compare(i, 4, "OggS") == 0)
    {
        size_t segments = (unsigned char)d[i + 26];
        size_t length = 27 + segments;
        for (size_t s = 0; s < segments; s++)
            length += (unsigned char)d[i + 27 + s];
        pages.push_back({i, length});
        i += length;
    }
    return pages;
}

long long page_granule(const std::string& d, std::pair<size_t, size_t> page)
{
    unsigned long long g = 0;
    for (int b = 7; b >= 0; b--)
        g = (g << 8) | (unsigned char)d[page.first + 6 + b];
    return (long long)g;
}

// Sets a page's granule position and makes its CRC right again, so that the Ogg layer
// takes the page as it stands.
void set_page_granule(std::string& d, std::pair<size_t, size_t> page, unsigned long long granule)
{
    for (int b = 0; b < 8; b++)
        d[page.first + 6 + b] = (char)((granule >> (8 * b)) & 255);
    for (int b = 0; b < 4; b++)
        d[page.first + 22 + b] = 0;
    uint32_t crc = 0;
    for (size_t i = page.first; i < page.first + page.second; i++)
    {
        crc ^= (uint32_t)(unsigned char)d[i] << 24;
        for (int j = 0; j < 8; j++)
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04c11db7u : (crc << 1);
    }
    for (int b = 0; b < 4; b++)
        d[page.first + 22 + b] = (char)((crc >> (8 * b)) & 255);
}

int total_entries()
{
    int n = 0;
    kelv_soundpack_registry* r = kelv_soundpack::get_registry();
    r->lock.lock();
    for (kelv_soundpack_entry* e = r->head; e; e = e->next)
        n++;
    r->lock.unlock();
    return n;
}

// Leaves audio off and the mixer empty after tests that switch the flag on.
class Soundpack : public ::testing::Test
{
protected:
    void TearDown() override
    {
        audio_enabled.store(0);
        kelv_mixer_release_sources();
    }
};
}

TEST(OggDecoder, DecodesOrRefusesEachKindOfFile)
{
    const std::string mono = files + "/mono.ogg", stereo = files + "/stereo.ogg", rate48 = files + "/48k.ogg",
                      long_mono = files + "/long_mono.ogg", long_stereo = files + "/long_stereo.ogg",
                      text = files + "/text.ogg", empty = files + "/empty.ogg", missing = files + "/missing.ogg",
                      truncated = files + "/truncated.ogg",
                      cut_in_header = files + "/cut_in_header.ogg", bad_header = files + "/bad_header.ogg";
    ASSERT_TRUE(make_ogg(mono, 1, 44100, "synth 0.5 sine 440 vol 0.4"));
    ASSERT_TRUE(make_ogg(stereo, 2, 44100, "synth 0.25 sine 440 sine 660 vol 0.4"));
    ASSERT_TRUE(make_ogg(rate48, 1, 48000, "synth 0.5 sine 440 vol 0.4"));
    ASSERT_TRUE(make_ogg(long_mono, 1, 44100, "synth 20.1 sine 440 vol 0.4"));
    ASSERT_TRUE(make_ogg(long_stereo, 2, 44100, "synth 10.1 sine 440 vol 0.4"));
    write_file(text, "this is not an Ogg file at all, just some words\n");
    write_file(empty, "");
    std::string whole = read_file(mono);
    auto pages = ogg_pages(whole);
    ASSERT_GE(pages.size(), 3u);
    // Cut inside the headers, and inside the first audio page (the headers are whole
    // but the stream holds no complete audio: its length is 0).
    write_file(cut_in_header, whole.substr(0, pages[1].first + pages[1].second / 2));
    size_t first_audio = 0;
    while (first_audio < pages.size() && page_granule(whole, pages[first_audio]) <= 0)
        first_audio++;
    ASSERT_LT(first_audio, pages.size());
    write_file(truncated, whole.substr(0, pages[first_audio].first + 100));
    std::string broken = whole;
    for (size_t i = 30; i < 60; i++)
        broken[pages[1].first + i] ^= 0x5A;
    write_file(bad_header, broken);

    struct
    {
        std::string path;
        int max_bytes;
        int result, rate, channels, min_size, max_size;
    } cases[] = {
        {mono, 1764000, 0, 44100, 1, 44100 - 2048, 44100},
        {stereo, 1764000, 0, 44100, 2, 44100 - 4096, 44100},
        {rate48, 1764000, 0, 48000, 1, 48000 - 2048, 48000},
        {long_mono, 1764000, 3, 44100, 1, 0, 0},
        {long_stereo, 1764000, 3, 44100, 2, 0, 0},
        {mono, 44100 - 4096, 3, 44100, 1, 0, 0},
        {mono, 1000, 3, 0, 0, 0, 0},
        {missing, 1000, 3, 0, 0, 0, 0}, // the limit is checked before the file is opened
        {missing, 1764000, 1, 0, 0, 0, 0},
        {text, 1764000, 2, 0, 0, 0, 0},
        {empty, 1764000, 2, 0, 0, 0, 0},
        {bad_header, 1764000, 2, 0, 0, 0, 0},
        {truncated, 1764000, 2, 0, 0, 0, 0},
        {cut_in_header, 1764000, 2, 0, 0, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path + " limit " + std::to_string(c.max_bytes));
        kelv_decoded_audio out;
        EXPECT_EQ(kelv_ogg_decode_from_file_to_memory(c.path.c_str(), c.max_bytes, &out), c.result);
        if (c.result == 0)
        {
            EXPECT_EQ(out.sample_rate, c.rate);
            EXPECT_EQ(out.channels, c.channels);
            EXPECT_GE(out.size, c.min_size);
            EXPECT_LE(out.size, c.max_size);
            ASSERT_NE(out.data, nullptr);
        }
        else
        {
            EXPECT_EQ(out.data, nullptr);
            EXPECT_EQ(out.size, 0);
        }
        free(out.data);
    }
    EXPECT_NE(log_text().find("file is too large for constraint, estimated size "), std::string::npos);
    EXPECT_NE(log_text().find("max size smaller than 1024 bytes."), std::string::npos);
}

// A damaged file whose first audio page has bad packet sizes (it arrives over plain HTTP,
// so anything may): a seek to the start of the freshly opened stream made the libraries
// divide by zero or move memory outside their buffers on such files. It is refused or
// decoded, never a crash. The file was found by fuzzing the decoder's steps (see
// tests/fuzz/ogg_decoder_fuzz.cpp).
TEST(OggDecoder, DamagedPagesThatTrippedTheSeekDecodeWithoutFault)
{
    const std::string path = TESSEL_SOUND_TEST_DATA "/fault_after_seek.ogg";
    kelv_decoded_audio out;
    int result = kelv_ogg_decode_from_file_to_memory(path.c_str(), 1764000, &out);
    EXPECT_TRUE(result == ogg_decode_ok || result == ogg_decode_bad_stream) << result;
    if (result == ogg_decode_ok)
    {
        EXPECT_EQ(out.channels, 1);
        EXPECT_EQ(out.sample_rate, 8000);
        EXPECT_GT(out.size, 0);
    }
    free(out.data);
}

// A damaged identification header whose rate reads as a negative number (found by fuzzing
// the decoder): the file is refused, never handed on as a sound with an impossible rate.
TEST(OggDecoder, ANegativeSampleRateIsRefused)
{
    const std::string path = TESSEL_SOUND_TEST_DATA "/negative_rate.ogg";
    kelv_decoded_audio out;
    EXPECT_EQ(kelv_ogg_decode_from_file_to_memory(path.c_str(), 1764000, &out), ogg_decode_bad_stream);
    EXPECT_EQ(out.data, nullptr);
    EXPECT_EQ(out.size, 0);
    free(out.data);
}

// The number the decoder logs for a sound too large: what the log gained while f ran.
template <class F>
std::string logged_estimate(F f)
{
    const size_t before = log_text().size();
    f();
    const std::string added = log_text().substr(before);
    const std::string lead = "file is too large for constraint, estimated size ";
    size_t at = added.find(lead);
    if (at == std::string::npos)
        return "(none)";
    at += lead.size();
    return added.substr(at, added.find('.', at) - at);
}

// A damaged last page can claim any length.  Lengths whose byte count does not fit in 64
// bits wrapped round to a small size, were taken and decoded into a buffer far too short
// for the stream; they are refused like any sound above the limit.  The log gives the
// claimed size in bytes (frames times 2 bytes times 2 channels), held at the largest
// 64-bit value only where the product does not fit.
TEST(OggDecoder, ClaimedLengthsPastAnySizeAreRefused)
{
    const std::string source = files + "/claims_source.ogg";
    // Several audio pages: the length is the last page's position less the first's.
    ASSERT_TRUE(make_ogg(source, 2, 44100, "synth 3 sine 440 vol 0.4"));
    const std::string whole = read_file(source);
    auto pages = ogg_pages(whole);
    ASSERT_GE(pages.size(), 4u);
    kelv_decoded_audio sound;
    ASSERT_EQ(kelv_ogg_decode_from_file_to_memory(source.c_str(), 1764000, &sound), ogg_decode_ok);
    free(sound.data);
    const std::string past_64_bits = "18446744073709551615";
    const struct
    {
        unsigned long long frames;
        std::string logged;
    } claims[] = {
        {1ULL << 62, past_64_bits},           // times 4 bytes a frame wraps to 0
        {(1ULL << 62) + 11025, past_64_bits}, // wraps to 44100 bytes, a size that passes the limit
        {0x7fffffffffffff00ULL, past_64_bits},
        {(1ULL << 61) + 11025, "9223372036854819908"}, // past the sign of 64 bits, but fits
        {(1ULL << 40) + 3, "4398046511116"},
        {1764000ULL / 4 + 1, "1764004"}, // just past the limit
    };
    for (const auto& claim : claims)
    {
        SCOPED_TRACE(claim.frames);
        std::string damaged = whole;
        set_page_granule(damaged, pages.back(), claim.frames);
        const std::string path = files + "/claims.ogg";
        write_file(path, damaged);
        kelv_decoded_audio out;
        int result = -1;
        const std::string logged =
            logged_estimate([&] { result = kelv_ogg_decode_from_file_to_memory(path.c_str(), 1764000, &out); });
        EXPECT_EQ(result, ogg_decode_too_large);
        EXPECT_EQ(logged, claim.logged);
        EXPECT_EQ(out.data, nullptr);
        EXPECT_EQ(out.size, 0);
        free(out.data);
    }
    // Kept as a seed for fuzzing the decoder: three seconds of stereo whose last page
    // claims 2^62 + 11025 frames, which wrapped round to 44100 bytes.
    kelv_decoded_audio out;
    int result = -1;
    const std::string logged = logged_estimate([&] {
        result = kelv_ogg_decode_from_file_to_memory(TESSEL_SOUND_TEST_DATA "/length_past_any_size.ogg", 1764000, &out);
    });
    EXPECT_EQ(result, ogg_decode_too_large);
    EXPECT_EQ(logged, past_64_bits);
    EXPECT_EQ(out.data, nullptr);
    free(out.data);
}

// A lost or damaged page leaves a gap the decoder reports and then plays on after.
TEST(OggDecoder, GapsInTheStreamAreSkipped)
{
    const std::string source = files + "/gapped_source.ogg";
    ASSERT_TRUE(make_ogg(source, 2, 44100, "synth 8 sine 440 sine 550 vol 0.4"));
    std::string whole = read_file(source);
    auto pages = ogg_pages(whole);
    ASSERT_GE(pages.size(), 6u);
    size_t middle = pages.size() / 2;

    std::string dropped = whole.substr(0, pages[middle].first) + whole.substr(pages[middle].first + pages[middle].second);
    std::string damaged = whole;
    for (size_t i = 40; i < 60; i++)
        damaged[pages[middle].first + i] ^= 0xFF;

    kelv_decoded_audio full;
    ASSERT_EQ(kelv_ogg_decode_from_file_to_memory(source.c_str(), 1764000, &full), 0);
    for (const std::string& bytes : {dropped, damaged})
    {
        std::string path = files + "/gapped.ogg";
        write_file(path, bytes);
        kelv_decoded_audio out;
        ASSERT_EQ(kelv_ogg_decode_from_file_to_memory(path.c_str(), 1764000, &out), 0);
        EXPECT_EQ(out.channels, 2);
        // Less than the whole, but more than what came before the gap.
        EXPECT_LT(out.size, full.size);
        EXPECT_GT(out.size, full.size / 2 + 8192);
        free(out.data);
    }
    free(full.data);
    EXPECT_NE(log_text().find("done reading, total size"), std::string::npos);
}

TEST(OggDecoder, FadesRampTheEndsLinearly)
{
    struct
    {
        int channels, frames;
        long n; // samples in a 5 ms fade, 0 when none
    } cases[] = {{1, 1000, 220}, {2, 1000, 441}, {1, 220, 220}, {1, 219, 0}, {2, 440, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.channels << " channel(s), " << c.frames << " frames");
        std::vector<unsigned char> pcm(c.frames * c.channels * 2);
        const int level = -1234;
        for (size_t i = 0; i < pcm.size(); i += 2)
        {
            pcm[i] = (unsigned char)(level & 0xFF);
            pcm[i + 1] = (unsigned char)((level >> 8) & 0xFF);
        }
        kelv_decoded_audio a;
        a.data = pcm.data();
        a.size = (int)pcm.size();
        a.sample_rate = 44100;
        a.channels = c.channels;
        kelv_fade_in(&a, 5);
        kelv_fade_out(&a, 5);
        long total = a.size / 2;
        for (long i = 0; i < total; i++)
        {
            int expect = level;
            if (i < c.n)
                expect = (int)(i * level / c.n);
            if (total - 1 - i < c.n)
                expect = (int)((total - 1 - i) * (long)expect / c.n);
            ASSERT_EQ(le16(&pcm[2 * i]), expect) << "sample " << i;
        }
    }
    kelv_decoded_audio none;
    kelv_fade_in(&none, 5);
    kelv_fade_out(&none, 5);
}

TEST_F(Soundpack, CustomFolderComesFirstAndABrokenCustomFileFallsBack)
{
    make_dirs(pack + "/combat");
    make_dirs(pack + "/ambient");
    ASSERT_TRUE(make_ogg(pack + "/combat/hit1.ogg", 1, 44100, "synth 0.2 sine 440 vol 0.4"));
    ASSERT_TRUE(make_ogg(pack + "/custom/hit1.ogg", 2, 44100, "synth 0.3 sine 440 vol 0.4"));
    ASSERT_TRUE(make_ogg(pack + "/ambient/rain.ogg", 1, 44100, "synth 0.2 sine 300 vol 0.4"));
    write_file(pack + "/custom/rain.ogg", "not an ogg file");

    kelv_soundpack_entry* hit = kelv_soundpack::get_sound_data("combat/hit1");
    ASSERT_NE(hit, nullptr);
    EXPECT_STREQ(hit->name, "soundpack/combat/hit1.ogg");
    EXPECT_EQ(hit->state, soundpack_loaded_custom);
    EXPECT_EQ(hit->channels, 2);
    EXPECT_EQ(kelv_soundpack::get_sound_data("combat/hit1"), hit);
    EXPECT_NE(log_text().find("got custom sound 'combat/hit1'"), std::string::npos);

    kelv_soundpack_entry* rain = kelv_soundpack::get_sound_data("ambient/rain");
    ASSERT_NE(rain, nullptr);
    EXPECT_EQ(rain->state, soundpack_loaded);
    EXPECT_EQ(rain->channels, 1);
    // A decoded sound starts and ends at 0.
    ASSERT_GT(rain->size, 4);
    EXPECT_EQ(le16(rain->data), 0);
    EXPECT_EQ(le16(rain->data + rain->size - 2), 0);
}

// A name whose file is missing is looked for again in both places on every cue, so a
// file that appears later (fetched by the updater, or dropped into "custom/" by the
// player mid-game) plays at the next cue, with no updater run in between.  A file that
// is there but unusable is not tried again.
TEST_F(Soundpack, MissingFilesAreLookedForOnEachCueAndUnusableOnesAreNot)
{
    struct
    {
        const char* name;
        std::string file; // where the file appears after the first cues
        int state;
        int channels;
    } late[] = {
        {"later/door", pack + "/later/door.ogg", soundpack_loaded, 1},
        {"later/bell", pack + "/custom/bell.ogg", soundpack_loaded_custom, 2},
    };
    make_dirs(pack + "/later");
    audio_enabled.store(1);
    for (const auto& c : late)
    {
        SCOPED_TRACE(c.name);
        const std::string key = std::string("soundpack/") + c.name + ".ogg";
        const std::string not_found = "file '" + key + "' not found.";
        const std::string no_custom = "unable to open custom soundpack file '" + key + "'.  Falling back";
        const int not_found_before = count_occurrences(log_text(), not_found);
        const int no_custom_before = count_occurrences(log_text(), no_custom);
        EXPECT_EQ(kelv_soundpack::get_sound_data(c.name), nullptr);
        EXPECT_EQ(kelv_soundpack::parse_audio_tag(c.name), 0);
        // Both places were tried on each of the two cues.
        EXPECT_EQ(count_occurrences(log_text(), not_found), not_found_before + 2);
        EXPECT_EQ(count_occurrences(log_text(), no_custom), no_custom_before + 2);
        EXPECT_NE(log_text().find(std::string("no sound available for '") + c.name + "'"), std::string::npos);

        ASSERT_TRUE(make_ogg(c.file, c.channels, 44100, "synth 0.1 sine 440 vol 0.4"));
        EXPECT_EQ(kelv_soundpack::parse_audio_tag(c.name), 1);
        kelv_soundpack_entry* entry = kelv_soundpack::get_sound_data(c.name);
        ASSERT_NE(entry, nullptr);
        EXPECT_STREQ(entry->name, key.c_str());
        EXPECT_EQ(entry->state, c.state);
        EXPECT_EQ(entry->channels, c.channels);
        EXPECT_EQ(entry->playouts.get_count(), 1);
    }
    audio_enabled.store(0);
    kelv_mixer_release_sources();

    struct
    {
        const char* name;
        std::string message;
    } unusable[] = {
        {"bad/rate", "file '" + pack + "/bad/rate.ogg' had unusable sample rate 48000."},
        {"bad/long", "file '" + pack + "/bad/long.ogg' exceeds available decode space."},
        {"bad/junk", "bad file format for '" + pack + "/bad/junk.ogg'."},
    };
    make_dirs(pack + "/bad");
    ASSERT_TRUE(make_ogg(pack + "/bad/rate.ogg", 1, 48000, "synth 0.2 sine 440 vol 0.4"));
    ASSERT_TRUE(make_ogg(pack + "/bad/long.ogg", 2, 44100, "synth 10.5 sine 440 vol 0.4"));
    write_file(pack + "/bad/junk.ogg", std::string(5000, 'x'));
    for (const auto& u : unusable)
    {
        SCOPED_TRACE(u.name);
        EXPECT_EQ(kelv_soundpack::get_sound_data(u.name), nullptr);
        EXPECT_EQ(kelv_soundpack::get_sound_data(u.name), nullptr);
        EXPECT_EQ(kelv_soundpack::parse_audio_tag(u.name), 0);
        // Logged once: the file is not decoded again.
        EXPECT_EQ(count_occurrences(log_text(), u.message), 1);
    }
}

TEST_F(Soundpack, NamesThatCannotBeLookedUpMakeNoEntry)
{
    make_dirs(pack + "/ok");
    int before = total_entries();
    EXPECT_EQ(kelv_soundpack::get_sound_data("../secret"), nullptr);
    EXPECT_EQ(kelv_soundpack::get_sound_data("ok/..hidden"), nullptr);
    EXPECT_EQ(kelv_soundpack::get_sound_data(nullptr), nullptr);
    EXPECT_EQ(total_entries(), before);

    // "soundpack/" + name + ".ogg" is 14 characters more than the name.
    std::string fits(999 - 14, 'a');
    std::string too_long(1000 - 14, 'a');
    EXPECT_EQ(kelv_soundpack::get_sound_data(too_long.c_str()), nullptr);
    EXPECT_EQ(kelv_soundpack::get_sound_data(too_long.c_str()), nullptr);
    EXPECT_EQ(kelv_soundpack::find_or_create_entry(("soundpack/" + too_long + ".ogg").c_str()), nullptr);
    EXPECT_EQ(kelv_soundpack::get_sound_data(std::string(7000, 'b').c_str()), nullptr);
    EXPECT_EQ(total_entries(), before);

    EXPECT_EQ(kelv_soundpack::get_sound_data(fits.c_str()), nullptr); // no such file, but an entry
    EXPECT_EQ(total_entries(), before + 1);
    kelv_soundpack_entry* e = kelv_soundpack::find_or_create_entry(("soundpack/" + fits + ".ogg").c_str());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(strlen(e->name), 999u);
    EXPECT_EQ(total_entries(), before + 1);
    EXPECT_EQ(log_text().find("src overflow"), std::string::npos);
}

// The server can name any number of sounds: the registry keeps the most recently used
// ones, never drops one that is playing, and finds every kept name again.
TEST_F(Soundpack, TheRegistryKeepsTheRecentlyUsedNamesUpToItsBound)
{
    make_dirs(pack + "/keep");
    ASSERT_TRUE(make_ogg(pack + "/keep/bell.ogg", 1, 44100, "synth 0.5 sine 440 vol 0.4"));
    ASSERT_TRUE(make_ogg(pack + "/keep/gong.ogg", 1, 44100, "synth 0.1 sine 440 vol 0.4"));
    audio_enabled.store(1);
    ASSERT_EQ(kelv_soundpack::parse_audio_tag("keep/bell"), 1); // playing while the names flood in
    kelv_soundpack_entry* bell = kelv_soundpack::get_sound_data("keep/bell");
    kelv_soundpack_entry* gong = kelv_soundpack::get_sound_data("keep/gong");
    ASSERT_NE(gong, nullptr);
    std::string gong_key = gong->name;

    const int names = 3 * kelv_soundpack::max_entries;
    for (int i = 0; i < names; i++)
    {
        char name[32];
        snprintf(name, sizeof name, "flood/%d", i);
        EXPECT_EQ(kelv_soundpack::get_sound_data(name), nullptr);
        if (i % 100 == 0)
        {
            ASSERT_EQ(kelv_soundpack::get_sound_data("keep/gong"), gong) << i; // kept by use
        }
        ASSERT_LE(total_entries(), kelv_soundpack::max_entries + 1);
    }
    EXPECT_EQ(total_entries(), kelv_soundpack::max_entries);
    // The playing sound kept its entry; the recent names are there, the old ones are not.
    EXPECT_EQ(kelv_soundpack::find_or_create_entry(bell->name), bell);
    EXPECT_EQ(kelv_soundpack::find_or_create_entry(gong_key.c_str()), gong);
    kelv_soundpack_registry* r = kelv_soundpack::get_registry();
    int found_recent = 0, found_old = 0;
    r->lock.lock();
    for (kelv_soundpack_entry* e = r->head; e; e = e->next)
    {
        int n = -1;
        if (sscanf(e->name, "soundpack/flood/%d.ogg", &n) != 1)
            continue;
        if (n >= names - 100)
            found_recent++;
        if (n < names - kelv_soundpack::max_entries)
            found_old++;
    }
    r->lock.unlock();
    EXPECT_EQ(found_recent, 100);
    EXPECT_EQ(found_old, 0);
}

TEST_F(Soundpack, AtMostThreePlayoutsOfOneSoundAtOnce)
{
    make_dirs(pack + "/combat");
    ASSERT_TRUE(make_ogg(pack + "/combat/swing.ogg", 1, 44100, "synth 0.1 sine 440 vol 0.4"));
    audio_enabled.store(1);
    EXPECT_EQ(kelv_soundpack::parse_audio_tag("combat/swing with more words"), 1);
    EXPECT_EQ(kelv_soundpack::parse_audio_tag("combat/swing\tx"), 1);
    EXPECT_EQ(kelv_soundpack::parse_audio_tag("combat/swing"), 1);
    EXPECT_EQ(kelv_soundpack::parse_audio_tag("combat/swing"), 0);
    EXPECT_NE(log_text().find("too many simultaneous playouts of 'soundpack/combat/swing.ogg'"), std::string::npos);
    kelv_soundpack_entry* swing = kelv_soundpack::get_sound_data("combat/swing");
    ASSERT_NE(swing, nullptr);
    EXPECT_EQ(swing->playouts.get_count(), 3);
    EXPECT_EQ(kelv_mixer_active_count(), 3);

    // Play the three to their end; the next cue plays again.
    short l, r;
    int frames = swing->size / 2 + 1;
    for (int i = 0; i < frames; i++)
        kelv_mixer_mix_frame(&l, &r);
    EXPECT_EQ(kelv_mixer_active_count(), 0);
    EXPECT_EQ(kelv_soundpack::parse_audio_tag("combat/swing"), 1);
    EXPECT_EQ(swing->playouts.get_count(), 1);

    // With audio off nothing is started and the count is untouched.
    audio_enabled.store(0);
    kelv_mixer_release_sources();
    EXPECT_EQ(swing->playouts.get_count(), 0);
    EXPECT_EQ(kelv_soundpack::parse_audio_tag("combat/swing"), 0);
    EXPECT_EQ(swing->playouts.get_count(), 0);

    EXPECT_EQ(kelv_soundpack::parse_audio_tag("no/such/sound at all"), 0);
    EXPECT_NE(log_text().find("no sound available for 'no/such/sound at all'"), std::string::npos);
}
