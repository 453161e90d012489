// The main frame's own tag row: the server's "config" commands.
#include "client/frame/main_frame.h"

void kelv_mw::process_tagged_data(const char* name, const char* data, int length)
{
    session_.tag_table().dispatch(name, data ? data : "", length);
}

void kelv_mw::register_frame_tags()
{
    // The session has its own rows; the frame adds the server's "config" commands.
    session_.tag_table().add(kelv_tag_order_config, "config", kelv_tag_exact,
                             [this](const char*, const char* data, int) { config_cmd_process(data); });
}
