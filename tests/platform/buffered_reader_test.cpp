#include "platform/buffered_reader.h"

#include "platform/errors.h"

#include "support/outcome.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace kartiva {
namespace {

using test::ErrorOf;
using test::TempDir;

// Bytes that differ at every position of a short period, so a byte read from the wrong place
// shows.
std::string Numbered(std::size_t count)
{
    std::string bytes;
    for (std::size_t i = 0; i < count; ++i)
        bytes += static_cast<char>(i * 7 % 251);
    return bytes;
}

// Reads of every size, smaller and larger than the buffer, mixed with skips, hand over the file's
// bytes in order and keep count of what is left.
TEST(BufferedReader, ReadsAndSkipsGiveTheFileInOrder)
{
    TempDir dir;
    const std::string bytes = Numbered(1000);
    BufferedReader file(dir.Write("n.bin", bytes), 16, ReadErrors::Io);
    EXPECT_EQ(file.Remaining(), 1000u);

    std::string got;
    std::size_t at = 0;
    for (std::size_t step : {1, 3, 16, 40, 5, 100, 15, 17}) {
        std::vector<char> chunk(step);
        ASSERT_EQ(file.Read(chunk.data(), step), step);
        got.append(chunk.begin(), chunk.end());
        at += step;
        ASSERT_TRUE(file.Skip(step)); // from the buffer or past it
        at += step;
        got += bytes.substr(at - step, step);
        EXPECT_EQ(file.Remaining(), 1000u - at);
    }
    EXPECT_EQ(got, bytes.substr(0, at));

    std::vector<char> rest(2000);
    EXPECT_EQ(file.Read(rest.data(), rest.size()), 1000u - at);
    EXPECT_EQ(std::string(rest.data(), 1000u - at), bytes.substr(at));
    EXPECT_EQ(file.Remaining(), 0u);
    EXPECT_EQ(file.Read(rest.data(), 1), 0u);
    EXPECT_FALSE(file.Skip(1));
}

// Fill keeps the bytes not yet taken in front of the new ones, so a record or a line split by
// the end of the buffer comes out whole.
TEST(BufferedReader, FillKeepsUnreadBytes)
{
    TempDir dir;
    const std::string bytes = Numbered(40);
    BufferedReader file(dir.Write("n.bin", bytes), 16, ReadErrors::Io);
    ASSERT_TRUE(file.Fill());
    ASSERT_EQ(file.Buffered(), 16u);
    file.Consume(10);
    ASSERT_TRUE(file.Fill());
    ASSERT_EQ(file.Buffered(), 16u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.Data()), 16), bytes.substr(10, 16));
    file.Consume(15);
    ASSERT_TRUE(file.Fill());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.Data()), file.Buffered()), bytes.substr(25));
    file.Consume(file.Buffered());
    EXPECT_FALSE(file.Fill());
    EXPECT_EQ(file.Buffered(), 0u);
}

TEST(BufferedReader, FailuresToOpenInEachFamilyOfMessages)
{
    TempDir dir;
    const std::string missing = dir.Path("missing.bin");
    const std::string inMissingFolder = dir.Path("no/such.bin");
    struct Case {
        std::string path;
        const char* io;
    };
    const Case cases[] = {
        {missing, "File not found"},
        {inMissingFolder, "Invalid filename"},
        {dir.Root().string(), "File access denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ErrorOf([&] { BufferedReader(c.path, 16, ReadErrors::Io); }), c.io);
        EXPECT_EQ(ErrorOf([&] { BufferedReader(c.path, 16, ReadErrors::Graphics); }), "Cannot open file " + c.path);
    }
}

// Only regular files are read: a FIFO (whose open would wait for a writer), a device that never
// ends and a socket are refused at once as "File access denied", naming the file, in both
// families of messages.
TEST(BufferedReader, AnythingButARegularFileIsRefusedWithoutWaiting)
{
    TempDir dir;
    const std::string fifo = dir.Path("points.txt");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string socketPath = dir.Path("image.bmp");
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

    for (const std::string& path : {fifo, std::string("/dev/zero"), socketPath}) {
        for (ReadErrors family : {ReadErrors::Io, ReadErrors::Graphics}) {
            EXPECT_EQ(test::LocatedErrorOf([&] { BufferedReader reader(path, 4096, family); }),
                      path + ": File access denied");
        }
    }
    ::close(sock);
}

// A file cut short while it is read is not taken as complete: the read that meets the early end
// fails with "Read beyond end of file" (or "Stream read error" for a picture) and the path.
TEST(BufferedReader, AFileThatShrinksWhileReadFails)
{
    const struct {
        ReadErrors family;
        const char* message;
    } kCases[] = {{ReadErrors::Io, "Read beyond end of file"}, {ReadErrors::Graphics, "Stream read error"}};
    for (const auto& c : kCases) {
        TempDir dir;
        const std::string path = dir.Write("data.rst", Numbered(200000));
        BufferedReader reader(path, 4096, c.family);
        std::vector<char> block(50000);
        ASSERT_EQ(reader.Read(block.data(), block.size()), block.size());
        ASSERT_EQ(::truncate(path.c_str(), 100000), 0);
        EXPECT_EQ(test::LocatedErrorOf([&] {
                      while (reader.Read(block.data(), block.size()) == block.size()) {
                      }
                  }),
                  path + ": " + c.message);
    }
}

} // namespace
} // namespace kartiva
