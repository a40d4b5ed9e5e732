#include "engine_project.h"

#include <QDir>
#include <QFileInfo>

std::optional<EngineProject> EngineProject::besideExecutable(
    const std::optional<QString>& executableFolder) {
    // An empty folder would give "/data/app.so" at the root, a relative one a file under
    // the working folder.
    if (!executableFolder || !QDir::isAbsolutePath(*executableFolder)) {
        return std::nullopt;
    }
    return onDataFolder(*executableFolder + QStringLiteral("/data"));
}

EngineProject EngineProject::onDataFolder(const QString& dataFolder) {
    const QString base = QDir::cleanPath(QFileInfo(dataFolder).absoluteFilePath());
    EngineProject project;
    project.dataFolder = base;
    project.assetsFolder = base + QStringLiteral("/assets");
    project.applicationLibrary = base + QStringLiteral("/app.so");
    project.pluginLibrary = base + QStringLiteral("/plugins.so");
    return project;
}

std::optional<QString> executableFolder() {
    // Not QCoreApplication::applicationDirPath(): without /proc it falls back to argv[0],
    // which may be relative to the working folder.
    const QString executable = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    if (executable.isEmpty()) {
        return std::nullopt;
    }
    return QFileInfo(executable).path();
}

std::vector<std::string> programArgumentsUtf8(int argc, char** argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.emplace_back(argv[i] ? argv[i] : "");
    }
    return arguments;
}
