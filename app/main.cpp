#include "NativeOwner.h"
#include "PowerGovernor.h"
#include "ProcessPriority.h"
#include "QtPreview.h"
#include "QtSnake.h"
#include "QtSettings.h"
#include "QuitOnTerminate.h"
#include "SaverWindows.h"
#include "ScreenSaverMode.h"
#include "WindowSystem.h"

#include <QApplication>
#include <QFileInfo>

#include <cstdio>

namespace {

constexpr int noWindowSystemExitCode = 1;
constexpr int colourNotKeptExitCode = 2;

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
    preview.showInHost();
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

int runConfiguration(const QStringList &arguments, const QuitOnTerminate &quitOnTerminate)
{
    QtSettings settings;
    const NativeOwner owner(&settings, configurationOwner(arguments));
    // The live preview, like the saver, draws only while the dialog can be seen.
    PowerGovernor governor;
    if (auto *preview = settings.findChild<QtSnake *>())
        governor.addView(preview);
    settings.show();
    const int code = QApplication::exec();
    // Ended by a signal, nobody need be at the screen to close a message box: a session
    // that logs out must not wait for one.
    const QtSettings::Audience audience =
        quitOnTerminate.received() ? QtSettings::Audience::NoOne : QtSettings::Audience::User;
    if (!settings.keepSettings(audience))
        return colourNotKeptExitCode;
    return code;
}

} // namespace

int main(int argc, char *argv[])
{
    const std::string unreachable = WindowSystem::unreachable(argc, argv);
    if (!unreachable.empty()) {
        const QString program = argc > 0 ? QFileInfo(QString::fromLocal8Bit(argv[0])).baseName() : QString();
        std::fprintf(stderr, "%s: %s\n", program.toLocal8Bit().constData(), unreachable.c_str());
        return noWindowSystemExitCode;
    }
    QApplication application(argc, argv);
    WindowSystem::release();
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
    return runConfiguration(arguments, quitOnTerminate);
}
