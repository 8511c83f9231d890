/*
 * Turns bytes into CRC-32, MD5, MD4, MD2 and SHA1 hexadecimal text. Each whole-set call runs a
 * fresh calculator through Begin, Update, Finish and ResultText. Begin marks the wanted algorithms
 * and picks the costliest one. Update feeds both lanes, Finish writes the Nettle digests into
 * their slots, and ResultText formats them. DigestFile streams a file's chunks through the same
 * steps.
 */
#include "platform/hash_calculator.h"

#include <algorithm>

#include <zlib.h>

#include "platform/file_reading.h"

namespace varnel {

namespace {

// Two digits per byte, high nibble first: 0x3A gives "3A".
std::string HexText(const std::uint8_t* bytes, std::size_t size) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0x0F];
    }
    return text;
}

std::string ToLowerHex(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// The dereference holds because Begin activated this algorithm and Finish ran, so ResultText
// cannot return nothing here.
std::string OneShot(HashAlgorithm algorithm, std::string_view bytes, bool sixteenChars, bool lowerCase) {
    HashCalculator calculator;
    calculator.Begin({algorithm});
    calculator.Update(bytes);
    calculator.Finish();
    return *calculator.ResultText(algorithm, sixteenChars, lowerCase);
}

}  // namespace

std::string HashCalculator::ComputeCrc32(std::string_view bytes, bool lowerCase) {
    return OneShot(HashAlgorithm::Crc32, bytes, false, lowerCase);
}
std::string HashCalculator::ComputeMd5(std::string_view bytes, bool sixteenChars, bool lowerCase) {
    return OneShot(HashAlgorithm::Md5, bytes, sixteenChars, lowerCase);
}
std::string HashCalculator::ComputeMd4(std::string_view bytes, bool sixteenChars, bool lowerCase) {
    return OneShot(HashAlgorithm::Md4, bytes, sixteenChars, lowerCase);
}
std::string HashCalculator::ComputeMd2(std::string_view bytes, bool sixteenChars, bool lowerCase) {
    return OneShot(HashAlgorithm::Md2, bytes, sixteenChars, lowerCase);
}
std::string HashCalculator::ComputeSha1(std::string_view bytes, bool lowerCase) {
    return OneShot(HashAlgorithm::Sha1, bytes, false, lowerCase);
}

void HashCalculator::Begin(const std::vector<HashAlgorithm>& algorithms) {
    m_active.fill(false);
    for (const HashAlgorithm algorithm : algorithms) m_active[Index(algorithm)] = true;
    m_costliest = HashAlgorithm::Crc32;
    // The list runs from cheapest to costliest, and the last active entry wins. With MD5 and SHA1
    // begun, m_costliest ends as MD5. With none begun, it stays Crc32.
    for (const HashAlgorithm algorithm :
         {HashAlgorithm::Crc32, HashAlgorithm::Sha1, HashAlgorithm::Md4, HashAlgorithm::Md5, HashAlgorithm::Md2}) {
        if (m_active[Index(algorithm)]) m_costliest = algorithm;
    }
    m_finished = false;
    m_length = 0;
    // crc32_z with no buffer gives zlib's initial CRC value.
    m_crc = static_cast<std::uint32_t>(::crc32_z(0, nullptr, 0));
    md5_init(&m_md5);
    md4_init(&m_md4);
    md2_init(&m_md2);
    sha1_init(&m_sha1);
}

void HashCalculator::Update(std::string_view chunk) {
    UpdateLane(HashLane::Costliest, chunk);
    UpdateLane(HashLane::Rest, chunk);
}

bool HashCalculator::Updates(HashLane lane, HashAlgorithm algorithm) const {
    // Each active algorithm belongs to exactly one lane: its own lane if it is m_costliest, Rest
    // otherwise. This keeps two lane threads from ever touching the same context.
    return m_active[Index(algorithm)] && (algorithm == m_costliest) == (lane == HashLane::Costliest);
}

void HashCalculator::UpdateLane(HashLane lane, std::string_view chunk) {
    if (m_finished || chunk.empty()) return;
    const auto* data = reinterpret_cast<const std::uint8_t*>(chunk.data());
    const std::size_t size = chunk.size();
    // Only Rest counts the length, so each chunk is counted once even though both lanes see it.
    if (lane == HashLane::Rest) m_length += size;
    if (Updates(lane, HashAlgorithm::Crc32)) m_crc = static_cast<std::uint32_t>(::crc32_z(m_crc, data, size));
    if (Updates(lane, HashAlgorithm::Md5)) md5_update(&m_md5, size, data);
    if (Updates(lane, HashAlgorithm::Md4)) md4_update(&m_md4, size, data);
    if (Updates(lane, HashAlgorithm::Md2)) md2_update(&m_md2, size, data);
    if (Updates(lane, HashAlgorithm::Sha1)) sha1_update(&m_sha1, size, data);
}

std::size_t HashCalculator::BegunCount() const {
    return static_cast<std::size_t>(std::count(m_active.begin(), m_active.end(), true));
}

// CRC-32 needs no closing step; ResultText reads m_crc directly.
void HashCalculator::Finish() {
    if (m_finished) return;
    m_finished = true;
    if (m_active[Index(HashAlgorithm::Md5)]) {
        md5_digest(&m_md5, MD5_DIGEST_SIZE, m_digests[Index(HashAlgorithm::Md5)].data());
    }
    if (m_active[Index(HashAlgorithm::Md4)]) {
        md4_digest(&m_md4, MD4_DIGEST_SIZE, m_digests[Index(HashAlgorithm::Md4)].data());
    }
    if (m_active[Index(HashAlgorithm::Md2)]) {
        md2_digest(&m_md2, MD2_DIGEST_SIZE, m_digests[Index(HashAlgorithm::Md2)].data());
    }
    if (m_active[Index(HashAlgorithm::Sha1)]) {
        sha1_digest(&m_sha1, SHA1_DIGEST_SIZE, m_digests[Index(HashAlgorithm::Sha1)].data());
    }
}

std::optional<std::string> HashCalculator::ResultText(HashAlgorithm algorithm, bool sixteenChars,
                                                      bool lowerCase) const {
    if (!m_finished || !m_active[Index(algorithm)]) return std::nullopt;
    std::string text;
    switch (algorithm) {
        case HashAlgorithm::Crc32: {
            // No bytes give "", not the CRC of the empty input.
            if (m_length == 0) return std::string();
            const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(m_crc >> 24),
                                           static_cast<std::uint8_t>(m_crc >> 16),
                                           static_cast<std::uint8_t>(m_crc >> 8), static_cast<std::uint8_t>(m_crc)};
            text = HexText(bytes, sizeof bytes);
            // Leading zeros go, but the last digit always stays. 0x0000ABCD gives "ABCD", and a
            // CRC of 0 gives "0" because the cut stops at size - 1 = 7.
            text.erase(0, std::min(text.find_first_not_of('0'), text.size() - 1));
            break;
        }
        case HashAlgorithm::Sha1: text = HexText(m_digests[Index(algorithm)].data(), SHA1_DIGEST_SIZE); break;
        case HashAlgorithm::Md5:
        case HashAlgorithm::Md4:
        case HashAlgorithm::Md2:
            // MD5, MD4 and MD2 digests are all 16 bytes, so MD5_DIGEST_SIZE fits each. Offset 8,
            // length 16 keeps characters 9 to 24 of the 32.
            text = HexText(m_digests[Index(algorithm)].data(), MD5_DIGEST_SIZE);
            if (sixteenChars) text = text.substr(8, 16);
            break;
    }
    return lowerCase ? ToLowerHex(std::move(text)) : text;
}

std::expected<void, Error> HashCalculator::DigestFile(const std::string& path,
                                                      const std::vector<HashAlgorithm>& algorithms, PosixApi& os) {
    Begin(algorithms);
    auto read = ReadFileInChunks(
        path, [this](std::string_view chunk) { Update(chunk); }, os);
    if (!read) {
        // With no algorithm active, ResultText gives nothing for every algorithm, even if Finish
        // is called later. Partial data is never reported as a digest.
        m_active.fill(false);
        return read;
    }
    Finish();
    return {};
}

}  // namespace varnel
