// Description records: three numbers and three owned texts, kept in singly linked lists,
// with a tagged text format of their own:
//   "#E n1 n2 n3"  the numbers (written when any is non-zero or the record has no text)
//   "#A text"      the A text
//   "#S text"      the S text
//   "#L text;"     the L text, which may span lines and ends at the first ';'
// and the line "#end" after the last record.  The tags of one record come in the order
// E, A, S, L; a tag that does not follow that order starts the next record.
//
// Records come from an object pool without a lock: use them from one thread only.
#pragma once

#include <cstdio>

struct extra_desc
{
    int number1;
    int number2;
    int number3;
    char* s_text;
    char* l_text;
    char* a_text;
    extra_desc* next;
};

extra_desc* extra_desc_new();
void extra_desc_free(extra_desc* record);
void extra_desc_free_list(extra_desc** list);
extra_desc* extra_desc_copy_list(const extra_desc* list);
void extra_desc_assign_list(extra_desc** dest, const extra_desc* src);
void extra_desc_append(extra_desc** list, extra_desc* record);

// Frees the list, then reads records into it; returns the number read.  An unknown tag
// ends the reading (logged); the records before it are kept.
int fget_extra_list(FILE* f, extra_desc** list);
// 1 when every write succeeded.
int fput_extra_list(FILE* f, const extra_desc* list);
// Frees the list, then reads pairs of a "#key" line and a '~'-terminated text (stored as
// S text and L text) up to the end of the file or the key "END".
int fget_key_text_list(FILE* f, extra_desc** list);
