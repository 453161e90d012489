// Reader and writer for the small XML dialect of the configuration files.
//
// The writer produces one element per line, indented by two blanks per level.  Text
// that XML can carry is written so that it reads back unchanged: '<', '>' and '&' as
// entities, TAB, LF, CR and every byte from 127 to 255 as a numeric character reference
// ("&#233;").  The control bytes XML cannot carry at all (1-8, 11, 12, 14-31) are written
// as '?'.  Every file the writer produces is therefore well-formed XML.
//
// The reader is a pull reader that keeps a stack of the open tags.  Raw bytes outside
// 32..126 make a block invalid; after that check "&lt;", "&gt;", "&amp;" and numeric
// references of bytes 1..255 are decoded.  Problems in the input are logged (module 6)
// and reported through the results; problem_count() tells how many were seen.
//
// Neither side opens or closes files: the caller owns the handle.
#pragma once

#include <cstdio>

enum { kelv_xml_max_tag = 1000 };  // a tag block holds at most 999 characters
// Elements nest at most this deep; a deeper document is refused as malformed (the reader
// then reads its input to the end and finds nothing more), so that a file of nothing but
// opening tags cannot take memory without end.
enum { kelv_xml_max_depth = 64 };

struct kelv_xml_stack_entry
{
    char name[kelv_xml_max_tag];
    int empty;                     // written as "<name/>": it closes itself
    kelv_xml_stack_entry* next;
};

class kelv_xml_reader
{
public:
    kelv_xml_reader();
    virtual int read_byte() = 0;   // next byte as 0..255, or -1 at the end of input
    virtual ~kelv_xml_reader();

    // 1 when the line is a declaration with a version and an encoding.
    static int check_xml_header_string(const char* line);

    // Reads the next tag into dest.  1 for an opening tag (pushed on the stack); 0 for a
    // closing tag (dest begins with '/'), the end of the input or a rejected block.
    int read_tag(char* dest, int size);
    // Reads the current element's text and its closing tag.  1 on success.  On a
    // rejected text the closing tag is still consumed, so the caller's walk of the
    // enclosing element goes on at the next sibling.
    int read_data(char* dest, int size);
    // The same for a decimal integer; a non-number leaves *dest alone and returns 0.
    int read_data(int* dest);
    // Skips everything up to and including the closing tag of the element opened last.
    int skip_data();
    // Reads a hexadecimal CDATA section; returns the number of bytes stored.
    int read_cdata(char* dest, int size);

    // Lower-level steps.
    int read_block(char* dest, int size, int in_tag);
    int skip_chunk();
    int pop_stack_entry(const char* closing);
    int compact_string(char* s);

    int problem_count() const { return problems; }
    int open_tag_count() const { return stack_depth; }
    int end_of_input() const { return last_end < 0; }

protected:
    kelv_xml_stack_entry* stack;

private:
    int seek_open_bracket(int warn);
    int skip_to_depth(int element_depth);
    int finish_element(int element_depth);
    // 1 when pushed; 0 when the document is refused for nesting too deep.
    int push_tag(const char* block);
    void drop_head();
    void problem(const char* text, unsigned mask);

    int stack_depth;
    int problems;
    int last_end;                  // the byte that ended the last block ('<', '>', or -1 at the end)
    int last_cut;                  // the last block was longer than its destination
};

class kelv_xml_file_reader : public kelv_xml_reader
{
public:
    explicit kelv_xml_file_reader(FILE* f);
    ~kelv_xml_file_reader() override;
    int read_byte() override;

private:
    FILE* file;
};

class kelv_xml_writer
{
public:
    kelv_xml_writer();
    // Writes the text unchanged; returns the number of characters written or a negative
    // value on failure.
    virtual int write_raw(const char* text) = 0;
    virtual ~kelv_xml_writer();

    // Every operation below returns 1 while everything written so far reached the
    // output, 0 once any write failed (the failure is sticky) or when a NULL name or
    // text was refused.  Closing a tag under the wrong name is logged, not a failure:
    // the element opened last is closed.
    int write_xml_header();
    int write_tag(const char* name, int newline, const char* attributes);
    int end_tag(const char* name, int indent);
    int end_current_tag(int indent) { return end_tag(nullptr, indent); }
    int write_string(const char* text);
    int write_int_element(const char* name, int value, const char* attributes);
    int write_string_element(const char* name, const char* text, const char* attributes);
    int write_empty_tag(const char* name, const char* attributes);
    int write_newline();
    int write_cdata(const char* bytes, int count);

    int has_failed() const { return failed; }
    int get_depth() const { return depth; }

protected:
    int put(const char* text);
    int put_escaped(const char* text);
    int put_indent();

    int depth;
    kelv_xml_stack_entry* stack;
    int failed;
};

class kelv_xml_file_writer : public kelv_xml_writer
{
public:
    explicit kelv_xml_file_writer(FILE* f);
    ~kelv_xml_file_writer() override;
    int write_raw(const char* text) override;
    // Pushes buffered output to the file and checks its error state: 1 when everything
    // written so far reached the file.  The caller still syncs and closes the file.
    int finish();

private:
    FILE* file;
};

// The byte as a write and a read give it back: the control bytes XML cannot carry at all
// come back as '?', every other byte as it was.  A key that must be found again after a
// save is made of such bytes before it is used.
unsigned char xml_stored_byte(unsigned char c);

// Appends the escaped form of one byte as the writer writes it (at most 7 bytes and a
// terminator); returns the number of characters stored.
int xml_escape_byte(unsigned char c, char* out);
