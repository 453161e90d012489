// Description records and their text format.
#include "core/extra_desc.h"

#include <cstring>

#include "core/debug_log.h"
#include "core/file_readers.h"
#include "core/object_pool.h"
#include "core/text_buffer.h"

namespace
{

// Every record comes from this one pool and goes back to it through extra_desc_free.
kelv_object_pool& extra_desc_pool()
{
    // Never destroyed: records may outlive any static destructor order.
    static kelv_object_pool* pool = new kelv_object_pool("struct extra_desc", sizeof(extra_desc), 65536);
    return *pool;
}

// Capacity passed to each fget_ reader for its tag or text buffer.
const int text_buffer_size = 16384;

// The position of a tag in the order E, A, S, L.
int tag_rank(const char* tag)
{
    // Only one-character tags rank, so "" and "EA" give -1. Case matters: "e" is not a tag here.
    if (!tag[0] || tag[1])
        return -1;
    switch (tag[0])
    {
    case 'E':
        return 0;
    case 'A':
        return 1;
    case 'S':
        return 2;
    case 'L':
        return 3;
    default:
        return -1;
    }
}

void replace_text(char** field, const char* text)
{
    free_and_null(field);
    *field = safe_strdup(text);
}

}  // namespace

extra_desc* extra_desc_new()
{
    extra_desc* record = static_cast<extra_desc*>(extra_desc_pool().alloc());
    // Zeroing leaves all three texts and next null and the numbers at 0.
    memset(record, 0, sizeof(*record));
    return record;
}

void extra_desc_free(extra_desc* record)
{
    if (!record)
        return;
    free_and_null(&record->s_text);
    free_and_null(&record->l_text);
    free_and_null(&record->a_text);
    record->next = nullptr;
    extra_desc_pool().free(record);
}

void extra_desc_free_list(extra_desc** list)
{
    if (!list)
        return;
    extra_desc* record = *list;
    while (record)
    {
        extra_desc* next = record->next;
        extra_desc_free(record);
        record = next;
    }
    *list = nullptr;
}

extra_desc* extra_desc_copy_list(const extra_desc* list)
{
    extra_desc* head = nullptr;
    // tail points at the link to fill next, so copies keep the source order without walking the
    // list.
    extra_desc** tail = &head;
    for (const extra_desc* r = list; r; r = r->next)
    {
        extra_desc* copy = extra_desc_new();
        copy->number1 = r->number1;
        copy->number2 = r->number2;
        copy->number3 = r->number3;
        copy->s_text = safe_strdup(r->s_text);
        copy->l_text = safe_strdup(r->l_text);
        copy->a_text = safe_strdup(r->a_text);
        *tail = copy;
        tail = &copy->next;
    }
    return head;
}

void extra_desc_assign_list(extra_desc** dest, const extra_desc* src)
{
    if (!dest)
        return;
    // Copy first: src may be part of the list being replaced.
    extra_desc* copy = extra_desc_copy_list(src);
    extra_desc_free_list(dest);
    *dest = copy;
}

void extra_desc_append(extra_desc** list, extra_desc* record)
{
    if (!list || !record)
        return;
    // Walks to the current end, so the record is placed last and the list keeps the order of
    // reading.
    while (*list)
        list = &(*list)->next;
    *list = record;
}

int fget_extra_list(FILE* f, extra_desc** list)
{
    if (!list)
        return 0;
    // The list is emptied even when f is null, so a failed read leaves an empty list.
    extra_desc_free_list(list);
    if (!f)
        return 0;
    char* tag = new char[text_buffer_size];
    char* text = new char[text_buffer_size];
    int count = 0;
    extra_desc* current = nullptr;
    int current_rank = -1;
    while (fget_tag(f, tag, text_buffer_size))
    {
        // The end line stops reading in any letter case.
        if (word_equal_nocase(tag, "end"))
            break;
        int rank = tag_rank(tag);
        if (rank < 0)
        {
            char message[200];
            snprintf(message, sizeof(message), "Error in fget_extra_list(), invalid tag '%.100s' found.", tag);
            debug_flag_log(message, log_warning, module_util);
            break;
        }
        // A new record starts at the first tag, at every E, and at any tag that does not come
        // later in the order than the previous one. Example: "#A x", "#L y", "#S z" makes two
        // records, since S (rank 2) does not follow L (rank 3).
        if (!current || rank == 0 || current_rank >= rank)
        {
            current = extra_desc_new();
            extra_desc_append(list, current);
            count++;
        }
        current_rank = rank;
        if (rank == 0)
        {
            int values[12];
            // Only the first three values of the block are used.
            fget_block(f, values);
            current->number1 = values[0];
            current->number2 = values[1];
            current->number3 = values[2];
        }
        else if (rank == 3)
        {
            // L text, which may span lines, is read by fget_long; A and S are read one line each
            // by fget_line.
            fget_long(f, text, text_buffer_size);
            replace_text(&current->l_text, text);
        }
        else
        {
            fget_line(f, text, text_buffer_size);
            replace_text(rank == 1 ? &current->a_text : &current->s_text, text);
        }
    }
    delete[] tag;
    delete[] text;
    return count;
}

int fput_extra_list(FILE* f, const extra_desc* list)
{
    if (!f)
        return 0;
    int ok = 1;
    // Starting at rank 3 means the first record never needs an E line just to keep records apart.
    int previous_last = 3;  // the last tag written of the previous record, as its rank
    for (const extra_desc* r = list; r; r = r->next)
    {
        bool has_text = r->a_text || r->s_text || r->l_text;
        int first_text = r->a_text ? 1 : r->s_text ? 2 : 3;
        // Without its "#E" line a record whose first tag follows the previous record's
        // last one in the tag order would be read back as part of that record.
        bool merges = has_text && first_text > previous_last;
        // Example: after a record whose last text is A, a record holding only S would merge with
        // it when read back (2 > 1), so "#E 0 0 0" is written to separate them.
        if (r->number1 || r->number2 || r->number3 || !has_text || merges)
            ok &= fprintf(f, "#E %d %d %d\n", r->number1, r->number2, r->number3) >= 0;
        // A record without texts gives 0 here, and its E line is always written.
        previous_last = r->l_text ? 3 : r->s_text ? 2 : r->a_text ? 1 : 0;
        if (r->a_text)
            ok &= fprintf(f, "#A %s\n", r->a_text) >= 0;
        if (r->s_text)
            ok &= fprintf(f, "#S %s\n", r->s_text) >= 0;
        if (r->l_text)
            ok &= fprintf(f, "#L %s;\n", r->l_text) >= 0;
    }
    ok &= fprintf(f, "#end\n") >= 0;
    return ok;
}

int fget_key_text_list(FILE* f, extra_desc** list)
{
    if (!list)
        return 0;
    extra_desc_free_list(list);
    if (!f)
        return 0;
    char* key = new char[text_buffer_size];
    char* text = new char[text_buffer_size];
    int count = 0;
    // Stops at the end of the file or at the key END.
    while (fget_hash_line(f, key, text_buffer_size) && !word_equal_nocase(key, "END"))
    {
        fget_tilde_text(f, text, text_buffer_size);
        extra_desc* record = extra_desc_new();
        // The key is stored as the S text and the tilde text as the L text.
        record->s_text = safe_strdup(key);
        record->l_text = safe_strdup(text);
        extra_desc_append(list, record);
        count++;
    }
    delete[] key;
    delete[] text;
    return count;
}
