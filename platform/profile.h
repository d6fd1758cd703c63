#pragma once
#include <cstddef>
#include <string>

namespace platform {

// The settings file is read whole for every key: a larger one reads as empty and is never
// written over, as is anything that is not a regular file.
constexpr size_t kMaxProfileSize = 1024 * 1024;

// The folder that stands for the Windows directory: $QEVO_CONFIG_DIR, else
// ${XDG_CONFIG_HOME:-$HOME/.config}/qevo. A relative XDG_CONFIG_HOME or HOME is ignored, and
// without HOME the home is the password database's; empty when the user has none at all.
std::string ProfileDirectory();

// A profile file name without a folder lives in ProfileDirectory(); a name with a '/' is
// used as it stands. Empty when there is no folder: such a file reads as empty and is never
// written.
std::string ProfilePath(const std::string& fileName);

// The old private-profile semantics on a plain INI file: sections and keys are looked up
// ignoring case, a missing file, section or key gives `defaultValue` (NULL reads as empty),
// and at most size-1 characters of a value are returned. Returns the length copied.
size_t GetPrivateProfileString(const char* section, const char* key, const char* defaultValue,
                               char* buffer, size_t size, const std::string& fileName);

// Writes key=value: an existing key is updated in place, a new key goes at the end of its
// section, a new section is appended at the end of the file; every other line is kept as it
// was. The folder is created when missing. Returns false when the file cannot be written, and
// when a file is there that reads as empty (see kMaxProfileSize).
bool WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const std::string& fileName);

} // namespace platform
