// Fuzz harness for the settings file: any bytes as instalr.ini must read within the value
// bound for every key the program reads, the drive table and the port names built from them
// must hold together, and a write must keep the file readable with the written value seen
// again.
#include "app/installer_app.h"
#include "app/settings.h"
#include "platform/drive_table.h"
#include "platform/profile.h"
#include "platform/resources.h"
#include "platform/run_state.h"
#include "platform/serial_port.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = [] {
        std::string p = "/tmp/qevo-settings-fuzz-" + std::to_string(::getpid()) + ".ini";
        return p;
    }();
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    const char* keys[][2] = {
        {"HEADER", "State"},      {"COM PARAMETER", "Port"}, {"COM PARAMETER", "Baud rate"},
        {"DESTINATION", "Drive"}, {"DRIVES", "E"},           {"PORTS", "COM1"}};
    char buffer[260];
    for (const auto& k : keys) {
        size_t n =
            platform::GetPrivateProfileString(k[0], k[1], nullptr, buffer, sizeof buffer, path);
        if (n >= sizeof buffer || std::strlen(buffer) != n)
            std::abort();
    }
    // Every other key of the program's own: the destination, the package folder, each drive
    // letter and each port name.
    std::vector<std::pair<std::string, std::string>> more = {{"DESTINATION", "Destination"},
                                                             {"PACKAGES", "Folder"}};
    for (char letter = 'A'; letter <= 'Z'; ++letter)
        more.push_back({"DRIVES", std::string(1, letter)});
    for (int n = 1; n <= 4; ++n)
        more.push_back({"PORTS", "COM" + std::to_string(n)});
    for (const auto& k : more) {
        const size_t n = platform::GetPrivateProfileString(k.first.c_str(), k.second.c_str(),
                                                           nullptr, buffer, sizeof buffer, path);
        if (n >= sizeof buffer || std::strlen(buffer) != n)
            std::abort();
    }
    // The drive table read from this file: a letter has a folder exactly when it has an
    // origin, and the list shows the letters that have one, in order.
    static const bool environment = [] {
        for (char letter = 'A'; letter <= 'Z'; ++letter)
            ::unsetenv((std::string("QEVO_DRIVE_") + letter).c_str());
        ::setenv("QEVO_MEDIA_DIR", "/nonexistent-qevo-media", 1);
        for (int n = 1; n <= 4; ++n)
            ::unsetenv(("QEVO_COM" + std::to_string(n)).c_str());
        return true;
    }();
    (void)environment;
    std::snprintf(platform::g_run.m_profileName, sizeof platform::g_run.m_profileName, "%s",
                  path.c_str());
    platform::ResetDrives();
    platform::RefreshDrives();
    const auto list = platform::DriveList();
    char previous = 0;
    for (const auto& entry : list) {
        if (entry.first <= previous || entry.second.empty() ||
            platform::DriveFolder(entry.first) != entry.second)
            std::abort();
        previous = entry.first;
    }
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        const std::string folder = platform::DriveFolder(letter);
        if (folder.empty() != (platform::OriginOf(letter) == platform::DriveOrigin::none))
            std::abort();
        if (platform::IsWholeFileSystem(letter) && folder.empty())
            std::abort();
    }
    for (int n = 1; n <= 4; ++n) {
        platform::GetPrivateProfileString("PORTS", ("COM" + std::to_string(n)).c_str(), nullptr,
                                          buffer, sizeof buffer, path);
        if (platform::ComPortPath(n, buffer).empty())
            std::abort();
    }
    // The program's readers of its own keys, named by the module's strings.
    static res::MapResourceSet names({{kStrComSection, "COM PARAMETER"},
                                      {kStrPortKey, "Port"},
                                      {kStrBaudKey, "Baud rate"},
                                      {kStrHeaderSection, "HEADER"},
                                      {kStrStateKey, "State"},
                                      {kStrDestSection, "DESTINATION"},
                                      {kStrDestKey, "Destination"},
                                      {kStrLocalValue, "LOCAL"},
                                      {kStrRemoteValue, "REMOTE"},
                                      {kStrDriveKey, "Drive"}});
    res::SetCurrent(&names);
    IsFirstRun();
    theApp.m_bDestLocal = 0;
    theApp.m_chDrive = 'A';
    ReadDestinationSettings();
    if ((theApp.m_bDestLocal != 0 && theApp.m_bDestLocal != 1) || theApp.m_chDrive < 'A' ||
        theApp.m_chDrive > 'Z')
        std::abort();
    bool configured = false;
    const int16_t port = ReadSettingsPort(&configured);
    if (port < 1 || port > 4 || (!configured && port != 2))
        std::abort();
    if (ReadSettingsBaud() != 9600)
        std::abort();
    if (ReadPackageFolder().size() >= sizeof buffer)
        std::abort();
    res::SetCurrent(nullptr);
    platform::ResetDrives();
    if (platform::WritePrivateProfileString("HEADER", "State", "OK", path)) {
        platform::GetPrivateProfileString("HEADER", "State", nullptr, buffer, sizeof buffer, path);
        if (std::strcmp(buffer, "OK") != 0)
            std::abort();
    }
    std::remove(path.c_str());
    return 0;
}
