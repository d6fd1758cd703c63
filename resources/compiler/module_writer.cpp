/*
 * Checks the content against the bounds of the module format, then appends the file to one byte
 * vector: magic, version, section count, file size, section table, and the strings, dialogs and
 * pictures. Sizes and offsets that are not known yet go out as zeros and are patched once their
 * target is laid out. Offsets in the section table count from the start of the file, those inside
 * a section from the start of that section.
 */
#include "resources/compiler/module_writer.h"

#include "platform/res_module.h"

#include <cstring>

namespace rc {
namespace fmt = res::module_format;

namespace {

class Writer {
  public:
    explicit Writer(std::vector<uint8_t>& out) : m_out(out) {}
    void U8(uint8_t v) { m_out.push_back(v); }
    // Low byte first whatever the host's own order: 0x1234 goes out as 34 12. U32 builds on it the
    // same way.
    void U16(uint16_t v) {
        U8(static_cast<uint8_t>(v));
        U8(static_cast<uint8_t>(v >> 8));
    }
    void U32(uint32_t v) {
        U16(static_cast<uint16_t>(v));
        U16(static_cast<uint16_t>(v >> 16));
    }
    void Text(const std::string& s) {
        U16(static_cast<uint16_t>(s.size()));
        m_out.insert(m_out.end(), s.begin(), s.end());
    }
    // Overwrites four bytes already in the vector and does not grow it, so the place must have
    // been reserved with U32 before.
    void Put32(size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            m_out[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
    size_t Pos() const { return m_out.size(); }

  private:
    std::vector<uint8_t>& m_out;
};

bool TextOk(const std::string& s, size_t max) {
    return s.size() <= max && s.find('\0') == std::string::npos;
}

bool Check(const ModuleContent& c, std::string& why) {
    for (const auto& [id, text] : c.strings)
        if (!TextOk(text, fmt::kMaxText)) {
            why = "string " + std::to_string(id) + " is too long or holds a NUL";
            return false;
        }
    for (const auto& [id, d] : c.dialogs) {
        std::string where = "dialog " + std::to_string(id);
        // The record carries d.id while the map orders by its key, so the two must agree. Style
        // bits outside the mask are refused, not dropped.
        if (d.id != id || !TextOk(d.caption, fmt::kMaxText) || !TextOk(d.fontName, fmt::kMaxText) ||
            d.controls.size() > fmt::kMaxControls || (d.style & ~fmt::kDialogStyleMask)) {
            why = where + " breaks a bound of the module format";
            return false;
        }
        for (const auto& ctl : d.controls)
            if (!TextOk(ctl.text, fmt::kMaxText) || (ctl.style & ~fmt::kControlStyleMask) ||
                static_cast<uint8_t>(ctl.kind) > fmt::kLastControlKind) {
                why = where + ": control " + std::to_string(ctl.id) +
                      " breaks a bound of the module format";
                return false;
            }
    }
    // The size is tested before memcmp, which would otherwise read past the end of a short file.
    for (const auto& [name, png] : c.pictures)
        if (name.empty() || !TextOk(name, fmt::kMaxPictureName) ||
            png.size() < sizeof fmt::kPngSignature ||
            std::memcmp(png.data(), fmt::kPngSignature, sizeof fmt::kPngSignature) != 0) {
            why = "picture '" + name + "' has a bad name or is not a PNG file";
            return false;
        }
    return true;
}

} // namespace

bool WriteModule(const ModuleContent& c, std::vector<uint8_t>& out, std::string& why) {
    if (!Check(c, why))
        return false;
    out.clear();
    Writer w(out);
    for (char ch : fmt::kMagic)
        w.U8(static_cast<uint8_t>(ch));
    w.U16(fmt::kVersion);
    w.U16(fmt::kSectionCount);
    const size_t sizeAt = w.Pos();
    w.U32(0);
    const size_t tableAt = w.Pos();
    // Two numbers for each section, its offset and its size, in the order strings, dialogs,
    // pictures.
    for (int i = 0; i < fmt::kSectionCount * 2; ++i)
        w.U32(0);

    // Strings, ascending by id.
    size_t start = w.Pos();
    w.U32(static_cast<uint32_t>(c.strings.size()));
    for (const auto& [id, text] : c.strings) {
        w.U16(id);
        w.Text(text);
    }
    w.Put32(tableAt, static_cast<uint32_t>(start));
    w.Put32(tableAt + 4, static_cast<uint32_t>(w.Pos() - start));

    // Dialogs: the count, a table of offsets from the section start, then the records.
    start = w.Pos();
    w.U32(static_cast<uint32_t>(c.dialogs.size()));
    size_t offsetsAt = w.Pos();
    for (size_t i = 0; i < c.dialogs.size(); ++i)
        w.U32(0);
    size_t n = 0;
    for (const auto& [id, d] : c.dialogs) {
        // With two dialogs the count and the offset table take 4 + 8 bytes, so the first offset is
        // 12.
        w.Put32(offsetsAt + 4 * n++, static_cast<uint32_t>(w.Pos() - start));
        w.U16(d.id);
        w.U16(d.fontSize);
        // Signed values keep their bits: -1 is stored as 0xFFFF.
        w.U16(static_cast<uint16_t>(d.x));
        w.U16(static_cast<uint16_t>(d.y));
        w.U16(static_cast<uint16_t>(d.cx));
        w.U16(static_cast<uint16_t>(d.cy));
        w.U32(d.style);
        w.Text(d.caption);
        w.Text(d.fontName);
        w.U16(static_cast<uint16_t>(d.controls.size()));
        for (const auto& ctl : d.controls) {
            w.U8(static_cast<uint8_t>(ctl.kind));
            w.U8(0);
            w.U16(static_cast<uint16_t>(ctl.id));
            w.U16(static_cast<uint16_t>(ctl.x));
            w.U16(static_cast<uint16_t>(ctl.y));
            w.U16(static_cast<uint16_t>(ctl.cx));
            w.U16(static_cast<uint16_t>(ctl.cy));
            w.U32(ctl.style);
            w.Text(ctl.text);
        }
    }
    w.Put32(tableAt + 8, static_cast<uint32_t>(start));
    w.Put32(tableAt + 12, static_cast<uint32_t>(w.Pos() - start));

    // Pictures: the directory of names, offsets and sizes, then the PNG bytes.
    start = w.Pos();
    w.U32(static_cast<uint32_t>(c.pictures.size()));
    // Names differ in length, so the place of each offset field is remembered instead of computed.
    // For a single picture named A the field lies 4 + 2 + 1 = 7 bytes into the section and
    // receives 15, where the PNG bytes begin.
    std::vector<size_t> slots;
    for (const auto& [name, png] : c.pictures) {
        w.Text(name);
        slots.push_back(w.Pos());
        w.U32(0);
        w.U32(static_cast<uint32_t>(png.size()));
    }
    n = 0;
    for (const auto& [name, png] : c.pictures) {
        w.Put32(slots[n++], static_cast<uint32_t>(w.Pos() - start));
        out.insert(out.end(), png.begin(), png.end());
    }
    w.Put32(tableAt + 16, static_cast<uint32_t>(start));
    w.Put32(tableAt + 20, static_cast<uint32_t>(w.Pos() - start));

    // On this failure out keeps the bytes laid out so far, with the size field still zero.
    if (out.size() > fmt::kMaxFileSize) {
        why = "the module would be larger than the format allows";
        return false;
    }
    w.Put32(sizeAt, static_cast<uint32_t>(out.size()));
    return true;
}

} // namespace rc
