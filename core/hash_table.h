// String hashing and a chained hash table of untyped item pointers whose hashing and
// matching the owner supplies.
#pragma once

// One-at-a-time style hash of a NUL-terminated string, with its length mixed in.
unsigned int string_hash(const unsigned char* s);
// The same over a block of bytes (without the length at the end).
unsigned int block_hash(const unsigned char* data, int length);

class VoidPointerHashTable
{
public:
    typedef int (*hash_item_function)(const void* item);
    typedef int (*hash_key_function)(const void* key);
    // Non-zero when the item is the one the key names.
    typedef int (*compare_function)(const void* item, const void* key);

    VoidPointerHashTable(hash_item_function hash_item, hash_key_function hash_key, compare_function compare);
    ~VoidPointerHashTable();
    VoidPointerHashTable(const VoidPointerHashTable&) = delete;
    VoidPointerHashTable& operator=(const VoidPointerHashTable&) = delete;

    void clear();
    // The item added last among those the key names, or NULL.
    void* find(const void* key) const;
    // Takes out the entry holding exactly this item pointer; 1 when it was there.
    int remove(void* item);
    // Adds the item; the same pointer twice is refused (logged).
    void add(void* item);
    // Doubles the bucket count; 1 on success, 0 when the old table stays in service.
    int expand_hash_table();

    int get_item_count() const { return item_count; }
    int get_bucket_count() const { return bucket_count; }
    int get_mask() const { return mask; }
    // Entries in the longest chain, for checking how well a hash spreads.
    int longest_chain() const;

private:
    struct entry
    {
        unsigned int hash;
        void* item;
        entry* next;
    };

    entry** buckets;
    int bucket_count;
    int mask;
    int item_count;
    hash_item_function hash_item;
    hash_key_function hash_key;
    compare_function compare;
};
