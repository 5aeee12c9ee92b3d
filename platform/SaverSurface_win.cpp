#include "SaverSurface.h"

// Windows places a full-screen window where its geometry says.
void SaverSurface::prepare()
{
}

void SaverSurface::cover(QWidget *, QScreen *)
{
}

void SaverSurface::reclaimKeyboard(QWidget *)
{
}
