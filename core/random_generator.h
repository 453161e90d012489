// The program's multiply-with-carry random generator.  Not a cryptographic generator.
//
// The program-wide generator belongs to the GUI (main) thread.  The global_random_*
// wrappers called from any other thread draw from a generator of that thread's own,
// seeded from the clock and the system's random device, so no two threads ever share
// one unguarded state.
#pragma once

#include <cstdint>

class kelv_text_buffer;

struct kelv_random_generator
{
    uint32_t index;          // current lag, 0..7
    uint32_t saved_index;
    uint32_t saved_lags[8];  // captured by a seeding call, restored by random_restore_saved
    uint32_t lags[8];
    uint32_t saved_carry;
    uint32_t carry;
};

// The state random_reset gives, usable as a constant initialiser.
constexpr kelv_random_generator random_initial_state(uint32_t multiplier = 1664525u, uint32_t increment = 1013904223u)
{
    kelv_random_generator g{};
    uint32_t x = 123456789u;
    for (int i = 0; i < 8; i++)
    {
        g.saved_lags[i] = g.lags[i] = x;
        x = x * multiplier + increment;
    }
    g.carry = g.saved_carry = 362436u;
    g.index = g.saved_index = 0;
    return g;
}

kelv_random_generator& random_init(kelv_random_generator& g);
kelv_random_generator& random_reset(kelv_random_generator& g);
kelv_random_generator& random_reset_alt(kelv_random_generator& g);
kelv_random_generator& random_restore_saved(kelv_random_generator& g);
uint32_t random_mix_int(kelv_random_generator& g, int v);
uint32_t random_mix_short(kelv_random_generator& g, int v);
kelv_random_generator& random_seed_1(kelv_random_generator& g, int a);
kelv_random_generator& random_seed_2(kelv_random_generator& g, int a, int b);
kelv_random_generator& random_seed_3(kelv_random_generator& g, int a, int b, int c);
uint32_t random_mwc_step(kelv_random_generator& g);
uint32_t random_next(kelv_random_generator& g);
double random_double(kelv_random_generator& g);          // [0, 1)
int random_range(kelv_random_generator& g, int n);       // 1..n for n >= 1
int random_dice_sum(kelv_random_generator& g, int count, int n);
void random_base32_text(kelv_random_generator& g, kelv_text_buffer& out, int count);
// Mixes in the microsecond clock and 32 bytes of /dev/urandom (when readable).
void random_seed_from_entropy(kelv_random_generator& g);

// The calling thread's generator: the program-wide one on the main thread.
kelv_random_generator& global_random_generator();
float global_random_float();                 // [0, 1)
uint32_t global_random_uint32();
int global_random_below(int n);              // 0..n-1 for 0 < n < 65536; 0 for n <= 0
uint32_t global_random_mix_seed(int v);
void global_random_seed_from_time();
void global_random_reset();

// The in-house library's generator, seeded from the clock and the random device on first
// use; safe from any thread.
void library_random_reset();
int library_random_range(int n);
int library_random_dice_sum(int count, int n);
void library_random_hex_text(kelv_text_buffer& out, int count);
void library_random_base32_text(kelv_text_buffer& out, int count);
void library_random_base64_text(kelv_text_buffer& out, int count);
