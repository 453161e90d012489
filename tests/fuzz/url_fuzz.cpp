// Finding a web address at a clicked position of a line: any line, any position. A found
// address covers the position, and what is appended is exactly the line's characters from
// its first to its last index.
#include <cstdint>
#include <cstring>
#include <string>

#include <fuzzer/FuzzedDataProvider.h>

#include "core/text_buffer.h"
#include "core/url.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    int position = in.ConsumeIntegralInRange<int>(-2, 2000);
    std::string line = in.ConsumeRemainingBytesAsString();
    const int length = int(strlen(line.c_str()));

    looks_like_url(line.c_str());
    has_url_scheme(line.c_str());
    kelv_text_buffer out("kept");
    int first = -7, last = -7;
    if (find_url_at_position(out, line.c_str(), position, &first, &last))
    {
        FUZZ_CHECK(0 <= first && first <= position && position <= last && last < length);
        FUZZ_CHECK(std::string(out.c_str()) == "kept" + line.substr(size_t(first), size_t(last - first + 1)));
    }
    else
    {
        FUZZ_CHECK(strcmp(out.c_str(), "kept") == 0 && first == -7 && last == -7);
    }
    return 0;
}
