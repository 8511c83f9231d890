// A file's content converted whole in memory, for tests of the conversions: the
// streamed conversion a content convert run writes into a file, gathered into a
// string.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "filetasks/content_convert.h"
#include "filetasks/content_text.h"

namespace varnel::testing {

// The file's new bytes (see ConvertFileContent); a conversion that fails gives its error.
inline std::expected<std::string, Error> ConvertTextOfFile(std::string_view bytes, const ConvertOptions& options) {
    StringSink sink;
    if (auto converted = ConvertFileContent(bytes, options, sink); !converted) {
        return std::unexpected(converted.error());
    }
    return std::move(sink.Bytes());
}

}  // namespace varnel::testing
