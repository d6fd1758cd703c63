// Any text as a qpk manifest, in a folder holding two small source files: what the tool
// takes is either refused with its message or builds a package that the installer's own
// reader reads whole, with the title and the items the manifest gave.
#include "feedback/app_exception.h"
#include "formats/qpk_dir.h"
#include "formats/qpk_manifest.h"
#include "formats/qpk_pack.h"
#include "tests/formats/memory_file_sys.h"
#include "tests/fuzz/fuzz_setup.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

struct Folder {
    std::filesystem::path path;
    ~Folder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

const std::filesystem::path& SourceFolder() {
    static const Folder folder{[] {
        const auto dir = std::filesystem::temp_directory_path() /
                         ("qevo-qpk-manifest-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir / "sub");
        std::ofstream(dir / "a.bin", std::ios::binary) << "abc";
        std::ofstream(dir / "sub" / "b.txt", std::ios::binary) << "hello\n";
        return dir;
    }()};
    return folder.path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SetUpFormatFuzzing();
    if (size > 65536)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<uint8_t> bytes;
    qpk::BuildSpec spec;
    try {
        spec = qpk::ParseManifest(text, SourceFolder());
        spec.chunkSize = 7;
        bytes = qpk::BuildPackage(spec);
    } catch (const qpk::BuildError&) {
        return 0;
    }
    g_error.Clear();
    CMemoryFileSys fs;
    fs.m_files["B:\\F.QPK"].assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    fs.SetPath("B:\\F.QPK");
    CQpkDir dir;
    const bool read = ErrorScope([&] {
        fs.Open(false, kReadSize);
        dir.LoadPackage(&fs);
    });
    g_error.Clear();
    fs.Close();
    const CQpkPack* pack = dir.GetPack(0);
    if (!read || pack == nullptr || pack->GetItemCount() != static_cast<int>(spec.items.size()) ||
        spec.title != pack->GetTitle())
        std::abort();
    return 0;
}
