#pragma once

namespace kartiva {

// The zoom of the image view, as screen pixels per image pixel. The wheel and Ctrl + / Ctrl -
// go from step to step: 1/64, 1/48, 1/32, ... 1/2, 2/3, 1, 1.5, 2, 3, 4, 6, 8, 12, 16, each
// about 1.4 times the last, with the powers of two among them so that a zoomed-in picture shows
// whole screen pixels per image pixel at most steps.
inline constexpr double kMaxZoom = 16;

// The first step above `scale`; kMaxZoom at most.
double ZoomInStep(double scale);
// The first step below `scale`, but never below `smallest` (where the whole picture shows):
// `smallest` itself once the steps pass it, and `scale` when it is there already.
double ZoomOutStep(double scale, double smallest);

// Where the picture's left (or top) edge goes when the zoom changes from `from` to `to` so that
// the image point under the cursor at `cursor` stays under it; edge and cursor in view pixels.
double EdgeAfterZoom(double edge, double cursor, double from, double to);

} // namespace kartiva
