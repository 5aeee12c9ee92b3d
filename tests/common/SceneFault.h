#pragma once

#include <QImage>
#include <QSet>
#include <QString>

// Why an image is not the scene seen through a colour filter, or an empty text when it is.
// Every channel the filter shuts (0 in `filter`) must be 0 in every pixel, and the picture
// must be more than a dark frame. The tests' filters are pure: each channel 0 or 255.
inline QString sceneFault(const QImage &image, QRgb filter = 0xff0000)
{
    if (image.isNull())
        return QStringLiteral("no image");
    int brightest = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            const bool shutShows = (qRed(filter) == 0 && qRed(pixel) != 0) || (qGreen(filter) == 0 && qGreen(pixel) != 0)
                || (qBlue(filter) == 0 && qBlue(pixel) != 0);
            if (shutShows)
                return QStringLiteral("pixel (%1, %2) is #%3, not the scene through the filter #%4")
                    .arg(x)
                    .arg(y)
                    .arg(pixel & 0xffffff, 6, 16, QLatin1Char('0'))
                    .arg(filter & 0xffffff, 6, 16, QLatin1Char('0'));
            brightest = qMax(brightest, qMax(qRed(pixel), qMax(qGreen(pixel), qBlue(pixel))));
        }
    }
    if (brightest < 64)
        return QStringLiteral("no picture yet: the brightest channel is %1").arg(brightest);
    return QString();
}

// How many different colours an image shows: a scene has thousands, a flat or blank one few.
inline int colourCount(const QImage &image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            colours.insert(image.pixel(x, y) & 0xffffff);
    }
    return colours.size();
}
