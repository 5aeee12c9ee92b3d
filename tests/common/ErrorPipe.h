#pragma once

#include <QScopedPointer>
#include <QString>

class QProcess;
class QSocketNotifier;

// Standard error of a program under test, through a named pipe that the test reads while its
// event loop runs, or stops reading to hold the program: once the pipe is full, the thread
// that writes next waits in that write, and only that one. The toolkit writes its messages
// from the GUI thread, so with messages asked for (QT_LOGGING_RULES) a program's GUI thread
// can be held while the rest of it runs on, as when whoever reads its output stalls.
class ErrorPipe
{
public:
    // Makes the pipe in the folder.
    explicit ErrorPipe(const QString &folder);
    ~ErrorPipe();
    Q_DISABLE_COPY(ErrorPipe)

    bool isValid() const { return !m_path.isEmpty(); }

    // Before the process starts: its standard error goes into the pipe, which holds a page,
    // and is read from the start.
    bool attach(QProcess &process);
    // Not reading, the program's next messages fill the pipe and then hold it. Reading again,
    // what the pipe holds by then is taken in first, apart from what comes after.
    void setReading(bool reading);
    // Everything read so far, and what the program wrote once reading went on again: after
    // the messages the pipe held, starting with the one the program was held in.
    QByteArray text() const { return m_text; }
    QByteArray textSinceResumed() const { return m_text.mid(m_resumedAt); }
    // After the process has ended.
    void detach();

    // Whether the main thread of the process waits in a write to its standard error.
    static bool mainThreadIsHeld(qint64 pid);

private:
    void drain();
    void readOnce();

    QString m_path;
    QByteArray m_text;
    int m_resumedAt = 0;
    int m_reader = -1;
    QScopedPointer<QSocketNotifier> m_notifier;
};
