#pragma once

// Whether the program's windows reach the user over a network, which is where a graphics
// driver is most often missing: a Windows Remote Desktop session, or an X display that
// lies on another machine. Said in the log when the scene cannot be drawn.
namespace RemoteSession {

bool active();

// What a remote session is called on this system, for the log.
const char *kind();

} // namespace RemoteSession
