// The shipped language module and the program's own set hold what the installer loads, and
// their dialogs are laid out without controls outside the dialog or on top of each other.
#include "platform/res_module.h"
#include "resources/program/program_resources.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

namespace {

using res::ControlKind;

// Opens the module anew for each caller, from the build folder or, if the variable is not set,
// from the current one. A failure is recorded here with path and reason and gives a null pointer,
// so callers assert on the result before using it.
std::unique_ptr<res::ResourceModule> Shipped() {
    const char* build = std::getenv("QEVO_BUILD_DIR");
    std::string path = std::string(build ? build : ".") + "/share/qevo/QEVESPAN.DLL";
    std::string why;
    auto m = res::ResourceModule::Open(path, &why);
    EXPECT_TRUE(m) << path << ": " << why;
    return m;
}

const res::ResourceModule& Program() {
    // The cast is not checked at run time: it holds as long as the program's resources are a
    // ResourceModule. The tests need the type for its whole tables, Strings() and Dialogs().
    return static_cast<const res::ResourceModule&>(res::ProgramResources());
}

// Width and height from a PNG's IHDR chunk.
std::pair<uint32_t, uint32_t> PngSize(const std::vector<uint8_t>& png) {
    // The size ends at byte 24: 8 of signature, 4 of chunk length, 4 of chunk type, then width and
    // height with 4 each. Anything shorter gives 0 by 0, which matches no expected size.
    if (png.size() < 24)
        return {0, 0};
    // PNG numbers have the highest byte first: 00 00 01 E0 is 256 + 224 = 480.
    auto be = [&](size_t at) {
        return uint32_t(png[at]) << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3];
    };
    return {be(16), be(20)};
}

TEST(ShippedModule, HoldsEveryStringOfTheCatalogue) {
    auto m = Shipped();
    ASSERT_TRUE(m);
    std::set<uint16_t> ids, want;
    for (const auto& [id, text] : m->Strings())
        ids.insert(id);
    for (uint16_t id = 1; id <= 93; ++id)
        if (id != 36 && id != 50 && id != 67 && id != 68 && id != 69)
            want.insert(id);
    want.insert(106);
    want.insert(112); // a port that is no serial line
    // The batch front end's host-file messages.
    for (uint16_t id = 94; id <= 99; ++id)
        want.insert(id);
    // The handheld's drive as a folder of this computer.
    want.insert(141);
    // A title's versions in the main window.
    for (uint16_t id : {118, 119})
        want.insert(id);
    // What a new user is told: none there, the wrong kind of path, the room, a broken install.
    for (uint16_t id = 126; id <= 133; ++id)
        want.insert(id);
    // A put into a folder the destination lacks, an uninstall's progress line, and restore's
    // question before it replaces a newer file.
    for (uint16_t id = 134; id <= 137; ++id)
        want.insert(id);
    EXPECT_EQ(ids, want);

    const std::pair<uint16_t, const char*> spot[] = {
        {17, "QEVO LANGUAGE DLL ID"},
        {29, "QEVESPAN.HLP"},
        {28, " -Partial- "},
        {72, "Title List on destination is unreadable.\n\nA new one will be created."},
        {57, "Device was not recognized as an Trellan 100\n(no memory was found)\nCannot run "
             "installer."},
        {118, "%s (version %s)"},
        {119, "Installed version: %s"},
        {86, "You do not have permission to use this port.\nAdd your user to the 'dialout' "
             "group, then log out and in again."},
        {106, "Another program is installing or uninstalling on this destination.\nTry again "
              "once it has finished."},
        {112, "The selected port '%1' is not a serial port."},
        {128, "Title List on destination is unreadable.\nIt was left as it is; the next install "
              "replaces it."},
        {131, "'%1' is a file, not a folder."},
        {95, "'%1' has more than one name on this computer (a hard link); it was left as it is."},
    };
    for (const auto& [id, text] : spot)
        EXPECT_EQ(m->Strings().at(id), text) << id;
}

TEST(ShippedModule, HoldsItsDialogsAndPictures) {
    auto m = Shipped();
    ASSERT_TRUE(m);
    std::set<uint16_t> dialogs;
    for (const auto& [id, d] : m->Dialogs())
        dialogs.insert(id);
    EXPECT_EQ(dialogs, (std::set<uint16_t>{101, 102, 103, 104, 105, 106, 107, 110, 111, 112}));

    const std::tuple<const char*, uint32_t, uint32_t> pictures[] = {{"LANU", 480, 30},
                                                                    {"LAND", 480, 30},
                                                                    {"LANF", 480, 30},
                                                                    {"WELCOMEU", 156, 80},
                                                                    {"#2", 32, 32}};
    // An ICON is found under "#" and its number, so it goes through the same lookup as the named
    // pictures.
    for (const auto& [name, w, h] : pictures) {
        const auto* png = m->GetPicture(name);
        ASSERT_TRUE(png) << name;
        EXPECT_EQ(PngSize(*png), std::make_pair(w, h)) << name;
    }
}

TEST(ProgramResources, HoldWhatIsNeededBeforeAModuleIsChosen) {
    const auto& p = Program();
    std::set<uint16_t> strings, dialogs;
    for (const auto& [id, t] : p.Strings())
        strings.insert(id);
    for (const auto& [id, d] : p.Dialogs())
        dialogs.insert(id);
    // Whole sets again: adding a string or a dialog to the program's resources means changing
    // these lists.
    EXPECT_EQ(strings, (std::set<uint16_t>{21, 22, 23, 24, 25, 26, 29, 37, 38, 39, 59, 60}));
    EXPECT_EQ(dialogs, (std::set<uint16_t>{110, 111, 112, 139, 142}));
    // String 29 is the one number in both sets whose text differs: the module has "QEVESPAN.HLP"
    // there. That is why the comparison with the module in the next test leaves 29 out.
    EXPECT_EQ(p.Strings().at(29), "install.hlp");
    EXPECT_EQ(p.Strings().at(60), "No localization files found, Cannot run installer.");
    ASSERT_TRUE(p.GetPicture("WELCOMEU"));
    EXPECT_EQ(PngSize(*p.GetPicture("WELCOMEU")), std::make_pair(156u, 80u));
}

TEST(ProgramResources, ShareTheMessageDialogsAndButtonTextsOfTheModule) {
    auto m = Shipped();
    ASSERT_TRUE(m);
    const auto& p = Program();
    for (uint16_t id : {21, 22, 23, 24, 25, 26, 37, 38, 39, 59, 60})
        EXPECT_EQ(p.Strings().at(id), m->Strings().at(id)) << id;
    // These three dialogs are in both sets and must stay alike, so a change to one copy has to be
    // made in the other. Compared are caption, size, and each control's id, kind, text and
    // position; styles and the controls' own sizes are not.
    for (uint16_t id : {110, 111, 112}) {
        const auto &a = *p.GetDialog(id), &b = *m->GetDialog(id);
        EXPECT_EQ(a.caption, b.caption);
        EXPECT_EQ(a.cx, b.cx);
        EXPECT_EQ(a.cy, b.cy);
        // Controls are compared by index, so their order counts too, and unequal numbers must stop
        // the test before the loop.
        ASSERT_EQ(a.controls.size(), b.controls.size()) << id;
        for (size_t i = 0; i < a.controls.size(); ++i) {
            EXPECT_EQ(a.controls[i].id, b.controls[i].id);
            EXPECT_EQ(a.controls[i].kind, b.controls[i].kind);
            EXPECT_EQ(a.controls[i].text, b.controls[i].text);
            EXPECT_EQ(a.controls[i].x, b.controls[i].x);
            EXPECT_EQ(a.controls[i].y, b.controls[i].y);
        }
    }
}

// The control ids the dialogs' code binds to.
TEST(ShippedDialogs, HaveEveryControlTheirCodeUses) {
    auto m = Shipped();
    ASSERT_TRUE(m);
    const std::pair<uint16_t, std::vector<int>> want[] = {
        {101,
         {1013, 1001, 1000, 1003, 1004, 1005, 1016, 1018, 1025, 1014, 1002, 1026, 1006, 1012,
          1017}},
        {102, {2, 1007, 1015}},
        {103, {1008, 1009, 1010, 1011, 1, 2, 1029}},
        {104, {1, 1024}},
        {105, {1021, 1, 2, 1030}},
        {106, {1019, 1020, 1, 2, 1028}},
        {107, {1023, 1022, 1, 2, 1027}},
        {110, {1, 1031, 1036, 1032}},
        {111, {1, 2, 1033, 1034, 1035}},
        {112, {1, 1037, 1038}},
        {139, {1041, 1065, 1066, 1067, 1068, 1069, 1070}},
        {142, {1121, 1137, 1, 2, 1038, 1120, 1088, 1091, 1090, 1152, 1089, 1136, 1040}},
    };
    for (const auto& [dialog, ids] : want) {
        const res::DialogTemplate* d =
            m->GetDialog(dialog) ? m->GetDialog(dialog) : Program().GetDialog(dialog);
        ASSERT_TRUE(d) << dialog;
        // A multiset keeps repeated ids, so a control defined twice counts 2 and fails below,
        // where a plain set would hide it.
        std::multiset<int> have;
        for (const auto& c : d->controls)
            if (c.id != -1)
                have.insert(c.id);
        for (int id : ids)
            EXPECT_EQ(have.count(id), 1u) << "dialog " << dialog << " control " << id;
        // Each wanted id was found once, so equal totals mean there is no further id in the
        // dialog.
        EXPECT_EQ(have.size(), ids.size()) << "dialog " << dialog;
    }
}

struct Box {
    // Right and bottom lie just past the control: x 10 with a width of 40 gives l 10 and r 50.
    int l, t, r, b;
};
Box BoxOf(const res::ControlTemplate& c) {
    return {c.x, c.y, c.x + c.cx, c.y + c.cy};
}
bool Overlap(const Box& a, const Box& b) {
    // Strict comparisons let controls touch: for boxes from 0 to 10 and from 10 to 20, 10 < 10 is
    // false and they do not overlap.
    return a.l < b.r && b.l < a.r && a.t < b.b && b.t < a.b;
}

// Works on the numbers of the template without building a window, so fonts and text widths play no
// part.
void ExpectTidy(const res::DialogTemplate& d) {
    for (const auto& c : d.controls) {
        Box b = BoxOf(c);
        // A control may end exactly at the dialog's edge, since r and b lie one past its last
        // unit.
        EXPECT_TRUE(b.l >= 0 && b.t >= 0 && b.r <= d.cx && b.b <= d.cy)
            << "dialog " << d.id << ": control " << c.id << " '" << c.text << "' leaves the dialog";
        // A control without width or height could pass the other checks and still show nothing.
        EXPECT_TRUE(c.cx > 0 && c.cy > 0) << "dialog " << d.id << ": control " << c.id;
    }
    for (size_t i = 0; i < d.controls.size(); ++i)
        for (size_t j = i + 1; j < d.controls.size(); ++j) {
            const auto &a = d.controls[i], &b = d.controls[j];
            // Group boxes frame others; hidden controls are never seen.
            if (a.kind == ControlKind::GroupBox || b.kind == ControlKind::GroupBox ||
                (a.style & res::csHidden) || (b.style & res::csHidden))
                continue;
            // The main dialog's "Location: " label box runs under the path beside it, as that
            // dialog was always laid out; its text ends well before the path starts.
            if (d.id == 101 && (a.id == 1013 || b.id == 1013) &&
                (a.text == "Location: " || b.text == "Location: "))
                continue;
            EXPECT_FALSE(Overlap(BoxOf(a), BoxOf(b)))
                << "dialog " << d.id << ": control " << a.id << " '" << a.text
                << "' overlaps control " << b.id << " '" << b.text << "'";
        }
}

TEST(ShippedDialogs, KeepTheirControlsInsideAndApart) {
    auto m = Shipped();
    ASSERT_TRUE(m);
    // The dialogs in both sets are checked twice, once for each copy.
    for (const auto& [id, d] : m->Dialogs())
        ExpectTidy(d);
    for (const auto& [id, d] : Program().Dialogs())
        ExpectTidy(d);
}

} // namespace
