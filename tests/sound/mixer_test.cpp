// The mixer without a stream: the tests stand in for the audio callback by calling
// kelv_mixer_mix_frame themselves, on this thread or on a thread of their own.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "sound/audio_output.h"
#include "sound/counted_mutex.h"
#include "sound/mixer.h"

namespace
{
// Leaves the mixer empty and audio off, whatever a test did.
class Mixer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        audio_enabled.store(0);
        kelv_mixer_release_sources();
    }
    void TearDown() override
    {
        audio_enabled.store(0);
        kelv_mixer_release_sources();
        EXPECT_EQ(kelv_mixer_active_count(), 0);
    }
};

// A source of constant level that lasts a given number of frames (then is silent
// on the frame it ends, like every source) and counts its constructions.
struct level_source : kelv_sound_source
{
    static std::atomic<int> built;
    static std::atomic<int> alive;
    level_source(short l, short r, int frames) : l(l), r(r), frames(frames) { built++; alive++; }
    ~level_source() override { alive--; }
    int render(short* left, short* right) override
    {
        if (frames-- <= 0)
            return 0;
        *left = l;
        *right = r;
        return 1;
    }
    short l, r;
    int frames;
};
std::atomic<int> level_source::built(0);
std::atomic<int> level_source::alive(0);
}

TEST(MixerLimiter, FollowsItsPiecewiseCurve)
{
    struct
    {
        int in, out;
    } table[] = {
        {0, 0},           {1, 1},           {-1, -1},         {16383, 16383},   {-16383, -16383},
        {16384, 16384},   {32767, 20479},   {32768, 20480},   {40000, 21384},   {65535, 24575},
        {65536, 24576},   {131071, 28671},  {131072, 28672},  {262143, 32767},  {262144, 32767},
        {300000, 32767},  {2147483647, 32767},
        {-16384, -16384}, {-32767, -20480}, {-32768, -20480}, {-65535, -24576}, {-65536, -24576},
        {-131071, -28672}, {-131072, -28671}, {-262143, -32767}, {-262144, -32767}, {-300000, -32767},
        {-2147483647 - 1, -32767},
    };
    for (const auto& t : table)
        EXPECT_EQ(kelv_mixer_soft_limit(t.in), t.out) << "input " << t.in;
}

TEST(MixerLimiter, HasNoJumpsAndNeverReachesMinus32768)
{
    int previous = kelv_mixer_soft_limit(-400000);
    for (int x = -399999; x <= 400000; x++)
    {
        int y = kelv_mixer_soft_limit(x);
        ASSERT_LE(std::abs(y - previous), 1) << "jump at " << x;
        ASSERT_GE(y, -32767);
        ASSERT_LE(y, 32767);
        previous = y;
    }
}

TEST_F(Mixer, SourcesEndingMidBufferStopContributingOnTheirLastFrame)
{
    audio_enabled.store(1);
    ASSERT_EQ(kelv_mixer_add_source(new level_source(1000, -100, 3)), 1);
    ASSERT_EQ(kelv_mixer_add_source(new level_source(20000, 0, 6)), 1);
    ASSERT_EQ(kelv_mixer_add_source(new level_source(-7, 7, 700)), 1);
    EXPECT_EQ(kelv_mixer_active_count(), 3);

    std::vector<short> left(1024), right(1024);
    for (int i = 0; i < 1024; i++)
        kelv_mixer_mix_frame(&left[i], &right[i]);

    for (int i = 0; i < 1024; i++)
    {
        int l = (i < 3 ? 1000 : 0) + (i < 6 ? 20000 : 0) + (i < 700 ? -7 : 0);
        int r = (i < 3 ? -100 : 0) + (i < 700 ? 7 : 0);
        ASSERT_EQ(left[i], kelv_mixer_soft_limit(l)) << "frame " << i;
        ASSERT_EQ(right[i], kelv_mixer_soft_limit(r)) << "frame " << i;
    }
    // The callback only moves ended sources aside; deletion waits for the GUI side.
    EXPECT_EQ(kelv_mixer_active_count(), 0);
    EXPECT_EQ(level_source::alive.load(), 3);
    kelv_mixer_release_sources();
    EXPECT_EQ(level_source::alive.load(), 0);
}

TEST_F(Mixer, PlayingSourcesSurviveTheReleaseWhileAudioRuns)
{
    const unsigned char pcm[400] = {0};
    kelv_counted_mutex playouts;
    audio_enabled.store(1);
    ASSERT_EQ((kelv_mixer_play<kelv_mono_sample_sound>(pcm, 400, &playouts)), 1);
    ASSERT_EQ((kelv_mixer_play<kelv_stereo_sample_sound>(pcm, 400, &playouts)), 1);
    EXPECT_EQ(playouts.get_count(), 2);
    short l, r;
    // 101 frames: the stereo one (100 frames) ends on the last of them.
    for (int i = 0; i < 101; i++)
        kelv_mixer_mix_frame(&l, &r);
    kelv_mixer_release_sources();
    // The mono one (200 frames) plays on.
    EXPECT_EQ(playouts.get_count(), 1);
    EXPECT_EQ(kelv_mixer_active_count(), 1);

    // Stopping deletes what still plays and gives its count back.
    stop_audio();
    EXPECT_EQ(audio_enabled.load(), 0);
    EXPECT_EQ(kelv_mixer_active_count(), 0);
    EXPECT_EQ(playouts.get_count(), 0);
}

TEST_F(Mixer, NothingIsBuiltOrKeptWhileAudioIsOff)
{
    int built = level_source::built.load();
    EXPECT_EQ((kelv_mixer_play<level_source>((short)1, (short)1, 10)), 0);
    EXPECT_EQ(level_source::built.load(), built);
    EXPECT_EQ(kelv_play_click_sound(), 0);
    EXPECT_EQ(kelv_play_bump_sound(), 0);

    // A source handed over while audio is off is deleted at once and gives its count back.
    const unsigned char pcm[16] = {0};
    kelv_counted_mutex playouts;
    EXPECT_EQ(kelv_mixer_add_source(new kelv_mono_sample_sound(pcm, 16, &playouts)), 0);
    EXPECT_EQ(playouts.get_count(), 0);
    EXPECT_EQ(kelv_mixer_active_count(), 0);
    EXPECT_EQ(kelv_mixer_add_source(nullptr), 0);
}

TEST_F(Mixer, ClickAndBumpThroughTheMixer)
{
    audio_enabled.store(1);
    ASSERT_EQ(kelv_play_click_sound(), 1);
    ASSERT_EQ(kelv_play_bump_sound(), 1);
    std::vector<short> left(1024), right(1024);
    for (int i = 0; i < 1024; i++)
        kelv_mixer_mix_frame(&left[i], &right[i]);

    kelv_click_sound click;
    kelv_bump_sound bump;
    for (int i = 0; i < 1024; i++)
    {
        short cl = 0, cr = 0, bl = 0, br = 0;
        int c = i < 352 ? click.render(&cl, &cr) : 0;
        int b = i < 661 ? bump.render(&bl, &br) : 0;
        int expect = (c ? cl : 0) + (b ? bl : 0);
        ASSERT_EQ(left[i], kelv_mixer_soft_limit(expect)) << "frame " << i;
        ASSERT_EQ(right[i], left[i]);
    }
    EXPECT_EQ(kelv_mixer_active_count(), 0);
}

// The GUI thread adds and releases sources while another thread mixes without pause,
// as the audio callback does; every playout must come back and every source be freed.
TEST_F(Mixer, AddingAndFinishingWhileAnotherThreadMixes)
{
    std::vector<unsigned char> pcm(4 * 300, 0x11);
    kelv_counted_mutex playouts;
    audio_enabled.store(1);
    std::atomic<bool> done(false);
    std::atomic<long> frames(0);
    std::thread callback([&] {
        short buffer[2 * 1024];
        while (!done.load())
        {
            for (int i = 0; i < 1024; i++)
                kelv_mixer_mix_frame(&buffer[2 * i], &buffer[2 * i + 1]);
            frames += 1024;
        }
    });

    int built_before = level_source::built.load();
    for (int i = 0; i < 3000; i++)
    {
        switch (i % 4)
        {
        case 0: kelv_mixer_play<kelv_mono_sample_sound>(pcm.data(), (int)pcm.size(), &playouts); break;
        case 1: kelv_mixer_play<kelv_stereo_sample_sound>(pcm.data(), (int)pcm.size(), &playouts); break;
        case 2: kelv_play_click_sound(); break;
        case 3: kelv_mixer_play<level_source>((short)3, (short)-3, i % 50); break;
        }
        if (i % 16 == 0)
            kelv_mixer_release_sources();
    }
    EXPECT_EQ(level_source::built.load() - built_before, 750);

    // Let the mixing thread finish every source, then collect them.
    while (kelv_mixer_active_count() > 0)
        std::this_thread::yield();
    kelv_mixer_release_sources();
    done.store(true);
    callback.join();

    EXPECT_GT(frames.load(), 0);
    EXPECT_EQ(playouts.get_count(), 0);
    EXPECT_EQ(level_source::alive.load(), 0);
}
