#pragma once

#include "BoundedWait.h"

// A live view shows the still picture of the scene until the driver has built the scene, then
// fades the scene in. Tests of what the scene draws wait for it alone; false after the bound.
template <class View>
bool waitForLiveScene(View &view)
{
    return waitUntil([&view] { return view.showing() == View::Showing::Scene; }, bounds::programMs);
}

#define WAIT_FOR_LIVE_SCENE(view) \
    QVERIFY2(waitForLiveScene(view), awaitedFailure("the live scene, its still picture gone", bounds::programMs))
