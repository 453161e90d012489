// UTF-8 to printable ASCII: any bytes give text the bitmap font can draw (printable ASCII,
// TAB, LF and CR), printable ASCII comes out unchanged, the forms that append to a string
// and to a fixed-size buffer give the same text (the buffer's cut to its size), and the
// decoder always moves on.
#include <cstdint>
#include <cstring>
#include <string>

#include "core/text_buffer.h"
#include "core/utf8.h"
#include "tests/fuzz/fuzz_support.h"

namespace
{
// What the bitmap font draws, and what the converter passes through as it is.
bool drawn(unsigned char c)
{
    return (c >= 32 && c <= 126) || c == '\t' || c == '\n' || c == '\r';
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    std::string ascii = utf8_to_ascii_string(text);
    for (unsigned char c : ascii)
        FUZZ_CHECK(drawn(c));

    // The converters read up to the first NUL.
    const std::string seen = text.substr(0, text.find('\0'));
    std::string plain;
    for (unsigned char c : seen)
        if (drawn(c))
            plain += char(c);
    FUZZ_CHECK(utf8_to_ascii_string(plain) == plain);
    if (plain.size() == seen.size())
        FUZZ_CHECK(ascii == seen);

    std::string appended = "kept";
    utf8_append_ascii_to_string(text, appended);
    FUZZ_CHECK(appended == "kept" + ascii);
    kelv_text_buffer buffer;
    utf8_append_ascii_to_buffer(text.c_str(), buffer);
    FUZZ_CHECK(std::string(buffer.c_str()) == ascii.substr(0, kelv_text_buffer::max_length));
    kelv_text_buffer from_string("kept");
    utf8_append_ascii_to_buffer(text, from_string);
    FUZZ_CHECK(std::string(from_string.c_str()) == ("kept" + ascii).substr(0, kelv_text_buffer::max_length));

    const char* p = text.c_str();
    const char* end = p + strlen(p);
    while (p)
    {
        int code = -1;
        const char* next = next_utf8_code_point(p, &code);
        FUZZ_CHECK(next == nullptr || (next > p && next <= end));
        if (next)
            FUZZ_CHECK(code >= 0);
        if (code > 126)
            unicode_to_ascii_replacement(code);
        p = next;
    }
    return 0;
}
