/*
 * Shows the settings dialog and sees that the chosen colour is stored once. The preview holds the
 * colour: the swatch starts from it, each accepted choice goes back to it, and saving is asked of
 * it. keepSettings() is the path that reports a failure; the destructor saves silently, and only
 * if keepSettings() was never called, which m_kept records. The static functions turn the compile
 * date and the system's description into the two lines at the top.
 */
#include "QtSettings.h"

#include "QtAbout.h"
#include "QtPushButtonColor.h"
#include "SceneView.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QStyle>
#include <QSysInfo>
#include <QThread>

namespace {

const char *const tuneAddress = "https://tarvelin.example/tune/";

QString tuneLink()
{
    // The notes are given as code points, which keeps the source plain ASCII. Chaining arg() is
    // fine here because no inserted character is a percent sign that a later call could take for a
    // marker.
    const QString text = QStringLiteral("%1 %2 Recommended tune %3 %4")
                             .arg(QChar(0x2669))
                             .arg(QChar(0x266A))
                             .arg(QChar(0x266B))
                             .arg(QChar(0x266C));
    return QStringLiteral("<a href=\"%1\">%2</a>").arg(QLatin1String(tuneAddress), text);
}

} // namespace

QtSettings::QtSettings(QWidget *parent)
    : QDialog(parent, Qt::WindowTitleHint | Qt::WindowSystemMenuHint)
{
    setWindowTitle(tr("Settings"));

    auto *group = new QGroupBox(
        QLatin1Char(' ') + QCoreApplication::applicationName() + QLatin1Char(' '), this);

    auto *dateLabel = new QLabel(group);
    dateLabel->setText(dateLine(buildDate(), QDate::currentDate()));
    auto *systemLabel = new QLabel(systemLine(), group);

    // Must come before the swatch and the layout below, which both use the preview.
    m_snake = SceneView::forThisSystem(this);

    auto *colorLabel = new QLabel(QStringLiteral("Color filter:"), this);
    // The swatch starts from the colour the preview has just read from the settings file.
    auto *colorButton = new QtPushButtonColor(m_snake->color(), this);
    // This changes the preview only; the settings file is written later, by keepSettings() or the
    // destructor.
    connect(colorButton, &QtPushButtonColor::colorChanged, this,
            [this](const QColor &color) { m_snake->setColor(color); });

    // Adding a widget to a layout moves it to the layout's own widget, so the colour label and
    // button, created on the dialog, end up inside the group.
    auto *groupGrid = new QGridLayout(group);
    groupGrid->addWidget(dateLabel, 0, 0, 1, 2);
    groupGrid->addWidget(systemLabel, 1, 0, 1, 2);
    groupGrid->addWidget(m_snake->widget(), 2, 0, 1, 2);
    groupGrid->addWidget(colorLabel, 3, 0);
    groupGrid->addWidget(colorButton, 3, 1);

    auto *tune = new QLabel(group);
    tune->setText(tuneLink());
    tune->setTextFormat(Qt::RichText);
    tune->setTextInteractionFlags(Qt::TextBrowserInteraction);
    tune->setOpenExternalLinks(true);

    auto *buttons = new QDialogButtonBox(Qt::Horizontal, this);
    buttons->addButton(QDialogButtonBox::Ok);
    QPushButton *ok = buttons->button(QDialogButtonBox::Ok);
    ok->setIcon(QApplication::style()->standardIcon(QStyle::SP_DialogOkButton));
    // Closing rejects the dialog; the colour is kept either way, so there is nothing to accept.
    connect(ok, &QPushButton::clicked, this, &QWidget::close);

    auto *about = new QPushButton(tr("About..."), buttons);
    about->setIcon(QApplication::style()->standardIcon(QStyle::SP_DialogHelpButton));
    // The About dialog lives on the stack: exec() blocks until it is closed, and it is destroyed
    // on return.
    connect(about, &QPushButton::clicked, this, [this] {
        QtAbout dialog(this);
        dialog.exec();
    });
    // A click in this role makes the box emit rejected(), which is connected to nothing here, so
    // opening About leaves the settings open.
    buttons->addButton(about, QDialogButtonBox::NoRole);

    auto *grid = new QGridLayout(this);
    grid->addWidget(group);
    // The explicit row 2 also moves the layout's next free position, so the buttons land below the
    // link, which the grid takes over from the group.
    grid->addWidget(tune, 2, 0, Qt::AlignCenter);
    grid->addWidget(buttons);
}

// The body runs before the base classes delete the child widgets, so the preview can still be
// asked to save.
QtSettings::~QtSettings()
{
    if (!m_kept)
        m_snake->saveSettings();
}

bool QtSettings::keepSettings(Audience audience)
{
    // Set before the attempt, so that after a failure the destructor does not try again without a
    // word.
    m_kept = true;
    if (m_snake->saveSettings())
        return true;
    QStringList places = m_snake->settingsPlaces();
    for (QString &place : places)
        place = QDir::toNativeSeparators(place);
    // Both paths go into one arg() call, so a "%1" inside a path is not replaced in turn. value(0)
    // gives an empty string for an empty list, where at(0) would be out of range.
    const QString tried = places.size() > 1
        ? QStringLiteral("neither %1 nor %2 could be written").arg(places.at(0), places.at(1))
        : QStringLiteral("%1 could not be written, and there is no settings folder of your own (no home folder)")
              .arg(places.value(0));
    qCritical("%s: the color filter you chose was not kept: %s",
              qPrintable(QCoreApplication::applicationName()), qPrintable(tried));
    if (audience == Audience::User)
        QMessageBox::warning(nullptr, QCoreApplication::applicationName(), unkeptMessage());
    return false;
}

QString QtSettings::unkeptMessage() const
{
    QStringList places = m_snake->settingsPlaces();
    for (QString &place : places)
        place = QDir::toNativeSeparators(place);
    // A single place means there is no home folder to hold a second one, so the text explains that
    // instead of listing files.
    if (places.size() == 1) {
        return tr("The color filter you chose was not kept: this file could not be written, and there is no "
                  "settings folder of your own (no home folder).")
            + QLatin1String("\n\n") + places.constFirst() + QLatin1String("\n\n")
            + tr("Make it writable, or free some disk space, and choose the color again.");
    }
    return tr("The color filter you chose was not kept: none of these files could be written.") + QLatin1String("\n\n")
        + places.join(QLatin1Char('\n')) + QLatin1String("\n\n")
        + tr("Make one of them writable, or free some disk space, and choose the color again.");
}

// __DATE__ is fixed when this source file is compiled, so relinking alone does not change the
// date.
QDate QtSettings::buildDate()
{
    return buildDate(QString::fromLatin1(__DATE__));
}

// The month names are a fixed English table because __DATE__ does not follow the locale. "Nov  4
// 2020" splits into "Nov", "", "4" and "2020"; without the empty field it gives 11, 4 and 2020. An
// unknown month or a missing field becomes 0, which makes the date invalid and therefore null.
QDate QtSettings::buildDate(const QString &compileDate)
{
    const QHash<QString, int> months = {
        {QStringLiteral("Jan"), 1}, {QStringLiteral("Feb"), 2},  {QStringLiteral("Mar"), 3},
        {QStringLiteral("Apr"), 4}, {QStringLiteral("May"), 5},  {QStringLiteral("Jun"), 6},
        {QStringLiteral("Jul"), 7}, {QStringLiteral("Aug"), 8},  {QStringLiteral("Sep"), 9},
        {QStringLiteral("Oct"), 10}, {QStringLiteral("Nov"), 11}, {QStringLiteral("Dec"), 12},
    };
    // A one-digit day is padded with a second space, which leaves an empty field.
    QStringList fields = compileDate.split(QLatin1Char(' '), Qt::KeepEmptyParts);
    fields.removeAll(QString());
    const int month = months.value(fields.value(0), 0);
    const int day = fields.value(1).toInt();
    const int year = fields.value(2).toInt();
    return QDate(year, month, day);
}

QString QtSettings::dateLine(const QDate &built, const QDate &today)
{
    if (built.isNull())
        return tr("Build date unknown");
    const QString date = QLocale().toString(built, QStringLiteral("dddd, d MMMM yyyy"));
    // Julian day numbers count calendar days across months and years: 31 December to 1 January is
    // 1, so "yesterday", and 4 to 6 November is 2, so "2 days ago". The null date is turned away
    // above, as it has no meaningful day number.
    const qint64 days = today.toJulianDay() - built.toJulianDay();
    if (days == 0)
        return tr("Built today, %1").arg(date);
    if (days == 1)
        return tr("Built yesterday, %1").arg(date);
    // A clock set back before the build would otherwise read as a negative age.
    if (days < 0)
        return tr("Built on %1").arg(date);
    return tr("Built on %1, %2 days ago").arg(date).arg(days);
}

QString QtSettings::systemLine()
{
    // idealThreadCount() is what the system can run at once, or 1 if that cannot be detected. The
    // leading space separates this part from the product name, so translations need it too.
    const QString threads = tr(" using %1 threads.").arg(QThread::idealThreadCount());
    return tr("Running on ") + QSysInfo::prettyProductName() + threads;
}
