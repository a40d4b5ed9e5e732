// Sending a file from a conversation: the type table, the limit, the attach sheet and the
// confirmation dialog, against the loopback server.
#include "presentation/screens/conversations/archivos/enviar_archivo.h"

#include "core/theme/app_theme.h"
#include "data/datasources/conversation_remote_datasource.h"
#include "data/repositories/conversation_repository_impl.h"
#include "presentation/providers/conversation_provider.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/app_snack.h"

#include "bombear.h"
#include "entorno.h"
#include "esperar.h"
#include "selector_de_prueba.h"
#include "widgets.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

namespace {

// Root of the admin conversation routes. The stubs in SetUp and the filter in envios() both build
// on it, so they cannot drift apart.
const std::string kConversaciones = "/api/admin/conversations";

// Checks the rules without a window or a server. mimePorNombre looks at what follows the last dot
// and ignores case, so "a.b.png" is a PNG and "copia.tar.gz" is judged as "gz" and refused. No
// dot, or nothing after it, gives no type.
TEST(TiposParaMandar, TheTableDecidesTypeFirstThenSize) {
    const struct {
        const char* nombre;
        const char* mime;
    } tipos[] = {
        {"FOTO.JPEG", "image/jpeg"},     {"informe.PDF", "application/pdf"},
        {"a.b.png", "image/png"},        {"nota.m4a", "audio/mp4"},
        {"clip.mp4", "video/mp4"},       {"hoja.xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
        {"copia.tar.gz", nullptr},       {"LEEME", nullptr},
        {"nota.", nullptr},              {"video.MOV", nullptr},
        {"programa.exe", nullptr},
    };
    for (const auto& caso : tipos) {
        SCOPED_TRACE(caso.nombre);
        const auto mime = mimePorNombre(QString::fromLatin1(caso.nombre));
        if (caso.mime) {
            EXPECT_EQ(mime, QString::fromLatin1(caso.mime));
        } else {
            EXPECT_EQ(mime, std::nullopt);
        }
    }
    const QString tipo = QStringLiteral("Ese tipo de archivo no se puede mandar.");
    const QString peso = QStringLiteral("Pesa más de 25 MB: no se puede mandar por el chat.");
    // The limit is inclusive: 25 × 1024 × 1024 = 26,214,400 bytes pass and one byte more is
    // refused. The 30,000,000-byte "a.exe" breaks both rules and must get the type message, which
    // fixes the order of the two checks.
    const struct {
        const char* nombre;
        qint64 tamano;
        std::optional<QString> motivo;
    } limites[] = {
        {"a.pdf", 26'214'400, std::nullopt},
        {"a.pdf", 26'214'401, peso},
        {"a.exe", 30'000'000, tipo},
        {"LEEME", 10, tipo},
    };
    for (const auto& caso : limites) {
        EXPECT_EQ(motivoParaNoMandar(QString::fromLatin1(caso.nombre), caso.tamano), caso.motivo)
            << caso.nombre << " " << caso.tamano;
    }
    // The names above touch six accepted extensions. The count catches an entry added to or
    // dropped from the table without a look at this test.
    EXPECT_EQ(extensionesParaMandar().size(), 15);
    EXPECT_FALSE(hayCamara());
    EXPECT_EQ(opcionesDeAdjuntos(false),
              (QStringList{QStringLiteral("documento"), QStringLiteral("galeria"), QStringLiteral("audio")}));
    EXPECT_EQ(opcionesDeAdjuntos(true).at(1), QStringLiteral("camara"));
}

class EnviarArchivoTest : public ConUsuario {
protected:
    // The base SetUp has to be called by hand because this one overrides it. Answers are
    // registered before the provider is used, so opening c1 finds a valid, empty conversation.
    void SetUp() override {
        ConUsuario::SetUp();
        AppTheme::light().apply(*qApp);
        e.server.on("GET", kConversaciones + "/c1",
                    Respuesta{.body = R"({"data":{"id":"c1","messages":[]}})"});
        e.server.on("GET", kConversaciones, Respuesta{.body = R"({"data":[],"meta":{"total":0}})"});
        e.server.on("GET", kConversaciones + "/canales", Respuesta{.body = R"({"data":{"canales":[]}})"});
        e.server.on("POST", kConversaciones + "/c1/archivos", Respuesta{.body = R"({"data":{}})"});
        provider.cambiarSesion(QStringLiteral("srv:u1:cuenta"));
        Conversation c;
        c.id = QStringLiteral("c1");
        // confirmarYEnviar gets the provider but no conversation id, so the destination comes from
        // the conversation open there. Opening must have finished before a test sends, or there
        // would be no c1 to send to.
        esperar(provider.openConversation(c));
        showWidget(&pantalla, QSize(1000, 760));
    }

    // Picks the uploads to c1 out of what the server has recorded. Each call builds a new copy, so
    // a result taken earlier does not grow with a later send.
    std::vector<Peticion> envios() const {
        std::vector<Peticion> v;
        for (const Peticion& p : e.server.peticiones()) {
            if (p.method == "POST" && p.path == kConversaciones + "/c1/archivos") {
                v.push_back(p);
            }
        }
        return v;
    }
    // Gives an empty string when no notice is standing, which lets a test assert silence by
    // comparing with QString().
    QString barra() {
        auto* actual = AppSnackHost::of(&pantalla)->current();
        return actual ? actual->message() : QString();
    }
    AppSheet* dialogo() {
        return esperarVisible<AppSheet>(pantalla.window(), "adjunto-dialogo");
    }

    // Each of these is built from the one before it, so the order must stay. Members are destroyed
    // in reverse: pantalla goes first, with its child widgets, while the provider still exists.
    ConversationRemoteDataSource fuente{e.api, e.reloj};
    ConversationRepositoryImpl repo{fuente};
    ConversationProvider provider{repo, e.reloj};
    QWidget pantalla;
};

TEST_F(EnviarArchivoTest, RefusedFilesNeverReachTheDialog) {
    // The type decides before the size here too: "programa.exe" has 31,457,280 bytes, over the
    // limit, and still gets the type message.
    const struct {
        const char* nombre;
        qint64 tamano;
        const char* mensaje;
    } casos[] = {
        {"copia.tar.gz", 10, "Ese tipo de archivo no se puede mandar."},
        {"LEEME", 10, "Ese tipo de archivo no se puede mandar."},
        {"nota.", 10, "Ese tipo de archivo no se puede mandar."},
        {"programa.exe", 30 * 1024 * 1024, "Ese tipo de archivo no se puede mandar."},
        {"grande.pdf", 26'214'401, "Pesa más de 25 MB: no se puede mandar por el chat."},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        // Nobody answers a dialog here, so the wait ends only if the refusal returns on its own.
        // The bytes are really allocated because the size has no argument of its own.
        esperar(confirmarYEnviar(&pantalla, provider, QByteArray(caso.tamano, 'x'),
                                 QString::fromLatin1(caso.nombre)));
        EXPECT_EQ(barra(), QString::fromUtf8(caso.mensaje));
        EXPECT_TRUE(AppSnackHost::of(&pantalla)->current()->isError());
        EXPECT_EQ(pantalla.window()->findChild<AppSheet*>(QStringLiteral("adjunto-dialogo")), nullptr);
    }
    EXPECT_TRUE(envios().empty());
}

TEST_F(EnviarArchivoTest, TheDialogSendsTheFileWithItsTypeAndTextAndCancelSendsNothing) {
    // Exactly 25 MiB reaches the dialog; cancelling sends nothing and says nothing.
    QCoro::Task<void> grande =
        confirmarYEnviar(&pantalla, provider, QByteArray(26'214'400, 'x'), QStringLiteral("grande.pdf"));
    // The task stays suspended until the dialog is answered. It is kept in a variable and awaited
    // after the click; awaiting it first would leave nobody to press the button.
    AppSheet* hoja = dialogo();
    ASSERT_TRUE(hoja);
    EXPECT_EQ(requerido<QLabel>(hoja, "adjunto-titulo")->text(), QStringLiteral("Mandar archivo"));
    // 26,214,400 / 1,048,576 = 25, written with one decimal.
    EXPECT_EQ(requerido<QLabel>(hoja, "adjunto-tamano")->text(), QStringLiteral("25.0 MB"));
    requerido<QPushButton>(hoja, "adjunto-cancelar")->click();
    esperar(std::move(grande));
    EXPECT_EQ(barra(), QString());
    EXPECT_TRUE(envios().empty());

    // A photo: the preview, the title; the text is kept to 1,000 characters.
    QFile muestra(QStringLiteral(MARVESSA_DATOS_DEMO "/archivos/c-101/foto-receta.jpg"));
    ASSERT_TRUE(muestra.open(QIODevice::ReadOnly));
    const QByteArray foto = muestra.readAll();
    QCoro::Task<void> envio = confirmarYEnviar(&pantalla, provider, foto, QStringLiteral("FOTO.JPEG"));
    hoja = dialogo();
    ASSERT_TRUE(hoja);
    EXPECT_EQ(requerido<QLabel>(hoja, "adjunto-titulo")->text(), QStringLiteral("Mandar foto"));
    auto* vista = requerido<QLabel>(hoja, "adjunto-vista");
    ASSERT_TRUE(vista);
    EXPECT_FALSE(vista->pixmap().isNull());
    EXPECT_LE(vista->pixmap().height(), 280);
    auto* campo = requerido<QPlainTextEdit>(hoja, "adjunto-texto");
    ASSERT_TRUE(campo);
    // The limit must hold for text put in whole, not just typed letter by letter: 1,200 letters
    // are cut to 1,000.
    campo->setPlainText(QString(1200, u'a'));
    EXPECT_EQ(campo->toPlainText().size(), 1000);
    EXPECT_EQ(requerido<QLabel>(hoja, "adjunto-contador")->text(), QStringLiteral("1000/1000"));
    campo->setPlainText(QStringLiteral("  Aquí tiene su receta "));
    QDir().mkpath(QStringLiteral(MARVESSA_CAPTURAS));
    QCoreApplication::processEvents();
    EXPECT_TRUE(pantalla.window()->grab().save(QStringLiteral(MARVESSA_CAPTURAS "/enviar-archivo.png")));
    requerido<QPushButton>(hoja, "adjunto-mandar")->click();
    esperar(std::move(envio));
    EXPECT_EQ(barra(), QStringLiteral("Enviado."));
    const auto enviados = envios();
    ASSERT_EQ(enviados.size(), 1u);
    EXPECT_EQ(enviados[0].header("Content-Type").value_or(""), "image/jpeg");
    // The body has the photo's exact length, so the file travels raw: neither a multipart wrapper
    // nor the text is in it.
    EXPECT_EQ(enviados[0].body.size(), static_cast<size_t>(foto.size()));
}

TEST_F(EnviarArchivoTest, TheAttachSheetOffersThreeChoicesAndTheDocumentDialogTheTable) {
    SelectorDePrueba selector;
    ParaAdjuntar para{provider, selector};
    QTemporaryDir carpeta;
    const QString camino = carpeta.filePath(QStringLiteral("informe.PDF"));
    QFile archivo(camino);
    ASSERT_TRUE(archivo.open(QIODevice::WriteOnly));
    archivo.write("%PDF-1.4");
    archivo.close();
    selector.elegidos = {camino};

    // One task covers the whole path: choice sheet, file picker and confirmation. It is awaited
    // only after the last click.
    QCoro::Task<void> flujo = abrirAdjuntos(&pantalla, para);
    auto* hoja = esperarVisible<AppSheet>(pantalla.window(), "adjuntos");
    ASSERT_TRUE(hoja);
    EXPECT_TRUE(hoja->options().dragHandle);
    QStringList claves;
    for (QToolButton* b : hoja->findChildren<QToolButton*>()) {
        if (b->objectName().startsWith(QStringLiteral("adjuntos-"))) {
            claves << b->text();
        }
    }
    EXPECT_EQ(claves, (QStringList{QStringLiteral("Documento"), QStringLiteral("Galería"),
                                   QStringLiteral("Audio")}));
    QCoreApplication::processEvents();
    EXPECT_TRUE(pantalla.window()->grab().save(QStringLiteral(MARVESSA_CAPTURAS "/adjuntos.png")));
    requerido<QToolButton>(hoja, "adjuntos-documento")->click();
    AppSheet* confirmar = dialogo();
    ASSERT_TRUE(confirmar);
    ASSERT_EQ(selector.aperturas.size(), 1u);
    const QString filtro = selector.aperturas[0].nameFilters.join(u' ');
    // The filter is compared with the same table that judges names, so an accepted extension that
    // the picker does not offer shows up here.
    for (const QString& extension : extensionesParaMandar()) {
        EXPECT_TRUE(filtro.contains(QStringLiteral("*.") + extension)) << extension.toStdString();
    }
    EXPECT_EQ(requerido<QLabel>(confirmar, "adjunto-titulo")->text(), QStringLiteral("Mandar archivo"));
    requerido<QPushButton>(confirmar, "adjunto-mandar")->click();
    esperar(std::move(flujo));
    ASSERT_EQ(envios().size(), 1u);
    EXPECT_EQ(envios()[0].header("Content-Type").value_or(""), "application/pdf");

    // The gallery refuses a video outside the table.
    const QString mov = carpeta.filePath(QStringLiteral("clip.MOV"));
    QFile video(mov);
    ASSERT_TRUE(video.open(QIODevice::WriteOnly));
    video.write("mov");
    video.close();
    selector.elegidos = {mov};
    // desdeGaleria is called directly, without the choice sheet. "clip.MOV" is refused after it
    // has been picked, and the count stays at the one PDF sent before.
    esperar(desdeGaleria(&pantalla, para));
    EXPECT_EQ(barra(), QStringLiteral("Ese tipo de archivo no se puede mandar."));
    EXPECT_EQ(envios().size(), 1u);
}

}  // namespace

namespace {

// Below 700 pixels the attach choices come up as a bottom sheet with its drag handle.
TEST_F(EnviarArchivoTest, NarrowScreenshotOfTheAttachSheet) {
    // The window must be 420 pixels wide and laid out before the sheet opens, since the width
    // decides its form.
    pantalla.resize(420, 760);
    QCoreApplication::processEvents();
    SelectorDePrueba selector;
    ParaAdjuntar para{provider, selector};
    QCoro::Task<void> flujo = abrirAdjuntos(&pantalla, para);
    auto* hoja = esperarVisible<AppSheet>(pantalla.window(), "adjuntos");
    ASSERT_TRUE(hoja);
    EXPECT_TRUE(hoja->isBottomSheet());
    QDir().mkpath(QStringLiteral(MARVESSA_CAPTURAS));
    QCoreApplication::processEvents();
    EXPECT_TRUE(
        pantalla.window()->grab().save(QStringLiteral(MARVESSA_CAPTURAS "/adjuntos-estrecho.png")));
    // Closed without a choice: nothing follows.
    hoja->reject();
    esperar(std::move(flujo));
    // No recorded opening means the file picker was never reached.
    EXPECT_TRUE(selector.aperturas.empty());
}

}  // namespace
