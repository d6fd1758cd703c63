#pragma once
// The fixed layout of a package file (all integers little-endian), shared by the reader and
// the package tool's writer.
#include <cstdint>

namespace qpk {

constexpr char kSignature1[8] = {'Q', 'E', 'V', 'O', '_', 'Q', 'P', 'X'};
constexpr char kSignature2[4] = {'X', 'E', 'R', 'N'};
constexpr uint32_t kHeaderSize = 30; // up to the table of item offsets
constexpr int32_t kMaxFormat = 1;

// String fields: the buffer sizes the reader uses (longest text is one less).
constexpr int kSourceNameMax = 1024;
constexpr int kPathMax = 260;
constexpr int kVersionMax = 6;
constexpr int kTitleMax = 33;
constexpr int kDescriptionMax = 256;

// Positions and sizes are signed 32-bit: nothing of a package lies beyond this.
constexpr uint32_t kMaxFileSize = 0x7FFFFFFF;

// Error numbers of message 71 ("The Package file '%1' is damaged.").
constexpr uint16_t kErrSignature1 = 71;
constexpr uint16_t kErrFormat1 = 72;
constexpr uint16_t kErrSignature2 = 73;
constexpr uint16_t kErrFormat2 = 74;
constexpr uint16_t kErrItemCount = 75;
// An offset, count or length that points outside the file, records that overlap, a string
// without its terminator, or the file cut short.
constexpr uint16_t kErrStructure = 80;
// A title, path or version the title list could not record and read back.
constexpr uint16_t kErrText = 81;
// An item path that leaves the destination: a drive past its start, or a ".." above the root.
constexpr uint16_t kErrItemPath = 82;
// An item path holding a name the handheld cannot hold or the cable cannot carry
// (formats::CheckItemNames); the record's second text holds the item's path.
constexpr uint16_t kErrItemName = 83;

} // namespace qpk
