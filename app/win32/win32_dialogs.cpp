/*
 * Connects the Win32 window to common dialogs, message boxes, registry storage of the command
 * options and a hand-built options window. Text16 and Text8 convert text between the program's
 * UTF-8 and the system's UTF-16. The options window is a popup whose procedure reaches an
 * OptionsState owned by EditOptions through GWLP_USERDATA. EditOptions runs its own message loop
 * until that state is marked done, then returns the result left there. The registry functions pass
 * values through the option_settings conversions, so only text is stored.
 */
#include "win32_dialogs.h"

#include "app/rules/form_design.h"
#include "app/rules/option_settings.h"

#include <commdlg.h>
#include <commctrl.h>

#include <vector>

namespace kartiva::win32app {

std::wstring Text16(const std::string& utf8)
{
    // The API rejects zero-length input, so empty text returns before any call.
    if (utf8.empty())
        return {};
    // The first call, with no buffer, returns the length in UTF-16 units and the second fills the
    // buffer. The input length is given explicitly, so no terminator is counted.
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring wide(std::size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), wide.data(), n);
    return wide;
}

std::string Text8(const std::wstring& utf16)
{
    if (utf16.empty())
        return {};
    // The same two-call pattern as Text16, measuring in UTF-8 bytes.
    const int n = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), int(utf16.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(std::size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, utf16.data(), int(utf16.size()), utf8.data(), n, nullptr, nullptr);
    return utf8;
}

std::string WindowText(HWND window)
{
    // One extra unit for the terminator GetWindowTextW writes. The resize then keeps only the
    // characters actually copied.
    std::wstring text(std::size_t(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(std::size_t(GetWindowTextW(window, text.data(), int(text.size()))));
    return Text8(text);
}

namespace {

// "description|pattern" as the dialog takes it: description, NUL, pattern, NUL, NUL.
std::wstring DialogFilter(const std::string& filter)
{
    std::wstring wide = Text16(filter);
    // Example: "Points (*.txt)|*.txt" becomes "Points (*.txt)", NUL, "*.txt", NUL, NUL.
    for (wchar_t& c : wide)
        if (c == L'|')
            c = L'\0';
    wide.push_back(L'\0');
    wide.push_back(L'\0');
    return wide;
}

} // namespace

bool OpenDialog::Execute(HWND owner)
{
    const std::wstring filter = DialogFilter(Filter);
    // Room for the longest path the system takes.
    std::vector<wchar_t> file(32768, L'\0');
    std::wstring folder;
    if (!FileName.empty()) {
        const std::wstring last = Text16(FileName);
        // The last file presets the name only where it is one of the files listed: the raster
        // just opened is no points file. Either way the dialog opens in its folder.
        if (FilterMatches(Filter, FileName))
            last.copy(file.data(), file.size() - 1);
        // Both separators count, since FileName may hold either.
        const std::size_t slash = last.find_last_of(L"\\/");
        if (slash != std::wstring::npos)
            folder = last.substr(0, slash);
    }
    OPENFILENAMEW ofn {};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = filter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = DWORD(file.size());
    ofn.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    // OFN_NOCHANGEDIR leaves the process's current directory as it was, so relative paths used
    // elsewhere resolve as before.
    ofn.Flags = OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_EXPLORER | OFN_NOCHANGEDIR;
    if (!GetOpenFileNameW(&ofn))
        return false;
    // The buffer is read up to its first NUL.
    FileName = Text8(file.data());
    // The command that follows starts on a window that shows none of the dialog.
    if (owner)
        UpdateWindow(owner);
    return true;
}

bool ColorDialog::Execute(HWND owner)
{
    // Edited in a copy, so a cancelled dialog leaves CustomColors untouched.
    std::array<COLORREF, 16> customs = CustomColors;
    CHOOSECOLORW cc {};
    cc.lStructSize = sizeof cc;
    cc.hwndOwner = owner;
    cc.rgbResult = COLORREF(Color);
    cc.lpCustColors = customs.data();
    // Preset to the dialog's own colour; nothing else is asked of it.
    cc.Flags = CC_RGBINIT;
    if (!ChooseColorW(&cc))
        return false;
    // Keeps only the low 24 bits, the red, green and blue bytes.
    Color = TColor(cc.rgbResult & 0x00FFFFFF);
    CustomColors = customs;
    return true;
}

void ShowMessageBox(HWND owner, const std::string& text, const std::string& caption)
{
    MessageBoxW(owner, Text16(text).c_str(), Text16(caption).c_str(), MB_OK);
}

void ShowErrorBox(HWND owner, const std::string& text, const std::string& caption)
{
    MessageBoxW(owner, Text16(text).c_str(), Text16(caption).c_str(), MB_OK | MB_ICONSTOP);
}

namespace {

constexpr wchar_t kOptionsKey[] = L"Software\\Kartiva\\Options";

} // namespace

CommandOptions LoadSavedOptions()
{
    HKEY key = nullptr;
    // A missing key, such as on the first run, yields default-constructed options.
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kOptionsKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return CommandOptions {};
    const CommandOptions options = OptionsFromSettings([key](const std::string& name) -> std::optional<std::string> {
        wchar_t value[512];
        // One wchar_t is held back so the terminator always fits. A full value of 1022 bytes gets
        // its NUL at index 511.
        DWORD bytes = sizeof value - sizeof(wchar_t);
        DWORD type = 0;
        // A value that is absent, too long or not REG_SZ is reported to OptionsFromSettings as
        // missing.
        if (RegQueryValueExW(key, Text16(name).c_str(), nullptr, &type, reinterpret_cast<BYTE*>(value), &bytes) !=
                ERROR_SUCCESS ||
            type != REG_SZ)
            return std::nullopt;
        value[bytes / sizeof(wchar_t)] = L'\0';
        return Text8(value);
    });
    // Closed only after OptionsFromSettings returns, because the lambda reads through this key.
    RegCloseKey(key);
    return options;
}

void SaveOptions(const CommandOptions& options)
{
    HKEY key = nullptr;
    // Creates the key when it does not exist yet.
    const LSTATUS created =
        RegCreateKeyExW(HKEY_CURRENT_USER, kOptionsKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr);
    if (created != ERROR_SUCCESS)
        throw std::runtime_error("The options could not be saved (error " + std::to_string(created) + ")");
    LSTATUS status = ERROR_SUCCESS;
    // Writing stops at the first failure, and values written before it stay. The key is closed
    // before the throw.
    for (const auto& [name, text] : OptionSettings(options)) {
        const std::wstring value = Text16(text);
        status = RegSetValueExW(key, Text16(name).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                DWORD((value.size() + 1) * sizeof(wchar_t)));
        if (status != ERROR_SUCCESS)
            break;
    }
    RegCloseKey(key);
    if (status != ERROR_SUCCESS)
        throw std::runtime_error("The options could not be saved (error " + std::to_string(status) + ")");
}

// ---- The options dialog: a popup window with its controls, shown modally over the owner.

namespace {

// Starts at 101 so no id meets IDOK or IDCANCEL.
enum : int {
    kIdClassic = 101,
    kIdRdc,
    kIdValues,
    kIdRangeText,
    kIdNoDataOn,
    kIdNoDataColor,
    kIdMapCoordinates,
    kIdWorldFiles,
    kIdProblem,
};

// Lives on EditOptions' stack for the whole dialog. The window procedure reaches it through
// GWLP_USERDATA, and result stays empty unless OK reads valid options.
struct OptionsState {
    HWND window = nullptr;
    HFONT font = nullptr;
    UINT dpi = 96;
    TColor noDataColor = clRed;
    // Remade on each WM_CTLCOLORBTN for the colour button and deleted before the next one, so at
    // most one exists. EditOptions deletes the last.
    HBRUSH swatch = nullptr;
    std::optional<CommandOptions> result;
    bool done = false;
};

HWND Item(HWND dialog, int id) { return GetDlgItem(dialog, id); }

bool Checked(HWND dialog, int id) { return SendMessageW(Item(dialog, id), BM_GETCHECK, 0, 0) == BST_CHECKED; }

// The range field is usable only with the values button, and the colour button only while its
// checkbox is on.
void UpdateEnabled(HWND dialog)
{
    EnableWindow(Item(dialog, kIdRangeText), Checked(dialog, kIdValues));
    EnableWindow(Item(dialog, kIdNoDataColor), Checked(dialog, kIdNoDataOn));
}

// When neither the rdc nor the values button is checked, the range keeps its default-constructed
// value. Only an unreadable range makes the result empty.
std::optional<CommandOptions> ReadOptions(HWND dialog, const OptionsState& state)
{
    CommandOptions options;
    if (Checked(dialog, kIdRdc)) {
        options.range.kind = RangeChoice::Kind::Rdc;
    } else if (Checked(dialog, kIdValues)) {
        const std::optional<RangeChoice> range = ParseRangeText(WindowText(Item(dialog, kIdRangeText)));
        // "classic" and "rdc" have buttons of their own: the field takes numbers.
        if (!range || range->kind != RangeChoice::Kind::Values)
            return std::nullopt;
        options.range = *range;
    }
    if (Checked(dialog, kIdNoDataOn))
        options.noDataColor = state.noDataColor;
    options.mapCoordinates = Checked(dialog, kIdMapCoordinates);
    options.worldFiles = Checked(dialog, kIdWorldFiles);
    return options;
}

LRESULT CALLBACK OptionsProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Zero until WM_NCCREATE stores it, so earlier messages see a null state.
    auto* state = reinterpret_cast<OptionsState*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
    case WM_NCCREATE:
        // lpCreateParams is the &state that EditOptions passes to CreateWindowExW.
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
        break;
    case WM_COMMAND:
        if (!state)
            break;
        switch (LOWORD(wParam)) {
        case IDOK: {
            const std::optional<CommandOptions> options = ReadOptions(window, *state);
            // The dialog stays open with the message shown and the field focused.
            if (!options) {
                SetWindowTextW(Item(window, kIdProblem), L"Escriba los valores como MIN:MAX, con MIN menor que MAX.");
                SetFocus(Item(window, kIdRangeText));
                return 0;
            }
            state->result = options;
            state->done = true;
            return 0;
        }
        case IDCANCEL:
            state->done = true;
            return 0;
        case kIdNoDataColor: {
            ColorDialog dialog;
            dialog.Color = state->noDataColor;
            if (dialog.Execute(window)) {
                state->noDataColor = dialog.Color;
                // Repainting the button makes WM_CTLCOLORBTN hand out a brush of the new colour.
                InvalidateRect(Item(window, kIdNoDataColor), nullptr, TRUE);
            }
            return 0;
        }
        default:
            // Radio and checkbox clicks arrive here and refresh which controls are enabled.
            UpdateEnabled(window);
            break;
        }
        break;
    case WM_CTLCOLORBTN:
        if (state && reinterpret_cast<HWND>(lParam) == Item(window, kIdNoDataColor)) {
            if (state->swatch)
                DeleteObject(state->swatch);
            state->swatch = CreateSolidBrush(COLORREF(state->noDataColor));
            return reinterpret_cast<LRESULT>(state->swatch);
        }
        break;
    // Handled as cancel and returns 0, so DefWindowProcW does not destroy the window. EditOptions
    // destroys it after its loop.
    case WM_CLOSE:
        if (state)
            state->done = true;
        return 0;
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

std::optional<CommandOptions> EditOptions(HWND owner, const CommandOptions& options, HFONT font, UINT dpi)
{
    // Registered once, on the first call, through the static's initialiser.
    static const bool registered = [] {
        WNDCLASSW wc {};
        wc.lpfnWndProc = OptionsProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.lpszClassName = L"KartivaOptions";
        return RegisterClassW(&wc) != 0;
    }();
    if (!registered)
        throw std::runtime_error("The options dialog could not be made");

    OptionsState state;
    state.font = font;
    state.dpi = dpi;
    state.noDataColor = options.noDataColor.value_or(clRed);
    // Scales layout units given at 96 dpi. At 144 dpi, D(360) is 540.
    const auto D = [dpi](int logical) { return MulDiv(logical, int(dpi), 96); };

    RECT outer {0, 0, D(360), D(250)};
    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    // Grows the client size to the window size for this style and frame.
    AdjustWindowRectEx(&outer, style, FALSE, WS_EX_DLGMODALFRAME);
    RECT ownerRect {};
    GetWindowRect(owner, &ownerRect);
    const int width = outer.right - outer.left, height = outer.bottom - outer.top;
    // Centred over the owner's window rectangle.
    HWND dialog = CreateWindowExW(WS_EX_DLGMODALFRAME, L"KartivaOptions", L"Opciones", style,
                                  ownerRect.left + (ownerRect.right - ownerRect.left - width) / 2,
                                  ownerRect.top + (ownerRect.bottom - ownerRect.top - height) / 2, width, height, owner,
                                  nullptr, GetModuleHandleW(nullptr), &state);
    if (!dialog)
        throw std::runtime_error("The options dialog could not be made");
    state.window = dialog;
    const auto make = [&](const wchar_t* cls, const std::wstring& text, DWORD extra, int id, int x, int y, int w, int h,
                          DWORD exStyle = 0) {
        HWND control = CreateWindowExW(exStyle, cls, text.c_str(), WS_CHILD | WS_VISIBLE | extra, D(x), D(y), D(w), D(h),
                                       dialog, reinterpret_cast<HMENU>(INT_PTR(id)), GetModuleHandleW(nullptr), nullptr);
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
        return control;
    };
    make(L"BUTTON", L"Rampa de colores", BS_GROUPBOX, 0, 8, 6, 344, 96);
    // WS_GROUP here starts the group, and WS_GROUP on the edit field ends it, so the three range
    // buttons form one arrow-key group.
    make(L"BUTTON", Text16("De 0 a max. value (cl\u00e1sico)"), BS_AUTORADIOBUTTON | WS_TABSTOP | WS_GROUP, kIdClassic, 18, 24,
         320, 18);
    make(L"BUTTON", L"De min. value a max. value del .rdc", BS_AUTORADIOBUTTON, kIdRdc, 18, 46, 320, 18);
    make(L"BUTTON", L"Valores:", BS_AUTORADIOBUTTON, kIdValues, 18, 70, 80, 18);
    make(L"EDIT", options.range.kind == RangeChoice::Kind::Values ? Text16(RangeText(options.range)) : L"",
         ES_AUTOHSCROLL | WS_TABSTOP | WS_GROUP, kIdRangeText, 100, 68, 160, 22, WS_EX_CLIENTEDGE);
    make(L"BUTTON", L"Color de las celdas sin datos (flag y NaN):", BS_AUTOCHECKBOX | WS_TABSTOP, kIdNoDataOn, 8, 110,
         270, 20);
    make(L"BUTTON", L"", BS_PUSHBUTTON | WS_TABSTOP, kIdNoDataColor, 290, 108, 50, 22);
    make(L"BUTTON", L"Puntos en coordenadas de mapa (X, Y)", BS_AUTOCHECKBOX | WS_TABSTOP, kIdMapCoordinates, 8, 136, 340,
         20);
    make(L"BUTTON", L"Escribir archivo de mundo y de sistema de coordenadas", BS_AUTOCHECKBOX | WS_TABSTOP, kIdWorldFiles,
         8, 160, 340, 20);
    make(L"STATIC", L"", SS_LEFT | SS_NOPREFIX, kIdProblem, 8, 184, 344, 28);
    make(L"BUTTON", L"Aceptar", BS_DEFPUSHBUTTON | WS_TABSTOP, IDOK, 192, 218, 76, 24);
    make(L"BUTTON", L"Cancelar", BS_PUSHBUTTON | WS_TABSTOP, IDCANCEL, 276, 218, 76, 24);
    // Any kind other than rdc or values selects the classic button.
    const int rangeButton = options.range.kind == RangeChoice::Kind::Rdc      ? kIdRdc
                            : options.range.kind == RangeChoice::Kind::Values ? kIdValues
                                                                              : kIdClassic;
    SendMessageW(Item(dialog, rangeButton), BM_SETCHECK, BST_CHECKED, 0);
    SendMessageW(Item(dialog, kIdNoDataOn), BM_SETCHECK, options.noDataColor ? BST_CHECKED : BST_UNCHECKED, 0);
    SendMessageW(Item(dialog, kIdMapCoordinates), BM_SETCHECK, options.mapCoordinates ? BST_CHECKED : BST_UNCHECKED, 0);
    SendMessageW(Item(dialog, kIdWorldFiles), BM_SETCHECK, options.worldFiles ? BST_CHECKED : BST_UNCHECKED, 0);
    // Runs after the check states are set, since it reads them.
    UpdateEnabled(dialog);

    // Modal: the owner takes no input until the dialog closes.
    EnableWindow(owner, FALSE);
    ShowWindow(dialog, SW_SHOW);
    SetFocus(Item(dialog, rangeButton));
    MSG msg;
    while (!state.done) {
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        // Zero means WM_QUIT was taken and -1 an error. The quit is posted again so the main loop
        // also ends.
        if (got <= 0) {
            PostQuitMessage(int(msg.wParam));
            break;
        }
        // Escape is caught before IsDialogMessageW and cancels, leaving result empty.
        if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) {
            state.done = true;
            continue;
        }
        // IsDialogMessageW gives Tab navigation and sends Enter to the default button, IDOK.
        if (!IsDialogMessageW(dialog, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    // The owner is enabled before the dialog is destroyed, so activation can return to it.
    EnableWindow(owner, TRUE);
    DestroyWindow(dialog);
    if (state.swatch)
        DeleteObject(state.swatch);
    SetActiveWindow(owner);
    return state.result;
}

} // namespace kartiva::win32app
