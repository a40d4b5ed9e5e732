/*
 * Turns each request into a heap-allocated Qt dialog that opens without blocking and deletes
 * itself on close. The three public methods differ in mode and options, then share one routine
 * that delivers the answer. That routine works with path lists, so single-path requests wrap their
 * callback in an adapter first.
 */
#include "qt_file_selector.h"

#include <QApplication>
#include <QFileDialog>

namespace {

QFileDialog* newDialog(const QString& title, const QStringList& nameFilters) {
    // Parented to the active window, or deleted on close when there is none.
    auto* dialog = new QFileDialog(QApplication::activeWindow(), title);
    // Nobody keeps a pointer to the dialog, so closing it must also free it; that deletion is what
    // later emits destroyed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    if (!nameFilters.isEmpty()) {
        dialog->setNameFilters(nameFilters);
    }
    return dialog;
}

// Shows the dialog and answers exactly once: with the selection when accepted, and with
// `QStringList()` when cancelled or when the dialog goes away unanswered (its window closed).
void run(QFileDialog* dialog, std::function<void(const QStringList&)> answer) {
    // Shared by both connections below, so whichever signal comes first empties it for the other.
    auto pending = std::make_shared<std::function<void(const QStringList&)>>(std::move(answer));
    const auto answerOnce = [pending](const QStringList& paths) {
        if (*pending) {
            // Emptied before the call, so a callback that causes the dialog's destruction cannot
            // be entered twice.
            const auto callback = std::exchange(*pending, nullptr);
            callback(paths);
        }
    };
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, answerOnce](int result) {
        answerOnce(result == QDialog::Accepted ? dialog->selectedFiles() : QStringList());
    });
    // By now the dialog's own part is already destroyed, so its selection cannot be read and the
    // answer is an empty list. After a normal finish this does nothing.
    QObject::connect(dialog, &QObject::destroyed, [answerOnce] { answerOnce({}); });
    dialog->open();
}

// Adapts a single-path callback to the list form: an empty list becomes no path, otherwise the
// first entry is passed on.
std::function<void(const QStringList&)> firstPath(FileSelector::PathCallback done) {
    return [done = std::move(done)](const QStringList& paths) {
        done(paths.isEmpty() ? std::nullopt : std::optional<QString>(paths.first()));
    };
}

}  // namespace

void QtFileSelector::openFiles(const OpenRequest& request, FilesCallback done) {
    QFileDialog* dialog = newDialog(request.title, request.nameFilters);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(request.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    run(dialog, std::move(done));
}

void QtFileSelector::pickFolder(const QString& title, PathCallback done) {
    QFileDialog* dialog = newDialog(title, {});
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    run(dialog, firstPath(std::move(done)));
}

void QtFileSelector::saveFile(const SaveRequest& request, PathCallback done) {
    QFileDialog* dialog = newDialog(request.title, request.nameFilters);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    // Allows a name that does not exist yet, which the ExistingFile mode would refuse.
    dialog->setFileMode(QFileDialog::AnyFile);
    if (!request.suggestedName.isEmpty()) {
        dialog->selectFile(request.suggestedName);
    }
    run(dialog, firstPath(std::move(done)));
}
