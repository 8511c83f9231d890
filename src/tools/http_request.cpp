/*
 * Fetches a web page as text, with only one request running at a time across the program. The body
 * is collected up to a byte limit, then decoded by the charset in the response's Content-Type,
 * with general text-file decoding as the fallback.
 */
#include "tools/http_request.h"

#include <mutex>

#include "utilities/char_forms.h"
#include "utilities/codec.h"

namespace varnel {

namespace {

// The charset parameter of a Content-Type value, lowered, without quotes.
std::string CharsetOf(std::string_view contentType) {
    const std::string lowered = ToLowerAscii(contentType);
    const auto at = lowered.find("charset=");
    if (at == std::string::npos) return {};
    // The offset 8 is the length of "charset=", and the value ends at the next ";". `text/html;
    // Charset="UTF-8"` gives utf-8.
    std::string_view value = std::string_view(lowered).substr(at + 8);
    value = value.substr(0, value.find(';'));
    while (!value.empty() && (value.front() == ' ' || value.front() == '"' || value.front() == '\''))
        value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '"' || value.back() == '\''))
        value.remove_suffix(1);
    return std::string(value);
}

}  // namespace

std::string DecodeWebText(std::string_view bytes, std::string_view contentType) {
    const std::string charset = CharsetOf(contentType);
    if (!charset.empty()) {
        // GB2312 pages hold GBK characters as often as not: read them with the wider table.
        const char* codec = charset == "gb2312" || charset == "gbk" ? kCodecGbk : charset.c_str();
        // A charset the decoder rejects falls through to DecodeTextFile.
        if (auto text = DecodeFromCodec(bytes, codec, CodecMode::Lenient)) return *text;
    }
    return DecodeTextFile(bytes);
}

HttpTextResult HttpRequest(const std::string& url, const HttpOptions& options, std::size_t maxBytes) {
    static std::mutex oneAtATime;
    // With try_to_lock, a second concurrent call returns an error at once instead of waiting.
    std::unique_lock lock(oneAtATime, std::try_to_lock);
    HttpTextResult result;
    if (!lock.owns_lock()) {
        result.error = "已有网络请求正在进行";
        return result;
    }
    HttpClient client;
    HttpOptions request = options;
    // The caller's user agent is always replaced by the program's own.
    request.userAgent = ProgramUserAgent();
    std::string body;
    const HttpResult answer =
        client.SendRequest(url, request, [&body, maxBytes](std::string_view piece, std::string& error) {
            // The subtraction cannot go negative, because body never grows past maxBytes. An
            // oversized piece clears the body and stops the transfer.
            if (piece.size() > maxBytes - body.size()) {
                error = "网页过大（超过 " + std::to_string(maxBytes / 1024) + " KB），没有读完";
                body.clear();
                return false;
            }
            body.append(piece);
            return true;
        });
    result.status = answer.status;
    if (!answer.Succeeded()) {
        result.error = answer.FailureText();
        return result;
    }
    result.ok = true;
    result.text = DecodeWebText(body, answer.contentType);
    return result;
}

}  // namespace varnel
