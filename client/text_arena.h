// Append-only byte store for the text of the scroll-back: every stored text lives
// once, contiguously, in large blocks that never move, so records can point into it.
#pragma once

#include <cstddef>
#include <vector>

class kelv_text_arena
{
public:
    enum { block_bytes = 256 * 1024 };

    kelv_text_arena() : used(0), room(0), block(nullptr) {}
    ~kelv_text_arena() { release(); }
    kelv_text_arena(const kelv_text_arena&) = delete;
    kelv_text_arena& operator=(const kelv_text_arena&) = delete;

    // Copies len bytes and returns where they now live (never null for len 0).
    const char* store(const char* text, size_t len);
    // Room for len bytes to be filled by the caller; stays valid like stored text.
    char* reserve(size_t len);
    void release();
    // Bytes held by the blocks, for memory accounting.
    size_t bytes_held() const { return used; }

private:
    std::vector<char*> blocks;
    size_t used;
    size_t room;
    char* block;
};
