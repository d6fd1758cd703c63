// ports: what COM1 to COM4 reach here, and whether each is there and free.
#include "link/port_names.h"
#include "platform/serial_port.h"
#include "tools/common/terminal_text.h"
#include "tools/trellan/commands.h"
#include "tools/trellan/exit_status.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace trellan {

namespace {

// Maps each of COM1 to COM4 to its device path, probes that device, looks for a by-id link to it,
// and prints one tab-separated line. A port that is missing or busy is a result to show, not a
// failure, so the command still ends with kExitDone.
const char* StateName(platform::PortState state) {
    switch (state) {
    case platform::PortState::Free:
        return "free";
    case platform::PortState::InUse:
        return "in use";
    case platform::PortState::Missing:
        return "missing";
    case platform::PortState::AccessDenied:
        return "no permission";
    case platform::PortState::NotSerial:
        return "not a serial port";
    }
    return "";
}

// The name under /dev/serial/by-id that leads to the device, if any: it tells adapters apart.
std::string ByIdName(const std::string& device) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // canonical fails for a path that does not exist, so an absent device gets no name.
    const fs::path target = fs::canonical(device, ec);
    if (ec)
        return {};
    // A missing by-id folder sets ec, and the loop ends before its first round.
    for (fs::directory_iterator it("/dev/serial/by-id", ec), end; !ec && it != end;
         it.increment(ec)) {
        // Its own error code keeps one dangling link from ending the search, which ec would do.
        std::error_code ec2;
        if (fs::canonical(it->path(), ec2) == target && !ec2)
            return it->path().filename().string();
    }
    return {};
}

} // namespace

int CmdPorts(const Options&) {
    for (int n = 1; n <= 4; ++n) {
        const std::string name = "COM" + std::to_string(n);
        const std::string device = PortDevicePath(name.c_str());
        const platform::PortState state = platform::ProbePort(device.c_str());
        const std::string byId = ByIdName(device);
        // The fourth column and its tab appear only when a link was found.
        std::printf("%s\t%s\t%s%s%s\n", name.c_str(), tools::TerminalText(device).c_str(),
                    StateName(state), byId.empty() ? "" : "\t", tools::TerminalText(byId).c_str());
    }
    return kExitDone;
}

} // namespace trellan
