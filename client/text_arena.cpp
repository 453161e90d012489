#include "client/text_arena.h"

#include <sys/mman.h>

#include <cstdlib>
#include <new>

void* kelv_block_alloc(size_t bytes)
{
    if (bytes < (size_t)kelv_large_block_bytes)
    {
        void* p = malloc(bytes ? bytes : 1);
        if (!p)
            throw std::bad_alloc();
        return p;
    }
    size_t rounded = (bytes + kelv_large_block_bytes - 1) / kelv_large_block_bytes * kelv_large_block_bytes;
    void* p = aligned_alloc(kelv_large_block_bytes, rounded);
    if (!p)
        throw std::bad_alloc();
    // One fault per 2 MB instead of one per 4 KB page where the kernel allows it.
    madvise(p, rounded, MADV_HUGEPAGE);
    return p;
}

void kelv_block_free(void* block, size_t)
{
    free(block);
}

char* kelv_text_arena::reserve(size_t len)
{
    if (len > room || !block)
    {
        // A text larger than a quarter of a large block gets a block of its own; the
        // current block keeps its remaining room for the texts that follow.
        if (len > (size_t)kelv_large_block_bytes / 4)
        {
            char* own = (char*)kelv_block_alloc(len);
            blocks.push_back({own, len});
            used += len;
            last = nullptr;
            return own;
        }
        size_t size = next_block;
        while (size < len)
            size *= 2;
        if (next_block < (size_t)kelv_large_block_bytes)
            next_block *= 2;
        block = (char*)kelv_block_alloc(size);
        block_size = size;
        blocks.push_back({block, size});
        used += size;
        room = size;
    }
    char* at = block + (block_size - room);
    room -= len;
    last = at;
    return at;
}

const char* kelv_text_arena::store(const char* text, size_t len)
{
    char* at = reserve(len);
    if (len)
        memcpy(at, text, len);
    return at;
}

void kelv_text_arena::release()
{
    for (const held_block& b : blocks)
        kelv_block_free(b.data, b.bytes);
    blocks.clear();
    used = 0;
    room = 0;
    block = nullptr;
    last = nullptr;
    block_size = 0;
    next_block = 16 * 1024;
}
