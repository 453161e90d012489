// The sound pack: turns the server's sound names into decoded audio (each file is
// decoded once, on its first cue) and plays them, at most three at once per sound.
// Files live in "soundpack" under the configuration directory; a file of the same
// name in "soundpack/custom/" is preferred.
#pragma once

#include "core/threads.h"
#include "sound/counted_mutex.h"

// Entry states.
enum
{
    soundpack_not_loaded = 0,
    soundpack_loaded = 3,
    soundpack_loaded_custom = 5,
    soundpack_unusable = 99
};

struct kelv_soundpack_entry
{
    unsigned char* data = nullptr;
    int size = 0;
    int channels = 0;
    char name[1000] = {0}; // the key, at most 999 characters
    kelv_soundpack_entry* next = nullptr;
    int state = soundpack_not_loaded;
    kelv_counted_mutex playouts;
    kelv_soundpack_entry* previous = nullptr;
};

class VoidPointerHashTable;

// The sounds asked for lately, most recently used first, found by name through a hash
// table.  The server can name any number of sounds, so the registry holds at most
// max_entries: a new name pushes out the least recently used entry that no source is
// playing.  The registry itself is never freed.
struct kelv_soundpack_registry
{
    kelv_soundpack_entry* head = nullptr;
    kelv_soundpack_entry* tail = nullptr;
    int count = 0;
    VoidPointerHashTable* by_name = nullptr;
    kelv_mutex lock;
};

namespace kelv_soundpack
{
// Plays the sound named by the first word of a "sound" tag's data. Answers 1 when a
// playout was started, 0 otherwise.
int parse_audio_tag(const char* data);

// The entry for a sound name, loaded, or none.
kelv_soundpack_entry* get_sound_data(const char* name);

// The entry for a key ("soundpack/" + name + ".ogg"), made when new. A key longer
// than an entry can hold is refused (none) before anything is made.
kelv_soundpack_entry* find_or_create_entry(const char* key);

kelv_soundpack_registry* get_registry();

// 0 when the file could not be opened; else 1, with the entry's state 3 or 99.
int load_from_file(kelv_soundpack_entry* entry, const char* path);

// Most names the registry keeps; the pack has a few hundred sounds.
const int max_entries = 2048;
// Most bytes one decoded sound may take: 20 s of mono or 10 s of stereo.
const int max_decoded_bytes = 1764000;
// Most simultaneous playouts of one sound.
const int max_playouts = 3;
}
