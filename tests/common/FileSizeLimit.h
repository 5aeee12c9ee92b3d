#pragma once

// While it lives, files this process writes may not grow beyond the limit, and a write that
// would pass it writes what fits and says so, rather than ending the process: the way a
// file-size limit set by the user's shell, or a quota, meets a program that ignores SIGXFSZ.

#include <QtGlobal>

#include <csignal>
#include <sys/resource.h>

class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_before);
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = m_before;
        limited.rlim_cur = bytes;
        m_set = bytes == RLIM_INFINITY || ::setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_before);
        std::signal(SIGXFSZ, m_previousHandler);
    }
    Q_DISABLE_COPY(FileSizeLimit)

    bool isSet() const { return m_set; }

private:
    rlimit m_before{};
    void (*m_previousHandler)(int) = SIG_DFL;
    bool m_set = false;
};
