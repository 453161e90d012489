#pragma once

// The frame's two sources in the main loop: the 20 ms tick and the one-shot watch on the
// game socket.
//
// The watch outranks the tick. The tick reads the socket only once the watch has reported
// it, so that an idle tick asks the system nothing; were the two of one rank, a tick due
// in the same pass of the main loop as the watch's report would run first (it is the
// older source), find nothing reported and leave the waiting bytes to the next tick, and
// a line cut in two reads would lose one of the ticks it may wait for its end. With the
// watch first, the tick that runs after bytes arrived reads them.

// Calls expired(data) every period_ms until it returns 0; gives the source's id. A tick
// behind the toolkit's idle work waits, when both are due, until the toolkit has done
// that work (deleting the windows it was asked to delete among it).
unsigned int kelv_add_tick_source(int period_ms, int (*expired)(void* data), void* data,
                                  bool behind_idle_work = false);

// Calls reported(data) once, when the descriptor becomes readable, hangs up or fails, and
// then removes itself; gives the source's id (0 when it could not be made). Before the
// report the source can be removed as any other (g_source_remove).
unsigned int kelv_add_input_watch(int descriptor, void (*reported)(void* data), void* data);
