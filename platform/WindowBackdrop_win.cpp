// On Windows the first picture is the view's first frame, which shows the still picture: a
// window class's background brush would be painted by the toolkit's own handling of erasing,
// which paints nothing.

#include "WindowBackdrop.h"

bool WindowBackdrop::supported()
{
    return false;
}

bool WindowBackdrop::show(QWidget *, const QImage &)
{
    return false;
}

void WindowBackdrop::clear(QWidget *)
{
}
