// The application object: process start-up and shut-down.
#include "client/frame/app.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <wx/display.h>
#include <wx/weakref.h>
#include <wx/image.h>

#include "client/config/char_config.h"
#include "client/config/config_store.h"
#include "client/config_toolkit/config_fonts.h"
#include "draw/colour_themes.h"
#include "client/frame/main_frame.h"
#include "core/debug_log.h"
#include "core/random_generator.h"
#include "core/text_buffer.h"
#include "core/utf8.h"
#include "draw/bitmap_font.h"
#include "draw/builtin_images.h"
#include "draw/screen_area.h"
#include "net/tls_context.h"
#include "sound/soundpack_updater.h"

char launcher_version[257] = "";

namespace
{

const char config_base_name[] = "Morvane";

// Set when the program, not the user, told the toolkit to leave OpenGL alone.
bool toolkit_gl_disabled_here = false;

// Set when the program, not the user, chose to keep the toolkit's settings in memory.
bool toolkit_settings_in_memory = false;

// A desktop session bus runs: its address is given, or it listens at the place a desktop
// puts it.
bool session_bus_runs()
{
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && *address)
        return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime)
        return false;
    struct stat st;
    return stat((std::string(runtime) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// The toolkit's own consistency checks go to the debug log, never to a modal dialog that
// would stop the game.
void assert_handler(const wxString& file, int line, const wxString& function, const wxString& condition,
                    const wxString& message)
{
    if (kelv_debug_level > 1)
        kelv_client_debug_printf("Error in kelv_app::assert_handler(), toolkit assertion \"%s\" failed in %s() at "
                                 "%s:%d: %s\n",
                                 utf8_to_ascii_string(condition.utf8_string()).c_str(),
                                 utf8_to_ascii_string(function.utf8_string()).c_str(),
                                 utf8_to_ascii_string(file.utf8_string()).c_str(), line,
                                 utf8_to_ascii_string(message.utf8_string()).c_str());
}

// The usable area of the display that holds the main frame; pop-up windows are placed
// within it.
void read_screen_size(wxWindow* frame)
{
    int index = wxDisplay::GetFromWindow(frame);
    wxRect area = wxDisplay(index == wxNOT_FOUND ? 0u : unsigned(index)).GetClientArea();
    screen_width = area.GetWidth();
    screen_height = area.GetHeight();
    if (screen_width < 1)
    {
        if (kelv_debug_level > 0)
            kelv_client_debug_printf("Error in OnInit(), got bogus screen/display xsize of %d.  Setting to 640.\n",
                                     screen_width);
        screen_width = 640;
    }
    if (screen_height < 1)
    {
        if (kelv_debug_level > 0)
            kelv_client_debug_printf("Error in OnInit(), got bogus screen/display ysize of %d.  Setting to 480.\n",
                                     screen_height);
        screen_height = 480;
    }
    if (kelv_debug_level > 1)
        kelv_client_debug_printf("OnInit(), got screen/display size of %d, %d.\n", screen_width, screen_height);
}

// The start-up work that waits until the main window shows; done once.
bool start_up_finished = false;
guint start_up_fallback = 0;
const guint start_up_fallback_ms = 2000;

// The main frame as long as it lives.
wxWeakRef<kelv_mw> start_up_frame;

void finish_start_up()
{
    if (start_up_finished)
        return;
    start_up_finished = true;
    if (start_up_fallback)
        g_source_remove(start_up_fallback);
    start_up_fallback = 0;
    // A program already on its way out (closed before its window painted) opens no sound
    // card and starts no updater.
    kelv_mw* frame = start_up_frame;
    if (!frame || frame->IsBeingDeleted() || frame->get_exit_countdown() > 0)
        return;
    frame->start_configured_audio();
    // The sound pack is brought up to date in the background, reporting its routine
    // progress to the log.
    soundpack_updater_verbose = 1;
    kelv_soundpack::start_updater();
}

// SIGTERM (a logout, a shutdown, kill), SIGHUP and SIGINT (Ctrl+C in the terminal that
// started it) end the program as closing its window does, so that nothing changed since
// the last save is lost. The handler only records the request; the frame's tick carries it
// out on the GUI thread.
void close_signal_handler(int)
{
    kelv_close_signal = 1;
}

void take_close_signals()
{
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = close_signal_handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    // A program started in the background by a script finds SIGINT ignored, so that a
    // Ctrl+C meant for the script leaves it running; one started with nohup finds SIGHUP
    // ignored, so that it outlives its terminal: each stays so.
    for (int sig : {SIGINT, SIGHUP})
    {
        struct sigaction inherited;
        if (sigaction(sig, nullptr, &inherited) == 0 && inherited.sa_handler != SIG_IGN)
            sigaction(sig, &action, nullptr);
    }
}

// The program still runs a tick after its frame was asked to go: it ends here.
void end_program_now()
{
    kelv_log_program_exit();
    // Other threads (the updater, audio) may still run: no static destructors.
    std::fflush(nullptr);
    _exit(0);
}

} // namespace

kelv_app::kelv_app()
{
    wxSetAssertHandler(assert_handler);
    // The program draws everything itself and never uses OpenGL, but the toolkit probes
    // for it when it opens the display (loading the system's GL driver, tens of MB, and
    // a good part of the start-up time). It reads this setting once, when it starts, which
    // is after this object is made; a player's own setting is left alone.
    if (!std::getenv("GDK_GL"))
        toolkit_gl_disabled_here = setenv("GDK_GL", "disable", 0) == 0;
    // The toolkit keeps its settings (the file dialog's among them) through dconf, which
    // needs a desktop session bus: without one every change fails with a "dconf-WARNING"
    // line on standard error, dozens while a file dialog is open. There they are kept in
    // memory for the run. The toolkit reads the setting when it first needs its settings,
    // so it stays set; a backend the player chose is left alone.
    const char* backend = std::getenv("GSETTINGS_BACKEND");
    if ((!backend || !*backend) && !session_bus_runs())
        toolkit_settings_in_memory = setenv("GSETTINGS_BACKEND", "memory", 1) == 0;
}

kelv_app::~kelv_app()
{
}

void kelv_read_command_line(int argc, const char* const* utf8_argv)
{
    bool version_follows = false;
    for (int i = 0; i < argc; i++)
    {
        kelv_text_buffer arg;
        utf8_append_ascii_to_buffer(utf8_argv[i], arg);
        const char* text = arg.c_str();
        if (i == 0)
        {
            if (kelv_debug_level > 1)
                kelv_client_debug_printf("DEBUG - Command line executable name:  %s\n", text);
        }
        else if (version_follows)
        {
            // Keep at most the first 256 characters.
            size_t n = std::strlen(text);
            if (n > sizeof(launcher_version) - 1)
                n = sizeof(launcher_version) - 1;
            std::memcpy(launcher_version, text, n);
            launcher_version[n] = 0;
            version_follows = false;
            if (kelv_debug_level > 1)
                kelv_client_debug_printf("DEBUG - Command line launcher version: %s\n", text);
        }
        else if (word_equal_nocase(text, "-l"))
        {
            version_follows = true;
            if (kelv_debug_level > 1)
                kelv_client_debug_printf("DEBUG - Command line launcher flag:    %s\n", text);
        }
        else if (word_equal_nocase(text, "-n"))
        {
            std::strcpy(launcher_version, "(old style launcher)");
            if (kelv_debug_level > 1)
                kelv_client_debug_printf("DEBUG - Command line old launcher:     %s\n", text);
        }
        else if (kelv_debug_level > 1)
            kelv_client_debug_printf("DEBUG - Unknown command line arg:      %s\n", text);
    }
}

// The toolkit's own command-line parser is not run (wxApp::OnInit is not called): it would
// reject the launcher's "-l" and "-n".
bool kelv_app::OnInit()
{
    // The toolkit has read it: programs started from here (the web browser) do not inherit it.
    if (toolkit_gl_disabled_here)
        unsetenv("GDK_GL");

    if (!kelv_client_set_up_config_directory(config_base_name))
    {
        std::fputs("Boot failed, unable to get at system config directory.\n", stdout);
        std::fflush(stdout);
        std::exit(1);
    }

    kelv_debug_level = 3;

    kelv_text_buffer log_path(kelv_client_get_config_directory());
    log_path.append("/tessel_log.txt");
    kelv_client_set_debug_logfile_name(log_path.c_str());

    if (kelv_debug_level > 1)
        kelv_client_debug_printf("--------------------------- BOOT START --------------------------\n");
    if (toolkit_settings_in_memory && kelv_debug_level > 1)
        kelv_client_debug_printf("OnInit(), no desktop session bus: the toolkit's settings are kept in memory.\n");

    // Ignores SIGPIPE and builds the TLS context, once for the whole run; a failure is
    // logged there, start-up goes on and connections then fail.
    kelv_ssl_startup();
    take_close_signals();
    kelv_forced_end = end_program_now;

    global_random_seed_from_time();

    // The colour schemes read the configuration's theme options when they switch.
    kelv_theme_option_button = []() { return TConfig::GetCurrentTheme(); };
    kelv_theme_option_background = []() { return TConfig::GetCurrentBackgroundTheme(); };
    build_colour_themes();

    wxImage::AddHandler(new wxPNGHandler);
    load_builtin_images();

    kelv_create_bitmap_fonts(text_font_size());

    // The records follow the fonts from the first one the store makes.
    kelv_install_config_font_hooks();
    load_system_config();

    std::vector<std::string> args;
    for (int i = 0; i < argc; i++)
        args.push_back(argv[i].utf8_string());
    std::vector<const char*> arg_pointers;
    for (const std::string& a : args)
        arg_pointers.push_back(a.c_str());
    kelv_read_command_line(static_cast<int>(arg_pointers.size()), arg_pointers.data());

    switch_themes();

    // The main frame, shown and made the top window: the toolkit's loop ends with it.
    kelv_mw* frame = new kelv_mw("Morvane", wxDefaultPosition, wxSize(984, 728));
    frame->Show(true);
    SetTopWindow(frame);

    read_screen_size(frame);

    start_up_frame = frame;
    // What the window does not need before it shows waits for its first paint: the sound
    // card and the sound-pack updater thread. Should no paint come (a window started
    // minimised), they start a little later all the same.
    frame->Bind(wxEVT_PAINT, [](wxPaintEvent& event) {
        event.Skip();
        if (!start_up_finished)
            wxTheApp->CallAfter([]() { finish_start_up(); });
    });
    start_up_fallback = g_timeout_add(start_up_fallback_ms, [](gpointer) -> gboolean {
        start_up_fallback = 0;
        finish_start_up();
        return G_SOURCE_REMOVE;
    }, nullptr);
    return true;
}

void kelv_log_program_exit()
{
    // Warnings still counted go out before the log's last line.
    kelv_flush_repeated_warnings(true);
    if (kelv_debug_level > 1)
        kelv_client_debug_printf("--------------------------- PROGRAM EXIT --------------------------\n");
}

int kelv_app::OnExit()
{
    // The program ends by itself from here.
    kelv_forced_end = nullptr;
    kelv_log_program_exit();
    wxApp::OnExit();
    return 0;
}
