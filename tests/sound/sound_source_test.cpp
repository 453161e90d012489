// The synthesised sources and the sample playout sources, rendered directly.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/random_generator.h"

#include "sound/counted_mutex.h"
#include "sound/sound_source.h"

namespace
{
// One stereo frame as a source writes it; the equality operator lets two whole renders be compared
// with a single vector ==.
struct frame
{
    short left, right;
    bool operator==(const frame& o) const { return left == o.left && right == o.right; }
};

// Renders until the source ends; answers the frames it asked to be heard.
std::vector<frame> render_all(kelv_sound_source& s, int limit = 1000000)
{
    std::vector<frame> out;
    // The limit lets the loop finish even for a source that never reports its end; the default is
    // far above any length these tests check.
    for (int i = 0; i < limit; i++)
    {
        frame f{0, 0};
        // A false return ends the render, and the frame from that call is not kept, so a source
        // that answers true n times yields exactly n frames.
        if (!s.render(&f.left, &f.right))
            break;
        out.push_back(f);
    }
    return out;
}
}

TEST(SoundSources, ClickIsTheSameBurstEveryTime)
{
    kelv_click_sound a, b;
    std::vector<frame> first = render_all(a);
    std::vector<frame> second = render_all(b);
    ASSERT_EQ(first.size(), 351u);
    EXPECT_TRUE(first == second);
    int peak = 0;
    for (const frame& f : first)
    {
        EXPECT_EQ(f.left, f.right);
        peak = std::max(peak, std::abs((int)f.left));
    }
    // Audible, and well inside the 16-bit range.
    EXPECT_GT(peak, 100);
    EXPECT_LT(peak, 16385);
    // The envelope falls: the last tenth is quieter than the first.
    long early = 0, late = 0;
    // Sums absolute levels over 35 frames starting at frame 20, and over the last 35 frames, so
    // the comparison leaves the first 20 frames out.
    for (int i = 0; i < 35; i++)
    {
        early += std::abs((int)first[i + 20].left);
        late += std::abs((int)first[first.size() - 35 + i].left);
    }
    EXPECT_LT(late, early);
}

TEST(SoundSources, BumpIsATriangleOf100Hz)
{
    kelv_bump_sound bump;
    EXPECT_EQ(bump.step, 74);
    std::vector<frame> f = render_all(bump);
    ASSERT_EQ(f.size(), 660u);
    // Each frame adds the step before it is written, so the first three frames are 1, 2 and 3
    // steps: 74, 148 and 222.
    EXPECT_EQ(f[0].left, 74);
    EXPECT_EQ(f[1].left, 148);
    EXPECT_EQ(f[2].left, 222);
    for (const frame& x : f)
        EXPECT_EQ(x.left, x.right);

    // Turns down on the first value of 8192 or more, up again on the first of -8192 or less.
    size_t top = 0;
    while (top < f.size() && f[top].left < 8192)
        top++;
    ASSERT_LT(top + 1, f.size());
    // 8214 is 111 × 74, the first multiple of the step at or above 8192, because 110 × 74 is only
    // 8140.
    EXPECT_EQ(f[top].left, 8214);
    EXPECT_EQ(f[top + 1].left, 8214 - 74);
    size_t bottom = top;
    while (bottom < f.size() && f[bottom].left > -8192)
        bottom++;
    ASSERT_LT(bottom + 1, f.size());
    EXPECT_EQ(f[bottom + 1].left, f[bottom].left + 74);
}

TEST(SoundSources, NoiseLastsItsMillisecondsAndStaysInRange)
{
    kelv_noise_sound noise(1);
    EXPECT_EQ(noise.remaining, 44);
    std::vector<frame> f = render_all(noise);
    // The render yields one frame fewer than the starting count: 44 gives 43 here, and 1000 ms
    // gives 44099 below.
    ASSERT_EQ(f.size(), 43u);
    int differing = 0;
    for (const frame& x : f)
    {
        EXPECT_GE(x.left, -2048);
        EXPECT_LE(x.left, 2047);
        EXPECT_GE(x.right, -2048);
        EXPECT_LE(x.right, 2047);
        differing += x.left != x.right;
    }
    // More than 30 of the 43 frames differ between left and right, so each side takes its own
    // random value.
    EXPECT_GT(differing, 30);

    kelv_noise_sound longer(1000);
    EXPECT_EQ(render_all(longer).size(), 44099u);
}

// The noise renders on the audio thread, so it must not step the GUI thread's
// program-wide generator.
TEST(SoundSources, NoiseDrawsFromAGeneratorOfItsOwn)
{
    kelv_noise_sound noise(100);
    kelv_random_generator before = global_random_generator();
    std::vector<frame> f = render_all(noise);
    EXPECT_EQ(f.size(), 4409u);
    // Compares the raw bytes of the copy taken before rendering, so any change to the global
    // generator's state fails the test.
    EXPECT_EQ(memcmp(&before, &global_random_generator(), sizeof before), 0);
}

TEST(SoundSources, SamplePlayoutStopsWhenAWholeFrameIsNoLongerLeft)
{
    // Little-endian samples 1, -2, 3, -4, 5, -6 (12 bytes).
    const unsigned char pcm[] = {1, 0, 0xFE, 0xFF, 3, 0, 0xFC, 0xFF, 5, 0, 0xFA, 0xFF};
    struct
    {
        int channels, size;
        size_t frames;
    } cases[] = {
        {1, 0, 0}, {1, 1, 0}, {1, 2, 1}, {1, 5, 2}, {1, 12, 6},
        {2, 3, 0}, {2, 4, 1}, {2, 7, 1}, {2, 8, 2}, {2, 12, 3},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.channels << " channel(s), " << c.size << " bytes");
        std::vector<frame> f;
        if (c.channels == 1)
        {
            kelv_mono_sample_sound s(pcm, c.size, nullptr);
            f = render_all(s);
        }
        else
        {
            kelv_stereo_sample_sound s(pcm, c.size, nullptr);
            f = render_all(s);
        }
        ASSERT_EQ(f.size(), c.frames);
        for (size_t i = 0; i < f.size(); i++)
        {
            if (c.channels == 1)
            {
                // Mono frame i carries sample i, which is i+1 with its sign flipped on odd i (1,
                // -2, 3, …), on both sides.
                EXPECT_EQ(f[i].left, (i % 2 ? -1 : 1) * (int)(i + 1));
                EXPECT_EQ(f[i].right, f[i].left);
            }
            else
            {
                // Stereo frame i takes samples 2i and 2i+1, so frame 1 is (3, -4).
                EXPECT_EQ(f[i].left, (int)(2 * i + 1));
                EXPECT_EQ(f[i].right, -(int)(2 * i + 2));
            }
        }
    }
}

TEST(SoundSources, SampleSourcesHoldAPlayoutWhileTheyExist)
{
    const unsigned char pcm[8] = {0};
    // Each sample source built on this mutex adds one to its count, and gives it back only when
    // that source is destroyed.
    kelv_counted_mutex playouts;
    {
        kelv_mono_sample_sound a(pcm, 8, &playouts);
        EXPECT_EQ(playouts.get_count(), 1);
        {
            kelv_stereo_sample_sound b(pcm, 8, &playouts);
            EXPECT_EQ(playouts.get_count(), 2);
            render_all(b);
            // Ending is not enough: the count is given back when the source is deleted.
            EXPECT_EQ(playouts.get_count(), 2);
        }
        EXPECT_EQ(playouts.get_count(), 1);
    }
    EXPECT_EQ(playouts.get_count(), 0);
}
