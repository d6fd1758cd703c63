/*
 * Maps drive letters to host folders through one process-wide table, with index 0 to 25 standing
 * for A to Z. Lookups go through DriveFolder, which runs Load when the table is not marked as
 * loaded. Load lays the defaults, the settings and the environment over each other, then hands
 * letters still free to mounted media. OriginOf, IsWholeFileSystem and DriveList ask DriveFolder
 * first, so they work on a filled table too. A second flag keeps RefreshDrives from replacing a
 * table set by UseFixedDrives.
 */
#include "platform/drive_table.h"

#include "platform/run_state.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <climits>
#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

struct DriveTable {
    std::array<std::string, 26> folders;
    std::array<DriveOrigin, 26> origins{};
    // While this is false the arrays may still hold an older table, so they are read only after
    // DriveFolder has had the chance to load.
    bool loaded = false;
    bool fixed = false;
};

DriveTable& Table() {
    static DriveTable table;
    return table;
}

int LetterIndex(char letter) {
    // The cast keeps a negative char out of toupper, where it would be undefined behaviour.
    const int c = toupper(static_cast<unsigned char>(letter));
    return (c >= 'A' && c <= 'Z') ? c - 'A' : -1;
}

bool IsDirectory(const std::string& folder) {
    struct stat st {};
    return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Where the desktop mounts the user's removable media; QEVO_MEDIA_DIR names one folder
// instead (a stand-in card for tests and the demo).
std::vector<std::string> MediaParents() {
    if (const char* dir = getenv("QEVO_MEDIA_DIR"))
        return {dir};
    const char* user = getenv("USER");
    if (user == nullptr || user[0] == '\0') {
        const passwd* entry = getpwuid(getuid());
        user = entry != nullptr ? entry->pw_name : nullptr;
    }
    // A name with a slash would reach past a single folder below the parents, so it yields no
    // media at all.
    if (user == nullptr || user[0] == '\0' || strchr(user, '/') != nullptr)
        return {};
    return {std::string("/media/") + user, std::string("/run/media/") + user};
}

// The folders of the removable media mounted for the user, in sorted order.
std::vector<std::string> RemovableMedia() {
    std::vector<std::string> found;
    for (const std::string& parent : MediaParents()) {
        DIR* dir = opendir(parent.c_str());
        if (dir == nullptr)
            continue;
        std::vector<std::string> names;
        while (dirent* entry = readdir(dir)) {
            if (entry->d_name[0] == '.')
                continue;
            const std::string folder = parent + "/" + entry->d_name;
            if (IsDirectory(folder))
                names.push_back(folder);
        }
        closedir(dir);
        // readdir promises no order; sorting gives the same media the same letters on the next
        // load. Each parent is sorted by itself, so /media comes before /run/media.
        std::sort(names.begin(), names.end());
        found.insert(found.end(), names.begin(), names.end());
    }
    return found;
}

void Load(DriveTable& table) {
    // Starting from empty arrays makes a medium that is gone since the last load lose its letter.
    std::array<std::string, 26> folders;
    std::array<DriveOrigin, 26> origins{};
    folders['C' - 'A'] = "/";
    origins['C' - 'A'] = DriveOrigin::builtIn;
    char key[2] = {0, 0};
    for (int i = 0; i < 26; ++i) {
        key[0] = static_cast<char>('A' + i);
        const std::string value = platform::g_run.GetProfileString("DRIVES", key);
        // An empty value changes nothing, so the settings can move C: but not take it away.
        if (!value.empty()) {
            folders[i] = value;
            origins[i] = DriveOrigin::mapped;
        }
    }
    std::array<bool, 26> cleared{};
    for (int i = 0; i < 26; ++i) {
        const std::string name = std::string("QEVO_DRIVE_") + static_cast<char>('A' + i);
        if (const char* value = getenv(name.c_str())) {
            folders[i] = value;
            // An emptied letter looks free by its folder alone; the mark keeps media from taking
            // it.
            cleared[i] = value[0] == '\0';
            origins[i] = cleared[i] ? DriveOrigin::none : DriveOrigin::mapped;
        }
    }
    // Media take the letters left free from D: on; a medium already named keeps its letter.
    int next = 'D' - 'A';
    for (const std::string& medium : RemovableMedia()) {
        if (std::find(folders.begin(), folders.end(), medium) != folders.end())
            continue;
        // With D mapped and E emptied by the environment, two new media get F and G.
        while (next < 26 && (!folders[next].empty() || cleared[next]))
            ++next;
        if (next >= 26)
            break;
        origins[next] = DriveOrigin::removable;
        folders[next++] = medium;
    }
    table.folders = folders;
    table.origins = origins;
    table.loaded = true;
}

} // namespace

std::string DriveFolder(char letter) {
    const int index = LetterIndex(letter);
    if (index < 0)
        return {};
    DriveTable& table = Table();
    if (!table.loaded)
        Load(table);
    return table.folders[index];
}

void RefreshDrives() {
    DriveTable& table = Table();
    if (!table.fixed)
        Load(table);
}

void UseFixedDrives(const std::vector<std::pair<char, std::string>>& drives) {
    DriveTable& table = Table();
    table.folders = {};
    table.origins = {};
    for (const auto& [letter, folder] : drives) {
        // Letters outside A to Z are dropped, and of two entries for one letter the later wins.
        const int index = LetterIndex(letter);
        if (index >= 0) {
            table.folders[index] = folder;
            table.origins[index] = DriveOrigin::mapped;
        }
    }
    table.loaded = true;
    table.fixed = true;
}

void ResetDrives() {
    DriveTable& table = Table();
    table.fixed = false;
    table.loaded = false;
}

DriveOrigin OriginOf(char letter) {
    const int index = LetterIndex(letter);
    // DriveFolder has to run before origins is read, because it may fill the table. A fixed drive
    // with an empty folder also ends here, although its origin says mapped.
    if (index < 0 || DriveFolder(letter).empty())
        return DriveOrigin::none;
    return Table().origins[index];
}

bool IsWholeFileSystem(char letter) {
    const std::string folder = DriveFolder(letter);
    if (folder.empty())
        return false;
    char real[PATH_MAX];
    // realpath resolves links and dots, so "/home/.." counts as the root; a folder that does not
    // exist gives false.
    return realpath(folder.c_str(), real) != nullptr && std::strcmp(real, "/") == 0;
}

std::vector<std::pair<char, std::string>> DriveList() {
    std::vector<std::pair<char, std::string>> list;
    for (int i = 0; i < 26; ++i) {
        std::string folder = DriveFolder(static_cast<char>('A' + i));
        if (!folder.empty())
            list.emplace_back(static_cast<char>('A' + i), std::move(folder));
    }
    return list;
}

} // namespace platform
