#pragma once

#include <QAbstractNativeEventFilter>
#include <QMargins>

#include <functional>
#include <optional>

class QWidget;

namespace kartiva {

// The frame that the window manager draws around a top-level window, as it publishes it on the
// window (_NET_FRAME_EXTENTS on X11). Nothing where the platform is not X11, where no window
// manager frames the window, or before the window manager has framed it.
std::optional<QMargins> WindowManagerFrame(const QWidget* window);

// Calls onChange whenever the window manager publishes a new frame for the window: the frame is
// set when the window manager takes the window on, which may come after the window's first
// exposure. The watcher must live no longer than the window.
class WindowFrameWatcher : public QAbstractNativeEventFilter {
public:
    WindowFrameWatcher(const QWidget* window, std::function<void()> onChange);
    ~WindowFrameWatcher() override;
    WindowFrameWatcher(const WindowFrameWatcher&) = delete;
    WindowFrameWatcher& operator=(const WindowFrameWatcher&) = delete;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    const QWidget* m_window;
    std::function<void()> m_onChange;
};

} // namespace kartiva
