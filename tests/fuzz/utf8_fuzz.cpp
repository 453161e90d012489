// UTF-8 to printable ASCII: any bytes give text the bitmap font can draw (printable ASCII,
// TAB, LF and CR), and the decoder always moves on.
#include <cstdint>
#include <cstring>
#include <string>

#include "core/text_buffer.h"
#include "core/utf8.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    std::string ascii = utf8_to_ascii_string(text);
    for (unsigned char c : ascii)
        FUZZ_CHECK((c >= 32 && c <= 126) || c == '\t' || c == '\n' || c == '\r');

    kelv_text_buffer buffer;
    utf8_append_ascii_to_buffer(text.c_str(), buffer);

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
