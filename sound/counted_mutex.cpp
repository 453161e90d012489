/*
 * Changes the count under its mutex, so concurrent increments and decrements never lose a step.
 */
#include "sound/counted_mutex.h"

int kelv_counted_mutex::increment()
{
    mutex.lock();
    int now = count.load() + 1;
    count.store(now);
    mutex.unlock();
    return now;
}

int kelv_counted_mutex::decrement()
{
    mutex.lock();
    int now = count.load() - 1;
    count.store(now);
    mutex.unlock();
    return now;
}
