// Whole-file Ogg Vorbis decoding into 16-bit little-endian PCM, and the short fades
// that keep a sound from starting or ending with a click.
#pragma once

struct kelv_decoded_audio
{
    unsigned char* data = nullptr; // malloc'ed; the receiver takes ownership
    int size = 0;                  // bytes in data
    int sample_rate = 0;
    int channels = 0;
};

// Results of kelv_ogg_decode_from_file_to_memory.
enum
{
    ogg_decode_ok = 0,
    ogg_decode_cannot_open = 1,
    ogg_decode_bad_stream = 2,
    ogg_decode_too_large = 3
};

// 0 success, 1 cannot open, 2 not an Ogg stream or a stream error,
// 3 a limit below 1024 bytes or a sound larger than max_bytes.
int kelv_ogg_decode_from_file_to_memory(const char* path, int max_bytes, kelv_decoded_audio* out);

void kelv_fade_in(kelv_decoded_audio* audio, int milliseconds);
void kelv_fade_out(kelv_decoded_audio* audio, int milliseconds);
