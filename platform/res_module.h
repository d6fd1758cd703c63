#pragma once
// A language module: strings, dialog templates and pictures read from a module file
// (QEVESPAN.DLL and its siblings) or from bytes compiled into the program. The file is data
// only; docs/resource-module.md describes the layout. Nothing in it is ever executed.
#include "platform/dialog_template.h"
#include "platform/resources.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace res {

// Layout constants shared by the loader and the resource compiler.
namespace module_format {
inline constexpr char kMagic[8] = {'Q', 'E', 'V', 'O', 'R', 'E', 'S', '\x1a'};
inline constexpr uint16_t kVersion = 1;
inline constexpr uint16_t kSectionCount = 3; // strings, dialogs, pictures, in this order
inline constexpr size_t kHeaderSize = 16 + kSectionCount * 8;
// Bounds that keep a hostile file from making the loader allocate without end.
inline constexpr size_t kMaxFileSize = 32u << 20;
inline constexpr size_t kMaxText = 4096; // a string, caption, font name or control text
inline constexpr size_t kMaxPictureName = 64;
inline constexpr size_t kMaxControls = 256; // per dialog
inline constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
// The control kinds and style bits a version-1 file may hold.
inline constexpr uint8_t kLastControlKind = static_cast<uint8_t>(ControlKind::Icon);
inline constexpr uint32_t kControlStyleMask = (csVScroll << 1) - 1;
inline constexpr uint32_t kDialogStyleMask = (dsModalFrame << 1) - 1;
} // namespace module_format

// An icon is kept as a picture named "#" and its number ("#2").
std::string IconPictureName(uint16_t id);

class ResourceModule : public MapResourceSet {
  public:
    // The module in `path`, or NULL when the file cannot be read or is not a valid module;
    // `why` (optional) then says which, in words for the error report.
    static std::unique_ptr<ResourceModule> Open(const std::string& path,
                                                std::string* why = nullptr);
    // The same for bytes already in memory (the program's own set, tests, the fuzzer).
    static std::unique_ptr<ResourceModule> FromBytes(const uint8_t* data, size_t size,
                                                     std::string* why = nullptr);

    const DialogTemplate* GetDialog(uint16_t id) const override;

    const std::map<uint16_t, std::string>& Strings() const { return m_strings; }
    const std::map<uint16_t, DialogTemplate>& Dialogs() const { return m_dialogs; }
    const std::map<std::string, std::vector<uint8_t>, std::less<>>& Pictures() const {
        return m_pictures;
    }
    const std::string& Path() const { return m_path; }

  private:
    ResourceModule() = default;
    bool Parse(const uint8_t* data, size_t size, std::string& why);

    std::map<uint16_t, DialogTemplate> m_dialogs;
    std::string m_path;
};

} // namespace res
