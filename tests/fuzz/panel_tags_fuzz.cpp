// The button panels' tag readers ("b<n>", "bf<n>", "dirs") on any name and data, and the
// channel list driven by any sequence of "chdiv", "chudiv", text and clicks: the list stays
// sorted, bounded and free of duplicate names, and every pointer it hands out is one of its
// nodes.
#include <cstdint>
#include <cstring>
#include <string>

#include <fuzzer/FuzzedDataProvider.h>

#include "client/session/tag_table.h"
#include "core/debug_log.h"
#include "panels/button_tags.h"
#include "panels/channel_list.h"
#include "tests/fuzz/fuzz_support.h"

namespace
{
// Reads one fuzzed name and text through the hint, function-key, button-number and dirs readers,
// checking the ranges each result promises. It then builds three more names from the input and
// runs up to 2000 steps on one channel list, each step taking an operation and a channel name from
// the input. check_list runs after every step. It walks the list from head() and uses in_list to
// confirm that every pointer the list keeps or returns is one of its own nodes.
bool in_list(const kelv_channel_list& list, const kelv_channel_node* node)
{
    for (const kelv_channel_node* n = list.head(); n; n = n->next)
        if (n == node)
            return true;
    return false;
}

// Counts nodes from head() and checks each name's length and page.
void check_list(const kelv_channel_list& list)
{
    int count = 0;
    for (const kelv_channel_node* n = list.head(); n; n = n->next)
    {
        count++;
        FUZZ_CHECK(strlen(n->name) < kelv_channel_node::name_size);
        FUZZ_CHECK(n->page == 0 || n->page == 1);
        // A strict strcmp order between neighbours also rules out duplicate names, since two equal
        // names compare as 0.
        if (n->next)
            FUZZ_CHECK(strcmp(n->name, n->next->name) < 0);
    }
    FUZZ_CHECK(count <= kelv_channel_list::max_channels);
    // Each kept pointer may be null, but if set it must be reachable from head(), so a pointer to
    // a removed node fails here.
    FUZZ_CHECK(!list.selected || in_list(list, list.selected));
    FUZZ_CHECK(!list.other_page_selected || in_list(list, list.other_page_selected));
    FUZZ_CHECK(!list.divert_channel || in_list(list, list.divert_channel));
    FUZZ_CHECK(!list.all_channel || in_list(list, list.all_channel));
}

void read_button_tags(const std::string& name, const std::string& data)
{
    kelv_hint_tag hint;
    kelv_read_hint_tag(name.c_str(), data.c_str(), hint);
    if (hint.action == kelv_hint_tag::set || hint.action == kelv_hint_tag::empty)
    {
        FUZZ_CHECK(hint.number >= 1 && hint.number <= 12);
        FUZZ_CHECK(hint.label.find('\n') == std::string::npos);
        FUZZ_CHECK(hint.command.empty() || (hint.command.back() != '\n' && hint.command.back() != '\r'));
    }
    // This sits outside the set/empty branch, so a set hint with an empty command fails whatever
    // its number.
    FUZZ_CHECK(hint.action != kelv_hint_tag::set || !hint.command.empty());

    kelv_fkey_tag fkey;
    kelv_read_fkey_tag(name.c_str(), data.c_str(), fkey);
    if (fkey.action == kelv_fkey_tag::set || fkey.action == kelv_fkey_tag::empty)
        FUZZ_CHECK(fkey.number >= 1 && fkey.number <= 8);
    if (fkey.action == kelv_fkey_tag::set)
        FUZZ_CHECK(!fkey.caption.empty() && fkey.caption.find('\n') == std::string::npos);

    // Checked on every name, not only names the readers above accepted.
    FUZZ_CHECK(kelv_button_tag_number(name.c_str()) >= 0);

    kelv_dirs_data dirs;
    int found = kelv_parse_dirs(data.c_str(), dirs);
    FUZZ_CHECK(found >= -1 && found <= 1);
    FUZZ_CHECK(dirs.enable >= -1 && dirs.enable <= 1);
    FUZZ_CHECK(dirs.mask >= 0 && dirs.mask < (1 << 10));
    // Unless dirs were found, the mask must stay 0, whatever the data held.
    FUZZ_CHECK(found == 1 || dirs.mask == 0);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The channel list logs every route without a divert channel, which the steps below
    // ask for at will.
    kelv_debug_level = 0;
    FuzzedDataProvider in(data, size);
    std::string name = in.ConsumeRandomLengthString(16);
    std::string text = in.ConsumeRandomLengthString(256);
    read_button_tags(name, text);

    kelv_channel_list list;
    // A small set of names, so that the same channel is named again.
    std::string names[4] = {kelv_channel_list::all_name, in.ConsumeRandomLengthString(60),
                            in.ConsumeRandomLengthString(60), in.ConsumeRandomLengthString(60)};
    int steps = 0;
    // The loop ends when the input runs out or after 2000 steps, which bounds the time spent on
    // one input.
    while (in.remaining_bytes() > 0 && steps++ < 2000)
    {
        std::string fresh;
        const char* channel = nullptr;
        // 0 to 3 pick a known name (0 is the all-channel name), and 4 reads a new one. fresh
        // outlives the switch, so channel stays valid through the step.
        int which = in.ConsumeIntegralInRange<int>(0, 4);
        if (which < 4)
            channel = names[which].c_str();
        else
        {
            fresh = in.ConsumeRandomLengthString(60);
            channel = fresh.c_str();
        }
        switch (in.ConsumeIntegralInRange<int>(0, 7))
        {
        case 0:
        case 1:
        {
            kelv_channel_node* created[2] = {nullptr, nullptr};
            // The divert channel is set either to the chosen name or to null. Each node reported
            // in created must already be in the list.
            int n = list.set_divert_channel(in.ConsumeBool() ? channel : nullptr, created);
            FUZZ_CHECK(n >= 0 && n <= 2);
            for (int i = 0; i < n; i++)
                FUZZ_CHECK(in_list(list, created[i]));
            break;
        }
        case 2:
            list.clear_divert_channel();
            break;
        case 3:
        {
            kelv_channel_node* out[2] = {nullptr, nullptr};
            int n = list.route(out);
            FUZZ_CHECK(n >= 0 && n <= 2);
            for (int i = 0; i < n; i++)
                FUZZ_CHECK(in_list(list, out[i]));
            break;
        }
        case 4:
            // find may give null for an unknown name, and click_tab receives both the name and
            // that result.
            list.click_tab(channel, list.find(channel));
            break;
        case 5:
            list.move_to_other_page(list.find(channel));
            list.pick_selected();
            break;
        case 6:
            list.swap_pages();
            list.update_selected_flags();
            break;
        case 7:
            // The list is cleared on 1 draw in 16, so it mostly grows toward its bound. create is
            // only called for names the list lacks.
            if (in.ConsumeIntegralInRange<int>(0, 15) == 0)
                list.clear();
            else if (!list.find(channel))
                list.create(channel);
            break;
        }
        // The invariants are checked after every step, so a fault is caught at the operation that
        // caused it.
        check_list(list);
    }
    return 0;
}
