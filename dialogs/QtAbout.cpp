/*
 * Builds the About dialog in one pass, in the constructor: a titled group of centred labels and
 * web links above a single OK button. Two local helpers make the labels, the link helper on top of
 * the plain one. Parents own their child widgets, so the destructor has nothing to free.
 */
#include "QtAbout.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

namespace {

QLabel *centredLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// The visible text is escaped, so a "<" or "&" in it shows as typed; the address enters the href
// as it stands and must already be fit for an attribute.
QLabel *linkLabel(const QString &address, const QString &text, QWidget *parent)
{
    QLabel *label = centredLabel(
        QStringLiteral("<a href=\"%1\">%2</a>").arg(address, text.toHtmlEscaped()), parent);
    label->setTextFormat(Qt::RichText);
    label->setTextInteractionFlags(Qt::TextBrowserInteraction);
    // Without this a click would only emit linkActivated, which nothing here listens to.
    label->setOpenExternalLinks(true);
    return label;
}

} // namespace

QtAbout::QtAbout(QWidget *parent)
    : QDialog(parent, Qt::WindowTitleHint | Qt::WindowSystemMenuHint)
{
    setWindowTitle(tr("About"));

    auto *group = new QGroupBox(
        QLatin1Char(' ') + QCoreApplication::applicationName() + QLatin1Char(' '), this);

    QLabel *credit = centredLabel(QStringLiteral("Written by the Tarvelin developers"), group);
    QFont bold = credit->font();
    bold.setWeight(QFont::Bold);
    credit->setFont(bold);

    QLabel *thesis = linkLabel(QStringLiteral("https://tarvelin.example/thesis/"),
                               QStringLiteral("Ray-marching a snake in real time: the project notes"),
                               group);
    QLabel *shader = linkLabel(QStringLiteral("https://tarvelin.example/shader/"),
                               QStringLiteral("Based on snake shader"), group);

    auto *separator = new QFrame(group);
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);

    QLabel *quotation =
        centredLabel(tr("\"When you're a snake charmer, you're gonna get bit.\""), group);
    QFont italic = quotation->font();
    italic.setStyle(QFont::StyleItalic);
    quotation->setFont(italic);

    QLabel *attribution = centredLabel(QStringLiteral("(Anonymous)"), group);

    auto *groupGrid = new QGridLayout(group);
    // Added without a position, each widget takes the next row of the single column, so the order
    // of these calls is the order on screen.
    groupGrid->addWidget(credit);
    groupGrid->addWidget(thesis);
    groupGrid->addWidget(shader);
    groupGrid->addWidget(separator);
    groupGrid->addWidget(quotation);
    groupGrid->addWidget(attribution);

    auto *buttons = new QDialogButtonBox(Qt::Horizontal, this);
    buttons->addButton(QDialogButtonBox::Ok);
    QPushButton *ok = buttons->button(QDialogButtonBox::Ok);
    ok->setIcon(QApplication::style()->standardIcon(QStyle::SP_DialogOkButton));
    connect(ok, &QPushButton::clicked, this, &QWidget::close);

    auto *grid = new QGridLayout(this);
    grid->addWidget(group);
    grid->addWidget(buttons);

    // The size must be fitted to the layout first: before the dialog is shown, size() would
    // otherwise still be a default unrelated to the contents.
    adjustSize();
    setFixedSize(size());
}

QtAbout::~QtAbout() = default;
