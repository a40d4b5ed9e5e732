#include "isolated_run.h"

#include <QCoreApplication>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

constexpr char kMarker[] = "MARVESSA_PROCESO_AISLADO";

QString currentTestName() {
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    return QString::fromUtf8(test->test_suite_name()) + u'.' + QString::fromUtf8(test->name());
}

}  // namespace

bool isIsolatedRun() {
    return qEnvironmentVariable(kMarker) == currentTestName();
}

IsolatedRun rerunIsolated(const QList<std::pair<QString, QString>>& environment,
                          const QStringList& wrapper) {
    QProcessEnvironment childEnvironment = QProcessEnvironment::systemEnvironment();
    childEnvironment.insert(QString::fromLatin1(kMarker), currentTestName());
    for (const auto& [name, value] : environment) {
        childEnvironment.insert(name, value);
    }
    QStringList command = wrapper;
    command << QCoreApplication::applicationFilePath()
            << QStringLiteral("--gtest_filter=%1").arg(currentTestName());

    QProcess child;
    child.setProcessEnvironment(childEnvironment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(command.takeFirst(), command);
    if (!child.waitForFinished(60'000)) {
        child.kill();
        child.waitForFinished();
        return {false, QStringLiteral("el proceso hijo no terminó: ") + child.errorString()};
    }
    const QString output = QString::fromUtf8(child.readAll());
    // A child that skipped or filtered the case away must not count as a pass.
    const bool passed = child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0 &&
                        output.contains(QStringLiteral("[  PASSED  ] 1 test"));
    return {passed, output};
}
