/*
 * Connects host paths from the command line to the source file system, which knows only drive
 * paths. Both functions check the path on the host first, so that the error names it as typed,
 * then convert it with DrivePathOf and set it as the source's current path. LoadPackageFile goes
 * on to read the package into the caller's directory.
 */
#include "tools/trellan/package_file.h"

#include "app/installer_app.h"
#include "feedback/app_exception.h"
#include "feedback/feedback_errors.h"
#include "filesys/local_file_sys.h"
#include "formats/format_errors.h"
#include "formats/qpk_dir.h"
#include "formats/qpk_pack.h"
#include "tools/trellan/host_drive.h"
#include "tools/trellan/trellan_errors.h"

#include <filesystem>

namespace trellan {

CQpkPack* LoadPackageFile(CQpkDir& dir, const std::string& hostPath) {
    std::error_code ec;
    // The error_code overloads do not throw: a path that cannot be examined gives false and ends
    // as not found.
    if (std::filesystem::is_directory(hostPath, ec))
        g_error.SetAndThrow(kErrFolderNotPackage, 0, hostPath.c_str());
    if (!std::filesystem::is_regular_file(hostPath, ec))
        g_error.SetAndThrow(kErrPathNotFound, 0, hostPath.c_str());
    const std::string drivePath = DrivePathOf(hostPath);
    if (drivePath.empty())
        g_error.SetAndThrow(kErrPathNotFound, 0, hostPath.c_str());
    CLocalFileSys& source = *theApp.m_pSource;
    source.SetPath(drivePath.c_str());
    // Comparing the count afterwards shows whether a pack was really added.
    const int before = dir.GetPackCount();
    ErrorScope([&] {
        source.Open(false, kReadSize);
        dir.LoadPackage(&source);
    });
    // Closes the source before a read error is raised, so a failed load does not leave it open.
    source.Close();
    g_error.ThrowIfError();
    if (dir.GetPackCount() == before) {
        // The reader has shown the damage already; the command has still failed.
        g_error.Set(kErrPackageSignature, sevError, hostPath.c_str());
        // Marked as shown, the error still fails the command but is not printed twice.
        g_error.m_bShown = 1;
        g_error.ThrowIfError();
    }
    // The new pack is taken to be the last one; dir must outlive the pointer.
    return dir.GetPack(dir.GetPackCount() - 1);
}

void SetSourceFolder(const std::string& hostFolder) {
    std::error_code ec;
    // Tested first so that an existing file gets its own message instead of not found.
    if (std::filesystem::exists(hostFolder, ec) && !std::filesystem::is_directory(hostFolder, ec))
        g_error.SetAndThrow(kErrFileNotFolder, 0, hostFolder.c_str());
    if (!std::filesystem::is_directory(hostFolder, ec))
        g_error.SetAndThrow(kErrPathNotFound, 0, hostFolder.c_str());
    const std::string drivePath = DrivePathOf(hostFolder);
    if (drivePath.empty())
        g_error.SetAndThrow(kErrPathNotFound, 0, hostFolder.c_str());
    theApp.m_pSource->SetPath(drivePath.c_str());
}

} // namespace trellan
