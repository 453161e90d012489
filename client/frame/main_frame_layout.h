// The main frame's layout: where each window goes, from the client size and the options
// alone, so that the figures can be checked without a window.
#pragma once

#include "client/frame_interfaces/frame_layout.h"

void kelv_compute_layout(const kelv_layout_input& in, kelv_layout_result& out);
