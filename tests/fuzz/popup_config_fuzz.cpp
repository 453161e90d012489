// The server's pop-up definitions ("window_create") and "config" commands on any text:
// the sizes and names a definition gives stay within their bounds, a menu label carries
// no control byte or lone '&', and every config call names a real window.
#include <cstdint>
#include <cstring>
#include <string>

#include "client/config/config_commands.h"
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
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    const char* t = text.c_str();

    kelv_popup_definition d;
    if (kelv_parse_popup_definition(t, d))
    {
        FUZZ_CHECK(d.cols >= 1 && d.cols <= kelv_popup_definition::max_cells);
        FUZZ_CHECK(d.rows >= 1 && d.rows <= kelv_popup_definition::max_cells);
        FUZZ_CHECK(d.name[0] && strlen(d.name) < kelv_popup_definition::name_size);
        FUZZ_CHECK(strlen(d.command) < kelv_popup_definition::command_size);
    }
    std::string label = kelv_plain_menu_label(t);
    for (size_t i = 0; i < label.size(); i++)
    {
        FUZZ_CHECK((unsigned char)label[i] >= 32 && label[i] != 127);
        if (label[i] == '&')
        {
            FUZZ_CHECK(i + 1 < label.size() && label[i + 1] == '&');
            i++;
        }
    }

    checking_target target;
    kelv_config_cmd_process(t, target);
    return 0;
}
