#include "undo/identity_reader.h"

namespace varnel {

IdentityReader::IdentityReader(PosixApi& os) : m_os(os) {}

std::size_t IdentityReader::Submit(std::vector<IdentityRequest> requests) {
    auto batch = std::make_unique<Batch>();
    batch->requests = std::move(requests);
    Batch* reading = batch.get();
    const std::size_t ticket = m_pool.Submit([this, reading] {
        reading->identities.reserve(reading->requests.size());
        for (const IdentityRequest& request : reading->requests) {
            const int folderFd = m_folder.Get(request.folder);
            auto identity = folderFd >= 0 ? ReadPathIdentityAt(folderFd, request.name.c_str(), m_os)
                                          : ReadPathIdentity(request.folder + request.name, m_os);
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

std::optional<std::vector<PathIdentity>> IdentityReader::TryTake(std::size_t ticket) {
    if (!m_pool.Done(ticket)) return std::nullopt;
    return Take(ticket);
}

}  // namespace varnel
