#include "utilities/ui/accessible_names.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTextDocumentFragment>
#include <QWidget>

#include <algorithm>
#include <optional>

namespace varnel {
namespace {

// A box a spin or combo box is made of is announced as part of its owner.
bool IsInnerEdit(const QWidget* widget) {
    const QWidget* owner = widget->parentWidget();
    return qobject_cast<const QAbstractSpinBox*>(owner) != nullptr || qobject_cast<const QComboBox*>(owner) != nullptr;
}

bool IsInputField(const QWidget* widget) {
    if (qobject_cast<const QLineEdit*>(widget) != nullptr) return !IsInnerEdit(widget);
    // Scroll bars and headers are read as parts of their views.
    if (qobject_cast<const QScrollBar*>(widget) != nullptr || qobject_cast<const QHeaderView*>(widget) != nullptr)
        return false;
    // Text boxes, lists, tables, trees and picture areas scroll.
    return qobject_cast<const QAbstractSpinBox*>(widget) != nullptr ||
           qobject_cast<const QComboBox*>(widget) != nullptr ||
           qobject_cast<const QAbstractSlider*>(widget) != nullptr ||
           qobject_cast<const QAbstractScrollArea*>(widget) != nullptr;
}

bool HasLetterOrDigit(const QString& text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetterOrNumber(); });
}

// A caption without its mnemonic marks: "&Open" reads "Open", "A && B" reads "A & B".
QString WithoutMnemonics(const QString& caption) {
    QString text;
    text.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == QLatin1Char('&') && i + 1 < caption.size()) ++i;
        text += caption[i];
    }
    return text;
}

bool ShowsRichText(const QLabel& label) {
    return label.textFormat() == Qt::RichText ||
           (label.textFormat() == Qt::AutoText && Qt::mightBeRichText(label.text()));
}

bool IsLink(const QLabel& label) {
    return ShowsRichText(label) && label.text().contains(QStringLiteral("<a "), Qt::CaseInsensitive);
}

QString PlainText(const QString& text, bool rich) {
    return (rich ? QTextDocumentFragment::fromHtml(text).toPlainText() : text).simplified();
}

// The text a label-like widget shows; "" for anything else.
QString CaptionOf(const QWidget* widget) {
    if (const auto* label = qobject_cast<const QLabel*>(widget)) return PlainText(label->text(), ShowsRichText(*label));
    if (qobject_cast<const QCheckBox*>(widget) != nullptr || qobject_cast<const QRadioButton*>(widget) != nullptr)
        return WithoutMnemonics(static_cast<const QAbstractButton*>(widget)->text()).simplified();
    return {};
}

// A caption that names something: a sign between two boxes ("→", "-") names neither.
bool Names(const QString& caption) { return HasLetterOrDigit(caption); }

// The label that heads a row ("表达式：  [清空] [复制]" above a box), or nullptr.
QLabel* RowHeading(QLayout* layout) {
    auto* row = qobject_cast<QBoxLayout*>(layout);
    if (row == nullptr || (row->direction() != QBoxLayout::LeftToRight && row->direction() != QBoxLayout::RightToLeft))
        return nullptr;
    for (int i = 0; i < row->count(); ++i) {
        QWidget* widget = row->itemAt(i)->widget();
        if (widget == nullptr || widget->isHidden()) continue;
        auto* label = qobject_cast<QLabel*>(widget);
        return label != nullptr && !IsLink(*label) && Names(CaptionOf(label)) ? label : nullptr;
    }
    return nullptr;
}

// What the search for a field's label makes of an item before the field: the
// label, nothing (go on), or the end of the search (another control comes first).
struct Verdict {
    enum Kind { Label, Skip, Stop } kind;
    QWidget* label = nullptr;
};

// In a column only a label names the field below it (a check box above a text box
// is an option of its own), or a row the label heads; in a row, grid or form a
// captioned check box or radio button before a box names it too ("[x] 修改主名： [box]").
Verdict Classify(QLayoutItem* item, const QWidget* field, bool column) {
    if (item == nullptr || item->spacerItem() != nullptr) return {Verdict::Skip};
    QWidget* widget = item->widget();
    if (widget == nullptr) {
        QLabel* heading = column ? RowHeading(item->layout()) : nullptr;
        return heading != nullptr ? Verdict{Verdict::Label, heading} : Verdict{Verdict::Stop};
    }
    if (widget == field || widget->isHidden()) return {Verdict::Skip};
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        // A picture says nothing; a link is a command, not a caption.
        const QString caption = CaptionOf(label);
        if (caption.isEmpty() || IsLink(*label)) return {Verdict::Skip};
        return Names(caption) ? Verdict{Verdict::Label, label} : Verdict{Verdict::Stop};
    }
    if (!column && Names(CaptionOf(widget))) return {Verdict::Label, widget};
    return {Verdict::Stop};
}

// The layout that holds `widget` itself, searched from `layout` down.
QLayout* HolderIn(QLayout* layout, const QWidget* widget) {
    if (layout == nullptr) return nullptr;
    if (layout->indexOf(widget) >= 0) return layout;
    for (int i = 0; i < layout->count(); ++i) {
        if (QLayout* holder = HolderIn(layout->itemAt(i)->layout(), widget)) return holder;
    }
    return nullptr;
}

QLayout* HolderOf(const QWidget* widget) {
    const QWidget* parent = widget->parentWidget();
    return parent == nullptr ? nullptr : HolderIn(parent->layout(), widget);
}

struct Search {
    QWidget* label = nullptr;
    bool stopped = false;
};

// The label before item `index` of `layout`, or where the search ends.
Search LookBefore(QLayout* layout, int index, const QWidget* field) {
    const auto verdict = [&](QLayoutItem* item, bool column) -> std::optional<Search> {
        const Verdict found = Classify(item, field, column);
        if (found.kind == Verdict::Skip) return std::nullopt;
        return Search{found.label, found.kind == Verdict::Stop};
    };
    if (auto* form = qobject_cast<QFormLayout*>(layout)) {
        int row = 0;
        QFormLayout::ItemRole role{};
        form->getItemPosition(index, &row, &role);
        if (role != QFormLayout::FieldRole) return {nullptr, true};
        return verdict(form->itemAt(row, QFormLayout::LabelRole), false).value_or(Search{nullptr, true});
    }
    if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
        int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
        grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
        const QLayoutItem* own = grid->itemAt(index);
        for (int c = column - 1; c >= 0; --c) {
            QLayoutItem* item = grid->itemAtPosition(row, c);
            if (item == own) continue;
            if (auto found = verdict(item, false)) return *found;
        }
        // First in its row: a heading right above it in its column.
        if (row > 0) {
            QLayoutItem* above = grid->itemAtPosition(row - 1, column);
            if (above != nullptr && qobject_cast<QLabel*>(above->widget()) != nullptr) {
                if (auto found = verdict(above, true)) return *found;
            }
        }
        return {};
    }
    auto* box = qobject_cast<QBoxLayout*>(layout);
    // The pages of a stack come one instead of another, never one before another.
    if (box == nullptr) return {nullptr, true};
    const bool column = box->direction() == QBoxLayout::TopToBottom || box->direction() == QBoxLayout::BottomToTop;
    for (int i = index - 1; i >= 0; --i) {
        if (auto found = verdict(box->itemAt(i), column)) return *found;
    }
    return {};
}

// A widget that only holds others, whose first control reads the label before it.
bool IsPlainHolder(const QWidget* widget, const QWidget* root) {
    return widget != root && !widget->isWindow() && widget->metaObject() == &QWidget::staticMetaObject;
}

// The title of the tab that shows `page`, or "".
QString TabTitle(const QWidget* page) {
    const QWidget* stack = page->parentWidget();
    const auto* tabs = stack == nullptr ? nullptr : qobject_cast<const QTabWidget*>(stack->parentWidget());
    const int index = tabs == nullptr ? -1 : tabs->indexOf(page);
    return index < 0 ? QString() : WithoutMnemonics(tabs->tabText(index)).simplified();
}

// What names a field: a label (or a captioned check box) the user sees before it,
// or the title of the tab it fills.
struct Naming {
    QWidget* label = nullptr;
    QString caption;
};

Naming LabelBefore(QWidget* field, const QWidget* root) {
    QWidget* holderWidget = field;
    QLayout* layout = HolderOf(field);
    QLayoutItem* item = nullptr;
    while (true) {
        // A tab's page is named by the tab.
        if (item == nullptr) {
            if (QString title = TabTitle(holderWidget); !title.isEmpty()) return {nullptr, title};
        }
        if (layout == nullptr) return {};
        const int index = item == nullptr ? layout->indexOf(holderWidget) : layout->indexOf(item);
        if (index < 0) return {};
        const Search found = LookBefore(layout, index, field);
        if (found.label != nullptr) return {found.label, CaptionOf(found.label)};
        if (found.stopped) return {};
        // First in its layout: the label before the layout names it.
        if (auto* outer = qobject_cast<QLayout*>(layout->parent())) {
            item = layout;
            layout = outer;
            continue;
        }
        QWidget* owner = layout->parentWidget();
        if (owner == nullptr) return {};
        // First in a group box: the group's title heads it as a label would.
        if (const auto* group = qobject_cast<const QGroupBox*>(owner))
            return {nullptr, WithoutMnemonics(group->title()).simplified()};
        if (!IsPlainHolder(owner, root)) return {nullptr, TabTitle(owner)};
        holderWidget = owner;
        item = nullptr;
        layout = HolderOf(owner);
    }
}

// The text of the label whose buddy the field is, or "".
QString BuddyCaption(const QWidget* field) {
    const QWidget* parent = field->parentWidget();
    if (parent == nullptr) return {};
    for (const QObject* child : parent->children()) {
        const auto* label = qobject_cast<const QLabel*>(child);
        if (label != nullptr && label->buddy() == field && !CaptionOf(label).isEmpty()) return CaptionOf(label);
    }
    return {};
}

void NameField(QWidget* field, const QWidget* root) {
    if (const QString buddyCaption = BuddyCaption(field); !buddyCaption.isEmpty()) {
        if (qobject_cast<QAbstractItemView*>(field) != nullptr) field->setAccessibleName(buddyCaption);
        return;
    }
    const Naming naming = LabelBefore(field, root);
    if (naming.caption.isEmpty()) return;
    auto* textLabel = qobject_cast<QLabel*>(naming.label);
    // A plain label of the same parent without a mnemonic becomes the buddy: Qt then
    // names the field by it and tells the reader which label it is. Lists, tables and
    // trees take no name from a buddy: they get its text as well.
    if (textLabel != nullptr && textLabel->parentWidget() == field->parentWidget() && textLabel->buddy() == nullptr &&
        !ShowsRichText(*textLabel) && !textLabel->text().contains(QLatin1Char('&'))) {
        textLabel->setBuddy(field);
        if (qobject_cast<QAbstractItemView*>(field) == nullptr) return;
    }
    field->setAccessibleName(naming.caption);
}

// An icon button reads the first sentence of its tooltip.
void NameIconButton(QAbstractButton* button) {
    if (HasLetterOrDigit(button->text())) return;
    const QString tooltip = button->toolTip();
    QString tip = Qt::mightBeRichText(tooltip) ? QTextDocumentFragment::fromHtml(tooltip).toPlainText() : tooltip;
    tip.replace(QChar::LineSeparator, QLatin1Char('\n')).replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    tip = tip.section(QLatin1Char('\n'), 0, 0).simplified();
    const qsizetype end = tip.indexOf(QChar(0x3002));  // 。
    if (end > 0) tip.truncate(end);
    if (!tip.isEmpty()) button->setAccessibleName(tip);
}

}  // namespace

void NameControlsForAccessibility(QWidget* root) {
    if (root == nullptr) return;
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        // Popups (a combo box's list) and windows of their own are named by their owners.
        if (widget->window() != root->window() || !widget->accessibleName().isEmpty()) continue;
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            NameIconButton(button);
        } else if (IsInputField(widget)) {
            NameField(widget, root);
        }
    }
    // The box a user types into in an editable combo box is read on its own: it
    // takes the combo box's name.
    for (QComboBox* combo : root->findChildren<QComboBox*>()) {
        QLineEdit* edit = combo->lineEdit();
        if (edit == nullptr || !edit->accessibleName().isEmpty() || combo->window() != root->window()) continue;
        QString name = combo->accessibleName();
        if (name.isEmpty()) name = BuddyCaption(combo);
        if (!name.isEmpty()) edit->setAccessibleName(name);
    }
}

}  // namespace varnel
