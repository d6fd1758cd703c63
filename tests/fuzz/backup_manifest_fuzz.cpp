// Fuzz harness for a backup folder's manifest and incoming journal: whatever the bytes, every
// entry read back is one a restore may act on, and a manifest written from them reads back
// the same.
#include "transfer/backup_manifest.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

bool Same(const transfer::ManifestEntry& a, const transfer::ManifestEntry& b) {
    return a.path == b.path && a.size == b.size && a.time == b.time && a.attributes == b.attributes;
}

void CheckEntry(const transfer::ManifestEntry& e) {
    if (!transfer::IsSafeBackupPath(e.path) || e.size > 0x7FFFFFFF || e.time < 0 ||
        e.attributes.size() != 6 || (e.IsDir() && e.size != 0))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<transfer::ManifestEntry> entries, again;
    std::string problem;
    if (transfer::ParseManifest(text, entries, problem)) {
        for (const auto& e : entries)
            CheckEntry(e);
        if (!transfer::ParseManifest(transfer::FormatManifest(entries), again, problem) ||
            again.size() != entries.size())
            std::abort();
        for (size_t i = 0; i < entries.size(); ++i)
            if (!Same(entries[i], again[i]))
                std::abort();
    }
    for (const auto& line : transfer::ParseJournal(text)) {
        CheckEntry(line.entry);
        if (line.staged.empty() || line.staged.size() > 19)
            std::abort();
    }
    return 0;
}
