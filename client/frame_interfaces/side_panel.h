// What the main frame asks of each side panel it owns: the panels plug into the frame
// through this interface and through kelv_frame_services, never through the frame's
// own class, so that the dependencies run one way.
#pragma once

class kelv_tag_table;
class kelv_config_effects;
class wxMenu;
struct kelv_layout_input;
struct kelv_layout_result;

// What the frame's menus, keys and options ask that one panel serves.
enum kelv_frame_request
{
    kelv_request_toggle_automap,
    kelv_request_increase_map_size,
    kelv_request_decrease_map_size,
    kelv_request_grow_channel_window,
    kelv_request_shrink_channel_window,
    kelv_request_channel_clear_selection,
    kelv_request_channel_set_following_end, // argument: the flag
    kelv_request_channel_is_following_end,  // answers the flag
    kelv_request_channel_clear_channels,
    kelv_request_toggle_popup,              // argument: the pop-up's number, from 1
    kelv_request_popups_save_positions,
    kelv_request_popups_destroy_all,
    kelv_request_set_map_size,              // argument: the automap's cell size
    // The server's "config" tag: start the flash of the window the panel owns.
    kelv_request_flash_automap,
    kelv_request_flash_hint_buttons,
    kelv_request_flash_status_display,
    kelv_request_flash_popup_buttons,
    kelv_request_popup_menu_item,       // argument: the item's number, from 0
    kelv_request_popups_reset_positions,
    kelv_request_open_vote_link,            // argument: the vote slot, 0 to 15; answers 1 when opened
    kelv_request_vote_for_all,
    // What the main output window's layout asks of the windows it embeds.
    kelv_request_automap_twice_cell_size,   // answers twice the docked automap's cell size
    kelv_request_group_display_is_empty,    // answers 1 when the group display has no rows
    kelv_request_group_display_height       // answers the height the group display wants
};

class kelv_side_panel
{
public:
    virtual ~kelv_side_panel() {}

    // Adds the rows of the tags this panel handles.
    virtual void register_tags(kelv_tag_table&) {}

    // A connection to the game server is about to be opened.
    virtual void connecting() {}
    // A character entered the game.
    virtual void logged_in() {}
    // The connection ended, whatever the reason.
    virtual void disconnected() {}
    // A round trip to the server was measured (milliseconds, 0 to 60000).
    virtual void ping_sample(int) {}
    // The configuration is about to be saved (the save timer, the exit): store what the
    // panel keeps in it.
    virtual void save_state() {}

    // Answers the layout's questions before it computes the places (the function-key
    // row's width, the group display's height).
    virtual void layout_needs(kelv_layout_input&) {}
    // After the frame placed the windows: what the panel still has to set up for the
    // places it got.
    virtual void layout_done(const kelv_layout_input&, const kelv_layout_result&) {}

    // Serves a request of the frame: answers -1 when this panel does not serve it, else
    // 0 or the answer the request asks for.
    virtual int serve(kelv_frame_request, int) { return -1; }

    // The stream's batches: one received read is processed between these two calls.
    virtual void stream_batch_begin() {}
    virtual void stream_batch_end() {}
    // A piece of stream text while a "chdiv" diversion lasts: answers 1 when the panel
    // took it (the first panel that does is the only one to get it).
    virtual int channel_text(const char*, int) { return 0; }
    // A menu of the menu bar that this panel fills, asked for by its title when the
    // frame builds the menu bar: a new menu (the frame takes it), or null.
    virtual wxMenu* build_menu(const char*) { return nullptr; }

    // The text or button fonts changed size.
    virtual void font_changed() {}
    // The colour themes were switched.
    virtual void theme_changed() {}

    // What an option change asks of this panel's windows (the frame passes each effect
    // on to every panel that answers one); null: nothing.
    virtual kelv_config_effects* option_effects() { return nullptr; }
};
