#include "platform/float_rules.h"

#include "platform/errors.h"

#include <cfenv>
#include <cmath>
#include <limits>

namespace kartiva {

long double Divide(long double a, long double b)
{
    if (std::isnan(a) || std::isnan(b))
        throw MathError(MathError::Kind::InvalidOperation);
    if (b == 0.0L) {
        if (a == 0.0L)
            throw MathError(MathError::Kind::InvalidOperation);
        throw MathError(MathError::Kind::DivideByZero);
    }
    if (std::isinf(a) && std::isinf(b))
        throw MathError(MathError::Kind::InvalidOperation);
    const long double q = a / b;
    if (std::isinf(q) && !std::isinf(a))
        throw MathError(MathError::Kind::Overflow);
    return q;
}

long double Subtract(long double a, long double b)
{
    if (std::isnan(a) || std::isnan(b) || (std::isinf(a) && std::isinf(b) && (a > 0) == (b > 0)))
        throw MathError(MathError::Kind::InvalidOperation);
    const long double d = a - b;
    if (std::isinf(d) && !std::isinf(a) && !std::isinf(b))
        throw MathError(MathError::Kind::Overflow);
    return d;
}

std::int64_t RoundToInt64(long double value)
{
    // 2^63 is exact in long double; every finite value strictly inside (-2^63 - 0.5, 2^63 - 0.5)
    // rounds into range. Test the rounded value so that ties near the limits are decided by the
    // same rule as everywhere else.
    if (std::isnan(value))
        throw MathError(MathError::Kind::InvalidOperation);
    const long double rounded = std::nearbyintl(value); // default mode: nearest, ties to even
    constexpr long double kTwo63 = 9223372036854775808.0L;
    if (!(rounded >= -kTwo63 && rounded < kTwo63))
        throw MathError(MathError::Kind::InvalidOperation);
    return static_cast<std::int64_t>(rounded);
}

float ToSingle(long double value)
{
    if (std::isnan(value))
        throw MathError(MathError::Kind::InvalidOperation);
    const float f = static_cast<float>(value); // rounds to nearest, ties to even
    if (std::isinf(f) && !std::isinf(value))
        throw MathError(MathError::Kind::Overflow);
    return f;
}

} // namespace kartiva
