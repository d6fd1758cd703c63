/*
 * Joins drive letter and root-relative path: C and DIR\FILE give C:\DIR\FILE.
 */
#include "transfer/drive_path.h"

namespace transfer {

std::string DrivePath(char drive, const std::string& rel) {
    return std::string(1, drive) + ":\\" + rel;
}

} // namespace transfer
