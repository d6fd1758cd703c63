#pragma once
// The commands. Each works on the application's objects that main has opened, raises the
// system's error on failure and returns the exit status otherwise.
#include "tools/trellan/options.h"

namespace trellan {

int CmdPorts(const Options& opts);
int CmdDrives(const Options& opts);
int CmdLs(const Options& opts);
int CmdTitles(const Options& opts);
int CmdPackages(const Options& opts);
int CmdSize(const Options& opts);
int CmdInstall(const Options& opts);
int CmdUninstall(const Options& opts);
int CmdGet(const Options& opts);
int CmdPut(const Options& opts);
int CmdBackup(const Options& opts);
int CmdRestore(const Options& opts);
int CmdVerify(const Options& opts);
int CmdMount(const Options& opts);

// A recorded "file not found" (an internal file error to the installer, which only opens
// files it knows) becomes "Specified Path '%1' does not exist." naming what the user typed.
void NotFoundAsPath(const std::string& typed);

// The checks of get and put that need no destination, made before it is opened, so that a
// refused host file costs no connection.
void CheckHostFiles(const Options& opts);

// Runs the named command.
int RunCommand(const Options& opts);

} // namespace trellan
