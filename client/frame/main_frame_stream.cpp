// The main frame's side of the game session: the tick and idle time that drive it, and
// what it asks of the windows (the displays, the title, the input line's modes and
// history, the panels).
#include <glib.h>
#include <wx/app.h>
#include <wx/utils.h>

#include "client/config/config_store.h"
#include "client/frame/input_window.h"
#include "client/frame/main_frame.h"
#include "client/frame/main_loop_sources.h"
#include "client/frame/main_output_window.h"

int kelv_auto_connect_done = 0;

kelv_input_window* kelv_mw::get_input_window()
{
    return static_cast<kelv_input_window*>(input_window);
}

void kelv_mw::show_history()
{
    get_input_window()->show_history();
}

void kelv_mw::socket_handler()
{
    if (!kelv_auto_connect_done)
    {
        kelv_auto_connect_done = 1;
        session_.connect(0);
    }
    set_input_backlog(session_.service(kelv_tick_read_budget_us) > 0);
}

void kelv_mw::set_input_backlog(int pending)
{
    // Idle events reach only the windows that ask for them: this one asks only while
    // input is left over.
    bool asking = HasExtraStyle(wxWS_EX_PROCESS_IDLE);
    if (pending && !asking)
    {
        Bind(wxEVT_IDLE, &kelv_mw::service_input_backlog, this);
        SetExtraStyle(GetExtraStyle() | wxWS_EX_PROCESS_IDLE);
        // The tick does not wake the toolkit's idle processing by itself.
        wxWakeUpIdle();
    }
    else if (!pending && asking)
    {
        Unbind(wxEVT_IDLE, &kelv_mw::service_input_backlog, this);
        SetExtraStyle(GetExtraStyle() & ~wxWS_EX_PROCESS_IDLE);
    }
}

// The tick reads the socket only after this watch reported it (or while a read cut short
// left input over): a tick with nothing to read asks the system nothing. The watch goes
// after one report, so input the tick has not read yet does not keep waking the loop; it
// outranks the tick, so a tick due in the same pass as the report reads what is waiting.
int kelv_mw::watch_socket(int descriptor)
{
    unwatch_socket();
    socket_watch = kelv_add_input_watch(
        descriptor,
        [](void* frame) {
            kelv_mw* self = static_cast<kelv_mw*>(frame);
            self->socket_watch = 0;
            self->session_.socket_input_reported();
        },
        this);
    return socket_watch != 0;
}

void kelv_mw::unwatch_socket()
{
    if (socket_watch)
        g_source_remove(socket_watch);
    socket_watch = 0;
}

void kelv_mw::service_input_backlog(wxIdleEvent& event)
{
    event.Skip();
    // Once the frame is going, nothing more is read.
    int left = destroying ? 0 : session_.read_input(kelv_idle_read_budget_us);
    set_input_backlog(left > 0);
    if (left > 0)
        event.RequestMore();
}

kelv_ansi_display* kelv_mw::get_current_output()
{
    return dynamic_cast<kelv_ansi_display*>(&session_.current_display());
}

// ---------------------------------------------------------------------------
// What the session asks of the windows.

kelv_session_display& kelv_mw::main_display()
{
    return *main_output;
}

kelv_session_display* kelv_mw::find_display(const char* name)
{
    return popup_directory ? popup_directory->find_display(name) : nullptr;
}

int kelv_mw::channel_text(const char* text, int len)
{
    for (auto& panel : side_panels)
        if (panel->channel_text(text, len))
            return 1;
    return 0;
}

void kelv_mw::set_title(const char* title)
{
    SetTitle(wxString::From8BitData(title));
}

void kelv_mw::connecting()
{
    for_each_panel([](kelv_side_panel& panel) { panel.connecting(); });
}

void kelv_mw::connected()
{
    if (input_window)
        get_input_window()->select_history_set(1);
}

void kelv_mw::logged_in(const char*)
{
    if (input_window)
        get_input_window()->select_history_set(2);
    apply_automap_visibility();
    for_each_panel([](kelv_side_panel& panel) { panel.logged_in(); });
    if (input_window)
        get_input_window()->set_normal_mode();
    do_layout();
    Refresh(true);
    mark_client_status();
}

void kelv_mw::disconnected()
{
    set_input_backlog(0);
    if (input_window)
        get_input_window()->select_history_set(0);
    apply_automap_visibility();
    for_each_panel([](kelv_side_panel& panel) { panel.disconnected(); });
    popups_destroy_all();
    do_layout();
    Refresh(true);
}

void kelv_mw::ping_measured(int ms)
{
    for_each_panel([ms](kelv_side_panel& panel) { panel.ping_sample(ms); });
    repaint_status_bar();
}

void kelv_mw::stream_batch_begin()
{
    main_output->clear_text_added();
    for_each_panel([](kelv_side_panel& panel) { panel.stream_batch_begin(); });
}

void kelv_mw::stream_batch_end()
{
    if (main_output->text_added())
        main_output->refresh_text();
    for_each_panel([](kelv_side_panel& panel) { panel.stream_batch_end(); });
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
