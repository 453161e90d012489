/*
 * Mixes every playing sound into one stereo frame. kelv_mixer_add_source pushes a built source
 * onto the active list, kelv_mixer_mix_frame renders each active source once per frame and moves
 * the ended ones to the finished list, and kelv_mixer_release_sources deletes the finished list,
 * and the active one too while audio is off. Each list has its own lock, and sources are unhooked
 * under a lock but deleted after it is released.
 */
#include "sound/mixer.h"

#include "core/threads.h"

namespace
{
struct mixer_state
{
    kelv_mutex active_lock;
    // Playing sources, newest first, chained through next; guarded by active_lock.
    kelv_sound_source* active_sources = nullptr;
    kelv_mutex finished_lock;
    // Ended sources waiting to be deleted outside mix_frame; guarded by finished_lock.
    kelv_sound_source* finished_sources = nullptr;
};

// The audio callback may still run while the process exits, so the mixer state is
// built on first use and never destroyed.
mixer_state& mixer()
{
    static mixer_state* state = new mixer_state;
    return *state;
}

// Built before main() runs, so the audio thread never meets the first-use guard.
mixer_state& mixer_at_startup = mixer();
}

// Passes -16383..16383 unchanged, then squeezes each doubling of the input into a smaller step, so
// a loud sum bends rather than wraps: 20000 gives 5000 + 12288 = 17288, 262143 gives 32767, and
// anything larger is held at 32767.
int kelv_mixer_soft_limit(int x)
{
    if (x >= 0)
    {
        if (x <= 16383)
            return x;
        if (x <= 32767)
            return (x >> 2) + 12288;
        if (x <= 65535)
            return (x >> 3) + 16384;
        if (x <= 131071)
            return (x >> 4) + 20480;
        if (x <= 262143)
            return (x >> 5) + 24576;
        return 32767;
    }
    if (x >= -16383)
        return x;
    if (x >= -32767)
        return (x >> 2) - 12288;
    if (x >= -65535)
        return (x >> 3) - 16384;
    if (x >= -131071)
        return (x >> 4) - 20480;
    if (x >= -262143)
        return (x >> 5) - 24575;
    return -32767;
}

void kelv_mixer_delete_list(kelv_sound_source** head)
{
    kelv_sound_source* s = *head;
    *head = nullptr;
    while (s)
    {
        kelv_sound_source* next = s->next;
        delete s;
        s = next;
    }
}

void kelv_mixer_release_sources()
{
    mixer_state& m = mixer();
    kelv_sound_source* doomed;
    // While audio is off no frame is mixed, so nothing would ever reach the finished list; the
    // active sources are deleted here instead.
    if (!audio_enabled.load())
    {
        // Unhook under the lock, delete outside it: the callback never waits on a
        // destructor.
        m.active_lock.lock();
        doomed = m.active_sources;
        m.active_sources = nullptr;
        m.active_lock.unlock();
        kelv_mixer_delete_list(&doomed);
    }
    m.finished_lock.lock();
    doomed = m.finished_sources;
    m.finished_sources = nullptr;
    m.finished_lock.unlock();
    kelv_mixer_delete_list(&doomed);
}

// Pushing at the head keeps the add constant-time; the release call afterwards reclaims sources
// that ended since the last call.
int kelv_mixer_add_source(kelv_sound_source* source)
{
    if (!source)
        return 0;
    if (!audio_enabled.load())
    {
        delete source;
        return 0;
    }
    mixer_state& m = mixer();
    m.active_lock.lock();
    source->next = m.active_sources;
    m.active_sources = source;
    m.active_lock.unlock();
    kelv_mixer_release_sources();
    return 1;
}

int kelv_play_click_sound()
{
    return kelv_mixer_play<kelv_click_sound>();
}

int kelv_play_bump_sound()
{
    return kelv_mixer_play<kelv_bump_sound>();
}

void kelv_mixer_mix_frame(short* left, short* right)
{
    mixer_state& m = mixer();
    // 32-bit sums: three full-scale sources add up to 98301, which the limiter maps to 6143 +
    // 20480 = 26623 instead of overflowing a short.
    int32_t sum_left = 0, sum_right = 0;
    m.active_lock.lock();
    kelv_sound_source* prev = nullptr;
    kelv_sound_source* s = m.active_sources;
    while (s)
    {
        // Read before the source may be relinked onto the finished list.
        kelv_sound_source* next = s->next;
        short l = 0, r = 0;
        if (s->render(&l, &r))
        {
            sum_left += l;
            sum_right += r;
            prev = s;
        }
        else
        {
            // Ended: its samples of this frame are not used.
            if (prev)
                prev->next = next;
            else
                m.active_sources = next;
            // finished_lock is taken inside active_lock here, while release_sources holds only one
            // at a time, so the two never wait on each other in opposite order.
            m.finished_lock.lock();
            s->next = m.finished_sources;
            m.finished_sources = s;
            m.finished_lock.unlock();
        }
        s = next;
    }
    m.active_lock.unlock();
    *left = (short)kelv_mixer_soft_limit(sum_left);
    *right = (short)kelv_mixer_soft_limit(sum_right);
}

int kelv_mixer_active_count()
{
    mixer_state& m = mixer();
    m.active_lock.lock();
    int n = 0;
    for (kelv_sound_source* s = m.active_sources; s; s = s->next)
        n++;
    m.active_lock.unlock();
    return n;
}
