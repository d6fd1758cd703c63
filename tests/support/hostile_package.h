#pragma once
// Item paths that leave the destination, for packages and title lists that must not reach
// outside it; BuildHostilePackage (package_builder.h) writes them into a package.
#include "tests/support/package_builder.h"

#include <string>
#include <vector>

namespace test_support {

// Item paths that must never reach outside the destination's root; each names the file
// "x" (or a folder above it) through a drive or a climb above the root.
inline const std::vector<std::string>& HostileItemPaths() {
    static const std::vector<std::string> paths = {
        "\\C:\\x",  "/C:/x",        "C:C:\\x",      "..\\C:\\x",
        ".\\C:\\x", "..C:\\x",      "X\\..\\C:\\x", "GAMES\\C:\\tmp\\x\\y",
        "..\\x",    "A\\..\\..\\x", "..x",          "A\\..\\..x",
        "C:..\\x",  "\\\\..\\x",    "GAMES\\Z:x",
    };
    return paths;
}

} // namespace test_support
