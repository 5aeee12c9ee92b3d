// The settings dialog: its window and what it shows in which order, the colour's way from
// the swatch button to the live preview and, on destruction only, to the settings file.
// Run a second time without OpenGL for the toolkit, where the preview is the still picture.
#include "BoundedWait.h"
#include "ChannelPeaks.h"
#include "IconImage.h"
#include "ModalDriver.h"
#include "ProgramFiles.h"
#include "QtAbout.h"
#include "QtPushButtonColor.h"
#include "QtSettings.h"
#include "ReadingOrder.h"
#include "SceneSupport.h"
#include "SceneView.h"

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QStyle>
#include <QWindow>
#include <QtTest>

#include <memory>

namespace {

// The value as written, without parsing it into a colour; null when there is no file.
QString storedColor()
{
    if (!QFile::exists(settingsFile()))
        return QString();
    return QSettings(settingsFile(), QSettings::IniFormat).value(QStringLiteral("Color")).toString();
}

void storeColor(const QString &value)
{
    QSettings settings(settingsFile(), QSettings::IniFormat);
    settings.setValue(QStringLiteral("Color"), value);
}

// The preview, whichever kind this system shows.
SceneView *previewOf(QtSettings &dialog)
{
    const QList<QWidget *> widgets = dialog.findChildren<QWidget *>();
    for (QWidget *widget : widgets) {
        if (auto *view = dynamic_cast<SceneView *>(widget))
            return view;
    }
    return nullptr;
}

// What the preview shows above its bottom third, where a still picture says in its first
// minute why it stands in for the scene, in grey letters that no colour filter touches.
QImage previewPicture(SceneView *preview)
{
    const QImage shown = preview->grabShownFrame();
    return shown.copy(0, 0, shown.width(), shown.height() * 2 / 3);
}

QGroupBox *groupBox(QtSettings &dialog)
{
    return dialog.findChild<QGroupBox *>(QString(), Qt::FindDirectChildrenOnly);
}

// What the user reads, top to bottom and left to right.
enum Seen { DateLine, SystemLine, Preview, ColorLabel, ColorButton, TuneLink, OkButton, AboutButton };

void showDialog(QtSettings &dialog)
{
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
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

} // namespace

class TestQtSettings : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void window();
    void readsTopToBottom();
    void frameHoldsTheSettings();
    void previewTakesTheRoomGained();
    void texts();
    void buttons();
    void buttonStartsFromPreviewColor_data();
    void buttonStartsFromPreviewColor();
    void acceptedColorReachesPreviewAtOnce();
    void colorIsStoredOnDestruction_data();
    void colorIsStoredOnDestruction();
    void firstEscapeAfterAMousePickCloses();
    void aboutOpensFreshDialogEachTime();
};

void TestQtSettings::init()
{
    QFile::remove(settingsFile());
}

void TestQtSettings::cleanup()
{
    cancelModalDrivers();
    QFile::remove(settingsFile());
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

void TestQtSettings::readsTopToBottom()
{
    QtSettings dialog;
    showDialog(dialog);
    const QString tune = QString(QChar(0x2669)) + QStringLiteral(" ") + QChar(0x266A)
        + QStringLiteral(" Recommended tune ") + QChar(0x266B) + QStringLiteral(" ") + QChar(0x266C);
    auto exactly = [](const QString &line) {
        return QRegularExpression::anchoredPattern(QRegularExpression::escape(line));
    };
    const QString mismatch = readingOrderMismatch(
        seenInReadingOrder(&dialog),
        {exactly(QStringLiteral("text: ") + QtSettings::dateLine(QtSettings::buildDate(), QDate::currentDate())),
         exactly(QStringLiteral("text: ") + QtSettings::systemLine()),
         exactly(SceneSupport::here().drawable() ? QStringLiteral("QtSnake") : QStringLiteral("QtSnakeStill")),
         exactly(QStringLiteral("text: Color filter:")),
         exactly(QStringLiteral("QtPushButtonColor")),
         exactly(QStringLiteral("link: ") + tune),
         exactly(QStringLiteral("button: OK")),
         exactly(QStringLiteral("button: About..."))});
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
}

void TestQtSettings::frameHoldsTheSettings()
{
    QtSettings dialog;
    showDialog(dialog);
    const QRect frame = rectIn(&dialog, groupBox(dialog));
    const QList<QWidget *> seen = readingOrder(&dialog);
    QCOMPARE(seen.size(), AboutButton + 1);
    for (int position = DateLine; position <= ColorButton; ++position)
        QVERIFY2(frame.contains(rectIn(&dialog, seen.at(position))), qPrintable(seenAs(seen.at(position))));
    for (int position = TuneLink; position <= AboutButton; ++position)
        QVERIFY2(!frame.intersects(rectIn(&dialog, seen.at(position))), qPrintable(seenAs(seen.at(position))));

    // The preview is as wide as the colour row beneath it, the tune centred under the frame.
    const QRect preview = rectIn(&dialog, seen.at(Preview));
    QCOMPARE(preview.left(), rectIn(&dialog, seen.at(ColorLabel)).left());
    QCOMPARE(preview.right(), rectIn(&dialog, seen.at(ColorButton)).right());
    const int tuneCentre = rectIn(&dialog, seen.at(TuneLink)).center().x();
    QVERIFY2(qAbs(tuneCentre - frame.center().x()) <= 1, qPrintable(QString::number(tuneCentre)));
}

void TestQtSettings::previewTakesTheRoomGained()
{
    QtSettings dialog;
    showDialog(dialog);
    QWidget *preview = previewOf(dialog)->widget();
    const QSize before = preview->size();
    const QSize frameBefore = groupBox(dialog)->size();

    const QSize gained(80, 60);
    dialog.resize(dialog.size() + gained);
    QTRY_COMPARE_WITH_TIMEOUT(groupBox(dialog)->size(), frameBefore + gained, scaledMs(bounds::programMs));
    QCOMPARE(preview->size(), before + gained);
}

void TestQtSettings::texts()
{
    QtSettings dialog;
    showDialog(dialog);
    // The program never names itself, so the title follows the executable's file name.
    const QString executable = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    QCOMPARE(groupBox(dialog)->title(), QLatin1Char(' ') + executable + QLatin1Char(' '));

    auto *tune = qobject_cast<QLabel *>(readingOrder(&dialog).value(TuneLink));
    QVERIFY(tune);
    const QRegularExpressionMatch anchor =
        QRegularExpression(QStringLiteral("^<a href=\"(https://[^\"]+)\">(.+)</a>$")).match(tune->text());
    QVERIFY2(anchor.hasMatch(), qPrintable(tune->text()));
    QVERIFY(QUrl(anchor.captured(1), QUrl::StrictMode).isValid());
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
    SceneView *preview = previewOf(dialog);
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
    SceneView *preview = previewOf(*dialog);
    const ChannelPeaks cyan = channelPeaks(previewPicture(preview));
    QCOMPARE(cyan.red, 0);
    QVERIFY(cyan.green > 0);

    pressColorButton(*dialog, [](QColorDialog *colorDialog) {
        colorDialog->setCurrentColor(Qt::red);
        colorDialog->accept();
    });
    QCOMPARE(preview->color(), QColor(Qt::red));
    // Grabbing renders a fresh frame: the next frame already carries the new filter.
    const ChannelPeaks red = channelPeaks(previewPicture(preview));
    QVERIFY(red.red > 0);
    QCOMPARE(red.green, 0);
    QCOMPARE(red.blue, 0);
    QVERIFY2(!QFile::exists(settingsFile()), "the colour was written before the dialog went away");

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

// Through the X server, as a user's mouse and keyboard: colours picked with the mouse leave no
// button pressed behind, so the first Escape closes the dialog. The hand lets go of the mouse
// button a moment after pressing it, when a colour dialog that opened on the press is up; and
// the clicks come while another window keeps the focus, as it does for a moment when a window
// manager, or a busy machine, gives the focus to the dialog later than the click.
void TestQtSettings::firstEscapeAfterAMousePickCloses()
{
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const auto xdotool = [&](const QStringList &arguments) {
        runWithin(QStringLiteral("xdotool"), arguments, environment);
    };
    const auto letGo = [&] {
        if (QGuiApplication::mouseButtons() == Qt::NoButton)
            return;
        xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
        QTRY_VERIFY_WITH_TIMEOUT(QGuiApplication::mouseButtons() == Qt::NoButton, scaledMs(bounds::programMs));
    };
    QtSettings dialog;
    showDialog(dialog);
    QWidget elsewhere;
    elsewhere.setGeometry(dialog.frameGeometry().right() + 20, dialog.y(), 80, 60);
    elsewhere.show();
    QVERIFY(QTest::qWaitForWindowExposed(&elsewhere));
    elsewhere.activateWindow();
    QTRY_VERIFY_WITH_TIMEOUT(elsewhere.isActiveWindow(), scaledMs(bounds::programMs));
    // A click on a window asks for the focus; this one is given it only when asked below.
    dialog.windowHandle()->setFlag(Qt::WindowDoesNotAcceptFocus);
    auto *button = dialog.findChild<QtPushButtonColor *>();
    SceneView *preview = previewOf(dialog);
    const QPoint centre = button->mapToGlobal(button->rect().center());

    for (const QColor &pick : {QColor(Qt::red), QColor(Qt::green), QColor(Qt::blue)}) {
        onNextModal<QColorDialog>([&](QColorDialog *colorDialog) {
            letGo();
            colorDialog->setCurrentColor(pick);
            colorDialog->accept();
        });
        xdotool({QStringLiteral("mousemove"), QString::number(centre.x()), QString::number(centre.y()),
                 QStringLiteral("mousedown"), QStringLiteral("1")});
        QTRY_VERIFY_WITH_TIMEOUT(button->isDown() || preview->color() == pick, scaledMs(bounds::programMs));
        letGo();
        QTRY_COMPARE_WITH_TIMEOUT(preview->color(), pick, scaledMs(bounds::programMs));
        QVERIFY2(!button->isDown(), qPrintable(QStringLiteral("the swatch stayed pressed after %1 was picked")
                                                   .arg(pick.name())));
    }

    dialog.windowHandle()->setFlag(Qt::WindowDoesNotAcceptFocus, false);
    dialog.activateWindow();
    QTRY_VERIFY_WITH_TIMEOUT(dialog.isActiveWindow(), scaledMs(bounds::programMs));
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    QTRY_VERIFY2_WITH_TIMEOUT(dialog.isHidden(), "the first Escape did not close the dialog", scaledMs(bounds::programMs));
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
