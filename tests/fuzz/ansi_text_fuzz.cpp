// Stream text through the ANSI escape parser into the scroll-back's text store. The stream
// in one read and cut into two reads (at a chosen place, and at every place of a short
// stream) shows the same lines in the same colours; a rewrap at a chosen width keeps the
// text, and gives the same lines as a store that wrapped the same text at that width from
// the start.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "client/text_model/ansi_parser.h"
#include "client/text_model/textctrl_lines.h"
#include "tests/fuzz/fuzz_support.h"

namespace
{
struct added
{
    std::string text;
    uint32_t colour;
};

// A display without a window: text and colours go to a text store and are remembered.
struct store_display : kelv_ansi_parser
{
    kelv_textctrl_lines& lines;
    std::vector<added> adds;
    uint32_t colour = 0xFFFFFF;
    explicit store_display(kelv_textctrl_lines& l) : lines(l) {}
    void control_add_text(const char* text, size_t len) override
    {
        lines.set_text_colour(colour);
        lines.add_text(text, len);
        adds.push_back({std::string(text, len), colour});
    }
    void control_set_colours(uint32_t rgb, int) override { colour = rgb; }
    int control_visible_lines() override { return 10; }
};

void set_up(kelv_textctrl_lines& m, int width)
{
    int widths[256] = {0};
    for (int c = 32; c < 127; c++)
        widths[c] = 6 + c % 5;
    m.set_glyph_widths(widths, 10);
    m.set_size(width, 100);
}

std::vector<std::string> lines_of(const kelv_textctrl_lines& m)
{
    std::vector<std::string> out;
    for (int i = 0; i <= m.get_last_line(); i++)
    {
        std::string s;
        m.line_text(i, s);
        out.push_back(s + (m.line_hard_end(i) ? "\n" : ""));
    }
    return out;
}

// Every line's characters, each with its colour, and its hard end: what a reader sees,
// whatever pieces the store happened to cut the text into.
std::string shown(const kelv_textctrl_lines& m)
{
    std::string out;
    for (int i = 0; i <= m.get_last_line(); i++)
    {
        // each character with the colour of the run that holds it
        std::string text;
        m.line_text(i, text);
        const kelv_text_store& store = m.text_store();
        uint64_t begin = m.line_begin(i);
        for (size_t k = 0; k < text.size(); k++)
        {
            kelv_rgb colour = store.style(store.run_style(store.run_at(begin + k))).rgb;
            out += text[k];
            out.append(reinterpret_cast<const char*>(&colour), sizeof colour);
        }
        out += m.line_hard_end(i) ? "|\n" : "|";
    }
    return out;
}

// The stream through a fresh display, in reads that end at the given cuts.
std::string show(const std::string& stream, int width, std::initializer_list<size_t> cuts)
{
    kelv_textctrl_lines lines;
    set_up(lines, width);
    store_display display(lines);
    size_t from = 0;
    for (size_t cut : cuts)
    {
        display.display_socket_data(stream.data() + from, int(cut - from));
        from = cut;
    }
    display.display_socket_data(stream.data() + from, int(stream.size() - from));
    return shown(lines);
}

std::string joined(const kelv_textctrl_lines& m)
{
    std::string out;
    for (const std::string& s : lines_of(m))
        out += s;
    return out;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    int first_width = in.ConsumeIntegralInRange<int>(0, 2000);
    int second_width = in.ConsumeIntegralInRange<int>(0, 2000);
    size_t split = in.ConsumeIntegral<uint16_t>();
    std::string stream = in.ConsumeRemainingBytesAsString();
    split = stream.empty() ? 0 : split % (stream.size() + 1);

    kelv_textctrl_lines lines;
    set_up(lines, first_width);
    store_display display(lines);
    display.display_socket_data(stream.data(), int(split));
    display.display_socket_data(stream.data() + split, int(stream.size() - split));

    // Whole and cut give the same text; short streams are cut at every place.
    const std::string whole = show(stream, first_width, {});
    FUZZ_CHECK(shown(lines) == whole);
    if (stream.size() <= 48)
        for (size_t cut = 1; cut < stream.size(); cut++)
            FUZZ_CHECK(show(stream, first_width, {cut}) == whole);

    const std::string before = joined(lines);
    lines.set_size(second_width, 100);
    lines.rewrap();
    FUZZ_CHECK(joined(lines) == before);

    kelv_textctrl_lines fresh;
    set_up(fresh, second_width);
    for (const added& a : display.adds)
    {
        fresh.set_text_colour(a.colour);
        fresh.add_text(a.text.data(), a.text.size());
    }
    FUZZ_CHECK(lines_of(fresh) == lines_of(lines));
    return 0;
}
