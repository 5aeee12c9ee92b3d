#pragma once

#include <QImage>

// How far a frame is from an expected one: the largest channel difference, how many pixels
// differ by more than a tolerance, and a grey picture of the differences for a person to see.
struct FrameDifference
{
    int largest = 0;
    int pixelsOverTolerance = 0;
    QImage picture;

    // A driver may round a few pixels differently, and a hit in a crease may land a little
    // deeper; a changed picture moves far more than one pixel in five hundred.
    bool samePicture() const { return pixelsOverTolerance <= picture.width() * picture.height() / 500; }
};

FrameDifference compareFrames(const QImage &actual, const QImage &expected, int tolerance = 4);
