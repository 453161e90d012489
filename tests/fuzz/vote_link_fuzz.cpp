// Vote tags and the link check. A run of "votemenu<n>" tags leaves exactly the slots the
// tags say: a one- or two-digit slot number from 1 to 16 and a data with an address line
// change a slot (slot 1 empties all others first), anything else changes nothing; a label
// is the data's first line, an address the first word of the second. Every menu text made
// from a slot is printable and marks no mnemonic. No address opens unless it starts with a
// letter or digit, and none written with a scheme other than http, https or ftp opens.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include <fuzzer/FuzzedDataProvider.h>

#include "client/config/config_store.h"
#include "core/debug_log.h"
#include "core/process.h"
#include "panels/vote_menu.h"
#include "tests/fuzz/fuzz_support.h"

namespace
{
struct slot
{
    bool filled = false;
    std::string name, url;
};

std::string lower(std::string s)
{
    for (char& c : s)
        c = char(tolower(static_cast<unsigned char>(c)));
    return s;
}

// What the link check must refuse, whatever else it allows.
void check_link(const std::string& text)
{
    const std::string url = text.substr(0, text.find('\0'));
    const bool allowed = kelv_link_is_allowed(url.c_str()) != 0;
    if (!allowed)
    {
        // The plain web addresses always open.
        for (const char* scheme : {"http://", "https://", "ftp://", "HTTP://"})
            if (url.compare(0, strlen(scheme), scheme) == 0 && url.size() > strlen(scheme) &&
                isalnum(static_cast<unsigned char>(url[strlen(scheme)])))
            {
                bool plain = true;
                for (char c : url)
                    plain = plain && c > 32 && c < 127;
                FUZZ_CHECK(!plain);
            }
        return;
    }
    // The link is shown with a failure.
    auto check = [&url](bool promise) {
        if (!promise)
            std::fprintf(stderr, "link taken: [%s]\n", url.c_str());
        FUZZ_CHECK(promise);
    };
    check(!url.empty() && isalnum(static_cast<unsigned char>(url[0])));
    size_t n = 0;
    if (isalpha(static_cast<unsigned char>(url[0])))
        while (n < url.size() && (isalnum(static_cast<unsigned char>(url[n])) || strchr("+-.", url[n])))
            n++;
    if (n == 0 || n >= url.size() || url[n] != ':')
        return; // no scheme written
    const std::string scheme = lower(url.substr(0, n));
    const bool web = scheme == "http" || scheme == "https" || scheme == "ftp";
    // A scheme that names no place on the web is never opened, port number or not.
    for (const char* other : {"javascript", "data", "file", "view-source", "vbscript", "about", "blob", "mailto",
                              "jar", "filesystem", "chrome", "resource", "smb", "sftp", "ssh", "telnet"})
        check(scheme != other);
    if (url.compare(n, 3, "://") == 0)
        check(web);
}

int slot_number(const std::string& rest)
{
    if (rest.empty() || rest.size() > 2)
        return 0;
    for (char c : rest)
        if (c < '0' || c > '9')
            return 0;
    return std::stoi(rest);
}

bool word_end(char c)
{
    return c == 0 || c == ' ' || c == '\t' || c == '\n';
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kelv_debug_level = 0;
    FuzzedDataProvider in(data, size);
    // The slots start empty for every input.
    FUZZ_CHECK(setup_vote_menu("1", "x\nhttp://a") == 1);
    for (kelv_vote_menu_slot& s : vote_menu_slots)
    {
        free(s.name);
        free(s.url);
        s.name = s.url = nullptr;
    }
    slot model[vote_menu_slot_count];

    for (int tags = 0; tags < 24 && in.remaining_bytes() > 0; tags++)
    {
        // The tag's name ends at a NUL, as the parser hands it on.
        std::string rest = in.ConsumeRandomLengthString(4);
        rest = rest.substr(0, rest.find('\0'));
        const std::string text = in.ConsumeRandomLengthString(700);
        const std::string seen = text.substr(0, text.find('\0'));

        const int n = slot_number(rest);
        const size_t newline = seen.find('\n');
        std::string url;
        if (newline != std::string::npos)
            for (size_t i = newline + 1; i < seen.size() && !word_end(seen[i]); i++)
                url += seen[i];
        const int changed = setup_vote_menu(rest.c_str(), text.c_str());
        FUZZ_CHECK(changed == (n >= 1 && n <= vote_menu_slot_count && !url.empty()));
        if (changed)
        {
            if (n == 1)
                for (slot& s : model)
                    s = slot();
            model[n - 1].filled = true;
            model[n - 1].name = seen.substr(0, newline);
            model[n - 1].url = url;
        }
        for (int i = 0; i < vote_menu_slot_count; i++)
        {
            const kelv_vote_menu_slot& s = vote_menu_slots[i];
            FUZZ_CHECK((s.url != nullptr) == model[i].filled);
            if (!model[i].filled)
                continue;
            FUZZ_CHECK(s.name && model[i].name == s.name && model[i].url == s.url);
            const std::string shown = vote_menu_label(s.name, s.url);
            for (size_t k = 0; k < shown.size(); k++)
            {
                FUZZ_CHECK(static_cast<unsigned char>(shown[k]) >= 32 && shown[k] != 127);
                if (shown[k] == '&')
                    FUZZ_CHECK(k + 1 < shown.size() && shown[++k] == '&');
            }
        }
        check_link(url);
        check_link(seen);
    }
    return 0;
}
