#include "QtPushButtonColor.h"

#include <QColorDialog>
#include <QKeyEvent>
#include <QPainter>

QtPushButtonColor::QtPushButtonColor(const QColor &color, QWidget *parent)
    : QPushButton(parent)
    , m_color(color)
{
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
    // Any mouse button opens the dialog, on the press rather than the click.
    chooseColor();
}

void QtPushButtonColor::keyPressEvent(QKeyEvent *event)
{
    // The keys that press any button open the dialog too, on the press as the mouse does;
    // the press does not reach the button, so its release clicks nothing afterwards.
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
