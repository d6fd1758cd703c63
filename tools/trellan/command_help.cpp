/*
 * Builds the help text of a single command from a constant table. CommandHelp finds the row whose
 * name equals the one given and joins its usage line, its description and, for a command that
 * works on a destination, the shared list of destination options. The table and its strings are
 * fixed when the program is built, so a call changes no state and needs no other call before it.
 */
#include "tools/trellan/command_help.h"

#include <string_view>

namespace trellan {

namespace {

constexpr char kOnDevice[] =
    "DESTINATION: --serial COMn or --port DEVICE (the handheld, with --drive B|C|D),\n"
    "             --card X: or --card-dir FOLDER (a card in this computer)\n";

// The views point at string literals, which live as long as the program, so a row owns nothing and
// the table can be constexpr.
struct Help {
    std::string_view command;
    std::string_view usage; // after "usage: trellan "
    std::string_view what;
    // Adds kOnDevice to the text. It is also true for size, where the destination may be left out.
    bool destination;
};

constexpr Help kHelp[] = {
    {"ports", "ports", "Lists COM1..COM4, the device each reaches and whether it is free.\n",
     false},
    {"drives", "DESTINATION drives", "Lists the destination's drives with their free space.\n",
     true},
    {"ls", "DESTINATION ls [PATH]",
     "Lists a folder of the destination (its root without PATH): name, size or <DIR>.\n", true},
    {"titles", "DESTINATION titles",
     "Lists the titles installed on the destination, one a line; a partial one is marked.\n"
     "Writes nothing: a missing or unreadable title list is left for the next install.\n",
     true},
    {"packages", "packages [FOLDER]",
     "Lists the title and file name of each package (*.qpk) in FOLDER (default: here).\n", false},
    {"size", "[DESTINATION] size PACKAGE\n       trellan DESTINATION size --title TITLE",
     "Says how much memory installing PACKAGE takes, or uninstalling TITLE frees.\n", true},
    {"install", "DESTINATION install PACKAGE... [--yes|--no]",
     "Installs each package file, with the time left, and ends with a one-line summary.\n"
     "--yes reinstalls a title already there, --no leaves it.\n",
     true},
    {"uninstall", "DESTINATION uninstall TITLE... [--yes|--no]",
     "Uninstalls each title after asking, with the time left, and ends with a one-line\n"
     "summary; --yes answers the question with its first button.\n",
     true},
    {"get", "DESTINATION get DEVICE-PATH FILE",
     "Copies one file from the destination to FILE (a folder takes the file's name).\n", true},
    {"put", "DESTINATION put FILE DEVICE-PATH",
     "Copies one file to the destination, into a folder that is there (a folder takes the\n"
     "file's name).\n",
     true},
    {"backup", "DESTINATION backup FOLDER",
     "Copies every folder and file of the drive into FOLDER.\n", true},
    {"restore", "DESTINATION restore FOLDER",
     "Puts back what the backup in FOLDER holds and the drive lacks. A file newer on the\n"
     "drive is overwritten only on Yes (--yes), else kept; each one kept is named.\n",
     true},
    {"verify", "DESTINATION verify [TITLE...] --packages FOLDER",
     "Compares the installed files with their packages in FOLDER. Writes nothing.\n", true},
};

} // namespace

// The comparison is exact and heeds case: "ls" finds its row, "LS" does not.
std::string CommandHelp(const std::string& command) {
    for (const Help& h : kHelp) {
        if (h.command != command)
            continue;
        // For "ports" the text begins "usage: trellan ports", then a blank line and the
        // description; having no destination, it goes straight on to the closing hint.
        std::string text = "usage: trellan ";
        text += h.usage;
        text += "\n\n";
        text += h.what;
        if (h.destination)
            text += std::string("\n") + kOnDevice;
        text += "\nAll commands and options: trellan --help\n";
        return text;
    }
    // No row matched. mount ends here too, as it has no row in kHelp.
    return {};
}

} // namespace trellan
