#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace kartiva {

// The byte order of UTF-16 text.
enum class Utf16Order { LittleEndian, BigEndian };

// The order that a text's first bytes mark it with: FF FE for little-endian (what Windows writes
// as "Unicode"), FE FF for big-endian; none for any other start, a UTF-8 mark (EF BB BF) included.
std::optional<Utf16Order> Utf16MarkOf(const std::uint8_t* bytes, std::size_t size);

// Turns UTF-16 text into UTF-8 as it streams past, in pieces of any size: a code unit or a
// surrogate pair cut between two pieces is completed by the next. Every character keeps its
// code point, the byte-order mark too (it becomes EF BB BF, as the same text saved as UTF-8
// starts), so that lines, fields and numbers read from the result are those of the UTF-8 text.
// A surrogate without its partner, and a lone byte at the end, become U+FFFD, the character that
// shows that something could not be read, rather than being dropped.
class Utf16Decoder {
public:
    explicit Utf16Decoder(Utf16Order order) : m_bigEndian(order == Utf16Order::BigEndian) {}

    // The most bytes Decode(in, size, out) or Finish writes: a unit gives at most 3 bytes, and a
    // unit left from the piece before may complete one more, or with a waiting high surrogate
    // give U+FFFD and its own 3.
    static constexpr std::size_t MaxOutput(std::size_t size) { return (size / 2 + 1) * 3 + 3; }

    // Decodes `size` bytes at `in` into `out`, which has room for MaxOutput(size) bytes, and
    // returns how many bytes it wrote.
    std::size_t Decode(const std::uint8_t* in, std::size_t size, std::uint8_t* out);

    // At the end of the text: writes U+FFFD for a lone byte or a high surrogate still waiting
    // for its partner (at most 6 bytes) and returns how many bytes it wrote.
    std::size_t Finish(std::uint8_t* out);

private:
    // Writes the UTF-8 form of the unit `unit`, with a waiting high surrogate, to out.
    std::uint8_t* Put(std::uint16_t unit, std::uint8_t* out);

    bool m_bigEndian;
    bool m_hasByte = false;         // the first byte of a unit cut at the end of a piece
    std::uint8_t m_byte = 0;
    std::uint16_t m_highSurrogate = 0; // a high surrogate waiting for its low partner, or 0
};

} // namespace kartiva
