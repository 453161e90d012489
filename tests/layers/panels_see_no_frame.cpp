// Compiled as a file of the side panels, with what their library links: the frame's own
// headers are not among them, so this must not compile (see CMakeLists.txt beside it).
#include "client/frame/main_frame.h"
