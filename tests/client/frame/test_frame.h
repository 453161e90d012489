// The main frame a test binary built and keeps for its tests: the program itself keeps
// no pointer to its frame, so the tests hold theirs here.
#pragma once

class kelv_mw;

inline kelv_mw* test_frame = nullptr;
