// Threads, locks, sleeping and the clocks.
#include "core/threads.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <sys/time.h>

#include "core/debug_log.h"
#include "core/files.h"

namespace
{

// Carries the function, its argument and the thread name from kelv_thread_create to the new
// thread; it is heap-allocated, and once pthread_create succeeds the new thread owns and frees it.
struct thread_start
{
    void (*fn)(void*);
    void* arg;
    // 16 bytes is the Linux limit for pthread_setname_np, NUL included, which leaves 15 visible
    // characters.
    char name[16];
};

// Entry point for every thread started here: it names the thread, copies fn and arg out, frees the
// start block, then runs fn.
void* kelv_thread_main(void* p)
{
    thread_start* start = static_cast<thread_start*>(p);
    // An empty name leaves the thread with the name the system gave it.
    if (start->name[0])
        pthread_setname_np(pthread_self(), start->name);
    void (*fn)(void*) = start->fn;
    void* arg = start->arg;
    // Freed before fn runs, so a fn that never returns does not keep the block alive.
    delete start;
    fn(arg);
    return nullptr;
}

// Guards the two values below, so acquire and release from different threads see them change
// together.
kelv_mutex global_lock_mutex;
int global_lock_held = 0;
// -1 whenever global_lock_held is 0.
int global_lock_descriptor = -1;

}  // namespace

kelv_thread_blocker::kelv_thread_blocker() : counter(0)
{
    pthread_mutex_init(&mutex, nullptr);
    pthread_cond_init(&condition, nullptr);
}

kelv_thread_blocker::~kelv_thread_blocker()
{
    if (counter != 0)
    {
        // Someone may still be about to use them: leave both alive rather than destroy
        // them under a waiter.
        debug_flag_log("Error in ~kelv_thread_blocker(), unblock counter was nonzero on destruct?", log_warning,
                       module_threads);
        return;
    }
    pthread_cond_destroy(&condition);
    pthread_mutex_destroy(&mutex);
}

// Signalling before the increment works because the mutex is held: the woken waiter cannot recheck
// counter until the unlock, and by then the increment is in place.
void kelv_thread_blocker::unblock()
{
    pthread_mutex_lock(&mutex);
    pthread_cond_signal(&condition);
    counter++;
    pthread_mutex_unlock(&mutex);
}

void kelv_thread_blocker::block()
{
    pthread_mutex_lock(&mutex);
    // The loop covers spurious wakeups and a second blocker taking the count first; a count left
    // by an earlier unblock lets block return without waiting.
    while (counter <= 0)
        pthread_cond_wait(&condition, &mutex);
    counter--;
    pthread_mutex_unlock(&mutex);
}

int kelv_thread_create(const char* name, void (*fn)(void*), void* arg)
{
    // A null function is refused before anything is allocated.
    if (!fn)
        return 0;
    // nothrow turns an allocation failure into a 0 return instead of an exception.
    thread_start* start = new (std::nothrow) thread_start;
    if (!start)
    {
        debug_flag_log("Error in kelv_thread_create(), thread create failed?", log_alloc, module_threads);
        return 0;
    }
    start->fn = fn;
    start->arg = arg;
    start->name[0] = 0;
    if (name)
    {
        // strncpy leaves no NUL when name has 15 or more characters, so the next line ends it; a
        // 20-character name keeps its first 15.
        strncpy(start->name, name, sizeof(start->name) - 1);
        start->name[sizeof(start->name) - 1] = 0;
    }
    pthread_attr_t attributes;
    int ok = pthread_attr_init(&attributes) == 0;
    if (ok)
    {
        pthread_t id;
        // Detached threads free their own resources on exit, so no one has to join them; if
        // setting the detach state fails, the && skips pthread_create.
        ok = pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED) == 0 &&
             pthread_create(&id, &attributes, kelv_thread_main, start) == 0;
        pthread_attr_destroy(&attributes);
    }
    if (!ok)
    {
        // Deleted here only when no thread was started; otherwise kelv_thread_main owns it.
        delete start;
        debug_flag_log("Error in kelv_thread_create(), thread create failed?", log_alloc, module_threads);
        return 0;
    }
    return 1;
}

int kelv_sleep_ms(int ms)
{
    // Zero or negative durations return at once without a system call.
    if (ms <= 0)
        return 0;
    timespec wait;
    wait.tv_sec = ms / 1000;
    // 2500 ms becomes 2 seconds plus 500000000 nanoseconds, keeping tv_nsec below one second as
    // nanosleep requires.
    wait.tv_nsec = (long)(ms % 1000) * 1000000L;
    // A signal handled by this thread ends nanosleep early; sleep on for what is left.
    timespec left;
    while (nanosleep(&wait, &left) != 0)
    {
        // Any failure other than an interruption returns -1 at once.
        if (errno != EINTR)
            return -1;
        wait = left;
    }
    return 0;
}

int kelv_gettimeofday_seconds()
{
    timeval now;
    if (gettimeofday(&now, nullptr) != 0)
    {
        debug_flag_log("Error in kelv_gettimeofday_seconds(), syscall failed.", log_error, module_util);
        return 0;
    }
    return (int)now.tv_sec;
}

int64_t kelv_gettimeofday_useconds()
{
    timeval now;
    if (gettimeofday(&now, nullptr) != 0)
    {
        debug_flag_log("Error in kelv_gettimeofday_useconds(), syscall failed.", log_error, module_util);
        return 0;
    }
    // tv_sec 10 and tv_usec 250 give 10000250; the int64_t cast keeps the product from overflowing
    // a 32-bit long.
    return (int64_t)now.tv_sec * 1000000 + now.tv_usec;
}

int64_t kelv_monotonic_useconds()
{
    timespec now;
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0)
    {
        debug_flag_log("Error in kelv_monotonic_useconds(), syscall failed.", log_error, module_util);
        return 0;
    }
    // Nanoseconds are truncated to whole microseconds, so 1999 ns counts as 1 µs.
    return (int64_t)now.tv_sec * 1000000 + now.tv_nsec / 1000;
}

// Returns 1 if this process already holds the lock, and does not open the file a second time; a
// negative descriptor from lock_file_acquire returns 0 and leaves the state unchanged.
int acquire_global_lock_file(const char* path)
{
    global_lock_mutex.lock();
    int ok = global_lock_held;
    if (!ok)
    {
        int fd = lock_file_acquire(path);
        if (fd >= 0)
        {
            global_lock_descriptor = fd;
            global_lock_held = 1;
            ok = 1;
        }
    }
    global_lock_mutex.unlock();
    return ok;
}

// Returns 0 when nothing is held; otherwise it returns lock_file_release's result and marks the
// lock free whatever that result is.
int release_global_lock_file()
{
    global_lock_mutex.lock();
    int result = 0;
    if (global_lock_held)
    {
        result = lock_file_release(global_lock_descriptor);
        global_lock_descriptor = -1;
        global_lock_held = 0;
    }
    global_lock_mutex.unlock();
    return result;
}
