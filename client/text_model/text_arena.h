// Memory for the scroll-back, which only ever grows until it is cleared: an append-only
// byte store for the text, and an append-only array of records. Both grow in blocks that
// never move (nothing is copied when they grow, so records can point into them), small at
// first and doubling up to large blocks that the kernel may back with huge pages, so a
// long session does not pay a page fault for every few lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>
#include <unordered_map>
#include <vector>

// Large blocks: 2 MB, aligned so that they can be huge pages.
enum { kelv_large_block_bytes = 2 * 1024 * 1024 };
void* kelv_block_alloc(size_t bytes);
void kelv_block_free(void* block, size_t bytes);

class kelv_text_arena
{
public:
    kelv_text_arena() : used(0), room(0), block(nullptr), last(nullptr), block_size(0), next_block(16 * 1024) {}
    ~kelv_text_arena() { release(); }
    kelv_text_arena(const kelv_text_arena&) = delete;
    kelv_text_arena& operator=(const kelv_text_arena&) = delete;

    // Copies len bytes and returns where they now live.
    const char* store(const char* text, size_t len);
    // Room for len bytes to be filled by the caller; stays valid like stored text.
    char* reserve(size_t len);
    // Lengthens the latest reservation (at, len) by more bytes in place; 0 when its
    // block has no room left, and nothing changes.
    int extend_last(const char* at, size_t len, size_t more)
    {
        if (at != last || more > room || at + len != block + (block_size - room))
            return 0;
        room -= more;
        return 1;
    }
    void release();
    void swap(kelv_text_arena& other)
    {
        blocks.swap(other.blocks);
        std::swap(used, other.used);
        std::swap(room, other.room);
        std::swap(block, other.block);
        std::swap(last, other.last);
        std::swap(block_size, other.block_size);
        std::swap(next_block, other.next_block);
    }
    // Bytes held by the blocks, for memory accounting.
    size_t bytes_held() const { return used; }

private:
    struct held_block
    {
        char* data;
        size_t bytes;
    };
    std::vector<held_block> blocks;
    size_t used;
    size_t room;
    char* block;
    const char* last; // the latest reservation in the current block
    size_t block_size;
    size_t next_block;
};

// An array of plain records that grows without moving them: block k holds first << k
// records (an index finds its block with one bit scan) until a block would pass a large
// block; from there every block is one large block, so the unused tail stays small.
template <typename T> class kelv_record_array
{
    static_assert(std::is_trivially_copyable<T>::value, "plain records only");
    enum { first_shift = 8, first = 1 << first_shift };
    // Records in a large block, and the number of doubling blocks before them (the last
    // holds at most that many records).
    static constexpr size_t per_large = kelv_large_block_bytes / sizeof(T);
    static constexpr size_t doubling_count()
    {
        size_t k = 0;
        while (((size_t)first << (k + 1)) <= per_large)
            k++;
        return k + 1;
    }
    static constexpr size_t doubling_blocks = doubling_count();
    static constexpr size_t doubling_records = (size_t)first * (((size_t)1 << doubling_blocks) - 1);
    static_assert((size_t)first <= per_large, "record too large");

public:
    kelv_record_array() : count(0) {}
    ~kelv_record_array() { release(); }
    kelv_record_array(const kelv_record_array&) = delete;
    kelv_record_array& operator=(const kelv_record_array&) = delete;

    size_t size() const { return count; }
    bool empty() const { return count == 0; }
    T& operator[](size_t i) { return *locate(i); }
    const T& operator[](size_t i) const { return *locate(i); }
    T& back() { return *locate(count - 1); }
    const T& back() const { return *locate(count - 1); }

    void push_back(const T& value)
    {
        size_t k = block_of(count);
        if (k >= blocks.size())
            blocks.push_back((T*)kelv_block_alloc(block_bytes(k)));
        *locate(count) = value;
        count++;
    }
    // Inserts before position pos, moving the records after it (only used near the end).
    void insert(size_t pos, const T& value)
    {
        push_back(value);
        for (size_t i = count - 1; i > pos; i--)
            *locate(i) = *locate(i - 1);
        *locate(pos) = value;
    }
    void swap(kelv_record_array& other)
    {
        blocks.swap(other.blocks);
        size_t n = count;
        count = other.count;
        other.count = n;
    }
    // Empties the array but keeps its blocks for reuse.
    void clear() { count = 0; }
    // Empties the array and gives its memory back.
    void release()
    {
        for (size_t k = 0; k < blocks.size(); k++)
            kelv_block_free(blocks[k], block_bytes(k));
        blocks.clear();
        count = 0;
    }
    size_t bytes_held() const
    {
        size_t n = 0;
        for (size_t k = 0; k < blocks.size(); k++)
            n += block_bytes(k);
        return n;
    }

private:
    static size_t block_of(size_t i)
    {
        if (i >= doubling_records)
            return doubling_blocks + (i - doubling_records) / per_large;
        unsigned long long j = (i >> first_shift) + 1;
        return 63 - __builtin_clzll(j);
    }
    static size_t block_bytes(size_t k)
    {
        // A large block is allocated whole (a few bytes past its last record are unused)
        // so that it can be a huge page.
        return k < doubling_blocks ? ((size_t)first << k) * sizeof(T) : (size_t)kelv_large_block_bytes;
    }
    T* locate(size_t i) const
    {
        if (i >= doubling_records)
        {
            size_t j = i - doubling_records;
            return blocks[doubling_blocks + j / per_large] + j % per_large;
        }
        size_t k = 63 - __builtin_clzll((unsigned long long)(i >> first_shift) + 1);
        size_t start = (size_t)first * (((size_t)1 << k) - 1);
        return blocks[k] + (i - start);
    }

    std::vector<T*> blocks;
    size_t count;
};

// A colour of stored text: the RGB value it is drawn in, and the attributes and colour
// code it came with (the saved log names its class by them).
struct kelv_text_style
{
    uint32_t rgb;
    int attributes;
    int colour_code;
};

// The text of a scroll-back, kept once: every byte in one contiguous buffer (addressed by
// offset, so that it may move when it grows), and the colour runs as small records (where
// a run starts, and its colour). A run lasts until the next one starts; two neighbours
// never have the same RGB value and attributes.
class kelv_text_store
{
    // A run record: its start offset above, its style number in the low bits.
    enum { style_bits = 24 };

public:
    kelv_text_store();
    ~kelv_text_store();
    kelv_text_store(const kelv_text_store&) = delete;
    kelv_text_store& operator=(const kelv_text_store&) = delete;

    uint64_t size() const { return length; }
    // The bytes; valid until the next append.
    const char* data() const { return base; }
    // Appends text in a style (from style_index); returns the offset it now starts at.
    uint64_t append(const char* text, size_t len, uint32_t style);

    size_t run_count() const { return runs.size(); }
    uint64_t run_start(size_t r) const { return runs[r] >> style_bits; }
    uint64_t run_end(size_t r) const { return r + 1 < runs.size() ? run_start(r + 1) : length; }
    uint32_t run_style(size_t r) const { return (uint32_t)(runs[r] & ((1u << style_bits) - 1)); }
    // The run that holds the byte at offset (the last run for the end of the text). Text
    // just appended is in the last run, which is found without a search.
    size_t run_at(uint64_t offset) const
    {
        size_t n = runs.size();
        if (n && offset >= last_run_start)
            return n - 1;
        return run_search(offset);
    }

    // The number of a style; the same values give the same number.
    uint32_t style_index(uint32_t rgb, int attributes, int colour_code);
    const kelv_text_style& style(uint32_t index) const { return styles[index]; }

    // Empties the store and gives its memory back.
    void clear();
    size_t bytes_held() const;

private:
    void grow(uint64_t need);
    size_t run_search(uint64_t offset) const;
    uint32_t style_lookup_slow(uint64_t key, uint32_t rgb, int attributes, int colour_code);

    char* base;
    uint64_t length;
    uint64_t capacity;
    kelv_record_array<uint64_t> runs;
    uint64_t last_run_start; // where the last run starts
    uint32_t last_run_style; // and its style
    std::vector<kelv_text_style> styles;
    std::unordered_map<uint64_t, uint32_t> style_lookup;
    // Recently used styles by a small hash of their key, so that a colour change (a few
    // on every line) mostly skips the map.
    enum { recent_styles = 64 };
    uint32_t recent[recent_styles];
};
