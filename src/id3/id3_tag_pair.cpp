#include "id3/id3_tag_pair.h"

#include "id3/tag_file.h"

namespace varnel {

Id3TagReads ReadId3TagPair(const std::string& path, Id3TagPair& tags, bool v1, bool v2, PosixApi& os) {
    return ReadId3TagPair(TagFileReader(path, os), tags, v1, v2);
}

Id3TagReads ReadId3TagPair(const TagFileReader& file, Id3TagPair& tags, bool v1, bool v2) {
    Id3TagReads reads;
    if (v1) reads.v1 = ReadId3v1Tag(file, tags.v1, &reads.readError);
    // A file that failed one read is not read again: neither of its tags is known.
    if (v2) {
        reads.v2 = reads.readError ? TagReadResult::Unreadable
                                   : ReadId3v2Tag(file, tags.v2, &tags.v2Room, &reads.v2Unaccounted, &reads.readError);
    }
    return reads;
}

}  // namespace varnel
