// The real saver on a display too large for the renderer to draw at full size within the
// view's interval: it draws smaller, S still copies the frame at the window's size, and a
// click still ends it.
#include "BoundedWait.h"
#include "DesktopProbe.h"
#include "ProgramFiles.h"

#include <QtTest>

namespace {

const int boundMs = bounds::programMs;

} // namespace

class TestScaledSaver : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void copiesAndEndsOnClickWhileScaled();

private:
    // The scales the saver has reported so far, once a second each.
    QList<double> reportedScales();

    QScopedPointer<DesktopProbe> m_desktop;
    QProcess m_saver;
    QByteArray m_log;
};

void TestScaledSaver::initTestCase()
{
    m_desktop.reset(new DesktopProbe(qEnvironmentVariable("DISPLAY")));
}

void TestScaledSaver::cleanup()
{
    if (m_saver.state() != QProcess::NotRunning) {
        m_saver.kill();
        m_saver.waitForFinished();
    }
}

QList<double> TestScaledSaver::reportedScales()
{
    m_log += m_saver.readAllStandardError();
    const QRegularExpression report(QStringLiteral("tarvelin\\.frames: scale ([0-9.]+):"));
    QList<double> scales;
    auto matches = report.globalMatch(QString::fromUtf8(m_log));
    while (matches.hasNext())
        scales << matches.next().captured(1).toDouble();
    return scales;
}

void TestScaledSaver::copiesAndEndsOnClickWhileScaled()
{
    const QList<QRect> screens = m_desktop->screens();
    QVERIFY(!screens.isEmpty());
    m_desktop->moveTo(screens.first().center());

    QProcessEnvironment environment = m_desktop->environment();
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("tarvelin.frames.debug=true"));
    m_saver.setProcessEnvironment(environment);
    m_saver.start(ownProgram(), {QStringLiteral("/s")});
    QVERIFY2(m_saver.waitForStarted(bounds::toolMs), qPrintable(m_saver.errorString()));

    // Past the first second, when the scale has left its low start.
    TRY_VERIFY_WITHIN(reportedScales().size() >= 2, boundMs, "two reports of the saver's scale");
    if (reportedScales().constLast() == 1.0)
        QSKIP("this renderer draws the whole screen within the interval");

    m_desktop->clearClipboard();
    m_desktop->key(QStringLiteral("s"));
    TRY_VERIFY_WITHIN(m_desktop->clipboardTargets().contains(QStringLiteral("image/png")), boundMs,
                      "a PNG image on the clipboard after S");
    const QImage copied = QImage::fromData(m_desktop->clipboard(QStringLiteral("image/png")), "PNG");
    QCOMPARE(copied.size(), screens.first().size());

    m_desktop->click();
    QVERIFY2(waitForExit(m_saver, boundMs), "a click did not end the saver");
    QCOMPARE(m_saver.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_saver.exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestScaledSaver)
#include "tst_scaledsaver.moc"
