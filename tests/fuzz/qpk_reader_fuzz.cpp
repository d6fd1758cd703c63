// Any bytes as a package file: read it, then read every item's content as the install copies
// it. Damage must be reported, never crash or read outside the file.
#include "feedback/app_exception.h"
#include "formats/qpk_dir.h"
#include "formats/qpk_item.h"
#include "formats/qpk_pack.h"
#include "tests/formats/memory_file_sys.h"
#include "tests/fuzz/fuzz_setup.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SetUpFormatFuzzing();
    g_error.Clear();
    CMemoryFileSys fs;
    fs.m_files["B:\\F.QPK"].assign(reinterpret_cast<const char*>(data), size);
    fs.SetPath("B:\\F.QPK");
    CQpkDir dir;
    ErrorScope([&] {
        fs.Open(false, kReadSize);
        dir.LoadPackage(&fs);
    });
    g_error.Clear();
    CQpkPack* pack = dir.GetPack(0);
    for (int i = 0; pack && i < pack->GetItemCount(); ++i) {
        CQpkItem* item = pack->GetItem(i);
        uint32_t offset = 0;
        ErrorScope([&] {
            unsigned char block[1024];
            for (uint32_t got; (got = item->ReadData(&fs, block, offset, sizeof block)) > 0;) {
                if (got > sizeof block)
                    std::abort();
                offset += got;
            }
        });
        g_error.Clear();
        if (offset > static_cast<uint32_t>(item->GetSize()) ||
            item->GetSize() > static_cast<int32_t>(size))
            std::abort();
    }
    fs.Close();
    return 0;
}
