#include "QtSnake.h"

#include "QvFrameScaler.h"
#include "QvGeometryRectangle.h"
#include "QvTileCoverage.h"
#include "SceneLog.h"
#include "ScenePass.h"
#include "SceneSupport.h"
#include "WindowBackdrop.h"
#include "WorkingSet.h"

#include <QLoggingCategory>
#include <QOpenGLContext>
#include <QOpenGLShaderProgram>
#include <QResizeEvent>
#include <QShowEvent>
#include <QTimer>
#include <QTimerEvent>
#include <QtGui/qopengl.h>

QtSnake::QtSnake(QWidget *parent)
    : QOpenGLWidget(parent)
    , m_logPath(SceneLog::path())
    , m_color(Qt::cyan)
{
    m_elapsed.start();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // No multisampling: one rectangle shaded once per pixel gains nothing from it, while
    // resolving the samples costs a pass over the whole window in every frame.

    m_scaler.reset(new QvFrameScaler(this));
    connect(this, &QOpenGLWidget::frameSwapped, m_scaler.data(), &QvFrameScaler::frameShown);
    connect(this, &QOpenGLWidget::resized, this, &QtSnake::smoothFramebuffer);
    connect(this, &QOpenGLWidget::frameSwapped, this, &QtSnake::frameOnScreen);

    m_coverage.reset(new QvTileCoverage(this));
    m_geometry.reset(new QvGeometryRectangle(this));
    loadSettings();
    m_still.setFilter(m_color);
}

QtSnake::~QtSnake()
{
    cleanup();
    // The base destroys the context after this part of the object is gone.
    disconnect(m_contextConnection);
    m_scaler.reset();
    m_coverage.reset();
    m_geometry.reset();
}

void QtSnake::cleanup()
{
    if (!m_initialized)
        return;
    m_initialized = false;
    m_buildAsked = false;
    makeCurrent();
    m_program.reset();
    m_still.destroy();
    m_geometry->destroy();
    m_scaler->destroy();
    m_coverage->destroy();
    doneCurrent();
}

QColor QtSnake::color() const
{
    return m_color;
}

void QtSnake::setColor(const QColor &color)
{
    m_color = color;
    if (m_showing == Showing::Scene)
        return;
    m_still.setFilter(color);
    // While only the still shows, nothing else repaints it.
    update();
}

QvFrameScaler *QtSnake::frameScaler() const
{
    return m_scaler.data();
}

void QtSnake::setClock(QvFrameScaler::Clock clock)
{
    m_clock = clock;
    m_clockStart = m_clock();
    m_scaler->setClock(std::move(clock));
}

void QtSnake::freezeTime(float iTime)
{
    // A pinned instant is a frame of the scene someone means to compare: no still before it.
    if (m_showing != Showing::Scene)
        endFade();
    m_frozenTime = iTime;
    followFrameScale();
}

float QtSnake::timeFromMilliseconds(qint64 milliseconds)
{
    return static_cast<float>(milliseconds) * 0.0005f;
}

void QtSnake::loadSettings()
{
    m_color = m_settings.read();
}

bool QtSnake::saveSettings()
{
    return m_settings.store(m_color);
}

QStringList QtSnake::settingsPlaces() const
{
    return m_settings.places();
}

QSize QtSnake::minimumSizeHint() const
{
    return QSize(logicalDpiX() * 3 / 2, logicalDpiY());
}

QSize QtSnake::sizeHint() const
{
    return minimumSizeHint() * 2.0;
}

int QtSnake::metric(PaintDeviceMetric metric) const
{
    const int windowValue = QOpenGLWidget::metric(metric);
    if (metric != PdmDevicePixelRatioScaled)
        return windowValue;
    return qMax(1, qRound(windowValue * m_framebufferScale));
}

qreal QtSnake::windowPixelRatio() const
{
    return QOpenGLWidget::metric(PdmDevicePixelRatioScaled) / devicePixelRatioFScale();
}

QSize QtSnake::framebufferPixels() const
{
    // The toolkit sizes its framebuffer so.
    return size() * devicePixelRatioF();
}

QSize QtSnake::windowPixels() const
{
    return size() * windowPixelRatio();
}

void QtSnake::setPace(double pace)
{
    m_pace = pace;
}

float QtSnake::animationTime() const
{
    const qint64 elapsed = m_clock ? qint64(m_clock() - m_clockStart) : m_elapsed.elapsed();
    return m_frozenTime.value_or(timeFromMilliseconds(qint64(elapsed * m_pace)));
}

void QtSnake::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_repaintTimer.timerId()) {
        // The still does not move; it is drawn again only when asked.
        const bool onlyStill = m_showing == Showing::Still && !m_program;
        if (!onlyStill && !m_scaler->resting()) {
            followFrameScale();
            update();
        }
    }
    else
        QOpenGLWidget::timerEvent(event);
}

void QtSnake::initializeGL()
{
    // Each context is new, so this connection never doubles.
    m_contextConnection = connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &QtSnake::cleanup);
    initializeOpenGLFunctions();
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Polygon smoothing stays off: without samples it would blend the rectangle's diagonal
    // with the frame before.

    m_geometry->initialize();
    ScenePass::setupProjection(framebufferPixels());
    m_initialized = true;
    // A view that shows the scene already, moved to a new context, builds it there at once;
    // one that was fading in shows the scene alone from now on.
    if (m_showing == Showing::Fading) {
        m_showing = Showing::Scene;
        m_still.release();
    }
    if (m_showing == Showing::Scene)
        initShaders();
    // Starting an active QBasicTimer restarts it: a new context adds no second timer.
    if (m_drawing)
        m_repaintTimer.start(m_repaintIntervalMs, Qt::CoarseTimer, this);
}

void QtSnake::setDrawing(bool drawing)
{
    if (drawing == m_drawing)
        return;
    m_drawing = drawing;
    if (!drawing) {
        m_repaintTimer.stop();
        return;
    }
    // Before its first context the view has nothing to draw with; initializeGL starts it.
    if (isValid()) {
        m_repaintTimer.start(m_repaintIntervalMs, Qt::CoarseTimer, this);
        update();
    }
}

void QtSnake::setRepaintInterval(int milliseconds)
{
    if (milliseconds == m_repaintIntervalMs)
        return;
    m_repaintIntervalMs = milliseconds;
    if (m_repaintTimer.isActive())
        m_repaintTimer.start(m_repaintIntervalMs, Qt::CoarseTimer, this);
}

void QtSnake::initShaders()
{
    makeCurrent();
    m_program.reset(new QOpenGLShaderProgram(this));
    if (ScenePass::build(*m_program))
        return;

    // The log file is the only trace of a failed build; the view keeps running without the
    // scene. A program the driver would not even make leaves no build log, and an empty file
    // would report the failure as nothing: the log then names the driver and what it lacks.
    const QByteArray log = m_program->log().toUtf8();
    if (!log.isEmpty()) {
        writeLog(log);
        return;
    }
    SceneSupport offered = SceneSupport::ofCurrentContext();
    offered.addLack(SceneSupport::SceneProgramFails);
    writeLog(offered.log());
}

void QtSnake::writeLog(const QByteArray &log) const
{
    SceneLog::write(m_logPath, log);
}

void QtSnake::resizeGL(int width, int height)
{
    // The toolkit reports logical sizes; the framebuffer is in device pixels.
    Q_UNUSED(width)
    Q_UNUSED(height)
    const QSize pixels = framebufferPixels();
    glViewport(0, 0, pixels.width(), pixels.height());
    ScenePass::setupProjection(pixels);
}

void QtSnake::setStretchedByWindow(bool stretched)
{
    m_windowStretches = stretched;
    followFrameScale();
}

void QtSnake::followFrameScale()
{
    // A pinned instant is a picture someone means to compare or keep: always full size.
    const double wanted = m_frozenTime || stretchesItself() ? 1.0 : m_scaler->scale();
    if (wanted == m_framebufferScale)
        return;
    m_framebufferScale = wanted;
    // Before its first context the toolkit makes the framebuffer at this size anyway.
    if (!isValid() || size().isEmpty())
        return;
    // The toolkit makes its framebuffer anew on a resize, at the ratio the view reports. The
    // paint that comes with it is skipped: nothing shows the framebuffer before the update
    // that follows draws the frame.
    m_retargeting = true;
    QResizeEvent resize(size(), size());
    QOpenGLWidget::resizeEvent(&resize);
    m_retargeting = false;
}

void QtSnake::smoothFramebuffer()
{
    if (stretchesItself())
        return;
    // The toolkit has its new framebuffer bound when it says so.
    const GLuint texture = boundFramebufferTexture();
    if (texture != 0)
        QvFrameScaler::smoothStretch(texture);
}

GLuint QtSnake::boundFramebufferTexture()
{
    GLint texture = 0;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &texture);
    return GLuint(texture);
}

void QtSnake::paintGL()
{
    if (m_retargeting)
        return;
    m_drawnStillOpacity = 0.0f;
    // A window whose system shows the still already goes straight to building the scene; any
    // other view shows the still first, and builds once that is on the screen.
    if (!m_program && m_backdropShown)
        initShaders();
    if (!m_program && m_still.draw(framebufferPixels(), 1.0f)) {
        m_drawnStillOpacity = 1.0f;
        return;
    }
    if (!m_program || !m_program->isLinked()) {
        // Without the scene the rectangle would be drawn in fixed-function white; a screen
        // saver must not light up a dark room.
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        return;
    }
    // Both passes of a frame must show the same instant.
    m_frameTime = animationTime();
    const QSize framebuffer = framebufferPixels();
    m_frameSize = framebuffer;
    const QSize window = windowPixels();
    const QSize drawn = m_frozenTime ? window : m_scaler->startFrame(window);
    // Where the window does not stretch, a reduced frame goes into a target of its own
    // and is stretched over the view's framebuffer here.
    const bool ownTarget = stretchesItself() && drawn != m_frameSize && m_scaler->bindTarget(drawn);
    if (ownTarget)
        m_frameSize = drawn;
    const bool covered = drawCoverage(m_frameSize);
    if (ownTarget)
        m_scaler->bindTarget(m_frameSize);
    else
        glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebufferObject());
    drawPass(m_frameSize, m_frameSize, covered ? ScenePass::Kind::CoveredPixels : ScenePass::Kind::EveryPixel);
    if (ownTarget)
        m_scaler->drawTarget(defaultFramebufferObject(), framebuffer);
    const float still = stillOpacity();
    if (still > 0.0f && m_still.draw(framebuffer, still))
        m_drawnStillOpacity = still;
}

bool QtSnake::drawCoverage(const QSize &frame)
{
    if (!m_coverage->bindTarget(frame))
        return false;
    drawPass(QvTileCoverage::tilesFor(frame), frame, ScenePass::Kind::Coverage);
    return true;
}

void QtSnake::drawPass(const QSize &viewport, const QSize &frame, ScenePass::Kind pass)
{
    ScenePass::draw(*m_program, *m_geometry, viewport, {frame, m_frameTime, m_color, m_coverage->texture()}, pass);
}

QImage QtSnake::grabShownFrame()
{
    QImage frame = grabFramebuffer();
    // Stretched as the toolkit stretches it onto the screen.
    if (frame.size() != windowPixels())
        frame = readFramebuffer();
    return copied(frame);
}

QImage QtSnake::shownFrame()
{
    if (!isValid())
        return grabShownFrame();
    return copied(readFramebuffer());
}

QImage QtSnake::readFramebuffer()
{
    makeCurrent();
    glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebufferObject());
    const QImage frame = m_scaler->stretch(boundFramebufferTexture(), windowPixels());
    doneCurrent();
    return frame;
}

QImage QtSnake::copied(QImage frame) const
{
    if (m_drawnStillOpacity > 0.0f)
        qCDebug(lcFrames, "the copy shows the still picture at opacity %.2f", double(m_drawnStillOpacity));
    qCDebug(lcFrames, "copied a frame drawn at time=%.9g, scale %.3f: %dx%d of %dx%d", double(m_frameTime),
            double(m_frameSize.width()) / qMax(1, frame.width()), m_frameSize.width(),
            m_frameSize.height(), frame.width(), frame.height());
    frame.setDevicePixelRatio(windowPixelRatio());
    return frame;
}

bool QtSnake::stretchesItself() const
{
    return !m_windowStretches || m_showing != Showing::Scene;
}

float QtSnake::stillOpacity() const
{
    switch (m_showing) {
    case Showing::Still:
        return 1.0f;
    case Showing::Fading:
        return qMax(0.0f, 1.0f - float(m_fade.elapsed()) / float(fadeMs));
    case Showing::Scene:
        break;
    }
    return 0.0f;
}

void QtSnake::showEvent(QShowEvent *event)
{
    QOpenGLWidget::showEvent(event);
    // A window of its own shows the still from the moment it is mapped, before any frame.
    if (isWindow() && m_showing == Showing::Still && !event->spontaneous() && WindowBackdrop::supported())
        m_backdropShown = WindowBackdrop::show(this, m_still.shownAt(windowPixels()));
}

void QtSnake::frameOnScreen()
{
    switch (m_showing) {
    case Showing::Still:
        // The window draws the still itself from now on.
        if (m_backdropShown) {
            m_backdropShown = false;
            WindowBackdrop::clear(this);
        }
        if (!m_program) {
            // The driver turns the scene into code when it is first drawn, which holds this
            // thread for a while on the first start (its cache spares later ones): it starts
            // once the still is on the screen. Input that ends the saver is answered beside
            // this thread meanwhile (InputWatch).
            if (!m_buildAsked) {
                m_buildAsked = true;
                QTimer::singleShot(0, this, &QtSnake::buildScene);
            }
            return;
        }
        // A scene that did not build leaves the view black, as it always has.
        if (!m_program->isLinked()) {
            endFade();
            return;
        }
        m_showing = Showing::Fading;
        m_fade.start();
        qCDebug(lcFrames, "live scene shown, %lld ms after the view was made", m_elapsed.elapsed());
        return;
    case Showing::Fading:
        if (m_drawnStillOpacity <= 0.0f)
            endFade();
        return;
    case Showing::Scene:
        return;
    }
}

void QtSnake::buildScene()
{
    if (!m_initialized || m_program)
        return;
    initShaders();
    doneCurrent();
    if (!m_program->isLinked())
        endFade();
    update();
}

void QtSnake::endFade()
{
    const bool faded = m_showing == Showing::Fading;
    m_showing = Showing::Scene;
    if (m_initialized) {
        makeCurrent();
        m_still.release();
        if (!m_program)
            initShaders();
        doneCurrent();
    } else {
        m_still.release();
    }
    followFrameScale();
    emit sceneShown();
    // A pinned view (a tool's, a test's) or one whose scene did not build started nothing
    // worth handing back.
    if (!faded)
        return;
    qCDebug(lcFrames, "cross-fade ended, %lld ms after the view was made", m_elapsed.elapsed());
    // What the start needed and the scene does not (the driver's compiler above all) goes
    // back to the system once the frames of the scene alone have been drawn for a moment: the
    // driver builds code for each way a frame is drawn when it first meets it.
    QTimer::singleShot(settledMs, this, [this] {
        logGivenBack(WorkingSet::trim());
        // And again whenever it has come back in quantity.
        connect(m_scaler.data(), &QvFrameScaler::secondOfFrames, this,
                [] { logGivenBack(WorkingSet::trimIfGrownBy(regrowthBytes)); });
    });
}

void QtSnake::logGivenBack(std::size_t bytes)
{
    if (bytes > 0)
        qCDebug(lcFrames, "gave back %.1f MB", double(bytes) / (1024.0 * 1024.0));
}
