// Base64 encoding and decoding.
#include "core/base64.h"

#include <cstring>

#include "core/text_buffer.h"

namespace
{

// A character's position in this string is its 6-bit value; alphabet_index is the inverse mapping.
const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// -1 for characters outside the alphabet.
int alphabet_index(int c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

bool is_wrapping(int c)
{
    // Blanks and line breaks are skipped, so wrapped base64 decodes as one text.
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Decodes text, handing each byte to emit; emit returns false to stop (no room).
// Returns 1 when the text was decoded to its end or first '=', 0 on a bad character or
// when emit stopped.
template <typename Emit>
int decode(const char* text, Emit emit)
{
    if (!text)
        return 0;
    unsigned int bits = 0;
    int count = 0;
    // Each character adds 6 bits. A '=' or the end of the text stops the loop, so anything after
    // the first '=' is ignored.
    for (const unsigned char* p = (const unsigned char*)text; *p && *p != '='; p++)
    {
        if (is_wrapping(*p))
            continue;
        int v = alphabet_index(*p);
        if (v < 0)
            return 0;
        bits = (bits << 6) | (unsigned int)v;
        count++;
        if (count == 4)
        {
            // Four characters make 24 bits, emitted as three bytes from the high byte down; each
            // char cast keeps the low 8 bits of its shift.
            if (!emit((char)(bits >> 16)) || !emit((char)(bits >> 8)) || !emit((char)bits))
                return 0;
            bits = 0;
            count = 0;
        }
    }
    // A last group of two or three characters carries one or two bytes.
    if (count == 2)
        return emit((char)(bits >> 4)) ? 1 : 0;
    // Three characters give 18 bits, holding two bytes above two spare bits. A single leftover
    // character carries fewer than 8 bits, so it is dropped and the result is still 1.
    if (count == 3)
        return emit((char)(bits >> 10)) && emit((char)(bits >> 2)) ? 1 : 0;
    return 1;
}

}  // namespace

char base64_digit(int v)
{
    if (v < 0 || v > 63)
        return '=';
    return alphabet[v];
}

int base64_value(int c)
{
    int v = alphabet_index(c);
    // Characters outside the alphabet map to 0, the same value as 'A'.
    return v < 0 ? 0 : v;
}

int base64_encode(kelv_text_buffer& out, const char* data, int length)
{
    if (!data)
        return 0;
    const unsigned char* p = (const unsigned char*)data;
    int i = 0;
    // Whole 3-byte groups come first: length 5 gives one group and a rest of 2, for eight
    // characters in all. A negative length appends nothing.
    for (; i + 3 <= length; i += 3)
    {
        unsigned int bits = (p[i] << 16) | (p[i + 1] << 8) | p[i + 2];
        out.append_char(alphabet[(bits >> 18) & 63]);
        out.append_char(alphabet[(bits >> 12) & 63]);
        out.append_char(alphabet[(bits >> 6) & 63]);
        out.append_char(alphabet[bits & 63]);
    }
    int rest = length - i;
    if (rest == 1)
    {
        unsigned int bits = p[i] << 16;
        out.append_char(alphabet[(bits >> 18) & 63]);
        out.append_char(alphabet[(bits >> 12) & 63]);
        // One leftover byte fills two characters, and two '=' stand for the missing ones.
        out.append("==");
    }
    else if (rest == 2)
    {
        unsigned int bits = (p[i] << 16) | (p[i + 1] << 8);
        out.append_char(alphabet[(bits >> 18) & 63]);
        out.append_char(alphabet[(bits >> 12) & 63]);
        out.append_char(alphabet[(bits >> 6) & 63]);
        out.append_char('=');
    }
    return out.is_full() ? 0 : 1;
}

int base64_encode_string(kelv_text_buffer& out, const char* s)
{
    if (!s)
        return 0;
    return base64_encode(out, s, (int)strlen(s));
}

int base64_decode(kelv_text_buffer& out, const char* text)
{
    // emit never refuses here; a full buffer is detected only afterwards.
    int ok = decode(text, [&](char c) {
        out.append_char(c);
        return true;
    });
    return ok && !out.is_full();
}

int base64_decode_bytes(char* out, int size, const char* text)
{
    if (!out || size <= 0)
        return 0;
    int n = 0;
    int ok = decode(text, [&](char c) {
        if (n >= size)
            return false;
        out[n++] = c;
        return true;
    });
    // Empty text also gives 0, the same result as a failure.
    return ok ? n : 0;
}
