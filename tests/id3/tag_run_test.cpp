/*
 * Tests the ID3 tag task over the rows of a temporary folder in preview, execute and transfer
 * modes. They also cover undo of the tag entries a run records, and reading and saving lyrics.
 * TagRun wires a RunControl, a RowStore and a RunContext together: a test appends rows, calls
 * RunTagTask through Run with either the real PosixApi or a FaultyPosix, then reads each row's
 * preview text through Status and inspects the run's record. FaultyPosix makes a chosen system
 * call fail with a given errno, so the tests can check that each failure names its reason and
 * leaves the file byte for byte. Undo replays a taken record through the same hooks for every
 * test.
 */
#include "id3/tag_run.h"

#include <filesystem>
#include <memory>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "id3/id3_tag_pair.h"
#include "id3/id3_task_numbers.h"
#include "id3/lyrics.h"
#include "id3_fixtures.h"
#include "platform/write_journal.h"
#include "recorded_tags.h"
#include "runs/rename_step.h"
#include "runs/task_table.h"
#include "support/child_probe.h"
#include "support/faulty_posix.h"
#include "support/temp_dir.h"
#include "support/undo_kinds.h"
#include "undo/undo_manager.h"
#include "undo/undo_replay.h"

namespace varnel {
namespace {

using namespace varnel::testing;

// A tag task over the files of a temporary folder, as the dispatcher would run it.
struct TagRun {
    // TryBegin runs before the RunContext is built, and the context keeps a reference to control.
    // That is why run is a pointer filled in the body; control is declared before run, so it also
    // outlives it.
    explicit TagRun(const TempDir& dir, RunMode mode, RunSettings settings = {}) : dir(dir) {
        control.TryBegin(TaskKindOf(mode));
        run = std::make_unique<RunContext>(mode, kTaskId3Write, std::move(settings), control);
    }
    // Each row gets the folder path with a trailing slash, empty facts and 0; tests then refer to
    // rows by the order they were added, starting at 0.
    void AddRow(const std::string& name) { store.AppendRow(dir.Path() + "/", name, {}, 0); }
    // A fresh RunRows view over every row id is built on each call, so rows added after a previous
    // Run are included; os defaults to the real system calls.
    void Run(const TagTaskParams& params, PosixApi& os = SystemPosix()) {
        RunRows rows(store, store.RowIds());
        RunTagTask(*run, rows, params, os);
    }
    // Builds a new view only to read the row's preview text, which holds the planned tags in
    // preview and the outcome mark after execute.
    std::string Status(std::size_t row) { return RunRows(store, store.RowIds()).Preview(row); }

    // Held by reference: the TempDir passed in must outlive this TagRun.
    const TempDir& dir;
    RunControl control;
    RowStore store;
    std::unique_ptr<RunContext> run;
};

// The edit sets the title of both v1 and v2 whatever `which` says; only `which` decides which
// versions get written. The empty expected value is returned on success.
TagTaskParams SetTitle(TagVersions which, std::string title) {
    return {which, false, [title](Id3TagPair& tags, const TagRowContext&) -> std::expected<std::string, Error> {
                tags.v1.title = title;
                tags.v2.title = title;
                return {};
            }};
}

// Replays a record with the hooks of every undo kind, but with readd replaced by one that does
// nothing.
UndoOutcome Undo(UndoRecord record) {
    UndoHooks hooks = EveryUndoKindHooks();
    hooks.readd = [](const std::string&, std::optional<bool>) {};
    return ReplayUndoRecord(record, hooks);
}

TEST(TagRun, PreviewShowsTheNewTagsAndWritesNothing) {
    TempDir dir;
    dir.Write("a.mp3", MpegAudio(500));
    dir.Write("b.txt", "text");
    TagRun run(dir, RunMode::FullPreview);
    run.AddRow("a.mp3");
    run.AddRow("b.txt");
    run.Run(SetTitle(TagVersions::Both, "S"));
    // In preview the row shows the new title for each version that would be written, here both.
    EXPECT_EQ(run.Status(0), "【[v1]歌名:S】【[v2]歌名:S】");
    EXPECT_EQ(run.Status(1), "○");  // no MP3 and no tag: left alone
    EXPECT_EQ(dir.Read("a.mp3"), MpegAudio(500));
    // A preview records no tag entry, so it leaves nothing to undo.
    EXPECT_TRUE(testing::RecordedTags(run.run->Record()).empty());

    // The out folder is never created here; a transfer preview still names the target path before
    // the tag text.
    TagRun transfer(dir, RunMode::FullPreview, [&] {
        RunSettings settings;
        settings.transferMode = true;
        settings.transferFolder = dir.Path() + "/out/";
        return settings;
    }());
    transfer.AddRow("a.mp3");
    transfer.Run(SetTitle(TagVersions::Version2, "S"));
    EXPECT_EQ(transfer.Status(0), "转移至：" + dir.Path() + "/out/a.mp3 ◆ 【[v2]歌名:S】");
}

TEST(TagRun, ExecuteRecordsAndUndoRestoresBothVersions) {
    TempDir dir;
    const std::string audio = MpegAudio(800);
    Id3v1Tag oldV1;
    oldV1.title = "old1";
    Id3v2Tag oldV2;
    oldV2.title = "old2";
    oldV2.album = "kept";
    dir.Write("a.mp3", audio);
    // Both old tags are written first, so the run must replace existing v1 and v2 tags rather than
    // add them.
    ASSERT_TRUE(WriteId3v1Tag(dir / "a.mp3", oldV1));
    ASSERT_TRUE(WriteId3v2Tag(dir / "a.mp3", oldV2));
    // Snapshot of the exact bytes that undo must bring back.
    const std::string before = dir.Read("a.mp3");
    dir.Write("bare.mp3", audio);  // no tag: undo takes the new ones away

    TagRun run(dir, RunMode::Execute);
    run.AddRow("a.mp3");
    run.AddRow("bare.mp3");
    run.Run(SetTitle(TagVersions::Both, "new"));
    EXPECT_EQ(run.Status(0), "√");
    EXPECT_EQ(run.Status(1), "√");
    Id3v2Tag now;
    ASSERT_EQ(ReadId3v2Tag(dir / "a.mp3", now), TagReadResult::Found);
    EXPECT_EQ(now.title, "new");
    // Only the title is replaced; the other old v2 fields survive the rewrite.
    EXPECT_EQ(now.album, "kept");
    UndoRecord record = run.run->TakeRecord();
    // One entry per executed row, the bare file included.
    ASSERT_EQ(testing::RecordedTags(record).size(), 2u);
    EXPECT_EQ(testing::RecordedTags(record)[0].which, TagVersions::Both);
    EXPECT_EQ(testing::RecordedTags(record)[0].oldTags->v2.title, "old2");

    const UndoOutcome outcome = Undo(record);
    // Both rows come back: a.mp3 to its old bytes, bare.mp3 to audio with no tag.
    EXPECT_EQ(outcome.restored, 2u);
    EXPECT_TRUE(outcome.failedPaths.empty());
    EXPECT_TRUE(dir.Read("a.mp3") == before);
    EXPECT_TRUE(dir.Read("bare.mp3") == audio);
}

TEST(TagRun, UndoLeavesAFileChangedSinceTheRun) {
    TempDir dir;
    dir.Write("a.mp3", MpegAudio(300));
    TagRun run(dir, RunMode::Execute);
    run.AddRow("a.mp3");
    run.Run(SetTitle(TagVersions::Version2, "new"));
    const std::string written = dir.Read("a.mp3");
    // Another program writes the file after the run.
    dir.Write("a.mp3", written + "more");
    const UndoOutcome outcome = Undo(run.run->TakeRecord());
    // Undo refuses the changed file, counts it as failed and leaves the foreign bytes in place.
    EXPECT_EQ(outcome.restored, 0u);
    ASSERT_EQ(outcome.failedPaths.size(), 1u);
    EXPECT_TRUE(dir.Read("a.mp3") == written + "more");
}

TEST(TagRun, AFailedId3v2WriteLeavesTheId3v1BlockUnwritten) {
    TempDir dir;
    const std::string audio = MpegAudio(300);
    dir.Write("a.mp3", audio);
    TagRun run(dir, RunMode::Execute);
    run.AddRow("a.mp3");
    // The new ID3v2 tag needs a rewrite, whose rename fails; the ID3v1 block,
    // appended in place, would have gone through.
    FaultyPosix os;
    // Every rename fails with ENOSPC, so the rewrite that the new v2 tag needs cannot complete.
    os.Fail(FaultyPosix::Call::Rename, ENOSPC);
    run.Run(SetTitle(TagVersions::Both, "new"), os);
    EXPECT_EQ(run.Status(0), "× 磁盘空间不足");
    ASSERT_EQ(run.run->FailedPaths().size(), 1u);
    // The ENOSPC reason text appears both in the row status and in the run's failure list.
    EXPECT_EQ(run.run->FailureReasons(), std::vector<std::string>{"磁盘空间不足"});
    // The row was written whole or not at all: the file is as it was.
    EXPECT_TRUE(dir.Read("a.mp3") == audio);
    // A failed row records no entry, since there is nothing to undo.
    EXPECT_TRUE(testing::RecordedTags(run.run->Record()).empty());
}

TEST(TagRun, FailedInPlaceWriteFailsTheRowAndLeavesTheTag) {
    TempDir dir;
    // A v2.3 tag with one TIT2 frame and 200 bytes of padding, leaving room to write the new title
    // where the old tag lies.
    const std::string file =
        TagV2(3, 0, FrameV23("TIT2", std::string("\0old", 4)) + std::string(200, '\0')) + MpegAudio(300);
    dir.Write("a.mp3", file);
    TagRun run(dir, RunMode::Execute);
    run.AddRow("a.mp3");
    FaultyPosix os;
    // Fsync fails with EIO, which affects the in-place path.
    os.Fail(FaultyPosix::Call::Fsync, EIO);
    run.Run(SetTitle(TagVersions::Version2, "new"), os);
    EXPECT_EQ(run.Status(0), "× 读写出错");
    EXPECT_EQ(run.run->FailedPaths().size(), 1u);
    EXPECT_EQ(run.run->FailureReasons(), std::vector<std::string>{"读写出错"});
    // Even the in-place write leaves the file byte for byte as it was.
    EXPECT_TRUE(dir.Read("a.mp3") == file);
    EXPECT_TRUE(testing::RecordedTags(run.run->Record()).empty());
}

// Each step of a tag write that the system refuses fails the row with that
// step's reason and leaves the file byte for byte: the tag put where the old
// one lies and the tag that needs the file rewritten alike.
TEST(TagRun, AFailedTagWriteSaysWhyAtEveryStep) {
    // inRoom has padding for an in-place write; noRoom has no tag, so a new v2 tag needs the file
    // rewritten.
    const std::string inRoom =
        TagV2(3, 0, FrameV23("TIT2", std::string("\0old", 4)) + std::string(200, '\0')) + MpegAudio(300);
    const std::string noRoom = MpegAudio(300);
    const FaultyPosix::Fault faults[] = {
        {FaultyPosix::Call::Open, EACCES}, {FaultyPosix::Call::Open, EMFILE},  {FaultyPosix::Call::Write, ENOSPC},
        {FaultyPosix::Call::Fsync, EIO},   {FaultyPosix::Call::Close, EIO},    {FaultyPosix::Call::Rename, EROFS},
        {FaultyPosix::Call::Fstat, EIO},   {FaultyPosix::Call::Rename, EBUSY},
    };
    for (const std::string& file : {inRoom, noRoom}) {
        for (const auto& fault : faults) {
            // A tag put where the old one lies is written with pwrite and renames nothing.
            const bool inPlace = file == inRoom;
            // These two calls are skipped for the in-place file, which per the comment above does
            // not make them; a fault there could never fire.
            if (inPlace && (fault.call == FaultyPosix::Call::Write || fault.call == FaultyPosix::Call::Rename))
                continue;
            int failedRows = 0;
            // FailAfter lets `passing` calls of the kind through before failing one. For example,
            // with Fsync and passing 2, the first two fsyncs succeed and the third fails. Each
            // count runs on a fresh folder.
            for (int passing = 0; passing < 6; ++passing) {
                SCOPED_TRACE(std::to_string(file.size()) + " " + std::to_string(static_cast<int>(fault.call)) + " " +
                             SystemErrorReason(fault.error) + " after " + std::to_string(passing));
                TempDir dir;
                dir.Write("a.mp3", file);
                TagRun run(dir, RunMode::Execute);
                run.AddRow("a.mp3");
                FaultyPosix os;
                os.FailAfter(fault.call, fault.error, passing);
                run.Run(SetTitle(TagVersions::Version2, "new"), os);
                // When the run makes fewer calls of that kind than `passing`, the fault never
                // fires and the row succeeds.
                if (run.Status(0) == kStatusDone) continue;  // the fault came after the last such call
                ++failedRows;
                EXPECT_EQ(run.Status(0), std::string(kStatusFailed) + " " + SystemErrorReason(fault.error));
                EXPECT_EQ(run.run->FailureReasons(), std::vector<std::string>{SystemErrorReason(fault.error)});
                EXPECT_TRUE(dir.Read("a.mp3") == file);
                EXPECT_TRUE(testing::RecordedTags(run.run->Record()).empty());
            }
            // At least one position must hit a real call, or the fault list would check nothing
            // for that file.
            EXPECT_GT(failedRows, 0);
        }
    }
}

// An entry that knows only the parsed old tags builds them again; a step of that
// the system refuses names its reason, and the same entry goes back once the
// fault is gone.
TEST(TagRun, AnUndoFromTheParsedTagsSaysWhyItCouldNotWrite) {
    // A bare audio file, so the run adds a tag that undo must take away.
    const std::string file = MpegAudio(300);
    const FaultyPosix::Fault faults[] = {
        {FaultyPosix::Call::Fsync, EIO},
        {FaultyPosix::Call::Close, EIO},
        {FaultyPosix::Call::Rename, EROFS},
        {FaultyPosix::Call::Write, ENOSPC},
    };
    for (const auto& fault : faults) {
        SCOPED_TRACE(std::to_string(static_cast<int>(fault.call)) + " " + SystemErrorReason(fault.error));
        TempDir dir;
        dir.Write("a.mp3", file);
        TagRun run(dir, RunMode::Execute);
        run.AddRow("a.mp3");
        run.Run(SetTitle(TagVersions::Version2, "new"));
        ASSERT_EQ(run.Status(0), kStatusDone);
        const std::string written = dir.Read("a.mp3");
        std::vector<TagEntry> entries = testing::RecordedTags(run.run->TakeRecord());
        ASSERT_EQ(entries.size(), 1u);
        // Dropping oldBytes leaves only the parsed old tags, so the restore must build the file
        // from them.
        entries[0].oldBytes.reset();
        FaultyPosix os;
        os.Fail(fault);
        // The restore under the fault must fail without touching the file written by the run.
        const auto refused = RestoreTagEntry(entries[0], os);
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(FailureReason(refused.error()), SystemErrorReason(fault.error));
        EXPECT_TRUE(dir.Read("a.mp3") == written);
        // The same entry, retried with real system calls, succeeds, so a failed restore does not
        // consume it.
        ASSERT_TRUE(RestoreTagEntry(entries[0]).has_value());
        EXPECT_TRUE(dir.Read("a.mp3") == file);
    }
}

TEST(TagRun, UntrustedHeaderFailsTheRowAndTheFileStays) {
    TempDir dir;
    // The header declares a tag of 5000 bytes, longer than the file holds.
    const std::string bad = TagV2(3, 0, "", 5000) + MpegAudio(100);  // size beyond the file
    dir.Write("a.mp3", bad);
    TagRun run(dir, RunMode::Execute);
    run.AddRow("a.mp3");
    // gone.mp3 is never created, so its row fails with the ENOENT reason.
    run.AddRow("gone.mp3");
    run.Run(SetTitle(TagVersions::Both, "new"));
    EXPECT_EQ(run.Status(0), "× 标签无法读取或标签头无效");
    EXPECT_EQ(run.Status(1), "× " + SystemErrorReason(ENOENT));
    // Both rows count as failed, each with its own reason.
    EXPECT_EQ(run.run->FailedPaths().size(), 2u);
    EXPECT_TRUE(dir.Read("a.mp3") == bad);
    EXPECT_FALSE(std::filesystem::exists(dir / "gone.mp3"));
    EXPECT_TRUE(testing::RecordedTags(run.run->Record()).empty());
}

TEST(TagRun, TransferWritesTheCopyAndRecordsNoTagEntry) {
    TempDir dir;
    // The target folder must exist for an executed transfer.
    std::filesystem::create_directory(dir / "out");
    dir.Write("a.mp3", MpegAudio(300));
    RunSettings settings;
    settings.transferMode = true;
    settings.transferFolder = dir.Path() + "/out/";
    TagRun run(dir, RunMode::Execute, settings);
    run.AddRow("a.mp3");
    run.Run(SetTitle(TagVersions::Version2, "copy"));
    EXPECT_EQ(run.Status(0), "√");
    // The source keeps its bytes; only the copy in out/ carries the new tag.
    EXPECT_EQ(dir.Read("a.mp3"), MpegAudio(300));
    Id3v2Tag tag;
    ASSERT_EQ(ReadId3v2Tag(dir / "out/a.mp3", tag), TagReadResult::Found);
    EXPECT_EQ(tag.title, "copy");
    EXPECT_TRUE(testing::RecordedTags(run.run->Record()).empty());
    // The run records the copy as a transfer entry rather than as a tag entry.
    EXPECT_EQ(run.run->Record().Entries<TransferEntry>().size(), 1u);
}

TEST(TagRun, FilesThatCannotTakeATagAreLeftAloneWithTheirReason) {
    // In a child with a hang guard: a reader that blocked on the named pipe
    // fails the test instead of hanging it.
    TempDir dir;
    // A named pipe, a folder and an empty file all carry .mp3 names, so the name alone cannot
    // decide whether a file takes a tag.
    ASSERT_EQ(::mkfifo((dir / "pipe.mp3").c_str(), 0644), 0);
    std::filesystem::create_directory(dir / "folder.mp3");
    dir.Write("empty.mp3", "");
    dir.Write("a.mp3", MpegAudio(300));
    // Checks in the child are counted rather than reported through gtest; the count is returned
    // and the parent expects it as an exit code of 0.
    const ChildOutcome outcome = RunInChild([&] {
        int failures = 0;
        const auto expect = [&](bool ok) { failures += ok ? 0 : 1; };
        for (const RunMode mode : {RunMode::FullPreview, RunMode::Execute}) {
            TagRun run(dir, mode);
            for (const char* name : {"pipe.mp3", "folder.mp3", "empty.mp3", "a.mp3"}) run.AddRow(name);
            run.Run(SetTitle(TagVersions::Both, "new"));
            expect(run.Status(0) == "× 是命名管道，不是普通文件");
            expect(run.Status(1) == "× " + SystemErrorReason(EISDIR));
            // The empty file is left alone, just like a non-MP3 file, and is not treated as a
            // failure.
            expect(run.Status(2) == "○");
            // Only the real MP3 gets the tag: √ after execute, the planned titles in preview.
            expect(run.Status(3) == (mode == RunMode::Execute ? "√" : "【[v1]歌名:new】【[v2]歌名:new】"));
        }
        // Execute did not write into the empty file either.
        expect(dir.Read("empty.mp3").empty());
        // Lyrics and tag reads on the pipe must return a reason or Unreadable rather than wait for
        // a writer.
        expect(!ReadLyrics(dir / "pipe.mp3").has_value());
        const auto pipeLyrics = ReadLyricsOrReason(dir / "pipe.mp3");
        expect(!pipeLyrics && pipeLyrics.error().message == "是命名管道，不是普通文件");
        const auto folderLyrics = ReadLyricsOrReason(dir / "folder.mp3");
        expect(!folderLyrics && FailureReason(folderLyrics.error()) == SystemErrorReason(EISDIR));
        Id3TagPair tags;
        const Id3TagReads reads = ReadId3TagPair(dir / "pipe.mp3", tags, true, true);
        expect(reads.v1 == TagReadResult::Unreadable && reads.v2 == TagReadResult::Unreadable);
        return failures;
    });
    ASSERT_TRUE(outcome.exited) << "the child was stopped: a reader blocked";
    EXPECT_EQ(outcome.exitCode, 0) << "checks that failed in the child";
}

TEST(TagRun, Id3v1ValueThatDoesNotFitFailsTheRowInPreviewAndExecute) {
    TempDir dir;
    const std::string audio = MpegAudio(300);
    dir.Write("a.mp3", audio);
    // 31 bytes, one more than the v1 title limit that the failure text names.
    const std::string title(31, 'x');
    for (const RunMode mode : {RunMode::FullPreview, RunMode::Execute}) {
        TagRun run(dir, mode);
        run.AddRow("a.mp3");
        run.Run(SetTitle(TagVersions::Both, title));
        EXPECT_EQ(run.Status(0), "× 歌名超出 Id3v1 的 30 字节");
        EXPECT_TRUE(testing::RecordedTags(run.run->Record()).empty());
    }
    // Neither tag was written.
    EXPECT_TRUE(dir.Read("a.mp3") == audio);
    // ID3v2 alone takes it.
    TagRun v2(dir, RunMode::Execute);
    v2.AddRow("a.mp3");
    v2.Run(SetTitle(TagVersions::Version2, title));
    EXPECT_EQ(v2.Status(0), "√");
}

// The undo manager shows a tag record's old tags of the versions its run wrote,
// in the columns its first entry's versions give.
TEST(TagRun, TheUndoManagerShowsTheOldTagsOfTheVersionsWritten) {
    auto old = std::make_shared<Id3TagPair>();
    // The marker is set so that the old v1 tag formats as a present tag.
    old->v1.marker = "TAG";
    old->v1.title = "t1";
    old->v2.title = "t2";
    const std::string v1 = FormatId3v1Text(old->v1);
    const std::string v2 = FormatId3v2Text(old->v2);
    struct Case {
        TagVersions which;
        std::vector<std::string> titles;
        std::vector<std::string> cells;
    };
    // Each case lists the column titles and row cells that one set of written versions gives: the
    // file column, then one column per written version.
    const Case cases[] = {
        {TagVersions::Both, {"MP3文件", "原ID3v1", "原ID3v2"}, {"/a.mp3", v1, v2}},
        {TagVersions::Version1, {"MP3文件", "原ID3v1"}, {"/a.mp3", v1}},
        {TagVersions::Version2, {"MP3文件", "原ID3v2"}, {"/a.mp3", v2}},
    };
    UndoFamilyRegistry families;
    // The layout and the cells are looked up through this registry, which holds the tag kind.
    RegisterTagUndoKind(families);
    for (const Case& c : cases) {
        UndoRecord record;
        // The entry holds the path, the shared old tags and the versions that were written.
        record.Entries<TagEntry>().push_back({"/a.mp3", old, c.which});
        EXPECT_EQ(DescribeUndoRecord(record).kindName, "MP3标签");
        EXPECT_EQ(UndoDetailLayoutOf(record, families).titles, c.titles) << int(c.which);
        EXPECT_EQ(UndoDetailCells(record, &kTagUndoKind, 0, families), c.cells) << int(c.which);
    }
}

TEST(Lyrics, SavedBesideOthersWithoutReplacingAny) {
    TempDir dir;
    dir.Write("song.mp3", MpegAudio(100));
    Id3v2Tag tag;
    // CR LF line ends and non-ASCII text, so the saved text shows it keeps both.
    tag.lyrics = "第一行\r\nline";
    ASSERT_TRUE(WriteId3v2Tag(dir / "song.mp3", tag));
    // A file already named song.txt, so the save must pick another name.
    dir.Write("song.txt", "mine");
    EXPECT_EQ(ReadLyrics(dir / "song.mp3"), "第一行\r\nline");
    EXPECT_EQ(LyricsNoticeText("/a.mp3", "x"), "/a.mp3>>> 包含歌词，如下：\r\n\r\nx");

    auto first = SaveLyricsToFolder(dir / "song.mp3", dir.Path() + "/");
    ASSERT_TRUE(first.has_value());
    // song.txt is taken, so the first save gets the suffix (1).
    EXPECT_EQ(*first, dir / "song (1).txt");
    auto second = SaveLyricsToFolder(dir / "song.mp3", dir.Path() + "/");
    ASSERT_TRUE(second.has_value());
    // Another save neither overwrites (1) nor replaces song.txt; it takes (2).
    EXPECT_EQ(*second, dir / "song (2).txt");
    EXPECT_EQ(dir.Read("song.txt"), "mine");
    EXPECT_EQ(dir.Read("song (1).txt"), "第一行\r\nline");  // UTF-8

    dir.Write("plain.mp3", MpegAudio(100));
    EXPECT_FALSE(ReadLyrics(dir / "plain.mp3").has_value());
    // A file that is read and holds no lyrics is no failure.
    const auto none = ReadLyricsOrReason(dir / "plain.mp3");
    ASSERT_TRUE(none.has_value());
    // The reader succeeds with an empty optional, which tells "no lyrics" apart from a read error.
    EXPECT_FALSE(none->has_value());
    const auto some = ReadLyricsOrReason(dir / "song.mp3");
    ASSERT_TRUE(some.has_value());
    EXPECT_EQ(*some, "第一行\r\nline");
    // A song without lyrics saves nothing.
    EXPECT_FALSE(SaveLyricsToFolder(dir / "plain.mp3", dir.Path() + "/").has_value());
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.Path())) ++files;
    // Five entries: song.mp3, song.txt, the two numbered saves and plain.mp3.
    EXPECT_EQ(files, 5u);  // no temporary file left
}

// Any step of the save that fails, the close after the write among them, fails
// it with that step's reason and leaves the folder as it was. On a medium that
// then will not let the temporary go either, the temporary stays known to the
// journal and goes once the folder lets it.
TEST(Lyrics, ASaveThatFailsAtAnyStepLeavesNothing) {
    const FaultyPosix::Fault faults[] = {
        {FaultyPosix::Call::Write, ENOSPC},
        {FaultyPosix::Call::Fsync, EIO},
        {FaultyPosix::Call::Close, EIO},
        {FaultyPosix::Call::Renameat2, EACCES},
    };
    for (const auto& fault : faults) {
        // In the stuck case every unlink also fails, so the temporary cannot be removed when the
        // save fails.
        for (const bool temporaryStuck : {false, true}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(fault.call)) + (temporaryStuck ? ", unlink failing" : ""));
            TempDir dir;
            dir.Write("song.mp3", MpegAudio(100));
            Id3v2Tag tag;
            tag.lyrics = "line";
            ASSERT_TRUE(WriteId3v2Tag(dir / "song.mp3", tag));
            std::filesystem::create_directory(dir / "out");
            FaultyPosix os;
            os.Fail(fault);
            if (temporaryStuck) os.UnlinksFail(EROFS);
            const auto saved = SaveLyricsToFolder(dir / "song.mp3", dir / "out/", os);
            ASSERT_FALSE(saved.has_value());
            // The error carries the errno of the failed step, not a general code.
            EXPECT_EQ(saved.error().code, fault.error);
            EXPECT_EQ(FailureReason(saved.error()), SystemErrorReason(fault.error));
            if (temporaryStuck) {
                // The journal still knows the one temporary and removes it with the real system
                // calls, once unlink works again.
                EXPECT_EQ(DefaultWriteJournal().RemoveLeftTemporaries(dir / "out", SystemPosix()), 1u);
            }
            // In both cases the out folder ends up empty.
            EXPECT_TRUE(std::filesystem::is_empty(dir / "out"));
        }
    }
}

}  // namespace
}  // namespace varnel

namespace varnel {
namespace {

// A song listed as a file and swapped for a link to a private song outside the
// list is neither read nor written, in a preview as in an execute run; a song
// listed as a link is written through it, as before.
TEST(TagRun, ASongSwappedForALinkIsRefusedAndAListedLinkIsFollowed) {
    for (const RunMode mode : {RunMode::FullPreview, RunMode::Execute}) {
        SCOPED_TRACE(static_cast<int>(mode));
        testing::TempDir dir;
        std::filesystem::create_directory(dir / "private");
        const std::string audio = MpegAudio(800);
        Id3v2Tag secret;
        secret.title = "secret";
        for (const char* name : {"private/victim.mp3", "private/linked.mp3"}) {
            dir.Write(name, audio);
            ASSERT_TRUE(WriteId3v2Tag(dir / name, secret));
        }
        ::chmod((dir / "private/victim.mp3").c_str(), 0600);
        const std::string victim = dir.Read("private/victim.mp3");
        dir.Write("a.mp3", audio);
        ASSERT_EQ(::symlink((dir / "private/linked.mp3").c_str(), (dir / "l.mp3").c_str()), 0);

        TagRun run(dir, mode);
        // a.mp3 is listed as a regular file and l.mp3 as a link, facts recorded before the run
        // starts.
        run.store.AppendRow(dir.Path() + "/", "a.mp3", RowFacts{.kindRead = true}, 0);
        run.store.AppendRow(dir.Path() + "/", "l.mp3", RowFacts{.kindRead = true, .isLink = true}, 0);
        std::filesystem::remove(dir / "a.mp3");
        // After the rows are listed, a.mp3 is replaced by a link to the private song, so the row
        // no longer matches what was listed.
        ASSERT_EQ(::symlink((dir / "private/victim.mp3").c_str(), (dir / "a.mp3").c_str()), 0);
        run.Run(SetTitle(TagVersions::Version2, "new"));

        // The swapped row is refused in both modes with the reason that the file was replaced by a
        // link.
        EXPECT_EQ(run.Status(0), "× 文件已被替换为链接");
        EXPECT_TRUE(dir.Read("private/victim.mp3") == victim);
        Id3v2Tag linked;
        ASSERT_EQ(ReadId3v2Tag(dir / "private/linked.mp3", linked), TagReadResult::Found);
        // The listed link is followed: execute writes the new title into its target, and preview
        // leaves the old one.
        EXPECT_EQ(linked.title, mode == RunMode::Execute ? "new" : "secret");
        if (mode == RunMode::Execute) {
            EXPECT_EQ(run.Status(1), "√");
        } else {
            EXPECT_NE(run.Status(1).find("new"), std::string::npos) << run.Status(1);
        }
    }
}

}  // namespace
}  // namespace varnel
