/*
 * Decides how a list row is previewed from its file extension and builds the one-line status
 * summary for that row. ClassifyPreview checks comma lists in a fixed order, so the first list
 * that names the extension wins. ReadTextPreview reads one byte past the shown limit to learn
 * whether the text was cut, then hands the bytes to TextPreviewOf. SummarizeRow picks its source
 * by extension: ID3 tags for MP3, a page title, a shortcut target, an internet link, a font name,
 * or else the folder.
 */
#include "frame/row_preview.h"

#include "filetasks/shortcut_file.h"
#include "id3/id3_info_text.h"
#include "id3/id3v1_tag.h"
#include "id3/id3v2_tag.h"
#include "platform/file_reading.h"
#include "platform/font_face_name.h"
#include "platform/marked_text_editor.h"
#include "utilities/char_forms.h"
#include "utilities/text_encoding.h"

namespace varnel {

namespace {

constexpr std::string_view kSoundExtensions = "mp3,wav,mid";
constexpr std::string_view kPageExtensions = "htm,html,shtm,shtml,asp,php,jsp,net,mspx,mht,mhtml";
constexpr std::string_view kFontExtensions = "fon,ttf,ttc";

}  // namespace

// Splits on commas and checks each item in turn; the last item is compared after find gives npos,
// since substr(0, npos) takes the rest. For example, "HTML" against "htm,html" fails on "htm",
// drops four characters, then matches "html". An empty extension matches an empty item, such as
// the tail of "a,".
bool IsExtensionInList(std::string_view extension, std::string_view list) {
    const std::string wanted = ToLowerAscii(extension);
    while (true) {
        const std::size_t comma = list.find(',');
        if (ToLowerAscii(list.substr(0, comma)) == wanted) return true;
        if (comma == std::string_view::npos) return false;
        list.remove_prefix(comma + 1);
    }
}

PreviewKind ClassifyPreview(std::string_view extension, std::string_view textExtensions) {
    // Answered before any list, since an empty extension would otherwise match an empty item.
    if (extension.empty()) return PreviewKind::Other;
    // The user's text list is checked only after pictures, so a picture extension placed in it
    // still previews as a picture, while "mp3" placed in it becomes Text.
    if (IsExtensionInList(extension, kPictureExtensions)) return PreviewKind::Picture;
    if (IsExtensionInList(extension, textExtensions)) return PreviewKind::Text;
    if (IsExtensionInList(extension, kSoundExtensions)) return PreviewKind::Sound;
    if (IsExtensionInList(extension, kPageExtensions)) return PreviewKind::Page;
    if (IsExtensionInList(extension, "lnk")) return PreviewKind::Shortcut;
    if (IsExtensionInList(extension, "url")) return PreviewKind::InternetLink;
    if (IsExtensionInList(extension, kFontExtensions)) return PreviewKind::Font;
    return PreviewKind::Other;
}

std::string TextPreviewOf(std::string_view bytes, bool cut) {
    // Judged as every task judges a text: a file of bytes shows why it is no text.
    auto text = DecodeTextForReading(bytes, !cut);
    // On failure the error's message itself becomes the preview text.
    return text ? std::move(*text) : text.error().message;
}

std::string ReadTextPreview(const std::string& path, PosixApi& os) {
    // One byte more than shown tells a file of exactly the limit from a longer one.
    auto bytes = ReadFileHead(path, kTextPreviewBytes + 1, os);
    // An unreadable file previews as an empty string, not as an error message.
    if (!bytes) return {};
    const bool longer = bytes->size() > kTextPreviewBytes;
    // For a 20000-byte file, 10001 bytes are read and cut to 10000 with cut true; a file of
    // exactly 10000 bytes is not cut.
    if (longer) bytes->resize(kTextPreviewBytes);
    return TextPreviewOf(*bytes, longer);
}

RowSummary SummarizeRow(const std::string& path, const std::string& folder, std::string_view extension,
                        TagPreviewChoice tags, PosixApi& os) {
    RowSummary summary;
    const std::string ext = ToLowerAscii(extension);
    if (IsExtensionInList(ext, kSoundExtensions)) {
        // WAV and MIDI get an empty summary, with no status line.
        if (ext != "mp3") return summary;
        Id3v1Tag v1;
        Id3v2Tag v2;
        const bool hasV1 = tags.v1 && ReadId3v1Tag(path, v1, os) == TagReadResult::Found;
        // Read whether or not v2 was chosen, so lyrics are found either way.
        const bool readV2 = ReadId3v2Tag(path, v2, os) == TagReadResult::Found;
        // Without 预览v2 the ID3v2 tag is read for its lyrics only.
        const bool hasV2 = tags.v2 && readV2;
        if (readV2) summary.lyrics = v2.lyrics;
        summary.status =
            "信息 >> " + FormatId3InfoText(hasV1 ? &v1 : nullptr, hasV2 ? &v2 : nullptr, " ", summary.lyrics);
        return summary;
    }
    if (IsExtensionInList(ext, kPageExtensions)) {
        summary.status = "标题 >> " + MarkedTextEditor().GetPageTitle(path, os);
    } else if (ext == "lnk") {
        std::string link = path;
        ShortcutProperties properties;
        ReadShortcutProperties(link, properties, os);
        summary.status = "指向 >> " + properties.targetPath;
        // The mark is added when the check reports false and also when it cannot tell (nullopt).
        if (ShortcutTargetExists(path, os) != std::optional<bool>(true)) summary.status += "【指向路径失效】";
    } else if (ext == "url") {
        summary.status = "网址 >> " + GetInternetShortcutUrl(path, os);
    } else if (IsExtensionInList(ext, kFontExtensions)) {
        summary.status = "名称 >> " + GetFontFaceName(path, os);
    } else {
        summary.status = "位于 >> " + folder;
    }
    return summary;
}

}  // namespace varnel
