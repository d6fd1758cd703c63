#pragma once
// The header of string ids: one name for each string number, over every script that shares
// the number space (the language module's and the program's own).
#include "resources/compiler/module_writer.h"
#include "resources/compiler/rc_script.h"

#include <cstdint>
#include <map>
#include <string>

namespace rc {

class StringIds {
  public:
    // Takes the named strings of `script`. False with the reason when one of its strings has
    // no name, or when a name or a number it uses has another number or name in a script
    // taken before.
    bool Add(const std::string& script, const ModuleContent& content, const StringNames& names,
             std::string& why);

    // The C++ header: `constexpr uint16_t NAME = id;` for each string in rising id order, the
    // text of the first script that holds it as comment.
    std::string Header() const;

  private:
    struct Entry {
        std::string name;
        std::string text;
        std::string script;
    };
    std::map<uint16_t, Entry> m_byId;
    std::map<std::string, uint16_t> m_byName;
    std::string m_scripts;
};

} // namespace rc
