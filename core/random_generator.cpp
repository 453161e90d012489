// The multiply-with-carry random generator and its program-wide instances.
#include "core/random_generator.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <sys/syscall.h>
#include <unistd.h>

#include "core/base64.h"
#include "core/text_buffer.h"
#include "core/threads.h"

namespace
{

const uint64_t mwc_multiplier = 809430660u;

// Constant-initialised, so it is ready before any static constructor draws from it.
kelv_random_generator program_generator = random_initial_state();

// Each non-main thread's own generator, seeded on that thread's first global_random_* call.
thread_local kelv_random_generator thread_generator{};
thread_local int thread_generator_ready = 0;

// On Linux only the main thread's thread id equals the process id.
bool on_main_thread()
{
    return (pid_t)syscall(SYS_gettid) == getpid();
}

std::mutex& library_lock()
{
    static std::mutex* lock = new std::mutex;  // never destroyed: other threads may still draw at exit
    return *lock;
}

// Shared by every thread; it is touched only while library_lock() is held.
kelv_random_generator library_generator{};
int library_generator_ready = 0;

// The caller holds library_lock().
kelv_random_generator& library()
{
    if (!library_generator_ready)
    {
        random_seed_from_entropy(library_generator);
        library_generator_ready = 1;
    }
    return library_generator;
}

}  // namespace

kelv_random_generator& random_init(kelv_random_generator& g)
{
    return random_reset(g);
}

kelv_random_generator& random_reset(kelv_random_generator& g)
{
    g = random_initial_state();
    return g;
}

// The same start as random_reset, but with a different sequence filling the lags.
kelv_random_generator& random_reset_alt(kelv_random_generator& g)
{
    g = random_initial_state(69069u, 12345u);
    return g;
}

// Goes back to the state captured by the last seeding call, so the same draws can be replayed.
kelv_random_generator& random_restore_saved(kelv_random_generator& g)
{
    memcpy(g.lags, g.saved_lags, sizeof(g.lags));
    g.index = g.saved_index;
    g.carry = g.saved_carry;
    return g;
}

uint32_t random_mwc_step(kelv_random_generator& g)
{
    // Masking keeps a stray index inside the eight lags. The low 32 bits of lag * multiplier +
    // carry replace the lag, and the high 32 bits become the carry. The new lag is returned, and
    // index 7 wraps to 0.
    uint32_t i = g.index & 7;
    uint64_t t = (uint64_t)g.lags[i] * mwc_multiplier + g.carry;
    g.carry = (uint32_t)(t >> 32);
    g.lags[i] = (uint32_t)t;
    g.index = (i + 1) & 7;
    return g.lags[i];
}

uint32_t random_next(kelv_random_generator& g)
{
    return random_mwc_step(g);
}

uint32_t random_mix_int(kelv_random_generator& g, int v)
{
    // Each lag is xored with the next value of a sequence that starts at v, and eight steps then
    // rewrite all lags. The same v on the same state always gives the same state.
    uint32_t b = (uint32_t)v;
    for (int i = 0; i < 8; i++)
    {
        b = b * 1664525u + 1013904223u;
        g.lags[i] ^= b;
    }
    uint32_t last = 0;
    for (int i = 0; i < 8; i++)
        last = random_mwc_step(g);
    return last;
}

uint32_t random_mix_short(kelv_random_generator& g, int v)
{
    // Only lag 0 takes v, and 17 steps then spread it over more than two rounds of lags.
    g.lags[0] ^= (uint32_t)v;
    uint32_t last = 0;
    for (int i = 0; i < 17; i++)
        last = random_mwc_step(g);
    return last;
}

namespace
{

kelv_random_generator& save_state(kelv_random_generator& g)
{
    memcpy(g.saved_lags, g.lags, sizeof(g.lags));
    g.saved_index = g.index;
    g.saved_carry = g.carry;
    return g;
}

}  // namespace

kelv_random_generator& random_seed_1(kelv_random_generator& g, int a)
{
    // The reset makes the result depend on the seeds alone, and save_state records it for
    // random_restore_saved.
    random_reset(g);
    random_mix_int(g, a);
    return save_state(g);
}

kelv_random_generator& random_seed_2(kelv_random_generator& g, int a, int b)
{
    random_reset(g);
    random_mix_int(g, a);
    random_mix_int(g, b);
    return save_state(g);
}

kelv_random_generator& random_seed_3(kelv_random_generator& g, int a, int b, int c)
{
    random_reset(g);
    random_mix_int(g, a);
    random_mix_int(g, b);
    random_mix_int(g, c);
    return save_state(g);
}

double random_double(kelv_random_generator& g)
{
    // The top 31 bits are divided by 2^31, so the largest result is (2^31 - 1) / 2^31, below 1.
    return (random_next(g) >> 1) / 2147483648.0;
}

int random_range(kelv_random_generator& g, int n)
{
    // h holds the top 16 bits, 0..65535. For n = 6 and h = 65535 this gives 393210 / 65536 + 1 =
    // 6.
    int64_t h = random_next(g) >> 16;
    if (n <= 10000)
    {
        // 64-bit product: the same values as a 32-bit one for every sensible n, and no
        // overflow for a very negative one.
        return (int)(h * n / 65536 + 1);
    }
    uint32_t w = random_next(g);
    uint32_t x = (uint32_t)h ^ w;
    // Dividing by 1024 three times and then by 4 is dividing by 2^32, so x * n lands in 0..n-1
    // before the 1 is added.
    return (int)((double)x * n / 1024 / 1024 / 1024 / 4) + 1;
}

int random_dice_sum(kelv_random_generator& g, int count, int n)
{
    if (count < 1 || count > 500)
        return 0;
    int sum = 0;
    for (int i = 0; i < count; i++)
        sum += random_range(g, n);
    return sum;
}

void random_base32_text(kelv_random_generator& g, kelv_text_buffer& out, int count)
{
    for (int i = 0; i < count; i++)
    {
        int v = random_range(g, 32);
        // v is 1..32, so 1..10 become '0'..'9' and 11..32 become 'a'..'v'.
        out.append_char(v <= 10 ? (char)('0' + v - 1) : (char)('a' + v - 11));
    }
}

void random_seed_from_entropy(kelv_random_generator& g)
{
    // Mixes into the current state without resetting it. The 'e' mode flag opens the device
    // close-on-exec, and the 32 device bytes are used only when all of them are read.
    int64_t now = kelv_gettimeofday_useconds();
    signed char bytes[32];
    memcpy(bytes, &now, sizeof(now));
    for (size_t i = 0; i < sizeof(now); i++)
        random_mix_int(g, bytes[i]);
    FILE* device = fopen("/dev/urandom", "rbe");
    if (!device)
        return;
    if (fread(bytes, 1, sizeof(bytes), device) == sizeof(bytes))
        for (size_t i = 0; i < sizeof(bytes); i++)
            random_mix_int(g, bytes[i]);
    fclose(device);
}

kelv_random_generator& global_random_generator()
{
    if (on_main_thread())
        return program_generator;
    if (!thread_generator_ready)
    {
        random_reset(thread_generator);
        random_seed_from_entropy(thread_generator);
        // Mixing in the thread id separates threads that were seeded in the same microsecond.
        random_mix_int(thread_generator, (int)syscall(SYS_gettid));
        thread_generator_ready = 1;
    }
    return thread_generator;
}

float global_random_float()
{
    float f = (float)random_double(global_random_generator());
    // The largest doubles below 1 round up to 1.0f; keep the result below 1.
    return f < 1.0f ? f : 0.99999994f;
}

uint32_t global_random_uint32()
{
    return random_next(global_random_generator());
}

int global_random_below(int n)
{
    if (n <= 0)
        return 0;
    uint32_t r = random_next(global_random_generator());
    // Scales the low 16 bits by n: for n = 10, 65535 * 10 >> 16 gives 9.
    return (int)(((int64_t)(r & 65535) * n) >> 16);
}

uint32_t global_random_mix_seed(int v)
{
    return random_mix_int(global_random_generator(), v);
}

void global_random_seed_from_time()
{
    global_random_mix_seed((int)time(nullptr));
}

void global_random_reset()
{
    random_reset(global_random_generator());
}

void library_random_reset()
{
    // Each library call holds the lock for the whole call, so all the characters of one text come
    // from consecutive draws.
    std::lock_guard<std::mutex> hold(library_lock());
    random_reset(library());
}

int library_random_range(int n)
{
    std::lock_guard<std::mutex> hold(library_lock());
    return random_range(library(), n);
}

int library_random_dice_sum(int count, int n)
{
    std::lock_guard<std::mutex> hold(library_lock());
    return random_dice_sum(library(), count, n);
}

void library_random_hex_text(kelv_text_buffer& out, int count)
{
    static const char digits[] = "0123456789abcdef";
    std::lock_guard<std::mutex> hold(library_lock());
    for (int i = 0; i < count; i++)
        out.append_char(digits[random_range(library(), 16) - 1]);
}

void library_random_base32_text(kelv_text_buffer& out, int count)
{
    std::lock_guard<std::mutex> hold(library_lock());
    random_base32_text(library(), out, count);
}

void library_random_base64_text(kelv_text_buffer& out, int count)
{
    std::lock_guard<std::mutex> hold(library_lock());
    for (int i = 0; i < count; i++)
        out.append_char(base64_digit(random_range(library(), 64) - 1));
}
