/*
 * Collects text into runs that share one colour and set of attributes, then stores each finished
 * run as a node that points at its text and at an index into a table of distinct styles. A colour
 * set while a run is pending waits until the next flush, and text with a different colour or
 * attributes ends the current run. Run text lives in an arena and is released only by free_all.
 * Style lookups try a small direct-mapped cache first, then a hash map.
 */
#include "client/render_list.h"

#include <cstring>

#include "core/debug_log.h"

kelv_render_runs::kelv_render_runs()
    : pending_rgb(0), pending_code(0), pending_attributes(0), next_rgb(0), next_code(0),
      next_attributes(0), pending(nullptr), pending_length(0)
{
    // Fills every cache slot with all-ones bytes, an index that no styles table reaches, so the
    // first lookup in each slot misses.
    memset(recent, 0xff, sizeof(recent));
}

void kelv_render_runs::set_pending_colour(uint32_t rgb, int code, int attributes)
{
    next_rgb = rgb;
    next_code = code;
    next_attributes = attributes;
    // A new colour applies at once only when no text is pending. Otherwise it is held in next_*
    // until rerender_flush moves it over.
    if (!pending_length)
    {
        pending_rgb = rgb;
        pending_code = code;
        pending_attributes = attributes;
    }
}

void kelv_render_runs::append_run_text(const char* text)
{
    if (text)
        append_run_text(text, strlen(text));
}

void kelv_render_runs::append_run_text(const char* text, size_t len)
{
    if (!text || !len)
        return;
    // The colour code is not compared here, so a change of code alone joins the current run, which
    // keeps the code it had.
    if (next_attributes != pending_attributes || next_rgb != pending_rgb)
        rerender_flush();
    // A run longer than max_pending is flushed first. A single text longer than the limit still
    // becomes one run.
    if (pending_length + len > max_pending && pending_length)
        rerender_flush();
    if (!pending_length)
    {
        pending = arena.reserve(len);
    }
    else if (!arena.extend_last(pending, pending_length, len))
    {
        // The block is full: the run moves on to a fresh one.
        char* moved = arena.reserve(pending_length + len);
        memcpy(moved, pending, pending_length);
        pending = moved;
    }
    memcpy(pending + pending_length, text, len);
    pending_length += len;
}

uint32_t kelv_render_runs::style_index(uint32_t rgb, int attributes, int code)
{
    style_key key{rgb, attributes, code};
    size_t slot = style_hash()(key) % recent_size;
    uint32_t cached = recent[slot];
    // Different keys can share a slot, so a cached index counts only when its style's fields all
    // match.
    if (cached < styles.size())
    {
        const style& s = styles[cached];
        if (s.colour == rgb && s.attributes == attributes && s.colour_code == code)
            return cached;
    }
    auto found = style_lookup.find(key);
    uint32_t index;
    if (found != style_lookup.end())
        index = found->second;
    else
    {
        index = (uint32_t)styles.size();
        styles.push_back(style{rgb, attributes, code});
        style_lookup.emplace(key, index);
    }
    recent[slot] = index;
    return index;
}

void kelv_render_runs::rerender_flush()
{
    if (!pending_length)
    {
        if (kelv_debug_level > 1)
            kelv_client_debug_printf("kelv_ansi_display - rerender_flush() - temp space was empty, WTF?\n");
        return;
    }
    stored_node node;
    node.text = pending;
    node.length = (uint32_t)pending_length;
    node.style = style_index(pending_rgb, pending_attributes, pending_code);
    nodes.push_back(node);
    pending = nullptr;
    pending_length = 0;
    // After a flush, any colour set during the run becomes the colour of the next run.
    pending_rgb = next_rgb;
    pending_code = next_code;
    pending_attributes = next_attributes;
}

void kelv_render_runs::free_all()
{
    nodes.release();
    pending = nullptr;
    pending_length = 0;
    arena.release();
    styles.clear();
    styles.shrink_to_fit();
    style_lookup.clear();
    memset(recent, 0xff, sizeof(recent));
}

size_t kelv_render_runs::bytes_used() const
{
    return arena.bytes_held() + nodes.bytes_held() + styles.capacity() * sizeof(style);
}
