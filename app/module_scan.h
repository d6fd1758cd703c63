#pragma once
// Finding the language modules: the files qev*.dll whose string 17 carries the module
// identity, from the module folder downwards. The windowed part (the language dialog and
// SelectResourceModule) builds on these.
#include "platform/resources.h"

#include <string>
#include <string_view>
#include <vector>

// One module file found by the scan.
struct ModuleEntry {
    std::string name;      // file name as it is in the folder
    std::string directory; // the folder it was found in
    std::string Path() const { return directory + "/" + name; }
};

// Head first. The scan puts each new entry at the head, so the list runs in the reverse of
// the order in which the files were found.
using ModuleList = std::vector<ModuleEntry>;

// The identity text in string 17.
inline constexpr std::string_view kModuleIdentity = "QEVO LANGUAGE DLL ID";
// The default module (American English) has this in its upper-cased file name.
inline constexpr std::string_view kDefaultModuleMark = "RIDAZOVO";
// How deep below the start folder the scan looks.
inline constexpr int kMaxScanDepth = 8;

// "qev" at the start and "dll" after the first '.', both ignoring case.
bool IsModuleFileName(std::string_view name);
// String 17 of `set` contains the identity text.
bool HasModuleIdentity(const res::ResourceSet& set);
// The file loads as a resource module and carries the identity.
bool ProbeResourceModule(const std::string& path);
bool IsDefaultModuleName(std::string_view name);

// Adds, at the head of `list`, every module in `directory` and below it (depth-first, each
// folder's entries in name order), never through a symbolic link and never deeper than
// kMaxScanDepth folders; `count` goes up by one per entry. Returns the new list.
ModuleList ScanResourceModules(ModuleList list, const std::string& directory, int& count);

// Moves the first entry that is the default module (a valid module whose name carries
// kDefaultModuleMark) to the head; the others keep their order.
void PutDefaultModuleFirst(ModuleList& list);

// The folder where the search for modules starts: $QEVO_MODULE_DIR when set and not empty;
// else, for a program inside the build tree, the build tree's share/qevo; else
// <prefix>/share/qevo for the installed program (<prefix>/libexec/qevo/install).
std::string ModuleFolder();
// The same rule with its inputs given: the override (may be NULL), the program's own path,
// the build tree and the configured install prefix.
std::string ModuleFolderFor(const char* overrideDir, const std::string& exePath,
                            const std::string& buildDir, const std::string& installPrefix);
