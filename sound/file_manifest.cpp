/*
 * Reads, merges, prunes and writes the updater's list of managed files. Entries form a singly
 * linked list owned by the manifest, and a hash table indexes the same entries by name, so each
 * addition or removal updates both. load_file appends parsed lines, update_entry merges remote
 * entries, prune_missing_files drops entries whose file is gone, and save_file writes the list
 * through a replacing file. The exclusion list reuses the entry type with a null hash, and
 * vtu_pointer_array is a separate growable array.
 */
#include "sound/file_manifest.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/debug_log.h"
#include "core/file_readers.h"
#include "core/files.h"
#include "core/replacing_file.h"
#include "core/text_buffer.h"

namespace
{
// The buffer size for one read line: the longest line plus its terminator.
const int max_line = vtu_file_manifest::max_line_length + 1;  // and the NUL

void manifest_log(const char* text, unsigned mask)
{
    debug_flag_log(text, mask, module_update);
}

void syntax_error(const char* source, const char* problem, const char* line)
{
    kelv_text_buffer message("Syntax error in ");
    message.append(source ? source : "").append(" - ").append(problem);
    manifest_log(message.c_str(), log_gave_up);
    manifest_log(line, log_gave_up);
}

// The index calls this for stored entries and key_hash for a bare name; both hash the name string
// the same way, so that find reaches the entry.
int entry_hash(const void* item)
{
    return static_cast<int>(string_hash(reinterpret_cast<const unsigned char*>(static_cast<const vtu_file_entry*>(item)->name)));
}

int key_hash(const void* key)
{
    return static_cast<int>(string_hash(static_cast<const unsigned char*>(key)));
}

int entry_matches(const void* item, const void* key)
{
    return std::strcmp(static_cast<const vtu_file_entry*>(item)->name, static_cast<const char*>(key)) == 0;
}

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

bool is_lower_hex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}
}  // namespace

// calloc leaves next null; a null name or hash stays null, but a copy that fails frees the partial
// entry.
vtu_file_entry* vtu_new_file_entry(const char* name, const char* hash, int size)
{
    vtu_file_entry* entry = static_cast<vtu_file_entry*>(std::calloc(1, sizeof(vtu_file_entry)));
    if (!entry)
        return nullptr;
    entry->name = safe_strdup(name);
    entry->hash = safe_strdup(hash);
    entry->size = size;
    if ((name && !entry->name) || (hash && !entry->hash))
    {
        vtu_free_file_entry(entry);
        return nullptr;
    }
    return entry;
}

void vtu_free_file_entry(vtu_file_entry* entry)
{
    if (!entry)
        return;
    free_and_null(&entry->name);
    free_and_null(&entry->hash);
    std::free(entry);
}

void vtu_free_file_entry_list(vtu_file_entry** head)
{
    // next is read before the entry is freed; the caller's head ends up null.
    vtu_file_entry* e = *head;
    while (e)
    {
        vtu_file_entry* next = e->next;
        vtu_free_file_entry(e);
        e = next;
    }
    *head = nullptr;
}

vtu_file_manifest::vtu_file_manifest() : entries(nullptr), index(entry_hash, key_hash, entry_matches)
{
}

vtu_file_manifest::~vtu_file_manifest()
{
    // The index is emptied first, so it holds no pointers to freed entries.
    index.clear();
    vtu_free_file_entry_list(&entries);
}

int vtu_file_manifest::count() const
{
    int n = 0;
    // Walks the whole list each call.
    for (const vtu_file_entry* e = entries; e; e = e->next)
        n++;
    return n;
}

// "0123456789abcdef   42 sounds/a.wav" gives hash "0123456789abcdef", size 42 and name
// "sounds/a.wav"; the name runs to the end of the line, inner blanks included.
int vtu_file_manifest::parse_line(const char* source, const char* line, vtu_file_entry** out)
{
    *out = nullptr;
    if (!line)
        return 1;
    // A list written with CR LF endings must name the same files as one with LF endings.
    size_t length = std::strlen(line);
    if (length > 0 && line[length - 1] == '\r')
        length--;
    const char* end = line + length;
    const char* p = line;
    while (p < end && is_blank(*p))
        p++;
    // Blank lines and comments succeed with *out left null, so callers skip them.
    if (p == end || *p == '#')
        return 1;

    // Only the first ten characters are checked for lowercase hex; "0123ABCDEF" fails at 'A', and
    // the rest of the field up to a blank is taken as it is.
    for (int i = 0; i < 10; i++)
    {
        if (p + i >= end || !is_lower_hex(p[i]))
        {
            syntax_error(source, "bad or missing hash field for line:", line);
            return 0;
        }
    }
    const char* hash_start = p;
    while (p < end && !is_blank(*p) && *p != '\n')
        p++;
    const char* hash_end = p;

    while (p < end && is_blank(*p))
        p++;
    const char* size_start = p;
    while (p < end && !is_blank(*p))
        p++;
    // The size must be a whole decimal number that fits an int: "12k" or "-1" is as
    // malformed as a missing one.
    char size_text[16];
    int size = 0;
    // At most fifteen characters and digits only: "12k" fails at 'k' and "-1" at '-', and
    // parse_int_strict then rejects values beyond int.
    bool size_ok = p > size_start && p - size_start < static_cast<long>(sizeof size_text);
    for (const char* q = size_start; size_ok && q < p; q++)
        size_ok = *q >= '0' && *q <= '9';
    if (size_ok)
    {
        std::memcpy(size_text, size_start, p - size_start);
        size_text[p - size_start] = 0;
        size_ok = parse_int_strict(size_text, &size) && size >= 0;
    }
    if (!size_ok)
    {
        syntax_error(source, "bad or missing file size for line:", line);
        return 0;
    }

    while (p < end && is_blank(*p))
        p++;
    if (p == end)
    {
        syntax_error(source, "missing file name for line:", line);
        return 0;
    }

    // On any failed allocation all three are freed and 0 is returned, so load_file treats an
    // out-of-memory condition like a malformed line.
    char* hash = static_cast<char*>(std::malloc(hash_end - hash_start + 1));
    char* name = static_cast<char*>(std::malloc(end - p + 1));
    vtu_file_entry* entry = static_cast<vtu_file_entry*>(std::calloc(1, sizeof(vtu_file_entry)));
    if (!hash || !name || !entry)
    {
        std::free(hash);
        std::free(name);
        std::free(entry);
        manifest_log("Error in vtu_file_manifest::parse_line(), out of memory.", log_alloc);
        return 0;
    }
    std::memcpy(hash, hash_start, hash_end - hash_start);
    hash[hash_end - hash_start] = 0;
    std::memcpy(name, p, end - p);
    name[end - p] = 0;
    entry->hash = hash;
    entry->name = name;
    entry->size = size;
    *out = entry;
    return 1;
}

// For a 20-character hash, size 42 (padded to ten places) and a ten-character name, the line is 20
// + 1 + 10 + 1 + 10 = 42 characters, well within 1023.
int vtu_file_manifest::entry_reads_back(const vtu_file_entry* entry)
{
    if (!entry || !entry->name || !entry->name[0])
        return 0;
    const char* hash = entry->hash ? entry->hash : "";
    for (const char* text : {hash, static_cast<const char*>(entry->name)})
        for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; p++)
            if (*p < 32 || *p == 127)
                return 0;
    // The line save_file writes: hash, blank, size in at least ten places, blank, name.
    char size_text[16];
    int size_length = std::snprintf(size_text, sizeof size_text, "%10d", entry->size);
    size_t line_length = std::strlen(hash) + 1 + static_cast<size_t>(size_length) + 1 + std::strlen(entry->name);
    return line_length <= static_cast<size_t>(max_line_length);
}

int vtu_file_manifest::load_file(const char* path)
{
    FILE* f = path ? std::fopen(path, "rb") : nullptr;
    if (!f)
        return -1;
    // New entries go after any already present, so loading twice appends rather than replacing.
    vtu_file_entry** tail = &entries;
    while (*tail)
        tail = &(*tail)->next;
    int loaded = 0;
    char line[max_line];
    while (fget_line(f, line, sizeof line))
    {
        vtu_file_entry* entry = nullptr;
        if (!parse_line("file manifest", line, &entry))
        {
            std::fclose(f);
            return -1;
        }
        if (!entry)
            continue;
        *tail = entry;
        tail = &entry->next;
        index.add(entry);
        loaded++;
    }
    std::fclose(f);
    return loaded;
}

vtu_file_entry* vtu_file_manifest::find(const char* name) const
{
    if (!name)
        return nullptr;
    // Looks up by name through the index rather than by walking the list.
    return static_cast<vtu_file_entry*>(index.find(name));
}

void vtu_file_manifest::update_entry(const vtu_file_entry* remote)
{
    if (!remote || !remote->name)
        return;
    vtu_file_entry* entry = find(remote->name);
    if (entry)
    {
        // The new hash is copied before the old one is freed, so a failed copy leaves the entry
        // unchanged.
        char* hash = safe_strdup(remote->hash);
        if (remote->hash && !hash)
            return;
        free_and_null(&entry->hash);
        entry->hash = hash;
        entry->size = remote->size;
        return;
    }
    entry = vtu_new_file_entry(remote->name, remote->hash, remote->size);
    if (!entry)
    {
        manifest_log("Error in vtu_file_manifest::update_entry(), out of memory.", log_alloc);
        return;
    }
    // New names go at the head, so save_file writes them before the loaded ones.
    entry->next = entries;
    entries = entry;
    index.add(entry);
}

int vtu_file_manifest::prune_missing_files(const char* base)
{
    int kept = 0;
    // Holding the address of the link lets the head be unlinked without a special case.
    vtu_file_entry** link = &entries;
    while (*link)
    {
        vtu_file_entry* entry = *link;
        kelv_text_buffer path(base ? base : "");
        // With an empty base the bare name is checked, relative to the working directory.
        if (base && base[0])
            path.append("/");
        path.append(entry->name);
        // A path cut at the buffer's size would name another file.
        if (!path.is_full() && kelv_filename_is_regular_file(path.c_str()))
        {
            kept++;
            link = &entry->next;
            continue;
        }
        *link = entry->next;
        // Removed from the index before it is freed, so find never returns a freed entry.
        index.remove(entry);
        vtu_free_file_entry(entry);
    }
    return kept;
}

int vtu_file_manifest::save_file(const char* path)
{
    if (!path)
        return 0;
    // The old manifest stays in place until the new one is complete on disk: a full disk
    // or a crash while writing must not leave a cut list behind.
    kelv_replacing_file out(path);
    kelv_text_buffer message;
    FILE* f = out.open();
    if (!f)
    {
        message.assign("Error in vtu_file_manifest::save_file() - unable to save file '").append(path).append("'.");
        manifest_log(message.c_str(), log_gave_up);
        return 0;
    }
    // The header lines start with '#' or are blank, which parse_line skips, so the saved file
    // loads back.
    bool ok = std::fputs("# This is an automatically generated file - do not modify\n"
                         "# It contains a list of the files currently managed by the\n"
                         "# updater.  Changing or deleting it may cause your next\n"
                         "# update to download far more things than it needs.\n"
                         "\n",
                         f) >= 0;
    for (const vtu_file_entry* e = entries; e && ok; e = e->next)
    {
        const char* hash = e->hash ? e->hash : "";
        size_t hash_length = std::strlen(hash);
        // A hash of 19 or fewer characters is logged but still written.
        if (hash_length <= 19)
        {
            char number[32];
            std::snprintf(number, sizeof number, "%d", static_cast<int>(hash_length));
            message.assign("Error in vtu_file_manifest::save_file(), file '")
                .append(e->name)
                .append("' had short hash len of ")
                .append(number)
                .append(".");
            manifest_log(message.c_str(), log_bad_stored_data);
        }
        // The "%10d" padding is only layout; parse_line skips the blanks around the size.
        ok = std::fprintf(f, "%s %10d %s\n", hash, e->size, e->name) > 0;
    }
    // A failed write discards the temporary file, and a failed commit counts as failure too, so
    // path is replaced only by a complete list.
    if (!ok)
        out.abandon();
    else if (!out.commit())
        ok = false;
    if (!ok)
    {
        message.assign("Error in vtu_file_manifest::save_file() - unable to save file '").append(path).append("'.");
        manifest_log(message.c_str(), log_gave_up);
        return 0;
    }
    return 1;
}

int read_exclude_file(vtu_file_entry** head, const char* path)
{
    FILE* f = path ? std::fopen(path, "rb") : nullptr;
    if (!f)
        return -1;
    vtu_file_entry** tail = head;
    while (*tail)
        tail = &(*tail)->next;
    int count = 0;
    char line[max_line];
    // Each non-blank, non-comment line becomes an entry named by the line after its leading
    // blanks, with a null hash and size 0.
    while (fget_line(f, line, sizeof line))
    {
        const char* p = line;
        while (is_blank(*p))
            p++;
        if (!*p || *p == '#')
            continue;
        vtu_file_entry* entry = vtu_new_file_entry(p, nullptr, 0);
        if (!entry)
            break;
        *tail = entry;
        tail = &entry->next;
        count++;
    }
    std::fclose(f);
    return count;
}

int is_excluded(const vtu_file_entry* head, const vtu_file_entry* entry)
{
    if (!entry || !entry->name)
        return 0;
    // A linear search by exact name; entries with a null name never match.
    for (const vtu_file_entry* e = head; e; e = e->next)
        if (e->name && std::strcmp(e->name, entry->name) == 0)
            return 1;
    return 0;
}

void free_exclude_list(vtu_file_entry** head)
{
    vtu_free_file_entry_list(head);
}

// Storage starts in the inline slots, so the first 64 pointers need no heap memory.
vtu_pointer_array::vtu_pointer_array() : storage(inline_slots), capacity(inline_count), count(0)
{
}

vtu_pointer_array::~vtu_pointer_array()
{
    // Only a heap block is freed; the inline slots belong to the object.
    if (storage != inline_slots)
        std::free(storage);
}

int vtu_pointer_array::push(void* pointer)
{
    if (count >= capacity)
    {
        // Growth doubles from 64 to 128, 256 and so on; it stops once capacity passes 1 << 28, so
        // doubling stays within int.
        if (capacity > (1 << 28))
            return 0;
        int bigger = capacity * 2;
        void** block = static_cast<void**>(std::malloc(sizeof(void*) * bigger));
        if (!block)
            return 0;
        // The stored pointers move to the new block; an old heap block is freed, but the inline
        // slots are not.
        std::memcpy(block, storage, sizeof(void*) * count);
        if (storage != inline_slots)
            std::free(storage);
        storage = block;
        capacity = bigger;
    }
    storage[count++] = pointer;
    return 1;
}

void* vtu_pointer_array::get(int index) const
{
    // An index out of range gives null, the same as a stored null pointer.
    if (index < 0 || index >= count)
        return nullptr;
    return storage[index];
}
