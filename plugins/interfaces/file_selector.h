#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The desktop's open and save dialogs. Every call returns at once; the answer comes later,
// exactly once, through the callback on the UI thread.
class FileSelector {
public:
    static constexpr const char* kInterface = "velarix.file_selector";

    struct OpenRequest {
        QString title;
        // Qt form: "Documentos PDF (*.pdf)"; empty shows every file.
        QStringList nameFilters;
        bool multiple = false;
    };

    struct SaveRequest {
        QString title;
        QString suggestedName;
        QStringList nameFilters;
    };

    // The chosen files, empty when the user cancelled.
    using FilesCallback = std::function<void(const QStringList& paths)>;
    // The chosen path, none when the user cancelled.
    using PathCallback = std::function<void(const std::optional<QString>& path)>;

    virtual ~FileSelector() = default;

    virtual void openFiles(const OpenRequest& request, FilesCallback done) = 0;
    virtual void pickFolder(const QString& title, PathCallback done) = 0;
    virtual void saveFile(const SaveRequest& request, PathCallback done) = 0;
};

// Answers every dialog as cancelled: where no desktop dialogs were given, a document can still
// be looked at, only not saved.
class SinDialogosDeArchivo final : public FileSelector {
public:
    void openFiles(const OpenRequest&, FilesCallback done) override { done({}); }
    void pickFolder(const QString&, PathCallback done) override { done(std::nullopt); }
    void saveFile(const SaveRequest&, PathCallback done) override { done(std::nullopt); }
};
