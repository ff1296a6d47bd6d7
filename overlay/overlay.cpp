#include "overlay/overlay.h"

#include "platform/errors.h"

namespace kartiva {

std::string OverlayPoints(WorkingState&, const std::string&, const std::string&, std::int32_t, TColor)
{
    throw CommandError("not built yet");
}

} // namespace kartiva
