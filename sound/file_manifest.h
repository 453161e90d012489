// The list of files the updater manages (name, published hash text, size), its file
// format, the exclusion list and a growable array of pointers.
#pragma once

#include "core/hash_table.h"

struct vtu_file_entry
{
    char* name;  // relative to the managed folder
    char* hash;  // compared as text, never computed here
    int size;
    vtu_file_entry* next;
};

class vtu_file_manifest
{
public:
    vtu_file_manifest();
    ~vtu_file_manifest();
    vtu_file_manifest(const vtu_file_manifest&) = delete;
    vtu_file_manifest& operator=(const vtu_file_manifest&) = delete;

    // Number of entries read, or -1 when the file cannot be opened or a line is malformed
    // (the entries read before the bad line stay).
    int load_file(const char* path);
    vtu_file_entry* find(const char* name) const;
    // Takes the hash text and size of a remote entry, adding the name when it is new.
    void update_entry(const vtu_file_entry* remote);
    // Drops the entries whose regular file is missing below base; the number kept.
    int prune_missing_files(const char* base);
    // Writes a temporary file beside path and renames it over path once it is complete:
    // 1, or 0 with the old file untouched.
    int save_file(const char* path);

    vtu_file_entry* get_entries() const { return entries; }
    int count() const;

    // 1 with *out set for an entry, 1 with *out NULL for an empty or comment line, 0 for
    // a malformed line.  A trailing carriage return is not part of the line.
    static int parse_line(const char* source, const char* line, vtu_file_entry** out);

    // Longest line load_file reads whole; the rest of a longer line is lost.
    enum { max_line_length = 1023 };
    // 1 when save_file writes the entry as a line that load_file reads back as the same
    // entry: no control bytes in its name or hash text, and the line within the limit.
    static int entry_reads_back(const vtu_file_entry* entry);

private:
    vtu_file_entry* entries;
    VoidPointerHashTable index;
};

vtu_file_entry* vtu_new_file_entry(const char* name, const char* hash, int size);
void vtu_free_file_entry(vtu_file_entry* entry);
void vtu_free_file_entry_list(vtu_file_entry** head);

// The exclusion list: names the user does not want updated, one per line.  The count
// read, or -1 when the file cannot be opened.
int read_exclude_file(vtu_file_entry** head, const char* path);
int is_excluded(const vtu_file_entry* head, const vtu_file_entry* entry);
void free_exclude_list(vtu_file_entry** head);

// Pointers kept in 64 inline slots until more are needed, then in a doubling heap block.
class vtu_pointer_array
{
public:
    vtu_pointer_array();
    ~vtu_pointer_array();
    vtu_pointer_array(const vtu_pointer_array&) = delete;
    vtu_pointer_array& operator=(const vtu_pointer_array&) = delete;

    // 1, or 0 when no larger block could be had (the pointer is then not stored).
    int push(void* pointer);
    void* get(int index) const;
    int size() const { return count; }
    int get_capacity() const { return capacity; }

private:
    enum { inline_count = 64 };
    void* inline_slots[inline_count];
    void** storage;
    int capacity;
    int count;
};
