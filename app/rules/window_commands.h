#pragma once

#include "platform/color.h"
#include "raster/option_text.h"
#include "raster/renderer.h"
#include "raster/working_state.h"

#include <cstdint>
#include <functional>
#include <string>

namespace kartiva {

// What a window does for the two commands, in its own toolkit. The order of the steps, what the
// core is asked and what the message line then says are the same for every window and live in
// RenderRaster and OverlayPointsFile below.
class CommandWindow {
public:
    virtual ~CommandWindow() = default;

    // The cells under the cursor are to be read again from the raster rendered next.
    virtual void ForgetCells() = 0;
    // The documentation file has been opened: RST_base shows its path, and the window is
    // repainted at once, as nothing repaints it while the raster is painted.
    virtual void ShowRasterPath(const std::string& path) = 0;
    // Runs `work` on a helper thread while the window goes on repainting, input waiting; with
    // `preview`, the rows painted so far show every kPreviewRepaintIntervalMs and, when the work
    // fails, the window shows again what it showed before. What the work raises is raised here.
    virtual void RunAside(const std::function<void()>& work, bool preview) = 0;
    // Loads the image file into the image view; the picture's width and height.
    struct PictureSize {
        std::int32_t width = 0, height = 0;
    };
    virtual PictureSize ShowPicture(const std::string& path) = 0;
    // The message line says what the command did (and the notices it gave).
    virtual void ShowMessage(const std::string& text) = 0;
    // A path's file name as the message line shows it, in UTF-8.
    virtual std::string ShownName(const std::string& path) const = 0;
};

// "..." once a documentation file is chosen: reads it, renders its data file on the ramp from c1
// to c2 with the live preview, shows image 1 and says so.
void RenderRaster(CommandWindow& window, WorkingState& state, const CommandOptions& options, const std::string& path,
                  TColor c1, TColor c2, PreviewTarget* preview);

// "Superponer Puntos" once a points file is chosen: draws its points onto the current image,
// shows the next image and says what was drawn. shapeText is the combo box's text as the core
// compares it, shapeShown the same in UTF-8 for the message line.
void OverlayPointsFile(CommandWindow& window, WorkingState& state, const CommandOptions& options,
                       const std::string& pointsPath, const std::string& shapeText, const std::string& shapeShown,
                       std::int32_t size, TColor color, bool labels);

} // namespace kartiva
