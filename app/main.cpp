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
#include "SceneOptions.h"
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

int runSaver(const SceneOptions &options)
{
    // Before the first OpenGL context, which looking at the scene makes.
    ProcessPriority::yieldToOtherWork();
    lookAtScene();
    SaverWindows windows(options);
    windows.show();
    return QApplication::exec();
}

template <class Preview>
int runPreviewIn(const QString &handleText, const SceneOptions &options)
{
    Preview preview(handleText);
    applySceneOptions(&preview, options);
    PowerGovernor governor;
    governor.addView(&preview);
    preview.showInHost();
    return QApplication::exec();
}

int runPreview(const QString &handleText, const SceneOptions &options)
{
    ProcessPriority::yieldToOtherWork();
    lookAtScene();
    if (SceneSupport::here().drawable())
        return runPreviewIn<QtPreview>(handleText, options);
    return runPreviewIn<QtPreviewStill>(handleText, options);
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

SceneOptions sceneOptions(const CommandLine &line)
{
    SceneOptions options;
    options.filter = line.filter;
    options.pace = line.speed;
    options.showFrameRate = line.showFrameRate;
    return options;
}

int run(const CommandLine &line, const QStringList &arguments, QuitOnTerminate &quitOnTerminate)
{
    switch (line.mode) {
    case ScreenSaverMode::Saver:
        // Saver and preview windows keep nothing, and their hosts (XScreenSaver, an idle
        // tool) wait for them to go: a signal ends them even in the middle of a long frame.
        quitOnTerminate.setPatience(QuitOnTerminate::windowsPatienceMs);
        return runSaver(sceneOptions(line));
    case ScreenSaverMode::Preview:
        quitOnTerminate.setPatience(QuitOnTerminate::windowsPatienceMs);
        return runPreview(line.handleText, sceneOptions(line));
    case ScreenSaverMode::Configuration:
        break;
    }
    return runConfiguration(arguments, quitOnTerminate);
}

QString programName(int argc, char **argv)
{
    return argc > 0 && argv[0] ? QFileInfo(QString::fromLocal8Bit(argv[0])).baseName() : QStringLiteral("Tarvelin");
}

} // namespace

int main(int argc, char *argv[])
{
    // Asked for its usage or version, or to join XScreenSaver's list, the program needs no
    // display and opens no window. (These options are ASCII, which reads the same before the
    // application has set the locale.)
    const CommandLine early = readCommandLine(argumentList(argc, argv), QString());
    if (early.help || early.version) {
        const QString program = programName(argc, argv);
        const QString text = early.help ? usageText(program) : versionText(program);
        std::fputs(text.toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (early.joinXScreenSaver) {
        QCoreApplication application(argc, argv);
        return joinXScreenSaver();
    }
    WindowSystem::adoptDisplayOption(argc, argv);
    std::vector<char *> toolkitArgv = toolkitArguments(argc, argv);
    int toolkitArgc = int(toolkitArgv.size()) - 1;
    const std::string unreachable = WindowSystem::unreachable(toolkitArgc, toolkitArgv.data());
    if (!unreachable.empty()) {
        tellUser(programName(argc, argv), unreachable);
        return noWindowSystemExitCode;
    }
    if (!WindowSystem::notice().empty())
        tellUser(programName(argc, argv), WindowSystem::notice());
    if (readCommandLine(argumentList(argc, argv), qEnvironmentVariable("XSCREENSAVER_WINDOW")).mode == ScreenSaverMode::Saver)
        SaverSurface::prepare();
    QApplication application(toolkitArgc, toolkitArgv.data());
    WindowSystem::release();
    const std::string fellBack = WindowSystem::noticeOnceStarted(QGuiApplication::platformName().toStdString());
    if (!fellBack.empty())
        tellUser(programName(argc, argv), fellBack);
    // The saver counts pointer moves. Merged into one while a slow frame is drawn, a flick of
    // the mouse would count as a single move and leave the saver running. The platform
    // plugin turns merging on as the application starts, so this must come after it.
    QApplication::setAttribute(Qt::AA_CompressHighFrequencyEvents, false);
    QuitOnTerminate quitOnTerminate;
    const QStringList arguments = argumentList(argc, argv);
    const CommandLine line = readCommandLine(arguments, qEnvironmentVariable("XSCREENSAVER_WINDOW"));
    for (const QString &warning : line.warnings)
        std::fprintf(stderr, "%s: %s\n", qPrintable(QCoreApplication::applicationName()), qPrintable(warning));

    if (line.mode == ScreenSaverMode::Preview && !HostWindow::canEnter(qPrintable(QGuiApplication::platformName()))) {
        tellUser(programName(argc, argv), QApplication::translate("main", "no preview in window %1: %2")
                                              .arg(line.handleText, QString::fromLatin1(HostWindow::whyNot()))
                                              .toStdString());
        return previewImpossibleExitCode;
    }
    const int code = run(line, arguments, quitOnTerminate);
    // Every window is gone and the colour kept: a signal that asked for the end now ends the
    // process, so that whoever sent it sees it obeyed. A colour that could not be kept is
    // told by the exit status instead.
    if (code == 0)
        quitOnTerminate.endAsSignalled();
    return code;
}
