#include "client/session/tag_table.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <strings.h>

#include "core/debug_log.h"

void kelv_tag_table::add(int order, const char* name, kelv_tag_rule rule, kelv_tag_handler handler, int step)
{
    row r{order, step, (int)rows.size(), name, rule, std::move(handler)};
    // Kept sorted, so that dispatch walks the rows in their fixed order.
    auto at = std::upper_bound(rows.begin(), rows.end(), r, [](const row& a, const row& b) {
        if (a.order != b.order)
            return a.order < b.order;
        if (a.step != b.step)
            return a.step < b.step;
        return a.sequence < b.sequence;
    });
    rows.insert(at, std::move(r));
}

int kelv_button_tag_number(const char* digits)
{
    long value = 0;
    int count = 0;
    for (; digits[count] >= '0' && digits[count] <= '9'; count++)
    {
        value = value * 10 + (digits[count] - '0');
        if (value > INT_MAX)
            return 0;
    }
    return (int)value;
}

int kelv_tag_table::matches(const char* name, const char* row_name, kelv_tag_rule rule)
{
    switch (rule)
    {
    case kelv_tag_exact:
        return strcmp(name, row_name) == 0;
    case kelv_tag_prefix:
        return strncmp(name, row_name, strlen(row_name)) == 0;
    case kelv_tag_fkey_number:
        return name[0] == 'b' && name[1] == 'f' && kelv_button_tag_number(name + 2) >= 1;
    case kelv_tag_hint_number:
        return name[0] == 'b' && kelv_button_tag_number(name + 1) >= 1;
    }
    return 0;
}

int kelv_tag_table::dispatch(const char* name, const char* data, int length) const
{
    size_t i = 0;
    while (i < rows.size())
    {
        if (!matches(name, rows[i].name, rows[i].rule))
        {
            i++;
            continue;
        }
        // Every handler of the matching position runs; no later position is looked at.
        int order = rows[i].order;
        // Copied first: a handler may add rows (a panel that comes up on login).
        std::vector<kelv_tag_handler> run;
        for (; i < rows.size() && rows[i].order == order; i++)
            if (matches(name, rows[i].name, rows[i].rule))
                run.push_back(rows[i].handler);
        for (auto& handler : run)
            handler(name, data, length);
        return 1;
    }
    // The server (or junk in its place) can send any number of unknown tags: written
    // once a second at most, with a count of the rest.
    static kelv_repeated_warning no_handler("Warning in kelv_mw::process_tagged_data(), no handler for a tag.");
    if (kelv_debug_level > 1 && no_handler.occur())
        kelv_client_debug_printf("Warning in kelv_mw::process_tagged_data(), no handler for tag '%s'.\n", name);
    return 0;
}

int kelv_parse_dirs(const char* data, kelv_dirs_data& out)
{
    out.enable = -1;
    out.mask = 0;
    const char* p = data;
    while (*p == ' ' || *p == '\t' || *p == '\n')
        p++;
    const char* word = p;
    while (*p && *p != ' ' && *p != '\t' && *p != '\n')
        p++;
    size_t word_length = (size_t)(p - word);
    if (word_length == 2 && strncasecmp(word, "on", 2) == 0)
        out.enable = 1;
    else if (word_length == 3 && strncasecmp(word, "off", 3) == 0)
        out.enable = 0;
    while (*p == ' ' || *p == '\t' || *p == '\n')
        p++;
    if (!*p)
        return 0;
    unsigned char c1 = (unsigned char)p[0], c2 = (unsigned char)p[1];
    if (c1 < 'A' || c1 > '`' || c2 < 'A' || c2 > '`')
        return -1;
    out.mask = ((c1 - 'A') << 5) | (c2 - 'A');
    return 1;
}
