#include "core/threads.h"
#include "core/files.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Work shared by the threads of one test.
struct counting
{
    kelv_mutex lock;
    long total = 0;  // guarded by lock, deliberately not atomic
    kelv_thread_blocker work;
    kelv_thread_blocker done;
    std::atomic<int> passed{0};
};

void add_many(void* p)
{
    counting* c = static_cast<counting*>(p);
    for (int i = 0; i < 100000; i++)
    {
        c->lock.lock();
        c->total++;
        c->lock.unlock();
    }
    c->done.unblock();
}

TEST(KelvMutex, GuardsACounterAcrossThreads)
{
    static kelv_mutex as_global;  // constant-initialised: usable before any constructor runs
    as_global.lock();
    as_global.unlock();

    counting c;
    const int threads = 4;
    for (int i = 0; i < threads; i++)
        ASSERT_EQ(1, kelv_thread_create("counter", add_many, &c));
    for (int i = 0; i < threads; i++)
        c.done.block();
    EXPECT_EQ(threads * 100000L, c.total);
}

void pass_three(void* p)
{
    counting* c = static_cast<counting*>(p);
    for (int i = 0; i < 3; i++)
    {
        c->work.block();
        c->passed++;
        c->done.unblock();
    }
}

// Two unblocks before any block are remembered; the third block waits for a third.
TEST(KelvThreadBlocker, EachUnblockLetsOneBlockThrough)
{
    counting c;
    c.work.unblock();
    c.work.unblock();
    ASSERT_EQ(1, kelv_thread_create("blocker test", pass_three, &c));
    c.done.block();
    c.done.block();
    EXPECT_EQ(2, c.passed.load());
    // The worker is now parked in its third block: nothing else can let it through.
    EXPECT_EQ(2, c.passed.load());
    c.work.unblock();
    c.done.block();
    EXPECT_EQ(3, c.passed.load());
}

struct queue_test
{
    kelv_mutex lock;
    long queued = 0;
    long taken = 0;
    kelv_thread_blocker items;
    kelv_thread_blocker finished;
};

void producer(void* p)
{
    queue_test* q = static_cast<queue_test*>(p);
    for (int i = 0; i < 20000; i++)
    {
        q->lock.lock();
        q->queued++;
        q->lock.unlock();
        q->items.unblock();
    }
    q->finished.unblock();
}

void consumer(void* p)
{
    queue_test* q = static_cast<queue_test*>(p);
    for (int i = 0; i < 30000; i++)
    {
        q->items.block();
        q->lock.lock();
        q->taken++;
        EXPECT_LE(q->taken, q->queued);  // never more taken than was queued
        q->lock.unlock();
    }
    q->finished.unblock();
}

TEST(KelvThreadBlocker, ProducersAndConsumers)
{
    queue_test q;
    for (int i = 0; i < 3; i++)
        ASSERT_EQ(1, kelv_thread_create("producer", producer, &q));
    for (int i = 0; i < 2; i++)
        ASSERT_EQ(1, kelv_thread_create("consumer", consumer, &q));
    for (int i = 0; i < 5; i++)
        q.finished.block();
    EXPECT_EQ(60000, q.queued);
    EXPECT_EQ(60000, q.taken);
}

TEST(KelvThreadCreate, LongNamesAndNoFunction)
{
    counting c;
    ASSERT_EQ(1, kelv_thread_create("soundpack updater thread with a long name", pass_three, &c));
    for (int i = 0; i < 3; i++)
        c.work.unblock();
    for (int i = 0; i < 3; i++)
        c.done.block();
    EXPECT_EQ(3, c.passed.load());
    EXPECT_EQ(0, kelv_thread_create("nothing", nullptr, nullptr));
}

std::atomic<int> signals_seen{0};

void count_signal(int)
{
    signals_seen++;
}

struct sleeper
{
    std::atomic<int> started{0};
    std::atomic<int> finished{0};
    pthread_t id;
    int64_t slept_us = 0;
    int result = -2;
    kelv_thread_blocker may_exit;  // no signal may target the thread once it has ended
    kelv_thread_blocker done;
};

void sleep_300(void* p)
{
    sleeper* s = static_cast<sleeper*>(p);
    s->id = pthread_self();
    int64_t start = kelv_monotonic_useconds();
    s->started = 1;
    s->result = kelv_sleep_ms(300);
    s->slept_us = kelv_monotonic_useconds() - start;
    s->finished = 1;
    s->may_exit.block();
    s->done.unblock();
}

// Signals handled by the sleeping thread (without SA_RESTART) do not shorten the sleep.
TEST(KelvSleep, SleepsTheWholeTimeThroughSignals)
{
    struct sigaction action = {}, old = {};
    action.sa_handler = count_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    ASSERT_EQ(0, sigaction(SIGUSR1, &action, &old));

    sleeper s;
    ASSERT_EQ(1, kelv_thread_create("sleeper", sleep_300, &s));
    while (!s.started)
        sched_yield();
    int sent = 0;
    while (!s.finished)
    {
        if (sent < 2000)
        {
            pthread_kill(s.id, SIGUSR1);
            sent++;
        }
        sched_yield();
    }
    s.may_exit.unblock();
    s.done.block();
    sigaction(SIGUSR1, &old, nullptr);
    EXPECT_EQ(0, s.result);
    EXPECT_GT(signals_seen.load(), 0);
    EXPECT_GE(s.slept_us, 300000);
}

TEST(KelvSleep, MillisecondSplit)
{
    int64_t start = kelv_monotonic_useconds();
    EXPECT_EQ(0, kelv_sleep_ms(1050));  // one second and 50 ms
    EXPECT_GE(kelv_monotonic_useconds() - start, 1050000);
    EXPECT_EQ(0, kelv_sleep_ms(0));
    EXPECT_EQ(0, kelv_sleep_ms(-5));
}

TEST(KelvClock, WallClockAndMonotonicClock)
{
    // Bracket with the same clock the functions read: time() reads the coarse clock,
    // which can lag a tick behind, so a call just after a second turns over would see
    // the new second while time() afterwards still gave the old one.
    auto wall_seconds = []() {
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        return ts.tv_sec;
    };
    time_t before = wall_seconds();
    int seconds = kelv_gettimeofday_seconds();
    int64_t us = kelv_gettimeofday_useconds();
    time_t after = wall_seconds();
    EXPECT_GE(seconds, before);
    EXPECT_LE(seconds, after);
    // Microseconds since the epoch are far beyond 2^32 and must not wrap.
    EXPECT_GT(us, (int64_t)1 << 32);
    EXPECT_GE(us / 1000000, (int64_t)before);
    EXPECT_LE(us / 1000000, (int64_t)after);

    int64_t last = kelv_monotonic_useconds();
    EXPECT_GT(last, 0);
    for (int i = 0; i < 1000; i++)
    {
        int64_t now = kelv_monotonic_useconds();
        ASSERT_GE(now, last);
        last = now;
    }
}

TEST(GlobalLockFile, AcquireAndRelease)
{
    EXPECT_EQ(0, release_global_lock_file());  // nothing held yet

    char dir[] = "/tmp/tessel-lock-test-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(dir));
    std::string path = std::string(dir) + "/global.lck";
    ASSERT_EQ(1, acquire_global_lock_file(path.c_str()));
    EXPECT_EQ(1, acquire_global_lock_file(path.c_str()));  // already held

    // Another process cannot take it while we hold it, and can once it is released.
    auto other_process_gets_it = [&]() {
        pid_t pid = fork();
        if (pid == 0)
            _exit(lock_file_acquire(path.c_str()) >= 0 ? 0 : 1);
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };
    EXPECT_FALSE(other_process_gets_it());
    EXPECT_EQ(1, release_global_lock_file());
    EXPECT_EQ(0, release_global_lock_file());
    EXPECT_TRUE(other_process_gets_it());
    unlink(path.c_str());
    rmdir(dir);
}

}  // namespace
