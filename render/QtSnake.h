#pragma once

#include "ColorSetting.h"
#include "QvFrameScaler.h"
#include "ScenePass.h"
#include "SceneView.h"
#include "StillOverlay.h"

#include <QBasicTimer>
#include <QColor>
#include <QElapsedTimer>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QScopedPointer>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <optional>

class QOpenGLShaderProgram;
class QvGeometry;
class QvTileCoverage;

// The OpenGL view every picture is drawn in wherever OpenGL can draw the scene (SceneSupport;
// elsewhere QtSnakeStill stands in): one rectangle over the whole widget, painted by the
// scene's fragment shader every 25 ms. When the hardware cannot draw the
// whole window in that time, the scene is drawn smaller and stretched over the window.
// A full-screen view draws the smaller frame straight into the toolkit's own framebuffer
// for the view, made at that fraction of the window's pixels: the toolkit's composition of
// the window, which copies that framebuffer onto the screen in every frame anyway, does the
// stretch, and no pass over the whole screen is added for it. So devicePixelRatioF() is
// the ratio frames are drawn at; windowPixelRatio() is the window's own.
class QtSnake : public QOpenGLWidget, protected QOpenGLFunctions, public SceneView
{
    Q_OBJECT

public:
    explicit QtSnake(QWidget *parent = nullptr);
    ~QtSnake() override;

    QWidget *widget() override { return this; }

    QColor color() const override;
    void setColor(const QColor &color) override;
    // False when the colour filter could be written to none of its places.
    bool saveSettings() override;
    // Where the colour filter is kept: beside the program, then the user's own file.
    QStringList settingsPlaces() const override;

    // Pins the scene to one instant, for tools and tests that need a repeatable frame;
    // such frames are always drawn at the window's full size.
    void freezeTime(float iTime);

    // The picture this view shows, drawn once more at its present size and scale. With the
    // frames log on (tarvelin.frames), says at which animation time and scale it was drawn.
    QImage grabShownFrame() override;
    // The frame on the screen as it stands, read back without drawing it again, stretched as
    // the window shows it; logged as above. Drawn first only when the view has none yet.
    QImage shownFrame();

    // Device pixels per logical pixel of the window the view is on.
    qreal windowPixelRatio() const override;

    // The shader's clock: milliseconds to float first, then a single-precision product.
    static float timeFromMilliseconds(qint64 milliseconds);

    // Stopped, the view draws nothing and its repaint timer is off; started again, it draws
    // a frame at once and repaints from then on. Views draw from the start.
    void setDrawing(bool drawing) override;
    // Milliseconds between repaints.
    void setRepaintInterval(int milliseconds) override;
    static constexpr int defaultRepaintIntervalMs = 25;
    void setPace(double pace) override;

    // Decides the size frames are drawn at, and reports the frame rate once a second.
    QvFrameScaler *frameScaler() const;

    // The scene's code takes the driver a while to build. Until it is ready the view shows
    // the still picture of the scene through the filter; the scene then fades in over it.
    enum class Showing { Still, Fading, Scene };
    Showing showing() const { return m_showing; }
    static constexpr int fadeMs = 500;
    // From the scene shown alone to the memory the start needed handed back.
    static constexpr int settledMs = 2000;
    // What may come back after that before it is handed back again.
    static constexpr std::size_t regrowthBytes = 24 * 1024 * 1024;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The still picture is gone: the view shows the live scene alone from now on.
    void sceneShown();

protected:
    void showEvent(QShowEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void initializeGL() override;
    void resizeGL(int width, int height) override;
    void paintGL() override;
    int metric(PaintDeviceMetric metric) const override;

    // A clock of the test's own for both the animation, which counts from this call, and
    // the frame scaler.
    void setClock(QvFrameScaler::Clock clock);
    // Lets the toolkit's composition of the window stretch reduced frames (see above).
    // A view that shares its window with other widgets, or lives in another program's
    // window, stretches its frames itself: that costs a pass over its pixels, which are few.
    void setStretchedByWindow(bool stretched);

private:
    void loadSettings();
    void initShaders();
    // Builds the scene's program once a first frame (the still) is on the screen.
    void buildScene();
    // A frame is on the screen: moves on from the still to the scene as each is ready.
    void frameOnScreen();
    void endFade();
    static void logGivenBack(std::size_t bytes);
    // How much of the still covers the frame being drawn, from 1 (all) to 0 (none).
    float stillOpacity() const;
    // Whether the view stretches reduced frames itself rather than the window's composition:
    // always while the still shows, which is drawn at the window's own pixels.
    bool stretchesItself() const;
    void writeLog(const QByteArray &log) const;
    // Frees every GL object while its context is still current: the context goes when the
    // view moves to another window, and initializeGL follows in a new one.
    void cleanup();
    // Draws the coverage of a frame of this many pixels into its own target; false when
    // there is no target for it.
    bool drawCoverage(const QSize &frame);
    // Draws the rectangle over a viewport of this many pixels, for a frame of frame pixels.
    void drawPass(const QSize &viewport, const QSize &frame, ScenePass::Kind pass);
    // The pixels of the framebuffer frames are drawn in, and of the window on the screen.
    QSize framebufferPixels() const;
    QSize windowPixels() const;
    // Gives the toolkit's framebuffer the size the frame scaler chose, before a frame.
    void followFrameScale();
    // A framebuffer the toolkit made is stretched with linear filtering, so that a coarse
    // frame looks soft rather than blocky.
    void smoothFramebuffer();
    // The texture the framebuffer bound now draws into (0 when it has none).
    GLuint boundFramebufferTexture();
    // The framebuffer's frame at the window's size, read as it stands.
    QImage readFramebuffer();
    // Logs the copy and gives it the window's pixel ratio.
    QImage copied(QImage frame) const;
    float animationTime() const;

    ColorSetting m_settings;
    QString m_logPath;
    QColor m_color;
    QElapsedTimer m_elapsed;
    double m_pace = 1.0;
    QvFrameScaler::Clock m_clock;
    double m_clockStart = 0.0;
    QScopedPointer<QvGeometry> m_geometry;
    QScopedPointer<QOpenGLShaderProgram> m_program;
    QScopedPointer<QvFrameScaler> m_scaler;
    QScopedPointer<QvTileCoverage> m_coverage;
    std::optional<float> m_frozenTime;
    // The animation time of the frame being drawn, or drawn last, and its size.
    float m_frameTime = 0.0f;
    QSize m_frameSize;
    // The fraction of the window's pixels the toolkit's framebuffer is made at.
    double m_framebufferScale = 1.0;
    bool m_windowStretches = false;
    bool m_retargeting = false;
    QBasicTimer m_repaintTimer;
    int m_repaintIntervalMs = defaultRepaintIntervalMs;
    bool m_drawing = true;
    QMetaObject::Connection m_contextConnection;
    bool m_initialized = false;
    Showing m_showing = Showing::Still;
    StillOverlay m_still;
    QElapsedTimer m_fade;
    bool m_buildAsked = false;
    // The window system shows the still in the window until its first frame.
    bool m_backdropShown = false;
    // The still's share of the frame drawn last.
    float m_drawnStillOpacity = 0.0f;
};
