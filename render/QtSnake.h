#pragma once

#include "SettingsFile.h"

#include <QBasicTimer>
#include <QColor>
#include <QElapsedTimer>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QScopedPointer>
#include <QString>
#include <QStringList>

#include <optional>

class QOpenGLShaderProgram;
class QvFrameScaler;
class QvGeometry;

// The OpenGL view every picture is drawn in: one rectangle over the whole widget,
// painted by the scene's fragment shader every 25 ms. When the hardware cannot draw the
// whole window in that time, the scene is drawn smaller and stretched over the window.
class QtSnake : public QOpenGLWidget, protected QOpenGLFunctions
{
    Q_OBJECT

public:
    explicit QtSnake(QWidget *parent = nullptr);
    ~QtSnake() override;

    QColor color() const;
    void setColor(const QColor &color);
    // False when the colour filter could be written to none of its places.
    bool saveSettings();
    // Where the colour filter is kept: beside the program, then the user's own file.
    QStringList settingsPlaces() const;

    // Pins the scene to one instant, for tools and tests that need a repeatable frame;
    // such frames are always drawn at the window's full size.
    void freezeTime(float iTime);

    // The shader's clock: milliseconds to float first, then a single-precision product.
    static float timeFromMilliseconds(qint64 milliseconds);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void timerEvent(QTimerEvent *event) override;
    void initializeGL() override;
    void resizeGL(int width, int height) override;
    void paintGL() override;

    // Decides the size frames are drawn at; a test may give it a clock of its own.
    QvFrameScaler *frameScaler() const;

private:
    void loadSettings();
    void initShaders();
    void writeLog(const QByteArray &log) const;
    // Frees every GL object while its context is still current: the context goes when the
    // view moves to another window, and initializeGL follows in a new one.
    void cleanup();
    void setupProjection(const QSize &pixels);
    // Draws the scene over a framebuffer of this many pixels.
    void drawScene(const QSize &pixels);
    // GL works in device pixels, which differ from the widget's size above a ratio of 1.
    QSize pixelSize() const;
    float animationTime() const;

    SettingsFile m_settings;
    QString m_logPath;
    QColor m_color;
    QElapsedTimer m_elapsed;
    QScopedPointer<QvGeometry> m_geometry;
    QScopedPointer<QOpenGLShaderProgram> m_program;
    QScopedPointer<QvFrameScaler> m_scaler;
    std::optional<float> m_frozenTime;
    QBasicTimer m_repaintTimer;
    QMetaObject::Connection m_contextConnection;
};
