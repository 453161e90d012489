// The Ogg decoder: each input is written to an in-memory file and decoded the way the sound
// pack decodes its files. Whatever the file holds, the decoder refuses it or gives whole
// 16-bit frames of one or two channels at a real rate, within the size limit, and the same
// file decodes the same way twice. Under the fuzzer, the CRC of every Ogg page is made
// right again after each mutation, so that the Ogg layer takes the damaged pages and the
// fuzzing reaches the Vorbis decoder behind it (scripts/fuzz.sh gives it longer inputs).
// The Ogg and Vorbis libraries are the system's, built without the fuzzer's instrumentation:
// the coverage that guides the fuzzing is that of our own decoder around them only.
//
// tests/sound/data/fault_after_seek.ogg came from it (a damaged packet size in the first
// audio page and in the setup header): the decoder then seeked to the start of the freshly
// opened stream, after which the Vorbis decoder divided by zero.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/debug_log.h"
#include "sound/ogg_decoder.h"
#include "tests/fuzz/fuzz_support.h"

#ifndef TESSEL_FUZZ_REPLAY
namespace
{
uint32_t crc_table[256];

void make_crc_table()
{
    for (uint32_t i = 0; i < 256; i++)
    {
        uint32_t r = i << 24;
        for (int j = 0; j < 8; j++)
            r = (r & 0x80000000u) ? (r << 1) ^ 0x04c11db7u : (r << 1);
        crc_table[i] = r;
    }
}

// Recomputes the CRC field of every page ("OggS", 27-byte header, segment table, body).
void repair_page_crcs(uint8_t* d, size_t n)
{
    if (!crc_table[1])
        make_crc_table();
    size_t i = 0;
    while (i + 27 <= n)
    {
        if (std::memcmp(d + i, "OggS", 4) != 0)
        {
            i++;
            continue;
        }
        size_t segments = d[i + 26];
        if (i + 27 + segments > n)
            break;
        size_t length = 27 + segments;
        for (size_t s = 0; s < segments; s++)
            length += d[i + 27 + s];
        if (i + length > n)
            length = n - i;
        std::memset(d + i + 22, 0, 4);
        uint32_t crc = 0;
        for (size_t k = 0; k < length; k++)
            crc = (crc << 8) ^ crc_table[((crc >> 24) & 0xff) ^ d[i + k]];
        for (int b = 0; b < 4; b++)
            d[i + 22 + b] = static_cast<uint8_t>(crc >> (8 * b));
        i += length;
    }
}
}  // namespace

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t max_size);

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t max_size, unsigned int)
{
    size = LLVMFuzzerMutate(data, size, max_size);
    repair_page_crcs(data, size);
    return size;
}
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int fd = memfd_create("ogg-input", 0);
    static char path[64];
    if (fd < 0)
        abort();
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))
        abort();
    kelv_debug_level = 0;
    const int limit = 1764000;
    kelv_decoded_audio out;
    int result = kelv_ogg_decode_from_file_to_memory(path, limit, &out);
    FUZZ_CHECK(result >= ogg_decode_ok && result <= ogg_decode_too_large);
    if (result == ogg_decode_ok)
    {
        FUZZ_CHECK(out.channels >= 1 && out.channels <= 255);
        FUZZ_CHECK(out.sample_rate > 0);
        FUZZ_CHECK(out.size >= 0 && out.size <= limit && out.size % (2 * out.channels) == 0);
        FUZZ_CHECK(out.size == 0 || out.data);
        kelv_decoded_audio again;
        FUZZ_CHECK(kelv_ogg_decode_from_file_to_memory(path, limit, &again) == ogg_decode_ok);
        FUZZ_CHECK(again.size == out.size && again.channels == out.channels &&
                   again.sample_rate == out.sample_rate);
        FUZZ_CHECK(out.size == 0 || std::memcmp(again.data, out.data, size_t(out.size)) == 0);
        std::free(again.data);
    }
    else
        FUZZ_CHECK(out.data == nullptr && out.size == 0);
    std::free(out.data);
    return 0;
}
