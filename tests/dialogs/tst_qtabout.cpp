// The about dialog: its window, what it shows in which order, its fixed size and how it closes.
#include "IconImage.h"
#include "ModalDriver.h"
#include "QtAbout.h"
#include "ReadingOrder.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QUrl>
#include <QtTest>

namespace {

// What the user reads, top to bottom: the credit, two links, a line, the quotation and
// its source, then the button.
enum Seen { Credit, NotesLink, ShaderLink, Separator, Quotation, Attribution, OkButton };

// A failed QVERIFY returns only from this helper. The test is marked as failed but the caller
// carries on, so callers still have to check the widgets they look up.
void showDialog(QtAbout &dialog)
{
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
}

// Gives null both when the list is too short for the position and when the widget there is not a
// label, so each caller verifies the result before using it.
QLabel *seenLabel(QtAbout &dialog, Seen position)
{
    return qobject_cast<QLabel *>(readingOrder(&dialog).value(position));
}

} // namespace

// Builds a new QtAbout in each test and looks at it as a user would. Most tests show the dialog,
// list its visible parts in reading order and pick them out by their Seen position, so the enum
// has to match the order on screen, which readsTopToBottom() pins down. The closing test runs the
// dialog modally instead, with a callback armed beforehand that acts on it from inside its event
// loop.
class TestQtAbout : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void window();
    void readsTopToBottom();
    void textsInsideTheFrame();
    void titleAndFonts();
    void links_data();
    void links();
    void okButton();
    void fixedAtNaturalSize();
    void closes_data();
    void closes();
};

void TestQtAbout::cleanup()
{
    cancelModalDrivers();
}

void TestQtAbout::window()
{
    QtAbout dialog(nullptr);
    // The comparison is exact, so an added close button or context-help hint fails it.
    QCOMPARE(dialog.windowFlags(),
             Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("About"));
}

void TestQtAbout::readsTopToBottom()
{
    QtAbout dialog(nullptr);
    showDialog(dialog);
    // One pattern for each Seen value, in the same order; a line added to the dialog needs an
    // entry in both places.
    const QString mismatch = readingOrderMismatch(
        seenInReadingOrder(&dialog),
        {QStringLiteral("^text: Written by .+$"), QStringLiteral("^link: .+$"),
         QStringLiteral("^link: Based on snake shader$"), QStringLiteral("^line$"),
         QStringLiteral("^text: \"When you're a snake charmer, you're gonna get bit\\.\"$"),
         QStringLiteral("^text: \\(.+\\)$"), QStringLiteral("^button: OK$")});
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));

    auto *separator = qobject_cast<QFrame *>(readingOrder(&dialog).value(Separator));
    QVERIFY(separator);
    QCOMPARE(separator->frameShape(), QFrame::HLine);
    QCOMPARE(separator->frameShadow(), QFrame::Sunken);
}

void TestQtAbout::textsInsideTheFrame()
{
    QtAbout dialog(nullptr);
    showDialog(dialog);
    auto *group = dialog.findChild<QGroupBox *>();
    QVERIFY(group);
    const QRect frame = rectIn(&dialog, group);
    const QList<QWidget *> seen = readingOrder(&dialog);
    // OkButton is the last Seen value, 6, so seven widgets are expected. A shorter list ends the
    // test here, before at() could reach past its end.
    QCOMPARE(seen.size(), OkButton + 1);
    for (int position = Credit; position <= Attribution; ++position) {
        QVERIFY2(frame.contains(rectIn(&dialog, seen.at(position))), qPrintable(seenAs(seen.at(position))));
        // The separator lies in this range too but is not a label, so only its place is checked.
        if (auto *label = qobject_cast<QLabel *>(seen.at(position))) {
            QCOMPARE(label->alignment(), Qt::AlignCenter);
            QVERIFY(!label->wordWrap());
        }
    }
    QVERIFY2(!frame.intersects(rectIn(&dialog, seen.at(OkButton))), "the button sits inside the frame");
}

void TestQtAbout::titleAndFonts()
{
    QtAbout dialog(nullptr);
    showDialog(dialog);
    // The program never names itself, so the title follows the executable's file name.
    const QString executable = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    // The title has one space on either side, and only the last suffix is dropped: an executable
    // named demo.bin gives " demo ".
    QCOMPARE(dialog.findChild<QGroupBox *>()->title(), QLatin1Char(' ') + executable + QLatin1Char(' '));

    // What each line says is checked with the order they are read in.
    QLabel *credit = seenLabel(dialog, Credit);
    QVERIFY(credit);
    QCOMPARE(credit->font().weight(), int(QFont::Bold));
    QVERIFY(!credit->font().italic());

    QLabel *quotation = seenLabel(dialog, Quotation);
    QVERIFY(quotation);
    // QFont::italic() is also true for an oblique font, so the style itself is compared.
    QCOMPARE(quotation->font().style(), QFont::StyleItalic);
    QVERIFY(!quotation->font().bold());

    QLabel *attribution = seenLabel(dialog, Attribution);
    QVERIFY(attribution);
    QVERIFY(!attribution->font().bold());
    QVERIFY(!attribution->font().italic());
}

void TestQtAbout::links_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("linkText");
    // The empty text means that the words of this link are left unchecked, while its address is
    // still tested.
    QTest::newRow("project notes") << int(NotesLink) << QString();
    QTest::newRow("shader") << int(ShaderLink) << QStringLiteral("Based on snake shader");
}

void TestQtAbout::links()
{
    QFETCH(int, position);
    QFETCH(QString, linkText);
    QtAbout dialog(nullptr);
    showDialog(dialog);
    QLabel *label = seenLabel(dialog, Seen(position));
    QVERIFY(label);

    // The anchor must be the label's whole text, with no markup inside its words. The first
    // capture is the address and the second is what the user reads.
    const QRegularExpressionMatch anchor =
        QRegularExpression(QStringLiteral("^<a href=\"([^\"]+)\">([^<]+)</a>$")).match(label->text());
    QVERIFY2(anchor.hasMatch(), qPrintable(label->text()));
    // Strict parsing makes a malformed address invalid, where the default mode would try to repair
    // it.
    const QUrl address(anchor.captured(1), QUrl::StrictMode);
    QVERIFY(address.isValid());
    QCOMPARE(address.scheme(), QStringLiteral("https"));
    if (!linkText.isEmpty())
        QCOMPARE(anchor.captured(2), linkText);

    QCOMPARE(label->textFormat(), Qt::RichText);
    QCOMPARE(label->textInteractionFlags(), Qt::TextBrowserInteraction);
    QVERIFY(label->openExternalLinks());
}

void TestQtAbout::okButton()
{
    QtAbout dialog(nullptr);
    auto *buttons = dialog.findChild<QDialogButtonBox *>();
    QVERIFY(buttons);
    // The list counts buttons of every kind, while standardButtons() reports only the standard
    // ones; together they rule out an extra custom button.
    QCOMPARE(buttons->buttons().size(), 1);
    QCOMPARE(buttons->standardButtons(), QDialogButtonBox::Ok);
    QPushButton *ok = buttons->button(QDialogButtonBox::Ok);
    // QIcon has no equality operator, so the icons are compared as rendered images.
    QCOMPARE(iconImage(ok->icon()),
             iconImage(QApplication::style()->standardIcon(QStyle::SP_DialogOkButton)));
}

void TestQtAbout::fixedAtNaturalSize()
{
    QtAbout dialog(nullptr);
    // Checked before the dialog is first shown, so the size must already be fixed when the
    // constructor returns.
    QCOMPARE(dialog.size(), dialog.sizeHint());
    QCOMPARE(dialog.minimumSize(), dialog.size());
    QCOMPARE(dialog.maximumSize(), dialog.size());

    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QSize natural = dialog.size();
    dialog.resize(natural + QSize(60, 40));
    QCOMPARE(dialog.size(), natural);
}

void TestQtAbout::closes_data()
{
    QTest::addColumn<bool>("byEscape");
    QTest::newRow("OK") << false;
    QTest::newRow("Escape") << true;
}

void TestQtAbout::closes()
{
    QFETCH(bool, byEscape);
    QtAbout dialog(nullptr);
    bool closed = false;
    // Armed before exec(), which does not return until the dialog has closed.
    onNextModal<QtAbout>([byEscape, &closed](QtAbout *open) {
        if (byEscape) {
            QTest::keyClick(open, Qt::Key_Escape);
        } else {
            auto *buttons = open->findChild<QDialogButtonBox *>();
            QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
        }
        // Read straight after the input, so it is true only if the key or click closed the dialog.
        // Otherwise done() ends exec(), so the test fails instead of hanging, and its Accepted
        // result fails the comparison below as well.
        closed = open->isHidden();
        if (!closed)
            open->done(QDialog::Accepted);
    });

    // OK and Escape both end in Rejected, so a caller cannot tell them apart by the result.
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    QVERIFY(closed);
}

QTEST_MAIN(TestQtAbout)
#include "tst_qtabout.moc"
