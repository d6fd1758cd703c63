#include "tools/trellan/destination.h"

#include "app/app_errors.h"
#include "app/installer_app.h"
#include "core/message_text.h"
#include "dest/dest_file_sys.h"
#include "feedback/app_exception.h"
#include "feedback/feedback_errors.h"
#include "filesys/local_file_sys.h"
#include "formats/itl_file.h"
#include "formats/itl_pack.h"
#include "formats/qpk_dir.h"
#include "link/link_errors.h"
#include "link/remote_file_sys.h"
#include "platform/drive_table.h"
#include "platform/format.h"
#include "platform/resources.h"
#include "platform/ui_hooks.h"
#include "resources/string_ids.h"
#include "tools/trellan/host_drive.h"
#include "tools/trellan/interrupt.h"
#include "tools/trellan/progress_bar.h"
#include "tools/trellan/trellan_errors.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <strings.h>

namespace trellan {

namespace {

// --port names its device through the first port name, for this run only.
constexpr int16_t kPortForDevice = 1;

// A value that is absent, not a number or too large for 16 bits gives 0: "19200" is returned as it
// is, "115200" becomes 0.
int16_t ConfiguredBaud() {
    const std::string value = theApp.GetProfileString(res::String(kStrComSection).c_str(),
                                                      res::String(kStrBaudKey).c_str());
    const long baud = std::strtol(value.c_str(), nullptr, 10);
    return baud > 0 && baud <= 32767 ? static_cast<int16_t>(baud) : 0;
}

bool ConnectDevice(const Options& opts) {
    CDestFileSys& dest = *theApp.m_pDest;
    dest.Create(false);
    CRemoteFileSys& remote = *dest.GetRemote();
    int16_t port = kPortForDevice;
    TerminalProgress progress;
    progress.SetBarOnly(true);
    if (opts.dest == DestKind::serial) {
        port = static_cast<int16_t>(opts.destArg[3] - '0');
        progress.SetStatus(
            core::FormatText(res::String(kStrConnecting), {core::TextArg::Number(port)}));
    } else {
        setenv("QEVO_COM1", opts.destArg.c_str(), 1);
    }
    remote.SetPortAndBaud(port, ConfiguredBaud());
    if (!remote.Connect(&progress.Fields().done, &progress.Fields().total)) {
        g_error.ThrowIfError();
        return false; // cancelled
    }
    progress.Erase();
    return true;
}

// Whether the device has the drive at the current path. A device that stopped answering is
// not asked about the next drive: its error ends the choice.
bool DeviceHasDrive(CDestFileSys& dest) {
    if (ErrorScope([&] { dest.Exists(true); }))
        return true;
    const uint16_t message = ErrMessage(g_error.GetCode());
    if (message == kStrNotResponding || message == kStrCommError)
        g_error.ThrowIfError();
    // A missing drive is an answer here, so its error must not stay behind for a later
    // ThrowIfError.
    g_error.Clear();
    return false;
}

// Whether the device path the command works on begins with its drive (get's file, put's
// target, ls's folder): then the drive chosen is not the one it uses, and is not said.
bool PathNamesItsDrive(const Options& opts) {
    size_t at = 0;
    if (opts.command == "put")
        at = 1;
    else if (opts.command != "get" && opts.command != "ls")
        return false;
    if (opts.args.size() <= at)
        return false;
    const std::string& path = opts.args[at];
    return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
}

// As the device-drive dialog decides: the card in the slot (C:, else D:) or main memory.
void ChooseDeviceDrive(const Options& opts) {
    CDestFileSys& dest = *theApp.m_pDest;
    if (opts.drive == 'B') {
        dest.SetPath("B:\\");
        return;
    }
    if (opts.drive != 0) {
        const char path[4] = {opts.drive, ':', '\\', '\0'};
        dest.SetPath(path);
        if (!DeviceHasDrive(dest))
            g_error.ThrowError(kErrNoDeviceCard);
        return;
    }
    // Chosen without being named: said in one line, since the titles may be on the other.
    const bool said = opts.command != "drives" && !PathNamesItsDrive(opts);
    for (const char* path : {"C:\\", "D:\\"}) {
        dest.SetPath(path);
        if (DeviceHasDrive(dest)) {
            if (said)
                std::fprintf(stderr, "trellan: on %.2s, the card (--drive B for main memory)\n",
                             path);
            return;
        }
    }
    dest.SetPath("B:\\");
    if (said)
        std::fprintf(stderr, "trellan: on B:, main memory (the handheld has no card)\n");
}

// As the card-drive dialog checks a drive: a missing card reads as "Cannot access '%1'". The
// host's whole file system is never a card, as the dialog never offers it.
void OpenCard(const std::string& drive, const std::string& shownName) {
    CDestFileSys& dest = *theApp.m_pDest;
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(drive[0])));
    if (platform::IsWholeFileSystem(letter))
        g_error.SetAndThrow(kErrWholeFileSystem, 0,
                            shownName.empty() ? drive.c_str() : shownName.c_str());
    dest.Create(true);
    const char path[4] = {letter, ':', '\\', '\0'};
    dest.SetPath(path);
    if (ErrorScope([&] { dest.Exists(true); }))
        return;
    const uint32_t code = g_error.GetCode();
    if (code == kErrFileNotFound || code == kErrPathNotFound) {
        g_error.Clear();
        g_error.Set(wexon::kErrNoCard, sevError,
                    shownName.empty() ? dest.GetPathSegment(psFull) : shownName.c_str());
    }
    g_error.ThrowIfError();
}

} // namespace

void CreateAppObjects() {
    // theApp holds these as plain pointers, and ReloadTitleList deletes the title list when it
    // replaces it, so that one must come from new.
    theApp.m_pDest = new CDestFileSys();
    theApp.m_pSource = new CLocalFileSys();
    theApp.m_pTitleList = new CItlFile();
}

bool OpenDestination(const Options& opts) {
    switch (opts.dest) {
    case DestKind::none:
        return true;
    case DestKind::serial:
    case DestKind::port:
        if (!ConnectDevice(opts))
            return false;
        ChooseDeviceDrive(opts);
        theApp.m_bDestLocal = 0;
        return true;
    case DestKind::card:
        OpenCard(opts.destArg, {});
        theApp.m_bDestLocal = 1;
        return true;
    case DestKind::cardDir: {
        std::error_code ec;
        // Errors come back through ec instead of as a filesystem exception, so a bad folder ends
        // in the same message as a missing card.
        const std::filesystem::path folder = std::filesystem::absolute(opts.destArg, ec);
        if (ec || !std::filesystem::is_directory(folder, ec)) {
            g_error.Set(wexon::kErrNoCard, sevError, opts.destArg.c_str());
            g_error.ThrowIfError();
        }
        const char letter = MapFreeDrive(folder.lexically_normal().string());
        if (letter == 0) {
            g_error.Set(wexon::kErrNoCard, sevError, opts.destArg.c_str());
            g_error.ThrowIfError();
        }
        OpenCard(std::string(1, letter) + ":", opts.destArg);
        theApp.m_bDestLocal = 1;
        return true;
    }
    }
    return true;
}

void SetDestPath(CDestFileSys& dest, const std::string& typed) {
    if (dest.IsLocal() && typed.size() >= 2 && typed[1] == ':') {
        // The current path is on the card: its drive is the card's.
        const char* current = dest.GetPathSegment(psFull);
        const auto upper = [](char c) {
            return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        };
        if (!current || upper(current[0]) != upper(typed[0]))
            g_error.SetAndThrow(kErrNotOnCard, 0, typed.c_str());
    }
    dest.SetPath(typed.c_str());
}

void ReloadTitleList() {
    // The new list is filled aside and replaces the old one only after a full load, so a failure
    // or an interrupt leaves the old list in place. Once replaced, entries taken from the old list
    // are invalid and must be looked up again.
    auto* list = new CItlFile();
    bool loaded = false;
    {
        // Reading creates a list that is missing or replaces a damaged one: not cut short.
        InterruptScope interrupts(InterruptMode::defer);
        loaded = ErrorScope([&] {
            // If the probe says no, nothing is loaded and the empty list still takes over.
            if (theApp.m_pDest->Probe(false, false))
                list->Load(theApp.m_pDest);
        });
    }
    if (!loaded) {
        delete list;
        g_error.ThrowIfError();
        return;
    }
    // An interrupt held back during the load is acted on here, once the file work is finished.
    if (TakeInterrupt()) {
        delete list;
        throw Interrupted{};
    }
    delete theApp.m_pTitleList;
    theApp.m_pTitleList = list;
}

ListFound ReadTitleListAsItIs() {
    CDestFileSys& dest = *theApp.m_pDest;
    auto list = std::make_unique<CItlFile>();
    ListFound found = ListFound::whole;
    char saved[kMaxPath + 1];
    dest.CopyPath(saved);
    {
        InterruptScope interrupts(InterruptMode::defer);
        ErrorScope([&] {
            if (!dest.Probe(false, false))
                return;
            // As the next walk's load would find it: a list cut by a save that broke off
            // reads as the whole side copy beside it, which that load puts in its place.
            switch (list->ReadAsLoadWould(&dest)) {
            case CItlFile::Found::list:
            case CItlFile::Found::sideCopy:
                break;
            case CItlFile::Found::missing:
                found = ListFound::missing;
                break;
            case CItlFile::Found::damaged:
                found = ListFound::damaged;
                break;
            }
        });
    }
    dest.Close();
    dest.RestorePath(saved);
    g_error.ThrowIfError();
    if (found == ListFound::damaged) {
        g_error.Set(kErrListLeftDamaged, sevWarning);
        g_error.Report(true);
    }
    if (TakeInterrupt())
        throw Interrupted{};
    delete theApp.m_pTitleList;
    theApp.m_pTitleList = list.release();
    return found;
}

void TellWaitingForCard() {
    std::fprintf(stderr, "trellan: waiting for another program to finish on this card\n");
}

void TellUnaddressable(const std::string& path, formats::NameFault fault) {
    std::fprintf(stderr, "trellan: left out '%s': the cable cannot address it: %s\n",
                 formats::ShownName(path).c_str(), formats::NameFaultReason(fault));
}

// An exact match anywhere in the list wins over one that ignores case. With "Chess" before
// "CHESS", asking for "CHESS" gives the second and "chess" the first.
CItlPack* FindTitle(CItlFile& list, const char* title) {
    for (int i = 0; i < list.GetPackCount(); ++i)
        if (std::strcmp(list.GetPack(i)->GetTitle(), title) == 0)
            return list.GetPack(i);
    for (int i = 0; i < list.GetPackCount(); ++i)
        if (strcasecmp(list.GetPack(i)->GetTitle(), title) == 0)
            return list.GetPack(i);
    return nullptr;
}

} // namespace trellan
