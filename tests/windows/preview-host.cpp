// preview-host: a stand-in for the Windows display settings' window, for the
// preview area (/p HWND) and for owning the settings dialog (/c:HWND).
//
// Creates a top-level window with a known client size, prints its handle in
// decimal and then obeys commands read one per line from standard input:
//
//   child     prints "child none", or for the first child window of the host:
//             "child <hwnd> <width> <height> at <x> <y> count <n> ws_child <0|1>
//             ws_popup <0|1> parent <hwnd>" (client size, position in the host's
//             client area, number of children, styles, GetParent's answer)
//   owned     prints "owned none host_enabled <0|1>", or for the first visible
//             window the host owns: "owned <hwnd> frame <x> <y> <w> <h> above <0|1>
//             host_frame <x> <y> <w> <h> host_enabled <0|1>" (screen rectangles;
//             above: whether it lies above the host in the z-order)
//   move X Y  moves the host window and prints "moved <client-x> <client-y>"
//   client TITLE  prints "client none", or for the visible top-level window of that
//             title: "client <hwnd> <width> <height> at <x> <y>" (its client area and
//             where that lies on the screen, as Windows reports them)
//   destroy   destroys the host window and prints "destroyed"
//   quit      ends the program
//
// The host keeps its message loop running between commands so that a window
// from another process (the saver) can attach itself or be owned.
//
// Usage: preview-host.exe [width height]   (client size, default 152 112)
//        The first line printed is "hwnd <hwnd> client <w> <h> at <x> <y>",
//        the client area's size and its position on the screen.

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

HWND g_host = nullptr;
DWORD g_mainThread = 0;

constexpr UINT kCommand = WM_APP + 1;

enum Command : WPARAM { Child = 1, Owned, Move, Client, Destroy, Quit };

// The title the last "client" command asked for; the window thread reads it.
std::wstring g_clientTitle;

LRESULT CALLBACK hostProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_ERASEBKGND) {
        RECT rc;
        GetClientRect(hwnd, &rc);
        FillRect(reinterpret_cast<HDC>(wParam), &rc, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        return 1;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

unsigned long long number(HWND hwnd)
{
    return static_cast<unsigned long long>(reinterpret_cast<ULONG_PTR>(hwnd));
}

POINT clientOrigin()
{
    POINT origin{0, 0};
    ClientToScreen(g_host, &origin);
    return origin;
}

struct ChildInfo {
    HWND hwnd = nullptr;
    int count = 0;
};

BOOL CALLBACK firstChild(HWND hwnd, LPARAM lParam)
{
    auto *info = reinterpret_cast<ChildInfo *>(lParam);
    // EnumChildWindows also walks grandchildren; count direct children only.
    if (GetAncestor(hwnd, GA_PARENT) == g_host) {
        if (!info->hwnd)
            info->hwnd = hwnd;
        ++info->count;
    }
    return TRUE;
}

void reportChild()
{
    ChildInfo info;
    if (g_host && IsWindow(g_host))
        EnumChildWindows(g_host, firstChild, reinterpret_cast<LPARAM>(&info));
    if (!info.hwnd) {
        std::printf("child none\n");
        return;
    }
    RECT rc{};
    GetClientRect(info.hwnd, &rc);
    RECT wr{};
    GetWindowRect(info.hwnd, &wr);
    const POINT origin = clientOrigin();
    const LONG_PTR style = GetWindowLongPtrW(info.hwnd, GWL_STYLE);
    std::printf("child %llu %ld %ld at %ld %ld count %d ws_child %d ws_popup %d parent %llu\n",
                number(info.hwnd), rc.right - rc.left, rc.bottom - rc.top,
                wr.left - origin.x, wr.top - origin.y, info.count,
                (style & WS_CHILD) ? 1 : 0, (style & WS_POPUP) ? 1 : 0,
                number(GetParent(info.hwnd)));
}

BOOL CALLBACK firstOwned(HWND hwnd, LPARAM lParam)
{
    if (GetWindow(hwnd, GW_OWNER) == g_host && IsWindowVisible(hwnd)) {
        *reinterpret_cast<HWND *>(lParam) = hwnd;
        return FALSE;
    }
    return TRUE;
}

// Whether `window` comes before the host in the z-order of top-level windows.
bool above(HWND window)
{
    for (HWND next = GetWindow(window, GW_HWNDNEXT); next; next = GetWindow(next, GW_HWNDNEXT)) {
        if (next == g_host)
            return true;
    }
    return false;
}

void reportOwned()
{
    HWND owned = nullptr;
    if (g_host)
        EnumWindows(firstOwned, reinterpret_cast<LPARAM>(&owned));
    const int enabled = g_host && IsWindowEnabled(g_host) ? 1 : 0;
    if (!owned) {
        std::printf("owned none host_enabled %d\n", enabled);
        return;
    }
    RECT frame{};
    GetWindowRect(owned, &frame);
    RECT host{};
    GetWindowRect(g_host, &host);
    std::printf("owned %llu frame %ld %ld %ld %ld above %d host_frame %ld %ld %ld %ld host_enabled %d\n",
                number(owned), frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top,
                above(owned) ? 1 : 0, host.left, host.top, host.right - host.left,
                host.bottom - host.top, enabled);
}

void reportClient()
{
    HWND window = FindWindowW(nullptr, g_clientTitle.c_str());
    if (!window || !IsWindowVisible(window)) {
        std::printf("client none\n");
        return;
    }
    RECT rc{};
    GetClientRect(window, &rc);
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    std::printf("client %llu %ld %ld at %ld %ld\n", number(window), rc.right - rc.left,
                rc.bottom - rc.top, origin.x, origin.y);
}

void moveHost(int x, int y)
{
    if (g_host)
        SetWindowPos(g_host, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    const POINT origin = g_host ? clientOrigin() : POINT{0, 0};
    std::printf("moved %ld %ld\n", origin.x, origin.y);
}

// Reads commands on a second thread; the window thread carries them out.
DWORD WINAPI readCommands(LPVOID)
{
    char line[256];
    while (std::fgets(line, sizeof line, stdin)) {
        std::string cmd(line);
        while (!cmd.empty() && (cmd.back() == '\n' || cmd.back() == '\r' || cmd.back() == ' '))
            cmd.pop_back();
        int x = 0;
        int y = 0;
        if (cmd.empty())
            continue;
        if (cmd == "child") {
            PostThreadMessageW(g_mainThread, kCommand, Child, 0);
        } else if (cmd == "owned") {
            PostThreadMessageW(g_mainThread, kCommand, Owned, 0);
        } else if (std::sscanf(cmd.c_str(), "move %d %d", &x, &y) == 2) {
            PostThreadMessageW(g_mainThread, kCommand, Move, MAKELPARAM(x, y));
        } else if (cmd.rfind("client ", 0) == 0) {
            const std::string title = cmd.substr(7);
            g_clientTitle.assign(title.begin(), title.end());
            PostThreadMessageW(g_mainThread, kCommand, Client, 0);
        } else if (cmd == "destroy") {
            PostThreadMessageW(g_mainThread, kCommand, Destroy, 0);
        } else if (cmd == "quit") {
            break;
        } else {
            std::printf("unknown %s\n", cmd.c_str());
            std::fflush(stdout);
        }
    }
    PostThreadMessageW(g_mainThread, kCommand, Quit, 0);
    return 0;
}

// Carries out one command; false when the program is to end.
bool obey(WPARAM command, LPARAM argument)
{
    switch (command) {
    case Child:
        reportChild();
        break;
    case Owned:
        reportOwned();
        break;
    case Move:
        moveHost(static_cast<short>(LOWORD(argument)), static_cast<short>(HIWORD(argument)));
        break;
    case Client:
        reportClient();
        break;
    case Destroy:
        if (g_host) {
            DestroyWindow(g_host);
            g_host = nullptr;
        }
        std::printf("destroyed\n");
        break;
    case Quit:
        if (g_host)
            DestroyWindow(g_host);
        return false;
    }
    std::fflush(stdout);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    int width = 152;
    int height = 112;
    if (argc >= 3) {
        width = std::atoi(argv[1]);
        height = std::atoi(argv[2]);
        if (width <= 0 || height <= 0) {
            std::fprintf(stderr, "preview-host: bad size\n");
            return 2;
        }
    }

    g_mainThread = GetCurrentThreadId();
    HINSTANCE instance = GetModuleHandleW(nullptr);

    WNDCLASSW wc{};
    wc.lpfnWndProc = hostProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = L"TarvelinPreviewHost";
    if (!RegisterClassW(&wc)) {
        std::fprintf(stderr, "preview-host: RegisterClass failed\n");
        return 1;
    }

    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    RECT frame{0, 0, width, height};
    AdjustWindowRect(&frame, style, FALSE);
    g_host = CreateWindowExW(0, wc.lpszClassName, L"Preview host", style, 40, 40,
                             frame.right - frame.left, frame.bottom - frame.top,
                             nullptr, nullptr, instance, nullptr);
    if (!g_host) {
        std::fprintf(stderr, "preview-host: CreateWindow failed\n");
        return 1;
    }
    ShowWindow(g_host, SW_SHOWNORMAL);
    UpdateWindow(g_host);

    RECT client{};
    GetClientRect(g_host, &client);
    const POINT origin = clientOrigin();
    std::printf("hwnd %llu client %ld %ld at %ld %ld\n", number(g_host), client.right,
                client.bottom, origin.x, origin.y);
    std::fflush(stdout);

    HANDLE reader = CreateThread(nullptr, 0, readCommands, nullptr, 0, nullptr);
    if (!reader) {
        std::fprintf(stderr, "preview-host: CreateThread failed\n");
        return 1;
    }

    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (msg.hwnd == nullptr && msg.message == kCommand) {
            if (!obey(msg.wParam, msg.lParam))
                return 0;
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}
