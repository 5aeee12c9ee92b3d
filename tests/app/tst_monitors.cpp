// Saver mode while monitors come, go and change: the real program on a display with two
// monitors whose layout the test changes with xrandr, looked at from the root window.
#include "BoundedWait.h"
#include "DesktopProbe.h"
#include "ErrorPipe.h"

#include <QImage>
#include <QtTest>

namespace {

// A first full-screen frame on a busy machine with software OpenGL.
constexpr int startBoundMs = bounds::programMs;
// The toolkit hears of a monitor's change between two frames.
constexpr int changeBoundMs = bounds::programMs;

// The root shows this wherever no saver window covers it; the colour filter of the
// test's settings file keeps red and blue out of every picture the program draws.
const QColor rootColor(0xff, 0x00, 0xff);
const QByteArray greenFilter("[General]\nColor=#00ff00\n");

// Small monitors keep the software-rendered full-screen frames cheap.
const QRect first(0, 0, 640, 480);
const QRect second(640, 0, 640, 360);
const QRect firstLarger(0, 0, 800, 600);
const QRect secondBesideLarger(800, 0, 640, 360);

// Each press of S copies the frame and reports so on standard error.
constexpr int pressesPerRound = 10;

QString mode(const QRect &rect)
{
    return QStringLiteral("%1x%2").arg(rect.width()).arg(rect.height());
}

QString position(const QRect &rect)
{
    return QStringLiteral("%1x%2").arg(rect.x()).arg(rect.y());
}

QList<QRect> sorted(QList<QRect> rects)
{
    std::sort(rects.begin(), rects.end(), [](const QRect &a, const QRect &b) {
        return std::make_pair(a.x(), a.y()) < std::make_pair(b.x(), b.y());
    });
    return rects;
}

// How many pixels of the root colour a monitor's part of the picture shows.
int uncovered(const QImage &picture, const QRect &monitor)
{
    int count = 0;
    const QRect area = monitor & picture.rect();
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += picture.pixel(x, y) == rootColor.rgb();
    return count + (area.size() != monitor.size() ? 1 : 0);
}

} // namespace

class TestMonitors : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void everyScreenCoveredByOneWindow_data();
    void everyScreenCoveredByOneWindow();

private:
    // The two monitors at these places; an empty rectangle turns one off.
    void setLayout(const QRect &one, const QRect &two);
    QList<QRect> windowGeometries() const;
    QString coverageFault(const QList<QRect> &monitors) const;
    // Holds the GUI thread and clicks: only the saver's watch of input can answer.
    void clickWhileTheGuiThreadIsHeld();

    QScopedPointer<DesktopProbe> m_desktop;
    QStringList m_outputs;
    QList<QRect> m_original;
    QTemporaryDir m_folder;
    QScopedPointer<ErrorPipe> m_errors;
    QProcess m_saver;
};

void TestMonitors::initTestCase()
{
    const QString display = DesktopProbe::dualDisplay();
    QVERIFY2(!display.isEmpty(), DesktopProbe::dualDisplayMissing);
    m_desktop.reset(new DesktopProbe(display));

    // Lines such as " 0: +*DUMMY0 1280/338x720/190+0+0  DUMMY0": the output's name ends it.
    const QString monitors = QString::fromLocal8Bit(
        m_desktop->run(QStringLiteral("xrandr"), {QStringLiteral("--listactivemonitors")}));
    for (const QString &line : monitors.split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(1))
        m_outputs << line.section(QLatin1Char(' '), -1);
    m_original = m_desktop->screens();
    QCOMPARE(m_outputs.size(), 2);
    QCOMPARE(m_original.size(), 2);

    QVERIFY(m_folder.isValid());
    const QString program = m_folder.filePath(QStringLiteral("Tarvelin"));
    QVERIFY(QFile::copy(QStringLiteral(TARVELIN_BINARY), program));
    QFile settings(m_folder.filePath(QStringLiteral("Tarvelin.ini")));
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write(greenFilter);
    m_errors.reset(new ErrorPipe(m_folder.path()));
    QVERIFY(m_errors->isValid());
}

// Later tests expect the display as it was.
void TestMonitors::cleanupTestCase()
{
    if (m_original.size() == 2)
        setLayout(m_original.at(0), m_original.at(1));
    m_desktop->run(QStringLiteral("xsetroot"), {QStringLiteral("-def")});
}

void TestMonitors::cleanup()
{
    if (m_saver.state() != QProcess::NotRunning) {
        m_saver.kill();
        m_saver.waitForFinished();
    }
    m_errors->detach();
}

void TestMonitors::setLayout(const QRect &one, const QRect &two)
{
    QStringList arguments;
    QList<QRect> expected;
    const QRect places[] = {one, two};
    for (int i = 0; i < 2; ++i) {
        arguments << QStringLiteral("--output") << m_outputs.at(i);
        if (places[i].isEmpty()) {
            arguments << QStringLiteral("--off");
            continue;
        }
        arguments << QStringLiteral("--mode") << mode(places[i]) << QStringLiteral("--pos") << position(places[i]);
        expected << places[i];
    }
    m_desktop->run(QStringLiteral("xrandr"), arguments);
    TRY_COMPARE_WITHIN(sorted(m_desktop->screens()), sorted(expected), changeBoundMs,
                       "xrandr to report the new monitors");
}

QList<QRect> TestMonitors::windowGeometries() const
{
    QList<QRect> geometries;
    for (const qulonglong window : m_desktop->visibleWindows(m_saver.processId()))
        geometries << m_desktop->geometry(window);
    return sorted(geometries);
}

// Why the root's picture shows the root colour on a monitor, or an empty text.
QString TestMonitors::coverageFault(const QList<QRect> &monitors) const
{
    const QImage picture = QImage::fromData(
        m_desktop->run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("png:-")}),
        "PNG");
    if (picture.isNull())
        return QStringLiteral("no picture of the root window");
    for (const QRect &monitor : monitors) {
        if (const int count = uncovered(picture, monitor)) {
            QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'));
            picture.save(QCoreApplication::applicationDirPath() + QStringLiteral("/monitors-%1.png").arg(tag));
            return QStringLiteral("%1 pixels of the monitor at %2,%3 show the desktop")
                .arg(count).arg(monitor.x()).arg(monitor.y());
        }
    }
    return QString();
}

void TestMonitors::everyScreenCoveredByOneWindow_data()
{
    QTest::addColumn<QList<QRect>>("before"); // one rectangle per output; empty: turned off
    QTest::addColumn<QList<QRect>>("after");
    QTest::addColumn<QPoint>("click");
    QTest::addColumn<bool>("guiThreadHeld");

    QTest::newRow("second monitor turned off") << QList<QRect>{first, second} << QList<QRect>{first, QRect()}
                                               << first.center() << false;
    QTest::newRow("second monitor turned on") << QList<QRect>{first, QRect()} << QList<QRect>{first, second}
                                              << second.center() << false;
    // The new monitor's window is taken off the screen with the other at once.
    QTest::newRow("second monitor turned on, click while the GUI thread is held")
        << QList<QRect>{first, QRect()} << QList<QRect>{first, second} << second.center() << true;
    QTest::newRow("first monitor larger, second moved")
        << QList<QRect>{first, second} << QList<QRect>{firstLarger, secondBesideLarger}
        << firstLarger.bottomRight() - QPoint(50, 50) << false;
}

// Whatever the monitors do, each is covered by exactly one saver window, and a window
// made for a new monitor hides the pointer and ends the saver on a click like the others.
void TestMonitors::everyScreenCoveredByOneWindow()
{
    QFETCH(QList<QRect>, before);
    QFETCH(QList<QRect>, after);
    QFETCH(QPoint, click);
    QFETCH(bool, guiThreadHeld);

    setLayout(before.at(0), before.at(1));
    m_desktop->run(QStringLiteral("xsetroot"), {QStringLiteral("-solid"), rootColor.name()});
    QList<QRect> monitors = sorted(m_desktop->screens());

    QProcessEnvironment environment = m_desktop->environment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_folder.filePath(QStringLiteral("config")));
    if (guiThreadHeld)
        environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("tarvelin.frames.debug=true"));
    m_saver.setProcessEnvironment(environment);
    m_saver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_saver.setStandardErrorFile(QString());
    if (guiThreadHeld)
        QVERIFY(m_errors->attach(m_saver));
    m_saver.start(m_folder.filePath(QStringLiteral("Tarvelin")), {QStringLiteral("/s")});
    QVERIFY2(m_saver.waitForStarted(bounds::toolMs), qPrintable(m_saver.errorString()));
    TRY_COMPARE_WITHIN(windowGeometries(), monitors, startBoundMs, "one saver window on each monitor");
    QString fault;
    TRY_VERIFY_WITHIN((fault = coverageFault(monitors)).isEmpty(), changeBoundMs,
                      QStringLiteral("every monitor covered; ") + fault);

    setLayout(after.at(0), after.at(1));
    monitors = sorted(m_desktop->screens());
    TRY_COMPARE_WITHIN(windowGeometries(), monitors, changeBoundMs, "the saver windows following the monitors");
    TRY_VERIFY_WITHIN((fault = coverageFault(monitors)).isEmpty(), changeBoundMs,
                      QStringLiteral("every monitor covered; ") + fault);
    QVERIFY(m_saver.state() == QProcess::Running);

    m_desktop->moveTo(click);
    TRY_VERIFY_WITHIN(m_desktop->pointerIsBlank(), changeBoundMs, "the pointer hidden over a saver window");
    if (guiThreadHeld) {
        clickWhileTheGuiThreadIsHeld();
        if (QTest::currentTestFailed())
            return;
    } else {
        m_desktop->click();
    }
    QVERIFY2(waitForExit(m_saver, changeBoundMs), "a click did not end the saver");
    QCOMPARE(m_saver.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_saver.exitCode(), 0);
}

void TestMonitors::clickWhileTheGuiThreadIsHeld()
{
    const qint64 pid = m_saver.processId();
    // From now on nobody reads: S until the GUI thread's report of a copy no longer fits.
    m_errors->setReading(false);
    TRY_VERIFY_WITHIN(ErrorPipe::mainThreadIsHeld(pid)
                          || (m_desktop->keyRepeated(QStringLiteral("s"), pressesPerRound), false),
                      changeBoundMs, "the GUI thread held in a write to its full standard error");
    QVERIFY(!m_desktop->visibleWindows(pid).isEmpty());
    m_desktop->click();
    TRY_VERIFY_WITHIN(m_desktop->visibleWindows(pid).isEmpty(), changeBoundMs,
                      "every saver window off the screen");
    QVERIFY2(ErrorPipe::mainThreadIsHeld(pid), "the GUI thread was let go before the windows went");
    // Read while waiting: the GUI thread goes on and ends the program.
    m_errors->setReading(true);
    TRY_VERIFY_WITHIN(m_saver.state() == QProcess::NotRunning, changeBoundMs,
                      "the saver's end once its GUI thread goes on");
}

QTEST_GUILESS_MAIN(TestMonitors)
#include "tst_monitors.moc"
