#pragma once
// The package tool's manifest: a small text file naming the title, the description and each
// item with its destination path, version and source file (docs/qpk-format.md).
#include "formats/qpk_writer.h"

#include <filesystem>
#include <string>

namespace qpk {

// Where source files may be. By default only inside the manifest's folder: no absolute path,
// no "..", no symbolic link leading out, so a manifest from elsewhere cannot pack the
// builder's own files. anywhere lifts that (the user says so on the command line).
struct SourceRules {
    bool anywhere = false;
    // The sources are checked and measured, and left to be read while the package is written
    // (BuildSpec::sources), so that a large title never sits in memory whole.
    bool readWhileWriting = false;
};

// Parses manifest text; source files are named relative to baseDir and read into the items.
// Sources and the manifest must be regular files (a folder, a device or a FIFO is refused,
// never read). Raises BuildError with "line N: ..." for anything it cannot use.
BuildSpec ParseManifest(const std::string& text, const std::filesystem::path& baseDir,
                        const SourceRules& rules = {});
BuildSpec LoadManifest(const std::filesystem::path& manifest, const SourceRules& rules = {});

} // namespace qpk
