#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <functional>
#include <memory>

constexpr const char *modalDriverName = "modalDriver";

// Acts on the next modal dialog of type T from inside its own event loop, so a test
// can drive code that blocks in exec(). Should a different or no dialog turn up within
// the bound, whatever modal widget is open gets closed, so the test fails instead of hanging.
template <typename T>
void onNextModal(std::function<void(T *)> action, int boundMs = 20000)
{
    auto *timer = new QTimer(qApp);
    timer->setObjectName(QLatin1String(modalDriverName));
    auto waitedMs = std::make_shared<int>(0);
    constexpr int stepMs = 10;
    QObject::connect(timer, &QTimer::timeout, qApp, [timer, waitedMs, action, boundMs] {
        QWidget *modal = QApplication::activeModalWidget();
        auto *dialog = qobject_cast<T *>(modal);
        // Acting before the window is mapped would have the toolkit focus an unviewable window.
        if (dialog && dialog->windowHandle() && dialog->windowHandle()->isExposed()) {
            timer->deleteLater();
            timer->stop();
            action(dialog);
            return;
        }
        *waitedMs += stepMs;
        if (*waitedMs < boundMs)
            return;
        timer->deleteLater();
        timer->stop();
        if (modal)
            modal->close();
    });
    timer->start(stepMs);
}

// A driver whose dialog never came must not act on a later test's dialog.
inline void cancelModalDrivers()
{
    const auto timers = qApp->findChildren<QTimer *>(QLatin1String(modalDriverName), Qt::FindDirectChildrenOnly);
    for (QTimer *timer : timers)
        delete timer;
}
