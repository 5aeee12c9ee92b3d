#pragma once

// Whether the program can reach a window system at all, asked before the toolkit starts:
// the toolkit's own answer to a display it cannot open is to abort with a core dump and
// advice to reinstall. Kept free of the toolkit, like the other platform layers.

#include <string>

namespace WindowSystem {

// Makes a display named on the command line (-display NAME, as X programs take it) the one
// that every connection of the program opens, the toolkit's and our own. Called first.
void adoptDisplayOption(int argc, char **argv);

// Empty when windows can be made; otherwise one line that says which display could not
// be reached. `argc` and `argv` are the program's own, which may name a display.
std::string unreachable(int argc, char **argv);

// One line for the user when the check above chose another way to reach a window system than
// the toolkit would have taken by itself (XWayland, because the Wayland compositor cannot be
// reached); empty otherwise.
std::string notice();

// The same once the toolkit has started on the platform it names: a line when it had to take
// the session's XWayland because its Wayland platform could not start; empty otherwise.
std::string noticeOnceStarted(const std::string &platformName);

// Lets go of what `unreachable` held to look. Called once the toolkit has connected: an X
// server whose last client leaves resets itself and would refuse the toolkit meanwhile.
void release();

} // namespace WindowSystem
