// The game connection's figures and its outgoing buffer. The connection itself is the
// game session's (client/session/game_session.h).
#pragma once

class kelv_tcp_socket;

enum
{
    kelv_default_game_port = 3102,
    kelv_outgoing_capacity = 10000,
    kelv_read_chunk_size = 10000,
    // How long one tick, and one step of idle time, may spend reading and parsing: short
    // enough that a flood leaves room for repaints and typed lines.
    kelv_tick_read_budget_us = 10000,
    kelv_idle_read_budget_us = 4000,
    kelv_connect_timeout_ms = 5000
};

// Sent in the identification line after every connect.
extern const char kelv_client_version[];

// Every byte for the server waits here until the next tick writes it. Raw bytes, not a
// string; it can be filled to the last byte.
class kelv_outgoing_buffer
{
public:
    kelv_outgoing_buffer() : count(0) {}

    int free_space() const { return kelv_outgoing_capacity - count; }
    // Appends length bytes only when all of them fit; 1 when appended, else 0 and
    // nothing changes.
    int append(const char* bytes, int length);
    // Appends the text and one line feed only when both fit whole; 1 when queued.
    int append_line(const char* text);
    // Drops the first n bytes (they were written), keeping the rest in order at the front.
    void consume(int n);
    // One non-blocking write of everything queued: -1 the socket failed, 0 nothing
    // accepted, else the bytes that left.
    int flush(kelv_tcp_socket& socket);
    void clear() { count = 0; }

    int count;
    char data[kelv_outgoing_capacity];
};
