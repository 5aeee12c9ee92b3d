#pragma once

#include <QtGlobal>

// When pointer moves add up to the user being back. A window may be shown under a resting
// pointer and get a few stray moves; moves long apart never add up. Shared by the saver's
// windows and by the watch that answers beside them (InputWatch), so both decide alike.
class MoveCount
{
public:
    // Moves absorbed before the next one counts as the user being back.
    static constexpr int tolerableMoves = 11;
    // A move that comes this long after the one before starts the count afresh: the
    // pointer's own events follow each other within tens of milliseconds while it is
    // moved, so only a bump now and then, a nudged desk or a jittery mouse, has such gaps.
    static constexpr quint32 restMs = 750;

    // Counts a move made at the given time of the window system's clock of input events;
    // true when it is one too many. The events' own times count, not when they are
    // handled, so a slow frame in between changes nothing. That clock has 32 bits on every
    // window system; the difference of two times stays right when it wraps.
    bool userIsBack(quint32 time);

private:
    int m_count = 0;
    quint32 m_lastTime = 0;
};
