// Where the character records meet the program's fonts: a new record starts from
// the fonts as they stand, the fonts follow the current record when it is applied,
// and font changes are stored back into the record.
#include "client/config_toolkit/config_fonts.h"

#include <string>

#include <wx/font.h>

#include "client/config/char_config.h"
#include "client/config/config_store.h"
#include "core/debug_log.h"
#include "core/text_buffer.h"
#include "core/utf8.h"
#include "draw/bitmap_font.h"

namespace
{
// The toolkit's description of a font in ASCII, as the record keeps it.
char* font_description(const wxFont& f)
{
    std::string utf8(f.GetNativeFontInfoDesc().utf8_str());
    return safe_strdup(utf8_to_ascii_string(utf8).c_str());
}

int sane_font_size(int size, int fallback)
{
    if (size < kelv_char_config::min_font_size || size > kelv_char_config::max_font_size)
        return fallback;
    return size;
}

// Gives the font the stored description (when the toolkit takes it) at the size.
void apply_to(kelv_bitmap_font* target, const char* description, int size)
{
    if (!target)
        return;
    wxFont chosen;
    if (description && *description && chosen.SetNativeFontInfo(wxString::From8BitData(description)) && chosen.IsOk())
    {
        chosen.SetPointSize(size);
        target->copy_from(chosen);
    }
    else
        target->SetPointSize(size);
}

// A new record's fonts: the program's fonts as they stand.
void take_current_fonts(kelv_char_config& record)
{
    if (text_font)
        record.font = font_description(*text_font);
    if (button_font)
    {
        record.button_font = font_description(*button_font);
        record.button_font_size = button_font->GetPointSize();
    }
}
}  // namespace

void kelv_install_config_font_hooks()
{
    TConfig::set_font_hooks({take_current_fonts, TConfig::apply_font});
}

void kelv_char_config::store_text_font(const kelv_bitmap_font& f)
{
    free_and_null(&font);
    font = font_description(f);
    font_size = f.GetPointSize();
}

void kelv_char_config::store_button_font(const kelv_bitmap_font& f)
{
    free_and_null(&button_font);
    button_font = font_description(f);
    button_font_size = f.GetPointSize();
}

void TConfig::apply_font()
{
    kelv_char_config* c = get()->current;
    if (!c)
    {
        if (kelv_debug_level > 0)
            kelv_client_debug_printf("Error in TConfig::apply_font(), null current_char_cfg.\n");
        return;
    }
    // Sizes set at run time are not range-checked when stored; the toolkit only
    // ever gets a sane one.
    set_text_font_size(sane_font_size(c->font_size, kelv_char_config::default_font_size));
    apply_to(text_font, c->font, text_font_size());
    int button_size = sane_font_size(c->button_font_size, kelv_char_config::default_button_font_size);
    apply_to(button_font, c->button_font, button_size);
    apply_to(large_button_font, c->button_font, button_size + 2);
}

void TConfig::StoreTextFont(const kelv_bitmap_font& f)
{
    if (kelv_char_config* c = get()->current)
        c->store_text_font(f);
}

void TConfig::StoreButtonFont(const kelv_bitmap_font& f)
{
    if (kelv_char_config* c = get()->current)
        c->store_button_font(f);
}

const char* TConfig::GetFontDescription()
{
    kelv_char_config* c = get()->current;
    return c ? (c->font ? c->font : "") : "junk";
}

const char* TConfig::GetButtonFontDescription()
{
    kelv_char_config* c = get()->current;
    return c ? (c->button_font ? c->button_font : "") : "junk";
}

int TConfig::GetFontSize()
{
    kelv_char_config* c = get()->current;
    return c ? c->font_size : 0;
}

int TConfig::GetButtonFontSize()
{
    kelv_char_config* c = get()->current;
    return c ? c->button_font_size : 0;
}
