#pragma once

#include <QString>

#include <optional>
#include <string>
#include <vector>

// Describes the application to the engine: where its data folder, assets, compiled library
// and plug-ins' module are, and the arguments for its entry point.
struct EngineProject {
    QString dataFolder;
    QString assetsFolder;
    QString applicationLibrary;
    QString pluginLibrary;
    std::vector<std::string> entryPointArguments;

    // The project on the folder "data" in `executableFolder`, the running executable's own
    // (see executableFolder()), never the working directory, so that a planted "data/app.so"
    // in the current folder is never loaded. None when that folder is unknown, empty or
    // relative: the application is then nowhere to be found.
    static std::optional<EngineProject> besideExecutable(
        const std::optional<QString>& executableFolder);
    static EngineProject onDataFolder(const QString& dataFolder);
};

// The folder of the running executable as the system tells it (/proc/self/exe, links
// resolved); none when it cannot be learnt. Never guessed from argv[0] or the working folder.
std::optional<QString> executableFolder();

// The program arguments after the program name, as UTF-8.
std::vector<std::string> programArgumentsUtf8(int argc, char** argv);
