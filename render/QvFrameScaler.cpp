#include "QvFrameScaler.h"

#include <QElapsedTimer>
#include <QImage>
#include <QLoggingCategory>
#include <QMatrix4x4>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QOpenGLTextureBlitter>
#include <QRect>
#include <QtMath>

#include <algorithm>
#include <memory>

Q_LOGGING_CATEGORY(lcFrames, "tarvelin.frames", QtWarningMsg)

namespace {

// The mean without the highest and the lowest: one late frame (the first one builds the
// driver's code, the machine may be busy for a moment) leaves it alone, and frames that
// take turns being quick and slow average out, so the band the scale holds in can be narrow.
template<std::size_t count>
double trimmedMean(std::array<double, count> values)
{
    std::sort(values.begin(), values.end());
    double sum = 0.0;
    for (std::size_t i = 1; i + 1 < count; ++i)
        sum += values[i];
    return sum / double(count - 2);
}

} // namespace

QvFrameScaler::QvFrameScaler(QObject *parent)
    : QObject(parent)
    , m_processorClock(&ProcessorTimes::now)
{
    auto elapsed = std::make_shared<QElapsedTimer>();
    elapsed->start();
    m_clock = [elapsed]() { return double(elapsed->nsecsElapsed()) / 1e6; };
}

QvFrameScaler::~QvFrameScaler() = default;

void QvFrameScaler::setClock(Clock clock, ProcessorClock processorClock)
{
    m_clock = std::move(clock);
    m_processorClock = std::move(processorClock);
    m_frameStart = -1.0;
    m_reportStart = -1.0;
    m_stretchStartMs = -1.0;
    m_othersShare = -1.0;
}

double QvFrameScaler::scale() const
{
    return m_scale;
}

QSize QvFrameScaler::renderSize(const QSize &windowPixels) const
{
    if (m_scale >= 1.0)
        return windowPixels;
    return QSize(qMax(1, qRound(windowPixels.width() * m_scale)), qMax(1, qRound(windowPixels.height() * m_scale)));
}

QSize QvFrameScaler::startFrame(const QSize &windowPixels)
{
    m_windowPixels = windowPixels;
    m_frameStart = m_clock();
    return renderSize(windowPixels);
}

void QvFrameScaler::frameShown()
{
    // A window also shows frames that this view did not draw, e.g. when a button beside it
    // changes; those carry no cost of ours.
    if (m_frameStart < 0.0)
        return;
    const double now = m_clock();
    measureOthers(now);
    const double cost = now - m_frameStart;
    frameTook(cost);
    m_frameStart = -1.0;
    m_lastShown = now;
    m_costSinceReport += cost;
    reportOncePerSecond(now);
}

void QvFrameScaler::frameTook(double milliseconds)
{
    m_costPerArea[m_nextCost] = milliseconds / (m_scale * m_scale);
    m_nextCost = (m_nextCost + 1) % int(m_costPerArea.size());
    m_costCount = qMin(m_costCount + 1, int(m_costPerArea.size()));
    if (m_costCount < int(m_costPerArea.size()))
        return;
    const double expectedMs = trimmedMean(m_costPerArea) * m_scale * m_scale;
    const bool tooSlow = expectedMs > budgetMs;
    m_restMs = tooSlow && m_scale <= floorScale && othersHaveProcessor() ? expectedMs : 0.0;
    const bool roomToGrow = expectedMs < roomMs && m_scale < 1.0;
    if (!tooSlow && !roomToGrow)
        return;
    // The cost follows the drawn area, the square of the scale. Fixed costs make this
    // guess fall short in both directions, so the scale approaches its aim without
    // overshooting it.
    const double change = qBound(largestFall, std::sqrt(aimMs / expectedMs), largestRise);
    m_scale = qBound(floorScale, m_scale * change, 1.0);
}

bool QvFrameScaler::resting() const
{
    return m_restMs > 0.0 && m_lastShown >= 0.0 && m_clock() - m_lastShown < m_restMs;
}

void QvFrameScaler::measureOthers(double now)
{
    if (!m_processorClock)
        return;
    // The system counts in ticks of several milliseconds, too coarse for a single frame; the
    // counts are read only when a stretch is over.
    if (m_stretchStartMs >= 0.0 && now - m_stretchStartMs < shareStretchMs)
        return;
    const ProcessorTimes times = m_processorClock();
    if (!times.valid)
        return;
    if (m_stretchStartMs >= 0.0) {
        const double othersMs = (times.machineBusyMs - m_stretchStart.machineBusyMs)
            - (times.ownMs - m_stretchStart.ownMs);
        m_othersShare = qMax(0.0, othersMs) / ((now - m_stretchStartMs) * qMax(1, times.cores));
    }
    m_stretchStart = times;
    m_stretchStartMs = now;
}

bool QvFrameScaler::othersHaveProcessor() const
{
    // Where that cannot be told, a rest is the safe side.
    return m_othersShare < 0.0 || m_othersShare >= othersBusyShare;
}

void QvFrameScaler::reportOncePerSecond(double now)
{
    ++m_framesShown;
    if (m_reportStart < 0.0) {
        m_reportStart = now;
        m_framesShown = 0;
        m_costSinceReport = 0.0;
        return;
    }
    const double elapsedMs = now - m_reportStart;
    if (elapsedMs < 1000.0)
        return;
    const double framesPerSecond = 1000.0 * m_framesShown / elapsedMs;
    const double load = m_costSinceReport / m_framesShown / budgetMs;
    const QSize drawn = renderSize(m_windowPixels);
    qCDebug(lcFrames, "scale %.3f: %dx%d of %dx%d, %.1f frames/s%s", m_scale, drawn.width(), drawn.height(),
            m_windowPixels.width(), m_windowPixels.height(), framesPerSecond,
            m_restMs > 0.0 ? ", resting between frames" : "");
    emit secondOfFrames(framesPerSecond, load, qMin(m_scale, 1.0));
    m_reportStart = now;
    m_framesShown = 0;
    m_costSinceReport = 0.0;
}

bool QvFrameScaler::bindTarget(const QSize &size)
{
    if (!m_target || m_target->size() != size) {
        m_target.reset();
        // With depth and stencil, as the toolkit's framebuffer of a view has, though the scene
        // uses neither: the driver builds its code for each kind of target a frame goes into,
        // a second in software, and this way one build serves both.
        m_target.reset(new QOpenGLFramebufferObject(size, QOpenGLFramebufferObject::CombinedDepthStencil));
        if (!m_target->isValid()) {
            m_target.reset();
            return false;
        }
        smoothStretch(m_target->texture());
    }
    return m_target->bind();
}

void QvFrameScaler::smoothStretch(GLuint texture)
{
    QOpenGLFunctions *gl = QOpenGLContext::currentContext()->functions();
    gl->glBindTexture(GL_TEXTURE_2D, texture);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl->glBindTexture(GL_TEXTURE_2D, 0);
}

void QvFrameScaler::drawTarget(GLuint framebuffer, const QSize &windowPixels)
{
    QOpenGLFunctions *gl = QOpenGLContext::currentContext()->functions();
    gl->glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl->glViewport(0, 0, windowPixels.width(), windowPixels.height());
    if (!m_target)
        return;
    const GLuint texture = m_target->texture();
    blitOpaque([texture](QOpenGLTextureBlitter &blitter) {
        // The identity places the texture over the whole viewport.
        blitter.blit(texture, QMatrix4x4(), QOpenGLTextureBlitter::OriginBottomLeft);
    });
}

QImage QvFrameScaler::stretch(GLuint texture, const QSize &windowPixels)
{
    QOpenGLFramebufferObject picture(windowPixels);
    if (!picture.isValid() || !picture.bind())
        return QImage();
    QOpenGLContext::currentContext()->functions()->glViewport(0, 0, windowPixels.width(), windowPixels.height());
    const QRect whole(QPoint(0, 0), windowPixels);
    const bool drawn = blitOpaque([&](QOpenGLTextureBlitter &blitter) {
        blitter.blit(texture, QOpenGLTextureBlitter::targetTransform(whole, whole),
                     QOpenGLTextureBlitter::sourceTransform(whole, windowPixels, QOpenGLTextureBlitter::OriginBottomLeft));
    });
    const QImage image = drawn ? picture.toImage() : QImage();
    picture.release();
    return image;
}

bool QvFrameScaler::blitOpaque(const std::function<void(QOpenGLTextureBlitter &)> &blit)
{
    if (!m_blitter) {
        m_blitter.reset(new QOpenGLTextureBlitter);
        if (!m_blitter->create()) {
            m_blitter.reset();
            return false;
        }
    }
    QOpenGLFunctions *gl = QOpenGLContext::currentContext()->functions();
    // Every pixel is replaced, whatever alpha the scene wrote.
    const bool blending = gl->glIsEnabled(GL_BLEND);
    gl->glDisable(GL_BLEND);
    m_blitter->bind();
    blit(*m_blitter);
    m_blitter->release();
    if (blending)
        gl->glEnable(GL_BLEND);
    return true;
}

void QvFrameScaler::destroy()
{
    m_target.reset();
    m_blitter.reset();
}
