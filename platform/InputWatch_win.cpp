// The watch on Windows: low-level hooks of the mouse and the keyboard on a thread of their
// own. The system calls them through that thread's message loop before the input reaches any
// window, whatever the GUI thread is doing. Every input on the desktop waits for them, so
// the thread runs at the priority of ordinary programs and does next to nothing in them.

#include "InputWatch.h"

#include "MoveCount.h"

#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QVector>

#include <thread>

#include <windows.h>

struct InputWatch::Platform
{
    std::thread thread;
    DWORD threadId = 0;
    HANDLE ready = nullptr;

    QMutex mutex;
    QVector<HWND> windows; // guarded by mutex

    // The thread's own.
    MoveCount moves;
    bool userIsBack = false;

    // Hooks carry no data of their own; there is one watch in a process.
    static Platform *s_watching;

    static LRESULT CALLBACK onMouse(int code, WPARAM message, LPARAM data)
    {
        if (code == HC_ACTION) {
            const auto *mouse = reinterpret_cast<const MSLLHOOKSTRUCT *>(data);
            switch (message) {
            case WM_LBUTTONDOWN:
            case WM_RBUTTONDOWN:
            case WM_MBUTTONDOWN:
            case WM_XBUTTONDOWN:
                s_watching->noticeUserIsBack(true);
                break;
            case WM_MOUSEMOVE:
                s_watching->noticeUserIsBack(s_watching->moves.userIsBack(quint32(mouse->time)));
                break;
            default: // the wheel, and buttons let go
                break;
            }
        }
        return ::CallNextHookEx(nullptr, code, message, data);
    }

    static LRESULT CALLBACK onKey(int code, WPARAM message, LPARAM data)
    {
        if (code == HC_ACTION && (message == WM_KEYDOWN || message == WM_SYSKEYDOWN)) {
            // S copies the picture, whatever the modifiers; the window does that.
            const auto *key = reinterpret_cast<const KBDLLHOOKSTRUCT *>(data);
            s_watching->noticeUserIsBack(key->vkCode != 'S');
        }
        return ::CallNextHookEx(nullptr, code, message, data);
    }

    // Hidden without waiting for the GUI thread that owns the windows; it ends the program
    // in order once it is done with its frame.
    void noticeUserIsBack(bool back)
    {
        if (userIsBack || !back)
            return;
        userIsBack = true;
        {
            QMutexLocker lock(&mutex);
            for (const HWND window : qAsConst(windows)) {
                ::SetWindowPos(window, nullptr, 0, 0, 0, 0,
                               SWP_ASYNCWINDOWPOS | SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER
                                   | SWP_NOACTIVATE);
            }
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
    }

    void run()
    {
        ::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_HIGHEST);
        // The thread's message queue, which the owner's WM_QUIT needs, exists after this.
        MSG message;
        ::PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
        const HINSTANCE module = ::GetModuleHandleW(nullptr);
        const HHOOK mouseHook = ::SetWindowsHookExW(WH_MOUSE_LL, onMouse, module, 0);
        const HHOOK keyHook = ::SetWindowsHookExW(WH_KEYBOARD_LL, onKey, module, 0);
        threadId = ::GetCurrentThreadId();
        ::SetEvent(ready);
        while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        }
        if (mouseHook)
            ::UnhookWindowsHookEx(mouseHook);
        if (keyHook)
            ::UnhookWindowsHookEx(keyHook);
    }
};

InputWatch::Platform *InputWatch::Platform::s_watching = nullptr;

InputWatch::InputWatch()
    : m_platform(new Platform)
{
    Platform::s_watching = m_platform.data();
    m_platform->ready = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!m_platform->ready)
        return;
    m_platform->thread = std::thread([platform = m_platform.data()] { platform->run(); });
    ::WaitForSingleObject(m_platform->ready, INFINITE);
}

InputWatch::~InputWatch()
{
    if (m_platform->thread.joinable()) {
        ::PostThreadMessageW(m_platform->threadId, WM_QUIT, 0, 0);
        m_platform->thread.join();
    }
    if (m_platform->ready)
        ::CloseHandle(m_platform->ready);
    Platform::s_watching = nullptr;
}

void InputWatch::watch(WId window)
{
    QMutexLocker lock(&m_platform->mutex);
    const HWND handle = reinterpret_cast<HWND>(window);
    if (!m_platform->windows.contains(handle))
        m_platform->windows.append(handle);
}

void InputWatch::forget(WId window)
{
    QMutexLocker lock(&m_platform->mutex);
    m_platform->windows.removeAll(reinterpret_cast<HWND>(window));
}
