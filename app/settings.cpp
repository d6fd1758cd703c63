/*
 * Keeps the installer's choices in its profile file and turns the stored text back into checked
 * values. Read and Write look up section and key names in the current resources each time, so
 * those must be in place before any call that uses them. A name that cannot be loaded raises
 * CResourceException, which SaveSettings takes up in its ErrorScope and the reading functions pass
 * on to their caller.
 */
#include "app/settings.h"

#include "app/installer_app.h"
#include "dest/dest_file_sys.h"
#include "feedback/app_exception.h"
#include "link/remote_file_sys.h"
#include "platform/format.h"
#include "platform/resources.h"

#include <climits>

namespace {

constexpr int16_t kDefaultPort = 2;
constexpr int16_t kOnlyBaud = 9600;
// The program's own addition to the file, like "PORTS" and "DRIVES": no module names it.
constexpr const char* kPackagesSection = "PACKAGES";
constexpr const char* kFolderKey = "Folder";

// A section or key name. A name missing from the module would make the write land in a
// nameless section, so it fails like any other resource that cannot be loaded.
std::string Text(uint16_t id) {
    std::string text;
    if (!res::LoadString(id, text) || text.empty())
        throw CResourceException();
    return text;
}

std::string Read(uint16_t section, uint16_t key) {
    return theApp.GetProfileString(Text(section).c_str(), Text(key).c_str());
}

void Write(uint16_t section, uint16_t key, const char* value) {
    // A failing write (a folder that cannot be written) passes unnoticed, as it always did.
    theApp.WriteProfileString(Text(section).c_str(), Text(key).c_str(), value);
}

} // namespace

int32_t SettingsNumber(const char* text) {
    int64_t value = 0;
    for (const char* p = text; p && *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        // Checked after each digit, so value * 10 + 9 stays far within 64 bits. "12ab" gives 12,
        // "2147483648" gives 2147483647.
        if (value > INT32_MAX)
            return INT32_MAX;
    }
    return static_cast<int32_t>(value);
}

bool IsFirstRun() {
    return Read(kStrHeaderSection, kStrStateKey).empty();
}

void ReadDestinationSettings() {
    const std::string dest = Read(kStrDestSection, kStrDestKey);
    if (!dest.empty())
        theApp.m_bDestLocal = dest == Text(kStrLocalValue) ? 1 : 0;
    const std::string drive = Read(kStrDestSection, kStrDriveKey);
    // Only the first character counts, and only a capital: "D:" gives drive D, "d" changes
    // nothing.
    if (!drive.empty() && drive[0] >= 'A' && drive[0] <= 'Z')
        theApp.m_chDrive = drive[0];
}

int16_t ReadSettingsPort(bool* pConfigured) {
    const std::string text = Read(kStrComSection, kStrPortKey);
    const int32_t port = text.empty() ? 0 : SettingsNumber(text.c_str());
    // "3" gives port 3 and true, "7" gives port 2 and false.
    const bool valid = port >= 1 && port <= 4;
    if (pConfigured)
        *pConfigured = valid;
    return valid ? static_cast<int16_t>(port) : kDefaultPort;
}

int16_t ReadSettingsBaud() {
    (void)Read(kStrComSection, kStrBaudKey);
    return kOnlyBaud;
}

std::string ReadPackageFolder() {
    return theApp.GetProfileString(kPackagesSection, kFolderKey);
}

void SavePackageFolder(const char* drivePath) {
    // A null or empty path leaves the folder saved earlier in place.
    if (drivePath != nullptr && drivePath[0] != '\0')
        theApp.WriteProfileString(kPackagesSection, kFolderKey, drivePath);
}

void CInstallerApp::SaveSettings() {
    ErrorScope([this] {
        Write(kStrHeaderSection, kStrStateKey, "OK");

        int16_t port = 0;
        int16_t baud = 0;
        // Port and speed are written only while the link is up, so the file keeps the last pair
        // that worked.
        if (m_pDest->IsRemote() && m_pDest->GetRemote()->CheckLink(&port, &baud)) {
            char number[16];
            platform::FormatInto(number, "%d", static_cast<int>(port));
            Write(kStrComSection, kStrPortKey, number);
            // Through uint16_t, a speed above 32767 prints as positive: 38400 is held as -27136 in
            // 16 bits.
            platform::FormatInto(number, "%d", static_cast<int>(static_cast<uint16_t>(baud)));
            Write(kStrComSection, kStrBaudKey, number);
        }

        // Cleared first, so that every kind but a local destination leaves 0.
        m_bDestLocal = 0;
        if (m_pDest->IsLocal()) {
            Write(kStrDestSection, kStrDestKey, Text(kStrLocalValue).c_str());
            m_bDestLocal = 1;
            const char* path = m_pDest->GetPathSegment(psFull);
            // A null path gives '\0', which fails the letter test, so no drive is written.
            const char letter = path ? path[0] : '\0';
            if (letter >= 'A' && letter <= 'Z') {
                const char drive[2] = {letter, '\0'};
                Write(kStrDestSection, kStrDriveKey, drive);
                m_chDrive = letter;
            }
        } else if (m_pDest->IsRemote()) {
            Write(kStrDestSection, kStrDestKey, Text(kStrRemoteValue).c_str());
        }
    });
    g_error.Report(true);
}
