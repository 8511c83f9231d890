/*
 * Encodes and decodes the frames exchanged between instances and prepares the paths they carry.
 * EncodeFrame writes the type byte, the body length and the body. FrameReader rebuilds one frame
 * from chunks of any size and keeps its final status once the frame is whole or invalid.
 * JoinPathList and SplitPathList convert between a path list and a NUL-separated body, and
 * MakePathsAbsolute anchors relative command-line paths before they are sent.
 */
#include "frame/instance_frames.h"

#include <algorithm>

#include "utilities/path_routines.h"

namespace varnel {

namespace {

// The check relies on the frame types being contiguous from Probe to Paths, so any new type added
// outside that range would be rejected as invalid.
bool IsKnownType(std::uint8_t type) {
    return type >= static_cast<std::uint8_t>(FrameType::Probe) && type <= static_cast<std::uint8_t>(FrameType::Paths);
}

}  // namespace

// For example, a Paths frame with the 2-byte body "ab" is encoded as 04 02 00 00 00 'a' 'b'.
std::string EncodeFrame(FrameType type, std::string_view body) {
    std::string frame;
    frame.reserve(kFrameHeaderSize + body.size());
    frame.push_back(static_cast<char>(type));
    const auto length = static_cast<std::uint32_t>(body.size());
    // The length is written lowest byte first, which is the little-endian order that Feed reads
    // back.
    for (int shift = 0; shift < 32; shift += 8) frame.push_back(static_cast<char>((length >> shift) & 0xFF));
    frame.append(body);
    return frame;
}

FrameReader::Status FrameReader::Feed(std::string_view bytes) {
    // Complete and Invalid are both final. Feeding more bytes returns the same status and changes
    // nothing.
    if (m_status != Status::NeedMore) return m_status;
    if (m_header.size() < kFrameHeaderSize) {
        // The header may arrive in pieces. After 2 bytes and then 3 bytes, the second call
        // completes the 5 header bytes and goes on to the body with whatever is left of the chunk.
        const std::size_t take = std::min(kFrameHeaderSize - m_header.size(), bytes.size());
        m_header.append(bytes.substr(0, take));
        bytes.remove_prefix(take);
        if (m_header.size() < kFrameHeaderSize) return m_status;
        const auto type = static_cast<std::uint8_t>(m_header[0]);
        std::uint32_t length = 0;
        // Each byte goes through unsigned char so that a byte of 0x80 or above is not
        // sign-extended into the higher bits.
        for (int i = 0; i < 4; ++i) length |= std::uint32_t(static_cast<unsigned char>(m_header[1 + i])) << (8 * i);
        if (!IsKnownType(type) || length > kMaxFrameBody) return m_status = Status::Invalid;
        m_frame.type = static_cast<FrameType>(type);
        // A command must declare length 0. With length 0, the body step below takes nothing and
        // marks the frame complete right away.
        if (m_frame.type != FrameType::Paths && length != 0) return m_status = Status::Invalid;
        // The body grows as its bytes arrive: a peer that declares a large body
        // and sends little costs little.
        m_bodyLength = length;
    }
    // The body step takes no more than the declared length, so any bytes after the frame in the
    // same chunk are dropped.
    const std::size_t take = std::min(m_bodyLength - m_frame.body.size(), bytes.size());
    m_frame.body.append(bytes.substr(0, take));
    if (m_frame.body.size() == m_bodyLength) m_status = Status::Complete;
    return m_status;
}

std::string JoinPathList(const std::vector<std::string>& paths) {
    std::string body;
    for (const std::string& path : paths) {
        if (path.empty()) continue;
        // NUL goes only between paths, never at the end. For example, {"/a", "", "/b"} becomes
        // "/a\0/b".
        if (!body.empty()) body.push_back('\0');
        body.append(path);
    }
    return body;
}

std::vector<std::string> SplitPathList(std::string_view body) {
    std::vector<std::string> paths;
    while (!body.empty()) {
        const std::size_t end = body.find('\0');
        const std::string_view path = body.substr(0, end);
        // Doubled or trailing NULs produce empty pieces, which are skipped, so a body of "\0/a\0"
        // yields just {"/a"}.
        if (!path.empty()) paths.emplace_back(path);
        if (end == std::string_view::npos) break;
        body.remove_prefix(end + 1);
    }
    return paths;
}

std::vector<std::string> MakePathsAbsolute(const std::vector<std::string>& paths, const std::string& currentFolder) {
    std::vector<std::string> absolute;
    absolute.reserve(paths.size());
    for (const std::string& path : paths) {
        if (path.empty()) continue;
        if (path.front() == '/' || currentFolder.empty()) {
            absolute.push_back(path);
        } else {
            // The folder and the path are only joined, with no ".." or "." resolved, so any such
            // parts travel on unchanged.
            absolute.push_back(WithTrailingSlash(currentFolder) + path);
        }
    }
    return absolute;
}

}  // namespace varnel
