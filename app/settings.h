#pragma once
// The settings file (string 8, "instalr.ini"): whether the program ran before, the kind of
// destination chosen last, the PC drive of the card, and the serial port and speed that
// worked. Section and key names are strings of the current resources; every access goes
// through the application's profile functions.
#include "resources/string_ids.h"

#include <cstdint>
#include <string>

// The section and key names and the two destination values are the strings kStrComSection,
// kStrPortKey, kStrBaudKey, kStrHeaderSection, kStrStateKey, kStrDestSection, kStrDestKey,
// kStrDriveKey, kStrLocalValue and kStrRemoteValue; the file's name is kStrSettingsFile.

// The value of a number in the file: its leading run of decimal digits, 0 when it does not
// start with a digit; a run too long for 32 bits reads as the largest value.
int32_t SettingsNumber(const char* text);

// Start-up: "HEADER"/"State" is empty until the first destination was chosen.
bool IsFirstRun();
// Start-up, after the first run: the saved destination kind and card drive into theApp
// (m_bDestLocal, m_chDrive); missing or invalid values leave them as they are.
void ReadDestinationSettings();

// The serial-port dialog: the saved port, 1 to 4. Empty, not a number, 0 or above 4 give
// port 2 with *pConfigured false.
int16_t ReadSettingsPort(bool* pConfigured);
// The saved speed is looked up, but the link only runs at 9600.
int16_t ReadSettingsBaud();

// The package folder the user chose last, a drive path ("C:\HOME\ME\PACKAGES"); empty when
// none was saved. It has a section of its own, "PACKAGES", key "Folder".
std::string ReadPackageFolder();
void SavePackageFolder(const char* drivePath);
