#include "filetasks/download_task.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "filetasks/file_task_numbers.h"
#include "platform/folder_sync.h"
#include "runs/run_dispatcher.h"
#include "support/child_probe.h"
#include "support/dispatched_run.h"
#include "support/faulty_posix.h"
#include "support/http_test_server.h"
#include "support/notice_recorder.h"
#include "support/temp_dir.h"
#include "support/tree_state.h"
#include "support/undo_kinds.h"
#include "undo/undo_replay.h"

namespace varnel {
namespace {

namespace fs = std::filesystem;

std::set<std::string> NamesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

DownloadParams CounterParams(std::string urlTemplate, int start, int end) {
    DownloadParams p;
    p.urlTemplate = std::move(urlTemplate);
    p.startValue = start;
    p.endValue = end;
    return p;
}

std::vector<std::string> Addresses(const DownloadParams& p) {
    const AddressSeries series(p);
    std::vector<std::string> all;
    for (std::int64_t i = 0; i < series.Count(); ++i) all.push_back(series.At(i));
    return all;
}

TEST(DownloadAddresses, CounterAndFixedModes) {
    DownloadParams padded = CounterParams("http://h/*.jpg", 8, 12);
    EXPECT_EQ(Addresses(padded), (std::vector<std::string>{"http://h/08.jpg", "http://h/09.jpg", "http://h/10.jpg",
                                                           "http://h/11.jpg", "http://h/12.jpg"}));
    DownloadParams letters = CounterParams("http://h/*-*", 1, 3);
    letters.useLetters = true;
    EXPECT_EQ(Addresses(letters), (std::vector<std::string>{"http://h/A-A", "http://h/B-B", "http://h/C-C"}));
    DownloadParams zeroLetter = CounterParams("http://h/x*", 0, 1);
    zeroLetter.useLetters = true;
    EXPECT_EQ(Addresses(zeroLetter), (std::vector<std::string>{"http://h/x", "http://h/xA"}));
    DownloadParams stepped = CounterParams("*", 1, 3);
    stepped.step = 5;
    stepped.zeroPad = false;
    EXPECT_EQ(Addresses(stepped), (std::vector<std::string>{"1", "6", "11"}));
    EXPECT_TRUE(Addresses(CounterParams("*", 5, 4)).empty());
    DownloadParams fixed;
    fixed.counterMode = false;
    fixed.fixedAddresses = "http://a/1\r\n\r\n http://a/2";
    EXPECT_EQ(Addresses(fixed), (std::vector<std::string>{"http://a/1", " http://a/2"}));
    // Blank lines, a list ending in a line break, a list of nothing but breaks: no address.
    fixed.fixedAddresses = "\nhttp://a/1\n \t\r\n\r\nhttp://a/2\r\n";
    EXPECT_EQ(Addresses(fixed), (std::vector<std::string>{"http://a/1", "http://a/2"}));
    fixed.fixedAddresses = "\r\n\n";
    EXPECT_TRUE(Addresses(fixed).empty());
}

// A counter series above the cap asks first (never in an automatic preview, which
// lists only its first rows); a run that was not given consent lists and fetches
// nothing and says why.
TEST(DownloadAddresses, ALongCounterSeriesIsBoundedUnlessAgreedTo) {
    testing::NoticeRecorder notices;
    DownloadParams p = CounterParams("http://h/*", 1, 2147483647);
    p.folder = "/nonexistent-download-folder/";
    EXPECT_TRUE(DownloadNeedsConsent(p, false));
    EXPECT_FALSE(DownloadNeedsConsent(p, true));
    EXPECT_FALSE(DownloadNeedsConsent(CounterParams("*", 1, kDownloadAddressCap), false));
    EXPECT_TRUE(DownloadNeedsConsent(CounterParams("*", 0, kDownloadAddressCap), false));
    EXPECT_NE(DownloadCountQuestion(2147483647).find("2147483647"), std::string::npos);

    RunControl control;
    RowStore store;
    RunRows rows(store, {});
    for (const RunMode mode : {RunMode::FullPreview, RunMode::Execute}) {
        RunContext run(mode, kTaskDownload, RunSettings{}, control);
        DownloadListing listing;
        RunDownloadTask(run, rows, p, &listing);
        EXPECT_TRUE(listing.items.empty());
    }
    EXPECT_EQ(notices.Notices(), (std::vector<std::string>{DownloadCountRefusal(kDownloadAddressCap),
                                                           DownloadCountRefusal(kDownloadAddressCap)}));
    EXPECT_FALSE(fs::exists(p.folder));

    RunSettings settings;
    settings.autoPreviewLimit = 2;
    RunContext automatic(RunMode::AutoPreview, kTaskDownload, settings, control);
    DownloadListing listing;
    RunDownloadTask(automatic, rows, p, &listing);
    EXPECT_EQ(listing.items, (std::vector<std::string>{"http://h/0000000001", "http://h/0000000002"}));
    // Each address with the name and folder it will be saved as.
    EXPECT_EQ(listing.names, (std::vector<std::string>{"0000000001", "0000000002"}));
    EXPECT_EQ(listing.folder, p.folder);

    // Agreed to: the cap is the count, and a preview lists them all.
    p = CounterParams("http://h/*", 1, static_cast<int>(kDownloadAddressCap) + 5);
    p.addressCap = kDownloadAddressCap + 5;
    RunContext preview(RunMode::FullPreview, kTaskDownload, RunSettings{}, control);
    RunDownloadTask(preview, rows, p, &listing);
    EXPECT_EQ(listing.items.size(), static_cast<std::size_t>(kDownloadAddressCap + 5));
}

TEST(DownloadNames, UrlNamesAreDecodedAndRefusedWhenUnsafe) {
    struct Case {
        const char* url;
        const char* name;
    };
    const Case cases[] = {
        {"http://h/a/b.jpg", "b.jpg"},
        {"http://h/%E4%B8%8B%E8%BD%BD.txt", "下载.txt"},
        {"http://h/%C4%E3%BA%C3.txt", "你好.txt"},  // GBK escapes
        {"http://h/%FF%FE.txt", "\xFF\xFE.txt"},    // neither UTF-8 nor GBK: the bytes themselves
        {"http://h/q.php?a=1", "q.php？a=1"},
        {"http://h/dir/", "下载文件7"},
        {"http://h/..", "下载文件7"},
        {"http://h/%2E%2E", "下载文件7"},
        {"http://h/a%2Fb", "下载文件7"},
        {"http://h/a%5Cb", "下载文件7"},
        {"http://h/a%00b", "下载文件7"},
        {"http://h/a%0Ab", "下载文件7"},
        {"nothing-to-split", "nothing-to-split"},
    };
    for (const Case& c : cases) EXPECT_EQ(DownloadFileName(c.url, 7), c.name) << c.url;
    EXPECT_EQ(UrlFileName("http://h/a/b"), "b");
    EXPECT_EQ(UrlFileName("abc"), "abc");
}

TEST(DownloadWait, StopEndsTheWaitAtOnce) {
    EXPECT_FALSE(WaitMilliseconds(-1, {}));
    EXPECT_TRUE(WaitMilliseconds(0, {}));
    std::atomic<bool> go{true};
    std::thread stopper([&go] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        go = false;
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(WaitMilliseconds(60000, [&go] { return go.load(); }));
    stopper.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

// The runner against a local server, in a temporary folder.
struct DownloadRun : ::testing::Test {
    void SetUp() override { ASSERT_TRUE(server.Running()); }

    // Asks the run to stop once `reached` holds and a moment more has passed, so
    // that the work the stop should meet has begun; gives the time of the request.
    std::chrono::steady_clock::time_point StopOnce(const std::function<bool()>& reached) {
        const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!reached() && std::chrono::steady_clock::now() < guard) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        control.RequestStop();
        return std::chrono::steady_clock::now();
    }

    DownloadParams Fixed(const std::vector<std::string>& paths) {
        DownloadParams p;
        p.counterMode = false;
        for (std::size_t i = 0; i < paths.size(); ++i) {
            if (i > 0) p.fixedAddresses += "\r\n";
            p.fixedAddresses += paths[i].starts_with("/") ? server.Url(paths[i]) : paths[i];
        }
        p.folder = target + "/";
        return p;
    }
    DownloadListing Execute(const DownloadParams& p, RunControl& control, PosixApi& os = SystemPosix()) {
        control.TryBegin(TaskKind::Execute);
        run = std::make_unique<RunContext>(RunMode::Execute, kTaskDownload, RunSettings{}, control);
        RunRows rows(store, {});
        DownloadListing listing;
        RunDownloadTask(*run, rows, p, &listing, os);
        control.End();
        return listing;
    }

    testing::HttpTestServer& server = testing::SharedHttpTestServer();
    testing::TempDir dir;
    const std::string target = dir / "saved";
    RowStore store;
    RunControl control;
    std::unique_ptr<RunContext> run;
};

TEST_F(DownloadRun, OnlyCompleteTwoHundredAnswersBecomeFiles) {
    const DownloadParams p =
        Fixed({"/files/one.bin", "/status/404", "/status/500", "/redirect/3", "/loop", "/short",
               "http://127.0.0.1:" + std::to_string(testing::ClosedLocalPort()) + "/gone.txt", "/disposition"});
    const DownloadListing listing = Execute(p, control);
    EXPECT_EQ(NamesIn(target), (std::set<std::string>{"one.bin", "3", "disposition"}));
    EXPECT_EQ(Contents(target + "/one.bin").size(), 100u);
    EXPECT_EQ(Contents(target + "/3"), "arrived");
    // The server's own name is not taken: the file stays where its address puts it.
    EXPECT_EQ(Contents(target + "/disposition"), "named by the server");
    EXPECT_FALSE(fs::exists(dir / "escape.txt"));
    EXPECT_FALSE(listing.addresses);
    EXPECT_EQ(listing.items, (std::vector<std::string>{target + "/one.bin", target + "/3", target + "/disposition"}));

    const auto& failed = run->FailedPaths();
    const auto& reasons = run->FailureReasons();
    ASSERT_EQ(failed.size(), 5u);
    EXPECT_EQ(failed[0], server.Url("/status/404"));
    EXPECT_EQ(reasons[0], "服务器返回 HTTP 404");
    EXPECT_EQ(reasons[1], "服务器返回 HTTP 500");
    EXPECT_NE(reasons[2].find("重定向次数过多"), std::string::npos);
    EXPECT_NE(reasons[3].find("内容不完整"), std::string::npos);
    EXPECT_NE(reasons[4].find("无法连接服务器"), std::string::npos);
    EXPECT_EQ(run->Record().Entries<TransferEntry>().size(), 3u);
    EXPECT_TRUE(run->Record().Entries<TransferEntry>().copyFlag);
}

// A compressed answer is saved as the resource, not in its compressed form.
TEST_F(DownloadRun, CompressedBodiesAreSavedDecoded) {
    const DownloadParams p = Fixed({"/gzip/packed.bin", "/files/after.txt"});
    Execute(p, control);
    EXPECT_EQ(NamesIn(target), (std::set<std::string>{"packed.bin", "after.txt"}));
    std::string expected;
    while (expected.size() < 100) expected += "/files/gzip";
    expected.resize(100);
    EXPECT_EQ(Contents(target + "/packed.bin"), expected);
    EXPECT_TRUE(run->FailedPaths().empty());
}

TEST_F(DownloadRun, ExistingNamesAreNeverReplaced) {
    fs::create_directories(target);
    std::ofstream(target + "/a.txt") << "mine";
    std::ofstream(target + "/a (1).txt") << "mine too";
    const DownloadParams p = Fixed({"/files/a.txt", "/files/a.txt", "/files/..", "/files/dir/"});
    Execute(p, control);
    EXPECT_EQ(NamesIn(target),
              (std::set<std::string>{"a.txt", "a (1).txt", "a (2).txt", "a (3).txt", "下载文件3", "下载文件4"}));
    EXPECT_EQ(Contents(target + "/a.txt"), "mine");
    EXPECT_EQ(Contents(target + "/a (1).txt"), "mine too");
    EXPECT_EQ(Contents(target + "/a (2).txt").size(), 100u);
    EXPECT_TRUE(run->FailedPaths().empty());
}

// Ends some syncs after later ones: the file of size 1000 + i, for i a multiple
// of four, is synced only once the file of size 1000 + i + 2 has been (when the
// run has that file), and no file waits for one that waits itself.
class UnevenSyncs : public PosixApi {
public:
    explicit UnevenSyncs(std::function<bool(int)> isFile) : m_isFile(std::move(isFile)) {}
    int Fsync(int fd) override {
        struct stat info {};
        const int i = ::fstat(fd, &info) == 0 ? static_cast<int>(info.st_size) - 1000 : -1;
        if (i >= 0 && i % 4 == 0 && m_isFile(i + 2)) {
            std::unique_lock lock(m_mutex);
            m_changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_synced.contains(i + 2); });
        }
        const int result = PosixApi::Fsync(fd);
        {
            std::lock_guard lock(m_mutex);
            m_synced.insert(i);
        }
        m_changed.notify_all();
        return result;
    }

private:
    std::function<bool(int)> m_isFile;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::set<int> m_synced;
};

// Files are synced while later ones are fetched; what follows a sync still goes
// in address order: names taken in turn (" (n)" by address), failures, listing and
// undo entries, whatever order the syncs end in.
TEST_F(DownloadRun, ManyFilesInFlightAreNamedListedAndRecordedInAddressOrder) {
    fs::create_directories(target);
    std::ofstream(target + "/a.txt") << "mine";
    std::vector<std::string> paths;
    std::vector<std::string> expectedNames;
    std::vector<std::string> expectedFailures;
    std::map<std::string, std::size_t> expectedSizes;
    int taken = 0;
    for (int i = 0; i < 60; ++i) {
        if (i == 30) {
            // Larger than what a helper is handed in memory: written as it comes.
            paths.push_back("/sized/1500000/big.bin");
            expectedNames.push_back(target + "/big.bin");
            expectedSizes[expectedNames.back()] = 1500000;
            continue;
        }
        if (i % 7 == 3) {
            paths.push_back("/status/404");
            expectedFailures.push_back(server.Url("/status/404"));
            continue;
        }
        // Sizes tell which address each file came from.
        const std::size_t size = 1000 + static_cast<std::size_t>(i);
        if (i % 2 == 0) {
            paths.push_back("/sized/" + std::to_string(size) + "/a.txt");
            expectedNames.push_back(target + "/a (" + std::to_string(++taken) + ").txt");
        } else {
            paths.push_back("/sized/" + std::to_string(size) + "/b" + std::to_string(i));
            expectedNames.push_back(target + "/b" + std::to_string(i));
        }
        expectedSizes[expectedNames.back()] = size;
    }
    UnevenSyncs os([](int i) { return i < 60 && i != 30 && i % 7 != 3; });
    const DownloadListing listing = Execute(Fixed(paths), control, os);
    EXPECT_EQ(listing.items, expectedNames);
    EXPECT_EQ(run->FailedPaths(), expectedFailures);
    const UndoRecord& record = run->Record();
    ASSERT_EQ(record.Entries<TransferEntry>().size(), expectedNames.size());
    for (std::size_t i = 0; i < expectedNames.size(); ++i) {
        const TransferEntry& entry = record.Entries<TransferEntry>()[i];
        EXPECT_EQ(entry.newPath, expectedNames[i]);
        struct stat info {};
        ASSERT_EQ(::stat(entry.newPath.c_str(), &info), 0) << entry.newPath;
        EXPECT_TRUE(entry.newIdentity.known);
        EXPECT_EQ(entry.newIdentity.inode, info.st_ino);
        EXPECT_EQ(Contents(entry.newPath).size(), expectedSizes[entry.newPath]) << entry.newPath;
    }
    EXPECT_EQ(NamesIn(target).size(), expectedNames.size() + 1);  // no temporary left
    EXPECT_EQ(Contents(target + "/a.txt"), "mine");
}

// Fails the sync (or the close) of the one file of a given size.
class FailsOneFile : public PosixApi {
public:
    FailsOneFile(bool closeFails, off_t size) : m_closeFails(closeFails), m_size(size) {}
    int Fsync(int fd) override {
        if (!m_closeFails && Matches(fd)) {
            errno = EIO;
            return -1;
        }
        return PosixApi::Fsync(fd);
    }
    int Close(int fd) override {
        const bool fails = m_closeFails && Matches(fd);
        const int result = PosixApi::Close(fd);
        if (!fails) return result;
        errno = ENOSPC;
        return -1;
    }

private:
    bool Matches(int fd) {
        struct stat info {};
        return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size == m_size;
    }
    bool m_closeFails;
    off_t m_size;
};

TEST_F(DownloadRun, AFailedSyncOrCloseInTheMiddleFailsOnlyItsAddress) {
    for (const bool closeFails : {false, true}) {
        SCOPED_TRACE(closeFails ? "close" : "fsync");
        fs::remove_all(target);
        std::vector<std::string> paths;
        for (int i = 0; i < 20; ++i) paths.push_back("/sized/" + std::to_string(500 + i) + "/f.bin");
        FailsOneFile os(closeFails, 510);
        const DownloadListing listing = Execute(Fixed(paths), control, os);
        ASSERT_EQ(run->FailedPaths(), (std::vector<std::string>{server.Url(paths[10])}));
        EXPECT_EQ(run->FailureReasons(), (std::vector<std::string>{SystemErrorReason(closeFails ? ENOSPC : EIO)}));
        ASSERT_EQ(listing.items.size(), 19u);
        // The names go on in turn as if the failed address had not been there.
        for (int i = 0; i < 19; ++i) {
            const std::string name = i == 0 ? "/f.bin" : "/f (" + std::to_string(i) + ").bin";
            EXPECT_EQ(listing.items[static_cast<std::size_t>(i)], target + name);
            EXPECT_EQ(Contents(target + name).size(), static_cast<std::size_t>(500 + (i < 10 ? i : i + 1)));
        }
        EXPECT_EQ(NamesIn(target).size(), 19u);  // the failed one's temporary is gone
        EXPECT_EQ(run->Record().Entries<TransferEntry>().size(), 19u);
    }
}

// `value` percent-encoded, bytes as they are.
std::string PercentEncoded(std::string_view value) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string url;
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        url += '%';
        url += kHex[byte >> 4];
        url += kHex[byte & 15];
    }
    return url;
}

// Stops the run after a minute: a download that does not end turns into a failed
// test, never into a hung one.
class StopAfterAMinute {
public:
    explicit StopAfterAMinute(RunControl& control)
        : m_thread([this, &control] {
              std::unique_lock lock(m_mutex);
              if (!m_ended.wait_for(lock, std::chrono::seconds(60), [this] { return m_done; })) {
                  m_fired = true;
                  control.RequestStop();
              }
          }) {}
    ~StopAfterAMinute() { End(); }
    // Whether the guard had to stop the run.
    bool End() {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_ended.notify_all();
        if (m_thread.joinable()) m_thread.join();
        return m_fired;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_ended;
    bool m_done = false;
    bool m_fired = false;
    std::thread m_thread;
};

// Whatever a server answers, the download stays in its folder under the name its
// address gives, ends by itself, keeps nothing of a failed body under any name,
// and names the real reason.
TEST_F(DownloadRun, HostileServersNeitherEscapeTheFolderNorLeaveAPartialFile) {
    const std::string longName(300, 'n');
    struct Case {
        const char* label;
        std::string path;
        const char* savedAs;       // nullptr: the address fails
        const char* reason;        // part of the failure's reason
        std::uintmax_t size = 19;  // of the saved file
    };
    const Case cases[] = {
        {"disposition climbs", "/disposition/" + PercentEncoded("attachment; filename=\"../x\"") + "/up", "up", ""},
        {"disposition absolute", "/disposition/" + PercentEncoded("attachment; filename=\"/etc/x\"") + "/abs", "abs",
         ""},
        {"disposition with a folder", "/disposition/" + PercentEncoded("attachment; filename=\"a/b\"") + "/sub", "sub",
         ""},
        {"disposition empty", "/disposition/" + PercentEncoded("attachment; filename=\"\"") + "/empty", "empty", ""},
        {"disposition too long",
         "/disposition/" + PercentEncoded("attachment; filename=\"" + longName + "\"") + "/long", "long", ""},
        {"disposition not UTF-8", "/disposition/" + PercentEncoded("attachment; filename=\"\xFF\xFE.txt\"") + "/bytes",
         "bytes", ""},
        {"disposition extended", "/disposition/" + PercentEncoded("attachment; filename*=UTF-8''..%2F..%2Fx") + "/star",
         "star", ""},
        {"redirect to a local file", "/redirect-to?" + PercentEncoded("file:///etc/passwd"), nullptr, "不支持的协议"},
        {"redirect to ftp", "/redirect-to?" + PercentEncoded("ftp://127.0.0.1/x"), nullptr, "不支持的协议"},
        {"redirect to dict", "/redirect-to?" + PercentEncoded("dict://127.0.0.1/x"), nullptr, "不支持的协议"},
        {"redirect loop", "/loop", nullptr, "重定向次数过多"},
        {"headers without end", "/endless-headers", nullptr, "报头过长"},
        {"compressed body without end", "/bomb", nullptr, "解压"},
        {"a compressed body of a few MiB", "/bomb/5", "5", "", 5u << 20},
        {"fewer bytes than announced", "/cut?announce=1000&send=10", nullptr, "内容不完整"},
        {"nothing of the body", "/cut?announce=1000&send=0", nullptr, "内容不完整"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(dir.Path());
        fs::create_directories(dir.Path());
        StopAfterAMinute guard(control);
        const DownloadListing listing = Execute(Fixed({c.path}), control);
        EXPECT_FALSE(guard.End()) << "the download did not end by itself";
        EXPECT_EQ(NamesIn(dir.Path()), (std::set<std::string>{"saved"}));
        if (c.savedAs != nullptr) {
            EXPECT_EQ(NamesIn(target), (std::set<std::string>{c.savedAs}));
            EXPECT_EQ(fs::file_size(target + "/" + c.savedAs), c.size);
            EXPECT_EQ(listing.items, (std::vector<std::string>{target + "/" + c.savedAs}));
            EXPECT_TRUE(run->FailedPaths().empty());
        } else {
            EXPECT_TRUE(NamesIn(target).empty());
            EXPECT_TRUE(listing.items.empty());
            ASSERT_EQ(run->FailureReasons().size(), 1u);
            EXPECT_NE(run->FailureReasons()[0].find(c.reason), std::string::npos) << run->FailureReasons()[0];
        }
    }
}

// Requests a stop once the thirtieth file is being written: the run stops before
// or during the slow body that follows. The files fetched whole before it are
// still synced and named, the slow one and those after it leave nothing.
class StopsAtThirtiethFile : public PosixApi {
public:
    explicit StopsAtThirtiethFile(RunControl& control) : m_control(control) {}
    int Open(const char* path, int flags, mode_t mode) override {
        if ((flags & O_CREAT) != 0 && ++m_created == 30) m_control.RequestStop();
        return PosixApi::Open(path, flags, mode);
    }

private:
    RunControl& m_control;
    std::atomic<int> m_created{0};
};

// How long a run may take to end once stopped: far less than the slow bodies and
// the delay below would take, and far more than a loaded machine needs.
constexpr auto kStopGuard = std::chrono::seconds(20);

TEST_F(DownloadRun, StopWhileFilesAreInFlightKeepsEveryWholeFileAndNoTemporary) {
    std::vector<std::string> paths;
    std::set<std::string> expected;
    for (int i = 0; i < 30; ++i) {
        paths.push_back("/sized/2000/f" + std::to_string(i));
        expected.insert("f" + std::to_string(i));
    }
    paths.push_back("/slow");
    paths.push_back("/files/never.txt");
    StopsAtThirtiethFile os(control);
    const DownloadListing listing = Execute(Fixed(paths), control, os);
    EXPECT_EQ(NamesIn(target), expected);
    for (const std::string& name : expected) EXPECT_EQ(Contents(target + "/" + name).size(), 2000u) << name;
    EXPECT_EQ(listing.items.size(), 30u);
    EXPECT_EQ(run->Record().Entries<TransferEntry>().size(), 30u);
    EXPECT_TRUE(run->FailedPaths().empty());
}

// A stop ends the run during a body that comes slowly, a byte a second, or as a
// large body that keeps coming fast; nothing of that body is kept.
TEST_F(DownloadRun, StopDuringASlowBodyLeavesNothing) {
    for (const char* slow : {"/slow", "/drip?announce=1000&every=1", "/big?size=100000000000"}) {
        SCOPED_TRACE(slow);
        fs::remove_all(target);
        const DownloadParams p = Fixed({"/files/first.txt", slow, "/files/never.txt"});
        // The second address is being fetched: each file gets its name only once
        // the next fetch has ended, so the first one's name cannot tell.
        control.currentRow = 0;
        std::chrono::steady_clock::time_point stoppedAt;
        std::thread stopper([&] { stoppedAt = StopOnce([this] { return control.currentRow >= 2; }); });
        Execute(p, control);
        stopper.join();
        EXPECT_LT(std::chrono::steady_clock::now() - stoppedAt, kStopGuard);
        EXPECT_EQ(NamesIn(target), (std::set<std::string>{"first.txt"}));
        EXPECT_TRUE(run->FailedPaths().empty());
    }
}

TEST_F(DownloadRun, StopDuringTheDelayEndsTheRun) {
    DownloadParams p = Fixed({"/files/first.txt", "/files/second.txt"});
    p.delay = true;
    p.delayMs = 60000;
    std::chrono::steady_clock::time_point stoppedAt;
    std::thread stopper([&] { stoppedAt = StopOnce([this] { return fs::exists(target + "/first.txt"); }); });
    Execute(p, control);
    stopper.join();
    EXPECT_LT(std::chrono::steady_clock::now() - stoppedAt, kStopGuard);
    EXPECT_EQ(NamesIn(target), (std::set<std::string>{"first.txt"}));
}

// Counts the syncs of files' data and of each folder.
class CountedSyncs : public PosixApi {
public:
    int Fsync(int fd) override {
        struct stat info {};
        if (::fstat(fd, &info) == 0) {
            std::lock_guard lock(m_mutex);
            if (S_ISDIR(info.st_mode)) {
                ++m_folders[fs::read_symlink("/proc/self/fd/" + std::to_string(fd)).string()];
            } else {
                ++m_files;
            }
        }
        return PosixApi::Fsync(fd);
    }
    int Files() {
        std::lock_guard lock(m_mutex);
        return m_files;
    }
    int Folder(const std::string& folder) {
        std::lock_guard lock(m_mutex);
        return m_folders[folder];
    }

private:
    std::mutex m_mutex;
    int m_files = 0;
    std::map<std::string, int> m_folders;
};

// In a run that batches its folder syncs (as every dispatched run does), each
// file's data is synced before it takes its name, and the save folder once for
// the run rather than once a file; with a wait between files, every file is
// durable, folder and all, before its wait starts.
TEST_F(DownloadRun, TheSaveFolderIsSyncedOnceARunOrBeforeEachWait) {
    struct Case {
        int files;
        bool delay;
        int folderSyncsBeforeTheRunEnds;
    };
    for (const Case c : {Case{12, false, 0}, Case{3, true, 3}}) {
        SCOPED_TRACE(c.delay ? "with a wait" : "without a wait");
        fs::remove_all(target);
        fs::create_directories(target);
        std::vector<std::string> paths;
        for (int i = 0; i < c.files; ++i) paths.push_back("/sized/3000/f" + std::to_string(i));
        DownloadParams p = Fixed(paths);
        p.delay = c.delay;
        p.delayMs = 1;
        CountedSyncs os;
        FolderSyncBatch batch;
        {
            const FolderSyncScope scope(batch);
            Execute(p, control, os);
            EXPECT_EQ(os.Files(), c.files);
            EXPECT_EQ(os.Folder(target), c.folderSyncsBeforeTheRunEnds);
            run->SyncNotedFolders();
        }
        EXPECT_EQ(os.Folder(target), std::max(c.folderSyncsBeforeTheRunEnds, 1));
        EXPECT_EQ(NamesIn(target).size(), static_cast<std::size_t>(c.files));
        EXPECT_TRUE(run->FailedPaths().empty());
    }
}

// A pause names every file fetched whole before it and makes the names durable
// before the run waits, though the fetch it paused in has not ended.
TEST_F(DownloadRun, APauseNamesAndSyncsEveryFileFetchedBeforeIt) {
    fs::create_directories(target);
    const DownloadParams p = Fixed({"/files/one.txt", "/files/two.txt", "/files/three.txt", "/slow"});
    const std::set<std::string> fetched{"one.txt", "two.txt", "three.txt"};
    CountedSyncs os;
    control.currentRow = 0;
    std::set<std::string> namedInThePause;
    int folderSyncsInThePause = 0;
    std::thread pauser([&] {
        const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (control.currentRow < 4 && std::chrono::steady_clock::now() < guard) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        control.SetPaused(true);
        while ((NamesIn(target) != fetched || os.Folder(target) == 0) && std::chrono::steady_clock::now() < guard) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        namedInThePause = NamesIn(target);
        folderSyncsInThePause = os.Folder(target);
        control.RequestStop();
        control.SetPaused(false);
    });
    FolderSyncBatch batch;
    {
        const FolderSyncScope scope(batch);
        Execute(p, control, os);
    }
    pauser.join();
    EXPECT_EQ(namedInThePause, fetched);
    EXPECT_GE(folderSyncsInThePause, 1);
    EXPECT_EQ(NamesIn(target), fetched);
}

// A save folder this user may not write into fails every address with the
// folder's reason before anything is asked of the server: an address whose server
// is not there fails with the folder's reason too, not with the connection's.
TEST_F(DownloadRun, AFolderThisUserMayNotWriteFailsEveryAddressUnasked) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a folder another user may not write";
    constexpr uid_t kNobody = 65534;
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    fs::create_directories(target);
    ASSERT_EQ(::chmod(target.c_str(), 0755), 0);
    const DownloadParams p =
        Fixed({"http://127.0.0.1:" + std::to_string(testing::ClosedLocalPort()) + "/gone.txt", "/files/one.bin"});
    const std::string reason = FailureReason(MakeSystemError(EACCES, target + "/"));
    const auto outcome = testing::RunInChild([&] {
        if (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
            ::setresuid(kNobody, kNobody, kNobody) != 0) {
            return 2;
        }
        const DownloadListing listing = Execute(p, control);
        if (!listing.items.empty() || !run->Record().Entries<TransferEntry>().empty()) return 3;
        if (run->FailedPaths() != Addresses(p)) return 4;
        for (const std::string& why : run->FailureReasons()) {
            if (why != reason) return 5;
        }
        return 0;
    });
    EXPECT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_TRUE(NamesIn(target).empty());
}

// A save folder that cannot be made fails every address with the reason the system
// gave for the folder, not with what a later look at the missing folder says.
TEST_F(DownloadRun, ASaveFolderThatCannotBeMadeFailsEveryAddressWithItsReason) {
    for (const int error : {ENOSPC, EROFS, EDQUOT, EACCES}) {
        SCOPED_TRACE(SystemErrorReason(error));
        fs::remove_all(target);
        const DownloadParams p = Fixed({"/files/one.bin", "/files/two.bin"});
        testing::FaultyPosix os;
        os.FailOn(testing::FaultyPosix::Call::Mkdir, error, target);
        RunControl each;
        const DownloadListing listing = Execute(p, each, os);
        EXPECT_TRUE(listing.items.empty());
        EXPECT_TRUE(run->Record().Entries<TransferEntry>().empty());
        EXPECT_EQ(run->FailedPaths(), Addresses(p));
        EXPECT_EQ(run->FailureReasons(), std::vector<std::string>(2, SystemErrorReason(error)));
        EXPECT_FALSE(fs::exists(target));
    }
}

TEST_F(DownloadRun, PreviewListsTheAddressesAndFetchesNothing) {
    DownloadParams p = CounterParams(server.Url("/files/*.txt"), 100, 200);
    p.folder = target + "/";
    RunSettings settings;
    settings.autoPreviewLimit = 3;
    RunContext preview(RunMode::AutoPreview, kTaskDownload, settings, control);
    RunRows rows(store, {});
    DownloadListing listing;
    RunDownloadTask(preview, rows, p, &listing);
    EXPECT_TRUE(listing.addresses);
    EXPECT_EQ(listing.items, (std::vector<std::string>{server.Url("/files/100.txt"), server.Url("/files/101.txt"),
                                                       server.Url("/files/102.txt")}));
    EXPECT_FALSE(fs::exists(target));
}

// Through the dispatcher: a preview touches nothing, the execute run saves the
// files and makes the folders, and undo leaves the folder as it was.
TEST_F(DownloadRun, RoundTripThroughTheDispatcher) {
    testing::NoticeRecorder notices;
    const std::string work = dir / "work";
    fs::create_directories(work);
    std::ofstream(work + "/a.txt") << "kept";
    testing::CopyTreeAside(work, dir / "before");

    testing::DispatchedRun d;
    DownloadListing listing;
    d.tasks.RegisterRunner<DownloadParams>(
        kTaskDownload,
        [&listing](RunContext& r, RunRows& rows, const DownloadParams& p) { RunDownloadTask(r, rows, p, &listing); });

    DownloadParams p = CounterParams(server.Url("/files/*.txt?size=2000"), 1, 3);
    p.useLetters = true;
    p.folder = work + "/new/deeper/";
    d.Run(kTaskDownload, TaskParameters::Of(p), false);
    testing::ExpectSameTree(dir / "before", work);
    EXPECT_EQ(listing.items.size(), 3u);

    DownloadParams same = p;
    same.folder = work + "/";
    d.Run(kTaskDownload, TaskParameters::Of(same), true);
    d.Run(kTaskDownload, TaskParameters::Of(p), true);
    EXPECT_TRUE(d.dispatcher.LastFailures().empty());
    EXPECT_EQ(NamesIn(work + "/new/deeper"),
              (std::set<std::string>{"A.txt？size=2000", "B.txt？size=2000", "C.txt？size=2000"}));
    ASSERT_EQ(d.history.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        auto record = TakeUndoRecord(d.history);
        ASSERT_TRUE(record.has_value());
        EXPECT_TRUE(ReplayUndoRecord(*record, EveryUndoKindHooks()).failedPaths.empty());
    }
    testing::ExpectSameTree(dir / "before", work);
}

}  // namespace
}  // namespace varnel
