// Recognising a web address at a clicked position in a line of plain text.
#pragma once

class kelv_text_buffer;

// 1 when the byte (c & 255) can be part of an address.
int is_url_char(int c);
// 1 when s begins with "http://", "https://" or "ftp://".
int has_url_scheme(const char* s);
// 1 when s is plausibly an address: a scheme or "www." in front, or a host name with a
// short lower-case top-level domain.
int looks_like_url(const char* s);
// 1 when the character at index pos of line lies in an address: the address is appended
// to out and its first and last indices are stored.  On 0 nothing is stored and out is
// left as it was.
int find_url_at_position(kelv_text_buffer& out, const char* line, int pos, int* first, int* last);
