#pragma once
// Lays out a language module file from its content (the inverse of res::ResourceModule).
#include "platform/dialog_template.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace rc {

struct ModuleContent {
    std::map<uint16_t, std::string> strings;
    std::map<uint16_t, res::DialogTemplate> dialogs;      // each template's id equals its key
    std::map<std::string, std::vector<uint8_t>> pictures; // PNG bytes by name
};

// False (with the reason) when some item breaks a bound of the file format.
bool WriteModule(const ModuleContent& content, std::vector<uint8_t>& out, std::string& why);

} // namespace rc
