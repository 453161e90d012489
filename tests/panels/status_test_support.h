// Shared set-up of the status display tests: one configuration folder, the fonts, themes
// and built-in pictures the program makes at start-up, and a character whose options the
// displays read.
#pragma once

#include <string>

#include "draw/bitmap.h"

// Idempotent; returns the temporary HOME.
const std::string& status_test_environment();
// Compares with tests/panels/golden/<name>.png (see tests/draw/golden/README).
std::string compare_with_panel_golden(const kelv_bitmap& bitmap, const char* name);
