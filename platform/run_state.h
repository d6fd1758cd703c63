#pragma once
// The small run-time state that long operations share, whatever layer they are in: the event
// pump, its hold count, the cancel request, the wait cursor, the settings file's name, the
// window on top and the help file. The application object names these members and forwards
// to this one object, so that nothing below the application needs it.
#include <cstdint>
#include <string>

class QWidget;

namespace platform {

class CRunState {
  public:
    int16_t m_bInPump = 0;
    int16_t m_bCancel = 0;
    int16_t m_nHold = 0;
    QWidget* m_pMainWnd = nullptr;           // the modal dialog on top, or the main dialog
    char m_profileName[260] = "instalr.ini"; // settings file name (string 8)
    char m_szHelpPath[262] = {};             // help file name from the module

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
};

// Constant-initialised (so it holds no string object), so the application object may bind its
// references to it at any time during static initialisation.
extern constinit CRunState g_run;

// The error record says through this whether it holds a code; the pump stays still while one
// is pending. Unset: no error record, nothing pending.
void SetErrorPendingQuery(bool (*pending)());

// Holds the pump for a scope: nothing the user does is dispatched until it ends.
class CHeldPump {
  public:
    CHeldPump() { g_run.HoldPump(true); }
    ~CHeldPump() { g_run.HoldPump(false); }
    CHeldPump(const CHeldPump&) = delete;
    CHeldPump& operator=(const CHeldPump&) = delete;
};

// Lifts one hold of the pump for a scope, when there is one: a dialog shown in the middle of
// a held walk needs its own events.
class CLiftedHold {
  public:
    CLiftedHold() : m_bHeld(g_run.m_nHold > 0) {
        if (m_bHeld)
            g_run.HoldPump(false);
    }
    ~CLiftedHold() {
        if (m_bHeld)
            g_run.HoldPump(true);
    }
    CLiftedHold(const CLiftedHold&) = delete;
    CLiftedHold& operator=(const CLiftedHold&) = delete;

  private:
    bool m_bHeld;
};

// The wait cursor for a scope.
class CWaitScope {
  public:
    CWaitScope() { g_run.DoWaitCursor(1); }
    ~CWaitScope() { g_run.DoWaitCursor(-1); }
    CWaitScope(const CWaitScope&) = delete;
    CWaitScope& operator=(const CWaitScope&) = delete;
};

} // namespace platform

// One shared buffer for paths, formatted texts, status texts and copy blocks; never held
// across a call into another subsystem (a walk that calls the file system between its steps
// keeps its pieces in storage of its own; the destination's folder walk is checked against a
// drive that uses this buffer in tests/dest/dest_file_sys_test.cpp).
constexpr int kBufferSize = 1024;
extern char g_szBuffer[kBufferSize];
// Receives texts loaded from the string table; nothing relies on its content across calls.
extern std::string g_scratch;

extern unsigned g_msgInstalling;
extern unsigned g_msgConnecting;
extern unsigned g_msgUpdateStatus;

// Registers the three private messages, in the order INSTALLING, CONNECTING, UPDATE_STATUS.
void RegisterAppMessages();
