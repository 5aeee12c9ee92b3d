#pragma once

#include <QList>
#include <QProcess>

#include <memory>
#include <vector>

// Programs that keep the processor busy for as long as the object lives, at the given nice
// value (not one relative to the test's own): the load of a build (0) or of a
// volunteer-computing client (19) beside the program under test. One per core unless told
// otherwise. Each spins in the shell without a system call, so its time is all user time.
class BusyWork
{
public:
    explicit BusyWork(int nice, int programs = 0);
    ~BusyWork();
    Q_DISABLE_COPY(BusyWork)

    bool isRunning() const;
    // Processor time all of them have used so far, in milliseconds.
    double usedMs() const;

private:
    std::vector<std::unique_ptr<QProcess>> m_programs;
};
