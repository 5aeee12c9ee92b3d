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

    // For windows that keep nothing, whose host waits for them to go (XScreenSaver's hacks,
    // the saver and the preview): once a signal has asked the program to stop, it ends by
    // that signal after this long even when the GUI thread has not come round to cleaning
    // up, as a frame that a busy machine draws slowly would keep it.
    void setPatience(int milliseconds);
    static constexpr int windowsPatienceMs = 150;

private:
    QScopedPointer<QSocketNotifier> m_notifier;
};
