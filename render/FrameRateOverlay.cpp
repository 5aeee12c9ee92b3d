/*
 * Shows a scaler's frame figures as text in a dark box at the lower left of a view. Each
 * secondOfFrames signal stores new text, fits and places the box, then repaints it. A resize of
 * the view places it again through the event filter, and placing and painting share shownText so
 * that box and text agree.
 */
#include "FrameRateOverlay.h"

#include "QvFrameScaler.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QtMath>

namespace {

// Room around the text, and between it and the view's corner, in pixels of the text's size.
constexpr double marginShare = 0.4;

// Readable on a small preview and not crowding a large screen.
int textPixels(const QSize &view)
{
    // A view 600 high gives 15; one 1080 high gives 27, capped to 22.
    return qBound(8, view.height() / 40, 22);
}

} // namespace

FrameRateOverlay::FrameRateOverlay(QWidget *view, QvFrameScaler *scaler)
    : QWidget(view)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    connect(scaler, &QvFrameScaler::secondOfFrames, this, &FrameRateOverlay::showFigures);
    view->installEventFilter(this);
    // Nothing to show until the first second of frames has passed.
    hide();
}

QString FrameRateOverlay::figuresText(double framesPerSecond, double load, double scale)
{
    // For example 39.96, 0.853 and 0.75 give "40.0 fps  load 85%  scale 0.75".
    return tr("%1 fps  load %2%  scale %3")
        .arg(framesPerSecond, 0, 'f', 1)
        .arg(qRound(load * 100.0))
        .arg(scale, 0, 'f', 2);
}

void FrameRateOverlay::showFigures(double framesPerSecond, double load, double scale)
{
    m_text = figuresText(framesPerSecond, load, scale);
    place();
    QWidget::show();
    update();
}

QString FrameRateOverlay::shownText() const
{
    QFont font = this->font();
    font.setPixelSize(textPixels(parentWidget()->size()));
    // Takes the outer gap and inner padding off both sides: 20-pixel text leaves the width less
    // 32.
    const int room = parentWidget()->width() - 2 * qCeil(font.pixelSize() * marginShare * 2);
    if (QFontMetrics(font).horizontalAdvance(m_text) <= room)
        return m_text;
    // Only the double spaces between figures break, so a translation must keep them.
    return QString(m_text).replace(QLatin1String("  "), QLatin1String("\n"));
}

void FrameRateOverlay::place()
{
    QFont font = this->font();
    font.setPixelSize(textPixels(parentWidget()->size()));
    // paintEvent reads its margin from this font's pixel size, which is -1 for a font set in
    // points.
    setFont(font);
    const int margin = qCeil(font.pixelSize() * marginShare);
    const QSize text = QFontMetrics(font).size(0, shownText());
    const QSize box = text + QSize(2 * margin, 2 * margin);
    setGeometry(margin, parentWidget()->height() - margin - box.height(), box.width(), box.height());
}

bool FrameRateOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize && !m_text.isEmpty())
        place();
    return QWidget::eventFilter(watched, event);
}

void FrameRateOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 160));
    painter.setPen(Qt::white);
    const int margin = qCeil(font().pixelSize() * marginShare);
    painter.drawText(rect().adjusted(margin, margin, -margin, -margin), Qt::AlignLeft | Qt::AlignTop, shownText());
}
