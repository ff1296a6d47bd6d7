#include "raster/renderer.h"

#include "platform/bitmap.h"
#include "platform/bmp.h"
#include "platform/errors.h"
#include "platform/float_rules.h"
#include "platform/record_file.h"
#include "platform/safe_file.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace kartiva {

namespace {

constexpr std::uint32_t kWhitePixel = RgbToPixel32(0x00FFFFFF);
// Small enough that a block of painted rows stays in the processor's cache until it is written.
constexpr std::size_t kBlockBytes = std::size_t(256) << 10;

std::int32_t Channel(TColor c, int shift) { return (static_cast<std::uint32_t>(c) >> shift) & 0xFF; }

// The color of every possible data value, worked out once per rendering. A value whose color
// cannot be computed (maxValue 0, a quotient too large to round) keeps the error it raises, so
// that it is raised only when that value is met in the file.
class RampTable {
public:
    RampTable(TColor c1, TColor c2, float maxValue)
    {
        if (maxValue == 0.0f) {
            // Every value fails; the red channel's product decides how (0 / 0 or x / 0). It is
            // decided here directly, since 65,536 raised exceptions would cost more than the rendering.
            m_errors = std::make_unique<std::array<std::uint8_t, 65536>>();
            const std::int32_t redSpan = Channel(c2, 0) - Channel(c1, 0);
            for (std::int32_t v = -32768; v <= 32767; ++v) {
                const auto kind = v * redSpan == 0 ? MathError::Kind::InvalidOperation : MathError::Kind::DivideByZero;
                (*m_errors)[Index(static_cast<std::int16_t>(v))] = static_cast<std::uint8_t>(static_cast<int>(kind) + 1);
            }
            return;
        }
        for (std::int32_t v = -32768; v <= 32767; ++v) {
            const std::size_t i = Index(static_cast<std::int16_t>(v));
            try {
                const std::uint32_t rgb = ColorToRgb(RampColor(static_cast<std::int16_t>(v), c1, c2, maxValue));
                m_rgb[i] = rgb;
                m_pixel[i] = RgbToPixel32(rgb);
            } catch (const MathError& e) {
                if (!m_errors)
                    m_errors = std::make_unique<std::array<std::uint8_t, 65536>>();
                (*m_errors)[i] = static_cast<std::uint8_t>(static_cast<int>(e.kind()) + 1);
            }
        }
    }

    static std::size_t Index(std::int16_t v) { return static_cast<std::uint16_t>(v); }

    std::uint32_t Rgb(std::int16_t v) const { return m_rgb[Index(v)]; }
    std::uint32_t Pixel(std::int16_t v) const { return m_pixel[Index(v)]; }

    // The position of the first value in `values` whose color raises an error, or values.size().
    std::size_t FirstFailure(const std::int16_t* values, std::size_t count) const
    {
        if (!m_errors)
            return count;
        for (std::size_t i = 0; i < count; ++i)
            if ((*m_errors)[Index(values[i])] != 0)
                return i;
        return count;
    }

    [[noreturn]] void Raise(std::int16_t v) const
    {
        throw MathError(static_cast<MathError::Kind>((*m_errors)[Index(v)] - 1));
    }

private:
    std::array<std::uint32_t, 65536> m_rgb {};
    std::array<std::uint32_t, 65536> m_pixel {};
    std::unique_ptr<std::array<std::uint8_t, 65536>> m_errors;
};

// Streams the rows of a 32-bit BMP into a file in the order they are painted, top row first.
// BMP rows are stored bottom-up, so each row's place in the file is known in advance; rows are
// gathered into blocks that are contiguous in the file and written with one call each. The
// whole image is never held in memory.
//
// A failed write is remembered instead of raised at once: saving comes after painting, so the
// caller raises it only once every value has been read.
class BmpRowStream {
public:
    BmpRowStream(SafeFileWriter* out, std::int32_t width, std::int32_t height)
        : m_out(out), m_width(std::uint32_t(width)), m_height(std::uint32_t(height))
        , m_stride(std::size_t(width) * 4)
    {
        m_rowsPerBlock = std::max<std::size_t>(1, kBlockBytes / m_stride);
        m_rowsPerBlock = std::min<std::size_t>(m_rowsPerBlock, m_height);
        m_block.resize(m_rowsPerBlock * std::min(m_stride, kBlockBytes) / 4);
        const auto headers = BmpHeaders(width, height, PixelFormat::Device());
        m_dataOffset = headers.size();
        Write(headers.data(), headers.size(), 0);
    }

    // Where the next row's painted pixels go: at most `count` of them, written straight into
    // their place in the block, so the row is not copied again.
    std::uint32_t* RowBuffer()
    {
        if (m_stride <= kBlockBytes)
            return m_block.data() + (m_rowsPerBlock - 1 - m_inBlock) * m_width;
        if (m_wide.empty())
            m_wide.resize(65536);
        return m_wide.data();
    }

    // Ends the next row: its first `count` pixels are in RowBuffer(), the rest are white.
    void CommitRow(std::size_t count)
    {
        if (m_stride <= kBlockBytes) {
            // Rows y0 .. y0 + n - 1 of a block lie bottom-up in the file and in the buffer.
            std::uint32_t* row = RowBuffer();
            std::fill(row + count, row + m_width, kWhitePixel);
            if (++m_inBlock == m_rowsPerBlock)
                FlushBlock();
        } else {
            // Rows wider than a block are written in pieces: the painted part, then white.
            std::uint64_t offset = RowOffset(m_nextRow);
            if (count > 0)
                Write(m_wide.data(), count * 4, offset);
            offset += count * 4;
            std::fill(m_block.begin(), m_block.end(), kWhitePixel);
            for (std::size_t x = count; x < m_width;) {
                const std::size_t n = std::min<std::size_t>(m_width - x, m_block.size());
                Write(m_block.data(), n * 4, offset);
                offset += n * 4;
                x += n;
            }
            ++m_nextRow;
        }
    }

    void Finish()
    {
        if (m_inBlock > 0)
            FlushBlock();
    }

    std::optional<GraphicsError>& error() { return m_error; }

private:
    std::uint64_t RowOffset(std::uint64_t y) const { return m_dataOffset + (m_height - 1 - y) * m_stride; }

    void FlushBlock()
    {
        const std::size_t unused = m_rowsPerBlock - m_inBlock;
        const std::uint64_t lastRow = m_nextRow + m_inBlock - 1;
        Write(m_block.data() + unused * m_width, m_inBlock * m_stride, RowOffset(lastRow));
        m_nextRow += m_inBlock;
        m_inBlock = 0;
    }

    void Write(const void* data, std::size_t size, std::uint64_t offset)
    {
        if (!m_out || m_error)
            return;
        try {
            m_out->WriteAt(data, size, offset);
        } catch (const GraphicsError& e) {
            m_error = e;
        }
    }

    SafeFileWriter* m_out;
    std::uint64_t m_width;
    std::uint64_t m_height;
    std::size_t m_stride;
    std::size_t m_rowsPerBlock = 1;
    std::size_t m_inBlock = 0;
    std::uint64_t m_nextRow = 0;
    std::uint64_t m_dataOffset = 0;
    std::vector<std::uint32_t> m_block;
    std::vector<std::uint32_t> m_wide; // painted part of a row wider than a block
    std::optional<GraphicsError> m_error;
};

// Only the low bits of a rounded count remain where it is kept in a narrower integer.
std::int32_t RoundedInt32(float value) { return static_cast<std::int32_t>(RoundToInt64(value)); }

} // namespace

std::string DataFileName(const std::string& path)
{
    const std::size_t keep = path.size() > 3 ? path.size() - 3 : 0;
    return path.substr(0, keep) + "rst";
}

std::int32_t RampColor(std::int16_t v, TColor c1, TColor c2, float maxValue)
{
    std::uint32_t result = 0;
    for (int shift : {0, 8, 16}) {
        const std::int32_t base = Channel(c1, shift);
        const std::int32_t d = Channel(c2, shift) - base;
        const std::int32_t p = std::int32_t(v) * d;
        const std::int64_t r = RoundToInt64(Divide(static_cast<long double>(p), static_cast<long double>(maxValue)));
        // A channel outside 0..255 carries into or borrows from the next one, with wrap-around.
        const std::uint32_t channel = static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(r);
        result += channel << shift;
    }
    return static_cast<std::int32_t>(result);
}

std::string RenderRstFile(WorkingState& state, const std::string& path, TColor c1, TColor c2, PreviewTarget* preview)
{
    const std::string dataPath = DataFileName(path);
    RecordFile16 data(dataPath);
    const RSTinfo& info = state.rasterInfo;

    // The bitmap takes its height, then its width; it has an image only when both are non-zero.
    const std::int32_t height = RoundedInt32(info.rows);
    const std::int32_t width = RoundedInt32(info.columns);
    const bool hasImage = height != 0 && width != 0;
    if (hasImage)
        Bitmap::CheckSize(width, height, 32);

    const std::string imageName = ImageFileName(state, 1);
    // A folder that refuses the new file is reported where the image is saved, after painting.
    std::unique_ptr<SafeFileWriter> out;
    std::optional<GraphicsError> createError;
    try {
        out = std::make_unique<SafeFileWriter>(imageName);
    } catch (const GraphicsError& e) {
        createError = e;
    }
    std::unique_ptr<BmpRowStream> rows;
    if (hasImage)
        rows = std::make_unique<BmpRowStream>(out.get(), width, height);

    const std::uint16_t rowCount = static_cast<std::uint16_t>(height);
    const std::uint16_t columnCount = static_cast<std::uint16_t>(width);
    std::int64_t rowsPushed = 0;
    if (rowCount != 0 && columnCount != 0) {
        const RampTable ramp(c1, c2, info.maxValue);
        std::vector<std::int16_t> values(columnCount);
        std::vector<std::uint32_t> rgb(columnCount);

        PreviewTarget::Frame frame;
        if (preview)
            frame = preview->PreviewFrame();
        // Columns and rows are previewed while x + 4 < frame width and y + 4 < frame height.
        const std::size_t previewColumns =
            preview ? std::size_t(std::clamp<std::int64_t>(std::int64_t(frame.width) - 4, 0, columnCount)) : 0;

        for (std::int32_t y = 0; y < rowCount; ++y) {
            // The record file reads in large blocks; a row is copied out of its buffer once.
            const std::size_t got = InFile(dataPath, [&] { return data.Read(values.data(), columnCount); });
            const std::size_t good = ramp.FirstFailure(values.data(), got);
            std::uint32_t* pixels = rows->RowBuffer();
            for (std::size_t x = 0; x < good; ++x)
                pixels[x] = ramp.Pixel(values[x]);
            if (previewColumns > 0 && std::int64_t(y) + 4 < frame.height) {
                const std::size_t n = std::min(previewColumns, good);
                for (std::size_t x = 0; x < n; ++x)
                    rgb[x] = ramp.Rgb(values[x]);
                preview->PaintRow(frame.left + 2, frame.top + 2 + y, std::span(rgb.data(), n));
            }
            if (good < got)
                ramp.Raise(values[good]);
            if (got < columnCount)
                throw IoError(IoError::kReadBeyondEnd, dataPath);
            rows->CommitRow(columnCount);
            ++rowsPushed;
        }
    }
    data.Close();

    if (rows) {
        // Rows that no value reaches stay white, as a new bitmap is.
        for (std::int64_t y = rowsPushed; y < height; ++y)
            rows->CommitRow(0);
        rows->Finish();
    }
    state.imageNo = 1;

    if (createError)
        throw *createError;
    if (rows && rows->error())
        throw *rows->error();
    // An empty bitmap is saved as a file of 0 bytes.
    out->CommitReplace();
    return imageName;
}

} // namespace kartiva
