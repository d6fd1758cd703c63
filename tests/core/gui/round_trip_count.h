#pragma once
// The commands the handheld was sent, as trellan-emu's trace shows them: what the window
// round-trip test holds and its benchmark prints beside the batch front end's.
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>

namespace roundtrip {

// What the handheld was sent, by command; the title list and its side copy apart.
struct Sent {
    int handshakes = 0; // AKon (each handshake sends AKon and EBon)
    int freeQueries = 0;
    int listings = 0;
    int listReads = 0;  // downloads of the title list or its side copy
    int listWrites = 0; // uploads and removals of them
    int fileUploads = 0;
    int makeDirs = 0;
    int removeFiles = 0;
    int removeDirs = 0;
    bool operator==(const Sent&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Sent& s) {
    return out << "handshakes " << s.handshakes << ", FS " << s.freeQueries << ", LM " << s.listings
               << ", list read " << s.listReads << ", list written " << s.listWrites << ", files "
               << s.fileUploads << ", MD " << s.makeDirs << ", RF " << s.removeFiles << ", RD "
               << s.removeDirs;
}

// The commands of the trace from line `from` on; `from` moves past them.
inline Sent CountFrom(const std::filesystem::path& trace, size_t& from) {
    Sent s;
    std::ifstream in(trace);
    std::string line;
    for (size_t n = 0; std::getline(in, line); ++n) {
        if (n < from)
            continue;
        from = n + 1;
        const size_t at = line.find("command ");
        if (at == std::string::npos) {
            // A transfer's direction shows in the emulator's note on its end.
            const bool listFile = line.find("install.it") != std::string::npos;
            if (line.find("download") != std::string::npos && listFile)
                ++s.listReads;
            else if (line.find("upload stored") != std::string::npos)
                ++(listFile ? s.listWrites : s.fileUploads);
            continue;
        }
        const std::string cmd = line.substr(at + 8);
        const bool listFile = cmd.find("install.it") != std::string::npos;
        if (cmd.rfind("AKon", 0) == 0)
            ++s.handshakes;
        else if (cmd.rfind("FS", 0) == 0)
            ++s.freeQueries;
        else if (cmd.rfind("LM", 0) == 0)
            ++s.listings;
        else if (cmd.rfind("MD", 0) == 0)
            ++s.makeDirs;
        else if (cmd.rfind("RD", 0) == 0)
            ++s.removeDirs;
        else if (cmd.rfind("RF", 0) == 0)
            ++(listFile ? s.listWrites : s.removeFiles);
    }
    return s;
}

// Every command of the trace, and the bytes that crossed the line either way.
struct Whole {
    int commands = 0;
    long bytes = 0;
};
inline Whole CountWhole(const std::filesystem::path& trace) {
    Whole w;
    std::ifstream in(trace);
    std::string line;
    while (std::getline(in, line)) {
        if (line.find("command ") != std::string::npos) {
            ++w.commands;
            continue;
        }
        const size_t dir = line.find_first_of("<>");
        if (dir == std::string::npos)
            continue;
        std::istringstream hex(line.substr(dir + 1));
        std::string byte;
        while (hex >> byte)
            ++w.bytes;
    }
    return w;
}

} // namespace roundtrip
