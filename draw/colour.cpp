/*
 * Defines the fixed colours declared in the header. That earlier extern declaration gives these
 * constexpr constants external linkage, so every file shares one definition.
 */
#include "draw/colour.h"

constexpr kelv_colour kelv_red(255, 0, 0);
constexpr kelv_colour kelv_yellow(255, 255, 0);
constexpr kelv_colour kelv_green(0, 255, 0);
constexpr kelv_colour kelv_cyan(0, 255, 255);
constexpr kelv_colour kelv_blue(0, 0, 255);
constexpr kelv_colour kelv_magenta(255, 0, 255);
constexpr kelv_colour kelv_white(255, 255, 255);
constexpr kelv_colour kelv_greys[4] = {
    kelv_colour(0, 0, 0), kelv_colour(64, 64, 64), kelv_colour(128, 128, 128), kelv_colour(192, 192, 192)};
