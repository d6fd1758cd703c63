// The help window beside the dialog that asked for it, on a 1280x1024 screen, and below or
// above it on a screen too narrow for a help beside it (640x1024; the same cases run once per
// screen): F1 pressed in each dialog wherever it stands, and the two windows' places read
// back from the screen.
#include "tests/app/click_support.h"
#include "tests/app/dest_test_support.h"

#include "app/card_drive_dlg.h"
#include "app/destination_dlg.h"
#include "app/device_drive_dlg.h"
#include "platform/qt/help_window.h"

#include <QScreen>
#include <QTest>
#include <QTextBrowser>

using namespace desttest;

namespace {

class HelpWindowTest : public DestTest {
  protected:
    void SetUp() override {
        DestTest::SetUp();
        theApp.m_pDest->Create(true);
        ui::hooks().help = [](unsigned context) { qtui::ShowHelp(context); };
    }
    void TearDown() override {
        ui::ShowHelp(ui::kHelpQuit);
        DestTest::TearDown();
    }
};

enum class Where { AsOpened, LeftEdge, RightEdge, TopLeftCorner };

// F1 in the dialog (after `first`, when given), then the places of the dialog and of the help
// as the screen has them.
struct Places {
    QRect dialog, help;
    int helpWidth = 0;
};
Places PressF1(CDialog& dlg, const std::function<void(CDialog&)>& first = nullptr) {
    DialogScript script;
    Places p;
    script.On(dlg.TemplateId(), [&](CDialog& d) {
        if (first)
            first(d);
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : &d, Qt::Key_F1);
        if (QTextBrowser* help = qtui::HelpWindow()) {
            QApplication::processEvents();
            p.dialog = d.frameGeometry();
            p.help = help->frameGeometry();
            p.helpWidth = help->width();
        }
        ClickAt(d, ui::IDCANCEL);
    });
    dlg.DoModal();
    return p;
}

// Built twice, once for each screen (tests/app/CMakeLists.txt): each build holds the case of
// its own screen.
#if QEVO_NARROW_SCREEN
TEST_F(HelpWindowTest, OnANarrowScreenBelowOrAboveTheDialogNeverOverIt) {
    ASSERT_EQ(QApplication::primaryScreen()->geometry().size(), QSize(640, 1024));
    const QRect area = QApplication::primaryScreen()->availableGeometry();
    CDestinationDlg destination(nullptr);
    CCardDriveDlg card(nullptr);
    for (CDialog* dlg : {static_cast<CDialog*>(&destination), static_cast<CDialog*>(&card)}) {
        SCOPED_TRACE(dlg->TemplateId());
        const Places p = PressF1(*dlg);
        ASSERT_FALSE(p.help.isNull()) << "F1 opened no help";
        EXPECT_FALSE(p.help.intersects(p.dialog));
        EXPECT_TRUE(area.contains(p.help));
        EXPECT_TRUE(p.help.top() > p.dialog.bottom() || p.help.bottom() < p.dialog.top());
        EXPECT_GE(p.help.height(), 200);
        ui::ShowHelp(ui::kHelpQuit);
    }
}

#else
TEST_F(HelpWindowTest, BesideTheDialogNeverOverItAndNarrowerWhenTheSideIsShort) {
    ASSERT_EQ(QApplication::primaryScreen()->geometry().size(), QSize(1280, 1024));
    struct Case {
        const char* name;
        std::function<std::unique_ptr<CDialog>()> make;
        Where where;
        bool fullWidth; // room for the help's whole 560 pixels beside the dialog
    } cases[] = {
        {"destination", [] { return std::make_unique<CDestinationDlg>(nullptr); }, Where::AsOpened,
         false},
        {"card drive", [] { return std::make_unique<CCardDriveDlg>(nullptr); }, Where::AsOpened,
         false},
        {"device drive", [] { return std::make_unique<CDeviceDriveDlg>(nullptr); }, Where::AsOpened,
         false},
        {"destination at the left", [] { return std::make_unique<CDestinationDlg>(nullptr); },
         Where::LeftEdge, true},
        {"card drive at the right", [] { return std::make_unique<CCardDriveDlg>(nullptr); },
         Where::RightEdge, true},
        {"device drive in the corner", [] { return std::make_unique<CDeviceDriveDlg>(nullptr); },
         Where::TopLeftCorner, true},
    };
    const QRect area = QApplication::primaryScreen()->availableGeometry();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CDialog> dlg = c.make();
        const Places p = PressF1(*dlg, [&](CDialog& d) {
            const QRect frame = d.frameGeometry();
            switch (c.where) {
            case Where::AsOpened:
                break;
            case Where::LeftEdge:
                d.move(area.left(), frame.top());
                break;
            case Where::RightEdge:
                d.move(area.right() + 1 - frame.width(), frame.top());
                break;
            case Where::TopLeftCorner:
                d.move(area.topLeft());
                break;
            }
        });
        ASSERT_FALSE(p.help.isNull()) << "F1 opened no help";
        EXPECT_FALSE(p.help.intersects(p.dialog))
            << "help at " << p.help.x() << "," << p.help.y() << " " << p.help.width() << "x"
            << p.help.height() << ", dialog at " << p.dialog.x() << "," << p.dialog.y() << " "
            << p.dialog.width() << "x" << p.dialog.height();
        EXPECT_TRUE(area.contains(p.help));
        // Beside: the help's rows meet the dialog's.
        EXPECT_LT(p.help.top(), p.dialog.bottom());
        EXPECT_GT(p.help.bottom(), p.dialog.top());
        if (c.fullWidth) {
            EXPECT_EQ(p.helpWidth, 560);
        } else {
            EXPECT_LT(p.helpWidth, 560);
            EXPECT_GE(p.helpWidth, 300);
        }
        ui::ShowHelp(ui::kHelpQuit);
    }
}

#endif

} // namespace
