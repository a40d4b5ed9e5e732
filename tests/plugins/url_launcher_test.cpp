#include "isolated_run.h"
#include "printers.h"
#include "url_launcher/gio_url_launcher.h"
#include "url_launcher/url_policy.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(UrlPolicy, AllowsOnlyWebPhoneMailAndWhatsAppLinks) {
    const struct {
        const char* url;
        bool allowed;
    } cases[] = {
        {"https://velarix.ec/ayuda", true},
        {"http://localhost:8080/x", true},
        {"HTTPS://VELARIX.EC", true},
        {"tel:+593991234567", true},
        {"mailto:soporte@velarix.ec?subject=Hola", true},
        {"whatsapp://send?phone=593991234567&text=Hola", true},
        {"mailto:soporte@velarix.ec?Subject=Hola&body=Texto&cc=a@b.ec&BCC=c@d.ec", true},
        {"mailto:soporte@velarix.ec", true},
        {"https:///sin-host", false},
        {"https://bank.example@evil.example/login", false},
        {"https://ana:clave@velarix.ec/", false},
        {"https://@velarix.ec/", false},
        {"http://:@velarix.ec/", false},
        {"mailto:soporte@velarix.ec?attach=/home/ana/.ssh/id_rsa", false},
        {"mailto:soporte@velarix.ec?subject=Hola&ATTACH=/etc/passwd", false},
        {"mailto:soporte@velarix.ec?att%61ch=/etc/passwd", false},
        {"mailto:soporte@velarix.ec?attachment=/etc/passwd", false},
        {"mailto:soporte@velarix.ec?to=otra@velarix.ec", false},
        {"mailto:soporte@velarix.ec?subject%26attach=/etc/passwd", false},
        {"mailto:?subject=Hola", false},
        {"mailto:a@velarix.ec,b@velarix.ec", false},
        {"mailto:soporte%40velarix.ec%3Fattach%3D%2Fetc%2Fpasswd", false},
        {"http:velarix.ec", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"data:text/html,<script>alert(1)</script>", false},
        {"smb://servidor/carpeta", false},
        {"ftp://velarix.ec/archivo", false},
        {"velarix://abrir", false},
        {"/ruta/relativa", false},
        {"", false},
    };
    const GioUrlLauncher launcher;
    for (const auto& c : cases) {
        const QUrl url(QString::fromUtf8(c.url));
        EXPECT_EQ(isLaunchableUrl(url), c.allowed) << c.url;
        if (!c.allowed) {
            EXPECT_FALSE(launcher.puedeAbrir(url)) << c.url;
        }
    }
}

void writeFile(const QString& path, const QByteArray& contents,
               QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(contents);
    file.setPermissions(permissions);
}

// A desktop of our own whose only program takes whatsapp and smb links and writes down the
// link it was given.
TEST(GioUrlLauncher, OpensAllowedLinksWithTheDesktopProgramAndNothingElse) {
    if (!isIsolatedRun()) {
        // GIO reads the desktop's folders once per process.
        const QTemporaryDir desktop;
        ASSERT_TRUE(desktop.isValid());
        const IsolatedRun run = rerunIsolated({
            {QStringLiteral("MARVESSA_ESCRITORIO"), desktop.path()},
            {QStringLiteral("XDG_DATA_HOME"), desktop.filePath(QStringLiteral("data"))},
            {QStringLiteral("XDG_DATA_DIRS"), desktop.filePath(QStringLiteral("vacio"))},
            {QStringLiteral("XDG_CONFIG_HOME"), desktop.filePath(QStringLiteral("config"))},
            {QStringLiteral("XDG_CONFIG_DIRS"), desktop.filePath(QStringLiteral("vacio"))},
        });
        EXPECT_TRUE(run.passed) << run.output.toStdString();
        return;
    }
    const QDir root(qEnvironmentVariable("MARVESSA_ESCRITORIO"));
    const QString log = root.filePath(QStringLiteral("abiertos.txt"));
    const QString script = root.filePath(QStringLiteral("abrir.sh"));
    writeFile(script, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + log.toUtf8() + "'\n",
              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    writeFile(root.filePath(QStringLiteral("data/applications/prueba-enlaces.desktop")),
              "[Desktop Entry]\nType=Application\nName=Prueba\nExec=" + script.toUtf8() +
                  " %u\nMimeType=x-scheme-handler/whatsapp;x-scheme-handler/smb;\n");
    // What update-desktop-database writes when the program is installed.
    writeFile(root.filePath(QStringLiteral("data/applications/mimeinfo.cache")),
              "[MIME Cache]\nx-scheme-handler/whatsapp=prueba-enlaces.desktop;\n"
              "x-scheme-handler/smb=prueba-enlaces.desktop;\n");

    GioUrlLauncher launcher;
    const QUrl whatsapp(QStringLiteral("whatsapp://send?phone=593991234567&text=Hola%20mundo"));
    const QUrl smb(QStringLiteral("smb://servidor/carpeta"));
    const QUrl mail(QStringLiteral("mailto:soporte@velarix.ec"));

    EXPECT_TRUE(launcher.puedeAbrir(whatsapp));
    EXPECT_FALSE(launcher.puedeAbrir(mail)) << "no program takes mailto links here";
    EXPECT_FALSE(launcher.puedeAbrir(smb)) << "refused even though a program takes it";
    EXPECT_FALSE(launcher.abrir(mail));
    EXPECT_FALSE(launcher.abrir(smb));

    ASSERT_TRUE(launcher.abrir(whatsapp));
    const auto opened = [&] {
        QFile file(log);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return opened().endsWith('\n'); }, 10'000));
    EXPECT_EQ(opened(), whatsapp.toEncoded() + '\n') << "only the whatsapp link was opened";
}

}  // namespace
