/*
 * Reads path identities in batches on a pipeline of one helper. Submit wraps each batch in a job
 * that Read fills, and the pipeline hands each filled batch back to the take callback. Read goes
 * through the folder held open when it can be opened, and by the joined path otherwise. A reader
 * built for a listing undo also fills one status per request from the same call.
 */
#include "undo/identity_reader.h"

#include <fcntl.h>

namespace varnel {

namespace {

// Batches are read one after the other: one folder held open serves them all.
constexpr std::size_t kOneHelper = 1;

}  // namespace

IdentityReader::IdentityReader(PosixApi& os, std::size_t ahead, Take take)
    : m_os(os), m_reading(kOneHelper, ahead, std::move(take)) {}

IdentityReader::IdentityReader(PosixApi& os, bool attributes, std::size_t ahead, Take take)
    : m_os(os), m_listed(true), m_attributes(attributes), m_reading(kOneHelper, ahead, std::move(take)) {}

void IdentityReader::Submit(std::vector<IdentityRequest> requests) {
    m_reading.Hand([this, requests = std::move(requests)]() mutable {
        IdentityBatch batch;
        batch.requests = std::move(requests);
        Read(batch);
        return batch;
    });
}

void IdentityReader::Read(IdentityBatch& batch) {
    batch.identities.reserve(batch.requests.size());
    if (m_listed) batch.statuses.resize(batch.requests.size());
    for (std::size_t i = 0; i < batch.requests.size(); ++i) {
        const IdentityRequest& request = batch.requests[i];
        const int folderFd = m_folder.Get(request.folder);
        std::expected<PathIdentity, Error> identity;
        if (m_listed) {
            // A folder that cannot be opened is read by the whole path.
            const std::string path = folderFd >= 0 ? std::string() : request.folder + request.name;
            // Without a folder descriptor the joined path is resolved from AT_FDCWD, so the full
            // path is used in place of the bare name.
            identity = ReadListedIdentityAt(folderFd >= 0 ? folderFd : AT_FDCWD,
                                            folderFd >= 0 ? request.name.c_str() : path.c_str(), m_attributes,
                                            batch.statuses[i], m_os);
        } else {
            identity = ReadNamedIdentity(folderFd, request.folder, request.name, m_os);
        }
        // A failed read still pushes a default identity, so identities stay one per request and in
        // request order.
        batch.identities.push_back(identity.value_or(PathIdentity{}));
    }
}

}  // namespace varnel
