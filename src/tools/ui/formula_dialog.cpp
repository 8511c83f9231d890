/*
 * Builds the modal formula dialog, which holds a name box, a combo of column titles and a formula
 * box, with 确定 and 取消 buttons. Choosing a column appends its title in square brackets to the
 * formula and returns the cursor to the formula's end. Confirm passes both texts to the owner's
 * check. With no refusal the dialog is accepted; otherwise the refusal goes through the ask
 * callback and the dialog stays open.
 */
#include "tools/ui/formula_dialog.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "utilities/ui/accessible_names.h"

namespace varnel {

FormulaDialog::FormulaDialog(const std::vector<std::string>& columns, std::optional<FormulaColumn> edit, Check check,
                             AskUser ask, QWidget* owner)
    : QDialog(owner), m_check(std::move(check)), m_ask(std::move(ask)) {
    // When `edit` holds a column, both the object name and the window title take the change form;
    // an empty optional gives the add form.
    setObjectName(edit ? "修改公式设置" : "公式设置");
    setWindowTitle(edit ? "修改公式设置" : "公式设置");
    setModal(true);
    m_name = new QLineEdit(this);
    m_name->setObjectName("新列名编辑框");
    m_columns = new QComboBox(this);
    m_columns->setObjectName("列内容");
    m_formula = new QLineEdit(this);
    m_formula->setObjectName("公式编辑框");
    for (const std::string& column : columns) m_columns->addItem(QString::fromStdString(column));
    // The combo starts with nothing shown. Because `activated` fires on every user choice, picking
    // the same column twice appends two references.
    m_columns->setCurrentIndex(-1);
    if (edit) {
        m_name->setText(QString::fromStdString(edit->columnName));
        m_formula->setText(QString::fromStdString(edit->formula));
    }
    connect(m_columns, &QComboBox::activated, this, [this](int index) {
        m_formula->setText(m_formula->text() + "[" + m_columns->itemText(index) + "]");
        m_formula->setFocus();
        // end(false) moves the cursor to the end without selecting, so typing continues after the
        // appended reference.
        m_formula->end(false);
    });

    auto* form = new QFormLayout;
    form->addRow("新增列名:", m_name);
    form->addRow("相关计算列:", m_columns);
    form->addRow("公式:", m_formula);
    auto* ok = new QPushButton("确定", this);
    ok->setObjectName("确定");
    ok->setDefault(true);
    auto* cancel = new QPushButton("取消", this);
    cancel->setObjectName("取消");
    connect(ok, &QPushButton::clicked, this, &FormulaDialog::Confirm);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(new QLabel("运算符号说明:“+”、“-”、“*”、“/”、括号嵌套。", this));
    layout->addWidget(new QLabel("公式样式:[第一列]*12*(52+13)/(14-3)-[第三列]", this));
    layout->addLayout(buttons);
    m_name->setFocus();
    NameControlsForAccessibility(this);
}

void FormulaDialog::Confirm() {
    const std::optional<FormulaRefusal> refusal =
        m_check(m_name->text().toStdString(), m_formula->text().toStdString());
    if (!refusal) {
        accept();
        return;
    }
    m_ask(refusal->message, refusal->style, refusal->title);
    // Only a refusal flagged focusFormula moves focus. Either way the dialog is neither accepted
    // nor rejected, so the user can correct the text and press 确定 again.
    if (refusal->focusFormula) m_formula->setFocus();
}

}  // namespace varnel
