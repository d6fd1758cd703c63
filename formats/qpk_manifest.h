#pragma once
// The package tool's manifest: a small text file naming the title, the description and each
// item with its destination path, version and source file (docs/qpk-format.md).
#include "formats/qpk_writer.h"

#include <filesystem>
#include <string>

namespace qpk {

// Parses manifest text; source files are named relative to baseDir and read into the items.
// Raises BuildError with "line N: ..." for anything it cannot use.
BuildSpec ParseManifest(const std::string& text, const std::filesystem::path& baseDir);
BuildSpec LoadManifest(const std::filesystem::path& manifest);

} // namespace qpk
