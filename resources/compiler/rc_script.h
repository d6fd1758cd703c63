#pragma once
// The editable resource script from which a module is built; the syntax is close to a
// Windows .rc file (see docs/resource-module.md):
//
//   STRINGTABLE BEGIN kStrModuleId 17, "QEVO LANGUAGE DLL ID" END
//   DIALOG 104, 0, 0, 190, 130
//   STYLE CAPTION | SYSMENU | MODALFRAME
//   CAPTION "Installer"
//   FONT 8, "MS Sans Serif"
//   BEGIN
//       DEFPUSHBUTTON "Continue", 1, 70, 106, 50, 14, TABSTOP
//       LISTBOX 1000, 10, 85, 109, 56, SORT | NOTIFY
//   END
//   BITMAP WELCOMEU "welcomeu.png"
//   ICON 2 "qevo.png"
#include "resources/compiler/module_writer.h"

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace rc {

// The names the script gives its strings, by id. A name is the string's id in the code; it
// never reaches the module.
using StringNames = std::map<uint16_t, std::string>;

// Parses `text`; picture files are read relative to `baseDir` and their paths added to
// `inputs`, the strings' names to `names` when given. False with "line N: reason" in `why` on
// the first error, a name given to two strings among them.
bool ParseScript(std::string_view text, const std::filesystem::path& baseDir, ModuleContent& out,
                 std::vector<std::filesystem::path>& inputs, std::string& why,
                 StringNames* names = nullptr);

} // namespace rc
