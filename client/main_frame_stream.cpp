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
}

void kelv_mw::end_socket_data()
{
    if (main_output->text_added())
        main_output->refresh_text();
}

void kelv_mw::process_socket_data(const char* data, int len)
{
    begin_socket_data();
    stream_parser.process(data, len);
    end_socket_data();
}

void kelv_mw::display_socket_data(const char* text, int len)
{
    // Without a channel window, text diverted to a channel goes to the main output
    // window, as when the channel window is switched off.
    if (divert_to_channel)
    {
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
