#pragma once
// What the main-dialog tests share: the destination tests' ground (shipped module, settings
// folder, card drives A: and E:, the handheld on a pty) plus a package folder as drive S:,
// the application's source, package directory and title list, packages written with the
// package writer, and every message dialog recorded and then shown for real, so that the
// script answers it through the modal hook.
#include "tests/app/click_support.h"
#include "tests/app/dest_test_support.h"

#include "core/installer_dlg.h"
#include "feedback/message_hook.h"
#include "feedback/progress_dlg.h"
#include "filesys/local_file_sys.h"
#include "formats/itl_file.h"
#include "formats/qpk_dir.h"
#include "platform/qt/controls.h"
#include "tests/support/package_builder.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <QWidget>

#include <cctype>
#include <fstream>
#include <iterator>
#include <strings.h>

namespace maintest {

using namespace desttest;

inline std::vector<uint8_t> Bytes(size_t size, uint8_t seed = 1) {
    return test_support::PatternBytes(size, seed, 13);
}
inline qpk::BuildItem File(const std::string& path, const std::string& version, size_t size,
                           uint8_t seed = 1) {
    return test_support::FileItem(path, version, Bytes(size, seed));
}
inline qpk::BuildItem Dir(const std::string& path) {
    return test_support::DirItem(path);
}

inline std::string ReadText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
inline std::vector<uint8_t> ReadBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}
// A path under root whose components match rel ("CHESS\\CHESS.EXE") ignoring case; empty
// when there is none. The device and the card may keep names in another case.
inline fs::path FindNoCase(const fs::path& root, const std::string& rel) {
    fs::path at = root;
    size_t start = 0;
    while (start <= rel.size()) {
        size_t end = rel.find('\\', start);
        if (end == std::string::npos)
            end = rel.size();
        const std::string part = rel.substr(start, end - start);
        start = end + 1;
        if (part.empty())
            continue;
        bool found = false;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(at, ec)) {
            if (strcasecmp(e.path().filename().c_str(), part.c_str()) == 0) {
                at = e.path();
                found = true;
                break;
            }
        }
        if (!found)
            return {};
    }
    return at;
}

// The texts of a list box, in its order.
inline std::vector<std::string> Texts(CDialog& d, int id) {
    std::vector<std::string> out;
    auto* list = d.Item<CListBox>(id);
    if (!list)
        return out;
    for (int i = 0; i < list->GetCount(); ++i)
        out.push_back(list->GetText(i));
    return out;
}
inline bool Enabled(CDialog& d, int id) {
    QWidget* w = d.GetDlgItem(id);
    return w && w->isEnabled();
}
inline bool Shown(CDialog& d, int id) {
    QWidget* w = d.GetDlgItem(id);
    return w && !w->isHidden();
}

class MainDlgTest : public DestTest {
  protected:
    void SetUp() override {
        DestTest::SetUp();
        fs::create_directories(packages);
        ::setenv("QEVO_DRIVE_S", packages.c_str(), 1);
        platform::RefreshDrives();
        ui::hooks().runMessage = [this](const ui::MessageBoxSpec& spec) {
            messages.push_back(spec);
            return RunMessageDialog(spec);
        };
        theApp.m_pSource = new CLocalFileSys;
        theApp.m_pSource->SetPath("S:\\");
        theApp.m_pPackages = new CQpkDir;
        theApp.m_pTitleList = new CItlFile;
    }
    void TearDown() override {
        CDialog::SetModalHook(nullptr);
        ::unsetenv("QEVO_DRIVE_S");
        DestTest::TearDown();
        // The source folder was the process's current one; leave it before it goes.
        std::error_code ec;
        fs::current_path(fs::temp_directory_path(), ec);
    }

    void UseCard() {
        theApp.m_pDest->Create(true);
        theApp.m_pDest->SetPath("A:\\");
    }
    // The handheld as the destination, connected, at drive "B:\\" or "C:\\".
    void UseHandheld(Handheld& handheld, const char* drive) {
        (void)handheld;
        theApp.m_pDest->Create(false);
        Remote()->SetPortAndBaud(2, 9600);
        ASSERT_TRUE(Remote()->Connect(nullptr, nullptr));
        theApp.m_pDest->SetPath(drive);
    }

    void WritePackage(const std::string& file, const std::string& title,
                      std::vector<qpk::BuildItem> items, const std::string& description = "") {
        const std::string text =
            description.empty() ? title + " for the Trellan 100." : description;
        test_support::WritePackage(packages / file,
                                   test_support::PackageSpec(title, std::move(items), text));
    }
    // A title list written straight into a folder, as another program would leave it.
    static void WriteTitleList(const fs::path& root, const std::string& text) {
        std::ofstream(root / "INSTALL.ITL", std::ios::binary) << text;
    }

    // Opens the main dialog and runs steps once it is up; a dialog the steps leave open is
    // closed as Esc closes it. Returns the dialog's result.
    int RunMain(const std::function<void(CInstallerDlg&)>& steps) {
        CInstallerDlg dlg(theApp.MainDlgObjects(), theApp.MainDlgChoosers());
        bool ran = false;
        script.On(101, [&](CDialog&) {
            ran = true;
            steps(dlg);
            if (!dlg.IsEnded())
                dlg.EndDialog(ui::IDCANCEL);
        });
        const int result = dlg.DoModal();
        EXPECT_TRUE(ran) << "the main dialog did not come up";
        return result;
    }

    // Selects the entry with this text as a user does: a mouse click on it, which gives the
    // list the focus (the other list's selection goes) and selects the entry.
    static void Pick(CInstallerDlg& d, int listId, const std::string& text) {
        auto* list = d.Item<CListBox>(listId);
        ASSERT_NE(list, nullptr);
        QApplication::setActiveWindow(&d);
        for (int i = 0; i < list->GetCount(); ++i) {
            if (list->GetText(i) == text) {
                list->scrollToItem(list->item(i));
                const QRect r = list->visualItemRect(list->item(i));
                ASSERT_FALSE(r.isEmpty()) << text;
                QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
                EXPECT_TRUE(list->hasFocus()) << "list " << listId;
                EXPECT_EQ(list->GetCurSel(), i) << text;
                return;
            }
        }
        ADD_FAILURE() << "no entry '" << text << "' in list " << listId;
    }

    std::vector<uint16_t> Ids() const { return MessageIds(); }

    fs::path packages = dir.Path() / "packages";
    DialogScript script;
};

// Presses the progress dialog's Cancel, a click at its place that the install's pump
// dispatches, once the copy has moved 2 KB.
class CancelDuringCopy : public QObject {
  public:
    CancelDuringCopy() { QCoreApplication::instance()->installEventFilter(this); }
    ~CancelDuringCopy() override { QCoreApplication::instance()->removeEventFilter(this); }
    bool pressed = false;

  protected:
    bool eventFilter(QObject* target, QEvent* e) override {
        auto* p = qobject_cast<CProgressDlg*>(target);
        if (pressed || !p || static_cast<unsigned>(e->type()) != g_msgUpdateStatus ||
            p->m_lTotal == 0 || p->m_lDone < 2048)
            return false;
        pressed = true;
        QPointer<CProgressDlg> guard(p);
        QMetaObject::invokeMethod(
            p,
            [guard] {
                if (guard)
                    ClickAt(*guard, ui::IDCANCEL);
            },
            Qt::QueuedConnection);
        return false;
    }
};

} // namespace maintest
