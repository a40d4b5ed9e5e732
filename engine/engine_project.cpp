#include "engine_project.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

EngineProject EngineProject::besideExecutable() {
    // applicationDirPath() reads /proc/self/exe on Linux, not argv[0] or the cwd.
    return onDataFolder(QCoreApplication::applicationDirPath() + QStringLiteral("/data"));
}

EngineProject EngineProject::onDataFolder(const QString& dataFolder) {
    const QString base = QDir::cleanPath(QFileInfo(dataFolder).absoluteFilePath());
    EngineProject project;
    project.dataFolder = base;
    project.assetsFolder = base + QStringLiteral("/assets");
    project.applicationLibrary = base + QStringLiteral("/app.so");
    return project;
}

std::vector<std::string> programArgumentsUtf8(int argc, char** argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.emplace_back(argv[i] ? argv[i] : "");
    }
    return arguments;
}
