// qpk: builds package files from a manifest, and lists, extracts and checks them through the
// installer's own package reader. Exit codes are listed in Usage().
#include "feedback/app_exception.h"
#include "filesys/host_path.h"
#include "filesys/local_file_sys.h"
#include "formats/device_name.h"
#include "formats/qpk_dir.h"
#include "formats/qpk_item.h"
#include "formats/qpk_manifest.h"
#include "formats/qpk_pack.h"
#include "formats/rel_path.h"
#include "platform/drive_table.h"
#include "platform/format.h"
#include "platform/resources.h"
#include "platform/ui_hooks.h"
#include "resources/string_ids.h"
#include "tools/common/terminal_text.h"
#include "tools/qpk/messages.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

enum Exit {
    kOk = 0,
    kDamaged = 1,   // check: a package is damaged or unreadable
    kUsage = 2,     // the command line is wrong
    kManifest = 3,  // build: the manifest or a source file cannot be used
    kUnreadable = 4 // list, cat: the package cannot be read; build: the output cannot be written
};

const char kUsageText[] =
    "usage: qpk build MANIFEST -o FILE [--chunk-size BYTES] [--sources-anywhere]\n"
    "       qpk list FILE\n"
    "       qpk cat FILE N\n"
    "       qpk check FILE...\n"
    "       qpk --help\n"
    "\n"
    "build  writes the package that MANIFEST describes (docs/qpk-format.md) to FILE;\n"
    "       contents are stored in chunks of BYTES (default 16384); sources must be\n"
    "       regular files inside MANIFEST's folder unless --sources-anywhere is given\n"
    "list   prints the title, the description, then one line per item:\n"
    "       D or F, TAB, stored path, TAB, version, TAB, size\n"
    "cat    writes the content of item N (1 is the first) to standard output\n"
    "check  reads each package and all its contents; names every damaged one\n"
    "\n"
    "exit status: 0 success; 1 check found a damaged package; 2 wrong command line;\n"
    "3 the manifest or a source file cannot be used; 4 a package cannot be read\n"
    "or the output cannot be written\n";

int Usage(const char* problem) {
    if (problem)
        std::fprintf(stderr, "qpk: %s\n", problem);
    std::fputs(kUsageText, problem ? stderr : stdout);
    return problem ? kUsage : kOk;
}

// Messages of the reader go to standard error, in the system's words.
void ShowMessage(const ui::MessageBoxSpec& spec) {
    std::string text = res::String(spec.message);
    if (text.empty())
        text = platform::Format("error %u (#%s)", spec.message, spec.text1.c_str());
    // What fills the message in may come from the package.
    const std::string text1 = tools::TerminalText(spec.text1),
                      text2 = tools::TerminalText(spec.text2);
    text = platform::FormatPlaceholders(text, spec.hasText1 ? text1.c_str() : nullptr,
                                        spec.hasText2 ? text2.c_str() : nullptr);
    for (char& c : text)
        if (c == '\n')
            c = ' ';
    std::fprintf(stderr, "qpk: %s\n", text.c_str());
    // A package damaged by an item's name: the reader gives the item's path as the second
    // text (where other damage has its number). Which item, and why.
    std::string badName;
    const formats::NameFault fault =
        spec.message == kStrPackageDamaged && spec.hasText2
            ? formats::CheckItemNames(spec.text2.c_str(), &badName)
            : formats::NameFault::none;
    if (fault != formats::NameFault::none)
        std::fprintf(stderr, "qpk: %s: item '%s': the name '%s' cannot go to the handheld: %s\n",
                     spec.text1.c_str(), formats::ShownName(spec.text2).c_str(),
                     formats::ShownName(badName).c_str(), formats::NameFaultReason(fault));
}

// A package opened through the installer's reader; NULL pack when it could not be read (the
// reason has been shown).
struct OpenPackage {
    CLocalFileSys fs;
    CQpkDir dir;
    CQpkPack* pack = nullptr;
};

bool Open(const char* file, OpenPackage& out) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) {
        std::fprintf(stderr, "qpk: %s: no such file\n", file);
        return false;
    }
    const std::string host = std::filesystem::absolute(file, ec).lexically_normal().string();
    char drivePath[kMaxPath + 1];
    if (ec || !HostToDrivePath(host, drivePath, sizeof drivePath)) {
        std::fprintf(stderr, "qpk: %s: the path is too long to read\n", file);
        return false;
    }
    ErrorScope([&] {
        out.fs.SetPath(drivePath);
        out.fs.Open(false, kReadSize);
        out.dir.LoadPackage(&out.fs);
    });
    if (g_error.GetCode() != 0) {
        out.fs.Close();
        g_error.Report(true);
    }
    out.pack = out.dir.GetPack(0);
    return out.pack != nullptr;
}

// Reads an item's content through the installer's reader in large blocks (a call for each
// chunk, not for each kilobyte); false when the package turns out damaged or the content comes
// up short (both shown).
template <class Sink> bool ReadContent(OpenPackage& p, CQpkItem* item, Sink sink) {
    uint32_t offset = 0;
    bool ok = ErrorScope([&] {
        constexpr uint32_t kBlock = 1u << 20;
        const std::unique_ptr<unsigned char[]> block(new unsigned char[kBlock]);
        for (uint32_t got; (got = item->ReadData(&p.fs, block.get(), offset, kBlock)) > 0;) {
            sink(block.get(), got);
            offset += got;
        }
    });
    if (!ok) {
        g_error.Report(true);
        return false;
    }
    if (offset != static_cast<uint32_t>(item->GetSize())) {
        std::fprintf(stderr, "qpk: %s: %s: the content ends after %u of %ld bytes\n",
                     tools::TerminalText(p.pack->GetPath()).c_str(),
                     tools::TerminalText(item->GetPath()).c_str(), offset,
                     static_cast<long>(item->GetSize()));
        return false;
    }
    return true;
}

int Build(int argc, char** argv) {
    const char* manifest = nullptr;
    const char* output = nullptr;
    unsigned long chunkSize = 16384;
    qpk::SourceRules rules;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--sources-anywhere") == 0) {
            rules.anywhere = true;
        } else if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc) {
            output = argv[++i];
        } else if (std::strcmp(argv[i], "--chunk-size") == 0 && i + 1 < argc) {
            char* end = nullptr;
            chunkSize = std::strtoul(argv[++i], &end, 10);
            if (*end != '\0' || chunkSize == 0 || chunkSize > 0x7FFFFFFF)
                return Usage("--chunk-size needs a number of bytes from 1 to 2147483647");
        } else if (!manifest && argv[i][0] != '-') {
            manifest = argv[i];
        } else {
            return Usage("build: unexpected argument");
        }
    }
    if (!manifest || !output)
        return Usage("build needs MANIFEST and -o FILE");
    rules.readWhileWriting = true;
    // Written beside the output and put in its place only whole: a build that fails part of
    // the way leaves an earlier package as it was.
    const std::string part = std::string(output) + ".part";
    std::FILE* out = nullptr;
    bool written = false;
    try {
        qpk::BuildSpec spec = qpk::LoadManifest(manifest, rules);
        spec.chunkSize = static_cast<uint32_t>(chunkSize);
        out = std::fopen(part.c_str(), "wb");
        if (!out) {
            std::fprintf(stderr, "qpk: cannot write %s\n", output);
            return kUnreadable;
        }
        written = true;
        qpk::WritePackage(spec, [&](const uint8_t* data, size_t size) {
            written = written && std::fwrite(data, 1, size, out) == size;
        });
    } catch (const qpk::BuildError& e) {
        if (out) {
            std::fclose(out);
            std::remove(part.c_str());
        }
        std::fprintf(stderr, "qpk: %s: %s\n", tools::TerminalText(manifest).c_str(),
                     tools::TerminalText(e.what()).c_str());
        return kManifest;
    } catch (const std::exception& e) { // no manifest reaches the user as a crash
        if (out) {
            std::fclose(out);
            std::remove(part.c_str());
        }
        std::fprintf(stderr, "qpk: %s: %s\n", manifest, e.what());
        return kManifest;
    }
    written = std::fclose(out) == 0 && written;
    if (!written || std::rename(part.c_str(), output) != 0) {
        std::remove(part.c_str());
        std::fprintf(stderr, "qpk: cannot write %s\n", output);
        return kUnreadable;
    }
    return kOk;
}

int List(int argc, char** argv) {
    if (argc != 3)
        return Usage("list needs one FILE");
    OpenPackage p;
    if (!Open(argv[2], p))
        return kUnreadable;
    std::printf("%s\n%s\n", tools::TerminalText(p.pack->GetTitle()).c_str(),
                tools::TerminalText(p.pack->GetDescription()).c_str());
    for (int i = 0; i < p.pack->GetItemCount(); ++i) {
        const CQpkItem* item = p.pack->GetItem(i);
        std::printf("%c\t%s\t%s\t%ld\n", item->IsDir() ? 'D' : 'F',
                    tools::TerminalText(item->GetPath()).c_str(),
                    tools::TerminalText(item->GetVersion()).c_str(),
                    static_cast<long>(item->GetSize()));
    }
    return kOk;
}

int Cat(int argc, char** argv) {
    if (argc != 4)
        return Usage("cat needs FILE and N");
    char* end = nullptr;
    const long n = std::strtol(argv[3], &end, 10);
    if (*end != '\0' || n < 1)
        return Usage("N must be an item number, 1 for the first");
    OpenPackage p;
    if (!Open(argv[2], p))
        return kUnreadable;
    CQpkItem* item = p.pack->GetItem(static_cast<int>(n - 1));
    if (!item) {
        std::fprintf(stderr, "qpk: %s has %d items\n", argv[2], p.pack->GetItemCount());
        return kUsage;
    }
    const bool ok = ReadContent(p, item, [](const unsigned char* data, uint32_t size) {
        std::fwrite(data, 1, size, stdout);
    });
    std::fflush(stdout);
    p.fs.Close();
    return ok ? kOk : kUnreadable;
}

int Check(int argc, char** argv) {
    if (argc < 3)
        return Usage("check needs at least one FILE");
    int status = kOk;
    for (int i = 2; i < argc; ++i) {
        OpenPackage p;
        bool ok = Open(argv[i], p);
        for (int k = 0; ok && k < p.pack->GetItemCount(); ++k)
            ok = ReadContent(p, p.pack->GetItem(k), [](const unsigned char*, uint32_t) {});
        p.fs.Close();
        if (!ok)
            status = kDamaged;
    }
    return status;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return Usage("no command");
    const std::string command = argv[1];
    if (command == "--help" || command == "-h" || command == "help")
        return Usage(nullptr);
    qpktool::InstallMessages();
    platform::UseFixedDrives({{'C', "/"}}); // every host path is C:\...
    ui::hooks().runMessage = [](const ui::MessageBoxSpec& spec) {
        ShowMessage(spec);
        return ui::IDOK;
    };
    if (command == "build")
        return Build(argc, argv);
    if (command == "list")
        return List(argc, argv);
    if (command == "cat")
        return Cat(argc, argv);
    if (command == "check")
        return Check(argc, argv);
    return Usage("unknown command");
}
