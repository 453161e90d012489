#include "client/frame/main_loop_sources.h"

#include <glib-unix.h>
#include <glib.h>

namespace
{
// One rank above the tick's (the default, which the toolkit's own events share too).
const int input_watch_priority = G_PRIORITY_DEFAULT - 1;
// The toolkit's idle work (pending deletions, idle events) runs at this rank.
const int toolkit_idle_priority = G_PRIORITY_LOW;

struct input_watch_call
{
    void (*reported)(void*);
    void* data;
};

gboolean input_watch_fired(gint, GIOCondition, gpointer call)
{
    const input_watch_call* watch = static_cast<const input_watch_call*>(call);
    watch->reported(watch->data);
    return G_SOURCE_REMOVE;
}
} // namespace

unsigned int kelv_add_tick_source(int period_ms, int (*expired)(void*), void* data, bool behind_idle_work)
{
    return g_timeout_add_full(behind_idle_work ? toolkit_idle_priority + 1 : G_PRIORITY_DEFAULT, period_ms, expired,
                              data, nullptr);
}

unsigned int kelv_add_input_watch(int descriptor, void (*reported)(void*), void* data)
{
    if (descriptor < 0)
        return 0;
    GSource* source = g_unix_fd_source_new(descriptor, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR));
    g_source_set_priority(source, input_watch_priority);
    g_source_set_callback(source, G_SOURCE_FUNC(input_watch_fired), new input_watch_call{reported, data},
                          [](gpointer call) { delete static_cast<input_watch_call*>(call); });
    unsigned int id = g_source_attach(source, nullptr);
    g_source_unref(source);
    return id;
}
