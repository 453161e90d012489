/*
 * Tests kelv_bulk_allocate, which carves one memory block into equal objects linked through their
 * first pointer-sized bytes, and kelv_object_pool, which hands objects out of such blocks.
 * kelv_bulk_object_size rounds a size up to a multiple of alignof(std::max_align_t), and that
 * rounded size is the distance between neighbouring objects. The pool gives out the most recently
 * freed object first and otherwise the next object in the block. reset clears the pool's type name
 * and lets later allocations start from a fresh block.
 */
#include "core/object_pool.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

namespace {

// Shaped like the pooled records: a few ints and pointers.
struct record
{
    int a, b, c;
    char* s;
    char* l;
    char* t;
    record* next;
};

bool aligned(const void* p)
{
    // An address is aligned when it is a multiple of the strictest fundamental alignment.
    return (uintptr_t)p % alignof(std::max_align_t) == 0;
}

TEST(BulkAllocate, ObjectSizesComeFromTheType)
{
    const int align = (int)alignof(std::max_align_t);
    struct
    {
        int asked;
        int expected;
    } cases[] = {
        {1, align}, {4, align}, {10, align}, {(int)sizeof(void*), align}, {align, align}, {align + 1, 2 * align},
        {(int)sizeof(record), (int)((sizeof(record) + align - 1) / align * align)},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.expected, kelv_bulk_object_size(c.asked)) << c.asked;
        EXPECT_GE(kelv_bulk_object_size(c.asked), c.asked);
    }
}

TEST(BulkAllocate, BlockIsAFreeListOfSeparateAlignedObjects)
{
    int bytes_before, blocks_before;
    kelv_bulk_allocate_stats(&bytes_before, &blocks_before);
    const int size = kelv_bulk_object_size(10);
    // A block of ten and a half object sizes yields ten objects, and the statistics grow by
    // exactly ten sizes.
    void* first = kelv_bulk_allocate(10, "test ten", 10 * size + size / 2);
    std::vector<char*> objects;
    // Follows the free list: each object's first bytes hold the next object's address, and memcpy
    // reads it without assuming a type, ending at null.
    for (void* p = first; p; memcpy(&p, p, sizeof(p)))
        objects.push_back((char*)p);
    ASSERT_EQ(10u, objects.size());
    for (size_t i = 0; i < objects.size(); i++)
    {
        EXPECT_TRUE(aligned(objects[i]));
        if (i)
        {
            EXPECT_EQ(objects[i - 1] + size, objects[i]);
        }
    }
    int bytes_after, blocks_after;
    kelv_bulk_allocate_stats(&bytes_after, &blocks_after);
    EXPECT_EQ(bytes_before + 10 * size, bytes_after);
    EXPECT_EQ(blocks_before + 1, blocks_after);

    // A block smaller than one object still gives one object.
    void* single = kelv_bulk_allocate(100, "test single", 1);
    void* next;
    memcpy(&next, single, sizeof(next));
    EXPECT_EQ(nullptr, next);
    // The statistics call accepts null outputs.
    kelv_bulk_allocate_stats(nullptr, nullptr);
}

TEST(ObjectPool, HandsOutInBlockOrderAndReusesTheLastFreed)
{
    kelv_object_pool pool("struct record", sizeof(record), 4096);
    const int size = kelv_bulk_object_size(sizeof(record));
    std::vector<record*> got;
    for (int i = 0; i < 5; i++)
        got.push_back((record*)pool.alloc());
    for (int i = 1; i < 5; i++)
        EXPECT_EQ((char*)got[i - 1] + size, (char*)got[i]);
    // Freed objects are reused latest first: got[3], then got[1], and only then the object after
    // got[4].
    pool.free(got[1]);
    pool.free(got[3]);
    EXPECT_EQ(got[3], pool.alloc());
    EXPECT_EQ(got[1], pool.alloc());
    EXPECT_EQ((char*)got[4] + size, (char*)pool.alloc());
}

// Many objects over several blocks, each filled completely: no object overlaps another,
// every one is aligned, and freed ones come back without disturbing the live ones.
TEST(ObjectPool, ObjectsNeverOverlap)
{
    // Objects are filled by the test, and 3000 of them need several blocks.
    kelv_object_pool pool("struct record", sizeof(record), 1000);
    std::vector<record*> live;
    for (int i = 0; i < 3000; i++)
    {
        record* r = (record*)pool.alloc();
        ASSERT_TRUE(aligned(r));
        // Each object is filled with its index byte, so an overlap with any other object would
        // show in the check below.
        memset(r, i & 255, sizeof(record));
        live.push_back(r);
    }
    std::set<record*> distinct(live.begin(), live.end());
    EXPECT_EQ(live.size(), distinct.size());
    for (size_t i = 0; i < live.size(); i += 3)
        pool.free(live[i]);
    for (size_t i = 0; i < live.size(); i += 3)
    {
        record* r = (record*)pool.alloc();
        // Reused objects are overwritten with 0xee; the loop below confirms that no live object
        // was touched.
        memset(r, 0xee, sizeof(record));
    }
    for (size_t i = 0; i < live.size(); i++)
    {
        if (i % 3 == 0)
            continue;
        const unsigned char* bytes = (const unsigned char*)live[i];
        for (size_t k = 0; k < sizeof(record); k++)
            ASSERT_EQ((unsigned char)(i & 255), bytes[k]) << "object " << i << " byte " << k;
    }
    // After reset the type name is null, yet alloc still returns an object.
    pool.reset();
    EXPECT_EQ(nullptr, pool.get_type_name());
    EXPECT_NE(nullptr, pool.alloc());  // a reset pool starts again from a fresh block
}

}  // namespace
