// power-probe: looks at a running Tarvelin.scr from another process, as the system would
// see it, and hands it the power notifications that a machine without a display or a
// battery never sends.
//
// The saver's window for power notifications (class TarvelinPowerState) names its process.
// Commands, one per run:
//
//   priority         prints the process's priority class: "idle", "below-normal",
//                    "normal", "above-normal", "high" or "realtime"
//   display off|on   delivers the console display's state, as the system does after
//   source battery|mains   RegisterPowerSettingNotification; prints "delivered"
//   cpu SECONDS      prints "cpu <percent>": the process's share of one core over that time
//
// Prints "no saver" and exits with 2 when no saver runs; 1 on any other failure.
//
// The notification carries a pointer to a POWERBROADCAST_SETTING, which the system places in
// the receiving process. The probe does the same: it writes the setting into the saver's
// memory and sends the message with that address.

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const GUID displayStateSetting = {0x6fe69556, 0x704a, 0x47a0, {0x8f, 0x24, 0xc2, 0x8d, 0x93, 0x6f, 0xda, 0x47}};
const GUID powerSourceSetting = {0x5d3e9a59, 0xe9d5, 0x4b00, {0xa6, 0xbd, 0xff, 0x34, 0xff, 0x51, 0x65, 0x48}};

struct Saver
{
    HWND window = nullptr;
    DWORD pid = 0;
};

Saver findSaver()
{
    Saver saver;
    saver.window = ::FindWindowW(L"TarvelinPowerState", nullptr);
    if (saver.window)
        ::GetWindowThreadProcessId(saver.window, &saver.pid);
    return saver;
}

const char *className(DWORD priorityClass)
{
    switch (priorityClass) {
    case IDLE_PRIORITY_CLASS: return "idle";
    case BELOW_NORMAL_PRIORITY_CLASS: return "below-normal";
    case NORMAL_PRIORITY_CLASS: return "normal";
    case ABOVE_NORMAL_PRIORITY_CLASS: return "above-normal";
    case HIGH_PRIORITY_CLASS: return "high";
    case REALTIME_PRIORITY_CLASS: return "realtime";
    default: return "unknown";
    }
}

int priority(const Saver &saver)
{
    const HANDLE process = ::OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, saver.pid);
    if (!process)
        return 1;
    std::printf("%s\n", className(::GetPriorityClass(process)));
    ::CloseHandle(process);
    return 0;
}

int deliver(const Saver &saver, const GUID &setting, DWORD value)
{
    const HANDLE process = ::OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE, FALSE, saver.pid);
    if (!process)
        return 1;
    // The structure ends in a one-byte array that holds the value's bytes.
    const SIZE_T size = offsetof(POWERBROADCAST_SETTING, Data) + sizeof value;
    BYTE local[sizeof(POWERBROADCAST_SETTING) + sizeof(DWORD)] = {};
    auto *broadcast = reinterpret_cast<POWERBROADCAST_SETTING *>(local);
    broadcast->PowerSetting = setting;
    broadcast->DataLength = sizeof value;
    std::memcpy(broadcast->Data, &value, sizeof value);

    void *remote = ::VirtualAllocEx(process, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    bool delivered = false;
    if (remote && ::WriteProcessMemory(process, remote, local, size, nullptr)) {
        DWORD_PTR result = 0;
        delivered = ::SendMessageTimeoutW(saver.window, WM_POWERBROADCAST, PBT_POWERSETTINGCHANGE,
                                          reinterpret_cast<LPARAM>(remote), SMTO_ABORTIFHUNG, 10000, &result)
            && result == TRUE;
    }
    if (remote)
        ::VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    ::CloseHandle(process);
    if (delivered)
        std::printf("delivered\n");
    return delivered ? 0 : 1;
}

ULONGLONG cpu100ns(HANDLE process)
{
    FILETIME created, exited, kernel, user;
    if (!::GetProcessTimes(process, &created, &exited, &kernel, &user))
        return 0;
    const auto value = [](const FILETIME &time) {
        return (ULONGLONG(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    };
    return value(kernel) + value(user);
}

int cpu(const Saver &saver, int seconds)
{
    const HANDLE process = ::OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, saver.pid);
    if (!process)
        return 1;
    const ULONGLONG before = cpu100ns(process);
    const ULONGLONG start = ::GetTickCount64();
    ::Sleep(DWORD(seconds) * 1000);
    const double elapsed100ns = double(::GetTickCount64() - start) * 10000.0;
    std::printf("cpu %.1f\n", 100.0 * double(cpu100ns(process) - before) / elapsed100ns);
    ::CloseHandle(process);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 2)
        return 1;
    const Saver saver = findSaver();
    if (!saver.window) {
        std::printf("no saver\n");
        return 2;
    }
    const auto is = [&](int index, const char *word) { return argc > index && std::strcmp(argv[index], word) == 0; };
    if (is(1, "priority"))
        return priority(saver);
    if (is(1, "display") && (is(2, "off") || is(2, "on")))
        return deliver(saver, displayStateSetting, is(2, "on") ? 1 : 0);
    if (is(1, "source") && (is(2, "battery") || is(2, "mains")))
        return deliver(saver, powerSourceSetting, is(2, "battery") ? 1 : 0);
    if (is(1, "cpu") && argc > 2)
        return cpu(saver, std::atoi(argv[2]) > 0 ? std::atoi(argv[2]) : 1);
    return 1;
}
