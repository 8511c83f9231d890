// Files to tell text from bytes with: binaries that hold NUL bytes (random ones,
// the heads of a PNG, a gzip and an ELF file) and short texts, Latin and Chinese,
// in each encoding a text file comes in.
#pragma once

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "utilities/codec.h"
#include "utilities/text_encoding.h"

namespace varnel::testing {

// `size` random bytes, none of them NUL but the `nuls` put at random places.
inline std::string RandomBytes(unsigned seed, std::size_t size, std::size_t nuls) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes) byte = static_cast<char>(1 + random() % 255);
    for (std::size_t i = 0; i < nuls; ++i) bytes[random() % size] = '\0';
    return bytes;
}

// The first bytes of this test program: an ELF file.
inline std::string ElfHead() {
    std::ifstream in("/proc/self/exe", std::ios::binary);
    std::string bytes(4096, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

struct Binary {
    std::string what;
    std::string bytes;
};

inline std::vector<Binary> Binaries() {
    std::vector<Binary> binaries;
    for (unsigned seed = 1; seed <= 6; ++seed) {
        binaries.push_back({"random, one NUL " + std::to_string(seed), RandomBytes(seed, 64, 1)});
        binaries.push_back({"random, many NULs " + std::to_string(seed), RandomBytes(seed, 512, 60)});
    }
    binaries.push_back(
        {"png", std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x10\0\0\0\x10\x08\x06\0\0\0\x1f\xf3\xff"
                            "a",
                            33)});
    binaries.push_back({"gzip", std::string("\x1f\x8b\x08\0\0\0\0\0\0\x03\xcbH\xcd\xc9\xc9\x07\0\x86\xa6\x10"
                                            "6\x05\0\0\0",
                                            25)});
    binaries.push_back({"elf", ElfHead()});
    return binaries;
}

struct Text {
    std::string what;
    TextEncoding encoding;
    std::string text;
};

inline std::vector<Text> Texts() {
    const std::string latin = "line one\r\nline two\r\n";
    const std::string chinese = "第一行 中文\r\n第二行，一二三\r\n";
    return {
        {"UTF-16 LE, Latin", TextEncoding::Utf16Le, latin},
        {"UTF-16 BE, Latin", TextEncoding::Utf16Be, latin},
        {"UTF-16 LE without BOM, Latin", TextEncoding::Utf16LeNoBom, latin},
        {"UTF-16 BE without BOM, Latin", TextEncoding::Utf16BeNoBom, latin},
        {"UTF-16 LE, Chinese", TextEncoding::Utf16Le, chinese},
        {"UTF-16 BE, Chinese", TextEncoding::Utf16Be, chinese},
        {"UTF-16 LE without BOM, Chinese", TextEncoding::Utf16LeNoBom, chinese},
        {"UTF-16 BE without BOM, Chinese", TextEncoding::Utf16BeNoBom, chinese},
        {"GBK", TextEncoding::Gbk, chinese},
        {"UTF-8", TextEncoding::Utf8, chinese},
        {"UTF-8, Latin", TextEncoding::Utf8, latin},
    };
}

// The text's bytes in `encoding`, its BOM first.
inline std::string EncodedText(const std::string& text, TextEncoding encoding) {
    return std::string(BomOfEncoding(encoding)) + EncodeToCodec(text, CodecOfEncoding(encoding)).value();
}

}  // namespace varnel::testing
