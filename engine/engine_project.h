#pragma once

#include <QString>

#include <string>
#include <vector>

// Describes the application to the engine: where its data folder, assets and compiled
// library are, and the arguments for its entry point.
struct EngineProject {
    QString dataFolder;
    QString assetsFolder;
    QString applicationLibrary;
    std::vector<std::string> entryPointArguments;

    // The project on the folder "data" beside the running executable. It is resolved
    // from the executable's own location, never from the working directory, so that a
    // planted "data/app.so" in the current folder is never loaded.
    static EngineProject besideExecutable();
    static EngineProject onDataFolder(const QString& dataFolder);
};

// The program arguments after the program name, as UTF-8.
std::vector<std::string> programArgumentsUtf8(int argc, char** argv);
