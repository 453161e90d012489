// Turns mouse-wheel rotations into whole wheel steps. GTK 3 reports touchpads and
// high-resolution wheels as many small rotations (well below one step, sometimes 0);
// they add up here and act once per whole step, in the direction the wheel turned.
#pragma once

class kelv_wheel_steps
{
public:
    kelv_wheel_steps() : total(0) {}

    // Adds a rotation (positive: turned forward/away from the user) with the toolkit's
    // delta for one step; returns the whole steps crossed, signed (positive: forward).
    int feed(int rotation, int delta)
    {
        if (delta <= 0)
            delta = 120;
        // A change of direction drops what was gathered the other way.
        if ((rotation > 0 && total < 0) || (rotation < 0 && total > 0))
            total = 0;
        total += rotation;
        int steps = total / delta; // toward zero: a partial step stays gathered
        total -= steps * delta;
        return steps;
    }
    void reset() { total = 0; }

private:
    int total;
};
