#include "client/frame/main_loop_sources.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace
{
const int period_ms = 20;

// The frame's tick and its socket watch as the game session uses them: the tick reads the
// socket only after the watch reported it, and asks for the watch again once it has read.
// The peer's bytes are written by one tick, which then overstays its period, so that
// when the main loop comes back the next tick is due and the bytes wait: both are ready
// in the same pass.
struct tick_and_watch
{
    int ends[2] = {-1, -1};
    int write_on_tick = 3;
    bool reported = false;
    unsigned int watch = 0;
    std::vector<std::string> reads; // what each tick read, in order

    tick_and_watch()
    {
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) == 0)
            fcntl(ends[0], F_SETFL, fcntl(ends[0], F_GETFL) | O_NONBLOCK);
    }
    ~tick_and_watch()
    {
        if (watch)
            g_source_remove(watch);
        close(ends[0]);
        close(ends[1]);
    }

    void arm()
    {
        watch = kelv_add_input_watch(
            ends[0],
            [](void* data) {
                tick_and_watch* self = static_cast<tick_and_watch*>(data);
                self->watch = 0;
                self->reported = true;
            },
            this);
    }

    static int tick(void* data)
    {
        tick_and_watch* self = static_cast<tick_and_watch*>(data);
        std::string got;
        if (self->reported)
        {
            char buffer[256];
            ssize_t n;
            while ((n = read(self->ends[0], buffer, sizeof buffer)) > 0)
                got.append(buffer, n);
            self->reported = false;
            self->arm();
        }
        self->reads.push_back(got);
        if ((int)self->reads.size() == self->write_on_tick)
        {
            EXPECT_EQ(write(self->ends[1], "bytes", 5), 5);
            usleep(3 * period_ms * 1000);
        }
        return 1;
    }
};
} // namespace

// The bytes that wait when the tick runs are read by that tick, not left to the next one:
// each tick a partial line waits counts towards handing it over unfinished. Before them,
// idle ticks are told of nothing and read nothing.
TEST(main_loop_sources, ATickDueWhileBytesWaitReadsThem)
{
    tick_and_watch loop;
    ASSERT_GE(loop.ends[0], 0);
    // The frame's tick runs from its start; the watch comes with a connection, later.
    unsigned int tick = kelv_add_tick_source(period_ms, &tick_and_watch::tick, &loop);
    ASSERT_NE(tick, 0u);
    loop.arm();
    ASSERT_NE(loop.watch, 0u);
    while (loop.reads.size() < 6)
        g_main_context_iteration(nullptr, TRUE);
    g_source_remove(tick);

    std::vector<std::string> expected = {"", "", "", "bytes", "", ""};
    EXPECT_EQ(loop.reads, expected) << "the tick after the write is the one that reads";
}

// A watch that is removed before it reports calls nothing, and one on no descriptor is
// not made.
TEST(main_loop_sources, AWatchRemovedBeforeItsReportCallsNothing)
{
    tick_and_watch loop;
    ASSERT_GE(loop.ends[0], 0);
    loop.arm();
    ASSERT_NE(loop.watch, 0u);
    g_source_remove(loop.watch);
    loop.watch = 0;
    ASSERT_EQ(write(loop.ends[1], "x", 1), 1);
    while (g_main_context_iteration(nullptr, FALSE))
        ;
    EXPECT_FALSE(loop.reported);
    EXPECT_EQ(kelv_add_input_watch(-1, [](void*) {}, nullptr), 0u);
}
