// Fixed-capacity text buffer and the string helpers everything else builds on.
#pragma once

#include <cstddef>

class kelv_text_buffer
{
public:
    // capacity counts the terminating NUL, so at most max_length (5999) characters fit in text.
    enum { capacity = 6000, max_length = capacity - 1 };

    // The default constructor goes through clear(), so a new buffer holds the empty string with
    // len 0.
    kelv_text_buffer() { clear(); }
    kelv_text_buffer(const char* src);
    kelv_text_buffer(const kelv_text_buffer& other);
    kelv_text_buffer& operator=(const kelv_text_buffer& other);
    ~kelv_text_buffer();

    kelv_text_buffer& append(const char* src);
    kelv_text_buffer& append_char(char c);
    void append_word(const char* src);
    int copy_line(const char* src);
    kelv_text_buffer& assign(const char* src);
    // Clearing resets the stored length and also writes the NUL, so c_str() gives "" right away.
    void clear() { len = 0; text[0] = 0; }

    const char* c_str() const { return text; }
    bool is_empty() const { return len == 0; }
    int length() const { return len; }
    // Full means len > 5998, that is len of at least 5999 (max_length), so no character can be
    // added; a buffer with 5998 characters still reports room for one more.
    bool is_full() const { return len > max_length - 1; }

private:
    // A NUL-terminated string, which c_str() hands out directly.
    char text[capacity];
    // The count of characters before the terminating NUL in text; length() and is_empty() read it
    // without scanning.
    int len;
};

// Owned-string helpers.
void free_and_null(char** p);
void free_and_null_void(void* pp);
char* safe_strdup(const char* src);
int safe_strcpy(char* dest, const char* src, int size);
int positive_or_one(int v);

// Word parsers and compares.
int parse_int_strict(const char* s, int* out);
// The value of a hexadecimal digit of either case, or -1 for any other character.
int hex_digit_value(int c);
const char* next_arg(const char* s);
const char* next_arg_eol(const char* s);
const char* last_arg(const char* s);
int word_equal_nocase(const char* a, const char* b);
int word_prefix_nocase(const char* a, const char* b);
int word_abbrev_nocase(const char* a, const char* b, int min);
int option_prefix_match(const char* word, const char* option);
int wildcard_match(const char* text, const char* pattern);

// Word lists: strings of words separated by blanks.
int word_in_list_nocase(const char* word, const char* list);
int word_in_list_nocase_alt(const char* word, const char* list);
int list_has_word_nocase(const char* list, const char* word);
int list_has_all_words_nocase(const char* list, const char* words);
int word_prefix_in_list_nocase(const char* list, const char* word);
int list_has_all_prefixes_nocase(const char* list, const char* words);
int word_abbrev_in_list_nocase(const char* word, const char* list, int min);

// Option words: flag bits for option_word_matches and extract_option.
enum
{
    // Each flag is a distinct bit (1, 2, 4, 8), so callers combine them with |, for example
    // option_first | option_abbrev gives 9.
    option_first = 1,
    option_last = 2,
    option_anywhere = 4,
    option_abbrev = 8
};
int option_word_matches(const char* word, const char* option, int flags);
int extract_option(const char* line, kelv_text_buffer& rest, const char* option, int flags);
const char* strip_option(const char* line, kelv_text_buffer& rest, const char* option, int* found);
const char* strip_force_option(const char* line, kelv_text_buffer& rest, int* found);
void strip_options(const char* line, kelv_text_buffer& out, const char* options);

const char* add_remove_keyword_line(const char* word, char** list);

void cut_last_word(char* s);
void format_duration(kelv_text_buffer& out, int seconds, int max_units);
int direction_angle_degrees(int dx, int dy);
double direction_angle_degrees_double(double dx, double dy);
