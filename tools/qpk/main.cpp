// qpk: builds package files from a manifest or a folder tree, writes a folder's manifest for
// editing, and lists, extracts and checks packages through the installer's own reader. Exit codes
// are listed in Usage().
#include "feedback/app_exception.h"
#include "filesys/host_path.h"
#include "filesys/local_file_sys.h"
#include "formats/device_name.h"
#include "formats/qpk_dir.h"
#include "formats/qpk_item.h"
#include "formats/qpk_manifest.h"
#include "formats/qpk_pack.h"
#include "formats/qpk_tree.h"
#include "formats/rel_path.h"
#include "platform/drive_table.h"
#include "platform/format.h"
#include "platform/resources.h"
#include "platform/ui_hooks.h"
#include "resources/string_ids.h"
#include "tools/common/counts.h"
#include "tools/common/terminal_text.h"
#include "tools/qpk/messages.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The numbers are written out again in kUsageText, so both have to change together.
enum Exit {
    kOk = 0,
    kDamaged = 1,   // check: a package is damaged or unreadable
    kUsage = 2,     // the command line is wrong
    kManifest = 3,  // build: the manifest or a source file cannot be used
    kUnreadable = 4 // list, cat: the package cannot be read; build: the output cannot be written
};

const char kUsageText[] =
    "usage: qpk build MANIFEST -o FILE [--chunk-size BYTES] [--sources-anywhere]\n"
    "       qpk build FOLDER -o FILE [--title TEXT] [--version V] [--description TEXT]\n"
    "                 [--chunk-size BYTES]\n"
    "       qpk init FOLDER [--title TEXT] [--version V] [--description TEXT] [--force]\n"
    "       qpk list FILE\n"
    "       qpk cat FILE N\n"
    "       qpk check FILE...\n"
    "       qpk --help\n"
    "\n"
    "build  writes the package that MANIFEST describes to FILE; contents are stored\n"
    "       in chunks of BYTES (default 16384); sources must be regular files inside\n"
    "       MANIFEST's folder unless --sources-anywhere is given. Given a FOLDER, the\n"
    "       folder stands for the handheld's drive: each folder and file in it becomes\n"
    "       an item of version V (default 1); the title is the folder's name unless\n"
    "       --title is given\n"
    "init   writes the manifest that build FOLDER would use beside the folder, as\n"
    "       FOLDER.man, for editing; an existing file is kept unless --force is given\n"
    "list   prints the title, the description, then one line per item:\n"
    "       D or F, TAB, stored path, TAB, version, TAB, size\n"
    "cat    writes the content of item N (1 is the first) to standard output\n"
    "check  reads each package and all its contents; names every damaged one, and\n"
    "       prints one line for each good one: its title, items and bytes\n"
    "\n"
    "exit status: 0 success; 1 check found a damaged package; 2 wrong command line;\n"
    "3 the manifest, the folder or a source file cannot be used; 4 a package cannot\n"
    "be read or the output cannot be written\n"
    "\n"
    "The manifest, every option and the exit status in full: man qpk\n";

// A wrong command line is told in one line, not buried under the whole usage.
int Usage(const char* problem) {
    if (!problem) {
        std::fputs(kUsageText, stdout);
        return kOk;
    }
    std::fprintf(stderr, "qpk: %s\nqpk: the commands and options: qpk --help, or man qpk\n",
                 problem);
    return kUsage;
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
    const formats::NameFault fault = spec.message == kStrPackageDamaged && spec.hasText2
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
    // Members are destroyed in reverse order, so dir goes before the fs it was loaded from. pack
    // is obtained from dir and must not be used after it.
    CQpkDir dir;
    CQpkPack* pack = nullptr;
};

// Prints the reason for a path it rejects, so callers only have to choose an exit code.
bool Open(const char* file, OpenPackage& out) {
    std::error_code ec;
    // The overload with an error code does not throw. A directory is turned away here as well.
    if (!std::filesystem::is_regular_file(file, ec)) {
        std::fprintf(stderr, "qpk: %s: no such file\n", file);
        return false;
    }
    // The reader takes drive paths, so the host path is made absolute, cleared of "." and ".."
    // parts and then mapped to a drive. ec is tested together with the mapping below.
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
    // Errors raised inside the scope are picked up from g_error here; the file system is closed
    // before the report.
    if (g_error.GetCode() != 0) {
        out.fs.Close();
        g_error.Report(true);
    }
    // The result rests on whether a first pack was loaded: without one, out.pack is null and the
    // caller gets false.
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

// --title, --version and --description of a package made from a folder: true when argv[i] is
// one of them (i then stands on its value).
bool TreeOption(int argc, char** argv, int& i, qpk::TreeOptions& options) {
    std::string* value = std::strcmp(argv[i], "--title") == 0         ? &options.title
                         : std::strcmp(argv[i], "--version") == 0     ? &options.version
                         : std::strcmp(argv[i], "--description") == 0 ? &options.description
                                                                      : nullptr;
    if (!value || i + 1 >= argc)
        return false;
    *value = argv[++i];
    return true;
}

// The tree's refusals, each naming its file.
int TreeRefused(const qpk::TreeError& e) {
    for (const std::string& fault : e.Faults())
        std::fprintf(stderr, "qpk: %s\n", tools::TerminalText(fault).c_str());
    return kManifest;
}

// True when path is folder or lies inside it.
bool Inside(const std::filesystem::path& path, const std::filesystem::path& folder) {
    std::error_code ec;
    const std::filesystem::path real = std::filesystem::canonical(folder, ec);
    if (ec)
        return false;
    const std::filesystem::path target =
        std::filesystem::weakly_canonical(std::filesystem::absolute(path, ec), ec);
    if (ec)
        return false;
    const std::filesystem::path rel = target.lexically_relative(real);
    return !rel.empty() && *rel.begin() != "..";
}

int Build(int argc, char** argv) {
    const char* input = nullptr;
    const char* output = nullptr;
    unsigned long chunkSize = 16384;
    qpk::SourceRules rules;
    qpk::TreeOptions treeOptions;
    bool haveTreeOptions = false;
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
        } else if (TreeOption(argc, argv, i, treeOptions)) {
            haveTreeOptions = true;
        } else if (!input && argv[i][0] != '-') {
            input = argv[i];
        } else {
            return Usage("build: unexpected argument");
        }
    }
    if (!input || !output)
        return Usage("build needs a MANIFEST or a FOLDER, and -o FILE");
    std::error_code ec;
    const bool fromFolder = std::filesystem::is_directory(input, ec);
    if (!fromFolder && haveTreeOptions)
        return Usage("--title, --version and --description are for a package made from a "
                     "folder; a manifest names its own");
    if (fromFolder && Inside(output, input))
        return Usage("build: -o FILE lies inside the FOLDER whose files go into the package; "
                     "write it beside the folder");
    rules.readWhileWriting = true;
    // Written beside the output and put in its place only whole: a build that fails part of
    // the way leaves an earlier package as it was.
    const std::string part = std::string(output) + ".part";
    std::FILE* out = nullptr;
    bool written = false;
    const auto discard = [&] {
        if (out) {
            std::fclose(out);
            std::remove(part.c_str());
        }
    };
    try {
        qpk::BuildSpec spec;
        if (fromFolder) {
            const qpk::TreeManifest tree = qpk::ManifestForTree(input, treeOptions);
            spec = qpk::ParseManifest(tree.text, tree.baseDir, rules);
        } else {
            spec = qpk::LoadManifest(input, rules);
        }
        spec.chunkSize = static_cast<uint32_t>(chunkSize);
        // Made new, never through what stands under the name (a stale part of a run cut off,
        // or a link planted there): the name alone goes first.
        ::unlink(part.c_str());
        const int fd =
            ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        out = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
        if (fd >= 0 && !out)
            ::close(fd);
        if (!out) {
            std::fprintf(stderr, "qpk: cannot write %s\n", output);
            return kUnreadable;
        }
        written = true;
        qpk::WritePackage(spec, [&](const uint8_t* data, size_t size) {
            written = written && std::fwrite(data, 1, size, out) == size;
        });
    } catch (const qpk::TreeOptionError& e) {
        return Usage(e.what());
    } catch (const qpk::TreeError& e) {
        return TreeRefused(e);
    } catch (const qpk::BuildError& e) {
        discard();
        std::fprintf(stderr, "qpk: %s: %s\n", tools::TerminalText(input).c_str(),
                     tools::TerminalText(e.what()).c_str());
        return kManifest;
    } catch (const std::exception& e) { // no manifest reaches the user as a crash
        discard();
        std::fprintf(stderr, "qpk: %s: %s\n", tools::TerminalText(input).c_str(), e.what());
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

// Writes text as a new file at target: whole or not at all, and over an existing file only
// with replace. False with errno set (EEXIST: there is a file and replace is not set).
bool WriteNewFile(const std::filesystem::path& target, const std::string& text, bool replace) {
    std::string temp = target.string() + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return false;
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    // As any new file of the user's: its mode from the umask (mkstemp makes it private).
    const mode_t mask = ::umask(0);
    ::umask(mask);
    bool ok = done == text.size() && ::fchmod(fd, 0666 & ~mask) == 0 && ::fsync(fd) == 0;
    int error = ok ? 0 : errno;
    ok = ::close(fd) == 0 && ok;
    if (ok) {
        // link() never replaces what stands under the name, however late it came.
        ok = replace ? ::rename(temp.c_str(), target.c_str()) == 0
                     : ::link(temp.c_str(), target.c_str()) == 0;
        error = ok ? 0 : errno;
    } else if (error == 0) {
        error = errno != 0 ? errno : EIO;
    }
    if (!replace || !ok)
        ::unlink(temp.c_str());
    errno = error;
    return ok;
}

// A file name as it is typed in a shell: quoted when it holds anything but letters, digits
// and . _ - + / , =.
std::string ShellWord(const std::string& text) {
    const bool plain =
        !text.empty() && text.find_first_not_of("abcdefghijklmnopqrstuvwxyz"
                                                "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                "0123456789._-+/,=") == std::string::npos;
    if (plain)
        return text;
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

int Init(int argc, char** argv) {
    const char* folder = nullptr;
    qpk::TreeOptions options;
    bool force = false;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--force") == 0)
            force = true;
        else if (TreeOption(argc, argv, i, options))
            continue;
        else if (!folder && argv[i][0] != '-')
            folder = argv[i];
        else
            return Usage("init: unexpected argument");
    }
    if (!folder)
        return Usage("init needs a FOLDER");
    qpk::TreeManifest tree;
    try {
        tree = qpk::ManifestForTree(folder, options);
    } catch (const qpk::TreeOptionError& e) {
        return Usage(e.what());
    } catch (const qpk::TreeError& e) {
        return TreeRefused(e);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qpk: %s\n", tools::TerminalText(e.what()).c_str());
        return kManifest;
    }
    std::error_code ec;
    std::filesystem::path shown = std::filesystem::proximate(tree.manifest, ec);
    if (ec || shown.empty())
        shown = tree.manifest;
    const std::string where = tools::TerminalText(shown.string());
    if (!WriteNewFile(tree.manifest, tree.text, force)) {
        if (errno == EEXIST)
            std::fprintf(stderr, "qpk: %s exists already; --force replaces it\n", where.c_str());
        else
            std::fprintf(stderr, "qpk: cannot write %s: %s\n", where.c_str(), std::strerror(errno));
        return kUnreadable;
    }
    std::string package = where;
    package.replace(package.size() - 4, 4, ".qpk");
    std::printf("qpk: wrote %s; edit it, then build with: qpk build %s -o %s\n", where.c_str(),
                ShellWord(where).c_str(), ShellWord(package).c_str());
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
    // Refuses trailing characters such as "2x" as well as 0 and negative numbers.
    if (*end != '\0' || n < 1)
        return Usage("N must be an item number, 1 for the first");
    OpenPackage p;
    if (!Open(argv[2], p))
        return kUnreadable;
    // N counts from 1 and the items from 0, so N = 3 fetches index 2. A null item is treated as a
    // mistake on the command line, hence kUsage and not kUnreadable.
    CQpkItem* item = p.pack->GetItem(static_cast<int>(n - 1));
    if (!item) {
        std::fprintf(stderr, "qpk: %s has %d items\n", argv[2], p.pack->GetItemCount());
        return kUsage;
    }
    // Content goes out as it is read, so part of it may already be on standard output when damage
    // is found; only the exit code tells.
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
        int folders = 0, files = 0;
        uint64_t bytes = 0;
        for (int k = 0; ok && k < p.pack->GetItemCount(); ++k) {
            CQpkItem* item = p.pack->GetItem(k);
            ok = ReadContent(p, item, [](const unsigned char*, uint32_t) {});
            ++(item->IsDir() ? folders : files);
            bytes += static_cast<uint64_t>(item->GetSize());
        }
        p.fs.Close();
        if (!ok) {
            status = kDamaged;
            continue;
        }
        std::printf("%s: %s, %s (%s, %s), %s\n", tools::TerminalText(argv[i]).c_str(),
                    tools::TerminalText(p.pack->GetTitle()).c_str(),
                    tools::Counted(folders + files, "item", "items").c_str(),
                    tools::Counted(folders, "folder", "folders").c_str(),
                    tools::Counted(files, "file", "files").c_str(),
                    tools::Counted(bytes, "byte", "bytes").c_str());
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
    if (command == "init")
        return Init(argc, argv);
    return Usage("unknown command");
}
