#pragma once

#include "platform/extended.h"

#include <cstdint>

namespace kartiva {

// Arithmetic in 80-bit extended precision (see extended.h) with the exceptions for
// invalid operation, division by zero and overflow raised as MathError by explicit checks;
// underflow and inexact results pass silently.

// a / b: a non-zero value divided by zero raises DivideByZero, 0 / 0 raises InvalidOperation,
// a result that overflows the extended range raises Overflow.
Extended Divide(Extended a, Extended b);

// a - b, raising Overflow when the result leaves the extended range.
Extended Subtract(Extended a, Extended b);

// Rounds to nearest, ties to even, as a signed 64-bit integer. A NaN or a value outside the
// signed 64-bit range raises InvalidOperation.
std::int64_t RoundToInt64(Extended value);

// Rounds down to the next integer not above the value, as a signed 64-bit integer. A NaN or a
// value outside the signed 64-bit range raises InvalidOperation.
std::int64_t FloorToInt64(Extended value);

// Stores into a Single: rounds to nearest, ties to even; a finite value beyond the Single range
// raises Overflow. Values too small for a Single underflow silently to a denormal or zero.
float ToSingle(Extended value);

} // namespace kartiva
