// Helpers for tests that run with the toolkit up under Xvfb.
#pragma once

#include <wx/window.h>

#include <functional>

#include "draw/bitmap.h"

// Handles pending toolkit events until the condition holds or a generous deadline passes;
// the condition is asked once a turn, and not again once it holds.
bool pump_until(const std::function<bool()>& condition, int deadline_ms = 10000);
// Handles whatever is pending now (a few rounds), for effects that need no condition.
void pump_pending();
// What the X server shows of the window's area, read back through the screen.
kelv_bitmap* read_back_window(wxWindow* window);
