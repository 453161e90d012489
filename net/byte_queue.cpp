/*
 * Holds a byte stream in a linked chain of fixed-size buffers. Appends go into write_buffer at the
 * tail, and reads take from head, which is unlinked and recycled once it is both full and read to
 * its end. Buffers come from and go back to a mutex-guarded free list shared by all queues; the
 * queue itself takes no lock. A positive limit, counted in buffers, stops appends and sets
 * limit_hit.
 */
#include "net/byte_queue.h"

#include <cstdlib>
#include <mutex>
#include <new>

#include "core/debug_log.h"
#include "core/text_buffer.h"

namespace
{
// The free list is touched by the updater thread and the download worker, and may still be
// in use while the process exits: neither the list nor its mutex is ever destroyed.
struct free_list_state
{
    std::mutex lock;
    private_socket_queue_buffer* first = nullptr;
    int count = 0;
};

free_list_state& free_list()
{
    static free_list_state* state = new free_list_state;
    return *state;
}

void queue_log(const char* text, unsigned mask)
{
    debug_flag_log(text, mask, module_socket);
}
}  // namespace

private_socket_queue_buffer* private_socket_queue_buffer::get_buffer()
{
    free_list_state& fl = free_list();
    private_socket_queue_buffer* buffer = nullptr;
    {
        std::lock_guard<std::mutex> guard(fl.lock);
        if (fl.first)
        {
            buffer = fl.first;
            fl.first = buffer->next;
            fl.count--;
        }
    }
    if (!buffer)
    {
        // Buffers are never given back to the heap. reset sets every header field before a new
        // buffer is used.
        buffer = static_cast<private_socket_queue_buffer*>(std::malloc(sizeof(private_socket_queue_buffer)));
        if (!buffer)
            return nullptr;
    }
    buffer->reset();
    return buffer;
}

void private_socket_queue_buffer::release(private_socket_queue_buffer** chain)
{
    if (!chain || !*chain)
        return;
    free_list_state& fl = free_list();
    std::lock_guard<std::mutex> guard(fl.lock);
    private_socket_queue_buffer* buffer = *chain;
    while (buffer)
    {
        private_socket_queue_buffer* next = buffer->next;
        buffer->reset();
        // Each buffer goes to the front, so a released chain lands on the list in reverse order.
        buffer->next = fl.first;
        fl.first = buffer;
        fl.count++;
        buffer = next;
    }
    *chain = nullptr;
}

int private_socket_queue_buffer::free_list_count()
{
    free_list_state& fl = free_list();
    std::lock_guard<std::mutex> guard(fl.lock);
    return fl.count;
}

kelv_socket_data_queue::kelv_socket_data_queue()
    : head(nullptr), write_buffer(nullptr), limit(-1), buffer_count(0), limit_hit(0)
{
}

kelv_socket_data_queue::~kelv_socket_data_queue()
{
    clear();
}

void kelv_socket_data_queue::clear()
{
    private_socket_queue_buffer::release(&head);
    write_buffer = nullptr;
    buffer_count = 0;
    limit_hit = 0;
}

int kelv_socket_data_queue::try_create_new_buffer()
{
    // A limit of 0 or less means no limit. With limit 2 and two buffers held, the append is
    // refused and limit_hit is set.
    if (limit > 0 && buffer_count >= limit)
    {
        limit_hit = 1;
        return 0;
    }
    private_socket_queue_buffer* buffer = private_socket_queue_buffer::get_buffer();
    if (!buffer)
    {
        queue_log("Error in kelv_socket_data_queue::try_create_new_buffer(), memory allocation fail in "
                  "private_socket_queue_buffer::get_buffer().",
                  log_alloc);
        return 0;
    }
    if (!head)
        head = buffer;
    else
    {
        // Walks the whole chain to find the tail, so each new buffer costs time linear in the
        // buffer count.
        private_socket_queue_buffer* tail = head;
        while (tail->next)
            tail = tail->next;
        tail->next = buffer;
    }
    write_buffer = buffer;
    buffer_count++;
    limit_hit = 0;
    return 1;
}

int kelv_socket_data_queue::append_byte(int byte)
{
    if (!write_buffer && !try_create_new_buffer())
        return 0;
    write_buffer->data[write_buffer->length++] = static_cast<char>(byte);
    // A buffer that reaches 4072 bytes stops being the write buffer, and the next byte opens a new
    // one.
    if (write_buffer->length >= private_socket_queue_buffer::data_size)
        write_buffer = nullptr;
    return 1;
}

int kelv_socket_data_queue::append_bytes(const char* bytes, int count)
{
    if (!bytes)
        return 0;
    int stored = 0;
    // Stops at the first byte that cannot be stored, so a partial append is possible. The return
    // value tells how many bytes went in.
    while (stored < count && append_byte(static_cast<unsigned char>(bytes[stored])))
        stored++;
    return stored;
}

int kelv_socket_data_queue::append_text(const char* text)
{
    if (!text)
        return 0;
    int stored = 0;
    // The terminating zero is not stored.
    while (text[stored] && append_byte(static_cast<unsigned char>(text[stored])))
        stored++;
    return stored;
}

kelv_socket_data_queue& kelv_socket_data_queue::append_text_chain(const char* text)
{
    append_text(text);
    return *this;
}

void kelv_socket_data_queue::drop_head()
{
    // Requires a non-null head.
    private_socket_queue_buffer* old = head;
    head = old->next;
    old->next = nullptr;
    if (write_buffer == old)
        write_buffer = nullptr;
    private_socket_queue_buffer::release(&old);
    buffer_count--;
    limit_hit = 0;
}

int kelv_socket_data_queue::read_block(char* destination, int size)
{
    if (!head || !destination)
        return 0;
    if (head->read_position >= head->length)
    {
        if (head->next)
            queue_log("Warning in kelv_socket_data_queue::read_block(), top buffer empty in list of other buffers.",
                      log_warning);
        return 0;
    }
    int copied = 0;
    while (copied < size && head)
    {
        destination[copied++] = head->data[head->read_position++];
        if (head->read_position >= head->length)
        {
            // A partly written head is kept because appends still go into it. For example, with
            // 5000 bytes queued (4072 plus 928), read_block(dest, 5000) copies the first buffer,
            // drops it, then copies 928 bytes and stops, returning 5000.
            if (head->length >= private_socket_queue_buffer::data_size)
                drop_head();
            else
            {
                // The head is the buffer still being written: nothing more to take now.
                if (head->next)
                    queue_log("Warning in kelv_socket_data_queue::read_block(), more buffers in list than expected.",
                              log_warning);
                break;
            }
        }
    }
    return copied;
}

int kelv_socket_data_queue::is_empty() const
{
    // Only the last buffer can be read to its end and still stay linked, so a drained head with a
    // successor counts as non-empty.
    return !head || (!head->next && head->read_position == head->length);
}

int kelv_socket_data_queue::get_line(kelv_text_buffer& line)
{
    // The newline is taken but not stored, so an empty line and no data both return 0. Text
    // without a newline yet is returned and removed, so a line that arrives in parts comes back in
    // pieces.
    line.clear();
    if (!head)
        return 0;
    if (head->read_position >= head->length)
    {
        if (head->next)
            queue_log("Warning in kelv_socket_data_queue::get_line(), top buffer empty in list of other buffers.",
                      log_warning);
        return 0;
    }
    int stored = 0;
    while (head)
    {
        char c = head->data[head->read_position++];
        bool line_end = c == '\n';
        bool full = false;
        if (!line_end)
        {
            line.append_char(c);
            stored++;
            full = line.is_full();
        }
        if (head->read_position >= head->length)
        {
            if (head->length >= private_socket_queue_buffer::data_size)
                drop_head();
            else
            {
                if (head->next)
                    queue_log("Warning in kelv_socket_data_queue::get_line(), more buffers in list than expected.",
                              log_warning);
                break;
            }
        }
        if (line_end)
            break;
        if (full)
        {
            queue_log("Warning in kelv_socket_data_queue::get_line(), dest buffer full.", log_warning);
            break;
        }
    }
    return stored;
}

int kelv_socket_data_queue::copy_text_without_remove(kelv_text_buffer& text) const
{
    // An empty queue returns 1 and leaves text as it was. A zero byte or a full buffer returns 0,
    // with text holding what was copied so far. Nothing is removed either way.
    if (!head)
        return 1;
    if (head->read_position >= head->length)
    {
        if (head->next)
            queue_log("Warning in kelv_socket_data_queue::copy_text_without_remove(), top buffer empty in list of "
                      "other buffers.",
                      log_warning);
        return 0;
    }
    text.clear();
    for (const private_socket_queue_buffer* b = head; b; b = b->next)
    {
        for (int i = b->read_position; i < b->length; i++)
        {
            if (b->data[i] == 0)
            {
                queue_log("Warning in kelv_socket_data_queue::copy_text_without_remove(), bailing on data zero.",
                          log_warning);
                return 0;
            }
            text.append_char(b->data[i]);
            if (text.is_full())
            {
                queue_log("Warning in kelv_socket_data_queue::copy_text_without_remove(), dest buffer full.",
                          log_warning);
                return 0;
            }
        }
    }
    return 1;
}

int kelv_socket_data_queue::get_available_bytes() const
{
    // Counts only the unread bytes of each buffer.
    if (!head || head->read_position >= head->length)
        return 0;
    int total = 0;
    for (const private_socket_queue_buffer* b = head; b; b = b->next)
        total += b->length - b->read_position;
    return total;
}

int kelv_socket_data_queue::get_remaining_space() const
{
    // -1 means no limit.
    if (limit < 0)
        return -1;
    int used = 0;
    for (const private_socket_queue_buffer* b = head; b; b = b->next)
        used += b->length;
    // Counts written bytes, read or not, against the limit. With limit 2 and a head holding 1000
    // bytes, the space is 8144 - 1000 = 7144.
    int space = limit * private_socket_queue_buffer::data_size - used;
    if (space < 0)
    {
        queue_log("Warning in kelv_socket_data_queue::get_remaining_space(), negative available space?", log_warning);
        return 0;
    }
    return space;
}
