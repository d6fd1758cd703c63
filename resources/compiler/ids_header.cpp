/*
 * Gathers string numbers and names script by script and prints them as constants. Add tests a
 * whole script against two mirrored maps, number to entry and name to number, before it changes
 * them; Header then walks the first map and escapes the texts into line comments.
 */
#include "resources/compiler/ids_header.h"

#include <cstdio>

namespace rc {
namespace {

// The text as a C string, so that it stays on one comment line and ends it cleanly.
std::string Quoted(const std::string& text) {
    std::string out = "\"";
    // Unsigned, so that the bytes of UTF-8 letters, 0x80 and up, do not come out negative and fall
    // under the control character test.
    for (unsigned char c : text) {
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\\' || c == '"') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
            // Room for the longest result, a backslash, an x, two hex digits and the ending NUL:
            // byte 0x01 becomes \x01, five chars with the NUL.
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

} // namespace

bool StringIds::Add(const std::string& script, const ModuleContent& content,
                    const StringNames& names, std::string& why) {
    for (const auto& [id, text] : content.strings) {
        const auto named = names.find(id);
        if (named == names.end()) {
            why = "string " + std::to_string(id) + " has no name";
            return false;
        }
        const std::string& name = named->second;
        if (const auto other = m_byName.find(name);
            other != m_byName.end() && other->second != id) {
            why = "name " + name + " given twice: to string " + std::to_string(id) +
                  ", and to string " + std::to_string(other->second) + " in " +
                  m_byId.at(other->second).script;
            return false;
        }
        if (const auto other = m_byId.find(id);
            other != m_byId.end() && other->second.name != name) {
            why = "string " + std::to_string(id) + " named twice: " + name + ", and " +
                  other->second.name + " in " + other->second.script;
            return false;
        }
    }
    // The checks have all passed by now, so a refused script leaves the maps as they were. emplace
    // keeps an entry already there, and with it the text of the earlier script.
    for (const auto& [id, text] : content.strings) {
        m_byId.emplace(id, Entry{names.at(id), text, script});
        m_byName.emplace(names.at(id), id);
    }
    m_scripts += (m_scripts.empty() ? "" : ", ") + script;
    return true;
}

std::string StringIds::Header() const {
    std::string s = "// Made by qevo-rc from " + m_scripts +
                    "; edit the scripts, not this file.\n"
                    "// The ids of the strings, one name for each number.\n"
                    "#pragma once\n#include <cstdint>\n\n";
    for (const auto& [id, e] : m_byId)
        s += "constexpr uint16_t " + e.name + " = " + std::to_string(id) + "; // " +
             Quoted(e.text) + "\n";
    return s;
}

} // namespace rc
