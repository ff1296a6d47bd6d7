#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kartiva::test {

// The std::filesystem path of a path as Kartiva holds it, and back: UTF-8 on Windows (where a
// narrow path would be read in the ANSI code page), the bytes as they are elsewhere.
inline std::filesystem::path FsPath(const std::string& path)
{
#ifdef _WIN32
    return std::filesystem::path(std::u8string(path.begin(), path.end()));
#else
    return path;
#endif
}
inline std::string PathText(const std::filesystem::path& path)
{
#ifdef _WIN32
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
#else
    return path.string();
#endif
}

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir()
    {
        // A new folder of a random name; create_directory fails for one that exists already.
        static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
        std::random_device random;
        for (int attempt = 0; attempt < 100 && m_path.empty(); ++attempt) {
            std::string name = "kartiva-test-";
            for (int i = 0; i < 8; ++i)
                name += kLetters[random() % (sizeof kLetters - 1)];
            const std::filesystem::path path = std::filesystem::temp_directory_path() / name;
            if (std::filesystem::create_directory(path))
                m_path = path;
        }
        if (m_path.empty())
            throw std::runtime_error("no temporary folder could be made");
    }
    ~TempDir()
    {
        std::error_code ec;
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(m_path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string Path(std::string_view name) const { return PathText(m_path / FsPath(std::string(name))); }
    const std::filesystem::path& Root() const { return m_path; }

    std::string Write(std::string_view name, std::string_view bytes) const
    {
        const std::string path = Path(name);
        std::ofstream(FsPath(path), std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        return path;
    }

    std::string WriteInt16(std::string_view name, const std::vector<std::int16_t>& values) const
    {
        std::string bytes;
        for (std::int16_t v : values) {
            bytes.push_back(char(std::uint16_t(v) & 0xFF));
            bytes.push_back(char(std::uint16_t(v) >> 8));
        }
        return Write(name, bytes);
    }

    static std::string Read(const std::string& path)
    {
        std::ifstream in(FsPath(path), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    std::filesystem::path m_path;
};

// The names of the entries of a folder, sorted, so a test can say what a command left there.
inline std::set<std::string> Names(const std::filesystem::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(PathText(entry.path().filename()));
    return names;
}

// The names joined by commas; `whenEmpty` for none.
inline std::string Join(const std::set<std::string>& names, const std::string& whenEmpty = "")
{
    std::string text;
    for (const std::string& n : names)
        text += (text.empty() ? "" : ",") + n;
    return text.empty() ? whenEmpty : text;
}

} // namespace kartiva::test
