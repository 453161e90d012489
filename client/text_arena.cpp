#include "client/text_arena.h"

#include <cstring>

char* kelv_text_arena::reserve(size_t len)
{
    if (len > room || !block)
    {
        // A text larger than a block gets a block of its own; the current block keeps
        // its remaining room for the texts that follow.
        size_t size = len > block_bytes / 4 ? len : (size_t)block_bytes;
        char* fresh = new char[size ? size : 1];
        blocks.push_back(fresh);
        used += size;
        if (size != (size_t)block_bytes)
            return fresh;
        block = fresh;
        room = size;
    }
    char* at = block + (block_bytes - room);
    room -= len;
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
    for (char* b : blocks)
        delete[] b;
    blocks.clear();
    used = 0;
    room = 0;
    block = nullptr;
}
