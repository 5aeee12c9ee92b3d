#include "QtPushButtonColor.h"

#include <QColorDialog>
#include <QKeyEvent>
#include <QPainter>

QtPushButtonColor::QtPushButtonColor(const QColor &color, QWidget *parent)
    : QPushButton(parent)
    , m_color(color)
{
    // On the release, as any button acts: opened on the press, the dialog would take the
    // release, the button would stay pressed, and the next Escape would only let it go.
    connect(this, &QAbstractButton::clicked, this, &QtPushButtonColor::chooseColor);
}

QtPushButtonColor::~QtPushButtonColor() = default;

int QtPushButtonColor::swatchMargin(int logicalDpi)
{
    // A twentieth of an inch keeps the bevel and focus frame visible at every resolution.
    return qRound(logicalDpi / 20.0) + 1;
}

void QtPushButtonColor::paintEvent(QPaintEvent *event)
{
    QPushButton::paintEvent(event);

    const int marginX = swatchMargin(logicalDpiX());
    const int marginY = swatchMargin(logicalDpiY());
    const QRect swatch(QPoint(marginX, marginY),
                       QPoint(width() - 1 - marginX, height() - 1 - marginY));
    QPainter painter(this);
    painter.fillRect(swatch, m_color);
}

void QtPushButtonColor::mousePressEvent(QMouseEvent *event)
{
    QPushButton::mousePressEvent(event);
    // Every mouse button picks a colour; the left one clicks the button.
    if (event->button() == Qt::RightButton || event->button() == Qt::MiddleButton) {
        m_otherButton = event->button();
        event->accept();
    }
}

void QtPushButtonColor::mouseReleaseEvent(QMouseEvent *event)
{
    QPushButton::mouseReleaseEvent(event);
    if (event->button() != m_otherButton || m_otherButton == Qt::NoButton)
        return;
    m_otherButton = Qt::NoButton;
    event->accept();
    // Like a click: let go outside the button, it picks nothing.
    if (hitButton(event->pos()))
        chooseColor();
}

void QtPushButtonColor::keyPressEvent(QKeyEvent *event)
{
    // The keys that press any button open the dialog too, on the press; the press does not
    // reach the button, so the button is never left pressed, and its release clicks nothing.
    const int key = event->key();
    const bool pressesButton = key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter;
    if (!pressesButton || event->modifiers() & ~Qt::KeypadModifier) {
        QPushButton::keyPressEvent(event);
        return;
    }
    event->accept();
    if (!event->isAutoRepeat())
        chooseColor();
}

void QtPushButtonColor::chooseColor()
{
    QColorDialog dialog(m_color, this);
    dialog.adjustSize();
    if (dialog.exec() != QDialog::Accepted)
        return;
    m_color = dialog.currentColor();
    // Nothing else repaints the button until the pointer next passes over it.
    update();
    emit colorChanged(m_color);
}
