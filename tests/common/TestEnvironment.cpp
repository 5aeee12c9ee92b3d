#include "TestEnvironment.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

class PrivateHome
{
public:
    PrivateHome()
        : m_originalHome(qEnvironmentVariable("HOME"))
    {
        if (!m_folder.isValid()) {
            std::fprintf(stderr, "cannot make a private settings folder: %s\n",
                         qPrintable(m_folder.errorString()));
            std::abort();
        }
        // Caches are no settings: the driver's compiled shaders stay where they were.
        if (!qEnvironmentVariableIsSet("XDG_CACHE_HOME") && !m_originalHome.isEmpty())
            qputenv("XDG_CACHE_HOME", QFile::encodeName(m_originalHome + QStringLiteral("/.cache")));
        QDir(m_folder.path()).mkpath(QStringLiteral(".config"));
        qputenv("HOME", QFile::encodeName(m_folder.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_folder.path() + QStringLiteral("/.config")));
    }

    QString home() const { return m_folder.path(); }
    QString originalHome() const { return m_originalHome; }

private:
    const QString m_originalHome;
    QTemporaryDir m_folder{QDir::tempPath() + QStringLiteral("/tarvelin-test-home-XXXXXX")};
};

// CTest names the resource it gave as "id:<display number>,slots:1".
void takeGivenDisplay()
{
    const QString given = qEnvironmentVariable("CTEST_RESOURCE_GROUP_0_DISPLAY");
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("^id:(\\d+),")).match(given);
    if (match.hasMatch())
        qputenv("DISPLAY", QByteArray(":") + match.captured(1).toLatin1());
}

// Made during static initialisation, before main() and so before any toolkit object reads
// the environment.
const PrivateHome privateHome;
const bool displayTaken = (takeGivenDisplay(), true);

} // namespace

QString testenvironment::home()
{
    return privateHome.home();
}

QString testenvironment::originalHome()
{
    return privateHome.originalHome();
}
