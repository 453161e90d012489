// The practice game server (tests/tools/practice_server.py) as a child process on a free
// port, for window tests that play against it in process: started with the mode's
// arguments (a script or --game), it records every line it receives in a file.
#pragma once

#include <signal.h>
#include <sys/wait.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/tools/python_server.h"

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
        port = start_python_server(args, pid);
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
