#include "QtPreview.h"
#include "QtSettings.h"
#include "QuitOnTerminate.h"
#include "SaverWindows.h"
#include "ScreenSaverMode.h"

#include <QApplication>

namespace {

int runSaver()
{
    SaverWindows windows;
    windows.show();
    return QApplication::exec();
}

int runPreview(const QString &handleText)
{
    QtPreview preview(handleText);
    preview.show();
    return QApplication::exec();
}

int runConfiguration()
{
    // The dialog stores the colour filter when it is destroyed, at the end of this scope.
    QtSettings settings;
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
    return runConfiguration();
}
