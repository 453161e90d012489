#include "draw/panel.h"
// The panel base is header-only; this file keeps one source per concept in the library.
