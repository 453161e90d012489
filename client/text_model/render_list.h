// Every text a display received, as runs of one colour, oldest first: kept to show
// the text again (word-wrap change, end of a diversion) and to save the scroll-back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "client/text_model/text_arena.h"

// One run as the list hands it out.
struct kelv_render_list
{
    const char* text; // in the list's arena, not NUL-terminated
    uint32_t length;
    uint32_t colour; // 0xRRGGBB
    int attributes;
    int colour_code;
};

class kelv_render_runs
{
public:
    kelv_render_runs(const kelv_render_runs&) = delete;
    kelv_render_runs& operator=(const kelv_render_runs&) = delete;
    // A run that grows past this is closed and continued in a new node of the same
    // colour, so a long single-colour session never copies itself when it grows.
    enum { max_pending = 64 * 1024 };

    kelv_render_runs();

    void set_pending_colour(uint32_t rgb, int code, int attributes);
    void append_run_text(const char* text);
    // When the display's text store holds exactly this text at `offset` (stored is
    // then that store), the list refers to it there instead of keeping a copy.
    void append_run_text(const char* text, size_t len, const kelv_text_store* stored = nullptr,
                         uint64_t offset = 0);
    void rerender_flush();
    void flush_if_pending()
    {
        if (open)
            rerender_flush();
    }
    // Frees every node and the pending text; the colours are set by the caller.
    void free_all();
    // Exchanges the whole contents, colours included, with another list.
    void swap(kelv_render_runs& other);

    size_t node_count() const;
    kelv_render_list node(size_t i) const;
    std::string get_pending_text() const;
    size_t bytes_used() const;

    // Pending run and next colour.
    uint32_t pending_rgb;
    int pending_code;
    int pending_attributes;
    uint32_t next_rgb;
    int next_code;
    int next_attributes;

private:
    // A run is stored as its text and the number of its colour in a table of the
    // distinct colours seen (a handful in practice), which keeps the record small.
    struct style
    {
        uint32_t colour;
        int attributes;
        int colour_code;
    };
    // A stretch of the list: a run of its own (text in the arena, a style of the table
    // below) or a stretch [from, to) of the text store, whose colour runs give the nodes.
    struct stored_node
    {
        uint64_t first; // the text's address, or the stretch's start offset
        uint64_t second; // its length, or the stretch's end offset
        uint32_t style; // own runs only
        uint32_t shared;
    };
    uint32_t style_index(uint32_t rgb, int attributes, int code);
    // Ends the open run or stretch, leaving the colours alone.
    void close_open();
    // The node cursor: which stored node (and, in a stretch, which store run) node i is.
    void seek(size_t i) const;

    // The pending run is built in place at the end of the arena, so closing it copies
    // nothing.
    char* pending;
    size_t pending_length;
    int open; // 0 nothing, 1 an own run (pending), 2 a stretch of the store (the last node)
    const kelv_text_store* store;
    kelv_record_array<stored_node> nodes;
    mutable size_t cursor_node, cursor_item, cursor_run;
    mutable uint64_t cursor_at; // where node cursor_node starts in the store
    // The node count as last counted; SIZE_MAX once the list changed.
    mutable size_t counted_nodes;
    std::vector<style> styles;
    struct style_key
    {
        uint32_t colour;
        int attributes;
        int colour_code;
        bool operator==(const style_key& o) const
        {
            return colour == o.colour && attributes == o.attributes && colour_code == o.colour_code;
        }
    };
    struct style_hash
    {
        size_t operator()(const style_key& k) const
        {
            return (size_t)k.colour * 0x9E3779B97F4A7C15ull ^ ((size_t)(unsigned)k.attributes << 7) ^
                   (size_t)(unsigned)k.colour_code;
        }
    };
    std::unordered_map<style_key, uint32_t, style_hash> style_lookup;
    // Recently used colours by a small hash, so most runs skip the map.
    enum { recent_size = 64 };
    uint32_t recent[recent_size];
    kelv_text_arena arena;
};
