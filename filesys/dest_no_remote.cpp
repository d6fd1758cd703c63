// The destination in a build without the device link: only a card in a PC drive can be
// chosen; asking for the handheld is refused as a port that does not exist.
#include "feedback/app_exception.h"
#include "filesys/dest_file_sys.h"

void CDestFileSys::CreateRemote() {
    g_error.ThrowError(ErrCode(55, 54));
}

void CDestFileSys::DeleteRemote() {
    m_pRemote = nullptr;
}

void CDestFileSys::CheckRemoteLink() {}
