#include "client/frame/input_keys.h"

#include <wx/event.h>

#include "client/config/config_store.h"
#include "client/frame/input_window.h"
#include "client/frame_interfaces/input_line_services.h"
#include "client/text_view/ansi_display.h"
#include "client/text_view/clipboard.h"

namespace
{
// The Ctrl and Shift a binding asks for.
enum class key_modifiers
{
    any,
    plain,     // neither Ctrl nor Shift
    ctrl,      // Ctrl, with or without Shift
    ctrl_only, // Ctrl without Shift
    ctrl_shift
};

// What else must hold for a binding to apply.
enum class key_condition
{
    always,
    keypad_walking,           // the option "keypad_walking" is on
    sent_line_selected,       // the whole line is selected, as push-through leaves a sent line
    sent_line_pushed_through, // the same, and the option "cmd_pushthrough" is on
    ctrl_key_held,            // the same key with Ctrl again, without a release since
    playing                   // a character plays
};

enum
{
    any_key = -1,
    function_keys = -2 // F1 to F12
};

struct key_binding;
using key_action = void (*)(kelv_key_press& press, const key_binding& binding);

struct key_binding
{
    int key; // a key code, any_key or function_keys
    key_modifiers modifiers;
    key_condition condition;
    key_action action;
    // What the action works with, where it needs something: the walking step, the
    // panels' request and its argument, the option's accessors, the frame's operation.
    const char* command;
    kelv_frame_request request;
    int argument;
    int (*get_option)();
    void (*set_option)(int);
    void (kelv_input_line_services::*operation)();
};

bool fits(const key_binding& binding, const kelv_key_press& press)
{
    int key = press.event.GetKeyCode();
    if (binding.key != key && binding.key != any_key &&
        !(binding.key == function_keys && key >= WXK_F1 && key <= WXK_F12))
        return false;
    bool ctrl = press.ctrl != 0, shift = press.event.ShiftDown();
    bool modifiers_fit = true;
    switch (binding.modifiers)
    {
    case key_modifiers::any: break;
    case key_modifiers::plain: modifiers_fit = !ctrl && !shift; break;
    case key_modifiers::ctrl: modifiers_fit = ctrl; break;
    case key_modifiers::ctrl_only: modifiers_fit = ctrl && !shift; break;
    case key_modifiers::ctrl_shift: modifiers_fit = ctrl && shift; break;
    }
    if (!modifiers_fit)
        return false;
    long from = 0, to = 0;
    switch (binding.condition)
    {
    case key_condition::always: return true;
    case key_condition::keypad_walking: return TConfig::GetKeypadWalking() != 0;
    case key_condition::sent_line_pushed_through:
        if (!TConfig::GetCmdPushthrough())
            return false;
        [[fallthrough]];
    case key_condition::sent_line_selected:
        press.edit.GetSelection(&from, &to);
        return from == 0 && to == press.edit.GetLastPosition() && to > from;
    case key_condition::ctrl_key_held: return press.ctrl_repeating != 0;
    case key_condition::playing: return press.frame.is_logged_in() != 0;
    }
    return false;
}

// What the keys do.
void walk_step(kelv_key_press& press, const key_binding& binding)
{
    // One step per press, however long the key is held; another keypad key pressed before
    // this one is let go is a step of its own.
    if (!press.repeating)
        press.edit.send_walk_command(binding.command);
}

void caret_to_start(kelv_key_press& press, const key_binding&)
{
    press.edit.SetSelection(0, 0);
    press.edit.SetInsertionPoint(0);
}

// The first step up only shows the sent command, which is already there.
void command_before_sent(kelv_key_press& press, const key_binding&)
{
    press.edit.SetInsertionPointEnd();
    press.edit.history_up();
    press.edit.history_up();
}

void ignore(kelv_key_press&, const key_binding&) {}

void pass_on(kelv_key_press& press, const key_binding&)
{
    press.event.Skip();
}

// Any key the table does not bind goes on to the toolkit's editing, and first brings the
// main output window back to its end unless the player keeps it locked.
void type(kelv_key_press& press, const key_binding&)
{
    if (!press.main.is_following_end() && !TConfig::GetLockingScrollbackEnable())
        press.main.unlock_scrolling();
    press.event.Skip();
}

void copy_or_break(kelv_key_press& press, const key_binding&)
{
    kelv_line_edit& edit = press.edit;
    if (edit.is_line_empty())
    {
        edit.clear_line();
        if (press.main.get_text_control()->has_selection())
            press.main.clear_selection();
        else
            press.frame.send_break();
        return;
    }
    set_clipboard_data(edit.GetStringSelection());
    long caret = edit.GetInsertionPoint();
    edit.SetSelection(caret, caret);
}

void clear_and_break(kelv_key_press& press, const key_binding&)
{
    press.edit.clear_line();
    press.frame.send_break();
}

void clear_and_suspend(kelv_key_press& press, const key_binding&)
{
    press.edit.clear_line();
    press.frame.send_suspend();
}

void clear(kelv_key_press& press, const key_binding&)
{
    press.edit.clear_line();
}

void paste(kelv_key_press& press, const key_binding&)
{
    press.edit.manual_clipboard_paste();
}

// The main output window follows its end again, else the channel window's shown display;
// false when both already did.
bool follow_end_again(kelv_key_press& press)
{
    if (!press.main.is_following_end())
        press.main.unlock_scrolling();
    else if (!press.frame.ask_panels(kelv_request_channel_is_following_end, 0, 1))
        press.frame.ask_panels(kelv_request_channel_set_following_end, 1, 0);
    else
        return false;
    return true;
}

void follow_end(kelv_key_press& press, const key_binding&)
{
    follow_end_again(press);
}

void escape(kelv_key_press& press, const key_binding&)
{
    if (follow_end_again(press))
        return;
    press.edit.clear_line();
    press.main.clear_selection();
    press.frame.ask_panels(kelv_request_channel_clear_selection, 0, 0);
}

void send(kelv_key_press& press, const key_binding&)
{
    if (!press.main.is_following_end())
        press.main.unlock_scrolling();
    press.edit.send_line();
}

void older_command(kelv_key_press& press, const key_binding&)
{
    press.edit.history_up();
}

void newer_command(kelv_key_press& press, const key_binding&)
{
    press.edit.history_down();
}

void lock_view(kelv_key_press& press, const key_binding&)
{
    press.main.lock_scrolling();
}

// Half a page with the view locked; a page down that reaches the end follows it again.
void page_up(kelv_key_press& press, const key_binding&)
{
    press.main.lock_scrolling();
    press.main.page_up();
}

void page_down(kelv_key_press& press, const key_binding&)
{
    press.main.lock_scrolling();
    press.main.page_down();
}

// Page Down only pages: a view scrolled back is locked already, and one that follows the
// end has nothing below it, where a lock would be undone at once by the page reaching the
// end, repainting the text and the status bar's padlock twice for nothing.
void next_page(kelv_key_press& press, const key_binding&)
{
    press.main.page_down();
}

void function_key(kelv_key_press& press, const key_binding& binding)
{
    if (!press.edit.fkey_command(press.event))
        type(press, binding);
}

void ask_panels(kelv_key_press& press, const key_binding& binding)
{
    press.frame.ask_panels(binding.request, binding.argument, 0);
}

void frame_operation(kelv_key_press& press, const key_binding& binding)
{
    (press.frame.*binding.operation)();
}

// The option setters bring their menu checks, layouts and status lines along.
void toggle_option(kelv_key_press&, const key_binding& binding)
{
    binding.set_option(binding.get_option() ? 0 : 1);
}

// The table's rows: an action of the keys above; a walking step; a request a panel
// serves; an option toggled; an operation of the frame.
key_binding act(int key, key_modifiers modifiers, key_action action, key_condition condition = key_condition::always)
{
    key_binding binding{};
    binding.key = key;
    binding.modifiers = modifiers;
    binding.condition = condition;
    binding.action = action;
    return binding;
}

key_binding walk(int key, const char* command)
{
    key_binding binding = act(key, key_modifiers::plain, walk_step, key_condition::keypad_walking);
    binding.command = command;
    return binding;
}

key_binding ask(int key, key_modifiers modifiers, kelv_frame_request request, int argument = 0)
{
    key_binding binding = act(key, modifiers, ask_panels);
    binding.request = request;
    binding.argument = argument;
    return binding;
}

key_binding toggle(int key, key_modifiers modifiers, int (*get_option)(), void (*set_option)(int))
{
    key_binding binding = act(key, modifiers, toggle_option);
    binding.get_option = get_option;
    binding.set_option = set_option;
    return binding;
}

key_binding call(int key, key_modifiers modifiers, void (kelv_input_line_services::*operation)())
{
    key_binding binding = act(key, modifiers, frame_operation);
    binding.operation = operation;
    return binding;
}

// The keys, in the order they are looked at: the first binding whose key, Ctrl and Shift
// and condition fit a press does what it is bound to; the last takes every key the others
// leave (ordinary typing).
using mods = key_modifiers;
using line_services = kelv_input_line_services;

const key_binding key_bindings[] = {
    // The keypad walks (with Num Lock off; with it on the keypad types digits).
    walk(WXK_NUMPAD_HOME, "northwest"),
    walk(WXK_NUMPAD_UP, "north"),
    walk(WXK_NUMPAD_PAGEUP, "northeast"),
    walk(WXK_NUMPAD_LEFT, "west"),
    walk(WXK_NUMPAD_BEGIN, "scan -ts"),
    walk(WXK_CLEAR, "scan -ts"),
    walk(WXK_NUMPAD_RIGHT, "east"),
    walk(WXK_NUMPAD_END, "southwest"),
    walk(WXK_NUMPAD_DOWN, "south"),
    walk(WXK_NUMPAD_PAGEDOWN, "southeast"),
    walk(WXK_NUMPAD_ADD, "up"),
    walk(WXK_NUMPAD_SUBTRACT, "down"),

    // A sent line that push-through left selected, so that Enter sends it again and
    // typing replaces it.
    act(WXK_LEFT, mods::any, caret_to_start, key_condition::sent_line_pushed_through),
    act(WXK_HOME, mods::any, caret_to_start, key_condition::sent_line_pushed_through),
    act(WXK_NUMPAD_HOME, mods::any, caret_to_start, key_condition::sent_line_pushed_through),
    act(WXK_UP, mods::plain, command_before_sent, key_condition::sent_line_selected),

    // The Ctrl shortcuts act once however long they are held; Ctrl+Backspace repeats.
    act(WXK_BACK, mods::ctrl, type),
    act(any_key, mods::ctrl, ignore, key_condition::ctrl_key_held),
    act('C', mods::ctrl, copy_or_break),
    act('D', mods::ctrl, clear_and_break),
    act('K', mods::ctrl, clear),
    ask('M', mods::ctrl, kelv_request_toggle_automap),
    toggle('P', mods::ctrl, TConfig::GetHpbarEnable, TConfig::SetHpbarEnable),
    act('Q', mods::ctrl, follow_end),
    act('S', mods::ctrl, lock_view),
    act('Z', mods::ctrl, lock_view),
    act('\\', mods::ctrl, clear_and_suspend),
    act('V', mods::ctrl, paste),
    call('+', mods::ctrl_only, &line_services::font_bigger),
    call('=', mods::ctrl_only, &line_services::font_bigger),
    call(WXK_NUMPAD_ADD, mods::ctrl_only, &line_services::font_bigger),
    ask('+', mods::ctrl_shift, kelv_request_grow_channel_window),
    ask('=', mods::ctrl_shift, kelv_request_grow_channel_window),
    ask(WXK_NUMPAD_ADD, mods::ctrl_shift, kelv_request_grow_channel_window),
    call('-', mods::ctrl_only, &line_services::font_smaller),
    call('_', mods::ctrl_only, &line_services::font_smaller),
    call(WXK_NUMPAD_SUBTRACT, mods::ctrl_only, &line_services::font_smaller),
    ask('-', mods::ctrl_shift, kelv_request_shrink_channel_window),
    ask('_', mods::ctrl_shift, kelv_request_shrink_channel_window),
    ask(WXK_NUMPAD_SUBTRACT, mods::ctrl_shift, kelv_request_shrink_channel_window),
    ask('[', mods::ctrl_only, kelv_request_decrease_map_size),
    call('[', mods::ctrl_shift, &line_services::shrink_input_window),
    ask(']', mods::ctrl_only, kelv_request_increase_map_size),
    call(']', mods::ctrl_shift, &line_services::grow_input_window),
    // Ctrl and a digit toggle the pop-ups (0 the tenth); with Shift, the windows and bars.
    ask('1', mods::ctrl_only, kelv_request_toggle_popup, 1),
    ask('2', mods::ctrl_only, kelv_request_toggle_popup, 2),
    ask('3', mods::ctrl_only, kelv_request_toggle_popup, 3),
    ask('4', mods::ctrl_only, kelv_request_toggle_popup, 4),
    ask('5', mods::ctrl_only, kelv_request_toggle_popup, 5),
    ask('6', mods::ctrl_only, kelv_request_toggle_popup, 6),
    ask('7', mods::ctrl_only, kelv_request_toggle_popup, 7),
    ask('8', mods::ctrl_only, kelv_request_toggle_popup, 8),
    ask('9', mods::ctrl_only, kelv_request_toggle_popup, 9),
    ask('0', mods::ctrl_only, kelv_request_toggle_popup, 10),
    ask('1', mods::ctrl_shift, kelv_request_toggle_automap),
    toggle('2', mods::ctrl_shift, TConfig::GetGroupStatusDisplay, TConfig::SetGroupStatusDisplay),
    toggle('3', mods::ctrl_shift, TConfig::GetHpbarEnable, TConfig::SetHpbarEnable),
    toggle('4', mods::ctrl_shift, TConfig::GetEnemyHpbarEnable, TConfig::SetEnemyHpbarEnable),
    toggle('5', mods::ctrl_shift, TConfig::GetExpDisplay, TConfig::SetExpDisplay),
    act('6', mods::ctrl_shift, ignore),
    toggle('7', mods::ctrl_shift, TConfig::GetFkeyButtonDisplay, TConfig::SetFkeyButtonDisplay),
    toggle('8', mods::ctrl_shift, TConfig::GetPopupDisplay, TConfig::SetPopupDisplay),
    toggle('9', mods::ctrl_shift, TConfig::GetMwScrollbarEnable, TConfig::SetMwScrollbarEnable),
    act('0', mods::ctrl_shift, ignore),

    // Keys with or without Ctrl. Ctrl+Enter is a line break in the multi-line control.
    act(WXK_RETURN, mods::ctrl, pass_on),
    act(WXK_NUMPAD_ENTER, mods::ctrl, pass_on),
    act(WXK_RETURN, mods::any, send),
    act(WXK_NUMPAD_ENTER, mods::any, send),
    act(WXK_ESCAPE, mods::any, escape),
    act(WXK_UP, mods::ctrl, page_up),
    act(WXK_UP, mods::any, older_command),
    act(WXK_DOWN, mods::ctrl, page_down),
    act(WXK_DOWN, mods::any, newer_command),
    act(WXK_PAGEUP, mods::any, page_up),
    act(WXK_PAGEDOWN, mods::any, next_page),
    // The server says what the function keys do; they are sent only while playing.
    act(function_keys, mods::any, function_key, key_condition::playing),
    act(any_key, mods::any, type),
};
} // namespace

void kelv_press_key(kelv_key_press& press)
{
    for (const key_binding& binding : key_bindings)
        if (fits(binding, press))
        {
            binding.action(press, binding);
            return;
        }
}

const char* kelv_keypad_step(int key)
{
    for (const key_binding& binding : key_bindings)
        if (binding.action == walk_step && binding.key == key)
            return binding.command;
    return nullptr;
}
