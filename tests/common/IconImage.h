#pragma once

#include <QIcon>
#include <QImage>

// An icon as a button shows it, so two icons can be compared by their pixels.
inline QImage iconImage(const QIcon &icon)
{
    return icon.pixmap(16, 16).toImage();
}
