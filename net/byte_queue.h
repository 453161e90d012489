// First-in first-out byte queue built from fixed-size buffers that are recycled through
// one process-wide free list instead of going back to the heap.
#pragma once

class kelv_text_buffer;

struct private_socket_queue_buffer
{
    enum { data_size = 4072 };

    int length;         // bytes written into data
    int read_position;  // bytes already taken
    private_socket_queue_buffer* next;
    char data[data_size];

    void reset()
    {
        length = 0;
        read_position = 0;
        next = nullptr;
        data[0] = 0;
    }

    // Process-wide free list, shared by every thread that owns a queue.
    static private_socket_queue_buffer* get_buffer();
    // Moves every buffer of the chain to the front of the free list; the chain is left empty.
    static void release(private_socket_queue_buffer** chain);
    // Buffers currently waiting on the free list (for tests and diagnostics).
    static int free_list_count();
};

class kelv_socket_data_queue
{
public:
    kelv_socket_data_queue();
    ~kelv_socket_data_queue();
    kelv_socket_data_queue(const kelv_socket_data_queue&) = delete;
    kelv_socket_data_queue& operator=(const kelv_socket_data_queue&) = delete;

    void clear();
    void set_limit(int buffers) { limit = buffers; }
    int get_limit() const { return limit; }
    int get_buffer_count() const { return buffer_count; }
    int is_limit_hit() const { return limit_hit; }

    int try_create_new_buffer();
    int append_byte(int byte);
    int append_bytes(const char* bytes, int count);
    int append_text(const char* text);
    kelv_socket_data_queue& append_text_chain(const char* text);

    int read_block(char* destination, int size);
    int is_empty() const;
    int get_line(kelv_text_buffer& line);
    int copy_text_without_remove(kelv_text_buffer& text) const;
    int get_available_bytes() const;
    int get_remaining_space() const;

private:
    // Unlinks the used-up full head and gives it back to the free list.
    void drop_head();

    private_socket_queue_buffer* head;
    private_socket_queue_buffer* write_buffer;
    int limit;
    int buffer_count;
    int limit_hit;
};
