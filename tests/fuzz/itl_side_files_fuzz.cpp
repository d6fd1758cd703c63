// Any bytes as the title list, the side copy a broken-off save leaves beside it and the
// overwrite note beside it: the first byte tells which of the three are there, the next four
// the lengths of the first two, the rest is the note. Loading always ends with a list in
// memory and no side copy left; the note names only titles of that list.
#include "core/overwrite_note.h"
#include "feedback/app_exception.h"
#include "formats/itl_file.h"
#include "formats/itl_pack.h"
#include "tests/formats/memory_file_sys.h"
#include "tests/fuzz/fuzz_setup.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SetUpFormatFuzzing();
    g_error.Clear();
    if (size < 5)
        return 0;
    const uint8_t which = data[0];
    const auto length = [&](size_t at) { return size_t{data[at]} | size_t{data[at + 1]} << 8; };
    const std::string rest(reinterpret_cast<const char*>(data + 5), size - 5);
    const size_t listLength = std::min(length(1), rest.size());
    const size_t sideLength = std::min(length(3), rest.size() - listLength);
    CMemoryFileSys fs;
    if (which & 1)
        fs.m_files["B:\\INSTALL.ITL"] = rest.substr(0, listLength);
    if (which & 2)
        fs.m_files["B:\\INSTALL.IT~"] = rest.substr(listLength, sideLength);
    if (which & 4)
        fs.m_files["B:\\INSTALL.IT_"] = rest.substr(listLength + sideLength);

    CItlFile list;
    if (!ErrorScope([&] { list.Load(&fs); }))
        std::abort(); // in memory a list always loads: read, taken from the side copy, or new
    if (fs.m_files.count("B:\\INSTALL.IT~") != 0)
        std::abort();
    g_error.Clear();

    fs.SetPath("B:\\"); // the note is found at the destination's root, as the install does
    core::OverwriteNote note;
    ErrorScope([&] { note.Load(fs, list); });
    g_error.Clear();
    for (const auto& marked : note.GetMarked())
        if (marked.entry == nullptr || list.IndexOf(marked.entry) < 0)
            std::abort();
    // What the note holds is written as it stands and read back the same.
    const size_t marks = note.GetMarked().size();
    if (ErrorScope([&] { note.Save(fs); }) && note.OnDestination()) {
        core::OverwriteNote again;
        ErrorScope([&] { again.Load(fs, list); });
        if (again.GetMarked().size() != marks)
            std::abort();
    }
    g_error.Clear();
    return 0;
}
