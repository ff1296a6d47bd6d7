// The one compiled copy of stb_truetype, the rasteriser of the label font. It works in single
// precision; built without contracted multiply-adds (see CMakeLists.txt), every system's build
// rounds each step alike and draws the same pixels.
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_truetype.h>
