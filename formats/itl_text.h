#pragma once
// Pieces of the title list's text format shared by its three classes.
#include <cstdint>
#include <string>

class CFileSys;

namespace itl {
class TokenReader;
}

namespace itl {

constexpr char kHeaderTag[] = "QEVO_ITL";
constexpr char kPackTag[] = "PACK";
constexpr char kItemTag[] = "ITEM";
constexpr int kTokenMax = 1024;
constexpr int kTitleMax = 33;
constexpr int kPathMax = 260;
constexpr int kVersionMax = 6;
constexpr int32_t kFormat = 1;

constexpr uint16_t kErrHeader = 76;
constexpr uint16_t kErrFormat = 77;
constexpr uint16_t kErrPack = 78;
constexpr uint16_t kErrItem = 79;
constexpr uint16_t kErrTooLarge = 113;

// A title list longer than this is damaged: a real handheld's list is a few kilobytes, and
// every item read costs memory.
constexpr uint32_t kMaxListBytes = 8u * 1024 * 1024;

// A number field followed by its separator. Counts are written whole (the 16-bit form of
// WriteNumber would not read back above 32767); flags and small counts read the same.
void AppendNumber(std::string& out, int32_t value, char separator);
// Writes text, or only adds its length to *pCounter.
void Emit(CFileSys* fs, const std::string& text, int32_t* pCounter);
// Reads the tag token and raises (72, #error) unless it begins with tag.
void ExpectTag(TokenReader& in, const char* tag, uint16_t error);

} // namespace itl
