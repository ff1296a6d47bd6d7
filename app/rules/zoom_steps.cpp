#include "app/rules/zoom_steps.h"

#include <algorithm>
#include <iterator>

namespace kartiva {

namespace {

constexpr double kSteps[] = {1.0 / 64, 1.0 / 48, 1.0 / 32, 1.0 / 24, 1.0 / 16, 1.0 / 12, 1.0 / 8, 1.0 / 6, 1.0 / 4,
                             1.0 / 3,  1.0 / 2,  2.0 / 3,  1,        1.5,      2,        3,        4,       6,
                             8,        12,       16};

// Scales closer than this count as the same step, so that a scale computed from a fitted
// rectangle does not stick just below a step.
constexpr double kSameStep = 1e-6;

} // namespace

double ZoomInStep(double scale)
{
    for (const double step : kSteps)
        if (step > scale * (1 + kSameStep))
            return step;
    return kMaxZoom;
}

double ZoomOutStep(double scale, double smallest)
{
    if (scale <= smallest * (1 + kSameStep))
        return scale;
    for (auto it = std::rbegin(kSteps); it != std::rend(kSteps); ++it)
        if (*it < scale * (1 - kSameStep))
            return std::max(*it, smallest);
    return smallest;
}

double EdgeAfterZoom(double edge, double cursor, double from, double to)
{
    return cursor - (cursor - edge) / from * to;
}

} // namespace kartiva
