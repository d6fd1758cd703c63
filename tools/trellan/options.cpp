/*
 * Turns the words of the command line into an Options and refuses what cannot work before anything
 * is opened. ParseOptions first walks argv, storing values and checking each option's own form,
 * then checks the command, its argument count and the combinations, which must wait because
 * options may stand anywhere. The first problem found is returned as text and ends the parse,
 * leaving opts partly filled; an empty string means success.
 */
#include "tools/trellan/options.h"

#include "formats/device_name.h"
#include "tools/trellan/fleet.h"

#include <cctype>
#include <cstring>

namespace trellan {

// A namespace-scope const is internal to its file by default; the extern declaration in the header
// is what lets other files link to this one.
const char kUsageText[] =
    "usage: trellan [destination] COMMAND [arguments] [--yes|--no] [--trace FILE]\n"
    "               [--module FILE]\n"
    "\n"
    "destination:\n"
    "  --serial COMn     the handheld on port COM1..COM4 (settings section PORTS, QEVO_COMn)\n"
    "  --port DEVICE     the handheld on a serial device path (/dev/ttyUSB0)\n"
    "  --drive B|C|D     on the handheld: main memory B or the card C/D\n"
    "                    (default: the card when the handheld has one, else B)\n"
    "                    given more than once: the command runs on each, in parallel\n"
    "  --all-ports       the handhelds on every free port of COM1..COM4, in parallel\n"
    "  --card X:         a card in drive X: of this computer\n"
    "  --card-dir FOLDER a folder that stands for a card in a drive of this computer\n"
    "\n"
    "commands:\n"
    "  ports                  COM1..COM4, the device each reaches and its state\n"
    "  drives                 the destination's drives with their free space\n"
    "  ls [PATH]              a folder of the destination: name, size or <DIR>\n"
    "  titles                 the destination's title list, one title a line\n"
    "  packages [FOLDER]      titles and file names of a folder's packages\n"
    "  size PACKAGE           what installing the package takes\n"
    "  size --title TITLE     what uninstalling the title frees\n"
    "  install PACKAGE...     installs each package\n"
    "  uninstall TITLE...     uninstalls each title\n"
    "  get DEVICE-PATH FILE   copies one file from the destination\n"
    "  put FILE DEVICE-PATH   copies one file to the destination\n"
    "  backup FOLDER          every folder and file of the drive into FOLDER\n"
    "  restore FOLDER         puts back what a backup holds and the drive lacks\n"
    "  verify [TITLE...] --packages FOLDER\n"
    "                         compares installed files with their packages in FOLDER\n"
    "  mount DRIVE FOLDER     the destination's drive (B:, C:, D:) as FOLDER until it\n"
    "                         is unmounted (fusermount3 -u FOLDER, or Ctrl-C)\n"
    "\n"
    "  --yes                  answer every question with its first button\n"
    "  --no                   answer every question with its second button\n"
    "  --trace FILE           write every byte of the link, both ways, with times\n"
    "  --module FILE          the language module to take the texts from\n"
    "  --help, -h             this text; after a command, that command's own help\n"
    "\n"
    "exit status: 0 done; 1 failed (the message is on standard error); 2 wrong command\n"
    "line; 3 declined or cancelled\n";

namespace {

// Case does not matter for the letters: com3 passes, COM5 and COM10 do not.
bool IsComName(const std::string& s) {
    return s.size() == 4 && std::toupper(static_cast<unsigned char>(s[0])) == 'C' &&
           std::toupper(static_cast<unsigned char>(s[1])) == 'O' &&
           std::toupper(static_cast<unsigned char>(s[2])) == 'M' && s[3] >= '1' && s[3] <= '4';
}

bool IsDriveName(const std::string& s) {
    return (s.size() == 2 || (s.size() == 3 && (s[2] == '\\' || s[2] == '/'))) &&
           std::isalpha(static_cast<unsigned char>(s[0])) && s[1] == ':';
}

struct ArgCount {
    const char* command;
    size_t min, max;
};

// The bounds count the words after the command, both ends included. A command missing here is
// reported as unknown, so a new one needs its row first.
constexpr ArgCount kCommands[] = {
    {"ports", 0, 0},     {"drives", 0, 0}, {"ls", 0, 1},         {"titles", 0, 0},
    {"packages", 0, 1},  {"size", 1, 1},   {"install", 1, 1000}, {"uninstall", 1, 1000},
    {"get", 2, 2},       {"put", 2, 2},    {"backup", 1, 1},     {"restore", 1, 1},
    {"verify", 0, 1000}, {"mount", 2, 2},
};

// Names are compared exactly, so LS is unknown. The result points into the static table and stays
// valid; null means no such command.
const ArgCount* FindCommand(const std::string& name) {
    for (const auto& c : kCommands)
        if (name == c.command)
            return &c;
    return nullptr;
}

// A device path typed on the command line, judged by the rule the link sends paths by, so
// that a name the cable cannot carry is refused before a connection is made. A trailing
// separator ("b:\\games\\") names the folder itself.
std::string DevicePathProblem(const std::string& path) {
    std::string judged = path;
    while (judged.size() > 1 && (judged.back() == '\\' || judged.back() == '/') &&
           judged[judged.size() - 2] != ':')
        judged.pop_back();
    // An empty path has no name to judge and passes here.
    if (judged.empty())
        return {};
    std::string bad;
    // bad receives the component at fault, so that the message can name it beside the whole path
    // as it was typed.
    const formats::NameFault fault = formats::CheckDevicePath(judged, &bad);
    if (fault == formats::NameFault::none)
        return {};
    return "'" + formats::ShownName(path) + "': the name '" + formats::ShownName(bad) +
           "' cannot go to the handheld: " + formats::NameFaultReason(fault);
}

} // namespace

// size is left out because a package can be measured without a destination; ParseOptions asks for
// one separately when --title is given.
bool NeedsDestination(const std::string& command) {
    return command != "ports" && command != "packages" && command != "size";
}

// Expects opts in its default state: the checks for a second destination and for opposite answers
// compare with what opts already holds.
std::string ParseOptions(int argc, const char* const* argv, Options& opts) {
    bool optionsDone = false;
    // Rejects even a repeat of the same destination, so --card E: --card E: is an error. --port
    // avoids this by calling it only when dest is not yet port.
    auto setDest = [&](DestKind kind, const std::string& value) -> std::string {
        if (opts.dest != DestKind::none)
            return "only one destination may be given";
        opts.dest = kind;
        opts.destArg = value;
        return {};
    };
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // -h is the one option with a single dash; after -- it is an ordinary word like the rest.
        const bool shortHelp = arg == "-h" && !optionsDone;
        // What does not start with two dashes is positional, including - and -x. The first such
        // word becomes the command and the later ones its arguments, wherever options stand
        // between them.
        if (!shortHelp && (optionsDone || arg.size() < 2 || arg[0] != '-' || arg[1] != '-')) {
            if (opts.command.empty())
                opts.command = arg;
            else
                opts.args.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsDone = true;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            opts.help = true;
            continue;
        }
        if (arg == "--yes" || arg == "--no") {
            const AnswerMode mode = arg == "--yes" ? AnswerMode::yes : AnswerMode::no;
            // Repeating the same answer is harmless; only the opposite one is refused.
            if (opts.answers != AnswerMode::ask && opts.answers != mode)
                return "--yes and --no exclude each other";
            opts.answers = mode;
            continue;
        }
        if (arg == "--all-ports") {
            opts.allPorts = true;
            continue;
        }
        if (arg == "--title") {
            opts.sizeTitle = true;
            continue;
        }
        // An option that takes a value needs an entry here and a branch below. With the entry
        // alone its value would be consumed and dropped without a message.
        static const char* const kWithValue[] = {"--serial",   "--port",  "--drive",  "--card",
                                                 "--card-dir", "--trace", "--module", "--packages"};
        bool known = false;
        for (const char* name : kWithValue)
            known = known || arg == name;
        if (!known)
            return "unknown option " + arg;
        if (i + 1 >= argc)
            return arg + " needs a value";
        // The next word is taken as the value even when it starts with dashes, and the increment
        // keeps the loop from reading it again as an option.
        const std::string value = argv[++i];
        std::string problem;
        if (arg == "--serial") {
            if (!IsComName(value))
                return "--serial takes COM1, COM2, COM3 or COM4";
            problem = setDest(DestKind::serial, value);
        } else if (arg == "--port") {
            if (value.empty())
                return "--port needs a device path";
            // More than one: the command runs on each of them.
            if (opts.dest != DestKind::port)
                problem = setDest(DestKind::port, value);
            // Each device is kept in order, the first one too. After --port a --port b, destArg is
            // a, ports holds a and b, and IsFleet becomes true.
            opts.ports.push_back(value);
        } else if (arg == "--card") {
            if (!IsDriveName(value))
                return "--card takes a drive letter and a colon, as E:";
            problem = setDest(DestKind::card, value);
        } else if (arg == "--card-dir") {
            if (value.empty())
                return "--card-dir needs a folder";
            problem = setDest(DestKind::cardDir, value);
        } else if (arg == "--drive") {
            // An empty value gives 0, which is none of the three letters and so fails the test
            // below.
            const char d =
                value.size() >= 1
                    ? static_cast<char>(std::toupper(static_cast<unsigned char>(value[0])))
                    : 0;
            const bool tail = value.size() == 1 || (value.size() == 2 && value[1] == ':') ||
                              (value.size() == 3 && value[1] == ':' && value[2] == '\\');
            if ((d != 'B' && d != 'C' && d != 'D') || !tail)
                return "--drive takes B, C or D";
            opts.drive = d;
        } else if (arg == "--trace") {
            opts.trace = value;
        } else if (arg == "--module") {
            opts.module = value;
        } else if (arg == "--packages") {
            if (value.empty())
                return "--packages needs a folder";
            opts.packages = value;
        }
        // Reports what setDest refused; the other branches return their own message at once.
        if (!problem.empty())
            return problem;
    }
    // Help skips the checks below, so it works with no command or a wrong one. Malformed options
    // met in the loop have already been reported.
    if (opts.help)
        return {};
    if (opts.command.empty())
        return "no command given";
    const ArgCount* command = FindCommand(opts.command);
    if (!command)
        return "unknown command " + opts.command;
    // For example, get with one word fails here, so the code below may rely on both of its
    // arguments being there.
    if (opts.args.size() < command->min || opts.args.size() > command->max)
        return "wrong number of arguments for " + opts.command;
    // The device path of ls, get and put.
    const int devicePath = opts.command == "ls" || opts.command == "get" ? 0
                           : opts.command == "put"                       ? 1
                                                                         : -1;
    // The size test matters for ls, whose path is optional; get and put have passed the count
    // check with two arguments.
    if (devicePath >= 0 && static_cast<size_t>(devicePath) < opts.args.size()) {
        const std::string problem = DevicePathProblem(opts.args[static_cast<size_t>(devicePath)]);
        if (!problem.empty())
            return problem;
    }
    if (opts.command == "mount") {
        const std::string& d = opts.args[0];
        const bool letter = !d.empty() && std::isalpha(static_cast<unsigned char>(d[0]));
        if (!letter || (d.size() > 1 && d.substr(1) != ":" && d.substr(1) != ":\\"))
            return "mount takes a drive as B:, C: or D:";
    }
    if (opts.sizeTitle && opts.command != "size")
        return "--title belongs to the size command";
    if (!opts.packages.empty() && opts.command != "verify")
        return "--packages belongs to the verify command";
    if (opts.command == "verify" && opts.packages.empty())
        return "verify needs --packages FOLDER";
    if (opts.drive != 0 && !opts.IsRemote())
        return "--drive needs --serial or --port";
    // Stands before the destination checks because --all-ports leaves dest at none. Setting it to
    // serial lets NeedsDestination and --trace see a remote destination; destArg stays empty.
    if (opts.IsFleet()) {
        const std::string problem = FleetProblem(opts);
        if (!problem.empty())
            return problem;
        if (opts.dest == DestKind::none)
            opts.dest = DestKind::serial; // each device's own run gets its port
    }
    if (NeedsDestination(opts.command) && opts.dest == DestKind::none)
        return opts.command + " needs a destination (--serial, --port, --card or --card-dir)";
    // NeedsDestination is false for size, so the form that asks about an installed title is caught
    // here.
    if (opts.sizeTitle && opts.dest == DestKind::none)
        return "size --title needs a destination";
    // Only a serial link has bytes to trace; a card or a folder has none.
    if (!opts.trace.empty() && !opts.IsRemote())
        return "--trace needs --serial or --port";
    return {};
}

} // namespace trellan
