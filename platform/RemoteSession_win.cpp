// Remote sessions on Windows: the system itself says whether this is a Remote Desktop
// session; its OpenGL is then the software one unless a policy allows the hardware's.

#include "RemoteSession.h"

#include <windows.h>

bool RemoteSession::active()
{
    return ::GetSystemMetrics(SM_REMOTESESSION) != 0;
}

const char *RemoteSession::kind()
{
    return "Remote Desktop session";
}
