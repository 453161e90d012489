/*
 * Decodes the PNG bytes compiled into the program into bitmaps held in global pointers: the logo,
 * the padlock kept as scroll_lock_bitmap, and five status icons. Every picture goes through one
 * helper that reports failure through a shared flag, so one bad picture does not stop the rest
 * from loading.
 */
#include "draw/builtin_images.h"

#include <wx/image.h>
#include <wx/mstream.h>

#include "core/debug_log.h"
#include "draw/bitmap.h"
#include "draw/builtin_image_data.h"

kelv_bitmap* logo_bitmap = nullptr;
kelv_bitmap* scroll_lock_bitmap = nullptr;
kelv_bitmap* status_icon_bitmaps[kelv_status_icon_count] = {nullptr, nullptr, nullptr, nullptr, nullptr};

namespace
{
// Returns a new bitmap even when decoding fails, so no slot is left null. Failure shows only as
// *all_ok set to 0, which this helper never sets back to 1.
kelv_bitmap* decode_png(const unsigned char* bytes, unsigned int size, int* all_ok)
{
    wxMemoryInputStream stream(bytes, size);
    wxImage image;
    image.LoadFile(stream, wxBITMAP_TYPE_PNG, 0);
    kelv_bitmap* bitmap = new kelv_bitmap(image);
    if (!image.IsOk() || !image.HasAlpha() || !bitmap->IsOk())
    {
        *all_ok = 0;
        if (kelv_debug_level > 0)
            kelv_client_debug_printf("Error in load_builtin_images(), a built-in picture did not decode with alpha.\n");
    }
    return bitmap;
}
} // namespace

int load_builtin_images()
{
    int all_ok = 1;
    logo_bitmap = decode_png(builtin_png_logo, builtin_png_logo_size, &all_ok);
    scroll_lock_bitmap = decode_png(builtin_png_padlock, builtin_png_padlock_size, &all_ok);
    for (kelv_bitmap*& icon : status_icon_bitmaps)
        icon = nullptr;
    status_icon_bitmaps[0] = decode_png(builtin_png_status_0, builtin_png_status_0_size, &all_ok);
    status_icon_bitmaps[1] = decode_png(builtin_png_status_1, builtin_png_status_1_size, &all_ok);
    status_icon_bitmaps[2] = decode_png(builtin_png_status_2, builtin_png_status_2_size, &all_ok);
    status_icon_bitmaps[3] = decode_png(builtin_png_status_3, builtin_png_status_3_size, &all_ok);
    status_icon_bitmaps[4] = decode_png(builtin_png_status_4, builtin_png_status_4_size, &all_ok);
    return all_ok;
}
