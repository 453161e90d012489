/*
 * Checks the random generator family: a state of lags and a carry that the reset, seed, restore
 * and mix functions set, and the draws built on that state. Exact sequences after a reset pin down
 * the step, range, double and text functions. Bounds tests run thousands of seeded draws. Further
 * tests rewind to the state saved at seeding and force the global float's edge case. They also
 * show that other threads and the library texts draw from generators of their own, which leaves
 * the program-wide one untouched.
 */
#include "core/random_generator.h"
#include "core/text_buffer.h"
#include "core/threads.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

// Expected values worked out by hand from the generator's definition (64-bit product,
// carry the high word, eight lags) with an independent script.
TEST(RandomGenerator, FirstOutputsAfterReset)
{
    const uint32_t first[] = {3206204568u, 4161915722u, 2486896948u, 4201678858u, 1546165613u,
                              2420294731u, 569842678u,  608736427u,  2395396475u, 3021709071u};
    kelv_random_generator a, b;
    // random_reset and random_init must give the same state, and random_next and random_mwc_step
    // must then give the same sequence.
    random_reset(a);
    random_init(b);
    EXPECT_EQ(123456789u, a.lags[0]);
    // The first draw is the low 32 bits of lags[0] times 809430660 plus 362436, so a mismatch here
    // points at the step rather than at the table.
    EXPECT_EQ((uint32_t)(123456789ull * 809430660ull + 362436ull), first[0]);
    for (uint32_t expected : first)
    {
        EXPECT_EQ(expected, random_next(a));
        EXPECT_EQ(expected, random_mwc_step(b));
    }

    const uint32_t alt[] = {3206204568u, 3917071026u, 1524314850u, 749932902u};
    // The alternative reset shares the first value with the plain one but diverges after it.
    random_reset_alt(a);
    for (uint32_t expected : alt)
        EXPECT_EQ(expected, random_next(a));

    random_reset(a);
    // random_mix_int returns a value and also moves the state, so the draws that follow differ
    // from the plain sequence above. A negative input is accepted as well.
    EXPECT_EQ(308531753u, random_mix_int(a, 7));
    const uint32_t after_mix[] = {2389217588u, 3169697356u, 1980875246u};
    for (uint32_t expected : after_mix)
        EXPECT_EQ(expected, random_next(a));
    random_reset(a);
    EXPECT_EQ(2278385492u, random_mix_int(a, -1));
}

TEST(RandomGenerator, DerivedDrawsAfterReset)
{
    kelv_random_generator g;
    struct
    {
        int n;
        std::vector<int> values;
    } ranges[] = {
        {6, {5, 6, 4, 6, 3, 4, 1, 1, 4, 5, 3, 5}},
        {20000, {19381, 19566, 11271, 2835, 14071, 13661}},
    };
    for (const auto& r : ranges)
    {
        // Resetting for each range makes both lists start from the same state, so they are the
        // same draws mapped to 1..6 and to 1..20000.
        random_reset(g);
        for (int expected : r.values)
            EXPECT_EQ(expected, random_range(g, r.n)) << r.n;
    }
    random_reset(g);
    const double doubles[] = {0.746502673253417, 0.9690215163864195, 0.579025817103684};
    for (double expected : doubles)
        EXPECT_DOUBLE_EQ(expected, random_double(g));

    random_reset(g);
    kelv_text_buffer text;
    // The 16 characters come from the alphabet 0-9 and a-v, the same one LibraryTexts checks.
    random_base32_text(g, text, 16);
    EXPECT_STREQ("nvivbi44hmfl0488", text.c_str());

    global_random_reset();
    const int below[] = {7, 7, 0, 5, 6, 7, 1, 5, 8, 6, 4, 9};
    for (int expected : below)
        EXPECT_EQ(expected, global_random_below(10));
}

TEST(RandomGenerator, RangesAndDice)
{
    kelv_random_generator g;
    // On each draw, a one-sided range always yields 1 and ranges stay within 1..n even near the
    // int limit. Doubles stay in [0, 1), and global_random_below stays in [0, n).
    random_seed_3(g, 1, 2, 3);
    std::set<int> seen;
    for (int i = 0; i < 6000; i++)
    {
        EXPECT_EQ(1, random_range(g, 1));
        int six = random_range(g, 6);
        ASSERT_GE(six, 1);
        ASSERT_LE(six, 6);
        seen.insert(six);
        int big = random_range(g, 20000);
        ASSERT_GE(big, 1);
        ASSERT_LE(big, 20000);
        int huge = random_range(g, 2000000000);
        ASSERT_GE(huge, 1);
        ASSERT_LE(huge, 2000000000);
        int below = global_random_below(60000);
        ASSERT_GE(below, 0);
        ASSERT_LT(below, 60000);
        double d = random_double(g);
        ASSERT_GE(d, 0.0);
        ASSERT_LT(d, 1.0);
    }
    // All six faces appear in 6000 rolls.
    EXPECT_EQ(6u, seen.size());
    // Zero dice and 501 dice both give 0, while 500 one-sided dice sum to exactly 500.
    EXPECT_EQ(0, random_dice_sum(g, 501, 6));
    EXPECT_EQ(0, random_dice_sum(g, 0, 6));
    int sum = random_dice_sum(g, 3, 6);
    EXPECT_GE(sum, 3);
    EXPECT_LE(sum, 18);
    EXPECT_EQ(500, random_dice_sum(g, 500, 1));
    // A zero or negative bound gives 0.
    EXPECT_EQ(0, global_random_below(0));
    EXPECT_EQ(0, global_random_below(-3));
    random_range(g, -2000000000);  // defined (no overflow), whatever it gives
}

TEST(RandomGenerator, RestoreSavedRepeats)
{
    kelv_random_generator g;
    random_seed_1(g, 7);
    std::vector<uint32_t> first;
    for (int i = 0; i < 20; i++)
        first.push_back(random_next(g));
    for (int round = 0; round < 3; round++)
    {
        // random_restore_saved rewinds to the state stored at seeding, however often it is called.
        random_restore_saved(g);
        for (uint32_t expected : first)
            EXPECT_EQ(expected, random_next(g));
    }
    // Seeding with the same values gives the same state; the background's use: restore
    // and mix in a row number gives the same row every time.
    kelv_random_generator h;
    random_seed_1(h, 7);
    // Seeding with 7 stores the same saved state in both generators.
    EXPECT_EQ(0, memcmp(h.saved_lags, g.saved_lags, sizeof(h.saved_lags)));
    random_restore_saved(g);
    random_mix_int(g, 42);
    uint32_t row = random_next(g);
    random_restore_saved(g);
    random_mix_int(g, 42);
    EXPECT_EQ(row, random_next(g));
}

TEST(RandomGenerator, GlobalFloatStaysBelowOne)
{
    kelv_random_generator& g = global_random_generator();
    // A state whose next value is 0xffffffff: the double just below 1 rounds to 1.0f.
    g.lags[g.index] = 0;
    g.carry = 0xffffffffu;
    float f = global_random_float();
    EXPECT_LT(f, 1.0f);
    EXPECT_GT(f, 0.99f);
    // The global generator is shared by every test in this process, so it is reset after being
    // forced.
    global_random_reset();
}

// One drawing thread's results: its values, the address of the generator it saw, and a blocker it
// releases when it is done.
struct thread_draws
{
    std::vector<uint32_t> values;
    kelv_random_generator* generator = nullptr;
    kelv_thread_blocker done;
};

// Holds the drawing threads until both have been looked at: a thread that ended could leave
// its generator's storage to the next thread started, and two generators at one address
// would then say nothing of whether they are two.
kelv_thread_blocker threads_may_end;

void draw_in_thread(void* p)
{
    thread_draws* t = static_cast<thread_draws*>(p);
    // Records the address global_random_generator gives on this thread, to compare with the main
    // thread's.
    t->generator = &global_random_generator();
    for (int i = 0; i < 1000; i++)
        t->values.push_back(global_random_uint32());
    kelv_text_buffer text;
    library_random_hex_text(text, 32);
    library_random_base64_text(text, 32);
    // Signals the test, then waits, so the thread's storage stays in use until both addresses are
    // compared.
    t->done.unblock();
    threads_may_end.block();
}

// Draws on another thread neither touch the program-wide generator nor repeat another
// thread's sequence.
TEST(RandomGenerator, OtherThreadsHaveTheirOwnGenerator)
{
    global_random_reset();
    // Seeding from time gives the program-wide generator a state unlike a fresh one, and before
    // keeps that state for comparison.
    global_random_seed_from_time();
    kelv_random_generator before = global_random_generator();
    thread_draws one, two;
    ASSERT_EQ(1, kelv_thread_create("random one", draw_in_thread, &one));
    ASSERT_EQ(1, kelv_thread_create("random two", draw_in_thread, &two));
    kelv_text_buffer text;
    for (int i = 0; i < 200; i++)
    {
        text.clear();
        library_random_base32_text(text, 8);  // the library generator, meanwhile, from this thread
    }
    one.done.block();
    two.done.block();
    EXPECT_NE(&global_random_generator(), one.generator);
    EXPECT_NE(one.generator, two.generator);
    // One unblock per thread, given only after the address checks.
    threads_may_end.unblock();
    threads_may_end.unblock();
    // Neither the threads' draws nor the library texts drawn here moved the program-wide
    // generator.
    EXPECT_EQ(0, memcmp(&before, &global_random_generator(), sizeof(before)));
    EXPECT_NE(one.values, two.values);
    kelv_random_generator copy = before;
    // The next program-wide draw equals the next draw from the saved copy.
    EXPECT_EQ(random_next(copy), global_random_uint32());
}

TEST(RandomGenerator, LibraryTexts)
{
    kelv_text_buffer hex, b32, b64;
    library_random_hex_text(hex, 40);
    library_random_base32_text(b32, 40);
    library_random_base64_text(b64, 40);
    EXPECT_EQ(40, hex.length());
    EXPECT_EQ(40, b32.length());
    EXPECT_EQ(40, b64.length());
    EXPECT_EQ(std::string::npos, std::string(hex.c_str()).find_first_not_of("0123456789abcdef"));
    EXPECT_EQ(std::string::npos, std::string(b32.c_str()).find_first_not_of("0123456789abcdefghijklmnopqrstuv"));
    EXPECT_EQ(std::string::npos,
              std::string(b64.c_str())
                  .find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"));
    // library_random_range(5) lies in 1..5, and zero dice sum to 0.
    int r = library_random_range(5);
    EXPECT_GE(r, 1);
    EXPECT_LE(r, 5);
    EXPECT_EQ(0, library_random_dice_sum(0, 6));

    // Entropy seeding: two generators seeded apart differ.
    kelv_random_generator a{}, b{};
    random_seed_from_entropy(a);
    random_seed_from_entropy(b);
    EXPECT_NE(0, memcmp(a.lags, b.lags, sizeof(a.lags)));
}

}  // namespace
