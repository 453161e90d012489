// UTF-8 decoding and transliteration to printable ASCII.
//
// The program's text is 8-bit ASCII throughout (the bitmap font draws only 32..126 and the
// game protocol is plain text). Text that comes out of the toolkit (typed, pasted, chosen in
// dialogs, the command line) arrives as UTF-8 and goes through these functions: printable
// ASCII, TAB, LF and CR stay, other control characters become '.', and everything above '~'
// becomes a short ASCII look-alike or its decimal code point in square brackets.
#pragma once

#include <string>

class kelv_text_buffer;

// Decodes one character at p into *code and returns the position after it; NULL at the
// terminating NUL. Lenient: stray continuation bytes give their low six bits, a sequence
// cut short keeps the value built so far, bytes 248..255 give '.'.
const char* next_utf8_code_point(const char* p, int* code);

// The ASCII replacement of a code point above '~', or NULL when there is none.
const char* unicode_to_ascii_replacement(int code);

// Convert UTF-8 text (up to its end or a NUL) to ASCII and append it.
void utf8_append_ascii_to_string(const std::string& src, std::string& dest);
void utf8_append_ascii_to_buffer(const std::string& src, kelv_text_buffer& dest);
void utf8_append_ascii_to_buffer(const char* src, kelv_text_buffer& dest);
std::string utf8_to_ascii_string(const std::string& src);
