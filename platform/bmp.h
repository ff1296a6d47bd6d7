#pragma once

#include "platform/bitmap.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace kartiva {

class TaskQueue;

// Windows BMP files.
//
// Writing: the 14-byte file header, the 40-byte information header, three masks only with bit
// fields, a color table only at 8 bits per pixel or fewer, then the rows bottom row first, each
// padded to 4 bytes. An empty bitmap writes nothing at all (a 0-byte file).
//
// Reading: "BM" and a plane count of 1, else "Bitmap image is not valid"; the file header's
// size and offset fields are not used: the headers, masks, color table and rows follow one
// another without gaps; a file that ends early raises "Stream read error". A 0-byte file gives
// an empty bitmap. A loaded image keeps the file's format.

// The header bytes (file header, information header, masks, color table) for a bitmap of this
// size and format. The image must not be empty.
std::vector<std::uint8_t> BmpHeaders(std::int32_t width, std::int32_t height, const PixelFormat& format);

// Writes a BMP file of a given size and format into an open file, a band of rows at a time, so
// that the whole image never has to be held in memory. The headers are written when the writer
// is made; every row then goes to its own place in the file with a positional write. Since BMP
// stores the bottom row first, a band of rows is contiguous in the file with its bottom row
// first, the order in which a Bitmap keeps its rows too.
//
// Rows may be given in two ways:
// - WriteBand: any band of image rows, stored as in the file (each Stride() bytes, padding
//   included), written with one call;
// - NextRow / CommitRow: one row after another, top row first, each built in place in a block
//   of rows that is written with one call once full (Finish writes the last one). The block is
//   small enough to stay in the processor's cache between the painting and the write.
//   A row wider than a block has no place in one: NextRow returns nullptr, and the caller
//   writes such rows in pieces with WriteRowPart.
// Every write raises "Stream write error" when it fails.
class BmpStreamWriter {
public:
    // Writes the headers into `fd` at offset 0. The image must not be empty and must pass
    // Bitmap::CheckSize for the format.
    BmpStreamWriter(int fd, std::int32_t width, std::int32_t height, const PixelFormat& format);

    // Rows are written in blocks of at most this many bytes: small enough that a block of rows
    // built one after another stays in the processor's cache until it is written.
    static constexpr std::size_t kBlockBytes = std::size_t(256) << 10;

    std::int32_t Width() const { return m_width; }
    std::int32_t Height() const { return m_height; }
    // Bytes of one stored row, padding included.
    std::size_t Stride() const { return m_stride; }
    // Where image row y (0 = top) begins in the file.
    std::uint64_t RowOffset(std::int32_t y) const;

    // Image rows top to top + count - 1 (0 <= top, top + count <= Height()), given bottom row
    // first as the file stores them.
    void WriteBand(std::int32_t top, std::int32_t count, const std::uint8_t* rows);

    // `size` bytes of image row y, starting `first` bytes into the row.
    void WriteRowPart(std::int32_t y, std::uint64_t first, const void* data, std::size_t size);

    // Room for the next row in top-to-bottom order (Stride() bytes, to be filled completely,
    // padding included), or nullptr when rows are wider than a block.
    std::uint8_t* NextRow();
    // The row from NextRow() is complete; hands the block to be written when it is full. Full
    // blocks are written by a thread of their own while the next block is filled, so the copy
    // into the file costs the caller no time; a failed write is raised by the next CommitRow()
    // that hands over a block, or by Finish().
    void CommitRow();
    // Writes the rows committed since the last full block and waits until every block is written.
    void Finish();

    ~BmpStreamWriter();
    BmpStreamWriter(const BmpStreamWriter&) = delete;
    BmpStreamWriter& operator=(const BmpStreamWriter&) = delete;

private:
    void FlushBlock();
    std::uint8_t* Block();
    // Hands `size` bytes at `data` to the writer's thread, to be written at `offset`.
    void StartWrite(const std::uint8_t* data, std::size_t size, std::uint64_t offset);

    int m_fd;
    std::int32_t m_width;
    std::int32_t m_height;
    std::size_t m_stride;
    std::uint64_t m_dataOffset;
    std::size_t m_rowsPerBlock = 0;
    std::size_t m_inBlock = 0;
    std::int32_t m_nextRow = 0;
    std::size_t m_blockWords = 0;
    std::size_t m_slot = 0; // the block of m_blocks being filled
    std::size_t m_ringBlocks = 0; // blocks in m_blocks
    // A ring of blocks, whole words so that 32-bit pixels may be written in place: one is
    // filled while those before it are written.
    std::vector<std::uint32_t> m_blocks;
    // Writes blocks and bands while the caller goes on; last, so that it has finished with the
    // blocks before they go.
    std::unique_ptr<TaskQueue> m_writer;
};

// Writes the whole file into an open descriptor from offset 0; raises "Stream write error"
// when a write fails. An empty bitmap writes nothing.
void WriteBmp(const Bitmap& bitmap, int fd);

// Writes the bitmap as `path` through a SafeFileWriter, so that the file takes the name only
// when complete, replacing a file of that name. "Cannot create file %s" when the folder refuses
// the file, "Stream write error" when writing fails.
void SaveBmpFile(const Bitmap& bitmap, const std::string& path);

// Reads a BMP held in memory.
Bitmap ReadBmp(std::span<const std::uint8_t> bytes);

// Opens and reads `path`; "Cannot open file %s" when it cannot be opened.
Bitmap LoadBmpFile(const std::string& path);

// Reads a BMP file a band of rows at a time, any band in any order, so that the
// whole image never has to be held in memory. The headers are read and checked when the reader
// is made, with the messages of LoadBmpFile, including "Stream read error" when the file is too
// short for its rows. A 0-byte file is an empty image: Width() and Height() are 0.
class BmpBandReader {
public:
    explicit BmpBandReader(const std::string& path);
    ~BmpBandReader();
    BmpBandReader(const BmpBandReader&) = delete;
    BmpBandReader& operator=(const BmpBandReader&) = delete;

    std::int32_t Width() const;
    std::int32_t Height() const;
    // True when the file stores the top row first; else it stores the bottom row first.
    bool TopDown() const;
    const PixelFormat& Format() const;

    // Reads `count` rows as the file stores them (each RowBytes(Width(), bits per pixel) bytes,
    // padding included), starting with its stored row `first` (0 is the row the file stores
    // first), into `rows`. Several threads may read at once.
    void ReadRowsAt(std::uint8_t* rows, std::int32_t first, std::int32_t count) const;

private:
    struct Impl;
    std::string m_path;
    std::unique_ptr<Impl> m_impl;
};


// Parts of large images. An image view shows a few hundred rows and columns of an image that may
// hold tens of thousands of each: it reads the headers for the size, then only the rows and the
// stretch of each row that it shows. Both raise the errors of LoadBmpFile, a file too short for
// its rows included, so that a file that loads is one that samples, and the other way round.
struct BmpSize {
    std::int32_t width = 0;  // both 0 for a 0-byte file
    std::int32_t height = 0;
};
BmpSize ReadBmpSize(const std::string& path);

// A rectangle of an image's pixels; right and bottom are left + width and top + height, excluded.
struct BmpRect {
    std::int32_t left = 0, top = 0, width = 0, height = 0;
};

// The part `source` of the image in `path` at destWidth x destHeight pixels: destination pixel
// (x, y) takes source pixel (source.left + x * source.width / destWidth, source.top + y *
// source.height / destHeight), so whole rows and columns are dropped (or repeated) and nothing
// is averaged. Reads only the rows shown, and of each only the bytes from the first to the last
// column shown. Each destination row, as device pixels (0x00RRGGBB, destWidth of them), is
// handed to `sink` with its row number (0 at the top), in the file's row order, so that the
// caller places the rows where it keeps its picture without a second copy of it. A 0-byte file,
// or an empty destination or source, hands over nothing; a source reaching outside the image
// raises "Bitmap image is not valid".
using SampledRowSink = std::function<void(std::int32_t y, const std::uint32_t* pixels)>;
void ReadBmpSampledRows(const std::string& path, std::int32_t destWidth, std::int32_t destHeight, const BmpRect& source,
                        const SampledRowSink& sink);

} // namespace kartiva
