// Fuzz harness for the settings file: any bytes as instalr.ini must read within the value
// bound, and a write must keep the file readable with the written value seen again.
#include "platform/profile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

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
    if (platform::WritePrivateProfileString("HEADER", "State", "OK", path)) {
        platform::GetPrivateProfileString("HEADER", "State", nullptr, buffer, sizeof buffer, path);
        if (std::strcmp(buffer, "OK") != 0)
            std::abort();
    }
    std::remove(path.c_str());
    return 0;
}
