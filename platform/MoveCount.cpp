/*
 * Counts closely spaced moves; the twelfth in a run returns true.
 */
#include "MoveCount.h"

bool MoveCount::userIsBack(quint32 time)
{
    if (m_count > 0 && quint32(time - m_lastTime) >= restMs)
        m_count = 0;
    m_lastTime = time;
    return m_count++ >= tolerableMoves;
}
