// Every text a display received, as runs of one colour, oldest first: kept to show
// the text again (word-wrap change, end of a diversion) and to save the scroll-back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "client/text_arena.h"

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
    // A run that grows past this is closed and continued in a new node of the same
    // colour, so a long single-colour session never copies itself when it grows.
    enum { max_pending = 64 * 1024 };

    kelv_render_runs();

    void set_pending_colour(uint32_t rgb, int code, int attributes);
    void append_run_text(const char* text);
    void append_run_text(const char* text, size_t len);
    void rerender_flush();
    void flush_if_pending()
    {
        if (pending_length)
            rerender_flush();
    }
    // Frees every node and the pending text; the colours are set by the caller.
    void free_all();

    size_t node_count() const { return nodes.size(); }
    kelv_render_list node(size_t i) const
    {
        const stored_node& n = nodes[i];
        const style& s = styles[n.style];
        return kelv_render_list{n.text, n.length, s.colour, s.attributes, s.colour_code};
    }
    std::string get_pending_text() const { return std::string(pending, pending_length); }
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
    struct stored_node
    {
        const char* text;
        uint32_t length;
        uint32_t style;
    };
    uint32_t style_index(uint32_t rgb, int attributes, int code);

    // The pending run is built in place at the end of the arena, so closing it copies
    // nothing.
    char* pending;
    size_t pending_length;
    kelv_record_array<stored_node> nodes;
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
