// Files to tell text from bytes with: binaries that hold NUL bytes (random ones,
// the heads of a PNG, a gzip and an ELF file, ASCII text with a stray NUL) and
// short texts, Latin, Chinese, mixed and with emoji, in each encoding a text file
// comes in; and texts whose encoding cannot be told (Latin-1, which this program
// does not write; bytes that read as plausibly in two encodings).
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
    binaries.push_back({"ASCII text with one NUL", std::string("hello world text\0more text here\n", 32)});
    // Without a BOM, nothing in them tells UTF-16 emoji from bytes.
    binaries.push_back({"UTF-16 LE without BOM, emoji only", EncodeToCodec("😀😀😀", "UTF-16LE").value()});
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
    // No ASCII at all: UTF-16 of it holds no NUL but where a character has one.
    const std::string chineseOnly = "我们在这里说明文件的内容，请大家看看。";
    const std::string mixed = "批量处理 files: 第 2 行\r\n";
    const std::string emoji = "smile 😀 and wave 👋\r\n";
    return {
        {"UTF-16 LE without BOM, Chinese only", TextEncoding::Utf16LeNoBom, chineseOnly},
        {"UTF-16 BE without BOM, Chinese only", TextEncoding::Utf16BeNoBom, chineseOnly},
        {"UTF-16 LE without BOM, mixed", TextEncoding::Utf16LeNoBom, mixed},
        {"UTF-16 BE without BOM, mixed", TextEncoding::Utf16BeNoBom, mixed},
        {"UTF-16 LE without BOM, emoji", TextEncoding::Utf16LeNoBom, emoji},
        {"UTF-16 BE, emoji", TextEncoding::Utf16Be, emoji},
        {"UTF-16 LE, mixed", TextEncoding::Utf16Le, mixed},
        {"UTF-8 with BOM", TextEncoding::Utf8Bom, chinese},
        {"UTF-8, emoji", TextEncoding::Utf8, emoji},
        {"GBK, mixed", TextEncoding::Gbk, mixed},
        {"GBK, Chinese only", TextEncoding::Gbk, chineseOnly},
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
        // As UTF-16 BE the bytes would be 慢: ASCII, as every detector says.
        {"two ASCII letters", TextEncoding::Utf8, "ab"},
    };
}

// Texts whose encoding cannot be told: readers show a guess, writers refuse them.
inline std::vector<Binary> Doubtful() {
    return {
        {"Latin-1", EncodeToCodec("café crème brûlée, à la carte\n", "ISO-8859-1").value()},
        {"Latin-1, letters that pair as GBK", EncodeToCodec("Ærøskøbing Ørsted Åsa\n", "ISO-8859-1").value()},
        // libmagic calls it binary, uchardet ASCII: no writer takes a side.
        {"DOS text ending in the end-of-file mark Ctrl-Z", "line one\r\nline two\r\n\x1a"},
        {"UTF-8 with a control byte", "text \x01 with a control byte\n"},
    };
}

// The text's bytes in `encoding`, its BOM first.
inline std::string EncodedText(const std::string& text, TextEncoding encoding) {
    return std::string(BomOfEncoding(encoding)) + EncodeToCodec(text, CodecOfEncoding(encoding)).value();
}

}  // namespace varnel::testing
