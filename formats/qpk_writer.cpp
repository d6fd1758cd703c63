/*
 * Checks a BuildSpec and turns it into the bytes of a package. The offset table stands ahead of
 * the records it points to, so WritePackage goes over the items once to add up where each record
 * will lie and again to write them. Both passes take sizes from SizeOf and chunk lists from
 * ChunksOf and must stay in step, or the offsets point to the wrong bytes. Out gathers the output
 * into pieces for the sink, and SourceReader reads file contents straight into its buffer.
 */
#include "formats/qpk_writer.h"

#include "formats/qpk_layout.h"
#include "formats/rel_path.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <numeric>
#include <sys/stat.h>
#include <unistd.h>

namespace qpk {
namespace {

void Require(bool ok, const std::string& what) {
    if (!ok)
        throw BuildError(what);
}
// Fields are stored up to their NUL, and checks made through c_str() stop at the first one: a NUL
// inside would hide text from them and shift the fields that follow.
bool HasNul(const std::string& text) {
    return text.find('\0') != std::string::npos;
}

// sources runs parallel to items but may be shorter; null means the bytes are in item.content.
const SourceFile* SourceOf(const BuildSpec& spec, size_t index) {
    return index < spec.sources.size() && !spec.sources[index].file.empty() ? &spec.sources[index]
                                                                            : nullptr;
}

uint64_t SizeOf(const BuildItem& item, const SourceFile* source) {
    return item.isDir ? 0 : source ? source->size : item.content.size();
}

void CheckItem(const BuildItem& item, size_t index, const SourceFile* source) {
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
    Require(SizeOf(item, source) <= kMaxFileSize, where + "the content is too large");
    if (!item.chunkLengths.empty()) {
        // Added in 64 bits: two lengths of 0x80000000 would come to 0 in 32 bits and match an
        // empty file.
        const uint64_t sum =
            std::accumulate(item.chunkLengths.begin(), item.chunkLengths.end(), uint64_t{0});
        Require(sum == SizeOf(item, source), where + "the chunk lengths must add up to the size");
    }
}

} // namespace

namespace {

// The chunk lengths an item's content is stored in.
std::vector<uint32_t> ChunksOf(const BuildItem& item, uint64_t size, uint32_t chunkSize) {
    // Given lengths are used as they are. Otherwise 10 bytes with a chunkSize of 4 give 4, 4 and
    // 2. A chunkSize of 0 would loop for ever, so WritePackage refuses it first.
    if (!item.chunkLengths.empty())
        return item.chunkLengths;
    std::vector<uint32_t> split;
    for (uint64_t left = size; left > 0;) {
        const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(left, chunkSize));
        split.push_back(n);
        left -= n;
    }
    return split;
}

// Collects the package's bytes and hands them on in large pieces.
class Out {
  public:
    explicit Out(const PackageSink& sink) : m_sink(sink) { m_buffer.reserve(kPiece); }
    void Bytes(const void* data, size_t size) {
        const auto* p = static_cast<const uint8_t*>(data);
        while (size > 0) {
            // Commit can leave the buffer full; n is then 0, and the Flush below makes room for
            // the next round.
            const size_t n = std::min(size, kPiece - m_buffer.size());
            m_buffer.insert(m_buffer.end(), p, p + n);
            p += n;
            size -= n;
            if (m_buffer.size() == kPiece)
                Flush();
        }
    }
    // Low byte first, as GetU32 reads it: 0x01020304 goes out as 04 03 02 01.
    void U32(uint32_t value) {
        uint8_t b[4];
        for (int i = 0; i < 4; ++i)
            b[i] = static_cast<uint8_t>(value >> (8 * i));
        Bytes(b, 4);
    }
    void String(const std::string& text) { Bytes(text.c_str(), text.size() + 1); }
    // Room for a direct read of up to kPiece bytes at the end of the buffer.
    uint8_t* Reserve(size_t* room) {
        // A full buffer would give a room of 0, and a read of 0 bytes looks like the end of the
        // file.
        if (m_buffer.size() == kPiece)
            Flush();
        const size_t at = m_buffer.size();
        m_buffer.resize(kPiece);
        *room = kPiece - at;
        return m_buffer.data() + at;
    }
    // Must follow each Reserve, with the room it gave, before any other output: until then the
    // buffer counts unread bytes as its own. With 100 bytes held and 50 read, kPiece - (kPiece -
    // 100) + 50 leaves 150.
    void Commit(size_t reserved, size_t used) {
        m_buffer.resize(m_buffer.size() - reserved + used);
    }
    // The sink gets a pointer into m_buffer, whose bytes are dropped after the call. Nothing
    // flushes at destruction, so WritePackage has to end with this.
    void Flush() {
        if (!m_buffer.empty())
            m_sink(m_buffer.data(), m_buffer.size());
        m_buffer.clear();
    }

    static constexpr size_t kPiece = 1u << 20;

  private:
    const PackageSink& m_sink;
    std::vector<uint8_t> m_buffer;
};

// An item's source file, read chunk by chunk as the package is written.
class SourceReader {
  public:
    explicit SourceReader(const SourceFile& source) : m_source(source) {
        // O_NONBLOCK keeps open from waiting for a writer if the path has become a FIFO; fstat
        // then judges the opened file itself, not the path again.
        m_fd = ::open(source.file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        struct stat st {};
        if (m_fd < 0 || ::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode))
            Fail(m_fd < 0 ? std::strerror(errno) : "it is no longer a regular file");
    }
    ~SourceReader() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    SourceReader(const SourceReader&) = delete;
    SourceReader& operator=(const SourceReader&) = delete;
    // Reads on from where the last call stopped, so chunks must be asked for in order. A file that
    // has grown gives just its measured length.
    void Copy(Out& out, uint32_t length) {
        while (length > 0) {
            size_t room = 0;
            uint8_t* at = out.Reserve(&room);
            const size_t want = std::min<size_t>(room, length);
            const ssize_t n = ::read(m_fd, at, want);
            if (n < 0 && errno == EINTR) {
                out.Commit(room, 0);
                continue;
            }
            if (n <= 0) {
                // errno is kept before Commit, which might change it. A read of 0 means the file
                // ended before the measured size.
                const int e = n < 0 ? errno : 0;
                out.Commit(room, 0);
                Fail(e ? std::strerror(e) : "it grew shorter");
            }
            out.Commit(room, static_cast<size_t>(n));
            length -= static_cast<uint32_t>(n);
        }
    }

  private:
    [[noreturn]] void Fail(const std::string& why) const {
        throw BuildError(m_source.label + ": " + why);
    }
    const SourceFile& m_source;
    int m_fd = -1;
};

} // namespace

// The checks on the spec come before the first byte goes to the sink, but a source can still fail
// to open or read after pieces have gone out: on BuildError the caller must not take what it
// received for a package.
void WritePackage(const BuildSpec& spec, const PackageSink& sink) {
    Require(!HasNul(spec.title) && spec.title.size() < kTitleMax &&
                formats::IsRecordableField(spec.title.c_str()),
            "the title must have 1 to 32 characters, without TAB, CR or LF");
    Require(!HasNul(spec.description) && spec.description.size() < kDescriptionMax,
            "the description must have at most 255 characters");
    Require(!spec.items.empty() && spec.items.size() <= 32767, "a package holds 1 to 32767 items");
    Require(spec.chunkSize > 0, "the chunk size must be at least 1");
    for (size_t i = 0; i < spec.items.size(); ++i)
        CheckItem(spec.items[i], i, SourceOf(spec, i));

    // Where every record lies, worked out before anything is written.
    const uint64_t tableEnd = kHeaderSize + 4 * spec.items.size();
    const uint64_t titlePos = tableEnd;
    const uint64_t descriptionPos = titlePos + spec.title.size() + 1;
    std::vector<uint32_t> offsets;
    offsets.reserve(spec.items.size());
    uint64_t pos = descriptionPos + spec.description.size() + 1;
    for (size_t i = 0; i < spec.items.size(); ++i) {
        const BuildItem& item = spec.items[i];
        offsets.push_back(static_cast<uint32_t>(pos));
        // Three strings with their NULs, then the size. Source a, path b, version 1 and 10 bytes
        // in chunks of 4 take 2 + 2 + 2 + 4, then 4 for the chunk count, 12 for three lengths and
        // 10 of content: 36.
        pos += (item.isDir ? 0 : item.sourceName.size()) + 1 + item.path.size() + 1 +
               item.version.size() + 1 + 4;
        const uint64_t size = SizeOf(item, SourceOf(spec, i));
        if (size > 0)
            pos += 4 + 4 * ChunksOf(item, size, spec.chunkSize).size() + size;
        Require(pos <= kMaxFileSize, "the package would exceed 2 GB");
    }

    Out out(sink);
    uint8_t header[kHeaderSize] = {};
    std::memcpy(header, kSignature1, sizeof kSignature1);
    std::memcpy(header + 12, kSignature2, sizeof kSignature2);
    auto put = [&](size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i)
            header[at + i] = static_cast<uint8_t>(value >> (8 * i));
    };
    put(8, 1);
    put(16, 1);
    header[20] = static_cast<uint8_t>(spec.items.size());
    header[21] = static_cast<uint8_t>(spec.items.size() >> 8);
    put(22, static_cast<uint32_t>(titlePos));
    put(26, static_cast<uint32_t>(descriptionPos));
    out.Bytes(header, sizeof header);
    for (uint32_t offset : offsets)
        out.U32(offset);
    out.String(spec.title);
    out.String(spec.description);

    for (size_t i = 0; i < spec.items.size(); ++i) {
        const BuildItem& item = spec.items[i];
        out.String(item.isDir ? std::string() : item.sourceName);
        out.String(item.path);
        out.String(item.version);
        const SourceFile* file = SourceOf(spec, i);
        const uint32_t size = static_cast<uint32_t>(SizeOf(item, file));
        out.U32(size);
        // Folders and empty files end after the size, without a chunk count, just as the first
        // pass reckoned.
        if (size == 0)
            continue;
        const std::vector<uint32_t> lengths = ChunksOf(item, size, spec.chunkSize);
        out.U32(static_cast<uint32_t>(lengths.size()));
        // Lives for one item, so no more than one source is open at a time, however many items
        // there are.
        std::unique_ptr<SourceReader> source;
        if (file)
            source = std::make_unique<SourceReader>(*file);
        size_t from = 0;
        for (uint32_t length : lengths) {
            out.U32(length);
            if (source)
                source->Copy(out, length);
            else
                out.Bytes(item.content.data() + from, length);
            from += length;
        }
    }
    out.Flush();
}

// Holds the whole package in memory; if WritePackage throws, the partial bytes are gone with it.
std::vector<uint8_t> BuildPackage(const BuildSpec& spec) {
    std::vector<uint8_t> bytes;
    WritePackage(spec, [&](const uint8_t* data, size_t size) {
        bytes.insert(bytes.end(), data, data + size);
    });
    return bytes;
}

} // namespace qpk
