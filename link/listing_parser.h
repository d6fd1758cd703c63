#pragma once
// The device's answer lines, read without the link: error texts, listing entries, drive-list
// lines and the free-space answer. Every reader stays inside the 256-byte line it is given.
#include <cstdint>

class CDirInfo;

namespace wexon {

constexpr int kLineSize = 256; // a reply line and its NUL

// The code a device error text stands for ("Path not found." and the like), 0 for any
// other line.
uint32_t ErrorReplyCode(const char* line);

// Reads one entry line of a listing into info; 0 on success, else the error code of a
// malformed line (74/#123), among them a file of a negative size.
uint32_t ParseListingEntry(const char* line, CDirInfo& info);

// The drive letter one line of the drive list names (A-Z), or 0 for a line that names none.
char ParseDriveLine(const char* line);

// The free bytes after the first ':' of the free-space answer; false when it has no ':'.
// A negative figure reads as 0.
bool ParseFreeSpace(const char* line, uint32_t* freeBytes);

// A decimal number as the device writes it: leading blanks, an optional sign, digits;
// saturates at the 32-bit limits instead of wrapping.
int32_t ParseNumber(const char* text);

} // namespace wexon
