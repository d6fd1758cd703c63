#pragma once
// Opening the destination the command line names, on the application's m_pDest, as the
// destination dialogs would leave it: the handheld connected with its drive chosen, or a card
// in a PC drive checked. Also the title list, read from the destination.
#include "formats/device_name.h"
#include "tools/trellan/options.h"

#include <string>

class CDestFileSys;
class CItlFile;
class CItlPack;

namespace trellan {

// Creates the application's destination, source and (empty) title list objects;
// DeleteRunObjects (app/run_objects.h) ends them.
void CreateAppObjects();

// Opens the destination; raises the system's error. False, with nothing recorded, when a
// cancel ended the connection attempt.
bool OpenDestination(const Options& opts);

// Makes a device path the user typed the destination's current path (a relative one is taken
// from the current path). On a card every path stays on the card: one that names another
// drive of this computer ("C:\\etc") is refused, naming it as typed.
void SetDestPath(CDestFileSys& dest, const std::string& typed);

// Reads the destination's title list again into the application's m_pTitleList (a new list
// replaces the old one, as a refresh of the destination list does).
void ReloadTitleList();

// What a command that writes nothing found of the destination's title list.
enum class ListFound { whole, missing, damaged };

// Reads the title list into the application's m_pTitleList and writes nothing to the
// destination: a missing list reads as no titles, and so does a damaged one, which is said
// once and left for the next install to replace. Other failures are raised.
ListFound ReadTitleListAsItIs();

// Says on standard error that another program holds the card and this run waits for it.
void TellWaitingForCard();

// Says on standard error that the work leaves out a name the destination holds or the title
// list records, as the cable cannot address it (fault is not none), and why.
void TellUnaddressable(const std::string& path, formats::NameFault fault);

// The first entry with this title: exact spelling first, then ignoring case; NULL if none.
CItlPack* FindTitle(CItlFile& list, const char* title);

} // namespace trellan
