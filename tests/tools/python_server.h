// Starts one of the Python test servers of tests/tools as a child process and waits for
// the one line it prints once it is ready, "listening on 127.0.0.1 PORT".
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

// Runs args (args[0] is looked up in PATH) with its standard output read here. Returns the
// port the server listens on. When it cannot start, or ends or says anything else first,
// what it said goes to standard error, the child is ended and the result is 0 (pid -1):
// callers check the port (the benchmarks use this too, without a test framework).
inline int start_python_server(const std::vector<std::string>& args, pid_t& pid)
{
    pid = -1;
    int out[2];
    if (args.empty() || pipe(out) != 0)
    {
        fprintf(stderr, "no test server started: no arguments or no pipe\n");
        return 0;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string line;
    char c;
    while (pid > 0 && read(out[0], &c, 1) == 1 && c != '\n')
        line += c;
    close(out[0]);

    const std::string ready = "listening on 127.0.0.1 ";
    int port = 0;
    if (line.rfind(ready, 0) == 0)
    {
        char* end = nullptr;
        long value = strtol(line.c_str() + ready.size(), &end, 10);
        if (end && *end == 0 && value > 0 && value < 65536)
            port = int(value);
    }
    if (port == 0)
    {
        std::string command;
        for (const std::string& a : args)
            command += a + " ";
        fprintf(stderr, "the test server did not say it listens: %ssaid '%s'\n", command.c_str(), line.c_str());
        if (pid > 0)
        {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        pid = -1;
    }
    return port;
}
