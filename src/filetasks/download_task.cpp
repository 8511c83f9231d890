#include "filetasks/download_task.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include "fileops/copy_move.h"
#include "jobs/user_notifier.h"
#include "platform/descriptor_writes.h"
#include "platform/owned_fd.h"
#include "platform/temporary_files.h"
#include "runs/ordered_finisher.h"
#include "runs/rename_step.h"
#include "runs/transfer_undo.h"
#include "utilities/codec.h"
#include "utilities/path_routines.h"
#include "utilities/utf8_text.h"

namespace varnel {

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string DecodePercentEscapes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = HexValue(text[i + 1]);
            const int low = HexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

bool IsBlank(std::string_view line) { return line.find_first_not_of(" \t\r") == std::string_view::npos; }

// The addresses of the fixed list; "\r\n" and "\n" both end a line, and a blank
// line is none.
std::vector<std::string_view> FixedLines(std::string_view text) {
    std::vector<std::string_view> lines;
    if (text.empty()) return lines;
    for (;;) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        if (!IsBlank(line)) lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

}  // namespace

std::string DownloadProblem(const DownloadParams& params) {
    if (params.folder.empty()) return "请指定保存文件夹";
    if (params.folder.front() != '/') return "保存文件夹必须是完整路径：" + params.folder;
    return {};
}

std::string DownloadCountQuestion(std::int64_t count) {
    return "将生成 " + std::to_string(count) + " 个地址，超过了 " + std::to_string(kDownloadAddressCap) +
           " 。确定要下载这么多地址吗？";
}

std::string DownloadCountRefusal(std::int64_t cap) {
    return "递进地址的数目超过了 " + std::to_string(cap) + " ，未下载任何地址。";
}

bool DownloadNeedsConsent(const DownloadParams& params, bool autoPreview) {
    return !autoPreview && params.counterMode && AddressSeries(params).Count() > params.addressCap;
}

std::string CounterText(std::int64_t value, const DownloadParams& params) {
    if (params.useLetters) return NumberToLetters(value);
    std::string number = std::to_string(value);
    if (!params.zeroPad) return number;
    const std::size_t width = std::to_string(params.endValue).size();
    if (number.size() < width) number.insert(0, width - number.size(), '0');
    return number;
}

AddressSeries::AddressSeries(const DownloadParams& params) : m_params(params) {
    if (!params.counterMode) m_lines = FixedLines(m_params.fixedAddresses);
}

std::int64_t AddressSeries::Count() const {
    if (!m_params.counterMode) return static_cast<std::int64_t>(m_lines.size());
    return std::max<std::int64_t>(0, std::int64_t{m_params.endValue} - m_params.startValue + 1);
}

std::string AddressSeries::At(std::int64_t index) const {
    if (!m_params.counterMode) {
        return index >= 0 && index < Count() ? std::string(m_lines[static_cast<std::size_t>(index)]) : std::string();
    }
    const std::int64_t value = std::int64_t{m_params.startValue} + index * std::int64_t{m_params.step};
    return ReplaceOccurrences(m_params.urlTemplate, "*", CounterText(value, m_params), 0, true);
}

std::string UrlFileName(std::string_view url) {
    const auto slash = url.rfind('/');
    return std::string(slash == std::string_view::npos ? url : url.substr(slash + 1));
}

std::string DownloadFileName(std::string_view url, std::int64_t number) {
    std::string name = DecodePercentEscapes(UrlFileName(url));
    const bool refused = name.empty() || name == "." || name == ".." ||
                         name.find_first_of(std::string_view("/\\\0", 3)) != std::string::npos;
    if (!refused) {
        // Escapes of another code page than UTF-8 are read as GBK, as web pages are;
        // bytes that are neither stay as they are, never replaced by U+FFFD.
        if (!IsValidUtf8(name)) {
            if (auto decoded = DecodeFromCodec(name, kCodecGbk)) name = std::move(*decoded);
        }
        SanitizeFileName(name);
        if (!name.empty() && !FileNameProblem(name)) return name;
    }
    return kDefaultDownloadName + std::to_string(number);
}

bool WaitMilliseconds(std::int64_t ms, const std::function<bool()>& keepGoing) {
    if (ms < 0) return false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        if (keepGoing && !keepGoing()) return false;
        const auto now = std::chrono::steady_clock::now();
        if (now >= end) return true;
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(end - now, std::chrono::milliseconds(10)));
    }
}

namespace {

// How much of a body is held in memory for a helper to write and sync while the
// next address is fetched; a larger body goes to its temporary file as it comes.
constexpr std::size_t kHeldBody = std::size_t{1} << 20;

// A download whose body is whole, held in memory or in its temporary file, not
// yet synced or named.
struct FetchedFile {
    std::string temporary;  // "" while the body is only held
    OwnedFd fd;
    std::string held;
};

// Makes the temporary file beside the name and writes what is held to it.
std::expected<void, std::string> SpillHeld(FetchedFile& fetched, const std::string& folder, const std::string& name,
                                           PosixApi& os) {
    const auto made = MakeAtTemporaryPath(folder + name, [&](const std::string& candidate) {
        fetched.fd = OwnedFd(os.Open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666), os);
        return fetched.fd.IsOpen() ? 0 : -1;
    });
    if (!made) return std::unexpected(FailureReason(MakeSystemError(made.error().code, folder)));
    fetched.temporary = *made;
    auto written = WriteToDescriptor(fetched.fd.Get(), fetched.held, fetched.temporary, os);
    fetched.held = std::string();
    if (!written) return std::unexpected(FailureReason(written.error()));
    return {};
}

void Discard(FetchedFile& fetched, PosixApi& os) {
    fetched.fd = OwnedFd();
    if (!fetched.temporary.empty()) (void)DiscardTemporary(fetched.temporary, os);
}

std::expected<FetchedFile, DownloadFailure> FetchBody(HttpClient& client, const std::string& url,
                                                      const std::string& folder, const std::string& name,
                                                      const std::function<bool()>& keepGoing, PosixApi& os) {
    FetchedFile fetched;
    HttpOptions options;
    options.keepGoing = keepGoing;
    const HttpResult result = client.SendRequest(url, options, [&](std::string_view piece, std::string& error) {
        if (!fetched.fd.IsOpen()) {
            if (fetched.held.size() + piece.size() <= kHeldBody) {
                fetched.held.append(piece);
                return true;
            }
            if (auto spilled = SpillHeld(fetched, folder, name, os); !spilled) {
                error = spilled.error();
                return false;
            }
        }
        auto written = WriteToDescriptor(fetched.fd.Get(), piece, fetched.temporary, os);
        if (!written) error = FailureReason(written.error());
        return written.has_value();
    });
    if (!result.Succeeded()) {
        Discard(fetched, os);
        return std::unexpected(DownloadFailure{result.FailureText(), result.cancelled});
    }
    return fetched;
}

// Written (when held) and synced before it takes its name: after a crash a file
// under the address's name holds the whole download, never an empty or partial
// one. Safe on a helper thread: it touches only its own temporary file, which a
// failure removes.
std::expected<std::string, std::string> SealFetched(FetchedFile fetched, const std::string& folder,
                                                    const std::string& name, PosixApi& os) {
    std::string reason;
    if (!fetched.fd.IsOpen()) {
        if (auto spilled = SpillHeld(fetched, folder, name, os); !spilled) reason = spilled.error();
    }
    if (reason.empty() && os.Fsync(fetched.fd.Get()) != 0) {
        reason = FailureReason(MakeSystemError(errno, fetched.temporary));
    }
    if (reason.empty()) {
        if (auto closed = fetched.fd.Close(fetched.temporary); !closed) reason = FailureReason(closed.error());
    }
    if (reason.empty()) return std::move(fetched.temporary);
    Discard(fetched, os);
    return std::unexpected(std::move(reason));
}

// Gives a sealed temporary its name (" (n)" when taken), or removes it.
std::expected<std::string, std::string> PlaceSealed(const std::string& temporary, const std::string& folder,
                                                    const std::string& name, PosixApi& os) {
    auto placed = PlaceFileUnderFreeName(temporary, folder, name, os);
    if (placed) return *placed;
    (void)DiscardTemporary(temporary, os);
    return std::unexpected(FailureReason(placed.error()));
}

}  // namespace

std::expected<std::string, DownloadFailure> DownloadUrlToFolder(HttpClient& client, const std::string& url,
                                                                const std::string& folder, const std::string& name,
                                                                const std::function<bool()>& keepGoing, PosixApi& os) {
    auto fetched = FetchBody(client, url, folder, name, keepGoing, os);
    if (!fetched) return std::unexpected(std::move(fetched.error()));
    auto sealed = SealFetched(std::move(*fetched), folder, name, os);
    if (!sealed) return std::unexpected(DownloadFailure{std::move(sealed.error())});
    auto placed = PlaceSealed(*sealed, folder, name, os);
    if (!placed) return std::unexpected(DownloadFailure{std::move(placed.error())});
    return *placed;
}

void RunDownloadTask(RunContext& run, RunRows&, const DownloadParams& params, DownloadListing* listing, PosixApi& os) {
    const bool execute = run.IsExecute();
    if (listing != nullptr) {
        listing->addresses = !execute;
        listing->items.clear();
        listing->names.clear();
        listing->folder = execute ? std::string() : params.folder;
    }
    const AddressSeries series(params);
    std::int64_t count = series.Count();
    if (count == 0) return;
    if (run.Mode() == RunMode::AutoPreview) {
        // An automatic preview lists only its first rows, however long the series.
        count = std::min<std::int64_t>(count, std::max(run.Settings().autoPreviewLimit, 1));
    } else if (params.counterMode && count > params.addressCap) {
        ShowTrayNotice(DownloadCountRefusal(params.addressCap));
        return;
    }
    const std::string folder = WithTrailingSlash(params.folder);
    UndoRecord& record = run.Record();
    // A save folder that cannot be made, or this user cannot write into, fails every
    // address with its reason, and nothing is asked of the server for a body that
    // could not be kept.
    std::string unwritable;
    if (execute) {
        record.Entries<TransferEntry>().copyFlag = true;
        if (const std::string problem = DownloadProblem(params); !problem.empty()) {
            run.LogFailure(params.folder, problem);
            return;
        }
        std::vector<std::string> created;
        const auto chain = MakeFolderChain(folder, created, os);
        AppendCreatedPaths(record.Entries<TransferEntry>().createdFolders, created, os);
        if (!chain) {
            unwritable = FailureReason(chain.error());
        } else if (os.Access(folder.c_str(), W_OK | X_OK) != 0) {
            unwritable = FailureReason(MakeSystemError(errno, folder));
        }
    }
    const std::function<bool()> keepGoing = [&run] { return run.PollTaskContinue(); };
    // One client for the run: its connections are reused and the cookies one answer
    // sets go with the next request.
    std::unique_ptr<HttpClient> client;
    if (execute) client = std::make_unique<HttpClient>();

    // The fetches go one after the other on the one client, so the server sees the
    // requests in order. Each fetched body is written (when held) and synced on a
    // helper while the next one is fetched; back on this thread, in address order,
    // each file takes its name (" (n)" names then come out as if each file were done
    // in turn), and its undo entry, listing or failure follow. Naming here puts the
    // save folder into the run's batch of folders to sync: it is synced once for
    // many files, not once a file. A pause or stop first names what is fetched.
    // With a wait between files each file is finished, and durable, before the
    // wait starts.
    const bool waitEach = params.delay && params.delayMs > 0;
    bool saved = false;
    OrderedFinisher finisher;
    const auto finish = [&](std::string url, std::string name) {
        return [&, url = std::move(url), name = std::move(name)](std::expected<std::string, std::string> sealed) {
            saved = false;
            if (!sealed) {
                run.LogFailure(url, sealed.error());
                return;
            }
            auto placed = PlaceSealed(*sealed, folder, name, os);
            if (!placed) {
                run.LogFailure(url, placed.error());
                return;
            }
            saved = true;
            TransferEntry entry;
            entry.newPath = std::move(*placed);
            if (auto identity = ReadPathIdentity(entry.newPath, os)) {
                entry.newIdentity = *identity;
                // Where the file system hands out other numbers once it forgets a
                // file, what was saved is known again by its bytes.
                if (identity->known && !identity->inodeNumbersLast) {
                    if (auto digest = FileContentDigest(entry.newPath, os)) {
                        entry.written = WrittenContent{identity->size, std::move(*digest)};
                    }
                }
            }
            if (listing != nullptr) listing->items.push_back(entry.newPath);
            record.Entries<TransferEntry>().push_back(std::move(entry));
        };
    };
    if (execute) run.SetHeldWork([&finisher] { finisher.Drain(); });

    for (std::int64_t index = 0; index < count; ++index) {
        run.SetCurrentRow(index + 1);
        const std::string url = series.At(index);
        if (!execute) {
            if (listing != nullptr) {
                listing->names.push_back(DownloadFileName(url, index + 1));
                listing->items.push_back(url);
            }
        } else if (!unwritable.empty()) {
            run.LogFailure(url, unwritable);
        } else {
            const std::string name = DownloadFileName(url, index + 1);
            auto fetched = FetchBody(*client, url, folder, name, keepGoing, os);
            if (!fetched && fetched.error().cancelled) break;
            if (!fetched) {
                finisher.Hand(
                    [reason = std::move(fetched.error().reason)]() -> std::expected<std::string, std::string> {
                        return std::unexpected(reason);
                    },
                    finish(url, name));
            } else {
                finisher.Hand([fetched = std::move(*fetched), &folder, name,
                               &os]() mutable { return SealFetched(std::move(fetched), folder, name, os); },
                              finish(url, name));
            }
            if (waitEach) {
                finisher.Drain();
                run.SyncNotedFolders();
                if (saved && !WaitMilliseconds(params.delayMs, keepGoing)) break;
            }
        }
        if (run.ShouldStopRun()) break;
    }
    // A file fetched whole before a cancel or stop is still synced and kept.
    finisher.Drain();
    if (execute) run.SetHeldWork({});
}

}  // namespace varnel
