// The download queue's pure parts: percentages of large files, destination names that would
// leave the configuration directory, and one instance however many threads ask first.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "net/download_queue.h"

namespace
{
TEST(download_queue, percent_is_exact_beyond_32_bit_products)
{
    // The arguments and the whole percent percent_of must give. The 30000000 case needs a product
    // wider than 32 bits, and an expected size of 0 gives 0.
    struct
    {
        int received, expected, percent;
    } cases[] = {
        {0, 100, 0},
        {99, 100, 99},
        {100, 100, 100},
        {30000000, 40000000, 75},         // 30000000 * 100 overflows an int
        {2147483647, 2147483647, 100},
        {1073741824, 2147483647, 50},
        {5, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kelv_download::percent_of(c.received, c.expected), c.percent) << c.received << "/" << c.expected;
}

TEST(download_queue, destinations_stay_inside_their_folder)
{
    // Only a whole ".." path segment counts. "a..b", "..x" and "..." are plain names, but any ".."
    // segment is refused, even "a/../b", which stays inside, as are absolute paths and null.
    for (const char* ok : {"file.bin", "sounds/a.ogg", "a..b/c..", "..x/y", "a/.../b", "./a"})
        EXPECT_EQ(kelv_download::destination_is_safe(ok), 1) << ok;
    for (const char* bad : {"../x", "..", "a/../../b", "a/..", "/etc/passwd", "/", "a/../b"})
        EXPECT_EQ(kelv_download::destination_is_safe(bad), 0) << bad;
    EXPECT_EQ(kelv_download::destination_is_safe(nullptr), 0);
}

TEST(download_queue, first_use_from_many_threads_makes_one_instance)
{
    // Eight threads race on the first get_instance; every one must get the same non-null pointer.
    std::vector<kelv_download*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; i++)
        threads.emplace_back([i, &seen] { seen[i] = kelv_download::get_instance(); });
    for (std::thread& t : threads)
        t.join();
    ASSERT_NE(seen[0], nullptr);
    for (kelv_download* p : seen)
        EXPECT_EQ(p, seen[0]);
}
}  // namespace
