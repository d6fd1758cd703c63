#include "app/installer_app.h"

#include "feedback/app_exception.h"
#include "platform/profile.h"
#include "platform/ui_hooks.h"

unsigned g_msgInstalling = 0;
unsigned g_msgConnecting = 0;
unsigned g_msgUpdateStatus = 0;

void RegisterAppMessages() {
    g_msgInstalling = ui::RegisterMessage("QEV_INSTL_MSG_INSTALLING");
    g_msgConnecting = ui::RegisterMessage("QEV_INSTL_MSG_CONNECTING");
    g_msgUpdateStatus = ui::RegisterMessage("QEV_INSTL_MSG_UPDATE_STATUS");
}

void CInstallerApp::PumpMessages() {
    if (m_bInPump || m_bCancel || g_error.GetCode() != 0)
        return;
    m_bInPump = 1;
    if (m_nHold == 0)
        ui::PumpEvents();
    m_bInPump = 0;
}

void CInstallerApp::HoldPump(bool bHold) {
    if (bHold)
        ++m_nHold;
    else if (m_nHold > 0)
        --m_nHold;
    else
        m_nHold = 0;
}

void CInstallerApp::RequestCancel() {
    if (!m_bCancel)
        DoWaitCursor(1);
    m_bCancel = 1;
}

void CInstallerApp::ProcessMessageFilter() {
    if (m_bInPump)
        return;
    m_nHold = 0;
    if (m_bCancel) {
        m_bCancel = 0;
        DoWaitCursor(-1);
    }
}

void CInstallerApp::DoWaitCursor(int delta) { ui::WaitCursor(delta); }

std::string CInstallerApp::GetProfileString(const char* section, const char* key) const {
    char buffer[260];
    platform::GetPrivateProfileString(section, key, nullptr, buffer, sizeof buffer,
                                      m_profileName);
    return buffer;
}

bool CInstallerApp::WriteProfileString(const char* section, const char* key,
                                       const char* value) const {
    return platform::WritePrivateProfileString(section, key, value, m_profileName);
}
