// The game session without a window: a recording view in place of the main frame, and a
// real TLS peer on loopback where a connection is needed.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <openssl/ssl.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "client/config/config_store.h"
#include "client/session/game_session.h"
#include "core/debug_log.h"
#include "core/site_settings.h"
#include "core/threads.h"
#include "net/tls_context.h"
#include "tests/client/flood_peer.h"
#include "tests/client/fresh_home.h"
#include "tests/client/practice_server_process.h"

namespace
{

// A display that keeps what reached it, and the routing steps it was asked for.
struct recording_display : kelv_session_display
{
    std::string text;
    std::vector<std::string> steps;
    void show_stream_text(const char* t, int len) override { text.append(t, len); }
    void show_notice_text(const char* t) override { text += t; }
    void set_notice_colour(int a, int c) override { steps.push_back("colour " + std::to_string(a) + " " + std::to_string(c)); }
    void use_plain_colours() override { steps.push_back("plain"); }
    void show_added_text() override { steps.push_back("show"); }
    void begin_diverted_text() override { steps.push_back("divert"); text.clear(); }
    void end_diverted_text() override { steps.push_back("undivert"); }
    void end_appended_text() override { steps.push_back("unappend"); }
    void colour_flash(const char* arguments) override { steps.push_back(std::string("flash ") + arguments); }
    void forget_escape_state() override { steps.push_back("forget"); }
};

// The frame's part, recorded: what the session reported, in order.
struct recording_view : kelv_session_view
{
    recording_display main;
    std::map<std::string, recording_display> popups;
    std::vector<std::string> events;
    std::string title = "Morvane";
    std::string channel;
    int channel_takes = 1;
    std::string later;

    kelv_session_display& main_display() override { return main; }
    kelv_session_display* find_display(const char* name) override
    {
        auto found = popups.find(name);
        return found == popups.end() ? nullptr : &found->second;
    }
    int channel_text(const char* t, int len) override
    {
        channel.append(t, len);
        return channel_takes;
    }
    void begin_notice() override { main.text += "\n"; }
    void notice_later(const char* t) override { later += t; }
    void set_title(const char* t) override { title = t; }
    void connecting() override { events.push_back("connecting"); }
    void connected() override { events.push_back("connected"); }
    void logged_in(const char* name) override { events.push_back(std::string("logged in ") + name); }
    void disconnected() override { events.push_back("disconnected"); }
    void ping_measured(int ms) override { events.push_back("ping " + std::to_string(ms >= 0 && ms < 60000)); }
    void stream_batch_begin() override { events.push_back("begin"); }
    void stream_batch_end() override { events.push_back("end"); }
    void ring_bell() override { events.push_back("bell"); }
    void set_password_input_mode() override { events.push_back("password"); }
    void set_normal_input_mode() override { events.push_back("normal"); }
    // The main loop's watch of the socket, when offered: the descriptor a report is owed
    // for (-1: none), and how often one was asked for.
    bool watch_offered = false;
    int watched = -1;
    int watches = 0;
    int watch_socket(int descriptor) override
    {
        if (!watch_offered)
            return 0;
        watched = descriptor;
        watches++;
        return 1;
    }
    void unwatch_socket() override { watched = -1; }

    int count(const std::string& event) const
    {
        int n = 0;
        for (const auto& e : events)
            n += e == event;
        return n;
    }
};

std::string home;
std::string certs;

class game_session : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (!home.empty())
            return;
        home = make_fresh_home("game_session");
        ASSERT_FALSE(home.empty());
        certs = home + "/certs";
        std::string make_ca = "bash " + std::string(TESSEL_SOURCE_DIR) + "/tests/tools/make_test_ca.sh " + certs;
        ASSERT_EQ(system((make_ca + " > /dev/null 2>&1").c_str()), 0);
        setenv("SSL_CERT_FILE", (certs + "/ca.pem").c_str(), 1);
        kelv_debug_level = 3;
        kelv_client_set_debug_logfile_name((home + "/log.txt").c_str());
        ASSERT_EQ(kelv_ssl_startup(), 1);
        load_system_config();
        TConfig::SetSystemAudio(0);
    }

    void feed(const std::string& bytes) { session.process_data(bytes.data(), int(bytes.size())); }

    // The log written since the test began.
    std::string log_since()
    {
        std::ifstream in(home + "/log.txt");
        std::stringstream all;
        all << in.rdbuf();
        std::string text = all.str();
        return text.size() > log_start ? text.substr(log_start) : "";
    }
    void SetUp() override
    {
        std::ifstream in(home + "/log.txt");
        std::stringstream all;
        all << in.rdbuf();
        log_start = all.str().size();
    }

    size_t log_start = 0;
    recording_view view;
    kelv_game_session session{view};
};

// A TLS peer in a child process: after the client's identification line it sends
// script, then closes cleanly when close_after is set; it records every line it gets.
struct script_peer
{
    pid_t pid = -1;
    int port = 0;
    ~script_peer()
    {
        if (pid > 0)
        {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    bool start(const std::string& script, bool close_after, const std::string& record)
    {
        int listener = loopback_listener(port);
        if (listener < 0)
            return false;
        pid = fork();
        if (pid < 0)
            return false;
        if (pid > 0)
        {
            ::close(listener);
            return true;
        }
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        int connection = -1;
        SSL* ssl = accept_tls_peer(listener, certs, connection);
        FILE* out = fopen(record.c_str(), "w");
        std::string received;
        char buffer[4096];
        bool sent = false;
        for (;;)
        {
            int n = SSL_read(ssl, buffer, sizeof buffer);
            if (n <= 0)
                break;
            received.append(buffer, n);
            size_t end;
            while ((end = received.find('\n')) != std::string::npos)
            {
                fprintf(out, "%s\n", received.substr(0, end).c_str());
                fflush(out);
                received.erase(0, end + 1);
                if (!sent)
                {
                    sent = true;
                    SSL_write(ssl, script.data(), int(script.size()));
                    if (close_after)
                    {
                        SSL_shutdown(ssl);
                        ::close(connection);
                        _exit(0);
                    }
                }
            }
        }
        _exit(0);
    }
};

std::string read_file(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// Services the session like the frame's tick until the condition holds (at most ten
// seconds of ticks).
template <class F> bool tick_until(kelv_game_session& session, F done, long budget_us = kelv_tick_read_budget_us)
{
    for (int i = 0; i < 1000; i++)
    {
        session.service(budget_us);
        if (done())
            return true;
        usleep(10000);
    }
    return false;
}

// The main loop with its watch, as the frame runs it: waits up to a tick for the watched
// descriptor, reports it once when it is readable, hung up or in error, then services the
// session (the watch outranks the tick, so its report comes first). Without a watch asked for it is the plain tick.
void main_loop_turn(kelv_game_session& session, recording_view& view, long budget_us = kelv_tick_read_budget_us)
{
    if (view.watched >= 0)
    {
        pollfd p = {view.watched, POLLIN, 0};
        if (poll(&p, 1, 10) > 0)
        {
            view.watched = -1;
            session.socket_input_reported();
        }
    }
    else
        usleep(10000);
    session.service(budget_us);
}

template <class F>
bool loop_until(kelv_game_session& session, recording_view& view, F done, long budget_us = kelv_tick_read_budget_us)
{
    for (int i = 0; i < 1000; i++)
    {
        main_loop_turn(session, view, budget_us);
        if (done())
            return true;
    }
    return false;
}

TEST_F(game_session, OutgoingTextIsRefusedWhenItDoesNotFit)
{
    EXPECT_EQ(session.append_outgoing(std::string(kelv_outgoing_capacity, 'x').c_str()), 1);
    EXPECT_EQ(session.append_outgoing("y"), 0);
    EXPECT_EQ(session.outgoing().count, kelv_outgoing_capacity);
    // A line that does not fit is refused whole, and said so on the next tick.
    session.send_line("look");
    EXPECT_EQ(session.outgoing().count, kelv_outgoing_capacity);
    EXPECT_EQ(view.later, "\nThe server is not taking input fast enough: a command was not sent.\n");
}

TEST_F(game_session, LoginWithAndWithoutAName)
{
    feed(";slogin;Tester\nrest;elogin;");
    EXPECT_EQ(view.title, "Morvane - Player Tester");
    EXPECT_EQ(session.login_state(), 2);
    EXPECT_EQ(session.character_name(), "Tester");
    EXPECT_EQ(view.count("logged in Tester"), 1);
    EXPECT_NE(session.login_time(), 0);

    // Without a name the title stays, and the login still counts.
    view.title = "unchanged";
    feed(";sevent;logoff;eevent;");
    EXPECT_EQ(session.login_state(), 3);
    feed(";tlogin;");
    EXPECT_EQ(view.title, "unchanged");
    EXPECT_EQ(session.login_state(), 2);
    EXPECT_EQ(view.count("logged in "), 1);
    feed(";sevent;newcreate;eevent;");
    EXPECT_EQ(session.login_state(), 1);
}

TEST_F(game_session, PingAndPong)
{
    // Offline or not yet playing: no ping.
    EXPECT_EQ(session.ping(), 0);
    EXPECT_EQ(session.outgoing().count, 0);
    feed(";sevent;tspong;eevent;");
    EXPECT_EQ(view.count("ping 1"), 0) << "a pong with no ping out measures nothing";
    EXPECT_NE(log_since().find("tspong with no ping outstanding"), std::string::npos);

    feed(";slogin;Tester;elogin;");
    EXPECT_EQ(session.ping(), 0);
    EXPECT_EQ(std::string(session.outgoing().data, session.outgoing().count), "tsping\n");
    EXPECT_EQ(session.ping_outstanding(), 1);
    feed(";sevent;tspong;eevent;");
    EXPECT_EQ(session.ping_outstanding(), 0);
    EXPECT_EQ(view.count("ping 1"), 1);
    EXPECT_GE(session.last_ping(), 0);
    // A second pong for the same ping counts for nothing.
    feed(";sevent;tspong;eevent;");
    EXPECT_EQ(view.count("ping 1"), 1);
    // A ping a minute old is measured as a minute.
    session.ping();
    session.ping_send_time -= 120LL * 1000000;
    feed(";sevent;tspong;eevent;");
    EXPECT_EQ(session.last_ping(), 60000);
    // Every fifth ping asks for the voting reminder.
    session.ping();
    session.ping();
    EXPECT_EQ(session.ping(), 1);
    EXPECT_EQ(session.ping(), 0);
}

TEST_F(game_session, DivertAndAppendToNamedDisplays)
{
    recording_display& help = view.popups["help"];
    recording_display& who = view.popups["who"];
    feed("before;sdivert;help;edivert;Help text;tundivert;after");
    EXPECT_EQ(help.text, "Help text");
    EXPECT_EQ(help.steps, (std::vector<std::string>{"divert", "undivert"}));
    EXPECT_EQ(view.main.text, "beforeafter");

    // A second divert or append ends the first; an unappend after a divert undiverts.
    feed(";sappend;help;eappend;more;sdivert;who;edivert;Who;tunappend;main");
    EXPECT_EQ(help.text, "Help textmore");
    EXPECT_EQ(help.steps.back(), "unappend");
    EXPECT_EQ(who.text, "Who");
    EXPECT_EQ(who.steps, (std::vector<std::string>{"divert", "undivert"}));
    EXPECT_EQ(&session.current_display(), &view.main);
    EXPECT_EQ(view.main.text, "beforeaftermain");

    // No display by that name: a notice, and the text stays in the main display.
    feed(";sdivert;nosuch;edivert;x");
    EXPECT_NE(view.main.text.find("Sorry, no popup window by that name has been defined.\n"), std::string::npos);
    EXPECT_EQ(view.main.text.back(), 'x');
    EXPECT_EQ(&session.current_display(), &view.main);

    // The colour flash goes to the display text goes to.
    feed(";sappend;help;eappend;;sevent;colorflash 000000 404040 10 000000 10;eevent;;tunappend;");
    EXPECT_NE(std::find(help.steps.begin(), help.steps.end(), "flash 000000 404040 10 000000 10"), help.steps.end());

    // Pop-up displays taken down (the program closing) leave no route to them.
    feed(";sdivert;who;edivert;");
    session.forget_displays();
    view.main.text.clear();
    feed("after the close");
    EXPECT_EQ(view.main.text, "after the close");
    EXPECT_EQ(&session.current_display(), &view.main);

    // The end of the connection takes the routing back to the main display.
    feed(";sdivert;who;edivert;;schdiv;gossip;echdiv;");
    session.disconnect("gone");
    EXPECT_EQ(&session.current_display(), &view.main);
    EXPECT_EQ(session.channel_diverted(), 0);
}

TEST_F(game_session, ChannelDiversion)
{
    TConfig::SetChannelWindowEnable(1);
    TConfig::SetChannelWindowDupe(0);
    feed(";schdiv;gossip;echdiv;Bob gossips hi\r\n;tchudiv;plain\r\n");
    EXPECT_EQ(view.channel, "Bob gossips hi\r\n");
    EXPECT_EQ(view.main.text, "plain\r\n");

    // Duplicated, switched off, or taken by no window: the main display shows it too.
    const struct
    {
        int enable, dupe, takes;
    } cases[] = {{1, 1, 1}, {0, 0, 1}, {1, 0, 0}};
    for (const auto& c : cases)
    {
        TConfig::SetChannelWindowEnable(c.enable);
        TConfig::SetChannelWindowDupe(c.dupe);
        view.channel_takes = c.takes;
        view.main.text.clear();
        feed(";schdiv;gossip;echdiv;twice;tchudiv;");
        EXPECT_EQ(view.main.text, "twice") << c.enable << c.dupe << c.takes;
    }
    TConfig::SetChannelWindowEnable(0);
}

TEST_F(game_session, DirsAndUuidRows)
{
    feed(";sdirs;sideways;edirs;;sdirs;on 12;edirs;");
    std::string log = log_since();
    EXPECT_NE(log.find("bad dirs string 'sideways'"), std::string::npos);
    EXPECT_NE(log.find("bad exit mask in dirs string 'on 12'"), std::string::npos);

    feed(";suuid;0123456789abcdef0123456789abcdef;euuid;");
    EXPECT_STREQ(client_uuid, "0123456789abcdef0123456789abcdef");
    feed(";suuid;ab\ncd;euuid;");
    EXPECT_STREQ(client_uuid, "0123456789abcdef0123456789abcdef");
    EXPECT_NE(log_since().find("refused client id"), std::string::npos);
}

// A disconnect asked from inside a tag handler waits for the read to return: nothing more
// of that read reaches the view, and the next read starts clean.
TEST_F(game_session, ADisconnectFromATagHandlerEndsThePassOverThatRead)
{
    const struct
    {
        const char* label;
        std::string input;
        std::string text;
    } cases[] = {
        {"text and tags behind", "before;tbye;after;shp;1 2;ehp;", "before"},
        {"with data, a tag half read", ";sbye;x;ebye;more;sma", ""},
        {"bell and telnet behind", ";tbye;\a\xff\xfe\x01", ""},
    };
    for (const auto& c : cases)
    {
        recording_view v;
        kelv_game_session s(v);
        s.tag_table().add(kelv_tag_order_login, "bye", kelv_tag_exact, [&](const char*, const char*, int) {
            s.disconnect("Disconnecting.");
            EXPECT_EQ(v.count("disconnected"), 0) << "never inside the handler";
        });
        s.process_data(c.input.data(), int(c.input.size()));
        EXPECT_EQ(v.main.text.compare(0, c.text.size(), c.text), 0) << c.label;
        EXPECT_EQ(v.main.text.find("after"), std::string::npos) << c.label;
        EXPECT_EQ(v.main.text.find("more"), std::string::npos) << c.label;
        EXPECT_NE(v.main.text.find("Disconnecting."), std::string::npos) << c.label;
        EXPECT_EQ(v.count("bell"), 0) << c.label;
        EXPECT_EQ(v.count("password"), 0) << c.label;
        // Torn down once, after the batch ended.
        EXPECT_EQ(v.count("disconnected"), 1) << c.label;
        EXPECT_EQ(v.events.back(), "disconnected") << c.label;
        EXPECT_EQ(s.parser().state(), kelv_stream_parser::state_text) << c.label;
        // The next read is parsed from plain text.
        v.main.text.clear();
        s.process_data("next;", 5);
        EXPECT_EQ(v.main.text, "next") << c.label;
    }
}

// A line run by a window's handler: its disconnect waits for the handler to return.
TEST_F(game_session, ADisconnectFromADispatchWaitsForItsEnd)
{
    session.begin_dispatch();
    session.disconnect("first");
    session.disconnect("second");
    EXPECT_EQ(view.count("disconnected"), 0);
    EXPECT_EQ(session.end_dispatch(), 1);
    session.carry_out_teardown();
    EXPECT_EQ(view.count("disconnected"), 1);
    EXPECT_NE(view.main.text.find("first"), std::string::npos);
    EXPECT_EQ(view.main.text.find("second"), std::string::npos);
    EXPECT_EQ(session.teardown_owed(), 0);
}

TEST_F(game_session, TheFailureRowsOfAConnection)
{
    // Nobody listens on the port.
    int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in address;
    memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(probe, (struct sockaddr*)&address, sizeof address), 0);
    ASSERT_EQ(getsockname(probe, (struct sockaddr*)&address, &length), 0);
    int closed_port = ntohs(address.sin_port);
    ::close(probe);
    EXPECT_EQ(session.connect(closed_port), 0);
    EXPECT_NE(view.main.text.find("Connecting to server...\n"), std::string::npos);
    EXPECT_NE(view.main.text.find("Unable to connect to server."), std::string::npos);
    EXPECT_NE(view.main.text.find("To log in again, type 'connect' or use the File / Connect menu option.\n"),
              std::string::npos);
    EXPECT_EQ(view.events, (std::vector<std::string>{"connecting", "disconnected"}));
    EXPECT_EQ(view.title, "Morvane");

    // The server ends the connection cleanly after what it had to say.
    script_peer peer;
    std::string record = home + "/closing.record";
    ASSERT_TRUE(peer.start(";slogin;Tester;elogin;Goodbye.\r\n", true, record));
    view.main.text.clear();
    view.events.clear();
    ASSERT_EQ(session.connect(peer.port), 1);
    EXPECT_EQ(view.events, (std::vector<std::string>{"connecting", "connected"}));
    ASSERT_TRUE(tick_until(session, [this]() { return view.count("disconnected") > 0; }));
    EXPECT_EQ(view.count("logged in Tester"), 1);
    EXPECT_NE(view.main.text.find("Goodbye.\r\n"), std::string::npos);
    EXPECT_NE(view.main.text.find("Connection closed by server."), std::string::npos);
    EXPECT_EQ(view.title, "Morvane");
    EXPECT_EQ(session.login_state(), 0);
    EXPECT_EQ(session.is_connected(), 0);
    // Reported once.
    for (int i = 0; i < 5; i++)
        session.service(kelv_tick_read_budget_us);
    EXPECT_EQ(view.count("disconnected"), 1);
    std::string lines = read_file(record);
    EXPECT_EQ(lines.compare(0, 8, "_Tessel "), 0) << lines;
    EXPECT_NE(lines.find(" 1.096-gtk-rc4\n"), std::string::npos) << lines;
}

// A server whose certificate is refused: the player sees the one message of a failed
// connect whatever the reason, and the log says which reason it was.
TEST_F(game_session, ARefusedCertificateNamesItsReasonInTheLogOnly)
{
    struct
    {
        const char* cert;
        const char* reason;
    } cases[] = {
        {"otherhost", "hostname mismatch (verify error 62)."},
        {"unknownissuer", "unable to get local issuer certificate (verify error 20)."},
        {"expired", "certificate has expired (verify error 10)."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.cert);
        SetUp();
        std::string record = home + "/refused-" + c.cert + ".record";
        practice_server_process peer(TESSEL_SOURCE_DIR, home, record, {"--cert", c.cert});
        ASSERT_GT(peer.port, 0);
        view.main.text.clear();
        view.events.clear();
        EXPECT_EQ(session.connect(peer.port), 0);
        EXPECT_EQ(view.main.text, "\n\nConnecting to server...\n\n\nUnable to connect to server.\n\nTo log in again, "
                                  "type 'connect' or use the File / Connect menu option.\n\n");
        EXPECT_EQ(view.events, (std::vector<std::string>{"connecting", "disconnected"}));
        std::string log = log_since();
        EXPECT_NE(log.find(std::string("Server certificate refused for '") + TESSEL_GAME_HOST + "': " + c.reason),
                  std::string::npos)
            << log;
        for (const auto& other : cases)
        {
            if (other.reason != c.reason)
            {
                EXPECT_EQ(log.find(other.reason), std::string::npos) << log;
            }
        }
        EXPECT_TRUE(peer.received_lines().empty());
    }
}

// A close asked from inside a read (a handler) closes once the read has returned, with no
// notice, and the rest of the read is dropped.
TEST_F(game_session, ACloseFromInsideAReadWaitsForTheRead)
{
    session.tag_table().add(kelv_tag_order_login, "shut", kelv_tag_exact,
                            [this](const char*, const char*, int) {
                                session.close();
                                EXPECT_EQ(session.is_connected(), 1) << "never inside the read";
                            });
    script_peer peer;
    ASSERT_TRUE(peer.start("first\r\n;tshut;never shown\r\n", false, home + "/shut.record"));
    ASSERT_EQ(session.connect(peer.port), 1);
    ASSERT_TRUE(tick_until(session, [this]() { return session.is_connected() == 0; }));
    EXPECT_NE(view.main.text.find("first\r\n"), std::string::npos);
    EXPECT_EQ(view.main.text.find("never shown"), std::string::npos);
    EXPECT_EQ(view.count("disconnected"), 0) << "a close prints nothing";
    EXPECT_EQ(session.teardown_owed(), 0);
}

// A burst of junk in one read writes its warning once and holds the rest as a count; the
// count goes out on a tick once the warning's second is over, with no later read to carry
// it (after a single burst it would otherwise never be written).
TEST_F(game_session, ABurstsWarningCountGoesOutOnATickAfterItsSecond)
{
    kelv_flush_repeated_warnings(true);
    SetUp();
    feed(";x;x;x");
    const std::string warning = "Warning in kelv_mw::process_socket_data(), semicolon found?";
    ASSERT_NE(log_since().find(warning + "\n"), std::string::npos);
    ASSERT_EQ(log_since().find("more times"), std::string::npos);
    const long long start = kelv_monotonic_useconds();
    ASSERT_TRUE(tick_until(session, [&]() { return log_since().find("more times") != std::string::npos; }));
    EXPECT_GE(kelv_monotonic_useconds() - start, 900000) << "not before its second is over";
    EXPECT_NE(log_since().find(warning + " (2 more times)\n"), std::string::npos) << log_since();
}

// With the main loop's watch, a tick reads only after the watch reported the socket: text
// sent after an idle spell is read by the tick that finds it waiting, the server's close
// is noticed while idle, and the watch goes with each connection and comes back with the
// next.
TEST_F(game_session, AWatchedSocketIsReadAfterItsReport)
{
    view.watch_offered = true;
    std::string script = home + "/watched.script";
    {
        std::ofstream out(script);
        out << "wait _Tessel\nline first words\nwait go on\nline after the idle spell\nwait bye\nclose\n";
    }
    for (int round = 0; round < 2; round++)
    {
        SCOPED_TRACE(round);
        practice_server_process peer(TESSEL_SOURCE_DIR, home, home + "/watched.record", {"--script", script});
        ASSERT_GT(peer.port, 0);
        view.main.text.clear();
        int watches_before = view.watches;
        ASSERT_EQ(session.connect(peer.port), 1);
        ASSERT_TRUE(loop_until(session, view, [&]() {
            return view.main.text.find("first words\r\n") != std::string::npos && view.watched >= 0;
        }));
        EXPECT_GT(view.watches, watches_before) << "each connection is watched";

        // An idle spell: no report, no read.
        int reads_before = view.count("begin");
        for (int i = 0; i < 30; i++)
            main_loop_turn(session, view);
        EXPECT_EQ(view.count("begin"), reads_before);

        // The answer waits in the socket when the next turn of the main loop comes: its
        // watch reports before the tick, and that tick reads it.
        session.send_line("go on");
        session.service(kelv_tick_read_budget_us);
        pollfd p = {view.watched, POLLIN, 0};
        ASSERT_EQ(poll(&p, 1, 10000), 1);
        main_loop_turn(session, view);
        EXPECT_NE(view.main.text.find("after the idle spell\r\n"), std::string::npos) << view.main.text;

        // The server closes while nothing else comes.
        session.send_line("bye");
        ASSERT_TRUE(loop_until(session, view, [&]() { return session.is_connected() == 0; }));
        EXPECT_NE(view.main.text.find("Connection closed by server."), std::string::npos) << view.main.text;
        EXPECT_EQ(view.watched, -1) << "the watch goes with the connection";
    }
}

// A flood is read in pieces: a read stops at its budget with input left over, and the
// pieces together are the whole flood, in order, with typed lines still leaving. With the
// main loop's watch, the pieces after the first report need none of their own: the watch
// is asked for again only once a read has drained the socket, and the flood's end arrives
// with nothing new to report.
class game_session_flood : public game_session, public testing::WithParamInterface<bool>
{
};

TEST_P(game_session_flood, AFloodIsReadWithinItsBudget)
{
    view.watch_offered = GetParam();
    const long total = 4 * 1000 * 1000;
    std::string record = home + "/flood.record";
    flood_peer peer;
    ASSERT_TRUE(peer.start(certs, total, record));
    ASSERT_EQ(session.connect(peer.port), 1);
    int left_over = 0;
    int reads = 0;
    // A budget of nothing still reads once.
    ASSERT_TRUE(loop_until(session, view, [&]() {
        reads++;
        if (view.main.text.find("END OF BURST") != std::string::npos)
            return true;
        if (reads == 50)
            session.send_line("typed meanwhile");
        int left = session.read_input(0);
        left_over += left == 1;
        return false;
    }, 0));
    if (GetParam())
    {
        EXPECT_GT(view.watches, 0);
    }
    EXPECT_GT(left_over, 0);
    EXPECT_EQ(view.count("disconnected"), 0);
    // Every line, in order.
    const std::string& text = view.main.text;
    size_t at = 0;
    long lines = 0;
    while ((at = text.find("bulk line ", at)) != std::string::npos)
    {
        char expected[32];
        snprintf(expected, sizeof expected, "bulk line %08ld", ++lines);
        ASSERT_EQ(text.compare(at, strlen(expected), expected), 0) << lines;
        at += 10;
    }
    EXPECT_EQ(lines, (total + 63) / 64);
    ASSERT_TRUE(loop_until(session, view,
                           [&]() { return read_file(record).find("typed meanwhile\n") != std::string::npos; }));
}

INSTANTIATE_TEST_SUITE_P(WatchedOrAsked, game_session_flood, testing::Bool());

} // namespace
