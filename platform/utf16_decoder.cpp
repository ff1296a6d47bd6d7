/*
 * Turns UTF-16 bytes into UTF-8 across chunks that may split a code unit or a surrogate pair
 * anywhere. Decode keeps a stray odd byte and a waiting high surrogate between calls, and Finish
 * turns whatever is left into U+FFFD. Put pairs surrogates, and PutUtf8 encodes one code point.
 */
#include "platform/utf16_decoder.h"

#include <bit>
#include <cstring>

namespace kartiva {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The code point's range sets the length, from one to four bytes; U+00E9 gives 0xC3 0xA9.
std::uint8_t* PutUtf8(char32_t cp, std::uint8_t* out)
{
    if (cp < 0x80) {
        *out++ = std::uint8_t(cp);
    } else if (cp < 0x800) {
        *out++ = std::uint8_t(0xC0 | cp >> 6);
        *out++ = std::uint8_t(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *out++ = std::uint8_t(0xE0 | cp >> 12);
        *out++ = std::uint8_t(0x80 | (cp >> 6 & 0x3F));
        *out++ = std::uint8_t(0x80 | (cp & 0x3F));
    } else {
        *out++ = std::uint8_t(0xF0 | cp >> 18);
        *out++ = std::uint8_t(0x80 | (cp >> 12 & 0x3F));
        *out++ = std::uint8_t(0x80 | (cp >> 6 & 0x3F));
        *out++ = std::uint8_t(0x80 | (cp & 0x3F));
    }
    return out;
}

bool IsHigh(std::uint16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLow(std::uint16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

} // namespace

std::optional<Utf16Order> Utf16MarkOf(const std::uint8_t* bytes, std::size_t size)
{
    if (size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE)
        return Utf16Order::LittleEndian;
    if (size >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF)
        return Utf16Order::BigEndian;
    return std::nullopt;
}

std::uint8_t* Utf16Decoder::Put(std::uint16_t unit, std::uint8_t* out)
{
    if (m_highSurrogate != 0) {
        if (IsLow(unit)) {
            // For example, 0xD83D then 0xDE00 give 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
            const char32_t cp = 0x10000 + (char32_t(m_highSurrogate - 0xD800) << 10) + (unit - 0xDC00);
            m_highSurrogate = 0;
            return PutUtf8(cp, out);
        }
        // A high surrogate without a low one after it becomes U+FFFD, and the current unit is then
        // decoded on its own.
        m_highSurrogate = 0;
        out = PutUtf8(kReplacement, out);
    }
    if (IsHigh(unit)) {
        m_highSurrogate = unit;
        return out;
    }
    // A low surrogate with no high one before it also becomes U+FFFD.
    return PutUtf8(IsLow(unit) ? kReplacement : char32_t(unit), out);
}

std::size_t Utf16Decoder::Decode(const std::uint8_t* in, std::size_t size, std::uint8_t* out)
{
    std::uint8_t* const start = out;
    const std::uint8_t* const end = in + size;
    // Completes the unit whose first byte ended the previous chunk.
    if (m_hasByte && in != end) {
        const std::uint8_t second = *in++;
        m_hasByte = false;
        out = Put(m_bigEndian ? std::uint16_t(m_byte << 8 | second) : std::uint16_t(second << 8 | m_byte), out);
    }
    // The index of each unit's high byte within its pair.
    const int high = m_bigEndian ? 0 : 1;
    while (end - in >= 2) {
        // Text is mostly ASCII: four units at once are copied as they are when all four are.
        static_assert(std::endian::native == std::endian::little, "the masks below read bytes in little-endian order");
        // Skipped while a high surrogate waits, since the next unit must reach Put to be paired.
        if (m_highSurrogate == 0 && end - in >= 8) {
            std::uint64_t four;
            std::memcpy(&four, in, 8);
            const std::uint64_t highBytes = m_bigEndian ? 0x00FF00FF00FF00FFull : 0xFF00FF00FF00FF00ull;
            const std::uint64_t asciiLimit = m_bigEndian ? 0x8000800080008000ull : 0x0080008000800080ull;
            // When all four high bytes are zero and bit 7 of every low byte is clear, all four
            // units are below 0x80.
            if ((four & (highBytes | asciiLimit)) == 0) {
                for (int k = 0; k < 4; ++k)
                    out[k] = in[2 * k + 1 - high];
                out += 4;
                in += 8;
                continue;
            }
        }
        out = Put(std::uint16_t(in[high] << 8 | in[1 - high]), out);
        in += 2;
    }
    if (in != end) {
        m_byte = *in;
        m_hasByte = true;
    }
    return std::size_t(out - start);
}

std::size_t Utf16Decoder::Finish(std::uint8_t* out)
{
    std::uint8_t* const start = out;
    // Input that ends within a pair or a unit gives one U+FFFD for each unfinished piece.
    if (m_highSurrogate != 0) {
        m_highSurrogate = 0;
        out = PutUtf8(kReplacement, out);
    }
    if (m_hasByte) {
        m_hasByte = false;
        out = PutUtf8(kReplacement, out);
    }
    return std::size_t(out - start);
}

} // namespace kartiva
