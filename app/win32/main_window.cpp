/*
 * The Win32 main window. Its controls come from the form design, with rectangles kept in 96-DPI
 * units in m_rects and scaled through DeviceRect; shapes, labels and the image view have no window
 * and are drawn by Paint. Handle routes mouse, keyboard, drop and DPI messages, and every command
 * goes through RunHandler, which turns an exception into the message line and an error box. As the
 * CommandWindow, the window runs the core's work on a helper thread through RunAside and
 * RunOnHelper. As the preview target, it takes rows from that thread in PaintRow under
 * m_previewMutex and puts them on the screen in FlushPreview. Create must come before Run, and
 * OpenRdcAtStart after Create, since it posts to the window.
 */
#include "main_window.h"

#include "app/rules/command_messages.h"
#include "app/rules/cursor_readout.h"
#include "app/rules/form_layout.h"
#include "app/rules/window_commands.h"
#include "overlay/overlay.h"
#include "platform/errors.h"
#include "platform/message.h"
#include "platform/number.h"
#include "raster/rdc_reader.h"

#include <commctrl.h>
#include <shellapi.h>
#include <windowsx.h>

#include <algorithm>
#include <charconv>
#include <cwchar>
#include <exception>
#include <thread>

namespace kartiva::win32app {
namespace {

constexpr wchar_t kWindowClass[] = L"KartivaMainForm";
// Posted by OpenRdcAtStart, so the start file is opened from the message loop once the window is
// shown and running.
constexpr UINT kOpenAtStart = WM_APP + 1;
// Child window IDs are the Control values offset by this amount; ControlId maps e.g. value 3 to
// 1003, and WM_COMMAND compares IDs through the same mapping.
constexpr int kFirstControlId = 1000;

int ControlId(Control id) { return kFirstControlId + int(id); }

// The file's own name in a path of either separator, as the message line shows it.
std::string DisplayName(const std::string& path)
{
    // Either separator counts; e.g. "C:\data/run\a.rdc" gives "a.rdc". A path with no separator is
    // taken whole.
    const std::size_t slash = path.find_last_of("\\/");
    return ShownFileName(slash == std::string::npos ? path : path.substr(slash + 1));
}

// A static control breaks lines at CR LF only.
std::wstring StaticText(const std::string& text)
{
    std::wstring shown;
    // Each LF gets a CR in front; e.g. "a\nb" is shown as "a\r\nb".
    for (const wchar_t c : Text16(text)) {
        if (c == L'\n')
            shown += L'\r';
        shown += c;
    }
    return shown;
}

// The whole text of the error box: the message and, when the failure concerns a file that the
// message does not name, that file's path (and line) on a second line.
std::string ErrorText(const std::exception& error)
{
    std::string text = ErrorBoxText(MessageOf(error));
    // Only a KartivaError carries a location; any other exception gives the message alone.
    if (const auto* kartivaError = dynamic_cast<const KartivaError*>(&error)) {
        const std::string location = kartivaError->Location();
        if (!location.empty())
            text += '\n' + location;
    }
    return text;
}

// The system's colour for a system colour value, the colour itself for a direct one.
COLORREF ColorOf(TColor color)
{
    // A negative TColor is a system colour whose index is its low byte. Any other value is used as
    // the COLORREF itself.
    if (color < 0)
        return GetSysColor(int(color & 0xFF));
    return COLORREF(color);
}

// A whole number as the spin edit reads its text: an optional sign and decimal digits.
std::optional<std::int64_t> ReadInteger(const std::string& text)
{
    std::string_view digits = text;
    bool negative = false;
    // The sign is taken off here so that from_chars reads the digits alone. A text of just "+" or
    // "-", or an empty one, reads as nothing.
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty())
        return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // An int64 overflow or any character left over, as in "12a" or "1.5", reads as nothing rather
    // than as part of a number.
    if (error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return negative ? -value : value;
}

} // namespace

MainWindow::MainWindow()
{
    // Rectangles stay in 96-DPI units and are scaled only through DeviceRect, so a DPI change
    // places everything again from the same numbers. Each drawn item's brush starts at its
    // designed colour.
    for (const ControlDesign& design : FormControls()) {
        m_rects[std::size_t(design.id)] = RECT {design.left, design.top, design.left + design.width, design.top + design.height};
        m_brush[std::size_t(design.id)] = design.brush;
    }
    m_colorDialog.Color = kColorDialogStart;
    // Notices the core gives while a command runs are collected with the file's own name in front,
    // as "a.rdc: text", for ShowMessage to add to the command's message.
    m_state.notify = [this](const std::string& path, const std::string& text) {
        m_notices.Add(DisplayName(path) + ": " + text);
    };
}

MainWindow::~MainWindow()
{
    // The window and its controls go before the fonts they were given.
    if (m_window)
        DestroyWindow(m_window);
    if (m_font)
        DeleteObject(m_font);
    if (m_bold)
        DeleteObject(m_bold);
}

RECT MainWindow::DeviceRect(Control id) const
{
    const RECT& r = m_rects[std::size_t(id)];
    return RECT {D(r.left), D(r.top), D(r.right), D(r.bottom)};
}

void MainWindow::MakeFonts()
{
    // Also called on each DPI change, so the previous fonts are freed first; Handle then gives the
    // controls the new ones.
    if (m_font)
        DeleteObject(m_font);
    if (m_bold)
        DeleteObject(m_bold);
    // The designed font: a character height of 10 logical pixels.
    const auto make = [this](int weight) {
        // A negative height asks for the character height rather than the cell height. FF_SWISS
        // lets another sans-serif face stand in when the named one is absent.
        return CreateFontW(-D(10), 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, L"MS Sans Serif");
    };
    m_font = make(FW_NORMAL);
    m_bold = make(FW_BOLD);
}

void MainWindow::Create(int show)
{
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc {};
    wc.cbSize = sizeof wc;
    // With CS_DBLCLKS the window receives WM_LBUTTONDBLCLK, which the image and credits
    // double-clicks rely on.
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = instance;
    wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    wc.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                               GetSystemMetrics(SM_CYSMICON), 0));
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // A system colour index plus one is how a window class names a system brush.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kWindowClass;
    // RegisterClassExW fails when the class name is already registered, so Create runs once per
    // process.
    if (!RegisterClassExW(&wc))
        throw std::runtime_error("The window class could not be registered");

    // A fixed frame with the system menu and the minimize and maximize buttons.
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_CLIPCHILDREN;
    // The object itself is the creation parameter, which WindowProc stores at WM_NCCREATE.
    // WS_EX_ACCEPTFILES makes the window receive WM_DROPFILES.
    m_window = CreateWindowExW(WS_EX_ACCEPTFILES, kWindowClass, Text16(kWindowCaption).c_str(), style, CW_USEDEFAULT,
                               CW_USEDEFAULT, kDesignClientWidth, kDesignClientHeight, nullptr, nullptr, instance, this);
    if (!m_window)
        throw std::runtime_error("The window could not be made");
    // A DPI of zero is taken as 96, so the MulDiv calls that divide by m_dpi never divide by zero.
    m_dpi = GetDpiForWindow(m_window);
    if (m_dpi == 0)
        m_dpi = 96;
    // The fonts must exist before the controls that are given them, and the controls before
    // FormCreate places them. The layout is finished before the window is shown.
    MakeFonts();
    CreateControls();
    FormCreate();
    ShowWindow(m_window, show);
    SetFocus(m_controls[std::size_t(Control::cmd_add)]);
    UpdateWindow(m_window);
}

void MainWindow::CreateControls()
{
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    // Windows that take the focus are made in the design's tab order, which is the order the
    // Tab key follows; the texts of the column after them.
    std::vector<const ControlDesign*> order;
    // Only controls with a positive tabOrder take the focus and get WS_TABSTOP.
    for (const ControlDesign& design : FormControls())
        if (design.tabOrder > 0)
            order.push_back(&design);
    // E.g. tabOrder values 3, 1, 2 are created as 1, 2, 3.
    std::sort(order.begin(), order.end(), [](auto* a, auto* b) { return a->tabOrder < b->tabOrder; });
    for (const ControlDesign& design : FormControls())
        if (design.kind == ControlKind::Text)
            order.push_back(&design);

    for (const ControlDesign* design : order) {
        const std::wstring caption = Text16(std::string(design->caption));
        const wchar_t* cls = L"";
        DWORD style = WS_CHILD | WS_VISIBLE | (design->tabOrder > 0 ? WS_TABSTOP : 0);
        DWORD exStyle = 0;
        switch (design->kind) {
        case ControlKind::Button: cls = L"BUTTON"; style |= BS_PUSHBUTTON; break;
        case ControlKind::CheckBox: cls = L"BUTTON"; style |= BS_AUTOCHECKBOX; break;
        case ControlKind::ComboBox: cls = WC_COMBOBOXW; style |= CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL; break;
        case ControlKind::Edit:
        case ControlKind::SpinEdit:
            cls = WC_EDITW;
            style |= ES_AUTOHSCROLL;
            exStyle |= WS_EX_CLIENTEDGE;
            break;
        case ControlKind::TrackBar: cls = TRACKBAR_CLASSW; style |= TBS_HORZ | TBS_BOTH | TBS_AUTOTICKS | TBS_FIXEDLENGTH; break;
        case ControlKind::Text: cls = WC_STATICW; style |= SS_LEFT | SS_NOPREFIX | SS_NOTIFY | SS_EDITCONTROL; break;
        // Labels, shapes and the image view have no window of their own; Paint draws them.
        default: continue;
        }
        // Controls start as 10 x 10 at the origin until PlaceControls gives them their rectangles.
        // A combo box starts with no text and takes the text of its selected item.
        HWND control = CreateWindowExW(exStyle, cls, design->kind == ControlKind::ComboBox ? L"" : caption.c_str(), style, 0, 0,
                                       10, 10, m_window, reinterpret_cast<HMENU>(INT_PTR(ControlId(design->id))), instance,
                                       nullptr);
        if (!control)
            throw std::runtime_error("The window's controls could not be made");
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(m_font), FALSE);
        // Design entries without a window leave their slot null, which PlaceControls and the DPI
        // handler skip.
        m_controls[std::size_t(design->id)] = control;

        if (design->kind == ControlKind::ComboBox) {
            for (const std::string_view item : kShapeItems)
                SendMessageW(control, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Text16(std::string(item)).c_str()));
            // The designed caption chooses the starting item by the same rule that completes typed
            // text.
            SendMessageW(control, CB_SETCURSEL, WPARAM(CompletionItem(design->caption)), 0);
            COMBOBOXINFO info {};
            info.cbSize = sizeof info;
            // Typing goes to the combo box's inner edit, so that edit is subclassed. The design id
            // is passed as the subclass id, which lets EditProc tell the two edits apart.
            if (GetComboBoxInfo(control, &info) && info.hwndItem)
                SetWindowSubclass(info.hwndItem, EditProc, UINT_PTR(design->id), reinterpret_cast<DWORD_PTR>(this));
        } else if (design->kind == ControlKind::SpinEdit) {
            SendMessageW(control, EM_LIMITTEXT, WPARAM(kSizeSpin.maxLength), 0);
            // The size field is subclassed to filter typed characters. The up-down control made
            // next writes its position into the field as a plain integer, without thousands
            // separators.
            SetWindowSubclass(control, EditProc, UINT_PTR(design->id), reinterpret_cast<DWORD_PTR>(this));
            m_sizeSpin = CreateWindowExW(0, UPDOWN_CLASSW, L"",
                                         WS_CHILD | WS_VISIBLE | UDS_SETBUDDYINT | UDS_ARROWKEYS | UDS_NOTHOUSANDS,
                                         0, 0, 0, 0, m_window, nullptr, instance, nullptr);
            // The up-down control keeps a zero size until PlaceControls puts it at the field's
            // right end.
            SendMessageW(m_sizeSpin, UDM_SETBUDDY, reinterpret_cast<WPARAM>(control), 0);
            SendMessageW(m_sizeSpin, UDM_SETRANGE32, WPARAM(kSizeSpin.minValue), LPARAM(kSizeSpin.maxValue));
            SendMessageW(m_sizeSpin, UDM_SETPOS32, 0, LPARAM(kSizeSpin.value));
        } else if (design->kind == ControlKind::TrackBar) {
            SendMessageW(control, TBM_SETRANGEMIN, FALSE, kColorBar.minValue);
            SendMessageW(control, TBM_SETRANGEMAX, FALSE, kColorBar.maxValue);
            SendMessageW(control, TBM_SETPAGESIZE, 0, kColorBar.pageSize);
            SendMessageW(control, TBM_SETTICFREQ, WPARAM(kColorBar.frequency), 0);
            SendMessageW(control, TBM_SETPOS, TRUE, kColorBar.position);
        }
    }
    // Labels are measured now that the fonts exist; this changes only m_rects.
    SizeLabels();
}

void MainWindow::SizeLabels()
{
    // Labels size themselves to their caption, keeping their left and top.
    HDC dc = GetDC(m_window);
    // Labels are drawn in the bold font, so they are measured in it.
    const HGDIOBJ old = SelectObject(dc, m_bold);
    for (const ControlDesign& design : FormControls()) {
        if (design.kind != ControlKind::Label)
            continue;
        const std::wstring caption = Text16(std::string(design.caption));
        SIZE extent {};
        GetTextExtentPoint32W(dc, caption.c_str(), int(caption.size()), &extent);
        RECT& r = m_rects[std::size_t(design.id)];
        // Measured pixels are turned back into 96-DPI units; e.g. 90 pixels wide at 144 DPI is
        // stored as 60.
        r.right = r.left + MulDiv(extent.cx, 96, int(m_dpi));
        r.bottom = r.top + MulDiv(extent.cy, 96, int(m_dpi));
    }
    SelectObject(dc, old);
    ReleaseDC(m_window, dc);
}

void MainWindow::FormCreate()
{
    // The layout at creation, worked out in logical pixels on the primary screen.
    MONITORINFO monitor {};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromPoint(POINT {0, 0}, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT screen = monitor.rcMonitor;
    const int logical = int(m_dpi);
    // E.g. a screen 1920 pixels wide at 144 DPI gives 1280 units to the layout rules.
    const std::int32_t screenWidth = MulDiv(screen.right - screen.left, 96, logical);
    const std::int32_t screenHeight = MulDiv(screen.bottom - screen.top, 96, logical);

    // AskedWindowSize chooses the outer size from the screen height; the window is resized here
    // without being moved.
    const OuterSize asked = AskedWindowSize(screenHeight);
    SetWindowPos(m_window, nullptr, 0, 0, D(asked.width), D(asked.height), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // The system may grant another size than asked: the rest follows the size granted.
    RECT granted {};
    GetWindowRect(m_window, &granted);
    // PlaceForm takes the granted outer size and the left edges of the image frame and of
    // RST_base. It returns the position, the side of each square and the sideways shift.
    const FormPlacement p = PlaceForm(screenWidth, screenHeight, MulDiv(granted.right - granted.left, 96, logical),
                                      MulDiv(granted.bottom - granted.top, 96, logical),
                                      Design(Control::marcoIMG).left, Design(Control::RST_base).left);
    SetWindowPos(m_window, nullptr, screen.left + D(p.left), screen.top + D(p.top), 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);

    // The frame and the image become squares, each keeping its designed top-left corner.
    RECT& frame = m_rects[std::size_t(Control::marcoIMG)];
    frame.right = frame.left + p.frameSide;
    frame.bottom = frame.top + p.frameSide;
    RECT& image = m_rects[std::size_t(Control::Image1)];
    image.right = image.left + p.imageSide;
    image.bottom = image.top + p.imageSide;
    // Controls marked as moved shift sideways by the same amount and keep their width.
    for (const ControlDesign& design : FormControls()) {
        if (!design.moved)
            continue;
        RECT& r = m_rects[std::size_t(design.id)];
        r.left += p.shift;
        r.right += p.shift;
    }
    PlaceControls();
}

void MainWindow::PlaceControls()
{
    for (const ControlDesign& design : FormControls()) {
        HWND control = m_controls[std::size_t(design.id)];
        if (!control)
            continue;
        RECT r = DeviceRect(design.id);
        int height = r.bottom - r.top;
        if (design.kind == ControlKind::ComboBox) {
            // The height of a combo box includes its list; the closed box keeps the design's.
            SendMessageW(control, CB_SETITEMHEIGHT, WPARAM(-1), std::max(1, height - 6));
            // Index 0 sets the height of the list items.
            SendMessageW(control, CB_SETITEMHEIGHT, 0, D(13));
            // The dropped-down list must fit inside the window, so its height grows by one item
            // height for each entry of kShapeItems, plus a margin.
            height += D(13) * int(std::size(kShapeItems)) + D(8);
        }
        SetWindowPos(control, nullptr, r.left, r.top, r.right - r.left, height, SWP_NOZORDER | SWP_NOACTIVATE);
        if (design.kind == ControlKind::TrackBar)
            SendMessageW(control, TBM_SETTHUMBLENGTH, WPARAM(D(kColorBar.thumbLength)), 0);
        if (design.kind == ControlKind::SpinEdit && m_sizeSpin) {
            // The field and its up and down buttons share the designed rectangle, the buttons at
            // its right end.
            const int buttons = std::min(int(r.right - r.left) / 2, GetSystemMetrics(SM_CXVSCROLL) * int(m_dpi) / 96);
            // The edit was placed at full width above; here it gives up the buttons' share.
            SetWindowPos(control, nullptr, r.left, r.top, r.right - r.left - buttons, height, SWP_NOZORDER | SWP_NOACTIVATE);
            SetWindowPos(m_sizeSpin, nullptr, r.right - buttons, r.top, buttons, height, SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    // The image view gets its rectangle last. The whole window is then repainted, since the drawn
    // items may have moved.
    m_view.SetBounds(DeviceRect(Control::Image1));
    InvalidateRect(m_window, nullptr, TRUE);
}

void MainWindow::Paint(HDC target)
{
    RECT client {};
    GetClientRect(m_window, &client);
    // Drawn off the screen and copied at once, so that the picture does not flicker.
    HDC dc = CreateCompatibleDC(target);
    // Both sides are kept at least 1 for a client area of zero width or height, as when minimized.
    HBITMAP buffer = CreateCompatibleBitmap(target, std::max(1L, client.right), std::max(1L, client.bottom));
    const HGDIOBJ oldBitmap = SelectObject(dc, buffer);
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));

    // Shapes, labels and the image view, in the window's order, a later one over an earlier one.
    HPEN pen = CreatePen(PS_SOLID, std::max(1, D(1)), RGB(0, 0, 0));
    // One black pen, at least one pixel wide, outlines every shape drawn below.
    const HGDIOBJ oldPen = SelectObject(dc, pen);
    for (const ControlDesign& design : FormControls()) {
        const RECT r = DeviceRect(design.id);
        switch (design.kind) {
        case ControlKind::Shape: {
            // Shapes use m_brush, which PickColor changes; labels keep their designed colour.
            HBRUSH brush = CreateSolidBrush(ColorOf(m_brush[std::size_t(design.id)]));
            const HGDIOBJ oldBrush = SelectObject(dc, brush);
            Rectangle(dc, r.left, r.top, r.right, r.bottom);
            SelectObject(dc, oldBrush);
            DeleteObject(brush);
            break;
        }
        case ControlKind::Label: {
            HBRUSH brush = CreateSolidBrush(ColorOf(design.brush));
            FillRect(dc, &r, brush);
            DeleteObject(brush);
            const HGDIOBJ oldFont = SelectObject(dc, m_bold);
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, ColorOf(clWindowText));
            const std::wstring caption = Text16(std::string(design.caption));
            RECT text = r;
            // DT_NOCLIP lets a caption wider than its measured rectangle still show in full.
            DrawTextW(dc, caption.c_str(), int(caption.size()), &text, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP);
            SelectObject(dc, oldFont);
            break;
        }
        case ControlKind::ImageView:
            // The image view paints into the buffer like the other drawn items, so a later design
            // entry would cover it.
            m_view.Paint(dc);
            break;
        default:
            break;
        }
    }
    SelectObject(dc, oldPen);
    DeleteObject(pen);

    // A rendering in progress: the rows painted so far stay on the window.
    {
        const std::lock_guard lock(m_previewMutex);
        // The lock keeps Paint apart from PaintRow on the helper thread. Only the rows received so
        // far are drawn, so the rest of the frame still shows the picture underneath.
        if (m_previewLive && !m_previewPixels.empty() && m_previewPainted.right > m_previewPainted.left) {
            BITMAPINFO info {};
            info.bmiHeader.biSize = sizeof info.bmiHeader;
            info.bmiHeader.biWidth = m_previewFrame.width;
            // A negative height makes the bitmap top-down, row 0 first, as m_previewPixels is
            // stored.
            info.bmiHeader.biHeight = -m_previewFrame.height;
            info.bmiHeader.biPlanes = 1;
            info.bmiHeader.biBitCount = 32;
            info.bmiHeader.biCompression = BI_RGB;
            const RECT& p = m_previewPainted;
            // The source row is the frame height minus the painted bottom; e.g. a 400-row frame
            // with rows 0 to 120 painted gives 280, with 120 rows copied.
            StretchDIBits(dc, m_previewFrame.left + p.left, m_previewFrame.top + p.top, p.right - p.left, p.bottom - p.top,
                          p.left, m_previewFrame.height - p.bottom, p.right - p.left, p.bottom - p.top,
                          m_previewPixels.data(), &info, DIB_RGB_COLORS, SRCCOPY);
        }
    }

    // One copy to the screen makes the whole frame appear at once.
    BitBlt(target, 0, 0, client.right, client.bottom, dc, 0, 0, SRCCOPY);
    SelectObject(dc, oldBitmap);
    DeleteObject(buffer);
    DeleteDC(dc);
}

LRESULT CALLBACK MainWindow::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // WM_NCCREATE is the first message that carries the creation parameter. m_window is set here
    // because Handle runs for messages sent before CreateWindowExW returns.
    if (message == WM_NCCREATE) {
        auto* self = static_cast<MainWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->m_window = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // Messages that come before WM_NCCREATE find no object and get the default handling.
    if (!self)
        return DefWindowProcW(window, message, wParam, lParam);
    return self->Handle(message, wParam, lParam);
}

LRESULT CALLBACK MainWindow::EditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR data)
{
    auto* self = reinterpret_cast<MainWindow*>(data);
    // The subclass is removed as the edit is destroyed, and the message still goes on to the
    // default handling.
    if (message == WM_NCDESTROY)
        RemoveWindowSubclass(edit, EditProc, id);
    if (message != WM_CHAR)
        return DefSubclassProc(edit, message, wParam, lParam);
    const wchar_t c = wchar_t(wParam);
    if (Control(id) == Control::sTam) {
        // Digits, signs, the decimal separator and control keys other than Enter; anything else
        // beeps and is dropped.
        const wchar_t separator = wchar_t(static_cast<unsigned char>(DecimalSeparator()));
        // Backspace and the other control keys pass, while Enter is refused along with letters and
        // spaces.
        const bool taken = (c >= L'0' && c <= L'9') || c == L'+' || c == L'-' || c == separator || (c < 32 && c != L'\r');
        if (!taken) {
            MessageBeep(MB_OK);
            return 0;
        }
        return DefSubclassProc(edit, message, wParam, lParam);
    }
    // The shape's combo box: a typed character completes the text from the first item that
    // begins with it, whatever the case, and takes the item's spelling with the rest selected.
    const LRESULT result = DefSubclassProc(edit, message, wParam, lParam);
    // The default handling above has already put the character in, so the text read below holds
    // it. Control keys such as Backspace stop here, with no completion.
    if (c < 32)
        return result;
    const std::string text = WindowText(edit);
    DWORD start = 0, end = 0;
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    const std::wstring wide = Text16(text);
    // Completion happens only when the selection ends at the end of the text, counted in UTF-16
    // units as the edit counts them. Typing in the middle is left alone.
    if (text.empty() || end != wide.size())
        return result;
    const int index = CompletionItem(text);
    if (index < 0)
        return result;
    const std::wstring item = Text16(std::string(kShapeItems[std::size_t(index)]));
    SetWindowTextW(edit, item.c_str());
    // The item's spelling replaces what was typed, and the part beyond the typed length is
    // selected so that the next key replaces it; e.g. two characters typed into a six-letter item
    // select positions 2 to 6.
    SendMessageW(edit, EM_SETSEL, WPARAM(wide.size()), LPARAM(item.size()));
    (void)self;
    return result;
}

std::optional<Control> MainWindow::DrawnControlAt(POINT client) const
{
    // The topmost of the shapes, labels and the image view under the point.
    std::optional<Control> found;
    // Later design entries are drawn over earlier ones, so the last entry that holds the point is
    // the one on top.
    for (const ControlDesign& design : FormControls()) {
        if (design.kind != ControlKind::Shape && design.kind != ControlKind::Label && design.kind != ControlKind::ImageView)
            continue;
        const RECT r = DeviceRect(design.id);
        if (PtInRect(&r, client))
            found = design.id;
    }
    return found;
}

std::optional<Control> MainWindow::SwatchAt(POINT client) const
{
    const std::optional<Control> at = DrawnControlAt(client);
    // Only the three colour swatches open the colour dialog.
    if (at == Control::ccAdd || at == Control::ccBase1 || at == Control::ccBase2)
        return at;
    return std::nullopt;
}

LRESULT MainWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(m_window, &ps);
        Paint(dc);
        EndPaint(m_window, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
        return 1;  // WM_PAINT fills every pixel
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        const int code = HIWORD(wParam);
        // Commands go through RunHandler, so a failing command is reported and the window carries
        // on. The size field is clamped only when it loses the focus, so typing in it is not
        // interrupted.
        if (id == ControlId(Control::cmd_add) && code == BN_CLICKED)
            RunHandler([this] { cmd_addClick(); });
        else if (id == ControlId(Control::cmd_RST) && code == BN_CLICKED)
            RunHandler([this] { cmd_RSTClick(); });
        else if (id == ControlId(Control::cmd_options) && code == BN_CLICKED)
            RunHandler([this] { cmd_optionsClick(); });
        else if (id == ControlId(Control::sTam) && code == EN_KILLFOCUS)
            ClampSize();
        return 0;
    }
    case WM_CTLCOLORSTATIC: {
        // The check box lies on the silver panel, with a background of its own.
        const auto control = reinterpret_cast<HWND>(lParam);
        if (control == m_controls[std::size_t(Control::ckText)]) {
            // The brush is made once and never freed, so it stays valid after it is returned.
            static HBRUSH silver = CreateSolidBrush(ColorOf(Design(Control::ckText).brush));
            SetBkColor(reinterpret_cast<HDC>(wParam), ColorOf(Design(Control::ckText).brush));
            return reinterpret_cast<LRESULT>(silver);
        }
        // Other static controls take the default colours.
        break;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        const POINT p {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        // A double-click on a swatch counts as another press, because with CS_DBLCLKS the second
        // click arrives as WM_LBUTTONDBLCLK.
        if (const std::optional<Control> swatch = SwatchAt(p)) {
            // A left press on a swatch holds the mouse for it until the button goes up.
            m_pressedSwatch = swatch;
            SetCapture(m_window);
            return 0;
        }
        const std::optional<Control> at = DrawnControlAt(p);
        if (message == WM_LBUTTONDBLCLK) {
            if (at == Control::Image1)
                RunHandler([this] { Image1DblClick(); });
            else if (!at)
                RunHandler([this] { FormDblClick(); });
            return 0;
        }
        // A press on the picture starts a drag only when the view accepts it, with the point given
        // relative to the view.
        if (at == Control::Image1) {
            const RECT& view = m_view.Bounds();
            if (m_view.BeginDrag(POINT {p.x - view.left, p.y - view.top}))
                SetCapture(m_window);
        }
        return 0;
    }
    case WM_LBUTTONUP: {
        if (m_pressedSwatch) {
            // The swatch is copied out before ReleaseCapture, whose WM_CAPTURECHANGED clears the
            // pressed state. The dialog then opens wherever the button was released.
            const Control swatch = *m_pressedSwatch;
            m_pressedSwatch.reset();
            ReleaseCapture();
            RunHandler([this, swatch] { PickColor(swatch); });
        } else if (m_view.Dragging()) {
            m_view.EndDrag();
            ReleaseCapture();
        }
        return 0;
    }
    case WM_RBUTTONUP:
    case WM_MBUTTONUP: {
        // A right or middle button counts where it is released.
        if (const std::optional<Control> swatch = SwatchAt(POINT {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}))
            RunHandler([this, swatch] { PickColor(*swatch); });
        return 0;
    }
    case WM_CAPTURECHANGED:
        // Capture taken by another window cancels both a pending swatch press and a drag.
        if (reinterpret_cast<HWND>(lParam) != m_window) {
            m_pressedSwatch.reset();
            m_view.EndDrag();
        }
        return 0;
    case WM_MOUSEMOVE: {
        const POINT p {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        const RECT& view = m_view.Bounds();
        const POINT at {p.x - view.left, p.y - view.top};
        // Only the view's rectangle is repainted, without erasing.
        if (m_view.Dragging() && m_view.DragTo(at))
            InvalidateRect(m_window, &view, FALSE);
        if (!m_tracking) {
            // Asks once for WM_MOUSELEAVE. Tracking ends when that message is sent, so the leave
            // handler clears m_tracking and the next move asks again.
            TRACKMOUSEEVENT track {sizeof track, TME_LEAVE, m_window, 0};
            m_tracking = TrackMouseEvent(&track) != FALSE;
        }
        // Outside the view the read-out is cleared.
        ShowCursorReadout(PtInRect(&view, p) ? m_view.PixelAt(at) : std::nullopt);
        return 0;
    }
    case WM_MOUSELEAVE:
        m_tracking = false;
        ShowCursorReadout(std::nullopt);
        return 0;
    case WM_MOUSEWHEEL: {
        POINT p {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        // Wheel positions arrive in screen coordinates.
        ScreenToClient(m_window, &p);
        const RECT& view = m_view.Bounds();
        // Nothing zooms while a command runs or when the pointer is outside the view.
        if (!PtInRect(&view, p) || m_busy)
            return 0;
        // A step for every notch; touchpads send smaller turns, which add up.
        m_wheel += GET_WHEEL_DELTA_WPARAM(wParam);
        const POINT at {p.x - view.left, p.y - view.top};
        // E.g. three touchpad turns of 40 add up to 120, one step in, and -240 gives two steps
        // out. Any remainder below one notch waits for the next turn.
        while (m_wheel >= WHEEL_DELTA) {
            m_wheel -= WHEEL_DELTA;
            m_view.ZoomStep(at, true);
        }
        while (m_wheel <= -WHEEL_DELTA) {
            m_wheel += WHEEL_DELTA;
            m_view.ZoomStep(at, false);
        }
        InvalidateRect(m_window, &view, FALSE);
        // The zoom changes which pixel is under the pointer, so the read-out is shown again.
        ShowCursorReadout(m_view.PixelAt(at));
        return 0;
    }
    case WM_DROPFILES: {
        const auto drop = reinterpret_cast<HDROP>(wParam);
        std::optional<std::string> path;
        // One file at a time, and none while a command runs.
        if (!m_busy && DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0) == 1) {
            // The count query with 0xFFFFFFFF keeps drops of two or more files out. The length
            // returned leaves out the terminator, hence the extra character, and the string is cut
            // to the length actually copied.
            std::wstring name(std::size_t(DragQueryFileW(drop, 0, nullptr, 0)) + 1, L'\0');
            name.resize(DragQueryFileW(drop, 0, name.data(), UINT(name.size())));
            path = Text8(name);
        }
        // The drop's memory is released whether the file is used or not.
        DragFinish(drop);
        // path is captured by reference, which holds because RunHandler runs the handler before it
        // returns.
        if (path)
            RunHandler([this, &path] { DropFile(*path); });
        return 0;
    }
    case kOpenAtStart:
        if (m_startFile) {
            m_openDialog.Filter = kRdcFilter;
            // RenderChosenRdc reads the path from the open dialog's FileName, so the start file
            // goes there. m_startFile is cleared, so a repeated message does nothing.
            m_openDialog.FileName = *m_startFile;
            m_startFile.reset();
            RunHandler([this] { RenderChosenRdc(); });
        }
        return 0;
    case WM_SETTINGCHANGE:
        // The decimal symbol follows the user's regional settings.
        if (lParam && std::wcscmp(reinterpret_cast<const wchar_t*>(lParam), L"intl") == 0)
            LoadDecimalSeparatorFromLocale();
        // The message still goes on to the default handling.
        break;
    case WM_DPICHANGED: {
        // The window moves to a monitor of another DPI: the same layout in logical pixels, at
        // the new scale.
        m_dpi = HIWORD(wParam);
        MakeFonts();
        for (HWND control : m_controls)
            if (control)
                SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(m_font), FALSE);
        // Labels keep their left and top and take the size of their caption at the new scale.
        SizeLabels();
        // The suggested rectangle is the system's size and place for the new DPI. m_rects keeps
        // 96-DPI units, so PlaceControls scales them again.
        const auto* suggested = reinterpret_cast<const RECT*>(lParam);
        SetWindowPos(m_window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        PlaceControls();
        return 0;
    }
    case WM_DESTROY:
        // Ends Run's loop with exit code 0.
        PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(m_window, message, wParam, lParam);
}

bool MainWindow::PreTranslate(MSG& msg)
{
    // Only key presses for this window or one of its controls are looked at.
    if (msg.message != WM_KEYDOWN || (msg.hwnd != m_window && !IsChild(m_window, msg.hwnd)))
        return false;
    // A negative key state means Ctrl is held down.
    const bool control = GetKeyState(VK_CONTROL) < 0;
    // Plus and minus on the main keyboard and on the keypad both count. They are taken here,
    // before IsDialogMessageW sees the key.
    if (control && (msg.wParam == VK_OEM_PLUS || msg.wParam == VK_ADD)) {
        RunHandler([this] { ZoomByKey(true); });
        return true;
    }
    if (control && (msg.wParam == VK_OEM_MINUS || msg.wParam == VK_SUBTRACT)) {
        RunHandler([this] { ZoomByKey(false); });
        return true;
    }
    // Enter presses a focused button of the window, as Space does.
    if (msg.wParam == VK_RETURN && !control) {
        for (const Control id : {Control::cmd_add, Control::cmd_RST, Control::cmd_options})
            if (msg.hwnd == m_controls[std::size_t(id)]) {
                // BM_CLICK presses the button as a click would, sending the BN_CLICKED that Handle
                // routes.
                SendMessageW(msg.hwnd, BM_CLICK, 0, 0);
                return true;
            }
    }
    return false;
}

int MainWindow::Run()
{
    MSG msg;
    BOOL got;
    while ((got = GetMessageW(&msg, nullptr, 0, 0)) != 0) {
        // -1 is GetMessageW's error return, which ends the program with code 1.
        if (got == -1)
            return 1;
        // PreTranslate comes first so its keys are not taken by IsDialogMessageW, which moves the
        // focus among the controls with Tab and the arrow keys.
        if (PreTranslate(msg))
            continue;
        if (IsDialogMessageW(m_window, &msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    // After WM_QUIT, wParam holds the code given to PostQuitMessage.
    return int(msg.wParam);
}

void MainWindow::OpenRdcAtStart(const std::string& path)
{
    m_startFile = path;
    // The message is posted, not sent, so the file opens only once Run processes messages;
    // m_window must already exist, so Create comes first.
    PostMessageW(m_window, kOpenAtStart, 0, 0);
}

void MainWindow::RunHandler(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const std::exception& e) {
        // The same text goes to the message line through FailureMessage and to an error box owned
        // by the window.
        const std::string text = ErrorText(e);
        ShowMessage(FailureMessage(text));
        ShowErrorBox(m_window, text, kApplicationTitle);
    }
}

void MainWindow::ShowMessage(const std::string& text)
{
    // m_notices.Below joins the notices gathered during the command with the text.
    SetWindowTextW(m_controls[std::size_t(Control::messageLine)], StaticText(m_notices.Below(text)).c_str());
}

void MainWindow::ShowCursorReadout(std::optional<POINT> pixel)
{
    HWND readout = m_controls[std::size_t(Control::cursorReadout)];
    if (!pixel || m_busy || m_state.rdcName.empty() || !m_view.HasPicture()) {
        // The text is set only when there is something to clear, which avoids a redraw at every
        // move.
        if (GetWindowTextLengthW(readout) > 0)
            SetWindowTextW(readout, L"");
        return;
    }
    // The cell reader is made once per raster, at the first move over the picture. A failure is
    // kept, so it is not retried at every move until ForgetCells clears both.
    if (!m_cellReader && m_cellReaderFailure.empty()) {
        try {
            m_cellReader = std::make_unique<CellReader>(m_state.rasterInfo, m_state.rdcName);
        } catch (const std::exception& e) {
            m_cellReaderFailure = ErrorText(e);
        }
    }
    // The picture's pixels are the raster's cells when it has the raster's size.
    if (m_cellReader && (m_view.PictureWidth() != m_cellReader->Columns() || m_view.PictureHeight() != m_cellReader->Rows())) {
        // E.g. with a 500 x 300 raster the read-out works only while the view shows a 500 x 300
        // picture.
        SetWindowTextW(readout, L"");
        return;
    }
    const RSTinfo& info = m_state.rasterInfo;
    std::string text;
    if (!m_cellReader) {
        // Without a reader, the stored failure stands in place of the value.
        text = CursorReadoutText(info, pixel->x, pixel->y, m_cellReaderFailure);
    } else {
        // A value that cannot be read is said in the read-out's place: a box at every move of
        // the pointer would make the window unusable.
        try {
            text = CursorReadoutText(info, pixel->x, pixel->y, m_cellReader->Read(pixel->x, pixel->y));
        } catch (const std::exception& e) {
            text = CursorReadoutText(info, pixel->x, pixel->y, ErrorText(e));
        }
    }
    SetWindowTextW(readout, StaticText(text).c_str());
}

void MainWindow::ZoomByKey(bool in)
{
    // Around the pointer when it is over the view, else around the view's centre.
    const RECT& view = m_view.Bounds();
    POINT p {};
    GetCursorPos(&p);
    ScreenToClient(m_window, &p);
    POINT at {p.x - view.left, p.y - view.top};
    // E.g. a view 400 wide and 300 high zooms around 200, 150 when the pointer is elsewhere.
    if (!PtInRect(&view, p))
        at = POINT {(view.right - view.left) / 2, (view.bottom - view.top) / 2};
    m_view.ZoomStep(at, in);
    InvalidateRect(m_window, &view, FALSE);
}

std::int32_t MainWindow::SizeValue() const
{
    // The text as a whole number, or the minimum when it is none.
    const std::optional<std::int64_t> value = ReadInteger(WindowText(m_controls[std::size_t(Control::sTam)]));
    // Only the int32 range is checked here. A readable value outside the spin's range is returned
    // as it is until ClampSize rewrites the field.
    if (!value || *value < INT32_MIN || *value > INT32_MAX)
        return kSizeSpin.minValue;
    return std::int32_t(*value);
}

void MainWindow::ClampSize()
{
    // On leaving the field a number outside the range is rewritten as the nearer bound.
    HWND edit = m_controls[std::size_t(Control::sTam)];
    const std::optional<std::int64_t> value = ReadInteger(WindowText(edit));
    // Text that does not read is left as it is; only a number outside the range is changed, e.g.
    // one below the minimum becomes the minimum.
    if (!value || (*value >= kSizeSpin.minValue && *value <= kSizeSpin.maxValue))
        return;
    const std::int64_t bound = std::clamp<std::int64_t>(*value, kSizeSpin.minValue, kSizeSpin.maxValue);
    SetWindowTextW(edit, std::to_wstring(bound).c_str());
}

void MainWindow::cmd_RSTClick()
{
    m_openDialog.Filter = kRdcFilter;
    // A cancelled dialog changes nothing.
    if (!m_openDialog.Execute(m_window))
        return;
    RenderChosenRdc();
}

void MainWindow::RenderChosenRdc()
{
    // The dialog, a drop and the start file all leave the path in m_openDialog.FileName. The two
    // base swatches are the ends of the ramp, and the window itself receives the preview rows.
    RenderRaster(*this, m_state, m_options, m_openDialog.FileName, m_brush[std::size_t(Control::ccBase1)],
                 m_brush[std::size_t(Control::ccBase2)], this);
}

void MainWindow::ForgetCells()
{
    // Both the reader and its stored failure are dropped, so the next read-out builds a reader for
    // the new raster.
    m_cellReader.reset();
    m_cellReaderFailure.clear();
    SetWindowTextW(m_controls[std::size_t(Control::cursorReadout)], L"");
}

void MainWindow::ShowRasterPath(const std::string& path)
{
    HWND field = m_controls[std::size_t(Control::RST_base)];
    const std::wstring text = Text16(path);
    SetWindowTextW(field, text.c_str());
    // The field is far narrower than most paths: it shows the end, the file's own name.
    SendMessageW(field, EM_SETSEL, WPARAM(text.size()), LPARAM(text.size()));
    SendMessageW(field, EM_SCROLLCARET, 0, 0);
    // Shown now, with the whole window: nothing repaints it while the raster is painted.
    RedrawWindow(m_window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

CommandWindow::PictureSize MainWindow::ShowPicture(const std::string& path)
{
    m_view.Load(path);
    InvalidateRect(m_window, nullptr, FALSE);
    // The size comes from the view after loading, for the message line.
    return {m_view.PictureWidth(), m_view.PictureHeight()};
}

std::string MainWindow::ShownName(const std::string& path) const { return DisplayName(path); }

PreviewTarget::Frame MainWindow::PreviewFrame() const
{
    // Called from the helper thread, hence the lock.
    const std::lock_guard lock(m_previewMutex);
    return m_previewFrame;
}

void MainWindow::PaintRow(std::int32_t x, std::int32_t y, std::span<const std::uint32_t> rgb)
{
    // Called from the helper thread during rendering. The lock keeps it apart from Paint,
    // FlushPreview and the reset in RunAside.
    const std::lock_guard lock(m_previewMutex);
    const Frame& f = m_previewFrame;
    const std::int32_t row = y - f.top;
    if (row < 0 || row >= f.height)
        return;
    std::int32_t first = f.width, last = -1;
    for (std::size_t i = 0; i < rgb.size(); ++i) {
        // Columns are clipped to the frame; e.g. with the frame's left at 10 and a width of 100, a
        // row starting at x = 5 with 20 values fills columns 0 to 14 and drops the first five.
        const std::int32_t column = x + std::int32_t(i) - f.left;
        if (column < 0 || column >= f.width)
            continue;
        const std::uint32_t c = rgb[i];  // 0x00BBGGRR to the bytes blue, green, red, 0
        // The bitmap takes 0x00RRGGBB words, stored in memory as blue, green, red, 0, so the
        // colour is rebuilt from its parts in that order.
        m_previewPixels[std::size_t(row) * std::size_t(f.width) + std::size_t(column)] =
            (std::uint32_t(RedOf(c)) << 16) | (std::uint32_t(GreenOf(c)) << 8) | BlueOf(c);
        first = std::min(first, column);
        last = std::max(last, column);
    }
    if (last < first)
        return;
    const RECT added {first, row, last + 1, row + 1};
    // Pending collects what the next FlushPreview puts on the screen. Painted collects every row
    // so far, so Paint can draw them again after a repaint.
    UnionRect(&m_previewPending, &m_previewPending, &added);
    UnionRect(&m_previewPainted, &m_previewPainted, &added);
}

void MainWindow::FlushPreview()
{
    RECT pending {};
    std::vector<std::uint32_t> pixels;
    Frame f;
    {
        const std::lock_guard lock(m_previewMutex);
        // The pending rows are copied out and reset under the lock, so the drawing below runs
        // without holding it while PaintRow keeps adding rows.
        pending = m_previewPending;
        m_previewPending = RECT {};
        f = m_previewFrame;
        if (pending.right <= pending.left || pending.bottom <= pending.top)
            return;
        const int width = pending.right - pending.left;
        pixels.resize(std::size_t(width) * std::size_t(pending.bottom - pending.top));
        for (LONG y = pending.top; y < pending.bottom; ++y)
            std::copy_n(m_previewPixels.data() + std::size_t(y) * std::size_t(f.width) + std::size_t(pending.left), width,
                        pixels.data() + std::size_t(y - pending.top) * std::size_t(width));
    }
    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = pending.right - pending.left;
    info.bmiHeader.biHeight = -(pending.bottom - pending.top);
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    // Straight onto the window, as the rows arrive.
    HDC dc = GetDC(m_window);
    // The rows also stay in m_previewPainted, so Paint can show them again if the window repaints.
    SetDIBitsToDevice(dc, f.left + pending.left, f.top + pending.top, DWORD(pending.right - pending.left),
                      DWORD(pending.bottom - pending.top), 0, 0, 0, UINT(pending.bottom - pending.top), pixels.data(), &info,
                      DIB_RGB_COLORS);
    ReleaseDC(m_window, dc);
}

void MainWindow::RunOnHelper(const std::function<void()>& work, const std::function<void()>& tick)
{
    // A manual-reset event that the worker sets when it finishes, whether the work succeeds or
    // fails.
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!done)
        throw std::runtime_error("Out of system resources");
    std::exception_ptr failure;
    // The worker holds work, failure and done by reference, which holds because the thread is
    // joined before this function returns.
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            // Any exception is kept and raised again on this thread after the join.
            failure = std::current_exception();
        }
        SetEvent(done);
    });
    const HCURSOR oldCursor = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    bool quit = false;
    int quitCode = 0;
    // The first tick comes one interval after the start.
    ULONGLONG next = GetTickCount64() + kPreviewRepaintIntervalMs;
    for (;;) {
        const ULONGLONG now = GetTickCount64();
        // The wait lasts until the next tick is due, or is zero when it is already due.
        const DWORD wait = next > now ? DWORD(next - now) : 0;
        // Repaints and messages sent or posted are taken meanwhile; input waits in the queue.
        const DWORD woke = MsgWaitForMultipleObjects(1, &done, FALSE, wait, QS_PAINT | QS_POSTMESSAGE | QS_SENDMESSAGE);
        // The worker has finished, and RunAside flushes the last rows.
        if (woke == WAIT_OBJECT_0)
            break;
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE | PM_QS_PAINT | PM_QS_POSTMESSAGE | PM_QS_SENDMESSAGE)) {
            // WM_QUIT is held back and posted again after the work, so the main loop still ends.
            if (msg.message == WM_QUIT) {
                quit = true;
                quitCode = int(msg.wParam);
                continue;
            }
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        // The tick runs on this thread; for a rendering it is FlushPreview.
        if (GetTickCount64() >= next) {
            if (tick)
                tick();
            next = GetTickCount64() + kPreviewRepaintIntervalMs;
        }
    }
    // The worker sets the event as its last step, so the join returns at once.
    worker.join();
    CloseHandle(done);
    SetCursor(oldCursor);
    if (quit)
        PostQuitMessage(quitCode);
    if (failure)
        std::rethrow_exception(failure);
}

void MainWindow::RunAside(const std::function<void()>& work, bool preview)
{
    if (preview) {
        const std::lock_guard lock(m_previewMutex);
        // The preview covers the image frame in device pixels and starts as a zeroed buffer.
        const RECT frame = DeviceRect(Control::marcoIMG);
        m_previewFrame = Frame {frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top};
        m_previewPixels.assign(std::size_t(m_previewFrame.width) * std::size_t(m_previewFrame.height), 0);
        m_previewPending = RECT {};
        m_previewPainted = RECT {};
    }
    // While the window is busy, the wheel, drops and the cursor read-out are ignored.
    m_busy = true;
    m_previewLive = preview;
    try {
        RunOnHelper(work, preview ? std::function<void()>([this] { FlushPreview(); }) : std::function<void()>());
    } catch (...) {
        m_busy = false;
        // With the preview off, the redrawn frame shows the picture that was there before.
        if (m_previewLive) {
            // The view shows again what it showed before the rendering began.
            m_previewLive = false;
            const RECT frame = DeviceRect(Control::marcoIMG);
            RedrawWindow(m_window, &frame, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        }
        throw;
    }
    // Rows that arrived after the last tick reach the screen before the picture is shown.
    if (m_previewLive)
        FlushPreview();
    // The preview's pixels stay on the screen until the window next repaints there.
    m_busy = false;
    m_previewLive = false;
}

void MainWindow::cmd_addClick()
{
    // OverlayAllowed decides from the length of RST_base's text, which ShowRasterPath fills once a
    // raster is read.
    if (!OverlayAllowed(WindowText(m_controls[std::size_t(Control::RST_base)]).size())) {
        ShowMessageBox(m_window, kOpenFirstText, kOpenFirstCaption);
        return;
    }
    m_openDialog.Filter = kPointsFilter;
    if (!m_openDialog.Execute(m_window))
        return;
    OverlayChosenPoints();
}

void MainWindow::OverlayChosenPoints()
{
    const std::string shape = WindowText(m_controls[std::size_t(Control::comboForma)]);
    // The combo box's text serves both as the shape the core compares and as the text the message
    // line shows. A checked check box turns labels on.
    OverlayPointsFile(*this, m_state, m_options, m_openDialog.FileName, shape, shape, SizeValue(),
                      m_brush[std::size_t(Control::ccAdd)],
                      SendMessageW(m_controls[std::size_t(Control::ckText)], BM_GETCHECK, 0, 0) == BST_CHECKED);
}

void MainWindow::DropFile(const std::string& path)
{
    // DroppedFileCommand decides whether the file is rendered or overlaid as points. The overlay
    // path keeps the same rule as the button: a raster must be open first.
    if (DroppedFileCommand(path) == DroppedFile::Render) {
        m_openDialog.Filter = kRdcFilter;
        m_openDialog.FileName = path;
        RenderChosenRdc();
        return;
    }
    if (!OverlayAllowed(WindowText(m_controls[std::size_t(Control::RST_base)]).size())) {
        ShowMessageBox(m_window, kOpenFirstText, kOpenFirstCaption);
        return;
    }
    m_openDialog.Filter = kPointsFilter;
    m_openDialog.FileName = path;
    OverlayChosenPoints();
}

void MainWindow::cmd_optionsClick()
{
    const std::optional<CommandOptions> chosen = EditOptions(m_window, m_options, m_font, m_dpi);
    // Cancelling the dialog chooses nothing.
    if (!chosen)
        return;
    m_options = *chosen;
    // Without a saving callback, the options hold for this run only.
    if (SaveOptions)
        SaveOptions(m_options);
}

void MainWindow::PickColor(Control swatch)
{
    if (!m_colorDialog.Execute(m_window))
        return;
    // The new colour applies from the next command on. RenderChosenRdc uses the base swatches and
    // OverlayChosenPoints uses ccAdd.
    m_brush[std::size_t(swatch)] = m_colorDialog.Color;
    const RECT r = DeviceRect(swatch);
    InvalidateRect(m_window, &r, FALSE);
}

void MainWindow::Image1DblClick()
{
    // Switches the view between fitted and natural size and repaints it at once.
    m_view.SetProportional(!m_view.Proportional());
    const RECT& view = m_view.Bounds();
    RedrawWindow(m_window, &view, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

void MainWindow::FormDblClick()
{
    ShowMessageBox(m_window, kCreditsText, kCreditsCaption);
}

} // namespace kartiva::win32app
