#pragma once
// The current resources: every text, dialog template and picture the program shows comes
// from here, either from the program's own compiled-in set or from a loaded language module.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace res {

struct DialogTemplate; // defined with the dialog builder

class ResourceSet {
  public:
    virtual ~ResourceSet() = default;
    // False when the id is not in the string table.
    virtual bool GetString(uint16_t id, std::string& out) const = 0;
    virtual const DialogTemplate* GetDialog(uint16_t id) const = 0;
    // PNG bytes of a named picture, or NULL.
    virtual const std::vector<uint8_t>* GetPicture(std::string_view name) const = 0;
};

// A set held in memory: the base of the real ones, and what tests use.
class MapResourceSet : public ResourceSet {
  public:
    MapResourceSet() = default;
    explicit MapResourceSet(std::map<uint16_t, std::string> strings)
        : m_strings(std::move(strings)) {}
    bool GetString(uint16_t id, std::string& out) const override;
    const DialogTemplate* GetDialog(uint16_t) const override { return nullptr; }
    const std::vector<uint8_t>* GetPicture(std::string_view name) const override;

    void SetString(uint16_t id, std::string text) { m_strings[id] = std::move(text); }
    void SetPicture(std::string name, std::vector<uint8_t> png) {
        m_pictures[std::move(name)] = std::move(png);
    }

  protected:
    std::map<uint16_t, std::string> m_strings;
    std::map<std::string, std::vector<uint8_t>, std::less<>> m_pictures;
};

// The switch between the program's own resources and a module's. Both pointers are
// borrowed; NULL means none.
void SetProgram(const ResourceSet* set);
const ResourceSet* Program();
void SetCurrent(const ResourceSet* set);
const ResourceSet* Current();
void MakeProgramCurrent(); // SetCurrent(Program())

// String `id` of the current resources; false (and `out` empty) when there is none.
bool LoadString(uint16_t id, std::string& out);
// The same, empty when missing.
std::string String(uint16_t id);

} // namespace res
