/*
 * Pins the values of string_hash and block_hash and tests VoidPointerHashTable, which stores item
 * pointers. The table uses three callbacks: one hashes an item, one hashes a lookup key and one
 * tests whether an item matches a key. The first two must give the same value for an item and its
 * name, or find would search a different bucket from the one add used. The tests cover growth,
 * duplicate handling, removal and a single long chain.
 */
#include "core/hash_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

struct named
{
    std::string name;
};

int hash_named(const void* item)
{
    // Hashes the item's name with the same function hash_name applies to a key, so an item and its
    // name land in the same bucket.
    return (int)string_hash((const unsigned char*)static_cast<const named*>(item)->name.c_str());
}

int hash_name(const void* key)
{
    return (int)string_hash((const unsigned char*)key);
}

int named_is(const void* item, const void* key)
{
    // Compares the stored std::string with the C-string key.
    return static_cast<const named*>(item)->name == (const char*)key;
}

// Every item lands in bucket 0 of any table size.
int hash_zero(const void*)
{
    return 0;
}

TEST(StringHash, KnownValues)
{
    struct
    {
        const char* text;
        unsigned int string_value;
        unsigned int block_value;
    } cases[] = {
        {"abc", 1257601186u, 2564960460u},
        {"", 447547777u, 3333685062u},
        {"a", 1519329944u, 15286729u},
        {"update_manifest.lst", 569657005u, 3455710471u},
        {"sounds/rain.ogg", 870977811u, 4085086456u},
        {"\xff\x80", 4043610730u, 352809041u},
    };
    for (const auto& c : cases)
    {
        const unsigned char* s = (const unsigned char*)c.text;
        EXPECT_EQ(c.string_value, string_hash(s)) << c.text;
        EXPECT_EQ(c.block_value, block_hash(s, (int)strlen(c.text))) << c.text;
    }
}

TEST(VoidPointerHashTable, GrowsAndKeepsEveryItem)
{
    std::vector<named> items(5000);
    for (size_t i = 0; i < items.size(); i++)
        items[i].name = "sounds/file" + std::to_string(i) + ".ogg";
    VoidPointerHashTable table(hash_named, hash_name, named_is);
    // The mask is one less than the bucket count, so hash & mask picks the bucket.
    EXPECT_EQ(256, table.get_bucket_count());
    EXPECT_EQ(255, table.get_mask());
    for (size_t i = 0; i < 129; i++)
        table.add(&items[i]);
    EXPECT_EQ(256, table.get_bucket_count());
    table.add(&items[129]);  // 129 items exceed half of 256: grow first
    EXPECT_EQ(512, table.get_bucket_count());
    EXPECT_EQ(511, table.get_mask());
    for (size_t i = 130; i < items.size(); i++)
        table.add(&items[i]);
    EXPECT_EQ(5000, table.get_item_count());
    // Growth doubles each time the count passes half the buckets: 8192 buckets hold at most 4096
    // items, so 5000 items need 16384.
    EXPECT_EQ(16384, table.get_bucket_count());
    EXPECT_EQ(16383, table.get_mask());
    for (auto& item : items)
        EXPECT_EQ(&item, table.find(item.name.c_str())) << item.name;
    EXPECT_EQ(nullptr, table.find("sounds/missing.ogg"));
    // After growing, the whole table is in use: chains stay short.
    EXPECT_LT(table.longest_chain(), 12);
}

TEST(VoidPointerHashTable, DuplicatesRemoveAndClear)
{
    named a{"a"}, a2{"a"}, b{"b"};
    VoidPointerHashTable table(hash_named, hash_name, named_is);
    table.add(&a);
    table.add(&a);  // the same pointer again is refused
    EXPECT_EQ(1, table.get_item_count());
    table.add(&a2);  // a different item with the same name is kept; find returns the newest
    EXPECT_EQ(2, table.get_item_count());
    EXPECT_EQ(&a2, table.find("a"));
    // Removal goes by pointer, and an absent item gives 0 and leaves the count unchanged.
    EXPECT_EQ(0, table.remove(&b));
    EXPECT_EQ(2, table.get_item_count());
    EXPECT_EQ(1, table.remove(&a2));
    EXPECT_EQ(&a, table.find("a"));
    // a2 is already gone, so a second removal finds nothing.
    EXPECT_EQ(0, table.remove(&a2));
    table.add(&b);
    table.clear();
    EXPECT_EQ(0, table.get_item_count());
    EXPECT_EQ(nullptr, table.find("a"));
    EXPECT_EQ(nullptr, table.find("b"));
    table.add(&b);
    EXPECT_EQ(&b, table.find("b"));
}

TEST(VoidPointerHashTable, OneLongChain)
{
    std::vector<named> items(200);
    // Both hashes are hash_zero, so all 200 items share one chain.
    VoidPointerHashTable table(hash_zero, hash_zero, named_is);
    for (size_t i = 0; i < items.size(); i++)
    {
        items[i].name = std::to_string(i);
        table.add(&items[i]);
    }
    EXPECT_EQ(200, table.longest_chain());
    for (auto& item : items)
        EXPECT_EQ(&item, table.find(item.name.c_str()));
    for (size_t i = 0; i < items.size(); i += 2)
        EXPECT_EQ(1, table.remove(&items[i]));
    for (size_t i = 0; i < items.size(); i++)
        EXPECT_EQ(i % 2 ? &items[i] : nullptr, table.find(items[i].name.c_str()));
}

}  // namespace
