// Threads, locks, sleeping and the clocks: thin wrappers over POSIX.
#pragma once

#include <pthread.h>
#include <cstdint>

// A non-recursive mutex.  Usable as a global: it needs no constructor code to run.
class kelv_mutex
{
public:
    constexpr kelv_mutex() noexcept {}
    ~kelv_mutex() { pthread_mutex_destroy(&mutex); }
    kelv_mutex(const kelv_mutex&) = delete;
    kelv_mutex& operator=(const kelv_mutex&) = delete;

    int lock() { return pthread_mutex_lock(&mutex); }
    int unlock() { return pthread_mutex_unlock(&mutex); }

private:
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
};

// A counting semaphore that parks a worker until work is queued: each unblock lets
// exactly one block through, whether it comes before or after the block.
class kelv_thread_blocker
{
public:
    kelv_thread_blocker();
    ~kelv_thread_blocker();
    kelv_thread_blocker(const kelv_thread_blocker&) = delete;
    kelv_thread_blocker& operator=(const kelv_thread_blocker&) = delete;

    void unblock();
    void block();

private:
    pthread_mutex_t mutex;
    pthread_cond_t condition;
    int counter;
};

// Starts a detached thread running fn(arg); the name (cut to 15 characters) shows in the
// system's thread lists.  1 on success, 0 on failure.
int kelv_thread_create(const char* name, void (*fn)(void*), void* arg);

// Sleeps ms milliseconds; a signal handled on the way does not cut the sleep short.
int kelv_sleep_ms(int ms);

// Wall-clock time since the epoch, for dates; 0 on failure.
int kelv_gettimeofday_seconds();
int64_t kelv_gettimeofday_useconds();
// A clock that only moves forward, for measuring intervals (a wall-clock step by the
// time service would make an interval negative or huge); 0 on failure.
int64_t kelv_monotonic_useconds();

// One lock file for the whole process.
int acquire_global_lock_file(const char* path);
int release_global_lock_file();
