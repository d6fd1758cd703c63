/*
 * Lets the user pick which PC drive holds the card and moves the shared destination there.
 * OnInitDialog lists the destination's top level, orders the drive letters and fills the box with
 * a drive name and its folder per entry; OnOK cuts the name back out of the chosen entry and tests
 * the drive. Both work on theApp.m_pDest, so each saves its path first. After an OK that succeeds
 * the destination stays on the new drive; after a failure the old path returns.
 */
#include "app/card_drive_dlg.h"

#include "app/installer_app.h"
#include "dest/dest_file_sys.h"
#include "feedback/app_exception.h"
#include "feedback/feedback_errors.h"
#include "link/link_errors.h"
#include "platform/drive_table.h"
#include "platform/format.h"
#include "platform/ui_hooks.h"

#include <QAbstractItemView>

#include <cctype>

namespace {

constexpr unsigned kHelpContext = 7;

// Only the first two characters are tested and only capitals pass, so a longer text such as an
// entry of the box also counts.
bool IsDriveName(const char* name) {
    return name != nullptr && name[0] >= 'A' && name[0] <= 'Z' && name[1] == ':';
}

} // namespace

std::string DriveEntryText(const char* driveName) {
    std::string text(driveName, 2);
    const std::string folder = platform::DriveFolder(driveName[0]);
    if (!folder.empty())
        text += "   " + folder;
    return text;
}

std::string DriveOfEntry(const std::string& entry) {
    if (entry.size() < 2 || !IsDriveName(entry.c_str()))
        return {};
    return entry.substr(0, 2);
}

std::vector<char> CardDriveOrder(const std::vector<char>& letters) {
    // The host's whole file system is no card; media and the user's own drives lead.
    std::vector<char> order;
    // The first pass takes removable and mapped drives, the second the rest, so input order
    // survives within each part: C, D, E with only E removable gives E, C, D.
    for (const bool leading : {true, false})
        for (const char letter : letters) {
            if (platform::IsWholeFileSystem(letter))
                continue;
            const platform::DriveOrigin origin = platform::OriginOf(letter);
            const bool lead = origin == platform::DriveOrigin::removable ||
                              origin == platform::DriveOrigin::mapped;
            if (lead == leading)
                order.push_back(letter);
        }
    return order;
}

CCardDriveDlg::CCardDriveDlg(QWidget* parent) : CDialog(105, parent) {}

bool CCardDriveDlg::OnInitDialog() {
    m_pDrives = Item<CComboBox>(kDrives);
    CDialog::OnInitDialog();
    CenterWindow();
    CDestFileSys* dest = theApp.m_pDest;

    // Stays 0 when the current path has no drive letter; a path on e: gives E, matching the
    // capitals IsDriveName lets through.
    char current = 0;
    if (const char* full = dest->GetPathSegment(psFull); full && full[0] && full[1] == ':') {
        current = static_cast<char>(std::toupper(static_cast<unsigned char>(full[0])));
        if (current < 'A' || current > 'Z')
            current = 0;
    }

    char saved[kMaxPath + 1];
    dest->CopyPath(saved);
    // With an empty path the entry names include the drives themselves; a null name ends the
    // listing.
    ErrorScope([&] {
        dest->SetPath("");
        std::vector<char> letters;
        for (int i = 0;; ++i) {
            const char* name = dest->GetEntryName(i);
            if (name == nullptr)
                break;
            if (IsDriveName(name) && name[2] == '\0')
                letters.push_back(name[0]);
        }
        // Entry 0 stays selected when the current drive is not among those offered.
        int selection = 0;
        for (const char letter : CardDriveOrder(letters)) {
            if (!m_pDrives)
                break;
            const char name[3] = {letter, ':', '\0'};
            const int index = m_pDrives->AddString(DriveEntryText(name));
            if (letter == current)
                selection = index;
        }
        if (m_pDrives && m_pDrives->GetCount() > 0) {
            m_pDrives->SetCurSel(selection);
            // The drop-down shows each folder whole, however narrow the box.
            m_pDrives->view()->setMinimumWidth(m_pDrives->view()->sizeHintForColumn(0) + 8);
        }
    });
    // Outside the scope, so the path is put back even when listing the drives failed.
    dest->SetPath(saved);
    if (g_error.GetCode() != 0) {
        g_error.Report(true);
        EndDialog(ui::IDCANCEL);
    }
    return true;
}

void CCardDriveDlg::OnOK() {
    CDestFileSys* dest = theApp.m_pDest;
    char saved[kMaxPath + 1];
    dest->CopyPath(saved);
    const std::string entry = m_pDrives && m_pDrives->GetCurSel() >= 0
                                  ? m_pDrives->GetLBText(m_pDrives->GetCurSel())
                                  : std::string();
    platform::CopyBounded(g_szBuffer, DriveOfEntry(entry).c_str());
    if (g_szBuffer[0] == '\0') {
        // No card drive to offer: the card the user means is not in any drive.
        g_error.Set(wexon::kErrNoCard, sevError, saved[0] != '\0' ? saved : "A:\\");
        g_error.Report(true);
        return;
    }

    const bool ok = ErrorScope([&] {
        dest->SetPath(g_szBuffer);
        dest->Exists(true);
    });
    if (ok) {
        EndDialog(ui::IDOK);
        return;
    }
    const uint32_t code = g_error.GetCode();
    if (code == kErrFileNotFound || code == kErrPathNotFound) {
        // No card in the drive: name the drive's root rather than the file error.
        char root[kMaxPath + 4];
        // Copied into root before the old path is put back, since the message must name the drive
        // that was tried.
        const char* full = dest->GetPathSegment(psFull);
        platform::FormatInto(root, "%s", full ? full : g_szBuffer);
        g_error.Clear();
        g_error.Set(wexon::kErrNoCard, sevError, root);
    }
    g_error.Report(true);
    dest->SetPath(saved);
}

bool CCardDriveDlg::OnCommand(int id) {
    if (id == kHelp || id == kHelpCommand) {
        ui::ShowHelp(kHelpContext);
        return true;
    }
    return CDialog::OnCommand(id);
}
