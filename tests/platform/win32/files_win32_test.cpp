#include "platform/buffered_reader.h"
#include "platform/errors.h"
#include "platform/file_exists.h"
#include "platform/safe_file.h"
#include "platform/shared_library.h"
#include "support/outcome.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <windows.h>

namespace kartiva {
namespace {

namespace fs = std::filesystem;

using test::ErrorOf;

// Kartiva's paths are UTF-8; the test makes and inspects files through std::filesystem's UTF-16
// paths, so that nothing passes through the ANSI code page.
fs::path Wide(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }
std::string Utf8(const fs::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

class FilesWin32Test : public ::testing::Test {
protected:
    // A folder with a name outside any ANSI code page's reach, beside one in Latin-1's.
    void SetUp() override
    {
        m_folder = Utf8(m_dir.Root()) + "\\Monta\xC3\xB1" "a \xCE\xB1\xCE\xB2";
        fs::create_directory(Wide(m_folder));
    }

    std::string Path(const std::string& name) const { return m_folder + "\\" + name; }

    void Write(const std::string& path, const std::string& bytes) const
    {
        SafeFileWriter writer(path, SafeFileWriter::Commit::Replace);
        writer.WriteAt(bytes.data(), bytes.size(), 0);
        writer.CommitReplace();
    }

    std::string Read(const std::string& path) const
    {
        BufferedReader reader(path, 4, ReadErrors::Io);
        std::string bytes(std::size_t(reader.Remaining()), '\0');
        EXPECT_EQ(reader.Read(bytes.data(), bytes.size()), bytes.size());
        return bytes;
    }

    std::set<std::string> Names() const
    {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(Wide(m_folder)))
            names.insert(Utf8(entry.path().filename()));
        return names;
    }

    HANDLE Open(const std::string& path, DWORD access) const
    {
        return ::CreateFileW(Wide(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    }

    test::TempDir m_dir;
    std::string m_folder;
};

TEST_F(FilesWin32Test, UnicodeNamesAreWrittenReadAndFound)
{
    const std::string path = Path("valle \xE2\x82\xAC.bmp");
    EXPECT_FALSE(FileExists(path));
    Write(path, "first");
    EXPECT_TRUE(FileExists(path));
    EXPECT_EQ(Read(path), "first");
    EXPECT_EQ(Names(), (std::set<std::string> {"valle \xE2\x82\xAC.bmp"}));
    // Text that is not UTF-8 names no file.
    EXPECT_EQ(ErrorOf([&] { Read(m_folder + "\\valle \xE9.bmp"); }), "Invalid filename");
}

TEST_F(FilesWin32Test, OpenFailuresGiveTheirMessages)
{
    Write(Path("a.rst"), "x");
    const struct {
        std::string path;
        const char* io;
    } kCases[] = {
        {Path("missing.rst"), "File not found"},
        {Path("no folder\\a.rst"), "Invalid filename"},
        {m_folder, "File access denied"},
        {"", "File not found"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ErrorOf([&] { BufferedReader(c.path, 16, ReadErrors::Io); }), c.io);
        if (!c.path.empty()) {
            EXPECT_EQ(ErrorOf([&] { BufferedReader(c.path, 16, ReadErrors::Graphics); }), "Cannot open file " + c.path);
        }
    }
}

TEST_F(FilesWin32Test, ReadFileMayBeReadButNotWrittenByOthers)
{
    const std::string path = Path("a.rst");
    Write(path, "data");
    {
        const BufferedReader reader(path, 16, ReadErrors::Io);
        const HANDLE reading = Open(path, GENERIC_READ);
        EXPECT_NE(reading, INVALID_HANDLE_VALUE);
        ::CloseHandle(reading);
        EXPECT_EQ(Open(path, GENERIC_WRITE), INVALID_HANDLE_VALUE);
        EXPECT_EQ(::GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    }
    // A file that another program is writing cannot be read meanwhile.
    const HANDLE writing = ::CreateFileW(Wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(writing, INVALID_HANDLE_VALUE);
    EXPECT_EQ(ErrorOf([&] { Read(path); }), "File access denied");
    ::CloseHandle(writing);
    EXPECT_EQ(Read(path), "data");
}

TEST_F(FilesWin32Test, ReadsAtAnOffsetLeaveTheReadingInOrderWhereItWas)
{
    const std::string path = Path("a.txt");
    Write(path, "0123456789");
    BufferedReader reader(path, 4, ReadErrors::Io);
    char part[3] = {};
    std::string sequential;
    char c;
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(reader.ReadAt(part, 3, 6), 3u);
        EXPECT_EQ(std::string(part, 3), "678");
        ASSERT_EQ(reader.Read(&c, 1), 1u);
        sequential += c;
    }
    EXPECT_EQ(sequential, "0123456789");
    EXPECT_EQ(reader.Read(&c, 1), 0u);
}

TEST_F(FilesWin32Test, NoReplaceCommitNeverReplacesAndLeavesNothingBehind)
{
    Write(Path("img002.bmp"), "old");
    SafeFileWriter writer(Path("img001.bmp"), SafeFileWriter::Commit::NoReplace);
    writer.WriteAt("new", 3, 0);
    EXPECT_FALSE(writer.CommitNoReplace(Path("img002.bmp")));
    EXPECT_EQ(Read(Path("img002.bmp")), "old");
    EXPECT_TRUE(writer.CommitNoReplace(Path("img003.bmp")));
    EXPECT_EQ(Read(Path("img003.bmp")), "new");
    EXPECT_EQ(Names(), (std::set<std::string> {"img002.bmp", "img003.bmp"}));
}

TEST_F(FilesWin32Test, ReplaceCommitReplacesAWritableFileOnly)
{
    const std::string path = Path("img001.bmp");
    Write(path, "first");
    Write(path, "second");
    EXPECT_EQ(Read(path), "second");

    ASSERT_TRUE(::SetFileAttributesW(Wide(path).c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(ErrorOf([&] { Write(path, "third"); }), "Cannot create file " + path);
    EXPECT_EQ(Read(path), "second");
    ::SetFileAttributesW(Wide(path).c_str(), FILE_ATTRIBUTE_NORMAL);

    // A folder of the name is not replaced either.
    fs::create_directory(Wide(Path("img002.bmp")));
    EXPECT_EQ(ErrorOf([&] { Write(Path("img002.bmp"), "x"); }), "Cannot create file " + Path("img002.bmp"));
    EXPECT_EQ(Names(), (std::set<std::string> {"img001.bmp", "img002.bmp"}));
}

// Writes `bytes` to a new writer for `target`, left uncommitted.
std::unique_ptr<SafeFileWriter> Written(const std::string& target, const std::string& bytes,
                                        SafeFileWriter::Commit commit = SafeFileWriter::Commit::Replace)
{
    auto writer = std::make_unique<SafeFileWriter>(target, commit);
    writer->WriteAt(bytes.data(), bytes.size(), 0);
    return writer;
}

TEST_F(FilesWin32Test, GroupTakesItsNamesTogetherOrPutsEverythingBack)
{
    // Image 1 replaced with its world file, the coordinate system file of the old image removed;
    // a failing step puts back every step before it and names its file.
    enum class Fault { None, WorldFileHeld, AuxFileHeld };
    for (const Fault fault : {Fault::None, Fault::WorldFileHeld, Fault::AuxFileHeld}) {
        SCOPED_TRACE(int(fault));
        const std::string image = Path("img001.bmp"), world = Path("img001.bpw"), aux = Path("img001.bmp.aux.xml");
        Write(image, "old image");
        Write(world, "old world");
        Write(aux, "old aux");
        // Another program that holds a file open without letting it be deleted keeps its name.
        const std::string held = fault == Fault::WorldFileHeld ? world : aux;
        const HANDLE holder = fault == Fault::None ? INVALID_HANDLE_VALUE
                                                   : ::CreateFileW(Wide(held).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                                                   nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (fault != Fault::None) {
            ASSERT_NE(holder, INVALID_HANDLE_VALUE);
        }
        auto first = Written(image, "new image");
        auto worldFile = Written(world, "new world");
        const Companion companions[] = {{world, worldFile.get()}, {aux, nullptr}};
        const std::string error = test::LocatedErrorOf([&] { CommitGroup(*first, image, companions); });
        if (holder != INVALID_HANDLE_VALUE)
            ::CloseHandle(holder);
        first.reset();
        worldFile.reset();
        if (fault == Fault::None) {
            EXPECT_EQ(error, "(no error)");
            EXPECT_EQ(Read(image), "new image");
            EXPECT_EQ(Read(world), "new world");
            EXPECT_EQ(Names(), (std::set<std::string> {"img001.bmp", "img001.bpw"}));
        } else {
            EXPECT_EQ(error, fault == Fault::WorldFileHeld ? "Cannot create file " + world : aux + ": File access denied");
            EXPECT_EQ(Read(image), "old image");
            EXPECT_EQ(Read(world), "old world");
            EXPECT_EQ(Read(aux), "old aux");
            EXPECT_EQ(Names(), (std::set<std::string> {"img001.bmp", "img001.bmp.aux.xml", "img001.bpw"}));
        }
        for (const std::string& name : Names())
            fs::remove(Wide(Path(name)));
    }
}

TEST_F(FilesWin32Test, ANewNumberInAGroupNeverReplacesAnImage)
{
    Write(Path("img002.bmp"), "other");
    auto first = Written(Path("img001.bmp"), "new", SafeFileWriter::Commit::NoReplace);
    auto world = Written(Path("img002.bpw"), "world");
    const Companion companions[] = {{Path("img002.bpw"), world.get()}};
    EXPECT_FALSE(CommitGroup(*first, Path("img002.bmp"), companions));
    EXPECT_EQ(Read(Path("img002.bmp")), "other");
    EXPECT_TRUE(CommitGroup(*first, Path("img003.bmp"), {}));
    first.reset();
    world.reset();
    EXPECT_EQ(Read(Path("img003.bmp")), "new");
    EXPECT_EQ(Names(), (std::set<std::string> {"img002.bmp", "img003.bmp"}));
}

TEST_F(FilesWin32Test, LinksAndDevicesAreNotReplaced)
{
    Write(Path("target.bmp"), "target");
    // Windows without developer mode refuses to make a link, and Wine 8 answers that it made
    // one and makes none; the device is always there.
    std::vector<std::string> refused = {"NUL"};
    if (::CreateSymbolicLinkW(Wide(Path("link.bmp")).c_str(), Wide(Path("target.bmp")).c_str(),
                              SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) &&
        ::GetFileAttributesW(Wide(Path("link.bmp")).c_str()) != INVALID_FILE_ATTRIBUTES)
        refused.push_back(Path("link.bmp"));
    for (const std::string& path : refused) {
        SCOPED_TRACE(path);
        EXPECT_EQ(test::LocatedErrorOf([&] { Write(path, "x"); }), path + ": File access denied");
    }
    EXPECT_EQ(Read(Path("target.bmp")), "target");
}

TEST_F(FilesWin32Test, TheNextWriterRemovesHiddenFilesThatNobodyHolds)
{
    // One left by a killed process (or a machine that went down), and one that a writer holds.
    const std::string left = Path(".kartiva-Left01"), held = Path(".kartiva-Held01");
    std::filesystem::create_directories(Wide(m_folder));
    for (const std::string& path : {left, held}) {
        const HANDLE h = ::CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        ::CloseHandle(h);
    }
    const HANDLE holder = ::CreateFileW(Wide(held).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    Write(Path("img001.bmp"), "image");
    EXPECT_EQ(Names(), (std::set<std::string> {".kartiva-Held01", "img001.bmp"}));
    ::CloseHandle(holder);
}

// The half of the next test that runs in a child process: it starts an image in the folder that
// KARTIVA_KILL_FOLDER names and waits to be killed.
TEST(FilesWin32Child, WritesAndWaitsToBeKilled)
{
    wchar_t folder[MAX_PATH] = {};
    if (::GetEnvironmentVariableW(L"KARTIVA_KILL_FOLDER", folder, MAX_PATH) == 0)
        GTEST_SKIP() << "run by UncommittedFileIsGoneWhenTheProcessIsKilled";
    SafeFileWriter writer(Utf8(folder) + "\\img001.bmp", SafeFileWriter::Commit::Replace);
    writer.WriteAt("partial", 7, 0);
    ::Sleep(60000);
}

TEST_F(FilesWin32Test, UncommittedFileIsGoneWhenTheProcessIsKilled)
{
    // The system closes a killed process's handles and does nothing else for it.
    wchar_t program[MAX_PATH] = {};
    ASSERT_GT(::GetModuleFileNameW(nullptr, program, MAX_PATH), 0u);
    std::wstring command = L"\"" + std::wstring(program) + L"\" --gtest_filter=FilesWin32Child.*";
    ASSERT_TRUE(::SetEnvironmentVariableW(L"KARTIVA_KILL_FOLDER", Wide(m_folder).c_str()));
    STARTUPINFOW startup {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child {};
    ASSERT_TRUE(::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &child));
    ::SetEnvironmentVariableW(L"KARTIVA_KILL_FOLDER", nullptr);
    // The temporary file shows in the folder while the child writes. The child is killed once
    // it has written, that is once its writer is made: a kill between the file's making and its
    // mark for deletion leaves the file to the next writer in the folder (see
    // TheNextWriterRemovesHiddenFilesThatNobodyHolds).
    bool seen = false;
    for (int i = 0; i < 600 && !seen; ++i) {
        for (const auto& entry : fs::directory_iterator(Wide(m_folder)))
            seen = seen || entry.file_size() == 7;
        if (!seen)
            ::Sleep(50);
    }
    EXPECT_TRUE(seen);
    ::TerminateProcess(child.hProcess, 9);
    ::WaitForSingleObject(child.hProcess, INFINITE);
    ::CloseHandle(child.hThread);
    ::CloseHandle(child.hProcess);
    // The system may finish closing the child's files a moment after the process has ended.
    for (int i = 0; i < 100 && !Names().empty(); ++i)
        ::Sleep(20);
    EXPECT_EQ(Names(), std::set<std::string> {});
}

TEST_F(FilesWin32Test, CannotCreateInAFolderThatIsMissing)
{
    const std::string path = Path("no folder\\img001.bmp");
    EXPECT_EQ(ErrorOf([&] { SafeFileWriter(path, SafeFileWriter::Commit::Replace); }), "Cannot create file " + path);
    EXPECT_EQ(ErrorOf([&] { SafeFileWriter(path, SafeFileWriter::Commit::NoReplace); }), "Cannot create file " + path);
}

TEST(SharedLibraryWin32, DllsLoadByTheirNamesOrNothingIsGiven)
{
    // Where Windows looks for a program's DLLs: the system folder holds kernel32.dll.
    const auto kernel = SharedLibrary::FirstLoaded({"kartiva-example.dll", "kernel32.dll"}, "Windows");
    ASSERT_TRUE(kernel);
    EXPECT_GT(kernel->Get<ULONGLONG(WINAPI*)()>("GetTickCount64")(), 0u);
    EXPECT_FALSE(SharedLibrary::FirstLoaded({"kartiva-example.dll"}, "Windows"));
    EXPECT_EQ(ErrorOf([] { SharedLibrary("kartiva-example.dll", "kartiva-example"); }),
              "No se puede cargar la biblioteca kartiva-example.dll (la instala el paquete kartiva-example)");
    EXPECT_EQ(ErrorOf([] { SharedLibrary("kernel32.dll", "Windows").Get<void (*)()>("KartivaNoSuchFunction"); }),
              "La biblioteca kernel32.dll no tiene la función KartivaNoSuchFunction (la instala el paquete Windows)");
}

} // namespace
} // namespace kartiva
