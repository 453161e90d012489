#include "client/text_model/text_arena.h"

#include <sys/mman.h>

#include <cstdlib>
#include <new>
#include <stdexcept>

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

namespace
{
// The first reservation of a store: pop-up windows and channels hold little text. Only
// the pages written to count; the rest is address space.
const uint64_t first_capacity = 64 * 1024;

uint64_t style_key(uint32_t rgb, int attributes, int colour_code)
{
    return ((uint64_t)(rgb & 0xFFFFFF) << 40) ^ ((uint64_t)(uint32_t)attributes << 20) ^ (uint64_t)(uint32_t)colour_code;
}
} // namespace

kelv_text_store::kelv_text_store() : base(nullptr), length(0), capacity(0), last_run_start(0), last_run_style(0)
{
    memset(recent, 0xff, sizeof(recent));
}

kelv_text_store::~kelv_text_store()
{
    if (base)
        munmap(base, capacity);
}

void kelv_text_store::grow(uint64_t need)
{
    uint64_t cap = capacity ? capacity : first_capacity;
    while (cap < need)
        cap *= 2;
    // The kernel moves the pages of a growing buffer without copying them.
    void* p = base ? mremap(base, capacity, cap, MREMAP_MAYMOVE)
                   : mmap(nullptr, cap, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    if (cap >= 2 * (uint64_t)kelv_large_block_bytes)
        madvise(p, cap, MADV_HUGEPAGE);
    base = (char*)p;
    capacity = cap;
}

uint64_t kelv_text_store::append(const char* text, size_t len, uint32_t style)
{
    uint64_t at = length;
    if (!len)
        return at;
    if (length + len > capacity)
        grow(length + len);
    memcpy(base + length, text, len);
    length += len;
    bool starts_run = runs.empty();
    if (!starts_run && last_run_style != style)
    {
        const kelv_text_style& a = styles[last_run_style];
        const kelv_text_style& b = styles[style];
        // A change of colour code alone (the default colour and white) keeps the run.
        starts_run = a.rgb != b.rgb || a.attributes != b.attributes;
    }
    if (starts_run)
    {
        runs.push_back((at << style_bits) | style);
        last_run_start = at;
        last_run_style = style;
    }
    return at;
}

size_t kelv_text_store::run_search(uint64_t offset) const
{
    size_t lo = 0, hi = runs.size();
    if (!hi)
        return 0;
    // The last run whose start is at or before offset.
    while (hi - lo > 1)
    {
        size_t mid = lo + (hi - lo) / 2;
        if (run_start(mid) <= offset)
            lo = mid;
        else
            hi = mid;
    }
    return lo;
}

uint32_t kelv_text_store::style_index(uint32_t rgb, int attributes, int colour_code)
{
    uint64_t key = style_key(rgb, attributes, colour_code);
    // Two places for each key, so that two colours that share a slot do not keep
    // pushing each other out.
    size_t slot = (size_t)((key * 0x9E3779B97F4A7C15ull) >> 58);
    for (size_t place : {slot, slot ^ 1})
    {
        uint32_t cached = recent[place];
        if (cached < styles.size())
        {
            const kelv_text_style& s = styles[cached];
            if (s.rgb == rgb && s.attributes == attributes && s.colour_code == colour_code)
                return cached;
        }
    }
    uint32_t index = style_lookup_slow(key, rgb, attributes, colour_code);
    recent[slot ^ 1] = recent[slot];
    recent[slot] = index;
    return index;
}

uint32_t kelv_text_store::style_lookup_slow(uint64_t key, uint32_t rgb, int attributes, int colour_code)
{
    auto found = style_lookup.find(key);
    if (found != style_lookup.end())
    {
        const kelv_text_style& s = styles[found->second];
        if (s.rgb == rgb && s.attributes == attributes && s.colour_code == colour_code)
            return found->second;
    }
    for (uint32_t i = 0; i < styles.size() && found != style_lookup.end(); i++)
    {
        // A key shared by two styles (never in practice): look them all up.
        const kelv_text_style& s = styles[i];
        if (s.rgb == rgb && s.attributes == attributes && s.colour_code == colour_code)
            return i;
    }
    if (styles.size() >= ((size_t)1 << style_bits))
        return 0; // sixteen million colours: the first stands in for the rest
    uint32_t index = (uint32_t)styles.size();
    styles.push_back(kelv_text_style{rgb, attributes, colour_code});
    if (found == style_lookup.end())
        style_lookup.emplace(key, index);
    return index;
}

void kelv_text_store::clear()
{
    if (base)
        munmap(base, capacity);
    base = nullptr;
    length = 0;
    capacity = 0;
    runs.release();
    last_run_start = 0;
    last_run_style = 0;
    styles.clear();
    styles.shrink_to_fit();
    style_lookup.clear();
    memset(recent, 0xff, sizeof(recent));
}

size_t kelv_text_store::bytes_held() const
{
    return length + runs.bytes_held() + styles.capacity() * sizeof(kelv_text_style);
}
