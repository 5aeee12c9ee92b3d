#pragma once

// How much processor time has gone so far, to tell a frame that is slow because of its own
// work from one that waits for other programs. Only programs that do not give way to us
// count: where the system keeps the time of programs at lowered priority apart (Linux, see
// ProcessorTimes_unix.cpp), theirs is left out; where it does not (Windows), every program's
// time counts. Kept free of the toolkit, like the other platform layers, with one file per
// platform.
struct ProcessorTimes
{
    // Since some fixed moment, in milliseconds summed over every core: what the programs that
    // count have used, this process included, and what of that this process has.
    double machineBusyMs = 0.0;
    double ownMs = 0.0;
    // Cores the system runs programs on.
    int cores = 1;
    // False where the system did not tell.
    bool valid = false;

    static ProcessorTimes now();
};
