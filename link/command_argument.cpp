#include "link/command_argument.h"

#include "feedback/app_exception.h"
#include "filesys/file_sys.h"
#include "formats/device_name.h"
#include "link/link_errors.h"
#include "link/path_case.h"

namespace wexon {

namespace {

uint32_t RefusalFor(formats::NameFault fault) {
    switch (fault) {
    case formats::NameFault::none:
        break;
    case formats::NameFault::empty:
        return kErrNameEmpty;
    case formats::NameFault::control:
        return kErrNameControl;
    case formats::NameFault::commandEnd:
        return kErrNameCommandEnd;
    case formats::NameFault::splitsListing:
        return kErrNameSplitsListing;
    case formats::NameFault::reserved:
        return kErrNameReserved;
    }
    return 0;
}

} // namespace

std::string CommandArgument(const char* path) {
    const std::string given = path != nullptr ? path : "";
    uint32_t refusal = RefusalFor(formats::CheckDevicePath(given));
    // A path cut to fit would name another file.
    if (refusal == 0 && given.size() > static_cast<size_t>(kMaxPath))
        refusal = kErrPathTooLong;
    if (refusal != 0)
        g_error.SetAndThrow(refusal, 0, formats::ShownName(given).c_str());
    return LowerPath(given.c_str());
}

std::string PathCommand(const char* letters, const char* path) {
    std::string command = "\x1b";
    command += letters;
    command += CommandArgument(path);
    return command;
}

} // namespace wexon
