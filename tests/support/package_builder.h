#pragma once
// Packages for the tests, built by the package writer: shorthands for items and specs, content
// of a known pattern, the package's bytes or its file on the host. For the packages the writer
// refuses, BuildHostilePackage puts paths back into a written package, and PutU32 and GetU32
// patch its fields.
#include "formats/qpk_writer.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace test_support {

// size bytes counting from seed by step: content that differs with its offset and its seed.
inline std::vector<uint8_t> PatternBytes(size_t size, uint8_t seed = 3, uint8_t step = 7) {
    std::vector<uint8_t> out(size);
    for (size_t i = 0; i < size; ++i)
        out[i] = static_cast<uint8_t>(i * step + seed);
    return out;
}

inline qpk::BuildItem FileItem(std::string path, std::string version, std::vector<uint8_t> content,
                               std::string sourceName = "src.dat") {
    qpk::BuildItem item;
    item.path = std::move(path);
    item.version = std::move(version);
    item.sourceName = std::move(sourceName);
    item.content = std::move(content);
    return item;
}
inline qpk::BuildItem DirItem(std::string path, std::string version = "1") {
    qpk::BuildItem item;
    item.path = std::move(path);
    item.version = std::move(version);
    item.isDir = true;
    return item;
}

inline qpk::BuildSpec PackageSpec(std::string title, std::vector<qpk::BuildItem> items,
                                  std::string description = "") {
    qpk::BuildSpec spec;
    spec.title = std::move(title);
    spec.description = std::move(description);
    spec.items = std::move(items);
    return spec;
}

inline void WriteHostBytes(const std::filesystem::path& file, const std::vector<uint8_t>& bytes) {
    if (file.has_parent_path())
        std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// Writes the package to file; its bytes.
inline std::vector<uint8_t> WritePackage(const std::filesystem::path& file,
                                         const qpk::BuildSpec& spec) {
    std::vector<uint8_t> bytes = qpk::BuildPackage(spec);
    WriteHostBytes(file, bytes);
    return bytes;
}

// A package with item paths the writer refuses (they leave the destination): it is built with
// harmless stand-ins of the same length, then the real paths are put in its bytes.
inline std::vector<uint8_t> BuildHostilePackage(qpk::BuildSpec spec) {
    std::vector<std::pair<std::string, std::string>> swaps;
    for (size_t i = 0; i < spec.items.size(); ++i) {
        std::string& path = spec.items[i].path;
        std::string stand = "Q" + std::to_string(i) + "Q";
        if (stand.size() > path.size())
            throw std::logic_error("hostile path too short for its stand-in: " + path);
        stand.resize(path.size(), 'Q');
        swaps.emplace_back(stand + '\0', path + '\0');
        path = stand;
    }
    std::vector<uint8_t> bytes = qpk::BuildPackage(spec);
    for (const auto& [from, to] : swaps) {
        auto at = std::search(bytes.begin(), bytes.end(), from.begin(), from.end());
        if (at == bytes.end())
            throw std::logic_error("stand-in not found: " + from);
        std::copy(to.begin(), to.end(), at);
    }
    return bytes;
}

// The package's little-endian 32-bit fields, for damage the writer would not make.
inline void PutU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}
inline uint32_t GetU32(const std::vector<uint8_t>& bytes, size_t at) {
    return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) |
           (static_cast<uint32_t>(bytes[at + 3]) << 24);
}

} // namespace test_support
