#include "app/start.h"

#include "app/installer_app.h"
#include "feedback/app_exception.h"
#include "feedback/message_dlg.h"
#include "feedback/message_hook.h"
#include "platform/qt/qt_hooks.h"
#include "platform/res_module.h"
#include "platform/resources.h"
#include "resources/program/program_resources.h"

std::string CommandLineOf(int argc, char** argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            line += ' ';
        line += argv[i];
    }
    return line;
}

int RunInstaller(const std::string& commandLine) {
    qtui::InstallQtHooks();
    InstallMessageHook();
    res::SetProgram(&res::ProgramResources());
    res::MakeProgramCurrent();
    theApp.m_commandLine = commandLine;
    RegisterAppMessages();

    ErrorScope([] {
        if (theApp.SelectResourceModule()) {
            // Until the main dialog is built the program ends here.
            CNoticeDlg notice(theApp.m_pMainWnd, 0, ui::Icon::Information, 21, 0, 0,
                              "The language module is loaded.\nThe main installer dialog is "
                              "not built yet.");
            notice.DoModal();
        }
    });
    if (g_error.GetCode() != 0)
        g_error.Report(true);

    res::MakeProgramCurrent();
    delete theApp.m_hResModule;
    theApp.m_hResModule = nullptr;
    return 0;
}
