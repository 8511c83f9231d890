/*
 * Each routine moves one control's value through m_binder in whichever direction this
 * PanelSettings runs. The control's current value is handed over first, and on a load the control
 * is then set from what the binder leaves in that variable. Text travels as UTF-8 std::string. A
 * stored value a control cannot show (a radio number or combo index out of range) leaves that
 * control as it is.
 */
#include "settings/ui/panel_settings.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>

#include <cstdint>
#include <string>
#include <vector>

#include "utilities/path_routines.h"

namespace varnel {

namespace {

std::string StoredText(const QString& text) { return text.toStdString(); }

// The explicit length lets a std::string_view that is not NUL-terminated, such as one field of a
// split, be decoded.
QString ShownText(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

void PanelSettings::Check(QAbstractButton* box, std::string_view key) {
    bool checked = box->isChecked();
    m_binder.Bool(key, checked);
    if (!Saving()) box->setChecked(checked);
}

void PanelSettings::RadioPair(QAbstractButton* first, QAbstractButton* second, std::string_view key) {
    bool firstChosen = first->isChecked();
    m_binder.Bool(key, firstChosen);
    if (Saving()) return;
    first->setChecked(firstChosen);
    second->setChecked(!firstChosen);
}

// Counts from firstNumber. With three radios and firstNumber 1, a checked second radio gives 2,
// and none checked gives 0.
int PanelSettings::ChosenRadio(std::span<QAbstractButton* const> radios, int firstNumber) {
    for (std::size_t i = 0; i < radios.size(); ++i) {
        if (radios[i]->isChecked()) return static_cast<int>(i) + firstNumber;
    }
    return firstNumber - 1;
}

void PanelSettings::RadioGroup(std::span<QAbstractButton* const> radios, std::string_view key, int firstNumber) {
    int chosen = ChosenRadio(radios, firstNumber);
    m_binder.Number(key, chosen);
    // Worked out in 64 bits so a hand-edited stored number far from firstNumber cannot overflow
    // int. With firstNumber 1 and three radios, a stored 5 gives index 4 and no radio is touched.
    const std::int64_t index = static_cast<std::int64_t>(chosen) - firstNumber;
    if (!Saving() && index >= 0 && static_cast<std::size_t>(index) < radios.size()) {
        radios[static_cast<std::size_t>(index)]->setChecked(true);
    }
}

namespace {

// A box's placeholder is a hint, never input: a stored text that is the hint (kept
// by a version that showed the hint as the box's text) loads as an empty box.
QString UnlessHint(QString text, const QString& hint) {
    // Carriage returns are dropped from both sides before comparing, so a stored CR LF text still
    // matches a hint with plain line breaks. Any other text is returned unchanged, CRs included.
    if (hint.isEmpty()) return text;
    QString bare = text;
    bare.remove(QLatin1Char('\r'));
    QString bareHint = hint;
    bareHint.remove(QLatin1Char('\r'));
    return bare == bareHint ? QString() : text;
}

}  // namespace

void PanelSettings::Text(QLineEdit* box, std::string_view key) {
    std::string text = StoredText(box->text());
    m_binder.Text(key, text);
    if (!Saving()) box->setText(UnlessHint(ShownText(text), box->placeholderText()));
}

void PanelSettings::MultiLine(QPlainTextEdit* box, std::string_view key) {
    std::string text = StoredText(box->toPlainText());
    m_binder.Text(key, text);
    if (Saving()) return;
    box->setPlainText(UnlessHint(ShownText(RestoreStoredLineBreaks(text)), box->placeholderText()));
}

void PanelSettings::HeldText(std::string& text, std::string_view key) { m_binder.Text(key, text); }

void PanelSettings::Joined(std::span<QWidget* const> controls, std::string_view key) {
    std::string joined;
    if (Saving()) {
        // A control that is neither a button nor a line edit still takes its separator, with an
        // empty field, so every later field keeps its position. A ticked box then an edit holding
        // "ab" gives kTrue + "|ab".
        for (std::size_t i = 0; i < controls.size(); ++i) {
            if (i > 0) joined += '|';
            if (const auto* box = qobject_cast<const QAbstractButton*>(controls[i])) {
                joined += box->isChecked() ? SettingsStore::kTrue : SettingsStore::kFalse;
            } else if (const auto* edit = qobject_cast<const QLineEdit*>(controls[i])) {
                joined += StoredText(edit->text());
            }
        }
    }
    // Loading reads "" for a missing key: every field missing.
    m_binder.Text(key, joined);
    if (Saving()) return;
    const std::vector<std::string_view> fields = SplitAtSeparator(joined, "|");
    for (std::size_t i = 0; i < controls.size(); ++i) {
        // Fields beyond the stored count read as empty, which unticks a box and empties an edit.
        const std::string_view field = i < fields.size() ? fields[i] : std::string_view();
        if (auto* box = qobject_cast<QAbstractButton*>(controls[i])) {
            box->setChecked(field == SettingsStore::kTrue);
        } else if (auto* edit = qobject_cast<QLineEdit*>(controls[i])) {
            edit->setText(ShownText(field));
        }
    }
}

std::vector<bool> PanelSettings::CheckedItems(const QListWidget* list) {
    std::vector<bool> ticks(static_cast<std::size_t>(list->count()));
    for (int i = 0; i < list->count(); ++i)
        ticks[static_cast<std::size_t>(i)] = list->item(i)->checkState() == Qt::Checked;
    return ticks;
}

void PanelSettings::CheckList(QListWidget* list, std::string_view key) {
    std::string marks;
    if (Saving()) {
        // One character per item, '1' for ticked.
        for (const bool ticked : CheckedItems(list)) marks += ticked ? '1' : '0';
    }
    m_binder.Text(key, marks);
    if (Saving()) return;
    // Only as many items as there are marks are set. Loading "101" into four items ticks the first
    // and third, unticks the second and leaves the fourth as it was. Any character other than '1'
    // unticks.
    for (int i = 0; i < list->count() && static_cast<std::size_t>(i) < marks.size(); ++i) {
        list->item(i)->setCheckState(marks[static_cast<std::size_t>(i)] == '1' ? Qt::Checked : Qt::Unchecked);
    }
}

void PanelSettings::Combo(QComboBox* box, std::string_view key) {
    int index = box->currentIndex();
    m_binder.Number(key, index);
    // A stored -1 or an index past the last item leaves the current choice.
    if (!Saving() && index >= 0 && index < box->count()) box->setCurrentIndex(index);
}

}  // namespace varnel
