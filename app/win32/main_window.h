#pragma once

#include "app/rules/command_messages.h"
#include "app/rules/form_design.h"
#include "app/rules/window_commands.h"
#include "picture_view.h"
#include "raster/cell_value.h"
#include "raster/option_text.h"
#include "raster/renderer.h"
#include "raster/working_state.h"
#include "win32_dialogs.h"

#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <windows.h>

namespace kartiva::win32app {

// The program's one window, made of the Win32 common controls. Where each control goes, what it
// says and its colours come from the design (app/rules/form_design.h), laid out at creation in
// logical pixels (96 per inch) and shown in device pixels at the monitor's DPI. Shapes, labels
// and the image view are drawn on the window itself, below the other controls. Every handler
// runs inside one wrapper that shows a failure in the standard error box.
class MainWindow : public PreviewTarget, private CommandWindow {
public:
    MainWindow();
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Makes the window, lays it out for the primary screen and shows it.
    void Create(int show);
    HWND Handle() const { return m_window; }

    void SetOptions(const CommandOptions& options) { m_options = options; }
    // Where the options are kept between runs; unset, they are not saved.
    std::function<void(const CommandOptions&)> SaveOptions;

    // Opens and renders a documentation file named when the program starts, as if it had been
    // chosen with "...". Runs once the message loop has shown the window.
    void OpenRdcAtStart(const std::string& path);

    // Runs the message loop until the window closes; the exit code.
    int Run();

    // PreviewTarget: the live preview paints straight onto the window, within the frame.
    Frame PreviewFrame() const override;
    void PaintRow(std::int32_t x, std::int32_t y, std::span<const std::uint32_t> rgb) override;

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK EditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR self);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);

    int D(int logical) const { return MulDiv(logical, int(m_dpi), 96); }
    RECT DeviceRect(Control id) const;
    void MakeFonts();
    void CreateControls();
    void FormCreate();
    void PlaceControls();
    void SizeLabels();
    void Paint(HDC dc);

    // The handlers, as the Qt window names them.
    void cmd_addClick();
    void cmd_RSTClick();
    void cmd_optionsClick();
    void PickColor(Control swatch);
    void Image1DblClick();
    void FormDblClick();
    void DropFile(const std::string& path);
    void RenderChosenRdc();
    void OverlayChosenPoints();
    // What the commands ask of the window (app/rules/window_commands.h).
    void ForgetCells() override;
    void ShowRasterPath(const std::string& path) override;
    void RunAside(const std::function<void()>& work, bool preview) override;
    PictureSize ShowPicture(const std::string& path) override;
    std::string ShownName(const std::string& path) const override;
    // Runs `work` on a helper thread while this thread goes on repainting the window and runs
    // `tick` every kPreviewRepaintIntervalMs; input waits until the work is over.
    void RunOnHelper(const std::function<void()>& work, const std::function<void()>& tick);
    void FlushPreview();
    void RunHandler(const std::function<void()>& handler);
    void ShowMessage(const std::string& text) override;
    void ShowCursorReadout(std::optional<POINT> pixel);
    void ZoomByKey(bool in);
    bool PreTranslate(MSG& msg);

    std::optional<Control> DrawnControlAt(POINT client) const;
    std::optional<Control> SwatchAt(POINT client) const;
    std::int32_t SizeValue() const;
    void ClampSize();

    HWND m_window = nullptr;
    UINT m_dpi = 96;
    HFONT m_font = nullptr;
    HFONT m_bold = nullptr;
    std::array<HWND, kControlCount> m_controls {};
    HWND m_sizeSpin = nullptr;  // the up-down buttons of sTam
    std::array<RECT, kControlCount> m_rects {};  // logical, as laid out
    std::array<TColor, kControlCount> m_brush {};
    PictureView m_view;
    OpenDialog m_openDialog;
    ColorDialog m_colorDialog;
    WorkingState m_state;
    CommandOptions m_options;
    bool m_busy = false;          // a command runs: input waits, drops are refused
    bool m_previewLive = false;   // a rendering runs: repaints show its rows so far
    int m_wheel = 0;              // wheel turn not yet taken as a zoom step
    std::optional<Control> m_pressedSwatch;
    bool m_tracking = false;
    std::optional<std::string> m_startFile;

    // The notices of the running command; the renderer gives them on its own thread.
    CommandNotices m_notices;
    std::unique_ptr<CellReader> m_cellReader;
    std::string m_cellReaderFailure;

    // The live preview: the frame's pixels as they arrive from the renderer's thread.
    mutable std::mutex m_previewMutex;
    Frame m_previewFrame;
    std::vector<std::uint32_t> m_previewPixels;  // 0x00RRGGBB, frame-sized, top row first
    RECT m_previewPending {};                     // in frame coordinates; empty: nothing new
    RECT m_previewPainted {};
};

} // namespace kartiva::win32app
