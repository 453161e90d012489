// The server's pop-up definitions ("window_create") and "config" commands on any text:
// a definition is read when its first four lines are ended and its name is not empty, and
// then its name, title and command are those lines, cut as the reader promises (the name to
// 99 characters in the form the character file keeps, a line to 5999 characters, the
// command to 400); the sizes stay within their bounds; a menu label keeps the text, with
// control bytes as blanks and '&' doubled; and every config call names a real window.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "client/config/config_commands.h"
#include "core/text_buffer.h"
#include "core/xml.h"
#include "panels/popup_definition.h"
#include "tests/fuzz/fuzz_support.h"

namespace
{
class checking_target : public kelv_config_command_target
{
public:
    void set_window_option(kelv_config_window window, int on) override
    {
        FUZZ_CHECK(window >= 0 && window < kelv_config_window_count);
        FUZZ_CHECK(on == 0 || on == 1);
    }
    void flash_window(kelv_config_window window) override
    {
        FUZZ_CHECK(window >= 0 && window < kelv_config_window_count);
    }
};

// The text's lines: the pieces between its newlines (the last one runs to the end).
std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    size_t at = 0;
    for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(text.substr(at, end - at));
    lines.push_back(text.substr(at));
    return lines;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    const char* t = text.c_str();

    // The reader sees the text up to its first NUL.
    const std::string seen = text.substr(0, text.find('\0'));
    const std::vector<std::string> lines = lines_of(seen);
    const size_t longest = kelv_text_buffer::max_length;
    kelv_popup_definition d;
    const bool read = kelv_parse_popup_definition(t, d) == 1;
    FUZZ_CHECK(read == (lines.size() >= 5 && !lines[0].empty()));
    if (read)
    {
        std::string name = lines[0].substr(0, kelv_popup_definition::name_size - 1);
        for (char& c : name)
            c = char(xml_stored_byte((unsigned char)c));
        FUZZ_CHECK(name == d.name);
        FUZZ_CHECK(lines[1].substr(0, longest) == d.title);
        FUZZ_CHECK(lines[3].substr(0, longest).substr(0, kelv_popup_definition::command_size - 1) == d.command);
        FUZZ_CHECK(d.cols >= 1 && d.cols <= kelv_popup_definition::max_cells);
        FUZZ_CHECK(d.rows >= 1 && d.rows <= kelv_popup_definition::max_cells);
        FUZZ_CHECK(d.name[0] && strlen(d.name) < kelv_popup_definition::name_size);
        FUZZ_CHECK(strlen(d.command) < kelv_popup_definition::command_size);
    }
    std::string label = kelv_plain_menu_label(t);
    std::string shown; // the label as the menu shows it, "&&" standing for '&'
    for (size_t i = 0; i < label.size(); i++)
    {
        FUZZ_CHECK((unsigned char)label[i] >= 32 && label[i] != 127);
        if (label[i] == '&')
        {
            FUZZ_CHECK(i + 1 < label.size() && label[i + 1] == '&');
            i++;
        }
        shown += label[i];
    }
    FUZZ_CHECK(shown.size() == seen.size());
    for (size_t i = 0; i < seen.size(); i++)
    {
        unsigned char c = (unsigned char)seen[i];
        FUZZ_CHECK(shown[i] == (c < 32 || c == 127 ? ' ' : seen[i]));
    }

    checking_target target;
    kelv_config_cmd_process(t, target);
    return 0;
}
