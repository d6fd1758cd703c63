#pragma once
// The one copy between the destination and this computer: a file read from or written to the
// destination block by block, the progress told after every block, the pump run and a cancel
// noticed between blocks. Host files are reached only through descriptors that the host-file
// rules opened (host_tree.h, new_host_file.h); the destination only through CFileSys.
#include <cstdint>
#include <functional>

class CFileSys;
class CDestFileSys;

namespace transfer {

// The bytes of one block: what one answer of the cable carries.
inline constexpr uint32_t kBlock = 1024;

// Hears how many bytes each block moved, once it has moved.
using Progress = std::function<void(uint32_t bytes)>;
// Takes one block read; false stops the copy there (that block is not counted).
using BlockSink = std::function<bool(const uint8_t* data, uint32_t count)>;
// Fills one block to be written with exactly count bytes, or raises.
using BlockSource = std::function<void(uint8_t* data, uint32_t count)>;

// How far a copy came.
struct Copied {
    uint32_t bytes = 0;
    bool cancelled = false; // a requested cancel stopped it after a block
    bool stopped = false;   // the sink stopped it
};

// Reads the file at fs's current path to its end into take. The file is closed on every way
// out; a failure is raised.
Copied ReadFile(CFileSys& fs, const BlockSink& take, const Progress& progress);

// Writes size bytes from give to the file at fs's current path. A block the file system takes
// only in part is a full disk, unless a cancel came. The file is closed on every way out; the
// close of a file written whole is checked, and its failure raised.
Copied WriteFile(CFileSys& fs, uint32_t size, const BlockSource& give, const Progress& progress);

// Reads the destination's current file into the host descriptor fd (a new file's).
Copied Download(CFileSys& dest, int fd, const Progress& progress);

// Sends size bytes of the host descriptor fd (a file opened for reading by the host-file
// rules) to the destination's current path. A copy that stops early, failed or cancelled,
// leaves no part on the handheld; on a card none ever lands, so there nothing is removed (the
// file that stood there stays). partLeft tells that the part could not be removed (the link
// lost): the next copy replaces it. A failure is raised after the clean-up.
Copied Upload(CDestFileSys& dest, int fd, uint32_t size, const Progress& progress, bool& partLeft);

} // namespace transfer
