// The resource script: every statement, control kind and style reaches the module, and a
// mistake is reported with its line.
#include "platform/res_module.h"
#include "resources/compiler/rc_script.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

using res::ControlKind;

// Gives each test a scratch folder with one picture file in it, and a Parse whose results land in
// the fields below.
class RcScript : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id in the name keeps test programs running at the same time out of each
        // other's folder.
        dir =
            std::filesystem::temp_directory_path() / ("qevo_rc_test_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir / "art");
        // The signature and one more byte, not a drawable picture: the parser is expected to take
        // it and to hand the bytes on unchanged.
        png.assign(std::begin(res::module_format::kPngSignature),
                   std::end(res::module_format::kPngSignature));
        png.push_back(42);
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before a script names it.
        std::ofstream(dir / "art" / "pic.png", std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    bool Parse(const std::string& text) {
        // One test parses many scripts through the same fields; a dialog 5 left from the last
        // script must not mix with the next one. The reason in why is not cleared, so it means
        // something only after a failure.
        content = {};
        inputs.clear();
        // Picture paths in a script are relative to dir, which is how "art/pic.png" finds the file
        // from SetUp.
        return rc::ParseScript(text, dir, content, inputs, why);
    }
    std::filesystem::path dir;
    std::vector<uint8_t> png;
    rc::ModuleContent content;
    std::vector<std::filesystem::path> inputs;
    std::string why;
};

TEST_F(RcScript, EveryStatementReachesTheModule) {
    // In a raw literal the backslashes reach the parser as typed, so it is the parser that turns
    // \n, \t and \" into characters. The literal ends at the first closing parenthesis followed by
    // a quote, which the script text must therefore not contain.
    const char* script = R"(// a comment
STRINGTABLE
BEGIN
    4, "This will completely delete '%1'.\nDo you wish to continue?"
    17 "QEVO LANGUAGE DLL ID"   // the comma is optional, as in .rc files
    48, "The file '%1' is currently in use and cannot be deleted.\n"
        "Click Continue to skip this file."
    90, "tab\there \"quoted\" back\\slash"
    91, ""
END

DIALOG 101, 1, 2, 318, 226
STYLE CAPTION | SYSMENU | MINIMIZEBOX | MODALFRAME
CAPTION "Installer"
FONT 8, "MS Sans Serif"
BEGIN
    LTEXT "l", -1, 1, 2, 3, 4
    CTEXT "c", -1, 1, 2, 3, 4
    RTEXT "", 1014, 265, 72, 35, 7
    PUSHBUTTON "&Install >>", 1003, 130, 86, 56, 15, TABSTOP
    DEFPUSHBUTTON "&Directory...", 1001, 27, 50, 70, 15, GROUP | TABSTOP
    PICTUREBUTTON "LAN", 1065, 10, 60, 240, 14, HIDDEN | DISABLED
    RADIOBUTTON "COM&1", 1008, 24, 80, 40, 10, GROUP
    CHECKBOX "&Read Only", 1040, 208, 68, 50, 12
    GROUPBOX "Source", -1, 5, 15, 120, 132
    LISTBOX 1000, 10, 85, 109, 56, SORT | NOTIFY | NOINTEGRALHEIGHT | VSCROLL
    COMBOBOX 1021, 10, 22, 86, 12
    EDITTEXT 1006, 5, 173, 230, 45, MULTILINE | READONLY
    ICON 1036, -6, 6, 20, 20
END

DIALOG 7, 0, 0, 10, 10
BEGIN
END

BITMAP LANU "art/pic.png"
ICON 2 "art/pic.png"
)";
    ASSERT_TRUE(Parse(script)) << why;

    // Five entries, since the two adjacent literals of string 48 are joined into one.
    EXPECT_EQ(content.strings.size(), 5u);
    EXPECT_EQ(content.strings.at(4), "This will completely delete '%1'.\nDo you wish to continue?");
    EXPECT_EQ(content.strings.at(17), "QEVO LANGUAGE DLL ID");
    EXPECT_EQ(content.strings.at(48), "The file '%1' is currently in use and cannot be deleted.\n"
                                      "Click Continue to skip this file.");
    EXPECT_EQ(content.strings.at(90), "tab\there \"quoted\" back\\slash");
    // An empty text is still an entry; at() would throw had it been dropped.
    EXPECT_EQ(content.strings.at(91), "");

    const auto& d = content.dialogs.at(101);
    EXPECT_EQ(d.id, 101);
    EXPECT_EQ(d.x, 1);
    EXPECT_EQ(d.y, 2);
    EXPECT_EQ(d.cx, 318);
    EXPECT_EQ(d.cy, 226);
    EXPECT_EQ(d.style, res::dsCaption | res::dsSysMenu | res::dsMinimizeBox | res::dsModalFrame);
    EXPECT_EQ(d.caption, "Installer");
    EXPECT_EQ(d.fontName, "MS Sans Serif");
    EXPECT_EQ(d.fontSize, 8);

    // Listed in the order of the script, which the parsed controls must keep. The id -1 stands on
    // several controls, so an id cannot serve to find one and the index is used.
    struct Want {
        ControlKind kind;
        int id;
        const char* text;
        uint32_t style;
    } want[] = {
        {ControlKind::LeftText, -1, "l", 0},
        {ControlKind::CenterText, -1, "c", 0},
        {ControlKind::RightText, 1014, "", 0},
        {ControlKind::PushButton, 1003, "&Install >>", res::csTabStop},
        {ControlKind::DefPushButton, 1001, "&Directory...", res::csGroup | res::csTabStop},
        {ControlKind::OwnerDrawButton, 1065, "LAN", res::csHidden | res::csDisabled},
        {ControlKind::AutoRadioButton, 1008, "COM&1", res::csGroup},
        {ControlKind::CheckBox, 1040, "&Read Only", 0},
        {ControlKind::GroupBox, -1, "Source", 0},
        {ControlKind::ListBox, 1000, "",
         res::csSorted | res::csNotify | res::csNoIntegralHeight | res::csVScroll},
        {ControlKind::ComboBox, 1021, "", 0},
        {ControlKind::Edit, 1006, "", res::csMultiLine | res::csReadOnly},
        {ControlKind::Icon, 1036, "", 0},
    };
    // Asserted, because the loop indexes both lists by the same number.
    ASSERT_EQ(d.controls.size(), std::size(want));
    for (size_t i = 0; i < std::size(want); ++i) {
        EXPECT_EQ(d.controls[i].kind, want[i].kind) << i;
        EXPECT_EQ(d.controls[i].id, want[i].id) << i;
        EXPECT_EQ(d.controls[i].text, want[i].text) << i;
        EXPECT_EQ(d.controls[i].style, want[i].style) << i;
    }
    // Four different numbers on one control show that position and size are not swapped; control
    // 12 shows that a negative position is kept.
    EXPECT_EQ(d.controls[3].x, 130);
    EXPECT_EQ(d.controls[3].y, 86);
    EXPECT_EQ(d.controls[3].cx, 56);
    EXPECT_EQ(d.controls[3].cy, 15);
    EXPECT_EQ(d.controls[12].x, -6);

    EXPECT_TRUE(content.dialogs.at(7).controls.empty());
    EXPECT_EQ(content.pictures.at("LANU"), png);
    // An ICON is stored under its number with "#" before it, so it cannot be taken for a BITMAP
    // name.
    EXPECT_EQ(content.pictures.at("#2"), png);
    // Both statements name the same file and each adds an entry: the list is not freed of
    // duplicates.
    EXPECT_EQ(inputs.size(), 2u);
}

TEST_F(RcScript, MistakesNameTheirLine) {
    struct Case {
        const char* script;
        const char* line;
    } cases[] = {
        {"STRINGTABLE BEGIN\n 1, \"open\nEND", "line 2:"},
        {"STRINGTABLE BEGIN\n 1, \"bad \\q\"\nEND", "line 2:"},
        {"STRINGTABLE BEGIN 1, \"a\"\n 1, \"b\" END", "line 2:"},
        {"STRINGTABLE BEGIN 70000, \"a\" END", "line 1:"},
        {"\n\nMENU 5", "line 3:"},
        {"DIALOG 5, 0, 0, 10, 10\nSTYLE CAPTION | WS_POPUP\nBEGIN END", "line 2:"},
        {"DIALOG 5, 0, 0, 10, 10\nBEGIN\n LTEXT \"a\", 1, 2, 3, 4\nEND", "line 4:"},
        {"DIALOG 5, 0, 0, 10, 10\nBEGIN\n SLIDER 1, 2, 3, 4, 5\nEND", "line 3:"},
        {"DIALOG 5, 0, 0, 10, 10 BEGIN LTEXT \"a\", 1, 2, 3, 4, 40000 END", "line 1:"},
        {"DIALOG 5, 0, 0, 10, 10 BEGIN END\nDIALOG 5, 0, 0, 10, 10 BEGIN END", "line 2:"},
        {"\nBITMAP LANU \"art/none.png\"", "line 2:"},
        {"BITMAP LANU \"art/pic.png\"\nBITMAP LANU \"art/pic.png\"", "line 2:"},
        {"STRINGTABLE BEGIN 1, \"a\"", "line 1:"},
        {"DIALOG 5, 0, 0, 10, 10 BEGIN LTEXT \"a\", 1, 2, 3, 4, 5 @", "line 1:"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(Parse(c.script)) << c.script;
        EXPECT_EQ(why.rfind(c.line, 0), 0u) << c.script << " -> " << why;
    }
}

} // namespace
