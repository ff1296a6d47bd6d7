#pragma once

#include "raster/working_state.h"

#include <functional>
#include <string>

namespace kartiva {

// Reads an IDRISI documentation file into state.rasterInfo by line number (labels are never
// looked at), then computes the two cell sizes. `onOpened` runs the moment the file has opened,
// right after state.rdcName has taken the path, so that a window can show the path before any
// line is read. Failures raise KartivaError and leave standing what was done before them.
void ReadRdcFile(WorkingState& state, const std::string& path, const std::function<void()>& onOpened = {});

// The value text of a documentation line: everything after the first ":" (the whole line when
// it has none), less leading blanks and tabs.
std::string RdcValueText(const std::string& line);

} // namespace kartiva
