#pragma once
// A package made from a folder tree: the folder stands for the destination drive, every folder
// in it becomes a dir item and every file a file item, under the names they have in the tree.
// What is made is a manifest (docs/qpk-format.md), which `qpk init` writes for editing and
// `qpk build FOLDER` reads at once, so both give the same package.
#include "formats/qpk_writer.h"

#include <filesystem>
#include <string>
#include <vector>

namespace qpk {

struct TreeOptions {
    std::string title; // empty: the folder's name, cut to 32 characters
    std::string version = "1";
    std::string description;
};

// What the user gave on the command line cannot stand in a manifest (a title too long, a
// version with a blank, ...): the option is named.
class TreeOptionError : public BuildError {
  public:
    using BuildError::BuildError;
};

// Names in the tree that cannot go into a package, each with the file it is about (at most
// kShownFaults of them; the rest are counted in the last line). what() is the first.
class TreeError : public BuildError {
  public:
    explicit TreeError(std::vector<std::string> faults);
    const std::vector<std::string>& Faults() const { return m_faults; }

    static constexpr size_t kShownFaults = 20;

  private:
    std::vector<std::string> m_faults;
};

struct TreeManifest {
    std::filesystem::path baseDir;  // the folder's parent: the manifest's sources start here
    std::filesystem::path manifest; // where `qpk init` writes it: FOLDER.man beside the folder
    std::string text;
};

// Walks folder (as the user named it; messages name files the same way) without following a
// link. Refused, each naming its file: a name the handheld cannot hold or the cable cannot
// carry, two names the handheld takes as one (it ignores letter case), a symbolic link, a
// device, FIFO or socket, a file larger than a package can hold, a path too long for the
// destination, an empty tree, more items than a package holds. Raises TreeError for those,
// TreeOptionError for options, BuildError when folder is no folder.
TreeManifest ManifestForTree(const std::filesystem::path& folder, const TreeOptions& options);

} // namespace qpk
