#pragma once
// The texts of the system's messages that reading a package can raise, for the package tool,
// which runs without a language module.
namespace qpktool {
void InstallMessages();
}
