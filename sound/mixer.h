// The software mixer: sums every playing sound source into one stereo frame for the
// audio callback. Sources are created on the GUI thread and handed over fully built;
// ended ones are deleted on the GUI thread, never on the audio thread.
#pragma once

#include <new>

#include "sound/audio_output.h"
#include "sound/sound_source.h"

// Takes ownership of a fully built source and starts playing it; then deletes the
// sources that have ended. While audio is off the source is deleted at once (a
// sample source gives its playout count back) and the answer is 0; else 1.
int kelv_mixer_add_source(kelv_sound_source* source);

// The way every caller starts a sound: returns 0 at once while audio is off,
// otherwise builds the source completely and hands it to the mixer.
//   kelv_mixer_play<kelv_click_sound>();
//   kelv_mixer_play<kelv_mono_sample_sound>(data, size, &playouts);
template <class S, class... A>
int kelv_mixer_play(A... args)
{
    if (!audio_enabled.load())
        return 0;
    S* source = new (std::nothrow) S(args...);
    if (!source)
        return 0;
    return kelv_mixer_add_source(source);
}

// The button click and the automap bump.
int kelv_play_click_sound();
int kelv_play_bump_sound();

// GUI thread: deletes the ended sources, and every source while audio is off.
void kelv_mixer_release_sources();

// Deletes every source of a list and empties it.
void kelv_mixer_delete_list(kelv_sound_source** head);

// Audio thread: one output frame.
void kelv_mixer_mix_frame(short* left, short* right);

// Piecewise-linear soft limiter onto -32767..32767.
int kelv_mixer_soft_limit(int x);

// Number of sources on the playing list (for tests and diagnostics).
int kelv_mixer_active_count();
