/*
 * Maps sound names to decoded audio and starts playouts of them. Entries live in a registry that
 * links them most recently used first and also indexes them in a hash table by key, both changed
 * only under the registry lock; when the registry is full, an idle entry at the old end is freed.
 * get_sound_data finds or makes the entry and loads it on first use, from the custom folder or
 * else the normal one, and parse_audio_tag hands its data to the mixer, capped per sound. An
 * entry's data is freed only while its playout counter is zero.
 */
#include "sound/soundpack.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "core/debug_log.h"
#include "core/hash_table.h"
#include "core/text_buffer.h"
#include "sound/mixer.h"
#include "sound/ogg_decoder.h"

namespace
{
// The two hash functions must agree: an entry hashes by its stored name and a lookup by the key
// string, so find(key) reaches the entry whose name equals key.
int hash_entry(const void* item)
{
    return (int)string_hash((const unsigned char*)((const kelv_soundpack_entry*)item)->name);
}

int hash_key(const void* key)
{
    return (int)string_hash((const unsigned char*)key);
}

int entry_has_key(const void* item, const void* key)
{
    return strcmp(((const kelv_soundpack_entry*)item)->name, (const char*)key) == 0;
}

// Moves head or tail when the entry sits at an end; the cleared links let link_at_head reuse the
// entry.
void unlink_entry(kelv_soundpack_registry* registry, kelv_soundpack_entry* entry)
{
    if (entry->previous)
        entry->previous->next = entry->next;
    else
        registry->head = entry->next;
    if (entry->next)
        entry->next->previous = entry->previous;
    else
        registry->tail = entry->previous;
    entry->next = entry->previous = nullptr;
}

void link_at_head(kelv_soundpack_registry* registry, kelv_soundpack_entry* entry)
{
    entry->previous = nullptr;
    entry->next = registry->head;
    if (registry->head)
        registry->head->previous = entry;
    registry->head = entry;
    if (!registry->tail)
        registry->tail = entry;
}

// Frees the least recently used entry that no source is playing (sources read its
// sound data from the audio thread until the mixer deletes them).
void drop_oldest_idle(kelv_soundpack_registry* registry)
{
    kelv_soundpack_entry* entry = registry->tail;
    // Walks from the tail, the least recently used, toward the head; when every entry is playing
    // nothing is freed, and the registry grows past max_entries for that call.
    while (entry && entry->playouts.get_count() > 0)
        entry = entry->previous;
    if (!entry)
        return;
    unlink_entry(registry, entry);
    // Taken out of the hash table as well before the delete, so a later lookup cannot return the
    // freed entry.
    registry->by_name->remove(entry);
    registry->count--;
    free(entry->data);
    delete entry;
}
}  // namespace

namespace kelv_soundpack
{

kelv_soundpack_registry* get_registry()
{
    // A function-local static is built once even if two threads arrive first together; the
    // registry and its table are never freed.
    static kelv_soundpack_registry* registry = [] {
        kelv_soundpack_registry* r = new kelv_soundpack_registry;
        r->by_name = new VoidPointerHashTable(hash_entry, hash_key, entry_has_key);
        return r;
    }();
    return registry;
}

kelv_soundpack_entry* find_or_create_entry(const char* key)
{
    if (!key)
        return nullptr;
    // An entry holds at most 999 characters; a longer key would never match its own
    // entry again and would add a new one on every cue.
    if (strlen(key) > sizeof(((kelv_soundpack_entry*)nullptr)->name) - 1)
    {
        if (kelv_debug_level > 1)
            kelv_client_debug_printf("kelv_soundpack::find_or_create_entry() - sound name too long, ignored.\n");
        return nullptr;
    }
    kelv_soundpack_registry* registry = get_registry();
    registry->lock.lock();
    kelv_soundpack_entry* entry = (kelv_soundpack_entry*)registry->by_name->find(key);
    if (entry)
    {
        // A hit moves to the head, so the tail stays the least recently used.
        if (entry != registry->head)
        {
            unlink_entry(registry, entry);
            link_at_head(registry, entry);
        }
    }
    else
    {
        // Room is made before the new entry is added, so the count stays at max_entries unless
        // every entry is playing.
        if (registry->count >= max_entries)
            drop_oldest_idle(registry);
        // On allocation failure nothing is linked and null is returned; the lock is still released
        // below.
        entry = new (std::nothrow) kelv_soundpack_entry;
        if (entry)
        {
            safe_strcpy(entry->name, key, sizeof entry->name);
            link_at_head(registry, entry);
            registry->by_name->add(entry);
            registry->count++;
        }
    }
    registry->lock.unlock();
    return entry;
}

// The probe separates a missing file (0, so the caller tries elsewhere or on a later cue) from a
// file that exists but fails (1, with the entry marked unusable).
int load_from_file(kelv_soundpack_entry* entry, const char* path)
{
    FILE* probe = fopen(path, "rb");
    if (!probe)
        return 0;
    fclose(probe);

    kelv_decoded_audio decoded;
    int result = kelv_ogg_decode_from_file_to_memory(path, max_decoded_bytes, &decoded);
    if (result == ogg_decode_cannot_open)
    {
        if (kelv_debug_level > 1)
            kelv_client_debug_printf("Error in kelv_soundpack::load_from_file() - cannot open '%s'.\n", path);
        return 0;
    }
    if (result != ogg_decode_ok)
    {
        if (kelv_debug_level > 1)
        {
            if (result == ogg_decode_bad_stream)
                kelv_client_debug_printf("Error in kelv_soundpack::load_from_file() - bad file format for '%s'.\n",
                                         path);
            else if (result == ogg_decode_too_large)
                kelv_client_debug_printf(
                    "Error in kelv_soundpack::load_from_file() - file '%s' exceeds available decode space.\n", path);
            else
                kelv_client_debug_printf("Error in kelv_soundpack::load_from_file() - decode failed for file '%s'.\n",
                                         path);
        }
        entry->state = soundpack_unusable;
        return 1;
    }
    // The sample sources play one sample per output frame with no resampling, so only 44100 Hz
    // mono or stereo is kept.
    if (decoded.sample_rate != 44100 || (decoded.channels != 1 && decoded.channels != 2))
    {
        if (kelv_debug_level > 1)
        {
            if (decoded.sample_rate != 44100)
                kelv_client_debug_printf(
                    "Error in kelv_soundpack::load_from_file() - file '%s' had unusable sample rate %d.\n", path,
                    decoded.sample_rate);
            else
                kelv_client_debug_printf(
                    "Error in kelv_soundpack::load_from_file() - file '%s' had unusable channel count %d.\n", path,
                    decoded.channels);
        }
        free(decoded.data);
        entry->state = soundpack_unusable;
        return 1;
    }
    // 5 ms is 220 samples in mono and 441 in stereo, counted over both channels; a sound with
    // fewer frames than that count is left unfaded.
    kelv_fade_in(&decoded, 5);
    kelv_fade_out(&decoded, 5);
    // The entry now owns the decoded buffer; drop_oldest_idle frees it.
    entry->data = decoded.data;
    entry->size = decoded.size;
    entry->channels = decoded.channels;
    entry->state = soundpack_loaded;
    return 1;
}

kelv_soundpack_entry* get_sound_data(const char* name)
{
    // Names containing ".." are refused, so a name cannot lead the path out of the soundpack
    // folders.
    if (!name || strstr(name, ".."))
        return nullptr;
    const char* config = kelv_client_get_config_directory();
    if (!config)
        return nullptr;

    // Name "door/open" gives the key "soundpack/door/open.ogg", which is also the file's path
    // below the configuration directory.
    kelv_text_buffer key("soundpack/");
    key.append(name).append(".ogg");
    kelv_soundpack_entry* entry = find_or_create_entry(key.c_str());
    if (!entry)
        return nullptr;

    // A name whose file was missing is looked for again in both places on every cue:
    // the updater may have fetched it meanwhile, or the player dropped it into the
    // custom folder.
    if (entry->state == soundpack_not_loaded)
    {
        const char* slash = strchr(name, '/');
        // The custom folder is flat: "door/open" is looked for as "soundpack/custom/open.ogg",
        // using what follows the first slash.
        const char* custom_name = slash ? slash + 1 : name;
        kelv_text_buffer path(config);
        path.append("/soundpack/custom/").append(custom_name).append(".ogg");
        if (load_from_file(entry, path.c_str()))
        {
            // A custom file that does not decode must not hide the normal one.
            entry->state = entry->state == soundpack_loaded ? soundpack_loaded_custom : soundpack_not_loaded;
        }
        else if (kelv_debug_level > 2)
        {
            kelv_client_debug_printf("kelv_soundpack::get_sound_data() - unable to open custom soundpack file '%s'.  "
                                     "Falling back to normal locations.\n",
                                     key.c_str());
        }
    }

    // Once loaded, an entry is served from memory on every later cue; the disk is read only while
    // it is soundpack_not_loaded.
    switch (entry->state)
    {
    case soundpack_loaded_custom:
        if (kelv_debug_level > 2)
            kelv_client_debug_printf("kelv_soundpack::get_sound_data() - got custom sound '%s'.\n", name);
        return entry;
    case soundpack_not_loaded:
    {
        kelv_text_buffer path(config);
        path.append("/").append(key.c_str());
        if (!load_from_file(entry, path.c_str()))
        {
            // Stays not loaded, so the next cue looks again.
            if (kelv_debug_level > 2)
                kelv_client_debug_printf("kelv_soundpack::get_sound_data() - file '%s' not found.\n", key.c_str());
            return nullptr;
        }
        // A decode failure leaves the entry soundpack_unusable, which later cues reach through the
        // default case without reading the file again.
        if (entry->state != soundpack_loaded)
        {
            if (kelv_debug_level > 2)
                kelv_client_debug_printf("kelv_soundpack::get_sound_data() - file '%s' failed decode.\n", key.c_str());
            return nullptr;
        }
        if (kelv_debug_level > 2)
            kelv_client_debug_printf("kelv_soundpack::get_sound_data() - loaded sound '%s'.\n", key.c_str());
        return entry;
    }
    case soundpack_loaded:
        return entry;
    default:
        return nullptr;
    }
}

// Returns the mixer's answer, 1 when a source was queued.
int parse_audio_tag(const char* data)
{
    if (!data)
        data = "";
    kelv_text_buffer name;
    name.append_word(data);
    kelv_soundpack_entry* entry = get_sound_data(name.c_str());
    if (!entry)
    {
        if (kelv_debug_level > 0)
            kelv_client_debug_printf("kelv_soundpack::parse_audio_tag - no sound available for '%s'\n", data);
        return 0;
    }
    // Ended playouts give their counts back first.
    kelv_mixer_release_sources();
    // At most max_playouts sources per entry; the count includes sources that have ended but are
    // not yet deleted, which is why the release runs first.
    if (entry->playouts.get_count() >= max_playouts)
    {
        if (kelv_debug_level > 2)
            kelv_client_debug_printf("kelv_soundpack::parse_audio_tag() - too many simultaneous playouts of '%s'\n",
                                     entry->name);
        return 0;
    }
    // The source gets the entry's counter, which keeps the entry from being freed while the source
    // exists.
    if (entry->channels == 1)
        return kelv_mixer_play<kelv_mono_sample_sound>((const unsigned char*)entry->data, entry->size,
                                                       &entry->playouts);
    if (entry->channels == 2)
        return kelv_mixer_play<kelv_stereo_sample_sound>((const unsigned char*)entry->data, entry->size,
                                                         &entry->playouts);
    if (kelv_debug_level > 0)
        kelv_client_debug_printf("kelv_soundpack::parse_audio_tag() - data for '%s' has %d channel format?\n",
                                 entry->name, entry->channels);
    return 0;
}

}
