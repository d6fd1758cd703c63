/*
 * Finds the language modules below a folder and works out which folder that is. A scan walks the
 * tree and adds to the caller's list the regular files whose name fits and which open with the
 * identity string; PutDefaultModuleFirst can then bring the preferred one to the head.
 * ModuleFolder collects the environment setting, the program's path and the build's folders, and
 * ModuleFolderFor chooses among them.
 */
#include "app/module_scan.h"

#include "platform/res_module.h"
#include "resources/string_ids.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

bool EqualNoCase(std::string_view a, std::string_view b) {
    // The sizes are compared first because std::equal reads as many characters from b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

void Scan(ModuleList& list, const fs::path& directory, int& count, int depth) {
    std::error_code ec;
    fs::directory_iterator it(directory, ec);
    if (ec)
        return; // an unreadable folder holds no modules we can use
    // Entries in name order, so the result does not depend on the file system's order.
    std::vector<fs::directory_entry> entries;
    // A read error midway ends the listing but keeps the entries found so far.
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        entries.push_back(*it);
    }
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return a.path().filename() < b.path().filename();
    });

    for (const auto& e : entries) {
        // symlink_status: a link is neither followed into nor loaded.
        const fs::file_status st = e.symlink_status(ec);
        if (ec)
            continue;
        const std::string name = e.path().filename().string();
        if (fs::is_directory(st)) {
            // The starting folder has depth 0, so folders kMaxScanDepth levels below it are still
            // read and deeper ones are not.
            if (depth < kMaxScanDepth)
                Scan(list, e.path(), count, depth + 1);
        } else if (fs::is_regular_file(st) && IsModuleFileName(name) &&
                   ProbeResourceModule(e.path().string())) {
            // Each find goes to the head, so the order is reversed: qev1.dll and then qev2.dll
            // leave qev2.dll first, ahead of what the caller passed in.
            list.insert(list.begin(), ModuleEntry{name, directory.string()});
            ++count;
        }
    }
}

} // namespace

bool IsModuleFileName(std::string_view name) {
    const size_t dot = name.find('.');
    // Everything after the first dot must be the extension: "QEVDE.DLL" and "qev.dll" pass,
    // "qev.de.dll" does not.
    return dot != std::string_view::npos && dot >= 3 && EqualNoCase(name.substr(0, 3), "qev") &&
           EqualNoCase(name.substr(dot + 1), "dll");
}

bool HasModuleIdentity(const res::ResourceSet& set) {
    std::string s;
    return set.GetString(kStrModuleId, s) && s.find(kModuleIdentity) != std::string::npos;
}

bool ProbeResourceModule(const std::string& path) {
    auto m = res::ResourceModule::Open(path);
    return m && HasModuleIdentity(*m);
}

bool IsDefaultModuleName(std::string_view name) {
    std::string upper(name);
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper.find(kDefaultModuleMark) != std::string::npos;
}

ModuleList ScanResourceModules(ModuleList list, const std::string& directory, int& count) {
    Scan(list, fs::path(directory), count, 0);
    return list;
}

void PutDefaultModuleFirst(ModuleList& list) {
    for (auto it = list.begin(); it != list.end(); ++it)
        if (IsDefaultModuleName(it->name) && ProbeResourceModule(it->Path())) {
            // Moves one entry and keeps the order of the rest: A, B, X, C becomes X, A, B, C.
            std::rotate(list.begin(), it, it + 1);
            return;
        }
}

std::string ModuleFolderFor(const char* overrideDir, const std::string& exePath,
                            const std::string& buildDir, const std::string& installPrefix) {
    // A non-empty override wins outright and is not checked for existence.
    if (overrideDir && *overrideDir)
        return overrideDir;
    std::error_code ec;
    if (!exePath.empty() && !buildDir.empty()) {
        // Links and dots are resolved on both sides so that the paths can be compared part by
        // part.
        const fs::path exe = fs::weakly_canonical(exePath, ec);
        const fs::path build = fs::weakly_canonical(buildDir, ec);
        // Inside the build tree: the program and its modules were built together.
        auto [b, e] = std::mismatch(build.begin(), build.end(), exe.begin(), exe.end());
        // Whole components must match: /src/build/app/install is inside /src/build,
        // /src/build2/install is not. An empty build path would match everything, hence the first
        // test.
        if (!build.empty() && b == build.end())
            return (build / "share" / "qevo").string();
        // Installed as <prefix>/libexec/qevo/install: the prefix is three levels up, which
        // keeps a moved installation working.
        const fs::path dir = exe.parent_path();
        // A program at /opt/x/libexec/qevo/install leads to /opt/x/share/qevo.
        if (dir.filename() == "qevo" && dir.parent_path().filename() == "libexec")
            return (dir.parent_path().parent_path() / "share" / "qevo").string();
    }
    return (fs::path(installPrefix) / "share" / "qevo").string();
}

std::string ModuleFolder() {
    std::error_code ec;
    // If the link cannot be read, the empty path makes ModuleFolderFor fall back to the install
    // prefix, unless the override is set.
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ModuleFolderFor(std::getenv("QEVO_MODULE_DIR"), ec ? std::string() : exe.string(),
                           QEVO_BUILD_TREE, QEVO_INSTALL_PREFIX);
}
