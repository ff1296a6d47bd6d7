// Faults of the disk and of files that change between the steps of a command: whatever happens,
// the command reports the right message, the working state is what the failure leaves, and no
// image that was on disk is lost or half-written.
//
// Each fault runs in a child process, so that a file size limit or a mounted file system stays
// there; the child reports what it found as text for the test to compare.

#include "overlay/overlay.h"
#include "raster/rdc_reader.h"
#include "raster/renderer.h"
#include "raster/world_file.h"

#include "platform/bmp.h"
#include "platform/errors.h"
#include "support/outcome.h"
#include "support/temp_dir.h"

#include <algorithm>
#include <cstdio>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <set>
#include <span>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace kartiva {
namespace {

namespace fs = std::filesystem;

using test::BecomeNobody;
using test::ErrorOf;
using test::Join;
using test::Names;
using test::InChild;
using test::StatusOfChild;
using test::TempDir;
using test::WriteFile;

constexpr const char* kSkipped = "skipped: ";

// A 200 x 200 raster dem.rdc / dem.rst in `folder`, already read and rendered once, so that
// image 001 is on disk and the state is what the window holds after opening it.
struct Raster {
    std::string folder;
    WorkingState state;
    std::string rdc;

    explicit Raster(std::string where) : folder(std::move(where))
    {
        fs::create_directories(folder);
        rdc = folder + "/dem.rdc";
        WriteFile(rdc, "file format : IDRISI Raster A.1\nfile title  : \ndata type   : integer\n"
                             "file type   : binary\ncolumns     : 200\nrows        : 200\nref. system : plane\n"
                             "ref. units  : m\nunit dist.  : 1\nmin. X      : 0\nmax. X      : 200\n"
                             "min. Y      : 0\nmax. Y      : 200\npos'n error : unknown\nresolution  : 1\n"
                             "min. value  : 0\nmax. value  : 255\n");
        std::string data;
        for (int k = 0; k < 200 * 200; ++k) {
            data.push_back(char(k % 256));
            data.push_back(0);
        }
        WriteFile(folder + "/dem.rst", data);
        ReadRdcFile(state, rdc);
        RenderRstFile(state, rdc, 0x000000, 0xFFFFFF);
    }

    std::string Image(unsigned n) const { return ImageFileName(state, n); }
};

enum class Command { Render, Overlay };

enum class Fault {
    FileSizeLimit, // writes beyond a size fail with EFBIG, as on a disk that cannot hold the file
    FullDisk,      // a small file system with a few kilobytes left: ENOSPC part-way
    ReadOnlyDisk,  // the folder's file system refuses new files, to the superuser too
    FolderHoldsName, // a folder has the name of the image to be written
    FolderHoldsWorldFileName, // a folder has the name of the world file to be written beside it
};

// Mounts a fresh tmpfs on `at`, visible to this process only.
bool MountPrivateTmpfs(const std::string& at, std::string& why)
{
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        why = "no mount namespace";
        return false;
    }
    fs::create_directory(at);
    if (::mount("tmpfs", at.c_str(), "tmpfs", 0, "size=1m") != 0) {
        why = "tmpfs cannot be mounted";
        return false;
    }
    return true;
}

// Fills the file system of `folder` until only about `keep` bytes are free.
void FillDisk(const std::string& folder, std::size_t keep)
{
    const std::string filler = folder + "/filler";
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const std::vector<char> block(4096, 'x');
    off_t size = 0;
    while (::write(fd, block.data(), block.size()) == ssize_t(block.size()))
        size += off_t(block.size());
    if (::ftruncate(fd, std::max<off_t>(0, size - off_t(keep))) != 0)
        std::perror("ftruncate");
    ::close(fd);
}

struct FaultCase {
    Command command;
    Fault fault;
    const char* error; // %s stands for the folder of the raster
    unsigned imageNo;
};

std::string Describe(const FaultCase& c)
{
    static const char* const kFaults[] = {"file size limit", "full disk", "read-only disk", "folder holds the name",
                                          "folder holds the world file's name"};
    return std::string(c.command == Command::Render ? "render" : "overlay") + " with " + kFaults[int(c.fault)];
}

// Names each case in the test's output.
void PrintTo(const FaultCase& c, std::ostream* out) { *out << Describe(c); }

// What the child reports: the message, the image number afterwards, whether image 001 is still
// byte for byte what it was, and the names that appeared in or vanished from the folder.
std::string RunFault(const std::string& root, const FaultCase& c)
{
    std::string folder = root;
    if (c.fault == Fault::FullDisk || c.fault == Fault::ReadOnlyDisk) {
        std::string why;
        if (!MountPrivateTmpfs(root + "/disk", why))
            return kSkipped + why;
        folder = root + "/disk/maps";
    }
    fs::create_directories(folder);
    Raster raster(folder);
    const std::string points = folder + "/points.txt";
    WriteFile(points, "X\tY\t\n10\t20\t\n30\t40\t\n");

    if (c.fault == Fault::FolderHoldsName) {
        const unsigned taken = c.command == Command::Render ? 1 : 2;
        fs::remove(raster.Image(taken));
        fs::create_directory(raster.Image(taken));
    }
    if (c.fault == Fault::FolderHoldsWorldFileName) {
        const std::string world = WorldFileName(raster.state, c.command == Command::Render ? 1 : 2);
        fs::remove(world);
        fs::create_directory(world);
    }
    const std::string image1 = fs::is_regular_file(raster.Image(1)) ? TempDir::Read(raster.Image(1)) : "";
    const std::set<std::string> before = Names(folder);

    if (c.fault == Fault::FileSizeLimit) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit {8192, 8192};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    } else if (c.fault == Fault::FullDisk) {
        FillDisk(root + "/disk", 8192);
    } else if (c.fault == Fault::ReadOnlyDisk) {
        if (::mount(nullptr, (root + "/disk").c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
            return std::string(kSkipped) + "cannot remount read-only";
    }

    raster.state.imageNo = c.command == Command::Render ? 7 : 1;
    const std::string error = test::LocatedErrorOf([&] {
        if (c.command == Command::Render)
            RenderRstFile(raster.state, raster.rdc, 0x0000FF, 0x00FF00);
        else
            OverlayPoints(raster.state, points, "Cuadrado", 5, 0x0000FF);
    });

    const std::set<std::string> after = Names(folder);
    std::set<std::string> added, lost;
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::inserter(added, added.end()));
    std::set_difference(before.begin(), before.end(), after.begin(), after.end(), std::inserter(lost, lost.end()));
    std::string image1State = "folder";
    if (fs::is_regular_file(raster.Image(1)))
        image1State = TempDir::Read(raster.Image(1)) == image1 ? "whole" : "changed";

    std::string error0 = error;
    if (const auto at = error0.find(folder); at != std::string::npos)
        error0.replace(at, folder.size(), "%s");
    return error0 + " | imageNo " + std::to_string(raster.state.imageNo) + " | image 001 " + image1State +
           " | new " + Join(added, "none") + " | lost " + Join(lost, "none");
}

const FaultCase kSaveFaults[] = {
    {Command::Render, Fault::FileSizeLimit, "%s/dem001.bmp: Stream write error", 1},
    {Command::Render, Fault::FullDisk, "%s/dem001.bmp: Stream write error", 1},
    {Command::Render, Fault::ReadOnlyDisk, "Cannot create file %s/dem001.bmp", 1},
    {Command::Render, Fault::FolderHoldsName, "Cannot create file %s/dem001.bmp", 1},
    {Command::Overlay, Fault::FileSizeLimit, "%s/dem002.bmp: Stream write error", 2},
    {Command::Overlay, Fault::FullDisk, "%s/dem002.bmp: Stream write error", 2},
    {Command::Overlay, Fault::ReadOnlyDisk, "Cannot create file %s/dem002.bmp", 2},
    // The image is complete but its world file cannot take its name: neither is written, and
    // image 001 keeps its own world file.
    {Command::Render, Fault::FolderHoldsWorldFileName, "Cannot create file %s/dem001.bpw", 1},
    {Command::Overlay, Fault::FolderHoldsWorldFileName, "Cannot create file %s/dem002.bpw", 2},
    // A folder named like the next image does not stop the overlay: the image goes under the
    // number after it (tests/overlay), so only the read-only disk refuses the overlay's file.
};

// One test per case, so that a case the machine cannot set up (no mount namespace for an
// ordinary user) shows as skipped while the others pass or fail on their own.
class SaveFaults : public testing::TestWithParam<FaultCase> {};

TEST_P(SaveFaults, FailedSaveLeavesEarlierImagesWholeAndNoPartialFile)
{
    const FaultCase& c = GetParam();
    TempDir dir;
    const std::string got = InChild([&] { return RunFault(dir.Root().string(), c); });
    if (got.rfind(kSkipped, 0) == 0)
        GTEST_SKIP() << Describe(c) << ": " << got;
    const std::string image1 = c.fault == Fault::FolderHoldsName && c.command == Command::Render ? "folder" : "whole";
    EXPECT_EQ(got, std::string(c.error) + " | imageNo " + std::to_string(c.imageNo) + " | image 001 " + image1 +
                       " | new none | lost none")
        << Describe(c);
}

INSTANTIATE_TEST_SUITE_P(Each, SaveFaults, testing::ValuesIn(kSaveFaults),
                         [](const testing::TestParamInfo<FaultCase>& info) {
                             std::string name;
                             bool upper = true;
                             for (const char ch : Describe(info.param)) {
                                 if (std::isalnum(static_cast<unsigned char>(ch)))
                                     name += upper ? char(std::toupper(static_cast<unsigned char>(ch))) : ch;
                                 upper = !std::isalnum(static_cast<unsigned char>(ch));
                             }
                             return name;
                         });

TEST(Faults, DataFileThatChangesAfterTheDocumentationIsRead)
{
    struct Case {
        const char* change;
        std::function<void(const std::string&)> apply;
        const char* error;
    };
    const Case cases[] = {
        {"one byte short", [](const std::string& rst) { fs::resize_file(rst, 200 * 200 * 2 - 1); },
         "Read beyond end of file"},
        {"cut to nothing", [](const std::string& rst) { fs::resize_file(rst, 0); }, "Read beyond end of file"},
        {"removed", [](const std::string& rst) { fs::remove(rst); }, "File not found"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        Raster raster(dir.Root().string());
        const std::string image1 = TempDir::Read(raster.Image(1));
        const std::set<std::string> before = Names(raster.folder);

        ReadRdcFile(raster.state, raster.rdc);
        raster.state.imageNo = 7;
        c.apply(DataFileName(raster.rdc));
        EXPECT_EQ(test::LocatedErrorOf([&] { RenderRstFile(raster.state, raster.rdc, 0x0000FF, 0x00FF00); }),
                  DataFileName(raster.rdc) + ": " + c.error)
            << c.change;

        EXPECT_EQ(raster.state.imageNo, 7) << c.change;
        EXPECT_EQ(TempDir::Read(raster.Image(1)), image1) << c.change;
        std::set<std::string> after = Names(raster.folder);
        after.insert("dem.rst");
        EXPECT_EQ(after, before) << c.change;
    }
}

TEST(Faults, CurrentImageThatChangesBeforeAnOverlay)
{
    // The points file does not exist: a failure must come from the image, before the points
    // file is opened.
    struct Case {
        const char* change;
        std::function<void(const std::string&)> apply;
        const char* error; // %s stands for the image's path
    };
    const Case cases[] = {
        {"removed", [](const std::string& image) { fs::remove(image); }, "Cannot open file %s"},
        {"replaced by a folder", [](const std::string& image) { fs::remove(image); fs::create_directory(image); },
         "Cannot open file %s"},
        {"cut inside the pixels", [](const std::string& image) { fs::resize_file(image, 54 + 1000); },
         "Stream read error"},
        {"cut inside the header", [](const std::string& image) { fs::resize_file(image, 30); }, "Stream read error"},
        {"overwritten with text", [](const std::string& image) { WriteFile(image, "not a picture at all\n"); },
         "Bitmap image is not valid"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        Raster raster(dir.Root().string());
        const std::string image = raster.Image(1);
        c.apply(image);
        const std::set<std::string> before = Names(raster.folder);

        std::string expected = c.error;
        if (const auto at = expected.find("%s"); at != std::string::npos)
            expected.replace(at, 2, image);
        EXPECT_EQ(ErrorOf([&] { OverlayPoints(raster.state, dir.Path("missing.txt"), "Puntos", 1, clRed); }), expected)
            << c.change;
        EXPECT_EQ(raster.state.imageNo, 1) << c.change;
        EXPECT_EQ(Names(raster.folder), before) << c.change;
    }
}

TEST(Faults, EmptiedCurrentImageIsCarriedOverEmpty)
{
    // A 0-byte image loads as an empty bitmap; the overlay draws nothing on it and writes it
    // unchanged, as a 0-byte file, under the next number.
    TempDir dir;
    Raster raster(dir.Root().string());
    fs::resize_file(raster.Image(1), 0);
    const std::string points = dir.Write("points.txt", "X\tY\t\n10\t20\t\n");
    EXPECT_EQ(OverlayPoints(raster.state, points, "Cuadrado", 4, clRed), raster.Image(2));
    EXPECT_EQ(raster.state.imageNo, 2);
    EXPECT_EQ(fs::file_size(raster.Image(2)), 0u);
}

TEST(Faults, ReadOnlyImage001OrWorldFileIsNotReplacedByAnOrdinaryUser)
{
    // The folder lets the user write; image 001 and its world file are the user's own, one of
    // them made read-only. Root ignores permissions, so the command runs in a child that has
    // become an ordinary user. Neither file changes: the image does not go without its world file.
    for (const bool worldFile : {false, true}) {
        SCOPED_TRACE(worldFile ? "read-only world file" : "read-only image");
        TempDir dir;
        Raster raster(dir.Path("maps"));
        const std::string readOnly = worldFile ? WorldFileName(raster.state, 1) : raster.Image(1);
        const std::string image1 = TempDir::Read(raster.Image(1));
        const std::string world1 = TempDir::Read(WorldFileName(raster.state, 1));
        ASSERT_EQ(::chmod(dir.Root().c_str(), 0755), 0);
        ASSERT_EQ(::chmod(raster.folder.c_str(), 0777), 0);
        if (::geteuid() == 0) {
            ASSERT_EQ(::chown(raster.Image(1).c_str(), 65534, 65534), 0);
            ASSERT_EQ(::chown(WorldFileName(raster.state, 1).c_str(), 65534, 65534), 0);
        }
        ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
        const std::set<std::string> before = Names(raster.folder);

        const std::string got = InChild([&] {
            if (!BecomeNobody())
                return std::string("cannot become nobody");
            WorkingState state;
            ReadRdcFile(state, raster.rdc);
            state.imageNo = 7;
            const std::string error = ErrorOf([&] { RenderRstFile(state, raster.rdc, 0x0000FF, 0x00FF00); });
            return error + " | imageNo " + std::to_string(state.imageNo);
        });
        EXPECT_EQ(got, "Cannot create file " + readOnly + " | imageNo 1");
        EXPECT_EQ(TempDir::Read(raster.Image(1)), image1);
        EXPECT_EQ(TempDir::Read(WorldFileName(raster.state, 1)), world1);
        struct stat st {};
        ASSERT_EQ(::stat(readOnly.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0444u);
        EXPECT_EQ(Names(raster.folder), before);
    }
}

TEST(Faults, SymbolicLinkAsImage001IsWrittenThrough)
{
    TempDir dir;
    Raster raster(dir.Path("maps"));
    fs::create_directory(dir.Path("store"));
    fs::rename(raster.Image(1), dir.Path("store/kept.bmp"));
    fs::create_symlink("../store/kept.bmp", raster.Image(1));

    RenderRstFile(raster.state, raster.rdc, 0x0000FF, 0x00FF00);
    EXPECT_TRUE(fs::is_symlink(raster.Image(1)));
    EXPECT_EQ(Join(Names(dir.Path("store"))), "kept.bmp");
    const std::string rendered = TempDir::Read(dir.Path("store/kept.bmp"));
    EXPECT_EQ(LoadBmpFile(dir.Path("store/kept.bmp")).Width(), 200);
    // The next overlay draws on what the link leads to and writes a file of its own.
    const std::string points = dir.Write("points.txt", "X\tY\t\n10\t20\t\n");
    EXPECT_EQ(OverlayPoints(raster.state, points, "Puntos", 1, clRed), raster.Image(2));
    EXPECT_FALSE(fs::is_symlink(raster.Image(2)));
    EXPECT_EQ(TempDir::Read(dir.Path("store/kept.bmp")), rendered);
}

// A preview that ends the process with a signal when the renderer reaches a row: the image file
// is then half-written.
class SignalAtRow : public PreviewTarget {
public:
    SignalAtRow(int signal, std::int32_t row) : m_signal(signal), m_row(row) {}
    Frame PreviewFrame() const override { return {0, 0, 1000, 1000}; }
    void PaintRow(std::int32_t, std::int32_t y, std::span<const std::uint32_t>) override
    {
        if (y == m_row)
            ::raise(m_signal);
    }

private:
    int m_signal;
    std::int32_t m_row;
};

bool HideProc()
{
    return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           ::mount("tmpfs", "/proc", "tmpfs", 0, "size=4k") == 0;
}

TEST(Faults, CommandKilledWhileWritingLeavesNoFile)
{
    struct Case {
        const char* what;
        Command command;
        int signal;
        bool hideProc; // without /proc the image is written to a named temporary file
    };
    const Case cases[] = {
        {"render killed", Command::Render, SIGKILL, false},
        {"render terminated", Command::Render, SIGTERM, false},
        {"render terminated, named temporary", Command::Render, SIGTERM, true},
        {"render interrupted, named temporary", Command::Render, SIGINT, true},
        // The file size limit ends the overlay with SIGXFSZ in the middle of its write.
        {"overlay beyond the file size limit", Command::Overlay, SIGXFSZ, false},
    };
    std::string skipped;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        Raster raster(dir.Path("maps"));
        const std::string points = dir.Write("points.txt", "X\tY\t\n10\t20\t\n");
        const std::string image1 = TempDir::Read(raster.Image(1));
        const std::set<std::string> before = Names(raster.folder);

        const int status = StatusOfChild([&] {
            if (c.hideProc && !HideProc())
                ::_exit(77);
            // No core file from the signals that would leave one.
            ::prctl(PR_SET_DUMPABLE, 0);
            if (c.command == Command::Render) {
                SignalAtRow preview(c.signal, 100);
                RenderRstFile(raster.state, raster.rdc, 0x0000FF, 0x00FF00, &preview);
            } else {
                const rlimit limit {8192, 8192};
                ::setrlimit(RLIMIT_FSIZE, &limit);
                OverlayPoints(raster.state, points, "Puntos", 1, clRed);
            }
        });
        if (WIFEXITED(status) && WEXITSTATUS(status) == 77) {
            skipped += std::string(skipped.empty() ? "" : ", ") + c.what;
            continue;
        }
        ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
        EXPECT_EQ(WTERMSIG(status), c.signal);
        EXPECT_EQ(Names(raster.folder), before);
        EXPECT_EQ(TempDir::Read(raster.Image(1)), image1);
    }
    if (!skipped.empty())
        GTEST_SKIP() << "no private mount namespace to hide /proc for: " << skipped;
}

} // namespace
} // namespace kartiva
