#include "platform/safe_file.h"

#include "platform/errors.h"
#include "support/outcome.h"
#include "support/syscall_fault.h"
#include "support/temp_dir.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/sysmacros.h>
#include <set>
#include <string>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace kartiva {
namespace {

namespace fs = std::filesystem;

using test::BecomeNobody;
using test::ErrorOf;
using test::InChild;
using test::LocatedErrorOf;
using test::Join;
using test::Names;
using test::StatusOfChild;

constexpr int kSkipExit = 77;

// Where the temporary file lives: without a name (the usual case on Linux), or as a hidden named
// file where the unnamed kind cannot be given a name. The second is brought about by hiding
// /proc, through which an unnamed file is named, in a private mount namespace of a child.
enum class Temporary { Unnamed, Named };

bool HideProc()
{
    return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           ::mount("tmpfs", "/proc", "tmpfs", 0, "size=4k") == 0;
}

const char* NameOf(Temporary t) { return t == Temporary::Unnamed ? "unnamed temporary" : "named temporary"; }

void Replace(const std::string& path, const std::string& bytes)
{
    SafeFileWriter writer(path, SafeFileWriter::Commit::Replace);
    writer.WriteAt(bytes.data(), bytes.size(), 0);
    writer.CommitReplace();
}

class SafeFileTest : public ::testing::Test {
protected:
    test::TempDir m_dir;

    std::string Read(const std::string& path) const { return test::TempDir::Read(path); }
    static unsigned ModeOf(const std::string& path)
    {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0xFFFF;
    }
};

TEST_F(SafeFileTest, NewFileFollowsUmaskAndReplacedFileKeepsItsBits)
{
    struct Case {
        int existing; // permission bits of the file that is replaced, or -1 for none
        mode_t umask;
        SafeFileWriter::Commit commit;
        unsigned expected;
    };
    const Case cases[] = {
        {-1, 022, SafeFileWriter::Commit::Replace, 0644},
        {-1, 077, SafeFileWriter::Commit::Replace, 0600},
        {-1, 002, SafeFileWriter::Commit::Replace, 0664},
        {-1, 077, SafeFileWriter::Commit::NoReplace, 0600},
        {-1, 027, SafeFileWriter::Commit::NoReplace, 0640},
        {0640, 022, SafeFileWriter::Commit::Replace, 0640},
        {0604, 077, SafeFileWriter::Commit::Replace, 0604},
        {0666, 022, SafeFileWriter::Commit::Replace, 0666},
    };
    bool skipped = false;
    for (const Temporary temporary : {Temporary::Unnamed, Temporary::Named}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << NameOf(temporary) << ", existing " << std::oct << c.existing
                                            << ", umask " << c.umask);
            const std::string path = m_dir.Path("image001.bmp");
            fs::remove(path);
            if (c.existing >= 0) {
                m_dir.Write("image001.bmp", "old");
                ASSERT_EQ(::chmod(path.c_str(), mode_t(c.existing)), 0);
            }
            const std::string got = InChild([&] {
                if (temporary == Temporary::Named && !HideProc())
                    return std::string("skipped");
                ::umask(c.umask);
                return ErrorOf([&] {
                    SafeFileWriter writer(path, c.commit);
                    writer.WriteAt("new", 3, 0);
                    if (c.commit == SafeFileWriter::Commit::Replace)
                        writer.CommitReplace();
                    else
                        writer.CommitNoReplace(path);
                });
            });
            if (got == "skipped") {
                skipped = true;
                break;
            }
            EXPECT_EQ(got, "(no error)");
            EXPECT_EQ(Read(path), "new");
            EXPECT_EQ(ModeOf(path), c.expected);
            EXPECT_EQ(Names(m_dir.Root()), std::set<std::string>{"image001.bmp"});
        }
    }
    if (skipped)
        GTEST_SKIP() << "the named temporary file cases need a private mount namespace to hide /proc";
}

TEST_F(SafeFileTest, FileThisUserMayNotWriteIsNotReplaced)
{
    // The folder lets the user create files; only the file itself is protected. Root ignores
    // permissions, so the writer runs in a child that has become an ordinary user.
    struct Case {
        const char* what;
        mode_t mode;
        bool ownedByUser;
    };
    const Case cases[] = {
        {"own file made read-only", 0444, true},
        {"another user's file", 0644, false},
    };
    const bool root = ::geteuid() == 0;
    for (const Case& c : cases) {
        if (!c.ownedByUser && !root)
            continue;
        SCOPED_TRACE(c.what);
        const std::string path = m_dir.Write("image001.bmp", "old picture");
        ASSERT_EQ(::chmod(m_dir.Root().c_str(), 0777), 0);
        ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
        if (root && c.ownedByUser) {
            ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
        }
        const std::string got = InChild([&] {
            if (!BecomeNobody())
                return std::string("cannot become nobody");
            return ErrorOf([&] { Replace(path, "new picture"); });
        });
        EXPECT_EQ(got, "Cannot create file " + path);
        EXPECT_EQ(Read(path), "old picture");
        EXPECT_EQ(ModeOf(path), unsigned(c.mode));
        EXPECT_EQ(Names(m_dir.Root()), std::set<std::string>{"image001.bmp"});
        fs::remove(path);
    }
}

TEST_F(SafeFileTest, SymbolicLinkIsWrittenThroughToItsTarget)
{
    struct Case {
        const char* what;
        std::function<void(const fs::path& images, const fs::path& store)> links; // makes images/img001.bmp
        const char* written; // file in `store` that receives the bytes
    };
    const Case cases[] = {
        {"relative link", [](const fs::path& images, const fs::path&) { fs::create_symlink("../store/real.bmp", images / "img001.bmp"); },
         "real.bmp"},
        {"absolute link", [](const fs::path& images, const fs::path& store) { fs::create_symlink(store / "real.bmp", images / "img001.bmp"); },
         "real.bmp"},
        {"chain of two links",
         [](const fs::path& images, const fs::path& store) {
             fs::create_symlink("real.bmp", store / "hop.bmp");
             fs::create_symlink("../store/hop.bmp", images / "img001.bmp");
         },
         "real.bmp"},
        {"link to a file not yet made",
         [](const fs::path& images, const fs::path&) { fs::create_symlink("../store/new.bmp", images / "img001.bmp"); },
         "new.bmp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path images = m_dir.Root() / "images";
        const fs::path store = m_dir.Root() / "store";
        fs::remove_all(images);
        fs::remove_all(store);
        fs::create_directory(images);
        fs::create_directory(store);
        m_dir.Write("store/real.bmp", "old");
        ASSERT_EQ(::chmod((store / "real.bmp").c_str(), 0640), 0);
        c.links(images, store);
        const std::set<std::string> storeBefore = [&] {
            auto names = Names(store);
            names.insert(c.written);
            return names;
        }();
        const std::string link = fs::read_symlink(images / "img001.bmp").string();

        Replace((images / "img001.bmp").string(), "new");

        EXPECT_TRUE(fs::is_symlink(images / "img001.bmp"));
        EXPECT_EQ(fs::read_symlink(images / "img001.bmp").string(), link);
        EXPECT_EQ(Read((store / c.written).string()), "new");
        if (std::string(c.written) == "real.bmp") {
            EXPECT_EQ(ModeOf((store / c.written).string()), 0640u);
        }
        EXPECT_EQ(Names(images), std::set<std::string>{"img001.bmp"});
        EXPECT_EQ(Names(store), storeBefore);
    }
}

TEST_F(SafeFileTest, LinkLoopCannotBeWrittenThrough)
{
    fs::create_symlink("b001.bmp", m_dir.Root() / "a001.bmp");
    fs::create_symlink("a001.bmp", m_dir.Root() / "b001.bmp");
    EXPECT_EQ(ErrorOf([&] { Replace(m_dir.Path("a001.bmp"), "x"); }), "Cannot create file " + m_dir.Path("a001.bmp"));
    EXPECT_EQ(Names(m_dir.Root()), (std::set<std::string>{"a001.bmp", "b001.bmp"}));
}

TEST_F(SafeFileTest, ProcessEndedWhileWritingLeavesNoFile)
{
    // The child writes part of a file and is then ended by the signal. What it saw in the
    // folder meanwhile goes to a report beside the folder, to show which kind of temporary
    // file it used.
    struct Case {
        Temporary temporary;
        int signal;
        SafeFileWriter::Commit commit;
    };
    const Case cases[] = {
        {Temporary::Unnamed, SIGKILL, SafeFileWriter::Commit::Replace},
        {Temporary::Unnamed, SIGTERM, SafeFileWriter::Commit::NoReplace},
        {Temporary::Named, SIGTERM, SafeFileWriter::Commit::Replace},
        {Temporary::Named, SIGINT, SafeFileWriter::Commit::NoReplace},
        {Temporary::Named, SIGHUP, SafeFileWriter::Commit::Replace},
    };
    bool skipped = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << NameOf(c.temporary) << ", signal " << c.signal);
        const fs::path folder = m_dir.Root() / "maps";
        fs::remove_all(folder);
        fs::create_directory(folder);
        m_dir.Write("maps/dem001.bmp", "old picture");
        const std::string report = m_dir.Path("report.txt");

        const int status = StatusOfChild([&] {
            if (c.temporary == Temporary::Named && !HideProc())
                ::_exit(kSkipExit);
            ::prctl(PR_SET_DUMPABLE, 0);
            SafeFileWriter writer((folder / (c.commit == SafeFileWriter::Commit::Replace ? "dem001.bmp" : "dem002.bmp")).string(), c.commit);
            const std::string block(1 << 20, 'x');
            writer.WriteAt(block.data(), block.size(), 0);
            std::ofstream(report) << Names(folder).size();
            ::raise(c.signal);
            ::_exit(0);
        });
        if (WIFEXITED(status) && WEXITSTATUS(status) == kSkipExit) {
            skipped = true;
            continue;
        }
        ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
        EXPECT_EQ(WTERMSIG(status), c.signal);
        EXPECT_EQ(Read(report), c.temporary == Temporary::Unnamed ? "1" : "2") << "files in the folder while writing";
        EXPECT_EQ(Join(Names(folder)), "dem001.bmp");
        EXPECT_EQ(Read((folder / "dem001.bmp").string()), "old picture");
    }
    if (skipped)
        GTEST_SKIP() << "the named temporary file cases need a private mount namespace to hide /proc";
}

TEST_F(SafeFileTest, UncommittedOrRefusedFileLeavesNothing)
{
    for (const Temporary temporary : {Temporary::Unnamed, Temporary::Named}) {
        SCOPED_TRACE(NameOf(temporary));
        const std::string got = InChild([&] {
            if (temporary == Temporary::Named && !HideProc())
                return std::string("skipped");
            std::string out;
            {
                SafeFileWriter writer(m_dir.Path("a001.bmp"), SafeFileWriter::Commit::Replace);
                writer.WriteAt("abc", 3, 0);
            }
            out += Join(Names(m_dir.Root())) + "|";
            m_dir.Write("b002.bmp", "taken");
            {
                SafeFileWriter writer(m_dir.Path("b002.bmp"), SafeFileWriter::Commit::NoReplace);
                writer.WriteAt("abc", 3, 0);
                out += writer.CommitNoReplace(m_dir.Path("b002.bmp")) ? "replaced|" : "refused|";
                out += writer.CommitNoReplace(m_dir.Path("b003.bmp")) ? "b003|" : "not b003|";
            }
            out += Join(Names(m_dir.Root()));
            return out;
        });
        if (got == "skipped")
            continue;
        EXPECT_EQ(got, "|refused|b003|b002.bmp,b003.bmp");
        EXPECT_EQ(Read(m_dir.Path("b002.bmp")), "taken");
        EXPECT_EQ(Read(m_dir.Path("b003.bmp")), "abc");
        fs::remove(m_dir.Path("b002.bmp"));
        fs::remove(m_dir.Path("b003.bmp"));
    }
}

// An image with its world file and its .aux.xml file, as CommitGroup gives them their names:
// `image` replaces img001.bmp (or, when `fresh`, takes img002.bmp without replacing), the world
// file is replaced and the .aux.xml file, which the new image does not have, goes.
std::string CommitImage(const test::TempDir& dir, bool fresh)
{
    const std::string image = dir.Path(fresh ? "img002.bmp" : "img001.bmp");
    SafeFileWriter bmp(image, fresh ? SafeFileWriter::Commit::NoReplace : SafeFileWriter::Commit::Replace);
    bmp.WriteAt("new image", 9, 0);
    SafeFileWriter bpw(image.substr(0, image.size() - 3) + "bpw", SafeFileWriter::Commit::Replace);
    bpw.WriteAt("new world", 9, 0);
    const Companion companions[] = {{bpw.Target(), &bpw}, {image + ".aux.xml", nullptr}};
    return CommitGroup(bmp, image, companions) ? "committed" : "name taken";
}

// What a folder holds, each name with its bytes (or its kind when it is no regular file).
std::string Contents(const fs::path& folder)
{
    std::string text;
    for (const std::string& name : Names(folder)) {
        const fs::path path = folder / name;
        text += name + "=";
        if (fs::is_symlink(path))
            text += "link to " + fs::read_symlink(path).string();
        else if (fs::is_fifo(path))
            text += "fifo";
        else if (fs::is_character_file(path))
            text += "char device";
        else if (fs::is_directory(path))
            text += "folder";
        else
            text += test::TempDir::Read(path.string());
        text += " ";
    }
    return text;
}

TEST_F(SafeFileTest, GroupTakesItsNamesTogetherAndLeavesNoOldFile)
{
    struct Case {
        bool fresh;
        const char* before; // what the .aux.xml name is beforehand: "file", "link", "fifo"
        const char* expected;
    };
    const Case cases[] = {
        {false, "file", "img001.bmp=new image img001.bpw=new world store=old aux "},
        // The link goes, not the file it leads to.
        {false, "link", "img001.bmp=new image img001.bpw=new world store=old aux "},
        // A FIFO describes no image: it stays as it is.
        {false, "fifo", "img001.bmp=new image img001.bmp.aux.xml=fifo img001.bpw=new world store=old aux "},
        {true, "file", "img001.bmp=old image img001.bmp.aux.xml=old aux img001.bpw=old world img002.bmp=new image "
                       "img002.bpw=new world store=old aux "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.fresh ? "fresh image, " : "image 1, ") << c.before);
        test::TempDir dir;
        dir.Write("img001.bmp", "old image");
        dir.Write("img001.bpw", "old world");
        dir.Write("store", "old aux");
        const std::string aux = dir.Path(c.fresh ? "img002.bmp.aux.xml" : "img001.bmp.aux.xml");
        if (c.fresh)
            dir.Write("img001.bmp.aux.xml", "old aux");
        if (std::string(c.before) == "file")
            dir.Write(fs::path(aux).filename().string(), "old aux");
        else if (std::string(c.before) == "link")
            fs::create_symlink("store", aux);
        else
            ASSERT_EQ(::mkfifo(aux.c_str(), 0644), 0);
        if (c.fresh)
            dir.Write("img002.bmp.aux.xml", "stale aux");

        EXPECT_EQ(CommitImage(dir, c.fresh), "committed");
        EXPECT_EQ(Contents(dir.Root()), c.expected);
    }
}

TEST_F(SafeFileTest, GroupRefusesANameThatLeadsToADeviceOrAFifo)
{
    // Run as root, a rename over the node that a link leads to would replace it with a regular
    // file: /dev/null itself, for a world file linked to it. The nodes here are the test's own.
    struct Case {
        const char* name; // the name that is refused
        const char* node; // what it is or leads to
        bool link;
    };
    const Case cases[] = {
        {"img001.bpw", "fifo", true},        {"img001.bpw", "char device", true},
        {"img001.bmp", "fifo", true},        {"img001.bmp", "char device", false},
        {"img001.bpw", "fifo", false},       {"img001.bpw", "folder", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << (c.link ? " links to a " : " is a ") << c.node);
        test::TempDir dir;
        dir.Write("img001.bmp", "old image");
        dir.Write("img001.bpw", "old world");
        const std::string node = c.link ? dir.Path("node") : dir.Path(c.name);
        fs::remove(node);
        if (std::string(c.node) == "fifo") {
            ASSERT_EQ(::mkfifo(node.c_str(), 0666), 0);
        } else if (std::string(c.node) == "folder") {
            fs::create_directory(node);
        } else if (::mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
            continue; // an ordinary user may not make a device
        }
        if (c.link) {
            fs::remove(dir.Path(c.name));
            fs::create_symlink("node", dir.Path(c.name));
        }
        const std::string before = Contents(dir.Root());
        EXPECT_EQ(LocatedErrorOf([&] { CommitImage(dir, false); }), dir.Path(c.name) + ": File access denied");
        EXPECT_EQ(Contents(dir.Root()), before);
    }
}

TEST_F(SafeFileTest, GroupPutsEveryNameBackWhenAStepFails)
{
    // The last step, taking the stale .aux.xml file away, is refused by the system: the new image
    // and world file, which had their names already, give them back.
    for (const bool fresh : {false, true}) {
        SCOPED_TRACE(fresh ? "fresh image" : "image 1");
        test::TempDir dir;
        dir.Write("img001.bmp", "old image");
        dir.Write("img001.bpw", "old world");
        dir.Write("img001.bmp.aux.xml", "old aux");
        dir.Write("img002.bpw", "stale world");
        dir.Write("img002.bmp.aux.xml", "stale aux");
        const std::string before = Contents(dir.Root());
        const std::string got = InChild([&] {
            if (!test::FaultAtRenameat2(RENAME_NOREPLACE, test::SyscallFault::AccessDenied))
                return std::string("skipped");
            return LocatedErrorOf([&] { CommitImage(dir, fresh); });
        });
        if (got == "skipped")
            GTEST_SKIP() << "no seccomp filter";
        EXPECT_EQ(got, dir.Path(fresh ? "img002.bmp.aux.xml" : "img001.bmp.aux.xml") + ": File access denied");
        EXPECT_EQ(Contents(dir.Root()), before);
    }
}

TEST_F(SafeFileTest, FilesOfAKilledWriterAreRemovedByTheNextWriterInTheFolder)
{
    // Killed between its two steps, the writer leaves the complete new image under a hidden name.
    // The next writer in the folder removes it, and leaves alone a hidden file that a living
    // process holds.
    for (const Temporary temporary : {Temporary::Unnamed, Temporary::Named}) {
        SCOPED_TRACE(NameOf(temporary));
        test::TempDir dir;
        dir.Write("img001.bmp", "old image");
        const std::string held = dir.Write(".kartiva-Held01", "in use");
        const int holder = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_EQ(::flock(holder, LOCK_SH), 0);

        const int status = StatusOfChild([&] {
            if ((temporary == Temporary::Named && !HideProc()) ||
                !test::FaultAtRenameat2(RENAME_EXCHANGE, test::SyscallFault::Killed))
                ::_exit(kSkipExit);
            ::prctl(PR_SET_DUMPABLE, 0);
            Replace(dir.Path("img001.bmp"), "new image");
        });
        if (WIFEXITED(status) && WEXITSTATUS(status) == kSkipExit) {
            ::close(holder);
            continue;
        }
        ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
        EXPECT_EQ(WTERMSIG(status), SIGSYS);
        EXPECT_EQ(Names(dir.Root()).size(), 3u) << Join(Names(dir.Root()));

        EXPECT_EQ(InChild([&] {
            SafeFileWriter next(dir.Path("img002.bmp"), SafeFileWriter::Commit::NoReplace);
            return std::string();
        }), "");
        EXPECT_EQ(Contents(dir.Root()), ".kartiva-Held01=in use img001.bmp=old image ");
        ::close(holder);
    }
}

// Room set aside for an image before it is written: the blocks are there, the file's size is
// still what was written, and a descriptor that cannot take a reservation (a pipe, a file open
// for reading) is left as it is, without an error.
TEST_F(SafeFileTest, SpaceReservedAheadKeepsTheSizeAndIsOnlyARequest)
{
    const std::string path = m_dir.Path("image.bmp");
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ReserveFileSpace(fd, 4 << 20);
    struct stat st {};
    ASSERT_EQ(::fstat(fd, &st), 0);
    EXPECT_EQ(st.st_size, 0);
    EXPECT_GE(std::int64_t(st.st_blocks) * 512, 4 << 20);
    WriteAllAt(fd, "BM", 2, 0);
    ASSERT_EQ(::fstat(fd, &st), 0);
    EXPECT_EQ(st.st_size, 2);
    ::close(fd);

    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    EXPECT_NO_THROW(ReserveFileSpace(pipe[1], 1 << 20));
    ::close(pipe[0]);
    ::close(pipe[1]);
    const int reading = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reading, 0);
    EXPECT_NO_THROW(ReserveFileSpace(reading, 8 << 20));
    ASSERT_EQ(::fstat(reading, &st), 0);
    EXPECT_EQ(st.st_size, 2);
    ::close(reading);
}

} // namespace
} // namespace kartiva
