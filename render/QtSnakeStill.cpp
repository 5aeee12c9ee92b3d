#include "QtSnakeStill.h"

#include "QvFrameScaler.h"
#include "SceneSupport.h"

#include <QFontMetrics>
#include <QPainter>
#include <QShowEvent>
#include <QTimerEvent>
#include <QtMath>

#include <cmath>

namespace {

// Periods in seconds of the wandering: long enough that a glance sees a still picture,
// and sharing no small multiple, so that the path does not soon come back on itself.
constexpr double zoomPeriod = 97.0;
constexpr double acrossPeriod = 61.0;
constexpr double downPeriod = 43.0;
// The notice moves to the next corner this often, so that it does not burn in either.
constexpr double noticeCornerSeconds = 60.0;

double wave(double seconds, double period)
{
    return std::sin(2.0 * M_PI * seconds / period);
}

} // namespace

QtSnakeStill::QtSnakeStill(QWidget *parent)
    : QtSnakeStill(SceneSupport::here().notice(), parent)
{
}

QtSnakeStill::QtSnakeStill(const QString &notice, QWidget *parent)
    : QWidget(parent)
    , m_color(Qt::cyan)
    , m_picture(picture())
    , m_notice(notice)
{
    m_elapsed.start();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Every pixel is painted in every frame.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_color = m_settings.read();
    m_filtered = filtered(m_picture, m_color);
}

QtSnakeStill::~QtSnakeStill() = default;

QImage QtSnakeStill::picture()
{
    // The bundle lives in a static library, whose registration nothing else would keep.
    static const bool registered = [] {
        Q_INIT_RESOURCE(still);
        return true;
    }();
    Q_UNUSED(registered)
    return QImage(QStringLiteral(":/still/scene.png")).convertToFormat(QImage::Format_RGB32);
}

QImage QtSnakeStill::filtered(const QImage &picture, const QColor &filter)
{
    QImage result = picture.convertToFormat(QImage::Format_RGB32);
    // An invalid colour reads as black, as it does in the shader.
    const int red = filter.red();
    const int green = filter.green();
    const int blue = filter.blue();
    for (int y = 0; y < result.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(result.scanLine(y));
        for (int x = 0; x < result.width(); ++x) {
            const QRgb pixel = line[x];
            line[x] = qRgb((qRed(pixel) * red + 127) / 255, (qGreen(pixel) * green + 127) / 255,
                           (qBlue(pixel) * blue + 127) / 255);
        }
    }
    return result;
}

QRectF QtSnakeStill::shownPart(const QSize &picture, const QSizeF &view, double seconds)
{
    if (picture.isEmpty() || view.isEmpty())
        return QRectF(QPointF(0.0, 0.0), QSizeF(picture));
    // The view's shape, as large as the picture holds it.
    const double aspect = view.width() / view.height();
    QSizeF cut(picture.width(), picture.width() / aspect);
    if (cut.height() > picture.height())
        cut = QSizeF(picture.height() * aspect, picture.height());
    // Between 2 and 16 percent larger than that, leaving room to wander in.
    cut /= 1.09 + 0.07 * wave(seconds, zoomPeriod);
    const double across = 0.5 + 0.5 * wave(seconds, acrossPeriod);
    const double down = 0.5 + 0.5 * wave(seconds, downPeriod);
    return QRectF((picture.width() - cut.width()) * across, (picture.height() - cut.height()) * down,
                  cut.width(), cut.height());
}

QColor QtSnakeStill::color() const
{
    return m_color;
}

void QtSnakeStill::setColor(const QColor &color)
{
    m_color = color;
    m_filtered = filtered(m_picture, m_color);
    update();
}

bool QtSnakeStill::saveSettings()
{
    return m_settings.store(m_color);
}

QStringList QtSnakeStill::settingsPlaces() const
{
    return m_settings.places();
}

void QtSnakeStill::setNotice(const QString &notice)
{
    m_notice = notice;
    update();
}

QImage QtSnakeStill::grabShownFrame()
{
    const QImage shown = grab().toImage();
    qCDebug(lcFrames, "copied the still picture as shown at %.1f s: %dx%d", m_elapsed.elapsed() / 1000.0,
            shown.width(), shown.height());
    return shown;
}

qreal QtSnakeStill::windowPixelRatio() const
{
    return devicePixelRatioF();
}

void QtSnakeStill::setDrawing(bool drawing)
{
    if (drawing == m_drawing)
        return;
    m_drawing = drawing;
    if (!drawing) {
        m_repaintTimer.stop();
        return;
    }
    if (isVisible()) {
        startRepainting();
        update();
    }
}

void QtSnakeStill::setRepaintInterval(int milliseconds)
{
    const int interval = milliseconds * liveFramesPerStill;
    if (interval == m_repaintIntervalMs)
        return;
    m_repaintIntervalMs = interval;
    if (m_repaintTimer.isActive())
        startRepainting();
}

void QtSnakeStill::startRepainting()
{
    // Starting an active QBasicTimer restarts it: there is never a second one.
    m_repaintTimer.start(m_repaintIntervalMs, Qt::CoarseTimer, this);
}

QSize QtSnakeStill::minimumSizeHint() const
{
    // The same room as the live view takes.
    return QSize(logicalDpiX() * 3 / 2, logicalDpiY());
}

QSize QtSnakeStill::sizeHint() const
{
    return minimumSizeHint() * 2.0;
}

void QtSnakeStill::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_drawing)
        startRepainting();
}

void QtSnakeStill::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_repaintTimer.timerId())
        update();
    else
        QWidget::timerEvent(event);
}

void QtSnakeStill::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    const double seconds = m_elapsed.elapsed() / 1000.0;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(rect()), m_filtered, shownPart(m_filtered.size(), size(), seconds));
    drawNotice(painter, seconds);
}

void QtSnakeStill::drawNotice(QPainter &painter, double seconds)
{
    if (m_notice.isEmpty())
        return;
    QFont small = font();
    const int pixels = qBound(9, height() / 48, 14);
    small.setPixelSize(pixels);
    painter.setFont(small);
    const QFontMetrics metrics(small);
    const int margin = pixels / 2;
    const int padding = qMax(2, pixels / 4);
    const QStringList lines = shownNoticeLines(m_notice, metrics, width() - 2 * (margin + padding));
    int widest = 0;
    for (const QString &line : lines)
        widest = qMax(widest, metrics.horizontalAdvance(line));
    const QSize box(widest + 2 * padding, int(lines.size()) * metrics.lineSpacing() + 2 * padding);

    // Bottom left first, then round the corners clockwise.
    const QRect inside = rect().adjusted(margin, margin, -margin, -margin);
    QRect place(QPoint(), box);
    switch (int(seconds / noticeCornerSeconds) % 4) {
    case 0:
        place.moveBottomLeft(inside.bottomLeft());
        break;
    case 1:
        place.moveTopLeft(inside.topLeft());
        break;
    case 2:
        place.moveTopRight(inside.topRight());
        break;
    default:
        place.moveBottomRight(inside.bottomRight());
        break;
    }
    painter.fillRect(place, QColor(0, 0, 0, 160));
    painter.setPen(QColor(208, 208, 208));
    painter.drawText(place.adjusted(padding, padding, -padding, -padding), Qt::AlignLeft | Qt::AlignVCenter,
                     lines.join(QLatin1Char('\n')));
}

namespace {

// The notice without its first part in brackets, brackets within it included.
QString withoutBrackets(const QString &notice)
{
    const int open = notice.indexOf(QLatin1String(" ("));
    if (open < 0)
        return notice;
    int depth = 0;
    for (int i = open + 1; i < notice.size(); ++i) {
        if (notice.at(i) == QLatin1Char('('))
            ++depth;
        else if (notice.at(i) == QLatin1Char(')') && --depth == 0)
            return notice.left(open) + notice.mid(i + 1);
    }
    return notice;
}

} // namespace

QStringList QtSnakeStill::shownNoticeLines(const QString &notice, const QFontMetrics &metrics, int room)
{
    const QStringList lines = noticeLines(notice, metrics, room);
    if (lines.size() <= fullNoticeLines)
        return lines;
    return noticeLines(withoutBrackets(notice), metrics, room);
}

QStringList QtSnakeStill::noticeLines(const QString &notice, const QFontMetrics &metrics, int room)
{
    QStringList lines;
    QString line;
    const auto fits = [&](const QString &text) { return metrics.horizontalAdvance(text) <= room; };
    for (QString word : notice.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString longer = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
        if (fits(longer)) {
            line = longer;
            continue;
        }
        if (!line.isEmpty())
            lines << line;
        // A word wider than the room alone goes on in pieces, one at least a character long.
        while (!fits(word) && word.size() > 1) {
            int length = word.size() - 1;
            while (length > 1 && !fits(word.left(length)))
                --length;
            lines << word.left(length);
            word = word.mid(length);
        }
        line = word;
    }
    if (!line.isEmpty())
        lines << line;
    return lines;
}
