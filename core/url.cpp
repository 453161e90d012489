// Web address recognition in running text.
#include "core/url.h"

#include <cstring>
#include <string>

#include "core/text_buffer.h"

namespace
{

bool is_lower(char c)
{
    return c >= 'a' && c <= 'z';
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// A '.' at s[0] followed by a 2 to 4 letter lower-case domain that ends the host part.
bool domain_ending_at(const char* s)
{
    int n = 0;
    while (is_lower(s[1 + n]))
        n++;
    if (n < 2 || n > 4)
        return false;
    const char* after = s + 1 + n;
    if (*after == 0 || *after == '/')
        return true;
    if (*after == ':' && after[1] >= '1' && after[1] <= '9')
    {
        const char* p = after + 2;
        while (is_digit(*p))
            p++;
        return *p == 0 || *p == '/';
    }
    return false;
}

// 1 when the ':' at colon ends a host name with a domain ending, as in "example.org:8080".
bool port_follows_domain(const char* s, const char* colon)
{
    const char* dot = colon;
    while (dot > s && dot[-1] != '.')
        dot--;
    if (dot == s)
        return false;
    dot--;
    for (const char* p = dot + 1; p < colon; p++)
        if (!is_lower(*p))
            return false;
    return domain_ending_at(dot);
}

}  // namespace

int is_url_char(int c)
{
    c &= 255;
    if (c < '#' || c > '~')
        return 0;
    return c != '\'' && c != '*' && c != '<' && c != '>' && c != '`';
}

int has_url_scheme(const char* s)
{
    if (!s)
        return 0;
    return strncmp(s, "http://", 7) == 0 || strncmp(s, "https://", 8) == 0 || strncmp(s, "ftp://", 6) == 0;
}

int looks_like_url(const char* s)
{
    if (!s)
        return 0;
    if (has_url_scheme(s) || strncmp(s, "www.", 4) == 0)
        return 1;
    const char* slash = strchr(s, '/');
    for (const char* p = s; *p; p++)
    {
        if (*p == ':' && !(p[1] >= '1' && p[1] <= '9'))
            return 0;
        // In the host part a ':' can only start the port of a host name: "name:1/..."
        // is a scheme with digits after it, whatever domain the text ends in.
        if (*p == ':' && (!slash || p < slash) && !port_follows_domain(s, p))
            return 0;
        if (p[0] == '.' && p[1] == '.')
            return 0;
    }
    for (const char* p = strchr(s, '.'); p; p = strchr(p + 1, '.'))
        if (domain_ending_at(p))
            return 1;
    return 0;
}

int find_url_at_position(kelv_text_buffer& out, const char* line, int pos, int* first, int* last)
{
    if (!line || pos < 0)
        return 0;
    int length = (int)strlen(line);
    if (pos >= length || !is_url_char(line[pos]))
        return 0;

    // Back to a scheme, or to the start of the run of address characters.
    int start = pos;
    for (;;)
    {
        if (has_url_scheme(line + start))
            break;
        if (start == 0 || !is_url_char(line[start - 1]))
            break;
        start--;
    }
    int end = pos;
    while (end + 1 < length && is_url_char(line[end + 1]))
        end++;

    // Punctuation and brackets around an address are not part of it; a closing bracket
    // goes only when its opening partner went in front.
    int parens = 0, squares = 0, braces = 0;
    for (; start < end; start++)
    {
        char c = line[start];
        if (c == '(')
            parens++;
        else if (c == '[')
            squares++;
        else if (c == '{')
            braces++;
        else if (c == ')')
            parens--;
        else if (c == ']')
            squares--;
        else if (c == '}')
            braces--;
        else if (c != ',' && c != '.' && c != '?')
            break;
    }
    if (parens < 0)
        parens = 0;
    if (squares < 0)
        squares = 0;
    if (braces < 0)
        braces = 0;
    for (; end > start; end--)
    {
        char c = line[end];
        if (c == '.' || c == ',' || c == '?')
            continue;
        if (c == ')' && parens > 0)
            parens--;
        else if (c == ']' && squares > 0)
            squares--;
        else if (c == '}' && braces > 0)
            braces--;
        else
            break;
    }
    if (pos < start || pos > end)
        return 0;

    std::string candidate(line + start, end - start + 1);
    // Without a scheme, a name with an '@' is an e-mail address, not a link.
    if (!has_url_scheme(candidate.c_str()) && candidate.find('@') != std::string::npos)
        return 0;
    if (candidate.find('.') == std::string::npos)
        return 0;
    if (!looks_like_url(candidate.c_str()))
        return 0;
    out.append(candidate.c_str());
    if (first)
        *first = start;
    if (last)
        *last = end;
    return 1;
}
