#include "QtPushButtonColor.h"

#include <QColorDialog>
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
    QColorDialog dialog(m_color, this);
    dialog.adjustSize();
    if (dialog.exec() != QDialog::Accepted)
        return;
    m_color = dialog.currentColor();
    // Nothing else repaints the button until the pointer next passes over it.
    update();
    emit colorChanged(m_color);
}
