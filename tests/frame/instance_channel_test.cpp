/*
 * Tests the single-instance machinery in three layers. The first is the frame format that
 * FrameReader decodes from any chunking, together with the NUL-separated path lists. The second is
 * the start-up decision CheckSingleInstance, driven by a fake endpoint that records each frame
 * sent. The third is MessageChannel over real Unix sockets in a temporary folder. In those tests
 * the owner opens the channel, an OwnerThread accepts one connection and reads one frame, and it
 * acknowledges the frame when told to; SendFrame reports success only after that acknowledgement.
 */
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "frame/instance_check.h"
#include "frame/instance_frames.h"
#include "frame/message_channel.h"
#include "jobs/user_notifier.h"
#include "support/raw_socket.h"
#include "support/recording_notifier.h"
#include "support/temp_dir.h"

namespace varnel {
namespace {

using testing::RecordingNotifier;
using testing::SendRaw;
using testing::TempDir;
using namespace std::chrono_literals;

// Holds a newline, a space and the bytes 0xFF 0xFE, which are not valid UTF-8, so that round trips
// are shown to keep raw bytes.
const std::string kOddName = std::string("/tmp/第一行\n第二行 \xff\xfe.txt");

// ---- frames ----------------------------------------------------------------

FrameReader::Status FeedAll(FrameReader& reader, const std::string& bytes, std::size_t step) {
    // Feeds slices of at most step bytes, because substr clamps the last one: 10 bytes at step 3
    // go in as 3, 3, 3 and 1.
    for (std::size_t at = 0; at < bytes.size(); at += step) {
        reader.Feed(std::string_view(bytes).substr(at, step));
    }
    return reader.CurrentStatus();
}

std::string Header(std::uint8_t type, std::uint32_t length) {
    std::string header(1, static_cast<char>(type));
    // A header is one type byte followed by the length in four little-endian bytes, so length 10
    // gives 0A 00 00 00 and a header is 5 bytes long.
    for (int i = 0; i < 4; ++i) header.push_back(static_cast<char>((length >> (8 * i)) & 0xFF));
    return header;
}

TEST(InstanceFrames, DecodeWhatWasEncodedInAnyChunking) {
    const std::vector<InstanceFrame> frames = {
        {FrameType::Probe, ""},
        {FrameType::ToFront, ""},
        {FrameType::Quit, ""},
        {FrameType::Paths, ""},
        {FrameType::Paths, JoinPathList({"/a/请自行结束", kOddName})},
        {FrameType::Paths, std::string(200000, 'x')},
    };
    for (const InstanceFrame& frame : frames) {
        // The steps are one byte at a time, an odd size that splits the header, and 1 MiB, which
        // hands even the 200000-byte body over in one piece.
        for (std::size_t step : {std::size_t{1}, std::size_t{3}, std::size_t{1} << 20}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(frame.type)) + "/" + std::to_string(step));
            FrameReader reader;
            // Bytes after the frame are not part of it.
            ASSERT_EQ(FeedAll(reader, EncodeFrame(frame.type, frame.body) + "trailing", step),
                      FrameReader::Status::Complete);
            // Frame() must return both the type and the body unchanged.
            EXPECT_EQ(reader.Frame(), frame);
        }
    }
}

TEST(InstanceFrames, BadHeadersAreInvalidAndShortFramesIncomplete) {
    struct Case {
        const char* what;
        std::string bytes;
        FrameReader::Status status;
    };
    // Where no body bytes follow, Invalid is decided from the five header bytes alone, whereas a
    // header or body that stops short only asks for more.
    const std::vector<Case> cases = {
        {"unknown type", Header(9, 0), FrameReader::Status::Invalid},
        {"type zero", Header(0, 0), FrameReader::Status::Invalid},
        {"oversized length", Header(4, kMaxFrameBody + 1), FrameReader::Status::Invalid},
        {"largest length", Header(4, 0xFFFFFFFF), FrameReader::Status::Invalid},
        {"command with a body", Header(3, 1) + "x", FrameReader::Status::Invalid},
        {"half a header", Header(4, 10).substr(0, 3), FrameReader::Status::NeedMore},
        {"truncated body", Header(4, 10) + "abc", FrameReader::Status::NeedMore},
        {"nothing", "", FrameReader::Status::NeedMore},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FrameReader reader;
        EXPECT_EQ(FeedAll(reader, c.bytes, 1), c.status);
        // An invalid frame stays invalid whatever follows.
        if (c.status == FrameReader::Status::Invalid) {
            // Invalid is sticky: a well-formed Probe frame fed afterwards does not reset the
            // reader.
            EXPECT_EQ(reader.Feed(EncodeFrame(FrameType::Probe, {})), FrameReader::Status::Invalid);
        }
    }
}

TEST(InstanceFrames, BufferGrowsWithTheBytesNotTheDeclaredLength) {
    // A peer that declares the largest body and then sends five bytes must not make
    // the receiver hold 64 MiB.
    FrameReader reader;
    // Only 5 of the declared bytes have arrived, so the frame is still incomplete.
    EXPECT_EQ(reader.Feed(Header(4, kMaxFrameBody) + "abcde"), FrameReader::Status::NeedMore);
    // The capacity stays under 1 MiB, which shows the reader does not reserve the declared length
    // up front.
    EXPECT_LT(reader.Frame().body.capacity(), std::size_t{1} << 20);
    EXPECT_EQ(reader.Frame().body, "abcde");
}

TEST(InstanceFrames, PathListsKeepEveryByteAndDropEmptyPaths) {
    const std::vector<std::string> paths = {"/a b/c", kOddName, "/x\r\ny"};
    EXPECT_EQ(SplitPathList(JoinPathList(paths)), paths);
    // Joining puts a single NUL between paths and none at the end, and it drops empty entries:
    // "/a", "/b" gives 5 bytes.
    EXPECT_EQ(JoinPathList({"", "/a", "", "/b"}), std::string("/a\0/b", 5));
    // Splitting ignores leading, doubled and trailing NULs.
    EXPECT_EQ(SplitPathList(std::string("\0/a\0\0/b\0", 8)), (std::vector<std::string>{"/a", "/b"}));
    EXPECT_TRUE(SplitPathList("").empty());

    // Relative paths are appended to the base, which already ends in a slash, so no slash is
    // doubled; absolute paths are kept and empty ones are dropped.
    EXPECT_EQ(MakePathsAbsolute({"a.txt", "/abs", "", "sub/b", "请自行结束"}, "/home/u/"),
              (std::vector<std::string>{"/home/u/a.txt", "/abs", "/home/u/sub/b", "/home/u/请自行结束"}));
    EXPECT_EQ(MakePathsAbsolute({"a"}, "/"), std::vector<std::string>{"/a"});
    // With an empty base, relative paths are returned unchanged, and the start-up test below
    // relies on this.
    EXPECT_EQ(MakePathsAbsolute({"a", "/b"}, ""), (std::vector<std::string>{"a", "/b"}));
}

// ---- the start-up decision -------------------------------------------------

struct FakeEndpoint : InstanceEndpoint {
    // Every frame is recorded whether or not it is delivered. Delivery succeeds only while an
    // owner is present, and with goneBeforeToFront a ToFront fails, as if the owner had ended
    // right after answering the Probe.
    bool SendFrame(FrameType type, std::string_view body) override {
        sent.push_back({type, std::string(body)});
        return present && !(goneBeforeToFront && type == FrameType::ToFront);
    }
    // Waiting always sees the owner end, so a later OpenChannel succeeds.
    bool WaitForOwnerToEnd() override {
        waited = true;
        present = false;
        return true;
    }
    // While an owner is present, taking the channel fails with EWOULDBLOCK, which matches what the
    // real channel returns in PathsReachTheOwnerByteForByte.
    std::expected<void, Error> OpenChannel() override {
        opened = true;
        if (present) return std::unexpected(Error{EWOULDBLOCK, "held", {}});
        return {};
    }
    bool present = false;
    bool goneBeforeToFront = false;
    std::vector<InstanceFrame> sent;
    bool waited = false;
    bool opened = false;
};

TEST(CheckSingleInstance, DecidesByArgumentsRunningInstanceAndAnswer) {
    using F = FrameType;
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        bool present;
        int answer;
        StartUpDecision decision;
        std::vector<F> sent;
        bool asked;
        bool waited;
    };
    // With paths, a single Paths frame is sent and no question is asked; without an owner that
    // send fails and start-up continues. Without paths a Probe is sent, and only an answered Probe
    // leads to the question. Yes sends ToFront and exits, No sends Quit and waits for the owner to
    // end, and Cancel sends nothing more. Empty arguments count as no paths because empty entries
    // are dropped.
    const std::vector<Case> cases = {
        {"paths handed over", {"a.txt", "/b"}, true, kAnswerYes, StartUpDecision::Exit, {F::Paths}, false, false},
        {"paths, nobody runs", {"a.txt"}, false, kAnswerYes, StartUpDecision::Continue, {F::Paths}, false, false},
        {"nobody runs", {}, false, kAnswerYes, StartUpDecision::Continue, {F::Probe}, false, false},
        {"only empty arguments", {"", ""}, false, kAnswerYes, StartUpDecision::Continue, {F::Probe}, false, false},
        {"yes: switch", {}, true, kAnswerYes, StartUpDecision::Exit, {F::Probe, F::ToFront}, true, false},
        {"no: end the other", {}, true, kAnswerNo, StartUpDecision::Continue, {F::Probe, F::Quit}, true, true},
        {"cancel: both run", {}, true, kAnswerCancel, StartUpDecision::Continue, {F::Probe}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The question from CheckSingleInstance is expected to reach this notifier, which answers
        // it with c.answer.
        RecordingNotifier questioner;
        questioner.answer = c.answer;
        FakeEndpoint endpoint;
        endpoint.present = c.present;
        EXPECT_EQ(CheckSingleInstance(c.arguments, "/home/u", endpoint), c.decision);
        std::vector<F> sentTypes;
        for (const auto& frame : endpoint.sent) sentTypes.push_back(frame.type);
        EXPECT_EQ(sentTypes, c.sent);
        // Exactly one question is asked, and only in the cases where an owner answered the Probe.
        EXPECT_EQ(questioner.messages.size(), c.asked ? 1u : 0u);
        if (c.asked) {
            EXPECT_EQ(questioner.messages[0], kSwitchInstanceQuestion);
            EXPECT_EQ(questioner.styles[0], kBoxYesNoCancel);
        }
        EXPECT_EQ(endpoint.waited, c.waited);
        // Whoever goes on has tried to take the channel.
        EXPECT_EQ(endpoint.opened, c.decision == StartUpDecision::Continue);
    }
}

// An argument without a slash is joined to the working directory like any other relative path, and
// an absolute one is passed on as given.
TEST(CheckSingleInstance, HandsOverAbsolutePathsAndKeepsCommandNamesAsPaths) {
    FakeEndpoint endpoint;
    endpoint.present = true;
    ASSERT_EQ(CheckSingleInstance({"请自行结束", "/x/是否已运行"}, "/home/u", endpoint), StartUpDecision::Exit);
    ASSERT_EQ(endpoint.sent.size(), 1u);
    EXPECT_EQ(endpoint.sent[0].type, FrameType::Paths);
    EXPECT_EQ(SplitPathList(endpoint.sent[0].body), (std::vector<std::string>{"/home/u/请自行结束", "/x/是否已运行"}));
}

TEST(CheckSingleInstance, StartsHereWhenTheOtherEndsBeforeSwitchingOrPathsCannotBeMadeAbsolute) {
    RecordingNotifier questioner;
    questioner.answer = kAnswerYes;
    FakeEndpoint gone;
    gone.present = true;
    gone.goneBeforeToFront = true;
    // The Probe is answered and Yes is chosen, but ToFront fails, so this process continues and
    // tries to take the channel.
    EXPECT_EQ(CheckSingleInstance({}, "/home/u", gone), StartUpDecision::Continue);
    EXPECT_TRUE(gone.opened);

    FakeEndpoint running;
    running.present = true;
    // The empty working directory leaves "relative.txt" relative, so nothing is handed over and
    // this process starts even though an owner is running.
    EXPECT_EQ(CheckSingleInstance({"relative.txt"}, "", running), StartUpDecision::Continue);
    EXPECT_TRUE(running.sent.empty());
}

// ---- the channel over real sockets ---------------------------------------------

// Plays the owner's part on another thread: takes one connection and its frame.
struct OwnerThread {
    // The thread waits up to 10 s for a connection and then up to 10 s each time more bytes are
    // needed. It stops early on a timeout or a failed accept, and in that case status stays
    // NeedMore.
    OwnerThread(MessageChannel& channel, bool answer) {
        // The lambda captures this, so status and frame may be read only after thread has been
        // joined.
        thread = std::thread([&channel, answer, this] {
            pollfd entry{channel.ListeningFd(), POLLIN, 0};
            if (::poll(&entry, 1, 10000) != 1) return;
            const int fd = channel.AcceptConnection();
            if (fd < 0) return;
            ChannelConnection connection(fd);
            for (;;) {
                status = connection.ReadAvailable();
                if (status != FrameReader::Status::NeedMore) break;
                pollfd readable{fd, POLLIN, 0};
                if (::poll(&readable, 1, 10000) != 1) return;
            }
            if (status != FrameReader::Status::Complete) return;
            frame = connection.Frame();
            if (answer) connection.Acknowledge();
            // Release hands the connection to the channel, so it is not closed when this thread
            // ends.
            if (frame.type == FrameType::Quit) channel.KeepUntilClosed(connection.Release());
        });
    }
    // Joining is needed because destroying a std::thread that is still joinable calls
    // std::terminate.
    ~OwnerThread() {
        if (thread.joinable()) thread.join();
    }
    std::thread thread;
    FrameReader::Status status = FrameReader::Status::NeedMore;
    InstanceFrame frame;
};

TEST(MessageChannel, PathsReachTheOwnerByteForByte) {
    TempDir dir;
    MessageChannel owner(dir / "Varnel");
    // Opening the channel creates the folder, and the mode check below expects it to be private to
    // the owner (0700).
    ASSERT_TRUE(owner.OpenChannel());
    struct stat info {};
    ASSERT_EQ(::stat((dir / "Varnel").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    MessageChannel sender(dir / "Varnel");
    const std::string body = JoinPathList({"/a/请自行结束", kOddName});
    // The thread must be running before SendFrame, which returns true only once the frame has been
    // acknowledged.
    OwnerThread thread(owner, true);
    EXPECT_TRUE(sender.SendFrame(FrameType::Paths, body));
    // The thread is joined before its frame is read, because the thread writes that member.
    thread.thread.join();
    EXPECT_EQ(thread.frame, (InstanceFrame{FrameType::Paths, body}));
    // Nobody can take over while the owner lives.
    EXPECT_EQ(sender.OpenChannel().error().code, EWOULDBLOCK);
}

TEST(MessageChannel, NoOwnerNoDelivery) {
    TempDir dir;
    MessageChannel sender(dir / "Varnel");
    // SendFrame reports false when the folder and socket do not exist at all.
    EXPECT_FALSE(sender.SendFrame(FrameType::Probe, {}));  // no folder, no socket
    {
        MessageChannel owner(dir / "Varnel");
        ASSERT_TRUE(owner.OpenChannel());
    }
    // Once the owner's scope ends the socket file is gone, so the next send also finds nothing to
    // connect to.
    EXPECT_FALSE(std::filesystem::exists(dir / "Varnel/instance.sock"));  // removed on close
    EXPECT_FALSE(sender.SendFrame(FrameType::Probe, {}));
    EXPECT_FALSE(sender.SendFrame(FrameType::Paths, std::string(kMaxFrameBody + 1, 'x')));
}

TEST(MessageChannel, AStaleSocketIsTakenOver) {
    TempDir dir;
    std::filesystem::create_directory(dir / "Varnel");
    std::filesystem::permissions(dir / "Varnel", std::filesystem::perms::owner_all);
    // What a killed owner leaves: a bound socket that nobody listens on, no lock.
    const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // The address is zeroed and the copy stops one byte short, so sun_path keeps its terminating
    // NUL.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    (dir / "Varnel/instance.sock").copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(stale);

    MessageChannel sender(dir / "Varnel");
    // Nothing listens on the stale socket, so the connection attempt fails and nothing is
    // delivered.
    EXPECT_FALSE(sender.SendFrame(FrameType::Probe, {}));
    MessageChannel owner(dir / "Varnel");
    // The new owner takes the path over even though the old socket file is still there.
    ASSERT_TRUE(owner.OpenChannel());
    OwnerThread thread(owner, true);
    EXPECT_TRUE(sender.SendFrame(FrameType::Probe, {}));
}

TEST(MessageChannel, AFrameNotAnsweredIsNotDelivered) {
    TempDir dir;
    MessageChannel owner(dir / "Varnel");
    ASSERT_TRUE(owner.OpenChannel());
    MessageChannel sender(dir / "Varnel");
    // The owner reads the frame but never acknowledges it, so the sender gives up after 100 ms and
    // reports failure.
    sender.sendTimeout = 100ms;
    OwnerThread thread(owner, false);
    EXPECT_FALSE(sender.SendFrame(FrameType::ToFront, {}));
}

TEST(MessageChannel, AfterQuitTheSenderLearnsWhenTheOwnerHasEnded) {
    TempDir dir;
    // The owner is held in a unique_ptr so that another thread can destroy it at a chosen moment.
    auto owner = std::make_unique<MessageChannel>(dir / "Varnel");
    ASSERT_TRUE(owner->OpenChannel());
    MessageChannel sender(dir / "Varnel");
    {
        OwnerThread thread(*owner, true);
        ASSERT_TRUE(sender.SendFrame(FrameType::Quit, {}));
    }
    // The owner is destroyed 50 ms later, which stands in for the owner's process ending while the
    // sender is already waiting.
    std::thread ending([&owner] {
        std::this_thread::sleep_for(50ms);
        owner.reset();  // the process ends
    });
    EXPECT_TRUE(sender.WaitForOwnerToEnd());
    ending.join();
    // Once the owner has ended, the former sender can take the channel itself.
    EXPECT_TRUE(sender.OpenChannel());
}

TEST(MessageChannel, BrokenFramesAreDroppedUnanswered) {
    TempDir dir;
    MessageChannel owner(dir / "Varnel");
    ASSERT_TRUE(owner.OpenChannel());
    struct Case {
        const char* what;
        std::string bytes;
        FrameReader::Status status;
    };
    // SendRaw closes after its bytes, so a truncated frame and an empty stream end as Invalid
    // here, not NeedMore as in FrameReader. Seven bytes are the 5-byte header plus 2 of the 4 body
    // bytes. An empty Paths frame is still Complete.
    const std::vector<Case> cases = {
        {"truncated", EncodeFrame(FrameType::Paths, "/a/b").substr(0, 7), FrameReader::Status::Invalid},
        {"oversized length", Header(4, kMaxFrameBody + 1) + "/a", FrameReader::Status::Invalid},
        {"empty paths", EncodeFrame(FrameType::Paths, ""), FrameReader::Status::Complete},
        {"nothing at all", "", FrameReader::Status::Invalid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts a fresh OwnerThread on the same owner, which serves one connection
        // each time.
        OwnerThread thread(owner, true);
        SendRaw(owner.SocketPath(), c.bytes);
        thread.thread.join();
        EXPECT_EQ(thread.status, c.status);
    }
}

// Every peer looks like a process of another user.
struct ForeignPeers : PosixApi {
    int Getsockopt(int fd, int level, int name, void* value, socklen_t* length) override {
        const int result = PosixApi::Getsockopt(fd, level, name, value, length);
        // The peer's uid from SO_PEERCRED is shifted after a successful call, so every peer looks
        // like a different user.
        if (result == 0 && level == SOL_SOCKET && name == SO_PEERCRED) static_cast<ucred*>(value)->uid += 4242;
        return result;
    }
};

// This process looks like one of another user.
struct OtherUser : PosixApi {
    uid_t Getuid() override { return ::getuid() + 4242; }
};

TEST(MessageChannel, OnlyTheSameUserIsHeardOrSpokenTo) {
    TempDir dir;
    ForeignPeers foreign;
    MessageChannel owner(dir / "Varnel", foreign);
    ASSERT_TRUE(owner.OpenChannel());
    SendRaw(owner.SocketPath(), EncodeFrame(FrameType::Probe, {}));
    pollfd entry{owner.ListeningFd(), POLLIN, 0};
    // The test waits until the connection is pending, so that AcceptConnection has one to refuse.
    ASSERT_EQ(::poll(&entry, 1, 10000), 1);
    EXPECT_EQ(owner.AcceptConnection(), -1);  // closed unheard

    MessageChannel sender(dir / "Varnel", foreign);
    // The sender's check of the listening owner's credentials fails, so nothing is written.
    EXPECT_FALSE(sender.SendFrame(FrameType::Probe, {}));  // never writes to a stranger

    // A folder of someone else is not used at all.
    OtherUser other;
    // The folder belongs to the real uid, not to the one OtherUser reports, so both the lock and
    // the channel are refused.
    MessageChannel intruder(dir / "Varnel", other);
    EXPECT_FALSE(intruder.LockStarts());
    EXPECT_FALSE(intruder.OpenChannel());
}

TEST(MessageChannel, TheFolderIsMadePrivate) {
    TempDir dir;
    std::filesystem::create_directory(dir / "Varnel");
    // The folder starts open to everyone, and LockStarts must narrow it to 0700.
    std::filesystem::permissions(dir / "Varnel", std::filesystem::perms::all);
    MessageChannel owner(dir / "Varnel");
    ASSERT_TRUE(owner.LockStarts());
    struct stat info {};
    ASSERT_EQ(::stat((dir / "Varnel").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // An empty path turns the channel off: locking, opening and sending all fail.
    MessageChannel disabled("");
    EXPECT_FALSE(disabled.LockStarts());
    EXPECT_FALSE(disabled.OpenChannel());
    EXPECT_FALSE(disabled.SendFrame(FrameType::Probe, {}));
}

}  // namespace
}  // namespace varnel
