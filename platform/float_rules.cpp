#include "platform/float_rules.h"

#include "platform/errors.h"

#include <cmath>

namespace kartiva {

namespace {

[[noreturn]] void Raise(MathError::Kind kind) { throw MathError(kind); }

} // namespace

Extended Divide(Extended a, Extended b)
{
    if (IsNaN(a) || IsNaN(b))
        Raise(MathError::Kind::InvalidOperation);
    if (b == Extended(0))
        Raise(a == Extended(0) ? MathError::Kind::InvalidOperation : MathError::Kind::DivideByZero);
    if (IsInf(a) && IsInf(b))
        Raise(MathError::Kind::InvalidOperation);
    const Extended q = a / b;
    // Only finite operands can overflow; an infinite dividend stays infinite by itself.
    if (IsInf(q) && !IsInf(a))
        Raise(MathError::Kind::Overflow);
    return q;
}

Extended Subtract(Extended a, Extended b)
{
    if (IsNaN(a) || IsNaN(b) || (IsInf(a) && IsInf(b) && SignBit(a) == SignBit(b)))
        Raise(MathError::Kind::InvalidOperation);
    const Extended d = a - b;
    if (IsInf(d) && !IsInf(a) && !IsInf(b))
        Raise(MathError::Kind::Overflow);
    return d;
}

std::int64_t RoundToInt64(Extended value)
{
    if (IsNaN(value))
        Raise(MathError::Kind::InvalidOperation);
    // Round first, then test the range, so that the limits follow the same tie rule as every
    // other value: 2^63 - 0.5 (exact in extended precision) is a tie between 2^63 - 1 and 2^63
    // and goes to the even 2^63, which is out of range; -2^63 - 0.5 cannot be represented, and
    // -2^63 + 0.5 goes to -2^63, which is in range.
    const Extended rounded = RoundToIntegral(value);
    constexpr Extended kTwo63 = 0x1p63;
    if (!(rounded >= -kTwo63 && rounded < kTwo63))
        Raise(MathError::Kind::InvalidOperation);
    return IntegralToInt64(rounded);
}

std::int64_t FloorToInt64(Extended value)
{
    if (IsNaN(value))
        Raise(MathError::Kind::InvalidOperation);
    const Extended floored = Floor(value);
    constexpr Extended kTwo63 = 0x1p63;
    if (!(floored >= -kTwo63 && floored < kTwo63))
        Raise(MathError::Kind::InvalidOperation);
    return IntegralToInt64(floored);
}

float ToSingle(Extended value)
{
    if (IsNaN(value))
        Raise(MathError::Kind::InvalidOperation);
    // The conversion rounds to nearest, ties to even, so a value a little above FLT_MAX that
    // rounds down to it is fine; one that rounds up to infinity overflows.
    const float f = kartiva::ToFloat(value);
    if (std::isinf(f) && !IsInf(value))
        Raise(MathError::Kind::Overflow);
    return f;
}

} // namespace kartiva
