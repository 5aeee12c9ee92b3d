#pragma once

#include <QImage>

// The brightest value each colour channel reaches anywhere in a frame: enough to tell
// whether a colour filter let a channel through.
struct ChannelPeaks
{
    int red = 0;
    int green = 0;
    int blue = 0;
};

inline ChannelPeaks channelPeaks(const QImage &image)
{
    ChannelPeaks peaks;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            peaks.red = qMax(peaks.red, qRed(pixel));
            peaks.green = qMax(peaks.green, qGreen(pixel));
            peaks.blue = qMax(peaks.blue, qBlue(pixel));
        }
    }
    return peaks;
}
