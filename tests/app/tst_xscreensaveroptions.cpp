// The options XScreenSaver's settings app offers for Tarvelin, read from the configuration
// file the package installs and given to the real program as the settings app gives them:
// each is understood, and each shows in what the saver draws. The colour filter chosen in
// the program's own dialog is red here; an option wins over it for the run and never
// replaces it.
#include "BoundedWait.h"
#include "ChannelPeaks.h"
#include "DesktopProbe.h"
#include "ProgramFiles.h"

#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QtTest>

namespace {

const QByteArray storedSettings = "[General]\nColor=#ff0000\n";

// One choice the settings app offers: the arguments it adds to --root.
struct Choice
{
    QString name;
    QStringList arguments;
};

QStringList words(const QString &text)
{
    return text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// The filters of the select, the speed slider at both ends and in the middle, and the
// frame rate's check box on and off, as the settings app builds their arguments.
QList<Choice> choicesOf(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return {};
    }
    QList<Choice> choices;
    QXmlStreamReader xml(&file);
    QString select;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes attributes = xml.attributes();
        const QString id = attributes.value(QLatin1String("id")).toString();
        if (xml.name() == QLatin1String("select")) {
            select = id;
        } else if (xml.name() == QLatin1String("option")) {
            choices << Choice{select + QLatin1Char(' ') + id, words(attributes.value(QLatin1String("arg-set")).toString())};
        } else if (xml.name() == QLatin1String("number")) {
            const QString arg = attributes.value(QLatin1String("arg")).toString();
            for (const char *end : {"low", "default", "high"}) {
                const QString value = attributes.value(QLatin1String(end)).toString();
                choices << Choice{id + QLatin1Char(' ') + QLatin1String(end), words(QString(arg).replace(QLatin1Char('%'), value))};
            }
        } else if (xml.name() == QLatin1String("boolean")) {
            choices << Choice{id + QStringLiteral(" on"), words(attributes.value(QLatin1String("arg-set")).toString())};
            choices << Choice{id + QStringLiteral(" off"), words(attributes.value(QLatin1String("arg-unset")).toString())};
        }
    }
    if (xml.hasError())
        *error = xml.errorString();
    return choices;
}

// The filter an argument list asks for, or the stored red.
QColor filterOf(const QStringList &arguments)
{
    const int at = arguments.indexOf(QStringLiteral("--filter"));
    if (at < 0)
        return QColor(Qt::red);
    const QHash<QString, QColor> named = {
        {QStringLiteral("white"), QColor(0xff, 0xff, 0xff)},  {QStringLiteral("cyan"), QColor(0x00, 0xff, 0xff)},
        {QStringLiteral("green"), QColor(0x00, 0xff, 0x00)},  {QStringLiteral("yellow"), QColor(0xff, 0xff, 0x00)},
        {QStringLiteral("amber"), QColor(0xff, 0xbf, 0x00)},  {QStringLiteral("red"), QColor(0xff, 0x00, 0x00)},
        {QStringLiteral("magenta"), QColor(0xff, 0x00, 0xff)},
    };
    return named.value(arguments.value(at + 1));
}

double speedOf(const QStringList &arguments)
{
    const int at = arguments.indexOf(QStringLiteral("--speed"));
    return at < 0 ? 1.0 : arguments.value(at + 1).toDouble();
}

// Empty when the picture is the scene through the filter: no channel the filter takes out,
// some of each it keeps.
QString filterFault(const QImage &image, const QColor &filter)
{
    const ChannelPeaks peaks = channelPeaks(image);
    const int found[3] = {peaks.red, peaks.green, peaks.blue};
    const int kept[3] = {filter.red(), filter.green(), filter.blue()};
    const char *names[3] = {"red", "green", "blue"};
    for (int channel = 0; channel < 3; ++channel) {
        if (kept[channel] == 0 && found[channel] != 0)
            return QStringLiteral("%1 reaches %2 where the filter takes it out").arg(QLatin1String(names[channel])).arg(found[channel]);
        if (kept[channel] != 0 && found[channel] < 40)
            return QStringLiteral("no %1 where the filter keeps it").arg(QLatin1String(names[channel]));
    }
    return QString();
}

// Pixels of the overlay's white letters: the red filter lets no green or blue into the scene.
int whitePixels(const QImage &image, const QRect &area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            count += qGreen(pixel) > 160 && qBlue(pixel) > 160 ? 1 : 0;
        }
    }
    return count;
}

} // namespace

class TestXScreenSaverOptions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void everyChoiceIsUnderstoodAndShows_data();
    void everyChoiceIsUnderstoodAndShows();
    void cleanupTestCase();

private:
    // Starts the saver as the daemon would on this screen, with the choice's arguments, and
    // waits for its live frames.
    void start(const QStringList &arguments);
    QString errors();
    // The animation time of the frame that S copied, from the frames log; -1 when none came.
    double copiedFrameTime(int copy);
    void checkPace(double speed);

    QScopedPointer<DesktopProbe> m_desktop;
    QString m_userSettings;
    QProcess m_saver;
    QByteArray m_errors;
    QRect m_screen;
};

void TestXScreenSaverOptions::initTestCase()
{
    m_desktop.reset(new DesktopProbe(qEnvironmentVariable("DISPLAY")));
    QVERIFY(!ownProgram().isEmpty());
    const QList<QRect> screens = m_desktop->screens();
    QVERIFY(!screens.isEmpty());
    m_screen = screens.first();
    m_userSettings = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Tarvelin/Tarvelin.ini");
    QVERIFY(QDir().mkpath(QFileInfo(m_userSettings).absolutePath()));
    QFile file(m_userSettings);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(storedSettings) == storedSettings.size());
}

void TestXScreenSaverOptions::init()
{
    m_errors.clear();
    m_desktop->moveTo(m_screen.center());
}

void TestXScreenSaverOptions::cleanup()
{
    if (m_saver.state() != QProcess::NotRunning) {
        m_saver.terminate();
        finishWithin(m_saver, bounds::programMs);
    }
    // The dialog's colour stays whatever the settings app passed.
    QCOMPARE(fileContents(m_userSettings), storedSettings);
}

void TestXScreenSaverOptions::cleanupTestCase()
{
    QFile::remove(m_userSettings);
}

void TestXScreenSaverOptions::everyChoiceIsUnderstoodAndShows_data()
{
    QTest::addColumn<QStringList>("arguments");

    QString error;
    const QList<Choice> choices =
        choicesOf(QStringLiteral(TARVELIN_SOURCE_DIR "/packaging/linux/tarvelin.xml"), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(choices.size() >= 8);
    for (const Choice &choice : choices)
        QTest::newRow(qPrintable(choice.name)) << choice.arguments;
}

QString TestXScreenSaverOptions::errors()
{
    m_errors += m_saver.readAllStandardError();
    return QString::fromLocal8Bit(m_errors);
}

void TestXScreenSaverOptions::start(const QStringList &arguments)
{
    QProcessEnvironment environment = m_desktop->environment();
    environment.remove(QStringLiteral("XSCREENSAVER_WINDOW"));
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("tarvelin.frames.debug=true"));
    m_saver.setProcessEnvironment(environment);
    m_saver.start(ownProgram(), QStringList{QStringLiteral("--root")} + arguments);
    QVERIFY2(m_saver.waitForStarted(bounds::toolMs), qPrintable(m_saver.errorString()));
    // Once a second of live frames has been reported, the picture is the live scene.
    TRY_VERIFY_WITHIN(errors().contains(QLatin1String("frames/s")) || m_saver.state() != QProcess::Running,
                      bounds::programMs, QStringLiteral("a second of the saver's frames; it said: ") + errors());
    QVERIFY2(m_saver.state() == QProcess::Running, qPrintable(errors()));
}

double TestXScreenSaverOptions::copiedFrameTime(int copy)
{
    static const QRegularExpression line(QStringLiteral("copied a frame drawn at time=([0-9.]+)"));
    QRegularExpressionMatchIterator found = line.globalMatch(errors());
    for (int i = 0; found.hasNext(); ++i) {
        const QRegularExpressionMatch match = found.next();
        if (i == copy)
            return match.captured(1).toDouble();
    }
    return -1.0;
}

// Two copies with S some seconds apart: the animation time between them, against the wall
// clock's, is the pace (half a unit a second at the usual one). The copies come with the
// next frame after each key, alike for both, so the frame's own delay drops out.
void TestXScreenSaverOptions::checkPace(double speed)
{
    const QList<qulonglong> windows = m_desktop->visibleWindows(m_saver.processId());
    QVERIFY(!windows.isEmpty());
    m_desktop->focus(windows.constFirst());
    QElapsedTimer clock;
    clock.start();
    m_desktop->key(QStringLiteral("s"));
    TRY_VERIFY_WITHIN(copiedFrameTime(0) >= 0.0, bounds::programMs, QStringLiteral("a copy of the frame; it said: ") + errors());
    const qint64 first = clock.elapsed();
    // The measurement's own stretch of time, long beside a frame.
    QTest::qWait(4000);
    const qint64 second = clock.elapsed();
    m_desktop->key(QStringLiteral("s"));
    TRY_VERIFY_WITHIN(copiedFrameTime(1) >= 0.0, bounds::programMs, QStringLiteral("a second copy; it said: ") + errors());
    const double pace = (copiedFrameTime(1) - copiedFrameTime(0)) / ((second - first) / 1000.0) / 0.5;
    QVERIFY2(pace > speed / 1.6 && pace < speed * 1.6,
             qPrintable(QStringLiteral("the scene moved at %1 times its usual pace, not %2").arg(pace).arg(speed)));
}

void TestXScreenSaverOptions::everyChoiceIsUnderstoodAndShows()
{
    QFETCH(QStringList, arguments);

    start(arguments);
    if (QTest::currentTestFailed())
        return;
    const QString shotPath =
        keptPicturePath(QStringLiteral("options-%1.png").arg(QString::fromLatin1(QTest::currentDataTag())));
    QImage shot = m_desktop->screenshotOfScreen(shotPath);
    QVERIFY(!shot.isNull());

    // The frame rate's overlay in the lower left corner, and nowhere else. It comes with the
    // first second's figures, on the screen with the frame after them.
    const QRect corner(0, shot.height() - 80, 400, 80);
    const QRect above(0, 0, shot.width(), shot.height() - 80);
    const bool showsFrameRate = arguments.contains(QStringLiteral("--fps"));
    if (showsFrameRate) {
        TRY_VERIFY_WITHIN(whitePixels(shot = m_desktop->screenshotOfScreen(shotPath), corner) > 50,
                          bounds::programMs, "the frame rate in the lower left corner");
        QCOMPARE(whitePixels(shot, above), 0);
    } else {
        const QString fault = filterFault(shot, filterOf(arguments));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }
    if (arguments.contains(QStringLiteral("--speed")))
        checkPace(speedOf(arguments));
    if (QTest::currentTestFailed())
        return;

    m_desktop->click();
    QVERIFY2(finishWithin(m_saver, bounds::programMs), "a click did not end the saver");
    QCOMPARE(m_saver.exitCode(), 0);
    // Every choice is one the program understands: nothing said of it.
    const QStringList said = errors().split(QLatin1Char('\n')).filter(QRegularExpression(QStringLiteral("^[Tt]arvelin: ")));
    QVERIFY2(said.isEmpty(), qPrintable(said.join(QLatin1Char('\n'))));
}

QTEST_GUILESS_MAIN(TestXScreenSaverOptions)
#include "tst_xscreensaveroptions.moc"
