/*
 * Builds the command line from two parts: kelv_line_edit, a multi-line rich text control, and
 * kelv_input_window, the drawn border around it. The edit keeps three sets of 100 owned C strings
 * as histories. In each set, slots 0 and 1 start empty, slot 1 stashes what was being typed while
 * the user walks back, and stored lines enter at slot 2 and push older ones down. Key presses are
 * bundled into a kelv_key_press for kelv_press_key, wheel turns scroll the frame's main output,
 * and send_line hands lines to the frame's process_input_line. Password mode draws the text black
 * on black and keeps it out of the history and the stash.
 */
#include "client/frame/input_window.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "client/config/config_store.h"
#include "client/frame/input_keys.h"
#include "client/frame_interfaces/input_line_services.h"
#include "client/text_view/ansi_display.h"
#include "client/text_view/clipboard.h"
#include "core/debug_log.h"
#include "core/text_buffer.h"
#include "core/utf8.h"
#include "draw/bitmap_font.h"

wxBEGIN_EVENT_TABLE(kelv_line_edit, wxTextCtrl)
    EVT_KEY_UP(kelv_line_edit::key_up_handler)
    EVT_KEY_DOWN(kelv_line_edit::key_down_handler)
    EVT_MOUSEWHEEL(kelv_line_edit::wheel_handler)
    EVT_TEXT_PASTE(wxID_ANY, kelv_line_edit::pasteEvent)
wxEND_EVENT_TABLE()

namespace
{
// A null window name gives just " input window".
std::string line_edit_name(const char* window_name)
{
    std::string name = window_name ? window_name : "";
    name += " input window";
    return name;
}

// Treats either the toolkit's Control state or its raw Control key as Ctrl.
int is_ctrl(const wxKeyEvent& event)
{
    return event.ControlDown() || event.RawControlDown();
}
} // namespace

// The walk starts at position 1, the stash slot. last_ctrl and last_key start at -1, so no key
// code matches them before the first press.
kelv_line_edit::kelv_line_edit(wxWindow* parent, wxWindowID id, const char* name,
                               kelv_input_line_services* owner_frame)
    : wxTextCtrl(parent, id, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                 wxTE_MULTILINE | wxTE_RICH | wxTE_PROCESS_ENTER | wxTE_NOHIDESEL | wxBORDER_NONE,
                 wxDefaultValidator, wxString::FromAscii(line_edit_name(name).c_str())),
      position(1), current_set(0), password_mode(0), key_held(0), last_ctrl(-1), last_key(-1), frame(owner_frame)
{
    // Every slot starts null, except that slots 0 and 1 get empty strings. history_up walks only
    // while the current and next slots are non-null, so a null slot 2 ends the walk at once.
    for (int s = 0; s < history_sets; s++)
    {
        for (int i = 0; i < history_slots; i++)
            history[s][i] = nullptr;
        history[s][0] = safe_strdup("");
        history[s][1] = safe_strdup("");
        saved_position[s] = 1;
    }
    // Up while offline offers the connect command at once.
    history[0][2] = safe_strdup("connect");
    SetBackgroundColour(*wxBLACK);
    apply_mode_style();
}

kelv_line_edit::~kelv_line_edit()
{
    for (int s = 0; s < history_sets; s++)
        for (int i = 0; i < history_slots; i++)
            free_and_null(&history[s][i]);
}

// Changes the current set only, freeing the old copy first.
void kelv_line_edit::set_slot(int slot, const char* text)
{
    free_and_null(&history[current_set][slot]);
    history[current_set][slot] = safe_strdup(text);
}

kelv_ansi_display* kelv_line_edit::main_output()
{
    return frame ? frame->main_output_display() : nullptr;
}

// Clears out first, so the buffer holds only the control's text.
void kelv_line_edit::get_ascii_value(kelv_text_buffer& out)
{
    out.clear();
    utf8_append_ascii_to_buffer(GetValue().utf8_string(), out);
}

// A set that is out of range or already current is ignored. Each set keeps its own position: a
// walk left at 4 in set 1 is back at 4 after switching to set 2 and returning.
void kelv_line_edit::select_history_set(int set)
{
    if (set < 0 || set >= history_sets || set == current_set)
        return;
    saved_position[current_set] = position;
    current_set = set;
    position = saved_position[current_set];
}

// The style of the mode the line is in: a hidden line stays hidden until the server
// turns echo back on, however often the line is sent or rewritten meanwhile.
void kelv_line_edit::apply_mode_style()
{
    // In password mode the text colour equals the black background, which is what hides the text.
    const wxColour& colour = password_mode ? *wxBLACK : *wxWHITE;
    SetForegroundColour(colour);
    wxTextAttr attr(colour, *wxBLACK);
    if (text_font)
        attr.SetFont(*text_font);
    SetDefaultStyle(attr);
    // SetDefaultStyle reaches only text added later, so the text already present is restyled as
    // well.
    long last = GetLastPosition();
    if (last > 0)
        SetStyle(0, last, attr);
}

// The stash is emptied and the walk reset to 1 only when leaving password mode.
void kelv_line_edit::set_normal_mode()
{
    if (password_mode)
    {
        // Whatever was stashed while hidden is forgotten with the mode.
        set_slot(1, "");
        position = 1;
    }
    password_mode = 0;
    apply_mode_style();
}

void kelv_line_edit::set_password_mode()
{
    password_mode = 1;
    apply_mode_style();
}

void kelv_line_edit::apply_text_font()
{
    apply_mode_style();
    if (text_font)
        SetFont(*text_font);
    apply_mode_style();
}

// The argument is ignored; the shared text_font is applied.
void kelv_line_edit::set_font(wxFont*)
{
    apply_text_font();
}

void kelv_line_edit::clear_line()
{
    ChangeValue(wxEmptyString);
}

int kelv_line_edit::is_line_empty()
{
    kelv_text_buffer text;
    get_ascii_value(text);
    return text.is_empty();
}

// Nothing is stored in password mode, and a line equal to the newest entry (slot 2) is not stored
// again. Either way the walk and the stash are reset.
void kelv_line_edit::history_store(const char* line)
{
    if (password_mode)
        return;
    char** h = history[current_set];
    if (!(h[2] && strcmp(h[2], line) == 0))
    {
        // With 100 slots, slot 99 is freed and slots 2–98 move to 3–99 (97 pointers), which frees
        // slot 2 for the new copy.
        free_and_null(&h[history_slots - 1]);
        memmove(&h[3], &h[2], sizeof(char*) * (history_slots - 3));
        h[2] = safe_strdup(line);
    }
    position = 1;
    if (!h[1])
    {
        if (kelv_debug_level > 1)
            kelv_client_debug_printf("Error in history_store(), entry 1 null?\n");
        return;
    }
    set_slot(1, "");
}

// The style is set before the text is added so the text takes the mode's colours. The caret goes
// to the end so the next Up or Down walks the history rather than the lines.
void kelv_line_edit::show_slot(int slot)
{
    ChangeValue(wxEmptyString);
    apply_mode_style();
    AppendText(wxString::FromAscii(history[current_set][slot]));
    SetInsertionPointEnd();
    apply_mode_style();
}

void kelv_line_edit::history_up()
{
    long c = GetInsertionPoint();
    long last = GetLastPosition();
    // If the caret is short of the end, Up moves within the multi-line text instead. The search
    // starts two characters back, passing over a newline just before the caret. In "ab\ncd" with
    // the caret at 4 it finds the newline at 2 and puts the caret there; with no newline the caret
    // goes to 0.
    if (c < last)
    {
        // Inside a multi-line text: to the start of the line above.
        wxString value = GetValue();
        long to = 0;
        for (long i = c - 2; i >= 0; i--)
            if (i < (long)value.length() && value[(size_t)i] == '\n')
            {
                to = i;
                break;
            }
        SetInsertionPoint(to);
        return;
    }
    char** h = history[current_set];
    // Stops at slot 98, or where the current or next slot is null, so the walk never goes past the
    // oldest stored line.
    if (position >= history_slots - 1 || !h[position] || !h[position + 1])
        return;
    // Leaving slot 1 saves the half-typed text there, so walking back down restores it.
    if (position == 1)
    {
        if (!h[1])
        {
            if (kelv_debug_level > 1)
                kelv_client_debug_printf("Error in history_up(), entry 1 null?\n");
            return;
        }
        // A half-typed password is not kept anywhere.
        if (!password_mode)
        {
            kelv_text_buffer text;
            get_ascii_value(text);
            set_slot(1, text.c_str());
        }
    }
    position++;
    show_slot(position);
}

// Mirrors history_up. Inside a multi-line text the caret moves to the next newline, or to the end
// if there is none. In the history, Down at position 0 clears the line, and leaving slot 1 stashes
// the typed text first.
void kelv_line_edit::history_down()
{
    long c = GetInsertionPoint();
    long last = GetLastPosition();
    if (c < last)
    {
        wxString value = GetValue();
        long to = last;
        for (long i = c + 1; i < (long)value.length(); i++)
            if (value[(size_t)i] == '\n')
            {
                to = i;
                break;
            }
        SetInsertionPoint(to);
        return;
    }
    char** h = history[current_set];
    if (position <= 0)
    {
        clear_line();
        return;
    }
    if (!h[position])
        return;
    if (position == 1 && !password_mode)
    {
        kelv_text_buffer text;
        get_ascii_value(text);
        set_slot(1, text.c_str());
    }
    position--;
    if (!h[position])
        return;
    show_slot(position);
}

void kelv_line_edit::show_history()
{
    if (!frame)
        return;
    frame->begin_system_text();
    frame->print("\nRecent Command History:");
    char** h = history[current_set];
    // Prints slots 20 down to 2, each numbered one lower, so the newest line comes last as 1; null
    // slots are skipped.
    for (int slot = 20; slot >= 2; slot--)
    {
        if (!h[slot])
            continue;
        char number[32];
        snprintf(number, sizeof(number), "\n%2d - ", slot - 1);
        frame->print(number);
        kelv_text_buffer text;
        utf8_append_ascii_to_buffer(h[slot], text);
        frame->print(text.c_str());
    }
    frame->print("\n");
}

void kelv_line_edit::send_line()
{
    std::string converted = utf8_to_ascii_string(GetValue().utf8_string());
    kelv_text_buffer buffer;
    utf8_append_ascii_to_buffer(converted, buffer);
    char line[max_send_length + 1];
    // The text sent is cut to max_send_length characters: 6000 characters send 4999. The history
    // gets the converted text uncut.
    int n = buffer.length() < max_send_length ? buffer.length() : max_send_length;
    memcpy(line, buffer.c_str(), (size_t)n);
    line[n] = 0;

    // A password is never left in the line: selected text would also reach the desktop's
    // primary selection.
    if (frame && frame->is_logged_in() && TConfig::GetCmdPushthrough() && !password_mode)
        SetSelection(-1, -1);
    else
        clear_line();
    // An empty line is not stored but is still passed on, with echo and as typed.
    if (line[0])
        history_store(converted.c_str());
    if (frame)
        frame->process_input_line(line, 1, true);
    apply_mode_style();
}

void kelv_line_edit::manual_clipboard_paste()
{
    if (kelv_debug_level > 1)
        kelv_client_debug_printf("kelv_line_edit::manual_clipboard_paste()\n");
    wxString text;
    if (!get_clipboard_data(text))
        return;
    long from, to;
    GetSelection(&from, &to);
    // With nothing selected the text goes in at the caret; otherwise it replaces the selection.
    if (from == to)
        WriteText(text);
    else
        Replace(from, to, text);
}

void kelv_line_edit::pasteEvent(wxClipboardTextEvent&)
{
    if (kelv_debug_level > 1)
        kelv_client_debug_printf("kelv_line_edit::pasteEvent()\n");
    // The event is not skipped, so the toolkit does not paste a second time.
    manual_clipboard_paste();
}

const char* kelv_line_edit::keypad_command(wxKeyEvent& event)
{
    return kelv_keypad_step(event.GetKeyCode());
}

// Walking lines are echoed and passed with typed false. main_output is non-null only when there is
// a frame, so frame is set when it is used.
void kelv_line_edit::send_walk_command(const char* command)
{
    kelv_ansi_display* main = main_output();
    if (!main)
        return;
    if (!main->is_following_end())
        main->unlock_scrolling();
    frame->process_input_line(command, 1, false);
}

// Ctrl or Meta gives the prefix "c" and Shift gives "s"; Alt leaves the key unhandled (0).
// Shift+F3 sends "sf03" and Ctrl+F12 sends "cf12", both without echo. Returns 1 when the key was
// taken.
int kelv_line_edit::fkey_command(wxKeyEvent& event)
{
    char text[16];
    const char* prefix = "";
    if (is_ctrl(event) || event.MetaDown())
        prefix = "c";
    else if (event.AltDown())
        return 0;
    else if (event.ShiftDown())
        prefix = "s";
    int key = event.GetKeyCode();
    if (key < WXK_F1 || key > WXK_F12)
        return 0;
    snprintf(text, sizeof(text), "%sf%02d", prefix, key - WXK_F1 + 1);
    kelv_ansi_display* main = main_output();
    if (!main)
        return 0;
    frame->process_input_line(text, 0, false);
    main->unlock_scrolling();
    return 1;
}

void kelv_line_edit::key_down_handler(wxKeyEvent& event)
{
    int key = event.GetKeyCode();
    int ctrl = is_ctrl(event);
    // No release since the last press of this key: the key is held and repeats.
    int repeating = key_held && last_key == key;
    int ctrl_repeating = repeating && last_ctrl == 1 && ctrl;
    key_held = 1;
    last_key = key;
    last_ctrl = ctrl;
    kelv_ansi_display* main = main_output();
    // Without the frame's main output, the key is skipped on to the control's own editing.
    if (!main)
    {
        event.Skip();
        return;
    }
    kelv_key_press press{*this, *frame, *main, event, ctrl, repeating, ctrl_repeating};
    kelv_press_key(press);
}

void kelv_line_edit::key_up_handler(wxKeyEvent& event)
{
    // The release of any key clears the held flag.
    key_held = 0;
    event.Skip();
}

void kelv_line_edit::wheel_handler(wxMouseEvent& event)
{
    if (event.GetWheelAxis() != wxMOUSE_WHEEL_VERTICAL)
        return;
    int rotation = event.GetWheelRotation();
    kelv_ansi_display* main = main_output();
    if (rotation == 0 || !main)
        return;
    // wheel.feed turns the rotation into steps, and 0 means no whole step yet. Each step scrolls 3
    // lines after scrolling is locked: 2 steps scroll up 6 lines, and -1 scrolls down 3.
    int steps = wheel.feed(rotation, event.GetWheelDelta());
    if (steps == 0)
        return;
    main->lock_scrolling();
    if (steps > 0)
        main->scroll_up(3 * steps);
    else
        main->scroll_down(-3 * steps);
}

kelv_input_window::kelv_input_window(wxWindow* parent, wxWindowID id, const char* name,
                                     kelv_input_line_services* frame)
    : kelv_embedded_window(parent, id, name, wxDefaultPosition, wxSize(20, 20), wxBORDER_NONE), line_edit(nullptr)
{
    // Created as a child, so the toolkit destroys it with this window.
    line_edit = new kelv_line_edit(this, id, name, frame);
}

kelv_input_window::~kelv_input_window()
{
    // The toolkit destroys the line edit with its parent.
}

void kelv_input_window::size_changed(int)
{
    if (!line_edit)
        return;
    wxSize s = GetClientSize();
    int w = s.GetWidth() - 4, h = s.GetHeight() - 2;
    // Insets the edit by 2 pixels left and right and 1 at top and bottom, with sizes never below
    // 1. A 20×20 window gives a 16×18 edit at (2, 1).
    line_edit->SetSize(2, 1, w < 1 ? 1 : w, h < 1 ? 1 : h);
}

void kelv_input_window::paint(kelv_bitmap* bb)
{
    wxSize s = GetClientSize();
    bb->Clear(kelv_greys[0]);
    const int all = kelv_edge_top | kelv_edge_right | kelv_edge_bottom | kelv_edge_left;
    if (flash_state.is_running())
    {
        // While the flash runs, the edges alternate between white and the background grey with
        // each phase.
        const kelv_colour& c = flash_state.phase() ? kelv_white : kelv_greys[0];
        kelv_draw_edges(bb, s.GetWidth(), s.GetHeight(), all, &c);
    }
    else
        kelv_draw_edges(bb, s.GetWidth(), s.GetHeight(), all, nullptr);
}

void kelv_input_window::start_flash()
{
    flash_state.start();
    // Joins the animation list, which drives animation_callback; the window repaints at once if
    // starting changed the phase.
    kelv_animation_list_add(this);
    if (flash_state.check_changed())
        request_repaint();
}

int kelv_input_window::animation_callback(int elapsed_ms)
{
    flash_state.advance(elapsed_ms);
    if (flash_state.check_changed())
        request_repaint();
    // Returns whether the flash is still running.
    return flash_state.is_running();
}

void kelv_input_window::SetFocus()
{
    // Focus is passed to the edit so that keys reach it.
    if (line_edit)
        line_edit->SetFocus();
}
