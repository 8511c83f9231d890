// Drives the next folder picker (a modal file dialog) from the event loop: picks
// `folder`, or cancels when it is empty; `startedIn`, when given, receives the
// folder the picker opened in.
#pragma once

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QString>
#include <QTimer>

namespace varnel::testing {

inline void AnswerFolderPicker(const QString& folder, QString* startedIn = nullptr) {
    QTimer::singleShot(0, [folder, startedIn] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            AnswerFolderPicker(folder, startedIn);
            return;
        }
        if (startedIn != nullptr) *startedIn = dialog->directory().absolutePath();
        if (folder.isEmpty()) {
            dialog->reject();
            return;
        }
        dialog->setDirectory(folder);
        dialog->findChild<QLineEdit*>()->setText(folder);
        static_cast<QDialog*>(dialog)->accept();
    });
}

}  // namespace varnel::testing
