// A counter guarded by its own mutex: how many sample sources are playing one sound.
#pragma once

#include <atomic>

#include "core/threads.h"

class kelv_counted_mutex
{
public:
    kelv_counted_mutex() : count(0) {}

    // Both answer the count after the change.
    int increment();
    int decrement();

    // Read without taking the lock; good enough for the "too many playouts" test.
    int get_count() const { return count.load(); }

private:
    kelv_counted_mutex(const kelv_counted_mutex&) = delete;
    kelv_counted_mutex& operator=(const kelv_counted_mutex&) = delete;

    kelv_mutex mutex;
    std::atomic<int> count;
};
