#pragma once
// The one directory search of the program, in the manner of DOS find-first / find-next: a
// search lists the entries of one host folder in a stable order (names compared ignoring
// case, then byte by byte) and hands them out one at a time. And the names of each folder
// once read, for looking names up ignoring case without reading the folder again.
#include <cstdint>
#include <string>
#include <vector>

struct FindData {
    std::string folder;             // identity of the folder of the running search
    bool withDirs = false;          // the search also reports directories
    std::vector<std::string> names; // its entries, in order
    size_t next = 0;                // the entry find-next hands out
    std::string name;               // the entry found last
};

// Index of the entry the running search produced last; 0xFFFF when no search runs.
extern uint16_t g_nFindIndex;
extern FindData g_findData;

// Starts a search of the folder open as folderFd (taken over and closed), known as key
// (files, and directories when withDirs) and finds its first entry. False with errno set
// when there is none: ENOENT for an empty folder, otherwise the reason it could not be read.
bool FindFirst(int folderFd, const std::string& key, bool withDirs);
// The next entry of the running search; false with errno ENOENT after the last.
bool FindNext();

// What identifies the folder open as fd (device and inode); empty when fstat fails.
std::string FolderKey(int fd);

// The first name in byte order of the folder open as fd (O_PATH is enough) that equals name
// ignoring the case of A-Z; false when none does. The folder's names are read once and kept
// while its change and modification times stay the same, so a walk that looks up every name
// of a large folder reads it once.
bool FindNameIgnoringCase(int fd, const std::string& name, std::string& found);
// This program added or removed a name in the folder open as fd: the kept names follow.
void NoteNameAdded(int fd, const std::string& name);
void NoteNameRemoved(int fd, const std::string& name);
// Forgets every folder's names.
void ForgetFolderNames();
