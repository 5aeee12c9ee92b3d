// The owner-window layer on Windows: the display settings pass their dialog's HWND.

#include "OwnerWindow.h"

#include <windows.h>

namespace {

// Only a top-level window can own another; a handle of a control stands for its dialog.
HWND topLevelOf(HostWindow::Handle handle)
{
    const HWND window = reinterpret_cast<HWND>(static_cast<std::intptr_t>(handle));
    return ::IsWindow(window) ? ::GetAncestor(window, GA_ROOT) : nullptr;
}

} // namespace

std::optional<OwnerWindow::Rect> OwnerWindow::frame(HostWindow::Handle owner)
{
    const HWND window = topLevelOf(owner);
    RECT rect{};
    if (!window || !::GetWindowRect(window, &rect))
        return std::nullopt;
    return Rect{rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}

void OwnerWindow::setOwner(std::uintptr_t window, HostWindow::Handle owner)
{
    // For a top-level window this slot holds the owner, not a parent: the window stays a
    // pop-up of its own, only tied to the owner.
    ::SetWindowLongPtrW(reinterpret_cast<HWND>(window), GWLP_HWNDPARENT,
                        reinterpret_cast<LONG_PTR>(topLevelOf(owner)));
}

void OwnerWindow::block(HostWindow::Handle owner)
{
    if (const HWND window = topLevelOf(owner))
        ::EnableWindow(window, FALSE);
}

void OwnerWindow::release(HostWindow::Handle owner)
{
    const HWND window = topLevelOf(owner);
    if (!window)
        return;
    ::EnableWindow(window, TRUE);
    // Hiding our dialog passed the activation to some other window while the owner was
    // still disabled; the user was working in the owner and expects to be back there.
    ::SetForegroundWindow(window);
}
