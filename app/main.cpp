#include "JoinXScreenSaver.h"
#include "NativeOwner.h"
#include "PowerGovernor.h"
#include "ProcessPriority.h"
#include "QtPreview.h"
#include "QtPreviewStill.h"
#include "QtSettings.h"
#include "QuitOnTerminate.h"
#include "SaverSurface.h"
#include "SaverWindows.h"
#include "ScreenSaverMode.h"
#include "SceneLog.h"
#include "SceneSupport.h"
#include "WindowSystem.h"

#include <QApplication>
#include <QFileInfo>

#include <cstdio>

namespace {

constexpr int noWindowSystemExitCode = 1;
constexpr int colourNotKeptExitCode = 2;
constexpr int previewImpossibleExitCode = 1;

void tellUser(const QString &program, const std::string &line)
{
    std::fprintf(stderr, "%s: %s\n", program.toLocal8Bit().constData(), line.c_str());
}

// Finds out, before the first view is made, whether OpenGL can draw the scene here. Where it
// cannot, every view shows the still picture, and the log says why.
void lookAtScene()
{
    const SceneSupport &support = SceneSupport::here();
    if (!support.drawable())
        SceneLog::write(SceneLog::path(), support.log());
}

int runSaver()
{
    // Before the first OpenGL context, which looking at the scene makes.
    ProcessPriority::yieldToOtherWork();
    lookAtScene();
    SaverWindows windows;
    windows.show();
    return QApplication::exec();
}

template <class Preview>
int runPreviewIn(const QString &handleText)
{
    Preview preview(handleText);
    PowerGovernor governor;
    governor.addView(&preview);
    preview.showInHost();
    return QApplication::exec();
}

int runPreview(const QString &handleText)
{
    ProcessPriority::yieldToOtherWork();
    lookAtScene();
    if (SceneSupport::here().drawable())
        return runPreviewIn<QtPreview>(handleText);
    return runPreviewIn<QtPreviewStill>(handleText);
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
    lookAtScene();
    QtSettings settings;
    const NativeOwner owner(&settings, configurationOwner(arguments));
    // The live preview, like the saver, draws only while the dialog can be seen.
    PowerGovernor governor;
    if (SceneView *preview = settings.preview())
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
    // Adding the program to XScreenSaver's list changes a file and needs no display.
    if (readCommandLine(argumentList(argc, argv), QString()).joinXScreenSaver) {
        QCoreApplication application(argc, argv);
        return joinXScreenSaver();
    }
    WindowSystem::adoptDisplayOption(argc, argv);
    std::vector<char *> toolkitArgv = toolkitArguments(argc, argv);
    int toolkitArgc = int(toolkitArgv.size()) - 1;
    const QString program = argc > 0 ? QFileInfo(QString::fromLocal8Bit(argv[0])).baseName() : QString();
    const std::string unreachable = WindowSystem::unreachable(toolkitArgc, toolkitArgv.data());
    if (!unreachable.empty()) {
        tellUser(program, unreachable);
        return noWindowSystemExitCode;
    }
    if (!WindowSystem::notice().empty())
        tellUser(program, WindowSystem::notice());
    if (readCommandLine(argumentList(argc, argv), qEnvironmentVariable("XSCREENSAVER_WINDOW")).mode == ScreenSaverMode::Saver)
        SaverSurface::prepare();
    QApplication application(toolkitArgc, toolkitArgv.data());
    WindowSystem::release();
    // The saver counts pointer moves. Merged into one while a slow frame is drawn, a flick of
    // the mouse would count as a single move and leave the saver running. The platform
    // plugin turns merging on as the application starts, so this must come after it.
    QApplication::setAttribute(Qt::AA_CompressHighFrequencyEvents, false);
    const QuitOnTerminate quitOnTerminate;
    const QStringList arguments = QApplication::arguments();

    const CommandLine line = readCommandLine(arguments, qEnvironmentVariable("XSCREENSAVER_WINDOW"));
    for (const QString &warning : line.warnings)
        std::fprintf(stderr, "%s: %s\n", qPrintable(QCoreApplication::applicationName()), qPrintable(warning));

    if (line.mode == ScreenSaverMode::Preview && !HostWindow::canEnter(qPrintable(QGuiApplication::platformName()))) {
        tellUser(program, QApplication::translate("main", "no preview in window %1: %2")
                              .arg(line.handleText, QString::fromLatin1(HostWindow::whyNot()))
                              .toStdString());
        return previewImpossibleExitCode;
    }
    switch (line.mode) {
    case ScreenSaverMode::Saver:
        return runSaver();
    case ScreenSaverMode::Preview:
        return runPreview(line.handleText);
    case ScreenSaverMode::Configuration:
        break;
    }
    return runConfiguration(arguments, quitOnTerminate);
}
