// The pictures the program carries inside itself, decoded once at start-up.
#pragma once

class kelv_bitmap;

enum
{
    kelv_status_icon_count = 5
};

extern kelv_bitmap* logo_bitmap;                                   // 192 x 43, the game's logo
extern kelv_bitmap* scroll_lock_bitmap;                            // 21 x 21, a white padlock
extern kelv_bitmap* status_icon_bitmaps[kelv_status_icon_count];   // 17 x 17 each

// Decodes the seven pictures in the order logo, padlock, status icons 0..4. The toolkit's
// PNG handler must be registered first (wxImage::AddHandler(new wxPNGHandler)). Returns 1
// when every picture decoded with an alpha channel, else 0.
int load_builtin_images();
