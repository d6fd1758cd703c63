/*
 * Turns single reply lines from the device into values: an error code, a filled directory entry, a
 * drive letter or a count of free bytes. Nothing is kept between calls. While reading a listing,
 * ListDirectory tries ErrorReplyCode on each line first and hands ParseListingEntry only what is
 * neither an error, an acknowledgement nor a heading. The entry and free-space readers share
 * ParseNumber, which stops at the first character that is not a digit.
 */
#include "link/listing_parser.h"

#include "feedback/app_exception.h"
#include "link/dir_info.h"
#include "link/link_errors.h"
#include "platform/format.h"

#include <cstring>
#include <ctime>
#include <string_view>

namespace wexon {

// The whole line must match, case included. The listing cache treats these same four codes as
// answers that left the device unchanged, so a code added here needs a decision there too.
uint32_t ErrorReplyCode(const char* line) {
    if (std::strcmp(line, "Path not found.") == 0)
        return kErrPathNotFound;
    if (std::strcmp(line, "File not found.") == 0)
        return kErrNotFoundAnswer;
    if (std::strcmp(line, "Access denied.") == 0)
        return kErrAccessDenied;
    if (std::strcmp(line, "File already exists.") == 0)
        return kErrWriteProtected;
    return 0;
}

int32_t ParseNumber(const char* text) {
    while (*text == ' ' || *text == '\t')
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    int64_t value = 0;
    while (*text >= '0' && *text <= '9') {
        // The cap is one above INT32_MAX, so a negated value lands exactly on INT32_MIN and the
        // next multiplication by ten stays far inside 64 bits.
        value = value * 10 + (*text++ - '0');
        if (value > 0x80000000LL)
            value = 0x80000000LL; // keeps the loop bounded; saturated below
    }
    if (negative)
        value = -value;
    if (value > INT32_MAX)
        value = INT32_MAX;
    if (value < INT32_MIN)
        value = INT32_MIN;
    return static_cast<int32_t>(value);
}

// On failure info may already be partly filled, so the caller must discard it, as ListDirectory
// does.
uint32_t ParseListingEntry(const char* text, CDirInfo& info) {
    // A zero-filled copy: every position below 256 is defined, the text ends at its NUL.
    char line[kLineSize] = {};
    platform::CopyBounded(line, text);
    const int length = static_cast<int>(std::strlen(line));

    int pos = 0;
    while (pos < length && line[pos] != ' ')
        ++pos;
    // Without a space the scan stops on the terminating NUL, which this rejects.
    if (line[pos] != ' ')
        return kErrMalformedListing;
    std::memcpy(info.m_szName, line, static_cast<size_t>(pos));
    info.m_szName[pos] = '\0';

    while (pos < length && line[pos] == ' ')
        ++pos;
    if (pos >= length)
        return kErrMalformedListing;
    const int sizeField = pos;
    if (std::string_view(line + sizeField).starts_with("<DIR>")) {
        info.m_bDir = 1;
        info.m_lSize = 0;
    } else {
        info.m_bDir = 0;
        info.m_lSize = ParseNumber(line + sizeField);
        // No file is smaller than nothing: a device that lists one is not listing its files.
        if (info.m_lSize < 0)
            return kErrMalformedListing;
    }

    // mm-dd-yy hh:mmX, found from the first '-' after the size.
    const char* dash = std::strchr(line + sizeField, '-');
    if (dash == nullptr)
        return kErrMalformedListing;
    // Offsets count from the first digit of the month. In "a.txt 120 03-05-24 02:07p ------" the
    // dash is at 12, so month is 10, hourPos 19, minutes 22, mark 24 and attrs 26.
    const int month = static_cast<int>(dash - line) - 2;
    if (month < 0 || month + 9 >= kLineSize)
        return kErrMalformedListing;
    const int hourPos = month + 9;
    const char* colon = std::strchr(line + hourPos, ':');
    if (colon == nullptr)
        return kErrMalformedListing;
    const int minutes = static_cast<int>(colon - line) + 1;
    const int mark = minutes + 2;
    const int attrs = mark + 2;
    // The six attribute characters must all be there.
    if (attrs + 6 >= kLineSize || attrs + 6 > length)
        return kErrMalformedListing;

    // Hostile figures must not overflow the calendar fields: keep each in a sane range.
    auto field = [&](int at) {
        int32_t v = ParseNumber(line + at);
        return v < -100000 ? -100000 : (v > 100000 ? 100000 : v);
    };
    int year = field(month + 6);
    // Two-digit years pivot at 70: 69 gives 2069, 70 gives 1970.
    year = year < 70 ? 2000 + year : 1900 + year;
    // The remainder turns 12 into 0 before the afternoon shift, so 12a is hour 0, 12p is 12 and
    // 02p is 14.
    int hour = field(hourPos) % 12;
    if (line[mark] == 'p')
        hour += 12;
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = field(month) - 1;
    tm.tm_mday = field(month + 3);
    tm.tm_hour = hour;
    tm.tm_min = field(minutes);
    tm.tm_sec = 0;
    tm.tm_isdst = 0;
    info.m_time = static_cast<int64_t>(std::mktime(&tm));

    auto on = [&](int i) { return static_cast<int16_t>(line[attrs + i] != '-'); };
    info.m_bAttr1 = on(0);
    // The second attribute has the last word on m_bDir, replacing what the size field set.
    info.m_bDir = on(1);
    info.m_bAttr3 = on(2);
    info.m_bAttr4 = on(3);
    info.m_bAttr5 = on(4);
    info.m_bReadOnly = on(5);
    return 0;
}

char ParseDriveLine(const char* line) {
    const size_t length = std::strlen(line);
    if (length == 0 || line[0] == ':' || line[length - 1] == ';')
        return 0;
    // Searching from the second character guarantees that colon[-1] lies inside the line.
    const char* colon = std::strchr(line + 1, ':');
    if (colon == nullptr)
        return 0;
    char letter = colon[-1];
    if (letter >= 'a' && letter <= 'z')
        letter = static_cast<char>(letter - 'a' + 'A');
    return (letter >= 'A' && letter <= 'Z') ? letter : 0;
}

bool ParseFreeSpace(const char* line, uint32_t* freeBytes) {
    const char* colon = std::strchr(line, ':');
    if (colon == nullptr)
        return false;
    // ParseNumber saturates, so larger figures read as 2147483647.
    int32_t value = ParseNumber(colon + 1);
    *freeBytes = value < 0 ? 0 : static_cast<uint32_t>(value);
    return true;
}

} // namespace wexon
