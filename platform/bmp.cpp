#include "platform/bmp.h"

#include "platform/buffered_reader.h"
#include "platform/errors.h"
#include "platform/helper_thread.h"
#include "platform/safe_file.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <utility>

namespace kartiva {

namespace {

constexpr std::uint32_t kFileHeaderSize = 14;
constexpr std::uint32_t kCoreHeaderSize = 12;
constexpr std::uint32_t kInfoHeaderSize = 40;
// From this size on (the V2 header and every later one) the three color masks are part of the
// information header instead of following it.
constexpr std::uint32_t kHeaderWithMasks = 52;

constexpr std::uint32_t kCompressionNone = 0;
constexpr std::uint32_t kCompressionBitFields = 3;

// A color table never holds more entries than an 8-bit pixel can index.
constexpr std::uint32_t kMaxPaletteEntries = 256;

constexpr std::size_t kBlockBytes = BmpStreamWriter::kBlockBytes;
// Blocks of a streamed image that may be on their way to the file while the next is filled:
// the writer's thread and the caller then wake each other about once per four blocks, not
// twice per block.
constexpr std::size_t kBlocksInFlight = 8;

// Where the bytes of a BMP come from. Every read is checked against what is left, so a short
// file fails with "Stream read error" before anything is allocated for it.
class Source {
public:
    virtual ~Source() = default;
    // Bytes not yet read.
    virtual std::uint64_t Remaining() const = 0;
    // Copies exactly n bytes, else "Stream read error".
    virtual void Read(std::uint8_t* dst, std::size_t n) = 0;
    virtual void Skip(std::uint64_t n) = 0;
};

class SpanSource : public Source {
public:
    explicit SpanSource(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}

    std::uint64_t Remaining() const override { return m_bytes.size() - m_pos; }

    void Read(std::uint8_t* dst, std::size_t n) override
    {
        if (n > Remaining())
            throw GraphicsError::ReadFailed();
        if (n != 0)
            std::memcpy(dst, m_bytes.data() + m_pos, n);
        m_pos += n;
    }

    void Skip(std::uint64_t n) override
    {
        if (n > Remaining())
            throw GraphicsError::ReadFailed();
        m_pos += std::size_t(n);
    }

private:
    std::span<const std::uint8_t> m_bytes;
    std::size_t m_pos = 0;
};

// Reads a file through the buffered reader: the headers come from its buffer, the pixel block,
// which may be hundreds of megabytes, goes straight from the file into the bitmap.
class FileSource : public Source {
public:
    explicit FileSource(BufferedReader& file) : m_file(file) {}

    std::uint64_t Remaining() const override { return m_file.Remaining(); }

    void Read(std::uint8_t* dst, std::size_t n) override
    {
        if (n > Remaining() || m_file.Read(dst, n) != n)
            throw GraphicsError::ReadFailed();
    }

    void Skip(std::uint64_t n) override
    {
        if (n > Remaining() || !m_file.Skip(n))
            throw GraphicsError::ReadFailed();
    }

private:
    BufferedReader& m_file;
};

std::uint16_t Get16(const std::uint8_t* p) { return std::uint16_t(p[0] | p[1] << 8); }
std::uint32_t Get32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

void Put16(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    out.push_back(std::uint8_t(v));
    out.push_back(std::uint8_t(v >> 8));
}
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

bool ValidDepth(unsigned bpp)
{
    return bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32;
}

// What the headers of a BMP say about its pixel rows.
struct Layout {
    std::int32_t width = 0;
    std::int32_t rows = 0;
    bool topDown = false;
    PixelFormat format;
};

// Reads the headers, masks and color table and checks that the rows they describe fit the
// limits and the bytes left. Nothing is allocated for the rows.
Layout ReadHeaders(Source& in)
{

    std::uint8_t fileHeader[kFileHeaderSize];
    in.Read(fileHeader, sizeof fileHeader);
    if (fileHeader[0] != 'B' || fileHeader[1] != 'M')
        throw GraphicsError::InvalidBitmap();

    std::uint8_t sizeField[4];
    in.Read(sizeField, sizeof sizeField);
    const std::uint32_t headerSize = Get32(sizeField);

    std::int64_t width;
    std::int64_t height;
    unsigned planes;
    PixelFormat format;
    std::uint32_t compression = kCompressionNone;
    std::uint32_t colorsUsed = 0;
    unsigned paletteEntryBytes = 4;
    std::uint8_t header[kHeaderWithMasks] = {};
    if (headerSize == kCoreHeaderSize) {
        in.Read(header + 4, kCoreHeaderSize - 4);
        width = Get16(header + 4);
        height = Get16(header + 6);
        planes = Get16(header + 8);
        format.bitsPerPixel = Get16(header + 10);
        paletteEntryBytes = 3;
    } else if (headerSize >= kInfoHeaderSize) {
        const std::uint32_t kept = std::min(headerSize, kHeaderWithMasks);
        in.Read(header + 4, kept - 4);
        in.Skip(headerSize - kept);
        width = std::int32_t(Get32(header + 4));
        height = std::int32_t(Get32(header + 8));
        planes = Get16(header + 12);
        format.bitsPerPixel = Get16(header + 14);
        compression = Get32(header + 16);
        colorsUsed = Get32(header + 32);
    } else {
        throw GraphicsError::InvalidBitmap();
    }

    const unsigned bpp = format.bitsPerPixel;
    if (planes != 1 || !ValidDepth(bpp) || width <= 0 || height == 0 || colorsUsed > kMaxPaletteEntries)
        throw GraphicsError::InvalidBitmap();
    // Run-length encoded images (compression 1 and 2) are not read.
    if (compression == kCompressionBitFields) {
        if (bpp != 16 && bpp != 32)
            throw GraphicsError::InvalidBitmap();
        std::uint8_t masks[12];
        if (headerSize >= kHeaderWithMasks)
            std::memcpy(masks, header + kInfoHeaderSize, sizeof masks);
        else
            in.Read(masks, sizeof masks);
        format.bitFields = true;
        format.redMask = Get32(masks);
        format.greenMask = Get32(masks + 4);
        format.blueMask = Get32(masks + 8);
    } else if (compression != kCompressionNone) {
        throw GraphicsError::InvalidBitmap();
    }

    // The color table: the entries the header counts, all 2^bpp when it says 0. An indexed
    // image always keeps a table of 2^bpp entries, padded with black, so that every pixel value
    // has its color and the table written back is the one read.
    std::uint32_t tableEntries = colorsUsed;
    if (bpp <= 8 && tableEntries == 0)
        tableEntries = 1u << bpp;
    if (headerSize == kCoreHeaderSize && bpp > 8)
        tableEntries = 0;
    std::uint8_t table[kMaxPaletteEntries * 4];
    in.Read(table, std::size_t(tableEntries) * paletteEntryBytes);
    if (bpp <= 8) {
        format.palette.assign(std::size_t(1) << bpp, 0);
        const std::uint32_t kept = std::min<std::uint32_t>(tableEntries, 1u << bpp);
        for (std::uint32_t i = 0; i < kept; ++i) {
            const std::uint8_t* e = table + std::size_t(i) * paletteEntryBytes;
            format.palette[i] = std::uint32_t(e[0]) | std::uint32_t(e[1]) << 8 | std::uint32_t(e[2]) << 16;
        }
    }

    const bool topDown = height < 0;
    const std::int64_t rows = topDown ? -height : height;
    Bitmap::CheckSize(width, rows, bpp);
    const std::uint64_t pixelBytes = RowBytes(std::uint64_t(width), bpp) * std::uint64_t(rows);
    if (pixelBytes > in.Remaining())
        throw GraphicsError::ReadFailed();
    return {std::int32_t(width), std::int32_t(rows), topDown, std::move(format)};
}

// Reads the headers, masks and color table, allocates the bitmap and reads the rows into it.
Bitmap ReadFrom(Source& in)
{
    Bitmap bitmap;
    if (in.Remaining() == 0)
        return bitmap;
    Layout layout = ReadHeaders(in);
    const bool topDown = layout.topDown;
    bitmap.AllocateUninitialised(layout.width, layout.rows, std::move(layout.format));
    in.Read(bitmap.Bits(), bitmap.BitsSize());
    if (topDown) {
        // The file holds the top row first; the bitmap keeps the bottom row first.
        std::vector<std::uint8_t> swap(bitmap.Stride());
        for (std::int32_t y = 0, last = bitmap.Height() - 1; y < last; ++y, --last) {
            std::memcpy(swap.data(), bitmap.Bits() + std::size_t(y) * bitmap.Stride(), bitmap.Stride());
            std::memcpy(bitmap.Bits() + std::size_t(y) * bitmap.Stride(), bitmap.Bits() + std::size_t(last) * bitmap.Stride(), bitmap.Stride());
            std::memcpy(bitmap.Bits() + std::size_t(last) * bitmap.Stride(), swap.data(), bitmap.Stride());
        }
    }
    return bitmap;
}

} // namespace

std::vector<std::uint8_t> BmpHeaders(std::int32_t width, std::int32_t height, const PixelFormat& format)
{
    const unsigned bpp = format.bitsPerPixel;
    const bool bitFields = format.bitFields && (bpp == 16 || bpp == 32);
    const std::uint32_t maskBytes = bitFields ? 12 : 0;
    const std::uint32_t tableEntries = bpp <= 8 ? 1u << bpp : 0;
    const std::uint32_t offset = kFileHeaderSize + kInfoHeaderSize + maskBytes + tableEntries * 4;
    // Bitmap::CheckSize keeps the pixel bytes small enough for the 32-bit size fields.
    const auto imageSize = std::uint32_t(RowBytes(std::uint64_t(width), bpp) * std::uint64_t(height));

    std::vector<std::uint8_t> out;
    out.reserve(offset);
    out.push_back('B'); // file type
    out.push_back('M');
    Put32(out, offset + imageSize); // file size
    Put16(out, 0); // reserved
    Put16(out, 0); // reserved
    Put32(out, offset); // offset of the pixel data

    Put32(out, kInfoHeaderSize); // header size
    Put32(out, std::uint32_t(width)); // width
    Put32(out, std::uint32_t(height)); // height, positive: bottom row first
    Put16(out, 1); // planes
    Put16(out, bpp); // bits per pixel
    Put32(out, bitFields ? kCompressionBitFields : kCompressionNone); // compression
    Put32(out, imageSize); // size of the pixel data
    Put32(out, 0); // horizontal pixels per metre
    Put32(out, 0); // vertical pixels per metre
    Put32(out, 0); // colors used: 0 means the full table
    Put32(out, 0); // important colors

    if (bitFields) {
        Put32(out, format.redMask); // red mask
        Put32(out, format.greenMask); // green mask
        Put32(out, format.blueMask); // blue mask
    }
    for (std::uint32_t i = 0; i < tableEntries; ++i)
        Put32(out, i < format.palette.size() ? format.palette[i] & 0x00FFFFFFu : 0); // blue, green, red, 0
    return out;
}

BmpStreamWriter::~BmpStreamWriter() = default;

BmpStreamWriter::BmpStreamWriter(int fd, std::int32_t width, std::int32_t height, const PixelFormat& format)
    : m_fd(fd), m_width(width), m_height(height)
    , m_stride(std::size_t(RowBytes(std::uint64_t(width), format.bitsPerPixel)))
{
    const std::vector<std::uint8_t> headers = BmpHeaders(width, height, format);
    m_dataOffset = headers.size();
    WriteAllAt(m_fd, headers.data(), headers.size(), 0);
    ReserveFileSpace(m_fd, m_dataOffset + std::uint64_t(m_height) * m_stride);
}

std::uint64_t BmpStreamWriter::RowOffset(std::int32_t y) const
{
    return m_dataOffset + std::uint64_t(m_height - 1 - y) * m_stride;
}

void BmpStreamWriter::WriteBand(std::int32_t top, std::int32_t count, const std::uint8_t* rows)
{
    if (count > 0)
        WriteAllAt(m_fd, rows, std::size_t(count) * m_stride, RowOffset(top + count - 1));
}

void BmpStreamWriter::StartWrite(const std::uint8_t* data, std::size_t size, std::uint64_t offset)
{
    if (!m_writer)
        m_writer = std::make_unique<TaskQueue>(kBlocksInFlight);
    m_writer->Push([fd = m_fd, data, size, offset] { WriteAllAt(fd, data, size, offset); });
}

void BmpStreamWriter::WriteRowPart(std::int32_t y, std::uint64_t first, const void* data, std::size_t size)
{
    WriteAllAt(m_fd, data, size, RowOffset(y) + first);
}

std::uint8_t* BmpStreamWriter::NextRow()
{
    if (m_stride > kBlockBytes)
        return nullptr;
    if (m_blocks.empty()) {
        m_rowsPerBlock = std::min<std::size_t>(kBlockBytes / m_stride, std::size_t(m_height));
        m_blockWords = m_rowsPerBlock * m_stride / 4;
        // The ring of blocks in flight, or a block for each block of an image that has fewer:
        // fresh memory is dear (each page faults in), and most images have only a few blocks.
        const std::size_t imageBlocks = (std::size_t(m_height) + m_rowsPerBlock - 1) / m_rowsPerBlock;
        m_ringBlocks = std::min(imageBlocks, kBlocksInFlight);
        m_blocks.resize(m_blockWords * m_ringBlocks);
    }
    // Rows go into the block from its end backwards, so that the block holds them bottom row
    // first, as the file does.
    return Block() + (m_rowsPerBlock - 1 - m_inBlock) * m_stride;
}

std::uint8_t* BmpStreamWriter::Block()
{
    return reinterpret_cast<std::uint8_t*>(m_blocks.data() + m_slot * m_blockWords);
}

void BmpStreamWriter::CommitRow()
{
    if (++m_inBlock == m_rowsPerBlock)
        FlushBlock();
}

void BmpStreamWriter::Finish()
{
    if (m_inBlock > 0)
        FlushBlock();
    if (m_writer)
        m_writer->Drain();
}

void BmpStreamWriter::FlushBlock()
{
    const std::size_t unused = m_rowsPerBlock - m_inBlock;
    const auto count = std::int32_t(m_inBlock);
    m_inBlock = 0;
    const std::int32_t top = m_nextRow;
    m_nextRow += count;
    // An image of one block is written here and now; larger ones block by block on the
    // writer's thread, while the caller fills the next blocks of the ring. Once the write is
    // handed over, fewer than kBlocksInFlight are unfinished, so the next block is free.
    if (!m_writer && top == 0 && m_nextRow == m_height) {
        WriteBand(top, count, Block() + unused * m_stride);
        return;
    }
    StartWrite(Block() + unused * m_stride, std::size_t(count) * m_stride, RowOffset(top + count - 1));
    // A ring smaller than kBlocksInFlight holds every block of the image, so no block is
    // filled twice.
    m_slot = (m_slot + 1) % m_ringBlocks;
}

void WriteBmp(const Bitmap& bitmap, int fd)
{
    if (bitmap.Empty())
        return;
    // The bitmap keeps its rows bottom row first, as the file wants them: one band.
    BmpStreamWriter writer(fd, bitmap.Width(), bitmap.Height(), bitmap.Format());
    writer.WriteBand(0, bitmap.Height(), bitmap.Bits());
}

void SaveBmpFile(const Bitmap& bitmap, const std::string& path)
{
    SafeFileWriter out(path, SafeFileWriter::Commit::Replace);
    InFile(path, [&] {
        WriteBmp(bitmap, out.Fd());
        out.CommitReplace();
    });
}

Bitmap ReadBmp(std::span<const std::uint8_t> bytes)
{
    SpanSource source(bytes);
    return ReadFrom(source);
}

Bitmap LoadBmpFile(const std::string& path)
{
    // The headers are small; the buffer only has to hold them.
    BufferedReader file(path, 4096, ReadErrors::Graphics);
    FileSource source(file);
    return InFile(path, [&] { return ReadFrom(source); });
}

struct BmpBandReader::Impl {
    explicit Impl(const std::string& path) : file(path, 4096, ReadErrors::Graphics), source(file) {}
    BufferedReader file;
    FileSource source;
    Layout layout;
    std::uint64_t rowsStart = 0; // where the rows begin in the file
};

BmpBandReader::BmpBandReader(const std::string& path) : m_path(path), m_impl(std::make_unique<Impl>(path))
{
    InFile(m_path, [&] {
        const std::uint64_t size = m_impl->source.Remaining();
        if (size != 0)
            m_impl->layout = ReadHeaders(m_impl->source);
        m_impl->rowsStart = size - m_impl->source.Remaining();
    });
}

BmpBandReader::~BmpBandReader() = default;

std::int32_t BmpBandReader::Width() const { return m_impl->layout.width; }
std::int32_t BmpBandReader::Height() const { return m_impl->layout.rows; }
bool BmpBandReader::TopDown() const { return m_impl->layout.topDown; }
const PixelFormat& BmpBandReader::Format() const { return m_impl->layout.format; }

void BmpBandReader::ReadRowsAt(std::uint8_t* rows, std::int32_t first, std::int32_t count) const
{
    const std::uint64_t stride = RowBytes(std::uint64_t(Width()), Format().bitsPerPixel);
    const std::size_t bytes = std::size_t(stride * std::uint64_t(count));
    InFile(m_path, [&] {
        if (m_impl->file.ReadAt(rows, bytes, m_impl->rowsStart + stride * std::uint64_t(first)) != bytes)
            throw GraphicsError::ReadFailed();
    });
}

BmpSize ReadBmpSize(const std::string& path)
{
    BufferedReader file(path, 4096, ReadErrors::Graphics);
    FileSource source(file);
    return InFile(path, [&] {
        if (source.Remaining() == 0)
            return BmpSize{};
        const Layout layout = ReadHeaders(source);
        return BmpSize{layout.width, layout.rows};
    });
}

void ReadBmpSampledRows(const std::string& path, std::int32_t destWidth, std::int32_t destHeight, const BmpRect& source,
                        const SampledRowSink& sink)
{
    BufferedReader file(path, 4096, ReadErrors::Graphics);
    FileSource in(file);
    InFile(path, [&] {
        if (in.Remaining() == 0)
            return;
        const Layout layout = ReadHeaders(in);
        if (destWidth <= 0 || destHeight <= 0 || source.width <= 0 || source.height <= 0)
            return;
        if (source.left < 0 || source.top < 0 || std::int64_t(source.left) + source.width > layout.width ||
            std::int64_t(source.top) + source.height > layout.rows)
            throw GraphicsError::InvalidBitmap();

        // Which source column each destination column shows, the same rule as for rows below.
        std::vector<std::int32_t> columns(static_cast<std::size_t>(destWidth));
        for (std::int32_t x = 0; x < destWidth; ++x)
            columns[std::size_t(x)] = source.left + std::int32_t(std::int64_t(x) * source.width / destWidth);

        // Only the bytes from the first to the last column shown are read of a row. They go
        // into a one-row bitmap of the file's own format, which decodes them as loading would;
        // a row that starts inside a byte (1 and 4 bits per pixel) starts at that byte.
        const unsigned bpp = layout.format.bitsPerPixel;
        const std::uint64_t stride = RowBytes(std::uint64_t(layout.width), bpp);
        const std::uint64_t firstByte = std::uint64_t(columns.front()) * bpp / 8;
        const std::uint64_t endByte = (std::uint64_t(columns.back()) + 1) * bpp / 8 + ((std::uint64_t(columns.back()) + 1) * bpp % 8 != 0);
        const auto firstPixel = std::int32_t(firstByte * 8 / bpp);
        Bitmap row;
        row.AllocateUninitialised(columns.back() + 1 - firstPixel, 1, layout.format);

        // One destination row of device pixels (0x00RRGGBB), handed to the sink and reused.
        std::vector<std::uint32_t> out(static_cast<std::size_t>(destWidth));
        // The usual files, 24 and plain 32 bits per pixel, go straight into device pixels; the
        // rest are decoded pixel by pixel as loading would.
        enum class Direct { No, From24, From32 };
        Direct direct = Direct::No;
        if (bpp == 24)
            direct = Direct::From24;
        else if (bpp == 32 && !layout.format.bitFields)
            direct = Direct::From32;
        // Rows are read in the file's order, so that the reader only ever moves forward: bottom
        // row first unless the file is stored top down.
        std::uint64_t position = 0;  // bytes of the pixel block passed so far
        std::int64_t fileRowRead = -1;
        for (std::int32_t i = 0; i < destHeight; ++i) {
            const std::int32_t y = layout.topDown ? i : destHeight - 1 - i;
            const std::int32_t imageRow = source.top + std::int32_t(std::int64_t(y) * source.height / destHeight);
            const std::int64_t fileRow = layout.topDown ? imageRow : layout.rows - 1 - imageRow;
            if (fileRow != fileRowRead) {
                const std::uint64_t at = std::uint64_t(fileRow) * stride + firstByte;
                in.Skip(at - position);
                in.Read(row.Bits(), std::size_t(endByte - firstByte));
                position = at + (endByte - firstByte);
                fileRowRead = fileRow;
            }
            const std::uint8_t* bits = row.Bits();
            if (direct == Direct::From24) {
                // Blue, green, red bytes are the device pixel's three low bytes in that order.
                for (std::int32_t x = 0; x < destWidth; ++x) {
                    const std::uint8_t* p = bits + 3 * std::size_t(columns[std::size_t(x)] - firstPixel);
                    out[x] = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16;
                }
            } else if (direct == Direct::From32) {
                for (std::int32_t x = 0; x < destWidth; ++x) {
                    std::uint32_t pixel;
                    std::memcpy(&pixel, bits + 4 * std::size_t(columns[std::size_t(x)] - firstPixel), 4);
                    out[x] = pixel & 0x00FFFFFFu;
                }
            } else {
                for (std::int32_t x = 0; x < destWidth; ++x)
                    out[std::size_t(x)] = RgbToPixel32(row.PixelRgb(columns[std::size_t(x)] - firstPixel, 0));
            }
            sink(y, out.data());
        }
    });
}

} // namespace kartiva
