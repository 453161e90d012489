// UTF-8 decoding and transliteration to printable ASCII.
#include "core/utf8.h"

#include <cstdio>

#include "core/text_buffer.h"

namespace
{

// One contiguous range of code points, first to last inclusive; the replacement for code c is
// items[c - first].
struct replacement_run
{
    int first;
    int last;
    const char* const* items;
};

// Look-alikes for the code points 128..8482 that have one, as runs of consecutive code
// points. 128..159 are read as the Windows-1252 bytes they usually are (128 the euro sign,
// 153 the trade mark sign): text in that code page mislabelled as Unicode arrives this way.
const char* const run_128[] = {
    "EU", " ", ",", "f", ",,", "...", ".", ".", "^", "%.", "S", "<", "OE", " ", "Z", " ", " ", "'",
    "'", "\"", "\"", "*", "-", "-", "~", "TM", "S", ">", "oe", " ", "z", "Y", " ", "i", "c", "L",
    "$", "YEN", "|", "S", "-", "(C)", "a", "<<", "!", " ", "(R)", "-", ".", "+-", "^2", "^3", "'",
    "u", "P", ".", ",", "^1", ".", ">>", "1/4", "1/2", "3/4", "?", "A", "A", "A", "A", "Ae", "A",
    "AE", "C", "E", "E", "E", "E", "I", "I", "I", "I", "D", "N", "O", "O", "O", "O", "Oe", "x",
    "O", "U", "U", "U", "Ue", "Y", "P", "ss", "a", "a", "a", "a", "ae", "a", "ae", "c", "e", "e",
    "e", "e", "i", "i", "i", "i", "o", "n", "o", "o", "o", "o", "oe", "/", "o", "u", "u", "u",
    "ue", "y", "p", "y", "A", "a", "A", "a", "A", "a", "C", "c", "C", "c", "C", "c", "C", "c", "D",
    "d", "D", "d", "E", "e", "E", "e", "E", "e", "E", "e", "E", "e", "G", "g", "G", "g", "G", "g",
    "G", "g", "H", "h", "H", "h", "I", "i", "I", "i", "I", "i", "I", "i", "I", "i", "IJ", "ij",
    "J", "j", "K", "k", "K", "L", "l", "L", "l", "L", "l", "L", "l", "L", "l", "N", "n", "N", "n",
    "N", "n", "n", "N", "n", "O", "o", "O", "o", "O", "o", "OE", "oe", "R", "r", "R", "r", "R",
    "r", "S", "s", "S", "s", "S", "s", "S", "s", "T", "t", "T", "t", "T", "t", "U", "u", "U", "u",
    "U", "u", "U", "u", "U", "u", "U", "u", "W", "w", "Y", "y", "Y", "Z", "z", "Z", "z", "Z", "z",
    "f", "b", "B", "b", "b", "b", "b", "C", "C", "c", "D", "D", "d", "d", "g", "E", "e", "e", "F",
    "f", "G", "V", "hj", "l", "I", "K", "k", "l", "la", "m", "N", "n", "O-", "O", "o", "Q", "q",
    "P", "p", "R", "S", "s", "E"
};
const char* const run_427[] = {
    "t", "T", "t", "T", "U", "u", "U", "V", "Y", "y", "Z", "z", "3", "3", "3", "3", "2", "5", "5",
    "ts", "v", "|", "||"
};
const char* const run_451[] = {
    "!", "DZ", "Dz", "dz", "LJ", "Lj", "lj", "NJ", "Nj", "nj", "A", "a", "I", "i", "O", "o", "U",
    "u", "U", "u", "U", "u", "U", "u", "U", "u", "e", "A", "a", "A", "a", "AE", "ae", "G", "g",
    "G", "g", "K", "k", "O", "o", "O", "o", "3", "3", "j", "DZ", "Dz", "dz", "G", "g", "Hu", "Y",
    "N", "n", "A", "a", "AE", "ae", "O/", "o/", "A", "a", "A", "a", "E", "e", "E", "e", "I", "i",
    "I", "i", "O", "o", "O", "o", "R", "r", "R", "r", "U", "u", "U", "u", "S", "s", "T", "t", "3",
    "3", "H", "h", "n", "d", "8", "8", "Z", "z", "A", "a", "E", "e", "O", "o", "O", "o", "O", "o",
    "O", "o", "Y", "y", "l", "n", "t", "j", "db", "qp", "A", "C", "c", "L", "T", "s"
};
const char* const run_688[] = {
    "h", "h", "j", "r", "r"
};
const char* const run_694[] = {
    "r", "w", "y", "'", "\"", "'", "'", "'", ")", "(", "?", "?", "<", ">", "^", "^", "^", "^", "'",
    "-", "'", "'", ".", "_", ",", ",", ":", "*", ")", "(", "*", "*", "+", "-", "^", "*", "*", ",",
    "~", "\"", "~", "x", "Y", "l", "s", "x", "?"
};
const char* const run_749[] = {
    "=", "\""
};
const char* const run_752[] = {
    "^", "<", ">", "*", "'", "\"", "\"", "~", ":"
};
const char* const run_768[] = {
    "'", "'", "^", "~", "-", "-", "^", ".", "..", ")", "*", "\"", "^", "'", "\"", "\"", "^", "^",
    "'", "'", "'", "'", ",", ","
};
const char* const run_795[] = {
    "'", ","
};
const char* const run_799[] = {
    "+", "_"
};
const char* const run_803[] = {
    ".", "..", ".", ",", ",", ",", ","
};
const char* const run_816[] = {
    "~", "_", "_", "=", "~", "-", "-", "/", "/", ","
};
const char* const run_829[] = {
    "*"
};
const char* const run_831[] = {
    "=", "'", "'", "~", "'"
};
const char* const run_839[] = {
    "=", "\""
};
const char* const run_842[] = {
    "~", "~", "~"
};
const char* const run_846[] = {
    ".", " ", ">", "("
};
const char* const run_851[] = {
    "x", "<", ">", ">", ")", "*", "*", "(inf)"
};
const char* const run_862[] = {
    "-", "_"
};
const char* const run_884[] = {
    "'", ","
};
const char* const run_894[] = {
    ";"
};
const char* const run_900[] = {
    "'"
};
const char* const run_1232[] = {
    "A", "a", "A", "a", "AE", "ae", "E", "e"
};
const char* const run_1254[] = {
    "O", "o"
};
const char* const run_8208[] = {
    "-", "-", "-", "-", "-", "-", "||", "=", "'", "'", ",", "'", "\"", "\"", "\"", "\"", ".", ".",
    "*"
};
const char* const run_8228[] = {
    ".", "..", "...", "."
};
const char* const run_8240[] = {
    "%."
};
const char* const run_8242[] = {
    "'", "\"", "\"", "'", "\"", "\""
};
const char* const run_8249[] = {
    "<", ">"
};
const char* const run_8252[] = {
    "!!", "?", "-"
};
const char* const run_8257[] = {
    "/"
};
const char* const run_8260[] = {
    "/"
};
const char* const run_8263[] = {
    "??", "?!", "!?"
};
const char* const run_8270[] = {
    "*", ";"
};
const char* const run_8274[] = {
    "%", "~"
};
const char* const run_8277[] = {
    "*", "\""
};
const char* const run_8282[] = {
    ":"
};
const char* const run_8356[] = {
    "L"
};
const char* const run_8364[] = {
    "EU"
};
const char* const run_8482[] = {
    "TM"
};

// Sorted ascending and non-overlapping, which the binary search in unicode_to_ascii_replacement
// depends on; code points in the gaps (426 or 450, for example) get no replacement and print as a
// bracketed number.
const replacement_run runs[] = {
    {128, 425, run_128},
    {427, 449, run_427},
    {451, 575, run_451},
    {688, 692, run_688},
    {694, 740, run_694},
    {749, 750, run_749},
    {752, 760, run_752},
    {768, 791, run_768},
    {795, 796, run_795},
    {799, 800, run_799},
    {803, 809, run_803},
    {816, 825, run_816},
    {829, 829, run_829},
    {831, 835, run_831},
    {839, 840, run_839},
    {842, 844, run_842},
    {846, 849, run_846},
    {851, 858, run_851},
    {862, 863, run_862},
    {884, 885, run_884},
    {894, 894, run_894},
    {900, 900, run_900},
    {1232, 1239, run_1232},
    {1254, 1255, run_1254},
    {8208, 8226, run_8208},
    {8228, 8231, run_8228},
    {8240, 8240, run_8240},
    {8242, 8247, run_8242},
    {8249, 8250, run_8249},
    {8252, 8254, run_8252},
    {8257, 8257, run_8257},
    {8260, 8260, run_8260},
    {8263, 8265, run_8263},
    {8270, 8271, run_8270},
    {8274, 8275, run_8274},
    {8277, 8278, run_8277},
    {8282, 8282, run_8282},
    {8356, 8356, run_8356},
    {8364, 8364, run_8364},
    {8482, 8482, run_8482},
};


// Counts the runs at compile time, so adding a run to the table needs no other change.
const int run_count = sizeof(runs) / sizeof(runs[0]);

// Sinks take text either NUL-terminated or as a run of bytes.
struct string_sink
{
    // Appends straight to a std::string, which grows as needed.
    std::string& dest;
    void text(const char* t) { dest.append(t); }
    void run(const char* t, size_t n) { dest.append(t, n); }
};

struct buffer_sink
{
    // Counted runs go in one byte at a time through append_char, since the buffer's append takes
    // only NUL-terminated text.
    kelv_text_buffer& dest;
    void text(const char* t) { dest.append(t); }
    void run(const char* t, size_t n)
    {
        for (size_t i = 0; i < n; i++)
            dest.append_char(t[i]);
    }
};

// Bytes that stand for themselves: printable ASCII, TAB, LF and CR.
inline bool kept_as_is(unsigned char c)
{
    // 9, 10 and 13 are TAB, LF and CR; every other control byte and every byte of 127 or above
    // goes through the decoder.
    return (c >= 32 && c < 127) || c == 9 || c == 10 || c == 13;
}

// Appends the ASCII form of one code point through the sink.
template <typename Sink>
void append_ascii_code(int code, Sink& sink)
{
    // Control characters other than TAB, LF and CR show as a single '.'.
    if (code < 32 && code != 9 && code != 10 && code != 13)
    {
        sink.text(".");
        return;
    }
    // 127 misses this branch and falls through to the table lookup; the table starts at 128, so
    // 127 prints as "[127]".
    if (code < 127)
    {
        char one[2] = {static_cast<char>(code), 0};
        sink.text(one);
        return;
    }
    const char* replacement = unicode_to_ascii_replacement(code);
    if (replacement)
    {
        sink.text(replacement);
        return;
    }
    // 24 bytes hold the brackets, the sign and the digits of any int.
    char number[24];
    std::snprintf(number, sizeof(number), "[%d]", code);
    sink.text(number);
}

// Alternates between copying runs of kept bytes and decoding one code point. It stops at the
// terminating NUL and also at any decoded code of 0, so a lone 0x80 byte ends the conversion.
template <typename Sink>
void convert(const char* p, Sink& sink)
{
    for (;;)
    {
        // Most text is plain ASCII: hand such runs over in one piece.
        const char* start = p;
        while (kept_as_is(static_cast<unsigned char>(*p)))
            p++;
        if (p > start)
            sink.run(start, static_cast<size_t>(p - start));
        int code = 0;
        // A control byte below 128, such as 0x01, also arrives here, comes back as code 1 and is
        // written as '.'.
        p = next_utf8_code_point(p, &code);
        if (!p || code == 0)
            return;
        append_ascii_code(code, sink);
    }
}

} // namespace

// Decodes one UTF-8 sequence of 1 to 4 bytes and returns the position after it, or nullptr at the
// NUL, in which case code is left unset. For example, the bytes C3 A9 give 3 from the lead byte,
// then (3 << 6) | 0x29 = 233, and the return is p + 2.
const char* next_utf8_code_point(const char* p, int* code)
{
    const unsigned char* s = reinterpret_cast<const unsigned char*>(p);
    unsigned c = s[0];
    if (c == 0)
        return nullptr;
    if (c < 128)
    {
        *code = static_cast<int>(c);
        return p + 1;
    }
    if (c < 192)
    {
        // A continuation byte with no lead byte before it.
        *code = static_cast<int>(c & 0x3f);
        // A stray continuation byte yields only its low 6 bits, so 0x80 gives 0, which makes
        // convert stop.
        return p + 1;
    }
    int following;
    unsigned value;
    if (c < 224)
    {
        following = 1;
        value = c & 0x1f;
    }
    else if (c < 240)
    {
        following = 2;
        value = c & 0x0f;
    }
    else if (c < 248)
    {
        following = 3;
        value = c & 0x07;
    }
    else
    {
        *code = '.';
        // Bytes 248 to 255 start no valid sequence and are read as '.'.
        return p + 1;
    }
    int used = 1;
    // A byte that is not a continuation byte (the terminating NUL included) ends the
    // sequence early and is left for the next call.
    while (following > 0 && s[used] >= 128 && s[used] < 192)
    {
        value = (value << 6) | (s[used] & 0x3f);
        used++;
        following--;
    }
    *code = static_cast<int>(value);
    // A sequence cut short keeps only the bits it read: E2 80 followed by 'A' yields (2 << 6) | 0
    // = 128, and the 'A' is decoded on the next call.
    return p + used;
}

const char* unicode_to_ascii_replacement(int code)
{
    // Codes outside 128..8482 are rejected before the search starts.
    if (code < runs[0].first || code > runs[run_count - 1].last)
        return nullptr;
    int low = 0, high = run_count - 1;
    while (low <= high)
    {
        // Each step halves the range of runs; 8364 narrows to the single-entry run starting at
        // 8364 and returns its items[0].
        int mid = (low + high) / 2;
        if (code < runs[mid].first)
            high = mid - 1;
        else if (code > runs[mid].last)
            low = mid + 1;
        else
            return runs[mid].items[code - runs[mid].first];
    }
    return nullptr;
}

void utf8_append_ascii_to_string(const std::string& src, std::string& dest)
{
    // Appends to dest without clearing it first.
    string_sink sink{dest};
    convert(src.c_str(), sink);
}

void utf8_append_ascii_to_buffer(const char* src, kelv_text_buffer& dest)
{
    // A null source leaves dest as it was.
    if (!src)
        return;
    buffer_sink sink{dest};
    convert(src, sink);
}

void utf8_append_ascii_to_buffer(const std::string& src, kelv_text_buffer& dest)
{
    utf8_append_ascii_to_buffer(src.c_str(), dest);
}

std::string utf8_to_ascii_string(const std::string& src)
{
    std::string out;
    // Reserving the source size avoids most reallocations, since most code points come out as
    // about one byte; longer replacements such as "(inf)" can still make the string grow.
    out.reserve(src.size());
    utf8_append_ascii_to_string(src, out);
    return out;
}
