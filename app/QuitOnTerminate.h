#pragma once

#include <QObject>
#include <QScopedPointer>

class QSocketNotifier;

// Hosts such as XScreenSaver stop their programs with SIGTERM; while an object of this
// class lives, SIGTERM, SIGINT and SIGHUP quit the event loop instead of killing the
// process, so windows are destroyed and the exit code is 0. Meant to exist once per process.
class QuitOnTerminate : public QObject
{
    Q_OBJECT

public:
    explicit QuitOnTerminate(QObject *parent = nullptr);
    ~QuitOnTerminate() override;

private:
    QScopedPointer<QSocketNotifier> m_notifier;
};
