/*
 * Builds the callbacks the file-list manager uses for its dialogs, each a static Qt file dialog or
 * a Yes/No question. The parent is held by a QPointer, which reads null once the widget is gone,
 * so the dialogs then open without a parent. Empty answers from the dialogs become nullopt.
 */
#include "ui/filelistdialogs.h"

#include "framework/appinfo.h"
#include "ui/platformservices.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>

namespace {

// Qt's file dialogs answer an empty string on cancel; that becomes nullopt.
std::optional<QString> Chosen(const QString &path)
{
    return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
}

} // namespace

TListFichierDialogs FileListDialogs(QWidget *parent)
{
    QPointer<QWidget> owner(parent);
    TListFichierDialogs dialogs;
    dialogs.openFiles = [owner](const TFileDialogRequest &r) -> std::optional<QStringList> {
        // Filters are joined with ";;", the separator Qt's filter string expects.
        const QStringList files = QFileDialog::getOpenFileNames(owner, r.title, r.start, r.filters.join(QStringLiteral(";;")));
        return files.isEmpty() ? std::nullopt : std::optional<QStringList>(files);
    };
    dialogs.chooseFolder = [owner](const TFileDialogRequest &r) {
        return Chosen(QFileDialog::getExistingDirectory(owner, r.title, r.start));
    };
    dialogs.openFile = [owner](const TFileDialogRequest &r) {
        return Chosen(QFileDialog::getOpenFileName(owner, r.title, r.start, r.filters.join(QStringLiteral(";;"))));
    };
    dialogs.saveFile = [owner](const TFileDialogRequest &r) {
        return Chosen(QFileDialog::getSaveFileName(owner, r.title, r.start, r.filters.join(QStringLiteral(";;"))));
    };
    dialogs.confirm = [owner](const QString &question) {
        // No is the default button, so Return alone declines.
        return QMessageBox::question(owner, QString::fromLatin1(kAppTitle), question, QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No) == QMessageBox::Yes;
    };
    dialogs.showInFileManager = [](const QString &path) { ShowInFileManager(path); };
    return dialogs;
}
