#pragma once

// How much processor time has gone so far, to tell a frame that is slow because of its own
// work from one that waits for other programs. Kept free of the toolkit, like the other
// platform layers, with one file per platform.
struct ProcessorTimes
{
    // Since some fixed moment, in milliseconds summed over every core: what all programs
    // together have used, and what this process has.
    double machineBusyMs = 0.0;
    double ownMs = 0.0;
    // Cores the system runs programs on.
    int cores = 1;
    // False where the system did not tell.
    bool valid = false;

    static ProcessorTimes now();
};
