// Device answer lines as a hostile device might send them: each line goes through every
// reader of answer lines, cut to the 255 characters the link keeps.
#include "link/dir_info.h"
#include "link/listing_parser.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    size_t start = 0;
    while (start <= size) {
        size_t end = start;
        while (end < size && data[end] != '\n')
            ++end;
        char line[wexon::kLineSize] = {};
        size_t length = end - start;
        if (length > sizeof line - 1)
            length = sizeof line - 1;
        std::memcpy(line, data + start, length);
        CDirInfo info;
        if (wexon::ParseListingEntry(line, info) == 0 && std::strlen(info.m_szName) >= 256)
            __builtin_trap();
        const char letter = wexon::ParseDriveLine(line);
        if (letter != 0 && (letter < 'A' || letter > 'Z'))
            __builtin_trap();
        uint32_t freeBytes = 0;
        wexon::ParseFreeSpace(line, &freeBytes);
        if (freeBytes > INT32_MAX)
            __builtin_trap();
        wexon::ErrorReplyCode(line);
        start = end + 1;
    }
    return 0;
}
