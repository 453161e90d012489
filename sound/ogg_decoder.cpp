#include "sound/ogg_decoder.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <tremor/ivorbisfile.h>

#include "core/debug_log.h"

namespace
{
void ogg_log(unsigned mask, const char* format, ...) __attribute__((format(printf, 2, 3)));

void ogg_log(unsigned mask, const char* format, ...)
{
    char text[1200];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    debug_flag_log(text, mask, module_ogg);
}

inline int get_sample(const unsigned char* data, long index)
{
    const unsigned char* p = data + 2 * index;
    return (short)(uint16_t)(p[0] | (p[1] << 8));
}

inline void put_sample(unsigned char* data, long index, int value)
{
    unsigned char* p = data + 2 * index;
    uint16_t v = (uint16_t)(short)value;
    p[0] = (unsigned char)(v & 0xFF);
    p[1] = (unsigned char)(v >> 8);
}

// Samples in the fade, or 0 when no fade applies.
long fade_length(const kelv_decoded_audio* audio, int milliseconds)
{
    if (!audio || !audio->data || audio->channels <= 0)
        return 0;
    long n = (long)milliseconds * audio->sample_rate * audio->channels / 1000;
    long frames = audio->size / audio->channels / 2;
    if (n <= 0 || frames < n)
        return 0;
    return n;
}
}

int kelv_ogg_decode_from_file_to_memory(const char* path, int max_bytes, kelv_decoded_audio* out)
{
    if (max_bytes < 1024)
    {
        debug_flag_log("kelv_ogg_decode_from_file_to_memory() - max size smaller than 1024 bytes.", log_warning,
                       module_ogg);
        return ogg_decode_too_large;
    }
    FILE* file = path ? fopen(path, "rb") : nullptr;
    if (!file)
    {
        ogg_log(log_malformed, "Warning in kelv_ogg_decode_from_file_to_memory() - unable to open file '%s'.",
                path ? path : "(null)");
        return ogg_decode_cannot_open;
    }
    OggVorbis_File vf;
    if (ov_open(file, &vf, nullptr, 0) < 0)
    {
        debug_flag_log("Warning in kelv_ogg_decode_from_file_to_memory() - not an Ogg bitstream?", log_malformed,
                       module_ogg);
        fclose(file);
        return ogg_decode_bad_stream;
    }
    // From here on ov_clear closes the file as well.  A freshly opened stream is at its
    // start already: no seek, which on some damaged files sends the libraries outside
    // their buffers.
    vorbis_info* info = ov_info(&vf, -1);
    if (!info)
    {
        debug_flag_log("Warning in kelv_ogg_decode_from_file_to_memory() - unable to fetch vfile info.",
                       log_malformed, module_ogg);
        ov_clear(&vf);
        return ogg_decode_bad_stream;
    }
    // The rate is read from the file as it stands: a damaged header can carry zero or a
    // negative number, which no sound has.
    if (info->rate < 1 || info->rate > 2147483647L)
    {
        ogg_log(log_malformed, "Warning in kelv_ogg_decode_from_file_to_memory() - unusable sample rate %ld.",
                (long)info->rate);
        ov_clear(&vf);
        return ogg_decode_bad_stream;
    }
    out->sample_rate = (int)info->rate;
    out->channels = info->channels;

    // A stream whose length cannot be told (an error code) or is empty has nothing
    // we could size a buffer for.
    ogg_int64_t frames = ov_pcm_total(&vf, -1);
    if (frames <= 0 || info->channels <= 0)
    {
        ogg_log(log_malformed, "Warning in kelv_ogg_decode_from_file_to_memory() - unusable stream length %ld.",
                (long)frames);
        ov_clear(&vf);
        return ogg_decode_bad_stream;
    }
    // A damaged last page can claim any length: the byte count is worked out without
    // wrapping round to a small size, and only a count past 64 bits is held at the
    // largest value.
    uint64_t estimate = 0;
    if (__builtin_mul_overflow((uint64_t)frames, (uint64_t)info->channels * 2, &estimate))
        estimate = UINT64_MAX;
    if (estimate > (uint64_t)max_bytes)
    {
        ogg_log(log_malformed,
                "Warning in kelv_ogg_decode_from_file_to_memory() - file is too large for constraint, "
                "estimated size %" PRIu64 ".",
                estimate);
        ov_clear(&vf);
        return ogg_decode_too_large;
    }
    const int64_t expected = (int64_t)estimate;

    unsigned char* data = (unsigned char*)malloc((size_t)expected);
    if (!data)
    {
        debug_flag_log("Error in kelv_ogg_decode_from_file_to_memory() - out of memory.", log_alloc, module_ogg);
        ov_clear(&vf);
        return ogg_decode_bad_stream;
    }
    char buffer[4096];
    int64_t total = 0;
    int bitstream = 0;
    while (total < expected)
    {
        long got = ov_read(&vf, buffer, sizeof buffer, &bitstream);
        if (got == 0)
            break;
        if (got == OV_HOLE)
            continue; // a gap in the data: the decoder goes on after it
        if (got < 0)
        {
            debug_flag_log("Warning in kelv_ogg_decode_from_file_to_memory() - error in ogg bitstream.", log_malformed,
                           module_ogg);
            free(data);
            ov_clear(&vf);
            return ogg_decode_bad_stream;
        }
        if (total + got > expected)
        {
            ogg_log(log_connection,
                    "Warning in kelv_ogg_decode_from_file_to_memory() - read data past end of buffer?  Got %ld, expected %ld.",
                    (long)(total + got), (long)expected);
            got = (long)(expected - total);
        }
        memcpy(data + total, buffer, (size_t)got);
        total += got;
    }
    if (total != expected)
        ogg_log(log_connection,
                "Warning in kelv_ogg_decode_from_file_to_memory() - done reading, total size %ld, expected %ld.",
                (long)total, (long)expected);
    ov_clear(&vf);
    out->data = data;
    out->size = (int)total;
    return ogg_decode_ok;
}

void kelv_fade_in(kelv_decoded_audio* audio, int milliseconds)
{
    long n = fade_length(audio, milliseconds);
    for (long i = 0; i < n; i++)
        put_sample(audio->data, i, (int)(i * get_sample(audio->data, i) / n));
}

void kelv_fade_out(kelv_decoded_audio* audio, int milliseconds)
{
    long n = fade_length(audio, milliseconds);
    long last = audio && audio->data ? audio->size / 2 - 1 : 0;
    for (long i = 0; i < n; i++)
        put_sample(audio->data, last - i, (int)(i * get_sample(audio->data, last - i) / n));
}
