/*
 * Drives the main window, which shows the packages of a source folder beside the titles installed
 * at a destination. The rows of both lists carry raw pointers into m_objects.packages and
 * m_objects.titleList, so a refresh empties a list box before it replaces the object behind it.
 * Each refresh collects errors in an ErrorScope, brings the controls into a consistent state and
 * then throws the error on. Button presses come in through OnCommand and list events through
 * OnNotify; both lead to UpdateControls, which derives the buttons and texts from the current
 * selection.
 */
#include "core/installer_dlg.h"

#include "core/core_errors.h"
#include "core/message_text.h"
#include "core/size_report.h"
#include "core/version_number.h"
#include "dest/dest_file_sys.h"
#include "feedback/app_exception.h"
#include "feedback/feedback_errors.h"
#include "filesys/host_path.h"
#include "filesys/local_file_sys.h"
#include "formats/itl_file.h"
#include "formats/itl_item.h"
#include "formats/itl_pack.h"
#include "formats/qpk_dir.h"
#include "formats/qpk_item.h"
#include "formats/qpk_pack.h"
#include "link/remote_file_sys.h"
#include "platform/qt/controls.h"
#include "platform/res_module.h"
#include "platform/resources.h"
#include "platform/run_state.h"
#include "platform/ui_hooks.h"
#include "resources/string_ids.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <strings.h>
#include <unistd.h>
#include <utility>

CInstallerDlg* g_mainDlg = nullptr;

namespace {

// A title's version as the user knows it: the highest version among its files (its folders
// when it has no file), as written; empty when it has no item.
template <class Pack> std::string VersionOf(const Pack& pack) {
    // A file displaces a folder whatever their versions: a folder with 9.0 and a file with 1.2
    // give 1.2. Between two items of the same kind the higher version wins, and on a tie the
    // earlier item stays. The pointer refers to the item's own text, which is copied on return.
    const char* best = nullptr;
    bool bestIsFile = false;
    for (int i = 0; i < pack.GetItemCount(); ++i) {
        const auto* item = pack.GetItem(i);
        if (item == nullptr)
            continue;
        const bool isFile = !item->IsDir();
        if (best == nullptr || (isFile && !bestIsFile) ||
            (isFile == bestIsFile &&
             core::VersionValue(item->GetVersion()) > core::VersionValue(best))) {
            best = item->GetVersion();
            bestIsFile = isFile;
        }
    }
    return best ? std::string(best) : std::string();
}

bool SameTitle(const char* a, const char* b) {
    return ::strcasecmp(a, b) == 0;
}

// The free space of a large disk is longer than the template's field: the field grows to
// the left, up to the end of its caption, so that the whole figure shows.
void FitFreeSpace(QLabel* value, const QLabel* caption) {
    if (!value)
        return;
    const int need = value->fontMetrics().horizontalAdvance(value->text()) + 2;
    // The field is only touched when the text does not fit, so one that was widened for an earlier
    // figure keeps its width.
    if (need <= value->width())
        return;
    // QRect::right() is x + width - 1, hence the + 1 below. A field at x 100 with width 50 has
    // right 149; a need of 80 gives left 70, and the right edge stays where it was.
    const int right = value->geometry().right();
    int left = right + 1 - need;
    // The limit is the end of the caption's text, not of its widget, plus a gap of four pixels.
    // When this limit wins, the field is narrower than the text needs.
    if (caption)
        left = std::max(left, caption->x() +
                                  caption->fontMetrics().horizontalAdvance(caption->text()) + 4);
    value->setGeometry(left, value->y(), right + 1 - left, value->height());
}

constexpr uint16_t kConnectionLostHelp = 19;
constexpr unsigned kMainHelpContext = 16;
constexpr uint16_t kAppIcon = 2;

// What follows the last backslash of a path; the whole path when it has none.
const char* FileNameOf(const char* path) {
    const char* slash = std::strrchr(path, '\\');
    return slash ? slash + 1 : path;
}

void ReplaceTitleList(CItlFile*& titleList) {
    delete titleList;
    // Cleared before the new list is made: if that throws, the caller's pointer is null and not
    // left on the deleted list.
    titleList = nullptr;
    titleList = new CItlFile;
}

} // namespace

CInstallerDlg::CInstallerDlg(const CMainDlgObjects& objects, CMainDlgChoosers choosers,
                             QWidget* parent)
    : CDialog(101, parent), m_objects(objects), m_choosers(std::move(choosers)) {
    // A package file or a folder dropped from a file manager opens as "Open with" does.
    setAcceptDrops(true);
}

CInstallerDlg::~CInstallerDlg() {
    // Another dialog may have been entered here since; its pointer must survive the end of this
    // one.
    if (g_mainDlg == this)
        g_mainDlg = nullptr;
}

void CInstallerDlg::DoDataExchange() {
    m_listSource = Item<CListBox>(kSourceList);
    m_listDest = Item<CListBox>(kDestList);
}

bool CInstallerDlg::OnInitDialog() {
    ErrorScope([&] {
        CDialog::OnInitDialog();
        CenterWindow();
        // Must come before the refreshes. They skip a null list box without complaint, so the rows
        // would simply be absent.
        DoDataExchange();
        // The font and the icon are made once for the dialog object and kept for later openings.
        if (!m_bFontCreated) {
            m_fontDesc = QFont(QStringLiteral("Arial"));
            m_fontDesc.setStyleHint(QFont::SansSerif);
            m_fontDesc.setWeight(QFont::Normal);
            // A cell 14 pixels high, as the old font asked for.
            m_fontDesc.setPixelSize(12);
            m_bFontCreated = 1;
            m_hIcon = LoadPicture(res::IconPictureName(kAppIcon));
        }
        // The window is built anew at every opening, so its box gets the font every time.
        if (QWidget* description = GetDlgItem(kDescription))
            description->setFont(m_fontDesc);
        if (!m_hIcon.isNull())
            setWindowIcon(QIcon(m_hIcon));

        // Both refreshes throw what they recorded. A failure on the destination side therefore
        // skips the source side as well, and the dialog is closed with IDCANCEL below.
        RefreshDestinationList();
        RefreshSourceList();

        if (m_listSource)
            m_listSource->setFocus(Qt::OtherFocusReason);
        if (m_listDest)
            m_listDest->SetCurSel(-1);
        m_nDestSel = 0;
        SelectOpenedPackage();
        UpdateControls();
    });
    if (g_error.GetCode() != 0) {
        g_error.Report(true);
        g_error.Clear();
        EndDialog(ui::IDCANCEL);
    }
    return false;
}

bool IsPackageFileName(const std::string& name) {
    // The length test asks for at least one character before the extension: "a.QPK" passes, a bare
    // ".qpk" does not.
    return name.size() > 4 && ::strcasecmp(name.c_str() + name.size() - 4, ".qpk") == 0;
}

CQpkPack* CInstallerDlg::SelectedPackage() const {
    if (!m_listSource || m_listSource->GetCount() == 0 || m_listSource->GetCurSel() < 0)
        return nullptr;
    return static_cast<CQpkPack*>(m_listSource->GetItemDataPtr(m_listSource->GetCurSel()));
}

CItlPack* CInstallerDlg::SelectedEntry() const {
    if (!m_listDest || m_listDest->GetCount() == 0 || m_listDest->GetCurSel() < 0)
        return nullptr;
    return static_cast<CItlPack*>(m_listDest->GetItemDataPtr(m_listDest->GetCurSel()));
}

CItlPack* CInstallerDlg::CurrentEntry() const {
    CItlPack* entry = SelectedEntry();
    // A title list read again behind the rows leaves them pointing into the old one.
    CItlFile* list = m_objects.titleList;
    // Only addresses are compared, so a row pointer into a deleted list is not followed. Code that
    // reads from the entry has to come through here; SelectedEntry alone is enough for a null
    // test.
    for (int i = 0; entry && list && i < list->GetPackCount(); ++i)
        if (list->GetPack(i) == entry)
            return entry;
    return nullptr;
}

void CInstallerDlg::UpdateControls() {
    const bool source = SelectedPackage() != nullptr;
    const bool dest = SelectedEntry() != nullptr;
    const bool haveDest = m_bNoDestination == 0;
    auto enable = [this](int id, bool on) {
        QWidget* w = GetDlgItem(id);
        if (!w)
            return;
        // A button that goes grey keeps no focus, as on the old system, where the focus
        // did not wander to the next control (and into a list's focus handler).
        if (!on && w->hasFocus())
            w->clearFocus();
        w->setEnabled(on);
    };
    // Installing and uninstalling both need a destination. The size of a package can be shown
    // without one, the size of an installed title cannot.
    enable(kInstall, source && haveDest);
    enable(kUninstall, dest && haveDest);
    enable(kSize, source || (dest && haveDest));

    // A selected package takes precedence over a selected title. A title without any version falls
    // through to the last branch, which empties both texts.
    if (CQpkPack* pack = SelectedPackage()) {
        SetDlgItemText(kPackageName, FileNameOf(pack->GetPath()));
        SetDlgItemText(kDescription, pack->GetDescription());
    } else if (CItlPack* title = CurrentEntry(); title && !VersionOf(*title).empty()) {
        SetDlgItemText(kPackageName, "");
        SetDlgItemText(kDescription,
                       core::FormatText(res::String(kStrInstalledVersion),
                                        {core::TextArg::Text(VersionOf(*title).c_str())}));
    } else {
        SetDlgItemText(kPackageName, "");
        SetDlgItemText(kDescription, "");
    }
}

// --- focus and selection: at most one list shows a selection

void CInstallerDlg::FocusList(CListBox* focused, int16_t remembered, CListBox* other) {
    ErrorScope([&] {
        // Brings back the row LeaveList stored, or no selection if it stored -1. The other list is
        // cleared before UpdateControls runs, as that would otherwise see two selections and
        // enable the buttons of both sides.
        if (focused)
            focused->SetCurSel(remembered);
        if (other)
            other->SetCurSel(-1);
        UpdateControls();
    });
    g_error.Report(true);
}

void CInstallerDlg::LeaveList(CListBox* list, int16_t& remembered) {
    // The row has to be stored when the focus leaves, because FocusList of the other list clears
    // this selection right afterwards.
    if (list)
        remembered = static_cast<int16_t>(list->GetCurSel());
    UpdateControls();
}

void CInstallerDlg::OpenList(CListBox* list, int16_t& remembered) {
    if (list) {
        list->SetCurSel(0);
        // Set before the focus moves: the focus handler selects the remembered row, so an old
        // value of 5 would undo the selection of row 0.
        remembered = 0;
        list->setFocus(Qt::OtherFocusReason);
    }
    UpdateControls();
}

void CInstallerDlg::OnSourceSetFocus() {
    FocusList(m_listSource, m_nSourceSel, m_listDest);
}

void CInstallerDlg::OnSourceKillFocus() {
    LeaveList(m_listSource, m_nSourceSel);
}

void CInstallerDlg::OnSourceSelChange() {
    UpdateControls();
}

void CInstallerDlg::OnDestSetFocus() {
    FocusList(m_listDest, m_nDestSel, m_listSource);
}

void CInstallerDlg::OnDestKillFocus() {
    LeaveList(m_listDest, m_nDestSel);
}

void CInstallerDlg::OnDestSelChange() {
    UpdateControls();
}

// --- the destination side

CInstallerDlg::CCommandWalk::CCommandWalk(CInstallerDlg& dlg) : m_dlg(dlg) {
    // Walks nest, for instance when a command that holds one calls RefreshDestinationList. The
    // save count is noted by the outermost walk alone, so a save made anywhere within the command
    // still counts as later.
    if (m_dlg.m_nWalks++ == 0)
        m_dlg.m_nSavesBeforeWalk = CItlFile::SavesSoFar();
    if (m_dlg.m_objects.dest)
        m_walk.emplace(*m_dlg.m_objects.dest);
}

CInstallerDlg::CCommandWalk::~CCommandWalk() {
    // Members are destroyed after the destructor's body, so the reset is written out to end the
    // walk before the count drops.
    m_walk.reset();
    --m_dlg.m_nWalks;
}

// Tells whether the title list in memory may stand in for a fresh read. It must have been saved to
// this remote destination since the outermost walk began: with 7 saves noted, a SavedAs of 8
// passes and 7 does not. The destination's walk check must also have been made exactly once and
// still hold. Outside a walk the answer is no.
bool CInstallerDlg::ListIsAsWritten() const {
    const CDestFileSys* dest = m_objects.dest;
    const CItlFile* list = m_objects.titleList;
    // On a card another program may write between two commands; on the handheld only its
    // user, which each command's check covers.
    return m_nWalks > 0 && dest && dest->IsRemote() && list && dest->WalkChecks() == 1 &&
           dest->WalkCheckHolds() && list->SavedAs(dest) > m_nSavesBeforeWalk;
}

void CInstallerDlg::RefreshDestinationList() {
    const CCommandWalk walk(*this);
    CDestFileSys* dest = m_objects.dest;
    const platform::CHeldPump hold;
    uint64_t freeBytes = 0;
    {
        const platform::CWaitScope wait;
        ErrorScope([&] {
            if (m_listDest)
                m_listDest->ResetContent();
            // What this command wrote to the handheld is not read back.
            bool keep = ListIsAsWritten();
            if (!keep)
                ReplaceTitleList(m_objects.titleList);

            // The result is not used. The call is there to report a lost destination and offer the
            // choice of another; the Probe below decides whether one is present.
            IsDestinationReady();
            g_error.Report(true);

            const bool present = dest && dest->Probe(true, true);
            // Asked a second time because the destination chooser may have run in between, and the
            // answer from before it may no longer hold.
            if (keep && !(present && ListIsAsWritten())) {
                keep = false;
                ReplaceTitleList(m_objects.titleList);
            }
            if (present) {
                if (!keep)
                    m_objects.titleList->Load(dest);
                for (int i = 0; i < m_objects.titleList->GetPackCount(); ++i) {
                    CItlPack* pack = m_objects.titleList->GetPack(i);
                    std::string text = pack->GetTitle();
                    if (!pack->IsComplete())
                        text += res::String(kStrPartial);
                    // The row points into the title list, so the list must not be replaced while
                    // the row is still there.
                    if (m_listDest)
                        m_listDest->SetItemDataPtr(m_listDest->AddString(text), pack);
                }
                // Asked here, inside the scope: on the device this is a command that can fail
                // like any other, and its failure must leave the side showing no destination.
                freeBytes = dest->GetFreeBytes();
            }
        });
    }

    // Any error recorded above counts as no destination, even if the titles were read and only the
    // free space could not be had.
    const bool present = g_error.GetCode() == 0 && dest && dest->Probe(false, true);
    if (!present) {
        m_bNoDestination = 1;
        ShowDestinationLabels(false);
        if (dest)
            dest->Drop();
    } else {
        m_bNoDestination = 0;
        // Whole kilobytes rounded up, in 64 bits: a PC drive tells its free bytes in full.
        const uint64_t kilobytes = (freeBytes + 1023) / 1024;
        // The text goes in before the fit, which measures it. One free byte shows as 1, 2049 bytes
        // show as 3.
        SetDlgItemText(kFreeSpace, std::to_string(kilobytes) + " " + res::String(kStrUnit));
        FitFreeSpace(Item<QLabel>(kFreeSpace), Item<QLabel>(kSpaceLabel));
        ShowDestinationLabels(true);
    }
    if (g_error.GetCode() != 0) {
        // The entries of the list must not outlive the title list they point into.
        if (m_listDest)
            m_listDest->ResetContent();
        ReplaceTitleList(m_objects.titleList);
    }
    UpdateControls();
    // Thrown last, when the labels, the rows and the buttons already agree with each other. A
    // caller that wants no exception has to wrap the call, as AbandonForLostDestination does.
    g_error.ThrowIfError();
}

void CInstallerDlg::ShowDestinationLabels(bool present) {
    QWidget* space = GetDlgItem(kFreeSpace);
    QWidget* spaceLabel = GetDlgItem(kSpaceLabel);
    if (space)
        space->setVisible(present);
    if (spaceLabel)
        spaceLabel->setVisible(present);
    if (!present) {
        SetDlgItemText(kDestName, res::String(kStrNoDestination));
        return;
    }
    // No null test is needed from here on: present is passed as true only after the destination
    // was found and answered its probe.
    CDestFileSys* dest = m_objects.dest;
    uint16_t name = kStrPcCard;
    if (dest->IsRemote())
        name = dest->GetPathSegment(psFull)[0] == 'B' ? kStrMainMemory : kStrDeviceCard;
    SetDlgItemText(kDestName, res::String(name));
}

bool CInstallerDlg::IsDestinationReady() {
    CDestFileSys* dest = m_objects.dest;
    // A destination that fails this first probe gives a plain false without a message. The message
    // and the chooser below are for one that passes here and then fails the second probe.
    if (!dest || !dest->Probe(false, false))
        return false;
    bool ready = false;
    ErrorScope([&] {
        ready = dest->Probe(true, false);
        if (ready)
            return;
        // Whatever the failed probe recorded is dropped, so that the report names the lost card or
        // connection instead.
        g_error.Clear();
        if (dest->IsLocal())
            g_error.Set(kErrCardRemoved);
        else if (dest->IsRemote())
            g_error.Set(kErrConnectionLost, sevError, nullptr, nullptr, kConnectionLostHelp);
        g_error.Report(true);
        if (dest->IsRemote())
            dest->GetRemote()->Disconnect(false);
        // The choice is an ordinary dialog loop; whatever hold the caller has is lifted
        // while it runs and comes back afterwards.
        const int16_t hold = platform::g_run.m_nHold;
        platform::g_run.m_nHold = 0;
        if (m_choosers.chooseDestination)
            m_choosers.chooseDestination(this, true);
        platform::g_run.m_nHold = hold;
    });
    // After a loss this is false even if the user has just chosen another destination, because
    // ready was settled before the chooser ran. The caller has to probe again to learn about the
    // new one.
    return ready && dest->Probe(false, false);
}

// True also when the list cannot be read, since equal then stays false; the error remains in
// g_error. On a difference the fresh list replaces the old one at once, and the destination rows
// point into the deleted list until they are filled again. CurrentEntry exists for that interval.
bool CInstallerDlg::HasDestinationChanged() {
    platform::CWaitScope wait;
    std::unique_ptr<CItlFile> fresh;
    bool equal = false;
    ErrorScope([&] {
        fresh = std::make_unique<CItlFile>();
        fresh->Load(m_objects.dest);
        equal = fresh->IsEqual(m_objects.titleList);
    });
    if (equal)
        return false;
    if (fresh) {
        delete m_objects.titleList;
        m_objects.titleList = fresh.release();
    }
    return true;
}

// --- the source side

void CInstallerDlg::RefreshSourceList() {
    // The hold lasts for the whole refresh, the wait cursor only for the inner block, so it is
    // gone before an error is thrown on.
    const platform::CHeldPump hold;
    {
        const platform::CWaitScope wait;
        ErrorScope([&] {
            // The folder becomes the process's current one (the directory dialog starts there)
            // and its path goes into the label.
            const std::string path = m_objects.source->GetPathSegment(psFull);
            std::string host;
            // A folder that cannot become the current one does not stop the scan. errno is reset
            // so that the failure is not taken for that of a later call.
            if (ResolveHostPath(path.c_str(), host) == HostPathResult::ok &&
                ::chdir(host.c_str()) != 0)
                errno = 0;
            if (auto* label = Item<QLabel>(kSourcePath)) {
                // A long path keeps its end, the part that names the folder.
                const QFontMetrics fm(label->font());
                label->setText(fm.elidedText(ToQt(path), Qt::ElideLeft, label->width()));
                label->setToolTip(ToQt(path));
            }

            if (m_listSource)
                m_listSource->ResetContent();
            delete m_objects.packages;
            // Null until the new object exists, so a failure in between leaves no pointer to the
            // deleted packages.
            m_objects.packages = nullptr;
            m_objects.packages = new CQpkDir;
            // Damaged packages are asked for when the folder differs from the one scanned last, so
            // refreshing the same folder does not bring them up again. The path is stored before
            // the scan, so a scan that fails counts too.
            const bool showDamaged = path != m_strDamageShown;
            m_strDamageShown = path;
            m_objects.packages->Scan(m_objects.source, showDamaged);
            const int count = m_objects.packages->GetPackCount();
            for (int i = 0; i < count; ++i) {
                CQpkPack* pack = m_objects.packages->GetPack(i);
                // Two packages of one title would be two identical rows: each says its version.
                bool twin = false;
                // Each title is compared with all the others without regard to case. Of "Chess",
                // "chess" and "Maps" the first two get a version and the third does not. A twin
                // whose package yields no version keeps its plain title.
                for (int j = 0; j < count && !twin; ++j)
                    twin = j != i &&
                           SameTitle(m_objects.packages->GetPack(j)->GetTitle(), pack->GetTitle());
                const std::string version = twin ? VersionOf(*pack) : std::string();
                const std::string text =
                    version.empty() ? std::string(pack->GetTitle())
                                    : core::FormatText(res::String(kStrTitleVersion),
                                                       {core::TextArg::Text(pack->GetTitle()),
                                                        core::TextArg::Text(version.c_str())});
                if (m_listSource)
                    m_listSource->SetItemDataPtr(m_listSource->AddString(text), pack);
            }
        });
    }
    UpdateControls();
    g_error.ThrowIfError();
}

void CInstallerDlg::SelectOpenedPackage() {
    // The wish is good for one use. The explicit clear matters because a moved-from string has no
    // defined content, and a remainder would steer the next call.
    const std::string wanted = std::move(m_strSelectNext);
    m_strSelectNext.clear();
    if (!m_listSource)
        return;
    // Row 0 stands when nothing is wanted or no file name matches.
    int row = 0;
    for (int i = 0; !wanted.empty() && i < m_listSource->GetCount(); ++i) {
        const auto* pack = static_cast<const CQpkPack*>(m_listSource->GetItemDataPtr(i));
        if (pack && ::strcasecmp(FileNameOf(pack->GetPath()), wanted.c_str()) == 0) {
            row = i;
            break;
        }
    }
    m_listSource->SetCurSel(row);
    // The remembered row must follow the selection, or the next focus event would put the old row
    // back.
    m_nSourceSel = static_cast<int16_t>(row);
}

// --- exit, help, painting

bool CInstallerDlg::ConfirmExit() {
    return ui::RunMessage(ui::MessageBox(kStrExitCaption, ui::Icon::Question,
                                         {kStrExit, kStrCancel}, 0, kStrExitQuestion)) == ui::IDOK;
}

void CInstallerDlg::OnClose() {
    if (ConfirmExit())
        EndDialog(ui::IDOK);
}

void CInstallerDlg::OnExit() {
    if (ConfirmExit())
        EndDialog(ui::IDOK);
}

void CInstallerDlg::OnHelp() {
    ui::ShowHelp(kMainHelpContext);
}

void CInstallerDlg::closeEvent(QCloseEvent* e) {
    // Ignoring the event keeps Qt from closing the window by itself. It goes away through
    // EndDialog, and only once the user has confirmed.
    e->ignore();
    OnClose();
}

void CInstallerDlg::paintEvent(QPaintEvent* e) {
    // A minimized window shows its icon in place of its contents; without an icon it is painted as
    // usual.
    if (isMinimized() && !m_hIcon.isNull()) {
        QPainter painter(this);
        painter.drawPixmap(0, 0, m_hIcon);
        return;
    }
    CDialog::paintEvent(e);
}

// --- dispatch

bool CInstallerDlg::OnCommand(int id) {
    switch (id) {
    case kInstall:
        OnInstall();
        return true;
    case kUninstall:
        OnUninstall();
        return true;
    case kSize:
        OnSizeInfo();
        return true;
    case kDirectory:
        OnDirectory();
        return true;
    case kDestination:
        OnDestination();
        return true;
    case kExit:
        OnExit();
        return true;
    case kHelp:
    case kHelpCommand:
        OnHelp();
        return true;
    default:
        // Ids not listed here belong to the base dialog, whose answer is passed on.
        return CDialog::OnCommand(id);
    }
}

// Turns the list boxes' events into handler calls. When the focus moves between the lists, the
// kill-focus handler must run before the set-focus handler, so that the old row is stored before
// it is cleared.
void CInstallerDlg::OnNotify(int id, int code) {
    if (id == kSourceList) {
        if (code == nfSetFocus)
            OnSourceSetFocus();
        else if (code == nfKillFocus)
            OnSourceKillFocus();
        else if (code == nfSelChange)
            OnSourceSelChange();
    } else if (id == kDestList) {
        if (code == nfSetFocus)
            OnDestSetFocus();
        else if (code == nfKillFocus)
            OnDestKillFocus();
        else if (code == nfSelChange)
            OnDestSelChange();
    }
}

bool CInstallerDlg::OnRegisteredMessage(unsigned message) {
    // Every other registered message is declined with false, g_msgUpdateStatus included.
    if (message != g_msgInstalling)
        return false;
    OnInstalling();
    return true;
}

// Forgets the pointers of a run without deleting anything, so whatever they point at must be
// released by its owner.
void CInstallerDlg::ResetRunPointers() {
    m_pCurPackage = nullptr;
    m_pCurTitleList = nullptr;
    m_pProgressDlg = nullptr;
    m_ppszStatus = nullptr;
    m_plProgressTotal = nullptr;
    m_plProgressDone = nullptr;
}

void CInstallerDlg::AbandonForLostDestination() {
    // The original error is reported first, before the refresh can record one of its own. The
    // refresh throws if the destination is still gone, hence the quiet scope, and the final Clear
    // keeps that second error from reaching the next command.
    g_error.Report(true);
    QuietScope([&] { RefreshDestinationList(); });
    g_error.Clear();
}
