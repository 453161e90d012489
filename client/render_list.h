// Every text a display received, as runs of one colour, oldest first: kept to show
// the text again (word-wrap change, end of a diversion) and to save the scroll-back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "client/text_arena.h"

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
        if (!pending_text.empty())
            rerender_flush();
    }
    // Frees every node and the pending text; the colours are set by the caller.
    void free_all();

    size_t node_count() const { return nodes.size(); }
    const kelv_render_list& node(size_t i) const { return nodes[i]; }
    const std::string& get_pending_text() const { return pending_text; }
    size_t bytes_used() const;

    // Pending run and next colour.
    uint32_t pending_rgb;
    int pending_code;
    int pending_attributes;
    uint32_t next_rgb;
    int next_code;
    int next_attributes;

private:
    std::string pending_text;
    kelv_record_array<kelv_render_list> nodes;
    kelv_text_arena arena;
};
