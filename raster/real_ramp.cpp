// Compiled once for every vector target by Highway's foreach_target, which includes this file
// again for each; the dispatch at the end picks the target at run time.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "raster/real_ramp.cpp"
#include <hwy/foreach_target.h>

#include <hwy/highway.h>

#include "raster/real_ramp.h"

#include <algorithm>
#include <cmath>
#include <cstring>

HWY_BEFORE_NAMESPACE();
namespace kartiva::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Cells painted from one buffer of colors.
constexpr std::size_t kBlock = 256;
// Lanes of a Single vector on any target (SVE's 2048 bits at most).
constexpr std::size_t kMostLanes = 64;

// Writes the colors 0x00BBGGRR of `n` cells as 24-bit pixels: blue, green, red.
void PackPixels(const std::uint32_t* colors, std::size_t n, std::uint8_t* pixels)
{
    std::size_t i = 0;
#if HWY_TARGET != HWY_SCALAR
    // Four colors at a time: bytes 3i + j of the first 12 take byte 2 - j of color i, and the
    // last 4, which the next store writes over, are any. Each store of 16 bytes stays within the
    // n pixels.
    const hn::Full128<std::uint8_t> d8;
    const hn::Full128<std::uint32_t> d32;
    alignas(16) static constexpr std::uint8_t kOrder[16] = {2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, 0, 0, 0, 0};
    const auto order = hn::Load(d8, kOrder);
    for (; i + 6 <= n; i += 4)
        hn::StoreU(hn::TableLookupBytes(hn::BitCast(d8, hn::LoadU(d32, colors + i)), order), d8, pixels + 3 * i);
#endif
    for (; i < n; ++i) {
        pixels[3 * i] = std::uint8_t(colors[i] >> 16);
        pixels[3 * i + 1] = std::uint8_t(colors[i] >> 8);
        pixels[3 * i + 2] = std::uint8_t(colors[i]);
    }
}

// With kOneScale all three channels share one scale (a gray ramp, among others): they share one
// quotient, and (b0 + k) + (b1 + k) * 2^8 + (b2 + k) * 2^16 is the base color plus k * 0x010101,
// carries included.
#if HWY_TARGET == HWY_SCALAR
// Highway's scalar target takes a vector of one lane through every step, at many times the cost of
// plain code, so the scalar target is plain code: the same steps on one cell at a time. Adding
// and taking away 1.5 * 2^23 rounds a Single below 2^22 in size to an integer, ties to even.
template <bool kOneScale>
std::size_t PaintBlocks(const SingleRamp& ramp, const std::uint8_t* cells, std::size_t count, std::uint8_t* pixels,
                        std::uint32_t* missed)
{
    const std::uint32_t baseColor =
        std::uint32_t(ramp.base[0]) + (std::uint32_t(ramp.base[1]) << 8) + (std::uint32_t(ramp.base[2]) << 16);
    std::uint32_t colors[kBlock];
    std::size_t missedCount = 0;
    for (std::size_t start = 0; start < count; start += kBlock) {
        const std::size_t n = std::min(kBlock, count - start);
        for (std::size_t i = 0; i < n; ++i) {
            float v;
            std::memcpy(&v, cells + 4 * (start + i), 4);
            bool ok = true;
            std::uint32_t color = 0;
            for (int c = 0; c < (kOneScale ? 1 : 3); ++c) {
                const float q = v * ramp.scale[c];
                const float size = std::fabs(q);
                const bool inside = size < 0x1p22f;
                const float rounded = inside ? (q + 0x1.8p23f) - 0x1.8p23f : 0.0f;
                ok = ok && inside && 0.5f - std::fabs(q - rounded) > size * 0x1p-21f;
                const std::uint32_t k = std::uint32_t(std::int32_t(rounded));
                if constexpr (kOneScale)
                    color = k * 0x010101u + baseColor;
                else
                    color += (k + std::uint32_t(ramp.base[c])) << (8 * c);
            }
            ok = ok && std::int32_t(color) >= 0 && !(ramp.hasFlag && v == ramp.flag);
            colors[i] = color;
            if (!ok)
                missed[missedCount++] = std::uint32_t(start + i);
        }
        PackPixels(colors, n, pixels + 3 * start);
    }
    return missedCount;
}
#else
// The operations are written as Highway's functions (hn::Mul, hn::Lt, ...), not as operators:
// SVE's vectors are sizeless types, which take no operators.
template <bool kOneScale>
std::size_t PaintBlocks(const SingleRamp& ramp, const std::uint8_t* cells, std::size_t count, std::uint8_t* pixels,
                        std::uint32_t* missed)
{
    const hn::ScalableTag<float> df;
    const hn::RebindToSigned<decltype(df)> di;
    const hn::RebindToUnsigned<decltype(df)> du;
    const std::size_t lanes = hn::Lanes(df);
    const auto half = hn::Set(df, 0.5f);
    const auto margin = hn::Set(df, 0x1p-21f);
    const auto limit = hn::Set(df, 0x1p22f);
    const auto flag = hn::Set(df, ramp.flag);
    const auto baseColor = hn::Set(du, std::uint32_t(ramp.base[0]) + (std::uint32_t(ramp.base[1]) << 8) +
                                           (std::uint32_t(ramp.base[2]) << 16));
    HWY_ALIGN std::uint32_t colors[kBlock];
    HWY_ALIGN float tail[kMostLanes] = {};
    HWY_ALIGN std::int32_t good[kMostLanes];
    std::size_t missedCount = 0;
    for (std::size_t start = 0; start < count; start += kBlock) {
        const std::size_t n = std::min(kBlock, count - start);
        for (std::size_t i = 0; i < n; i += lanes) {
            const std::size_t some = std::min(lanes, n - i);
            const std::uint8_t* const at = cells + 4 * (start + i);
            // The last cells of a row are read from a copy, so that nothing past the row is read.
            if (some < lanes)
                std::memcpy(tail, at, 4 * some);
            const auto v = some < lanes ? hn::Load(df, tail) : hn::LoadU(df, reinterpret_cast<const float*>(at));
            auto ok = hn::FirstN(df, lanes);
            auto color = hn::Zero(du);
            for (int c = 0; c < (kOneScale ? 1 : 3); ++c) {
                const auto q = hn::Mul(v, hn::Set(df, ramp.scale[c]));
                const auto rounded = hn::Round(q);
                const auto size = hn::Abs(q);
                const auto fromHalf = hn::Sub(half, hn::Abs(hn::Sub(q, rounded)));
                const auto inside = hn::Lt(size, limit);
                ok = hn::And(ok, hn::And(inside, hn::Gt(fromHalf, hn::Mul(size, margin))));
                // Lanes outside the 32-bit range, NaN among them, are missed: they convert 0.
                const auto k = hn::BitCast(du, hn::ConvertTo(di, hn::IfThenElseZero(inside, rounded)));
                // A channel outside 0..255 carries into or borrows from the next one, with
                // wrap-around.
                if constexpr (kOneScale)
                    color = hn::Add(hn::Mul(k, hn::Set(du, 0x010101u)), baseColor);
                else
                    color = hn::Add(color, hn::ShiftLeftSame(hn::Add(k, hn::Set(du, std::uint32_t(ramp.base[c]))), 8 * c));
            }
            // A negative color names a system color, which the exact ramp looks up.
            ok = hn::And(ok, hn::RebindMask(df, hn::Gt(hn::BitCast(di, color), hn::Set(di, -1))));
            if (ramp.hasFlag)
                ok = hn::And(ok, hn::Ne(v, flag));
            hn::StoreU(color, du, colors + i);
            if (!hn::AllTrue(df, ok)) {
                hn::Store(hn::BitCast(di, hn::VecFromMask(df, ok)), di, good);
                for (std::size_t j = 0; j < some; ++j)
                    if (good[j] == 0)
                        missed[missedCount++] = std::uint32_t(start + i + j);
            }
        }
        PackPixels(colors, n, pixels + 3 * start);
    }
    return missedCount;
}
#endif

std::size_t PaintOneScale(const SingleRamp& ramp, const std::uint8_t* cells, std::size_t count, std::uint8_t* pixels,
                          std::uint32_t* missed)
{
    return PaintBlocks<true>(ramp, cells, count, pixels, missed);
}

std::size_t PaintThreeScales(const SingleRamp& ramp, const std::uint8_t* cells, std::size_t count,
                             std::uint8_t* pixels, std::uint32_t* missed)
{
    return PaintBlocks<false>(ramp, cells, count, pixels, missed);
}

} // namespace kartiva::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "platform/vector_dispatch.h"

namespace kartiva {

KARTIVA_VECTOR_TABLE(PaintOneScale);
KARTIVA_VECTOR_TABLE(PaintThreeScales);

std::size_t PaintSingleRamp(const SingleRamp& ramp, const std::uint8_t* cells, std::size_t count,
                            std::uint8_t* pixels, std::uint32_t* missed)
{
    if (ramp.scale[0] == ramp.scale[1] && ramp.scale[1] == ramp.scale[2])
        return KARTIVA_VECTOR_CALL(PaintOneScale)(ramp, cells, count, pixels, missed);
    return KARTIVA_VECTOR_CALL(PaintThreeScales)(ramp, cells, count, pixels, missed);
}

} // namespace kartiva
#endif
