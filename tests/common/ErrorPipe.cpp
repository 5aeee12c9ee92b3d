#include "ErrorPipe.h"

#include <QFile>
#include <QList>
#include <QProcess>
#include <QSocketNotifier>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The smallest pipe Linux makes: a page, which a few dozen messages fill.
constexpr int pipeBytes = 4096;

} // namespace

ErrorPipe::ErrorPipe(const QString &folder)
{
    const QString path = folder + QStringLiteral("/stderr");
    if (::mkfifo(QFile::encodeName(path).constData(), 0600) == 0)
        m_path = path;
}

ErrorPipe::~ErrorPipe()
{
    detach();
    if (!m_path.isEmpty())
        QFile::remove(m_path);
}

bool ErrorPipe::attach(QProcess &process)
{
    detach();
    m_text.clear();
    m_resumedAt = 0;
    // Open before the program, so its opening for writing finds a reader and goes on.
    m_reader = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (m_reader < 0 || ::fcntl(m_reader, F_SETPIPE_SZ, pipeBytes) < 0)
        return false;
    m_notifier.reset(new QSocketNotifier(m_reader, QSocketNotifier::Read));
    QObject::connect(m_notifier.data(), &QSocketNotifier::activated, m_notifier.data(), [this] { drain(); });
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setStandardErrorFile(m_path);
    return true;
}

void ErrorPipe::setReading(bool reading)
{
    if (!m_notifier || reading == m_notifier->isEnabled())
        return;
    if (reading) {
        // One read takes all a page holds, before the program can add to it.
        readOnce();
        m_resumedAt = m_text.size();
    }
    m_notifier->setEnabled(reading);
}

void ErrorPipe::readOnce()
{
    char bytes[pipeBytes];
    const ssize_t count = ::read(m_reader, bytes, sizeof bytes);
    if (count > 0)
        m_text.append(bytes, int(count));
}

void ErrorPipe::drain()
{
    char bytes[pipeBytes];
    ssize_t count = 0;
    while ((count = ::read(m_reader, bytes, sizeof bytes)) > 0)
        m_text.append(bytes, int(count));
    // The program has ended: the pipe would report its end for ever.
    if (count == 0)
        m_notifier->setEnabled(false);
}

void ErrorPipe::detach()
{
    m_notifier.reset();
    if (m_reader >= 0)
        ::close(m_reader);
    m_reader = -1;
}

bool ErrorPipe::mainThreadIsHeld(qint64 pid)
{
    // The main thread's id is the process's. The file holds the number of the call the
    // thread is in and the call's arguments.
    QFile call(QStringLiteral("/proc/%1/task/%1/syscall").arg(pid));
    if (!call.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> fields = call.readAll().split(' ');
    return fields.size() > 1 && fields.at(0).toLongLong() == SYS_write && fields.at(1) == "0x2";
}
