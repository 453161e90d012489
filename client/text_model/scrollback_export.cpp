#include "client/text_model/scrollback_export.h"

#include <climits>
#include <cstdlib>
#include <ctime>
#include <string>
#include <sys/stat.h>

#include "client/text_model/ansi_parser.h"
#include "core/replacing_file.h"
#include "core/debug_log.h"

namespace
{
// Class names in the header's order: white, red, yellow, green, cyan, blue, purple,
// each dim, normal, bright; the colours are those of the default scheme in the same
// order, whatever scheme the windows use now.
const char* const colour_names[7] = {"white", "red", "yellow", "green", "cyan", "blue", "purple"};
const char* const class_prefix[3] = {"d", "", "b"};

int put(FILE* file, const char* text, size_t length)
{
    return length == 0 || fwrite(text, 1, length, file) == length;
}

int put(FILE* file, const std::string& text)
{
    return put(file, text.data(), text.size());
}

// The run's text for HTML: the markup characters escaped, bytes above 127 (Latin-1,
// the program's 8-bit text) as UTF-8, as the header's charset says; all else as it is.
void append_html_text(std::string& out, const char* text, size_t length)
{
    for (size_t i = 0; i < length; i++)
    {
        unsigned char c = (unsigned char)text[i];
        if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '&')
            out += "&amp;";
        else if (c >= 0x80)
        {
            out += (char)(0xC0 | (c >> 6));
            out += (char)(0x80 | (c & 0x3F));
        }
        else
            out += (char)c;
    }
}

// Writes the runs in order; html adds the span of each run's class.
int write_runs(kelv_ansi_parser& display, FILE* file, int html)
{
    kelv_render_runs& runs = display.render;
    runs.flush_if_pending();
    std::string chunk;
    for (size_t i = 0; i < runs.node_count(); i++)
    {
        kelv_render_list run = runs.node(i);
        if (!html)
        {
            // Every run whole, byte for byte.
            if (!put(file, run.text, run.length))
                return 0;
            continue;
        }
        chunk.clear();
        chunk += "<span class=\"";
        chunk += render_get_html_color(run.colour_code, run.attributes);
        chunk += "\">";
        append_html_text(chunk, run.text, run.length);
        chunk += "</span>";
        if (!put(file, chunk))
            return 0;
    }
    return 1;
}

// Flushes and closes; 1 when nothing failed on the way.
int finish_in_place(FILE* file, int ok)
{
    if (fflush(file) != 0 || ferror(file))
        ok = 0;
    if (fclose(file) != 0)
        ok = 0;
    return ok;
}
} // namespace

const char* render_get_html_color(int code, int attributes)
{
    static const char* const classes[7][3] = {
        {"dwhite", "white", "bwhite"},    {"dred", "red", "bred"},    {"dyellow", "yellow", "byellow"},
        {"dgreen", "green", "bgreen"},    {"dcyan", "cyan", "bcyan"}, {"dblue", "blue", "bblue"},
        {"dpurple", "purple", "bpurple"}};
    int colour;
    switch (code)
    {
    case 0:
    case 0x37: colour = 0; break;
    case 0x31: colour = 1; break;
    case 0x33: colour = 2; break;
    case 0x32: colour = 3; break;
    case 0x36: colour = 4; break;
    case 0x34: colour = 5; break;
    case 0x35: colour = 6; break;
    default:
        if (kelv_debug_level > 1)
            kelv_client_debug_printf("error in render_get_html_color() - bad color '%d'?\n", code);
        return "bogus";
    }
    int level = (attributes & ansi_attr_bright) ? 2 : (attributes & ansi_attr_dim) ? 0 : 1;
    return classes[colour][level];
}

int write_html_header(FILE* file)
{
    time_t now = time(nullptr);
    char when[64];
    // ctime's text, line feed included.
    if (!ctime_r(&now, when))
        snprintf(when, sizeof when, "?\n");
    std::string head;
    head += "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\n";
    head += "<html>\n<head>\n<title>Morvane Logfile - ";
    head += when;
    head += "</title>\n";
    head += "<meta http-equiv=\"Content-Type\" content=\"text/html;charset=utf-8\" >\n";
    head += "<style type=\"text/css\">\n";
    head += "body     {background-color:#000000}\n";
    const uint32_t* scheme = kelv_ansi_schemes[0];
    for (int c = 0; c < 7; c++)
        for (int level = 0; level < 3; level++)
        {
            std::string name = std::string(".") + class_prefix[level] + colour_names[c];
            char line[64];
            snprintf(line, sizeof line, "%-9s{color:%06x}\n", name.c_str(), (unsigned)(scheme[c * 3 + level] & 0xFFFFFF));
            head += line;
        }
    head += "</style>\n</head>\n<body><pre><tt>\n";
    return put(file, head);
}

int write_html_footer(FILE* file)
{
    return put(file, std::string("\n</tt></pre></body>\n</html>\n"));
}

int save_html_log(kelv_ansi_parser& display, FILE* file)
{
    display.render.flush_if_pending();
    return write_html_header(file) && write_runs(display, file, 1) && write_html_footer(file);
}

int save_text_log(kelv_ansi_parser& display, FILE* file)
{
    return write_runs(display, file, 0);
}

int kelv_save_logfile(kelv_ansi_parser& display, const char* path, int plain)
{
    if (!path || !*path)
        return 0;
    auto write = [&](FILE* f) { return plain ? save_text_log(display, f) : save_html_log(display, f); };

    // A link is followed, so that the file it names is replaced and the link stays.
    std::string target = path;
    struct stat st;
    if (lstat(path, &st) == 0 && S_ISLNK(st.st_mode))
    {
        char* real = realpath(path, nullptr);
        if (real)
        {
            target = real;
            free(real);
        }
    }
    if (stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    {
        FILE* f = fopen(target.c_str(), "w");
        if (!f)
            return 0;
        return finish_in_place(f, write(f)) ? 1 : -1;
    }
    kelv_replacing_file out(target.c_str());
    FILE* f = out.open();
    if (!f)
        return 0;
    if (!write(f))
    {
        out.abandon();
        return -1;
    }
    return out.commit() ? 1 : -1;
}
