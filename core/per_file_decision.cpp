/*
 * Judges each package file by comparing its version with the record of what lies at its path. Take
 * must run before the install adds its own records. PlanInstall then works on a copy of them and
 * enters each file it means to write, while KeepRecordedVersions needs the untouched records to
 * put the earlier versions back into the list.
 */
#include "core/per_file_decision.h"

#include "core/version_number.h"
#include "filesys/file_sys.h"
#include "formats/itl_file.h"
#include "formats/itl_item.h"
#include "formats/qpk_item.h"
#include "formats/qpk_pack.h"
#include "formats/rel_path.h"
#include "platform/run_state.h"

#include <algorithm>
#include <cstdint>

namespace core {

void PriorRecords::Take(const CItlFile& titleList, const CQpkPack& package) {
    m_records.clear();
    for (int i = 0; i < package.GetItemCount(); ++i) {
        const CQpkItem* item = package.GetItem(i);
        if (item->IsDir())
            continue;
        std::string key = formats::FoldCase(item->GetRelPath());
        // Paths that differ only in case share a key, so the record found for the first spelling
        // stands for both.
        if (m_records.count(key))
            continue;
        if (const CItlItem* found = titleList.FindNextItem(item->GetRelPath(), nullptr, nullptr))
            m_records.emplace(std::move(key), Record{found->GetRelPath(), found->GetVersion()});
    }
}

const PriorRecords::Record* PriorRecords::Find(const char* relPath) const {
    const auto it = m_records.find(formats::FoldCase(relPath));
    return it == m_records.end() ? nullptr : &it->second;
}

void PriorRecords::NoteWritten(const CQpkItem& item) {
    // Capped because the byte counts are signed: a file of 3000000000 bytes counts as 2147483647
    // instead of turning negative.
    const uint32_t size = std::min<uint32_t>(item.GetSize(), INT32_MAX);
    m_records[formats::FoldCase(item.GetRelPath())] =
        Record{item.GetRelPath(), item.GetVersion(), true, static_cast<int32_t>(size)};
}

FileDecision DecideFile(CFileSys& dest, const char* destRoot, const CQpkItem& item,
                        const PriorRecords& prior) {
    FileDecision decision;
    decision.file = true;
    decision.write = true;
    decision.version = item.GetVersion();
    const PriorRecords::Record* record = prior.Find(item.GetRelPath());
    if (!record)
        return decision;
    // What this install wrote is there whatever its size; anything else is asked for.
    int32_t size = record->size;
    if (!record->ours) {
        // Each lookup starts again from destRoot, since the one before left the current path at
        // another file.
        dest.RestorePath(destRoot);
        dest.SetPath(record->relPath.c_str());
        size = static_cast<int32_t>(std::min<uint32_t>(dest.GetSize(false), INT32_MAX));
        if (size == 0) // recorded but gone (or empty): nothing there to keep or replace
            return decision;
    }
    const double packageVersion = VersionValue(item.GetVersion());
    const double recordedVersion = VersionValue(record->version.c_str());
    // With a package value of 2 against a recorded 3 the file is left alone and its records take
    // the recorded version. With 3 against 3 it is written, and newer stays false.
    if (packageVersion < recordedVersion) {
        decision.write = false;
        decision.version = record->version;
        return decision;
    }
    decision.replaced = size;
    decision.newer = packageVersion != recordedVersion;
    // A second item for the same path replaces this install's own file: its bytes count in
    // replaced, but no other title's file is written over.
    decision.overwrites = !record->ours;
    return decision;
}

std::vector<FileDecision> PlanInstall(CFileSys& dest, const char* destRoot,
                                      const CQpkPack& package, const PriorRecords& recorded) {
    PriorRecords prior = recorded;
    std::vector<FileDecision> plan;
    plan.reserve(static_cast<size_t>(std::max(package.GetItemCount(), 0)));
    for (int i = 0; i < package.GetItemCount(); ++i) {
        platform::g_run.PumpMessages();
        if (platform::g_run.IsCancelRequested())
            break;
        const CQpkItem* item = package.GetItem(i);
        if (item->IsDir()) {
            // An empty decision holds the directory's place, so that plan[i] belongs to item i, as
            // EntriesOverwritten expects.
            plan.emplace_back();
            continue;
        }
        plan.push_back(DecideFile(dest, destRoot, *item, prior));
        // A file left alone is not entered, so a later item with its path is still judged against
        // the version on the destination.
        if (plan.back().write)
            prior.NoteWritten(*item);
    }
    return plan;
}

void KeepRecordedVersions(CItlFile& titleList, const CQpkPack& package,
                          const PriorRecords& recorded) {
    for (int i = 0; i < package.GetItemCount(); ++i) {
        const CQpkItem* item = package.GetItem(i);
        if (item->IsDir())
            continue;
        if (const PriorRecords::Record* record = recorded.Find(item->GetRelPath()))
            titleList.SetVersion(item->GetRelPath(), record->version.c_str());
    }
}

} // namespace core
