#pragma once
// Writes package files: what the package tool builds and what tests read back. The installer
// itself never writes packages.
#include <cstdint>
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

struct BuildSpec {
    std::string title;
    std::string description;
    std::vector<BuildItem> items;
    uint32_t chunkSize = 16384;
};

class BuildError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The bytes of the package file; raises BuildError when something would not read back as
// given (a text too long or empty, a separator in a title-list field, too many items, sizes
// beyond 31 bits, chunk lengths that do not add up to the content).
std::vector<uint8_t> BuildPackage(const BuildSpec& spec);

} // namespace qpk
