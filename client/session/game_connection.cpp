// The game connection's outgoing buffer.
#include "client/session/game_connection.h"

#include <cstring>

#include "net/tcp_socket.h"

const char kelv_client_version[] = "1.096-gtk-rc4";


int kelv_outgoing_buffer::append(const char* bytes, int length)
{
    if (length < 0 || length > free_space())
        return 0;
    memcpy(data + count, bytes, (size_t)length);
    count += length;
    return 1;
}

int kelv_outgoing_buffer::append_line(const char* text)
{
    int length = (int)strlen(text);
    // The check covers the newline too, so neither append below can fail and a line is never
    // queued without its newline.
    if (length + 1 > free_space())
        return 0;
    append(text, length);
    append("\n", 1);
    return 1;
}

void kelv_outgoing_buffer::consume(int n)
{
    if (n <= 0)
        return;
    if (n >= count)
    {
        count = 0;
        return;
    }
    // For example, with count 10 and n 4, bytes 4 to 9 move to 0 to 5 and count becomes 6.
    memmove(data, data + n, (size_t)(count - n));
    count -= n;
}

int kelv_outgoing_buffer::flush(kelv_tcp_socket& socket)
{
    if (count <= 0)
        return 0;
    int written = socket.nonblocking_write(data, count);
    // Only a positive count is consumed; 0 and -1 leave the queue intact.
    if (written > 0)
        consume(written);
    return written;
}
