/*
 * Lays out one directory entry as a text line in columns, with the time in the host's local zone.
 */
#include "tools/emu/listing.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace emu {

std::string FormatListingLine(const StoreEntry& entry) {
    std::tm t{};
    localtime_r(&entry.mtime, &t);
    // Midnight and noon show as 12: hour 0 gives 12a, hour 13 gives 01p.
    int hour12 = t.tm_hour % 12 == 0 ? 12 : t.tm_hour % 12;
    char mark = t.tm_hour < 12 ? 'a' : 'p';
    // Larger sizes are shown as 2147483647, the most a signed 32-bit number holds.
    std::string size =
        entry.dir ? "<DIR>" : std::to_string(std::min<uint64_t>(entry.size, 0x7FFFFFFF));
    // Attributes in the device's order: 1, directory, 3, 4, 5, read-only.
    char attrs[7] = {'-', entry.dir ? 'd' : '-', '-', '-', '-', entry.readOnly ? 'r' : '-', 0};
    char line[256];
    std::snprintf(line, sizeof line, "%-12s %10s  %02d-%02d-%02d %02d:%02d%c %s",
                  entry.name.c_str(), size.c_str(), t.tm_mon + 1, t.tm_mday, t.tm_year % 100,
                  hour12, t.tm_min, mark, attrs);
    return line;
}

} // namespace emu
