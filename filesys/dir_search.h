#pragma once
// The one directory search of the program, in the manner of DOS find-first / find-next: a
// search lists the entries of one host folder in a stable order (names compared ignoring
// case, then byte by byte) and hands them out one at a time.
#include <cstdint>
#include <string>
#include <vector>

struct FindData {
    std::string folder;             // host folder of the running search
    bool withDirs = false;          // the search also reports directories
    std::vector<std::string> names; // its entries, in order
    size_t next = 0;                // the entry find-next hands out
    std::string name;               // the entry found last
};

// Index of the entry the running search produced last; 0xFFFF when no search runs.
extern uint16_t g_nFindIndex;
extern FindData g_findData;

// Starts a search of folder (files, and directories when withDirs) and finds its first entry.
// False with errno set when there is none: ENOENT for an empty or missing folder, otherwise
// the reason the folder could not be read.
bool FindFirst(const std::string& folder, bool withDirs);
// The next entry of the running search; false with errno ENOENT after the last.
bool FindNext();
