// Helpers the tests of every folder share: a whole file in and out, counting a text's
// occurrences in another, a folder's names, and a process that can open no more files.
#pragma once

#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// The file's bytes; empty when it cannot be read.
inline std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// The file becomes exactly these bytes.
inline void write_file(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// How often what stands in text, without overlaps.
inline size_t count_of(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        n++;
    return n;
}

// The names in a folder (without "." and ".."), sorted; a save that leaves a temporary
// file behind shows in it.
inline std::vector<std::string> folder_entries(const std::string& dir)
{
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str()))
    {
        while (dirent* e = readdir(d))
            if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
                names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// While it lives, no new file can be opened (the descriptor limit stands at the lowest
// free descriptor): the one way to make an open fail that holds for root as well.
class no_free_descriptors
{
public:
    no_free_descriptors()
    {
        getrlimit(RLIMIT_NOFILE, &old);
        int lowest = dup(0);
        close(lowest);
        rlimit none = old;
        none.rlim_cur = static_cast<rlim_t>(lowest);
        setrlimit(RLIMIT_NOFILE, &none);
    }
    ~no_free_descriptors() { setrlimit(RLIMIT_NOFILE, &old); }
    no_free_descriptors(const no_free_descriptors&) = delete;
    no_free_descriptors& operator=(const no_free_descriptors&) = delete;

private:
    rlimit old;
};
