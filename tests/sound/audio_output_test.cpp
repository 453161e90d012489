// Real output through PortAudio onto ALSA. The test HOME's .asoundrc points the
// default device at ALSA's file plugin over the null device, so no sound card is
// needed and what the callback rendered can be read back. The null device has no
// clock: the stream runs as fast as the machine allows, so tests stop it promptly.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "core/debug_log.h"
#include "sound/audio_output.h"
#include "sound/mixer.h"
#include "sound/soundpack.h"
#include "tests/sound/sound_test_support.h"

using namespace sound_test;

namespace
{
std::string home, pack, log_path;

class OutputEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        home = make_temp_dir("audio");
        ASSERT_FALSE(home.empty());
        setenv("HOME", home.c_str(), 1);
        ASSERT_EQ(kelv_client_set_up_config_directory("Morvane"), 1);
        pack = std::string(kelv_client_get_config_directory()) + "/soundpack";
        make_dirs(pack + "/test");
        log_path = home + "/debug.log";
        kelv_debug_level = 3;
        ASSERT_EQ(kelv_client_open_debug_logfile(log_path.c_str()), 1);
    }
    void TearDown() override { run("rm -rf '" + home + "'"); }
};
const auto* environment = ::testing::AddGlobalTestEnvironment(new OutputEnvironment);

// Points ALSA's default device at a file of raw interleaved 16-bit stereo, which each
// start of the stream empties. One route for the whole process: once PortAudio has
// started it keeps its view of the devices.
bool device_routed = false;
std::string capture_file()
{
    return home + "/out.raw";
}
void route_default_device()
{
    write_file(home + "/.asoundrc", "pcm.!default { type file slave.pcm \"null\" file \"" + capture_file() +
                                        "\" format \"raw\" }\n");
    device_routed = true;
}

// Polls a condition from this (the GUI) thread, collecting ended sources meanwhile.
// The deadline only keeps a broken build from hanging the run.
template <class F>
bool wait_for(F condition)
{
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > give_up)
            return false;
        kelv_mixer_release_sources();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

class AudioOutput : public ::testing::Test
{
protected:
    void TearDown() override
    {
        if (audio_enabled.load())
            stop_audio();
    }
};

// sox's RMS amplitude of one channel of a raw capture.
double channel_rms(const std::string& raw, int channel)
{
    std::string cmd = "sox -t raw -r 44100 -e signed -b 16 -c 2 '" + raw + "' -n remix " + std::to_string(channel) +
                      " stat 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return -1;
    char line[256];
    double rms = -1;
    while (fgets(line, sizeof line, p))
        sscanf(line, "RMS     amplitude: %lf", &rms);
    pclose(p);
    return rms;
}
}

// Without any output device the start fails, is logged, and leaves nothing that would
// refuse the next try; once a device is there, sound can be switched on.
TEST_F(AudioOutput, FailsCleanlyWithoutADeviceAndCanBeStartedLater)
{
    struct stat st;
    if (stat("/dev/snd", &st) == 0)
        GTEST_SKIP() << "this machine has a sound card; the no-device case cannot be made here";
    if (device_routed)
        GTEST_SKIP() << "a device was already set up in this process; run this test on its own";
    unlink((home + "/.asoundrc").c_str());

    for (int attempt = 0; attempt < 2; attempt++)
    {
        EXPECT_EQ(start_audio(), 0);
        EXPECT_EQ(audio_enabled.load(), 0);
        EXPECT_EQ(audio_starting.load(), 0);
    }
    std::string log = read_file(log_path);
    EXPECT_EQ(count_occurrences(log, "Error in start_audio_internal() - no device available.\n"), 2);
    EXPECT_EQ(count_occurrences(log, "startup already in progress"), 0);

    route_default_device();
    EXPECT_EQ(start_audio(), 1);
    EXPECT_EQ(audio_enabled.load(), 1);
    EXPECT_TRUE(wait_for([] { return audio_starting.load() == 0; }));
    stop_audio();
}

// What ALSA and JACK print while PortAudio looks for devices goes to the debug log, not
// to the terminal.
TEST_F(AudioOutput, SoundLibraryMessagesGoToTheLogNotTheTerminal)
{
    struct stat st;
    bool no_card = stat("/dev/snd", &st) != 0;
    if (device_routed)
        GTEST_SKIP() << "a device was already set up in this process; run this test on its own";
    unlink((home + "/.asoundrc").c_str());

    // Standard error goes to a file for the start and comes back afterwards.
    std::string err_path = home + "/stderr.txt";
    fflush(stderr);
    int saved = dup(2);
    ASSERT_GE(saved, 0);
    FILE* err_file = fopen(err_path.c_str(), "w");
    ASSERT_NE(err_file, nullptr);
    ASSERT_GE(dup2(fileno(err_file), 2), 0);
    int started = start_audio();
    if (started)
        stop_audio();
    fflush(stderr);
    dup2(saved, 2);
    close(saved);
    fclose(err_file);

    std::string terminal = read_file(err_path);
    EXPECT_EQ(terminal.find("ALSA lib"), std::string::npos) << terminal;
    EXPECT_EQ(terminal.find("jack"), std::string::npos) << terminal;
    EXPECT_EQ(terminal.find("JACK"), std::string::npos) << terminal;
    if (no_card)
    {
        EXPECT_EQ(started, 0);
        EXPECT_GT(count_occurrences(read_file(log_path), "ALSA lib "), 0) << "the probe messages reach the log";
    }
}

// A stop that comes before the stream's first callback must not leave sound
// switched off for good.
TEST_F(AudioOutput, StartStopCyclesAndRefusals)
{
    route_default_device();
    // Many quick cycles, so some stops land before a callback has run.
    for (int i = 0; i < 200; i++)
    {
        SCOPED_TRACE(i);
        ASSERT_EQ(start_audio(), 1);
        stop_audio();
        EXPECT_EQ(audio_starting.load(), 0);
        EXPECT_EQ(audio_enabled.load(), 0);
    }
    ASSERT_EQ(start_audio(), 1);
    ASSERT_TRUE(wait_for([] { return audio_starting.load() == 0; }));
    EXPECT_EQ(start_audio(), 0);
    stop_audio();
    stop_audio();
    std::string log = read_file(log_path);
    EXPECT_EQ(count_occurrences(log, "Error in start_audio(), audio already enabled.\n"), 1);
    EXPECT_EQ(count_occurrences(log, "Error in stop_audio(), audio not enabled.\n"), 1);
    EXPECT_EQ(count_occurrences(log, "startup already in progress"), 0);
    EXPECT_NE(log.find("frames per buffer."), std::string::npos);
}

// A known cue, left channel only, played onto the file device: exactly its samples
// reach the device, in place, with silence around them.
TEST_F(AudioOutput, PlaysACueOntoTheDevice)
{
    const std::string raw = capture_file();
    route_default_device();
    ASSERT_TRUE(make_ogg(pack + "/test/left.ogg", 2, 44100, "synth 0.25 sine 1000 vol 0.4 remix 1 0"));
    kelv_soundpack_entry* cue = kelv_soundpack::get_sound_data("test/left");
    ASSERT_NE(cue, nullptr);
    ASSERT_EQ(cue->channels, 2);
    const long cue_frames = cue->size / 4;
    ASSERT_GT(cue_frames, 10000);

    ASSERT_EQ(start_audio(), 1);
    ASSERT_EQ(kelv_soundpack::parse_audio_tag("test/left"), 1);
    ASSERT_TRUE(wait_for([&] { return cue->playouts.get_count() == 0; }));
    stop_audio();

    // Read the capture back and find the cue in it.
    std::string out = read_file(raw);
    ASSERT_GT(out.size(), (size_t)cue->size);
    const long out_frames = (long)out.size() / 4;
    const unsigned char* o = (const unsigned char*)out.data();
    long first_heard = -1, last_heard = -1;
    for (long f = 0; f < out_frames; f++)
    {
        if (le16(o + 4 * f) != 0 || le16(o + 4 * f + 2) != 0)
        {
            if (first_heard < 0)
                first_heard = f;
            last_heard = f;
        }
    }
    long cue_first = -1;
    for (long f = 0; f < cue_frames && cue_first < 0; f++)
        if (le16(cue->data + 4 * f) != 0 || le16(cue->data + 4 * f + 2) != 0)
            cue_first = f;
    ASSERT_GE(first_heard, 0);
    ASSERT_GE(cue_first, 0);
    const long start = first_heard - cue_first;
    ASSERT_GE(start, 0);
    ASSERT_LE(start + cue_frames, out_frames);
    EXPECT_LT(last_heard, start + cue_frames);
    for (long f = 0; f < cue_frames; f++)
    {
        ASSERT_EQ(le16(o + 4 * (start + f)), le16(cue->data + 4 * f)) << "left, frame " << f;
        ASSERT_EQ(le16(o + 4 * (start + f) + 2), le16(cue->data + 4 * f + 2)) << "right, frame " << f;
    }

    // Level and placement as sox measures them.
    const std::string heard = home + "/heard.raw";
    write_file(heard, out.substr(4 * start, 4 * cue_frames));
    double left = channel_rms(heard, 1), right = channel_rms(heard, 2);
    EXPECT_NEAR(left, 0.4 * 0.7071, 0.03);
    EXPECT_GE(right, 0.0);
    EXPECT_LT(right, 0.01);
    unlink(raw.c_str());
}

// Sources come and go from this thread while the real callback mixes.
TEST_F(AudioOutput, SourcesComeAndGoWhileTheStreamRuns)
{
    route_default_device();
    ASSERT_TRUE(make_ogg(pack + "/test/short.ogg", 1, 44100, "synth 0.05 sine 440 vol 0.4"));
    kelv_soundpack_entry* cue = kelv_soundpack::get_sound_data("test/short");
    ASSERT_NE(cue, nullptr);
    ASSERT_EQ(start_audio(), 1);
    int started = 0;
    for (int i = 0; i < 3000; i++)
    {
        switch (i % 3)
        {
        case 0: started += kelv_play_click_sound(); break;
        case 1: started += kelv_play_bump_sound(); break;
        case 2: kelv_soundpack::parse_audio_tag("test/short"); break;
        }
        EXPECT_LE(cue->playouts.get_count(), 3);
    }
    EXPECT_EQ(started, 2000);
    ASSERT_TRUE(wait_for([&] { return kelv_mixer_active_count() == 0 && cue->playouts.get_count() == 0; }));
    stop_audio();

    // And a stop deletes whatever still plays.
    ASSERT_EQ(start_audio(), 1);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(kelv_soundpack::parse_audio_tag("test/short"), 1);
    stop_audio();
    EXPECT_EQ(cue->playouts.get_count(), 0);
    EXPECT_EQ(kelv_mixer_active_count(), 0);
}
