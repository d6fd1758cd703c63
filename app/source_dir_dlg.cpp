/*
 * Lets the user walk through drives and folders to pick the package folder, moving the process's
 * working directory along with each step. ChangeTo is the one way to a new folder: it maps the
 * drive path to a host folder, enters it, records it in m_directory and refills the lists. OK
 * leaves the process in the chosen folder, and ChoosePackageFolder reads the choice back from
 * there; Cancel returns to the folder noted at opening. So nothing else may change the working
 * directory between OK and that reading.
 */
#include "app/source_dir_dlg.h"

#include "app/card_drive_dlg.h"
#include "app/settings.h"
#include "feedback/app_exception.h"
#include "feedback/feedback_errors.h"
#include "filesys/host_path.h"
#include "platform/resources.h"
#include "platform/run_state.h"
#include "platform/ui_hooks.h"
#include "resources/string_ids.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <set>
#include <strings.h>
#include <unistd.h>

namespace {

constexpr unsigned kHelpContext = 15;

std::string CurrentFolder() {
    char cwd[PATH_MAX + 1];
    return getcwd(cwd, sizeof cwd) ? std::string(cwd) : std::string();
}

// Entries of a list in the order the old lists kept them: ignoring case.
bool LessNoCase(const std::string& a, const std::string& b) {
    return strcasecmp(a.c_str(), b.c_str()) < 0;
}

} // namespace

bool IsPackageFileName(const char* name) {
    // The dot must not be the first character: "GAME.QPK" and "a.b.qpk" pass, while ".qpk" alone
    // and a null name do not.
    const char* dot = name ? std::strrchr(name, '.') : nullptr;
    return dot != nullptr && dot != name && strcasecmp(dot, ".qpk") == 0;
}

CSourceDirDlg::CSourceDirDlg(QWidget* parent) : CDialog(142, parent) {
    m_strTitle = res::String(kStrChangeDirectories);
}

bool CSourceDirDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    if (!m_strTitle.empty())
        setWindowTitle(ToQt(m_strTitle));
    SetDlgItemText(ui::IDOK, res::String(kStrOk));
    SetDlgItemText(ui::IDCANCEL, res::String(kStrCancel));
    CenterWindow();
    // Noted before the first ChangeTo, which already moves the process; OnCancel needs the folder
    // from before that.
    m_startFolder = CurrentFolder();

    // Starts out empty, so if the lookup writes nothing the first drive is used instead.
    char start[kMaxPath + 1] = {};
    QuietScope([&] { m_fs.GetCurrentDir(start, sizeof start); });
    // The drives must be listed before ChangeTo, because FillLists selects the current drive among
    // them.
    FillDrives();
    if (start[0] == '\0' || !ChangeTo(start)) {
        // The process's folder is on no drive: begin at the first drive's root.
        auto* drives = Item<CComboBox>(kDrives);
        if (drives && drives->GetCount() > 0)
            ChangeTo(DriveOfEntry(drives->GetLBText(0)) + "\\");
    }
    if (QWidget* list = GetDlgItem(kDirectories))
        list->setFocus(Qt::OtherFocusReason);
    return false;
}

void CSourceDirDlg::FillDrives() {
    auto* drives = Item<CComboBox>(kDrives);
    if (!drives)
        return;
    drives->ResetContent();
    QuietScope([&] {
        // With an empty path the entries are the drives. This leaves m_fs on no folder, so a
        // ChangeTo has to follow.
        m_fs.SetPath("");
        for (int i = 0;; ++i) {
            const char* name = m_fs.GetEntryName(i);
            if (name == nullptr)
                break;
            drives->AddString(DriveEntryText(name));
        }
    });
}

// The chdir is the last step that can fail, so after an error the process is still in its old
// folder. m_directory is still unchanged then as well, and m_fs is set back to it.
bool CSourceDirDlg::ChangeTo(const std::string& drivePath) {
    std::string host;
    bool ok = ErrorScope([&] {
        m_fs.SetPath(drivePath.c_str());
        if (ResolveHostPath(m_fs.GetPathSegment(psFull), host) != HostPathResult::ok ||
            ::chdir(host.c_str()) != 0)
            g_error.SetAndThrow(kErrPathNotFound, 0, drivePath.c_str());
    });
    if (!ok) {
        g_error.Report(true);
        if (!m_directory.empty())
            QuietScope([&] { m_fs.SetPath(m_directory.c_str()); });
        return false;
    }
    // Taken from m_fs, not from the argument. A root comes back as "C:" and is stored as "C:\",
    // while deeper folders such as "C:\HOME" have no backslash at the end; the code that builds
    // paths relies on this.
    m_directory = m_fs.GetPathSegment(psFull);
    if (m_directory.size() == 2) // a drive's root reads "X:\"
        m_directory += '\\';
    FillLists();
    return true;
}

void CSourceDirDlg::FillLists() {
    auto* dirs = Item<CListBox>(kDirectories);
    auto* files = Item<CListBox>(kFiles);
    std::vector<std::string> dirNames, fileNames;
    // Holds every file, not just packages, because folders are found as the entries that are not
    // files. With the entries A.QPK, NOTES.TXT and GAMES, the first two are files, so GAMES is the
    // only folder and A.QPK the only package listed.
    std::set<std::string> fileSet;
    QuietScope([&] {
        m_fs.SetPath(m_directory.c_str());
        for (int i = 0;; ++i) {
            const char* name = m_fs.GetFileName(i);
            if (name == nullptr)
                break;
            fileSet.insert(name);
            if (IsPackageFileName(name))
                fileNames.push_back(name);
        }
        for (int i = 0;; ++i) {
            const char* name = m_fs.GetEntryName(i);
            if (name == nullptr)
                break;
            if (!fileSet.count(name))
                dirNames.push_back(name);
        }
    });
    std::sort(dirNames.begin(), dirNames.end(), LessNoCase);
    if (dirs) {
        dirs->ResetContent();
        // A root such as "C:\" is three characters long and has no parent to offer.
        if (m_directory.size() > 3)
            dirs->AddString(kUpEntry);
        for (const std::string& d : dirNames)
            dirs->AddString("[" + d + "]");
    }
    if (files) {
        files->ResetContent();
        for (const std::string& f : fileNames)
            files->AddString(f);
    }
    // Selecting the drive here also puts the drive box right again after a change to another drive
    // has failed.
    SetDlgItemText(kCurrent, m_directory);
    if (auto* drives = Item<CComboBox>(kDrives))
        for (int i = 0; i < drives->GetCount(); ++i)
            if (!m_directory.empty() && drives->GetLBText(i)[0] == m_directory[0])
                drives->SetCurSel(i);
}

void CSourceDirDlg::OpenSelectedDirectory() {
    auto* dirs = Item<CListBox>(kDirectories);
    if (!dirs || dirs->GetCurSel() < 0)
        return;
    const std::string entry = dirs->GetText(dirs->GetCurSel());
    if (entry == kUpEntry) {
        // From "C:\HOME\ME" the last backslash is at 7, which gives "C:\HOME". From "C:\HOME" it
        // is at 2, and the first three characters are kept so that the root has its backslash.
        const size_t cut = m_directory.find_last_of('\\', m_directory.size() - 1);
        ChangeTo(cut <= 2 ? m_directory.substr(0, 3) : m_directory.substr(0, cut));
        return;
    }
    // A folder entry is a name in brackets, so anything shorter than three characters holds no
    // name.
    if (entry.size() < 3)
        return;
    std::string target = m_directory;
    if (target.back() != '\\')
        target += '\\';
    // Takes off the brackets FillLists added: "[HOME]" opened in "C:\" gives "C:\HOME".
    ChangeTo(target + entry.substr(1, entry.size() - 2));
}

void CSourceDirDlg::OnCancel() {
    // A cancelled choice changes nothing, not even the process's folder.
    if (!m_startFolder.empty() && ::chdir(m_startFolder.c_str()) != 0)
        errno = 0;
    CDialog::OnCancel();
}

bool CSourceDirDlg::OnCommand(int id) {
    if (id == kHelp || id == kHelpCommand) {
        ui::ShowHelp(kHelpContext);
        return true;
    }
    if (id == ui::IDOK && focusWidget() == GetDlgItem(kDirectories)) {
        // Enter in the directory list opens the folder, as the old dialog did.
        auto* dirs = Item<CListBox>(kDirectories);
        // With no directory selected, Enter falls through to the normal OK and accepts the current
        // folder.
        if (dirs && dirs->GetCurSel() >= 0) {
            OpenSelectedDirectory();
            return true;
        }
    }
    return CDialog::OnCommand(id);
}

void CSourceDirDlg::OnNotify(int id, int code) {
    if (id == kDirectories && code == nfDblClk) {
        OpenSelectedDirectory();
    } else if (id == kDrives && code == nfSelChange) {
        auto* drives = Item<CComboBox>(kDrives);
        if (drives && drives->GetCurSel() >= 0) {
            const std::string drive = DriveOfEntry(drives->GetLBText(drives->GetCurSel()));
            // Choosing the drive already shown does nothing, so the user keeps the current folder
            // instead of jumping to the root.
            if (!drive.empty() && (m_directory.empty() || drive[0] != m_directory[0]))
                if (!ChangeTo(drive + "\\"))
                    FillLists(); // back on the drive of the folder still shown
        }
    }
}

bool ChoosePackageFolder(QWidget* parent, CLocalFileSys& source) {
    CSourceDirDlg dlg(parent);
    if (dlg.DoModal() != ui::IDOK)
        return false;
    // The choice is made: a failure from here on is the caller's to report.
    ErrorScope([&] {
        // Cleared so that a value left by an earlier call is not taken for a failure of
        // GetCurrentDir.
        errno = 0;
        source.GetCurrentDir(g_szBuffer, kBufferSize);
        g_error.ThrowIfError();
        // Comes before saving: if the source cannot take the folder and throws, the folder saved
        // earlier stays.
        source.SetPath(g_szBuffer);
        SavePackageFolder(source.GetPathSegment(psFull));
    });
    return true;
}
