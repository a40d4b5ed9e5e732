// The host program as a user starts it: a real window on a real X display (Xvfb).
#include "x11_windows.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const QString kExe = QStringLiteral(MARVESSA_EXE);

// Polls the display until a window is viewable and stops at the first sight of one, so a second
// window that appears later is not counted. After a timeout the list of the last poll comes back,
// which is empty.
std::vector<X11Window> waitForWindows(const X11Display& display, int timeoutMs = 15000) {
    std::vector<X11Window> windows;
    QTest::qWaitFor(
        [&] {
            windows = display.visibleTopLevelWindows();
            return !windows.empty();
        },
        timeoutMs);
    return windows;
}

// Starts the host, checks its one window and closes it; answers the exit code.
int openCheckAndClose(QProcess& host) {
    X11Display display;
    EXPECT_TRUE(display.connected());
    const auto windows = waitForWindows(display);
    EXPECT_EQ(windows.size(), 1u);
    // Killing and waiting here ends the process before the caller's QProcess is destroyed. The -1
    // differs from both exit codes the tests know, 0 and 42.
    if (windows.size() != 1u) {
        host.kill();
        host.waitForFinished();
        return -1;
    }
    EXPECT_EQ(windows[0].title, QStringLiteral("Velarix"));
    // Without a window manager nothing moves or frames the window, so its place on the root is
    // exactly the origin and size expected.
    EXPECT_EQ(windows[0].geometry, QRect(10, 10, 1280, 720));
    display.requestClose(windows[0].id);
    EXPECT_TRUE(host.waitForFinished(15000)) << "the host did not end after its window closed";
    EXPECT_EQ(host.exitStatus(), QProcess::NormalExit);
    return host.exitCode();
}

QProcess::ProcessChannelMode channels() {
    return QProcess::SeparateChannels;
}

TEST(Host, ShowsOneWindowAndExitsZeroWhenItIsClosed) {
    QProcess host;
    host.setProcessChannelMode(channels());
    host.start(kExe, {});
    ASSERT_TRUE(host.waitForStarted());
    EXPECT_EQ(openCheckAndClose(host), 0) << host.readAllStandardError().toStdString();
}

TEST(Host, FindsItsOwnDataFromAnotherFolderAndIgnoresAPlantedOne) {
    QTemporaryDir elsewhere;
    ASSERT_TRUE(QDir(elsewhere.path()).mkpath(QStringLiteral("data")));
    // The planted library sits at data/app.so under the working directory, so a look-up relative
    // to that directory would load it. The right one lies beside the executable.
    ASSERT_TRUE(QFile::copy(QStringLiteral(PLANTED_APP),
                            elsewhere.filePath(QStringLiteral("data/app.so"))));
    QProcess host;
    host.setWorkingDirectory(elsewhere.path());
    host.start(kExe, {});
    ASSERT_TRUE(host.waitForStarted());
    EXPECT_EQ(openCheckAndClose(host), 0) << "exit code 42 means the planted library ran";
}

TEST(Host, ExitsOneWithItsMessageWhenTheApplicationIsMissing) {
    QTemporaryDir bundle;
    const QString exe = bundle.filePath(QStringLiteral("marvessa"));
    // The copy stands alone in its folder with no data folder beside it, so resolving from the
    // executable's own path finds no application.
    ASSERT_TRUE(QFile::copy(kExe, exe));
    QProcess host;
    host.start(exe, {});
    ASSERT_TRUE(host.waitForFinished(15000));
    EXPECT_EQ(host.exitCode(), 1);
    const QString err = QString::fromUtf8(host.readAllStandardError());
    // Either spelling of the folder passes: the temporary path may go through a symbolic link,
    // which the canonical path resolves.
    EXPECT_TRUE(err.contains(QStringLiteral("no se encontró la aplicación en %1/data/app.so")
                                 .arg(QFileInfo(bundle.path()).canonicalFilePath())) ||
                err.contains(bundle.path() + QStringLiteral("/data/app.so")))
        << err.toStdString();
    X11Display display;
    EXPECT_TRUE(display.visibleTopLevelWindows().empty());
}

}  // namespace
