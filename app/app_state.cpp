/*
 * Assignment is written out because the class's reference members rule out a default one; pointers
 * are copied as they are, so both objects share their targets.
 */
#include "app/installer_app.h"

CInstallerApp& CInstallerApp::operator=(const CInstallerApp& other) {
    m_pDest = other.m_pDest;
    m_pSource = other.m_pSource;
    m_pTitleList = other.m_pTitleList;
    m_pPackages = other.m_pPackages;
    m_hResModule = other.m_hResModule;
    m_bDestLocal = other.m_bDestLocal;
    m_chDrive = other.m_chDrive;
    m_commandLine = other.m_commandLine;
    m_strOpenPath = other.m_strOpenPath;
    m_strStartDir = other.m_strStartDir;
    return *this;
}
