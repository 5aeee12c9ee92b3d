// The probe that the end-to-end tests look through: what it says of a program's windows
// while other clients make and drop windows around them, as the toolkit does for OpenGL.
#include "DesktopProbe.h"
#include "XServer.h"

#include <QThread>
#include <QtTest>

#include <atomic>

namespace {

// Windows made and dropped in batches on a connection of its own, so that some are
// always in the tree and some always going while another client walks it.
class WindowChurn : public QThread
{
public:
    explicit WindowChurn(const QByteArray &display)
        : m_display(display)
    {
    }
    ~WindowChurn() override { stop(); }

    void stop()
    {
        m_stop = true;
        wait();
    }

protected:
    void run() override
    {
        XServer server(m_display);
        if (!server.isValid())
            return;
        while (!m_stop) {
            QVector<xcb_window_t> batch;
            for (int i = 0; i < 20; ++i) {
                batch << server.newId();
                server.createWindow(batch.constLast(), QRect(0, 0, 100, 100), 0);
            }
            for (const xcb_window_t window : qAsConst(batch))
                server.destroy(window);
        }
    }

private:
    const QByteArray m_display;
    std::atomic<bool> m_stop{false};
};

} // namespace

class TestDesktopProbe : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void windowsOfAProcessWhileOthersComeAndGo();

private:
    QByteArray m_display;
};

void TestDesktopProbe::initTestCase()
{
    m_display = qgetenv("DISPLAY");
    QVERIFY2(!m_display.isEmpty(), "DISPLAY must name an X display");
}

// Each look finds the process's one window: windows of others that go while the probe
// looks neither hide it nor end the look early.
void TestDesktopProbe::windowsOfAProcessWhileOthersComeAndGo()
{
    XServer server(m_display);
    QVERIFY(server.isValid());
    const qint64 pid = QCoreApplication::applicationPid();
    const xcb_window_t window = server.newId();
    server.createWindow(window, QRect(10, 10, 60, 40), 0x00ff00);
    server.setCardinals(window, "_NET_WM_PID", {quint32(pid)});

    const DesktopProbe probe(QString::fromLocal8Bit(m_display));
    QCOMPARE(probe.visibleWindows(pid), QList<qulonglong>{window});

    WindowChurn churn(m_display);
    churn.start();
    for (int look = 0; look < 200; ++look)
        QCOMPARE(probe.visibleWindows(pid), QList<qulonglong>{window});
}

QTEST_GUILESS_MAIN(TestDesktopProbe)
#include "tst_desktopprobe.moc"
