#include "app/rules/image_fit.h"

#include <cmath>

namespace kartiva {
namespace {

__extension__ typedef __int128 Int128;

// The aspect ratio as a double, a = mantissa * 2^exponent exactly (mantissa a 53-bit integer).
struct ExactDouble {
    std::int64_t mantissa = 0;
    int exponent = 0;
};

ExactDouble Decompose(double a)
{
    int exponent = 0;
    const double fraction = std::frexp(a, &exponent);
    return {static_cast<std::int64_t>(std::ldexp(fraction, 53)), exponent - 53};
}

// trunc(n / a) and trunc(n * a) from their exact values. Rounding the quotient or product to a
// double first is not enough: 406 / (420 / 180.0) is just below 174 but rounds to 174.0. The
// values involved stay far inside 128 bits: |n| < 2^31, mantissa < 2^53 and, for ratios of two
// 32-bit sizes, -exponent <= 84. Only the low 32 bits of the result are kept.
std::int32_t TruncDivide(std::int32_t n, ExactDouble a)
{
    Int128 num = n;
    Int128 den = a.mantissa;
    if (a.exponent < 0)
        num *= Int128(1) << -a.exponent;
    else
        den *= Int128(1) << a.exponent;
    return static_cast<std::int32_t>(num / den);  // division truncates toward zero
}

std::int32_t TruncMultiply(std::int32_t n, ExactDouble a)
{
    Int128 product = Int128(n) * a.mantissa;
    if (a.exponent < 0)
        product /= Int128(1) << -a.exponent;
    else
        product *= Int128(1) << a.exponent;
    return static_cast<std::int32_t>(product);
}

} // namespace

DestRect DestinationRect(std::int32_t w, std::int32_t h, std::int32_t cw, std::int32_t ch, bool proportional)
{
    std::int32_t width = w;
    std::int32_t height = h;
    if (proportional && (w > cw || h > ch)) {
        if (w > 0 && h > 0) {
            const ExactDouble a = Decompose(double(w) / double(h));
            if (w > h) {
                width = cw;
                height = TruncDivide(cw, a);
                if (height > ch) {
                    height = ch;
                    width = TruncMultiply(ch, a);
                }
            } else {
                height = ch;
                width = TruncMultiply(ch, a);
                if (width > cw) {
                    width = cw;
                    height = TruncDivide(cw, a);
                }
            }
        } else {
            width = cw;
            height = ch;
        }
    }
    // The view is always centred; halving truncates toward zero, so -1 halves to 0.
    DestRect r;
    r.left = (cw - width) / 2;
    r.top = (ch - height) / 2;
    r.right = r.left + width;
    r.bottom = r.top + height;
    return r;
}


DestRect ZoomedRect(std::int32_t w, std::int32_t h, std::int32_t cw, std::int32_t ch, bool proportional, double zoom)
{
    if (zoom <= 0)
        return DestinationRect(w, h, cw, ch, proportional);
    const auto zw = std::int32_t(std::llround(w * zoom));
    const auto zh = std::int32_t(std::llround(h * zoom));
    DestRect r;
    r.left = (cw - zw) / 2;
    r.top = (ch - zh) / 2;
    r.right = r.left + zw;
    r.bottom = r.top + zh;
    return r;
}

} // namespace kartiva
