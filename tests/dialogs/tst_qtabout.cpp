// The about dialog: its window, its widget tree and texts, its fixed size and how it closes.
#include "IconImage.h"
#include "ModalDriver.h"
#include "QtAbout.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QUrl>
#include <QtTest>

namespace {

QWidget *cell(QWidget *owner, int row)
{
    auto *grid = qobject_cast<QGridLayout *>(owner->layout());
    QLayoutItem *item = grid ? grid->itemAtPosition(row, 0) : nullptr;
    return item ? item->widget() : nullptr;
}

QGroupBox *groupBox(QtAbout &dialog)
{
    return qobject_cast<QGroupBox *>(cell(&dialog, 0));
}

QLabel *groupLabel(QtAbout &dialog, int row)
{
    return qobject_cast<QLabel *>(cell(groupBox(dialog), row));
}

} // namespace

class TestQtAbout : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void window();
    void widgetTree();
    void texts();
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
    QCOMPARE(dialog.windowFlags(),
             Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("About"));
}

void TestQtAbout::widgetTree()
{
    QtAbout dialog(nullptr);
    auto *grid = qobject_cast<QGridLayout *>(dialog.layout());
    QVERIFY(grid);
    QCOMPARE(grid->rowCount(), 2);
    QCOMPARE(grid->columnCount(), 1);
    QGroupBox *group = groupBox(dialog);
    QVERIFY(group);
    auto *buttons = qobject_cast<QDialogButtonBox *>(cell(&dialog, 1));
    QVERIFY(buttons);
    QCOMPARE(buttons->orientation(), Qt::Horizontal);

    auto *groupGrid = qobject_cast<QGridLayout *>(group->layout());
    QVERIFY(groupGrid);
    QCOMPARE(groupGrid->rowCount(), 6);
    QCOMPARE(groupGrid->columnCount(), 1);
    for (int row : {0, 1, 2, 4, 5}) {
        QLabel *label = groupLabel(dialog, row);
        QVERIFY2(label, qPrintable(QStringLiteral("row %1 holds no label").arg(row)));
        QCOMPARE(label->parentWidget(), group);
        QCOMPARE(label->alignment(), Qt::AlignCenter);
        QVERIFY(!label->wordWrap());
    }
    auto *separator = qobject_cast<QFrame *>(cell(group, 3));
    QVERIFY(separator);
    QVERIFY(!qobject_cast<QLabel *>(separator));
    QCOMPARE(separator->frameShape(), QFrame::HLine);
    QCOMPARE(separator->frameShadow(), QFrame::Sunken);
}

void TestQtAbout::texts()
{
    QtAbout dialog(nullptr);
    // The program never names itself, so the title follows the executable's file name.
    const QString executable = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    QCOMPARE(groupBox(dialog)->title(), QLatin1Char(' ') + executable + QLatin1Char(' '));

    QLabel *credit = groupLabel(dialog, 0);
    QVERIFY(credit->text().startsWith(QLatin1String("Written by ")));
    QVERIFY(credit->text().length() > int(qstrlen("Written by ")));
    QCOMPARE(credit->font().weight(), int(QFont::Bold));
    QVERIFY(!credit->font().italic());

    QLabel *quotation = groupLabel(dialog, 4);
    QCOMPARE(quotation->text(),
             QStringLiteral("\"When you're a snake charmer, you're gonna get bit.\""));
    QCOMPARE(quotation->font().style(), QFont::StyleItalic);
    QVERIFY(!quotation->font().bold());

    QLabel *attribution = groupLabel(dialog, 5);
    QVERIFY(QRegularExpression(QStringLiteral("^\\(.+\\)$")).match(attribution->text()).hasMatch());
    QVERIFY(!attribution->font().bold());
    QVERIFY(!attribution->font().italic());
}

void TestQtAbout::links_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("linkText");
    QTest::newRow("thesis") << 1 << QString();
    QTest::newRow("shader") << 2 << QStringLiteral("Based on snake shader");
}

void TestQtAbout::links()
{
    QFETCH(int, row);
    QFETCH(QString, linkText);
    QtAbout dialog(nullptr);
    QLabel *label = groupLabel(dialog, row);

    const QRegularExpressionMatch anchor =
        QRegularExpression(QStringLiteral("^<a href=\"([^\"]+)\">([^<]+)</a>$")).match(label->text());
    QVERIFY2(anchor.hasMatch(), qPrintable(label->text()));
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
    auto *buttons = qobject_cast<QDialogButtonBox *>(cell(&dialog, 1));
    QCOMPARE(buttons->buttons().size(), 1);
    QCOMPARE(buttons->standardButtons(), QDialogButtonBox::Ok);
    QPushButton *ok = buttons->button(QDialogButtonBox::Ok);
    QCOMPARE(iconImage(ok->icon()),
             iconImage(QApplication::style()->standardIcon(QStyle::SP_DialogOkButton)));
}

void TestQtAbout::fixedAtNaturalSize()
{
    QtAbout dialog(nullptr);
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
    onNextModal<QtAbout>([byEscape, &closed](QtAbout *open) {
        if (byEscape) {
            QTest::keyClick(open, Qt::Key_Escape);
        } else {
            auto *buttons = open->findChild<QDialogButtonBox *>();
            QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
        }
        closed = open->isHidden();
        if (!closed)
            open->done(QDialog::Accepted);
    });

    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    QVERIFY(closed);
}

QTEST_MAIN(TestQtAbout)
#include "tst_qtabout.moc"
