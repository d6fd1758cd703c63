// An entry's time and attributes, from the same listing GetFileInfo reads.
#include "feedback/app_exception.h"
#include "link/remote_file_sys.h"

#include <string>
#include <strings.h>

bool CRemoteFileSys::GetFileStamp(const char* path, FileStamp* stamp) {
    *stamp = FileStamp{};
    std::string copy = path == nullptr ? "" : path;
    if (!copy.empty() && copy.back() == '\\')
        copy.pop_back();
    const size_t slash = copy.rfind('\\');
    if (slash == std::string::npos) {
        // A drive alone: a folder with no time of its own.
        GetDriveFree(copy.empty() ? 'b' : copy[0]);
        stamp->isDir = 1;
        stamp->attributes[1] = 'd';
        return true;
    }
    const std::string directory = copy.substr(0, slash);
    const std::string name = copy.substr(slash + 1);
    ListDirectory(directory.c_str());
    // As GetFileInfo: the last entry of that name counts.
    for (size_t i = m_entries.size(); i > 0; --i) {
        const CDirInfo* entry = m_entries[i - 1];
        if (strcasecmp(entry->m_szName, name.c_str()) != 0)
            continue;
        stamp->isDir = entry->m_bDir;
        stamp->isReadOnly = entry->m_bReadOnly;
        stamp->size = entry->m_bDir ? 0 : entry->m_lSize;
        stamp->time = entry->m_time;
        // Flags the program has no name for show as '*' when set.
        const int16_t flags[6] = {entry->m_bAttr1, entry->m_bDir,   entry->m_bAttr3,
                                  entry->m_bAttr4, entry->m_bAttr5, entry->m_bReadOnly};
        const char on[6] = {'*', 'd', '*', '*', '*', 'r'};
        for (int k = 0; k < 6; ++k)
            stamp->attributes[k] = flags[k] ? on[k] : '-';
        return true;
    }
    g_error.ThrowError(ErrCode(73, 83));
    return false;
}
