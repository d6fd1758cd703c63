// The entry lines of the device listing, in the form the program reads them.
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>

#include "tools/emu/listing.h"

namespace {

// mktime reads the fields in the current time zone, so TZ has to be set before the first call. The
// -1 leaves it to the library whether summer time applies.
std::time_t Local(int year, int month, int day, int hour, int minute) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_isdst = -1;
    return std::mktime(&t);
}

TEST(EmuListing, FormatsNameSizeDateTimeAndAttributes) {
    setenv("TZ", "UTC", 1);
    tzset();
    struct Case {
        emu::StoreEntry entry;
        std::string line;
    };
    // Name and size together fill 23 columns, with the size or <DIR> at the right edge. A
    // 20-character name pushes the rest to the right, and a size of 5000000000 is shown as
    // 2147483647, the largest signed 32-bit value. Hour 0 is written 12 with an a, hour 12 stays
    // 12 with a p.
    const Case cases[] = {
        {{"readme.txt", false, 1234, Local(1996, 3, 15, 0, 5), false},
         "readme.txt         1234  03-15-96 12:05a ------"},
        {{"noon.txt", false, 7, Local(1996, 3, 15, 12, 5), false},
         "noon.txt              7  03-15-96 12:05p ------"},
        {{"late.txt", false, 0, Local(2005, 12, 31, 23, 59), true},
         "late.txt              0  12-31-05 11:59p -----r"},
        {{"games", true, 0, Local(2026, 1, 2, 9, 30), false},
         "games             <DIR>  01-02-26 09:30a -d----"},
        {{"a-very-long-name.dat", false, 5000000000ULL, Local(1999, 7, 4, 1, 0), false},
         "a-very-long-name.dat 2147483647  07-04-99 01:00a ------"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(emu::FormatListingLine(c.entry), c.line);
}

} // namespace
