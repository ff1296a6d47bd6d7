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
#include <string>
#include <optional>
#include <vector>

namespace kartiva {

namespace {

constexpr std::uint32_t kWhitePixel = RgbToPixel32(0x00FFFFFF);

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

// The rendered image on its way into its file, painted row by row from the top into the BMP
// writer's blocks, so that the whole image is never held in memory. A folder that refuses the
// file and a write that fails are remembered instead of raised: saving comes after painting,
// so the caller raises the error only once every value has been read.
class RenderedImage {
public:
    RenderedImage(const std::string& name, std::int32_t width, std::int32_t height) : m_width(std::size_t(width))
    {
        try {
            m_file.emplace(name);
        } catch (const GraphicsError& e) {
            m_error = e;
            return;
        }
        if (width != 0 && height != 0)
            Try([&] { m_rows.emplace(m_file->fd(), width, height, PixelFormat::Device()); });
    }

    // Where the next row's painted pixels go, at most 65,535 of them: straight into their place
    // in the writer's block, so the row is not copied again, or into a row of its own when rows
    // are wider than a block or nothing is written any more.
    std::uint32_t* Row()
    {
        if (Writing())
            if (std::uint8_t* row = m_rows->NextRow())
                return reinterpret_cast<std::uint32_t*>(row);
        if (m_painted.empty())
            m_painted.resize(65536);
        return m_painted.data();
    }

    // Ends the next row: its first `count` pixels are in Row(), the rest are white.
    void CommitRow(std::size_t count)
    {
        if (Writing()) {
            Try([&] {
                if (std::uint8_t* row = m_rows->NextRow()) {
                    auto* pixels = reinterpret_cast<std::uint32_t*>(row);
                    std::fill(pixels + count, pixels + m_width, kWhitePixel);
                    m_rows->CommitRow();
                    return;
                }
                // Rows wider than a block are written in pieces: the painted part, then white.
                if (count > 0)
                    m_rows->WriteRowPart(m_y, 0, m_painted.data(), count * 4);
                if (m_white.empty())
                    m_white.assign(65536, kWhitePixel);
                for (std::size_t x = count; x < m_width;) {
                    const std::size_t n = std::min(m_width - x, m_white.size());
                    m_rows->WriteRowPart(m_y, x * 4, m_white.data(), n * 4);
                    x += n;
                }
            });
        }
        ++m_y;
    }

    // Writes what is left, then gives the file its name, or raises the first error met.
    void Save()
    {
        if (Writing())
            Try([&] { m_rows->Finish(); });
        if (m_error)
            throw *m_error;
        // An empty bitmap is saved as a file of 0 bytes.
        m_file->CommitReplace();
    }

private:
    bool Writing() const { return m_rows && !m_error; }

    template <typename Write>
    void Try(Write write)
    {
        try {
            write();
        } catch (GraphicsError& e) {
            // The writer sees only a descriptor; the message names the image being saved.
            e.AttachFile(m_file->target());
            m_error = e;
        }
    }

    std::size_t m_width;
    std::int32_t m_y = 0;
    std::optional<SafeFileWriter> m_file;
    std::optional<BmpStreamWriter> m_rows;
    std::optional<GraphicsError> m_error;
    std::vector<std::uint32_t> m_painted;
    std::vector<std::uint32_t> m_white;
};

// Only the low bits of a rounded count remain where it is kept in a narrower integer.
std::int32_t RoundedInt32(float value) { return static_cast<std::int32_t>(RoundToInt64(value)); }

} // namespace

std::string DataFileName(const std::string& path)
{
    const std::size_t keep = path.size() > 3 ? path.size() - 3 : 0;
    return path.substr(0, keep) + "rst";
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
    RenderedImage image(imageName, hasImage ? width : 0, hasImage ? height : 0);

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
            std::uint32_t* pixels = image.Row();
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
            image.CommitRow(columnCount);
            ++rowsPushed;
        }
    }
    data.Close();

    if (hasImage) {
        // Rows that no value reaches stay white, as a new bitmap is.
        for (std::int64_t y = rowsPushed; y < height; ++y)
            image.CommitRow(0);
    }
    state.imageNo = 1;
    image.Save();
    return imageName;
}

} // namespace kartiva
