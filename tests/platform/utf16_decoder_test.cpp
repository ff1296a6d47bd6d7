/*
 * Tests a streaming UTF-16 to UTF-8 decoder. Decoded feeds one Utf16Decoder a byte string in
 * pieces split at the given offsets, then flushes it with Finish. Each expected UTF-8 result must
 * therefore come out the same however the input is cut. Cases are written little-endian and
 * byte-swapped by Swapped for the big-endian run. A second test checks which leading bytes
 * Utf16MarkOf takes as a byte-order mark.
 */
#include "platform/utf16_decoder.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kartiva {
namespace {

// Decodes `bytes` handed over in pieces that end at each place of `cuts`.
std::string Decoded(const std::string& bytes, Utf16Order order, const std::vector<std::size_t>& cuts = {})
{
    Utf16Decoder decoder(order);
    std::string out;
    // `from` is where the next piece starts, so each piece is [from, to); cuts must rise and stay
    // within the text, and a cut at 0 sends an empty first piece.
    std::size_t from = 0;
    const auto put = [&](std::size_t to) {
        // The output room is sized by MaxOutput for this piece's length, and the ASSERT_LE below
        // checks that the decoder wrote no more than that.
        std::vector<std::uint8_t> room(Utf16Decoder::MaxOutput(to - from));
        const std::size_t n =
            decoder.Decode(reinterpret_cast<const std::uint8_t*>(bytes.data()) + from, to - from, room.data());
        ASSERT_LE(n, room.size());
        out.append(reinterpret_cast<const char*>(room.data()), n);
        from = to;
    };
    for (const std::size_t cut : cuts)
        put(cut);
    put(bytes.size());
    // Finish writes out what the decoder still holds, such as the three-byte replacement when the
    // text ends in a lone high surrogate or half a unit; six bytes is the room given for it.
    std::uint8_t end[6];
    out.append(reinterpret_cast<const char*>(end), decoder.Finish(end));
    return out;
}

// The same units big-endian.
std::string Swapped(std::string bytes)
{
    // An odd trailing byte has no partner and stays in place, so odd-length cases have no
    // big-endian twin and are skipped in the test below.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        std::swap(bytes[i], bytes[i + 1]);
    return bytes;
}

TEST(Utf16DecoderTest, UnitsBecomeTheSameCharactersInUtf8WhereverTheTextIsCut)
{
    const std::string replacement = "\xEF\xBF\xBD";
    // Little-endian bytes (their big-endian twin is tested as well) and the UTF-8 they stand for.
    const struct {
        std::string utf16le;
        std::string utf8;
    } kCases[] = {
        {std::string("\xFF\xFE", 2), "\xEF\xBB\xBF"},                            // the mark stays, as UTF-8's
        {std::string("1\0\t\0-\0\r\0\n\0", 10), "1\t-\r\n"},
        {std::string("a\0b\0c\0d\0e\0f\0g\0h\0i\0", 18), "abcdefghi"},           // runs of ASCII
        {std::string("\xF1\0\x1C\x20\xAC\x20\0\0", 8), "ñ\u201C€" + std::string(1, '\0')},
        {std::string("a\0\x3D\xD8\x0D\xDEz\0", 8), "a\U0001F60Dz"},               // a surrogate pair
        {std::string("\x3D\xD8z\0", 4), replacement + "z"},                      // a high surrogate alone
        {std::string("\x0D\xDEz\0", 4), replacement + "z"},                      // a low one alone
        {std::string("\x3D\xD8\x3D\xD8\x0D\xDE", 6), replacement + "\U0001F60D"},
        {std::string("a\0\x3D\xD8", 4), "a" + replacement},                     // the text ends after a high one
        {std::string("a\0b", 3), "a" + replacement},                              // and after half a unit
        {std::string("a\0b\0c\0d\0\xE9\0f\0g\0h\0", 16), "abcd\xC3\xA9" "fgh"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::PrintToString(c.utf16le));
        for (const Utf16Order order : {Utf16Order::LittleEndian, Utf16Order::BigEndian}) {
            const std::string bytes = order == Utf16Order::LittleEndian ? c.utf16le : Swapped(c.utf16le);
            if (order == Utf16Order::BigEndian && bytes.size() % 2 != 0)
                continue;
            EXPECT_EQ(Decoded(bytes, order), c.utf8);
            // Each single cut from 0 through the end is tried; then all of them at once hand the
            // decoder one byte per piece. For the surrogate-pair case, this splits the four bytes
            // of the pair at every place.
            std::vector<std::size_t> everyByte;
            for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
                EXPECT_EQ(Decoded(bytes, order, {cut}), c.utf8) << "cut at " << cut;
                everyByte.push_back(cut);
            }
            EXPECT_EQ(Decoded(bytes, order, everyByte), c.utf8);
        }
    }
}

TEST(Utf16DecoderTest, OnlyAUtf16MarkAtTheStartMarksTheText)
{
    const struct {
        std::string start;
        std::optional<Utf16Order> order;
    } kCases[] = {
        {"\xFF\xFE", Utf16Order::LittleEndian}, {"\xFE\xFF" "a", Utf16Order::BigEndian},
        {"\xEF\xBB\xBF", std::nullopt},          {"\xFF", std::nullopt},
        {"", std::nullopt},                      {"Y\tX", std::nullopt},
    };
    // Only FF FE or FE FF at the start gives an order; UTF-8's mark, a lone byte or empty text
    // gives none.
    for (const auto& c : kCases)
        EXPECT_EQ(Utf16MarkOf(reinterpret_cast<const std::uint8_t*>(c.start.data()), c.start.size()), c.order)
            << testing::PrintToString(c.start);
}

} // namespace
} // namespace kartiva
