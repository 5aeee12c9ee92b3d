// The colour swatch button: its inset, its painted swatch and how it asks for a colour.
#include "BoundedWait.h"
#include "ModalDriver.h"
#include "QtPushButtonColor.h"

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QImage>
#include <QPointer>
#include <QScreen>
#include <QSignalSpy>
#include <QtTest>

// Test data columns and QFETCH need these enumerations to be known to Qt's meta-type system.
Q_DECLARE_METATYPE(Qt::MouseButton)
Q_DECLARE_METATYPE(Qt::Key)

namespace {

const QColor startColor(0x33, 0x66, 0x99);
const QColor pickedColor(Qt::red);

// Compares through rgb(), which leaves the alpha channel out, so two colours that differ only in
// opacity count as the same.
int countPixels(const QImage &image, const QColor &color)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += image.pixelColor(x, y).rgb() == color.rgb();
    return count;
}

// The swatch as painted: the bounding box of the pixels in its colour.
QRect swatchRect(QtPushButtonColor &button, const QColor &color)
{
    // grab() renders the widget afresh, so this works for a button that was never shown, but it
    // says nothing about what is on the screen. If the colour is missing or its box has gaps, the
    // result is a null rectangle, which fails the comparisons with the expected swatch.
    const QImage image = button.grab().toImage();
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).rgb() == color.rgb())
                box |= QRect(x, y, 1, 1);
    // A solid swatch leaves no gaps inside its box.
    return countPixels(image, color) == box.width() * box.height() ? box : QRect();
}

} // namespace

// Drives the button with simulated mouse and key events and checks three results: the colour that
// the dialog opens with, the colorChanged signal, and the painted pixels. The colour dialog is
// modal and holds up the event that opens it, so each test arms a callback with onNextModal()
// first, sends the input, and looks at the outcome once the input call has returned. cleanup()
// then cancels drivers, so that one left waiting by a failed test does not act on a dialog of the
// next. Positions of the swatch are worked out for a button of 75 by 23 pixels at 96 dpi.
class TestQtPushButtonColor : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void swatchMargin_data();
    void swatchMargin();
    void paintsSwatchInsideFrame();
    void acceptedColourIsStoredAndAnnounced_data();
    void acceptedColourIsStoredAndAnnounced();
    void releaseAwayFromTheButtonPicksNothing_data();
    void releaseAwayFromTheButtonPicksNothing();
    void swatchOnScreenFollowsAcceptedColour();
    void unchangedColourIsAnnouncedToo();
    void rejectedDialogChangesNothing_data();
    void rejectedDialogChangesNothing();
    void keyOpensDialog_data();
    void keyOpensDialog();
};

void TestQtPushButtonColor::cleanup()
{
    cancelModalDrivers();
}

void TestQtPushButtonColor::swatchMargin_data()
{
    QTest::addColumn<int>("dpi");
    QTest::addColumn<int>("margin");
    // The margin grows with the resolution but not in proportion to it: from 72 to 144 dpi it goes
    // from 5 to 8, and from 96 to 192 dpi from 6 to 11.
    QTest::newRow("72 dpi") << 72 << 5;
    QTest::newRow("96 dpi") << 96 << 6;
    QTest::newRow("120 dpi") << 120 << 7;
    QTest::newRow("144 dpi") << 144 << 8;
    QTest::newRow("192 dpi") << 192 << 11;
    QTest::newRow("110 dpi, a half rounds up") << 110 << 7;
}

void TestQtPushButtonColor::swatchMargin()
{
    QFETCH(int, dpi);
    QFETCH(int, margin);
    QCOMPARE(QtPushButtonColor::swatchMargin(dpi), margin);
}

void TestQtPushButtonColor::paintsSwatchInsideFrame()
{
    QtPushButtonColor button(pickedColor, nullptr);
    button.resize(75, 23);
    // The rectangle expected below holds only at 96 dpi, where the margin is 6, so a display with
    // another resolution fails here, with the cause in plain sight.
    QCOMPARE(button.logicalDpiX(), 96);
    QCOMPARE(button.logicalDpiY(), 96);

    // With a margin of 6 on each side of 75 by 23 pixels, the last column is 75 - 6 - 1 = 68 and
    // the last row 23 - 6 - 1 = 16. Both corners are inclusive, so the swatch measures 63 by 11.
    QCOMPARE(swatchRect(button, pickedColor), QRect(QPoint(6, 6), QPoint(68, 16)));
    // The colour has to come from painting, not from an icon or a text set on the button.
    QVERIFY(button.text().isEmpty());
    QVERIFY(button.icon().isNull());
}

void TestQtPushButtonColor::acceptedColourIsStoredAndAnnounced_data()
{
    QTest::addColumn<Qt::MouseButton>("mouseButton");
    QTest::newRow("left press") << Qt::LeftButton;
    QTest::newRow("right press") << Qt::RightButton;
    QTest::newRow("middle press") << Qt::MiddleButton;
}

void TestQtPushButtonColor::acceptedColourIsStoredAndAnnounced()
{
    QFETCH(Qt::MouseButton, mouseButton);
    QtPushButtonColor button(startColor, nullptr);
    button.resize(75, 23);
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));
    QSignalSpy changed(&button, &QtPushButtonColor::colorChanged);

    QColor offered;
    // A QPointer turns null when its dialog is destroyed, which lets the test see that the dialog
    // is gone after use.
    QPointer<QColorDialog> opened;
    onNextModal<QColorDialog>([&](QColorDialog *dialog) {
        opened = dialog;
        offered = dialog->currentColor();
        dialog->setCurrentColor(pickedColor);
        dialog->accept();
    });
    // The dialog opens on the release, as a button's click does, for every mouse button.
    QTest::mousePress(&button, mouseButton);
    // A null pointer alone could also mean a dialog that opened and has already been destroyed, so
    // the offered colour must still be unset as well.
    QVERIFY2(opened.isNull() && offered == QColor(), "the colour dialog opened on the press");
    QTest::mouseRelease(&button, mouseButton);

    QCOMPARE(offered, startColor);
    QVERIFY2(opened.isNull(), "the colour dialog outlives the press");
    // The count is read with no further waiting, so the signal must have been sent by the time the
    // release returns.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).value<QColor>(), pickedColor);
    QCOMPARE(swatchRect(button, pickedColor), QRect(QPoint(6, 6), QPoint(68, 16)));

    // The next dialog starts from the colour just chosen.
    onNextModal<QColorDialog>([&](QColorDialog *dialog) {
        offered = dialog->currentColor();
        dialog->reject();
    });
    QTest::mousePress(&button, mouseButton);
    QTest::mouseRelease(&button, mouseButton);
    QCOMPARE(offered, pickedColor);
}

void TestQtPushButtonColor::releaseAwayFromTheButtonPicksNothing_data()
{
    QTest::addColumn<Qt::MouseButton>("mouseButton");
    QTest::newRow("left button") << Qt::LeftButton;
    QTest::newRow("right button") << Qt::RightButton;
}

// As with any button, a press taken back by letting go elsewhere does nothing.
void TestQtPushButtonColor::releaseAwayFromTheButtonPicksNothing()
{
    QFETCH(Qt::MouseButton, mouseButton);
    QtPushButtonColor button(startColor, nullptr);
    button.resize(75, 23);
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));
    QSignalSpy changed(&button, &QtPushButtonColor::colorChanged);

    bool opened = false;
    onNextModal<QColorDialog>([&](QColorDialog *dialog) {
        opened = true;
        dialog->reject();
    });
    QTest::mousePress(&button, mouseButton);
    // The position is relative to the button, and (100, 40) lies outside its 75 by 23 pixels. The
    // event still goes to the button, as it does for a real mouse held down since the press.
    QTest::mouseRelease(&button, mouseButton, Qt::NoModifier, QPoint(100, 40));

    QVERIFY2(!opened, "the colour dialog opened");
    QCOMPARE(changed.count(), 0);
    // The button must also come back up, whichever mouse button was pressed.
    QVERIFY(!button.isDown());
}

// What the window system shows, not a fresh rendering of the widget: the swatch must be
// repainted without waiting for the pointer or a change of focus.
void TestQtPushButtonColor::swatchOnScreenFollowsAcceptedColour()
{
    QtPushButtonColor button(startColor, nullptr);
    // Without this, the focus moving to the dialog and back would repaint the button and hide a
    // missing update.
    button.setFocusPolicy(Qt::NoFocus);
    button.setGeometry(0, 0, 75, 23);
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));
    const auto shownCentre = [&button] {
        // Reads the window from the screen. The point (37, 11) is the middle of 75 by 23 pixels,
        // well inside the swatch.
        return button.screen()->grabWindow(button.winId()).toImage().pixelColor(37, 11).rgb();
    };
    // Waits for the first colour to reach the screen, so that the later check sees a real change
    // and not a late first painting.
    QTRY_COMPARE_WITH_TIMEOUT(shownCentre(), startColor.rgb(), scaledMs(bounds::programMs));

    onNextModal<QColorDialog>([&](QColorDialog *dialog) {
        // Away from the button, so that closing the dialog exposes nothing of it.
        dialog->move(400, 300);
        dialog->setCurrentColor(pickedColor);
        dialog->accept();
    });
    QTest::mouseClick(&button, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(shownCentre(), pickedColor.rgb(), scaledMs(bounds::programMs));
}

void TestQtPushButtonColor::unchangedColourIsAnnouncedToo()
{
    QtPushButtonColor button(startColor, nullptr);
    QSignalSpy changed(&button, &QtPushButtonColor::colorChanged);

    // Accepts without touching the colour: the signal reports that a choice was made, not that the
    // colour differs, so receivers must expect the same value again.
    onNextModal<QColorDialog>([](QColorDialog *dialog) { dialog->accept(); });
    QTest::mousePress(&button, Qt::LeftButton);
    QTest::mouseRelease(&button, Qt::LeftButton);

    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).value<QColor>(), startColor);
}

void TestQtPushButtonColor::rejectedDialogChangesNothing_data()
{
    QTest::addColumn<bool>("byEscape");
    QTest::newRow("Cancel button") << false;
    QTest::newRow("Escape key") << true;
}

void TestQtPushButtonColor::rejectedDialogChangesNothing()
{
    QFETCH(bool, byEscape);
    QtPushButtonColor button(startColor, nullptr);
    button.resize(75, 23);
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));
    QSignalSpy changed(&button, &QtPushButtonColor::colorChanged);

    bool rejected = false;
    onNextModal<QColorDialog>([&](QColorDialog *dialog) {
        // A different colour is chosen before the dialog is dismissed, so that one leaking out of
        // a rejected dialog would show in the signal count or the swatch.
        dialog->setCurrentColor(pickedColor);
        if (byEscape) {
            QTest::keyClick(dialog, Qt::Key_Escape);
        } else {
            auto *box = dialog->findChild<QDialogButtonBox *>();
            QTest::mouseClick(box->button(QDialogButtonBox::Cancel), Qt::LeftButton);
        }
        // Tells whether the key or click closed the dialog by itself. If not, reject() ends the
        // modal loop, so the test can report the failure instead of hanging.
        rejected = dialog->isHidden();
        if (!rejected)
            dialog->reject();
    });
    QTest::mousePress(&button, Qt::LeftButton);
    QTest::mouseRelease(&button, Qt::LeftButton);

    QVERIFY2(rejected, "the dialog did not close on its own");
    QCOMPARE(changed.count(), 0);
    QCOMPARE(swatchRect(button, startColor), QRect(QPoint(6, 6), QPoint(68, 16)));
}

void TestQtPushButtonColor::keyOpensDialog_data()
{
    QTest::addColumn<Qt::Key>("key");
    QTest::newRow("Space") << Qt::Key_Space;
    QTest::newRow("Return") << Qt::Key_Return;
    QTest::newRow("Enter") << Qt::Key_Enter;
}

// The swatch is reached with Tab like any button, and the keys that press a button open
// the colour dialog, once for the press and release together.
void TestQtPushButtonColor::keyOpensDialog()
{
    QFETCH(Qt::Key, key);
    QtPushButtonColor button(startColor, nullptr);
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));
    // Focus policies are combinations of bits, so this accepts any policy that includes Tab.
    QVERIFY(button.focusPolicy() & Qt::TabFocus);
    QSignalSpy changed(&button, &QtPushButtonColor::colorChanged);

    int opened = 0;
    QColor offered;
    // Shared by both drivers below, so the counter would reach 2 if a second dialog opened.
    const auto pick = [&](QColorDialog *dialog) {
        ++opened;
        offered = dialog->currentColor();
        dialog->setCurrentColor(pickedColor);
        dialog->accept();
    };
    onNextModal<QColorDialog>(pick);
    // Sends a press and a release; the count of 1 covers both, whichever of them opens the dialog.
    QTest::keyClick(&button, key);
    QCOMPARE(opened, 1);
    QCOMPARE(offered, startColor);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).value<QColor>(), pickedColor);

    // The release that follows the dialog opens no second one.
    onNextModal<QColorDialog>(pick, 500);
    QTest::keyRelease(&button, key);
    QCOMPARE(opened, 1);
    // No dialog came for the second driver, so it is still waiting and is cancelled here.
    cancelModalDrivers();
}

QTEST_MAIN(TestQtPushButtonColor)
#include "tst_qtpushbuttoncolor.moc"
