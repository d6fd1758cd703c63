// The list-directory command and the cache of what the device listed: every folder the walk
// touches is listed once, and the device's own changes (uploads, removals, new and removed
// folders) are made to the cached listings as the device makes them to its folders.
#include "feedback/app_exception.h"
#include "link/command_argument.h"
#include "link/link_constants.h"
#include "link/link_errors.h"
#include "link/listing_parser.h"
#include "link/path_case.h"
#include "link/remote_file_sys.h"
#include "platform/ansi_case.h"
#include "platform/format.h"
#include "platform/tick.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>

using namespace wexon;

namespace {

// Entries kept in all cached listings together; past it the oldest listings go.
constexpr size_t kMaxCachedEntries = 32768;

// The folder a path names on the device: lower case, no trailing backslash.
std::string FolderKey(const char* dir) {
    std::string key = LowerPath(dir);
    while (key.size() > 2 && key.back() == '\\') // "c:\" is the root "c:"
        key.pop_back();
    return key;
}

// Splits a device path into its folder's key and its last name.
bool SplitPath(const char* path, std::string& folderKey, std::string& name) {
    std::string copy = path != nullptr ? path : "";
    while (!copy.empty() && copy.back() == '\\')
        copy.pop_back();
    const size_t slash = copy.rfind('\\');
    if (slash == std::string::npos || slash + 1 >= copy.size())
        return false;
    folderKey = FolderKey(copy.substr(0, slash).c_str());
    name = copy.substr(slash + 1);
    return true;
}

char DriveOf(const std::string& key) {
    return key.size() >= 2 && key[1] == ':' ? key[0] : 0;
}

void DeleteEntries(std::vector<CDirInfo*>& entries) {
    for (size_t i = entries.size(); i > 0; --i)
        delete entries[i - 1];
    entries.clear();
}

// An entry as the device lists what was just written: its time to the minute, as the
// listing's fields give it.
void StampNow(CDirInfo& info) {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    tm.tm_sec = 0;
    tm.tm_isdst = 0;
    info.m_time = static_cast<int64_t>(std::mktime(&tm));
}

// A new name goes where the device would list it: in name order when the listing is in
// name order, else at its end (the order a folder gains entries in).
void InsertEntry(std::vector<CDirInfo*>& entries, CDirInfo* info) {
    const auto before = [](const CDirInfo* a, const CDirInfo* b) {
        return std::strcmp(a->m_szName, b->m_szName) < 0;
    };
    if (std::is_sorted(entries.begin(), entries.end(), before))
        entries.insert(std::upper_bound(entries.begin(), entries.end(), info, before), info);
    else
        entries.push_back(info);
}

CDirInfo* FindEntry(std::vector<CDirInfo*>& entries, const std::string& name) {
    for (CDirInfo* entry : entries)
        if (platform::AnsiEqualNoCase(entry->m_szName, name))
            return entry;
    return nullptr;
}

// The device's own answers to a command that changed nothing: "Path not found.", "File not
// found.", "Access denied.", "File already exists.".
bool IsDeviceAnswer(uint32_t code) {
    return code == kErrPathNotFound || code == kErrNotFoundAnswer || code == kErrAccessDenied ||
           code == kErrWriteProtected;
}

} // namespace

void CRemoteFileSys::ClearDirCache() {
    DeleteEntries(m_entries);
    m_szCachedDir[0] = '\0';
    for (CachedListing& listing : m_otherListings)
        DeleteEntries(listing.entries);
    m_otherListings.clear();
    m_cacheDrive = 0;
}

void CRemoteFileSys::DropCacheUnlessAnswered() {
    if (!IsDeviceAnswer(g_error.GetCode()))
        ClearDirCache();
}

bool CRemoteFileSys::OnCachedDrive(const std::string& key) {
    const char drive = DriveOf(key);
    if (drive == 0 || drive != m_cacheDrive) {
        // Another drive (or a card put in the slot since) starts the cache afresh.
        ClearDirCache();
        m_cacheDrive = drive;
    }
    return drive != 0;
}

void CRemoteFileSys::StashCurrentListing() {
    if (m_szCachedDir[0] != '\0') {
        m_otherListings.push_back({m_szCachedDir, std::move(m_entries)});
        size_t total = 0;
        for (const CachedListing& listing : m_otherListings)
            total += listing.entries.size();
        while (total > kMaxCachedEntries && !m_otherListings.empty()) {
            total -= m_otherListings.front().entries.size();
            DeleteEntries(m_otherListings.front().entries);
            m_otherListings.erase(m_otherListings.begin());
        }
    }
    DeleteEntries(m_entries);
    m_entries.clear();
    m_szCachedDir[0] = '\0';
}

bool CRemoteFileSys::SelectListing(const std::string& key) {
    if (m_szCachedDir[0] != '\0' && FolderKey(m_szCachedDir) == key)
        return true;
    for (size_t i = 0; i < m_otherListings.size(); ++i) {
        if (FolderKey(m_otherListings[i].dir.c_str()) != key)
            continue;
        CachedListing wanted = std::move(m_otherListings[i]);
        m_otherListings.erase(m_otherListings.begin() + static_cast<std::ptrdiff_t>(i));
        StashCurrentListing();
        m_entries = std::move(wanted.entries);
        platform::CopyBounded(m_szCachedDir, wanted.dir.c_str());
        return true;
    }
    return false;
}

template <class F> void CRemoteFileSys::ForEachListingOf(const std::string& key, F&& work) {
    if (m_szCachedDir[0] != '\0' && FolderKey(m_szCachedDir) == key)
        work(m_entries);
    for (CachedListing& listing : m_otherListings)
        if (FolderKey(listing.dir.c_str()) == key)
            work(listing.entries);
}

void CRemoteFileSys::CacheUpload(const char* path, uint32_t size) {
    std::string folder, name;
    if (!SplitPath(path, folder, name) || !OnCachedDrive(folder))
        return;
    ForEachListingOf(folder, [&](std::vector<CDirInfo*>& entries) {
        CDirInfo* entry = FindEntry(entries, name);
        if (entry == nullptr) {
            auto fresh = std::make_unique<CDirInfo>();
            platform::CopyBounded(fresh->m_szName, name.c_str());
            entry = fresh.get();
            InsertEntry(entries, fresh.release());
        }
        entry->m_lSize = static_cast<int32_t>(size);
        entry->m_bDir = 0;
        StampNow(*entry);
    });
}

bool CRemoteFileSys::ListedFileSize(const std::string& path, uint32_t* size) {
    std::string folder, name;
    if (!SplitPath(path.c_str(), folder, name) || DriveOf(folder) != m_cacheDrive)
        return false;
    bool found = false;
    ForEachListingOf(folder, [&](std::vector<CDirInfo*>& entries) {
        // The last entry of the name counts, as for every other question about it.
        for (size_t i = entries.size(); i > 0 && !found; --i) {
            const CDirInfo* entry = entries[i - 1];
            if (strcasecmp(entry->m_szName, name.c_str()) == 0 && !entry->m_bDir &&
                entry->m_lSize >= 0) {
                *size = static_cast<uint32_t>(entry->m_lSize);
                found = true;
            }
        }
    });
    return found;
}

void CRemoteFileSys::CacheRemoval(const char* path, bool isDir) {
    std::string folder, name;
    if (!SplitPath(path, folder, name) || !OnCachedDrive(folder))
        return;
    ForEachListingOf(folder, [&](std::vector<CDirInfo*>& entries) {
        for (size_t i = 0; i < entries.size(); ++i) {
            if (platform::AnsiEqualNoCase(entries[i]->m_szName, name)) {
                delete entries[i];
                entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
        }
    });
    if (isDir)
        ForgetFolder(folder + "\\" + LowerPath(name.c_str())); // gone with everything inside
}

void CRemoteFileSys::CacheRefused(const char* path) {
    std::string folder, name;
    if (!SplitPath(path, folder, name) || DriveOf(folder) != m_cacheDrive)
        return;
    const uint32_t code = g_error.GetCode();
    if (code == kErrNotFoundAnswer || code == kErrPathNotFound) {
        // Not there, as the device says: nor in what is kept of its folder.
        CacheRemoval(path, true);
        return;
    }
    // The device would not do what the cache made look possible (a folder listed empty that
    // it will not remove): what was listed there, and in the folder holding it, is asked
    // again.
    ForgetFolder(folder + "\\" + LowerPath(name.c_str()));
    ForgetFolder(folder, false);
}

void CRemoteFileSys::ForgetFolder(const std::string& gone, bool withInside) {
    const auto inside = [&](const char* dir) {
        const std::string key = FolderKey(dir);
        return key == gone || (withInside && key.rfind(gone + "\\", 0) == 0);
    };
    if (m_szCachedDir[0] != '\0' && inside(m_szCachedDir)) {
        DeleteEntries(m_entries);
        m_szCachedDir[0] = '\0';
    }
    for (size_t i = m_otherListings.size(); i > 0; --i) {
        if (inside(m_otherListings[i - 1].dir.c_str())) {
            DeleteEntries(m_otherListings[i - 1].entries);
            m_otherListings.erase(m_otherListings.begin() + static_cast<std::ptrdiff_t>(i - 1));
        }
    }
}

void CRemoteFileSys::CacheNewFolder(const char* path) {
    std::string folder, name;
    if (!SplitPath(path, folder, name) || !OnCachedDrive(folder))
        return;
    ForEachListingOf(folder, [&](std::vector<CDirInfo*>& entries) {
        if (FindEntry(entries, name) != nullptr)
            return;
        auto fresh = std::make_unique<CDirInfo>();
        platform::CopyBounded(fresh->m_szName, LowerPath(name.c_str()).c_str());
        fresh->m_bDir = 1;
        StampNow(*fresh);
        InsertEntry(entries, fresh.release());
    });
    // A folder just made holds nothing: the device would list it empty.
    std::string dir = path;
    while (!dir.empty() && dir.back() == '\\')
        dir.pop_back();
    if (dir.size() < sizeof m_szCachedDir && !SelectListing(FolderKey(dir.c_str()))) {
        StashCurrentListing();
        platform::CopyBounded(m_szCachedDir, dir.c_str());
    }
}

void CRemoteFileSys::NoteUpload(const std::string& name, uint32_t size) {
    m_uploadPath = name;
    m_uploadSize = size;
}

void CRemoteFileSys::AfterOpenFailed() {
    m_uploadPath.clear();
    // The device saying it has no such file changed nothing.
    const uint32_t code = g_error.GetCode();
    if (code != kErrFileNotFound && code != kErrDownloadNotStarted)
        DropCacheUnlessAnswered();
}

void CRemoteFileSys::AfterTransfer(bool completed) {
    if (completed && !m_uploadPath.empty())
        CacheUpload(m_uploadPath.c_str(), m_uploadSize);
    else if (!completed)
        ClearDirCache(); // a file cut short, or a link that failed: the device's state is unknown
    m_uploadPath.clear();
}

void CRemoteFileSys::ReadListingLine(uint32_t started, uint32_t bytesBefore) {
    const uint32_t lineWait = m_dwTimeout;
    if (lineWait == 0) {
        ReadReply(m_szReply);
        return;
    }
    const uint64_t allowed = lineWait + uint64_t{m_dwBytesIn - bytesBefore} * kListingMsPerByte;
    const uint32_t spent = platform::GetTickCount() - started;
    if (spent >= allowed)
        g_error.ThrowError(kErrNotResponding);
    // The line's wait ends no later than the listing's; the caller's wait comes back after.
    struct Restore {
        CRemoteFileSys& fs;
        uint32_t wait;
        ~Restore() { fs.SetTimeout(wait); }
    } restore{*this, lineWait};
    SetTimeout(static_cast<uint32_t>(std::min<uint64_t>(lineWait, allowed - spent)));
    ReadReply(m_szReply);
}

void CRemoteFileSys::ListDirectory(const char* directory) {
    if (directory == nullptr)
        directory = "";
    const std::string key = FolderKey(directory);
    if (OnCachedDrive(key) && SelectListing(key))
        return;
    // Refused before anything is sent: what was listed still stands.
    const std::string command = PathCommand("LM", directory);
    std::unique_ptr<CDirInfo> entry;
    std::vector<CDirInfo*> entries;
    // A listing changes nothing on the device: the free space it told before still holds.
    const char freeDrive = m_freeDrive;
    const bool ok = ErrorScope([&] {
        PutString(command.c_str());
        PutByte(kCommandEnd);
        const uint32_t started = platform::GetTickCount();
        const uint32_t bytesBefore = m_dwBytesIn;
        for (int lines = 0;; ++lines) {
            if (lines == kMaxListLines)
                g_error.ThrowError(kErrMalformedListing);
            ReadListingLine(started, bytesBefore);
            const uint32_t code = ErrorReplyCode(m_szReply);
            if (code == kErrNotFoundAnswer)
                continue; // "File not found.": an empty folder
            if (code != 0) {
                // Read up to the acknowledgement first, so it does not answer the next
                // command.
                WaitAckKeepingError();
                g_error.ThrowError(code);
            }
            const size_t length = std::strlen(m_szReply);
            if (length > 0 && m_szReply[length - 1] == ';')
                continue;
            const std::string_view reply = m_szReply;
            if (reply.starts_with(kAckLine))
                break;
            if (reply.starts_with(kNakLine) || reply.starts_with(kExitLine))
                g_error.ThrowError(kErrProtocol);
            if (reply.starts_with("Directory"))
                continue;
            entry = std::make_unique<CDirInfo>();
            const uint32_t failure = ParseListingEntry(m_szReply, *entry);
            if (failure != 0)
                g_error.ThrowError(failure);
            entries.push_back(entry.release());
        }
    });
    if (!ok) {
        // The device's own answer leaves the other folders' listings standing; anything
        // else leaves nothing cached.
        DeleteEntries(entries);
        StashCurrentListing();
        DropCacheUnlessAnswered();
        g_error.ThrowIfError();
        return;
    }
    StashCurrentListing();
    m_entries = std::move(entries);
    platform::CopyBounded(m_szCachedDir, directory);
    m_freeDrive = freeDrive;
}
