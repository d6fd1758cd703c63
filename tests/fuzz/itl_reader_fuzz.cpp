// Any bytes as a title list: load it, then save it and load it again. What the list holds
// after loading must read back exactly as it was written.
#include "feedback/app_exception.h"
#include "formats/itl_file.h"
#include "formats/itl_item.h"
#include "formats/itl_pack.h"
#include "tests/formats/memory_file_sys.h"
#include "tests/fuzz/fuzz_setup.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SetUpFormatFuzzing();
    g_error.Clear();
    CMemoryFileSys fs;
    fs.m_files["B:\\INSTALL.ITL"].assign(reinterpret_cast<const char*>(data), size);
    CItlFile list;
    if (!ErrorScope([&] { list.Load(&fs); }))
        std::abort(); // a list in memory always loads: read, or replaced
    // Every item is found where it is, by the index as by its entry; one whose path leaves
    // the destination is never found.
    for (int e = 0; e < list.GetPackCount(); ++e) {
        CItlPack* pack = list.GetPack(e);
        for (int i = 0; i < pack->GetItemCount(); ++i) {
            const CItlItem* item = pack->GetItem(i);
            const CItlItem* found = pack->FindItem(item->GetRelPath());
            if (item->IsSafe()
                    ? (!found || !list.FindNextItem(item->GetRelPath(), nullptr, nullptr))
                    : found == item)
                std::abort();
        }
    }
    list.Save(&fs);
    CItlFile again;
    again.Load(&fs);
    if (g_error.GetCode() != 0 || !again.IsEqual(&list))
        std::abort();
    g_error.Clear();
    return 0;
}
