/*
 * A fixed-capacity text buffer that cuts anything past its capacity and always keeps a terminating
 * NUL, plus free functions for reading command lines made of words. A word runs up to a space,
 * tab, newline or NUL, so the word helpers work on pointers into a longer line, and next_arg is
 * the step every list and option routine uses to reach the next word. On top of that sit
 * case-insensitive word, prefix and abbreviation tests, list membership, option extraction,
 * keyword-list editing, a wildcard match, duration formatting and direction angles.
 */
#include "core/text_buffer.h"

#include "core/debug_log.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cerrno>
#include <string>

namespace {

bool is_word_end(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == 0;
}

bool is_separator(char c)
{
    return c == ' ' || c == '\t' || c == '\n';
}

char fold(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// Compared words are limited to this many characters.
const int word_compare_limit = 400;

} // namespace

kelv_text_buffer::kelv_text_buffer(const char* src)
{
    clear();
    if (src)
        append(src);
}

kelv_text_buffer::kelv_text_buffer(const kelv_text_buffer& other)
{
    // Copies len + 1 bytes, so the terminator comes along and nothing past it is read.
    len = other.len;
    memcpy(text, other.text, size_t(len) + 1);
}

kelv_text_buffer& kelv_text_buffer::operator=(const kelv_text_buffer& other)
{
    if (this != &other) {
        len = other.len;
        memcpy(text, other.text, size_t(len) + 1);
    }
    return *this;
}

kelv_text_buffer::~kelv_text_buffer()
{
    // A buffer read after its end of life shows this word.
    memcpy(text, "dead", 5);
    // With len set to 4, length-based code reading a dead buffer sees the four letters and not
    // stale text.
    len = 4;
    // Keep the compiler from dropping the stores to an object at its end of life.
    asm volatile("" : : "r"(text) : "memory");
}

kelv_text_buffer& kelv_text_buffer::append(const char* src)
{
    if (!src)
        src = "(null)";
    // Appending a buffer to itself appends one copy of what it held before.
    size_t n = (src == text) ? size_t(len) : strlen(src);
    // A source longer than the room left is cut to fit, and the terminator is always written;
    // memmove is used because the source may lie inside text itself.
    size_t room = size_t(max_length - len);
    if (n > room)
        n = room;
    memmove(text + len, src, n);
    len += int(n);
    text[len] = 0;
    return *this;
}

kelv_text_buffer& kelv_text_buffer::append_char(char c)
{
    // A character that does not fit is dropped silently, leaving the buffer full and terminated.
    if (len <= max_length - 1) {
        text[len++] = c;
        text[len] = 0;
    }
    return *this;
}

void kelv_text_buffer::append_word(const char* src)
{
    if (!src)
        return;
    // Copies only the first word of src and stops at the buffer's limit, so copying "red box"
    // appends just "red".
    while (len < max_length && !is_word_end(*src))
        text[len++] = *src++;
    text[len] = 0;
}

// Clears first and copies up to the first newline or NUL; the result is the number of characters
// copied, which is 0 for a null or empty source.
int kelv_text_buffer::copy_line(const char* src)
{
    clear();
    if (!src)
        return 0;
    while (len < max_length && *src && *src != '\n')
        text[len++] = *src++;
    text[len] = 0;
    return len;
}

kelv_text_buffer& kelv_text_buffer::assign(const char* src)
{
    // Assigning the buffer its own text must return early, because clear() would empty the source
    // before it is read.
    if (src == text)
        return *this;
    clear();
    return append(src);
}

void free_and_null(char** p)
{
    if (p && *p) {
        free(*p);
        *p = nullptr;
    }
}

// Takes the address of any pointer variable as void*, frees what it points to and nulls it; a null
// address or a null pointer is a no-op.
void free_and_null_void(void* pp)
{
    void** p = static_cast<void**>(pp);
    if (p && *p) {
        free(*p);
        *p = nullptr;
    }
}

char* safe_strdup(const char* src)
{
    return src ? strdup(src) : nullptr;
}

int safe_strcpy(char* dest, const char* src, int size)
{
    if (!dest) {
        debug_flag_log("Error in safe_strcpy(), NULL dest.", log_error, module_util);
        return 0;
    }
    if (size <= 0) {
        debug_flag_log("Error in safe_strcpy(), dest too short.", log_error, module_util);
        return 0;
    }
    if (!src) {
        dest[0] = 0;
        debug_flag_log("Error in safe_strcpy(), NULL src.", log_error, module_util);
        return 0;
    }
    // Copies until the NUL is reached within size bytes and returns 1. Otherwise the copy is cut
    // with its last byte zeroed, logged, and 0 is returned: size 4 and "abcdef" leave "abc".
    for (int i = 0; i < size; i++) {
        dest[i] = src[i];
        if (!src[i])
            return 1;
    }
    dest[size - 1] = 0;
    kelv_text_buffer msg("Error in safe_strcpy(), src overflow. String was: ->");
    msg.append(src).append("<-");
    debug_flag_log(msg.c_str(), log_error, module_util);
    return 0;
}

int positive_or_one(int v)
{
    return v > 0 ? v : 1;
}

int hex_digit_value(int c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

int parse_int_strict(const char* s, int* out)
{
    if (!s)
        return 0;
    const char* p = s;
    if (*p == '+' || *p == '-') {
        // A lone '+' still converts (to 0); a '-' must be followed by a digit.
        if (*p == '-' && !(p[1] >= '0' && p[1] <= '9'))
            return 0;
    } else if (!(*p >= '0' && *p <= '9')) {
        return 0;
    }
    // errno is cleared so that an ERANGE left over from an earlier call is not mistaken for this
    // conversion's.
    errno = 0;
    char* end = nullptr;
    long v = strtol(s, &end, 10);
    // Values that do not fit an int fail instead of wrapping.
    if (errno == ERANGE || v > 2147483647L || v < -2147483647L - 1)
        return 0;
    if (out)
        *out = int(v);
    return 1;
}

// Skips leading separators, then the current word, then the separators after it. From "look  at
// box" the result is "at box", and from the last word it is null.
const char* next_arg(const char* s)
{
    if (!s) {
        debug_flag_log("Error in next_arg(), NULL pointer passed in.", log_trace, module_util);
        return nullptr;
    }
    while (is_separator(*s))
        s++;
    while (!is_word_end(*s))
        s++;
    while (is_separator(*s))
        s++;
    return *s ? s : nullptr;
}

// Only spaces separate words here: a tab belongs to the word, and a newline ends the line. From "a
// b\nc" the result is "b\nc", and from "b\nc" it is null.
const char* next_arg_eol(const char* s)
{
    if (!s) {
        debug_flag_log("Error in next_arg_eol(), NULL pointer passed in.", log_trace, module_util);
        return nullptr;
    }
    while (*s == ' ')
        s++;
    while (*s && *s != ' ' && *s != '\n')
        s++;
    while (*s == ' ')
        s++;
    return (*s && *s != '\n') ? s : nullptr;
}

const char* last_arg(const char* s)
{
    if (!s) {
        debug_flag_log("Error in last_arg(), NULL pointer passed in.", log_trace, module_util);
        return nullptr;
    }
    // When there is no second word the result is s itself, leading blanks included.
    const char* last = s;
    for (const char* n = next_arg(s); n; n = next_arg(n))
        last = n;
    return last;
}

int word_equal_nocase(const char* a, const char* b)
{
    if (!a || !b)
        return 0;
    // Both words must end at the same index to compare equal, and words of 400 or more characters
    // never compare equal.
    for (int i = 0; i < word_compare_limit; i++) {
        bool ea = is_word_end(a[i]), eb = is_word_end(b[i]);
        if (ea || eb)
            return ea && eb;
        if (fold(a[i]) != fold(b[i]))
            return 0;
    }
    return 0;
}

// Returns the length of word a when a is a case-insensitive prefix of b, so "LO" against "look"
// gives 2. An empty a gives 0.
int word_prefix_nocase(const char* a, const char* b)
{
    if (!a || !b || !*a)
        return 0;
    if (fold(a[0]) != fold(b[0]))
        return 0;
    for (int i = 1; i < word_compare_limit; i++) {
        if (is_word_end(a[i]))
            return i;
        if (fold(a[i]) != fold(b[i]))
            return 0;
    }
    return 0;
}

int word_abbrev_nocase(const char* a, const char* b, int min)
{
    int n = word_prefix_nocase(a, b);
    if (n == 0)
        return 0;
    // When min is set, a prefix shorter than min passes only if it is all of b: with min 2, "l"
    // matches "l" but not "look".
    if (min > 0 && n < min && !is_word_end(b[n]))
        return 0;
    return n;
}

int option_prefix_match(const char* word, const char* option)
{
    if (!word || !option)
        return 0;
    const char* w = word;
    const char* o = option;
    // An option written with dashes needs exactly as many dashes on the word; one written without
    // dashes needs exactly one. The rest is compared case-sensitively up to a space, and at least
    // one character must match: "-fo" matches "force", but "--fo" does not.
    if (*o == '-') {
        while (*o == '-') {
            if (*w != '-')
                return 0;
            o++;
            w++;
        }
    } else {
        if (*w != '-')
            return 0;
        w++;
    }
    if (*w == '-')
        return 0;
    int n = 0;
    while (*w && *w != ' ') {
        if (*w != o[n])
            return 0;
        w++;
        n++;
    }
    return n > 0;
}

int wildcard_match(const char* text, const char* pattern)
{
    if (!text || !pattern)
        return 0;
    const char* star = strchr(pattern, '*');
    if (!star)
        return strcmp(text, pattern) == 0;
    // The literal text before the first star must open the text. Middle segments are matched at
    // their leftmost place, and the last one must end the text, so "a*c" matches "abc" but not
    // "abcd".
    size_t head = size_t(star - pattern);
    if (strncmp(text, pattern, head) != 0)
        return 0;
    const char* t = text + head;
    const char* p = star;
    for (;;) {
        while (*p == '*')
            p++;
        if (!*p)
            return 1;
        const char* next_star = strchr(p, '*');
        size_t seg = next_star ? size_t(next_star - p) : strlen(p);
        if (!next_star) {
            // The last segment must end together with the text.
            size_t tl = strlen(t);
            return tl >= seg && strcmp(t + tl - seg, p) == 0;
        }
        const char* found = nullptr;
        for (const char* q = t; *q; q++) {
            if (strncmp(q, p, seg) == 0) {
                found = q;
                break;
            }
        }
        if (!found)
            return 0;
        t = found + seg;
        p = next_star;
    }
}

namespace {

// True when the test holds for some word of the list (or for every word, when
// all is set). Words are reached as next_arg reaches them.
template <class Test> bool list_words(const char* list, bool all, Test test)
{
    const char* w = list;
    while (is_separator(*w))
        w++;
    // An empty or all-blank list gives false for "some word" and true for "every word".
    for (; w && *w; w = next_arg(w))
        if (test(w) != all)
            return !all;
    return all;
}

} // namespace

int word_in_list_nocase(const char* word, const char* list)
{
    if (!word || !list)
        return 0;
    return list_words(list, false, [&](const char* w) { return word_equal_nocase(word, w) != 0; });
}

int word_in_list_nocase_alt(const char* word, const char* list)
{
    return word_in_list_nocase(word, list);
}

int list_has_word_nocase(const char* list, const char* word)
{
    return word_in_list_nocase(word, list);
}

int list_has_all_words_nocase(const char* list, const char* words)
{
    if (!words)
        return 0;
    return list_words(words, true, [&](const char* w) { return list_has_word_nocase(list, w) != 0; });
}

int word_prefix_in_list_nocase(const char* list, const char* word)
{
    if (!word || !list)
        return 0;
    return list_words(list, false, [&](const char* w) { return word_prefix_nocase(word, w) != 0; });
}

int list_has_all_prefixes_nocase(const char* list, const char* words)
{
    // Unlike list_has_all_words_nocase, a null word list counts as matched here.
    if (!words)
        return 1;
    return list_words(words, true, [&](const char* w) { return word_prefix_in_list_nocase(list, w) != 0; });
}

int word_abbrev_in_list_nocase(const char* word, const char* list, int min)
{
    if (!word || !list)
        return 0;
    return list_words(list, false, [&](const char* w) { return word_abbrev_nocase(word, w, min) != 0; });
}

int option_word_matches(const char* word, const char* option, int flags)
{
    if (!word || !option)
        return 0;
    // A word with one extra leading character matches a dashed option, so "--force" matches
    // "-force".
    if (option[0] == '-' && word_equal_nocase(word + 1, option) && word[0] != 0)
        return 1;
    if (!(flags & option_abbrev))
        return word_equal_nocase(word, option);
    if (option[0] != '-')
        return word_prefix_nocase(word, option) != 0;
    // A dashed option may be shortened only to two characters or more, the dash included, such as
    // "-f" for "-force"; a bare "-" is accepted only when it is the whole option.
    return word_abbrev_nocase(word, option, 2) != 0;
}

int extract_option(const char* line, kelv_text_buffer& rest, const char* option, int flags)
{
    // rest receives the line without the option word. The option is tried as the first word, then
    // as the last, then anywhere in between, as the flags allow.
    rest.clear();
    if (!line || !option)
        return 0;
    const char* first = line;
    while (is_separator(*first))
        first++;
    if (!*first)
        return 0;
    if ((flags & (option_first | option_anywhere)) && option_word_matches(first, option, flags)) {
        const char* after = next_arg(first);
        if (after)
            rest.append(after);
        return 1;
    }
    if (flags & (option_last | option_anywhere)) {
        const char* last = last_arg(first);
        if (last && option_word_matches(last, option, flags)) {
            // The last-word case copies the line into a buffer of the text buffer's capacity, so
            // longer lines are cut before the last word is removed.
            char tmp[kelv_text_buffer::capacity];
            snprintf(tmp, sizeof tmp, "%s", line);
            cut_last_word(tmp);
            rest.append(tmp);
            return 1;
        }
    }
    if (!(flags & option_anywhere))
        return 0;
    // The scan rebuilds the words before the option with single spaces and copies what follows the
    // option unchanged. For "get -force box" the result is "get box".
    rest.append_word(first);
    for (const char* w = next_arg(first); w; w = next_arg(w)) {
        if (option_word_matches(w, option, flags)) {
            const char* after = next_arg(w);
            if (after)
                rest.append(" ").append(after);
            return 1;
        }
        rest.append(" ");
        rest.append_word(w);
    }
    rest.clear();
    return 0;
}

const char* strip_option(const char* line, kelv_text_buffer& rest, const char* option, int* found)
{
    if (found)
        *found = 0;
    if (!line || !*line)
        return nullptr;
    // The result is the unchanged line when the option is absent, and null when the option was the
    // only word.
    if (!extract_option(line, rest, option, option_anywhere | option_abbrev))
        return line;
    if (found)
        *found = 1;
    return rest.is_empty() ? nullptr : rest.c_str();
}

const char* strip_force_option(const char* line, kelv_text_buffer& rest, int* found)
{
    return strip_option(line, rest, "-force", found);
}

void strip_options(const char* line, kelv_text_buffer& out, const char* options)
{
    out.assign(line ? line : "");
    if (!options)
        return;
    const char* o = options;
    while (is_separator(*o))
        o++;
    for (; o && *o; o = next_arg(o)) {
        kelv_text_buffer word;
        word.append_word(o);
        kelv_text_buffer rest;
        // Extraction repeats until it fails, so every occurrence of each listed option goes;
        // options must be written out in full here.
        while (extract_option(out.c_str(), rest, word.c_str(), option_anywhere))
            out = rest;
    }
}

const char* add_remove_keyword_line(const char* word, char** list)
{
    if (!word || !list) {
        debug_flag_log("Error in add_remove_keyword_line(), null dest?", log_error, module_util);
        return nullptr;
    }
    // The word "NULL" deletes the whole list. Only the first word of word is ever added or
    // removed.
    if (word_equal_nocase(word, "NULL")) {
        if (!*list)
            return "List is already empty.";
        free_and_null(list);
        return "List deleted.";
    }
    if (*list && word_in_list_nocase(word, *list)) {
        std::string kept;
        const char* w = *list;
        while (is_separator(*w))
            w++;
        for (; w && *w; w = next_arg(w)) {
            // Every copy of the word is dropped, and the survivors are rejoined with single
            // spaces; a list left empty becomes null.
            if (word_equal_nocase(word, w))
                continue;
            if (!kept.empty())
                kept += ' ';
            const char* e = w;
            while (!is_word_end(*e))
                e++;
            kept.append(w, size_t(e - w));
        }
        free_and_null(list);
        if (!kept.empty())
            *list = safe_strdup(kept.c_str());
        return "Keyword removed.";
    }
    std::string fresh;
    const char* e = word;
    while (!is_word_end(*e))
        e++;
    // A new word goes to the front of the list.
    fresh.assign(word, size_t(e - word));
    if (*list) {
        fresh += ' ';
        fresh += *list;
    }
    free_and_null(list);
    *list = safe_strdup(fresh.c_str());
    return "Keyword added.";
}

void cut_last_word(char* s)
{
    if (!s)
        return;
    char* cut = nullptr;       // first separator after the second-to-last word
    char* p = s;
    char* prev_word_end = nullptr;
    while (*p) {
        while (*p == ' ' || *p == '\t')
            p++;
        if (!*p)
            break;
        // p is at the start of a word; the separator before it follows the previous word.
        cut = prev_word_end;
        while (*p && *p != ' ' && *p != '\t')
            p++;
        prev_word_end = p;
    }
    if (!prev_word_end)
        return; // empty or blanks only
    if (cut)
        *cut = 0;
    else
        s[0] = 0;
}

void format_duration(kelv_text_buffer& out, int seconds, int max_units)
{
    static const int unit_seconds[5] = {31556736, 2629728, 86400, 3600, 60};
    // Each entry is a quarter of the matching unit. It is added only while one unit is left to
    // write, so a remainder of at least three quarters of that unit rounds the count up.
    static const int quarters[5] = {7889184, 657432, 21600, 900, 15};
    static const char* names[5] = {"%d years", "%d months", "%d days", "%d hours", "%d minutes"};
    long long s = seconds;
    int n = max_units;
    bool written = false;
    long long minutes = 0;
    for (int u = 0; u < 5; u++) {
        long long probe = s;
        if (n == 1)
            probe += quarters[u];
        // Tracing 90061 seconds with two units: days count 1, leaving 3661; hours get the 900
        // added, giving 4561 / 3600 = 1. The result is "1 days, 1 hours", with no minutes written.
        long long count = probe / unit_seconds[u];
        if (u == 4)
            minutes = count;
        bool wrote_now = false;
        if (n > 0 && count > 0) {
            char tmp[64];
            snprintf(tmp, sizeof tmp, names[u], int(count));
            if (written)
                out.append(", ");
            out.append(tmp);
            wrote_now = true;
        }
        // Units are counted from the first one written, that one included.
        if (wrote_now)
            written = true;
        if (written)
            n--;
        s -= count * unit_seconds[u];
    }
    // Seconds are added only while units remain, and only after a minutes count or when nothing
    // else was written, so 45 seconds gives "45 seconds".
    if (n > 0 && (minutes > 0 || !written)) {
        char tmp[64];
        snprintf(tmp, sizeof tmp, "%d seconds", int(s));
        if (written)
            out.append(", ");
        out.append(tmp);
    }
}

namespace {

// Turns the angle t of |dy/dx| into the direction of (dx, dy) in 0..360 degrees.
template <class T> T angle_in_quadrant(T t, bool right, bool up)
{
    T a;
    // Right and up keep t; right and down give 360 - t; left and down give 180 + t; left and up
    // give 180 - t.
    if (right && up)
        a = t;
    else if (right)
        a = -t;
    else if (!up)
        a = t - 180;
    else
        a = 180 - t;
    while (a < 0)
        a += 360;
    while (a > 360)
        a -= 360;
    return a;
}

} // namespace

int direction_angle_degrees(int dx, int dy)
{
    if (dx == 0 && dy == 0)
        return 90;
    // The 0.001 keeps dx = 0 from dividing by zero. For dx = -3, dy = -3, t is 45 and the result
    // is 225.
    int t = int(floor(atan(fabs(double(dy) / (double(dx) + 0.001))) * 360.0 / 6.2832 + 0.5));
    return angle_in_quadrant(t, dx >= 0, dy >= 0);
}

double direction_angle_degrees_double(double dx, double dy)
{
    // A zero or NaN dx gives straight up (90) or straight down (270).
    if (!(fabs(dx) > 0))
        return dy >= 0 ? 90.0 : 270.0;
    double t = atan(fabs(dy / dx)) * 180.0 / 3.141592654;
    return angle_in_quadrant(t, dx >= 0, dy >= 0);
}
