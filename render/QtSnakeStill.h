#pragma once

#include "ColorSetting.h"
#include "SceneView.h"

#include <QBasicTimer>
#include <QElapsedTimer>
#include <QImage>
#include <QRectF>
#include <QString>
#include <QWidget>

// The scene where OpenGL cannot draw it: a still frame of it, kept in the program, shown
// through the colour filter by the toolkit's raster painter. It pans and zooms slowly, a
// few frames a second, so that nothing burns into the screen, and says in one small line
// in a corner why the scene itself is not shown.
class QFontMetrics;

class QtSnakeStill : public QWidget, public SceneView
{
    Q_OBJECT

public:
    // With the notice SceneSupport gives for this system.
    explicit QtSnakeStill(QWidget *parent = nullptr);
    // With a notice of the caller's own; an empty one shows none.
    QtSnakeStill(const QString &notice, QWidget *parent);
    ~QtSnakeStill() override;

    QWidget *widget() override { return this; }

    QColor color() const override;
    void setColor(const QColor &color) override;
    bool saveSettings() override;
    QStringList settingsPlaces() const override;

    QImage grabShownFrame() override;
    qreal windowPixelRatio() const override;

    void setDrawing(bool drawing) override;
    // The interval the live scene would draw at; the still moves this many times slower.
    void setRepaintInterval(int milliseconds) override;
    void setPace(double) override {}
    static constexpr int liveFramesPerStill = 8;
    // At the live scene's usual 25 ms: five frames a second.
    static constexpr int defaultRepaintIntervalMs = 200;

    QString notice() const { return m_notice; }
    void setNotice(const QString &notice);
    // The notice in lines no wider than the room, broken between words (and inside a word
    // only where the word alone is wider): never cut short, since the reason is its point.
    static QStringList noticeLines(const QString &notice, const QFontMetrics &metrics, int room);
    // The lines shown: where the whole notice would take more than two, the notice without
    // the driver's name in brackets (the log keeps it), so that a small view shows the reason
    // and still mostly the picture.
    static QStringList shownNoticeLines(const QString &notice, const QFontMetrics &metrics, int room);
    static constexpr int fullNoticeLines = 2;

    // The still as kept, before the colour filter.
    static QImage picture();
    // The still through the filter: each channel multiplied by the filter's, as the scene's
    // shader does last.
    static QImage filtered(const QImage &picture, const QColor &filter);
    // The part of a picture of that many pixels shown in a view of that many, this many
    // seconds after the view was made: the view's shape cut from the picture, a little
    // enlarged, wandering slowly over it.
    static QRectF shownPart(const QSize &picture, const QSizeF &view, double seconds);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    void drawNotice(QPainter &painter, double seconds);
    void startRepainting();

    ColorSetting m_settings;
    QColor m_color;
    QImage m_picture;
    QImage m_filtered;
    QString m_notice;
    QElapsedTimer m_elapsed;
    QBasicTimer m_repaintTimer;
    int m_repaintIntervalMs = defaultRepaintIntervalMs;
    bool m_drawing = true;
};
