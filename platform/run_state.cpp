/*
 * Keeps the shared run-time state and decides when user events may be dispatched. PumpMessages
 * dispatches only when no hold, cancel, pending error or running pump stands in the way. Cursor
 * and event work goes out through the ui hooks, and settings go to the profile named in the state.
 */
#include "platform/run_state.h"

#include "platform/profile.h"
#include "platform/ui_hooks.h"

// The scratch string first, as the program has always constructed it before the rest.
std::string g_scratch;
char g_szBuffer[kBufferSize];
unsigned g_msgInstalling = 0;
unsigned g_msgConnecting = 0;
unsigned g_msgUpdateStatus = 0;

namespace platform {

constinit CRunState g_run;

namespace {
// Constant-initialised, so the error record may set it during any static initialisation.
using PendingQuery = bool (*)();
constinit PendingQuery g_errorPending = nullptr;
} // namespace

void SetErrorPendingQuery(bool (*pending)()) { g_errorPending = pending; }

void CRunState::PumpMessages() {
    if (m_bInPump || m_bCancel || (g_errorPending && g_errorPending()))
        return;
    // Raised before dispatching, so a handler that calls PumpMessages again returns at once.
    m_bInPump = 1;
    if (m_nHold == 0)
        ui::PumpEvents();
    m_bInPump = 0;
}

// An extra release stays at 0, as when ProcessMessageFilter has cleared the count inside a hold.
void CRunState::HoldPump(bool bHold) {
    if (bHold)
        ++m_nHold;
    else if (m_nHold > 0)
        --m_nHold;
    else
        m_nHold = 0;
}

void CRunState::RequestCancel() {
    // Only the first request raises the cursor count, which ProcessMessageFilter lowers once.
    if (!m_bCancel)
        DoWaitCursor(1);
    m_bCancel = 1;
}

void CRunState::ProcessMessageFilter() {
    // A message the pump itself dispatches must not wipe the holds or the cancel.
    if (m_bInPump)
        return;
    m_nHold = 0;
    if (m_bCancel) {
        m_bCancel = 0;
        DoWaitCursor(-1);
    }
}

void CRunState::DoWaitCursor(int delta) { ui::WaitCursor(delta); }

std::string CRunState::GetProfileString(const char* section, const char* key) const {
    char buffer[260];
    GetPrivateProfileString(section, key, nullptr, buffer, sizeof buffer, m_profileName);
    return buffer;
}

bool CRunState::WriteProfileString(const char* section, const char* key,
                                   const char* value) const {
    return WritePrivateProfileString(section, key, value, m_profileName);
}

} // namespace platform

void RegisterAppMessages() {
    g_msgInstalling = ui::RegisterMessage("QEV_INSTL_MSG_INSTALLING");
    g_msgConnecting = ui::RegisterMessage("QEV_INSTL_MSG_CONNECTING");
    g_msgUpdateStatus = ui::RegisterMessage("QEV_INSTL_MSG_UPDATE_STATUS");
}
