#include "formats/qpk_manifest.h"

#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

namespace qpk {
namespace {

bool IsBlank(char c) {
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

std::string Unquote(const std::string& text) {
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        return text.substr(1, text.size() - 2);
    return text;
}

std::vector<uint8_t> ReadSource(const std::filesystem::path& file, const std::string& where) {
    // A folder, a FIFO or a device has no content to pack: it would fail, hang or never end.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec))
        throw BuildError(where + file.string() + " is not a regular file");
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw BuildError(where + "cannot read " + file.string());
    std::vector<uint8_t> bytes;
    try {
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::exception&) {
        throw BuildError(where + "cannot read " + file.string());
    }
    if (in.bad())
        throw BuildError(where + "cannot read " + file.string());
    return bytes;
}

} // namespace

BuildSpec ParseManifest(const std::string& text, const std::filesystem::path& baseDir) {
    BuildSpec spec;
    bool haveTitle = false, haveDescription = false;
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        const std::string where = "line " + std::to_string(number) + ": ";
        const std::string trimmed = Trim(line);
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
                item.content = ReadSource(source, where);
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

BuildSpec LoadManifest(const std::filesystem::path& manifest) {
    std::ifstream in(manifest, std::ios::binary);
    if (!in)
        throw BuildError("cannot read the manifest " + manifest.string());
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return ParseManifest(text, manifest.parent_path());
}

} // namespace qpk
