// Readers of simple line-oriented text files (lines, '#' tags, ';'-terminated texts,
// rows of numbers), all reading a standard-library FILE* a byte at a time.  Every reader
// that stores text takes the size of the caller's buffer and cuts the text to it.
#pragma once

#include <cstdio>

// One line ending at LF, CR, a NUL byte or the end of the file (the ending is consumed,
// not stored).  Length + 1, or 0 when the file was already at its end.  With CR LF endings
// the next call returns an empty line.
int fget_line(FILE* f, char* s, int size);
// Skips to the next '#', then reads one word ending at a blank, TAB, LF, CR or the end.
// Length + 1, or 0 (s empty) when no '#' is left.
int fget_tag(FILE* f, char* s, int size);
// Text up to a ';' (it and the character after it are consumed) or a NUL byte or the end.
// Length + 1, or 0 when the file was already at its end.
int fget_long(FILE* f, char* s, int size);
// Up to 12 integers from the rest of the current line (the line end is consumed); the
// entries not read become 0.  Returns the count.  A number out of the int range ends
// the row like any other malformed text.
int fget_block(FILE* f, int values[12]);
int fget_dblock(FILE* f, double values[12]);
// Text up to a '~' that is not followed by a capital letter or a second '~' (those pairs
// stay in the text); the character after the ending '~' is consumed.
int fget_tilde_text(FILE* f, char* s, int size);
// Skips one character, then reads text up to a ';' (the character after it is consumed).
int fget_semicolon_text(FILE* f, char* s, int size);
// Skips to the next '#', then the rest of that line; 0 when there is no '#'.
int fget_hash_line(FILE* f, char* s, int size);
// 1 when the next line begins with the prefix.
int fget_line_has_prefix(FILE* f, const char* prefix);
// Reads a row of numbers into values from index row * 10 (row is the row number as
// decimal text), at most ten and not beyond count.  1, or 0 when that index is outside
// 0..count-1.
int fget_int_row(FILE* f, const char* row, int* values, int count);
int fget_char_row(FILE* f, const char* row, signed char* values, int count);
// Writes rows of ten: the prefix and the row number, then " %d" per value and a newline;
// an empty line after the last row.  1 when the writes succeeded.
int fput_int_rows(FILE* f, const char* prefix, const int* values, int count);
int fput_char_rows(FILE* f, const char* prefix, const signed char* values, int count);

// 1 when text begins with prefix (case-sensitive); 0 for NULL arguments.
int has_prefix(const char* text, const char* prefix);
