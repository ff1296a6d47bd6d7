#include "raster/rdc_reader.h"

namespace kartiva {
void ReadRdcFile(WorkingState&, const std::string&, const std::function<void()>&) {}
std::string RdcValueText(const std::string& line) { return line; }
} // namespace kartiva
