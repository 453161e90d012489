/*
 * Keeps up to vote_menu_slot_count server-sent voting links in the shared vote_menu_slots array
 * and turns them into a menu. A vote tag goes from register_tags to vote_tag, then to
 * setup_vote_menu, which fills one slot; vote_tag then rebuilds the menu only when the menu bar
 * already has one with kelv_vote_menu_title. build_vote_menu gives each filled slot the id
 * kelv_vote_first_link_id plus its zero-based index. serve maps requests back to open_vote_link
 * and vote_for_all, which open the stored addresses through the frame and note last_voting_time.
 */
#include "panels/vote_menu.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

#include <wx/menu.h>

#include "client/config/config_store.h"
#include "client/frame_interfaces/frame_services.h"
#include "client/session/tag_table.h"
#include "core/debug_log.h"
#include "core/text_buffer.h"

namespace
{
// The length of the tag name's fixed part; vote_tag skips this many characters to reach the index
// digits.
const size_t tag_prefix_length = 8; // "votemenu"

// The copy is made before the old value is freed, so text that points into the old string is still
// readable while it is copied.
void set_slot_text(char** field, const char* text)
{
    char* copy = safe_strdup(text);
    free_and_null(field);
    *field = copy;
}
} // namespace

int setup_vote_menu(const char* index_text, const char* data)
{
    // Only a number of one or two digits names a slot ("votemenu2x" names none).
    int n = 0;
    const char* digits = index_text ? index_text : "";
    size_t length = strspn(digits, "0123456789");
    // "12" gives n = 12; "2x" stops strspn at 'x' and "123" is three digits, so both leave n at 0
    // and are rejected below.
    if (length >= 1 && length <= 2 && digits[length] == 0)
        n = atoi(digits);
    if (n < 1 || n > vote_menu_slot_count)
    {
        if (kelv_debug_level > 1)
            kelv_client_debug_printf("Warning in setup_vote_menu() - got bad index %d from server.\n", n);
        return 0;
    }
    if (!data)
        data = "";
    kelv_text_buffer label;
    // The label comes from the start of data; the address is taken after the first newline, so
    // data without a newline has no address and is rejected.
    label.copy_line(data);
    const char* newline = strchr(data, '\n');
    kelv_text_buffer url;
    if (newline)
        url.append_word(newline + 1);
    if (url.is_empty())
    {
        if (kelv_debug_level > 1)
            kelv_client_debug_printf("Warning in setup_vote_menu() - missing url line from server.\n");
        return 0;
    }
    // Slot 1 starts a fresh list: every earlier name and address is dropped, so slots the server
    // does not resend stay empty.
    if (n == 1)
        for (kelv_vote_menu_slot& s : vote_menu_slots)
        {
            free_and_null(&s.name);
            free_and_null(&s.url);
        }
    // n is one-based, as in the tag name, so "votemenu1" fills index 0.
    kelv_vote_menu_slot& slot = vote_menu_slots[n - 1];
    set_slot_text(&slot.name, label.c_str());
    set_slot_text(&slot.url, url.c_str());
    return 1;
}

std::string vote_menu_label(const char* name, const char* url)
{
    // An empty or missing label falls back to the address, and then to an empty item text.
    const char* source = (name && *name) ? name : (url ? url : "");
    std::string label;
    for (const char* p = source; *p; p++)
    {
        unsigned char c = (unsigned char)*p;
        // Control bytes and DEL become blanks so the item stays one line; "A&B" becomes "A&&B" so
        // the toolkit shows a literal ampersand.
        if (c < 32 || c == 127)
            label += ' ';
        else if (c == '&')
            label += "&&";
        else
            label += (char)c;
    }
    return label;
}

wxMenu* build_vote_menu()
{
    wxMenu* menu = new wxMenu;
    menu->Append(kelv_vote_all_id, wxString::FromAscii("Vote For All"), wxEmptyString);
    menu->AppendSeparator();
    int appended = 0;
    // A slot is listed only when it has a name, and the item id keeps its index, so a selection
    // recovers the slot by subtracting kelv_vote_first_link_id.
    for (int i = 0; i < vote_menu_slot_count; i++)
    {
        const kelv_vote_menu_slot& s = vote_menu_slots[i];
        if (!s.name)
            continue;
        // Labels are the program's 8-bit text: into the toolkit as Latin-1.
        menu->Append(kelv_vote_first_link_id + i, wxString::From8BitData(vote_menu_label(s.name, s.url).c_str()));
        appended++;
    }
    // A menu with only the "Vote For All" item is discarded, and the caller gets null instead.
    if (!appended)
    {
        delete menu;
        return nullptr;
    }
    menu->AppendSeparator();
    menu->AppendCheckItem(kelv_vote_reminders_id, wxString::FromAscii("Enable Voting Reminders"));
    // The check mark mirrors the stored voting_reminders setting each time the menu is built.
    menu->Check(kelv_vote_reminders_id, voting_reminders != 0);
    return menu;
}

int open_vote_link(kelv_frame_services& frame, int slot)
{
    // slot is zero-based here; the log shows slot + 1 so it matches the tag number.
    if (slot < 0 || slot >= vote_menu_slot_count || !vote_menu_slots[slot].url)
        return 0;
    if (kelv_debug_level > 1)
        kelv_client_debug_printf("open_vote_link() - slot %d, '%s'.\n", slot + 1, vote_menu_slots[slot].url);
    if (!frame.open_link(vote_menu_slots[slot].url))
        return 0;
    // Only a link that actually opened counts as a vote.
    last_voting_time = (int)time(nullptr);
    return 1;
}

void vote_for_all(kelv_frame_services& frame)
{
    // The result of each open is ignored, so one failure does not stop the rest.
    for (int i = vote_menu_slot_count - 1; i >= 0; i--)
        if (vote_menu_slots[i].url)
            open_vote_link(frame, i);
}

void kelv_vote_menu_panel::register_tags(kelv_tag_table& table)
{
    table.add(kelv_tag_order_votemenu, "votemenu", kelv_tag_prefix,
              [this](const char* name, const char* data, int) { vote_tag(name, data); });
}

void kelv_vote_menu_panel::vote_tag(const char* name, const char* data)
{
    // A name shorter than the prefix yields an empty index, which setup_vote_menu rejects as index
    // 0.
    const char* index = strlen(name) >= tag_prefix_length ? name + tag_prefix_length : "";
    if (!setup_vote_menu(index, data))
        return;
    // Rebuilt only when the menu bar already shows one: a client that started without
    // links shows the menu from its next start.
    wxMenuBar* bar = frame.menu_bar();
    if (!bar)
        return;
    int position = bar->FindMenu(wxString::FromAscii(kelv_vote_menu_title));
    if (position == wxNOT_FOUND)
        return;
    // When no slot has a name, the menu already shown stays as it is.
    wxMenu* menu = build_vote_menu();
    if (!menu)
        return;
    // Replace hands back the old menu, which the bar no longer owns and must be deleted here.
    delete bar->Replace(position, menu, wxString::FromAscii(kelv_vote_menu_title));
}

int kelv_vote_menu_panel::serve(kelv_frame_request request, int argument)
{
    switch (request)
    {
    case kelv_request_open_vote_link: return open_vote_link(frame, argument);
    case kelv_request_vote_for_all: vote_for_all(frame); return 0;
    // -1 tells the caller that this panel does not handle the request.
    default: return -1;
    }
}

wxMenu* kelv_vote_menu_panel::build_menu(const char* title)
{
    // Only an exact match of the title builds a menu; other titles are left to other panels.
    if (!title || strcmp(title, kelv_vote_menu_title) != 0)
        return nullptr;
    return build_vote_menu();
}
