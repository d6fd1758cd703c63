#include "platform/profile.h"

#include "platform/format.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <strings.h>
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

bool SameName(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

std::vector<std::string> ReadLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// "[name]" gives name; anything else gives false.
bool SectionName(const std::string& line, std::string& name) {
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
    size_t eq = line.find('=');
    if (eq == std::string::npos)
        return false;
    key = Trim(line.substr(0, eq));
    value = Trim(line.substr(eq + 1));
    return true;
}

} // namespace

std::string ProfileDirectory() {
    if (const char* dir = std::getenv("QEVO_CONFIG_DIR"); dir && *dir)
        return dir;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
        return std::string(xdg) + "/qevo";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.config/qevo";
}

std::string ProfilePath(const std::string& fileName) {
    if (fileName.find('/') != std::string::npos)
        return fileName;
    return ProfileDirectory() + "/" + fileName;
}

size_t GetPrivateProfileString(const char* section, const char* key, const char* defaultValue,
                               char* buffer, size_t size, const std::string& fileName) {
    std::string found = defaultValue ? defaultValue : "";
    std::string current;
    bool inSection = false;
    for (const auto& line : ReadLines(ProfilePath(fileName))) {
        std::string name, k, v;
        if (SectionName(line, name)) {
            inSection = SameName(name, section);
            continue;
        }
        if (inSection && KeyValue(line, k, v) && SameName(k, key)) {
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
    std::vector<std::string> lines = ReadLines(path);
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
    const std::string temp = path + ".new";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        for (const auto& l : lines)
            out << l << '\n';
        if (!out.flush())
            return false;
    }
    std::filesystem::rename(temp, path, ec);
    return !ec;
}

} // namespace platform
