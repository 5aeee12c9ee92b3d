#include "NativeOwner.h"
#include "QtMain.h"
#include "QtPreview.h"
#include "QtSettings.h"
#include "QuitOnTerminate.h"
#include "ScreenSaverMode.h"

#include <QApplication>
#include <QList>
#include <QScreen>
#include <QSharedPointer>

namespace {

int runSaver()
{
    QList<QSharedPointer<QtMain>> windows;
    for (QScreen *screen : QGuiApplication::screens()) {
        QSharedPointer<QtMain> window(new QtMain);
        windows.append(window);
        window->setGeometry(screen->geometry());
    }
    // Nothing shows before every screen has its window in place.
    for (const QSharedPointer<QtMain> &window : qAsConst(windows))
        window->showFullScreen();
    return QApplication::exec();
}

int runPreview(const QString &handleText)
{
    QtPreview preview(handleText);
    preview.show();
    return QApplication::exec();
}

// The display settings start configuration as /c:HWND and expect that window to own the
// dialog; /c alone, or a text that is no number, gives 0, which names no window.
HostWindow::Handle configurationOwner(const QStringList &arguments)
{
    const QString first = arguments.value(1);
    if (first.size() < 4 || first.at(2) != QLatin1Char(':'))
        return 0;
    return first.mid(3).toLongLong(nullptr, 10);
}

int runConfiguration(const QStringList &arguments)
{
    // The dialog stores the colour filter when it is destroyed, at the end of this scope.
    QtSettings settings;
    const NativeOwner owner(&settings, configurationOwner(arguments));
    settings.show();
    return QApplication::exec();
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    const QuitOnTerminate quitOnTerminate;
    const QStringList arguments = QApplication::arguments();

    switch (screenSaverMode(arguments)) {
    case ScreenSaverMode::Saver:
        return runSaver();
    case ScreenSaverMode::Preview:
        return runPreview(previewHandleText(arguments));
    case ScreenSaverMode::Configuration:
        break;
    }
    return runConfiguration(arguments);
}
