#include "raster/renderer.h"

namespace kartiva {
std::string DataFileName(const std::string& path) { return path; }
std::int32_t RampColor(std::int16_t, TColor, TColor, float) { return 0; }
std::string RenderRstFile(WorkingState&, const std::string&, TColor, TColor, PreviewTarget*) { return {}; }
} // namespace kartiva
