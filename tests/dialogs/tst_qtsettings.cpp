// The settings dialog: its window and widget tree, the colour's way from the swatch
// button to the live preview and, on destruction only, to the settings file.
#include "ChannelPeaks.h"
#include "ModalDriver.h"
#include "QtAbout.h"
#include "QtPushButtonColor.h"
#include "QtSettings.h"
#include "QtSnake.h"

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QStyle>
#include <QtTest>

#include <memory>

namespace {

QString iniPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/Tarvelin.ini");
}

// The value as written, without parsing it into a colour; null when there is no file.
QString storedColor()
{
    if (!QFile::exists(iniPath()))
        return QString();
    return QSettings(iniPath(), QSettings::IniFormat).value(QStringLiteral("Color")).toString();
}

void storeColor(const QString &value)
{
    QSettings settings(iniPath(), QSettings::IniFormat);
    settings.setValue(QStringLiteral("Color"), value);
}

QGroupBox *groupBox(QtSettings &dialog)
{
    return dialog.findChild<QGroupBox *>(QString(), Qt::FindDirectChildrenOnly);
}

QWidget *groupCell(QtSettings &dialog, int row, int column)
{
    auto *grid = qobject_cast<QGridLayout *>(groupBox(dialog)->layout());
    QLayoutItem *item = grid ? grid->itemAtPosition(row, column) : nullptr;
    return item ? item->widget() : nullptr;
}

QDialogButtonBox *dialogButtonBox(QtSettings &dialog)
{
    return dialog.findChild<QDialogButtonBox *>();
}

QPushButton *aboutButton(QtSettings &dialog)
{
    const auto buttons = dialogButtonBox(dialog)->buttons();
    for (QAbstractButton *button : buttons)
        if (dialogButtonBox(dialog)->buttonRole(button) == QDialogButtonBox::NoRole)
            return qobject_cast<QPushButton *>(button);
    return nullptr;
}

// Presses the swatch button and lets `choose` answer the colour dialog.
void pressColorButton(QtSettings &dialog, std::function<void(QColorDialog *)> choose)
{
    auto *button = dialog.findChild<QtPushButtonColor *>();
    QVERIFY(button);
    onNextModal<QColorDialog>(choose);
    QTest::mousePress(button, Qt::LeftButton);
    QTest::mouseRelease(button, Qt::LeftButton);
}

QImage iconImage(const QIcon &icon)
{
    return icon.pixmap(16, 16).toImage();
}

void checkCell(QGridLayout *grid, QWidget *widget, int row, int column, int columnSpan)
{
    const int index = grid->indexOf(widget);
    QVERIFY(index >= 0);
    int r = -1, c = -1, rowSpan = 0, span = 0;
    grid->getItemPosition(index, &r, &c, &rowSpan, &span);
    QCOMPARE(QList<int>({r, c, rowSpan, span}), QList<int>({row, column, 1, columnSpan}));
}

} // namespace

class TestQtSettings : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void window();
    void widgetTree();
    void texts();
    void buttons();
    void buttonStartsFromPreviewColor_data();
    void buttonStartsFromPreviewColor();
    void acceptedColorReachesPreviewAtOnce();
    void colorIsStoredOnDestruction_data();
    void colorIsStoredOnDestruction();
    void aboutOpensFreshDialogEachTime();
};

void TestQtSettings::init()
{
    QFile::remove(iniPath());
}

void TestQtSettings::cleanup()
{
    cancelModalDrivers();
    QFile::remove(iniPath());
}

void TestQtSettings::window()
{
    QtSettings dialog;
    QCOMPARE(dialog.windowFlags(), Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Settings"));
    QVERIFY(dialog.isHidden());
    // The user may resize it.
    QCOMPARE(dialog.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
}

void TestQtSettings::widgetTree()
{
    QtSettings dialog;
    auto *grid = qobject_cast<QGridLayout *>(dialog.layout());
    QVERIFY(grid);
    QCOMPARE(grid->columnCount(), 1);
    QGroupBox *group = groupBox(dialog);
    QVERIFY(group);
    checkCell(grid, group, 0, 0, 1);
    QVERIFY(!grid->itemAtPosition(1, 0));
    auto *tune = qobject_cast<QLabel *>(grid->itemAtPosition(2, 0)->widget());
    QVERIFY(tune);
    QCOMPARE(tune->parentWidget(), &dialog);
    QCOMPARE(grid->itemAtPosition(2, 0)->alignment(), Qt::AlignCenter);
    checkCell(grid, dialogButtonBox(dialog), 3, 0, 1);
    QCOMPARE(grid->itemAtPosition(0, 0)->alignment(), Qt::Alignment());
    QCOMPARE(grid->itemAtPosition(3, 0)->alignment(), Qt::Alignment());

    auto *groupGrid = qobject_cast<QGridLayout *>(group->layout());
    QVERIFY(groupGrid);
    QCOMPARE(groupGrid->columnCount(), 2);
    QCOMPARE(groupGrid->rowCount(), 4);
    QVERIFY(qobject_cast<QLabel *>(groupCell(dialog, 0, 0)));
    QVERIFY(qobject_cast<QLabel *>(groupCell(dialog, 1, 0)));
    QVERIFY(qobject_cast<QtSnake *>(groupCell(dialog, 2, 0)));
    QVERIFY(qobject_cast<QLabel *>(groupCell(dialog, 3, 0)));
    QVERIFY(qobject_cast<QtPushButtonColor *>(groupCell(dialog, 3, 1)));
    const int spans[] = {2, 2, 2, 1};
    for (int row = 0; row < 4; ++row) {
        QWidget *widget = groupCell(dialog, row, 0);
        checkCell(groupGrid, widget, row, 0, spans[row]);
        QCOMPARE(widget->parentWidget(), group);
        QCOMPARE(groupGrid->itemAt(groupGrid->indexOf(widget))->alignment(), Qt::Alignment());
    }
    checkCell(groupGrid, groupCell(dialog, 3, 1), 3, 1, 1);
    QCOMPARE(groupCell(dialog, 3, 1)->parentWidget(), group);
    QCOMPARE(dialog.findChildren<QtSnake *>().size(), 1);
}

void TestQtSettings::texts()
{
    QtSettings dialog;
    // The program never names itself, so the title follows the executable's file name.
    const QString executable = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    QCOMPARE(groupBox(dialog)->title(), QLatin1Char(' ') + executable + QLatin1Char(' '));
    QCOMPARE(static_cast<QLabel *>(groupCell(dialog, 0, 0))->text(),
             QtSettings::dateLine(QtSettings::buildDate(), QDate::currentDate()));
    QCOMPARE(static_cast<QLabel *>(groupCell(dialog, 1, 0))->text(), QtSettings::systemLine());
    QCOMPARE(static_cast<QLabel *>(groupCell(dialog, 3, 0))->text(), QStringLiteral("Color filter:"));

    auto *grid = qobject_cast<QGridLayout *>(dialog.layout());
    auto *tune = qobject_cast<QLabel *>(grid->itemAtPosition(2, 0)->widget());
    const QString linkText = QString(QChar(0x2669)) + QStringLiteral(" ") + QChar(0x266A)
        + QStringLiteral(" Recommended tune ") + QChar(0x266B) + QStringLiteral(" ") + QChar(0x266C);
    const QRegularExpressionMatch anchor =
        QRegularExpression(QStringLiteral("^<a href=\"(https://[^\"]+)\">(.+)</a>$")).match(tune->text());
    QVERIFY2(anchor.hasMatch(), qPrintable(tune->text()));
    QVERIFY(QUrl(anchor.captured(1), QUrl::StrictMode).isValid());
    QCOMPARE(anchor.captured(2), linkText);
    QCOMPARE(tune->textFormat(), Qt::RichText);
    QCOMPARE(tune->textInteractionFlags(), Qt::TextBrowserInteraction);
    QVERIFY(tune->openExternalLinks());
}

void TestQtSettings::buttons()
{
    QtSettings dialog;
    QDialogButtonBox *box = dialogButtonBox(dialog);
    QCOMPARE(box->parentWidget(), &dialog);
    QCOMPARE(box->orientation(), Qt::Horizontal);
    QCOMPARE(box->buttons().size(), 2);
    QCOMPARE(box->standardButtons(), QDialogButtonBox::Ok);
    QPushButton *ok = box->button(QDialogButtonBox::Ok);
    QPushButton *about = aboutButton(dialog);
    QVERIFY(about);
    QCOMPARE(about->text(), QStringLiteral("About..."));
    QVERIFY(box->layout()->indexOf(ok) < box->layout()->indexOf(about));

    QStyle *style = QApplication::style();
    QCOMPARE(iconImage(ok->icon()), iconImage(style->standardIcon(QStyle::SP_DialogOkButton)));
    QCOMPARE(iconImage(about->icon()), iconImage(style->standardIcon(QStyle::SP_DialogHelpButton)));
}

void TestQtSettings::buttonStartsFromPreviewColor_data()
{
    QTest::addColumn<QString>("fileColor");
    QTest::addColumn<QColor>("color");
    QTest::newRow("no settings file") << QString() << QColor(Qt::cyan);
    QTest::newRow("hexadecimal") << QStringLiteral("#336699") << QColor(0x33, 0x66, 0x99);
    QTest::newRow("colour name") << QStringLiteral("red") << QColor(Qt::red);
}

void TestQtSettings::buttonStartsFromPreviewColor()
{
    QFETCH(QString, fileColor);
    QFETCH(QColor, color);
    if (!fileColor.isNull())
        storeColor(fileColor);
    QtSettings dialog;
    auto *preview = dialog.findChild<QtSnake *>();
    QCOMPARE(preview->color(), color);

    QColor offered;
    pressColorButton(dialog, [&](QColorDialog *colorDialog) {
        offered = colorDialog->currentColor();
        colorDialog->setCurrentColor(Qt::yellow);
        colorDialog->reject();
    });
    QCOMPARE(offered, color);
    // Cancelling leaves the preview as it was.
    QCOMPARE(preview->color(), color);
}

void TestQtSettings::acceptedColorReachesPreviewAtOnce()
{
    auto dialog = std::make_unique<QtSettings>();
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    auto *preview = dialog->findChild<QtSnake *>();
    const ChannelPeaks cyan = channelPeaks(preview->grabFramebuffer());
    QCOMPARE(cyan.red, 0);
    QVERIFY(cyan.green > 0);

    pressColorButton(*dialog, [](QColorDialog *colorDialog) {
        colorDialog->setCurrentColor(Qt::red);
        colorDialog->accept();
    });
    QCOMPARE(preview->color(), QColor(Qt::red));
    // Grabbing renders a fresh frame: the next frame already carries the new filter.
    const ChannelPeaks red = channelPeaks(preview->grabFramebuffer());
    QVERIFY(red.red > 0);
    QCOMPARE(red.green, 0);
    QCOMPARE(red.blue, 0);
    QVERIFY2(!QFile::exists(iniPath()), "the colour was written before the dialog went away");

    dialog.reset();
    QCOMPARE(storedColor(), QStringLiteral("#ff0000"));
}

void TestQtSettings::colorIsStoredOnDestruction_data()
{
    QTest::addColumn<QString>("fileColor");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("byEscape");
    QTest::addColumn<QString>("stored");
    QTest::newRow("untouched, OK, no file") << QString() << QString() << false << "#00ffff";
    // A file whose colour is kept is left as it is, spelling and all.
    QTest::newRow("untouched, Escape, colour name") << "red" << QString() << true << "red";
    QTest::newRow("accepted, OK") << QString() << "accept" << false << "#123456";
    QTest::newRow("accepted, Escape") << "#abcdef" << "accept" << true << "#123456";
    QTest::newRow("cancelled, OK") << "#336699" << "cancel" << false << "#336699";
}

void TestQtSettings::colorIsStoredOnDestruction()
{
    QFETCH(QString, fileColor);
    QFETCH(QString, answer);
    QFETCH(bool, byEscape);
    QFETCH(QString, stored);
    if (!fileColor.isNull())
        storeColor(fileColor);

    auto dialog = std::make_unique<QtSettings>();
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    if (!answer.isNull()) {
        pressColorButton(*dialog, [answer](QColorDialog *colorDialog) {
            colorDialog->setCurrentColor(QColor(0x12, 0x34, 0x56));
            if (answer == QLatin1String("accept"))
                colorDialog->accept();
            else
                colorDialog->reject();
        });
    }

    if (byEscape)
        QTest::keyClick(dialog.get(), Qt::Key_Escape);
    else
        QTest::mouseClick(dialogButtonBox(*dialog)->button(QDialogButtonBox::Ok), Qt::LeftButton);
    QVERIFY(dialog->isHidden());
    QCOMPARE(storedColor(), fileColor);

    dialog.reset();
    QCOMPARE(storedColor(), stored);
}

void TestQtSettings::aboutOpensFreshDialogEachTime()
{
    QtSettings dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    QPointer<QtAbout> previous;
    for (int opening = 0; opening < 2; ++opening) {
        bool sawDialog = false;
        bool previousGone = false;
        int aboutDialogs = 0;
        QWidget *parent = nullptr;
        onNextModal<QtAbout>([&](QtAbout *about) {
            sawDialog = true;
            previousGone = previous.isNull();
            aboutDialogs = dialog.findChildren<QtAbout *>().size();
            parent = about->parentWidget();
            previous = about;
            QTest::keyClick(about, Qt::Key_Escape);
        });
        QTest::mouseClick(aboutButton(dialog), Qt::LeftButton);
        QVERIFY(sawDialog);
        QVERIFY2(previousGone, "the earlier about dialog still existed");
        QCOMPARE(aboutDialogs, 1);
        QCOMPARE(parent, &dialog);
        QVERIFY2(previous.isNull(), "the about dialog outlives its click");
        QVERIFY(dialog.isVisible());
    }
}

QTEST_MAIN(TestQtSettings)
#include "tst_qtsettings.moc"
