#pragma once

#include "interfaces/file_selector.h"

// Qt's own (non-native) file dialogs, window-modal over the active window.
class QtFileSelector final : public FileSelector {
public:
    void openFiles(const OpenRequest& request, FilesCallback done) override;
    void pickFolder(const QString& title, PathCallback done) override;
    void saveFile(const SaveRequest& request, PathCallback done) override;
};
