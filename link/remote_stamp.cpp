// An entry's time and attributes, from the same listing GetFileInfo reads.
#include "link/remote_file_sys.h"

bool CRemoteFileSys::GetFileStamp(const char* path, FileStamp* stamp) {
    *stamp = FileStamp{};
    const CDirInfo* entry = FindListedEntry(path == nullptr ? "" : path);
    if (entry == nullptr) {
        // A drive alone: a folder with no time of its own.
        m_commands.GetDriveFree(path == nullptr || path[0] == '\0' ? 'b' : path[0]);
        stamp->isDir = 1;
        stamp->attributes[1] = 'd';
        return true;
    }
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
