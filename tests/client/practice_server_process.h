// The practice game server (tests/tools/practice_server.py) as a child process on a free
// port, for window tests that play against it in process: started with the mode's
// arguments (a script or --game), it records every line it receives in a file.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

class practice_server_process
{
public:
    // source_dir: the source tree; work_dir: holds "certs" (the test CA) and the record.
    practice_server_process(const std::string& source_dir, const std::string& work_dir, const std::string& record_file,
                            const std::vector<std::string>& mode_args)
        : record(record_file)
    {
        std::vector<std::string> args = {"python3",    source_dir + "/tests/tools/practice_server.py",
                                         "--port",     "0",
                                         "--cert-dir", work_dir + "/certs",
                                         "--record",   record};
        args.insert(args.end(), mode_args.begin(), mode_args.end());
        int out[2];
        if (pipe(out) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(&a[0]);
        argv.push_back(nullptr);
        if (posix_spawnp(&pid, "python3", &actions, nullptr, argv.data(), environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        // The server says "listening on 127.0.0.1 PORT" once it is ready.
        std::string line;
        char c;
        while (pid > 0 && read(out[0], &c, 1) == 1 && c != '\n')
            line += c;
        close(out[0]);
        size_t blank = line.rfind(' ');
        if (line.rfind("listening on", 0) == 0 && blank != std::string::npos)
            port = atoi(line.c_str() + blank + 1);
    }
    ~practice_server_process()
    {
        if (pid > 0)
        {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
    practice_server_process(const practice_server_process&) = delete;
    practice_server_process& operator=(const practice_server_process&) = delete;

    // Every line received so far.
    std::vector<std::string> received_lines() const
    {
        std::ifstream f(record, std::ios::binary);
        std::vector<std::string> out;
        std::string line;
        while (std::getline(f, line))
            out.push_back(line);
        return out;
    }

    pid_t pid = -1;
    int port = 0;
    std::string record;
};
