// The channel window's decisions without its windows: which channels "chdiv" and
// "chudiv" make, where each piece of diverted text lands, unread marks, the two pages
// and the selection of each, the limit on channels, and clearing.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/debug_log.h"
#include "panels/channel_list.h"

namespace
{
// Plays a script of steps on a list and keeps the text each channel received:
// "+name" is a "chdiv", "-" a "chudiv", "text" diverted text, "clear" clears,
// "swap" swaps pages, "page:name" moves a channel to the other page, "click:name"
// clicks its tab.
struct channel_player
{
    kelv_channel_list list;
    std::map<std::string, std::string> text;

    void step(const std::string& s)
    {
        if (s[0] == '+')
        {
            kelv_channel_node* created[2];
            list.set_divert_channel(s.c_str() + 1, created);
        }
        else if (s == "-")
            list.clear_divert_channel();
        else if (s == "clear")
        {
            list.clear();
            text.clear();
        }
        else if (s == "swap")
            list.swap_pages();
        else if (s.compare(0, 5, "page:") == 0)
        {
            list.move_to_other_page(list.find(s.c_str() + 5));
            list.pick_selected();
        }
        else if (s.compare(0, 6, "click:") == 0)
            list.click_tab(s.c_str() + 6, list.find(s.c_str() + 6));
        else
        {
            kelv_channel_node* out[2];
            int n = list.route(out);
            for (int i = 0; i < n; i++)
                text[out[i]->name] += s;
        }
        list.pick_selected();
        list.update_selected_flags();
    }
    // "name[page]{text}" for each channel in tab order; "*" marks the selected one
    // and "!" an unread one.
    std::string state() const
    {
        std::ostringstream o;
        for (kelv_channel_node* n = list.head(); n; n = n->next)
        {
            o << n->name << "[" << n->page << "]";
            if (n == list.selected)
                o << "*";
            if (n->unread)
                o << "!";
            auto it = text.find(n->name);
            o << "{" << (it == text.end() ? "" : it->second) << "} ";
        }
        o << "page " << list.current_page;
        return o.str();
    }
};

TEST(channel_list, scripts_of_diversions_give_each_tab_its_text_marks_and_page)
{
    kelv_debug_level = 0;
    struct row
    {
        std::vector<std::string> steps;
        std::string want;
    };
    const row table[] = {
        // The first "chdiv" makes "(all)" and then the channel; "(all)" is selected.
        {{"+gossip", "a"}, "(all)[0]*{a} gossip[0]!{a} page 0"},
        // An existing channel makes nothing and keeps the selection.
        {{"+gossip", "a", "-", "+gossip", "b"}, "(all)[0]*{ab} gossip[0]!{ab} page 0"},
        // Byte order: a blank or '!' sorts before "(all)".
        {{"+zed", "+!bang", "+ space", "x"}, " space[0]!{x} !bang[0]{} (all)[0]*{x} zed[0]{} page 0"},
        // "(all)" as the channel itself gets each text twice.
        {{"+(all)", "t"}, "(all)[0]*{tt} page 0"},
        // Text after "chudiv" goes nowhere here (the main window has it).
        {{"+chat", "a", "-", "b"}, "(all)[0]*{a} chat[0]!{a} page 0"},
        // A click selects and clears the mark; the other channel stays marked.
        {{"+chat", "+tell", "a", "click:tell", "b"}, "(all)[0]!{ab} chat[0]{} tell[0]*{ab} page 0"},
        // A selected channel moved to the other page hands the selection to the first
        // one left; swapping shows it there, swapping back restores each selection.
        {{"+chat", "+tell", "click:tell", "page:tell"}, "(all)[0]*{} chat[0]{} tell[1]{} page 0"},
        {{"+chat", "+tell", "click:chat", "page:tell", "swap"}, "(all)[0]{} chat[0]{} tell[1]*{} page 1"},
        {{"+chat", "+tell", "click:chat", "page:tell", "swap", "swap"}, "(all)[0]{} chat[0]*{} tell[1]{} page 0"},
        // Channels made while page 1 is shown go to page 1.
        {{"+chat", "swap", "+tell", "x"}, "(all)[0]!{x} chat[0]{} tell[1]*{x} page 1"},
        // Clearing forgets every channel and the diversion, not the page.
        {{"+chat", "swap", "clear", "lost"}, "page 1"},
        {{"+chat", "clear", "+new", "x"}, "(all)[0]*{x} new[0]!{x} page 0"},
    };
    for (const row& r : table)
    {
        channel_player p;
        std::string script;
        for (const std::string& s : r.steps)
        {
            p.step(s);
            script += s + " ";
        }
        EXPECT_EQ(p.state(), r.want) << script;
    }
}

TEST(channel_list, long_names_are_cut_once_and_found_again)
{
    channel_player p;
    std::string name(60, 'n');
    p.step("+" + name);
    p.step("a");
    p.step("-");
    p.step("+" + name + "different tail");
    p.step("b");
    EXPECT_EQ(p.list.count(), 2);
    EXPECT_EQ(p.text[std::string(39, 'n')], "ab");
}

TEST(channel_list, beyond_the_limit_new_names_go_to_all_alone)
{
    channel_player p;
    for (int i = 0; i < 100; i++)
        p.step("+c" + std::to_string(1000 + i));
    EXPECT_EQ(p.list.count(), int(kelv_channel_list::max_channels));
    p.step("x");
    EXPECT_EQ(p.text["(all)"], "x") << "the text of a name over the limit goes to (all) once";
    EXPECT_EQ(p.list.find("c1099"), nullptr);
    p.step("-");
    p.step("+c1000");
    p.step("y");
    EXPECT_EQ(p.text["c1000"], "y");
    EXPECT_EQ(p.text["(all)"], "xy");
}
} // namespace
