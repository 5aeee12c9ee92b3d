// How a saver window answers the user: which input ends the program and which does not.
// Both kinds of saver window answer alike: the live scene's and the still picture's.
#include "BoundedWait.h"
#include "FrameDifference.h"
#include "QtMain.h"
#include "QtMainStill.h"

#include <QClipboard>
#include <QtTest>

#include <functional>
#include <memory>

using Input = std::function<void(QWidget &)>;
Q_DECLARE_METATYPE(Input)

enum class Kind { Live, Still };
Q_DECLARE_METATYPE(Kind)

namespace {

// Moves one pixel at a time, `apartMs` apart in the input events' own clock, which starts
// at `startMs`; by default all at one instant, as a burst that the toolkit delivers at once.
void moveMouse(QWidget &window, int times, unsigned long apartMs = 0, unsigned long startMs = 0)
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
void pressKey(QWidget &window, Qt::Key key, Qt::KeyboardModifiers modifiers, bool autoRepeat = false)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers, QString(), autoRepeat);
    QApplication::sendEvent(&window, &press);
}

void turnWheel(QWidget &window)
{
    const QPointF position(10, 10);
    QWheelEvent wheel(position, QPointF(window.mapToGlobal(position.toPoint())), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&window, &wheel);
}

// Delivers the input from inside the application's event loop and tells whether it asked
// the application to quit: a quit ends the loop before the queued check can run.
bool quitsOn(QWidget &window, const Input &input)
{
    QTimer::singleShot(0, &window, [&] {
        input(window);
        QTimer::singleShot(0, &window, [] { QCoreApplication::exit(1); });
    });
    return QCoreApplication::exec() == 0;
}

std::unique_ptr<QWidget> saverWindow(Kind kind)
{
    if (kind == Kind::Live)
        return std::make_unique<QtMain>();
    return std::make_unique<QtMainStill>();
}

const QList<QPair<const char *, Kind>> kinds = {{"live", Kind::Live}, {"still", Kind::Still}};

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
    void sCopiesTheStill();
    void heldSCopiesWithoutABacklog();

private:
    static void showSmall(QWidget &window);
};

void TestQtMain::showSmall(QWidget &window)
{
    window.resize(64, 48);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
}

void TestQtMain::input_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<Input>("input");
    QTest::addColumn<bool>("quits");

    auto press = [](Qt::MouseButton button) {
        return Input([button](QWidget &window) { QTest::mousePress(&window, button); });
    };
    auto keyPress = [](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        return Input([key, modifiers](QWidget &window) { pressKey(window, key, modifiers); });
    };

    for (const auto &kind : kinds) {
        auto newRow = [&kind](const char *name) -> QTestData & {
            return QTest::addRow("%s, %s", kind.first, name) << kind.second;
        };
        newRow("left button") << press(Qt::LeftButton) << true;
        newRow("right button") << press(Qt::RightButton) << true;
        newRow("middle button") << press(Qt::MiddleButton) << true;
        newRow("eleven moves") << Input([](QWidget &w) { moveMouse(w, 11); }) << false;
        newRow("twelfth move") << Input([](QWidget &w) { moveMouse(w, 12); }) << true;
        // A mouse moved by hand, or by xdotool every 40 ms, reports a move every few ms.
        newRow("twelve moves 40 ms apart") << Input([](QWidget &w) { moveMouse(w, 12, 40); }) << true;
        newRow("twelve moves 700 ms apart") << Input([](QWidget &w) { moveMouse(w, 12, 700); }) << true;
        // A jittery mouse or a nudged desk: bumps now and then never add up.
        newRow("twelve moves a second apart") << Input([](QWidget &w) { moveMouse(w, 12, 1000); }) << false;
        newRow("a hundred moves a second apart") << Input([](QWidget &w) { moveMouse(w, 100, 1000); }) << false;
        newRow("eleven moves, a pause, eleven more") << Input([](QWidget &w) {
            moveMouse(w, 11, 10);
            moveMouse(w, 11, 10, 2000);
        }) << false;
        // The window system's clock of input events has 32 bits and wraps after 49.7 days.
        newRow("moves across the input clock's wrap") << Input([](QWidget &w) {
            moveMouse(w, 6, 20, 0xffffffffUL - 60);
            moveMouse(w, 6, 20, 60);
        }) << true;
        newRow("wheel") << Input(turnWheel) << false;
        newRow("S") << keyPress(Qt::Key_S) << false;
        newRow("Shift+S") << keyPress(Qt::Key_S, Qt::ShiftModifier) << false;
        newRow("Shift alone") << keyPress(Qt::Key_Shift, Qt::ShiftModifier) << true;
        newRow("A") << keyPress(Qt::Key_A) << true;
        newRow("Escape") << keyPress(Qt::Key_Escape) << true;
        newRow("Space") << keyPress(Qt::Key_Space) << true;
        newRow("key release") << Input([](QWidget &w) { QTest::keyRelease(&w, Qt::Key_A); }) << false;
    }
}

void TestQtMain::input()
{
    QFETCH(Kind, kind);
    QFETCH(Input, input);
    QFETCH(bool, quits);

    const std::unique_ptr<QWidget> window = saverWindow(kind);
    showSmall(*window);
    QCOMPARE(quitsOn(*window, input), quits);
}

void TestQtMain::movesAreCountedPerWindow()
{
    QtMain first;
    QtMain second;
    showSmall(first);
    showSmall(second);
    QVERIFY(!quitsOn(first, [](QWidget &w) { moveMouse(w, 11); }));
    QVERIFY(!quitsOn(second, [](QWidget &w) { moveMouse(w, 11); }));
    // Moves in one burst add up however they are split: one more ends the saver.
    QVERIFY(quitsOn(first, [](QWidget &w) { moveMouse(w, 1); }));
}

void TestQtMain::sCopiesTheFrame_data()
{
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::newRow("S") << Qt::KeyboardModifiers(Qt::NoModifier);
    QTest::newRow("Shift+S") << Qt::KeyboardModifiers(Qt::ShiftModifier);
}

// The still picture's copy is what it shows; it moves a little between the copy and the
// look at it, far less than a changed picture would.
void TestQtMain::sCopiesTheStill()
{
    QGuiApplication::clipboard()->clear();
    QtMainStill window;
    window.resize(160, 90);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    pressKey(window, Qt::Key_S, Qt::NoModifier);

    const QImage copied = QGuiApplication::clipboard()->image();
    QCOMPARE(copied.size(), window.size() * window.windowPixelRatio());
    const QImage shown = window.grabShownFrame();
    QVERIFY(compareFrames(copied, shown, 24).samePicture());
    QVERIFY(!compareFrames(copied, shown.mirrored(true, false), 24).samePicture());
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
    QTRY_VERIFY_WITH_TIMEOUT(!(copied = QGuiApplication::clipboard()->image()).isNull(), scaledMs(bounds::programMs));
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
    QTRY_COMPARE_WITH_TIMEOUT(copies.count(), 1, scaledMs(bounds::programMs));
    // Frames come and go, and no copy is left waiting behind the first.
    const int shown = frames.count();
    QTRY_VERIFY_WITH_TIMEOUT(frames.count() >= shown + 3, scaledMs(bounds::programMs));
    QCOMPARE(copies.count(), 1);

    pressKey(window, Qt::Key_S, Qt::NoModifier, true);
    QTRY_COMPARE_WITH_TIMEOUT(copies.count(), 2, scaledMs(bounds::programMs));
    QCOMPARE(QGuiApplication::clipboard()->image().size(), window.size());
}

QTEST_MAIN(TestQtMain)
#include "tst_qtmain.moc"
