// Playing in plain text, in process: the main frame with its input line, input processor,
// game connection, stream parser and exit dialogs, on a real X server, talking TLS to the
// practice game server on loopback (a free port, so no fixed port is needed). What the
// server received is read from its record file; what the player sees from the main output
// window's text.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/dialog.h>

#include "client/config/config_store.h"
#include "client/frame/exit_dialogs.h"
#include "client/session/game_connection.h"
#include "client/frame/input_window.h"
#include "client/frame/main_frame.h"
#include "client/frame/main_output_window.h"
#include "tests/client/flood_peer.h"
#include "tests/client/practice_server_process.h"
#include "client/session/stream_parser.h"
#include "client/text_view/textctrl.h"
#include "core/debug_log.h"
#include "core/site_settings.h"
#include "core/utf8.h"
#include "draw/bitmap_font.h"
#include "net/network_socket.h"
#include "net/tls_context.h"
#include "tests/client/fresh_home.h"
#include "tests/client/text_view/shown_text.h"
#include "tests/core/test_files.h"
#include "tests/draw/window_test_support.h"
#include "tests/client/frame/test_frame.h"

#ifndef TESSEL_SOURCE_DIR
#error "TESSEL_SOURCE_DIR must name the source tree"
#endif

namespace
{

std::string temp_dir;

// "_Tessel ", an identifier, a blank and the version; with default_id the identifier must
// be a default one ("DFLT" and 28 lower-case hexadecimal digits).
bool is_identification(const std::string& line, bool default_id)
{
    const std::string head = "_Tessel ", tail = " 1.096-gtk-rc4";
    if (line.size() < head.size() + tail.size() + 1 || line.compare(0, head.size(), head) != 0 ||
        line.compare(line.size() - tail.size(), tail.size(), tail) != 0)
        return false;
    std::string id = line.substr(head.size(), line.size() - head.size() - tail.size());
    if (id.size() > 32)
        return false;
    for (char c : id)
        if (!isalnum((unsigned char)c) && c != '-' && c != '_')
            return false;
    if (!default_id)
        return true;
    if (id.size() != 32 || id.compare(0, 4, "DFLT") != 0)
        return false;
    for (size_t i = 4; i < id.size(); i++)
        if (!isdigit((unsigned char)id[i]) && !(id[i] >= 'a' && id[i] <= 'f'))
            return false;
    return true;
}

// The practice server on a port of its own, with a script and a record of every line it
// received.
class practice_peer : public practice_server_process
{
public:
    explicit practice_peer(const std::string& script) : practice_peer(script_path(script), 0) {}

    // Every received line, in order.
    std::vector<std::string> all_lines() const
    {
        std::vector<std::string> out;
        std::istringstream in(read_file(record));
        std::string line;
        while (std::getline(in, line))
            out.push_back(line);
        return out;
    }
    // Received lines, without the client's automatic ones (ping and status line).
    std::vector<std::string> lines() const
    {
        std::vector<std::string> out;
        for (const std::string& line : all_lines())
            if (line.rfind("tsping", 0) != 0 && line.rfind("tslstatus ", 0) != 0)
                out.push_back(line);
        return out;
    }
    // Received lines that start with prefix.
    std::vector<std::string> lines_starting(const std::string& prefix) const
    {
        std::vector<std::string> out;
        for (const std::string& line : all_lines())
            if (line.rfind(prefix, 0) == 0)
                out.push_back(line);
        return out;
    }
    bool wait_for_lines(size_t n, int deadline_ms = 10000) const
    {
        return pump_until([&]() { return lines().size() >= n; }, deadline_ms);
    }

private:
    practice_peer(const std::string& script_file, int)
        : practice_server_process(TESSEL_SOURCE_DIR, temp_dir, script_file + ".record", {"--script", script_file})
    {
    }
    static std::string script_path(const std::string& script)
    {
        static int serial = 0;
        std::string file = temp_dir + "/peer" + std::to_string(++serial) + ".script";
        write_file(file, script);
        return file;
    }
};

class play_window : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (test_frame)
            return;
        temp_dir = make_fresh_home("play_window");
        ASSERT_FALSE(temp_dir.empty());
        std::string certs = temp_dir + "/certs";
        std::string make_ca = "bash " + std::string(TESSEL_SOURCE_DIR) + "/tests/tools/make_test_ca.sh " + certs;
        ASSERT_EQ(system(make_ca.c_str()), 0);
        setenv("SSL_CERT_FILE", (certs + "/ca.pem").c_str(), 1);
        kelv_debug_level = 3;
        kelv_client_set_debug_logfile_name((temp_dir + "/log.txt").c_str());
        ASSERT_EQ(kelv_ssl_startup(), 1);

        kelv_create_bitmap_fonts(8);
        load_system_config();
        TConfig::SetSystemAudio(0);
        TConfig::SetCurrentLayout(0);
        // The frame stays offline until a test connects it to its own server.
        kelv_auto_connect_done = 1;
        kelv_mw* frame = new kelv_mw("Morvane", wxPoint(0, 0), wxSize(984, 728));
        test_frame = frame;
        frame->Show(true);
        ASSERT_TRUE(pump_until([frame]() { return frame->IsShownOnScreen() && frame->GetMenuBar(); }));
    }

    static void TearDownTestSuite()
    {
        if (test_frame && test_frame->is_socket_connected())
            test_frame->drop_connection("test end");
        if (!temp_dir.empty())
        {
            std::string cleanup = "rm -rf '" + temp_dir + "'";
            EXPECT_EQ(system(cleanup.c_str()), 0);
        }
    }

    void SetUp() override
    {
        if (test_frame->is_socket_connected())
            test_frame->drop_connection("test start");
        test_frame->set_login_state(0);
        TConfig::SetLocalEcho(1);
        TConfig::SetCmdSeparator(0);
        TConfig::SetCmdPushthrough(0);
        TConfig::SetKeypadWalking(0);
        edit()->set_normal_mode();
        edit()->clear_line();
        output()->clear();
        pump_pending();
    }

    kelv_line_edit* edit() { return test_frame->get_input_window()->get_line_edit(); }
    kelv_main_display* output() { return test_frame->get_main_output(); }

    // The main output window's text, display lines joined by line feeds.
    std::string shown() { return display_text(output()); }
    // The last few display lines only (cheap enough to poll).
    std::string tail() { return display_tail(output(), 6); }
    bool connect(practice_peer& peer)
    {
        if (peer.port <= 0 || !test_frame->socket_connect(peer.port))
            return false;
        return peer.wait_for_lines(1);
    }

    void type(const std::string& utf8) { edit()->ChangeValue(wxString::FromUTF8(utf8.c_str())); }
    // A key press through the line's own event table, optionally followed by its release.
    void key(int code, int modifiers = 0, bool release = true)
    {
        wxKeyEvent down(wxEVT_KEY_DOWN);
        down.m_keyCode = code;
        down.SetControlDown((modifiers & wxMOD_CONTROL) != 0);
        down.SetRawControlDown((modifiers & wxMOD_CONTROL) != 0);
        down.SetShiftDown((modifiers & wxMOD_SHIFT) != 0);
        down.SetAltDown((modifiers & wxMOD_ALT) != 0);
        down.SetEventObject(edit());
        edit()->GetEventHandler()->ProcessEvent(down);
        if (release)
        {
            wxKeyEvent up(wxEVT_KEY_UP);
            up.m_keyCode = code;
            up.SetEventObject(edit());
            edit()->GetEventHandler()->ProcessEvent(up);
        }
    }
    void enter(const std::string& utf8)
    {
        type(utf8);
        key(WXK_RETURN);
    }
    // Sends a marker line and waits until the peer has it: whatever the client sent before
    // has arrived by then, so the peer's lines can be checked for what is not there.
    bool sent_and_received(practice_peer& peer, const std::string& marker)
    {
        test_frame->send_line(marker.c_str());
        return pump_until([&]() {
            std::vector<std::string> got = peer.lines();
            return !got.empty() && got.back() == marker;
        });
    }
    bool shown_has(const std::string& text)
    {
        return pump_until([&]() { return shown().find(text) != std::string::npos; });
    }

    void press(wxDialog* dialog, int id)
    {
        wxCommandEvent event(wxEVT_BUTTON, id);
        event.SetEventObject(dialog->FindWindow(id));
        dialog->GetEventHandler()->ProcessEvent(event);
        pump_pending();
    }
};

TEST_F(play_window, connects_identifies_and_sends_typed_lines)
{
    practice_peer peer("# quiet\n");
    ASSERT_TRUE(connect(peer));
    EXPECT_EQ(edit()->get_current_set(), 1);
    std::vector<std::string> got = peer.lines();
    ASSERT_FALSE(got.empty());
    EXPECT_TRUE(is_identification(got[0], false)) << got[0];

    std::string long_line(6000, 'x');
    enter("caf\xc3\xa9 au lait");   // leaves as ASCII
    enter(long_line);               // cut to 4999 for sending
    enter("//echo shown here only"); // a control command: never sent
    enter("");                      // an empty command line
    enter("look");
    ASSERT_TRUE(peer.wait_for_lines(5));
    got = peer.lines();
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[1], utf8_to_ascii_string("caf\xc3\xa9 au lait"));
    for (unsigned char c : got[1])
        EXPECT_LT(c, 128);
    EXPECT_EQ(got[2], std::string(4999, 'x'));
    EXPECT_EQ(got[3], "");
    EXPECT_EQ(got[4], "look");
    // The history keeps the whole line.
    EXPECT_EQ(std::string(edit()->get_history(1, 4)).size(), 6000u);
    EXPECT_STREQ(edit()->get_history(1, 2), "look");
    std::string text = shown();
    EXPECT_NE(text.find(">look<"), std::string::npos) << text;
    EXPECT_NE(text.find("\nshown here only"), std::string::npos) << text;
}

// A line that does not fit whole with its newline is refused with a notice, never sent
// cut and glued to the next one.
TEST_F(play_window, a_line_that_does_not_fit_is_refused_whole)
{
    practice_peer peer("# quiet\n");
    ASSERT_TRUE(connect(peer));
    test_frame->send_line(std::string(9000, 'a').c_str()); // 9001 of 10000 bytes
    test_frame->send_line(std::string(998, 'b').c_str());  // exactly the rest: fits
    test_frame->send_line("c");                            // no room at all
    test_frame->send_line("");                             // not even for a newline
    EXPECT_EQ(test_frame->session().outgoing().count, 10000);
    ASSERT_TRUE(pump_until([]() { return test_frame->session().outgoing().count == 0; })) << test_frame->session().outgoing().count;
    test_frame->send_line("after");
    ASSERT_TRUE(peer.wait_for_lines(4));
    std::vector<std::string> got = peer.lines();
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[1], std::string(9000, 'a'));
    EXPECT_EQ(got[2], std::string(998, 'b'));
    EXPECT_EQ(got[3], "after");
    EXPECT_EQ(count_of(shown(), "a command was not sent"), 2u) << shown();
}

// An identifier that would break the identification line is replaced by a new default one.
TEST_F(play_window, identification_never_carries_a_broken_identifier)
{
    const char* broken[] = {"two words", "line\nfeed", "tab\there", ""};
    for (const char* id : broken)
    {
        practice_peer peer("# quiet\n");
        snprintf(client_uuid, sizeof(client_uuid), "%s", id);
        ASSERT_TRUE(connect(peer)) << id;
        std::vector<std::string> got = peer.lines();
        ASSERT_EQ(got.size(), 1u) << id;
        EXPECT_TRUE(is_identification(got[0], true)) << got[0];
        test_frame->drop_connection("next");
    }
    // A good one is kept as it is.
    practice_peer peer("# quiet\n");
    snprintf(client_uuid, sizeof(client_uuid), "%s", "0123456789abcdef0123456789abcdef");
    ASSERT_TRUE(connect(peer));
    EXPECT_EQ(peer.lines()[0], "_Tessel 0123456789abcdef0123456789abcdef 1.096-gtk-rc4");
}

// The debug commands: the log file changes only for a typed line, and a refused new name
// leaves the old log working.
TEST_F(play_window, debug_commands)
{
    practice_peer peer("# quiet\n");
    ASSERT_TRUE(connect(peer));
    std::string old_name = kelv_client_get_debug_logfile_name();
    test_frame->process_input_line("//debugfilename /nonexistent/dir/x.log", 1); // not typed: for the server
    ASSERT_TRUE(peer.wait_for_lines(2));
    EXPECT_EQ(peer.lines()[1], "//debugfilename /nonexistent/dir/x.log");
    EXPECT_EQ(kelv_client_get_debug_logfile_name(), old_name);

    enter("//debugfile /nonexistent/dir/x.log");
    EXPECT_NE(shown().find("\nUnable to open new logfile, old logfile not changed.\n"), std::string::npos) << shown();
    EXPECT_EQ(kelv_client_get_debug_logfile_name(), old_name);
    kelv_client_debug_printf("still logging here\n");
    EXPECT_NE(read_file(old_name).find("still logging here"), std::string::npos);

    std::string new_name = temp_dir + "/other_log.txt";
    enter("//debugfile " + new_name);
    EXPECT_NE(shown().find("Debug logfile changed."), std::string::npos);
    kelv_client_debug_printf("now over here\n");
    EXPECT_NE(read_file(new_name).find("now over here"), std::string::npos);
    enter("//debugfile " + old_name);

    enter("//debug 7");
    EXPECT_EQ((int)kelv_debug_level, 7);
    EXPECT_NE(shown().find("Debug level changed from 3 to 7."), std::string::npos) << shown();
    enter("//debug x");
    EXPECT_EQ((int)kelv_debug_level, 0);
    enter("//debug");
    EXPECT_NE(shown().find("The current debug level is:     0\n"), std::string::npos) << shown();
    kelv_debug_level = 3;
    ASSERT_TRUE(sent_and_received(peer, "marker"));
    EXPECT_EQ(peer.lines().size(), 3u) << "none of the typed debug commands went out";
}

TEST_F(play_window, disconnect_is_reported_once)
{
    practice_peer peer("# quiet\n");
    ASSERT_TRUE(connect(peer));
    enter("//disconnect");
    ASSERT_TRUE(shown_has("To log in again")) << shown();
    EXPECT_FALSE(test_frame->is_socket_connected());
    EXPECT_EQ(edit()->get_current_set(), 0);
    std::string text = shown();
    EXPECT_EQ(count_of(text, "Disconnecting."), 1u) << text;
    EXPECT_EQ(count_of(text, "To log in again, type 'connect' or use the File / Connect menu option."), 1u) << text;
    EXPECT_EQ(count_of(text, "Connection to server lost."), 0u) << text;
}

TEST_F(play_window, history_sets_walk_and_keep_98_commands)
{
    // Offline at start: Up offers "connect".
    key(WXK_UP);
    EXPECT_EQ(edit()->GetValue().utf8_string(), "connect");
    key(WXK_DOWN);
    EXPECT_EQ(edit()->GetValue().utf8_string(), "");

    // A set of its own while connected; the offline set keeps its place.
    edit()->select_history_set(1);
    for (int i = 1; i <= 100; i++)
        edit()->history_store(("cmd" + std::to_string(i)).c_str());
    edit()->history_store("cmd100"); // the same again is stored once
    EXPECT_STREQ(edit()->get_history(1, 2), "cmd100");
    EXPECT_STREQ(edit()->get_history(1, 3), "cmd99");
    EXPECT_STREQ(edit()->get_history(1, 99), "cmd3"); // 98 kept: cmd1 and cmd2 dropped
    for (int i = 0; i < 120; i++)
        key(WXK_UP);
    EXPECT_EQ(edit()->GetValue().utf8_string(), "cmd3");
    for (int i = 0; i < 97; i++)
        key(WXK_DOWN);
    EXPECT_EQ(edit()->GetValue().utf8_string(), "cmd100");

    // The line being typed survives a walk: Up, Down, Down, then Up again.
    edit()->history_store("last");
    type("partial");
    edit()->SetInsertionPointEnd();
    key(WXK_UP);
    EXPECT_EQ(edit()->GetValue().utf8_string(), "last");
    key(WXK_DOWN);
    EXPECT_EQ(edit()->GetValue().utf8_string(), "partial");
    key(WXK_DOWN);
    EXPECT_EQ(edit()->GetValue().utf8_string(), "");
    key(WXK_UP);
    EXPECT_EQ(edit()->GetValue().utf8_string(), "partial");

    // "//history" lists the 19 newest of the current set, oldest first.
    output()->clear();
    enter("//history");
    std::string text = shown();
    EXPECT_NE(text.find("\nRecent Command History:\n19 - cmd84\n18 - cmd85\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n 2 - last\n 1 - //history\n"), std::string::npos) << text;

    edit()->select_history_set(0);
    key(WXK_UP);
    EXPECT_EQ(edit()->GetValue().utf8_string(), "connect");
    edit()->select_history_set(1);
    EXPECT_EQ(edit()->get_position(), 1);
}

TEST_F(play_window, password_never_shows_and_stays_out_of_history)
{
    // DONT ECHO and a prompt; DO ECHO once the second secret arrived.
    practice_peer peer("send \\xff\\xfe\\x01Password: \nwait second\nsend \\xff\\xfd\\x01\\r\\n\n");
    ASSERT_TRUE(connect(peer));
    ASSERT_TRUE(pump_until([&]() { return edit()->is_password_mode(); }));
    EXPECT_EQ(edit()->GetForegroundColour(), *wxBLACK);

    test_frame->set_login_state(2);
    TConfig::SetCmdPushthrough(1);
    enter("first secret");
    // Still hidden after Enter, not left selected (so not on the primary selection).
    EXPECT_EQ(edit()->GetForegroundColour(), *wxBLACK);
    EXPECT_EQ(edit()->GetDefaultStyle().GetTextColour(), *wxBLACK);
    EXPECT_EQ(edit()->GetValue().utf8_string(), "");
    long from = 0, to = 0;
    edit()->GetSelection(&from, &to);
    EXPECT_EQ(from, to);
    // A half-typed password is not stashed by a walk through the history.
    type("half");
    edit()->SetInsertionPointEnd();
    key(WXK_UP);
    enter("second secret");
    ASSERT_TRUE(pump_until([&]() { return !edit()->is_password_mode(); }));
    EXPECT_EQ(edit()->GetForegroundColour(), *wxWHITE);
    key(WXK_DOWN);
    key(WXK_DOWN);
    EXPECT_EQ(edit()->GetValue().utf8_string().find("half"), std::string::npos);

    std::vector<std::string> got = peer.lines();
    ASSERT_GE(got.size(), 3u);
    EXPECT_EQ(got[1], "first secret");
    EXPECT_EQ(got[2], "second secret");
    for (int slot = 1; slot < kelv_line_edit::history_slots; slot++)
    {
        if (const char* h = edit()->get_history(1, slot))
        {
            EXPECT_EQ(std::string(h).find("secret"), std::string::npos) << slot;
        }
    }
    EXPECT_EQ(shown().find("secret"), std::string::npos) << shown();

    // Back in normal mode the push-through option keeps the sent line selected.
    enter("score");
    edit()->GetSelection(&from, &to);
    EXPECT_EQ(from, 0);
    EXPECT_EQ(to, 5);
    test_frame->set_login_state(0);
}

TEST_F(play_window, keypad_walks_and_function_keys_send_their_lines)
{
    practice_peer peer("# quiet\n");
    ASSERT_TRUE(connect(peer));
    TConfig::SetKeypadWalking(1);
    key(WXK_NUMPAD_UP, 0, false);
    key(WXK_NUMPAD_UP, 0, false);   // held: the toolkit repeats the press, no second step
    key(WXK_NUMPAD_RIGHT, 0, true); // another key before the first is let go: its own step
    key(WXK_NUMPAD_UP);             // pressed again after a release
    key(WXK_NUMPAD_UP, wxMOD_SHIFT); // with Shift: typing, not walking
    key(WXK_F3);                    // not logged in: not a function-key command
    test_frame->set_login_state(2);
    key(WXK_F3, wxMOD_CONTROL | wxMOD_SHIFT);
    key(WXK_F3, wxMOD_SHIFT);
    key(WXK_F12);
    key(WXK_F3, wxMOD_ALT); // passed on to the toolkit
    key(WXK_NUMPAD_BEGIN);
    test_frame->set_login_state(0);
    ASSERT_TRUE(sent_and_received(peer, "marker"));
    std::vector<std::string> got = peer.lines();
    got.erase(got.begin());
    EXPECT_EQ(got, (std::vector<std::string>{"north", "east", "north", "cf03", "sf03", "f12", "scan -ts", "marker"}));
    // Walking echoes; function keys do not.
    std::string text = shown();
    EXPECT_EQ(count_of(text, ">north<"), 2u) << text;
    EXPECT_EQ(count_of(text, "f03"), 0u) << text;
}

TEST_F(play_window, ctrl_shortcuts)
{
    practice_peer peer("# quiet\n");
    ASSERT_TRUE(connect(peer));
    // Ctrl+C on an empty line with nothing selected, Ctrl+D and Ctrl+\ send the break and
    // suspend lines; Ctrl+K empties the line.
    key('C', wxMOD_CONTROL);
    type("half a line");
    key('K', wxMOD_CONTROL);
    EXPECT_EQ(edit()->GetValue().utf8_string(), "");
    key('D', wxMOD_CONTROL);
    key('\\', wxMOD_CONTROL);
    ASSERT_TRUE(peer.wait_for_lines(4));
    std::vector<std::string> got = peer.lines();
    EXPECT_EQ(std::vector<std::string>(got.begin() + 1, got.end()),
              (std::vector<std::string>{"\x03", "\x03", "\x1a"}));

    // Held Ctrl+P toggles once; pressed again after a release, once more.
    int hp = TConfig::GetHpbarEnable();
    key('P', wxMOD_CONTROL, false);
    key('P', wxMOD_CONTROL, false);
    key('P', wxMOD_CONTROL, true);
    EXPECT_EQ(TConfig::GetHpbarEnable(), !hp);
    key('P', wxMOD_CONTROL);
    EXPECT_EQ(TConfig::GetHpbarEnable(), hp);
}

TEST_F(play_window, paste_takes_the_primary_selection)
{
    type("say ");
    edit()->SetInsertionPointEnd();
    // Another X client owns the selection (xclip stays to serve it).
    ASSERT_EQ(system("printf 'pasted text' | xclip -i -selection primary"), 0);
    ASSERT_TRUE(pump_until([&]() {
        key('V', wxMOD_CONTROL);
        return edit()->GetValue().utf8_string() != "say ";
    }));
    EXPECT_EQ(edit()->GetValue().utf8_string(), "say pasted text");
    // The toolkit's own paste event takes the same road.
    edit()->ChangeValue(wxString::FromAscii("x"));
    edit()->SetInsertionPointEnd();
    wxClipboardTextEvent paste(wxEVT_TEXT_PASTE, edit()->GetId());
    paste.SetEventObject(edit());
    edit()->GetEventHandler()->ProcessEvent(paste);
    EXPECT_EQ(edit()->GetValue().utf8_string(), "xpasted text");
}

TEST_F(play_window, input_border_flashes)
{
    kelv_input_window* w = test_frame->get_input_window();
    kelv_bitmap* bb = w->get_back_buffer();
    wxSize size = w->GetClientSize();
    ASSERT_EQ(bb->GetWidth(), size.GetWidth());
    auto left_edge = [&]() {
        w->paint(bb);
        wxImage image = bb->ConvertToImage();
        int y = size.GetHeight() / 2;
        return std::vector<int>{image.GetRed(0, y), image.GetGreen(0, y), image.GetBlue(0, y)};
    };
    const std::vector<int> white = {255, 255, 255}, black = {0, 0, 0};
    EXPECT_EQ(left_edge(), white);
    w->flash_state.set(2, 200); // dark half-cycle
    EXPECT_EQ(left_edge(), black);
    w->flash_state.set(1, 200); // bright half-cycle
    EXPECT_EQ(left_edge(), white);
    w->flash_state.set(0, 200);

    // The flash runs on the frame's tick and ends by itself.
    w->start_flash();
    EXPECT_TRUE(kelv_animation_list_contains(w));
    EXPECT_TRUE(pump_until([&]() { return !kelv_animation_list_contains(w); }, 10000));
    EXPECT_EQ(left_edge(), white);
}

TEST_F(play_window, scrolling_keys_and_the_wheel)
{
    std::string text;
    for (int i = 0; i < 300; i++)
        text += "scroll-back line " + std::to_string(i) + "\r\n";
    output()->display_socket_data(text.data(), (int)text.size());
    output()->refresh_text();
    pump_pending();
    ASSERT_TRUE(output()->is_following_end());
    key(WXK_PAGEUP);
    EXPECT_FALSE(output()->is_following_end());
    int after_page = output()->get_scroll_position();
    // Typing goes back to the end, unless the scroll-back lock option is on.
    TConfig::SetLockingScrollbackEnable(1);
    key('a');
    EXPECT_FALSE(output()->is_following_end());
    TConfig::SetLockingScrollbackEnable(0);
    key('a');
    EXPECT_TRUE(output()->is_following_end());

    // One wheel step up scrolls three lines up and locks; one down scrolls back.
    int bottom = output()->get_scroll_position();
    wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
    wheel.m_wheelRotation = 120;
    wheel.m_wheelDelta = 120;
    wheel.m_wheelAxis = wxMOUSE_WHEEL_VERTICAL;
    edit()->GetEventHandler()->ProcessEvent(wheel);
    EXPECT_FALSE(output()->is_following_end());
    EXPECT_EQ(output()->get_scroll_position(), bottom - 3);
    wheel.m_wheelRotation = -120;
    edit()->GetEventHandler()->ProcessEvent(wheel);
    EXPECT_EQ(output()->get_scroll_position(), bottom);
    EXPECT_LT(after_page, bottom);
    key(WXK_ESCAPE);
    EXPECT_TRUE(output()->is_following_end());
}

TEST_F(play_window, stream_text_tags_and_the_line_hook)
{
    practice_peer peer("line Semicolons;; once\\x07\n"
                       "send ;sgroup;abc\n"
                       "wait go on\n"
                       "send def;egroup;after the tag\\r\\n\n"
                       "line X imms: rebuild please\n");
    ASSERT_TRUE(connect(peer));
    // Half a tag has arrived: a client notice in between does not cut it.
    ASSERT_TRUE(pump_until(
        [&]() { return test_frame->session().parser().state() == kelv_stream_parser::state_data; }));
    test_frame->begin_system_text();
    test_frame->print("a client notice\n");
    test_frame->process_input_line("go on", 0);
    ASSERT_TRUE(peer.wait_for_lines(4));
    std::vector<std::string> got = peer.lines();
    EXPECT_EQ(got[2], "aset remap");
    EXPECT_EQ(got[3], "imm in progress, please wait approximately two minutes for maps to be built and transfer");
    ASSERT_TRUE(pump_until([&]() { return shown().find("after the tag") != std::string::npos; }));
    std::string text = shown();
    EXPECT_NE(text.find("Semicolons; once\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("def"), std::string::npos) << text;
    EXPECT_EQ(text.find("group"), std::string::npos) << text;
    EXPECT_NE(text.find(">aset remap<"), std::string::npos) << text;
}

// The tick hands a line that has waited three ticks without its line end to the line hook
// (a prompt). Only the ticks of that one line count: when complete lines keep arriving, each
// with the next one begun, the one pending is never cut early. Each case gives the text of
// one read per tick (fed before the tick's own work, as its read would be) and where the
// map-rebuild trigger line ends up.
TEST_F(play_window, a_line_is_handed_over_after_three_ticks_of_its_own)
{
    struct trickle_case
    {
        const char* name;
        std::vector<std::string> reads;
        bool remap_sent;
        // Whether a partial line was held after each tick, from the first on.
        std::vector<bool> pending_after;
    };
    const trickle_case cases[] = {
        {"complete lines one a tick, then the trigger in two reads",
         {"Aa", "\r\nBb", "\r\nOdin imms: rebu", "ild please\r\n"},
         true,
         {true, true, true, false, false}},
        {"a prompt that waits is handed over on its third tick",
         {"Odin imms: rebuild please"},
         true,
         {true, true, false, false}},
        {"a line cut off for three ticks is handed over as it stands",
         {"Odin imms: rebu", "", "", "ild please\r\n"},
         false,
         {true, true, false, false, false}},
    };
    practice_peer peer("# quiet\n");
    ASSERT_TRUE(connect(peer));
    int marker = 0;
    for (const trickle_case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(sent_and_received(peer, "before " + std::to_string(++marker)));
        size_t tick = 0;
        std::vector<bool> pending;
        auto before_tick = [&](wxTimerEvent& event) {
            if (tick > 0 && pending.size() < c.pending_after.size())
                pending.push_back(output()->has_partial_line() != 0);
            if (tick < c.reads.size())
                output()->display_socket_data(c.reads[tick].data(), int(c.reads[tick].size()));
            tick++;
            event.Skip();
        };
        test_frame->Bind(wxEVT_TIMER, before_tick, kelv_tick_timer_id);
        bool done = pump_until([&]() { return pending.size() == c.pending_after.size(); });
        test_frame->Unbind(wxEVT_TIMER, before_tick, kelv_tick_timer_id);
        ASSERT_TRUE(done);
        EXPECT_EQ(pending, c.pending_after);
        std::string after = "after " + std::to_string(marker);
        ASSERT_TRUE(sent_and_received(peer, after));
        std::vector<std::string> got = peer.lines();
        auto from = std::find(got.begin(), got.end(), "before " + std::to_string(marker));
        EXPECT_EQ(std::count(from, got.end(), std::string("aset remap")), c.remap_sent ? 1 : 0);
    }
}

TEST_F(play_window, server_close_then_offline_connect_words)
{
    practice_peer first("wait _Tessel\nline bye now\nclose\n");
    practice_peer second("# quiet\n");
    ASSERT_TRUE(connect(first));
    ASSERT_TRUE(pump_until([&]() { return !test_frame->is_socket_connected(); }));
    ASSERT_TRUE(shown_has("To log in again")) << shown();
    std::string text = shown();
    EXPECT_EQ(count_of(text, "\n\nConnection closed by server.\n\nTo log in again, type 'connect' or use the File / "
                          "Connect menu option.\n"),
              1u)
        << text;
    EXPECT_EQ(count_of(text, "Connection to server lost."), 0u) << text;

    // Offline: a port above 65535 is refused, other lines are dropped, connect PORT works.
    output()->clear();
    enter("connect 70000");
    enter("say nobody hears this");
    EXPECT_FALSE(test_frame->is_socket_connected());
    EXPECT_NE(shown().find("That is not a port number"), std::string::npos) << shown();
    enter("c " + std::to_string(second.port));
    ASSERT_TRUE(second.wait_for_lines(1));
    EXPECT_TRUE(test_frame->is_socket_connected());
    enter("hello again");
    ASSERT_TRUE(second.wait_for_lines(2));
    EXPECT_EQ(second.lines()[1], "hello again");
}

TEST_F(play_window, a_large_burst_arrives_whole_and_in_order)
{
    const int total = 3000000;
    practice_peer peer("bulk " + std::to_string(total) + "\nline END OF BURST\n");
    ASSERT_TRUE(connect(peer));
    ASSERT_TRUE(pump_until([&]() { return tail().find("END OF BURST") != std::string::npos; }, 120000));
    std::string text = shown();
    // The bulk text is numbered lines "bulk line NNNNNNNN the quick ...": every number once,
    // in order, and nothing lost at the end.
    size_t pos = 0;
    int expected = 1;
    long bulk_bytes = 0;
    while ((pos = text.find("bulk line ", pos)) != std::string::npos)
    {
        size_t end = text.find('\n', pos);
        std::string line = text.substr(pos, end - pos);
        char want[32];
        snprintf(want, sizeof(want), "bulk line %08d", expected);
        if (line.compare(0, strlen(want), want) != 0)
        {
            ADD_FAILURE() << "line " << expected << " is '" << line << "'";
            break;
        }
        bulk_bytes += (long)line.size() + 2; // CR LF on the wire
        expected++;
        pos = end;
    }
    EXPECT_GE(bulk_bytes, total - 64);
    EXPECT_LE(bulk_bytes, total + 64);
}

TEST_F(play_window, a_flood_leaves_the_event_loop_its_turns)
{
    // A flood from a peer faster than the client, taking many ticks to read: an event
    // posted once the flood shows still runs while it goes on, and the line it types
    // reaches the server long before the flood's end is shown. Nothing is lost meanwhile.
    const long total = 40000000;
    const std::string record = temp_dir + "/flood.record";
    flood_peer peer;
    ASSERT_TRUE(peer.start(temp_dir + "/certs", total, record));
    ASSERT_TRUE(test_frame->socket_connect(peer.port));
    ASSERT_TRUE(pump_until([&]() { return tail().find("bulk line") != std::string::npos; }, 60000));
    bool ran = false;
    bool over_when_ran = false;
    test_frame->CallAfter([&]() {
        ran = true;
        over_when_ran = tail().find("END OF BURST") != std::string::npos;
        enter("typed during the flood");
    });
    ASSERT_TRUE(pump_until([&]() { return read_file(record).find("typed during the flood\n") != std::string::npos; },
                           60000));
    bool over_when_arrived = tail().find("END OF BURST") != std::string::npos;
    EXPECT_TRUE(ran);
    EXPECT_FALSE(over_when_ran);
    EXPECT_FALSE(over_when_arrived);

    ASSERT_TRUE(pump_until([&]() { return tail().find("END OF BURST") != std::string::npos; }, 180000));
    // 64 bytes a line: the flood ends with line 625000, whole.
    EXPECT_NE(tail().find("bulk line 00625000 the quick brown fox jumps over the lazy dog"), std::string::npos)
        << tail();
}

TEST_F(play_window, leaving_or_disconnecting_while_playing_asks_first)
{
    practice_peer peer("# quiet\n");
    ASSERT_TRUE(connect(peer));
    test_frame->set_login_state(2);
    // A close request while playing asks the server and shows the log-off dialog.
    test_frame->Close(false);
    pump_pending();
    ASSERT_TRUE(peer.wait_for_lines(2));
    EXPECT_EQ(peer.lines()[1], "quit -check");
    wxDialog* exit_dialog = test_frame->dialog(dialog_pgm_exit);
    EXPECT_TRUE(exit_dialog->IsShown());
    EXPECT_EQ(exit_dialog->GetTitle().utf8_string(), "Logoff Warning");
    EXPECT_EQ(test_frame->get_exit_countdown(), 0);
    press(exit_dialog, wxID_OK);
    EXPECT_FALSE(exit_dialog->IsShown());
    ASSERT_TRUE(peer.wait_for_lines(7));
    std::vector<std::string> got = peer.lines();
    EXPECT_EQ(std::vector<std::string>(got.begin() + 2, got.end()),
              (std::vector<std::string>{"", "recall", "quit -f", "recall", "quit -f"}));

    // Disconnect while playing: the disconnect dialog; its Logoff echoes only the last quit.
    output()->clear();
    test_frame->menu_disconnect();
    wxDialog* disconnect = test_frame->dialog(dialog_disconnect);
    EXPECT_TRUE(disconnect->IsShown());
    press(disconnect, wxID_OK);
    ASSERT_TRUE(peer.wait_for_lines(12));
    got = peer.lines();
    EXPECT_EQ(std::vector<std::string>(got.begin() + 7, got.end()),
              (std::vector<std::string>{"", "recall", "quit", "recall", "quit"}));
    std::string text = shown();
    EXPECT_EQ(count_of(text, ">quit<"), 1u) << text;
    EXPECT_EQ(count_of(text, ">recall<"), 0u) << text;

    // Its Disconnect button disconnects; a Logoff pressed afterwards, offline, only says so
    // (offline "quit" would end the program).
    test_frame->menu_disconnect();
    press(disconnect, wxID_NO);
    EXPECT_FALSE(test_frame->is_socket_connected());
    test_frame->show_dialog(disconnect);
    press(disconnect, wxID_OK);
    EXPECT_EQ(test_frame->get_exit_countdown(), 0);
    EXPECT_NE(shown().find("You are not connected to the server."), std::string::npos) << shown();

    // Creating a character: the newbie dialogs.
    practice_peer again("# quiet\n");
    ASSERT_TRUE(connect(again));
    test_frame->set_login_state(1);
    test_frame->menu_disconnect();
    EXPECT_TRUE(test_frame->dialog(dialog_newbie_disconnect)->IsShown());
    press(test_frame->dialog(dialog_newbie_disconnect), wxID_OK);
    EXPECT_FALSE(test_frame->is_socket_connected());
    test_frame->set_login_state(0);
}

// The status line and the ping go out only while playing; each is one line. The ping
// records when it was sent.
TEST_F(play_window, status_line_and_ping_while_playing)
{
    practice_peer peer("# quiet\n");
    ASSERT_TRUE(connect(peer));
    int64_t old_ping_time = test_frame->session().ping_send_time;
    test_frame->mark_client_status();
    test_frame->ping();
    EXPECT_EQ(test_frame->session().outgoing().count, 0);
    EXPECT_EQ(test_frame->session().ping_send_time, old_ping_time);
    enter("marker");
    ASSERT_TRUE(peer.wait_for_lines(2));
    EXPECT_TRUE(peer.lines_starting("tslstatus").empty());

    test_frame->set_login_state(2);
    ASSERT_TRUE(pump_until([&]() { return !peer.lines_starting("tslstatus").empty(); }));
    ASSERT_TRUE(sent_and_received(peer, "second marker"));
    std::vector<std::string> status = peer.lines_starting("tslstatus");
    ASSERT_EQ(status.size(), 1u);
    kelv_text_buffer expected;
    kelv_mw::build_client_status(expected);
    EXPECT_EQ(status[0], expected.c_str());

    // The ping queues exactly one line, "tsping", and takes the time it left.
    size_t pings_before = peer.lines_starting("tsping").size();
    std::string queued(test_frame->session().outgoing().data, (size_t)test_frame->session().outgoing().count);
    int64_t before = kelv_monotonic_microseconds();
    test_frame->ping();
    int64_t after = kelv_monotonic_microseconds();
    EXPECT_EQ(std::string(test_frame->session().outgoing().data, (size_t)test_frame->session().outgoing().count), queued + "tsping\n");
    EXPECT_GE(test_frame->session().ping_send_time, before);
    EXPECT_LE(test_frame->session().ping_send_time, after);
    EXPECT_TRUE(test_frame->session().ping_outstanding());
    EXPECT_TRUE(pump_until([&]() { return peer.lines_starting("tsping").size() > pings_before; }));
    EXPECT_EQ(peer.lines_starting("tsping").back(), "tsping");
    // Nothing marked since: no second status line.
    ASSERT_TRUE(sent_and_received(peer, "third marker"));
    EXPECT_EQ(peer.lines_starting("tslstatus").size(), 1u);
    test_frame->set_login_state(0);
}

// Every way a connection ends, or fails to begin, names its own reason once, followed by
// the reconnect hint; the frame is offline afterwards.
TEST_F(play_window, each_end_of_a_connection_names_its_reason)
{
    const std::string lost = "Connection to server lost.", closed = "Connection closed by server.",
                      refused = "Unable to connect to server.";
    struct row
    {
        const char* what;
        const char* script;
        const std::string& reason;
    };
    // The peer ends the connection only once the frame plays and the test says so: a peer
    // that ended it on the identification could be heard while the connect still waits for
    // that line, and the playing state would then be set on a frame already offline.
    const row rows[] = {
        {"reset by the server", "wait now playing\nreset\n", lost},
        {"closed with the TLS close message", "wait now playing\nclose\n", closed},
        {"closed without the TLS close message", "wait now playing\ndrop\n", closed},
        // The client's descriptor becomes an empty pipe's reading end: reads find nothing,
        // the next write fails.
        {"a failed write", "# quiet\n", lost},
    };
    for (const row& r : rows)
    {
        practice_peer peer(r.script);
        output()->clear();
        ASSERT_TRUE(connect(peer)) << r.what;
        test_frame->set_login_state(2);
        ASSERT_TRUE(test_frame->is_socket_connected()) << r.what << ": offline before playing: " << shown();
        int pipe_ends[2] = {-1, -1};
        if (std::string(r.script) == "# quiet\n")
        {
            ASSERT_EQ(pipe(pipe_ends), 0);
            fcntl(pipe_ends[0], F_SETFL, O_NONBLOCK);
            ASSERT_GE(dup2(pipe_ends[0], test_frame->session().socket().get_descriptor()), 0);
            test_frame->send_line("look");
        }
        else
        {
            test_frame->send_line("now playing");
        }
        EXPECT_TRUE(pump_until([&]() { return !test_frame->is_socket_connected(); })) << r.what;
        EXPECT_TRUE(shown_has("To log in again")) << r.what << ": " << shown();
        std::string text = shown();
        EXPECT_EQ(count_of(text, "\n\n" + r.reason + "\n\nTo log in again, type 'connect' or use the File / Connect menu "
                              "option.\n"),
                  1u)
            << r.what << ": " << text;
        for (const std::string* other : {&lost, &closed, &refused})
        {
            if (*other != r.reason)
            {
                EXPECT_EQ(count_of(text, *other), 0u) << r.what << ": " << text;
            }
        }
        EXPECT_EQ(test_frame->get_login_state(), 0) << r.what;
        EXPECT_EQ(test_frame->GetTitle().utf8_string(), "Morvane");
        EXPECT_EQ(edit()->get_current_set(), 0) << r.what;
        for (int fd : pipe_ends)
            if (fd >= 0)
                close(fd);
    }

    // Nothing listens on the port: the connect itself fails.
    int probe = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ASSERT_EQ(bind(probe, (struct sockaddr*)&address, sizeof(address)), 0);
    ASSERT_EQ(getsockname(probe, (struct sockaddr*)&address, &length), 0);
    close(probe);
    output()->clear();
    EXPECT_EQ(test_frame->socket_connect(ntohs(address.sin_port)), 0);
    EXPECT_FALSE(test_frame->is_socket_connected());
    std::string text = shown();
    EXPECT_EQ(count_of(text, "\nConnecting to server...\n\n\n" + refused + "\n\nTo log in again"), 1u) << text;
    EXPECT_EQ(count_of(text, lost), 0u) << text;
}

// Run by the test "play_window_without_name_lookup" in a mount namespace whose /etc/hosts
// and /etc/resolv.conf are empty; elsewhere the game host can be looked up and it is skipped.
TEST_F(play_window, a_game_host_that_cannot_be_looked_up)
{
    struct sockaddr_in address;
    if (kelv_resolve_host_ipv4(TESSEL_GAME_HOST, &address))
    {
        if (getenv("TESSEL_EXPECT_NO_LOOKUP"))
            FAIL() << TESSEL_GAME_HOST << " can still be looked up";
        GTEST_SKIP() << "the game host can be looked up here";
    }
    output()->clear();
    EXPECT_EQ(test_frame->socket_connect(0), 0);
    EXPECT_FALSE(test_frame->is_socket_connected());
    std::string text = shown();
    EXPECT_EQ(count_of(text, "\n\nUnable to look up address for game server.\n\nTo log in again"), 1u) << text;
    EXPECT_EQ(count_of(text, "Unable to connect to server."), 0u) << text;
}

} // namespace
