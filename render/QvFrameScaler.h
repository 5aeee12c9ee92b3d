#pragma once

#include "ProcessorTimes.h"

#include <QLoggingCategory>
#include <QObject>
#include <QScopedPointer>
#include <QSize>
#include <QtGui/qopengl.h>

#include <array>
#include <functional>

class QImage;
class QOpenGLFramebufferObject;

// How frames are drawn: silent unless enabled, e.g. QT_LOGGING_RULES="tarvelin.frames.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcFrames)
class QOpenGLTextureBlitter;

// Keeps a view's frames within its repaint interval. From how long the last frames took it
// decides at which fraction of the window's size the scene is drawn. For a view that
// stretches its own frames it holds the offscreen framebuffer a reduced frame is drawn into,
// and for every view it stretches a reduced frame to the window's size, the way the window
// shows it, when a copy is asked for. A view draws one frame after another on one thread, so
// a frame that runs long delays every click and key; a coarser picture that answers at once
// is the better deal.
class QvFrameScaler : public QObject
{
    Q_OBJECT

public:
    // Milliseconds on a steady clock; replaceable so that frame times can be dictated.
    using Clock = std::function<double()>;
    // The processor time used so far (ProcessorTimes::now unless dictated).
    using ProcessorClock = std::function<ProcessorTimes()>;

    // The view asks for a frame every 25 ms. Where the hardware cannot draw the whole window
    // that often, a sharper picture at a lower rate is the better deal, down to about 25
    // frames a second, where the slow motion of the scene still looks smooth. A click or key
    // waits for at most one frame, so this also bounds how long input waits.
    static constexpr double budgetMs = 40.0;
    // Below this the frame has room to grow; between the two the scale holds, so that
    // small variations do not make it hop between sizes.
    static constexpr double roomMs = 35.0;
    // A change aims between the two.
    static constexpr double aimMs = 37.5;
    // The smallest fraction of each side ever drawn, and the start: the first frame of a
    // new window is cheap on any hardware, and the scale rises from there.
    static constexpr double floorScale = 0.125;
    // Largest change of the scale from one frame to the next: a slow frame is answered at
    // once, a fast one lets the picture sharpen over a few frames.
    static constexpr double largestFall = 0.5;
    static constexpr double largestRise = 1.2;
    // Other programs have the processor when they used at least this share of all cores over
    // the last stretch of at least shareStretchMs. Programs that give way to the view (a
    // lower priority, where the system tells) do not count: see ProcessorTimes.
    static constexpr double othersBusyShare = 0.25;
    static constexpr double shareStretchMs = 500.0;

    explicit QvFrameScaler(QObject *parent);
    ~QvFrameScaler() override;

    // A dictated clock has no processor times unless they are dictated too; without them a
    // frame too slow at the smallest scale is taken as waiting for other programs.
    void setClock(Clock clock, ProcessorClock processorClock = {});

    // Fraction of each side of the window that is drawn, from floorScale to 1.
    double scale() const;
    QSize renderSize(const QSize &windowPixels) const;

    // A frame for a window of this many pixels starts; returns the size to draw it at.
    QSize startFrame(const QSize &windowPixels);
    // The frame started last is on the screen: its time from start to here is its cost.
    void frameShown();
    // Adjusts the scale to one more frame drawn at the current scale that took this long.
    void frameTook(double milliseconds);
    // Whether the view should let this repaint pass. When even the smallest picture takes
    // longer than the budget while other programs use the processor, the view rests as long
    // as a frame takes after each one, which gives them back half of what it would take.
    // Input is still answered between frames. On a machine that is merely slow, with nothing
    // else to run, a rest would only halve the frame rate, so there it draws on.
    bool resting() const;

    // These need the view's context current. bindTarget makes an offscreen target of this
    // size the framebuffer to draw in (false when none can be made); drawTarget stretches it
    // over the given framebuffer of the window's size.
    bool bindTarget(const QSize &size);
    void drawTarget(GLuint framebuffer, const QSize &windowPixels);
    // Gives a frame's texture linear filtering, so that a coarse frame stretched over the
    // window looks soft rather than blocky. Needs the texture's context current.
    static void smoothStretch(GLuint texture);
    // Draws a frame's texture over a picture of the window's size, with the same blit the
    // window is composed with, and returns that picture (a null one when it cannot be drawn).
    QImage stretch(GLuint texture, const QSize &windowPixels);
    // Frees the target and the blitter before their context goes; they are made anew.
    void destroy();

signals:
    // Once a second of frames shown: how many a second, the mean frame's share of the budget
    // (1 fills it), and the fraction of each side drawn.
    void secondOfFrames(double framesPerSecond, double load, double scale);

private:
    void measureOthers(double now);
    bool othersHaveProcessor() const;
    void reportOncePerSecond(double now);
    // Runs blit with the blitter bound and blending off, so that every pixel is replaced;
    // false when there is no blitter to draw with.
    bool blitOpaque(const std::function<void(QOpenGLTextureBlitter &)> &blit);

    Clock m_clock;
    double m_scale = floorScale;
    // Recent frame costs divided by the drawn area, so that they compare across scales.
    std::array<double, 5> m_costPerArea{};
    int m_nextCost = 0;
    int m_costCount = 0;
    double m_frameStart = -1.0;
    double m_lastShown = -1.0;
    double m_restMs = 0.0;

    ProcessorClock m_processorClock;
    // Where the stretch over which other programs' share is measured began.
    ProcessorTimes m_stretchStart;
    double m_stretchStartMs = -1.0;
    // Negative until measured.
    double m_othersShare = -1.0;

    QSize m_windowPixels;
    double m_reportStart = -1.0;
    double m_costSinceReport = 0.0;
    int m_framesShown = 0;

    QScopedPointer<QOpenGLFramebufferObject> m_target;
    // Made anew with each context: a destroyed blitter cannot be created again.
    QScopedPointer<QOpenGLTextureBlitter> m_blitter;
};
