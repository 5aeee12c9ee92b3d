#include "QuitOnTerminate.h"

#include <QSocketNotifier>

// Windows ends a screen saver through its windows (input, or the preview host's window
// going away); no process sends it a terminate signal to catch.
QuitOnTerminate::QuitOnTerminate(QObject *parent)
    : QObject(parent)
{
}

QuitOnTerminate::~QuitOnTerminate() = default;

bool QuitOnTerminate::received() const
{
    return false;
}

void QuitOnTerminate::endAsSignalled() const
{
}

void QuitOnTerminate::setPatience(int)
{
}
