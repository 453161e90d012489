#include "client/render_list.h"

#include <cstring>

#include "core/debug_log.h"

kelv_render_runs::kelv_render_runs()
    : pending_rgb(0), pending_code(0), pending_attributes(0), next_rgb(0), next_code(0),
      next_attributes(0)
{
}

void kelv_render_runs::set_pending_colour(uint32_t rgb, int code, int attributes)
{
    next_rgb = rgb;
    next_code = code;
    next_attributes = attributes;
    if (pending_text.empty())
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
    if (next_attributes != pending_attributes || next_rgb != pending_rgb)
        rerender_flush();
    if (pending_text.size() + len > max_pending && !pending_text.empty())
        rerender_flush();
    pending_text.append(text, len);
}

void kelv_render_runs::rerender_flush()
{
    if (pending_text.empty())
    {
        if (kelv_debug_level > 1)
            kelv_client_debug_printf("kelv_ansi_display - rerender_flush() - temp space was empty, WTF?\n");
        return;
    }
    kelv_render_list node;
    node.text = arena.store(pending_text.data(), pending_text.size());
    node.length = (uint32_t)pending_text.size();
    node.colour = pending_rgb;
    node.attributes = pending_attributes;
    node.colour_code = pending_code;
    nodes.push_back(node);
    pending_text.clear();
    pending_rgb = next_rgb;
    pending_code = next_code;
    pending_attributes = next_attributes;
}

void kelv_render_runs::free_all()
{
    nodes.release();
    pending_text.clear();
    arena.release();
}

size_t kelv_render_runs::bytes_used() const
{
    return arena.bytes_held() + nodes.bytes_held() + pending_text.capacity();
}
