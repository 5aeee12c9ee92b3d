// How a saver window answers the user: which input ends the program and which does not.
#include "QtMain.h"

#include <QClipboard>
#include <QtTest>

#include <functional>

using Input = std::function<void(QtMain &)>;
Q_DECLARE_METATYPE(Input)

namespace {

// Moves one pixel at a time, `apartMs` apart in the input events' own clock, which starts
// at `startMs`; by default all at one instant, as a burst that the toolkit delivers at once.
void moveMouse(QtMain &window, int times, unsigned long apartMs = 0, unsigned long startMs = 0)
{
    for (int i = 0; i < times; ++i) {
        const QPointF position(5 + i, 5);
        QMouseEvent move(QEvent::MouseMove, position, window.mapToGlobal(position.toPoint()),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        move.setTimestamp(startMs + i * apartMs);
        QApplication::sendEvent(&window, &move);
    }
}

// One key press as the platform delivers it; QTest would press the modifier keys first.
void pressKey(QtMain &window, Qt::Key key, Qt::KeyboardModifiers modifiers, bool autoRepeat = false)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers, QString(), autoRepeat);
    QApplication::sendEvent(&window, &press);
}

void turnWheel(QtMain &window)
{
    const QPointF position(10, 10);
    QWheelEvent wheel(position, QPointF(window.mapToGlobal(position.toPoint())), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&window, &wheel);
}

// Delivers the input from inside the application's event loop and tells whether it asked
// the application to quit: a quit ends the loop before the queued check can run.
bool quitsOn(QtMain &window, const Input &input)
{
    QTimer::singleShot(0, &window, [&] {
        input(window);
        QTimer::singleShot(0, &window, [] { QCoreApplication::exit(1); });
    });
    return QCoreApplication::exec() == 0;
}

} // namespace

class TestQtMain : public QObject
{
    Q_OBJECT

private slots:
    void input_data();
    void input();
    void movesAreCountedPerWindow();
    void sCopiesTheFrame_data();
    void sCopiesTheFrame();
    void heldSCopiesWithoutABacklog();

private:
    static void showSmall(QtMain &window);
};

void TestQtMain::showSmall(QtMain &window)
{
    window.resize(64, 48);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
}

void TestQtMain::input_data()
{
    QTest::addColumn<Input>("input");
    QTest::addColumn<bool>("quits");

    auto press = [](Qt::MouseButton button) {
        return Input([button](QtMain &window) { QTest::mousePress(&window, button); });
    };
    auto keyPress = [](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        return Input([key, modifiers](QtMain &window) { pressKey(window, key, modifiers); });
    };

    QTest::newRow("left button") << press(Qt::LeftButton) << true;
    QTest::newRow("right button") << press(Qt::RightButton) << true;
    QTest::newRow("middle button") << press(Qt::MiddleButton) << true;
    QTest::newRow("eleven moves") << Input([](QtMain &w) { moveMouse(w, 11); }) << false;
    QTest::newRow("twelfth move") << Input([](QtMain &w) { moveMouse(w, 12); }) << true;
    // A mouse moved by hand, or by xdotool every 40 ms, reports a move every few ms.
    QTest::newRow("twelve moves 40 ms apart") << Input([](QtMain &w) { moveMouse(w, 12, 40); }) << true;
    QTest::newRow("twelve moves 700 ms apart") << Input([](QtMain &w) { moveMouse(w, 12, 700); }) << true;
    // A jittery mouse or a nudged desk: bumps now and then never add up.
    QTest::newRow("twelve moves a second apart") << Input([](QtMain &w) { moveMouse(w, 12, 1000); }) << false;
    QTest::newRow("a hundred moves a second apart") << Input([](QtMain &w) { moveMouse(w, 100, 1000); }) << false;
    QTest::newRow("eleven moves, a pause, eleven more") << Input([](QtMain &w) {
        moveMouse(w, 11, 10);
        moveMouse(w, 11, 10, 2000);
    }) << false;
    // The window system's clock of input events has 32 bits and wraps after 49.7 days.
    QTest::newRow("moves across the input clock's wrap") << Input([](QtMain &w) {
        moveMouse(w, 6, 20, 0xffffffffUL - 60);
        moveMouse(w, 6, 20, 60);
    }) << true;
    QTest::newRow("wheel") << Input(turnWheel) << false;
    QTest::newRow("S") << keyPress(Qt::Key_S) << false;
    QTest::newRow("Shift+S") << keyPress(Qt::Key_S, Qt::ShiftModifier) << false;
    QTest::newRow("Shift alone") << keyPress(Qt::Key_Shift, Qt::ShiftModifier) << true;
    QTest::newRow("A") << keyPress(Qt::Key_A) << true;
    QTest::newRow("Escape") << keyPress(Qt::Key_Escape) << true;
    QTest::newRow("Space") << keyPress(Qt::Key_Space) << true;
    QTest::newRow("key release") << Input([](QtMain &w) { QTest::keyRelease(&w, Qt::Key_A); })
                                 << false;
}

void TestQtMain::input()
{
    QFETCH(Input, input);
    QFETCH(bool, quits);

    QtMain window;
    showSmall(window);
    QCOMPARE(quitsOn(window, input), quits);
}

void TestQtMain::movesAreCountedPerWindow()
{
    QtMain first;
    QtMain second;
    showSmall(first);
    showSmall(second);
    QVERIFY(!quitsOn(first, [](QtMain &w) { moveMouse(w, 11); }));
    QVERIFY(!quitsOn(second, [](QtMain &w) { moveMouse(w, 11); }));
    // Moves in one burst add up however they are split: one more ends the saver.
    QVERIFY(quitsOn(first, [](QtMain &w) { moveMouse(w, 1); }));
}

void TestQtMain::sCopiesTheFrame_data()
{
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::newRow("S") << Qt::KeyboardModifiers(Qt::NoModifier);
    QTest::newRow("Shift+S") << Qt::KeyboardModifiers(Qt::ShiftModifier);
}

void TestQtMain::sCopiesTheFrame()
{
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QGuiApplication::clipboard()->clear();

    QtMain window;
    window.freezeTime(2.0f);
    showSmall(window);
    pressKey(window, Qt::Key_S, modifiers);

    // From the next frame on the screen.
    QImage copied;
    QTRY_VERIFY(!(copied = QGuiApplication::clipboard()->image()).isNull());
    QCOMPARE(copied.size(), window.size());
    QCOMPARE(copied.convertToFormat(QImage::Format_RGB32),
             window.grabFramebuffer().convertToFormat(QImage::Format_RGB32));
}

// Held down, S repeats faster than a large window's frame is copied. Presses that come while
// a copy waits for its frame are that copy; one after it copies again.
void TestQtMain::heldSCopiesWithoutABacklog()
{
    QtMain window;
    showSmall(window);
    QSignalSpy copies(QGuiApplication::clipboard(), &QClipboard::dataChanged);
    QSignalSpy frames(&window, &QOpenGLWidget::frameSwapped);

    pressKey(window, Qt::Key_S, Qt::NoModifier);
    for (int repeat = 0; repeat < 20; ++repeat)
        pressKey(window, Qt::Key_S, Qt::NoModifier, true);
    QTRY_COMPARE(copies.count(), 1);
    // Frames come and go, and no copy is left waiting behind the first.
    const int shown = frames.count();
    QTRY_VERIFY(frames.count() >= shown + 3);
    QCOMPARE(copies.count(), 1);

    pressKey(window, Qt::Key_S, Qt::NoModifier, true);
    QTRY_COMPARE(copies.count(), 2);
    QCOMPARE(QGuiApplication::clipboard()->image().size(), window.size());
}

QTEST_MAIN(TestQtMain)
#include "tst_qtmain.moc"
