// drives and ls: what the destination holds, through the file-system interface.
#include "app/installer_app.h"
#include "core/size_report.h"
#include "dest/dest_file_sys.h"
#include "feedback/app_exception.h"
#include "feedback/feedback_errors.h"
#include "formats/device_name.h"
#include "tools/common/terminal_text.h"
#include "tools/trellan/commands.h"
#include "tools/trellan/destination.h"
#include "tools/trellan/exit_status.h"
#include "tools/trellan/trellan_errors.h"

#include <cstdio>
#include <string>
#include <vector>

namespace trellan {

// Both commands collect names into a vector inside an ErrorScope, which leaves a failure in
// g_error instead of letting it out; the destination's path is then restored before ThrowIfError
// raises it. CmdLs asks for everything before it prints, so a failed listing prints no entries.
// CmdDrives queries free space drive by drive and prints as it goes, so lines may already be out
// when a lost link ends it.
int CmdDrives(const Options&) {
    CDestFileSys& dest = *theApp.m_pDest;
    char saved[kMaxPath + 1];
    dest.CopyPath(saved);
    std::vector<std::string> drives;
    // With an empty path, the entries that GetEntryName counts through are the drives themselves;
    // a null name ends the list.
    dest.SetPath("");
    ErrorScope([&] {
        for (int i = 0;; ++i) {
            const char* name = dest.GetEntryName(i);
            if (!name)
                break;
            drives.push_back(name);
        }
    });
    dest.RestorePath(saved);
    g_error.ThrowIfError();
    const char unit = core::SizeUnit();
    for (const std::string& drive : drives) {
        uint64_t free = 0;
        const bool ready = ErrorScope([&] {
            dest.SetPath((drive + "\\").c_str());
            free = dest.GetFreeBytes();
        });
        dest.RestorePath(saved);
        if (!ready) {
            // A drive that cannot tell its free space (a card slot without a card) is listed
            // as such; a link that no longer answers ends the command with its own error.
            const CAppException failure = g_error;
            // The failure is copied and cleared first because Probe may leave an error of its own
            // in g_error; the copy is what gets raised if the link is gone.
            g_error.Clear();
            if (dest.IsRemote() && !dest.Probe(true, false)) {
                g_error = failure;
                g_error.ThrowIfError();
            }
            g_error.Clear();
        }
        // Free space is rounded up to whole units of 1024 bytes: 1 byte shows as 1, 1025 as 2,
        // 2048 as 2.
        if (ready)
            std::printf("%s\t%lu%c free\n", tools::TerminalText(drive).c_str(),
                        static_cast<unsigned long>((free + 1023) / 1024), unit);
        else
            std::printf("%s\tnot ready\n", tools::TerminalText(drive).c_str());
    }
    return kExitDone;
}

int CmdLs(const Options& opts) {
    CDestFileSys& dest = *theApp.m_pDest;
    char saved[kMaxPath + 1];
    dest.CopyPath(saved);
    struct Entry {
        std::string name;
        bool dir;
        uint32_t size;
    };
    std::vector<Entry> entries;
    ErrorScope([&] {
        if (!opts.args.empty())
            SetDestPath(dest, opts.args[0]);
        // This is the listed folder's own path, taken after any argument was applied; saved still
        // holds the path from before the command.
        char folder[kMaxPath + 1];
        dest.CopyPath(folder);
        if (!dest.Exists(true))
            g_error.SetAndThrow(kErrPathNotFound, 0,
                                opts.args.empty() ? nullptr : opts.args[0].c_str());
        if (dest.IsFile())
            g_error.SetAndThrow(kErrFileNotFolder, 0, opts.args[0].c_str());
        for (int i = 0;; ++i) {
            // The previous round's SetPath moved the path to an entry, so without this step index
            // i would be looked up there and not in the folder.
            dest.RestorePath(folder);
            const char* found = dest.GetEntryName(i);
            if (!found)
                break;
            // A name the device lists but the cable cannot address: named, and left out.
            const formats::NameFault fault = formats::CheckDeviceName(found);
            if (fault != formats::NameFault::none) {
                TellUnaddressable(found, fault);
                continue;
            }
            Entry entry{found, false, 0};
            // The bare name is taken relative to the folder restored at the top of the loop.
            dest.SetPath(entry.name.c_str());
            entry.dir = !dest.IsFile();
            if (!entry.dir)
                entry.size = dest.GetSize(true);
            entries.push_back(entry);
        }
    });
    dest.RestorePath(saved);
    // This has to come before the throw, while the pending error can still be turned into one
    // about the path the user typed.
    NotFoundAsPath(opts.args.empty() ? std::string() : opts.args[0]);
    g_error.ThrowIfError();
    for (const Entry& e : entries) {
        if (e.dir)
            std::printf("%-20s %10s\n", tools::TerminalText(e.name).c_str(), "<DIR>");
        else
            std::printf("%-20s %10lu\n", tools::TerminalText(e.name).c_str(),
                        static_cast<unsigned long>(e.size));
    }
    return kExitDone;
}

} // namespace trellan
