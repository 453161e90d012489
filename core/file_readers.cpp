// Token readers for simple text files.
#include "core/file_readers.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/debug_log.h"
#include "core/text_buffer.h"

namespace
{

// Stores characters up to size - 1 and counts what had to be dropped.
struct text_sink
{
    // The caller's buffer; when it is null, every character counts as dropped.
    char* s;
    // Capacity including the terminator, so at most size - 1 characters are kept.
    int size;
    int length;
    // Characters that did not fit; a non-zero count makes report log a warning.
    int dropped;

    // The terminator is written at once, so the caller sees an empty string even when the reader
    // returns before storing anything.
    text_sink(char* s, int size) : s(s), size(size), length(0), dropped(0)
    {
        if (s && size > 0)
            s[0] = 0;
    }
    void put(int c)
    {
        // One byte is kept for the terminator: with size 4, three characters are stored and the
        // fourth only raises dropped.
        if (s && length < size - 1)
        {
            s[length++] = (char)c;
            s[length] = 0;
        }
        else
            dropped++;
    }
    // What a reader returns: the length of the text the caller gets, plus one.  A NUL byte
    // read from the file and stored ends that text early.
    int result() const { return (s && size > 0 ? (int)strlen(s) : 0) + 1; }
    // Reports a cut text as two messages, the warning and then the text kept.
    void report(const char* reader) const
    {
        if (!dropped)
            return;
        char text[80];
        snprintf(text, sizeof(text), "Warning in %s(), string overflow.  String was:", reader);
        debug_flag_log(text, log_warning, module_util);
        debug_flag_log(s && size > 0 ? s : "", log_warning, module_util);
    }
};

// Consumes characters through the first '#', leaving the stream just after it; false when the end
// of the file comes first.
bool skip_to_hash(FILE* f)
{
    int c;
    while ((c = fgetc(f)) != EOF)
        if (c == '#')
            return true;
    return false;
}

bool is_blank(int c)
{
    return c == ' ' || c == '\t';
}

// Reads one number of the current line as text (at most 20 characters, as the row
// formats allow).  Returns 1 with the text, 0 at the end of the line (consumed), -1 at
// the end of the file, -2 when the next text is not a number (left unread).
int next_number_text(FILE* f, char* text, bool real)
{
    int c = fgetc(f);
    while (is_blank(c))
        c = fgetc(f);
    if (c == EOF)
        return -1;
    if (c == '\n' || c == '\r')
        return 0;
    int n = 0;
    // A sign is accepted only as the first character or, for real numbers, right after an exponent
    // letter: "-1.5e+3" is taken whole, while in integer mode "12-3" stops after "12".
    auto accept = [&](int ch) {
        if (ch >= '0' && ch <= '9')
            return true;
        if ((ch == '-' || ch == '+') && (n == 0 || (real && (text[n - 1] == 'e' || text[n - 1] == 'E'))))
            return true;
        return real && (ch == '.' || ch == 'e' || ch == 'E');
    };
    // The cap of 20 keeps the terminator written at text[n] inside the caller's 24-byte buffer.
    while (c != EOF && n < 20 && accept(c))
    {
        text[n++] = (char)c;
        c = fgetc(f);
    }
    // The first character not taken is pushed back, so a stopper such as the line end is seen by
    // the next call.
    if (c != EOF)
        ungetc(c, f);
    text[n] = 0;
    return n ? 1 : -2;
}

template <typename T, typename Convert>
int read_block(FILE* f, T values[12], const char* reader, bool real, Convert convert)
{
    int count = 0;
    // Zeroing first leaves every entry past the last number read at 0, whatever ends the row.
    for (int i = 0; i < 12; i++)
        values[i] = 0;
    while (count < 12)
    {
        char text[24];
        int r = next_number_text(f, text, real);
        if (r == -1)
        {
            char message[60];
            snprintf(message, sizeof(message), "Error in %s(), EOF encountered.", reader);
            debug_flag_log(message, log_warning, module_util);
            return count;
        }
        // A line end (0) or non-numeric text (-2) ends the row quietly; in the -2 case that text
        // stays unread in the stream.
        if (r <= 0)
            return count;
        T v;
        // Text the scanner accepted can still fail conversion, such as "+" or, in real mode, "1e",
        // and it ends the row the same way.
        if (!convert(text, &v))
            return count;
        values[count++] = v;
    }
    // Twelve values: the rest of the line is not ours.
    int c;
    // Drops the rest of the line through its LF, so the next read starts on a new line.
    while ((c = fgetc(f)) != EOF && c != '\n' && c != 0)
        ;
    return count;
}

bool to_int(const char* text, int* v)
{
    char* end = nullptr;
    errno = 0;
    long value = strtol(text, &end, 10);
    // The explicit bounds matter where long is wider than int: "3000000000" fits a 64-bit long but
    // is refused here. A non-empty *end means trailing text that the scanner accepted but strtol
    // did not use.
    if (end == text || *end || errno == ERANGE || value < -2147483647L - 1 || value > 2147483647L)
        return false;
    *v = (int)value;
    return true;
}

bool to_double(const char* text, double* v)
{
    char* end = nullptr;
    errno = 0;
    double value = strtod(text, &end);
    if (end == text || *end || errno == ERANGE)
        return false;
    *v = value;
    return true;
}

// Index of the first value of a row; -1 when the row text is no row number.
long first_index_of(const char* row)
{
    int n = 0;
    if (!row || !parse_int_strict(row, &n) || n < 0)
        return -1;
    // Ten values per row: row "3" starts at index 30.
    return (long)n * 10;
}

template <typename T>
int put_rows(FILE* f, const char* prefix, const T* values, int count)
{
    if (!f || !values || count < 0)
        return 0;
    // A null prefix is written as empty, so the row number still leads the line.
    const char* p = prefix ? prefix : "";
    int ok = 1;
    // A count of 25 gives rows 0, 1 and 2 with 10, 10 and 5 values, then the closing blank line.
    for (int i = 0; i < count; i += 10)
    {
        // ok is cleared but writing continues, so one failed write does not stop the rest of the
        // output from being attempted.
        if (fprintf(f, "%s%d", p, i / 10) < 0)
            ok = 0;
        for (int k = i; k < count && k < i + 10; k++)
            if (fprintf(f, " %d", (int)values[k]) < 0)
                ok = 0;
        if (fputc('\n', f) == EOF)
            ok = 0;
    }
    if (fputc('\n', f) == EOF)
        ok = 0;
    return ok;
}

}  // namespace

int fget_line(FILE* f, char* s, int size)
{
    // Built before the null check, so s is an empty string on every return path.
    text_sink out(s, size);
    if (!f)
        return 0;
    int c = fgetc(f);
    // Only an immediate end of file gives 0; an empty line still returns 1.
    if (c == EOF)
        return 0;
    // The ending character has already been read and is not pushed back, so it is consumed.
    while (c != EOF && c != '\n' && c != '\r' && c != 0)
    {
        out.put(c);
        c = fgetc(f);
    }
    out.report("fget_line");
    return out.result();
}

int fget_tag(FILE* f, char* s, int size)
{
    text_sink out(s, size);
    if (!f || !skip_to_hash(f))
        return 0;
    int c;
    while ((c = fgetc(f)) != EOF && c != ' ' && c != '\t' && c != '\n' && c != '\r')
        out.put(c);
    out.report("fget_tag");
    return out.result();
}

int fget_long(FILE* f, char* s, int size)
{
    text_sink out(s, size);
    if (!f)
        return 0;
    int c = fgetc(f);
    if (c == EOF)
        return 0;
    for (; c != EOF && c != 0; c = fgetc(f))
    {
        if (c == ';')
        {
            // The character after ';' is consumed as well, usually the line end.
            fgetc(f);
            break;
        }
        out.put(c);
    }
    out.report("fget_long");
    return out.result();
}

int fget_block(FILE* f, int values[12])
{
    if (!f || !values)
        return 0;
    return read_block(f, values, "fget_block", false, to_int);
}

int fget_dblock(FILE* f, double values[12])
{
    if (!f || !values)
        return 0;
    return read_block(f, values, "fget_dblock", true, to_double);
}

int fget_tilde_text(FILE* f, char* s, int size)
{
    text_sink out(s, size);
    if (!f)
        return 0;
    int c;
    // Each step stores up to two characters: stop while both still fit.
    while (out.length < size - 2 && (c = fgetc(f)) != EOF)
    {
        if (c != '~')
        {
            out.put(c);
            continue;
        }
        int next = fgetc(f);
        // "~A" and "~~" are kept as both characters; any other character after '~' is consumed and
        // ends the text.
        if ((next >= 'A' && next <= 'Z') || next == '~')
        {
            out.put('~');
            out.put(next);
            continue;
        }
        break;
    }
    return out.result();
}

int fget_semicolon_text(FILE* f, char* s, int size)
{
    text_sink out(s, size);
    if (!f)
        return 0;
    // The skipped character is read and discarded unconditionally, even when it is ';'.
    fgetc(f);
    int c;
    while ((c = fgetc(f)) != EOF)
    {
        if (c == ';')
        {
            fgetc(f);
            break;
        }
        out.put(c);
    }
    return out.result();
}

int fget_hash_line(FILE* f, char* s, int size)
{
    text_sink out(s, size);
    if (!f || !skip_to_hash(f))
        return 0;
    int c;
    while ((c = fgetc(f)) != EOF && c != '\n' && c != '\r')
        out.put(c);
    return out.result();
}

int fget_line_has_prefix(FILE* f, const char* prefix)
{
    char line[2048];
    // A line longer than 2047 characters is cut (with a warning), and the prefix is compared
    // against the part kept.
    if (!fget_line(f, line, sizeof(line)))
        return 0;
    return has_prefix(line, prefix);
}

int fget_int_row(FILE* f, const char* row, int* values, int count)
{
    int read[12];
    // The block is read before the row is checked, so the line is consumed even when 0 is
    // returned.
    int n = fget_block(f, read);
    long first = first_index_of(row);
    if (!values || first < 0 || first >= count)
        return 0;
    // Only 10 of up to 12 values read are stored: row "2" with count 25 fills indexes 20 to 24
    // with the first five values.
    for (int i = 0; i < n && i < 10 && first + i < count; i++)
        values[first + i] = read[i];
    return 1;
}

int fget_char_row(FILE* f, const char* row, signed char* values, int count)
{
    int read[12];
    int n = fget_block(f, read);
    long first = first_index_of(row);
    if (!values || first < 0 || first >= count)
        return 0;
    for (int i = 0; i < n && i < 10 && first + i < count; i++)
        values[first + i] = (signed char)read[i];
    return 1;
}

int fput_int_rows(FILE* f, const char* prefix, const int* values, int count)
{
    return put_rows(f, prefix, values, count);
}

int fput_char_rows(FILE* f, const char* prefix, const signed char* values, int count)
{
    return put_rows(f, prefix, values, count);
}

int has_prefix(const char* text, const char* prefix)
{
    if (!text || !prefix)
        return 0;
    // An empty prefix compares zero characters and so matches any text.
    return strncmp(text, prefix, strlen(prefix)) == 0;
}
