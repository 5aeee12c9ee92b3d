// Remote sessions on X11: a display named with a host before its colon is reached over a
// network, as ssh's forwarding (localhost:10.0) and a remote X server are; a display of
// this machine has no host part (:0) or names the local socket (unix:0).

#include "RemoteSession.h"

#include <QByteArray>
#include <QtGlobal>

bool RemoteSession::active()
{
    const QByteArray display = qgetenv("DISPLAY");
    const int colon = display.lastIndexOf(':');
    if (colon <= 0)
        return false;
    const QByteArray host = display.left(colon);
    return host != "unix" && !host.startsWith('/');
}

const char *RemoteSession::kind()
{
    return "X display on another machine";
}
