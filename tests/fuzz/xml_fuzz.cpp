// The configuration files' XML reader, walked the way the loaders walk it: tags, texts,
// numbers, skipped elements and hex CDATA, in an order and with buffer sizes the input chooses.
// And a document the writer makes from the input (nested elements, texts of any bytes,
// numbers, empty elements and hex CDATA) read back: every name, text, number and byte comes
// back as written (a control byte XML cannot carry as '?'), and a document nested deeper
// than 64 levels is refused at its 65th level.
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

struct memory_xml_writer : kelv_xml_writer
{
    std::string text;
    int write_raw(const char* s) override
    {
        text += s;
        return int(strlen(s));
    }
};

// What the reader is to give back, in order.
struct expected_step
{
    enum kind_t { open, close, text, integer, empty, cdata } kind;
    std::string name;
    std::string value; // text or CDATA bytes
    int number = 0;
};

// Element names as the loaders use them: letters, digits and '_'.
std::string element_name(FuzzedDataProvider& in)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_";
    std::string name;
    int length = in.ConsumeIntegralInRange<int>(1, 12);
    for (int i = 0; i < length; i++)
        name += letters[in.ConsumeIntegralInRange<size_t>(0, sizeof letters - 2)];
    return name;
}

std::string stored_text(const std::string& text)
{
    std::string out;
    for (unsigned char c : text)
        out += char(xml_stored_byte(c));
    return out;
}

void write_document(FuzzedDataProvider& in, memory_xml_writer& w, std::vector<expected_step>& steps)
{
    std::vector<std::string> open;
    for (int n = 0; n < 200 && in.remaining_bytes() > 0; n++)
    {
        std::string name = element_name(in);
        switch (in.ConsumeIntegralInRange<int>(0, 6))
        {
        case 0:
        case 1:
            FUZZ_CHECK(w.write_tag(name.c_str(), 1, nullptr) == 1);
            steps.push_back({expected_step::open, name, "", 0});
            open.push_back(name);
            break;
        case 2:
            if (!open.empty())
            {
                FUZZ_CHECK(w.end_tag(open.back().c_str(), 1) == 1);
                steps.push_back({expected_step::close, open.back(), "", 0});
                open.pop_back();
            }
            break;
        case 3:
        {
            // The text as a C string carries it: up to its first NUL.
            std::string text = in.ConsumeRandomLengthString(300);
            text = text.substr(0, text.find('\0'));
            FUZZ_CHECK(w.write_string_element(name.c_str(), text.c_str(), nullptr) == 1);
            FUZZ_CHECK(w.write_newline() == 1);
            steps.push_back({expected_step::text, name, stored_text(text), 0});
            break;
        }
        case 4:
        {
            int value = in.ConsumeIntegral<int>();
            FUZZ_CHECK(w.write_int_element(name.c_str(), value, nullptr) == 1);
            FUZZ_CHECK(w.write_newline() == 1);
            steps.push_back({expected_step::integer, name, "", value});
            break;
        }
        case 5:
            FUZZ_CHECK(w.write_empty_tag(name.c_str(), nullptr) == 1);
            steps.push_back({expected_step::empty, name, "", 0});
            break;
        case 6:
        {
            std::string bytes = in.ConsumeRandomLengthString(200);
            FUZZ_CHECK(w.write_tag(name.c_str(), 1, nullptr) == 1);
            FUZZ_CHECK(w.write_cdata(bytes.data(), int(bytes.size())) == 1);
            FUZZ_CHECK(w.end_tag(name.c_str(), 1) == 1);
            steps.push_back({expected_step::cdata, name, bytes, 0});
            break;
        }
        }
    }
    while (!open.empty())
    {
        FUZZ_CHECK(w.end_tag(open.back().c_str(), 1) == 1);
        steps.push_back({expected_step::close, open.back(), "", 0});
        open.pop_back();
    }
}

// Reads the document back step by step; past the 64th level the reader refuses the rest.
void read_document(const std::string& document, const std::vector<expected_step>& steps)
{
    memory_xml_reader r(document);
    std::vector<char> dest(kelv_xml_max_tag);
    char* d = dest.data();
    const int room = int(dest.size());
    FUZZ_CHECK(memory_xml_reader::check_xml_header_string(document.c_str()) == 1);
    int depth = 0;
    for (const expected_step& step : steps)
    {
        bool opens = step.kind != expected_step::close;
        if (opens && depth == kelv_xml_max_depth)
        {
            // Too deep: refused, and nothing after it is read.
            FUZZ_CHECK(r.read_tag(d, room) == 0);
            FUZZ_CHECK(r.end_of_input());
            FUZZ_CHECK(r.problem_count() > 0);
            FUZZ_CHECK(r.read_tag(d, room) == 0 && r.end_of_input());
            return;
        }
        if (!opens)
        {
            FUZZ_CHECK(r.read_tag(d, room) == 0);
            FUZZ_CHECK("/" + step.name == d);
            depth--;
            FUZZ_CHECK(r.open_tag_count() == depth);
            continue;
        }
        FUZZ_CHECK(r.read_tag(d, room) == 1);
        FUZZ_CHECK(step.name == d);
        switch (step.kind)
        {
        case expected_step::open:
            depth++;
            FUZZ_CHECK(r.open_tag_count() == depth);
            break;
        case expected_step::text:
            FUZZ_CHECK(r.read_data(d, room) == 1);
            FUZZ_CHECK(step.value == d);
            break;
        case expected_step::integer:
        {
            int value = ~step.number;
            FUZZ_CHECK(r.read_data(&value) == 1);
            FUZZ_CHECK(value == step.number);
            break;
        }
        case expected_step::empty:
            FUZZ_CHECK(r.read_tag(d, room) == 0);
            FUZZ_CHECK("/" + step.name == d);
            break;
        case expected_step::cdata:
        {
            int count = int(step.value.size());
            FUZZ_CHECK(r.read_cdata(d, count + 1) == count);
            FUZZ_CHECK(memcmp(d, step.value.data(), size_t(count)) == 0);
            break;
        }
        case expected_step::close:
            break;
        }
        FUZZ_CHECK(r.open_tag_count() == depth);
    }
    FUZZ_CHECK(r.read_tag(d, room) == 0 && r.end_of_input());
    FUZZ_CHECK(r.problem_count() == 0);
}

void round_trip(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    memory_xml_writer w;
    FUZZ_CHECK(w.write_xml_header() == 1);
    std::vector<expected_step> steps;
    write_document(in, w, steps);
    FUZZ_CHECK(w.get_depth() == 0 && !w.has_failed());
    read_document(w.text, steps);
}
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

    round_trip(data, size);
    return 0;
}
