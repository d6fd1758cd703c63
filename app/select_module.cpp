// Choosing the language module at start: the one on the command line, the only one found,
// or the one the user picks in the language dialog.
#include "app/app_errors.h"
#include "app/installer_app.h"
#include "app/language_dlg.h"
#include "app/module_scan.h"
#include "feedback/app_exception.h"
#include "platform/format.h"
#include "platform/qt/help_window.h"
#include "platform/res_module.h"
#include "platform/resources.h"
#include "platform/ui_hooks.h"
#include "resources/string_ids.h"

#include <filesystem>

bool CInstallerApp::SelectResourceModule() {
    bool ok = true;
    ModuleList list;
    int count = 0;
    res::MakeProgramCurrent();

    if (!m_commandLine.empty()) {
        m_hResModule = res::ResourceModule::Open(m_commandLine).release();
        if (m_hResModule) {
            count = 1;
            ChangeDirectory(ModuleDirectoryOf(m_commandLine));
        } else {
            g_error.Set(kErrModuleNotFound, sevWarning, m_commandLine.c_str());
            g_error.Report(true);
        }
    }

    if (!m_hResModule) {
        if (count == 0) {
            // The module folder stands for the directory the program was started from.
            std::string directory = ModuleFolder();
            while (directory.size() > 1 && directory.back() == '/')
                directory.pop_back();
            list = ScanResourceModules(std::move(list), directory, count);
        }
        if (count > 1) {
            res::MakeProgramCurrent();
            CLanguageDlg dlg(m_pMainWnd, &list);
            ok = dlg.DoModal() == ui::IDOK;
        } else if (count == 1) {
            m_hResModule = res::ResourceModule::Open(list.front().Path()).release();
            if (m_hResModule)
                ChangeDirectory(list.front().directory);
            ok = true;
        }
    }

    if (ok && m_hResModule) {
        res::SetCurrent(m_hResModule);
        std::string help;
        if (res::LoadString(kStrHelpFile, help))
            platform::CopyBounded(m_szHelpPath, help.c_str());
        // The help file is looked up once, in the module's folder (the current directory
        // now, when the module was named relatively), so that it is still found after the
        // main window has moved into a package folder.
        const std::filesystem::path module(m_hResModule->Path());
        std::error_code ec;
        qtui::SetHelpFolder(module.is_absolute() ? module.parent_path().string()
                                                 : std::filesystem::current_path(ec).string());
    } else if (ok) {
        res::MakeProgramCurrent();
        list.clear();
        g_error.ThrowFatal(kErrNoModules);
    }
    return ok;
}
