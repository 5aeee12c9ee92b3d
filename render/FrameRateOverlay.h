#pragma once

#include <QWidget>

class QvFrameScaler;

// The frame rate in the lower left corner of a view, as XScreenSaver's programs show it with
// --fps: the frames shown a second, the load (the mean frame's share of the frame budget)
// and the fraction of each side the frame scaler draws. A child widget over the view: the
// toolkit composes it over each frame, so the scene (and a copy made with S) stays as it
// is, and it is painted again only once a second, when the figures change.
class FrameRateOverlay : public QWidget
{
    Q_OBJECT

public:
    FrameRateOverlay(QWidget *view, QvFrameScaler *scaler);

    QString text() const { return m_text; }
    // The figures as shown: one line where the view is wide enough, else one per figure.
    static QString figuresText(double framesPerSecond, double load, double scale);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void showFigures(double framesPerSecond, double load, double scale);
    void place();
    QString shownText() const;

    QString m_text;
};
