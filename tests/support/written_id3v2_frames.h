// The frames a write gives an ID3v2 tag, for tests and benchmarks that build a
// tag's bytes themselves: the tag is written into a scratch file that had none,
// as the tag writer writes it, and its frames are cut out of the file's bytes.
#pragma once

#include <string>

#include "id3/id3v2_tag.h"
#include "id3/tag_file.h"
#include "temp_dir.h"  // beside this file: the benchmarks include it too

namespace varnel::testing {

// The frames of a new tag holding the tag's fields, in the order written; empty
// fields write none. BuildId3v2TagBytes makes a whole tag of them.
inline std::string WrittenId3v2Frames(const Id3v2Tag& tag) {
    TempDir dir;
    dir.Write("frames.mp3", "");
    if (!WriteId3v2Tag(dir / "frames.mp3", tag)) return {};  // every field empty: no frames
    const std::string bytes = dir.Read("frames.mp3");
    // A new tag is its header, its frames and the padding an empty tag has too.
    return bytes.substr(kId3v2HeaderLength, bytes.size() - BuildId3v2TagBytes("").size());
}

}  // namespace varnel::testing
