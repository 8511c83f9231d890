/*
 * Turns a template text into the text for one file by replacing each "#" plus catalogue name with
 * that file's value. SplitMetaTemplate cuts the text into literal tokens and name tokens.
 * MetaTemplate turns those tokens into two plans, one for a file and one for no file, each listing
 * its pieces and its distinct names in computing order. ExpandInto computes each distinct name
 * once into m_values and then joins the pieces. Path parts are cut straight from the path; every
 * other name goes through an Expansion, whose Prepare opens and reads the file once before Value
 * is asked for each name. ExpandMetaVariables parses a fresh plan on every call.
 */
#include "naming/meta_expansion.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <ctime>
#include <vector>

#include <sys/stat.h>

#include "filelist/list_formatting.h"
#include "jobs/work_pipeline.h"
#include "jobs/work_stop.h"
#include "naming/content_counter.h"
#include "naming/meta_values.h"
#include "naming/picture_size.h"
#include "platform/dos_attributes.h"
#include "platform/file_reading.h"
#include "platform/file_times.h"
#include "platform/font_face_name.h"
#include "platform/hash_calculator.h"
#include "platform/owned_fd.h"
#include "platform/retry_on_eintr.h"
#include "platform/temporary_names.h"
#include "utilities/attribute_names.h"
#include "utilities/local_time.h"
#include "utilities/number_text.h"
#include "utilities/path_routines.h"
#include "utilities/time_format.h"

namespace varnel {

namespace {

// Chunk size of the one-lane read, 64 KiB; the two-lane read uses its own larger kLaneChunk.
constexpr std::size_t kReadChunk = 64 * 1024;

// Every catalogue entry, longest name first, built once on first use. SplitMetaTemplate takes the
// first match in this order, so where one name begins another, say "AB" and "A", the text "#ABC"
// takes "AB". The stable sort keeps catalogue order among names of equal length.
const std::vector<const MetaVariable*>& NamesLongestFirst() {
    static const std::vector<const MetaVariable*> names = [] {
        std::vector<const MetaVariable*> sorted;
        for (const MetaVariable& entry : MetaCatalogue()) sorted.push_back(&entry);
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const MetaVariable* a, const MetaVariable* b) { return a->name.size() > b->name.size(); });
        return sorted;
    }();
    return names;
}

// The digest a content id asks for, or none for every other id; Prepare uses it to choose the
// algorithms to begin.
std::optional<HashAlgorithm> ContentAlgorithm(MetaId id) {
    switch (id) {
        case MetaId::ContentMd5: return HashAlgorithm::Md5;
        case MetaId::ContentMd4: return HashAlgorithm::Md4;
        case MetaId::ContentCrc32: return HashAlgorithm::Crc32;
        case MetaId::ContentMd2: return HashAlgorithm::Md2;
        case MetaId::ContentSha1: return HashAlgorithm::Sha1;
        default: return std::nullopt;
    }
}

// Relies on the catalogue numbering the count ids contiguously from CharacterCount to TextCount.
bool IsCount(MetaId id) { return id >= MetaId::CharacterCount && id <= MetaId::TextCount; }

// The ids Prepare opens the file for: content digests and counts read it, Size takes st_size from
// its stat, and the picture sizes probe its descriptor.
bool NeedsOpenFile(MetaId id) {
    return ContentAlgorithm(id) || IsCount(id) || id == MetaId::Size || id == MetaId::PictureHeight ||
           id == MetaId::PictureWidth;
}

// The values read from the file name alone, never from the folder above it.
bool OnlyNameOfPath(MetaId id) {
    switch (id) {
        case MetaId::FileName:
        case MetaId::MainName:
        case MetaId::Extension:
        case MetaId::NameMd5:
        case MetaId::NameMd4:
        case MetaId::NameCrc32:
        case MetaId::NameMd2:
        case MetaId::NameSha1:
        case MetaId::Description: return true;
        // Any other id counts as name-only when its catalogue entry needs no file, except
        // FontName, which reads the font file at the full path.
        default: return !MetaEntry(id).NeedsFile() && id != MetaId::FontName;
    }
}

// The values cut from the path alone, with the settings of their levels.
bool IsPathPart(MetaId id) {
    switch (id) {
        case MetaId::FullPath:
        case MetaId::DirectoryPath:
        case MetaId::DirectoryName:
        case MetaId::FileName:
        case MetaId::MainName:
        case MetaId::Extension: return true;
        default: return false;
    }
}

// A part of the path (IsPathPart) into `slot`, its buffer reused.
void WritePathPart(MetaId id, const MetaSettings& s, std::string_view path, std::string& slot) {
    // Writes into the caller's buffer, so its capacity carries over from one file to the next; the
    // default branch serves Extension, the only IsPathPart id left.
    switch (id) {
        case MetaId::FullPath: slot.assign(path); return;
        case MetaId::DirectoryPath:
            DirectoryPathAtLevelInto(slot, path, s.directoryPath.level, s.directoryPath.separator);
            return;
        case MetaId::DirectoryName:
            DirectoryNameAtLevelInto(slot, path, s.directoryName.level, s.directoryName.separator);
            return;
        case MetaId::FileName: slot.assign(FileNameViewOfPath(path)); return;
        case MetaId::MainName: slot.assign(MainNameViewOfPath(path)); return;
        default: slot.assign(ExtensionViewOfPath(path)); return;
    }
}

// Plain decimal text of a number, used for sizes, counts, attribute words and picture sizes.
std::string Decimal(std::int64_t value) { return NumberToText(value); }

// One expansion: the values of the names a template holds, each computed once.
class Expansion {
public:
    // Holds the environment, its settings and the request by reference, so the Expansion must not
    // outlive them; with no os given, the real system's PosixApi is used.
    Expansion(const MetaEnvironment& environment, const MetaExpansionRequest& request)
        : m_env(environment),
          m_settings(environment.settings),
          m_request(request),
          m_os(environment.os != nullptr ? *environment.os : SystemPosix()) {}
    Expansion(const Expansion&) = delete;
    Expansion& operator=(const Expansion&) = delete;

    // Opens the file and reads its content once, for every name that needs it.
    std::expected<void, Error> Prepare(const std::vector<MetaId>& present) {
        std::vector<HashAlgorithm> algorithms;
        bool counts = false;
        bool open = false;
        for (MetaId id : present) {
            if (auto algorithm = ContentAlgorithm(id)) algorithms.push_back(*algorithm);
            counts = counts || IsCount(id);
            open = open || NeedsOpenFile(id);
        }
        if (!open) return {};
        // OpenFile also fills m_stat, which Size reads later.
        if (auto opened = OpenFile(); !opened) return opened;
        if (algorithms.empty() && !counts) return {};
        m_hash.emplace().Begin(algorithms);
        if (counts) m_counter.emplace(m_settings.charCount.character, m_settings.charCount.caseFlag);
        const std::size_t begun = m_hash->BegunCount();
        const bool twoLanes = m_stat.st_size >= kTwoLaneMinimum && (begun > 1 || (begun == 1 && counts));
        if (auto read = twoLanes ? ReadInTwoLanes() : ReadInOneLane(); !read) return read;
        // Reached only after a complete read; a read error or a stop returns before Finish.
        m_hash->Finish();
        if (m_counter) m_counter->Finish();
        return {};
    }

private:
    // A file this large, read for more than one digest (or a digest and the counts),
    // has its costliest digest made on a helper while this thread reads on and makes
    // the rest: the read takes about as long as that one digest instead of all of
    // them one after the other. Below it, handing chunks over costs more than it saves.
    static constexpr off_t kTwoLaneMinimum = off_t{2} << 20;
    // 512 KiB per handed-over chunk, eight times kReadChunk, so there are fewer hand-overs per
    // file.
    static constexpr std::size_t kLaneChunk = std::size_t{512} << 10;

    // pread at an explicit offset leaves the descriptor's own position untouched, which matters
    // when it is the caller's. A short count is taken as it is; zero means end of file, and the
    // caller advances the offset by what was read.
    std::expected<void, Error> ReadChunk(std::vector<char>& buffer, off_t offset, std::string_view& chunk) {
        const ssize_t got = RetryOnEintr([&] { return m_os.Pread(m_fd, buffer.data(), buffer.size(), offset); });
        if (got < 0) return std::unexpected(MakeSystemError(errno, m_request.path, "读取失败"));
        chunk = std::string_view(buffer.data(), static_cast<std::size_t>(got));
        return {};
    }

    // Feeds the cheaper digests and, when counts were asked for, the counter, on the calling
    // thread.
    void FeedRest(std::string_view chunk) {
        m_hash->UpdateLane(HashLane::Rest, chunk);
        if (m_counter) m_counter->Feed(chunk);
    }

    // Feeds both lanes of each chunk in turn on this thread; the stop check follows every chunk,
    // so a stop takes effect within one 64 KiB read.
    std::expected<void, Error> ReadInOneLane() {
        std::vector<char> buffer(kReadChunk);
        for (off_t offset = 0;;) {
            std::string_view chunk;
            if (auto read = ReadChunk(buffer, offset, chunk); !read) return read;
            if (chunk.empty()) return {};
            m_hash->UpdateLane(HashLane::Costliest, chunk);
            FeedRest(chunk);
            offset += static_cast<off_t>(chunk.size());
            if (!WorkGoesOn()) return std::unexpected(StoppedError(m_request.path));
        }
    }

    // Two buffers in turn: while the helper digests one, this thread reads into the
    // other, once the helper is done with what it held.
    std::expected<void, Error> ReadInTwoLanes() {
        // The chunk views point into these buffers, so the helper digests the buffer itself and
        // not a copy.
        std::array<std::vector<char>, 2> buffers{std::vector<char>(kLaneChunk), std::vector<char>(kLaneChunk)};
        HashCalculator& hash = *m_hash;
        // One job at a time, in order; declared after the buffers, so its jobs end
        // before they go. Handing a chunk over first waits for the one before it.
        WorkPipeline<bool> costliest(1, 1, [](bool) {});
        // Alternates between 0 and 1 on each pass, so a buffer is refilled two reads after it was
        // handed over.
        std::size_t turn = 0;
        for (off_t offset = 0;; turn ^= 1) {
            std::string_view chunk;
            if (auto read = ReadChunk(buffers[turn], offset, chunk); !read) return read;
            // End of file leaves the loop with every chunk handed over; TakeAll below is reached
            // only on this path, before Prepare calls Finish.
            if (chunk.empty()) break;
            costliest.Hand([&hash, chunk] {
                hash.UpdateLane(HashLane::Costliest, chunk);
                return true;
            });
            FeedRest(chunk);
            offset += static_cast<off_t>(chunk.size());
            // A stop returns with the digests unfinished; Prepare then skips Finish, and the error
            // fails the whole expansion.
            if (!WorkGoesOn()) return std::unexpected(StoppedError(m_request.path));
        }
        costliest.TakeAll();
        return {};
    }

    std::expected<void, Error> OpenFile() {
        // A caller's descriptor is used but not taken over: m_ownFile is left as it was on this
        // path.
        m_fd = m_request.fileDescriptor;
        if (m_fd < 0) {
            // A named pipe, socket, device or folder is refused with what it is,
            // before anything could wait on it or a device be opened.
            auto opened = OpenUserFileForReading(m_request.path, m_os, &m_stat);
            if (!opened) return std::unexpected(std::move(opened.error()));
            m_ownFile = std::move(*opened);
            m_fd = m_ownFile.Get();
            return {};
        }
        // For a caller's descriptor, the type check is done here from fstat, so a folder or a pipe
        // fails before any read.
        if (m_os.Fstat(m_fd, &m_stat) != 0) {
            return std::unexpected(MakeSystemError(errno, m_request.path, "无法读取文件信息"));
        }
        if (!S_ISREG(m_stat.st_mode)) return std::unexpected(NotARegularFileError(m_stat.st_mode, m_request.path));
        return {};
    }

public:
    // Gives one name's value from what Prepare gathered. Path parts and name digests are
    // recomputed from the path on each call, and the name digests hash only the file name, not the
    // folders. The picture size and the times are fetched at their first request and kept for the
    // rest of this Expansion.
    std::expected<std::string, Error> Value(MetaId id) {
        const MetaSettings& s = m_settings;
        const std::string& path = m_request.path;
        switch (id) {
            case MetaId::FullPath: return path;
            case MetaId::DirectoryPath:
                return GetDirectoryPathAtLevel(path, s.directoryPath.level, s.directoryPath.separator);
            case MetaId::DirectoryName:
                return GetDirectoryNameAtLevel(path, s.directoryName.level, s.directoryName.separator);
            case MetaId::FileName: return GetFileNameOfPath(path);
            case MetaId::MainName: return GetMainNameOfPath(path);
            case MetaId::Extension: return GetExtensionOfPath(path);
            case MetaId::NameMd5:
                return HashCalculator::ComputeMd5(GetFileNameOfPath(path), s.nameMd5.sixteenChars, s.nameMd5.lowerCase);
            case MetaId::NameMd4:
                return HashCalculator::ComputeMd4(GetFileNameOfPath(path), s.nameMd4.sixteenChars, s.nameMd4.lowerCase);
            case MetaId::NameCrc32: return HashCalculator::ComputeCrc32(GetFileNameOfPath(path), s.nameCrc32Lower);
            case MetaId::NameMd2:
                return HashCalculator::ComputeMd2(GetFileNameOfPath(path), s.nameMd2.sixteenChars, s.nameMd2.lowerCase);
            case MetaId::NameSha1: return HashCalculator::ComputeSha1(GetFileNameOfPath(path), s.nameSha1Lower);
            case MetaId::ContentMd5: return ContentDigest(HashAlgorithm::Md5, s.contentMd5);
            case MetaId::ContentMd4: return ContentDigest(HashAlgorithm::Md4, s.contentMd4);
            // CRC32 and SHA-1 take only a lower-case setting, so their short form is passed as
            // off.
            case MetaId::ContentCrc32: return ContentDigest(HashAlgorithm::Crc32, {false, s.contentCrc32Lower});
            case MetaId::ContentMd2: return ContentDigest(HashAlgorithm::Md2, s.contentMd2);
            case MetaId::ContentSha1: return ContentDigest(HashAlgorithm::Sha1, {false, s.contentSha1Lower});
            case MetaId::Size: {
                const auto length = static_cast<std::int64_t>(m_stat.st_size);
                // A length of 2048 gives "2048", or FormatByteSize's text when sizeAsText is set.
                return s.sizeAsText ? FormatByteSize(static_cast<double>(length)) : Decimal(length);
            }
            // Dereferences m_counter, which Prepare makes whenever a count id is present.
            case MetaId::CharacterCount: return Decimal(m_counter->Characters());
            case MetaId::LineCount: return Decimal(m_counter->Lines());
            case MetaId::BlankCount: return Decimal(m_counter->Blanks());
            case MetaId::TextCount: return Decimal(m_counter->SoughtCount());
            case MetaId::Attributes: {
                auto word = GetAttributesOfFile(path, m_os);
                if (!word) return std::unexpected(word.error());
                return s.attributes.asText ? FormatAttributeNames(*word, s.attributes.separator) : Decimal(*word);
            }
            case MetaId::Description: return GetFileTypeDescription(GetExtensionOfPath(path));
            case MetaId::CreationTime:
            case MetaId::ModificationTime:
            case MetaId::AccessTime: return FileTime(id);
            case MetaId::PictureHeight:
            case MetaId::PictureWidth: {
                // The outer optional records that the probe ran, and the inner one whether a size
                // was found. A file with no size gives "" rather than an error, while a failed
                // probe keeps its code and message with the path attached.
                if (!m_picture) {
                    auto probe = ProbePictureSize(m_fd, m_os);
                    if (!probe) {
                        return std::unexpected(Error{probe.error().code, probe.error().message, path});
                    }
                    m_picture = *probe;
                }
                if (!*m_picture) return std::string();
                return Decimal(id == MetaId::PictureHeight ? (*m_picture)->height : (*m_picture)->width);
            }
            case MetaId::RandomDigits: return RandomDigits(Engine(), s.randomDigits.length, s.randomDigits.variant);
            case MetaId::RandomChineseDigits:
                return RandomChineseDigits(Engine(), s.randomChineseDigits.length, s.randomChineseDigits.variant);
            case MetaId::RandomLowerLetters:
                return RandomLowerLetters(Engine(), s.randomLowerLetters.length, s.randomLowerLetters.variant);
            case MetaId::RandomUpperLetters:
                return RandomUpperLetters(Engine(), s.randomUpperLetters.length, s.randomUpperLetters.variant);
            case MetaId::RandomLetters: return RandomLetters(Engine(), s.randomLetters.length, s.randomLetters.variant);
            case MetaId::RandomDigitsLetters:
                return RandomDigitsAndLetters(
                    Engine(), {.length = s.randomDigitsLetters.length, .fullWidth = s.randomDigitsLetters.variant});
            case MetaId::RandomDigitsLettersChoice:
                return RandomDigitsAndLetters(Engine(), s.randomDigitsLettersChoice);
            case MetaId::RandomHanzi: return RandomHanzi(Engine(), s.randomHanzi);
            case MetaId::SystemTime: return FormatDateTimeByRule(Now(), s.systemTime);
            // An injected reader takes precedence over reading the font file's own face name.
            case MetaId::FontName: return m_env.fontFaceName ? m_env.fontFaceName(path) : GetFontFaceName(path, m_os);
            case MetaId::Sequence: return FormatSequenceValue(m_request.row, s.sequence);
        }
        return std::string();
    }

private:
    // Empty when no content was read (m_hash is made only for a digest or a count) or when the
    // algorithm has no result; neither case is an error here.
    std::string ContentDigest(HashAlgorithm algorithm, DigestOptions options) const {
        if (!m_hash) return std::string();
        return m_hash->ResultText(algorithm, options.sixteenChars, options.lowerCase).value_or("");
    }

    // The three times are read together, through statx, for files and folders alike.
    std::expected<std::string, Error> FileTime(MetaId id) {
        // Any failure to open the file or to read its times is reported as EIO with the request
        // path, not as the underlying error.
        if (!m_times) {
            const auto handle = OpenFileForTimes(m_request.path, m_os);
            auto read = handle ? ReadFileTimes(handle->Get(), m_os) : std::unexpected(handle.error());
            if (!read) return std::unexpected(Error{EIO, "无法读取文件的时间", m_request.path});
            m_times = *read;
        }
        const MetaSettings& s = m_settings;
        switch (id) {
            case MetaId::CreationTime:
                // A file system that records no birth time leaves created empty, which fails the
                // expansion with ENODATA.
                if (!m_times->created) {
                    return std::unexpected(Error{ENODATA, "文件系统没有记录文件的创建时间", m_request.path});
                }
                return FormatDateTimeByRule(*m_times->created, s.creationTime);
            case MetaId::ModificationTime: return FormatDateTimeByRule(m_times->modified, s.modificationTime);
            default: return FormatDateTimeByRule(m_times->accessed, s.accessTime);
        }
    }

    // Resolved on each call, so an injected engine is shared by every random name of the expansion
    // and drawn from in computing order.
    MetaRandomEngine& Engine() const { return m_env.random != nullptr ? *m_env.random : ThreadRandomEngine(); }

    double Now() const {
        if (m_env.now) return m_env.now();
        // Without an injected clock, the system time in seconds is converted to a local OLE date,
        // or 0 if that conversion fails.
        return UnixTimeToLocalOleDate(static_cast<std::int64_t>(std::time(nullptr))).value_or(0);
    }

    const MetaEnvironment& m_env;
    const MetaSettings& m_settings;
    const MetaExpansionRequest& m_request;
    PosixApi& m_os;

    int m_fd = -1;      // the request's descriptor, or m_ownFile's
    OwnedFd m_ownFile;  // opened here when the request brought none
    // Filled by OpenFile and read by Size; all zero until then.
    struct stat m_stat {};
    std::optional<HashCalculator> m_hash;  // made only for a content digest or count
    std::optional<ContentCounter> m_counter;
    std::optional<std::optional<PictureSize>> m_picture;
    std::optional<LocalFileTimes> m_times;  // read once, at the first time asked for
};

}  // namespace

// Each "#" followed by no allowed name stays in the current literal, and the search resumes one
// byte after it. With a name "A", the text "x##Ay" gives "x#", "#A", "y". Tokens are views into
// text, so text must outlive them. With withFileNames false, a name that needs a file is passed
// over, so a shorter name it begins with may match instead.
std::vector<MetaToken> SplitMetaTemplate(std::string_view text, bool withFileNames) {
    std::vector<MetaToken> tokens;
    std::size_t literalStart = 0;
    for (std::size_t pos = text.find('#'); pos != std::string_view::npos; pos = text.find('#', pos)) {
        const std::string_view after = text.substr(pos + 1);
        const auto& names = NamesLongestFirst();
        const auto found = std::find_if(names.begin(), names.end(), [&](const MetaVariable* entry) {
            return (withFileNames || !entry->NeedsFile()) && after.starts_with(entry->name);
        });
        if (found == names.end()) {
            ++pos;
            continue;
        }
        if (pos > literalStart) tokens.push_back({text.substr(literalStart, pos - literalStart), {}});
        const std::size_t length = 1 + (*found)->name.size();
        tokens.push_back({text.substr(pos, length), (*found)->id});
        pos += length;
        literalStart = pos;
    }
    if (literalStart < text.size()) tokens.push_back({text.substr(literalStart), {}});
    return tokens;
}

// Splits m_text, not the argument, so each token's data pointer lies inside m_text and its offset
// stays valid as long as the template lives. pieces keeps every occurrence while present keeps
// each id once: "#A-#A" has three pieces and one value to compute.
MetaTemplate::MetaTemplate(std::string_view text) : m_text(text) {
    for (const bool isFile : {true, false}) {
        Plan& plan = isFile ? m_forFile : m_forNoFile;
        for (const MetaToken& token : SplitMetaTemplate(m_text, isFile)) {
            const auto offset = static_cast<std::size_t>(token.text.data() - m_text.data());
            plan.pieces.push_back({offset, token.text.size(), token.id});
            if (!token.id || std::find(plan.present.begin(), plan.present.end(), *token.id) != plan.present.end()) {
                continue;
            }
            plan.present.push_back(*token.id);
            // Any name that reads more than the file name turns needsFolder on.
            plan.needsFolder = plan.needsFolder || !OnlyNameOfPath(*token.id);
        }
        // all_of over an empty list is true, so a plan with no names also counts as path-only;
        // ExpandInto returns the plain text before it reaches that branch.
        plan.pathParts = std::all_of(plan.present.begin(), plan.present.end(), IsPathPart);
        // Computed in the catalogue's order, as each value may draw on the ones before.
        std::sort(plan.present.begin(), plan.present.end(),
                  [](MetaId a, MetaId b) { return MetaEntry(a).expansionOrder < MetaEntry(b).expansionOrder; });
    }
}

// A relaxed load: the switch is read as a lone flag, with no ordering against other data.
bool MetaTemplate::Enabled(const MetaEnvironment& environment, const MetaExpansionRequest& request) {
    return request.force || environment.symbolsEnabled == nullptr ||
           environment.symbolsEnabled->load(std::memory_order_relaxed);
}

std::expected<void, Error> MetaTemplate::ExpandInto(const MetaEnvironment& environment,
                                                    const MetaExpansionRequest& request, std::string& out) {
    // request.text is never read here; the plan and m_text come from the constructor.
    const Plan& plan = request.isFile ? m_forFile : m_forNoFile;
    // With no names, or with the switch off and no force, the template text is copied unchanged.
    if (plan.present.empty() || !Enabled(environment, request)) {
        out.assign(m_text);
        return {};
    }
    if (plan.pathParts) {
        // Parts of the path: cut from it into the kept buffers.
        for (const MetaId id : plan.present) {
            std::string& slot = m_values[static_cast<std::size_t>(id)];
            WritePathPart(id, environment.settings, request.path, slot);
            // formValue runs once for each distinct name, before the pieces are joined, so every
            // occurrence of a name gets the same formed value.
            if (request.formValue) request.formValue(slot);
        }
    } else {
        // A fresh Expansion for each call, so the file is opened and read for this request alone.
        Expansion expansion(environment, request);
        // On a failure out keeps what it held, since it is cleared only after every value is
        // computed.
        if (auto prepared = expansion.Prepare(plan.present); !prepared) return std::unexpected(prepared.error());
        for (const MetaId id : plan.present) {
            auto value = expansion.Value(id);
            if (!value) return std::unexpected(value.error());
            std::string& slot = m_values[static_cast<std::size_t>(id)];
            slot = std::move(*value);
            if (request.formValue) request.formValue(slot);
        }
    }
    out.clear();
    // Every id in pieces is also in present, so each slot read here was just written for this
    // request.
    for (const Piece& piece : plan.pieces) {
        out.append(piece.id ? std::string_view(m_values[static_cast<std::size_t>(*piece.id)])
                            : std::string_view(m_text).substr(piece.offset, piece.length));
    }
    return {};
}

std::expected<std::string, Error> MetaTemplate::Expand(const MetaEnvironment& environment,
                                                       const MetaExpansionRequest& request) {
    std::string out;
    if (auto expanded = ExpandInto(environment, request, out); !expanded) return std::unexpected(expanded.error());
    return out;
}

std::expected<std::string, Error> ExpandMetaVariables(const MetaEnvironment& environment,
                                                      const MetaExpansionRequest& request) {
    // Most texts hold no "#", and a text is taken as it is while the switch is off:
    // neither needs a plan.
    if (request.text.find('#') == std::string_view::npos || !MetaTemplate::Enabled(environment, request)) {
        return std::string(request.text);
    }
    MetaTemplate plan(request.text);
    return plan.Expand(environment, request);
}

}  // namespace varnel
