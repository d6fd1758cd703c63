#include "app/start.h"

#include "app/installer_app.h"
#include "feedback/message_hook.h"
#include "platform/qt/qt_hooks.h"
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
    theApp.InitInstance();
    return theApp.ExitInstance();
}
