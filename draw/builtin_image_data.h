// PNG bytes of the built-in pictures, generated at build time from draw/images/*.svg.
#pragma once

// Each array pairs with the size after it, its length in bytes, which load_builtin_images hands to
// the toolkit's PNG decoder through a memory stream.
extern const unsigned char builtin_png_logo[];
extern const unsigned int builtin_png_logo_size;
extern const unsigned char builtin_png_padlock[];
extern const unsigned int builtin_png_padlock_size;
// Status pictures 0 to 4 fill status_icon_bitmaps at the same indices.
extern const unsigned char builtin_png_status_0[];
extern const unsigned int builtin_png_status_0_size;
extern const unsigned char builtin_png_status_1[];
extern const unsigned int builtin_png_status_1_size;
extern const unsigned char builtin_png_status_2[];
extern const unsigned int builtin_png_status_2_size;
extern const unsigned char builtin_png_status_3[];
extern const unsigned int builtin_png_status_3_size;
extern const unsigned char builtin_png_status_4[];
extern const unsigned int builtin_png_status_4_size;
