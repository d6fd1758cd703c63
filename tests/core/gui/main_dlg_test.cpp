// The main dialog's lists, labels and buttons: what it shows with and without a destination,
// with an empty package folder, the free space, partial titles, the package file name, and
// the selection that each list keeps while the other has the focus.
#include "tests/core/gui/main_dlg_support.h"

#include <sys/statvfs.h>

using namespace maintest;

namespace {

using D = CInstallerDlg;

// A card drive that reports a chosen free space.
class SizedCard : public CLocalFileSys {
  public:
    explicit SizedCard(uint64_t bytes) : m_free(bytes) {}
    uint32_t GetDriveFree(char) override {
        return static_cast<uint32_t>(std::min<uint64_t>(m_free, 0x7FFFFFFF));
    }
    uint64_t GetDriveFreeBytes(char) override { return m_free; }

  private:
    uint64_t m_free;
};

TEST_F(MainDlgTest, WithoutADestinationOnlySizeOfASourceTitleActs) {
    WritePackage("CHESS.QPK", "Chess", {File("\\CHESS\\CHESS.EXE", "1.0", 1500)});
    RunMain([&](D& d) {
        EXPECT_EQ(d.m_bNoDestination, 1);
        EXPECT_EQ(d.GetDlgItemText(D::kDestName), "--- NO DESTINATION ---");
        EXPECT_FALSE(Shown(d, D::kFreeSpace));
        EXPECT_FALSE(Shown(d, D::kSpaceLabel));
        EXPECT_TRUE(Texts(d, D::kDestList).empty());
        EXPECT_EQ(Texts(d, D::kSourceList), std::vector<std::string>{"Chess"});
        EXPECT_FALSE(Enabled(d, D::kInstall));
        EXPECT_FALSE(Enabled(d, D::kUninstall));
        ASSERT_TRUE(Enabled(d, D::kSize));
        EXPECT_TRUE(Enabled(d, D::kDirectory));
        EXPECT_TRUE(Enabled(d, D::kDestination));

        script.On(110, [](CDialog& m) {
            EXPECT_EQ(m.windowTitle(), "Size");
            Click(m, ui::IDOK);
        });
        Click(d, D::kSize);
    });
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].message, 0);
    EXPECT_EQ(messages[0].text1, "Installing 'Chess' will require 2k."); // 1500 bytes
    EXPECT_EQ(messages[0].helpContext, 13);
}

TEST_F(MainDlgTest, AnEmptyPackageFolderLeavesInstallAndSizeDisabled) {
    UseCard();
    WriteTitleList(cardA, "QEVO_ITL\t1\t1\nPACK\tChess\t1\t1\nITEM\tCHESS.EXE\t1\t0\n");
    fs::create_directories(cardA);
    std::ofstream(cardA / "CHESS.EXE") << "x";
    RunMain([&](D& d) {
        EXPECT_TRUE(Texts(d, D::kSourceList).empty());
        EXPECT_EQ(d.GetDlgItemText(D::kPackageName), "");
        EXPECT_EQ(d.GetDlgItemText(D::kDescription), "");
        EXPECT_FALSE(Enabled(d, D::kInstall));
        EXPECT_FALSE(Enabled(d, D::kSize));
        EXPECT_FALSE(Enabled(d, D::kUninstall)); // nothing selected on the right yet
        Pick(d, D::kDestList, "Chess");
        EXPECT_TRUE(Enabled(d, D::kUninstall));
        EXPECT_TRUE(Enabled(d, D::kSize));
        EXPECT_FALSE(Enabled(d, D::kInstall));
    });
    EXPECT_TRUE(messages.empty());
}

TEST_F(MainDlgTest, FreeSpaceShowsInWholeKilobytesRoundedUp) {
    const struct {
        uint64_t bytes;
        const char* shown;
    } cases[] = {
        {0, "0 k"},
        {1, "1 k"},
        {1024, "1 k"},
        {1025, "2 k"},
        {0x7FFFFFFF, "2097152 k"},
        // A PC drive with more than 2 GB free shows what it has.
        {0x80000000, "2097152 k"},
        {0x80000001, "2097153 k"},
        {5000000000, "4882813 k"},
        {uint64_t{1} << 42, "4294967296 k"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        theApp.m_pDest->Drop();
        auto* card = new SizedCard(c.bytes);
        theApp.m_pDest->m_pLocal = card; // the destination owns it from here
        theApp.m_pDest->m_pActive = card;
        theApp.m_pDest->SetPath("A:\\");
        RunMain([&](D& d) {
            EXPECT_EQ(d.m_bNoDestination, 0);
            EXPECT_EQ(d.GetDlgItemText(D::kFreeSpace), c.shown);
            // The whole figure shows, beside its caption and not over it.
            auto* value = d.Item<QLabel>(D::kFreeSpace);
            auto* caption = d.Item<QLabel>(D::kSpaceLabel);
            ASSERT_TRUE(value && caption);
            EXPECT_LE(value->fontMetrics().horizontalAdvance(value->text()), value->width());
            EXPECT_GE(value->x(),
                      caption->x() + caption->fontMetrics().horizontalAdvance(caption->text()));
            EXPECT_TRUE(Shown(d, D::kFreeSpace));
            EXPECT_TRUE(Shown(d, D::kSpaceLabel));
            EXPECT_EQ(d.GetDlgItemText(D::kDestName), "PCMCIA Card");
        });
    }
}

// A card drive whose free-space query fails, as the device's answer can after the title list
// has been read.
class FailingFreeSpace : public CLocalFileSys {
  public:
    uint32_t GetDriveFree(char) override {
        g_error.ThrowError(ErrCode(70, 55));
        return 0;
    }
    uint64_t GetDriveFreeBytes(char drive) override { return GetDriveFree(drive); }
};

TEST_F(MainDlgTest, AFailedFreeSpaceQueryLeavesNoDestinationAndNoHeldPump) {
    WriteTitleList(cardA, "QEVO_ITL\t1\t1\nPACK\tAtlas\t1\t1\nITEM\tATLAS.EXE\t1\t0\n");
    auto* card = new FailingFreeSpace;
    theApp.m_pDest->m_pLocal = card;
    theApp.m_pDest->m_pActive = card;
    theApp.m_pDest->SetPath("A:\\");
    script.On(112, Press(ui::IDOK));
    CInstallerDlg dlg(theApp.MainDlgObjects(), theApp.MainDlgChoosers());
    ASSERT_TRUE(dlg.Create());
    EXPECT_TRUE(dlg.IsEnded()); // the opening failed and was reported
    EXPECT_EQ(MessageIds(), std::vector<uint16_t>{70});
    EXPECT_EQ(dlg.m_bNoDestination, 1);
    EXPECT_EQ(dlg.GetDlgItemText(D::kDestName), "--- NO DESTINATION ---");
    EXPECT_FALSE(Shown(dlg, D::kFreeSpace));
    // No entry is left pointing into the title list that was thrown away.
    EXPECT_TRUE(Texts(dlg, D::kDestList).empty());
    EXPECT_EQ(theApp.m_pTitleList->GetPackCount(), 0);
    EXPECT_EQ(theApp.m_nHold, 0);
    EXPECT_EQ(g_error.GetCode(), 0u);
}

// Two packages of one title in the folder: each row says its version, and the title as
// installed says its own when the user picks it on the right.
TEST_F(MainDlgTest, TwoPackagesOfOneTitleAreToldApartByVersionAndTheInstalledVersionShows) {
    UseCard();
    WritePackage("NOTES1.QPK", "Notes",
                 {File("\\NOTES\\NOTES.EXE", "1.0", 100), File("\\NOTES\\HELP.TXT", "0.9", 10)},
                 "Old notes.");
    WritePackage("NOTES2.QPK", "Notes", {File("\\NOTES\\NOTES.EXE", "2.0", 100)}, "New notes.");
    WritePackage("CHESS.QPK", "Chess", {File("\\CHESS\\CHESS.EXE", "1.0", 100)}, "Chess.");
    WriteTitleList(cardA, "QEVO_ITL\t1\t1\n"
                          "PACK\tNotes\t1\t1\nITEM\tNOTES\\NOTES.EXE\t1.0\t0\n");
    RunMain([&](D& d) {
        // A title of one package keeps its plain row.
        EXPECT_EQ(
            Texts(d, D::kSourceList),
            (std::vector<std::string>{"Chess", "Notes (version 1.0)", "Notes (version 2.0)"}));
        Pick(d, D::kSourceList, "Notes (version 2.0)");
        EXPECT_EQ(d.GetDlgItemText(D::kPackageName), "NOTES2.QPK");
        EXPECT_EQ(d.GetDlgItemText(D::kDescription), "New notes.");
        Pick(d, D::kDestList, "Notes");
        EXPECT_EQ(d.GetDlgItemText(D::kDescription), "Installed version: 1.0");
        qttest::SaveScreen(d, "101-main-versions");
    });
}

TEST_F(MainDlgTest, TitlesPackageNameAndDescriptionFollowTheLists) {
    UseCard();
    WritePackage("CHESS.QPK", "Chess", {File("\\CHESS\\CHESS.EXE", "1.0", 100)},
                 "Chess against the handheld.");
    WritePackage("zz_cards.qpk", "Blackjack", {File("\\CARDS\\BJ.EXE", "1.0", 100)}, "Cards.");
    WriteTitleList(cardA, "QEVO_ITL\t1\t2\n"
                          "PACK\tWriter\t0\t1\nITEM\tWRITE.EXE\t1\t0\n"
                          "PACK\tAtlas\t1\t1\nITEM\tATLAS.EXE\t1\t0\n");
    RunMain([&](D& d) {
        // Both lists sorted; a title that did not finish carries the partial mark.
        EXPECT_EQ(Texts(d, D::kSourceList), (std::vector<std::string>{"Blackjack", "Chess"}));
        EXPECT_EQ(Texts(d, D::kDestList), (std::vector<std::string>{"Atlas", "Writer -Partial- "}));
        // The first source entry is selected at opening, the destination list has none.
        EXPECT_EQ(d.m_listSource->GetCurSel(), 0);
        EXPECT_EQ(d.m_listDest->GetCurSel(), -1);
        EXPECT_EQ(d.GetDlgItemText(D::kPackageName), "zz_cards.qpk");
        EXPECT_EQ(d.GetDlgItemText(D::kDescription), "Cards.");
        Pick(d, D::kSourceList, "Chess");
        EXPECT_EQ(d.GetDlgItemText(D::kPackageName), "CHESS.QPK");
        EXPECT_EQ(d.GetDlgItemText(D::kDescription), "Chess against the handheld.");
        EXPECT_TRUE(Enabled(d, D::kInstall));

        // On the right, the source's selection goes and with it the description.
        Pick(d, D::kDestList, "Atlas");
        EXPECT_EQ(d.m_listSource->GetCurSel(), -1);
        EXPECT_EQ(d.GetDlgItemText(D::kPackageName), "");
        EXPECT_FALSE(Enabled(d, D::kInstall));
        EXPECT_TRUE(Enabled(d, D::kUninstall));
        EXPECT_TRUE(Enabled(d, D::kSize));

        // Back on the left, the entry it had comes back, and the right one goes.
        d.m_listSource->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(d.m_listSource->hasFocus());
        EXPECT_EQ(d.m_listSource->GetText(d.m_listSource->GetCurSel()), "Chess");
        EXPECT_EQ(d.m_listDest->GetCurSel(), -1);
        EXPECT_EQ(d.m_nDestSel, 0); // Atlas, remembered for the next visit
        // The language module's icon 2 is the window's.
        EXPECT_FALSE(d.OnQueryDragIcon().isNull());
        EXPECT_FALSE(d.windowIcon().isNull());
        qttest::SaveScreen(d, "101-main-lists");
    });
    EXPECT_TRUE(messages.empty());
}

TEST_F(MainDlgTest, ExitAsksAndOnlyExitEndsWithOk) {
    UseCard();
    // Cancel keeps the dialog; Exit ends it with IDOK; closing the window asks the same.
    const int result = RunMain([&](D& d) {
        script.On(110, Press(1031)); // Cancel
        Click(d, D::kExit);
        EXPECT_FALSE(d.IsEnded());
        script.On(110, Press(ui::IDOK));
        d.close();
        EXPECT_TRUE(d.IsEnded());
    });
    EXPECT_EQ(result, ui::IDOK);
    ASSERT_EQ(messages.size(), 2u);
    for (const auto& m : messages) {
        EXPECT_EQ(m.message, 42);
        EXPECT_EQ(m.caption, 45);
        EXPECT_EQ(m.button1, 23);
        EXPECT_EQ(m.button2, 24);
    }
}

TEST_F(MainDlgTest, HelpOpensTheMainTopic) {
    UseCard();
    RunMain([&](D& d) {
        Click(d, D::kHelp);
        d.SendCommand(kHelpCommand); // F1
    });
    EXPECT_EQ(helpContexts, (std::vector<unsigned>{16, 16}));
}

TEST_F(MainDlgTest, AnUnreadableTitleListClosesTheDialogWithCancel) {
    UseCard();
    // A title list that is a folder cannot be read or replaced.
    fs::create_directories(cardA / "INSTALL.ITL");
    script.On(112, Press(ui::IDOK));
    script.On(110, Press(ui::IDOK));
    CInstallerDlg dlg(theApp.MainDlgObjects(), theApp.MainDlgChoosers());
    EXPECT_EQ(dlg.DoModal(), ui::IDCANCEL);
    EXPECT_FALSE(messages.empty());
    EXPECT_EQ(g_error.GetCode(), 0u);
    EXPECT_FALSE(theApp.m_pDest->Probe(false, false)); // dropped
}

// The free space of a card drive on this PC's own disk, as the host's call tells it: beyond
// 2 GB too (the figure may move while the window opens: it lies between two readings).
TEST_F(MainDlgTest, FreeSpaceOfAPcDriveIsTheHostsFigure) {
    auto hostKilobytes = [&] {
        struct statvfs st {};
        EXPECT_EQ(::statvfs(cardA.c_str(), &st), 0);
        return (uint64_t{st.f_bavail} * st.f_frsize + 1023) / 1024;
    };
    const uint64_t before = hostKilobytes();
    if (before <= 0x7FFFFFFF / 1024 + 1)
        GTEST_SKIP() << "the disk of " << cardA << " has no more than 2 GB free";
    UseCard();
    std::string shown;
    RunMain([&](D& d) {
        shown = d.GetDlgItemText(D::kFreeSpace);
        qttest::SaveScreen(d, "101-free-space-large-disk");
    });
    const uint64_t after = hostKilobytes();
    ASSERT_GT(shown.size(), 2u);
    EXPECT_EQ(shown.substr(shown.size() - 2), " k");
    const uint64_t figure = std::stoull(shown);
    // Give or take the blocks the window itself writes (the title list) and what other programs
    // write to the same disk meanwhile: 1% of it, far from the 2 GB figure of 32 bits.
    const uint64_t slack = std::max<uint64_t>(1024, before / 100);
    EXPECT_GE(figure + slack, std::min(before, after)) << shown;
    EXPECT_LE(figure, std::max(before, after) + slack) << shown;
}

} // namespace
