// preview-host: a stand-in for the Windows display settings' preview area.
//
// Creates a top-level window with a known client size, prints its handle in
// decimal and then obeys commands read one per line from standard input:
//
//   child     prints "child none" or "child <hwnd> <width> <height>" for the
//             first child window of the host (client size of that child)
//   destroy   destroys the host window and prints "destroyed"
//   quit      ends the program
//
// The host keeps its message loop running between commands so that a child
// window from another process (the saver in preview mode) can attach itself.
//
// Usage: preview-host.exe [width height]   (client size, default 152 112)

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

HWND g_host = nullptr;
DWORD g_mainThread = 0;

constexpr UINT kCommand = WM_APP + 1;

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

struct ChildInfo {
    HWND hwnd = nullptr;
    int count = 0;
};

BOOL CALLBACK firstChild(HWND hwnd, LPARAM lParam)
{
    auto *info = reinterpret_cast<ChildInfo *>(lParam);
    // EnumChildWindows also walks grandchildren; count direct children only.
    // (GetParent would give the owner of a reparented pop-up window, which is
    // what a frameless top-level window made a child with SetParent still is.)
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
    } else {
        RECT rc{};
        GetClientRect(info.hwnd, &rc);
        RECT wr{};
        GetWindowRect(info.hwnd, &wr);
        POINT origin{0, 0};
        ClientToScreen(g_host, &origin);
        std::printf("child %llu %ld %ld at %ld %ld count %d\n",
                    static_cast<unsigned long long>(reinterpret_cast<ULONG_PTR>(info.hwnd)),
                    rc.right - rc.left, rc.bottom - rc.top,
                    wr.left - origin.x, wr.top - origin.y, info.count);
    }
    std::fflush(stdout);
}

// Reads commands on a second thread; the window thread carries them out.
DWORD WINAPI readCommands(LPVOID)
{
    char line[256];
    while (std::fgets(line, sizeof line, stdin)) {
        std::string cmd(line);
        while (!cmd.empty() && (cmd.back() == '\n' || cmd.back() == '\r' || cmd.back() == ' '))
            cmd.pop_back();
        int code = 0;
        if (cmd == "child")
            code = 1;
        else if (cmd == "destroy")
            code = 2;
        else if (cmd == "quit")
            code = 3;
        else if (cmd.empty())
            continue;
        else {
            std::printf("unknown %s\n", cmd.c_str());
            std::fflush(stdout);
            continue;
        }
        PostThreadMessageW(g_mainThread, kCommand, code, 0);
        if (code == 3)
            return 0;
    }
    PostThreadMessageW(g_mainThread, kCommand, 3, 0);
    return 0;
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
    std::printf("hwnd %llu client %ld %ld\n",
                static_cast<unsigned long long>(reinterpret_cast<ULONG_PTR>(g_host)),
                client.right, client.bottom);
    std::fflush(stdout);

    HANDLE reader = CreateThread(nullptr, 0, readCommands, nullptr, 0, nullptr);
    if (!reader) {
        std::fprintf(stderr, "preview-host: CreateThread failed\n");
        return 1;
    }

    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (msg.hwnd == nullptr && msg.message == kCommand) {
            switch (msg.wParam) {
            case 1:
                reportChild();
                break;
            case 2:
                if (g_host) {
                    DestroyWindow(g_host);
                    g_host = nullptr;
                }
                std::printf("destroyed\n");
                std::fflush(stdout);
                break;
            case 3:
                if (g_host)
                    DestroyWindow(g_host);
                return 0;
            }
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}
