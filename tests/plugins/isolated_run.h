#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// Some cases need a process of their own: libsecret and GIO cache the bus and the desktop's
// folders on first use, and a locked keyring must not be the one the other tests share.
// Such a case re-runs itself in a child process and, there, does the actual checks:
//
//     if (!isIsolatedRun()) {
//         const IsolatedRun run = rerunIsolated({{"VAR", "value"}});
//         EXPECT_TRUE(run.passed) << run.output.toStdString();
//         return;
//     }
//     ... the checks ...
struct IsolatedRun {
    bool passed = false;
    QString output;
};

// True inside the child started for the current test.
bool isIsolatedRun();

// Runs the current test again in a child with `environment` added. `wrapper`, when given,
// is a command that ends by running the program and arguments it is handed.
IsolatedRun rerunIsolated(const QList<std::pair<QString, QString>>& environment,
                          const QStringList& wrapper = {});
