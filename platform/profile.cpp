#include "platform/profile.h"

#include "platform/format.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <pwd.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos)
        return {};
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

bool SameName(const std::string& a, const char* b) {
    return strcasecmp(a.c_str(), b) == 0;
}

// The settings file's lines. Only a regular file of at most kMaxProfileSize bytes is read
// (non-blocking open, so a FIFO or a device cannot hold the program); anything else reads as
// empty. writable is false when a file is there that must not be replaced: too large, not a
// regular file, or unreadable. A missing file is writable.
std::vector<std::string> ReadLines(const std::string& path, bool* writable = nullptr) {
    std::vector<std::string> lines;
    if (writable)
        *writable = false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        if (writable)
            *writable = errno == ENOENT;
        return lines;
    }
    std::string text;
    struct stat st {};
    // fstat looks at the descriptor already open, so the checks hold for the very file that is
    // read below, even if the path is replaced meanwhile.
    bool usable = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                  st.st_size <= static_cast<off_t>(kMaxProfileSize);
    if (usable) {
        // The file may grow after fstat: never read more than the bound and one byte.
        text.resize(kMaxProfileSize + 1);
        size_t got = 0;
        while (got < text.size()) {
            const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                // Zero is the normal end of the file. An error makes the file unusable, so that a
                // half-read text is neither parsed nor written back.
                usable = n == 0;
                break;
            }
            got += static_cast<size_t>(n);
        }
        // The extra byte tells a file that just fits from one that grew: got can pass the bound
        // only if there was more to read.
        usable = usable && got <= kMaxProfileSize;
        text.resize(usable ? got : 0);
    }
    ::close(fd);
    if (writable)
        *writable = usable;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        // Files with CR LF line ends are accepted; a later write gives them plain LF ends.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

// "[name]" gives name; anything else gives false.
bool SectionName(const std::string& line, std::string& name) {
    // Text behind the bracket is ignored, so "[ Main ] x" names the section "Main".
    std::string t = Trim(line);
    if (t.size() < 2 || t.front() != '[')
        return false;
    size_t close = t.find(']');
    if (close == std::string::npos)
        return false;
    name = Trim(t.substr(1, close - 1));
    return true;
}

bool KeyValue(const std::string& line, std::string& key, std::string& value) {
    // The first '=' divides the line, so "a=b=c" gives the key "a" and the value "b=c".
    size_t eq = line.find('=');
    if (eq == std::string::npos)
        return false;
    key = Trim(line.substr(0, eq));
    value = Trim(line.substr(eq + 1));
    return true;
}

} // namespace

namespace {

// The user's home: $HOME, else the password database's entry. A relative value names no
// home (it would put the settings in whatever folder the program was started from).
std::string HomeDirectory() {
    if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        return home;
    const passwd* entry = ::getpwuid(::getuid());
    if (entry != nullptr && entry->pw_dir != nullptr && entry->pw_dir[0] == '/')
        return entry->pw_dir;
    return {};
}

} // namespace

std::string ProfileDirectory() {
    if (const char* dir = std::getenv("QEVO_CONFIG_DIR"); dir && *dir)
        return dir;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/')
        return std::string(xdg) + "/qevo";
    const std::string home = HomeDirectory();
    return home.empty() ? std::string() : home + "/.config/qevo";
}

std::string ProfilePath(const std::string& fileName) {
    if (fileName.find('/') != std::string::npos)
        return fileName;
    const std::string dir = ProfileDirectory();
    return dir.empty() ? std::string() : dir + "/" + fileName;
}

size_t GetPrivateProfileString(const char* section, const char* key, const char* defaultValue,
                               char* buffer, size_t size, const std::string& fileName) {
    std::string found = defaultValue ? defaultValue : "";
    std::string current;
    bool inSection = false;
    for (const auto& line : ReadLines(ProfilePath(fileName))) {
        std::string name, k, v;
        // Headers are tested before keys, so a line such as "[a]=b" starts a section. If a section
        // appears twice, both parts are searched.
        if (SectionName(line, name)) {
            inSection = SameName(name, section);
            continue;
        }
        if (inSection && KeyValue(line, k, v) && SameName(k, key)) {
            // A key with nothing behind its '=' counts as found and gives an empty string, not the
            // default.
            found = v;
            break;
        }
    }
    CopyBounded(buffer, size, found.c_str());
    return size ? std::char_traits<char>::length(buffer) : 0;
}

bool WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const std::string& fileName) {
    const std::string path = ProfilePath(fileName);
    if (path.empty())
        return false; // no folder for the settings: nothing is written anywhere else
    bool writable = false;
    std::vector<std::string> lines = ReadLines(path, &writable);
    if (!writable) // never written over: it could not be read whole
        return false;
    const std::string entry = std::string(key) + "=" + (value ? value : "");

    bool inSection = false, sectionSeen = false, done = false;
    size_t insertAt = 0; // after the last key=value line of the section
    for (size_t i = 0; i < lines.size() && !done; ++i) {
        std::string name, k, v;
        if (SectionName(lines[i], name)) {
            if (inSection)
                break;
            inSection = SameName(name, section);
            if (inSection) {
                sectionSeen = true;
                insertAt = i + 1;
            }
            continue;
        }
        if (!inSection)
            continue;
        if (KeyValue(lines[i], k, v)) {
            if (SameName(k, key)) {
                lines[i] = entry;
                done = true;
            }
            insertAt = i + 1;
        } else if (!Trim(lines[i]).empty()) {
            insertAt = i + 1;
        }
    }
    if (!done) {
        if (sectionSeen) {
            lines.insert(lines.begin() + static_cast<long>(insertAt), entry);
        } else {
            lines.push_back("[" + std::string(section) + "]");
            lines.push_back(entry);
        }
    }

    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    std::string text;
    for (const auto& l : lines)
        text += l + '\n';
    if (text.size() > kMaxProfileSize)
        return false; // it would not read back
    // A new file beside it, never one found there (a planted FIFO or link), then renamed over.
    const std::string temp = path + ".new";
    ::unlink(temp.c_str());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    size_t sent = 0;
    while (sent < text.size()) {
        const ssize_t n = ::write(fd, text.data() + sent, text.size() - sent);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        sent += static_cast<size_t>(n);
    }
    const bool written = sent == text.size() && ::fsync(fd) == 0;
    if (::close(fd) != 0 || !written || ::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

} // namespace platform
