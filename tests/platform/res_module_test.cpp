// The module container: what the compiler writes the loader reads back field for field, and
// anything else is refused without a crash.
#include "platform/res_module.h"
#include "resources/compiler/module_writer.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

using res::ControlKind;
using res::ResourceModule;

// Gives 17 bytes: the signature, the length 13, "IHDR" and the tag. The loader accepts that much,
// and the tag makes pictures differ, so one returned under another's name is noticed.
std::vector<uint8_t> Png(uint8_t tag) {
    // Built in one go: GCC 12 warns falsely about an insert into the 8-byte signature copy.
    const auto& sig = res::module_format::kPngSignature;
    return {sig[0], sig[1], sig[2], sig[3], sig[4], sig[5], sig[6], sig[7],
            0,      0,      0,      13,     'I',    'H',    'D',    'R',    tag};
}

// Chosen for the edges of the format: the largest string id, an empty text, text outside ASCII,
// negative positions, a dialog with nothing but an id, and one control of the id -1.
rc::ModuleContent SampleContent() {
    rc::ModuleContent c;
    c.strings[1] = "Installing '%s'";
    c.strings[17] = "QEVO LANGUAGE DLL ID";
    c.strings[72] = "Title List on destination is unreadable.\n\nA new one will be created.";
    c.strings[400] = "";
    // The two escaped bytes are one letter in UTF-8; lengths must be counted in bytes for them to
    // come back.
    c.strings[65535] = "caf\xc3\xa9";
    res::DialogTemplate d;
    d.id = 110;
    d.caption = "Installer";
    d.fontName = "System";
    d.fontSize = 10;
    d.x = -3;
    d.y = 4;
    d.cx = 110;
    d.cy = 52;
    d.style = res::dsCaption | res::dsSysMenu | res::dsModalFrame;
    d.controls.push_back(
        {ControlKind::DefPushButton, 1, "OK", 10, 32, 40, 14, res::csGroup | res::csTabStop});
    d.controls.push_back({ControlKind::Icon, 1036, "", 6, 6, 20, 20, 0});
    // The y and cx here are the ends of the signed 16-bit range, so a field read back with the
    // wrong sign or width would differ.
    d.controls.push_back(
        {ControlKind::ListBox, -1, "", 0, -32768, 32767, 1,
         res::csSorted | res::csNotify | res::csNoIntegralHeight | res::csVScroll});
    c.dialogs[110] = d;
    res::DialogTemplate empty;
    empty.id = 7;
    // The key in the map and the id in the template have to agree, or the writer refuses the
    // content.
    c.dialogs[7] = empty;
    c.pictures["LANU"] = Png(1);
    c.pictures["WELCOMEU"] = Png(2);
    c.pictures[res::IconPictureName(2)] = Png(3);
    return c;
}

std::vector<uint8_t> SampleBytes() {
    std::vector<uint8_t> bytes;
    std::string why;
    // An EXPECT and not an ASSERT, since a fatal assertion returns without a value and this
    // function has one to return.
    EXPECT_TRUE(rc::WriteModule(SampleContent(), bytes, why)) << why;
    return bytes;
}

void ExpectSameDialog(const res::DialogTemplate& a, const res::DialogTemplate& b) {
    EXPECT_EQ(a.id, b.id);
    EXPECT_EQ(a.caption, b.caption);
    EXPECT_EQ(a.fontName, b.fontName);
    EXPECT_EQ(a.fontSize, b.fontSize);
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.y, b.y);
    EXPECT_EQ(a.cx, b.cx);
    EXPECT_EQ(a.cy, b.cy);
    EXPECT_EQ(a.style, b.style);
    // A fatal failure here leaves this helper but not the test that called it; it is what keeps
    // the loop below within both lists.
    ASSERT_EQ(a.controls.size(), b.controls.size());
    for (size_t i = 0; i < a.controls.size(); ++i) {
        const auto &p = a.controls[i], &q = b.controls[i];
        EXPECT_EQ(p.kind, q.kind) << i;
        EXPECT_EQ(p.id, q.id) << i;
        EXPECT_EQ(p.text, q.text) << i;
        EXPECT_EQ(p.x, q.x) << i;
        EXPECT_EQ(p.y, q.y) << i;
        EXPECT_EQ(p.cx, q.cx) << i;
        EXPECT_EQ(p.cy, q.cy) << i;
        EXPECT_EQ(p.style, q.style) << i;
    }
}

TEST(ResModule, WhatIsWrittenIsReadBack) {
    const auto content = SampleContent();
    const auto bytes = SampleBytes();
    std::string why;
    auto m = ResourceModule::FromBytes(bytes.data(), bytes.size(), &why);
    ASSERT_TRUE(m) << why;

    EXPECT_EQ(m->Strings(), content.strings);
    std::string s;
    EXPECT_TRUE(m->GetString(72, s));
    EXPECT_EQ(s, content.strings.at(72));
    // String 400 exists and is empty, string 2 does not exist: the return value, not the text,
    // tells the two apart.
    EXPECT_TRUE(m->GetString(400, s));
    EXPECT_EQ(s, "");
    EXPECT_FALSE(m->GetString(2, s));

    ASSERT_EQ(m->Dialogs().size(), 2u);
    ASSERT_TRUE(m->GetDialog(110));
    ExpectSameDialog(*m->GetDialog(110), content.dialogs.at(110));
    ExpectSameDialog(*m->GetDialog(7), content.dialogs.at(7));
    // An unknown dialog id gives a null pointer, as an unknown picture name does below.
    EXPECT_EQ(m->GetDialog(111), nullptr);

    for (const auto& [name, png] : content.pictures) {
        ASSERT_TRUE(m->GetPicture(name)) << name;
        EXPECT_EQ(*m->GetPicture(name), png) << name;
    }
    EXPECT_EQ(m->GetPicture("LAND"), nullptr);
    ASSERT_TRUE(m->GetPicture("#2"));
}

TEST(ResModule, EmptyModuleIsValid) {
    std::vector<uint8_t> bytes;
    std::string why;
    ASSERT_TRUE(rc::WriteModule({}, bytes, why));
    // The 12 bytes are the three sections, each of them holding just a 4-byte count of zero.
    EXPECT_EQ(bytes.size(), res::module_format::kHeaderSize + 12);
    auto m = ResourceModule::FromBytes(bytes.data(), bytes.size(), &why);
    ASSERT_TRUE(m) << why;
    std::string s;
    EXPECT_FALSE(m->GetString(17, s));
}

TEST(ResModule, EveryTruncationIsRefused) {
    const auto bytes = SampleBytes();
    // Runs from no bytes at all to one byte short of the whole, and wants a reason for each
    // refusal.
    for (size_t n = 0; n < bytes.size(); ++n) {
        std::string why;
        EXPECT_FALSE(ResourceModule::FromBytes(bytes.data(), n, &why)) << n;
        EXPECT_FALSE(why.empty()) << n;
    }
}

TEST(ResModule, AnyByteChangedEitherLoadsOrIsRefused) {
    // Runs under the sanitizers in a sanitized build: no read outside the buffer anywhere.
    const auto bytes = SampleBytes();
    // Each byte in turn becomes 0, 255, itself with the top bit flipped, and itself plus one: 0x41
    // is tried as 0x00, 0xFF, 0xC1 and 0x42. The result is dropped because loading and refusing
    // are both right; the test fails by crashing or by a sanitizer's report.
    for (size_t i = 0; i < bytes.size(); ++i)
        for (uint8_t v :
             {uint8_t(0x00), uint8_t(0xFF), uint8_t(bytes[i] ^ 0x80), uint8_t(bytes[i] + 1)}) {
            auto copy = bytes;
            copy[i] = v;
            (void)ResourceModule::FromBytes(copy.data(), copy.size());
        }
}

// Little-endian patches of a valid module, each of which must make it unloadable.
struct Patch {
    const char* what;
    // Counted from the start of the module, header included.
    size_t offset;
    uint32_t value;
    // Says how many low bytes of the value are written; the rest of it is ignored.
    int width; // bytes
};

TEST(ResModule, ForeignOrDamagedHeadersAreRefused) {
    const auto bytes = SampleBytes();
    // From here the header holds an offset and a length, 4 bytes each, for strings, dialogs and
    // pictures in turn. So +4 is the length of the strings, +12 the length of the dialogs and +16
    // the offset of the pictures.
    const size_t secTable = 16;
    const Patch patches[] = {
        {"magic", 0, 'M', 1},
        {"magic end", 7, 0, 1},
        {"version", 8, 2, 2},
        {"section count", 10, 4, 2},
        {"file size too small", 12, uint32_t(bytes.size() - 1), 4},
        {"file size too large", 12, uint32_t(bytes.size() + 1), 4},
        {"strings inside the header", secTable, 8, 4},
        {"strings beyond the end", secTable, uint32_t(bytes.size() + 1), 4},
        {"string section too long", secTable + 4, 0xFFFFFFF0u, 4},
        {"dialog section past the end", secTable + 12, uint32_t(bytes.size()), 4},
        {"picture section offset wraps", secTable + 16, 0xFFFFFFFFu, 4},
    };
    for (const auto& p : patches) {
        // A fresh copy for each patch, so a refusal is owed to that patch alone.
        auto copy = bytes;
        // Lowest byte first: the value 2 with width 2 is written as 02 00. The offset 0xFFFFFFFF
        // among the patches would, added to a length in 32 bits, wrap round to a small number and
        // seem to lie inside the file.
        for (int i = 0; i < p.width; ++i)
            copy[p.offset + i] = static_cast<uint8_t>(p.value >> (8 * i));
        std::string why;
        EXPECT_FALSE(ResourceModule::FromBytes(copy.data(), copy.size(), &why)) << p.what;
        EXPECT_FALSE(why.empty()) << p.what;
    }
}

uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
    // The top byte is widened before its shift: as an int, a byte of 0x80 or more moved up by 24
    // would not fit. The caller must see to it that four bytes follow the position.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}

TEST(ResModule, HugeCountsAreRefusedBeforeAnythingIsAllocated) {
    const auto bytes = SampleBytes();
    for (int section = 0; section < 3; ++section) {
        auto copy = bytes;
        // The three header entries stand at 16, 24 and 32, and each begins with the offset of its
        // section, whose first four bytes are the count.
        size_t at = Get32(copy, 16 + 8 * section); // the section's count
        // Claims 4294967295 entries in a file of the old size, so the count has to be checked
        // against the bytes present.
        copy[at] = copy[at + 1] = copy[at + 2] = copy[at + 3] = 0xFF;
        EXPECT_FALSE(ResourceModule::FromBytes(copy.data(), copy.size())) << section;
    }
}

TEST(ResModule, ContentRulesAreEnforced) {
    // Each content the writer would accept becomes invalid by one change to its bytes that
    // the loader must notice: a picture that is not a PNG, a string table out of order, an
    // unknown control kind.
    rc::ModuleContent c;
    c.pictures["A"] = Png(9);
    std::vector<uint8_t> bytes;
    std::string why;
    ASSERT_TRUE(rc::WriteModule(c, bytes, why));
    auto notPng = bytes;
    // With one picture in the module its 17 bytes end the file, so size - 17 + 1 is the second
    // byte of the signature, the "P".
    notPng[bytes.size() - Png(9).size() + 1] = 'J';
    EXPECT_FALSE(ResourceModule::FromBytes(notPng.data(), notPng.size(), &why));

    c = {};
    c.strings[5] = "a";
    c.strings[6] = "b";
    ASSERT_TRUE(rc::WriteModule(c, bytes, why));
    // The 4 skips the count. Ids are little-endian, so changing the low byte alone turns 5 into 6.
    size_t at = Get32(bytes, 16) + 4; // first entry's id
    bytes[at] = 6;                    // now 6, 6: a duplicate
    EXPECT_FALSE(ResourceModule::FromBytes(bytes.data(), bytes.size(), &why));

    c = {};
    c.dialogs[1].id = 1;
    // A control with default values is enough, as only its kind is changed below.
    c.dialogs[1].controls.push_back({});
    ASSERT_TRUE(rc::WriteModule(c, bytes, why));
    // Loaded once unchanged, so that the refusal below can come only from the changed byte.
    ASSERT_TRUE(ResourceModule::FromBytes(bytes.data(), bytes.size()));
    size_t dlg = Get32(bytes, 24);
    // The word after the count is the offset of the first dialog, counted from the start of the
    // section and not of the file.
    size_t rec = dlg + Get32(bytes, dlg + 4);
    // Comes to 22 bytes: 16 fixed ones, a 2-byte length for each of the two empty texts, and a
    // 2-byte control count. The control that follows starts with its kind.
    size_t ctl = rec + 16 + 2 + 2 + 2; // fixed fields, two empty texts, the control count
    bytes[ctl] = res::module_format::kLastControlKind + 1;
    EXPECT_FALSE(ResourceModule::FromBytes(bytes.data(), bytes.size(), &why));
}

TEST(ResModule, WriterRefusesWhatTheFormatCannotHold) {
    std::vector<uint8_t> bytes;
    std::string why;
    rc::ModuleContent c;
    // One byte more than the longest text allowed.
    c.strings[1] = std::string(res::module_format::kMaxText + 1, 'x');
    EXPECT_FALSE(rc::WriteModule(c, bytes, why));
    c = {};
    // The length is given because the constructor without it would stop at the zero byte and make
    // a plain "a".
    c.strings[1] = std::string("a\0b", 3);
    EXPECT_FALSE(rc::WriteModule(c, bytes, why));
    c = {};
    c.pictures["X"] = {1, 2, 3};
    EXPECT_FALSE(rc::WriteModule(c, bytes, why));
    c = {};
    c.dialogs[3].id = 4; // key and id disagree
    EXPECT_FALSE(rc::WriteModule(c, bytes, why));
}

class ResModuleFile : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("qevo_res_test_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    // Returns the full path, ready for Open. The stream is closed within its statement, so the
    // file is complete by then.
    std::string Write(const char* name, const std::vector<uint8_t>& bytes) {
        auto p = dir / name;
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return p.string();
    }
    std::filesystem::path dir;
};

TEST_F(ResModuleFile, OpensAValidFileAndRefusesOthers) {
    auto bytes = SampleBytes();
    std::string why;
    auto m = ResourceModule::Open(Write("qevgood.dll", bytes), &why);
    ASSERT_TRUE(m) << why;
    EXPECT_EQ(m->Path(), (dir / "qevgood.dll").string());

    EXPECT_FALSE(ResourceModule::Open((dir / "missing.dll").string(), &why));
    // The reason for a missing file is the system's own message for the error number.
    EXPECT_EQ(why, std::strerror(ENOENT));
    EXPECT_FALSE(ResourceModule::Open(dir.string(), &why)); // a folder
    // A FIFO or a device is refused at once, never waited on.
    ASSERT_EQ(::mkfifo((dir / "qevfifo.dll").c_str(), 0600), 0);
    // Opening a FIFO for reading waits for a writer by default, and there is none here; a loader
    // that waited would hang the test. Reading /dev/zero below would likewise never come to an
    // end.
    EXPECT_FALSE(ResourceModule::Open((dir / "qevfifo.dll").string(), &why));
    EXPECT_FALSE(ResourceModule::Open("/dev/zero", &why));
    EXPECT_FALSE(ResourceModule::Open(Write("empty.dll", {}), &why));
    bytes.resize(bytes.size() / 2);
    EXPECT_FALSE(ResourceModule::Open(Write("half.dll", bytes), &why));
    // A real shared library is foreign here, like any file without the magic.
    std::vector<uint8_t> elf = {0x7F, 'E', 'L', 'F', 2, 1, 1, 0};
    // Filled up with zeros, so that it is the first bytes and not a short length that mark the
    // file as foreign.
    elf.resize(4096);
    EXPECT_FALSE(ResourceModule::Open(Write("qevelf.dll", elf), &why));
}

} // namespace
