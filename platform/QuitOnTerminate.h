#pragma once

#include <QObject>
#include <QScopedPointer>

class QSocketNotifier;

// Hosts such as XScreenSaver stop their programs with SIGTERM; while an object of this
// class lives, SIGTERM, SIGINT, SIGHUP, SIGUSR1 and SIGUSR2 quit the event loop instead of
// killing the process, so windows are destroyed and a chosen colour is kept; once that is
// done, endAsSignalled() ends the process by the signal itself, as its sender expects.
// SIGPIPE is ignored. Meant to exist once per process.
class QuitOnTerminate : public QObject
{
    Q_OBJECT

public:
    explicit QuitOnTerminate(QObject *parent = nullptr);
    ~QuitOnTerminate() override;

    // Whether a signal has asked the program to stop: nobody may be at the screen then.
    bool received() const;

    // After the clean-up: when a signal asked the program to stop, ends the process by that
    // signal (its default action), so the parent sees it ended by the signal it sent rather
    // than an ordinary exit. Returns only when no signal came.
    void endAsSignalled() const;

private:
    QScopedPointer<QSocketNotifier> m_notifier;
};
