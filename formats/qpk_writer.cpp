#include "formats/qpk_writer.h"

#include "formats/qpk_layout.h"
#include "formats/rel_path.h"

#include <cstring>
#include <numeric>

namespace qpk {
namespace {

void PutU32(std::vector<uint8_t>& out, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}
void AddU32(std::vector<uint8_t>& out, uint32_t value) {
    out.resize(out.size() + 4);
    PutU32(out, out.size() - 4, value);
}
void AddString(std::vector<uint8_t>& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}
void Require(bool ok, const std::string& what) {
    if (!ok)
        throw BuildError(what);
}
bool HasNul(const std::string& text) {
    return text.find('\0') != std::string::npos;
}

void CheckItem(const BuildItem& item, size_t index) {
    const std::string where =
        "item " + std::to_string(index + 1) + " (" + formats::ShownName(item.path) + "): ";
    const std::string rel = formats::CanonicalRelPath(item.path.c_str());
    Require(!HasNul(item.path) && item.path.size() < kPathMax,
            where + "the path must have at most 259 characters");
    Require(formats::IsSafeItemPath(item.path.c_str()),
            where + "the path must stay inside the destination: no drive after its start and "
                    "no \"..\" above the root");
    Require(formats::IsRecordableField(rel.c_str()),
            where + "the path needs a name after its drive and backslashes, without TAB, CR or LF");
    std::string badName;
    const formats::NameFault fault = formats::CheckItemNames(item.path.c_str(), &badName);
    Require(fault == formats::NameFault::none,
            where + "the name '" + formats::ShownName(badName) +
                "' cannot go to the handheld: " + formats::NameFaultReason(fault));
    Require(!HasNul(item.version) && item.version.size() < kVersionMax &&
                !formats::HasFieldSeparator(item.version.c_str()),
            where + "the version must have at most 5 characters, without TAB, CR or LF");
    if (item.isDir)
        return;
    Require(!item.sourceName.empty() && !HasNul(item.sourceName) &&
                item.sourceName.size() < kSourceNameMax,
            where + "a file needs a source name of 1 to 1023 characters");
    Require(item.content.size() <= kMaxFileSize, where + "the content is too large");
    if (!item.chunkLengths.empty()) {
        const uint64_t sum =
            std::accumulate(item.chunkLengths.begin(), item.chunkLengths.end(), uint64_t{0});
        Require(sum == item.content.size(), where + "the chunk lengths must add up to the size");
    }
}

} // namespace

std::vector<uint8_t> BuildPackage(const BuildSpec& spec) {
    Require(!HasNul(spec.title) && spec.title.size() < kTitleMax &&
                formats::IsRecordableField(spec.title.c_str()),
            "the title must have 1 to 32 characters, without TAB, CR or LF");
    Require(!HasNul(spec.description) && spec.description.size() < kDescriptionMax,
            "the description must have at most 255 characters");
    Require(!spec.items.empty() && spec.items.size() <= 32767, "a package holds 1 to 32767 items");
    Require(spec.chunkSize > 0, "the chunk size must be at least 1");
    for (size_t i = 0; i < spec.items.size(); ++i)
        CheckItem(spec.items[i], i);

    std::vector<uint8_t> out(kHeaderSize + 4 * spec.items.size());
    std::memcpy(out.data(), kSignature1, sizeof kSignature1);
    PutU32(out, 8, 1);
    std::memcpy(out.data() + 12, kSignature2, sizeof kSignature2);
    PutU32(out, 16, 1);
    out[20] = static_cast<uint8_t>(spec.items.size());
    out[21] = static_cast<uint8_t>(spec.items.size() >> 8);
    PutU32(out, 22, static_cast<uint32_t>(out.size()));
    AddString(out, spec.title);
    PutU32(out, 26, static_cast<uint32_t>(out.size()));
    AddString(out, spec.description);

    for (size_t i = 0; i < spec.items.size(); ++i) {
        const BuildItem& item = spec.items[i];
        PutU32(out, kHeaderSize + 4 * i, static_cast<uint32_t>(out.size()));
        AddString(out, item.isDir ? std::string() : item.sourceName);
        AddString(out, item.path);
        AddString(out, item.version);
        const uint32_t size = item.isDir ? 0 : static_cast<uint32_t>(item.content.size());
        AddU32(out, size);
        if (size == 0)
            continue;
        std::vector<uint32_t> lengths = item.chunkLengths;
        for (uint32_t left = size; lengths.empty() && left > 0;) {
            std::vector<uint32_t> split;
            for (; left > 0; left -= std::min(left, spec.chunkSize))
                split.push_back(std::min(left, spec.chunkSize));
            lengths = std::move(split);
        }
        AddU32(out, static_cast<uint32_t>(lengths.size()));
        size_t from = 0;
        for (uint32_t length : lengths) {
            AddU32(out, length);
            out.insert(out.end(), item.content.begin() + static_cast<ptrdiff_t>(from),
                       item.content.begin() + static_cast<ptrdiff_t>(from + length));
            from += length;
        }
        Require(out.size() <= kMaxFileSize, "the package would exceed 2 GB");
    }
    return out;
}

} // namespace qpk
