// The panel of the tag write task (批量Id3写入): a tick and a value for each of
// the thirteen fields, the versions to write, and the tags of the list's current
// file read into the controls on request (on a worker: the file may be on a slow
// disk or a stalled share). Kept in its INI section and handed to a run as
// TagEditParams. UI thread only.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "id3/id3_tag_pair.h"
#include "id3/tag_write.h"
#include "jobs/ui/detached_reads.h"
#include "platform/posix_api.h"
#include "runs/ui/task_panel.h"
#include "settings/ui/text_input_dialog.h"
#include "utilities/error.h"

namespace varnel {

class MetaSymbolMenu;

// The full path of the list's current row; nothing when there is none.
using CurrentRowPath = std::function<std::optional<std::string>()>;

class Id3WritePanel final : public TypedTaskPanel<TagEditParams> {
    Q_OBJECT
public:
    Id3WritePanel(MetaSymbolMenu* metaMenu, CurrentRowPath currentPath, QWidget* parent = nullptr,
                  AskTextFunction askText = {}, PosixApi& os = SystemPosix());

    // Refuses, with a tray notice in an execute run, when neither version is ticked.
    std::optional<TagEditParams> MakeParams(RunMode mode) override;
    TagEditParams CurrentParameters() const;

    // Fills the controls from the tags of the list's current file, while
    // 读所选文件的标签信息到组件参数 is ticked. Called when the current row changes.
    // The tags are read on a worker and fill the controls when they come, unless
    // the panel moved on first (another row, the tick taken off, a value typed);
    // a file that cannot be read (not a regular file, gone, ...) leaves the
    // controls as they are and the panel says why.
    void LoadId3EditorFromList();
    // A read of the tags has started and has not come yet.
    bool IsReadingTags() const { return m_tagReads.IsPending(); }
    // Enables the field controls by the ticks.
    void UpdateId3WriteFieldStates();

private:
    struct Field {
        QCheckBox* tick = nullptr;
        QWidget* value = nullptr;  // a QLineEdit, or the year and genre combo boxes
        bool v2Only = false;
    };
    QLineEdit* Edit(int field) const;
    void SetEdit(int field, const std::string& text);
    // What the worker read: the tags, or why the file could not be read.
    struct TagsRead {
        std::optional<Error> failure;
        Id3TagPair tags;
    };
    void ShowTagsRead(const TagsRead& read, bool useV1, bool useV2);

    CurrentRowPath m_currentPath;
    AskTextFunction m_askText;
    std::vector<Field> m_fields;
    QComboBox* m_year = nullptr;
    QComboBox* m_genre = nullptr;
    QPushButton* m_editLyrics = nullptr;
    QCheckBox* m_v1 = nullptr;
    QCheckBox* m_v2 = nullptr;
    QCheckBox* m_readFromList = nullptr;
    QLabel* m_readFailure = nullptr;
    PosixApi& m_os;
    DetachedReads m_tagReads;
};

}  // namespace varnel
