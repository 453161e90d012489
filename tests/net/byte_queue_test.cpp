// The byte queue: order of bytes across buffer boundaries, the buffer limit, recycling
// through the shared free list, and the line and text readers.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/text_buffer.h"
#include "net/byte_queue.h"

namespace
{
// B is how many bytes one queue buffer holds; the sizes below sit just before, on and just after
// its boundaries.
const int B = private_socket_queue_buffer::data_size;

// Builds n bytes from (i * 7 + seed) & 255, so each seed gives a different run of bytes and any
// mix-up between buffers or queues shows as a mismatch. For example, n = 3 and seed = 1 give the
// bytes 1, 8, 15.
std::string pattern(int n, int seed = 0)
{
    std::string s(n, 0);
    for (int i = 0; i < n; i++)
        s[i] = static_cast<char>((i * 7 + seed) & 255);
    return s;
}

// Drains the queue in reads of at most piece bytes until read_block returns 0 or less, keeping
// only the n bytes each read reports.
std::string read_all(kelv_socket_data_queue& q, int piece)
{
    std::string out;
    std::vector<char> buffer(piece);
    int n;
    while ((n = q.read_block(buffer.data(), piece)) > 0)
        out.append(buffer.data(), n);
    return out;
}

TEST(byte_queue, bytes_come_out_in_order_across_buffers_for_any_read_size)
{
    // Totals from 0 to 3B+17, read in pieces smaller than, equal to and larger than one buffer.
    // The seed is the piece size, so every combination compares a different pattern.
    for (int total : {0, 1, B - 1, B, B + 1, 3 * B + 17})
        for (int piece : {1, 100, B, 5 * B})
        {
            kelv_socket_data_queue q;
            std::string data = pattern(total, piece);
            ASSERT_EQ(q.append_bytes(data.data(), total), total);
            EXPECT_EQ(q.get_available_bytes(), total);
            EXPECT_EQ(read_all(q, piece), data) << total << " read in " << piece;
            EXPECT_TRUE(q.is_empty());
            // Once drained, at most one buffer may still be held.
            EXPECT_LE(q.get_buffer_count(), 1);
        }
}

TEST(byte_queue, full_buffer_drops_write_buffer_and_next_byte_opens_another)
{
    kelv_socket_data_queue q;
    std::string data = pattern(B);
    // A buffer filled exactly to B is still one buffer; only the next byte needs a second.
    ASSERT_EQ(q.append_bytes(data.data(), B), B);
    EXPECT_EQ(q.get_buffer_count(), 1);
    ASSERT_EQ(q.append_byte('x'), 1);
    EXPECT_EQ(q.get_buffer_count(), 2);
}

TEST(byte_queue, limit_refuses_then_reading_frees_room)
{
    kelv_socket_data_queue q;
    // A limit of one buffer lets a 5000-byte append store only B bytes and mark the limit hit.
    // Further appends return 0 until a read frees the buffer.
    q.set_limit(1);
    std::string data = pattern(5000);
    EXPECT_EQ(q.append_bytes(data.data(), 5000), B);
    EXPECT_TRUE(q.is_limit_hit());
    EXPECT_EQ(q.append_byte('y'), 0);
    std::vector<char> out(B);
    ASSERT_EQ(q.read_block(out.data(), B), B);
    EXPECT_EQ(std::string(out.data(), B), data.substr(0, B));
    EXPECT_FALSE(q.is_limit_hit());
    // Reading the whole buffer releases it, so the count drops to 0 and the limit stops refusing.
    EXPECT_EQ(q.get_buffer_count(), 0);
    EXPECT_EQ(q.append_byte('z'), 1);
    EXPECT_EQ(read_all(q, 10), "z");
}

TEST(byte_queue, short_read_leaves_reusable_last_buffer)
{
    kelv_socket_data_queue q;
    q.append_text("12345");
    char out[10];
    // Asking for 10 gives the 5 bytes present. The emptied buffer is kept (count 1), and a further
    // read returns 0.
    EXPECT_EQ(q.read_block(out, 10), 5);
    EXPECT_TRUE(q.is_empty());
    EXPECT_EQ(q.get_buffer_count(), 1);
    EXPECT_EQ(q.read_block(out, 10), 0);
    // append_text_chain returns the queue itself, so appends can be chained.
    q.append_text_chain("ab").append_text_chain("cd");
    EXPECT_EQ(read_all(q, 3), "abcd");
}

TEST(byte_queue, remaining_space)
{
    kelv_socket_data_queue q;
    // -1 stands for no limit set.
    EXPECT_EQ(q.get_remaining_space(), -1);
    q.set_limit(2);
    std::string data = pattern(100);
    q.append_bytes(data.data(), 100);
    char out[50];
    q.read_block(out, 50);
    // A limit of 2 buffers gives 2B bytes of room. After 100 written and 50 read, 2B - 100 remain,
    // so bytes read from a buffer still in use are not given back as room.
    EXPECT_EQ(q.get_remaining_space(), 2 * B - 100);
}

TEST(byte_queue, get_line_and_copy_text)
{
    kelv_socket_data_queue q;
    kelv_text_buffer line;
    q.append_text("abc");
    // get_line returns the line's length without its newline; a last line with no newline still
    // comes out whole.
    EXPECT_EQ(q.get_line(line), 3);
    EXPECT_STREQ(line.c_str(), "abc");
    EXPECT_TRUE(q.is_empty());

    q.append_text("\n");
    // A lone newline is an empty line of length 0, and it is consumed.
    EXPECT_EQ(q.get_line(line), 0);
    EXPECT_TRUE(q.is_empty());

    // Lines across a buffer boundary.
    std::string first(B - 2, 'a');
    // B-2 letters plus the newline fill B-1 bytes, so "second line" starts in the last byte of the
    // first buffer and continues in the next.
    q.append_text((first + "\nsecond line\nthird").c_str());
    kelv_text_buffer copy;
    // Copies all queued text, B-2 + 1 + 12 + 5 bytes here, without removing any of it.
    EXPECT_EQ(q.copy_text_without_remove(copy), 1);
    EXPECT_EQ(copy.length(), B - 2 + 1 + 12 + 5);
    EXPECT_EQ(q.get_line(line), B - 2);
    EXPECT_EQ(q.get_line(line), 11);
    EXPECT_STREQ(line.c_str(), "second line");
    EXPECT_EQ(q.get_line(line), 5);
    EXPECT_STREQ(line.c_str(), "third");

    kelv_socket_data_queue z;
    char with_zero[] = {'a', 0, 'b'};
    z.append_bytes(with_zero, 3);
    // A NUL among the bytes makes the copy return 0, and all three bytes stay queued.
    EXPECT_EQ(z.copy_text_without_remove(copy), 0);
    EXPECT_EQ(z.get_available_bytes(), 3);
}

TEST(byte_queue, buffers_are_recycled_not_reallocated)
{
    {
        // Destroying this queue puts its three buffers on the shared free list, so at least three
        // are there afterwards.
        kelv_socket_data_queue warm;
        std::string data = pattern(3 * B);
        warm.append_bytes(data.data(), 3 * B);
    }
    int before = private_socket_queue_buffer::free_list_count();
    ASSERT_GE(before, 3);
    {
        kelv_socket_data_queue q;
        std::string data = pattern(3 * B);
        q.append_bytes(data.data(), 3 * B);
        // The count drops by exactly three, so q took its buffers from the list instead of
        // allocating; destroying q returns them.
        EXPECT_EQ(private_socket_queue_buffer::free_list_count(), before - 3);
    }
    EXPECT_EQ(private_socket_queue_buffer::free_list_count(), before);
}

// Several threads share the free list; each queue must still see exactly its own bytes.
TEST(byte_queue, queues_on_several_threads_share_the_free_list)
{
    std::vector<std::thread> threads;
    // One int per thread, so each thread writes only its own element.
    std::vector<int> ok(4, 0);
    for (int t = 0; t < 4; t++)
        threads.emplace_back([t, &ok] {
            int good = 1;
            for (int round = 0; round < 200; round++)
            {
                kelv_socket_data_queue q;
                // Size and seed differ for every thread and round, so bytes crossing between
                // queues through the shared free list would fail the comparison.
                std::string data = pattern(2 * B + round, t * 31 + round);
                q.append_bytes(data.data(), static_cast<int>(data.size()));
                if (read_all(q, 1000) != data)
                    good = 0;
            }
            ok[t] = good;
        });
    for (std::thread& th : threads)
        th.join();
    for (int t = 0; t < 4; t++)
        EXPECT_EQ(ok[t], 1) << "thread " << t;
}
}  // namespace
