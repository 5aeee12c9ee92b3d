// Power on Windows: the system sends the console display's state and the power source to a
// window that registered for them. A hidden window of our own takes them, so the news does
// not depend on which of the toolkit's windows exist.

#include "PowerState.h"

#include <windows.h>

namespace {

// The power settings, as the system names them (GUID_CONSOLE_DISPLAY_STATE and
// GUID_ACDC_POWER_SOURCE); spelt out so no import library has to provide them.
const GUID displayStateSetting = {0x6fe69556, 0x704a, 0x47a0, {0x8f, 0x24, 0xc2, 0x8d, 0x93, 0x6f, 0xda, 0x47}};
const GUID powerSourceSetting = {0x5d3e9a59, 0xe9d5, 0x4b00, {0xa6, 0xbd, 0xff, 0x34, 0xff, 0x51, 0x65, 0x48}};

// Display state: 0 off, 1 on, 2 dimmed (still seen). Power source: 0 AC, 1 battery,
// 2 a short-term source such as a UPS, which drains as a battery does.
constexpr DWORD displayOff = 0;
constexpr DWORD onMains = 0;

const wchar_t windowClassName[] = L"TarvelinPowerState";

class WindowsPowerState : public PowerState
{
    Q_OBJECT

public:
    explicit WindowsPowerState(QObject *parent)
        : PowerState(parent)
    {
        SYSTEM_POWER_STATUS status{};
        // 0 is offline; 1 online and 255 unknown both leave us on mains.
        if (::GetSystemPowerStatus(&status) && status.ACLineStatus == 0)
            setOnBattery(true);

        const HINSTANCE instance = ::GetModuleHandleW(nullptr);
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = &WindowsPowerState::windowProcedure;
        windowClass.hInstance = instance;
        windowClass.lpszClassName = windowClassName;
        // A second registration fails harmlessly: the class is the same.
        ::RegisterClassExW(&windowClass);
        // A top-level window that is never shown: power broadcasts reach top-level windows,
        // which message-only windows are not.
        m_window = ::CreateWindowExW(0, windowClassName, L"", WS_OVERLAPPED, 0, 0, 0, 0,
                                     nullptr, nullptr, instance, nullptr);
        if (!m_window)
            return;
        ::SetWindowLongPtrW(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        // Each registration is answered at once with the current value.
        m_displayNotification = ::RegisterPowerSettingNotification(m_window, &displayStateSetting,
                                                                   DEVICE_NOTIFY_WINDOW_HANDLE);
        m_sourceNotification = ::RegisterPowerSettingNotification(m_window, &powerSourceSetting,
                                                                  DEVICE_NOTIFY_WINDOW_HANDLE);
    }

    ~WindowsPowerState() override
    {
        if (m_displayNotification)
            ::UnregisterPowerSettingNotification(m_displayNotification);
        if (m_sourceNotification)
            ::UnregisterPowerSettingNotification(m_sourceNotification);
        if (m_window) {
            ::SetWindowLongPtrW(m_window, GWLP_USERDATA, 0);
            ::DestroyWindow(m_window);
        }
    }

private:
    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_POWERBROADCAST && wParam == PBT_POWERSETTINGCHANGE) {
            auto *self = reinterpret_cast<WindowsPowerState *>(::GetWindowLongPtrW(window, GWLP_USERDATA));
            if (self)
                self->settingChanged(*reinterpret_cast<const POWERBROADCAST_SETTING *>(lParam));
            return TRUE;
        }
        return ::DefWindowProcW(window, message, wParam, lParam);
    }

    void settingChanged(const POWERBROADCAST_SETTING &setting)
    {
        if (setting.DataLength < sizeof(DWORD))
            return;
        DWORD value = 0;
        ::CopyMemory(&value, setting.Data, sizeof value);
        if (setting.PowerSetting == displayStateSetting)
            setDisplayOn(value != displayOff);
        else if (setting.PowerSetting == powerSourceSetting)
            setOnBattery(value != onMains);
    }

    HWND m_window = nullptr;
    HPOWERNOTIFY m_displayNotification = nullptr;
    HPOWERNOTIFY m_sourceNotification = nullptr;
};

} // namespace

PowerState *PowerState::forThisSystem(QObject *parent)
{
    return new WindowsPowerState(parent);
}

#include "PowerState_win.moc"
