/*
 * Loads a binary module of strings, dialog templates and pictures into maps, refusing the whole
 * module at the first check that fails. Open reads a file into memory and hands it to FromBytes,
 * whose Parse checks the header and section table and then runs one reading function per section.
 * Each of these sees only its own section, so offsets stored inside a section count from that
 * section's start. A failure travels up as false with a short reason and the half-filled module is
 * destroyed, so callers get a complete module or null.
 */
#include "platform/res_module.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace res {
namespace fmt = module_format;

namespace {

// Little-endian reads inside one bounded span; every read checks what is left first.
class Reader {
  public:
    Reader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    // Cannot wrap below zero: Seek refuses positions past the end, and reads advance only after
    // checking what is left.
    size_t Left() const { return m_size - m_pos; }
    bool Seek(size_t pos) {
        if (pos > m_size)
            return false;
        m_pos = pos;
        return true;
    }
    bool U8(uint8_t& v) {
        if (Left() < 1)
            return false;
        v = m_data[m_pos++];
        return true;
    }
    bool U16(uint16_t& v) {
        if (Left() < 2)
            return false;
        v = static_cast<uint16_t>(m_data[m_pos] | (m_data[m_pos + 1] << 8));
        m_pos += 2;
        return true;
    }
    bool I16(int16_t& v) {
        uint16_t u;
        if (!U16(u))
            return false;
        v = static_cast<int16_t>(u);
        return true;
    }
    bool U32(uint32_t& v) {
        if (Left() < 4)
            return false;
        // Each byte is widened to unsigned before the shift, because a byte of 0x80 or more moved
        // up by 24 bits would not fit in a signed int.
        v = static_cast<uint32_t>(m_data[m_pos]) | (static_cast<uint32_t>(m_data[m_pos + 1]) << 8) |
            (static_cast<uint32_t>(m_data[m_pos + 2]) << 16) |
            (static_cast<uint32_t>(m_data[m_pos + 3]) << 24);
        m_pos += 4;
        return true;
    }
    // A text: 16-bit length, then that many bytes, none of them NUL.
    bool Text(std::string& out, size_t maxLen = fmt::kMaxText) {
        uint16_t len;
        // On failure the two length bytes may already be consumed, so a caller must give up rather
        // than try another read from here.
        if (!U16(len) || len > maxLen || Left() < len)
            return false;
        const char* p = reinterpret_cast<const char*>(m_data + m_pos);
        if (std::memchr(p, 0, len))
            return false;
        out.assign(p, len);
        m_pos += len;
        return true;
    }
    bool Bytes(const uint8_t* magic, size_t n) {
        if (Left() < n || std::memcmp(m_data + m_pos, magic, n) != 0)
            return false;
        m_pos += n;
        return true;
    }

  private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

struct Section {
    uint32_t offset = 0, size = 0;
};

bool Fail(std::string& why, const char* what) {
    why = what;
    return false;
}

bool ReadStrings(Reader r, std::map<uint16_t, std::string>& out, std::string& why) {
    uint32_t count;
    // An entry takes at least 4 bytes, so a count the section cannot hold is refused
    // before anything is stored.
    if (!r.U32(count) || count > r.Left() / 4)
        return Fail(why, "damaged string table");
    // Starts below every 16-bit id so that 0 is accepted first. Ids must then rise strictly: 1, 5,
    // 5 is refused at the third entry. That rules out duplicates and keeps the end of the map the
    // right insertion hint.
    int prev = -1;
    for (uint32_t i = 0; i < count; ++i) {
        uint16_t id;
        std::string text;
        if (!r.U16(id) || static_cast<int>(id) <= prev || !r.Text(text))
            return Fail(why, "damaged string table");
        prev = id;
        out.emplace_hint(out.end(), id, std::move(text));
    }
    return true;
}

bool ReadControl(Reader& r, ControlTemplate& c) {
    uint8_t kind, pad;
    // The kind is checked against the last known one before the cast, so no undefined control kind
    // gets into a template.
    if (!r.U8(kind) || kind > fmt::kLastControlKind || !r.U8(pad) || pad != 0)
        return false;
    c.kind = static_cast<ControlKind>(kind);
    return r.I16(c.id) && r.I16(c.x) && r.I16(c.y) && r.I16(c.cx) && r.I16(c.cy) &&
           r.U32(c.style) && (c.style & ~fmt::kControlStyleMask) == 0 && r.Text(c.text);
}

bool ReadDialog(Reader& r, DialogTemplate& d) {
    uint16_t nControls;
    if (!(r.U16(d.id) && r.U16(d.fontSize) && r.I16(d.x) && r.I16(d.y) && r.I16(d.cx) &&
          r.I16(d.cy) && r.U32(d.style) && (d.style & ~fmt::kDialogStyleMask) == 0 &&
          r.Text(d.caption) && r.Text(d.fontName) && r.U16(nControls)))
        return false;
    // 16 bytes is the smallest control record.
    if (nControls > fmt::kMaxControls || nControls > r.Left() / 16)
        return false;
    d.controls.resize(nControls);
    for (auto& c : d.controls)
        if (!ReadControl(r, c))
            return false;
    return true;
}

bool ReadDialogs(const uint8_t* base, size_t size, std::map<uint16_t, DialogTemplate>& out,
                 std::string& why) {
    Reader table(base, size);
    uint32_t count;
    if (!table.U32(count) || count > table.Left() / 4)
        return Fail(why, "damaged dialog table");
    int prev = -1;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t offset;
        if (!table.U32(offset))
            return Fail(why, "damaged dialog table");
        // A second reader jumps to the template while the table reader keeps its place in the
        // offset list. The templates themselves may lie in any order; only their ids must rise.
        Reader r(base, size);
        DialogTemplate d;
        if (!r.Seek(offset) || !ReadDialog(r, d))
            return Fail(why, "damaged dialog template");
        if (static_cast<int>(d.id) <= prev)
            return Fail(why, "damaged dialog table");
        prev = d.id;
        out.emplace_hint(out.end(), d.id, std::move(d));
    }
    return true;
}

bool ReadPictures(const uint8_t* base, size_t size,
                  std::map<std::string, std::vector<uint8_t>, std::less<>>& out, std::string& why) {
    Reader r(base, size);
    uint32_t count;
    // The smallest entry is 11 bytes: a 2-byte name length, one character, and two 4-byte numbers.
    // With 26 bytes left, a count of 2 passes and 3 is refused.
    if (!r.U32(count) || count > r.Left() / 11)
        return Fail(why, "damaged picture table");
    std::string prev;
    for (uint32_t i = 0; i < count; ++i) {
        std::string name;
        uint32_t offset, length;
        // Names must rise strictly in byte order, so "#10" has to come before "#2".
        if (!r.Text(name, fmt::kMaxPictureName) || name.empty() || (i > 0 && name <= prev) ||
            !r.U32(offset) || !r.U32(length))
            return Fail(why, "damaged picture table");
        // Testing the offset first keeps size - offset from wrapping, and subtracting avoids a
        // 32-bit overflow in offset + length. In a section of 100 bytes, offset 90 with length 20
        // fails because 20 exceeds 10. The minimum length must be tested before memcmp reads the
        // signature.
        if (offset > size || length > size - offset || length < sizeof fmt::kPngSignature ||
            std::memcmp(base + offset, fmt::kPngSignature, sizeof fmt::kPngSignature) != 0)
            return Fail(why, "damaged picture");
        out.emplace_hint(out.end(), name,
                         std::vector<uint8_t>(base + offset, base + offset + length));
        prev = std::move(name);
    }
    return true;
}

} // namespace

std::string IconPictureName(uint16_t id) {
    return "#" + std::to_string(id);
}

bool ResourceModule::Parse(const uint8_t* data, size_t size, std::string& why) {
    if (size < fmt::kHeaderSize || size > fmt::kMaxFileSize)
        return Fail(why, "not a resource module");
    Reader h(data, size);
    uint16_t version, sections;
    uint32_t fileSize;
    if (!h.Bytes(reinterpret_cast<const uint8_t*>(fmt::kMagic), sizeof fmt::kMagic))
        return Fail(why, "not a resource module");
    if (!h.U16(version) || version != fmt::kVersion || !h.U16(sections) ||
        sections != fmt::kSectionCount)
        return Fail(why, "unsupported resource module version");
    if (!h.U32(fileSize) || fileSize != size)
        return Fail(why, "truncated resource module");
    Section sec[fmt::kSectionCount];
    for (auto& s : sec) {
        // These reads need no check: 16 bytes of fixed fields and three 8-byte entries make up the
        // 40 header bytes that the first size test requires.
        h.U32(s.offset);
        h.U32(s.size);
        // Each section lies after the header and inside the file.
        if (s.offset < fmt::kHeaderSize || s.offset > size || s.size > size - s.offset)
            return Fail(why, "damaged section table");
    }
    return ReadStrings(Reader(data + sec[0].offset, sec[0].size), m_strings, why) &&
           ReadDialogs(data + sec[1].offset, sec[1].size, m_dialogs, why) &&
           ReadPictures(data + sec[2].offset, sec[2].size, m_pictures, why);
}

// Parsing copies what it keeps, so the caller may release the buffer as soon as this returns.
std::unique_ptr<ResourceModule> ResourceModule::FromBytes(const uint8_t* data, size_t size,
                                                          std::string* why) {
    std::unique_ptr<ResourceModule> m(new ResourceModule);
    std::string reason;
    if (!m->Parse(data, size, reason)) {
        if (why)
            *why = reason;
        return nullptr;
    }
    return m;
}

std::unique_ptr<ResourceModule> ResourceModule::Open(const std::string& path, std::string* why) {
    auto fail = [&](std::string reason) -> std::unique_ptr<ResourceModule> {
        if (why)
            *why = std::move(reason);
        return nullptr;
    };
    // Without O_NONBLOCK, opening a FIFO that has no writer would hang here, before the
    // regular-file test could refuse it. O_NOCTTY keeps a terminal device from becoming the
    // controlling terminal.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return fail(std::strerror(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        // Saved first because close may overwrite errno.
        int e = errno;
        ::close(fd);
        return fail(std::strerror(e));
    }
    // Only a regular file of sane size is read; the size is known before anything is allocated.
    if (!S_ISREG(st.st_mode) || st.st_size < static_cast<off_t>(fmt::kHeaderSize) ||
        st.st_size > static_cast<off_t>(fmt::kMaxFileSize)) {
        ::close(fd);
        return fail("not a resource module");
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(st.st_size));
    size_t got = 0;
    // One read may deliver only part of the file, so the loop goes on from what it has and retries
    // when a signal interrupts it.
    while (got < bytes.size()) {
        ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            int e = errno;
            ::close(fd);
            return fail(std::strerror(e));
        }
        // The file ended before the size fstat gave, as when it shrinks meanwhile; the length test
        // after the loop reports it.
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    if (got != bytes.size())
        return fail("truncated resource module");
    // FromBytes fills in the reason itself on failure. Only modules opened here get a path; those
    // made straight from bytes keep an empty one.
    auto m = FromBytes(bytes.data(), bytes.size(), why);
    if (m)
        m->m_path = path;
    return m;
}

const DialogTemplate* ResourceModule::GetDialog(uint16_t id) const {
    auto it = m_dialogs.find(id);
    // The pointer leads into the module's own map, so it must not be used after the module is
    // destroyed.
    return it == m_dialogs.end() ? nullptr : &it->second;
}

} // namespace res
