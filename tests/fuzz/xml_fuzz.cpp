// The configuration files' XML reader, walked the way the loaders walk it: tags, texts,
// numbers, skipped elements and hex CDATA, in an order and with buffer sizes the input chooses.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "core/debug_log.h"
#include "core/xml.h"
#include "tests/fuzz/fuzz_support.h"

namespace
{
struct memory_xml_reader : kelv_xml_reader
{
    const std::string& text;
    size_t at = 0;
    explicit memory_xml_reader(const std::string& t) : text(t) {}
    int read_byte() override { return at < text.size() ? (unsigned char)text[at++] : -1; }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kelv_debug_level = 0;
    FuzzedDataProvider in(data, size);
    std::vector<uint8_t> plan = in.ConsumeBytes<uint8_t>(16);
    std::string text = in.ConsumeRemainingBytesAsString();
    memory_xml_reader r(text);
    memory_xml_reader::check_xml_header_string(text.c_str());

    std::vector<char> dest(kelv_xml_max_tag);
    size_t step = 0;
    int still = 0;
    // A step reads at least one byte or ends the input, except the closing of an element
    // written "<name/>", which comes without reading: the loaders' loops rely on this.
    for (int guard = 0; !r.end_of_input() && guard < 100000; guard++)
    {
        uint8_t choice = plan.empty() ? 0 : plan[step++ % plan.size()];
        int room = 1 + choice % (int)dest.size();
        size_t at = r.at;
        int got = r.read_tag(dest.data(), room);
        FUZZ_CHECK(strlen(dest.data()) < size_t(room));
        still = r.at > at || r.end_of_input() ? 0 : still + 1;
        FUZZ_CHECK(still <= 1);
        if (got != 1)
            continue;
        switch (choice >> 5)
        {
        case 0: r.read_data(dest.data(), room); FUZZ_CHECK(strlen(dest.data()) < size_t(room)); break;
        case 1: { int value = 0; r.read_data(&value); } break;
        case 2: r.skip_data(); break;
        case 3:
        {
            int stored = r.read_cdata(dest.data(), room);
            FUZZ_CHECK(stored >= 0 && stored <= room);
        }
        break;
        default: break; // walk into the element
        }
        FUZZ_CHECK(r.open_tag_count() >= 0);
    }
    FUZZ_CHECK(r.problem_count() >= 0);
    return 0;
}
