// The main frame's side of the server's "config" commands: options change through the
// store's setters (so menus, layout and the status line follow), flashes go to the
// window or the panel that owns it.
#include "client/config/config_commands.h"
#include "client/config/config_store.h"
#include "client/frame/input_window.h"
#include "client/frame/main_frame.h"
#include "client/frame/main_output_window.h"

namespace
{
// Adapter that kelv_config_cmd_process calls back into. It holds a reference to the frame and
// lives only on config_cmd_process's stack.
class frame_config_target : public kelv_config_command_target
{
public:
    explicit frame_config_target(kelv_mw& frame) : mw(frame) {}

    // The automap goes through the frame's set_automap_display, so the menu and layout follow, and
    // only when the on/off state really changes; both sides compare as booleans, so 1 and 2 count
    // the same. Unlisted windows are ignored.
    void set_window_option(kelv_config_window window, int on) override
    {
        switch (window)
        {
        case kelv_config_automap:
            if ((TConfig::GetAutomapDisplay() != 0) != (on != 0))
                mw.set_automap_display(on);
            break;
        case kelv_config_hint_buttons: TConfig::SetHintButtonEnable(on); break;
        case kelv_config_fkey_buttons: TConfig::SetFkeyButtonDisplay(on); break;
        case kelv_config_hp_bars: TConfig::SetHpbarEnable(on); break;
        case kelv_config_popup_buttons: TConfig::SetPopupDisplay(on); break;
        case kelv_config_direction_buttons: TConfig::SetDirectionButtonEnable(on); break;
        case kelv_config_exp_bar: TConfig::SetExpDisplay(on); break;
        default: break;
        }
    }
    // Panel-owned windows flash through ask_panels, the main output flashes directly, and the
    // input window only if it exists; any other window is ignored.
    void flash_window(kelv_config_window window) override
    {
        switch (window)
        {
        case kelv_config_automap: mw.ask_panels(kelv_request_flash_automap, 0, 0); break;
        case kelv_config_hint_buttons: mw.ask_panels(kelv_request_flash_hint_buttons, 0, 0); break;
        case kelv_config_hp_bars: mw.ask_panels(kelv_request_flash_status_display, 0, 0); break;
        case kelv_config_popup_buttons: mw.ask_panels(kelv_request_flash_popup_buttons, 0, 0); break;
        case kelv_config_main_window: mw.get_main_output()->start_flash(); break;
        case kelv_config_input_window:
            if (mw.get_input_window())
                mw.get_input_window()->start_flash();
            break;
        default: break;
        }
    }

private:
    kelv_mw& mw;
};
} // namespace

void kelv_mw::config_cmd_process(const char* body)
{
    // A fresh target per command, bound to this frame.
    frame_config_target target(*this);
    kelv_config_cmd_process(body, target);
}
