#include "undo/identity_reader.h"

#include <fcntl.h>

namespace varnel {

IdentityReader::IdentityReader(PosixApi& os) : m_os(os) {}

IdentityReader::IdentityReader(PosixApi& os, bool attributes) : m_os(os), m_listed(true), m_attributes(attributes) {}

std::size_t IdentityReader::Submit(std::vector<IdentityRequest> requests) {
    auto batch = std::make_unique<Batch>();
    batch->requests = std::move(requests);
    Batch* reading = batch.get();
    const std::size_t ticket = m_pool.Submit([this, reading] {
        reading->identities.reserve(reading->requests.size());
        if (m_listed) reading->statuses.resize(reading->requests.size());
        for (std::size_t i = 0; i < reading->requests.size(); ++i) {
            const IdentityRequest& request = reading->requests[i];
            const int folderFd = m_folder.Get(request.folder);
            std::expected<PathIdentity, Error> identity;
            if (m_listed) {
                // A folder that cannot be opened is read by the whole path.
                const std::string path = folderFd >= 0 ? std::string() : request.folder + request.name;
                identity = ReadListedIdentityAt(folderFd >= 0 ? folderFd : AT_FDCWD,
                                                folderFd >= 0 ? request.name.c_str() : path.c_str(), m_attributes,
                                                reading->statuses[i], m_os);
            } else {
                identity = folderFd >= 0 ? ReadPathIdentityAt(folderFd, request.name.c_str(), m_os)
                                         : ReadPathIdentity(request.folder + request.name, m_os);
            }
            reading->identities.push_back(identity.value_or(PathIdentity{}));
        }
    });
    m_batches.emplace(ticket, std::move(batch));
    return ticket;
}

std::vector<PathIdentity> IdentityReader::Take(std::size_t ticket) {
    m_pool.Wait(ticket);
    auto found = m_batches.extract(ticket);
    return found.empty() ? std::vector<PathIdentity>{} : std::move(found.mapped()->identities);
}

std::vector<PathIdentity> IdentityReader::TakeListed(std::size_t ticket, std::vector<RestoredStatus>& statuses) {
    m_pool.Wait(ticket);
    auto found = m_batches.extract(ticket);
    if (found.empty()) return {};
    statuses = std::move(found.mapped()->statuses);
    return std::move(found.mapped()->identities);
}

std::optional<std::vector<PathIdentity>> IdentityReader::TryTake(std::size_t ticket) {
    if (!m_pool.Done(ticket)) return std::nullopt;
    return Take(ticket);
}

}  // namespace varnel
