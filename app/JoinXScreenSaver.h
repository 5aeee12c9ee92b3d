#pragma once

// --install-xscreensaver: puts this program into the user's XScreenSaver list, says what
// it did, and returns the program's exit status. Needs a QCoreApplication, no display.
int joinXScreenSaver();

// The exit status when the list could not be changed; the reason is on standard error.
constexpr int notJoinedExitCode = 3;
