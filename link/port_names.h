#pragma once
// What the names COM1 to COM4 reach on this machine.
#include <string>

// The device path of a port name: "COM1" to "COM4" through the settings section "PORTS"
// and the environment (QEVO_COM1 to QEVO_COM4 win); a name that is a path ("/dev/...")
// stands as it is; anything else gives an empty path.
std::string PortDevicePath(const char* name);
