// The text commands of command mode and their answer lines.
#include <cctype>
#include <cstdio>

#include "tools/emu/device.h"
#include "tools/emu/listing.h"

namespace emu {

// With no argument this just reports the current folder. A new folder is stored after the store
// has confirmed it, so a failed change leaves m_currentDir as it was.
void Device::CurrentDir(const std::string& arg) {
    if (!arg.empty()) {
        std::string target = Absolute(arg);
        StoreResult res = m_store.IsDirectory(target);
        if (res != StoreResult::Ok) {
            AnswerStoreError(res);
            return;
        }
        // "b:\games\" becomes "b:\games" and "b:\" becomes "b:", because Absolute adds its own
        // backslash when it joins a name.
        while (target.size() > 2 && target.back() == '\\')
            target.pop_back();
        m_currentDir = target;
    }
    // The device answers with its prompt: "B:\>;" at a root, "B:\games>;" in a folder.
    std::string prompt = m_currentDir;
    // Only the copy for the prompt gets the capital letter.
    prompt[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(prompt[0])));
    if (prompt.size() == 2)
        prompt += '\\';
    Line(prompt + ">;");
    Ack();
}

void Device::FreeSpace(const std::string& arg) {
    // Just the first character of the argument counts, so "c:\games" asks about drive c.
    char letter = arg.empty() ? m_currentDir[0] : arg[0];
    uint64_t free = 0;
    if (m_store.Free(letter, free) != StoreResult::Ok) {
        Line("Drive not ready."); // no ':' in it: the program reports the drive inaccessible
        Ack();
        return;
    }
    char line[64];
    // Setting bit 0x20 makes an ASCII capital small: 'B' (0x42) becomes 'b' (0x62).
    std::snprintf(line, sizeof line, "%c: %llu bytes free", static_cast<char>(letter | 0x20),
                  static_cast<unsigned long long>(free));
    Line(line);
    Ack();
}

void Device::Drives() {
    for (char letter : m_store.Letters())
        Line(std::string(1, letter) + (letter == 'b' ? ": Main Memory" : ": Memory Card"));
    Ack();
}

void Device::ListDirectory(const std::string& arg) {
    std::string path = Absolute(arg);
    std::vector<StoreEntry> entries;
    StoreResult res = m_store.List(path, entries);
    if (res != StoreResult::Ok) {
        AnswerStoreError(res);
        return;
    }
    Line("Directory of " + path);
    // An empty result is still a success, so the heading and the acknowledgement frame this line.
    if (entries.empty())
        Line("File not found.");
    for (const StoreEntry& e : entries)
        Line(FormatListingLine(e));
    Ack();
}

void Device::MakeDir(const std::string& arg) {
    StoreResult res = m_store.MakeDir(Absolute(arg));
    // AnswerStoreError ends the answer itself, so the return keeps a second acknowledgement from
    // following it. RemoveDir and RemoveFile work the same way.
    if (res != StoreResult::Ok) {
        AnswerStoreError(res);
        return;
    }
    Line("Directory Made");
    Ack();
}

void Device::RemoveDir(const std::string& arg) {
    StoreResult res = m_store.RemoveDir(Absolute(arg));
    if (res != StoreResult::Ok) {
        AnswerStoreError(res);
        return;
    }
    Line("Directory Removed");
    Ack();
}

void Device::RemoveFile(const std::string& arg) {
    StoreResult res = m_store.RemoveFile(Absolute(arg));
    if (res != StoreResult::Ok) {
        AnswerStoreError(res);
        return;
    }
    Line("File Removed");
    Ack();
}

} // namespace emu
