// The preview window inside this process, with host windows the test makes on the X
// server: when it looks for its host and when it moves in.
#include "BoundedWait.h"
#include "QtPreview.h"
#include "XServer.h"

#include <QtTest>

namespace {

const QRect hostGeometry(40, 30, 48, 32);
constexpr quint32 hostBackground = 0x0000ff;
// The host check runs once a second; the bound only says that it does not wait for ever.
constexpr int hostCheckBoundMs = bounds::programMs;

// Runs the event loop until the application quits or the bound passes; true on a quit.
bool quitsWithin(int boundMs)
{
    QTimer fallback;
    fallback.setSingleShot(true);
    QObject::connect(&fallback, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    fallback.start(scaledMs(boundMs));
    return QCoreApplication::exec() == 0;
}

} // namespace

class TestQtPreview : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void onlyItsOwnTimerChecksTheHost();
    void movesIntoHostMadeBeforeShowing();

private:
    QScopedPointer<XServer> m_x;
};

void TestQtPreview::initTestCase()
{
    m_x.reset(new XServer);
    QVERIFY2(m_x->isValid(), "no X server in DISPLAY");
}

// A gone host ends the preview at the next host check, not at a repaint tick.
void TestQtPreview::onlyItsOwnTimerChecksTheHost()
{
    XServer &x = *m_x;
    const xcb_window_t host = x.newId();
    x.createWindow(host, hostGeometry, hostBackground);
    QtPreview preview(QString::number(host));
    preview.show();
    QVERIFY(QTest::qWaitForWindowExposed(&preview));
    QCOMPARE(x.parent(xcb_window_t(preview.winId())), host);

    // Ticks of another timer of the widget, as its repaint timer gives them. The host goes
    // and the ticks come in one step of the event loop, so the real host check, which may
    // run at any time before, always finds the host there; a quit asked for by a tick ends
    // this loop at once.
    const int otherTimer = preview.startTimer(3600000);
    QEventLoop loop;
    bool quitAsked = false;
    QTimer::singleShot(0, &preview, [&] {
        x.destroy(host);
        for (int tick = 0; tick < 40; ++tick) {
            QTimerEvent event(otherTimer);
            QCoreApplication::sendEvent(&preview, &event);
        }
        quitAsked = !loop.isRunning();
        loop.exit();
    });
    loop.exec();
    QVERIFY2(!quitAsked, "a timer other than the host check looked for the host");

    QVERIFY2(quitsWithin(hostCheckBoundMs), "the host check did not notice the host had gone");
}

// The host's window comes after the preview made its own, but before it is shown.
void TestQtPreview::movesIntoHostMadeBeforeShowing()
{
    XServer &x = *m_x;
    const xcb_window_t host = x.newId();
    QtPreview preview(QString::number(host));
    x.createWindow(host, hostGeometry, hostBackground);
    preview.show();
    QVERIFY(QTest::qWaitForWindowExposed(&preview));

    const xcb_window_t view = xcb_window_t(preview.winId());
    QCOMPARE(x.parent(view), host);
    QCOMPARE(x.geometry(view).rect, QRect(QPoint(0, 0), hostGeometry.size()));
    x.destroy(host);
    QVERIFY2(quitsWithin(hostCheckBoundMs), "the preview outlived its host");
}

QTEST_MAIN(TestQtPreview)
#include "tst_qtpreview.moc"
