#include "client/frame/main_frame.h"
#include "client/frame/app.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <glib.h>

#include <wx/dialog.h>
#include <wx/menu.h>
#include <wx/modalhook.h>

#include "client/text_view/ansi_display.h"
#include "client/config/config_store.h"
#include "client/frame/input_window.h"
#include "client/frame/main_loop_sources.h"
#include "client/frame/main_output_window.h"
#include "core/debug_log.h"
#include "core/process.h"
#include "draw/bitmap_font.h"
#include "draw/colour_themes.h"
#include "draw/command_button.h"
#include "draw/panel.h"
#include "sound/audio_output.h"

volatile sig_atomic_t kelv_close_signal = 0;
void (*kelv_forced_end)() = nullptr;
void (*kelv_side_panel_installer)(kelv_frame_services& services) = nullptr;

namespace
{

// Ticks the frame waits for the modal dialogs it ended to return before the program ends
// without its windows; a dialog's loop ends on the turn after it was ended.
const int modal_dialog_wait_ticks = 10;

// The forced end's source in the main loop (0: none). It is not the frame's: a loop nested
// in the main loop may delete the frame and run on, and the end must still come.
unsigned int forced_end_source = 0;

int forced_end_expired(void*)
{
    forced_end_source = 0;
    if (kelv_forced_end)
    {
        if (kelv_debug_level > 1)
            kelv_client_debug_printf("kelv_mw::shutdown - exit forced.\n");
        kelv_forced_end();
    }
    return 0;
}


// What option setters ask of the windows.
class main_frame_effects : public kelv_config_effects
{
public:
    explicit main_frame_effects(kelv_mw* owner) : frame(owner) {}
    kelv_mw* frame;

    int is_playing() override { return frame && frame->is_logged_in(); }
    void check_menu_item(int id, int on) override
    {
        wxMenuBar* bar = frame ? frame->GetMenuBar() : nullptr;
        if (bar && bar->FindItem(id))
            bar->Check(id, on != 0);
    }
    void mark_client_status() override
    {
        if (frame)
            frame->mark_client_status();
    }
    void layout_and_repaint() override
    {
        if (!frame)
            return;
        frame->do_layout();
        frame->Refresh(true);
    }
    void relayout_all() override
    {
        if (!frame)
            return;
        frame->place_automap();
        frame->place_group_display();
        frame->apply_automap_visibility();
        frame->update_background();
        frame->do_layout();
        frame->Refresh(true);
    }
    void repaint() override
    {
        if (frame)
            frame->Refresh(true);
    }
    void text_font_changed() override
    {
        if (frame)
            frame->text_font_changed();
    }
    void button_font_changed() override
    {
        if (frame)
            frame->button_font_changed();
    }
    void theme_changed(int repaint_background) override
    {
        if (frame)
            frame->theme_changed(repaint_background);
    }
    void show_main_scrollbar(int) override
    {
        if (frame)
            frame->apply_scrollbar_option();
    }
    void select_font_colors(int setting) override { kelv_select_ansi_scheme(setting); }

    // The panels whose windows an option shows, hides or changes.
    template <class F> void to_panels(F f)
    {
        if (!frame)
            return;
        frame->for_each_panel([&f](kelv_side_panel& panel) {
            if (kelv_config_effects* effects = panel.option_effects())
                f(*effects);
        });
    }
    void show_status_bar(int on) override { to_panels([on](kelv_config_effects& e) { e.show_status_bar(on); }); }
    void show_sky_display(int on) override { to_panels([on](kelv_config_effects& e) { e.show_sky_display(on); }); }
    void set_status_display_flag(int which, int on) override
    {
        to_panels([which, on](kelv_config_effects& e) { e.set_status_display_flag(which, on); });
    }
    void show_status_display(int on) override
    {
        to_panels([on](kelv_config_effects& e) { e.show_status_display(on); });
    }
    void hide_group_display() override { to_panels([](kelv_config_effects& e) { e.hide_group_display(); }); }
    void set_automap_cell_size(int size) override
    {
        if (frame)
            frame->ask_panels(kelv_request_set_map_size, size, 0);
    }
    void set_channel_window_visible(int on) override
    {
        // Shown only while playing; the layout places it when it is.
        kelv_panel* channels = frame ? frame->layout_panel(kelv_slot_channel_window) : nullptr;
        if (channels)
            channels->set_visible(on && frame->is_logged_in());
    }
    void update_map_menu() override
    {
        if (frame)
            frame->update_map_menu();
    }
};
} // namespace

// Keeps the frame's list of the modal dialogs that run (the file and font dialogs, any
// other): the frame may not go while one of them runs, since the handler that opened it
// returns into the frame.
class kelv_modal_dialog_watch : public wxModalDialogHook
{
public:
    explicit kelv_modal_dialog_watch(kelv_mw& owner) : frame(owner) { Register(); }

protected:
    int Enter(wxDialog* dialog) override
    {
        // A program on its way out opens no more dialogs: the handler that asks gets Cancel.
        if (frame.destroying || frame.close_after_dialogs || frame.exit_countdown > 0)
            return wxID_CANCEL;
        frame.modal_dialogs.push_back(dialog);
        return wxID_NONE;
    }
    void Exit(wxDialog* dialog) override
    {
        std::vector<wxDialog*>& open = frame.modal_dialogs;
        open.erase(std::remove(open.begin(), open.end(), dialog), open.end());
    }

private:
    kelv_mw& frame;
};

wxBEGIN_EVENT_TABLE(kelv_mw, kelv_frame)
    EVT_TIMER(kelv_tick_timer_id, kelv_mw::OnTimer)
    EVT_TIMER(kelv_ping_timer_id, kelv_mw::OnPingTimer)
    EVT_TIMER(kelv_save_timer_id, kelv_mw::OnSaveTimer)
    EVT_CLOSE(kelv_mw::OnClose)
    EVT_SIZE(kelv_mw::OnResize)
    EVT_SET_FOCUS(kelv_mw::set_focus_handler)
    EVT_MENU_RANGE(112, 127, kelv_mw::popup_menu_handler)
    EVT_MENU(129, kelv_mw::popup_menu_handler)
    // Every menu command but the disabled "Not Connected" item of the pop-up menu.
    EVT_MENU_RANGE(1, kelv_popups_not_connected_id - 1, kelv_mw::menu_command)
    EVT_MENU(kelv_popups_reset_id, kelv_mw::menu_command)
    EVT_PAINT(kelv_mw::repaint_handler)
    EVT_ERASE_BACKGROUND(kelv_mw::erase_background_handler)
    EVT_MOUSE_EVENTS(kelv_mw::mouse_handler)
wxEND_EVENT_TABLE()

kelv_mw::kelv_mw(const char* title, const wxPoint& position, const wxSize& size)
    : kelv_frame(nullptr, wxID_ANY, title, position, size, wxDEFAULT_FRAME_STYLE | wxCLIP_CHILDREN),
      input_window(nullptr), group_display(nullptr), status_display(nullptr), status_bar(nullptr),
      automap_panel(nullptr), automap_frame(nullptr), direction_panel(nullptr), hint_buttons(nullptr),
      fkey_manager(nullptr), popup_buttons(nullptr), channel_window(nullptr), saved_scroll_position(0),
      last_input_time(0), popup_menu_count(0),
      web_link_x(0), web_link_y(0), web_link_w(0), web_link_h(0), last_width(-1), last_height(-1),
      dialogs(), focus_request(0), exit_countdown(0), reconnect_request(0), constructor_finished(0), pending_link(),
      pending_link_flag(0), partial_line_ticks(0), partial_line_number(0), client_status_dirty(0), main_output(nullptr),
      tick_timer(this, kelv_tick_timer_id), tick_source(0), save_timer(this, kelv_save_timer_id),
      ping_timer(this, kelv_ping_timer_id), system_text_pending(0), waiting_menu_bar(nullptr),
      popup_directory(nullptr), destroying(0), session_(*this)
{
    effects.reset(new main_frame_effects(this));
    TConfig::set_effects(effects.get());
    modal_watch.reset(new kelv_modal_dialog_watch(*this));
    kelv_select_ansi_scheme(TConfig::GetFontColorsSetting());

    // The panels and the automap frame are created here as their parts are connected.
    input_window = new kelv_input_window(this, wxID_ANY, "main input window", this);
    main_output = new kelv_main_display(this, wxID_ANY, "", this, *this);
    register_frame_tags();
    if (kelv_side_panel_installer)
        kelv_side_panel_installer(*this);
    main_output->set_group_display(group_display);
    main_output->set_automap_panel(automap_panel);
    create_exit_dialogs();

    build_menus();
    // The menu bar joins the frame with the frame's first real size: a window manager may
    // offer a passing size of a pixel or two while it decorates the frame, in which the
    // toolkit cannot lay a menu bar out.
    waiting_menu_bar = GetMenuBar();
    if (waiting_menu_bar)
        SetMenuBar(nullptr);

    // The frame paints all of its uncovered area itself (the background).
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetBackgroundColour(*wxBLACK);
    get_input_window()->set_font(text_font);
    input_window->SetFocus();
    main_output->set_text_font(text_font);

    place_automap();
    place_group_display();
    apply_automap_visibility();
    do_layout();
    Refresh(true);

    constructor_finished = 1;

    // The tick does the periodic work. The toolkit's idle events and interface updates go
    // only to windows that ask for them (none, unless input is left over from a flood):
    // sending them to every window after every tick costs more than the tick itself.
    wxIdleEvent::SetMode(wxIDLE_PROCESS_SPECIFIED);
    wxUpdateUIEvent::SetMode(wxUPDATE_UI_PROCESS_SPECIFIED);
    start_tick();
    ping_timer.Start(15000);
    save_timer.Start(300000);
    // The sound card is opened by the program once the window shows (start_configured_audio):
    // probing the audio devices takes a while that the window need not wait for.
}

void kelv_mw::start_configured_audio()
{
    if (TConfig::GetSystemAudio() && !start_audio())
    {
        if (kelv_debug_level > 1)
            kelv_client_debug_printf(
                "Warning in kelv_mw::delayed_initialization() - unable to open audio path.  Disabling in config.\n");
        TConfig::SetSystemAudio(0);
        // The menu bar may still wait for the frame's first real size.
        wxMenuBar* bar = waiting_menu_bar ? waiting_menu_bar : GetMenuBar();
        if (bar && bar->FindItem(menu_system_audio))
            bar->Check(menu_system_audio, false);
    }
}

kelv_mw::~kelv_mw()
{
    // A menu bar that never joined the frame is not the toolkit's to delete.
    delete waiting_menu_bar;
    waiting_menu_bar = nullptr;
    stop_tick();
    unwatch_socket();
    ping_timer.Stop();
    save_timer.Stop();
    modal_watch.reset();
    system_text.clear();
    if (TConfig::get())
        TConfig::set_effects(nullptr);
    // The panels' windows are children of the frame and go with it; the panel objects
    // go here, once.
    side_panels.clear();
    popup_directory = nullptr;
}

int kelv_mw::automap_twice_cell_size()
{
    return ask_panels(kelv_request_automap_twice_cell_size, 0, 2 * std::max(5, TConfig::GetAutomapSize()));
}

int kelv_mw::group_display_is_empty()
{
    return ask_panels(kelv_request_group_display_is_empty, 0, 0);
}

int kelv_mw::group_display_height()
{
    return ask_panels(kelv_request_group_display_height, 0, group_display ? group_display->GetSize().GetHeight() : 1);
}

kelv_ansi_display* kelv_mw::main_output_display()
{
    return main_output;
}

void kelv_mw::send_command(const char* line, int echo)
{
    // A line from a panel's handler: the windows a disconnect takes down may be that
    // handler's own, so the teardown waits until the handler has returned.
    session_.begin_dispatch();
    process_input_line(line, echo);
    if (session_.end_dispatch())
        CallAfter([this]() { session_.carry_out_teardown(); });
}

void kelv_mw::return_focus_from(wxWindow* button)
{
    transfer_focus_main(button);
    main_output->unlock_scrolling();
}

void kelv_mw::request_layout()
{
    do_layout();
    Refresh(true);
}

void kelv_mw::add_side_panel(kelv_side_panel* panel)
{
    if (!panel)
        return;
    side_panels.emplace_back(panel);
    panel->register_tags(session_.tag_table());
}

kelv_panel* kelv_mw::layout_panel(kelv_layout_slot slot) const
{
    switch (slot)
    {
    case kelv_slot_direction_panel: return direction_panel;
    case kelv_slot_hint_buttons: return hint_buttons;
    case kelv_slot_fkey_manager: return fkey_manager;
    case kelv_slot_popup_buttons: return popup_buttons;
    case kelv_slot_channel_window: return channel_window;
    }
    return nullptr;
}

kelv_embedded_window* kelv_mw::layout_window(kelv_window_slot slot) const
{
    switch (slot)
    {
    case kelv_slot_automap_panel: return automap_panel;
    case kelv_slot_group_display: return group_display;
    case kelv_slot_status_bar: return status_bar;
    case kelv_slot_status_display: return status_display;
    }
    return nullptr;
}

void kelv_mw::set_layout_panel(kelv_layout_slot slot, kelv_panel* panel)
{
    switch (slot)
    {
    case kelv_slot_direction_panel: direction_panel = panel; break;
    case kelv_slot_hint_buttons: hint_buttons = panel; break;
    case kelv_slot_fkey_manager: fkey_manager = panel; break;
    case kelv_slot_popup_buttons: popup_buttons = panel; break;
    case kelv_slot_channel_window: channel_window = panel; break;
    }
}

void kelv_mw::set_layout_window(kelv_window_slot slot, kelv_embedded_window* window)
{
    switch (slot)
    {
    case kelv_slot_automap_panel: automap_panel = window; break;
    case kelv_slot_group_display: group_display = window; break;
    case kelv_slot_status_bar: status_bar = window; break;
    case kelv_slot_status_display: status_display = window; break;
    }
    if (main_output)
    {
        main_output->set_group_display(group_display);
        main_output->set_automap_panel(automap_panel);
    }
}

int kelv_mw::ask_panels(kelv_frame_request request, int argument, int fallback)
{
    for (auto& panel : side_panels)
    {
        int answer = panel->serve(request, argument);
        if (answer != -1)
            return answer;
    }
    return fallback;
}

// Served by the panel that owns the window concerned; without it they do nothing.
void kelv_mw::toggle_automap() { ask_panels(kelv_request_toggle_automap, 0, 0); }
void kelv_mw::increase_map_size() { ask_panels(kelv_request_increase_map_size, 0, 0); }
void kelv_mw::decrease_map_size() { ask_panels(kelv_request_decrease_map_size, 0, 0); }
void kelv_mw::channel_clear_channels() { ask_panels(kelv_request_channel_clear_channels, 0, 0); }
void kelv_mw::popups_save_positions() { ask_panels(kelv_request_popups_save_positions, 0, 0); }
void kelv_mw::popups_destroy_all()
{
    ask_panels(kelv_request_popups_destroy_all, 0, 0);
    // No text may go to a pop-up's display that is gone.
    session_.forget_displays();
}

void kelv_mw::save_panels()
{
    for_each_panel([](kelv_side_panel& panel) { panel.save_state(); });
}

// The tick comes from a main-loop timeout of our own rather than from tick_timer: the
// toolkit's timer wakes its idle processing after every expiry: a pass over every window
// and a second round of the main loop, fifty times a second, a good part of what the
// client costs at rest. The tick still arrives as tick_timer's event, so whatever is bound
// to it sees every tick.
gboolean kelv_mw::tick_source_expired(gpointer frame)
{
    kelv_mw* self = static_cast<kelv_mw*>(frame);
    wxTimerEvent event(self->tick_timer);
    self->SafelyProcessEvent(event);
    return G_SOURCE_CONTINUE;
}

void kelv_mw::start_tick()
{
    if (!tick_source)
        tick_source = kelv_add_tick_source(kelv_tick_period_ms, &kelv_mw::tick_source_expired, this);
}

void kelv_mw::stop_tick()
{
    if (tick_source)
        g_source_remove(tick_source);
    tick_source = 0;
}

void kelv_mw::OnTimer(wxTimerEvent&)
{
    if (!constructor_finished)
    {
        if (kelv_debug_level > 1)
            kelv_client_debug_printf("kelv_mw::OnTimer() - constructor not finished?\n");
        return;
    }
    // Once the frame is going, nothing more is read: the text would go to windows that
    // are going with it. The forced end, if it comes, is a source of its own.
    if (destroying)
        return;
    // A signal asked the program to end: it ends as a close that cannot be refused does.
    // The tick runs inside a modal dialog's loop too, so the close may find one running.
    if (kelv_close_signal)
    {
        kelv_close_signal = 0;
        if (kelv_debug_level > 1)
            kelv_client_debug_printf("kelv_mw::OnTimer() - ended by a signal.\n");
        Close(true);
        return;
    }
    // A close that waits for the modal dialogs it ended: it comes once their modal calls
    // have returned.
    if (close_after_dialogs)
    {
        if (!modal_dialogs_hold_the_frame())
            Close(true);
        return;
    }
    if (focus_request)
    {
        if (input_window)
            input_window->SetFocus();
        focus_request = 0;
    }
    socket_handler();
    kelv_animation_list_tick(kelv_tick_period_ms);
    kelv_reap_children();
    if (session_.login_state() == 2 && client_status_dirty)
        send_client_status();
    if (system_text_pending)
    {
        begin_system_text();
        print(system_text.c_str());
        main_output->refresh_text();
        system_text_pending = 0;
        system_text.clear();
    }
    if (reconnect_request)
    {
        reconnect_request = 0;
        socket_connect(0);
    }
    if (pending_link_flag)
    {
        pending_link_flag = 0;
        open_link(pending_link);
    }
    if (main_output->has_partial_line())
    {
        // Lines that keep arriving, each complete once the next has begun, do not add
        // up: only the ticks this one line has waited count.
        if (main_output->lines_handed_over() != partial_line_number)
        {
            partial_line_number = main_output->lines_handed_over();
            partial_line_ticks = 0;
        }
        partial_line_ticks++;
        if (partial_line_ticks > 2)
        {
            main_output->flush_partial_line();
            partial_line_ticks = 0;
        }
    }
    else
        partial_line_ticks = 0;
    run_exit_countdown();
}

void kelv_mw::run_exit_countdown()
{
    if (exit_countdown > 0)
        exit_countdown--;
    if (exit_countdown == 1)
    {
        // A modal dialog still running is ended first; the last turn comes again on the
        // next tick, once its modal call has returned.
        if (modal_dialogs_hold_the_frame())
        {
            exit_countdown = 2;
            return;
        }
        if (kelv_debug_level > 1)
            kelv_client_debug_printf("kelv_mw::shutdown - requested exit\n");
        save_and_destroy();
    }
}

void kelv_mw::save_and_destroy()
{
    // Audio stops first, so the audio thread is not mixing while the program takes itself
    // down.
    release_audio();
    save_panels();
    popups_destroy_all();
    TConfig::save();
    destroying = 1;
    Destroy();
    stop_tick();
    arm_forced_end();
}

int kelv_mw::modal_dialogs_hold_the_frame()
{
    if (modal_dialogs.empty())
    {
        dialog_wait_ticks = 0;
        return 0;
    }
    if (dialog_wait_ticks == 0 && kelv_debug_level > 1)
    {
        // A dialog may be listed more than once: the file dialog's modal call runs the
        // dialog's own, and the watch sees both.
        std::vector<wxDialog*> distinct(modal_dialogs);
        std::sort(distinct.begin(), distinct.end());
        distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
        kelv_client_debug_printf("kelv_mw::shutdown - ending %d dialog(s) first.\n", int(distinct.size()));
    }
    // Innermost first: a dialog's loop ends only once the loops nested in it have ended.
    for (auto d = modal_dialogs.rbegin(); d != modal_dialogs.rend(); ++d)
        if ((*d)->IsModal())
            (*d)->EndModal(wxID_CANCEL);
    if (++dialog_wait_ticks > modal_dialog_wait_ticks)
        end_without_the_windows();
    return 1;
}

void kelv_mw::end_without_the_windows()
{
    if (destroying)
        return;
    // The frame cannot go while a dialog's handler is still on the stack; what the frame's
    // end would save is saved, and the forced end ends the program.
    if (kelv_debug_level > 1)
        kelv_client_debug_printf("kelv_mw::shutdown - a dialog did not end; ending without the windows.\n");
    release_audio();
    save_panels();
    popups_save_positions();
    TConfig::save();
    destroying = 1;
    stop_tick();
    arm_forced_end();
}

void kelv_mw::arm_forced_end()
{
    // The forced end is for a program whose loop does not end once the frame was asked to
    // go: the toolkit never gets round to deleting it, or a loop nested in the main loop
    // runs on after it. It is timed from now, after the save (which a busy disk can make
    // longer than a tick), and waits behind the toolkit's idle work, which deletes the frame
    // (a program held up past a tick finds both due at once).
    if (forced_end_source)
        g_source_remove(forced_end_source);
    forced_end_source = kelv_add_tick_source(kelv_tick_period_ms, forced_end_expired, nullptr, true);
    wxWakeUpIdle();
}

void kelv_mw::OnPingTimer(wxTimerEvent&)
{
    ping();
}

void kelv_mw::ping()
{
    // Every fifth ping also reminds of the votes.
    if (session_.ping())
        check_voting_reminder();
}

void kelv_mw::OnSaveTimer(wxTimerEvent&)
{
    popups_save_positions();
    save_panels();
    TConfig::save();
}

void kelv_mw::system_shutdown_handler()
{
    if (kelv_debug_level > 1)
        kelv_client_debug_printf("kelv_mw system_shutdown_handler.\n");
    exit_countdown = 10;
}

void kelv_mw::OnClose(wxCloseEvent& event)
{
    if (exit_countdown != 1 && event.CanVeto())
    {
        event.Veto();
        verify_program_exit();
        return;
    }
    if (destroying)
        return;
    // A modal dialog still running is ended first; the tick closes once its modal call has
    // returned.
    if (modal_dialogs_hold_the_frame())
    {
        close_after_dialogs = 1;
        return;
    }
    close_after_dialogs = 0;
    save_and_destroy();
}

void kelv_mw::set_focus_handler(wxFocusEvent&)
{
    if (input_window)
    {
        kelv_embedded_window* input = input_window;
        CallAfter([input]() { input->SetFocus(); });
    }
}

void kelv_mw::print(const char* text)
{
    main_output->add_text(text);
}

void kelv_mw::queue_system_text(const char* text)
{
    system_text.append(text);
    system_text_pending = 1;
}

void kelv_mw::begin_system_text()
{
    // A notice starts a fresh line in its own colours; the stream parser keeps its
    // state, so a tag split across two reads survives a notice.
    main_output->unlock_scrolling();
    main_output->reset_colours();
    main_output->add_text("\n");
}

void kelv_mw::open_url(const char* url)
{
    snprintf(pending_link, sizeof(pending_link), "%s", url ? url : "");
    if (kelv_debug_level > 1)
        kelv_client_debug_printf("open_url() - '%s'.\n", pending_link);
    pending_link_flag = 1;
}

bool kelv_mw::open_link(const char* url)
{
    if (kelv_http_fork(url))
        return true;
    queue_system_text("\n");
    queue_system_text("\n");
    queue_system_text("Sorry, but I can't seem invoke the FireFox browser.  This is the only browser I currently trust.\n");
    queue_system_text("You can try to get to the link manually by going to:\n");
    queue_system_text("\n");
    queue_system_text(url);
    queue_system_text("\n");
    queue_system_text("\n");
    return false;
}

void kelv_mw::build_client_status(kelv_text_buffer& line)
{
    auto flag = [&](int on) { line.append_char(on ? '1' : '0'); };
    line.assign("tslstatus ");
    flag(TConfig::GetSystemAudio());
    flag(TConfig::GetCmdSeparator());
    flag(TConfig::GetDirectionButtonEnable());
    flag(TConfig::GetHintButtonEnable());
    flag(TConfig::GetFkeyButtonDisplay());
    flag(TConfig::GetStatusBar());
    flag(TConfig::GetSkyBar());
    flag(TConfig::GetExpDisplay());
    flag(TConfig::GetHpbarEnable());
    flag(TConfig::GetEnemyHpbarEnable());
    flag(TConfig::GetPopupDisplay());
    int group = TConfig::GetGroupStatusDisplay();
    line.append_char(group == 1 ? '1' : group == 2 ? '2' : '0');
    int layout = TConfig::GetCurrentLayout();
    line.append_char(layout == 1 ? '1' : layout == 2 ? '2' : '0');
    flag(TConfig::GetAutomapDisplay());
    flag(TConfig::GetAutomapDocked());
    flag(TConfig::GetChannelWindowEnable());
    flag(TConfig::GetChannelWindowDupe());
    flag(TConfig::GetColorflashEnable());
    int colours = TConfig::GetFontColorsSetting();
    line.append_char(colours >= 0 && colours <= 3 ? (char)('0' + colours) : '9');
    flag(voting_reminders);
    char tail[64];
    snprintf(tail, sizeof(tail), " %2d %2d %2d", TConfig::GetCurrentTheme(), TConfig::GetCurrentBackgroundTheme(),
             TConfig::GetThemeBgSetting());
    line.append(tail);
}

void kelv_mw::send_client_status()
{
    client_status_dirty = 0;
    kelv_text_buffer line;
    build_client_status(line);
    process_input_line(line.c_str(), 0);
}

bool kelv_mw::transfer_focus_main(wxWindow* window)
{
    if (!window)
    {
        if (kelv_debug_level > 1)
            kelv_client_debug_printf("Error in transfer_focus_main() - null w?\n");
        return false;
    }
    wxWindow* parent = window->GetParent();
    for (wxWindow* w = window; w; w = w->GetParent())
    {
        if (w == this)
        {
            if (input_window)
                input_window->SetFocus();
            focus_request = 1;
            return true;
        }
        // The float-on-parent bit is a frame style; on child windows the same bit means
        // something else (vertical, on a scroll bar).
        if (w->IsTopLevel() && (w->GetWindowStyleFlag() & wxFRAME_FLOAT_ON_PARENT))
            return false;
    }
    if (parent)
    {
        parent->SetFocus();
        return true;
    }
    return false;
}

void kelv_mw::repaint_status_bar()
{
    if (status_bar)
        status_bar->request_repaint();
}

void kelv_mw::send_break()
{
    send_line("\x03");
    main_output->unlock_scrolling();
}

void kelv_mw::send_suspend()
{
    send_line("\x1a");
    main_output->unlock_scrolling();
}

void kelv_mw::text_font_changed()
{
    main_output->change_font(text_font);
    if (input_window)
        get_input_window()->set_font(text_font);
    if (text_font)
        TConfig::StoreTextFont(*text_font);
    for_each_panel([](kelv_side_panel& panel) { panel.font_changed(); });
}

void kelv_mw::theme_changed(int repaint_background)
{
    switch_themes();
    if (repaint_background)
        update_background(1);
    // The button panels in the layout render their looks again; the other panels
    // (automap, status, channels) hear of it through theme_changed.
    for (kelv_panel* panel : {direction_panel, hint_buttons, fkey_manager, popup_buttons, channel_window})
        if (panel)
            panel->rerender_buttons();
    for_each_panel([](kelv_side_panel& panel) { panel.theme_changed(); });
    do_layout();
    Refresh(true);
}

void kelv_mw::button_font_changed()
{
    if (button_font)
        TConfig::StoreButtonFont(*button_font);
    for_each_panel([](kelv_side_panel& panel) { panel.font_changed(); });
}
