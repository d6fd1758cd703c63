#pragma once
// Writes package files: what the package tool builds and what tests read back. The installer
// itself never writes packages.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace qpk {

struct BuildItem {
    std::string path;       // destination path on the device
    std::string version;    // decimal text, at most 5 characters
    bool isDir = false;     // a directory entry carries no data
    std::string sourceName; // recorded for files; only whether it is empty matters
    std::vector<uint8_t> content;
    // Chunk lengths to store the content in; empty: chunks of the package's chunk size.
    std::vector<uint32_t> chunkLengths;
};

// In place of an item's content: the file read while the package is written, of the size it
// had when the manifest named it (label names it in messages).
struct SourceFile {
    std::filesystem::path file;
    uint64_t size = 0;
    std::string label;
};

struct BuildSpec {
    std::string title;
    std::string description;
    std::vector<BuildItem> items;
    uint32_t chunkSize = 16384;
    // By item index, for items whose content stays in their source file (fewer entries, or
    // an empty file name: the item's content).
    std::vector<SourceFile> sources;
};

class BuildError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The bytes of the package file; raises BuildError when something would not read back as
// given (a text too long or empty, a separator in a title-list field, too many items, sizes
// beyond 31 bits, chunk lengths that do not add up to the content).
std::vector<uint8_t> BuildPackage(const BuildSpec& spec);

// The same bytes handed to sink in pieces of at most 1 MiB, everything checked before the
// first piece: memory stays bounded whatever the package's size. A source file that comes up
// short while it is read raises BuildError.
using PackageSink = std::function<void(const uint8_t* data, size_t size)>;
void WritePackage(const BuildSpec& spec, const PackageSink& sink);

} // namespace qpk
