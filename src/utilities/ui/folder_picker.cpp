/*
 * Shows a modal directory dialog over the active window and returns the chosen path in the local
 * file name encoding, or an empty string when the user cancels or nothing is selected.
 */
#include "utilities/ui/folder_picker.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>

namespace varnel {

std::string PickFolder(const std::string& prompt, bool includeFiles, const std::string& initialFolder,
                       bool /*showEditBox*/, bool /*newStyle*/) {
    QFileDialog dialog(QApplication::activeWindow(), QString::fromUtf8(prompt));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, !includeFiles);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // An empty initialFolder leaves the dialog at its default directory.
    if (!initialFolder.empty()) dialog.setDirectory(QFile::decodeName(initialFolder.c_str()));
    if (dialog.exec() != QDialog::Accepted) return {};
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) return {};
    return QFile::encodeName(chosen.front()).toStdString();
}

}  // namespace varnel
