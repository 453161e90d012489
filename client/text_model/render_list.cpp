/*
 * Keeps every received text as an ordered list of single-colour nodes, each either an own run
 * whose text sits in the arena with an index into a table of distinct styles, or a stretch of the
 * display's text store whose colour runs supply the nodes. Text comes in through append_run_text,
 * colours through set_pending_colour, and at most one run or stretch is open at a time until
 * close_open ends it. Readers ask node_count and then node(i); a mutable cursor makes reading in
 * order cheap, and any change to the list clears the cached count.
 */
#include "client/text_model/render_list.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/debug_log.h"

kelv_render_runs::kelv_render_runs()
    : pending_rgb(0), pending_code(0), pending_attributes(0), next_rgb(0), next_code(0),
      next_attributes(0), pending(nullptr), pending_length(0), open(0), store(nullptr), cursor_node(0),
      cursor_item(SIZE_MAX), cursor_run(0), cursor_at(0), counted_nodes(0)
{
    // Every slot becomes UINT32_MAX, which is never below styles.size(), so the recent cache
    // starts out missing.
    memset(recent, 0xff, sizeof(recent));
}

void kelv_render_runs::set_pending_colour(uint32_t rgb, int code, int attributes)
{
    next_rgb = rgb;
    next_code = code;
    next_attributes = attributes;
    // An open run keeps the colour it was started with; the new one waits in next_* until text
    // arrives and rerender_flush adopts it.
    if (!open)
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

void kelv_render_runs::append_run_text(const char* text, size_t len, const kelv_text_store* stored,
                                       uint64_t offset)
{
    if (!text || !len)
        return;
    // Marks the count stale; node_count recounts on its next call.
    counted_nodes = SIZE_MAX;
    // Only rgb and attributes are compared here; a change ends the open node and makes the next
    // colour the pending one.
    if (next_attributes != pending_attributes || next_rgb != pending_rgb)
        rerender_flush();
    // Sharing needs one store for the whole list, a stretch within the store's size, and a store
    // that has colour runs.
    if (stored && (stored == store || !store) && offset + len <= stored->size() && stored->run_count())
    {
        // The store's run must carry this run's colour, so that the nodes read back from
        // it are the ones this list would have made.
        size_t run = stored->run_at(offset);
        const kelv_text_style& s = stored->style(stored->run_style(run));
        if (s.rgb == pending_rgb && s.attributes == pending_attributes && s.colour_code == pending_code &&
            stored->run_at(offset + len - 1) == run)
        {
            if (open == 1)
                close_open();
            store = stored;
            stored_node* last = nodes.empty() ? nullptr : &nodes.back();
            // Text that continues the last stretch exactly just moves its end, so consecutive
            // shared appends make one node.
            if (last && last->shared && last->second == offset)
                last->second = offset + len;
            else
                nodes.push_back(stored_node{offset, offset + len, 0, 1});
            open = 2;
            return;
        }
    }
    if (open == 2)
        close_open();
    // The run is cut only when it already holds text, so one append longer than max_pending still
    // goes into a single run; e.g. 65000 pending plus 1000 exceeds 65536, and the 1000 start a new
    // run.
    if (pending_length + len > max_pending && pending_length)
        close_open();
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
    open = 1;
}

uint32_t kelv_render_runs::style_index(uint32_t rgb, int attributes, int code)
{
    style_key key{rgb, attributes, code};
    // A matching recent slot answers without touching the map; otherwise the map finds the style
    // or a new table entry is made, and the slot is overwritten with the result.
    size_t slot = style_hash()(key) % recent_size;
    uint32_t cached = recent[slot];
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

void kelv_render_runs::close_open()
{
    counted_nodes = SIZE_MAX;
    if (open == 1)
    {
        stored_node node;
        // The node keeps the arena address as an integer and the length; node() turns it back into
        // a pointer.
        node.first = (uint64_t)(uintptr_t)pending;
        node.second = pending_length;
        node.style = style_index(pending_rgb, pending_attributes, pending_code);
        node.shared = 0;
        nodes.push_back(node);
        pending = nullptr;
        pending_length = 0;
    }
    open = 0;
}

void kelv_render_runs::rerender_flush()
{
    // With nothing open the next colour is not adopted here; set_pending_colour already copied it
    // into pending_* in that case.
    if (!open)
    {
        if (kelv_debug_level > 1)
            kelv_client_debug_printf("kelv_ansi_display - rerender_flush() - temp space was empty, WTF?\n");
        return;
    }
    close_open();
    pending_rgb = next_rgb;
    pending_code = next_code;
    pending_attributes = next_attributes;
}

void kelv_render_runs::free_all()
{
    nodes.release();
    pending = nullptr;
    pending_length = 0;
    open = 0;
    store = nullptr;
    arena.release();
    styles.clear();
    styles.shrink_to_fit();
    style_lookup.clear();
    memset(recent, 0xff, sizeof(recent));
    // The node cursor starts again at the first node.
    cursor_node = 0;
    cursor_item = SIZE_MAX;
    counted_nodes = 0;
}

void kelv_render_runs::swap(kelv_render_runs& other)
{
    std::swap(pending_rgb, other.pending_rgb);
    std::swap(pending_code, other.pending_code);
    std::swap(pending_attributes, other.pending_attributes);
    std::swap(next_rgb, other.next_rgb);
    std::swap(next_code, other.next_code);
    std::swap(next_attributes, other.next_attributes);
    std::swap(pending, other.pending);
    std::swap(pending_length, other.pending_length);
    std::swap(open, other.open);
    std::swap(store, other.store);
    nodes.swap(other.nodes);
    styles.swap(other.styles);
    style_lookup.swap(other.style_lookup);
    for (int i = 0; i < recent_size; i++)
        std::swap(recent[i], other.recent[i]);
    arena.swap(other.arena);
    // Both cursors become invalid and both counts stale, since each list now holds the other's
    // nodes.
    cursor_node = other.cursor_node = 0;
    cursor_item = other.cursor_item = SIZE_MAX;
    counted_nodes = other.counted_nodes = SIZE_MAX;
}

// The nodes of a stretch of the store: one per colour run in it, a long run cut into
// pieces of at most max_pending characters as the list's own runs are.
static size_t nodes_in(const kelv_text_store* store, uint64_t from, uint64_t to, uint64_t piece)
{
    size_t n = 0;
    for (size_t r = store->run_at(from); r < store->run_count() && store->run_start(r) < to; r++)
    {
        uint64_t a = std::max<uint64_t>(from, store->run_start(r));
        uint64_t b = std::min<uint64_t>(to, store->run_end(r));
        // Rounds up per run; e.g. a 150000-character run with pieces of 65536 gives 3 nodes.
        n += (size_t)((b - a + piece - 1) / piece);
    }
    return n;
}

size_t kelv_render_runs::node_count() const
{
    // Counted once for the readers that ask on every step.
    if (counted_nodes != SIZE_MAX)
        return counted_nodes;
    size_t n = 0;
    for (size_t i = 0; i < nodes.size(); i++)
        n += nodes[i].shared ? nodes_in(store, nodes[i].first, nodes[i].second, max_pending) : 1;
    counted_nodes = n;
    return n;
}

void kelv_render_runs::seek(size_t i) const
{
    auto enter = [&](size_t item) {
        cursor_item = item;
        if (item < nodes.size() && nodes[item].shared)
        {
            cursor_run = store->run_at(nodes[item].first);
            cursor_at = nodes[item].first;
        }
    };
    // Going backwards, or an invalid cursor, restarts at node 0; otherwise the walk goes on from
    // the last position, so reading node 0, 1, 2 in order costs one step each.
    if (i < cursor_node || cursor_item >= nodes.size())
    {
        cursor_node = 0;
        enter(0);
    }
    while (cursor_node < i && cursor_item < nodes.size())
    {
        const stored_node& n = nodes[cursor_item];
        if (n.shared)
        {
            uint64_t end = std::min<uint64_t>(n.second, store->run_end(cursor_run));
            // Within a stretch the cursor moves by whole pieces inside the current store run, then
            // to the start of the next run, and leaves for the next stored node only at the
            // stretch's end.
            if (cursor_at + max_pending < end)
                cursor_at += max_pending;
            else if (end < n.second)
            {
                cursor_run++;
                cursor_at = store->run_start(cursor_run);
            }
            else
                enter(cursor_item + 1);
        }
        else
            enter(cursor_item + 1);
        cursor_node++;
    }
}

kelv_render_list kelv_render_runs::node(size_t i) const
{
    seek(i);
    const stored_node& n = nodes[cursor_item];
    if (!n.shared)
    {
        const style& s = styles[n.style];
        return kelv_render_list{(const char*)(uintptr_t)n.first, (uint32_t)n.second, s.colour, s.attributes,
                                s.colour_code};
    }
    uint64_t end = std::min<uint64_t>(n.second, store->run_end(cursor_run));
    // A shared node ends at the first of the stretch's end, the store run's end, and max_pending
    // characters after its start.
    uint64_t to = std::min<uint64_t>(end, cursor_at + max_pending);
    const kelv_text_style& s = store->style(store->run_style(cursor_run));
    return kelv_render_list{store->data() + cursor_at, (uint32_t)(to - cursor_at), s.rgb, s.attributes,
                            s.colour_code};
}

std::string kelv_render_runs::get_pending_text() const
{
    if (open == 1)
        return std::string(pending, pending_length);
    if (open == 2)
    {
        const stored_node& n = nodes.back();
        // For an open stretch the pending text is the part of the last store run that lies inside
        // the last node.
        uint64_t from = std::max<uint64_t>(n.first, store->run_start(store->run_at(n.second - 1)));
        return std::string(store->data() + from, n.second - from);
    }
    return std::string();
}

size_t kelv_render_runs::bytes_used() const
{
    return arena.bytes_held() + nodes.bytes_held() + styles.capacity() * sizeof(style);
}
