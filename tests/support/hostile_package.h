#pragma once
// Packages the writer refuses to build: item paths that leave the destination. The package is
// built with harmless stand-ins of the same length, then the real paths are put in its bytes.
#include "formats/qpk_writer.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace test_support {

inline std::vector<uint8_t> BuildHostilePackage(qpk::BuildSpec spec) {
    std::vector<std::pair<std::string, std::string>> swaps;
    for (size_t i = 0; i < spec.items.size(); ++i) {
        std::string& path = spec.items[i].path;
        std::string stand = "Q" + std::to_string(i) + "Q";
        if (stand.size() > path.size())
            throw std::logic_error("hostile path too short for its stand-in: " + path);
        stand.resize(path.size(), 'Q');
        swaps.emplace_back(stand + '\0', path + '\0');
        path = stand;
    }
    std::vector<uint8_t> bytes = qpk::BuildPackage(spec);
    for (const auto& [from, to] : swaps) {
        auto at = std::search(bytes.begin(), bytes.end(), from.begin(), from.end());
        if (at == bytes.end())
            throw std::logic_error("stand-in not found: " + from);
        std::copy(to.begin(), to.end(), at);
    }
    return bytes;
}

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
