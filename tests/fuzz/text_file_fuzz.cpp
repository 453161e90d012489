// The readers of line-oriented text files, called in an order and with buffer sizes the
// input chooses, on a file holding the rest of the input: a reader that stores text returns
// its length plus one. And rows of numbers the input gives, written by the row writers and
// read back by the row readers: every value comes back.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "core/debug_log.h"
#include "core/file_readers.h"
#include "tests/fuzz/fuzz_support.h"

namespace
{
// Writes the values as rows under the prefix, then reads the file back the way the
// loaders do: each row's label, then its numbers into place; the empty line ends the rows.
template <typename T, typename Put, typename Get>
void rows_round_trip(const std::vector<T>& values, const std::string& prefix, Put put, Get get)
{
    char* written = nullptr;
    size_t written_size = 0;
    FILE* out = open_memstream(&written, &written_size);
    FUZZ_CHECK(out);
    // No rows at all still need an array to write from.
    std::vector<T> source = values;
    source.push_back(T());
    FUZZ_CHECK(put(out, prefix.c_str(), source.data(), int(values.size())) == 1);
    FUZZ_CHECK(fclose(out) == 0);
    std::string file(written, written_size);
    free(written);

    FILE* f = fmemopen(&file[0], file.size(), "rb");
    FUZZ_CHECK(f);
    std::vector<T> back(values.size(), T(1));
    const int count = int(values.size());
    for (int row = 0; row * 10 < count; row++)
    {
        std::string label;
        int c;
        while ((c = fgetc(f)) != EOF && c != ' ' && c != '\n')
            label += char(c);
        FUZZ_CHECK(label == prefix + std::to_string(row));
        if (c == ' ')
            ungetc(c, f);
        FUZZ_CHECK(get(f, label.c_str() + prefix.size(), back.data(), count) == 1);
    }
    FUZZ_CHECK(back == values);
    char line[8];
    FUZZ_CHECK(fget_line(f, line, sizeof line) == 1 && line[0] == 0);
    FUZZ_CHECK(fget_line(f, line, sizeof line) == 0);
    fclose(f);
}

void rows_round_trip(FuzzedDataProvider& in)
{
    std::string prefix;
    for (int i = in.ConsumeIntegralInRange<int>(0, 6); i > 0; i--)
        prefix += char('a' + in.ConsumeIntegralInRange<int>(0, 25));
    std::vector<int> ints(in.ConsumeIntegralInRange<size_t>(0, 45));
    for (int& v : ints)
        v = in.ConsumeIntegral<int>();
    rows_round_trip(ints, prefix, fput_int_rows, fget_int_row);
    std::vector<signed char> chars(in.ConsumeIntegralInRange<size_t>(0, 45));
    for (signed char& v : chars)
        v = in.ConsumeIntegral<signed char>();
    rows_round_trip(chars, prefix, fput_char_rows, fget_char_row);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kelv_debug_level = 0;
    {
        FuzzedDataProvider rows(data, size);
        rows_round_trip(rows);
    }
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
            FUZZ_CHECK(size_t(n) == strlen(s.data()) + 1);
        }
    }
    fclose(f);
    return 0;
}
