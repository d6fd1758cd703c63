/*
 * Turns a folder into manifest text without reading what its files hold. ManifestForTree resolves
 * the folder, settles the title and checks the options, then has a Walker descend the tree and
 * collect items and faults side by side. Apart from too many items, a fault does not end the walk,
 * so the user sees several at once. With any fault TreeError is raised and no text is made;
 * otherwise the items become lines in the order of the walk.
 */
#include "formats/qpk_tree.h"

#include "formats/device_name.h"
#include "formats/qpk_layout.h"
#include "formats/rel_path.h"

#include <algorithm>
#include <map>
#include <system_error>

namespace qpk {
namespace {

namespace fs = std::filesystem;
using formats::CheckDeviceName;
using formats::FoldCase;
using formats::NameFault;
using formats::NameFaultReason;
using formats::ShownName;

constexpr size_t kMaxItems = 32767;

std::string JoinFaults(const std::vector<std::string>& faults) {
    return faults.empty() ? std::string() : faults.front();
}

bool HasControl(const std::string& text) {
    // The cast matters where char is signed: the bytes of UTF-8 letters lie at 0x80 and above and
    // would otherwise be negative, thus below 0x20.
    return std::any_of(text.begin(), text.end(), [](char ch) {
        const unsigned char c = static_cast<unsigned char>(ch);
        return c < 0x20 || c == 0x7F;
    });
}

// A word of a manifest line: quoted when it holds a blank or is empty. The manifest has no
// escape for a double quote, so no word may hold one (checked before).
std::string Word(const std::string& text) {
    const bool plain = !text.empty() && text.find_first_of(" \t") == std::string::npos;
    return plain ? text : "\"" + text + "\"";
}

// At most max bytes of text, never ending inside a UTF-8 character.
std::string CutUtf8(const std::string& text, size_t max) {
    if (text.size() <= max)
        return text;
    // text[n] is the first byte left out; while it continues a character, the cut moves back. With
    // max 32 and a two-byte letter at 31 and 32, n drops to 31 and the whole letter goes.
    size_t n = max;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        --n;
    return text.substr(0, n);
}

void CheckOptions(const TreeOptions& o) {
    if (o.title.size() >= static_cast<size_t>(kTitleMax) || o.title.empty() || HasControl(o.title))
        throw TreeOptionError("--title needs 1 to 32 characters, without TAB or a line end");
    if (o.description.size() >= static_cast<size_t>(kDescriptionMax) || HasControl(o.description))
        throw TreeOptionError(
            "--description takes at most 255 characters, without TAB or a line end");
    if (o.version.size() >= static_cast<size_t>(kVersionMax) || HasControl(o.version) ||
        o.version.find_first_of(" \"") != std::string::npos)
        throw TreeOptionError(
            "--version takes at most 5 characters, without blanks or quotes (as 1 or 2.1)");
}

struct TreeItem {
    std::string devicePath; // components separated by backslashes
    std::string hostPath;   // the same below the folder, separated by slashes
    bool isDir = false;
};

class Walker {
  public:
    explicit Walker(std::string shown) : m_shown(std::move(shown)) {}

    // One folder of the tree, its entries in name order, each folder before what it holds.
    void Folder(const fs::path& host, const std::string& device, const std::string& rel) {
        std::error_code ec;
        fs::directory_iterator it(host, ec);
        std::vector<std::pair<std::string, fs::file_type>> entries;
        for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
            std::error_code sec;
            // Looks at the link itself, not its target, so a linked folder is not entered and a
            // link to a parent cannot make the walk endless. An entry whose state cannot be read
            // falls to the default case below.
            const fs::file_status st = it->symlink_status(sec);
            entries.emplace_back(it->path().filename().string(),
                                 sec ? fs::file_type::unknown : st.type());
        }
        // An error in the middle of the listing drops the names already read: the folder gives one
        // fault and none of its entries.
        if (ec) {
            Fault(Shown(rel) + ": the folder cannot be read: " + ec.message());
            return;
        }
        // The system lists entries in no set order; sorting by bytes gives the same manifest for
        // the same tree.
        std::sort(entries.begin(), entries.end());
        std::map<std::string, std::string> folded; // the handheld's name -> the first name
        for (const auto& [name, type] : entries) {
            if (m_stopped)
                return;
            const std::string relName = rel.empty() ? name : rel + "/" + name;
            const std::string deviceName = device.empty() ? name : device + "\\" + name;
            const NameFault fault = CheckDeviceName(name);
            // A refused folder is skipped with what lies below it, so it gives one fault and not
            // one for each path inside.
            if (fault != NameFault::none) {
                Fault(Shown(relName) + ": the name '" + ShownName(name) +
                      "' cannot go to the handheld: " + NameFaultReason(fault));
                continue;
            }
            // emplace keeps an entry that is there, so other is the name that came first: READ.ME
            // sorts before Read.me, and the second is reported against the first. The map belongs
            // to this folder alone, so equal names in different folders do not clash.
            const auto [other, fresh] = folded.emplace(FoldCase(name), name);
            if (!fresh) {
                Fault(Shown(relName) + ": the handheld takes '" + ShownName(name) + "' and '" +
                      ShownName(other->second) + "' as one name (it ignores the case of letters)");
                continue;
            }
            if (deviceName.size() >= static_cast<size_t>(kPathMax)) {
                Fault(Shown(relName) + ": its path on the handheld would have " +
                      std::to_string(deviceName.size()) + " characters, at most 259");
                continue;
            }
            const fs::path entry = host / name;
            switch (type) {
            case fs::file_type::directory:
                Add(deviceName, relName, true);
                Folder(entry, deviceName, relName);
                break;
            case fs::file_type::regular: {
                std::error_code sec;
                const uintmax_t size = fs::file_size(entry, sec);
                if (!sec && size > kMaxFileSize)
                    Fault(Shown(relName) + " is too large: a package holds files of at most "
                                           "2147483647 bytes");
                else
                    Add(deviceName, relName, false);
                break;
            }
            case fs::file_type::symlink:
                Fault(Shown(relName) + " is a symbolic link: a package holds files and folders "
                                       "only (copy what it names into the folder)");
                break;
            default:
                Fault(Shown(relName) + " is not a regular file");
                break;
            }
        }
    }

    std::vector<TreeItem> items;
    std::vector<std::string> faults;
    size_t faultCount = 0;

  private:
    std::string Shown(const std::string& rel) const {
        return rel.empty() ? m_shown : m_shown + "/" + ShownName(rel);
    }
    void Add(const std::string& device, const std::string& rel, bool isDir) {
        // Reached by item 32768. Folder tests m_stopped before each entry, at every depth, so this
        // fault is raised once and the walk unwinds.
        if (items.size() == kMaxItems) {
            Fault(Shown(rel) + ": the folder holds more than 32767 files and folders, the most "
                               "a package holds");
            m_stopped = true;
            return;
        }
        items.push_back({device, rel, isDir});
    }
    void Fault(const std::string& text) {
        // Counts on past the limit but keeps the first 20 texts; ManifestForTree works out from
        // the count how many were left out.
        if (++faultCount <= TreeError::kShownFaults)
            faults.push_back(text);
    }

    std::string m_shown;
    bool m_stopped = false;
};

} // namespace

// The base is built before m_faults, so JoinFaults reads the list before it is moved from.
TreeError::TreeError(std::vector<std::string> faults)
    : BuildError(JoinFaults(faults)), m_faults(std::move(faults)) {}

TreeManifest ManifestForTree(const fs::path& folder, const TreeOptions& options) {
    std::string shown = folder.string();
    while (shown.size() > 1 && shown.back() == '/')
        shown.pop_back();
    shown = ShownName(shown);
    std::error_code ec;
    // Resolves links, "." and "..", so that even "." has a real name for the title and the
    // manifest. The folder itself may thus be a link, while links inside it are refused.
    const fs::path real = fs::canonical(folder, ec);
    if (ec)
        throw BuildError(shown + ": " + ec.message());
    if (!fs::is_directory(real, ec))
        throw BuildError(shown + " is not a folder");
    const std::string name = real.filename().string();
    if (name.empty())
        throw BuildError(shown + ": the root folder cannot be made a package; name a folder "
                                 "that holds what goes on the handheld");
    // The manifest names every source through the folder's own name.
    if (HasControl(name) || name.find('"') != std::string::npos)
        throw BuildError(shown + ": a manifest cannot name a folder whose name holds a double "
                                 "quote or a control character; rename it");

    TreeOptions o = options;
    if (o.title.empty()) {
        o.title = CutUtf8(name, kTitleMax - 1);
        if (HasControl(o.title))
            throw TreeOptionError("the folder's name cannot be the title: give one with --title");
    }
    // Comes after the default title is filled in, as an empty title is refused, and before the
    // walk, which can take long.
    CheckOptions(o);

    Walker walker(shown);
    walker.Folder(real, "", "");
    if (walker.faultCount > TreeError::kShownFaults)
        walker.faults.push_back(
            "and " + std::to_string(walker.faultCount - TreeError::kShownFaults) + " more");
    // Only a tree without faults is called empty: one whose entries were all refused has no items
    // either.
    if (walker.faultCount == 0 && walker.items.empty())
        walker.faults.push_back(shown + " is empty: a package needs at least one file or folder");
    if (!walker.faults.empty())
        throw TreeError(std::move(walker.faults));

    size_t width = 0;
    for (const TreeItem& item : walker.items)
        width = std::max(width, item.devicePath.size());
    width = std::min<size_t>(width, 40);
    const std::string version = Word(o.version);
    std::string text;
    // A line end in the title or the name would turn the rest of this comment into manifest lines;
    // both have been checked for control characters.
    text += "# The manifest of " + o.title + ", made by qpk init from the folder " + name +
            " (man qpk).\n";
    text += "# Each folder and file of it goes to the handheld as a dir or file line: edit the\n"
            "# title, the description and the versions, remove lines, then build with\n";
    text += "#   qpk build " + Word(name + ".man") + " -o " + Word(name + ".qpk") + "\n";
    text += "title \"" + o.title + "\"\n";
    text += "description \"" + o.description + "\"\n";
    for (const TreeItem& item : walker.items) {
        std::string line = (item.isDir ? "dir  " : "file ") + item.devicePath;
        // Pads to one column past width: with width 10 a path of 4 gets 7 blanks. A path of 50
        // against the cap of 40 gets a single blank, as the unsigned difference would wrap.
        line.append(width + 1 > item.devicePath.size() ? width + 1 - item.devicePath.size() : 1,
                    ' ');
        line += version;
        // For a folder app, docs/a.txt is named app/docs/a.txt, which is found from the parent
        // returned below as baseDir.
        if (!item.isDir)
            line += " " + Word(name + "/" + item.hostPath);
        text += line + "\n";
    }
    return {real.parent_path(), real.parent_path() / (name + ".man"), std::move(text)};
}

} // namespace qpk
