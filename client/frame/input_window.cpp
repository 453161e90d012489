#include "client/frame/input_window.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "client/text_view/clipboard.h"
#include "client/config/config_store.h"
#include "client/frame/main_frame.h"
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
std::string line_edit_name(const char* window_name)
{
    std::string name = window_name ? window_name : "";
    name += " input window";
    return name;
}

int is_ctrl(const wxKeyEvent& event)
{
    return event.ControlDown() || event.RawControlDown();
}
} // namespace

kelv_line_edit::kelv_line_edit(wxWindow* parent, wxWindowID id, const char* name, kelv_mw* owner_frame)
    : wxTextCtrl(parent, id, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                 wxTE_MULTILINE | wxTE_RICH | wxTE_PROCESS_ENTER | wxTE_NOHIDESEL | wxBORDER_NONE,
                 wxDefaultValidator, wxString::FromAscii(line_edit_name(name).c_str())),
      position(1), current_set(0), password_mode(0), key_held(0), last_ctrl(-1), last_key(-1), frame(owner_frame)
{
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

void kelv_line_edit::set_slot(int slot, const char* text)
{
    free_and_null(&history[current_set][slot]);
    history[current_set][slot] = safe_strdup(text);
}

void kelv_line_edit::get_ascii_value(kelv_text_buffer& out)
{
    out.clear();
    utf8_append_ascii_to_buffer(GetValue().utf8_string(), out);
}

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
    const wxColour& colour = password_mode ? *wxBLACK : *wxWHITE;
    SetForegroundColour(colour);
    wxTextAttr attr(colour, *wxBLACK);
    if (text_font)
        attr.SetFont(*text_font);
    SetDefaultStyle(attr);
    long last = GetLastPosition();
    if (last > 0)
        SetStyle(0, last, attr);
}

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

void kelv_line_edit::history_store(const char* line)
{
    if (password_mode)
        return;
    char** h = history[current_set];
    if (!(h[2] && strcmp(h[2], line) == 0))
    {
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
    if (position >= history_slots - 1 || !h[position] || !h[position + 1])
        return;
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
    int n = buffer.length() < max_send_length ? buffer.length() : max_send_length;
    memcpy(line, buffer.c_str(), (size_t)n);
    line[n] = 0;

    // A password is never left in the line: selected text would also reach the desktop's
    // primary selection.
    if (frame && frame->is_logged_in() && TConfig::GetCmdPushthrough() && !password_mode)
        SetSelection(-1, -1);
    else
        clear_line();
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
    if (from == to)
        WriteText(text);
    else
        Replace(from, to, text);
}

void kelv_line_edit::pasteEvent(wxClipboardTextEvent&)
{
    if (kelv_debug_level > 1)
        kelv_client_debug_printf("kelv_line_edit::pasteEvent()\n");
    manual_clipboard_paste();
}

const char* kelv_line_edit::keypad_command(wxKeyEvent& event)
{
    switch (event.GetKeyCode())
    {
    case WXK_NUMPAD_HOME:
        return "northwest";
    case WXK_NUMPAD_UP:
        return "north";
    case WXK_NUMPAD_PAGEUP:
        return "northeast";
    case WXK_NUMPAD_LEFT:
        return "west";
    case WXK_NUMPAD_BEGIN:
    case WXK_CLEAR:
        return "scan -ts";
    case WXK_NUMPAD_RIGHT:
        return "east";
    case WXK_NUMPAD_END:
        return "southwest";
    case WXK_NUMPAD_DOWN:
        return "south";
    case WXK_NUMPAD_PAGEDOWN:
        return "southeast";
    case WXK_NUMPAD_ADD:
        return "up";
    case WXK_NUMPAD_SUBTRACT:
        return "down";
    default:
        return nullptr;
    }
}

void kelv_line_edit::send_walk_command(const char* command)
{
    if (!frame)
        return;
    if (!frame->is_following_end())
        frame->unlock_scrolling();
    frame->process_input_line(command, 1);
}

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
    if (!frame)
        return 0;
    frame->process_input_line(text, 0);
    frame->unlock_scrolling();
    return 1;
}

// The Ctrl shortcuts; 1 when the key is one of them (the event is then consumed).
int kelv_line_edit::ctrl_key(int key, int shift)
{
    kelv_mw* mw = frame;
    if (!mw)
        return 0;
    switch (key)
    {
    case 'C':
        if (is_line_empty())
        {
            clear_line();
            if (mw->main_has_selection())
                mw->clear_main_selection();
            else
                mw->send_break();
        }
        else
        {
            set_clipboard_data(GetStringSelection());
            long caret = GetInsertionPoint();
            SetSelection(caret, caret);
        }
        return 1;
    case 'D':
        clear_line();
        mw->send_break();
        return 1;
    case 'K':
        clear_line();
        return 1;
    case 'M':
        mw->toggle_automap();
        return 1;
    case 'P':
        TConfig::SetHpbarEnable(!TConfig::GetHpbarEnable());
        return 1;
    case 'Q':
        if (!mw->is_following_end())
            mw->unlock_scrolling();
        else if (!mw->channel_is_following_end())
            mw->channel_set_following_end(1);
        return 1;
    case 'S':
    case 'Z':
        mw->lock_scrolling();
        return 1;
    case '\\':
        clear_line();
        mw->send_suspend();
        return 1;
    case 'V':
        manual_clipboard_paste();
        return 1;
    case '+':
    case '=':
    case WXK_NUMPAD_ADD:
        if (shift)
            mw->grow_channel_window();
        else
            mw->font_bigger();
        return 1;
    case '-':
    case '_':
    case WXK_NUMPAD_SUBTRACT:
        if (shift)
            mw->shrink_channel_window();
        else
            mw->font_smaller();
        return 1;
    case '[':
        if (shift)
            mw->shrink_input_window();
        else
            mw->decrease_map_size();
        return 1;
    case ']':
        if (shift)
            mw->grow_input_window();
        else
            mw->increase_map_size();
        return 1;
    default:
        break;
    }
    if (key >= '0' && key <= '9')
    {
        int n = key == '0' ? 10 : key - '0';
        if (!shift)
        {
            mw->toggle_popup(n);
            return 1;
        }
        switch (n)
        {
        case 1:
            mw->toggle_automap();
            break;
        case 2:
            TConfig::SetGroupStatusDisplay(TConfig::GetGroupStatusDisplay() ? 0 : 1);
            break;
        case 3:
            TConfig::SetHpbarEnable(!TConfig::GetHpbarEnable());
            break;
        case 4:
            TConfig::SetEnemyHpbarEnable(!TConfig::GetEnemyHpbarEnable());
            break;
        case 5:
            TConfig::SetExpDisplay(!TConfig::GetExpDisplay());
            break;
        case 7:
            TConfig::SetFkeyButtonDisplay(!TConfig::GetFkeyButtonDisplay());
            break;
        case 8:
            TConfig::SetPopupDisplay(!TConfig::GetPopupDisplay());
            break;
        case 9:
            TConfig::SetMwScrollbarEnable(!TConfig::GetMwScrollbarEnable());
            break;
        default:
            break;
        }
        return 1;
    }
    return 0;
}

void kelv_line_edit::key_down_handler(wxKeyEvent& event)
{
    int key = event.GetKeyCode();
    int ctrl = is_ctrl(event);
    int shift = event.ShiftDown();
    int previous_held = key_held;
    int previous_key = last_key;
    int previous_ctrl = last_ctrl;
    key_held = 1;
    last_key = key;
    last_ctrl = ctrl;
    // A key repeating while held (no release since its press).
    int repeating = previous_held && previous_key == key;

    kelv_mw* mw = frame;
    if (!mw)
    {
        event.Skip();
        return;
    }

    if (TConfig::GetKeypadWalking() && !ctrl && !shift)
    {
        const char* command = keypad_command(event);
        if (command)
        {
            // One step per press, however long the key is held; another keypad key
            // pressed before this one is let go is a step of its own.
            if (!repeating)
                send_walk_command(command);
            return;
        }
    }

    long from = 0, to = 0;
    GetSelection(&from, &to);
    long last = GetLastPosition();
    if (from == 0 && to == last && to > from)
    {
        if ((key == WXK_LEFT || key == WXK_HOME || key == WXK_NUMPAD_HOME) && TConfig::GetCmdPushthrough())
        {
            SetSelection(0, 0);
            SetInsertionPoint(0);
            return;
        }
        if (key == WXK_UP && !ctrl && !shift)
        {
            SetInsertionPointEnd();
            history_up();
            history_up();
            return;
        }
    }

    if (ctrl)
    {
        if (repeating && previous_ctrl == 1 && key != WXK_BACK)
            return;
        if (ctrl_key(key, shift))
            return;
    }

    switch (key)
    {
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
        if (ctrl)
        {
            event.Skip();
            return;
        }
        if (!mw->is_following_end())
            mw->unlock_scrolling();
        send_line();
        return;
    case WXK_ESCAPE:
        if (!mw->is_following_end())
            mw->unlock_scrolling();
        else if (!mw->channel_is_following_end())
            mw->channel_set_following_end(1);
        else
        {
            clear_line();
            mw->clear_main_selection();
            mw->channel_clear_selection();
        }
        return;
    case WXK_UP:
        if (ctrl)
        {
            mw->lock_scrolling();
            mw->page_up();
        }
        else
            history_up();
        return;
    case WXK_DOWN:
        if (ctrl)
        {
            mw->lock_scrolling();
            mw->page_down();
        }
        else
            history_down();
        return;
    case WXK_PAGEUP:
        mw->lock_scrolling();
        mw->page_up();
        return;
    case WXK_PAGEDOWN:
        if (!mw->is_following_end())
            mw->lock_scrolling();
        mw->page_down();
        return;
    default:
        break;
    }
    if (key >= WXK_F1 && key <= WXK_F12 && mw->is_logged_in() && fkey_command(event))
        return;
    if (!mw->is_following_end() && !TConfig::GetLockingScrollbackEnable())
        mw->unlock_scrolling();
    event.Skip();
}

void kelv_line_edit::key_up_handler(wxKeyEvent& event)
{
    key_held = 0;
    event.Skip();
}

void kelv_line_edit::wheel_handler(wxMouseEvent& event)
{
    if (event.GetWheelAxis() != wxMOUSE_WHEEL_VERTICAL)
        return;
    int rotation = event.GetWheelRotation();
    if (rotation == 0 || !frame)
        return;
    int steps = wheel.feed(rotation, event.GetWheelDelta());
    if (steps == 0)
        return;
    frame->lock_scrolling();
    if (steps > 0)
        frame->scroll_up(3 * steps);
    else
        frame->scroll_down(-3 * steps);
}

kelv_input_window::kelv_input_window(wxWindow* parent, wxWindowID id, const char* name, kelv_mw* frame)
    : kelv_embedded_window(parent, id, name, wxDefaultPosition, wxSize(20, 20), wxBORDER_NONE), line_edit(nullptr)
{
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
    line_edit->SetSize(2, 1, w < 1 ? 1 : w, h < 1 ? 1 : h);
}

void kelv_input_window::paint(kelv_bitmap* bb)
{
    wxSize s = GetClientSize();
    bb->Clear(kelv_greys[0]);
    const int all = kelv_edge_top | kelv_edge_right | kelv_edge_bottom | kelv_edge_left;
    if (flash_state.is_running())
    {
        const kelv_colour& c = flash_state.phase() ? kelv_white : kelv_greys[0];
        kelv_draw_edges(bb, s.GetWidth(), s.GetHeight(), all, &c);
    }
    else
        kelv_draw_edges(bb, s.GetWidth(), s.GetHeight(), all, nullptr);
}

void kelv_input_window::start_flash()
{
    flash_state.start();
    kelv_animation_list_add(this);
    if (flash_state.check_changed())
        request_repaint();
}

int kelv_input_window::animation_callback(int elapsed_ms)
{
    flash_state.advance(elapsed_ms);
    if (flash_state.check_changed())
        request_repaint();
    return flash_state.is_running();
}

void kelv_input_window::SetFocus()
{
    if (line_edit)
        line_edit->SetFocus();
}
