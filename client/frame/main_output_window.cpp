/*
 * Places the windows embedded in the main text display and answers the server's map-rebuild line.
 * On each size change, layout shows or hides the scrollbar again only when the option differs from
 * what is shown or the control was rebuilt. It then stacks the automap and the group display in
 * the text control's top right corner. line_hook tests each line with kelv_wildcard_match, a
 * star-only matcher that takes each middle segment at its leftmost occurrence and pins the last
 * segment to the subject's end.
 */
#include "client/frame/main_output_window.h"

#include <algorithm>
#include <cstring>

#include "client/config/config_store.h"
#include "client/frame_interfaces/frame_services.h"

kelv_main_display::kelv_main_display(wxWindow* parent, wxWindowID id, const char* name,
                                     kelv_frame_services* services, kelv_embedded_sizes& embedded_sizes)
    : kelv_ansi_display(parent, id, name, services), sizes(embedded_sizes), automap_panel(nullptr),
      group_display(nullptr)
{
}

void kelv_main_display::layout(int rebuilt)
{
    int option = TConfig::GetMwScrollbarEnable() ? 1 : 0;
    if (scroll_bar_shown != option || rebuilt)
    {
        show_scrollbar(option);
        kelv_ansi_display::layout();
    }
    // Without an automap the column is a fifth of the text width, with a 10 pixel margin and no
    // map height: with W = 500 that gives cw = 100 and x = 500 - 100 - 10 = 390.
    int W = text_control->GetSize().GetWidth();
    int m = 10, cw = W / 5, mh = 0;
    if (automap_panel)
    {
        m = sizes.automap_twice_cell_size();
        wxSize s = automap_panel->GetSize();
        cw = s.GetWidth();
        mh = s.GetHeight();
    }
    int x = W - cw - m;
    int y = m;
    // The map is moved only while it is a child of the text control; otherwise it keeps its place
    // and y stays at the margin.
    if (automap_panel && automap_panel->GetParent() == text_control)
    {
        automap_panel->move_and_resize(x, y, std::max(1, cw), std::max(1, mh));
        // Shown only at login state 2, and then y moves below it by its height plus 10: m = 22 and
        // a map 120 high put the group display at y = 152.
        if (services && services->get_login_state() == 2)
        {
            int on = TConfig::GetAutomapDisplay();
            automap_panel->Show(on != 0);
            if (on)
                y += mh + 10;
        }
        else
            automap_panel->Hide();
    }
    if (group_display && group_display->GetParent() == text_control)
    {
        // Hidden here but still moved and resized, so it is already in place when shown again.
        if (TConfig::GetGroupStatusDisplay() == 0 || sizes.group_display_is_empty())
            group_display->Hide();
        group_display->move_and_resize(x, y, std::max(1, cw), std::max(1, sizes.group_display_height()));
    }
}

void kelv_main_display::line_hook(kelv_text_buffer& line)
{
    if (kelv_wildcard_match("* imms: rebuild please", line.c_str(), nullptr, nullptr, nullptr, nullptr) && services)
    {
        services->send_command("aset remap", 1);
        services->send_command(
            "imm in progress, please wait approximately two minutes for maps to be built and transfer", 1);
    }
}

int kelv_wildcard_match(const char* pattern, const char* subject, kelv_text_buffer* c1, kelv_text_buffer* c2,
                        kelv_text_buffer* c3, kelv_text_buffer* c4)
{
    if (!pattern || !subject)
        return 0;
    kelv_text_buffer* captures[4] = {c1, c2, c3, c4};
    int star = 0;
    const char* p = pattern;
    const char* s = subject;
    // Literal prefix.
    while (*p && *p != '*')
    {
        if (*p != *s)
            return 0;
        p++;
        s++;
    }
    if (!*p)
        return *s == 0;
    for (;;)
    {
        // At a star (several count as one).
        while (*p == '*')
            p++;
        // Only the first four stars capture; later stars still match but append nowhere. Captures
        // are appended to, never cleared, and a match that fails later keeps what earlier segments
        // appended.
        kelv_text_buffer* capture = star < 4 ? captures[star] : nullptr;
        star++;
        if (!*p)
        {
            if (capture)
                capture->append(s);
            return 1;
        }
        const char* seg_end = strchr(p, '*');
        size_t seg_len = seg_end ? (size_t)(seg_end - p) : strlen(p);
        if (seg_end)
        {
            // Leftmost occurrence, no backtracking.
            const char* found = nullptr;
            // For "*: *" on "Bob: hi", ": " is found at offset 3, so c1 gets "Bob" and s moves to
            // "hi"; the trailing star then appends "hi" to c2.
            for (const char* q = s; *q; q++)
                if (strncmp(q, p, seg_len) == 0)
                {
                    found = q;
                    break;
                }
            if (!found)
                return 0;
            if (capture)
                for (const char* q = s; q < found; q++)
                    capture->append_char(*q);
            s = found + seg_len;
            p = seg_end;
            continue;
        }
        // The last segment must end exactly at the subject's end.
        size_t rest = strlen(s);
        if (rest < seg_len)
            return 0;
        const char* at = s + rest - seg_len;
        if (strcmp(at, p) != 0)
            return 0;
        if (capture)
            for (const char* q = s; q < at; q++)
                capture->append_char(*q);
        return 1;
    }
}
