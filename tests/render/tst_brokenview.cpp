// The view built with a bundle whose fragment shader does not compile: it draws black,
// never the bare rectangle, and leaves the build log beside the program. The look at the
// system before the first view finds the failure first, with the same log.
#include "LiveScene.h"
#include "QtSnake.h"
#include "SceneSupport.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QtTest>

class TestBrokenView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void drawsBlack();
    void probeFindsTheBuildFailing();

private:
    static QString logPath();
};

QString TestBrokenView::logPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/Tarvelin.log");
}

void TestBrokenView::initTestCase()
{
    QFile::remove(logPath());
    QFile::remove(QCoreApplication::applicationDirPath() + QStringLiteral("/Tarvelin.ini"));
}

void TestBrokenView::drawsBlack()
{
    QtSnake view;
    view.resize(64, 48);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // The build is tried once the still picture is on the screen; failed, the still goes.
    WAIT_FOR_LIVE_SCENE(view);
    QVERIFY2(QFileInfo(logPath()).size() > 0, "no build log was written");

    // Paint the framebuffer red first: a frame that draws nothing would leave it so.
    view.makeCurrent();
    QOpenGLFunctions *gl = view.context()->functions();
    gl->glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    gl->glClear(GL_COLOR_BUFFER_BIT);
    view.doneCurrent();

    const QImage frame = view.grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(frame.size(), view.size() * view.devicePixelRatioF());
    for (int y = 0; y < frame.height(); ++y) {
        for (int x = 0; x < frame.width(); ++x) {
            if (frame.pixel(x, y) != qRgb(0, 0, 0))
                QFAIL(qPrintable(QStringLiteral("pixel %1,%2 is #%3, not black")
                                     .arg(x).arg(y).arg(frame.pixel(x, y) & 0xffffff, 6, 16, QLatin1Char('0'))));
        }
    }
}

void TestBrokenView::probeFindsTheBuildFailing()
{
    const SceneSupport found = SceneSupport::probe();
    QVERIFY(!found.drawable());
    QCOMPARE(found.lacks(), SceneSupport::Lacks(SceneSupport::SceneProgramFails));
    QVERIFY(found.notice().startsWith(QStringLiteral("The scene's shaders do not build here (")));
    // The driver's own words, as the view itself leaves them.
    QVERIFY(!found.buildLog().isEmpty());
    QCOMPARE(found.log(), found.buildLog());

    QFile::remove(logPath());
    {
        QtSnake view;
        view.resize(64, 48);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        WAIT_FOR_LIVE_SCENE(view);
    }
    QFile viewLog(logPath());
    QVERIFY(viewLog.open(QIODevice::ReadOnly));
    QCOMPARE(found.log(), viewLog.readAll());
}

QTEST_MAIN(TestBrokenView)
#include "tst_brokenview.moc"
