/*
 * Maps system errno values to the library's negative network codes, and those codes to short
 * texts. It also tells which codes mean an operation may simply be repeated. The text lookup scans
 * a table, while errno translation is a separate switch, so a code added to one must also be added
 * to the other.
 */
#include "net/network_error.h"

#include <cerrno>

namespace {

struct error_text
{
    int code;
    const char* text;
};

// kelv_net_unknown_error and any code missing from this table give the same text, so the string
// alone cannot tell them apart.
const error_text error_texts[] = {
    {kelv_net_unknown_error, "unknown error"},
    {kelv_net_no_error, "no error"},
    {kelv_net_uninitialized, "network socket subsystem uninitialized"},
    {kelv_net_bad_argument, "bad function argument"},
    {kelv_net_address_fault, "address/segmentation fault"},
    {kelv_net_out_of_descriptors, "out of file descriptors"},
    {kelv_net_out_of_memory, "oom or buffer space"},
    {kelv_net_data_too_big, "data too big for operation"},
    {kelv_net_address_in_use, "address in use"},
    {kelv_net_broken_pipe, "broken network pipe"},
    {kelv_net_connection_reset, "connection aborted/reset"},
    {kelv_net_host_down, "remote host down"},
    {kelv_net_host_unreachable, "remote host unreachable"},
    {kelv_net_network_down, "network down"},
    {kelv_net_network_unreachable, "network unreachable"},
    {kelv_net_network_reset, "network was reset"},
    {kelv_net_would_block, "would block"},
    {kelv_net_in_progress, "in progress"},
    {kelv_net_interrupted, "interrupted"},
    {kelv_net_connection_refused, "connection refused"},
    {kelv_net_timeout, "timeout"},
    {kelv_net_already_done, "already done"},
    {kelv_net_already_connected, "already is connected"},
    {kelv_net_not_connected, "is not connected"},
};

} // namespace

// The first entry with a matching code wins. Any other integer, including a positive byte count
// passed by mistake, falls back to "unknown error".
const char* kelv_network_error_string(int code)
{
    for (const error_text& e : error_texts)
        if (e.code == code)
            return e.text;
    return "unknown error";
}

// Several errno values collapse into one code; for example EBADF, EINVAL, EBADFD and ENOTSOCK all
// give kelv_net_bad_argument. An errno of 0 gives kelv_net_no_error, which is negative, not a
// success value, and anything unlisted gives kelv_net_unknown_error.
int kelv_network_translate_errno(int error_number)
{
    switch (error_number)
    {
    case 0: return kelv_net_no_error;
    case EBADF:
    case EINVAL:
    case EBADFD:
    case ENOTSOCK: return kelv_net_bad_argument;
    case EFAULT: return kelv_net_address_fault;
    case ENFILE:
    case EMFILE: return kelv_net_out_of_descriptors;
    case ENOMEM:
    case ENOBUFS: return kelv_net_out_of_memory;
    case EMSGSIZE: return kelv_net_data_too_big;
    case EADDRINUSE: return kelv_net_address_in_use;
    case EPIPE:
    case ESHUTDOWN: return kelv_net_broken_pipe;
    case ECONNABORTED:
    case ECONNRESET: return kelv_net_connection_reset;
    case EHOSTDOWN: return kelv_net_host_down;
    case EHOSTUNREACH: return kelv_net_host_unreachable;
    case ENETDOWN: return kelv_net_network_down;
    case ENETUNREACH: return kelv_net_network_unreachable;
    case ENETRESET: return kelv_net_network_reset;
    case EAGAIN: // the same number as EWOULDBLOCK here
#if defined(EWOULDBLOCK) && EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
    // ERESTART is grouped with would-block, so callers retry it instead of failing.
    case ERESTART: return kelv_net_would_block;
    case EINPROGRESS: return kelv_net_in_progress;
    case EINTR: return kelv_net_interrupted;
    case ECONNREFUSED: return kelv_net_connection_refused;
    case ETIMEDOUT: return kelv_net_timeout;
    case EALREADY: return kelv_net_already_done;
    case EISCONN: return kelv_net_already_connected;
    case ENOTCONN: return kelv_net_not_connected;
    default: return kelv_net_unknown_error;
    }
}

// kelv_net_no_error counts as retryable, so a failure whose errno was 0 is repeated instead of
// closing the connection.
int kelv_network_is_retry_code(int code)
{
    return code == kelv_net_no_error || code == kelv_net_would_block || code == kelv_net_in_progress ||
           code == kelv_net_interrupted;
}
