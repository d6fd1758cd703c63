/*
 * Routes string lookups to whichever resource set is current, and holds an in-memory set that
 * answers from two maps.
 */
#include "platform/resources.h"

namespace res {
namespace {
const ResourceSet* g_program = nullptr;
const ResourceSet* g_current = nullptr;
} // namespace

bool MapResourceSet::GetString(uint16_t id, std::string& out) const {
    auto it = m_strings.find(id);
    if (it == m_strings.end())
        return false;
    out = it->second;
    return true;
}

const std::vector<uint8_t>* MapResourceSet::GetPicture(std::string_view name) const {
    auto it = m_pictures.find(name);
    // The pointer leads into the map itself, so it must not outlive this set.
    return it == m_pictures.end() ? nullptr : &it->second;
}

void SetProgram(const ResourceSet* set) { g_program = set; }
const ResourceSet* Program() { return g_program; }
void SetCurrent(const ResourceSet* set) { g_current = set; }
const ResourceSet* Current() { return g_current; }
void MakeProgramCurrent() { g_current = g_program; }

bool LoadString(uint16_t id, std::string& out) {
    // Cleared first, because a failed map lookup or a missing current set leaves out as it was.
    out.clear();
    return g_current && g_current->GetString(id, out);
}

std::string String(uint16_t id) {
    std::string s;
    LoadString(id, s);
    return s;
}

} // namespace res
