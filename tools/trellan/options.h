#pragma once
// The command line: `trellan [destination] COMMAND [arguments]`, options anywhere.
#include <string>
#include <vector>

namespace trellan {

enum class DestKind {
    none,
    serial,  // --serial COM1..COM4
    port,    // --port DEVICE
    card,    // --card X:
    cardDir, // --card-dir FOLDER
};

enum class AnswerMode { ask, yes, no };

struct Options {
    DestKind dest = DestKind::none;
    std::string destArg;
    char drive = 0; // 'B', 'C' or 'D'; 0: the card when the device has one, else B
    AnswerMode answers = AnswerMode::ask;
    std::string trace;
    std::string module;
    bool help = false;
    bool sizeTitle = false; // size --title TITLE
    std::string packages;   // verify --packages FOLDER
    std::string command;
    std::vector<std::string> args;
    std::vector<std::string> ports; // every --port, in order
    bool allPorts = false;          // --all-ports

    // The command runs on several handhelds at once.
    bool IsFleet() const { return allPorts || ports.size() > 1; }

    bool IsRemote() const { return dest == DestKind::serial || dest == DestKind::port; }
};

// Fills opts from argv; the empty string on success, else what is wrong (exit status 2).
std::string ParseOptions(int argc, const char* const* argv, Options& opts);

// Whether the command works on a destination (and must be given one).
bool NeedsDestination(const std::string& command);

// The text of --help.
extern const char kUsageText[];

} // namespace trellan
