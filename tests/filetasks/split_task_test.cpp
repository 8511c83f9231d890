/*
 * Tests the file split task. PlanSplit is checked alone for how each split type cuts the bytes,
 * and SplitProblem for refusing parameters that cannot work. RunFileSplitTask is driven through a
 * ContentRun, with a PosixApi that can inject faults such as a filling disk, a failing close or
 * link, or a pipe swapped in. After each run the test checks the tree against a copy set aside, or
 * replays the undo record and checks the tree again. PieceTexts turns a plan back into strings, so
 * the expected pieces can be written as literals.
 */
#include "filetasks/split_task.h"

#include <filesystem>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "content_run.h"
#include "filetasks/content_text.h"
#include "support/child_probe.h"
#include "support/faulty_posix.h"
#include "support/pipe_swap.h"
#include "support/temp_dir.h"
#include "support/tree_state.h"
#include "support/undo_kinds.h"

namespace varnel {
namespace {

namespace fs = std::filesystem;

// A planned piece either carries its own bytes (ownBytes) or points into the source by offset and
// length. This rebuilds each piece's text either way, so plans of both kinds compare with plain
// strings. Each offset plus length must lie within `source`.
std::vector<std::string> PieceTexts(const std::vector<SplitPiece>& pieces, std::string_view source) {
    std::vector<std::string> texts;
    for (const SplitPiece& p : pieces) {
        texts.push_back(p.ownBytes ? p.bytes
                                   : std::string(source.substr(static_cast<std::size_t>(p.offset),
                                                               static_cast<std::size_t>(p.length))));
    }
    return texts;
}

// Worked cases: PieceCount 3 over 10 bytes gives 3, 3 and 4 bytes, so the remainder goes to the
// last piece. PieceCount 20 over "abc" gives only three one-byte pieces and no empty ones.
// ByteSize 4 over 10 bytes gives 4, 4 and 2. Characters counts characters, not bytes: 11
// characters by 5 gives 5, 5 and 1.
TEST(SplitTask, PiecesOfEveryType) {
    using T = SplitType;
    struct Case {
        T type;
        std::int64_t position;
        const char* marker;
        std::string content;
        std::vector<std::string> pieces;
    };
    // Marker pieces drop the marker itself, and content without the marker stays one piece. Lines
    // keep their own line ends, CRLF or LF. Empty content still plans successfully, but with no
    // pieces.
    const Case cases[] = {
        {T::PieceCount, 3, "", "0123456789", {"012", "345", "6789"}},
        {T::PieceCount, 20, "", "abc", {"a", "b", "c"}},
        {T::ByteSize, 4, "", "0123456789", {"0123", "4567", "89"}},
        {T::ByteSize, 99, "", "abc", {"abc"}},
        {T::Characters, 5, "", "甲乙丙丁戊己庚辛壬癸子", {"甲乙丙丁戊", "己庚辛壬癸", "子"}},
        {T::Marker, 0, "--", "a--b--c", {"a", "b", "c"}},
        {T::Marker, 0, "--", "abc", {"abc"}},
        {T::Lines, 2, "", "1\r\n2\r\n3\r\n4\r\n5", {"1\r\n2\r\n", "3\r\n4\r\n", "5"}},
        {T::Lines, 2, "", "1\n2\n3\n4\n5\n", {"1\n2\n", "3\n4\n", "5\n"}},
        {T::PieceCount, 3, "", "", {}},
    };
    for (const Case& c : cases) {
        SplitParams params;
        params.splitType = c.type;
        params.position = c.position;
        params.marker = c.marker;
        // PlanSplit is given the size apart from the bytes, so the size must match content.size()
        // here.
        auto plan = PlanSplit(params, static_cast<std::int64_t>(c.content.size()), c.content);
        ASSERT_TRUE(plan) << c.content;
        EXPECT_EQ(PieceTexts(*plan, c.content), c.pieces) << c.content << " type " << int(c.type);
    }
    // Text pieces keep the source's encoding, BOM included.
    const std::string gbk = *EncodeFileText("甲乙丙", TextEncoding::Gbk);
    // The GBK bytes are cut by characters, not bytes: position 2 gives two pieces of two and one
    // characters, each still GBK-encoded.
    SplitParams chars;
    chars.splitType = T::Characters;
    chars.position = 2;
    auto plan = PlanSplit(chars, static_cast<std::int64_t>(gbk.size()), gbk);
    ASSERT_TRUE(plan);
    EXPECT_EQ(PieceTexts(*plan, gbk), (std::vector<std::string>{*EncodeFileText("甲乙", TextEncoding::Gbk),
                                                                *EncodeFileText("丙", TextEncoding::Gbk)}));
    // Each expected UTF-16LE piece is encoded on its own, so whatever EncodeFileText puts before
    // the text must appear at the head of both pieces, not only the first.
    const std::string u16 = *EncodeFileText("ab", TextEncoding::Utf16Le);
    chars.position = 1;
    plan = PlanSplit(chars, static_cast<std::int64_t>(u16.size()), u16);
    ASSERT_TRUE(plan);
    EXPECT_EQ(PieceTexts(*plan, u16), (std::vector<std::string>{*EncodeFileText("a", TextEncoding::Utf16Le),
                                                                *EncodeFileText("b", TextEncoding::Utf16Le)}));
}

// SplitProblem returns an empty string only when the parameters can work. It refuses position 0,
// the Marker type with no marker, and a custom path without the '*'; the same path with a '*'
// passes.
TEST(SplitTask, ParametersThatCannotWorkAreRefused) {
    SplitParams zero;
    zero.position = 0;
    EXPECT_FALSE(SplitProblem(zero).empty());
    SplitParams noMarker;
    noMarker.splitType = SplitType::Marker;
    EXPECT_FALSE(SplitProblem(noMarker).empty());
    SplitParams noStar;
    noStar.position = 2;
    noStar.useCustomPath = true;
    noStar.customPath = "#目录路径/piece.txt";
    EXPECT_FALSE(SplitProblem(noStar).empty());
    noStar.customPath = "#目录路径/piece*.txt";
    EXPECT_TRUE(SplitProblem(noStar).empty());
}

// Rows that are not regular files fail with what they are, whether they were so
// from the start or a pipe was swapped in after the look; no row waits for a writer.
TEST(SplitTask, RowsThatAreNotRegularFilesFailWithWhatTheyAre) {
    // Both a piece-count split and a line split are run, so the check of what a row is holds for
    // each kind of split.
    for (const SplitType type : {SplitType::PieceCount, SplitType::Lines}) {
        SCOPED_TRACE(static_cast<int>(type));
        testing::TempDir dir;
        // Opening a FIFO for reading blocks until a writer comes, so a row that opened it plainly
        // would hang the run.
        ASSERT_EQ(::mkfifo((dir / "pipe.txt").c_str(), 0644), 0);
        fs::create_directory(dir / "folder.txt");
        dir.Write("swapped.txt", "1\n2\n3\n");
        // "later" is the pipe that SwapsInAPipeOnOpen puts in place of swapped.txt when it is
        // opened, so that row looked like a regular file at first.
        ASSERT_EQ(::mkfifo((dir / "later").c_str(), 0644), 0);
        // The run happens in a child process with 20 as its limit, so a hang becomes a failed
        // check rather than a stuck test. The return code tells which check failed: 1 for a wrong
        // count of reasons, 2 for a row not marked failed, 3 for a reason that does not name the
        // row's kind.
        const auto outcome = testing::RunInChild(
            [&] {
                testing::SwapsInAPipeOnOpen os(dir / "swapped.txt", dir / "later");
                testing::ContentRun run(dir);
                for (const char* name : {"pipe.txt", "folder.txt", "swapped.txt"}) run.AddRow(dir.Path(), name);
                SplitParams params;
                params.splitType = type;
                params.position = 2;
                RunRows rows = run.Rows();
                RunFileSplitTask(*run.run, rows, params, nullptr, os);
                const auto& reasons = run.run->FailureReasons();
                if (reasons.size() != 3) return 1;
                for (std::size_t i = 0; i < 3; ++i) {
                    if (run.Status(i) != kSplitFailed) return 2;
                }
                const bool named = reasons[0].find("是命名管道") != std::string::npos &&
                                   reasons[1].find("是文件夹") != std::string::npos &&
                                   reasons[2].find("是命名管道") != std::string::npos;
                return named ? 0 : 3;
            },
            20);
        // If `exited` is false, the child was still running at the limit.
        EXPECT_TRUE(outcome.exited) << "a row waited for a writer";
        EXPECT_EQ(outcome.exitCode, 0);
        // A pieces folder is named after the source without its extension (a.txt gives a/, as the
        // next test shows). So no folder means no piece was begun.
        EXPECT_FALSE(fs::exists(dir / "pipe")) << "no pieces folder";
        EXPECT_FALSE(fs::exists(dir / "swapped"));
    }
}

// With no type set, position 3 splits a.txt as PieceCount does: 10 bytes give 012, 345 and 6789,
// named a_1 to a_3 in folder a. One of b's piece names is already taken, so b is refused before
// any piece is written.
TEST(SplitTask, SplitDeleteSourceAndUndo) {
    testing::TempDir dir;
    dir.Write("a.txt", "0123456789");
    dir.Write("b.txt", "abcdef");
    fs::create_directory(dir / "b");
    dir.Write("b/b_2.txt", "taken");  // one of b's pieces exists: b is not split at all
    testing::ContentRun run(dir);
    run.AddRow(dir.Path(), "a.txt");
    run.AddRow(dir.Path(), "b.txt");
    SplitParams params;
    params.position = 3;
    params.deleteSource = true;
    RunRows rows = run.Rows();
    std::vector<std::string> pieces;
    // `pieces` collects the paths of the pieces written, in order. The refused row b adds none.
    RunFileSplitTask(*run.run, rows, params, &pieces);
    EXPECT_FALSE(fs::exists(dir / "a.txt"));
    EXPECT_EQ(dir.Read("a/a_1.txt"), "012");
    EXPECT_EQ(dir.Read("a/a_3.txt"), "6789");
    EXPECT_EQ(run.Status(0), kSplitDone);
    EXPECT_EQ(run.Status(1), kSplitFailed);
    EXPECT_EQ(dir.Read("b.txt"), "abcdef");
    EXPECT_FALSE(fs::exists(dir / "b/b_1.txt"));
    EXPECT_EQ(pieces, (std::vector<std::string>{dir / "a/a_1.txt", dir / "a/a_2.txt", dir / "a/a_3.txt"}));
    EXPECT_EQ(run.run->FailedPaths(), std::vector<std::string>{dir / "b.txt"});

    EXPECT_TRUE(run.Undo().failedPaths.empty());
    EXPECT_EQ(dir.Read("a.txt"), "0123456789");
    EXPECT_FALSE(fs::exists(dir / "a"));
    EXPECT_EQ(dir.Read("b/b_2.txt"), "taken");
}

// The pieces are never more readable than their source: they take its mode (less
// the umask), and the source comes back with its own.
TEST(SplitTask, PiecesTakeTheSourceModeAndUndoBringsBackItsModeAndTimes) {
    struct Case {
        const char* what;
        mode_t mode;
        SplitType type;
    };
    const Case cases[] = {
        {"group-readable, by size", 0640, SplitType::ByteSize},
        {"read-only, by lines", 0444, SplitType::Lines},
        {"private, by lines", 0600, SplitType::Lines},
    };
    // umask() can only be read by setting it, so it is set and at once restored to the value it
    // returned.
    const mode_t umask = ::umask(022);
    ::umask(umask);
    for (const Case& c : cases) {
        testing::TempDir dir;
        fs::create_directory(dir / "tree");
        dir.Write("tree/src.txt", "line one\nline two\nline three\n");
        ASSERT_EQ(::chmod((dir / "tree/src.txt").c_str(), c.mode), 0);
        // times[0] is access and times[1] is modification. The nanoseconds mean undo must restore
        // them exactly, not to the second.
        const timespec times[2] = {{1000000000, 123456789}, {1200000000, 987654321}};  // accessed, modified
        ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "tree/src.txt").c_str(), times, 0), 0);
        // The copy made aside is what ExpectSameTree compares the tree with once undo has run.
        testing::CopyTreeAside(dir / "tree", dir / "before");
        // Copying it read it: the access time the run finds may have moved.
        struct stat atStart {};
        ASSERT_EQ(::stat((dir / "tree/src.txt").c_str(), &atStart), 0) << c.what;

        testing::ContentRun run(dir);
        run.AddRow(dir / "tree", "src.txt");
        SplitParams params;
        params.splitType = c.type;
        params.position = c.type == SplitType::ByteSize ? 10 : 1;
        params.deleteSource = true;
        RunRows rows = run.Rows();
        RunFileSplitTask(*run.run, rows, params);
        ASSERT_EQ(run.Status(0), kSplitDone) << c.what;
        ASSERT_FALSE(fs::exists(dir / "tree/src.txt")) << c.what;
        std::size_t pieceCount = 0;
        for (const auto& piece : fs::directory_iterator(dir / "tree/src")) {
            struct stat made {};
            ASSERT_EQ(::stat(piece.path().c_str(), &made), 0);
            // A piece's mode is the source mode less the umask: with umask 022, 0640 stays 0640,
            // 0444 stays 0444 and 0600 stays 0600, never wider than the source.
            EXPECT_EQ(made.st_mode & 0777, c.mode & ~umask) << c.what << " " << piece.path();
            ++pieceCount;
        }
        EXPECT_GE(pieceCount, 2u) << c.what;

        EXPECT_TRUE(run.Undo().failedPaths.empty()) << c.what;
        // The access time before anything reads the file again.
        struct stat info {};
        ASSERT_EQ(::stat((dir / "tree/src.txt").c_str(), &info), 0) << c.what;
        // The access time is compared with atStart and not with the time set earlier, because the
        // copy aside read the file after that.
        EXPECT_EQ(info.st_atim.tv_sec, atStart.st_atim.tv_sec) << c.what;
        EXPECT_EQ(info.st_atim.tv_nsec, atStart.st_atim.tv_nsec) << c.what;
        testing::ExpectSameTree(dir / "before", dir / "tree");
    }
}

// Pieces of a UTF-16 file without a BOM are UTF-16 of the same order, without one.
TEST(SplitTask, LinesOfUtf16WithoutBomStayUtf16) {
    // Without a BOM, each piece is expected to carry no BOM and to keep the source's byte order.
    // Position 1 gives one line per piece, the last without a line end.
    for (const TextEncoding encoding : {TextEncoding::Utf16LeNoBom, TextEncoding::Utf16BeNoBom}) {
        const std::string source = *EncodeFileText("one\r\n二\r\nthree", encoding);
        SplitParams params;
        params.splitType = SplitType::Lines;
        params.position = 1;
        const auto pieces = PlanSplit(params, static_cast<std::int64_t>(source.size()), source);
        ASSERT_TRUE(pieces.has_value()) << int(encoding);
        EXPECT_EQ(PieceTexts(*pieces, source),
                  (std::vector<std::string>{*EncodeFileText("one\r\n", encoding), *EncodeFileText("二\r\n", encoding),
                                            *EncodeFileText("three", encoding)}))
            << int(encoding);
    }
}

// A disk that fills up: every write from the `from`-th on fails with ENOSPC.
struct FillingDisk : PosixApi {
    // `from` counts from 1: with from = 3, the first two writes pass, and the third and every
    // later one fail.
    int from = 0;
    int writes = 0;
    // Calls are counted across the whole run, not per piece or per file.
    ssize_t Write(int fd, const void* buffer, size_t size) override {
        if (++writes >= from) {
            errno = ENOSPC;
            return -1;
        }
        return PosixApi::Write(fd, buffer, size);
    }
};

// A row whose disk fills up half way, or whose piece fails to close after its
// bytes were written (they may not be on disk), fails with that reason and
// leaves no piece behind, nor the folder it made for them; a folder that was
// there, and what it held, stay.
TEST(SplitTask, ARowThatFailsToWriteAPieceTakesBackItsPiecesAndFolders) {
    // With custom false, the pieces go into a folder the run makes (tree/a), which must go again.
    // With custom true, they go into tree/out, which was already there and whose keep.txt must
    // stay.
    struct Case {
        const char* what;
        bool custom;
        bool deleteSource;
    };
    for (const Case c : {Case{"its own folder", false, false}, Case{"its own folder, source to go", false, true},
                         Case{"a folder that was there", true, true}}) {
        for (const bool closeFails : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (closeFails ? ", a close fails" : ", the disk fills up"));
            testing::TempDir dir;
            fs::create_directories(dir / "tree/out");
            dir.Write("tree/a.txt", "0123456789");
            dir.Write("tree/out/keep.txt", "kept");
            testing::CopyTreeAside(dir / "tree", dir / "before");
            testing::ContentRun run(dir);
            run.AddRow(dir / "tree", "a.txt");
            SplitParams params;
            params.splitType = SplitType::ByteSize;
            // Position 2 over ten bytes makes five non-empty pieces needing at least five writes,
            // so the third write at the latest fails the row.
            params.position = 2;
            params.deleteSource = c.deleteSource;
            params.useCustomPath = c.custom;
            params.customPath = dir / "tree/out/piece*.txt";
            FillingDisk disk;
            disk.from = 3;
            testing::FaultyPosix failingClose;
            failingClose.Fail(testing::FaultyPosix::Call::Close, EIO);
            RunRows rows = run.Rows();
            std::vector<std::string> pieces;
            // The cast gives both branches the common type PosixApi&, as the conditional needs, so
            // either fault source can be passed.
            RunFileSplitTask(*run.run, rows, params, &pieces, closeFails ? static_cast<PosixApi&>(failingClose) : disk);
            EXPECT_EQ(run.Status(0), kSplitFailed);
            // Only the source is listed as failed, and `pieces` ends empty because the pieces
            // already written are taken back.
            EXPECT_EQ(run.run->FailedPaths(), std::vector<std::string>{dir / "tree/a.txt"});
            EXPECT_EQ(run.run->FailureReasons(),
                      std::vector<std::string>{SystemErrorReason(closeFails ? EIO : ENOSPC)});
            EXPECT_TRUE(pieces.empty());
            testing::ExpectSameTree(dir / "before", dir / "tree");
            // Nothing is left for undo to do, and it does nothing.
            EXPECT_TRUE(run.Undo().failedPaths.empty());
            testing::ExpectSameTree(dir / "before", dir / "tree");
        }
    }
}

// The removed sources come back as the very objects they were: a file with two
// names stays one file, a file keeps its extended attribute, a link row is a link
// again (its target never went). Where the kept object cannot be linked back, a
// copy of the bytes comes back and the outcome says so.
TEST(SplitTask, UndoLinksTheRemovedSourcesBackAsTheSameObjects) {
    // When linkFails is true, every Link fails with EMLINK, so undo cannot link the kept objects
    // back and must copy them instead.
    for (const bool linkFails : {false, true}) {
        testing::TempDir dir;
        fs::create_directory(dir / "tree");
        dir.Write("tree/twin.txt", "two names, one file");
        ASSERT_EQ(::link((dir / "tree/twin.txt").c_str(), (dir / "tree/twin-other.txt").c_str()), 0);
        dir.Write("tree/tagged.txt", "a file with an extended attribute");
        ::setxattr((dir / "tree/tagged.txt").c_str(), "user.origin", "kept", 4, 0);  // where the file system has them
        dir.Write("tree/target.txt", "what the link row points to");
        ASSERT_EQ(::symlink("target.txt", (dir / "tree/pointer.txt").c_str()), 0);
        ASSERT_EQ(::chmod((dir / "tree/tagged.txt").c_str(), 0604), 0);
        const timespec old[2] = {{1'000'000'000, 1}, {1'100'000'000, 2}};
        for (const char* name : {"twin.txt", "tagged.txt", "target.txt"}) {
            ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "tree/" + name).c_str(), old, 0), 0);
        }
        // AT_SYMLINK_NOFOLLOW sets the times of the link itself, not those of target.txt.
        ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "tree/pointer.txt").c_str(), old, AT_SYMLINK_NOFOLLOW), 0);
        // This full listing is what the tree must match after an undo that could link every object
        // back.
        const auto before = testing::FullTreeListing(dir / "tree");

        testing::ContentRun run(dir);
        for (const char* name : {"twin.txt", "tagged.txt", "pointer.txt"}) run.AddRow(dir / "tree", name);
        SplitParams params;
        // With no type set, position 8 cuts each source into pieces by count. Every row must
        // finish so that all three sources are removed.
        params.position = 8;
        params.deleteSource = true;
        RunRows rows = run.Rows();
        RunFileSplitTask(*run.run, rows, params);
        for (std::size_t row = 0; row < 3; ++row) ASSERT_EQ(run.Status(row), kSplitDone) << row;
        ASSERT_FALSE(fs::exists(dir / "tree/twin.txt"));
        // The link row itself is gone, while target.txt still has its bytes (checked on the next
        // line).
        ASSERT_FALSE(fs::is_symlink(dir / "tree/pointer.txt"));
        EXPECT_EQ(dir.Read("tree/target.txt"), "what the link row points to");

        UndoRecord record = run.run->TakeRecord();
        testing::FaultyPosix os;
        if (linkFails) os.Fail(testing::FaultyPosix::Call::Link, EMLINK);
        // The record is replayed through `os`, so the Link fault reaches undo and not the split.
        const UndoOutcome outcome = ReplayUndoRecord(record, EveryUndoKindHooks(), os);
        EXPECT_TRUE(outcome.failedPaths.empty()) << ::testing::PrintToString(outcome.failureReasons);
        if (!linkFails) {
            EXPECT_TRUE(outcome.copiedPaths.empty());
            EXPECT_EQ(testing::FullTreeListing(dir / "tree"), before);
            continue;
        }
        // Copies: the bytes, mode and times are back, and the outcome names them.
        EXPECT_EQ(outcome.copiedPaths.size(), 3u);
        // The status text must contain the marker that tells copies, rather than the original
        // objects, came back.
        EXPECT_NE(UndoStatusText(outcome).find("副本"), std::string::npos);
        EXPECT_EQ(dir.Read("tree/twin.txt"), "two names, one file");
        EXPECT_EQ(fs::read_symlink(dir / "tree/pointer.txt"), "target.txt");
        struct stat info {};
        ASSERT_EQ(::stat((dir / "tree/tagged.txt").c_str(), &info), 0);
        // Even as a copy, tagged.txt gets back its 0604 mode and its modification time.
        EXPECT_EQ(info.st_mode & 07777, 0604u);
        EXPECT_EQ(info.st_mtim.tv_sec, 1'100'000'000);
    }
}

// A link row the spool cannot link back is made again: with its target, its
// times and its owner (a link someone else owns comes back theirs). A link whose
// owner cannot be given back is named in the outcome with its reason.
TEST(SplitTask, ARemadeLinkGetsItsOwnerBack) {
    // lchown to another user needs root, so the test is skipped otherwise.
    if (::geteuid() != 0) GTEST_SKIP() << "giving a link away needs root";
    using Call = testing::FaultyPosix::Call;
    struct Case {
        const char* what;
        // Call::None adds no second fault, so only the link back fails.
        Call alsoFails;  // besides the link back from the spool
        bool restored;
    };
    const Case cases[] = {
        {"owner given", Call::None, true},
        {"owner refused", Call::Fchownat, false},
    };
    for (const Case& c : cases) {
        testing::TempDir dir;
        fs::create_directory(dir / "tree");
        dir.Write("tree/target.txt", "what the link row points to");
        const std::string link = dir / "tree/pointer.txt";
        ASSERT_EQ(::symlink("target.txt", link.c_str()), 0);
        // The link is given to uid and gid 65534 so that undo has an owner other than the runner
        // to restore.
        ASSERT_EQ(::lchown(link.c_str(), 65534, 65534), 0);
        const timespec old[2] = {{1'000'000'000, 1}, {1'100'000'000, 2}};
        ASSERT_EQ(::utimensat(AT_FDCWD, link.c_str(), old, AT_SYMLINK_NOFOLLOW), 0);

        testing::ContentRun run(dir);
        run.AddRow(dir / "tree", "pointer.txt");
        SplitParams params;
        params.position = 8;
        params.deleteSource = true;
        RunRows rows = run.Rows();
        RunFileSplitTask(*run.run, rows, params);
        ASSERT_EQ(run.Status(0), kSplitDone) << c.what;
        ASSERT_FALSE(fs::is_symlink(link)) << c.what;

        UndoRecord record = run.run->TakeRecord();
        // The spool's link never comes back: the link row is made again.
        struct NoLinkBack : testing::FaultyPosix {
            int Link(const char*, const char*) override {
                errno = EMLINK;
                return -1;
            }
        } os;
        os.Fail(c.alsoFails, EIO);
        const UndoOutcome outcome = ReplayUndoRecord(record, EveryUndoKindHooks(), os);
        ASSERT_TRUE(fs::is_symlink(link)) << c.what;
        EXPECT_EQ(fs::read_symlink(link), "target.txt") << c.what;
        // The remade link counts as a copy in both cases, even when its owner could not be
        // restored.
        EXPECT_EQ(outcome.copiedPaths, std::vector<std::string>{link}) << c.what;
        if (!c.restored) {
            // When the owner is refused, the link still exists with its target, but its path is
            // listed as failed with a non-empty reason.
            EXPECT_EQ(outcome.failedPaths, std::vector<std::string>{link}) << c.what;
            ASSERT_EQ(outcome.failureReasons.size(), 1u) << c.what;
            EXPECT_FALSE(outcome.failureReasons[0].empty()) << c.what;
            continue;
        }
        EXPECT_TRUE(outcome.failedPaths.empty()) << ::testing::PrintToString(outcome.failureReasons);
        struct stat info {};
        ASSERT_EQ(::lstat(link.c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, 65534u) << c.what;
        EXPECT_EQ(info.st_gid, 65534u) << c.what;
        EXPECT_EQ(info.st_mtim.tv_sec, 1'100'000'000) << c.what;
        EXPECT_EQ(info.st_mtim.tv_nsec, 2) << c.what;
    }
}

// With deleteSource set, neither a full preview nor a stopped run may remove a.txt.
TEST(SplitTask, APreviewOrAStoppedRunKeepsTheSource) {
    testing::TempDir dir;
    dir.Write("a.txt", "0123456789");
    SplitParams params;
    params.splitType = SplitType::ByteSize;
    params.position = 2;
    params.deleteSource = true;
    {
        // A FullPreview run writes no folder and leaves the row's status empty.
        testing::ContentRun preview(dir, RunMode::FullPreview);
        preview.AddRow(dir.Path(), "a.txt");
        RunRows rows = preview.Rows();
        RunFileSplitTask(*preview.run, rows, params);
        EXPECT_EQ(preview.Status(0), "");
        EXPECT_FALSE(fs::exists(dir / "a"));
    }
    testing::ContentRun run(dir);
    run.AddRow(dir.Path(), "a.txt");
    // The stop is requested before the task starts. The first piece is still finished, and then
    // the row ends without deleting the source.
    run.control.RequestStop();
    RunRows rows = run.Rows();
    RunFileSplitTask(*run.run, rows, params);
    EXPECT_EQ(dir.Read("a.txt"), "0123456789");
    EXPECT_EQ(dir.Read("a/a_1.txt"), "01");  // the piece in hand is finished, then the row ends
    EXPECT_FALSE(fs::exists(dir / "a/a_2.txt"));
    // Undo removes a_1.txt and the folder a that the stopped run made.
    EXPECT_TRUE(run.Undo().failedPaths.empty());
    EXPECT_FALSE(fs::exists(dir / "a"));
}

}  // namespace
}  // namespace varnel
