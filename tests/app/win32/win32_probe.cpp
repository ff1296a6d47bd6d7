// Reads the Win32 window of kartiva.exe from outside, for win32_window_test.sh, which drives the
// window with xdotool as a person would and asks this program what the window shows:
//   win32_probe layout CAPTION              every control's place against the window's design,
//                                           the tab order, and the colour of each shape's inside
//   win32_probe wait CAPTION ID TEXT SECS   waits until control ID's text contains TEXT
//   win32_probe box CAPTION SECS            waits for a message box, prints its text
//   win32_probe close CAPTION               closes the window
//   win32_probe version FILE                the version record's texts, NAME=TEXT
// Texts are printed in UTF-8, one line each.

#include "app/rules/form_design.h"
#include "app/rules/form_layout.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

using namespace kartiva;

namespace {

constexpr int kFirstControlId = 1000;

std::wstring Wide(const std::string& utf8)
{
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring wide(std::size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), wide.data(), n);
    return wide;
}

std::string Utf8(const std::wstring& wide)
{
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(std::size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), utf8.data(), n, nullptr, nullptr);
    return utf8;
}

// A control's text as the control itself gives it: GetWindowText would give only the caption
// it was made with, for a window of another program.
std::string TextOf(HWND window)
{
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length))
        return {};
    std::wstring text(std::size_t(length) + 1, L'\0');
    DWORD_PTR copied = 0;
    SendMessageTimeoutW(window, WM_GETTEXT, WPARAM(text.size()), reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG,
                        5000, &copied);
    text.resize(std::size_t(copied));
    return Utf8(text);
}

std::string ClassOf(HWND window)
{
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    return Utf8(name);
}

// The top-level window with this caption (and class, when given), waiting up to `seconds`.
HWND FindTopLevel(const std::string& caption, const wchar_t* cls, double seconds)
{
    const ULONGLONG until = GetTickCount64() + ULONGLONG(seconds * 1000);
    for (;;) {
        if (HWND found = FindWindowW(cls, Wide(caption).c_str()))
            return found;
        if (GetTickCount64() >= until)
            return nullptr;
        Sleep(50);
    }
}

RECT ClientRectOf(HWND parent, HWND child)
{
    RECT r {};
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

int Layout(HWND window)
{
    const UINT dpi = GetDpiForWindow(window) ? GetDpiForWindow(window) : 96;
    const auto D = [dpi](int logical) { return MulDiv(logical, int(dpi), 96); };
    const auto L = [dpi](int device) { return MulDiv(device, 96, int(dpi)); };
    RECT outer {};
    GetWindowRect(window, &outer);
    const int screenWidth = L(GetSystemMetrics(SM_CXSCREEN));
    const int screenHeight = L(GetSystemMetrics(SM_CYSCREEN));
    const FormPlacement p = PlaceForm(screenWidth, screenHeight, L(outer.right - outer.left), L(outer.bottom - outer.top),
                                      Design(Control::marcoIMG).left, Design(Control::RST_base).left);
    std::printf("screen %d %d\nwindow %d %d %d %d\n", screenWidth, screenHeight, L(outer.left), L(outer.top),
                L(outer.right - outer.left), L(outer.bottom - outer.top));
    POINT origin {0, 0};
    ClientToScreen(window, &origin);
    std::printf("client %ld %ld\n", origin.x, origin.y);

    int failures = 0;
    for (const ControlDesign& d : FormControls()) {
        RECT want {d.left, d.top, d.left + d.width, d.top + d.height};
        if (d.moved)
            OffsetRect(&want, p.shift, 0);
        if (d.id == Control::marcoIMG)
            want.right = want.left + p.frameSide, want.bottom = want.top + p.frameSide;
        if (d.id == Control::Image1)
            want.right = want.left + p.imageSide, want.bottom = want.top + p.imageSide;
        want = RECT {D(want.left), D(want.top), D(want.right), D(want.bottom)};
        HWND child = GetDlgItem(window, kFirstControlId + int(d.id));
        const std::string name(d.name);
        if (d.kind == ControlKind::Shape || d.kind == ControlKind::Label || d.kind == ControlKind::ImageView) {
            // Drawn on the window: where the design puts it, and the screen pixel that shows its
            // fill (a shape's inside, two pixels in from its outline).
            if (child) {
                std::printf("FAILED: %s is a window of its own\n", name.c_str());
                ++failures;
            }
            std::printf("drawn %s %ld %ld %ld %ld\n", name.c_str(), want.left, want.top, want.right, want.bottom);
            if (d.kind == ControlKind::Shape)
                std::printf("fill %s %ld %ld %06X\n", name.c_str(), origin.x + want.left + 2, origin.y + want.bottom - 3,
                            unsigned(((d.brush & 0xFF) << 16) | (d.brush & 0xFF00) | ((d.brush >> 16) & 0xFF)));
            continue;
        }
        if (!child) {
            std::printf("FAILED: %s is missing\n", name.c_str());
            ++failures;
            continue;
        }
        RECT got = ClientRectOf(window, child);
        if (d.kind == ControlKind::SpinEdit) {
            // The edit field and its up-down buttons together fill the designed rectangle.
            HWND buttons = FindWindowExW(window, nullptr, L"msctls_updown32", nullptr);
            if (buttons) {
                const RECT b = ClientRectOf(window, buttons);
                UnionRect(&got, &got, &b);
            }
        }
        bool same = got.left == want.left && got.top == want.top && got.right == want.right;
        // A combo box's window reaches down over its list.
        if (d.kind != ControlKind::ComboBox)
            same = same && got.bottom == want.bottom;
        std::printf("%s %s %ld %ld %ld %ld %s\n", same ? "control" : "FAILED: control", name.c_str(), got.left, got.top,
                    got.right, got.bottom, ClassOf(child).c_str());
        if (!same) {
            std::printf("  designed %ld %ld %ld %ld\n", want.left, want.top, want.right, want.bottom);
            ++failures;
        }
        if (ClassOf(child) != "ComboBox" && d.kind != ControlKind::TrackBar && TextOf(child) != d.caption) {
            std::printf("FAILED: %s says \"%s\", designed \"%s\"\n", name.c_str(), TextOf(child).c_str(),
                        std::string(d.caption).c_str());
            ++failures;
        }
    }

    // The Tab key's round from the first stop follows the design's tab order.
    std::vector<std::pair<int, std::string>> stops;
    for (const ControlDesign& d : FormControls())
        if (d.tabOrder > 0)
            stops.emplace_back(d.tabOrder, std::string(d.name));
    std::sort(stops.begin(), stops.end());
    HWND at = GetDlgItem(window, kFirstControlId + int(Control::cmd_add));
    std::string round;
    for (std::size_t i = 0; i < stops.size() && at; ++i) {
        const int id = GetDlgCtrlID(at) - kFirstControlId;
        round += (round.empty() ? "" : " ") + std::string(id >= 0 && id < kControlCount ? Design(Control(id)).name : "?");
        at = GetNextDlgTabItem(window, at, FALSE);
    }
    std::string designed;
    for (const auto& [order, name] : stops)
        designed += (designed.empty() ? "" : " ") + name;
    std::printf("%s %s\n", round == designed ? "tab" : "FAILED: tab", round.c_str());
    if (round != designed)
        ++failures;
    return failures == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() >= 2 && args[0] == "layout") {
        HWND window = FindTopLevel(args[1], nullptr, 10);
        if (!window)
            return std::puts("FAILED: no window"), 1;
        return Layout(window);
    }
    if (args.size() >= 5 && args[0] == "wait") {
        HWND window = FindTopLevel(args[1], nullptr, 10);
        if (!window)
            return std::puts("FAILED: no window"), 1;
        HWND control = GetDlgItem(window, kFirstControlId + std::atoi(args[2].c_str()));
        const ULONGLONG until = GetTickCount64() + ULONGLONG(std::atof(args[4].c_str()) * 1000);
        std::string text;
        while ((text = TextOf(control)).find(args[3]) == std::string::npos) {
            if (GetTickCount64() >= until) {
                std::printf("%s\n", text.c_str());
                return 1;
            }
            Sleep(50);
        }
        std::printf("%s\n", text.c_str());
        return 0;
    }
    if (args.size() >= 3 && args[0] == "box") {
        HWND box = FindTopLevel(args[1], L"#32770", std::atof(args[2].c_str()));
        if (!box)
            return std::puts("FAILED: no box"), 1;
        // The box's text is its static control that holds text (the icon's has none).
        for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
            if (ClassOf(child) == "Static" && !TextOf(child).empty())
                std::printf("%s\n", TextOf(child).c_str());
        return 0;
    }
    if (args.size() >= 2 && args[0] == "version") {
        const std::wstring file = Wide(args[1]);
        DWORD handle = 0;
        std::vector<char> record(GetFileVersionInfoSizeW(file.c_str(), &handle));
        if (record.empty() || !GetFileVersionInfoW(file.c_str(), 0, DWORD(record.size()), record.data()))
            return std::puts("FAILED: no version record"), 1;
        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT size = 0;
        if (VerQueryValueW(record.data(), L"\\", reinterpret_cast<void**>(&fixed), &size) && fixed)
            std::printf("FileVersionNumber=%lu.%lu.%lu.%lu\n", fixed->dwFileVersionMS >> 16, fixed->dwFileVersionMS & 0xFFFF,
                        fixed->dwFileVersionLS >> 16, fixed->dwFileVersionLS & 0xFFFF);
        for (const wchar_t* name : {L"FileDescription", L"ProductName", L"ProductVersion", L"FileVersion", L"Description"}) {
            wchar_t* text = nullptr;
            const std::wstring key = std::wstring(L"\\StringFileInfo\\0C0A04E4\\") + name;
            if (VerQueryValueW(record.data(), key.c_str(), reinterpret_cast<void**>(&text), &size) && text)
                std::printf("%s=%s\n", Utf8(name).c_str(), Utf8(text).c_str());
        }
        return 0;
    }
    if (args.size() >= 2 && args[0] == "close") {
        HWND window = FindTopLevel(args[1], nullptr, 5);
        if (!window)
            return 1;
        PostMessageW(window, WM_CLOSE, 0, 0);
        return 0;
    }
    std::fputs("usage: win32_probe layout|wait|box|close CAPTION ...\n", stderr);
    return 2;
}
