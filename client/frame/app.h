// The application object: process start-up and shut-down.
#pragma once

#include <wx/app.h>

class kelv_app : public wxApp
{
public:
    kelv_app();
    ~kelv_app() override;

    bool OnInit() override;
    int OnExit() override;
};

wxDECLARE_APP(kelv_app);

// Process-wide values set at start-up and read elsewhere; they live for the whole run.
extern char launcher_version[257];   // the launcher's version from "-l", or "(old style launcher)"

// Writes the exit banner; the forced end of the exit countdown writes it too, as the
// toolkit's loop may not get to OnExit before then.
void kelv_log_program_exit();

// Reads the command line: argc arguments as UTF-8 text (index 0 the executable). Each is
// turned into ASCII and logged; "-l" takes the next argument as the launcher version and
// "-n" marks an old-style launcher. Nothing here stops the start-up.
void kelv_read_command_line(int argc, const char* const* utf8_argv);
