// Helpers shared by the sound tests: temporary folders, Ogg files made with sox,
// and reading back what the program logged or played.
#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "tests/core/test_files.h"

namespace sound_test
{

using ::read_file;
using ::write_file;

inline std::string make_temp_dir(const char* tag)
{
    std::string pattern = std::string("/tmp/tessel-") + tag + "-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back(0);
    const char* made = mkdtemp(buf.data());
    return made ? std::string(made) : std::string();
}

inline int run(const std::string& command)
{
    return system((command + " 2>/dev/null").c_str());
}

inline void make_dirs(const std::string& path)
{
    run("mkdir -p '" + path + "'");
}

// An Ogg Vorbis file made by sox: `effects` is sox's synth/remix chain.
inline bool make_ogg(const std::string& path, int channels, int rate, const std::string& effects)
{
    std::ostringstream cmd;
    cmd << "sox -n -r " << rate << " -c " << channels << " '" << path << "' " << effects;
    return run(cmd.str()) == 0;
}

inline int count_occurrences(const std::string& hay, const std::string& needle)
{
    int n = 0;
    for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + needle.size()))
        n++;
    return n;
}

inline long file_size(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (long)st.st_size : -1;
}

inline short le16(const unsigned char* p)
{
    return (short)(unsigned short)(p[0] | (p[1] << 8));
}

}
