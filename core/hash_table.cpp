// String hashing and the pointer hash table.
#include "core/hash_table.h"

#include <cstdio>
#include <new>

#include "core/debug_log.h"

namespace
{

// One mixing step: adds the byte, then spreads it into the higher bits and back down into the
// lower ones.
inline unsigned int hash_step(unsigned int h, unsigned int byte)
{
    h += byte;
    h += h << 10;
    h ^= h >> 6;
    return h;
}

// A final mixing pass, so that the low bits used as the bucket index depend on every input byte.
inline unsigned int hash_final(unsigned int h)
{
    h += h << 3;
    h ^= h >> 11;
    h += h << 15;
    return h;
}

const unsigned int hash_start = 1564184925u;
// Must stay a power of two, since the bucket index is hash & mask with mask = bucket_count - 1.
const int initial_buckets = 256;
// A chain longer than this is logged as a sign of a poorly spreading hash, but the item is still
// added.
const int long_chain = 50;

}  // namespace

unsigned int string_hash(const unsigned char* s)
{
    unsigned int h = hash_start;
    unsigned int n = 0;
    if (s)
        for (; s[n]; n++)
            h = hash_step(h, s[n]);
    // The length is mixed in as four bytes, low byte first; a null string hashes like an empty
    // one.
    h = hash_step(h, n & 255);
    h = hash_step(h, (n >> 8) & 255);
    h = hash_step(h, (n >> 16) & 255);
    h = hash_step(h, n >> 24);
    return hash_final(h);
}

unsigned int block_hash(const unsigned char* data, int length)
{
    if (!data || length < 0)
        length = 0;
    // Here the length is added to the start value instead; a null pointer or a negative length
    // hashes as an empty block.
    unsigned int h = (unsigned int)length + hash_start;
    for (int i = 0; i < length; i++)
        h = hash_step(h, data[i]);
    return hash_final(h);
}

VoidPointerHashTable::VoidPointerHashTable(hash_item_function hash_item, hash_key_function hash_key,
                                           compare_function compare)
    : buckets(nullptr), bucket_count(initial_buckets), mask(initial_buckets - 1), item_count(0), hash_item(hash_item),
      hash_key(hash_key), compare(compare)
{
    // The () zero-initialises every bucket pointer to an empty chain.
    buckets = new (std::nothrow) entry*[bucket_count]();
    if (!buckets)
    {
        debug_flag_log("Error in VoidPointerHashTable(), initial table alloc failed.", log_alloc, module_util);
        // With no table, buckets stays null and every method returns early, so the object does
        // nothing.
        bucket_count = 0;
        mask = 0;
    }
}

VoidPointerHashTable::~VoidPointerHashTable()
{
    // Frees only the entries; the items themselves belong to the owner.
    clear();
    delete[] buckets;
    buckets = nullptr;
    bucket_count = 0;
    mask = 0;
    hash_item = nullptr;
    hash_key = nullptr;
    compare = nullptr;
}

void VoidPointerHashTable::clear()
{
    for (int i = 0; buckets && i < bucket_count; i++)
    {
        entry* e = buckets[i];
        while (e)
        {
            entry* next = e->next;
            delete e;
            e = next;
        }
        buckets[i] = nullptr;
    }
    item_count = 0;
}

void* VoidPointerHashTable::find(const void* key) const
{
    if (!buckets || !hash_key || !compare)
        return nullptr;
    unsigned int h = (unsigned int)hash_key(key);
    // Walks the chain until compare reports a match, so when several items answer one key, the
    // first one met in the chain is returned.
    for (entry* e = buckets[h & (unsigned int)mask]; e; e = e->next)
        if (compare(e->item, key))
            return e->item;
    return nullptr;
}

int VoidPointerHashTable::remove(void* item)
{
    if (!buckets || !hash_item)
        return 0;
    // The bucket comes from the item's current hash, so an item whose hash has changed since add
    // is not found and stays in the table.
    unsigned int h = (unsigned int)hash_item(item);
    // A pointer to the link lets the head entry and inner entries be unlinked the same way.
    for (entry** link = &buckets[h & (unsigned int)mask]; *link; link = &(*link)->next)
    {
        if ((*link)->item == item)
        {
            entry* e = *link;
            *link = e->next;
            delete e;
            item_count--;
            return 1;
        }
    }
    return 0;
}

void VoidPointerHashTable::add(void* item)
{
    if (!buckets || !hash_item)
        return;
    // Doubles once the table is more than half full: with 256 buckets, the 130th add expands
    // first.
    if (item_count > bucket_count / 2)
        expand_hash_table();
    unsigned int h = (unsigned int)hash_item(item);
    unsigned int index = h & (unsigned int)mask;
    int count = 0;
    for (entry* e = buckets[index]; e; e = e->next)
    {
        // Duplicates are detected by pointer identity only, and only within this bucket, which is
        // where the same pointer would hash.
        if (e->item == item)
        {
            debug_flag_log("Error in VoidPointerHashTable::add(), attempt to add duplicate thing.", log_error, module_util);
            return;
        }
        count++;
    }
    if (count > long_chain)
    {
        char text[120];
        snprintf(text, sizeof(text), "Error in VoidPointerHashTable::add(), found %d things in bucket %u.", count, index);
        debug_flag_log(text, log_notice, module_util);
    }
    entry* e = new (std::nothrow) entry;
    if (!e)
    {
        debug_flag_log("Error in VoidPointerHashTable::add(), unable to allocate entry.", log_alloc, module_util);
        return;
    }
    // The stored hash lets expand_hash_table rehash without calling hash_item again.
    e->hash = h;
    e->item = item;
    e->next = buckets[index];
    buckets[index] = e;
    item_count++;
}

int VoidPointerHashTable::expand_hash_table()
{
    // At 1 << 30 buckets another doubling would overflow int, so growth stops there and chains
    // simply get longer.
    if (!buckets || bucket_count > (1 << 29))
        return 0;
    int new_count = bucket_count * 2;
    entry** fresh = new (std::nothrow) entry*[new_count]();
    if (!fresh)
    {
        char text[160];
        snprintf(text, sizeof(text),
                 "Error in VoidPointerHashTable::expand_hash_table(), unable to allocate table of size %d.  Using old table.",
                 new_count);
        debug_flag_log(text, log_warning, module_util);
        return 0;
    }
    // The mask must cover every bucket of the new table.
    unsigned int new_mask = (unsigned int)new_count - 1;
    for (int i = 0; i < bucket_count; i++)
    {
        entry* e = buckets[i];
        while (e)
        {
            entry* next = e->next;
            // Each entry lands at its old index or at the old index plus the old count: hash 300
            // sits in bucket 44 of 256 and moves to bucket 300 of 512.
            unsigned int index = e->hash & new_mask;
            e->next = fresh[index];
            fresh[index] = e;
            e = next;
        }
    }
    // Entries were relinked, not copied, so only the old array is freed.
    delete[] buckets;
    buckets = fresh;
    bucket_count = new_count;
    mask = (int)new_mask;
    return 1;
}

int VoidPointerHashTable::longest_chain() const
{
    int longest = 0;
    for (int i = 0; buckets && i < bucket_count; i++)
    {
        int n = 0;
        for (entry* e = buckets[i]; e; e = e->next)
            n++;
        if (n > longest)
            longest = n;
    }
    return longest;
}
