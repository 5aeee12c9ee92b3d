#pragma once

#include <QColor>
#include <QImage>
#include <QRect>

// Where a picture shows a swatch of exactly this colour: the box around the rows that hold a
// run of at least `width` pixels of it, or a null rectangle when fewer than `rows` rows do.
inline QRect swatchIn(const QImage &image, const QColor &color, int width, int rows)
{
    QRect box;
    int rowsWithRun = 0;
    for (int y = 0; y < image.height(); ++y) {
        int run = 0;
        int longest = 0;
        for (int x = 0; x < image.width(); ++x) {
            run = image.pixelColor(x, y).rgb() == color.rgb() ? run + 1 : 0;
            if (run >= width)
                box |= QRect(x - run + 1, y, run, 1);
            longest = qMax(longest, run);
        }
        rowsWithRun += longest >= width;
    }
    return rowsWithRun >= rows ? box : QRect();
}
