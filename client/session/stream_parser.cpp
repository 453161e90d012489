/*
 * Splits each read from the game server into text for the sink, telnet echo commands and
 * semicolon-framed tags. It runs a state machine whose state, names and tag data persist between
 * calls, so a tag or telnet command cut by a read boundary resumes with the next read. A tag
 * arrives as ";s" name ";" data ";e" name ";" and a bare tag as ";t" name ";". Text is gathered in
 * a local chunk and handed to display_socket_data before any telnet command or tag is acted on,
 * and again at the end of each call. reset puts the machine back to text and drops any half-read
 * tag.
 */
#include "client/session/stream_parser.h"

#include "core/debug_log.h"

#include <cstring>

namespace {

// Telnet's IAC, WILL, WONT, DO and DONT command bytes and the ECHO option number; only ECHO
// negotiations are acted upon.
const unsigned char iac = 255;
const unsigned char will = 251;
const unsigned char wont = 252;
const unsigned char do_ = 253;
const unsigned char dont = 254;
const unsigned char echo_option = 1;

// Junk from the server can hold any number of these: each is written once a second at
// most, with a count of the rest.
kelv_repeated_warning double_start_warning("Warning in kelv_mw::process_socket_data(), double start tags?");
kelv_repeated_warning double_end_warning("Warning in kelv_mw::process_socket_data(), double end tags?");
kelv_repeated_warning lone_end_warning("Warning in kelv_mw::process_socket_data(), end tag without start tag.");
kelv_repeated_warning semicolon_warning("Warning in kelv_mw::process_socket_data(), semicolon found?");
kelv_repeated_warning long_name_warning("Warning in kelv_mw::process_socket_data(), tag name too long?");
kelv_repeated_warning mismatch_warning("Warning kelv_mw::process_socket_data(), tse tag does not match tss tag.");
kelv_repeated_warning long_data_warning(
    "Warning in kelv_mw::process_socket_data(), tagged data was too long, discarding.");

// The && short-circuits: at debug level 1 or below, occur() is never called, so nothing is counted
// either.
bool warn(kelv_repeated_warning& warning)
{
    return kelv_debug_level > 1 && warning.occur();
}

} // namespace

// The sink is not owned and must outlive the parser, since every process call writes to it.
kelv_stream_parser::kelv_stream_parser(kelv_stream_sink* s)
    : sink(s), current_state(state_text), telnet_command(0), length(0)
{
    start_name[0] = 0;
    end_name[0] = 0;
    tag_data[0] = 0;
}

// tag_data and telnet_command are left as they are; each is set again before it is next read.
void kelv_stream_parser::reset()
{
    current_state = state_text;
    start_name[0] = 0;
    end_name[0] = 0;
    length = 0;
}

// chunk needs room for count+1 bytes for the terminator; process's buffer has chunk_size+1, and
// count never passes chunk_size.
void kelv_stream_parser::flush(char* chunk, int& count)
{
    if (count > 0) {
        chunk[count] = 0;
        sink->display_socket_data(chunk, count);
        count = 0;
    }
}

void kelv_stream_parser::process(const char* data, int len)
{
    // One extra byte for the NUL that flush writes after a full chunk.
    char chunk[chunk_size + 1];
    int count = 0;
    // The whole read goes to the log once at most, however many stray semicolons it holds.
    bool read_logged = false;
    for (int i = 0; i < len; i++) {
        unsigned char c = (unsigned char)data[i];
        switch (current_state) {
        case state_text:
            // The IAC byte itself is never shown; gathered text goes out first so it comes before
            // whatever the command triggers.
            if (c == iac) {
                flush(chunk, count);
                current_state = state_iac;
            } else if (c == 7) {
                // The bell is rung at once, so it reaches the sink before text still waiting in
                // the chunk.
                sink->ring_bell();
            } else if (c == ';') {
                flush(chunk, count);
                // The semicolon is held back until the next byte shows whether it opens a tag,
                // even when that byte comes in the next read.
                current_state = state_semicolon;
            } else {
                chunk[count++] = char(c);
                if (count >= chunk_size)
                    flush(chunk, count);
            }
            break;

        case state_iac:
            // Any other byte after IAC is dropped together with the IAC, and plain text resumes.
            if (c == will || c == wont || c == do_ || c == dont) {
                telnet_command = c;
                current_state = state_iac_option;
            } else {
                current_state = state_text;
            }
            break;

        case state_iac_option:
            // Options other than ECHO are swallowed. DONT ECHO sends a line break before switching
            // to password input, DO ECHO switches back, and WILL or WONT ECHO do nothing.
            if (c == echo_option) {
                flush(chunk, count);
                if (telnet_command == dont) {
                    sink->display_socket_data("\n", 1);
                    sink->set_password_input_mode();
                } else if (telnet_command == do_) {
                    sink->set_normal_input_mode();
                }
            }
            current_state = state_text;
            break;

        case state_semicolon:
            // Two semicolons in a row become one literal semicolon in the text.
            if (c == ';') {
                chunk[count++] = ';';
                if (count >= chunk_size)
                    flush(chunk, count);
                current_state = state_text;
            } else if (c == 's' || c == 't') {
                if (start_name[0] && warn(double_start_warning))
                    kelv_client_debug_printf(
                        "Warning in kelv_mw::process_socket_data(), double start tags?  Previous was '%s'.\n",
                        start_name);
                // 's' and 't' both start a new tag and drop the names of any unfinished one; 's'
                // expects data after its name, while 't' names a bare tag with no data.
                length = 0;
                start_name[0] = 0;
                end_name[0] = 0;
                current_state = (c == 's') ? state_start_name : state_bare_name;
            } else if (c == 'e') {
                if (end_name[0] && warn(double_end_warning))
                    kelv_client_debug_printf(
                        "Warning in kelv_mw::process_socket_data(), double end tags?  Previous was '%s'.\n", end_name);
                if (!start_name[0] && warn(lone_end_warning))
                    kelv_client_debug_printf(
                        "Warning in kelv_mw::process_socket_data(), end tag '%s' without start tag.\n", end_name);
                // Only end_name is cleared; start_name is kept so the end name can be compared
                // with it.
                length = 0;
                end_name[0] = 0;
                current_state = state_end_name;
            } else {
                if (warn(semicolon_warning)) {
                    kelv_client_debug_printf("Warning in kelv_mw::process_socket_data(), semicolon found?\n");
                    if (!read_logged) {
                        // At most the first 5999 bytes of the read are logged.
                        int shown = len < 5999 ? len : 5999;
                        kelv_client_debug_printf("Current string data ->%.*s<-\n", shown, data);
                        read_logged = true;
                    }
                }
                // Room for both bytes: flush first when the chunk is nearly full.
                if (count + 2 > chunk_size)
                    flush(chunk, count);
                // An unknown byte after a semicolon is kept as text, so ";x" reaches the display
                // unchanged.
                chunk[count++] = ';';
                chunk[count++] = char(c);
                current_state = state_text;
            }
            break;

        case state_start_name:
            if (c == ';') {
                start_name[length] = 0;
                length = 0;
                current_state = state_data;
            } else {
                // A name of up to max_name characters fits. At 64 characters the terminator takes
                // the array's last byte, the tag is abandoned, and the rest of it is read as
                // ordinary text.
                start_name[length++] = char(c);
                if (length >= max_name + 1) {
                    start_name[length] = 0;
                    if (warn(long_name_warning))
                        kelv_client_debug_printf("Warning in kelv_mw::process_socket_data(), tss tag '%s' too long?\n",
                                                 start_name);
                    length = 0;
                    start_name[0] = 0;
                    current_state = state_text;
                }
            }
            break;

        case state_end_name:
            if (c == ';') {
                end_name[length] = 0;
                // A mismatched end tag is only logged; in either case both names are cleared and
                // text resumes.
                if (strcmp(end_name, start_name) != 0 && warn(mismatch_warning))
                    kelv_client_debug_printf(
                        "Warning kelv_mw::process_socket_data(), tse tag '%s' does not match tss tag '%s'.\n",
                        end_name, start_name);
                length = 0;
                start_name[0] = 0;
                end_name[0] = 0;
                current_state = state_text;
            } else {
                end_name[length++] = char(c);
                if (length >= max_name + 1) {
                    end_name[length] = 0;
                    if (warn(long_name_warning))
                        kelv_client_debug_printf("Warning in kelv_mw::process_socket_data(), tse tag '%s' too long?\n",
                                                 end_name);
                    length = 0;
                    end_name[0] = 0;
                    current_state = state_text;
                }
            }
            break;

        case state_data:
            if (c == ';') {
                // length never passes max_data here, so the NUL fits in tag_data's max_data+1
                // bytes.
                tag_data[length] = 0;
                // Text before the tag reaches its window before the tag is handled.
                flush(chunk, count);
                // The end tag follows; set first, so that a reset by the handler holds.
                current_state = state_semicolon;
                // The handler gets pointers into the parser's own arrays, which are overwritten
                // once parsing continues.
                sink->process_tagged_data(start_name, tag_data, length);
            } else if (c == 13) {
                // carriage returns inside tag data are dropped
            } else if (length >= max_data) {
                // Data of exactly max_data bytes is still kept; the next byte that is neither a
                // semicolon nor a carriage return abandons it, and its handler is never called.
                if (warn(long_data_warning))
                    kelv_client_debug_printf(
                        "Warning in kelv_mw::process_socket_data(), tagged data was too long, discarding.\n");
                // The rest of the data is protocol, not game text: drop it up to its
                // end and then expect the end tag as usual.
                tag_data[0] = 0;
                length = 0;
                current_state = state_discard_data;
            } else {
                tag_data[length++] = char(c);
            }
            break;

        case state_discard_data:
            // Bytes are dropped until the semicolon that opens the end tag.
            if (c == ';')
                current_state = state_semicolon;
            break;

        case state_bare_name:
            if (c == ';') {
                // A bare tag is dispatched at once with empty data, and no end tag is expected.
                start_name[length] = 0;
                flush(chunk, count);
                sink->process_tagged_data(start_name, "", 0);
                length = 0;
                start_name[0] = 0;
                current_state = state_text;
            } else {
                start_name[length++] = char(c);
                if (length >= max_name + 1) {
                    start_name[length] = 0;
                    if (warn(long_name_warning))
                        kelv_client_debug_printf("Warning in kelv_mw::process_socket_data(), tst tag '%s' too long?\n",
                                                 start_name);
                    length = 0;
                    start_name[0] = 0;
                    current_state = state_text;
                }
            }
            break;

        default:
            break;
        }
    }
    // What is left in the chunk goes out now; a held-back semicolon or a half-read tag or telnet
    // command stays in the state for the next read.
    flush(chunk, count);
    // The counts of warnings held back in an earlier second go out now, not only with
    // the next stray item.
    kelv_flush_repeated_warnings();
}
