#include "app/run_objects.h"

#include "app/installer_app.h"
#include "dest/dest_file_sys.h"
#include "filesys/local_file_sys.h"
#include "formats/itl_file.h"
#include "formats/qpk_dir.h"

void DeleteRunObjects() {
    delete theApp.m_pTitleList;
    theApp.m_pTitleList = nullptr;
    delete theApp.m_pPackages;
    theApp.m_pPackages = nullptr;
    delete theApp.m_pSource;
    theApp.m_pSource = nullptr;
    // Deleting the handheld's file system tells the device the session is over.
    delete theApp.m_pDest;
    theApp.m_pDest = nullptr;
}
