#pragma once

// The clocks and the average the benchmarks share.

#include <QElapsedTimer>
#include <QVector>

#include <algorithm>
#include <ctime>

// The middle value, or the mean of the two middle ones; -1 when there is none.
inline double median(QVector<double> values)
{
    if (values.isEmpty())
        return -1.0;
    std::sort(values.begin(), values.end());
    const int n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

inline double elapsedMs(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// Processor time of every thread of the process: the driver draws on several, and unlike
// the wall clock it hardly grows when other programs compete for the cores.
inline double cpuMs()
{
    return 1000.0 * double(std::clock()) / CLOCKS_PER_SEC;
}
