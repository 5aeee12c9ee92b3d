#pragma once

#include <QString>

// What every test process finds set up before main() runs, and every program it starts
// inherits:
// - Settings of its own: HOME and XDG_CONFIG_HOME name a fresh empty folder until the test
//   ends, so the user's own ~/.config/Tarvelin/Tarvelin.ini is never read and never written,
//   and a machine with one gives the same results as a machine without. Caches stay where
//   they were, so the graphics driver's shader cache still serves.
// - The X display that CTest gave the test, when the run offers several (tools/test.sh):
//   DISPLAY then names it, so tests that run side by side never share a screen.
//
// The test-support library compiles this into every test executable itself (an object in a
// static library would be left out wherever nothing refers to it).
namespace testenvironment {
// The folder that stands in for the home folder.
QString home();
// The home folder that the test was started with.
QString originalHome();
} // namespace testenvironment
