// The sounds the mixer plays: synthesised click, bump and noise, and playout of
// decoded sound-pack samples. The mixer calls render() on the audio thread once per
// frame until it answers 0; the frame on which a source ends is not heard.
#pragma once

#include <cstdint>

#include "core/random_generator.h"

class kelv_counted_mutex;

class kelv_sound_source
{
public:
    kelv_sound_source() : next(nullptr) {}
    virtual ~kelv_sound_source() { next = nullptr; }

    // Writes one stereo frame; 1 while the source goes on, 0 once it has ended.
    virtual int render(short* left, short* right) = 0;

    kelv_sound_source* next;

private:
    kelv_sound_source(const kelv_sound_source&) = delete;
    kelv_sound_source& operator=(const kelv_sound_source&) = delete;
};

// White noise in -2048..2047 on both channels. It runs on the audio thread, so it
// draws from a generator of its own rather than the GUI thread's.
class kelv_noise_sound : public kelv_sound_source
{
public:
    explicit kelv_noise_sound(int milliseconds);
    int render(short* left, short* right) override;

    int remaining;

private:
    kelv_random_generator generator;
};

// The button click: a short burst of low-passed noise under a falling envelope,
// the same samples on every click.
class kelv_click_sound : public kelv_sound_source
{
public:
    kelv_click_sound();
    int render(short* left, short* right) override;

    int remaining;
    int total;
    int filter;
    uint32_t seed;
};

// The automap's bump: a 100 Hz triangle wave.
class kelv_bump_sound : public kelv_sound_source
{
public:
    kelv_bump_sound();
    int render(short* left, short* right) override;

    int remaining;
    int total;
    int amplitude;
    int step;
    short value;
};

// Playout of 16-bit little-endian samples that the sound pack owns for the whole
// run. The playout counter (when given) rises while this source exists.
class kelv_mono_sample_sound : public kelv_sound_source
{
public:
    kelv_mono_sample_sound(const unsigned char* data, int size, kelv_counted_mutex* playouts);
    ~kelv_mono_sample_sound() override;
    int render(short* left, short* right) override;

    int position;
    int size;
    const unsigned char* data;
    kelv_counted_mutex* playouts;
};

// The same over interleaved left, right pairs.
class kelv_stereo_sample_sound : public kelv_sound_source
{
public:
    kelv_stereo_sample_sound(const unsigned char* data, int size, kelv_counted_mutex* playouts);
    ~kelv_stereo_sample_sound() override;
    int render(short* left, short* right) override;

    int position;
    int size;
    const unsigned char* data;
    kelv_counted_mutex* playouts;
};
