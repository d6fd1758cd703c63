/*
 * Turns a port name into the path that Connect opens, consulting the settings.
 */
#include "link/port_names.h"

#include "platform/run_state.h"
#include "platform/serial_port.h"

#include <cstring>

std::string PortDevicePath(const char* name) {
    if (name == nullptr)
        return {};
    if (name[0] == '/')
        return name;
    // Stops at the first mismatch, so a short name is never read past its NUL.
    if ((name[0] == 'C' || name[0] == 'c') && (name[1] == 'O' || name[1] == 'o') &&
        (name[2] == 'M' || name[2] == 'm') && name[3] >= '1' && name[3] <= '4' && name[4] == '\0') {
        const char key[5] = {'C', 'O', 'M', name[3], '\0'};
        return platform::ComPortPath(name[3] - '0', platform::g_run.GetProfileString("PORTS", key));
    }
    return {};
}
