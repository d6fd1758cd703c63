#pragma once
// The figure the Size command shows: which message, how many kilobytes, and the text.
#include "core/size_walk.h"

#include <cstdint>
#include <string>

namespace core {

struct SizeReport {
    uint16_t message = 0;
    int32_t kilobytes = 0;
    std::string text;
};

// Bytes shown as whole kilobytes, rounded up: 0, 1, 1024 and 1025 bytes are 0, 1, 1 and 2.
int32_t Kilobytes(int32_t bytes);

// The unit letter appended to kilobyte figures: the first character of string 27.
char SizeUnit();

// For a package in the source list: installed tells whether the title list holds its title
// (FindMatchingPack); totalSize is the package's GetTotalSize.
SizeReport ReportInstallSize(const InstallFigures& figures, bool installed, int32_t totalSize,
                             const char* title);
// For an installed title: the bytes its removal frees.
SizeReport ReportUninstallSize(int32_t freed, const char* title);

} // namespace core
