// Bulk allocation and object pools.
#include "core/object_pool.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/debug_log.h"

namespace
{

// Bytes handed out by kelv_bulk_allocate, headers excluded; atomic so that blocks can be counted
// from any thread.
std::atomic<long long> total_allocated(0);
std::atomic<int> blocks_allocated(0);

// Every block starts with a link to the block obtained before it, so that the blocks stay
// reachable (they are never freed, by design) and leak checkers do not flag them.
std::atomic<void*> newest_block(nullptr);
// The header is one alignment unit: enough for the link pointer, and it keeps the object area
// aligned like malloc's result.
const size_t block_header = alignof(std::max_align_t);

char* malloc_block(size_t bytes)
{
    char* block = (char*)malloc(block_header + bytes);
    if (!block)
        return nullptr;
    void* previous = newest_block.load();
    // Lock-free push: if another thread changed newest_block in between, the failed exchange
    // reloads previous, and the link is rewritten before the retry.
    do
        memcpy(block, &previous, sizeof(previous));
    while (!newest_block.compare_exchange_weak(previous, block));
    return block + block_header;
}

// Reads the free-list link from the object's first bytes; memcpy avoids any assumption about the
// object's type or alignment.
inline void* next_of(void* object)
{
    void* next;
    memcpy(&next, object, sizeof(next));
    return next;
}

inline void set_next(void* object, void* next)
{
    memcpy(object, &next, sizeof(next));
}

}  // namespace

int kelv_bulk_object_size(int object_size)
{
    const int align = (int)alignof(std::max_align_t);
    int size = object_size < (int)sizeof(void*) ? (int)sizeof(void*) : object_size;
    // With an alignment of 16, sizes 3 and 12 become 16 and size 20 becomes 32.
    return (size + align - 1) / align * align;
}

void* kelv_bulk_allocate(int object_size, const char* type_name, int block_bytes)
{
    int size = kelv_bulk_object_size(object_size);
    // block_bytes 4096 with size 48 gives 85 objects; a block smaller than one object still gets
    // one.
    int count = block_bytes / size;
    if (count < 1)
        count = 1;
    const char* type = type_name ? type_name : "(unnamed)";
    char text[300];
    snprintf(text, sizeof(text), "Allocating %6d objects of size %6d (%9lld bytes), type '%.100s'", count, size,
             (long long)count * size, type);
    debug_flag_log(text, log_trace, module_bulk_alloc);

    // malloc returns memory aligned for any type; the header and size keep that for every object.
    char* block = malloc_block((size_t)count * size);
    if (!block)
    {
        snprintf(text, sizeof(text),
                 "Error in kelv_bulk_allocate(), malloc failed for %6d objects of size %6d (%9lld bytes), type '%.100s'.  "
                 "Trying single object.",
                 count, size, (long long)count * size, type);
        debug_flag_log(text, log_alloc, module_bulk_alloc);
        count = 1;
        block = malloc_block(size);
        if (!block)
        {
            snprintf(text, sizeof(text),
                     "Error in kelv_bulk_allocate(), malloc failed for %6d objects of size %6d (%9lld bytes), type "
                     "'%.100s'.  Failing and exiting.",
                     count, size, (long long)size, type);
            debug_flag_log(text, log_alloc, module_bulk_alloc);
            // No object can be returned, so the process ends rather than giving callers null.
            exit(1);
        }
    }
    total_allocated += (long long)count * size;
    blocks_allocated++;
    for (int i = 0; i < count; i++)
        set_next(block + (size_t)i * size, i + 1 < count ? block + (size_t)(i + 1) * size : nullptr);
    return block;
}

void kelv_bulk_allocate_stats(int* total_bytes, int* block_count)
{
    if (total_bytes)
    {
        // The total is clamped to the int maximum once it passes it.
        long long t = total_allocated.load();
        *total_bytes = t > 2147483647LL ? 2147483647 : (int)t;
    }
    if (block_count)
        *block_count = blocks_allocated.load();
}

kelv_object_pool::kelv_object_pool(const char* type_name, int object_size, int block_bytes)
    : free_list(nullptr), type_name(type_name), block_bytes(block_bytes), object_size(object_size)
{
}

void* kelv_object_pool::alloc()
{
    // kelv_bulk_allocate never returns null, so the list has an object after a refill.
    if (!free_list)
        refill();
    void* object = free_list;
    free_list = next_of(object);
    return object;
}

void kelv_object_pool::free(void* object)
{
    if (!object)
        return;
    // A freed object goes back to the head of the list and is reused first; its memory stays with
    // the pool.
    set_next(object, free_list);
    free_list = object;
}

void kelv_object_pool::refill()
{
    // alloc calls this only when the free list is empty, and the new block becomes the whole list.
    free_list = kelv_bulk_allocate(object_size, type_name, block_bytes);
}

void kelv_object_pool::reset()
{
    free_list = nullptr;
    type_name = nullptr;
}
