#pragma once

// For a thread that must answer the moment it wakes, in a process of low priority (the
// watches of input): see ShortTurns_linux.cpp.
namespace ShortTurns {

void askForThisThread();

} // namespace ShortTurns
