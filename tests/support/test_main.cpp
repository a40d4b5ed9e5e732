#include <QApplication>
#include <QStandardPaths>

#include <gtest/gtest.h>

// Every test process gets a QApplication on the offscreen platform (unless the test
// environment names another) and Qt's test folders instead of the user's own data.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qEnvironmentVariable("QT_QPA_PLATFORM", QStringLiteral("offscreen")).toUtf8());
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
