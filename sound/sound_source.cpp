/*
 * Renders each source one frame at a time: the synthesised ones count their frames down through
 * count_down, and the sample ones step through little-endian bytes until too few remain. Sample
 * sources raise their playout counter when built and lower it when destroyed, so the counter
 * tracks how many exist, not how many are audible.
 */
#include "sound/sound_source.h"

#include "core/threads.h"
#include "sound/counted_mutex.h"

namespace
{
// Every synthesised source ends its frame the same way: a source of n frames is
// heard for n - 1 frames, because the mixer drops the frame on which it ends.
inline int count_down(int& remaining)
{
    remaining = remaining - 1;
    return remaining > 0 ? 1 : 0;
}

inline short read_le16(const unsigned char* p)
{
    return (short)(uint16_t)(p[0] | (p[1] << 8));
}
}

// Frames at 44100 per second: 100 ms gives 4410.
kelv_noise_sound::kelv_noise_sound(int milliseconds)
    : remaining((int)((long long)milliseconds * 44100 / 1000))
{
    // Seeded here on the creating thread; after that only the audio thread uses it.
    random_init(generator);
    int64_t now = kelv_gettimeofday_useconds();
    random_mix_int(generator, (int)(now ^ (now >> 32)));
}

int kelv_noise_sound::render(short* left, short* right)
{
    *left = (short)((int)(random_next(generator) & 0xFFF) - 2048);
    *right = (short)((int)(random_next(generator) & 0xFFF) - 2048);
    return count_down(remaining);
}

// 352 frames is about 8 ms; the fixed seed makes every click identical.
kelv_click_sound::kelv_click_sound() : remaining(352), total(352), filter(0), seed(689052) {}

int kelv_click_sound::render(short* left, short* right)
{
    // The envelope falls linearly, from 2048 on the first frame to 1 * 2048 / 352 = 5 on the last.
    int gain = remaining * 2048 / total;
    seed = seed * 1103515245u + 12345u;
    int noise = ((int)(seed & 0xFFF) - 2048) * gain;
    // One-pole low-pass: keeps 15/16 of the previous value plus the new noise; dividing by 4096
    // then undoes the gain scale.
    filter = filter - (filter >> 4) + noise;
    short v = (short)(filter / 4096);
    *left = v;
    *right = v;
    return count_down(remaining);
}

// step is 3276800 / 44100 = 74, so one rise and fall spans about 4 * 8192 / 74, roughly 443
// frames, close to 100 Hz; 661 frames is about 15 ms.
kelv_bump_sound::kelv_bump_sound()
    : remaining(661), total(661), amplitude(8192), step(8192 * 400 / 44100), value(0)
{
}

int kelv_bump_sound::render(short* left, short* right)
{
    value = (short)(value + step);
    if (value >= amplitude)
        step = -step;
    if (value <= -amplitude)
        step = -step;
    *left = value;
    *right = value;
    return count_down(remaining);
}

kelv_mono_sample_sound::kelv_mono_sample_sound(const unsigned char* d, int s, kelv_counted_mutex* p)
    : position(0), size(s), data(d), playouts(p)
{
    if (playouts)
        playouts->increment();
}

kelv_mono_sample_sound::~kelv_mono_sample_sound()
{
    if (playouts)
        playouts->decrement();
}

int kelv_mono_sample_sound::render(short* left, short* right)
{
    // position counts bytes and needs two; an odd trailing byte is never played.
    if (position + 1 >= size)
        return 0;
    short v = read_le16(data + position);
    *left = v;
    *right = v;
    position += 2;
    return 1;
}

kelv_stereo_sample_sound::kelv_stereo_sample_sound(const unsigned char* d, int s, kelv_counted_mutex* p)
    : position(0), size(s), data(d), playouts(p)
{
    if (playouts)
        playouts->increment();
}

kelv_stereo_sample_sound::~kelv_stereo_sample_sound()
{
    if (playouts)
        playouts->decrement();
}

int kelv_stereo_sample_sound::render(short* left, short* right)
{
    // Needs all four bytes of a pair: size 6 plays one frame, then ends with position at 4.
    if (position + 3 >= size)
        return 0;
    *left = read_le16(data + position);
    *right = read_le16(data + position + 2);
    position += 4;
    return 1;
}
