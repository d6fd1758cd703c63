#pragma once
// What trellan's exit status tells a script.
namespace trellan {

enum ExitStatus {
    kExitDone = 0,     // the command did what it was asked
    kExitFailed = 1,   // it failed; the system's message is on standard error
    kExitUsage = 2,    // the command line is wrong
    kExitDeclined = 3, // a question was answered No, could not be asked, or the user cancelled
};

} // namespace trellan
