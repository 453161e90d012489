// The network library's own error codes and their translation from the system's errno.
#pragma once

// Negative codes kept by sockets and returned by the descriptor wrapper.  A last read error
// of 0 (not a code from this list) means the peer closed the connection cleanly.
enum
{
    kelv_net_unknown_error = -1,
    kelv_net_no_error = -2,
    kelv_net_uninitialized = -10,
    kelv_net_bad_argument = -11,
    kelv_net_address_fault = -12,
    kelv_net_out_of_descriptors = -13,
    kelv_net_out_of_memory = -14,
    kelv_net_data_too_big = -15,
    kelv_net_address_in_use = -16,
    kelv_net_broken_pipe = -20,
    kelv_net_connection_reset = -21,
    kelv_net_host_down = -22,
    kelv_net_host_unreachable = -23,
    kelv_net_network_down = -24,
    kelv_net_network_unreachable = -25,
    kelv_net_network_reset = -26,
    kelv_net_would_block = -30,
    kelv_net_in_progress = -31,
    kelv_net_interrupted = -32,
    kelv_net_connection_refused = -40,
    kelv_net_timeout = -41,
    kelv_net_already_done = -42,
    kelv_net_already_connected = -43,
    kelv_net_not_connected = -44
};

// Text for a code ("unknown error" for anything not in the table).
const char* kelv_network_error_string(int code);

// The code for a system error number (errno).
int kelv_network_translate_errno(int error_number);

// 1 for the codes after which an operation did nothing now and may be repeated
// (no error, would block, in progress, interrupted); else 0.
int kelv_network_is_retry_code(int code);
