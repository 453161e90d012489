// Server tags through the real stream parser into a tag table that holds the client's rows
// in the client's order, each row running the reader its owner uses ("login" and "event"
// words, "uuid" into the store, "dirs", the automap's "map" and "walkfail", the status
// tags, "window_create", "config", the vote and button tags, output routing by name).
// The stream in one read and cut into two gives the same tags, the same rows, the same
// values read and the same state after; every tag reaches exactly the row that the first
// matching name rule picks, or none.
//
// What the rows do inside the main frame and its windows (the title, switching the
// character, showing pop-ups, moving the output between displays, menus, sound) needs the
// frame and a display and is left to the window tests; here each row records what its
// reader made of the data.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "client/config/config_commands.h"
#include "client/config/config_store.h"
#include "client/session/stream_parser.h"
#include "client/session/tag_table.h"
#include "core/debug_log.h"
#include "panels/automap_data.h"
#include "panels/button_tags.h"
#include "panels/popup_definition.h"
#include "panels/status_readers.h"
#include "panels/vote_menu.h"
#include "tests/fuzz/fuzz_support.h"

namespace
{
// Runs once per process: makes a fresh temporary directory, points HOME at it, sets up the
// "Morvane" config directory under it, and removes the directory when the process exits. Later
// inputs reuse the same home.
void set_up_home()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    char pattern[] = "/tmp/tessel_tags_fuzz.XXXXXX";
    FUZZ_CHECK(mkdtemp(pattern));
    setenv("HOME", pattern, 1);
    FUZZ_CHECK(kelv_client_set_up_config_directory("Morvane") == 1);
    // The function given to atexit can capture nothing, so the path is kept in a static that the
    // lambda reads at exit.
    static std::string home = pattern;
    atexit([] {
        std::string command = "rm -rf '" + home + "'";
        if (system(command.c_str()) != 0)
            std::fputs("could not remove the fuzz home\n", stderr);
    });
}

// Stands in for the windows the config command reaches. Each option set or flash is written into
// the owning client's transcript, so log must point at it before any "config" tag arrives; the
// client's constructor does that.
struct recording_config : kelv_config_command_target
{
    std::string* log;
    void set_window_option(kelv_config_window window, int on) override
    {
        *log += " set" + std::to_string(int(window)) + "=" + std::to_string(on);
    }
    void flash_window(kelv_config_window window) override { *log += " flash" + std::to_string(int(window)); }
};

// The automap's random choice is pinned to 1 so that two runs of one stream make the same choices
// and their transcripts can be compared.
struct quiet_automap : kelv_automap_state
{
    int random_0_to_3() override { return 1; }
};

// Each value is preceded by a space; for example {3, -1} with n 2 gives " 3 -1", and n 0 gives an
// empty string.
std::string numbers(const int* v, int n)
{
    std::string out;
    for (int i = 0; i < n; i++)
        out += " " + std::to_string(v[i]);
    return out;
}

// The client's rows, in the order the client compares them, with their rules.
struct row_spec
{
    int order;
    const char* name;
    kelv_tag_rule rule;
};
// expected_row walks this array front to back and returns the first rule that takes a name, and
// the client adds its rows in the same order. The array is static, so the references the row
// callbacks hold stay valid.
const row_spec client_rows[] = {
    {kelv_tag_order_login, "login", kelv_tag_exact},
    {kelv_tag_order_map, "map", kelv_tag_exact},
    {kelv_tag_order_walkfail, "walkfail", kelv_tag_exact},
    {kelv_tag_order_dirs, "dirs", kelv_tag_exact},
    {kelv_tag_order_areaname, "areaname", kelv_tag_exact},
    {kelv_tag_order_combat, "combat", kelv_tag_exact},
    {kelv_tag_order_ncombat, "ncombat", kelv_tag_exact},
    {kelv_tag_order_uuid, "uuid", kelv_tag_exact},
    {kelv_tag_order_enemyhp, "enemyhp", kelv_tag_exact},
    {kelv_tag_order_group, "group", kelv_tag_exact},
    {kelv_tag_order_xpp, "xpp", kelv_tag_exact},
    {kelv_tag_order_event, "event", kelv_tag_exact},
    {kelv_tag_order_hp, "hp", kelv_tag_exact},
    {kelv_tag_order_sound, "sound", kelv_tag_exact},
    {kelv_tag_order_bclear, "bclear", kelv_tag_exact},
    {kelv_tag_order_window_create, "window_create", kelv_tag_exact},
    {kelv_tag_order_append, "append", kelv_tag_exact},
    {kelv_tag_order_unappend, "unappend", kelv_tag_exact},
    {kelv_tag_order_chdiv, "chdiv", kelv_tag_exact},
    {kelv_tag_order_chudiv, "chudiv", kelv_tag_exact},
    {kelv_tag_order_divert, "divert", kelv_tag_exact},
    {kelv_tag_order_undivert, "undivert", kelv_tag_exact},
    {kelv_tag_order_config, "config", kelv_tag_exact},
    {kelv_tag_order_skystate, "skystate", kelv_tag_exact},
    {kelv_tag_order_icons, "icons", kelv_tag_exact},
    {kelv_tag_order_votemenu, "votemenu", kelv_tag_prefix},
    {kelv_tag_order_fkey_button, "bf", kelv_tag_fkey_number},
    {kelv_tag_order_hint_button, "b", kelv_tag_hint_number},
};

// "b" or "bf" and then digits worth at least 1 (read up to the first other character,
// too many for an int being none).
bool button_name(const char* name, const char* prefix)
{
    const size_t n = strlen(prefix);
    if (strncmp(name, prefix, n) != 0)
        return false;
    long long value = 0;
    // Only the digits right after the prefix count, and the first other character ends them.
    // "b7abc" reads 7 and matches, while "bf3" against prefix "b" reads no digits.
    for (const char* p = name + n; *p >= '0' && *p <= '9'; p++)
    {
        value = value * 10 + (*p - '0');
        // The check runs after each digit, so the value is caught before it can grow past what a
        // long long holds. "b2147483648" is refused.
        if (value > 2147483647LL)
            return false;
    }
    // A value of 0, or no digits at all as in "b" or "b0", is not a button name.
    return value >= 1;
}

// The row a name must reach: the first in the client's order whose rule takes it.
const char* expected_row(const char* name)
{
    // Models the table's matching independently of it, so that the row the table picks can be
    // checked against this one.
    for (const row_spec& r : client_rows)
    {
        bool match = false;
        switch (r.rule)
        {
        case kelv_tag_exact: match = strcmp(name, r.name) == 0; break;
        // The prefix rule takes "votemenu" followed by anything, including nothing.
        case kelv_tag_prefix: match = strncmp(name, r.name, strlen(r.name)) == 0; break;
        case kelv_tag_fkey_number: match = button_name(name, "bf"); break;
        case kelv_tag_hint_number: match = button_name(name, "b"); break;
        }
        if (match)
            return r.name;
    }
    return nullptr;
}

// One client: its table, the state its rows keep, and a transcript of what they did.
struct client : kelv_stream_sink
{
    kelv_tag_table table;
    quiet_automap automap;
    recording_config config;
    std::string log;
    std::string text;
    int login_state = 0;
    int divert_to_channel = 0;
    std::string output = "main";
    // The name of the row that ran for the current tag. It is reset before each dispatch and stays
    // null when no row takes the tag.
    const char* ran = nullptr;

    client()
    {
        config.log = &log;
        for (const row_spec& r : client_rows)
            table.add(r.order, r.name, r.rule, [this, &r](const char* name, const char* data, int length) {
                // If a second row ran for the same tag, ran would already be set here.
                FUZZ_CHECK(ran == nullptr); // one row per tag
                ran = r.name;
                // The data may hold a NUL before its stated length, so only an upper bound on the
                // string length is checked.
                FUZZ_CHECK(int(strlen(data)) <= length);
                run_row(r.name, name, data);
            });
    }

    // The branch is chosen by the row's own name. The tag's name is still passed in, because the
    // vote and button readers take their slot or button number from it.
    void run_row(const std::string& row, const char* name, const char* data)
    {
        log += "\n" + row + ":";
        if (row == "login")
        {
            std::string first = data;
            // Only the first line is kept, cut to 5999 characters. An empty first line is recorded
            // as a login to the same character.
            first = first.substr(0, first.find('\n')).substr(0, 5999);
            log += first.empty() ? "(same character)" : first;
            login_state = 2;
        }
        else if (row == "map")
        {
            automap.receive_map(data, int(strlen(data)));
            log += " queued " + std::to_string(automap.queued_count());
        }
        else if (row == "walkfail")
        {
            automap.walk_failed(data);
            log += " " + std::to_string(automap.slide_x) + "," + std::to_string(automap.slide_y);
        }
        else if (row == "dirs")
        {
            kelv_dirs_data dirs;
            int found = kelv_parse_dirs(data, dirs);
            if (found == 1)
                automap.set_exits(dirs.mask);
            log += numbers(&found, 1) + numbers(&dirs.enable, 1) + numbers(&dirs.mask, 1);
        }
        else if (row == "uuid")
        {
            if (*data)
            {
                int taken = set_uuid(data);
                log += std::to_string(taken) + " " + client_uuid;
            }
        }
        else if (row == "enemyhp" || row == "ncombat")
        {
            kelv_enemyhp_data enemy;
            // "ncombat" runs the enemy reader on empty data, so it logs whatever that reader makes
            // of no enemy.
            kelv_read_enemyhp_data(row == "ncombat" ? "" : data, enemy);
            // The reader can leave the name null, which is logged as nothing.
            log += numbers(&enemy.kind, 1) + numbers(&enemy.percent, 1) + " " + (enemy.name ? enemy.name : "");
        }
        else if (row == "hp")
        {
            int v[6] = {0};
            // Only the n values the reader reports are logged, however many of the six slots it
            // touched.
            int n = kelv_read_hp_data(data, v);
            log += numbers(v, n);
        }
        else if (row == "xpp")
        {
            int v[8];
            kelv_read_xpp_data(data, v);
            log += numbers(v, 8);
        }
        else if (row == "group")
        {
            const char* line = data;
            // Reads one member per line through the reader's next pointer. The loop stops at a
            // null or empty next, and after 100 lines.
            for (int lines = 0; line && *line && lines < 100; lines++)
            {
                kelv_group_line member;
                const char* next = nullptr;
                int bad = 0;
                int got = kelv_read_group_line(line, member, &next, &bad);
                // The six values are logged only when the reader took the line.
                log += " [" + std::to_string(got) + numbers(member.values, got ? 6 : 0) + " " + member.name.c_str() +
                       "]";
                line = next;
            }
        }
        else if (row == "skystate")
        {
            kelv_skystate_data sky;
            int r = kelv_read_skystate_data(data, sky);
            log += numbers(&r, 1);
            // The terrain, minute and clock are logged only when the reader returns 0.
            if (r == 0)
                log += numbers(&sky.terrain, 1) + numbers(&sky.minute, 1) + " " + sky.clock.c_str();
        }
        else if (row == "icons")
        {
            int on[5];
            kelv_read_icons(data, on);
            log += numbers(on, 5);
        }
        else if (row == "event")
        {
            // Any other event word leaves login_state as it was, and the state is logged in either
            // case.
            if (strcmp(data, "newcreate") == 0)
                login_state = 1;
            else if (strcmp(data, "logoff") == 0)
                login_state = 3;
            log += std::to_string(login_state);
        }
        else if (row == "window_create")
        {
            kelv_popup_definition popup;
            if (kelv_parse_popup_definition(data, popup))
            {
                log += std::string(popup.name) + "|" + popup.title + "|" + std::to_string(popup.cols) + "x" +
                       std::to_string(popup.rows) + "|" + popup.command;
                // A definition the parser accepts has a non-empty name and a size from 1 to 500 in
                // each direction.
                FUZZ_CHECK(popup.name[0] && popup.cols >= 1 && popup.cols <= 500 && popup.rows >= 1 &&
                           popup.rows <= 500);
            }
        }
        else if (row == "config")
            kelv_config_cmd_process(data, config);
        else if (row == "votemenu")
            log += std::to_string(setup_vote_menu(name + 8, data));
        else if (row == "bf")
        {
            kelv_fkey_tag fkey;
            kelv_read_fkey_tag(name, data, fkey);
            log += std::to_string(int(fkey.action)) + " " + std::to_string(fkey.number) + " " + fkey.caption;
        }
        else if (row == "b")
        {
            kelv_hint_tag hint;
            kelv_read_hint_tag(name, data, hint);
            log += std::to_string(int(hint.action)) + " " + std::to_string(hint.number) + " " + hint.label + "|" +
                   hint.command;
        }
        else if (row == "chdiv")
            divert_to_channel = 1;
        else if (row == "chudiv")
            divert_to_channel = 0;
        else if (row == "divert" || row == "append")
            output = data;
        else if (row == "undivert" || row == "unappend")
            output = "main";
        else
            log += data;
    }

    // Plain text is only appended, so a stream cut at any point must give the same concatenation.
    void display_socket_data(const char* t, int len) override
    {
        FUZZ_CHECK(len > 0);
        text.append(t, size_t(len));
    }
    // Null data is handed to the rows as an empty string. After dispatch, the row that ran must be
    // the expected one, by pointer or by name, with both null meaning that no row took the tag.
    void process_tagged_data(const char* name, const char* data, int length) override
    {
        ran = nullptr;
        table.dispatch(name, data ? data : "", length);
        const char* expected = expected_row(name);
        FUZZ_CHECK(ran == expected || (ran && expected && strcmp(ran, expected) == 0));
        // The tag's name and length are logged after its row's entry, so the transcript also
        // records the order of tags.
        log += "\n=" + std::string(name) + " " + std::to_string(length);
    }
    void ring_bell() override { log += "\nbell"; }
    void set_password_input_mode() override { log += "\npassword"; }
    void set_normal_input_mode() override { log += "\nnormal"; }

    // Everything a run leaves behind that two runs must agree on: the transcript, the plain text,
    // the login, channel and output state, the automap's queue, exits and slide, the uuid, and
    // each vote slot that holds an address.
    std::string state() const
    {
        std::string out = log + "\ntext:" + text + "\nlogin " + std::to_string(login_state) + " channel " +
                          std::to_string(divert_to_channel) + " output " + output + "\nmap " +
                          std::to_string(automap.queued_count()) + " " + std::to_string(automap.exits) + " " +
                          std::to_string(automap.slide_x) + "," + std::to_string(automap.slide_y) + "\nuuid " +
                          client_uuid;
        for (int i = 0; i < vote_menu_slot_count; i++)
            if (vote_menu_slots[i].url)
                out += "\nslot " + std::to_string(i) + " " + vote_menu_slots[i].name + "|" + vote_menu_slots[i].url;
        return out;
    }
};

// The store and client_uuid outlive a run, so each run starts from the same emptied store and the
// same uuid.
void reset_store()
{
    TConfig::forget_all();
    std::strcpy(client_uuid, "start");
}

// The cuts must ascend and be no greater than the stream's size. Each piece is fed in turn and the
// rest goes last, possibly empty. With a 10-byte stream and cut 4, the parser sees bytes 0 to 3
// and then 4 to 9.
std::string run(const std::string& stream, const std::vector<size_t>& cuts)
{
    reset_store();
    // A new client and parser for every run, so no partial tag carries from one run into the next.
    std::unique_ptr<client> c(new client());
    std::unique_ptr<kelv_stream_parser> parser(new kelv_stream_parser(c.get()));
    size_t from = 0;
    for (size_t cut : cuts)
    {
        parser->process(stream.data() + from, int(cut - from));
        from = cut;
    }
    parser->process(stream.data() + from, int(stream.size() - from));
    return c->state();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kelv_debug_level = 0;
    set_up_home();
    FuzzedDataProvider in(data, size);
    // The first two bytes choose the cut, and the remaining bytes are the server stream.
    size_t split = in.ConsumeIntegral<uint16_t>();
    const std::string stream = in.ConsumeRemainingBytesAsString();
    // The remainder keeps the cut between 0 and the size. For example, 500 with a 9-byte stream
    // gives 500 % 10 = 0. A cut at either end makes one of the pieces empty.
    split = stream.empty() ? 0 : split % (stream.size() + 1);

    const std::string whole = run(stream, {});
    FUZZ_CHECK(run(stream, {split}) == whole);
    // Short streams are also tried cut at every inner position, so a tag split anywhere is
    // covered.
    if (stream.size() <= 40)
        for (size_t cut = 1; cut < stream.size(); cut++)
            FUZZ_CHECK(run(stream, {cut}) == whole);
    return 0;
}
