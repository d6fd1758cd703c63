/*
 * Picks the language module and hands it to the application, which owns it until ReleaseModule.
 * The program's own resources are made current first, so they are in place while modules are tried
 * and errors reported. A named file is tried before the scanned ones, and the first module that
 * opens wins. ReleaseModule goes back to the program's resources before deleting the module, so
 * the current resources never point at a freed one.
 */
#include "tools/trellan/module_setup.h"

#include "app/app_errors.h"
#include "app/installer_app.h"
#include "app/module_scan.h"
#include "feedback/app_exception.h"
#include "platform/res_module.h"
#include "platform/resources.h"
#include "resources/program/program_resources.h"

#include <cstdlib>
#include <filesystem>

namespace trellan {

namespace {

// The module folder's rule is written for the windowed program in libexec/qevo; trellan is
// installed as <prefix>/bin/trellan, and a moved installation still finds its modules beside.
std::string TrellanModuleFolder() {
    const char* overrideDir = std::getenv("QEVO_MODULE_DIR");
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // An empty QEVO_MODULE_DIR counts as unset. An executable at /opt/q/bin/trellan looks in
    // /opt/q/share/qevo; if that is no folder, ModuleFolder decides.
    if ((overrideDir == nullptr || *overrideDir == '\0') && !ec &&
        exe.parent_path().filename() == "bin") {
        const std::filesystem::path beside = exe.parent_path().parent_path() / "share" / "qevo";
        if (std::filesystem::is_directory(beside, ec))
            return beside.string();
    }
    return ModuleFolder();
}

} // namespace

void SelectModule(const std::string& named) {
    res::SetProgram(&res::ProgramResources());
    res::MakeProgramCurrent();
    std::unique_ptr<res::ResourceModule> module;
    if (!named.empty()) {
        module = res::ResourceModule::Open(named);
        if (!module) {
            g_error.Set(kErrModuleNotFound, sevWarning, named.c_str());
            g_error.Report(true);
        }
    }
    if (!module) {
        std::string directory = TrellanModuleFolder();
        // Trailing slashes go, but a lone "/" stays, since removing it would leave an empty path.
        while (directory.size() > 1 && directory.back() == '/')
            directory.pop_back();
        int count = 0;
        ModuleList list = ScanResourceModules({}, directory, count);
        PutDefaultModuleFirst(list);
        for (const ModuleEntry& entry : list) {
            // A module that does not open is passed over without a message, and the next entry is
            // tried.
            module = res::ResourceModule::Open(entry.Path());
            if (module)
                break;
        }
    }
    if (!module)
        g_error.ThrowFatal(kErrNoModules);
    theApp.m_hResModule = module.release();
    res::SetCurrent(theApp.m_hResModule);
}

void ReleaseModule() {
    res::MakeProgramCurrent();
    delete theApp.m_hResModule;
    theApp.m_hResModule = nullptr;
}

} // namespace trellan
