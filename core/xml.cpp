// Reader and writer for the XML dialect of the configuration files.
#include "core/xml.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/debug_log.h"
#include "core/text_buffer.h"

namespace
{

// Formats one message for the category log; texts quoted from files are cut so that the
// message stays within the buffer.
void xml_log(unsigned mask, const char* format, ...) __attribute__((format(printf, 2, 3)));

// vsnprintf cuts the message at 2599 characters; the callers' %.999s and %.200s limits keep quoted
// texts well inside that.
void xml_log(unsigned mask, const char* format, ...)
{
    char text[2600];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    debug_flag_log(text, mask, module_xml);
}

// Copies at most size-1 bytes and always terminates dest, so a long text is cut rather than
// overrunning; a 1200-character block copied into a 1000-byte name keeps its first 999 characters.
void copy_cut(char* dest, int size, const char* src)
{
    if (!dest || size <= 0)
        return;
    size_t n = strlen(src);
    if (n > (size_t)(size - 1))
        n = size - 1;
    memcpy(dest, src, n);
    dest[n] = 0;
}

// A numeric character reference at s ("&#233;" or "&#xE9;"); stores the byte and the
// length of the reference.  Only bytes 1..255 can stand in our 8-bit text.
int numeric_reference(const char* s, int* byte, int* length)
{
    // Anything not starting with "&#" is left for compact_string to report as an unknown
    // reference.
    if (s[0] != '&' || s[1] != '#')
        return 0;
    int i = 2;
    int base = 10;
    if (s[i] == 'x' || s[i] == 'X')
    {
        base = 16;
        i++;
    }
    int start = i;
    long value = 0;
    for (;; i++)
    {
        // For "&#xE9;" the loop takes E (14) and 9, giving 14*16+9 = 233, and stops at the ';'
        // with i = 5, so the reference is 6 characters long.
        int d = base == 16 ? hex_digit_value((unsigned char)s[i]) : (s[i] >= '0' && s[i] <= '9' ? s[i] - '0' : -1);
        if (d < 0)
            break;
        value = value * base + d;
        // Checked after each digit, so a long run of digits is refused before value can overflow.
        if (value > 255)
            return 0;
    }
    // Refuses a reference with no digits, no closing ';' or value 0; a decoded zero byte would end
    // the C string early.
    if (i == start || s[i] != ';' || value < 1)
        return 0;
    *byte = (int)value;
    *length = i + 1;
    return 1;
}

// Deletes each entry of a linked tag stack and leaves *head NULL; both the reader and the writer
// destructors use it.
void free_stack(kelv_xml_stack_entry** head)
{
    while (*head)
    {
        kelv_xml_stack_entry* e = *head;
        *head = e->next;
        delete e;
    }
}

const char xml_declaration[] = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n";

}  // namespace

// Mirrors the '?' branch of xml_escape_byte, so the stored value is known without writing. NUL and
// bytes 32..255 pass unchanged.
unsigned char xml_stored_byte(unsigned char c)
{
    return c > 0 && c < 32 && c != '\t' && c != '\n' && c != '\r' ? '?' : c;
}

// The returned count excludes the terminator that every branch also stores; the longest output,
// "&#255;", needs 7 bytes with it.
int xml_escape_byte(unsigned char c, char* out)
{
    switch (c)
    {
    case '<':
        memcpy(out, "&lt;", 5);
        return 4;
    case '>':
        memcpy(out, "&gt;", 5);
        return 4;
    case '&':
        memcpy(out, "&amp;", 6);
        return 5;
    default:
        break;
    }
    // TAB, LF, CR and bytes 127..255 go out as references because read_block rejects any raw byte
    // outside 32..126.
    if (c == '\t' || c == '\n' || c == '\r' || c >= 127)
        return snprintf(out, 8, "&#%d;", c);
    if (c < 32)
    {
        // XML 1.0 has no way at all to carry these control bytes.
        out[0] = '?';
        out[1] = 0;
        return 1;
    }
    out[0] = (char)c;
    out[1] = 0;
    return 1;
}

// ---------------------------------------------------------------------------------------
// Reader

kelv_xml_reader::kelv_xml_reader() : stack(nullptr), stack_depth(0), problems(0), last_end(0), last_cut(0)
{
}

// Frees any tags still open, for example when the caller stops reading midway.
kelv_xml_reader::~kelv_xml_reader()
{
    free_stack(&stack);
    stack_depth = 0;
}

// Every logged problem is counted, so problem_count() can tell a clean read from one that
// recovered.
void kelv_xml_reader::problem(const char* text, unsigned mask)
{
    problems++;
    debug_flag_log(text, mask, module_xml);
}

int kelv_xml_reader::push_tag(const char* block)
{
    // The limit is checked before allocating, so a refused document adds no entry.
    if (stack_depth >= kelv_xml_max_depth)
    {
        problem("Warning in kelv_xml_reader::push_tag(), elements nested deeper than 64 levels, document refused.",
                log_malformed);
        // Nothing after this point is read as XML: the rest of the input is passed over,
        // so that every reader of the document finds its end.
        while (read_byte() >= 0)
        {
        }
        // Marks the input as ended, so end_of_input() reports it and read_tag gives no second
        // end-of-input warning.
        last_end = -1;
        return 0;
    }
    kelv_xml_stack_entry* e = new kelv_xml_stack_entry;
    // Names longer than 999 characters are cut here.
    copy_cut(e->name, sizeof(e->name), block);
    e->empty = 0;
    // "<name/>" opens and closes an element at once; keep the bare name so that the
    // caller's name compares work, and remember that no closing tag will come.
    size_t n = strlen(e->name);
    if (n > 0 && e->name[n - 1] == '/')
    {
        e->empty = 1;
        e->name[--n] = 0;
        // Also drops blanks before the slash, so "br /" is stored as "br".
        while (n > 0 && e->name[n - 1] == ' ')
            e->name[--n] = 0;
    }
    e->next = stack;
    stack = e;
    stack_depth++;
    return 1;
}

void kelv_xml_reader::drop_head()
{
    if (!stack)
        return;
    kelv_xml_stack_entry* e = stack;
    stack = e->next;
    stack_depth--;
    delete e;
}

// Decodes in place: each reference is longer than the byte it yields, so out never passes in. For
// example "a&amp;b" becomes "a&b".
int kelv_xml_reader::compact_string(char* s)
{
    if (!s)
        return 0;
    int clean = 1;
    char* out = s;
    const char* in = s;
    while (*in)
    {
        if (*in != '&')
        {
            *out++ = *in++;
            continue;
        }
        int byte = 0;
        int length = 0;
        if (strncmp(in, "&lt;", 4) == 0)
        {
            *out++ = '<';
            in += 4;
        }
        else if (strncmp(in, "&gt;", 4) == 0)
        {
            *out++ = '>';
            in += 4;
        }
        else if (strncmp(in, "&amp;", 5) == 0)
        {
            *out++ = '&';
            in += 5;
        }
        else if (numeric_reference(in, &byte, &length))
        {
            *out++ = (char)byte;
            in += length;
        }
        else
        {
            // Only the first unknown '&' in a string is logged and counted; the '&' is kept as a
            // literal byte and the rest is still decoded.
            if (clean)
                problem("Warning in kelv_xml_reader::compact_string(), unknown '&' conversion found?", log_malformed);
            clean = 0;
            *out++ = *in++;
        }
    }
    *out = 0;
    return clean;
}

// Reads raw bytes up to the next '<' or '>' (or through "-->" for a comment inside a tag), checks
// them, decodes references and copies the result, cut to size-1, into dest. in_tag affects only
// comment handling and which bracket is logged as stray.
int kelv_xml_reader::read_block(char* dest, int size, int in_tag)
{
    if (!dest)
    {
        problem("Error in kelv_xml_reader::read_block(), NULL dest?", log_error);
        return 0;
    }
    if (size <= 0)
    {
        problem("Error in kelv_xml_reader::read_block(), dest is too small?", log_error);
        return 0;
    }
    // Keep enough raw bytes that the decoded text can still fill the destination: a
    // reference stands for one byte in up to seven characters.
    size_t keep = (size_t)(size - 1) * 8 + 16;
    // For a tag block of size 1001, up to 8016 raw bytes are kept. The rest of an overlong block
    // is still read but not stored, so the stream still stops at the bracket.
    std::string raw;
    int bad = 0;
    int c;
    int comment_dashes = 0;
    int comment_length = 0;  // bytes after the opening "!--"
    // Reset for each block; read_data saves it before finish_element reads the closing tag.
    last_cut = 0;
    for (;;)
    {
        c = read_byte();
        if (c < 0)
        {
            // On EOF whatever was gathered is still copied to dest, undecoded.
            last_end = -1;
            copy_cut(dest, size, raw.c_str());
            problem("Warning in kelv_xml_reader::read_block(), file corruption - got EOF before trailing bracket.",
                    log_malformed);
            return 0;
        }
        // A comment runs to "-->" whatever it holds.
        if (in_tag && raw.size() >= 3 && raw.compare(0, 3, "!--") == 0)
        {
            // comment_dashes counts the '-' bytes just read, so for "<!-- x -->" the final '>'
            // follows two dashes and ends the comment; a '<' or '>' earlier inside it does not.
            if (c == '>' && comment_dashes >= 2 && comment_length >= 2)
                break;
            comment_dashes = c == '-' ? comment_dashes + 1 : 0;
            comment_length++;
            // Comment bytes are not checked; those outside 32..126 are stored as '?', so a comment
            // never gets the block rejected.
            if (raw.size() < keep)
                raw.push_back(c >= 32 && c <= 126 ? (char)c : '?');
            continue;
        }
        if (c == '<' || c == '>')
            break;
        // Counted rather than stopping at once, so the whole bad block is consumed and the next
        // read starts at a bracket.
        if (c < 32 || c > 126)
            bad++;
        // NUL is stored as '?' so it cannot end the string early; the block is rejected anyway
        // through bad.
        if (raw.size() < keep)
            raw.push_back(c ? (char)c : '?');
        else
            last_cut = 1;
    }
    // Remembered so that seek_open_bracket does not skip the next tag when this block ended at
    // that tag's '<'.
    last_end = c;
    // A tag should end at '>' and text at '<'; the other bracket also ends the block, but is
    // logged.
    if (in_tag && c == '<')
        problem("Warning in kelv_xml_reader::read_block(), got second open bracket?", log_malformed);
    if (!in_tag && c == '>')
        problem("Warning in kelv_xml_reader::read_block(), got second closing bracket?", log_malformed);
    // This check comes before decoding, so "&#233;" passes while a raw byte 233 is refused.
    if (bad)
    {
        copy_cut(dest, size, raw.c_str());
        xml_log(log_malformed, "Warning in kelv_xml_reader::read_block(), %d byte(s) outside 32..126 in '%.999s', rejected.",
                bad, dest);
        problems++;
        return 0;
    }
    // The cut test runs after decoding, on the decoded length: for size 100, a 150-character text
    // that decodes to 90 characters is not cut.
    compact_string(&raw[0]);
    if (strlen(raw.c_str()) > (size_t)(size - 1))
        last_cut = 1;
    copy_cut(dest, size, raw.c_str());
    // A cut comment is not reported, since nothing reads its text.
    if (last_cut && comment_length == 0)
    {
        xml_log(log_malformed, "Warning in kelv_xml_reader::read_block(), block too long, cut to %d characters: '%.200s...'.",
                size - 1, dest);
        problems++;
    }
    return 1;
}

// Moves to just after the next '<'.  A block that already ended at a '<' leaves the
// reader there, so nothing is skipped twice.
int kelv_xml_reader::seek_open_bracket(int warn)
{
    if (last_end == '<')
    {
        last_end = 0;
        return 1;
    }
    for (;;)
    {
        int c = read_byte();
        if (c < 0)
        {
            last_end = -1;
            return 0;
        }
        if (c == '<')
        {
            last_end = 0;
            return 1;
        }
        // Only skip_chunk asks for this warning; read_tag and read_cdata pass over a stray '>'
        // silently.
        if (c == '>' && warn)
            problem("Warning in kelv_xml_reader::skip_chunk(), got closing bracket?", log_malformed);
    }
}

// Used while skipping, so a stray '>' between tags is reported.
int kelv_xml_reader::skip_chunk()
{
    return seek_open_bracket(1);
}

// Takes a closing block such as "/name"; a block without the slash is logged and compared as it
// stands. The head is dropped even on a mismatch, so the depth follows the closing tags read. Only
// a matching name returns 1.
int kelv_xml_reader::pop_stack_entry(const char* closing)
{
    const char* name = closing ? closing : "";
    if (name[0] != '/')
    {
        xml_log(log_malformed, "Warning in kelv_xml_reader::pop_stack_entry() - got bad closing tag '%.999s'?", name);
        problems++;
    }
    else
        name++;
    if (!stack)
    {
        xml_log(log_malformed, "Warning in kelv_xml_reader::pop_stack_entry() - closing tag '%.999s' without an open tag.",
                name);
        problems++;
        return 0;
    }
    int ok = strcmp(stack->name, name) == 0;
    if (!ok)
    {
        xml_log(log_malformed,
                "Warning in kelv_xml_reader::pop_stack_entry() - popped tag '%.999s' did not match expected tag '%.999s'.",
                name, stack->name);
        problems++;
    }
    drop_head();
    return ok;
}

int kelv_xml_reader::read_tag(char* dest, int size)
{
    if (!dest)
    {
        problem("Error in kelv_xml_reader::read_tag(), NULL dest?", log_error);
        return 0;
    }
    if (size <= 0)
    {
        problem("Error in kelv_xml_reader::read_tag(), dest is too small?", log_error);
        return 0;
    }
    dest[0] = 0;
    // Inside an element written as "<name/>" there is nothing more: its end comes now.
    if (stack && stack->empty)
    {
        // Built as "/name", so the caller sees the same result as after a real closing tag, and no
        // byte is read.
        std::string closing = std::string("/") + stack->name;
        copy_cut(dest, size, closing.c_str());
        drop_head();
        return 0;
    }
    char block[kelv_xml_max_tag + 1];  // a '/' and a whole name
    for (;;)
    {
        // Remembers whether the end was already met, so end of input inside an element is logged
        // only the first time.
        int was_at_end = last_end < 0;
        if (!seek_open_bracket(0))
        {
            if (stack && !was_at_end)
            {
                xml_log(log_malformed, "Warning in kelv_xml_reader::read_tag(), end of input inside element '%.999s'.",
                        stack->name);
                problems++;
            }
            return 0;
        }
        int ok = read_block(block, sizeof(block), 1);
        // dest gets the block even when it is rejected or is a closing tag, so the caller can see
        // what was read.
        copy_cut(dest, size, block);
        if (!ok)
            return 0;
        // Comments, declarations and processing instructions carry nothing we read.
        if (block[0] == '!' || block[0] == '?')
            continue;
        if (block[0] == '/')
        {
            // 0 is returned after the pop, whether or not the name matched.
            pop_stack_entry(block);
            return 0;
        }
        if (!push_tag(block))
            return 0;
        // The stacked name is returned rather than the block, so "<x/>" gives "x".
        copy_cut(dest, size, stack->name);
        return 1;
    }
}

// Skips until the element that was opened at depth element_depth is closed.
int kelv_xml_reader::skip_to_depth(int element_depth)
{
    char block[kelv_xml_max_tag + 1];  // a '/' and a whole name
    // For an element opened at depth 2, "<a>" goes to depth 3, "</a>" back to 2, and the element's
    // own closing tag to 1, which ends the loop.
    while (stack_depth >= element_depth)
    {
        if (!skip_chunk())
        {
            problem("Warning in kelv_xml_reader::skip_data() - unable to read chunk?", log_malformed);
            return 0;
        }
        if (!read_block(block, sizeof(block), 1))
        {
            problem("Warning in kelv_xml_reader::skip_data() - unable to read block?", log_malformed);
            return 0;
        }
        if (block[0] == '!' || block[0] == '?')
            continue;
        if (block[0] == '/')
        {
            // A closing tag with nothing open ends the skip without a pop.
            if (!stack)
                return 1;
            pop_stack_entry(block);
            continue;
        }
        if (!push_tag(block))
            return 0;
        // A self-closing child gets no closing tag, so it is dropped at once to keep stack_depth
        // in step.
        if (stack->empty)
            drop_head();
    }
    return 1;
}

int kelv_xml_reader::skip_data()
{
    if (!stack)
    {
        problem("Error in kelv_xml_reader::skip_data() - you must read at least the opening tag before skipping data.",
                log_error);
        return 0;
    }
    // Nothing follows "<x/>", so the element is dropped without reading.
    if (stack->empty)
    {
        drop_head();
        return 1;
    }
    // Skips to the close of the element now on top, at the current depth.
    return skip_to_depth(stack_depth);
}

// After an element's text: reads its closing tag.  An element that holds elements
// instead of text is skipped whole, so the caller's walk goes on at the next sibling.
int kelv_xml_reader::finish_element(int element_depth)
{
    char block[kelv_xml_max_tag + 1];  // a '/' and a whole name
    for (;;)
    {
        if (!skip_chunk())
        {
            problem("Warning in kelv_xml_reader::read_data(), end of input before the closing tag.", log_malformed);
            return 0;
        }
        if (!read_block(block, sizeof(block), 1))
            return 0;
        if (block[0] == '!' || block[0] == '?')
            continue;
        if (block[0] == '/')
        {
            // pop_stack_entry checks the name; a mismatch is logged but still counts as finished.
            pop_stack_entry(block);
            return 1;
        }
        xml_log(log_malformed, "Warning in kelv_xml_reader::read_data(), element '%.999s' holds other elements, skipped.",
                stack ? stack->name : "");
        problems++;
        // The child just read is pushed so that skip_to_depth counts it, and the skip then runs
        // through this element's own closing tag.
        if (!push_tag(block))
            return 0;
        if (stack->empty)
            drop_head();
        skip_to_depth(element_depth);
        // 0 because the element gave no text.
        return 0;
    }
}

int kelv_xml_reader::read_data(char* dest, int size)
{
    if (!dest)
    {
        problem("Error in kelv_xml_reader::read_data(char[]), NULL dest?", log_error);
        return 0;
    }
    if (size <= 0)
    {
        problem("Error in kelv_xml_reader::read_data(char[]), dest is too small?", log_error);
        return 0;
    }
    dest[0] = 0;
    if (!stack)
    {
        problem("Error in kelv_xml_reader::read_data(char[]), no open element to read.", log_error);
        return 0;
    }
    if (stack->empty)
    {
        drop_head();
        return 1;
    }
    // Taken before reading, so finish_element can skip back out to this element.
    int element_depth = stack_depth;
    int ok = read_block(dest, size, 0);
    // With the input ended there is no closing tag to look for.
    if (last_end < 0)
        return 0;
    int cut = last_cut;
    // A rejected text still has its closing tag consumed.
    int closed = finish_element(element_depth);
    // finish_element's block reads reset last_cut; restoring it lets read_data(int) see whether
    // the text itself was cut.
    last_cut = cut;
    return ok && closed;
}

int kelv_xml_reader::read_data(int* dest)
{
    if (!dest)
    {
        problem("Error in kelv_xml_reader::read_data(int), NULL dest?", log_error);
        return 0;
    }
    char text[100];
    // 99 characters suffice for any int; a longer text is cut and then refused below through
    // last_cut.
    if (!read_data(text, sizeof(text)))
        return 0;
    int value = 0;
    if (last_cut || !parse_int_strict(text, &value))
    {
        xml_log(log_malformed, "Warning in kelv_xml_reader::read_data(int) - got non-number'%s'.", text);
        problems++;
        return 0;
    }
    *dest = value;
    return 1;
}

int kelv_xml_reader::read_cdata(char* dest, int size)
{
    if (!dest)
    {
        problem("Error in kelv_xml_reader::read_cdata(), NULL dest?", log_error);
        return 0;
    }
    if (size <= 0)
    {
        problem("Error in kelv_xml_reader::read_cdata(), dest is too small?", log_error);
        return 0;
    }
    // Expects the element open and "<![CDATA[" next; the header is matched byte by byte, case
    // included.
    if (!seek_open_bracket(0))
        return 0;
    static const char header[] = "![CDATA[";
    for (int i = 0; header[i]; i++)
    {
        int c = read_byte();
        if (c != header[i])
        {
            if (c < 0)
                last_end = -1;
            problem("Warning in kelv_xml_reader::read_cdata(), did not get ![CDATA[ header.", log_malformed);
            return 0;
        }
    }
    // Decodes pairs of hex digits into bytes, e.g. "e9" to 233, ignoring anything else, such as
    // the writer's line breaks and the "]]" before '>'. A lone last digit is dropped.
    int count = 0;
    int high = -1;
    for (;;)
    {
        // Stops once size bytes are stored, without reading further.
        if (count >= size)
            break;
        int c = read_byte();
        if (c < 0)
        {
            last_end = -1;
            return 0;
        }
        if (c == '<' || c == '>')
        {
            last_end = c;
            break;
        }
        int v = hex_digit_value(c);
        if (v < 0)
            continue;
        if (high < 0)
            high = v;
        else
        {
            dest[count++] = (char)(high * 16 + v);
            high = -1;
        }
    }
    // Skips the rest of the element through its closing tag.
    if (!skip_data())
        return 0;
    return count;
}

// Accepts leading blanks, "<?xml" in any case, then only version and encoding pairs in any order,
// each a key, '=' and a quoted value whose content is not checked. It stops at the line end or
// "?>". The writer's own declaration passes.
int kelv_xml_reader::check_xml_header_string(const char* line)
{
    static const char prefix[] = "Warning in kelv_xml_reader::check_xml_header_string(), ";
    // Logs under the connection mask and returns 0, so each failing branch is a single return.
    auto fail = [](const char* what) {
        xml_log(log_connection, "%s%s", prefix, what);
        return 0;
    };
    if (!line)
        return fail("missing opening '<?xml' tag.");
    const char* p = line;
    while (*p == ' ' || *p == '\t')
        p++;
    // Requires the end of the line or a blank after "<?xml", so "<?xmlx" fails.
    if (strncasecmp(p, "<?xml", 5) != 0 || (p[5] && p[5] != ' ' && p[5] != '\t'))
        return fail("missing opening '<?xml' tag.");
    p += 5;
    int got_version = 0;
    int got_encoding = 0;
    for (;;)
    {
        while (*p == ' ' || *p == '\t')
            p++;
        if (!*p || *p == '\r' || *p == '\n' || strncmp(p, "?>", 2) == 0)
            break;
        const char* key;
        if (strncmp(p, "version", 7) == 0)
        {
            key = "version";
            p += 7;
            got_version = 1;
        }
        else if (strncmp(p, "encoding", 8) == 0)
        {
            key = "encoding";
            p += 8;
            got_encoding = 1;
        }
        else
            return fail("unknown tag found.");
        char what[80];
        while (*p == ' ' || *p == '\t')
            p++;
        if (*p != '=')
        {
            snprintf(what, sizeof(what), "'%s' tag found, but no %s.", key, key);
            return fail(what);
        }
        p++;
        while (*p == ' ' || *p == '\t')
            p++;
        if (*p != '"')
        {
            snprintf(what, sizeof(what), "'%s' tag found, but no opening %s quote.", key, key);
            return fail(what);
        }
        const char* close = strchr(p + 1, '"');
        if (!close)
        {
            snprintf(what, sizeof(what), "'%s' tag found, but no closing %s quote.", key, key);
            return fail(what);
        }
        // Duplicate keys are accepted; all that counts is that both keys appeared.
        p = close + 1;
    }
    if (got_version && got_encoding)
        return 1;
    if (got_version)
        return fail("didn't get encoding.");
    if (got_encoding)
        return fail("didn't get version.");
    return fail("didn't get either version or encoding.");
}

// A NULL handle is logged, and read_byte then reports end of input at once.
kelv_xml_file_reader::kelv_xml_file_reader(FILE* f) : file(f)
{
    if (!f)
        debug_flag_log("Error in kelv_xml_file_reader::kelv_xml_file_reader(), NULL file handle.", log_alloc, module_xml);
}

kelv_xml_file_reader::~kelv_xml_file_reader()
{
    // The handle is only forgotten, never closed.
    file = nullptr;
}

int kelv_xml_file_reader::read_byte()
{
    if (!file)
        return -1;
    int c = fgetc(file);
    // Maps EOF, whether from the end of the file or a read error, to -1.
    return c == EOF ? -1 : c;
}

// ---------------------------------------------------------------------------------------
// Writer

kelv_xml_writer::kelv_xml_writer() : depth(0), stack(nullptr), failed(0)
{
}

kelv_xml_writer::~kelv_xml_writer()
{
    free_stack(&stack);
}

// Any short or failed write sets failed for good; later writes are still attempted, but every call
// returns 0 from then on.
int kelv_xml_writer::put(const char* text)
{
    int n = write_raw(text);
    if (n < 0 || (size_t)n != strlen(text))
        failed = 1;
    return !failed;
}

// Escapes into one string and writes it in a single call, e.g. "a<b" becomes "a&lt;b".
int kelv_xml_writer::put_escaped(const char* text)
{
    std::string out;
    char escaped[8];
    for (const unsigned char* p = (const unsigned char*)text; *p; p++)
    {
        xml_escape_byte(*p, escaped);
        out += escaped;
    }
    return put(out.c_str());
}

int kelv_xml_writer::put_indent()
{
    if (depth <= 0)
        return !failed;
    // Two blanks per level, so depth 3 gives six.
    std::string blanks((size_t)depth * 2, ' ');
    return put(blanks.c_str());
}

int kelv_xml_writer::write_xml_header()
{
    return put(xml_declaration);
}

// Pushes the name so that end_tag can write it back; the opening tag is indented to the current
// depth, and depth rises after it. newline = 0 keeps text on the same line, as in
// "<name>text</name>". attributes are written raw, so they must already be valid XML.
int kelv_xml_writer::write_tag(const char* name, int newline, const char* attributes)
{
    if (!name)
    {
        debug_flag_log("Error in kelv_xml_writer::write_tag(), NULL tag.", log_error, module_xml);
        return 0;
    }
    kelv_xml_stack_entry* e = new kelv_xml_stack_entry;
    copy_cut(e->name, sizeof(e->name), name);
    e->empty = 0;
    e->next = stack;
    stack = e;
    put_indent();
    put("<");
    put_escaped(name);
    if (attributes)
    {
        put(" ");
        put(attributes);
    }
    put(newline ? ">\n" : ">");
    depth++;
    return !failed;
}

int kelv_xml_writer::end_tag(const char* name, int indent)
{
    // Decremented before indenting, so the closing tag lines up with its opening one.
    if (depth > 0)
        depth--;
    if (indent)
        put_indent();
    // A wrong or missing name is the program's own slip: it is logged and the element
    // closed anyway, so the file stays well-formed; only failed writes count as failure.
    if (!stack)
    {
        debug_flag_log("Error in kelv_xml_writer::end_tag(), tag stack empty.", log_error, module_xml);
        return put("</_BOGUS_ENDING_TAG_>\n");
    }
    kelv_xml_stack_entry* e = stack;
    stack = e->next;
    // The stored name is written either way; a NULL name, as end_current_tag passes, skips the
    // check.
    if (name && strcmp(name, e->name) != 0)
        debug_flag_log("Warning in kelv_xml_writer::end_tag(), tried to close wrong tag.", log_malformed, module_xml);
    put("</");
    put_escaped(e->name);
    put(">\n");
    delete e;
    return !failed;
}

int kelv_xml_writer::write_string(const char* text)
{
    if (!text)
    {
        debug_flag_log("Error in kelv_xml_writer::write_string(), NULL data.", log_error, module_xml);
        return 0;
    }
    return put_escaped(text);
}

int kelv_xml_writer::write_int_element(const char* name, int value, const char* attributes)
{
    // Stops only for a NULL name; after a failed write the element is still closed, so the tag
    // stack stays balanced.
    if (!write_tag(name, 0, attributes) && !name)
        return 0;
    char number[16];
    // 16 bytes hold any int, the longest being "-2147483648".
    snprintf(number, sizeof(number), "%d", value);
    put(number);
    return end_current_tag(0);
}

int kelv_xml_writer::write_string_element(const char* name, const char* text, const char* attributes)
{
    if (!write_tag(name, 0, attributes) && !name)
        return 0;
    int ok = write_string(text);
    // The element is closed before ok is combined, so a NULL text still closes it.
    return end_current_tag(0) && ok;
}

// Nothing is pushed and depth is unchanged, since the element closes itself.
int kelv_xml_writer::write_empty_tag(const char* name, const char* attributes)
{
    if (!name)
    {
        debug_flag_log("Error in kelv_xml_writer::write_tag(), NULL tag.", log_error, module_xml);
        return 0;
    }
    put_indent();
    put("<");
    put_escaped(name);
    if (attributes)
    {
        put(" ");
        put(attributes);
    }
    return put(" />\n");
}

int kelv_xml_writer::write_newline()
{
    return put("\n");
}

int kelv_xml_writer::write_cdata(const char* bytes, int count)
{
    if (!bytes || count < 0)
    {
        debug_flag_log("Error in kelv_xml_writer::write_cdata(), NULL data.", log_error, module_xml);
        return 0;
    }
    // Each byte becomes two lowercase hex digits, 32 bytes (64 digits) to a line. For count 40 a
    // break follows byte 32 and the 8-byte last line gets its own; count 0 gives an empty section.
    std::string out = "<![CDATA[\n";
    static const char digits[] = "0123456789abcdef";
    for (int i = 0; i < count; i++)
    {
        unsigned char c = (unsigned char)bytes[i];
        out += digits[c >> 4];
        out += digits[c & 15];
        if (i % 32 == 31)
            out += '\n';
    }
    if (count % 32 != 0)
        out += '\n';
    out += "]]>\n";
    return put(out.c_str());
}

kelv_xml_file_writer::kelv_xml_file_writer(FILE* f) : file(f)
{
    if (!f)
        debug_flag_log("Error in kelv_xml_file_writer::kelv_xml_file_writer(), NULL file handle.", log_alloc, module_xml);
}

kelv_xml_file_writer::~kelv_xml_file_writer()
{
    file = nullptr;
}

int kelv_xml_file_writer::write_raw(const char* text)
{
    if (!file || !text)
        return -1;
    if (fputs(text, file) == EOF)
        return -1;
    // fputs gives no count, so success is taken to mean the whole string was written.
    return (int)strlen(text);
}

int kelv_xml_file_writer::finish()
{
    // The sticky failed flag also records a failed flush or an earlier stream error.
    if (!file || fflush(file) != 0 || ferror(file))
        failed = 1;
    return !failed;
}
