// Base64 (the standard alphabet with '=' padding, no line breaks), as used for the
// credentials of an HTTP Basic authorisation.
#pragma once

class kelv_text_buffer;

// The alphabet character of a 6-bit value; values outside 0..63 give '='.
char base64_digit(int v);
// The 6-bit value of an alphabet character; any other character gives 0.
int base64_value(int c);

// Appends the encoding of length bytes.  1, or 0 when out is full afterwards (the text
// was cut) or data is NULL.
int base64_encode(kelv_text_buffer& out, const char* data, int length);
int base64_encode_string(kelv_text_buffer& out, const char* s);

// Appends the decoded bytes, stopping at the end of the text or its first '='.  Line
// breaks and blanks (as in wrapped text) are skipped.  0 when the text holds any other
// character outside the alphabet, or when out is full afterwards.
int base64_decode(kelv_text_buffer& out, const char* text);
// The same into a byte array: the number of bytes, or 0 when the array filled up before
// the text ended or the text is not base64.
int base64_decode_bytes(char* out, int size, const char* text);
