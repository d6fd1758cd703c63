/*
 * Keeps files as strings in a map, so a test can lay out, break and inspect the whole content of a
 * device without a disk. Opening sets the name and position that reading, writing and seeking then
 * use; the handle passed to them is ignored, so one file is open at a time. The public switches
 * make calls raise errors at a chosen point. The count behind the read limit starts anew with each
 * open, while the one behind the write limit runs on across files.
 */
#pragma once
// A file system held in memory whose reads can be made to fail part-way, as a link that
// breaks in the middle of a download does.
#include "feedback/app_exception.h"
#include "feedback/exceptions.h"
#include "filesys/file_sys.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

class CMemoryFileSys : public CFileSys {
  public:
    CMemoryFileSys() { SetPath("B:\\"); }

    // Keys are compared exactly, including case.
    std::map<std::string, std::string> m_files; // full path -> content
    long m_failReadAfter = -1;   // bytes a read delivers before the link breaks; -1: never
    long m_failWriteAfter = -1;  // bytes all writes take before the link breaks; -1: never
    bool m_failRemove = false;   // every removal loses the link
    uint32_t m_failOpenCode = 0; // an error every open raises instead of opening
    int m_opens = 0;

    bool GetCurrentDir(char* buffer, int size) override {
        std::strncpy(buffer, "B:\\", static_cast<size_t>(size));
        return true;
    }
    uint32_t GetDriveFree(char) override { return 1u << 20; }
    uint32_t GetDriveUsed(char) override { return 0; }
    // A missing file is raised, not returned as false, and the lines after it rely on that call
    // not returning. Each output may be null.
    bool GetFileInfo(const char* path, int16_t* isDir, int16_t* isReadOnly,
                     int32_t* size) override {
        auto it = m_files.find(path);
        if (it == m_files.end())
            g_error.ThrowError(ErrCode(73, 83));
        if (isDir)
            *isDir = 0;
        if (isReadOnly)
            *isReadOnly = 0;
        if (size)
            *size = static_cast<int32_t>(it->second.size());
        return true;
    }
    int GetDriveCount() override { return 1; }
    int CountDirEntries(const char*, bool) override { return 0; }
    bool FindDirEntry(char*, char*, unsigned, unsigned, bool) override { return false; }
    char GetDriveLetter(unsigned index) override { return index == 0 ? 'B' : 0; }
    bool RemoveFile(const char* path) override {
        if (m_failRemove)
            g_error.ThrowError(ErrCode(70, 55));
        if (m_files.erase(path) == 0)
            g_error.ThrowError(ErrCode(73, 87));
        return true;
    }
    bool RemoveDir(const char*) override { return true; }
    bool MakeDir(const char*) override { return true; }
    uint32_t OpenFile(const char* path, bool forWrite, uint32_t) override {
        ++m_opens;
        if (m_failOpenCode)
            g_error.ThrowError(m_failOpenCode);
        m_name = path;
        m_pos = 0;
        // Opening for writing empties the file at once, so a save that breaks before its first
        // byte still leaves an empty file behind.
        if (forWrite)
            m_files[m_name].clear();
        else if (!m_files.count(m_name))
            throw CFileException(CFileException::fileNotFound, 2);
        m_delivered = 0;
        return 1;
    }
    void CloseFile(uint32_t) override { m_name.clear(); }
    uint32_t GetFilePos(uint32_t) override { return static_cast<uint32_t>(m_pos); }
    uint32_t SeekFile(uint32_t, int32_t offset, int origin) override {
        const size_t size = m_files[m_name].size();
        if (origin == soEnd)
            m_pos = size + static_cast<size_t>(offset);
        else if (origin == soStart)
            m_pos = static_cast<size_t>(offset);
        else
            m_pos += static_cast<size_t>(origin == soBackward ? -offset : offset);
        return static_cast<uint32_t>(m_pos);
    }
    uint32_t ReadFile(uint32_t, void* buffer, uint32_t count) override {
        const std::string& data = m_files[m_name];
        // The size asked for counts, and a request over the limit delivers nothing: with a limit
        // of 1000, a second read of 512 fails.
        if (m_failReadAfter >= 0 && m_delivered + count > static_cast<size_t>(m_failReadAfter))
            g_error.ThrowError(ErrCode(70, 55)); // "Trellan not responding."
        // At or past the end this gives 0 and avoids an unsigned subtraction below zero.
        const size_t n = m_pos < data.size() ? std::min<size_t>(count, data.size() - m_pos) : 0;
        std::memcpy(buffer, data.data() + m_pos, n);
        m_pos += n;
        m_delivered += n;
        return static_cast<uint32_t>(n);
    }
    uint32_t WriteFile(uint32_t, const void* buffer, uint32_t count) override {
        std::string& data = m_files[m_name];
        // With a limit of 100 and 90 bytes written, a write of 20 stores 10 and then fails. The
        // count stays at the limit, so later writes fail too.
        if (m_failWriteAfter >= 0 && m_written + count > static_cast<size_t>(m_failWriteAfter)) {
            // What came before the break stays, as on the device.
            data.append(static_cast<const char*>(buffer), static_cast<size_t>(m_failWriteAfter) - m_written);
            m_written = static_cast<size_t>(m_failWriteAfter);
            g_error.ThrowError(ErrCode(70, 55));
        }
        m_written += count;
        // Data goes to the end whatever position a seek has set.
        data.append(static_cast<const char*>(buffer), count);
        m_pos = data.size();
        return count;
    }

  private:
    std::string m_name;
    size_t m_pos = 0;
    size_t m_delivered = 0;
    size_t m_written = 0;
};
