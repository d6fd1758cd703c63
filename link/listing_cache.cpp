// The cache of what the device listed and every change made to it.
#include "link/listing_cache.h"

#include "link/link_errors.h"
#include "link/path_case.h"
#include "platform/ansi_case.h"
#include "platform/format.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <strings.h>

namespace wexon {

namespace {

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
void InsertEntry(CListingCache::Entries& entries, std::unique_ptr<CDirInfo> info) {
    const auto before = [](const std::unique_ptr<CDirInfo>& a, const std::unique_ptr<CDirInfo>& b) {
        return std::strcmp(a->m_szName, b->m_szName) < 0;
    };
    if (std::is_sorted(entries.begin(), entries.end(), before)) {
        const auto at = std::upper_bound(entries.begin(), entries.end(), info, before);
        entries.insert(at, std::move(info));
    } else {
        entries.push_back(std::move(info));
    }
}

CDirInfo* FindEntry(CListingCache::Entries& entries, const std::string& name) {
    for (const auto& entry : entries)
        if (platform::AnsiEqualNoCase(entry->m_szName, name))
            return entry.get();
    return nullptr;
}

// The device's own answers to a command that changed nothing: "Path not found.", "File not
// found.", "Access denied.", "File already exists.".
bool IsDeviceAnswer(uint32_t code) {
    return code == kErrPathNotFound || code == kErrNotFoundAnswer || code == kErrAccessDenied ||
           code == kErrWriteProtected;
}

const CListingCache::Entries kNoEntries;
const std::string kNoDir;

} // namespace

template <class F> void CListingCache::ForEachListingOf(const std::string& key, F&& work) {
    for (Listing& listing : m_listings)
        if (FolderKey(listing.dir.c_str()) == key)
            work(listing.entries);
}

template <class F> void CListingCache::ForEachListingOf(const std::string& key, F&& work) const {
    for (const Listing& listing : m_listings)
        if (FolderKey(listing.dir.c_str()) == key)
            work(listing.entries);
}

void CListingCache::Clear() {
    ++m_drops;
    m_listings.clear();
    m_hasCurrent = false;
    m_drive = 0;
}

const CListingCache::Entries& CListingCache::Current() const {
    return m_hasCurrent ? m_listings.back().entries : kNoEntries;
}

const std::string& CListingCache::CurrentDir() const {
    return m_hasCurrent ? m_listings.back().dir : kNoDir;
}

const CDirInfo* CListingCache::CurrentEntry(const std::string& name) const {
    const Entries& entries = Current();
    for (size_t i = entries.size(); i > 0; --i)
        if (platform::AnsiEqualNoCase(entries[i - 1]->m_szName, name))
            return entries[i - 1].get();
    return nullptr;
}

bool CListingCache::Holds(const char* dir) const {
    const std::string key = FolderKey(dir);
    for (const Listing& listing : m_listings)
        if (FolderKey(listing.dir.c_str()) == key)
            return true;
    return false;
}

size_t CListingCache::EntryCount() const {
    size_t total = 0;
    for (const Listing& listing : m_listings)
        total += listing.entries.size();
    return total;
}

bool CListingCache::OnDrive(const std::string& key) {
    const char drive = DriveOf(key);
    if (drive == 0 || drive != m_drive) {
        // Another drive (or a card put in the slot since) starts the cache afresh; the first
        // drive after everything was dropped has nothing to drop.
        if (m_drive != 0 || drive == 0 || !m_listings.empty())
            Clear();
        m_drive = drive;
    }
    return drive != 0;
}

void CListingCache::StashCurrent() {
    m_hasCurrent = false;
    size_t total = EntryCount();
    while (total > kMaxEntries && !m_listings.empty()) {
        total -= m_listings.front().entries.size();
        m_listings.erase(m_listings.begin());
    }
}

bool CListingCache::SelectKey(const std::string& key) {
    if (m_hasCurrent && FolderKey(m_listings.back().dir.c_str()) == key)
        return true;
    for (size_t i = 0; i < m_listings.size(); ++i) {
        if (FolderKey(m_listings[i].dir.c_str()) != key)
            continue;
        Listing wanted = std::move(m_listings[i]);
        m_listings.erase(m_listings.begin() + static_cast<std::ptrdiff_t>(i));
        StashCurrent();
        m_listings.push_back(std::move(wanted));
        m_hasCurrent = true;
        return true;
    }
    return false;
}

bool CListingCache::Select(const char* dir) {
    const std::string key = FolderKey(dir != nullptr ? dir : "");
    return OnDrive(key) && SelectKey(key);
}

void CListingCache::Store(const char* dir, Entries entries) {
    StashCurrent();
    m_listings.push_back({dir != nullptr ? dir : "", std::move(entries)});
    m_hasCurrent = true;
}

void CListingCache::AfterListingFailed(uint32_t code) {
    StashCurrent();
    AfterFailure(code);
}

void CListingCache::AfterFailure(uint32_t code) {
    if (!IsDeviceAnswer(code))
        Clear();
}

void CListingCache::AfterOpenFailed(uint32_t code) {
    if (code != kErrFileNotFound && code != kErrDownloadNotStarted)
        AfterFailure(code);
}

void CListingCache::Upload(const char* path, uint32_t size) {
    std::string folder, name;
    if (!SplitPath(path, folder, name) || !OnDrive(folder))
        return;
    ForEachListingOf(folder, [&](Entries& entries) {
        CDirInfo* entry = FindEntry(entries, name);
        if (entry == nullptr) {
            auto fresh = std::make_unique<CDirInfo>();
            platform::CopyBounded(fresh->m_szName, name.c_str());
            entry = fresh.get();
            InsertEntry(entries, std::move(fresh));
        }
        entry->m_lSize = static_cast<int32_t>(size);
        entry->m_bDir = 0;
        StampNow(*entry);
    });
}

bool CListingCache::ListedFileSize(const std::string& path, uint32_t* size) const {
    std::string folder, name;
    if (!SplitPath(path.c_str(), folder, name) || DriveOf(folder) != m_drive)
        return false;
    bool found = false;
    ForEachListingOf(folder, [&](const Entries& entries) {
        // The last entry of the name counts, as for every other question about it.
        for (size_t i = entries.size(); i > 0 && !found; --i) {
            const CDirInfo& entry = *entries[i - 1];
            if (platform::AnsiEqualNoCase(entry.m_szName, name) && !entry.m_bDir &&
                entry.m_lSize >= 0) {
                *size = static_cast<uint32_t>(entry.m_lSize);
                found = true;
            }
        }
    });
    return found;
}

void CListingCache::Removal(const char* path, bool isDir) {
    std::string folder, name;
    if (!SplitPath(path, folder, name) || !OnDrive(folder))
        return;
    ForEachListingOf(folder, [&](Entries& entries) {
        for (size_t i = 0; i < entries.size(); ++i) {
            if (platform::AnsiEqualNoCase(entries[i]->m_szName, name)) {
                entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
        }
    });
    if (isDir)
        ForgetFolder(folder + "\\" + LowerPath(name.c_str())); // gone with everything inside
}

void CListingCache::Refused(const char* path, uint32_t code) {
    std::string folder, name;
    if (!SplitPath(path, folder, name) || DriveOf(folder) != m_drive)
        return;
    if (code == kErrNotFoundAnswer || code == kErrPathNotFound) {
        // Not there, as the device says: nor in what is kept of its folder.
        Removal(path, true);
        return;
    }
    // The device would not do what the cache made look possible (a folder listed empty that
    // it will not remove): what was listed there, and in the folder holding it, is asked
    // again.
    ForgetFolder(folder + "\\" + LowerPath(name.c_str()));
    ForgetFolder(folder, false);
}

void CListingCache::ForgetFolder(const std::string& gone, bool withInside) {
    const auto inside = [&](const std::string& dir) {
        const std::string key = FolderKey(dir.c_str());
        return key == gone || (withInside && key.rfind(gone + "\\", 0) == 0);
    };
    for (size_t i = m_listings.size(); i > 0; --i) {
        if (!inside(m_listings[i - 1].dir))
            continue;
        if (m_hasCurrent && i == m_listings.size())
            m_hasCurrent = false;
        m_listings.erase(m_listings.begin() + static_cast<std::ptrdiff_t>(i - 1));
    }
}

void CListingCache::NewFolder(const char* path) {
    std::string folder, name;
    if (!SplitPath(path, folder, name) || !OnDrive(folder))
        return;
    ForEachListingOf(folder, [&](Entries& entries) {
        if (FindEntry(entries, name) != nullptr)
            return;
        auto fresh = std::make_unique<CDirInfo>();
        platform::CopyBounded(fresh->m_szName, LowerPath(name.c_str()).c_str());
        fresh->m_bDir = 1;
        StampNow(*fresh);
        InsertEntry(entries, std::move(fresh));
    });
    // A folder just made holds nothing: the device would list it empty.
    std::string dir = path;
    while (!dir.empty() && dir.back() == '\\')
        dir.pop_back();
    if (!SelectKey(FolderKey(dir.c_str())))
        Store(dir.c_str(), {});
}

} // namespace wexon
