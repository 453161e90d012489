// The readers of line-oriented text files, called in an order and with buffer sizes the
// input chooses, on a file holding the rest of the input.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "core/file_readers.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    std::vector<uint8_t> plan = in.ConsumeBytes<uint8_t>(12);
    std::string text = in.ConsumeRemainingBytesAsString();
    if (plan.empty() || text.empty())
        return 0;
    FILE* f = fmemopen(&text[0], text.size(), "rb");
    FUZZ_CHECK(f);
    std::vector<char> s(300);
    int values[12];
    double dvalues[12];
    int rows[40];
    signed char crows[40];
    for (size_t step = 0; step < 10000 && !feof(f); step++)
    {
        uint8_t choice = plan[step % plan.size()];
        int room = 1 + (choice >> 4) * 19;
        memset(s.data(), 'x', s.size());
        int n = -1;
        switch (choice % 13)
        {
        case 0: n = fget_line(f, s.data(), room); break;
        case 1: n = fget_tag(f, s.data(), room); break;
        case 2: n = fget_long(f, s.data(), room); break;
        case 3: FUZZ_CHECK(fget_block(f, values) <= 12); break;
        case 4: FUZZ_CHECK(fget_dblock(f, dvalues) <= 12); break;
        case 5: n = fget_tilde_text(f, s.data(), room); break;
        case 6: n = fget_semicolon_text(f, s.data(), room); break;
        case 7: n = fget_hash_line(f, s.data(), room); break;
        case 8: fget_line_has_prefix(f, "row"); break;
        case 9: fget_int_row(f, choice & 1 ? "3" : "0", rows, 40); break;
        case 10: fget_char_row(f, choice & 1 ? "-1" : "2", crows, 40); break;
        case 11: has_prefix(text.c_str(), "#"); break;
        default: fgetc(f); break;
        }
        if (n > 0)
        {
            // The text and its terminator stay inside the caller's buffer.
            FUZZ_CHECK(memchr(s.data(), 0, size_t(room)) != nullptr);
            FUZZ_CHECK(n <= room);
        }
    }
    fclose(f);
    return 0;
}
