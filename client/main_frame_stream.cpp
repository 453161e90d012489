// The main frame's side of the stream from the server: the parser's text, telnet echo
// commands and tags arrive here, and the input line's modes and history are reached
// through it.
#include <wx/utils.h>

#include "client/config_store.h"
#include "client/input_window.h"
#include "client/main_frame.h"
#include "client/main_output_window.h"

kelv_input_window* kelv_mw::get_input_window()
{
    return static_cast<kelv_input_window*>(input_window);
}

void kelv_mw::begin_socket_data()
{
    main_output->clear_text_added();
    for_each_panel([](kelv_side_panel& panel) { panel.stream_batch_begin(); });
}

void kelv_mw::end_socket_data()
{
    if (main_output->text_added())
        main_output->refresh_text();
    for_each_panel([](kelv_side_panel& panel) { panel.stream_batch_end(); });
}

void kelv_mw::process_socket_data(const char* data, int len)
{
    begin_socket_data();
    stream_parser.process(data, len);
    end_socket_data();
}

void kelv_mw::display_socket_data(const char* text, int len)
{
    // Channel text goes to the channel window, and to the main output window too when
    // the channel window is switched off or duplicate sends are on (or no panel takes it).
    if (divert_to_channel)
    {
        int taken = 0;
        for (auto& panel : side_panels)
            if (panel->channel_text(text, len))
            {
                taken = 1;
                break;
            }
        if (!taken || !TConfig::GetChannelWindowEnable() || TConfig::GetChannelWindowDupe())
            main_output->display_socket_data(text, len);
        return;
    }
    kelv_ansi_display* target = current_output ? current_output : main_output;
    target->display_socket_data(text, len);
}

void kelv_mw::ring_bell()
{
    wxBell();
}

void kelv_mw::set_password_input_mode()
{
    get_input_window()->set_password_mode();
}

void kelv_mw::set_normal_input_mode()
{
    get_input_window()->set_normal_mode();
}

void kelv_mw::show_history()
{
    get_input_window()->show_history();
}
