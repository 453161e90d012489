// The server's voting links: up to sixteen (label, address) pairs sent with the tags
// "votemenu1" to "votemenu16", kept in the configuration store's vote slots, shown as
// the "&Vote" menu of the menu bar and opened in the browser from it.
#pragma once

#include <string>

#include "client/frame_interfaces/side_panel.h"

class wxMenu;
class kelv_frame_services;

// A vote tag: index_text is the tag's name after "votemenu", data its label line and
// address line. Returns 1 when a slot changed; a bad index or a missing address line
// is logged and changes nothing.
int setup_vote_menu(const char* index_text, const char* data);
// A new menu of the filled slots, or null when no slot is filled.
wxMenu* build_vote_menu();
// The text a label shows as a menu item: printable (TAB and control bytes as blanks),
// '&' doubled so that it marks no mnemonic, the address when the label is empty.
std::string vote_menu_label(const char* name, const char* url);
// Opens the slot's address; 0 when the slot has none or the browser did not start. The
// time of the last vote is noted only when the browser started.
int open_vote_link(kelv_frame_services& frame, int slot);
// Every slot with an address, from the last to the first.
void vote_for_all(kelv_frame_services& frame);

class kelv_vote_menu_panel : public kelv_side_panel
{
public:
    explicit kelv_vote_menu_panel(kelv_frame_services& frame) : frame(frame) {}
    void register_tags(kelv_tag_table& table) override;
    int serve(kelv_frame_request request, int argument) override;
    wxMenu* build_menu(const char* title) override;

    // A vote tag arrived: the slots, then the "&Vote" menu when the menu bar has one.
    void vote_tag(const char* name, const char* data);

private:
    kelv_frame_services& frame;
};
