#include "platform/float_rules.h"

#include "platform/errors.h"

#include <cmath>

namespace kartiva {

namespace {

[[noreturn]] void Raise(MathError::Kind kind) { throw MathError(kind); }

} // namespace

long double Divide(long double a, long double b)
{
    if (std::isnan(a) || std::isnan(b))
        Raise(MathError::Kind::InvalidOperation);
    if (b == 0.0L)
        Raise(a == 0.0L ? MathError::Kind::InvalidOperation : MathError::Kind::DivideByZero);
    if (std::isinf(a) && std::isinf(b))
        Raise(MathError::Kind::InvalidOperation);
    const long double q = a / b;
    // Only finite operands can overflow; an infinite dividend stays infinite by itself.
    if (std::isinf(q) && !std::isinf(a))
        Raise(MathError::Kind::Overflow);
    return q;
}

long double Subtract(long double a, long double b)
{
    if (std::isnan(a) || std::isnan(b) || (std::isinf(a) && std::isinf(b) && std::signbit(a) == std::signbit(b)))
        Raise(MathError::Kind::InvalidOperation);
    const long double d = a - b;
    if (std::isinf(d) && !std::isinf(a) && !std::isinf(b))
        Raise(MathError::Kind::Overflow);
    return d;
}

std::int64_t RoundToInt64(long double value)
{
    if (std::isnan(value))
        Raise(MathError::Kind::InvalidOperation);
    // Round first, then test the range, so that the limits follow the same tie rule as every
    // other value: 2^63 - 0.5 (exact in extended precision) is a tie between 2^63 - 1 and 2^63
    // and goes to the even 2^63, which is out of range; -2^63 - 0.5 cannot be represented, and
    // -2^63 + 0.5 goes to -2^63, which is in range.
    // rintl rounds in the current mode, nearest with ties to even; unlike nearbyintl it does not
    // save and restore the exception flags, which nothing here reads.
    const long double rounded = std::rintl(value);
    constexpr long double kTwo63 = 9223372036854775808.0L;
    if (!(rounded >= -kTwo63 && rounded < kTwo63))
        Raise(MathError::Kind::InvalidOperation);
    return static_cast<std::int64_t>(rounded);
}

std::int64_t FloorToInt64(long double value)
{
    if (std::isnan(value))
        Raise(MathError::Kind::InvalidOperation);
    const long double floored = std::floor(value);
    constexpr long double kTwo63 = 9223372036854775808.0L;
    if (!(floored >= -kTwo63 && floored < kTwo63))
        Raise(MathError::Kind::InvalidOperation);
    return static_cast<std::int64_t>(floored);
}

float ToSingle(long double value)
{
    if (std::isnan(value))
        Raise(MathError::Kind::InvalidOperation);
    // The conversion rounds to nearest, ties to even, so a value a little above FLT_MAX that
    // rounds down to it is fine; one that rounds up to infinity overflows.
    const float f = static_cast<float>(value);
    if (std::isinf(f) && !std::isinf(value))
        Raise(MathError::Kind::Overflow);
    return f;
}

} // namespace kartiva
