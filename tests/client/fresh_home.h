// A fresh HOME for a test binary: a new temporary folder with the program's configuration
// directory in it, so that no test reads or writes the user's files.
#pragma once

#include <cstdlib>
#include <string>

#include "core/debug_log.h"

// Makes /tmp/<prefix>.XXXXXX, points HOME at it and sets up the configuration directory
// there; returns the folder, or "" when either step failed.
inline std::string make_fresh_home(const char* prefix)
{
    std::string pattern = std::string("/tmp/") + prefix + ".XXXXXX";
    if (!mkdtemp(&pattern[0]))
        return "";
    setenv("HOME", pattern.c_str(), 1);
    if (!kelv_client_set_up_config_directory("Morvane"))
        return "";
    return pattern;
}
