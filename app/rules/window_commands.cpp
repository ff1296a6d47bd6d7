/*
 * Carries out the window's two commands the same way for every toolkit, through the CommandWindow
 * interface. Each command records the world-file choice on the shared WorkingState and runs the
 * core on a helper thread through RunAside. It then shows the image file that was written and puts
 * a summary on the message line.
 */
#include "app/rules/window_commands.h"

#include "app/rules/command_messages.h"
#include "overlay/overlay.h"
#include "raster/rdc_reader.h"

namespace kartiva {

void RenderRaster(CommandWindow& window, WorkingState& state, const CommandOptions& options, const std::string& path,
                  TColor c1, TColor c2, PreviewTarget* preview)
{
    // Cells are forgotten before the new file is read, so the read-out never takes values from the
    // previous raster.
    window.ForgetCells();
    ReadRdcFile(state, path, [&] { window.ShowRasterPath(path); });
    const RenderOptions renderOptions = RenderOptionsFor(options, state);
    state.writeWorldFiles = options.worldFiles;
    std::string image;
    // Only rendering uses the live preview. A failure of the core is raised here, before any
    // picture or message is shown.
    window.RunAside([&] { image = RenderRstFile(state, path, c1, c2, preview, renderOptions); }, true);
    const CommandWindow::PictureSize size = window.ShowPicture(image);
    window.ShowMessage(RenderMessage(window.ShownName(image), size.width, size.height));
}

void OverlayPointsFile(CommandWindow& window, WorkingState& state, const CommandOptions& options,
                       const std::string& pointsPath, const std::string& shapeText, const std::string& shapeShown,
                       std::int32_t size, TColor color, bool labels)
{
    OverlayOptions overlayOptions;
    overlayOptions.labels = labels;
    overlayOptions.mapCoordinates = options.mapCoordinates;
    state.writeWorldFiles = options.worldFiles;
    OverlayResult result;
    window.RunAside([&] { result = OverlayPoints(state, pointsPath, shapeText, size, color, overlayOptions); }, false);
    window.ShowPicture(result.path);
    window.ShowMessage(OverlayMessage(window.ShownName(result.path), result, shapeShown, overlayOptions.mapCoordinates));
}

} // namespace kartiva
