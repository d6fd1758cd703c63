/*
 * Turns a manifest's text into a BuildSpec and raises BuildError for input it cannot accept.
 * LoadManifest reads the manifest and passes its folder to ParseManifest, which goes line by line:
 * title and description lines fill the spec, dir and file lines add items in their written order.
 * A file line's source goes through ReadSource, which applies the folder rule and then either
 * reads the content or only notes the file for later reading. Errors found within a line carry its
 * number.
 */
#include "formats/qpk_manifest.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace qpk {
namespace {

bool IsBlank(char c) {
    // getline splits at LF alone, so the CR of a CRLF file counts as a blank and is trimmed away.
    return c == ' ' || c == '\t' || c == '\r';
}

std::string Trim(const std::string& text) {
    size_t b = 0, e = text.size();
    while (b < e && IsBlank(text[b]))
        ++b;
    while (e > b && IsBlank(text[e - 1]))
        --e;
    return text.substr(b, e - b);
}

// Words separated by blanks; a word in double quotes may hold blanks.
std::vector<std::string> Words(const std::string& text, const std::string& where) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < text.size()) {
        if (IsBlank(text[i])) {
            ++i;
            continue;
        }
        // A quote opens a quoted word only at a word's start; inside a plain word it is an
        // ordinary character. The text "My Game" 1.0 gives two words, My Game and 1.0, and an
        // empty pair of quotes gives an empty word.
        if (text[i] == '"') {
            const size_t close = text.find('"', i + 1);
            if (close == std::string::npos)
                throw BuildError(where + "a quote is not closed");
            words.push_back(text.substr(i + 1, close - i - 1));
            i = close + 1;
        } else {
            size_t end = i;
            while (end < text.size() && !IsBlank(text[end]))
                ++end;
            words.push_back(text.substr(i, end - i));
            i = end;
        }
    }
    return words;
}

// Takes off one outer pair only: inner quotes stay, and a lone quote, shorter than 2 characters,
// is left as it is.
std::string Unquote(const std::string& text) {
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        return text.substr(1, text.size() - 2);
    return text;
}

constexpr off_t kMaxSource = 0x7FFFFFFF;  // sizes in a package have 31 bits
constexpr off_t kMaxManifest = 16u << 20; // far beyond any title's item list

// A regular file opened without blocking on a FIFO or a device, and its size.
int OpenRegular(const std::filesystem::path& file, off_t limit, const std::string& what,
                off_t* size) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw BuildError("cannot read " + what + ": " + std::strerror(errno));
    // The checks use the open descriptor, so they describe the very file that is read afterwards.
    // The caller must close the descriptor it gets back.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const bool folder = S_ISDIR(st.st_mode);
        ::close(fd);
        throw BuildError(what + (folder ? " is a folder, not a file" : " is not a regular file"));
    }
    if (st.st_size > limit) {
        ::close(fd);
        throw BuildError(what + " is too large");
    }
    *size = st.st_size;
    return fd;
}

// The whole content of a regular file.
std::vector<uint8_t> ReadRegular(const std::filesystem::path& file, off_t limit,
                                 const std::string& what) {
    off_t size = 0;
    const int fd = OpenRegular(file, limit, what, &size);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    size_t got = 0;
    // One read may return less than asked, so it is repeated until the size found at opening is
    // reached. Bytes appended meanwhile are not read; a file that shrank makes read return 0 and
    // is refused.
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // errno is saved before close can change it.
            const int e = n < 0 ? errno : 0;
            ::close(fd);
            throw BuildError(
                "cannot read " + what +
                (e ? std::string(": ") + std::strerror(e) : std::string(": it grew shorter")));
        }
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    return bytes;
}

// The source file's content, or with rules.readWhileWriting nothing and *pLater the file.
std::vector<uint8_t> ReadSource(const std::filesystem::path& baseDir, const std::string& name,
                                const SourceRules& rules, const std::string& where,
                                SourceFile* pLater) {
    namespace fs = std::filesystem;
    const fs::path given(name);
    fs::path file = baseDir / given;
    if (!rules.anywhere) {
        const char* outside = nullptr;
        if (given.is_absolute())
            outside = "is not inside the manifest's folder (an absolute path)";
        // Any '..' part is refused, even in a name such as a/../b that would stay inside.
        for (const fs::path& part : given)
            if (part == "..")
                outside = "is not inside the manifest's folder (it climbs out with '..')";
        std::error_code ec;
        const fs::path base = fs::canonical(baseDir.empty() ? fs::path(".") : baseDir, ec);
        const fs::path real = ec ? fs::path() : fs::weakly_canonical(base / given, ec);
        if (!outside && !ec) {
            // Links are resolved in both paths by now. With base /p/game, /p/game/art/x gives
            // art/x, while /p/other/x gives ../other/x and is refused.
            const fs::path rel = real.lexically_relative(base);
            if (rel.empty() || *rel.begin() == "..")
                outside = "is not inside the manifest's folder (a link leads out)";
            file = real;
        }
        if (outside)
            throw BuildError(where + name + " " + outside +
                             "; --sources-anywhere allows sources elsewhere");
    }
    try {
        if (!rules.readWhileWriting)
            return ReadRegular(file, kMaxSource, name);
        // Opening the file here reports a missing, irregular or oversized source at once, while
        // its content is left for later.
        off_t size = 0;
        ::close(OpenRegular(file, kMaxSource, name, &size));
        *pLater = SourceFile{file, static_cast<uint64_t>(size), where + "cannot read " + name};
        return {};
    } catch (const BuildError& e) {
        // ReadRegular and OpenRegular know no line number, so it is put in front here.
        throw BuildError(where + e.what());
    }
}

} // namespace

BuildSpec ParseManifest(const std::string& text, const std::filesystem::path& baseDir,
                        const SourceRules& rules) {
    BuildSpec spec;
    bool haveTitle = false, haveDescription = false;
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        const std::string where = "line " + std::to_string(number) + ": ";
        const std::string trimmed = Trim(line);
        // Skipped lines still count in the line number. A '#' starts a comment only as the first
        // character that is not blank; further on it is part of the text.
        if (trimmed.empty() || trimmed[0] == '#')
            continue;
        size_t split = 0;
        while (split < trimmed.size() && !IsBlank(trimmed[split]))
            ++split;
        const std::string keyword = trimmed.substr(0, split);
        const std::string rest = Trim(trimmed.substr(split));
        if (keyword == "title" || keyword == "description") {
            bool& seen = keyword == "title" ? haveTitle : haveDescription;
            if (seen)
                throw BuildError(where + "a second " + keyword);
            seen = true;
            (keyword == "title" ? spec.title : spec.description) = Unquote(rest);
        } else if (keyword == "dir" || keyword == "file") {
            const std::vector<std::string> words = Words(rest, where);
            const bool isDir = keyword == "dir";
            if (words.size() != (isDir ? 2u : 3u))
                throw BuildError(
                    where + (isDir ? "dir needs PATH VERSION" : "file needs PATH VERSION SOURCE"));
            BuildItem item;
            item.path = words[0];
            item.version = words[1];
            item.isDir = isDir;
            if (!isDir) {
                const std::filesystem::path source = baseDir / words[2];
                item.sourceName = source.filename().string();
                SourceFile later;
                item.content = ReadSource(baseDir, words[2], rules, where, &later);
                if (!later.file.empty()) {
                    // sources runs parallel to items, and this item is not pushed yet, hence the +
                    // 1: a deferred file after two items resizes to 3 and fills slot 2. Slots of
                    // earlier items that were not deferred stay default, and items after the last
                    // deferred file have no slot.
                    spec.sources.resize(spec.items.size() + 1);
                    spec.sources.back() = std::move(later);
                }
            }
            spec.items.push_back(std::move(item));
        } else {
            throw BuildError(where + "unknown keyword '" + keyword + "'");
        }
    }
    if (!haveTitle)
        throw BuildError("the manifest has no title line");
    if (spec.items.empty())
        throw BuildError("the manifest names no dir or file");
    return spec;
}

BuildSpec LoadManifest(const std::filesystem::path& manifest, const SourceRules& rules) {
    const std::vector<uint8_t> bytes = ReadRegular(manifest, kMaxManifest, "the manifest");
    // For a bare file name parent_path is empty, which ReadSource takes as the current folder.
    return ParseManifest(std::string(bytes.begin(), bytes.end()), manifest.parent_path(), rules);
}

} // namespace qpk
