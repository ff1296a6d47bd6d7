#include "raster/renderer.h"

#include "platform/bitmap.h"
#include "platform/bmp.h"
#include "platform/errors.h"
#include "platform/buffered_reader.h"
#include "platform/float_rules.h"
#include "platform/helper_thread.h"
#include "platform/pixel_buffer.h"
#include "platform/name_case.h"
#include "platform/safe_file.h"
#include "raster/ascii_cells.h"
#include "raster/numbered_image.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kartiva {

namespace {

// Read in blocks of this size, so that a row costs no system call of its own.
constexpr std::size_t kReadBufferBytes = std::size_t(1) << 18;

// The format of image 1: 24 bits per pixel, bytes blue, green, red. It holds every color the
// ramp can give, a quarter fewer bytes than 32 bits, and no fourth byte that a viewer might
// take for transparency.
PixelFormat ImageFormat()
{
    PixelFormat format;
    format.bitsPerPixel = 24;
    return format;
}

// The rendered image on its way into its file, painted row by row from the top into the BMP
// writer's blocks, so that the whole image is never held in memory. A folder that refuses the
// file and a write that fails are remembered instead of raised: saving comes after painting,
// so the caller raises the error only once every value has been read.
class RenderedImage {
public:
    RenderedImage(const std::string& name, std::int32_t width, std::int32_t height) : m_width(std::size_t(width))
    {
        try {
            m_file.emplace(name, SafeFileWriter::Commit::Replace);
        } catch (const GraphicsError& e) {
            m_error = e;
            return;
        }
        if (width != 0 && height != 0)
            Try([&] { m_rows.emplace(m_file->Fd(), width, height, ImageFormat()); });
    }

    // Where the next row's painted pixels go, 3 bytes each, at most 65,535 of them: straight
    // into their place in the writer's block, so the row is not copied again, or into a row of
    // its own when rows are wider than a block or nothing is written any more.
    std::uint8_t* Row()
    {
        if (Writing())
            if (std::uint8_t* row = m_rows->NextRow())
                return row;
        if (m_painted.empty())
            m_painted.resize(65536 * 3);
        return m_painted.data();
    }

    // Ends the next row: its first `count` pixels are in Row(), the rest are white.
    void CommitRow(std::size_t count)
    {
        if (Writing()) {
            Try([&] {
                if (std::uint8_t* row = m_rows->NextRow()) {
                    std::fill(row + count * 3, row + m_width * 3, std::uint8_t(0xFF));
                    std::fill(row + m_width * 3, row + m_rows->Stride(), std::uint8_t(0)); // padding
                    m_rows->CommitRow();
                    return;
                }
                // Rows wider than a block are written in pieces: the painted part, then white.
                if (count > 0)
                    m_rows->WriteRowPart(m_y, 0, m_painted.data(), count * 3);
                if (m_white.empty())
                    m_white.assign(std::size_t(1) << 16, std::uint8_t(0xFF));
                for (std::size_t at = count * 3; at < m_width * 3;) {
                    const std::size_t n = std::min(m_width * 3 - at, m_white.size());
                    m_rows->WriteRowPart(m_y, at, m_white.data(), n);
                    at += n;
                }
                const std::uint8_t padding[3] = {};
                m_rows->WriteRowPart(m_y, m_width * 3, padding, m_rows->Stride() - m_width * 3);
            });
        }
        ++m_y;
    }

    // Whether rows can go to the file.
    bool Writing() const { return m_rows && !m_error; }
    // The stride of a stored row, and a band of rows [top, top + count) written at its place,
    // bottom row first, from any thread; the failure of the write is raised, naming the image.
    std::size_t Stride() const { return m_rows->Stride(); }
    void WriteBand(std::int32_t top, std::int32_t count, const std::uint8_t* rows)
    {
        try {
            m_rows->WriteBand(top, count, rows);
        } catch (GraphicsError& e) {
            e.AttachFile(m_file->Target());
            throw;
        }
    }
    // A write that failed elsewhere, raised by Save().
    void Failed(const GraphicsError& error)
    {
        if (!m_error)
            m_error = error;
    }

    // Writes what is left, then gives the file the name of numbered image n together with its
    // sidecars, or raises the first error met.
    void Save(const Sidecars& sidecars, unsigned n)
    {
        if (Writing())
            Try([&] { m_rows->Finish(); });
        if (m_error)
            throw *m_error;
        // An empty bitmap is saved as a file of 0 bytes.
        sidecars.Commit(*m_file, n);
    }

private:
    template <typename Write>
    void Try(Write write)
    {
        try {
            write();
        } catch (GraphicsError& e) {
            // The writer sees only a descriptor; the message names the image being saved.
            e.AttachFile(m_file->Target());
            m_error = e;
        }
    }

    std::size_t m_width;
    std::int32_t m_y = 0;
    std::optional<SafeFileWriter> m_file;
    std::optional<BmpStreamWriter> m_rows;
    std::optional<GraphicsError> m_error;
    std::vector<std::uint8_t> m_painted;
    std::vector<std::uint8_t> m_white;
};

// The cells of the data file, row by row, as a binary data file holds them, whether the file
// is binary or ascii.
class CellSource {
public:
    CellSource(const std::string& path, RasterFormat format) : m_path(path), m_cellBytes(CellBytes(format.dataType))
    {
        if (format.fileType == FileType::Ascii)
            m_ascii.emplace(path, format.dataType);
        else
            m_binary.emplace(path, kReadBufferBytes, ReadErrors::Io);
    }

    // Reads up to `count` cells into `out` and returns how many whole cells it read: fewer only
    // at the end of the file.
    std::size_t Read(std::uint8_t* out, std::size_t count)
    {
        if (m_ascii)
            return m_ascii->Read(out, count);
        return InFile(m_path, [&] { return m_binary->Read(out, count * m_cellBytes); }) / m_cellBytes;
    }

    // The next `count` cells, read as Read() reads them: straight from the reader's buffer when
    // they are all there or can be brought there, so they are not copied once more, else into
    // `scratch`. `got` is how many whole cells there are; the cells stay valid until the next call.
    const std::uint8_t* Next(std::uint8_t* scratch, std::size_t count, std::size_t& got)
    {
        const std::size_t bytes = count * m_cellBytes;
        if (m_binary && bytes <= kReadBufferBytes) {
            InFile(m_path, [&] {
                while (m_binary->Buffered() < bytes && m_binary->Fill()) {
                }
            });
            if (m_binary->Buffered() >= bytes) {
                const std::uint8_t* cells = m_binary->Data();
                m_binary->Consume(bytes);
                got = count;
                return cells;
            }
        }
        got = Read(scratch, count);
        return scratch;
    }

    bool Binary() const { return m_binary.has_value(); }
    std::size_t CellSize() const { return m_cellBytes; }
    // Up to `bytes` bytes of a binary file from `offset`, from any thread; fewer only at its end.
    std::size_t ReadAt(std::uint8_t* out, std::size_t bytes, std::uint64_t offset) const
    {
        return InFile(m_path, [&] { return m_binary->ReadAt(out, bytes, offset); });
    }

    void Close()
    {
        if (m_ascii)
            m_ascii->Close();
        else
            m_binary->Close();
    }

private:
    std::string m_path;
    std::size_t m_cellBytes;
    std::optional<BufferedReader> m_binary;
    std::optional<AsciiCells> m_ascii;
};

// The failure of a ramp whose divisor, the documentation file's max. value, is 0.
CommandError ZeroMaximumError(const std::string& rdcPath)
{
    CommandError error("max. value is 0: nothing to scale the colors by (try --range MIN:MAX)");
    error.AttachFile(rdcPath);
    return error;
}

// Raises the failure of a row of which `good` of `got` cells were painted, out of `columns`: the
// cell that could not be painted, or else the data file's end before the row's.
void CheckRow(const CellPainter& painter, std::size_t good, std::size_t got, std::size_t columns, bool zeroMaximum,
              const std::string& rdcPath, const std::string& dataPath)
{
    if (good < got) {
        // The ramp divides by max. value; at 0 every value fails as the arithmetic says, which
        // names neither the file nor the cause.
        if (zeroMaximum)
            throw ZeroMaximumError(rdcPath);
        painter.RaiseFailure();
    }
    if (got < columns)
        throw IoError(IoError::kReadBeyondEnd, dataPath);
}

// A binary data file painted by two threads at once, each taking every other block of rows of
// about kBlockBytes of image: it reads the block's cells at their place in the data file, paints
// them and writes the block at its place in the image file. Nothing passes between the threads,
// so neither waits for the other until the end, and the copies into and out of the program are
// made on both processors. The first failure in the order of the rows is the one raised, as in a
// reading row by row; a failed write is raised only after every value has been painted.
class TwoThreadRender {
public:
    static constexpr std::size_t kBlockBytes = BmpStreamWriter::kBlockBytes;

    // Whether an image of this size is painted so: rows that fit a block, and blocks enough for
    // two threads to share.
    static bool Suits(std::size_t stride, std::int32_t height)
    {
        return stride <= kBlockBytes && std::uint64_t(height) * stride >= 16 * kBlockBytes;
    }

    TwoThreadRender(const CellSource& data, RenderedImage& image, std::int32_t width, std::int32_t height,
                    DataType type, const RampSettings& settings, bool zeroMaximum, const std::string& rdcPath,
                    const std::string& dataPath)
        : m_data(data), m_image(image), m_width(std::size_t(width)), m_height(height), m_type(type),
          m_settings(settings), m_zeroMaximum(zeroMaximum), m_rdcPath(rdcPath), m_dataPath(dataPath),
          m_blockRows(std::int32_t(kBlockBytes / image.Stride()))
    {
    }

    // Paints every row, or raises the first failure.
    void Run()
    {
        std::optional<GraphicsError> writeFailures[2];
        {
            HelperThread helper;
            helper.Start([&] { Paint(1, writeFailures[1]); });
            Paint(0, writeFailures[0]);
            helper.Wait();
        }
        m_failure.Raise();
        for (const std::optional<GraphicsError>& w : writeFailures)
            if (w) {
                m_image.Failed(*w);
                break;
            }
    }

private:
    // Paints the blocks of the thread `index`; a write that fails ends its writes, and is kept
    // in `writeFailure` to be raised once every value is painted.
    void Paint(int index, std::optional<GraphicsError>& writeFailure)
    {
        std::int64_t row = 0;
        try {
            const std::unique_ptr<CellPainter> painter = MakeCellPainter(m_type, m_settings);
            const std::size_t cellBytes = m_data.CellSize();
            const std::size_t rowBytes = m_width * cellBytes;
            const std::size_t stride = m_image.Stride();
            // The cells and the image rows of a block, in one piece of fresh memory that faults in
            // as a huge page where the system gives them (PixelBuffer), not 4 KiB at a time.
            const std::size_t cellsBytes = std::size_t(m_blockRows) * rowBytes;
            PixelBuffer scratch(cellsBytes + std::size_t(m_blockRows) * stride);
            std::uint8_t* const cells = scratch.Data();
            std::uint8_t* const block = scratch.Data() + cellsBytes;
            const std::int32_t blocks = (m_height + m_blockRows - 1) / m_blockRows;
            for (std::int32_t b = index; b < blocks; b += 2) {
                const std::int32_t top = b * m_blockRows;
                // A failure of the other thread's before this block ends the work here too.
                if (!m_failure.Wanted(top))
                    return;
                const std::int32_t count = std::min(m_blockRows, m_height - top);
                row = top;
                const std::size_t got = m_data.ReadAt(cells, std::size_t(count) * rowBytes,
                                                      std::uint64_t(top) * rowBytes);
                for (std::int32_t r = 0; r < count; ++r) {
                    row = top + r;
                    const std::size_t offset = std::size_t(r) * rowBytes;
                    const std::size_t rowCells = got > offset ? std::min(m_width, (got - offset) / cellBytes) : 0;
                    std::uint8_t* const out = block + std::size_t(count - 1 - r) * stride;
                    const std::size_t good = painter->Paint(cells + offset, rowCells, out);
                    CheckRow(*painter, good, rowCells, m_width, m_zeroMaximum, m_rdcPath, m_dataPath);
                    std::fill(out + m_width * 3, out + stride, std::uint8_t(0));
                }
                if (!writeFailure && m_image.Writing()) {
                    try {
                        m_image.WriteBand(top, count, block);
                    } catch (const GraphicsError& e) {
                        writeFailure = e;
                    }
                }
            }
        } catch (...) {
            m_failure.Record(row);
        }
    }

    const CellSource& m_data;
    RenderedImage& m_image;
    std::size_t m_width;
    std::int32_t m_height;
    DataType m_type;
    RampSettings m_settings;
    bool m_zeroMaximum;
    const std::string& m_rdcPath;
    const std::string& m_dataPath;
    std::int32_t m_blockRows;
    FirstFailure m_failure;
};

// Only the low bits of a rounded count remain where it is kept in a narrower integer.
std::int32_t RoundedInt32(float value) { return static_cast<std::int32_t>(RoundToInt64(value)); }

} // namespace

std::string DataFileName(const std::string& path)
{
    const std::size_t keep = path.size() > 3 ? path.size() - 3 : 0;
    return path.substr(0, keep) + "rst";
}

std::string RenderRstFile(WorkingState& state, const std::string& path, TColor c1, TColor c2, PreviewTarget* preview,
                          const RenderOptions& options)
{
    const RSTinfo& info = state.rasterInfo;
    // A documentation name that cannot name its images, or a type that cannot be painted, is
    // refused before anything is opened or written.
    const std::string imageName = ImageFileName(state, 1);
    const RasterFormat format = RasterFormatOf(info, path);
    // A data file copied from a disk that ignores case may be DEM.RST where the rule says DEM.rst.
    const std::string dataPath = FindIgnoringCase(DataFileName(path));
    CellSource data(dataPath, format);

    // The bitmap takes its height, then its width; it has an image only when both are non-zero.
    const std::int32_t height = RoundedInt32(info.rows);
    const std::int32_t width = RoundedInt32(info.columns);
    const bool hasImage = height != 0 && width != 0;
    if (hasImage)
        Bitmap::CheckSize(width, height, ImageFormat().bitsPerPixel);

    RenderedImage image(imageName, hasImage ? width : 0, hasImage ? height : 0);

    const std::uint16_t rowCount = static_cast<std::uint16_t>(height);
    const std::uint16_t columnCount = static_cast<std::uint16_t>(width);
    std::int64_t rowsPushed = 0;
    if (rowCount != 0 && columnCount != 0) {
        RampSettings settings;
        settings.c1 = c1;
        settings.c2 = c2;
        settings.maxValue = info.maxValue;
        settings.range = options.range;
        settings.noDataColor = options.noDataColor;
        if (options.noDataColor && FlagDefined(info))
            settings.flagValue = info.flagValue;
        const bool zeroMaximum = !options.range && info.maxValue == 0.0f && format.dataType != DataType::Rgb24;
        // Without a preview, which wants its rows in order, a large binary image is painted by
        // two threads; the rest row by row.
        if (!preview && data.Binary() && image.Writing() && rowCount == height && columnCount == width &&
            TwoThreadRender::Suits(image.Stride(), height)) {
            TwoThreadRender(data, image, width, height, format.dataType, settings, zeroMaximum, path, dataPath).Run();
            data.Close();
            state.imageNo = 1;
            image.Save(Sidecars(state), 1);
            return imageName;
        }
        const std::unique_ptr<CellPainter> painter = MakeCellPainter(format.dataType, settings);
        std::vector<std::uint8_t> cells(std::size_t(columnCount) * CellBytes(format.dataType));
        std::vector<std::uint32_t> rgb(columnCount);

        PreviewTarget::Frame frame;
        if (preview)
            frame = preview->PreviewFrame();
        // Columns and rows are previewed while x + 4 < frame width and y + 4 < frame height.
        const std::size_t previewColumns =
            preview ? std::size_t(std::clamp<std::int64_t>(std::int64_t(frame.width) - 4, 0, columnCount)) : 0;

        for (std::int32_t y = 0; y < rowCount; ++y) {
            std::size_t got = 0;
            const std::uint8_t* const row = data.Next(cells.data(), columnCount, got);
            const std::size_t good = painter->Paint(row, got, image.Row());
            if (previewColumns > 0 && std::int64_t(y) + 4 < frame.height) {
                const std::size_t n = std::min(previewColumns, good);
                painter->Colors(row, n, rgb.data());
                preview->PaintRow(frame.left + 2, frame.top + 2 + y, std::span(rgb.data(), n));
            }
            CheckRow(*painter, good, got, columnCount, zeroMaximum, path, dataPath);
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
    image.Save(Sidecars(state), 1);
    return imageName;
}

} // namespace kartiva
