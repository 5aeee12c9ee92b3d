#pragma once

#include <QColor>
#include <QPushButton>

// A push button that shows a colour as a swatch and lets the user pick another
// in the standard colour dialog; each accepted choice is announced.
class QtPushButtonColor : public QPushButton
{
    Q_OBJECT

public:
    QtPushButtonColor(const QColor &color, QWidget *parent);
    ~QtPushButtonColor() override;

    // Space between the button's edge and the swatch, for one direction's logical DPI.
    static int swatchMargin(int logicalDpi);

signals:
    void colorChanged(const QColor &_cPushButton);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void chooseColor();

    QColor m_color;
    // The right or middle button pressed on the swatch, which a push button leaves alone.
    Qt::MouseButton m_otherButton = Qt::NoButton;
};
