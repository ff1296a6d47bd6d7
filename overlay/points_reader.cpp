#include "overlay/points_reader.h"

#include "overlay/points_exports.h"
#include "platform/buffered_reader.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace kartiva {

#if defined(__x86_64__)
namespace {
const bool kHasWideLines = __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi2") &&
                           __builtin_cpu_supports("avx512vl");
// The bytes of a line looked at at once.
constexpr std::size_t kWideBytes = 64;
} // namespace
#endif

bool CutPointFields(std::string_view line, PointFields& fields)
{
    const auto start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos)
        return false;
    line.remove_prefix(start);

    fields = {};
    const auto tab1 = line.find('\t');
    if (tab1 == std::string_view::npos)
        return true;
    fields.first = line.substr(0, tab1);
    const std::string_view rest = line.substr(tab1 + 1);
    const auto tab2 = rest.find('\t');
    fields.second = rest.substr(0, tab2);
    if (tab2 != std::string_view::npos) {
        fields.label = CutLabelField(rest.substr(tab2 + 1));
    }
    return true;
}

PointsReader::PointsReader(const std::string& path, std::uint64_t begin, std::uint64_t end) : m_file(path)
{
    m_file.DecodeMarkedUtf16();
    if (begin != 0 || end != UINT64_MAX)
        m_file.Confine(begin, end);
    // The heading is read and dropped whatever it holds, a valid point included. An empty file
    // has no heading to drop.
    if (begin == 0 && !m_file.Eof()) {
        m_file.ReadLine(m_line);
        m_lineNumber = 1;
    }
}

// A plain line: the two fields are short decimals and nothing else, each ended by a tab but
// the second also by the line's end, no CR stands before the end of the label, and the line
// ends within the buffer. Its fields are exactly those CutPointFields gives, as the line starts
// with a digit, "-", "." or ",", never with a blank or a tab; a CR after the label changes no
// field.
bool PointsReader::NextPlain(PointFields& fields, std::string_view unread)
{
    const char* const begin = unread.data();
    const char* const end = begin + unread.size();
    const char* const firstEnd = ScanShortDecimal(begin, end, fields.firstNumber);
    if (!firstEnd || firstEnd == end || *firstEnd != '\t')
        return false;
    const char* const secondEnd = ScanShortDecimal(firstEnd + 1, end, fields.secondNumber);
    if (!secondEnd || secondEnd == end)
        return false;
    const char* lineEnd = secondEnd;
    fields.label = {};
    if (*secondEnd == '\t') {
        const char* const labelBegin = secondEnd + 1;
        const char* p = labelBegin;
        if (p != end && *p == '"')
            return false;
        while (p != end && *p != '\t' && *p != '\n' && *p != '\r')
            ++p;
        if (p == end || *p == '\r')
            return false;
        fields.label = {labelBegin, std::size_t(p - labelBegin)};
        lineEnd = p;
        if (*p == '\t') {
            lineEnd = static_cast<const char*>(std::memchr(p, '\n', std::size_t(end - p)));
            if (!lineEnd)
                return false;
        }
    } else if (*secondEnd != '\n') {
        return false;
    }
    fields.first = {begin, std::size_t(firstEnd - begin)};
    fields.second = {firstEnd + 1, std::size_t(secondEnd - firstEnd - 1)};
    fields.numbers = true;
    m_file.TakeLines(std::size_t(lineEnd + 1 - begin), 1);
    ++m_lineNumber;
    return true;
}

#if defined(__x86_64__)
// Sets the numbers and the two number fields of a plain line at `begin` that WidePlainLine or
// TwoNumbersLine has taken apart: `values` are its bytes less '0', `digits` the digits of both
// numbers, `signs` their minus signs.
__attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi2,bmi,bmi2,popcnt"), always_inline)) inline void
SetWideNumbers(const char* begin, __m512i values, std::uint64_t digits, unsigned firstEnd, unsigned secondEnd,
               unsigned firstCount, unsigned secondCount, std::uint64_t firstSeparator,
               std::uint64_t secondSeparator, std::uint64_t signs, PointFields& fields)
{
    // The digits of both numbers, packed one after the other, then moved to the ends of two
    // 16-byte halves, the first digit of each the most significant, and each half read as a
    // number of 16 digits.
    using Quads = long long __attribute__((vector_size(64)));
    const Quads packed = Quads(_mm512_maskz_compress_epi8(digits, values));
    // (The low 32 bytes taken by a shuffle: GCC 12's cast warns of an undefined upper half.)
    const __m256i low = __m256i(__builtin_shufflevector(packed, packed, 0, 1, 2, 3));
    const __mmask32 places = ((0xFFFFu << (16 - firstCount)) & 0xFFFFu) | ((0xFFFFu << (16 - secondCount)) << 16);
    const __m256i aligned = _mm256_maskz_expand_epi8(places, low);
    const __m256i pairs = _mm256_maddubs_epi16(aligned, _mm256_set1_epi16(0x010A));
    const __m256i quads = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00010064));
    const __m256i eights = _mm256_madd_epi16(_mm256_packus_epi32(quads, quads), _mm256_set1_epi32(0x00012710));
    const std::uint64_t firstEights = std::uint64_t(_mm256_extract_epi64(eights, 0));
    const std::uint64_t secondEights = std::uint64_t(_mm256_extract_epi64(eights, 2));
    fields.firstNumber.digits = (firstEights & 0xFFFFFFFFu) * 100000000u + (firstEights >> 32);
    fields.secondNumber.digits = (secondEights & 0xFFFFFFFFu) * 100000000u + (secondEights >> 32);
    fields.firstNumber.fractionDigits = firstSeparator ? firstEnd - 1 - unsigned(std::countr_zero(firstSeparator)) : 0;
    fields.secondNumber.fractionDigits =
        secondSeparator ? secondEnd - 1 - unsigned(std::countr_zero(secondSeparator)) : 0;
    fields.firstNumber.negative = signs & 1;
    fields.secondNumber.negative = (signs >> (firstEnd + 1)) & 1;
    fields.first = {begin, firstEnd};
    fields.second = {begin + firstEnd + 1, secondEnd - firstEnd - 1};
    fields.numbers = true;
}

// Where the line after it begins when the line at `begin`, of which at least 64 bytes can be
// read, is a plain line of at most 64 bytes with numbers of at most 16 digits; nullptr, for
// NextPlain to decide, when it is any other line. It follows NextPlain's rules for the lines it
// takes, with all bytes of the line looked at at once, as masks of one bit per byte.
__attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi2,bmi,bmi2,popcnt"), always_inline)) inline const char*
WidePlainLine(const char* begin, PointFields& fields)
{
    using Mask = std::uint64_t;
    const __m512i bytes = _mm512_loadu_si512(begin);
    const __m512i values = _mm512_sub_epi8(bytes, _mm512_set1_epi8('0'));
    const Mask digits = _mm512_cmplt_epu8_mask(values, _mm512_set1_epi8(10));
    const Mask tabs = _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8('\t'));
    const Mask lfs = _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8('\n'));
    const Mask separators =
        _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8('.')) | _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(','));
    const Mask minus = _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8('-'));
    // The bits after bit i.
    const auto after = [](unsigned i) { return ~Mask(1) << i; };

    if (tabs == 0)
        return nullptr;
    const unsigned firstEnd = unsigned(std::countr_zero(tabs));
    // The second number ends at the next tab or LF.
    const Mask secondEnds = (tabs | lfs) & after(firstEnd);
    if (secondEnds == 0)
        return nullptr;
    const unsigned secondEnd = unsigned(std::countr_zero(secondEnds));

    // Each number: an optional minus sign, then digits with at most one separator among or around
    // them, at least one digit and at most 16.
    const Mask first = _bzhi_u64(~Mask(0), firstEnd);
    const Mask second = _bzhi_u64(~Mask(0), secondEnd) & after(firstEnd);
    const Mask signs = minus & (Mask(1) | Mask(1) << (firstEnd + 1));
    if (((first | second) & ~(digits | separators | signs)) != 0)
        return nullptr;
    const Mask firstDigits = digits & first, secondDigits = digits & second;
    const Mask firstSeparator = separators & first, secondSeparator = separators & second;
    const unsigned firstCount = unsigned(std::popcount(firstDigits));
    const unsigned secondCount = unsigned(std::popcount(secondDigits));
    if (firstCount - 1 > 15 || secondCount - 1 > 15 || (firstSeparator & (firstSeparator - 1)) != 0 ||
        (secondSeparator & (secondSeparator - 1)) != 0)
        return nullptr;

    unsigned lineEnd = secondEnd;
    fields.label = {};
    if ((tabs >> secondEnd) & 1) {
        // The label runs to the next tab or LF; a CR in it leaves the line to NextPlain.
        const Mask labelEnds = (tabs | lfs) & after(secondEnd);
        if (labelEnds == 0)
            return nullptr;
        const unsigned labelEnd = unsigned(std::countr_zero(labelEnds));
        if (begin[secondEnd + 1] == '"')
            return nullptr;
        if (labelEnd > secondEnd + 1 &&
            (_mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8('\r')) & _bzhi_u64(after(secondEnd), labelEnd)) != 0)
            return nullptr;
        fields.label = {begin + secondEnd + 1, labelEnd - secondEnd - 1};
        lineEnd = labelEnd;
        if ((tabs >> labelEnd) & 1) {
            const Mask lf = lfs & after(labelEnd);
            if (lf == 0)
                return nullptr;
            lineEnd = unsigned(std::countr_zero(lf));
        }
    }

    SetWideNumbers(begin, values, firstDigits | secondDigits, firstEnd, secondEnd, firstCount, secondCount,
                   firstSeparator, secondSeparator, signs, fields);
    return begin + lineEnd + 1;
}

// The commonest plain line, two numbers and no label ("12.5<TAB>-3<TAB><LF>" or "12.5<TAB>-3<LF>"),
// at `begin`, of which at least 64 bytes can be read, and whose LF is byte `lf` (below 64): sets
// its fields and returns true, as WidePlainLine would; returns false, setting nothing, for any
// other line. Its tests are fewer than WidePlainLine's, as the line's end is known and every byte
// before it must belong to a number or be a tab.
__attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi2,bmi,bmi2,popcnt"), always_inline)) inline bool
TwoNumbersLine(const char* begin, unsigned lf, PointFields& fields)
{
    using Mask = std::uint64_t;
    const __m512i bytes = _mm512_loadu_si512(begin);
    const __m512i values = _mm512_sub_epi8(bytes, _mm512_set1_epi8('0'));
    const Mask line = _bzhi_u64(~Mask(0), lf);
    const Mask digits = _mm512_cmplt_epu8_mask(values, _mm512_set1_epi8(10)) & line;
    const Mask tabs = _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8('\t')) & line;
    // "." and ",", which differ in one bit only.
    const Mask separators =
        _mm512_cmpeq_epi8_mask(_mm512_or_si512(bytes, _mm512_set1_epi8(2)), _mm512_set1_epi8('.')) & line;
    const Mask minus = _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8('-')) & line;

    // One tab between the numbers, and at most one more just before the LF.
    const Mask last = Mask(1) << lf >> 1;
    const Mask between = tabs & ~last;
    if (between == 0 || (between & (between - 1)) != 0)
        return false;
    const unsigned firstEnd = unsigned(std::countr_zero(between));
    const unsigned secondEnd = (tabs & last) ? lf - 1 : lf;
    // Every other byte a digit, a separator or a minus sign that begins a number.
    const Mask signs = minus & (Mask(1) | Mask(1) << (firstEnd + 1));
    if ((digits | separators | signs | tabs) != line)
        return false;
    const Mask first = _bzhi_u64(~Mask(0), firstEnd);
    const unsigned firstCount = unsigned(std::popcount(digits & first));
    const unsigned secondCount = unsigned(std::popcount(digits)) - firstCount;
    const Mask firstSeparator = separators & first, secondSeparator = separators & ~first;
    if (((firstCount - 1) | (secondCount - 1)) > 15 ||
        ((firstSeparator & (firstSeparator - 1)) | (secondSeparator & (secondSeparator - 1))) != 0)
        return false;

    SetWideNumbers(begin, values, digits, firstEnd, secondEnd, firstCount, secondCount, firstSeparator,
                   secondSeparator, signs, fields);
    fields.label = {};
    return true;
}

// Takes the run of plain lines that TwoNumbersLine or WidePlainLine reads which starts at `begin`,
// of up to `count` lines (at most 64) and up to where fewer than 64 bytes are left of the `size`
// there; returns how many and sets `after` to where the line after them begins. Where each line
// begins is found first, for all lines at once, so that a line is read while the lines before it
// still are.
__attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi2,bmi,bmi2,popcnt"))) std::size_t WidePlainRun(
    const char* begin, std::size_t size, PointFields* fields, std::size_t count, const char*& after)
{
    constexpr std::size_t kMostLines = 64;
    count = std::min(count, kMostLines);
    const char* starts[kMostLines + 1];
    starts[0] = begin;
    std::size_t lines = 0;
    // The last place from which 64 bytes can be read.
    const char* const last = begin + size - kWideBytes;
    for (const char* block = begin; lines < count && block <= last; block += kWideBytes) {
        std::uint64_t lfs = _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(block), _mm512_set1_epi8('\n'));
        for (; lfs != 0 && lines < count; lfs &= lfs - 1)
            starts[++lines] = block + std::countr_zero(lfs) + 1;
    }
    std::size_t n = 0;
    while (n < lines && starts[n] <= last) {
        const std::ptrdiff_t length = starts[n + 1] - starts[n];
        if (!(length <= std::ptrdiff_t(kWideBytes) && TwoNumbersLine(starts[n], unsigned(length - 1), fields[n])) &&
            WidePlainLine(starts[n], fields[n]) != starts[n + 1])
            break;
        ++n;
    }
    after = starts[n];
    return n;
}
#endif

std::size_t PointsReader::NextBatch(PointFields* fields, std::size_t count)
{
    if (count == 0)
        return 0;
#if defined(__x86_64__)
    // The run of the commonest plain lines that starts here, if any, each line looked at whole.
    if (kHasWideLines) {
        const std::string_view unread = m_file.Unread();
        if (unread.size() >= kWideBytes) {
            const char* after = unread.data();
            if (const std::size_t n = WidePlainRun(unread.data(), unread.size(), fields, count, after)) {
                m_file.TakeLines(std::size_t(after - unread.data()), n);
                m_lineNumber += n;
                return n;
            }
        }
    }
#endif
    if (!NextPlain(fields[0], m_file.Unread()))
        return NextGeneral(fields[0]) ? 1 : 0;
    // No more is read into the buffer while the run lasts: that would move the bytes the views
    // of the lines before point to.
    std::size_t n = 1;
    while (n < count && NextPlain(fields[n], m_file.Buffered()))
        ++n;
    return n;
}

bool PointsReader::Next(PointFields& fields)
{
    return NextPlain(fields, m_file.Unread()) || NextGeneral(fields);
}

bool PointsReader::NextGeneral(PointFields& fields)
{
    fields.numbers = false;
    while (!m_file.Eof()) {
        m_file.ReadLine(m_line);
        ++m_lineNumber;
        if (CutPointFields(m_line, fields)) {
            if (fields.first.empty())
                CheckFieldSeparator(m_line);
            return true;
        }
    }
    return false;
}

PointsFilePieces SplitPointsFile(const std::string& path)
{
    // Below this size a second reader's start costs more than it saves.
    constexpr std::uint64_t kSmallest = 2 * kPointsPieceBytes;
    // A line begins within this distance of any place in a points file of short lines.
    constexpr std::uint64_t kFarthest = std::uint64_t(1) << 20;
    // Its size and the places probed are read with ReadAt, into `block`, not through its buffer.
    BufferedReader file(path, 4096, ReadErrors::Io);
    PointsFilePieces pieces{file.Remaining(), {0}};
    if (pieces.size < kSmallest)
        return pieces;
    // In a file marked as UTF-16 a line begins after a whole LF unit, at an even byte.
    std::uint8_t mark[2];
    const std::optional<Utf16Order> utf16 = Utf16MarkOf(mark, file.ReadAt(mark, sizeof mark, 0));
    std::vector<char> block(std::size_t(1) << 16);
    for (std::uint64_t place = kPointsPieceBytes; place < pieces.size; place += kPointsPieceBytes) {
        if (place <= pieces.starts.back())
            continue;
        for (std::uint64_t at = place; at < place + kFarthest;) {
            const std::size_t got = file.ReadAt(block.data(), block.size(), at);
            if (got == 0)
                break;
            if (const void* lf =
                    utf16 ? FindUtf16LineFeed(block.data(), got, *utf16) : std::memchr(block.data(), '\n', got)) {
                const std::uint64_t start =
                    at + std::uint64_t(static_cast<const char*>(lf) - block.data()) + (utf16 ? 2 : 1);
                if (start < pieces.size)
                    pieces.starts.push_back(start);
                break;
            }
            at += got;
        }
    }
    return pieces;
}

} // namespace kartiva
