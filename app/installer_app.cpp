// The interactive life of the program: start-up, the choice of a destination, and the end.
#include "app/installer_app.h"

#include "app/card_drive_dlg.h"
#include "app/destination_dlg.h"
#include "app/device_drive_dlg.h"
#include "app/run_objects.h"
#include "app/serial_port_dlg.h"
#include "app/settings.h"
#include "app/source_dir_dlg.h"
#include "app/welcome_dlg.h"
#include "core/installer_dlg.h"
#include "dest/dest_file_sys.h"
#include "feedback/app_exception.h"
#include "feedback/feedback_errors.h"
#include "filesys/host_path.h"
#include "filesys/local_file_sys.h"
#include "formats/itl_file.h"
#include "formats/qpk_dir.h"
#include "link/link_errors.h"
#include "platform/format.h"
#include "platform/res_module.h"
#include "platform/resources.h"
#include "platform/ui_hooks.h"

#include <climits>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The main dialog, modally; IDOK only after a confirmed Exit.
int RunMainDialog() {
    return g_mainDlg ? g_mainDlg->DoModal() : ui::IDOK;
}

// The settings file name comes from the module; it names a file in the settings folder and
// nothing else, so a module cannot point the program's writes at another file.
bool IsPlainFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of("/\\") == std::string::npos;
}

// A drive of the handheld that is the card in its slot.
bool IsDeviceCardDrive(const char* name) {
    return name[0] == 'C' || name[0] == 'D';
}

std::string CurrentFolder() {
    char cwd[PATH_MAX + 1];
    return getcwd(cwd, sizeof cwd) ? std::string(cwd) : std::string();
}

// The source on a folder that is there; the source keeps its path otherwise.
bool SetSourceFolder(CLocalFileSys& source, const char* drivePath) {
    char saved[kMaxPath + 1];
    source.CopyPath(saved);
    bool isFolder = false;
    QuietScope([&] {
        source.SetPath(drivePath);
        isFolder = source.Exists(false) && !source.IsFile();
    });
    if (!isFolder)
        QuietScope([&] { source.SetPath(saved); });
    return isFolder;
}

// A folder of this computer as the source, kept as the package folder for the next run.
bool OpenHostFolder(const std::string& host, CLocalFileSys& source) {
    char drivePath[kMaxPath + 1];
    if (!HostToDrivePath(host, drivePath, sizeof drivePath) || !SetSourceFolder(source, drivePath))
        return false;
    SavePackageFolder(source.GetPathSegment(psFull));
    return true;
}

} // namespace

CMainDlgObjects CInstallerApp::MainDlgObjects() {
    return {m_pDest, m_pSource, m_pTitleList, m_pPackages};
}

CMainDlgChoosers CInstallerApp::MainDlgChoosers() {
    CMainDlgChoosers choosers;
    choosers.chooseDestination = [this](QWidget* parent, bool reconnect) {
        return ChooseDestination(parent, reconnect);
    };
    choosers.chooseFolder = ChoosePackageFolder;
    choosers.openFolder = OpenHostFolder;
    return choosers;
}

void CInstallerApp::OpenPackageFolder() {
    if (!m_strOpenPath.empty()) {
        // Given on the command line ("Open with" from a file manager).
        std::string folder = m_strOpenPath;
        std::string name;
        struct stat st {};
        if (::stat(m_strOpenPath.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
            const size_t slash = m_strOpenPath.find_last_of('/');
            folder = slash == 0 ? "/" : m_strOpenPath.substr(0, slash);
            name = m_strOpenPath.substr(slash + 1);
        }
        m_strOpenPath.clear();
        if (OpenHostFolder(folder, *m_pSource)) {
            if (g_mainDlg)
                g_mainDlg->SelectPackageNext(name);
            return;
        }
    }
    const std::string saved = ReadPackageFolder();
    if (!saved.empty() && SetSourceFolder(*m_pSource, saved.c_str()))
        return;
    char start[kMaxPath + 1];
    if (HostToDrivePath(m_strStartDir, start, sizeof start))
        SetSourceFolder(*m_pSource, start);
}

bool CInstallerApp::InitInstance() {
    bool quit = false;
    ErrorScope([&] {
        m_pDest = nullptr;
        m_pSource = nullptr;
        m_pTitleList = nullptr;
        m_pPackages = nullptr;
        m_hResModule = nullptr;
        m_bInPump = 0;
        m_bCancel = 0;
        m_nHold = 0;
        m_bDestLocal = 0;
        m_chDrive = 'A';
        // Taken before the module is chosen: its folder then becomes the current one.
        m_strStartDir = CurrentFolder();
        // The main dialog is a window, so it is made here, once the window system is up,
        // and it stands as the main window until it runs.
        if (!g_mainDlg)
            g_mainDlg = new CInstallerDlg(MainDlgObjects(), MainDlgChoosers(), nullptr);
        m_pMainWnd = g_mainDlg;
        RegisterAppMessages();
        // The light grey of the dialogs is the dialog builder's own.

        quit = !SelectResourceModule();
        if (!quit) {
            // From here on every dialog and text comes from the chosen module.
            std::string name;
            if (res::LoadString(kStrSettingsFile, name) && IsPlainFileName(name) &&
                name.size() < sizeof m_profileName)
                platform::CopyBounded(m_profileName, name.c_str());
            if (IsFirstRun()) {
                CWelcomeDlg welcome(m_pMainWnd);
                quit = welcome.DoModal() != ui::IDOK;
            } else {
                ReadDestinationSettings();
            }
        }

        m_pSource = new (std::nothrow) CLocalFileSys;
        m_pDest = new (std::nothrow) CDestFileSys;
        m_pPackages = new (std::nothrow) CQpkDir;
        m_pTitleList = new (std::nothrow) CItlFile;
        // Everything after this point relies on all four.
        if (!quit && (!m_pSource || !m_pDest || !m_pPackages || !m_pTitleList))
            g_error.ThrowError(kErrOutOfMemory);
        if (!quit)
            OpenPackageFolder();

        while (!quit) {
            quit = !ChooseDestination(m_pMainWnd, false);
            if (quit)
                break;
            // Only a confirmed Exit ends the main dialog with IDOK; anything else leads
            // through the destination dialogs again.
            quit = RunMainDialog() == ui::IDOK;
        }
    });
    if (g_error.GetCode() != 0)
        g_error.Report(true);
    return true;
}

int CInstallerApp::ExitInstance() {
    DeleteRunObjects();
    g_scratch.clear();
    if (m_pMainWnd == g_mainDlg)
        m_pMainWnd = nullptr;
    delete g_mainDlg;
    g_mainDlg = nullptr;
    res::MakeProgramCurrent();
    delete m_hResModule;
    m_hResModule = nullptr;
    return 0;
}

bool CInstallerApp::ChooseDestination(QWidget* pParent, bool bReconnect) {
    CDestinationDlg destinationDlg(pParent);
    CCardDriveDlg cardDriveDlg(pParent);
    CSerialPortDlg serialPortDlg(pParent);
    CDeviceDriveDlg deviceDriveDlg(pParent);
    bool keepGoing = true;
    bool retry = false;

    ErrorScope([&] {
        for (;;) {
            retry = false;
            if (!(bReconnect && m_pDest->Probe(false, true)))
                keepGoing = destinationDlg.DoModal() == ui::IDOK;

            if (keepGoing) {
                bReconnect = false;
                if (m_pDest->IsLocal()) {
                    if (m_chDrive != 0)
                        platform::FormatInto(g_szBuffer, "%c:\\", m_chDrive);
                    else
                        g_szBuffer[0] = '\0';
                    m_pDest->SetPath(g_szBuffer);
                    if (cardDriveDlg.DoModal() == ui::IDCANCEL)
                        retry = true;
                } else if (m_pDest->IsRemote()) {
                    if (serialPortDlg.DoModal() == ui::IDCANCEL) {
                        retry = true;
                    } else {
                        char saved[kMaxPath + 1];
                        m_pDest->CopyPath(saved);
                        deviceDriveDlg.m_chPrevious = saved[0];
                        m_pDest->SetPath("");
                        bool hasCard = false;
                        for (int i = 0;; ++i) {
                            const char* name = m_pDest->GetEntryName(i);
                            if (name == nullptr)
                                break;
                            if (IsDeviceCardDrive(name)) {
                                hasCard = true;
                                break;
                            }
                        }
                        if (!hasCard) {
                            m_pDest->SetPath("B:\\"); // main memory, nothing to ask
                        } else if (deviceDriveDlg.DoModal() == ui::IDCANCEL) {
                            m_pDest->SetPath(saved);
                            retry = true;
                        }
                        if (!retry && m_pDest->IsRemote() && !m_pDest->Exists(false)) {
                            g_error.Set(wexon::kErrNoCard, sevWarning,
                                        m_pDest->GetPathSegment(psFull));
                            g_error.Report(true);
                            retry = true;
                        }
                    }
                } else {
                    keepGoing = false;
                }
            }

            if (keepGoing && (retry || !m_pDest->Probe(false, true)))
                continue;
            if (m_pDest->Probe(true, false)) {
                if (keepGoing)
                    SaveSettings();
            } else {
                m_pDest->Drop();
            }
            // At start-up a cancel leaves no destination, and the program ends; from the
            // running main dialog the previous destination survives it.
            if (!keepGoing && !HasWindow(pParent))
                m_pDest->Drop();
            break;
        }
    });
    g_error.Report(true);
    return m_pDest->Probe(false, true);
}
