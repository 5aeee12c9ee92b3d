/*
 * Compares two frames pixel by pixel, taking the largest of the three channel differences for
 * each. The actual frame sets the area walked, so the expected one must be of the same size.
 */
#include "FrameDifference.h"

#include <QtGlobal>

FrameDifference compareFrames(const QImage &actual, const QImage &expected, int tolerance)
{
    FrameDifference difference;
    difference.picture = QImage(actual.size(), QImage::Format_RGB32);
    for (int y = 0; y < actual.height(); ++y) {
        for (int x = 0; x < actual.width(); ++x) {
            const QRgb a = actual.pixel(x, y);
            const QRgb e = expected.pixel(x, y);
            const int largest = qMax(qMax(qAbs(qRed(a) - qRed(e)), qAbs(qGreen(a) - qGreen(e))),
                                     qAbs(qBlue(a) - qBlue(e)));
            difference.largest = qMax(difference.largest, largest);
            if (largest > tolerance)
                ++difference.pixelsOverTolerance;
            // Sixteenfold, so small differences can be seen: 5 shows as 80, and 16 or more as
            // white.
            const int shown = qMin(255, largest * 16);
            difference.picture.setPixel(x, y, qRgb(shown, shown, shown));
        }
    }
    return difference;
}
