// Blink counter for flashing outlines: a number of half-cycles of a fixed period.
#pragma once

class kelv_flash_state
{
public:
    kelv_flash_state() : shown(0), remaining(0), accumulated(0), period(200) {}

    // Sixteen half-cycles of 200 ms: eight bright flashes in 3.2 s.
    void start() { set(16, 200); }
    void set(int remaining_count, int period_ms)
    {
        shown = 0;
        remaining = remaining_count;
        accumulated = 0;
        period = period_ms;
    }
    int is_running() const { return remaining > 0; }
    // 1 once after each change of the remaining count, else 0.
    int check_changed()
    {
        if (shown == remaining)
            return 0;
        shown = remaining;
        return 1;
    }
    // At most one half-cycle passes per call; a late tick does not catch up.
    void advance(int elapsed_ms)
    {
        accumulated += elapsed_ms;
        if (accumulated >= period)
        {
            if (elapsed_ms >= period)
                accumulated = 0;
            else
                accumulated -= period;
            remaining--;
        }
    }
    int get_remaining() const { return remaining; }
    // 1 on the bright half-cycles.
    int phase() const { return remaining & 1; }

    int shown;
    int remaining;
    int accumulated;
    int period;
};
