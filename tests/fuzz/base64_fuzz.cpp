// Base64: decoding any text stays inside its buffers, and what is encoded decodes back.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "core/base64.h"
#include "core/text_buffer.h"
#include "tests/fuzz/fuzz_support.h"

// Decodes arbitrary text into a growing buffer and into a fixed buffer of a fuzzed size from 0 to
// 400, then encodes the raw text and checks that decoding it gives the same bytes back.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    int room = in.ConsumeIntegralInRange<int>(0, 400);
    std::string text = in.ConsumeRemainingBytesAsString();

    kelv_text_buffer decoded;
    base64_decode(decoded, text.c_str());
    // One marker byte past the room: if the decoder writes more than room bytes, the marker
    // changes and the check below aborts.
    std::vector<char> bytes(size_t(room) + 1, '\x5a');
    int n = base64_decode_bytes(bytes.data(), room, text.c_str());
    FUZZ_CHECK(n >= 0 && n <= room);
    FUZZ_CHECK(bytes[size_t(room)] == '\x5a');

    kelv_text_buffer encoded;
    // Round trip is checked only when both encode and decode report success.
    if (base64_encode(encoded, text.data(), int(text.size())))
    {
        kelv_text_buffer back;
        if (base64_decode(back, encoded.c_str()))
            FUZZ_CHECK(std::string(back.c_str(), back.length()) == text);
    }
    return 0;
}
