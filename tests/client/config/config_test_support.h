// Shared set-up of the configuration tests: one fresh HOME per test binary with
// its configuration directory, a debug log outside that directory, and helpers
// to read and write files there.
#pragma once

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "client/config/config_store.h"
#include "core/debug_log.h"
#include "tests/core/test_files.h"

namespace config_test
{

using ::read_file;
using ::write_file;

inline std::string& home_dir()
{
    static std::string home;
    return home;
}

inline std::string config_dir()
{
    const char* d = kelv_client_get_config_directory();
    return d ? d : "";
}

inline std::string log_path()
{
    return home_dir() + "/test_log.txt";
}

inline bool file_exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

inline void remove_tree(const std::string& path)
{
    std::string cmd = "rm -rf '" + path + "'";
    if (system(cmd.c_str()) != 0)
        ADD_FAILURE() << "could not remove " << path;
}

// Runs xmllint on a file; empty string when it is well-formed, else its complaint.
inline std::string xmllint_complaint(const std::string& path)
{
    std::string cmd = "xmllint --noout '" + path + "' 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return "cannot run xmllint";
    std::string out;
    char buf[512];
    while (fgets(buf, sizeof buf, p))
        out += buf;
    int rc = pclose(p);
    if (rc != 0 && out.empty())
        out = "xmllint failed";
    return rc == 0 ? std::string() : out;
}

// Every regular file under the configuration directory.
inline void list_files(const std::string& dir, std::vector<std::string>& out)
{
    DIR* d = opendir(dir.c_str());
    if (!d)
        return;
    while (struct dirent* e = readdir(d))
    {
        std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        std::string full = dir + "/" + name;
        struct stat st;
        if (stat(full.c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode))
            list_files(full, out);
        else
            out.push_back(full);
    }
    closedir(d);
}

// Collects what the debug log gained since construction.
class log_watch
{
public:
    log_watch() : start(read_file(log_path()).size()) {}
    std::string text() const
    {
        std::string all = read_file(log_path());
        return all.size() > start ? all.substr(start) : std::string();
    }
    bool has(const std::string& needle) const { return text().find(needle) != std::string::npos; }

private:
    size_t start;
};

class environment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        char templ[] = "/tmp/tessel_config_test_XXXXXX";
        const char* made = mkdtemp(templ);
        ASSERT_NE(made, nullptr);
        home_dir() = made;
        setenv("HOME", made, 1);
        ASSERT_EQ(kelv_client_set_up_config_directory("Morvane"), 1);
        kelv_client_set_debug_logfile_name(log_path().c_str());
        kelv_debug_level = 3;
    }
    void TearDown() override
    {
        if (!home_dir().empty() && !getenv("TESSEL_KEEP_TEST_HOME"))
            remove_tree(home_dir());
    }
};

// Each test starts from an empty configuration directory and a store as at
// process start.
class fresh_store : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TConfig::forget_all();
        TConfig::set_effects(nullptr);
        std::string dir = config_dir();
        ASSERT_FALSE(dir.empty());
        remove_tree(dir);
        ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    }
    void TearDown() override
    {
        TConfig::set_effects(nullptr);
        TConfig::forget_all();
    }

    std::string cfg(const std::string& rel) const { return config_dir() + "/" + rel; }

    // Every file the store wrote must be well-formed XML.
    void expect_all_files_well_formed()
    {
        std::vector<std::string> files;
        list_files(config_dir(), files);
        for (const std::string& f : files)
        {
            if (f.size() > 4 && f.compare(f.size() - 4, 4, ".cfg") == 0)
            {
                EXPECT_EQ(xmllint_complaint(f), "") << f;
            }
        }
    }
};

}  // namespace config_test

namespace config_test
{
inline ::testing::Environment* const registered_environment =
    ::testing::AddGlobalTestEnvironment(new environment);
}
