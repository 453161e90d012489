// Resident bytes of this process: the pages really touched, not only reserved.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdio>

inline size_t resident_bytes()
{
    long pages = 0, resident = 0;
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (f)
    {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return (size_t)resident * (size_t)sysconf(_SC_PAGESIZE);
}
