#pragma once
// The application object: the long-lived objects of the run and the small run-time state
// that long operations share (the event pump, its hold count, the cancel request).
#include <cstdint>
#include <string>

class CDestFileSys;
class CLocalFileSys;
class CItlFile;
class CQpkDir;
class QWidget;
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
    char m_szHelpPath[262] = {};
    res::ResourceModule* m_hResModule = nullptr; // the loaded language module; NULL: none
    // --- run-time state
    int16_t m_bInPump = 0;
    int16_t m_bCancel = 0;
    int16_t m_nHold = 0;
    int16_t m_bDestLocal = 0;
    char m_chDrive = 'A';
    // --- what the framework's application object held
    QWidget* m_pMainWnd = nullptr;   // the modal dialog on top, or the main dialog
    std::string m_profileName = "instalr.ini"; // settings file name (string 8)
    std::string m_commandLine;       // a module path given on the command line
    std::string m_strStartDir;       // the folder the program was started from (host path)

    // One pass of the event loop, unless a pump runs already, the pump is held, a cancel is
    // requested or an error is recorded.
    void PumpMessages();
    // TRUE adds a hold; FALSE takes one away (never below 0).
    void HoldPump(bool bHold);
    void RequestCancel();
    bool IsCancelRequested() const { return m_bCancel != 0; }
    // Called for every message an ordinary modal loop dispatches: a loop outside the pump
    // resets the hold count and the cancel request.
    void ProcessMessageFilter();
    // Wait cursor with a nesting count: 1 begins, -1 ends, 0 restores after a dialog.
    void DoWaitCursor(int delta);

    // Settings access on the profile file m_profileName.
    std::string GetProfileString(const char* section, const char* key) const;
    bool WriteProfileString(const char* section, const char* key, const char* value) const;

    // The interactive life of the program and its end; both are in the windowed program.
    bool InitInstance();
    int ExitInstance();
    bool ChooseDestination(QWidget* pParent, bool bReconnect);
    bool SelectResourceModule();
    void SaveSettings();
    // The source opens on the package folder chosen last, or else on the folder the program
    // was started from.
    void OpenPackageFolder();
};

// Constructed in this order, destroyed in the reverse: g_scratch, theApp, then g_error
// (the main dialog is a window, made once the window system is up).
extern std::string g_scratch;
extern CInstallerApp theApp;
// One shared buffer for paths, formatted texts, status texts and copy blocks; never held
// across a call into another subsystem.
constexpr int kBufferSize = 1024;
extern char g_szBuffer[kBufferSize];

extern unsigned g_msgInstalling;
extern unsigned g_msgConnecting;
extern unsigned g_msgUpdateStatus;

// Registers the three private messages, in the order INSTALLING, CONNECTING, UPDATE_STATUS.
void RegisterAppMessages();
