#include "NativeOwner.h"
#include "PowerGovernor.h"
#include "ProcessPriority.h"
#include "QtPreview.h"
#include "QtSettings.h"
#include "QuitOnTerminate.h"
#include "SaverWindows.h"
#include "ScreenSaverMode.h"

#include <QApplication>

namespace {

int runSaver()
{
    ProcessPriority::yieldToOtherWork();
    SaverWindows windows;
    windows.show();
    return QApplication::exec();
}

int runPreview(const QString &handleText)
{
    ProcessPriority::yieldToOtherWork();
    QtPreview preview(handleText);
    PowerGovernor governor;
    governor.addView(&preview);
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
    // The saver counts pointer moves. Merged into one while a slow frame is drawn, a flick of
    // the mouse would count as a single move and leave the saver running. The platform
    // plugin turns merging on as the application starts, so this must come after it.
    QApplication::setAttribute(Qt::AA_CompressHighFrequencyEvents, false);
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
