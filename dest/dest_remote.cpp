// The handheld half of the destination: creating, checking and deleting the remote file
// system, kept beside the link it needs.
#include "dest/dest_file_sys.h"
#include "link/remote_file_sys.h"

void CDestFileSys::CreateRemote() {
    m_pRemote = new CRemoteFileSys();
    m_pActive = m_pRemote;
}

void CDestFileSys::DeleteRemote() {
    delete m_pRemote;
    m_pRemote = nullptr;
}

// A link that no longer answers is closed by the check itself. A check starts a walk: what
// was listed before it may have changed on the handheld since (between two walks its user
// may leave PC-connect mode and come back), so the walk lists what it touches afresh.
bool CDestFileSys::CheckRemoteLink() {
    m_pRemote->ClearDirCache();
    return m_pRemote->CheckLink(nullptr, nullptr);
}

uint32_t CDestFileSys::RemoteStamp() const {
    return m_pRemote->StateStamp();
}

bool CDestFileSys::RemoteStillAsAt(uint32_t stamp) const {
    return m_pRemote->StillAsAt(stamp);
}
