// Carving heap blocks into free lists of equal objects, and per-type pools built on that.
// Memory a pool obtains is never returned to the heap.  A pool has no lock: each one is
// used from one thread only.
#pragma once

#include <cstddef>

// Size of one object in a block: at least a pointer (the free-list link lives in the
// first bytes of a free object) and rounded up to the platform's strictest alignment, so
// that any type can be stored.
int kelv_bulk_object_size(int object_size);

// Allocates a block of about block_bytes (at least one object) and links its objects as a
// free list; returns the first object.  Ends the process when memory is exhausted.
void* kelv_bulk_allocate(int object_size, const char* type_name, int block_bytes);
// Total bytes and blocks obtained so far; either pointer may be NULL.
void kelv_bulk_allocate_stats(int* total_bytes, int* block_count);

class kelv_object_pool
{
public:
    // Give the object size as sizeof(the type) at the place that creates the pool.
    kelv_object_pool(const char* type_name, int object_size, int block_bytes);

    void* alloc();
    void free(void* object);
    void refill();
    // Forgets the free list and the type name (at exit); no memory is released.
    void reset();

    const char* get_type_name() const { return type_name; }
    int get_object_size() const { return object_size; }

private:
    void* free_list;
    const char* type_name;
    int block_bytes;
    int object_size;
};
