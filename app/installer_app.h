#pragma once
// The application object: the long-lived objects of the run and the small run-time state
// that long operations share (the event pump, its hold count, the cancel request).
#include <cstdint>
#include <string>

#include "platform/run_state.h"

class CDestFileSys;
class CLocalFileSys;
class CItlFile;
class CQpkDir;
class QWidget;
struct CMainDlgChoosers;
struct CMainDlgObjects;
namespace res {
class ResourceModule;
}

class CInstallerApp {
  public:
    // --- objects owned for the whole run (created by InitInstance, deleted by ExitInstance)
    CDestFileSys* m_pDest = nullptr;
    CLocalFileSys* m_pSource = nullptr;
    CItlFile* m_pTitleList = nullptr;
    CQpkDir* m_pPackages = nullptr;
    res::ResourceModule* m_hResModule = nullptr; // the loaded language module; NULL: none
    int16_t m_bDestLocal = 0;
    char m_chDrive = 'A';
    std::string m_commandLine; // a module path given on the command line
    std::string m_strOpenPath; // a package file or folder given instead (host path)
    std::string m_strStartDir; // the folder the program was started from (host path)
    // --- the run state, kept in the platform layer so that the layers below reach it
    int16_t& m_bInPump = platform::g_run.m_bInPump;
    int16_t& m_bCancel = platform::g_run.m_bCancel;
    int16_t& m_nHold = platform::g_run.m_nHold;
    QWidget*& m_pMainWnd = platform::g_run.m_pMainWnd;
    char (&m_profileName)[260] = platform::g_run.m_profileName;
    char (&m_szHelpPath)[262] = platform::g_run.m_szHelpPath;

    CInstallerApp() = default;
    // Copies what the application owns; the run state is one object and stays where it is.
    CInstallerApp& operator=(const CInstallerApp& other);

    void PumpMessages() { platform::g_run.PumpMessages(); }
    void HoldPump(bool bHold) { platform::g_run.HoldPump(bHold); }
    void RequestCancel() { platform::g_run.RequestCancel(); }
    bool IsCancelRequested() const { return platform::g_run.IsCancelRequested(); }
    void ProcessMessageFilter() { platform::g_run.ProcessMessageFilter(); }
    void DoWaitCursor(int delta) { platform::g_run.DoWaitCursor(delta); }
    std::string GetProfileString(const char* section, const char* key) const {
        return platform::g_run.GetProfileString(section, key);
    }
    bool WriteProfileString(const char* section, const char* key, const char* value) const {
        return platform::g_run.WriteProfileString(section, key, value);
    }

    // The interactive life of the program and its end; both are in the windowed program.
    bool InitInstance();
    int ExitInstance();
    bool ChooseDestination(QWidget* pParent, bool bReconnect);
    bool SelectResourceModule();
    void SaveSettings();
    // What the main dialog is handed: the four objects above, and the choices of a
    // destination and of a package folder, which are the application's dialogs.
    CMainDlgObjects MainDlgObjects();
    CMainDlgChoosers MainDlgChoosers();
    // The source opens on the folder of the package file or the folder the program was
    // started on (kept as the package folder), else on the package folder chosen last, or
    // else on the folder the program was started from.
    void OpenPackageFolder();
};

// The main dialog is a window, made once the window system is up; the error record g_error
// is feedback's (feedback/app_exception.h).
extern CInstallerApp theApp;
