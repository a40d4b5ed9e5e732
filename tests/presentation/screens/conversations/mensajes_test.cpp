// The message list and the files of a conversation, through their widgets, against the loopback
// server and the demo server's sample conversation.
#include "presentation/screens/conversations/message_list.h"
#include "presentation/screens/conversations/archivos/archivo_en_chat.h"

#include "core/archivos/guardar_archivo.h"
#include "core/navegador/abrir_navegador.h"
#include "core/theme/app_theme.h"
#include "data/models/conversation_model.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/iconos.h"

#include "../../../core/navegador/lanzador_de_prueba.h"
#include "bombear.h"
#include "demo_en_marcha.h"
#include "esperar.h"
#include "fake_server.h"
#include "manual_clock.h"
#include "selector_de_prueba.h"
#include "widgets.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QToolButton>

namespace {

// A fixed instant, so hours and expiry results do not depend on the day the tests run. The manual
// clock starts here too.
const QDateTime kAhoraDeMensajes = QDateTime::fromMSecsSinceEpoch(1'800'000'000'000, Qt::UTC);

// The services a chat file needs, with scripted desktop ends.
struct ServiciosDePrueba {
    // servicios is filled from the members declared above it, and members are built in declaration
    // order whatever the initialiser list says, so it has to stay last. navegador needs lanzador
    // before it and guardar needs selector for the same reason.
    explicit ServiciosDePrueba(QString base = QStringLiteral("https://api.test"))
        : servicios{std::move(base), fotos, navegador, guardar, reloj} {
        // Both schemes count as having a program. The loopback server is reached over http, so the
        // tests that open its files in the browser depend on the second one.
        lanzador.conPrograma = {QStringLiteral("https"), QStringLiteral("http")};
    }
    ManualClock reloj{kAhoraDeMensajes};
    LanzadorDePrueba lanzador;
    SelectorDePrueba selector;
    CargadorDeFotos fotos;
    AbrirNavegador navegador{lanzador};
    GuardarArchivo guardar{selector};
    ServiciosDeArchivos servicios;
};

// Fills the four fields most rows need and leaves the rest at their defaults. minuto moves the
// time forward from the fixed instant.
ChatMessage mensajeDeTexto(const QString& id, const QString& rol, const QString& texto,
                           int minuto = 0) {
    ChatMessage m;
    m.id = id;
    m.role = rol;
    m.content = texto;
    m.createdAt = kAhoraDeMensajes.addSecs(60 * minuto);
    return m;
}

// Ids run from m0, and customer and bot take turns. A longer list begins with exactly the messages
// of a shorter one, so conversacionLarga(61) after conversacionLarga(60) looks like one new
// arrival, m60. The scroll tests rest on that.
std::vector<ChatMessage> conversacionLarga(int cuantos) {
    std::vector<ChatMessage> mensajes;
    for (int i = 0; i < cuantos; ++i) {
        mensajes.push_back(mensajeDeTexto(
            QStringLiteral("m%1").arg(i), i % 2 ? QStringLiteral("bot") : QStringLiteral("user"),
            QStringLiteral("Mensaje número %1 de la conversación, con algo de texto.").arg(i), i));
    }
    return mensajes;
}

ArchivoDeChat archivoDe(const char* json) {
    return ArchivoDeChat::fromJson(Json::parse(json));
}

TEST(TextosDeMensajes, SizesTraceAndTimeLines) {
    // The unit is chosen before rounding: 1,048,575 bytes are one short of a megabyte, so they are
    // divided by 1024 and round up to "1024 KB" rather than "1.0 MB". Kilobytes are written whole,
    // megabytes with one decimal: 2,621,440 / 1,048,576 = 2.5.
    const std::pair<qint64, const char*> tamanos[] = {
        {0, "0 B"},          {512, "512 B"},     {1023, "1023 B"},      {1024, "1 KB"},
        {13 * 1024, "13 KB"}, {1048575, "1024 KB"}, {1048576, "1.0 MB"}, {2621440, "2.5 MB"}};
    for (const auto& [n, texto] : tamanos) {
        EXPECT_EQ(tamanoLegible(n), QString::fromLatin1(texto)) << n;
    }

    // The expected hour comes from the same function the lines use, so the checks below cover what
    // surrounds it and not how an hour is written.
    const QString hora = horaDeMensaje(kAhoraDeMensajes);
    ChatMessage bot = mensajeDeTexto(QStringLiteral("b"), QStringLiteral("bot"), QStringLiteral("x"));
    struct Caso {
        std::optional<double> confianza;
        std::optional<qint64> latencia;
        QString detalle;
    };
    // Below 1000 the latency is in milliseconds, from 1000 in seconds with one decimal, so 1234
    // becomes "1.2 s". Confidence is rounded to a whole percentage, 0.876 to 88%. A zero in either
    // is left out just like a missing value, and its separator goes with it.
    const Caso casos[] = {
        {0.876, 999, QStringLiteral("confianza 88% · 999 ms · ") + hora},
        {std::nullopt, 1000, QStringLiteral("1.0 s · ") + hora},
        {0.0, 1234, QStringLiteral("1.2 s · ") + hora},
        {0.5, 0, QStringLiteral("confianza 50% · ") + hora},
        {std::nullopt, std::nullopt, hora},
    };
    for (const Caso& caso : casos) {
        bot.confidence = caso.confianza;
        bot.latencyMs = caso.latencia;
        EXPECT_EQ(detalleDeTraza(bot), caso.detalle);
    }

    EXPECT_EQ(estiloDeResolver(MessageResolver::faq).etiqueta, QStringLiteral("FAQ"));
    EXPECT_EQ(estiloDeResolver(MessageResolver::fallback).color, QColor(0xF5, 0x9E, 0x0B));
    EXPECT_EQ(estiloDeResolver(resolverDe(QStringLiteral("otro"))).etiqueta, QStringLiteral("—"));
    EXPECT_EQ(estiloDeResolver(MessageResolver::unknown).color, std::nullopt);

    ChatMessage agente =
        mensajeDeTexto(QStringLiteral("a"), QStringLiteral("agent"), QStringLiteral("x"));
    EXPECT_EQ(lineaDeHora(agente).texto, hora);
    agente.escritoAt = kAhoraDeMensajes.addSecs(-300);
    EXPECT_EQ(lineaDeHora(agente).texto, hora + QStringLiteral(" · escrito sin conexión a las ") +
                                             horaDeMensaje(kAhoraDeMensajes.addSecs(-300)));
    // escritoAt is still set here. The pending text replaces the written-offline one, so a message
    // in both states shows only that it has not gone out.
    agente.pendiente = true;
    EXPECT_EQ(lineaDeHora(agente).texto, hora + QStringLiteral(" · sin conexión, se envía al volver"));
    EXPECT_TRUE(lineaDeHora(agente).pendiente);

    // Spaces and line breaks around a label are ignored, but the rest must match whole: a
    // voice-note label with a name after it is real text and must not be taken for a bare label.
    // Empty text is no label either.
    for (const char* etiqueta : {"📷 Foto", "  🎤 Nota de voz \n", "🎬 Video", "📎 Archivo"}) {
        EXPECT_TRUE(esSoloEtiqueta(QString::fromUtf8(etiqueta))) << etiqueta;
    }
    EXPECT_FALSE(esSoloEtiqueta(QStringLiteral("🎤 Nota de voz de María")));
    EXPECT_FALSE(esSoloEtiqueta(QString()));
}

TEST(TextosDeMensajes, FileAddressesKeepToTheBaseOrigin) {
    // Slashes at the end of the base are dropped, its path is kept, and the file route must begin
    // with one slash and no second. Joined as plain text, "@evil.test/x" would turn api.test into
    // a user name and evil.test into the host, ":8080/x" would change the port, and
    // "//evil.test/x" names a host by itself. Those give no address, as do an empty route and an
    // empty base.
    const struct {
        const char* base;
        const char* ruta;
        const char* completa;
    } casos[] = {
        {"https://api.test", "/archivos/a.pdf", "https://api.test/archivos/a.pdf"},
        {"https://api.test///", "/archivos/a.pdf", "https://api.test/archivos/a.pdf"},
        {"https://api.test:8443/", "/x", "https://api.test:8443/x"},
        {"https://api.test/panel/", "/x", "https://api.test/panel/x"},
        {"https://api.test", "/archivos/mi foto.jpg", "https://api.test/archivos/mi foto.jpg"},
        {"https://api.test", "@evil.test/x", nullptr},
        {"https://api.test", "archivos/a.pdf", nullptr},
        {"https://api.test", "//evil.test/x", nullptr},
        {"https://api.test", "https://evil.test/x", nullptr},
        {"https://api.test", ":8080/x", nullptr},
        {"https://api.test", "", nullptr},
        {"", "/x", nullptr},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(std::string(caso.base) + " + " + caso.ruta);
        const auto url = urlDeArchivo(QString::fromLatin1(caso.base), QString::fromLatin1(caso.ruta));
        if (caso.completa) {
            ASSERT_TRUE(url);
            EXPECT_EQ(url->toString(), QString::fromLatin1(caso.completa));
        } else {
            EXPECT_EQ(url, std::nullopt);
        }
    }
    // The second character here is a backslash, not a slash, so the route is accepted. What
    // matters is that the host is still api.test afterwards.
    const auto barraInvertida =
        urlDeArchivo(QStringLiteral("https://api.test"), QStringLiteral("/\\evil.test/x"));
    ASSERT_TRUE(barraInvertida);
    EXPECT_EQ(barraInvertida->host(), QStringLiteral("api.test"));
    // The last extension is used, in lower case, so "copia.tar.GZ" gives "gz". A name without one
    // falls back to "bin".
    EXPECT_EQ(extensionParaGuardar(QStringLiteral("informe")), QStringLiteral("bin"));
    EXPECT_EQ(extensionParaGuardar(QStringLiteral("Foto.JPG")), QStringLiteral("jpg"));
    EXPECT_EQ(extensionParaGuardar(QStringLiteral("copia.tar.GZ")), QStringLiteral("gz"));

    // In seconds, because addSecs takes them. The first two cases lie an hour on each side of 30
    // days; a date already past also counts as soon.
    const qint64 hora = 60 * 60;
    EXPECT_TRUE(seBorraPronto(kAhoraDeMensajes.addSecs(29 * 24 * hora + 23 * hora), kAhoraDeMensajes));
    EXPECT_FALSE(seBorraPronto(kAhoraDeMensajes.addSecs(30 * 24 * hora + hora), kAhoraDeMensajes));
    EXPECT_TRUE(seBorraPronto(kAhoraDeMensajes.addSecs(-hora), kAhoraDeMensajes));
}

class ArchivosDelChatTest : public ::testing::Test {
protected:
    ArchivosDelChatTest() { AppTheme::light().apply(*qApp); }

    FakeServer server;
    // The base ends in a slash here, and the addresses built from it must still hold a single
    // "//". server has to be declared before p, which needs its address while being built.
    ServiciosDePrueba p{server.baseUrl().toString() + QStringLiteral("/")};
    QWidget pantalla;
};

TEST_F(ArchivosDelChatTest, EachFileTakesItsViewAndCard) {
    // The view is settled in steps: without "disponible" or a usable address the file is
    // unavailable; an image marked "enLinea" is shown as a photo; the rest here become a card. The
    // icon depends on tipo, and for documents on the MIME type, and an unavailable image keeps its
    // own.
    const struct {
        const char* json;
        ArchivoEnChat::Vista vista;
        Icono icono;
    } casos[] = {
        // No "disponible": unavailable even with an address.
        {R"({"tipo":"imagen","url":"/a.jpg","enLinea":true})", ArchivoEnChat::Vista::noDisponible,
         Icono::imagen},
        {R"({"tipo":"imagen","disponible":true,"enLinea":true,"url":"@evil.test/a.jpg"})",
         ArchivoEnChat::Vista::noDisponible, Icono::imagen},
        {R"({"tipo":"imagen","disponible":true,"enLinea":true,"url":"/a.jpg"})",
         ArchivoEnChat::Vista::foto, Icono::imagen},
        {R"({"tipo":"imagen","disponible":true,"url":"/a.jpg"})", ArchivoEnChat::Vista::ficha,
         Icono::imagen},
        {R"({"tipo":"audio","mime":"audio/mp4","disponible":true,"url":"/n.m4a"})",
         ArchivoEnChat::Vista::ficha, Icono::ondaDeSonido},
        {R"({"tipo":"video","disponible":true,"url":"/v.mp4"})", ArchivoEnChat::Vista::ficha,
         Icono::reproducir},
        {R"({"tipo":"documento","mime":"application/pdf","disponible":true,"url":"/r.pdf"})",
         ArchivoEnChat::Vista::ficha, Icono::pdf},
        {R"({"tipo":"documento","mime":"text/plain","disponible":true,"url":"/r.txt"})",
         ArchivoEnChat::Vista::ficha, Icono::archivo},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.json);
        const ArchivoDeChat archivo = archivoDe(caso.json);
        EXPECT_EQ(ArchivoEnChat::vistaPara(archivo, p.servicios.apiBaseUrl), caso.vista);
        EXPECT_EQ(iconoDeFicha(archivo), caso.icono);
    }

    // Both fields are set, and the deletion date wins over the problem. After that come the
    // problem's own text and, with neither, a general sentence. Day and month are left out of the
    // check.
    ArchivoDeChat borrado = archivoDe(R"({"borradoAt":"2026-11-02T10:00:00Z","problema":"x"})");
    EXPECT_TRUE(textoDeNoDisponible(borrado).startsWith(QStringLiteral("Se borró el ")));
    EXPECT_TRUE(textoDeNoDisponible(borrado).endsWith(
        QStringLiteral(" 2026 (los archivos se guardan un año).")));
    EXPECT_EQ(textoDeNoDisponible(archivoDe(R"({"problema":"Pesaba demasiado."})")),
              QStringLiteral("Pesaba demasiado."));
    EXPECT_EQ(textoDeNoDisponible(archivoDe("{}")), QStringLiteral("Este archivo no se pudo guardar."));

    // The deletion line: amber within 30 whole days, the hint colour after.
    const auto caduca = [&](qint64 segundos) {
        ArchivoDeChat a = archivoDe(R"({"tipo":"audio","disponible":true,"url":"/n.m4a"})");
        a.caducaAt = kAhoraDeMensajes.addSecs(segundos);
        auto* vista = new ArchivoEnChat(a, p.servicios, &pantalla);
        auto* linea = requerido<QWidget>(vista, "archivo-se-borrara");
        return linea ? linea->property("pronto").toBool() : false;
    };
    EXPECT_TRUE(caduca((29 * 24 + 23) * 3600));
    EXPECT_FALSE(caduca((30 * 24 + 1) * 3600));
}

TEST_F(ArchivosDelChatTest, FilesOutsideThePanelGoToTheBrowserAndAPhotoThatFailsBecomesItsCard) {
    showWidget(&pantalla, QSize(600, 400));
    // Voice note and a photo that may not be shown inside: the browser gets the full address.
    for (const char* json : {R"({"tipo":"audio","mime":"audio/mp4","disponible":true,"url":"/n.m4a"})",
                             R"({"tipo":"imagen","disponible":true,"url":"/f.jpg"})"}) {
        p.lanzador.abiertos.clear();
        esperar(verArchivo(&pantalla, archivoDe(json), p.servicios));
        ASSERT_EQ(p.lanzador.abiertos.size(), 1u) << json;
        EXPECT_TRUE(QString(p.lanzador.abiertos[0]).startsWith(server.baseUrl().toString() + "/"));
        // The base ends in a slash and the route begins with one. A single "//" shows they were
        // merged, the pair left being the one after the scheme.
        EXPECT_EQ(p.lanzador.abiertos[0].count(QStringLiteral("//")), 1) << p.lanzador.abiertos[0].toStdString();
    }
    // Without an address nothing happens; a browser that fails says so.
    p.lanzador.abiertos.clear();
    esperar(verArchivo(&pantalla, archivoDe(R"({"tipo":"audio","disponible":true})"), p.servicios));
    EXPECT_TRUE(p.lanzador.abiertos.empty());
    p.lanzador.fallan = {QStringLiteral("http")};
    // The manual clock is set before the notice appears, so its four seconds pass by advance() and
    // not by waiting.
    AppSnackHost::of(&pantalla)->setClock(&p.reloj);
    esperar(verArchivo(&pantalla, archivoDe(R"({"tipo":"audio","disponible":true,"url":"/n.m4a"})"),
                       p.servicios));
    ASSERT_TRUE(AppSnackHost::of(&pantalla)->current());
    EXPECT_EQ(AppSnackHost::of(&pantalla)->current()->message(),
              QStringLiteral("No se pudo abrir el archivo."));
    // It stands for 4 seconds.
    p.reloj.advance(std::chrono::milliseconds(3900));
    EXPECT_TRUE(AppSnackHost::of(&pantalla)->current());
    p.reloj.advance(std::chrono::milliseconds(200));
    EXPECT_FALSE(AppSnackHost::of(&pantalla)->current());

    // A photo the server does not give stands as its card, and says so to the list.
    server.on("GET", "/f.jpg", Respuesta{.status = 404, .body = "{}"});
    // The view asks for its photo by itself, so the 404 answer has to be registered before it is
    // created.
    auto* vista = new ArchivoEnChat(
        archivoDe(R"({"tipo":"imagen","disponible":true,"enLinea":true,"url":"/f.jpg"})"),
        p.servicios, &pantalla);
    bool fallida = false;
    QObject::connect(vista, &ArchivoEnChat::fotoFallida, [&] { fallida = true; });
    EXPECT_TRUE(findByName(vista, QStringLiteral("archivo-foto")));
    ASSERT_TRUE(bombearHasta([&] { return fallida; }, 5000));
    // The photo gets a wait of its own because the signal may come before its widget is really
    // gone.
    EXPECT_TRUE(bombearHasta([&] { return findByName(vista, QStringLiteral("archivo-foto")) == nullptr; }, 2000));
    EXPECT_TRUE(findByName(vista, QStringLiteral("archivo-ficha")));
    // The photo went as a plain request: no token.
    const auto peticiones = server.peticiones();
    ASSERT_FALSE(peticiones.empty());
    EXPECT_EQ(peticiones.back().header("Authorization"), std::nullopt);
}

TEST_F(ArchivosDelChatTest, APdfOpensInTheViewerFromMemoryAndIsSavedUnderASafeName) {
    QFile muestra(QStringLiteral(MARVESSA_DATOS_DEMO "/archivos/c-101/receta.pdf"));
    ASSERT_TRUE(muestra.open(QIODevice::ReadOnly));
    const QByteArray pdf = muestra.readAll();
    server.on("GET", "/archivos/r.pdf",
              Respuesta{.body = pdf.toStdString(), .contentType = "application/pdf"});
    showWidget(&pantalla, QSize(900, 700));
    // The name carries folders, a control character and a capital extension. The saving check
    // below expects "informe.PDF": the first two go, the capitals stay.
    const ArchivoDeChat archivo = archivoDe(
        R"({"tipo":"documento","mime":"application/pdf","nombre":"../../informe\u0007.PDF",
            "disponible":true,"enLinea":true,"url":"/archivos/r.pdf"})");
    // The task ends when the viewer is closed, so it is held here and awaited after the click on
    // the close button. Awaiting it now would never return.
    QCoro::Task<void> abierto = verArchivo(&pantalla, archivo, p.servicios);
    auto* visor = esperarVisible<QWidget>(pantalla.window(), "visor-archivo");
    ASSERT_TRUE(visor);
    EXPECT_TRUE(esperarVisible<QWidget>(visor, "pdf-en-app-paginas"));
    for (const char* clave : {"visor-archivo-guardar", "visor-archivo-navegador", "visor-archivo-cerrar"}) {
        EXPECT_TRUE(requerido<QToolButton>(visor, clave));
    }
    EXPECT_EQ(requerido<QToolButton>(visor, "visor-archivo-navegador")->toolTip(),
              QStringLiteral("Abrir en el navegador"));

    // Saving downloads again and offers the name without folders or control characters.
    QTemporaryDir carpeta;
    p.selector.destino = carpeta.filePath(QStringLiteral("guardado.pdf"));
    requerido<QToolButton>(visor, "visor-archivo-guardar")->click();
    ASSERT_TRUE(bombearHasta([&] { return QFile::exists(*p.selector.destino); }, 5000));
    ASSERT_EQ(p.selector.guardados.size(), 1u);
    EXPECT_EQ(p.selector.guardados[0].suggestedName, QStringLiteral("informe.PDF"));
    EXPECT_EQ(p.selector.guardados[0].title, QStringLiteral("Guardar archivo"));
    QFile guardado(*p.selector.destino);
    ASSERT_TRUE(guardado.open(QIODevice::ReadOnly));
    EXPECT_EQ(guardado.readAll(), pdf);
    EXPECT_TRUE(bombearHasta(
        [&] {
            auto* barra = AppSnackHost::of(visor)->current();
            return barra && barra->message() == QStringLiteral("Archivo guardado.");
        },
        3000));
    for (const Peticion& pedida : server.peticiones()) {
        EXPECT_EQ(pedida.header("Authorization"), std::nullopt);
    }
    requerido<QToolButton>(visor, "visor-archivo-cerrar")->click();
    // Waiting for the first task to end comes before the second viewer is opened, because both are
    // looked up by the same object name.
    esperar(std::move(abierto));

    // A PDF the server does not give says so inside the viewer; a failed save says so too.
    server.on("GET", "/archivos/r.pdf", Respuesta{.status = 500, .body = "{}"});
    QCoro::Task<void> otro = verArchivo(&pantalla, archivo, p.servicios);
    auto* segundo = esperarVisible<QWidget>(pantalla.window(), "visor-archivo");
    ASSERT_TRUE(segundo);
    auto* error = esperarVisible<QLabel>(segundo, "pdf-en-app-error");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->text(), QStringLiteral("No se pudo abrir el PDF."));
    // The save button does not depend on the PDF being shown: it starts a download of its own,
    // which fails here too.
    requerido<QToolButton>(segundo, "visor-archivo-guardar")->click();
    EXPECT_TRUE(bombearHasta(
        [&] {
            auto* barra = AppSnackHost::of(segundo)->current();
            return barra && barra->message() == QStringLiteral("No se pudo guardar el archivo.");
        },
        5000));
    // Still the one from before: the download fails before the save dialog is reached, so nobody
    // is asked for a name in vain.
    EXPECT_EQ(p.selector.guardados.size(), 1u);
    requerido<QToolButton>(segundo, "visor-archivo-cerrar")->click();
    esperar(std::move(otro));
}

TEST_F(ArchivosDelChatTest, AnImageOpensZoomableUpToSixTimes) {
    QFile muestra(QStringLiteral(MARVESSA_DATOS_DEMO "/archivos/c-101/foto-receta.jpg"));
    ASSERT_TRUE(muestra.open(QIODevice::ReadOnly));
    server.on("GET", "/f.jpg", Respuesta{.body = muestra.readAll().toStdString(),
                                         .contentType = "image/jpeg"});
    showWidget(&pantalla, QSize(900, 700));
    QCoro::Task<void> abierto = verArchivo(
        &pantalla, archivoDe(R"({"tipo":"imagen","nombre":"f.jpg","disponible":true,"enLinea":true,"url":"/f.jpg"})"),
        p.servicios);
    auto* foto = esperarVisible<FotoAmpliable>(pantalla.window(), "visor-archivo-foto");
    ASSERT_TRUE(foto);
    // Each step multiplies the current zoom, so it stays at the limit once it gets there. Even
    // from 1.0, nine steps are enough, as 1.25 to the ninth is about 7.45; twenty leave room.
    for (int i = 0; i < 20; ++i) {
        foto->ponerZoom(foto->zoom() * 1.25, QPointF(10, 10));
    }
    EXPECT_DOUBLE_EQ(foto->zoom(), FotoAmpliable::kZoomMaximo);
    foto->ponerZoom(0.1, QPointF(10, 10));
    EXPECT_DOUBLE_EQ(foto->zoom(), 1.0);
    requerido<QToolButton>(pantalla.window(), "visor-archivo-cerrar")->click();
    esperar(std::move(abierto));
}

class MessageListTest : public ::testing::Test {
protected:
    MessageListTest() { AppTheme::light().apply(*qApp); }

    ServiciosDePrueba p;
};

TEST_F(MessageListTest, EmptyConversationAndWhatEachBubbleCarries) {
    MessageList vacia(QStringLiteral("c0"), p.servicios);
    vacia.mostrar({});
    showWidget(&vacia, QSize(700, 500));
    auto* aviso = requerido<QLabel>(&vacia, "mensajes-vacio");
    ASSERT_TRUE(aviso);
    EXPECT_TRUE(aviso->isVisible());
    EXPECT_EQ(aviso->text(), QStringLiteral("Sin mensajes."));

    std::vector<ChatMessage> mensajes;
    // The content is only a label with spaces around it. The file's card stands for it, so the row
    // must carry no text widget; conTexto has the same file with real words and must keep its
    // text.
    ChatMessage nota = mensajeDeTexto(QStringLiteral("voz"), QStringLiteral("user"),
                                      QStringLiteral("  🎤 Nota de voz  "));
    nota.archivo = archivoDe(R"({"tipo":"audio","mime":"audio/mp4","disponible":true,"url":"/n.m4a","tamano":2048})");
    ChatMessage conTexto = nota;
    conTexto.id = QStringLiteral("voz-texto");
    conTexto.content = QStringLiteral("Escúchelo, por favor");
    ChatMessage sinMarca =
        mensajeDeTexto(QStringLiteral("vacio"), QStringLiteral("agent"), QStringLiteral("hola"));
    // An error that is set but empty counts as no error: this row must not get the failed-delivery
    // box, while conMarca must.
    sinMarca.entregaError = QString();
    ChatMessage conMarca = sinMarca;
    conMarca.id = QStringLiteral("marca");
    // The markup has to appear as typed. The label is checked for plain text format below, because
    // Qt's automatic format would read the tags.
    conMarca.entregaError = QStringLiteral("<b>número</b> sin WhatsApp");
    mensajes = {nota, conTexto, sinMarca, conMarca,
                mensajeDeTexto(QStringLiteral("otro"), QStringLiteral("sistema"), QStringLiteral("x"))};
    MessageList lista(QStringLiteral("c1"), p.servicios);
    lista.mostrar(mensajes);
    showWidget(&lista, QSize(700, 900));
    // Row widgets can be made later than mostrar, so the test pumps events until the five rows
    // have theirs. The list is 900 pixels high to have them on screen together.
    ASSERT_TRUE(bombearHasta([&] { return lista.filasConVistas() == 5; }, 3000));
    EXPECT_FALSE(aviso->isVisible() && aviso->parent() == &lista);
    EXPECT_FALSE(requerido<QLabel>(&lista, "mensajes-vacio")->isVisible());

    const auto fila = [&](const char* id) {
        return findByName(lista.viewport(), QStringLiteral("mensaje-") + QString::fromLatin1(id));
    };
    ASSERT_TRUE(fila("voz"));
    EXPECT_EQ(findByName<QLabel>(fila("voz"), QStringLiteral("mensaje-texto")), nullptr);
    EXPECT_TRUE(findByName(fila("voz"), QStringLiteral("archivo-ficha")));
    auto* texto = findByName<QLabel>(fila("voz-texto"), QStringLiteral("mensaje-texto"));
    ASSERT_TRUE(texto);
    EXPECT_EQ(texto->text(), QStringLiteral("Escúchelo, por favor"));
    EXPECT_TRUE(texto->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_EQ(findByName(fila("vacio"), QStringLiteral("mensaje-no-llego")), nullptr);
    auto* marca = findByName<QLabel>(fila("marca"), QStringLiteral("mensaje-no-llego"));
    ASSERT_TRUE(marca);
    EXPECT_EQ(marca->textFormat(), Qt::PlainText);

    // The customer's bubble on the right, everyone else's on the left.
    auto* delegado = static_cast<BurbujaDelegate*>(lista.itemDelegate());
    const int ancho = lista.visualRect(lista.modelo().index(0)).width();
    EXPECT_GT(delegado->colocacion(0, ancho).burbuja.left(), ancho / 2 - 60);
    // Rows 2 to 4 are two from an agent and one with the role "sistema", so a sender who is
    // neither customer, agent nor bot also goes left. These bubbles stop at 460 pixels.
    for (int i = 2; i < 5; ++i) {
        EXPECT_LE(delegado->colocacion(i, ancho).burbuja.left(), 18) << i;
        EXPECT_LE(delegado->colocacion(i, ancho).burbuja.width(), 460) << i;
    }
}

// In a pane as narrow as the conversation's beside the list at 750 pixels, the failed-delivery
// title, the time line and the trace wrap inside their row, and the rows are as tall as their
// wrapped lines at whatever width the list has.
TEST_F(MessageListTest, NarrowRowsWrapTheirLinesAndMeasureThem) {
    ChatMessage pendiente = mensajeDeTexto(QStringLiteral("pendiente"), QStringLiteral("agent"),
                                           QStringLiteral("Le confirmo la cita del sábado."));
    pendiente.pendiente = true;
    ChatMessage escrito = mensajeDeTexto(QStringLiteral("escrito"), QStringLiteral("user"),
                                         QStringLiteral("Gracias."), 1);
    escrito.escritoAt = kAhoraDeMensajes.addSecs(-300);
    ChatMessage noLlego = mensajeDeTexto(QStringLiteral("no-llego"), QStringLiteral("agent"),
                                         QStringLiteral("¿Sigue en pie?"), 2);
    noLlego.entregaError = QStringLiteral("El número no tiene WhatsApp.");
    ChatMessage bot = mensajeDeTexto(QStringLiteral("bot"), QStringLiteral("bot"),
                                     QStringLiteral("El sábado atendemos de 08:00 a 13:00."), 3);
    bot.resolvedBy = MessageResolver::fallback;
    bot.confidence = 0.876;
    bot.latencyMs = 1234;
    const std::vector<ChatMessage> mensajes = {pendiente, escrito, noLlego, bot};

    // The delegate's fonts: the 11-pixel time line, the 13-pixel bold title.
    QFont deLinea = QApplication::font();
    deLinea.setPixelSize(11);
    QFont delTitular = QApplication::font();
    delTitular.setPixelSize(13);
    delTitular.setWeight(QFont::Bold);
    // Lays the text out at the given width with a height that is in practice unlimited (1 << 20),
    // then compares what it took with the box. Height gets no slack; width gets two pixels. The
    // fonts above must follow the delegate's, or this measures something the list does not paint.
    const auto cabe = [](const QFont& fuente, const QRect& donde, const QString& texto) {
        const QRect medido = QFontMetrics(fuente).boundingRect(
            QRect(0, 0, donde.width(), 1 << 20), Qt::TextWordWrap, texto);
        return medido.height() <= donde.height() && medido.width() <= donde.width() + 2;
    };

    MessageList lista(QStringLiteral("c1"), p.servicios);
    lista.mostrar(mensajes);
    auto* delegado = static_cast<BurbujaDelegate*>(lista.itemDelegate());
    // One list is shown at both widths, so heights measured at 230 must be worked out again at
    // 700. The order matters: the comparison after the loop reads the height left at 700.
    for (const int ancho : {230, 700}) {
        SCOPED_TRACE(ancho);
        showWidget(&lista, QSize(ancho, 900));
        QCoreApplication::processEvents();
        const int fila = lista.visualRect(lista.modelo().index(0)).width();
        ASSERT_GT(fila, 0);
        for (int i = 0; i < lista.modelo().rowCount(); ++i) {
            const ChatMessage& m = lista.modelo().mensaje(i);
            SCOPED_TRACE(m.id.toStdString());
            const ColocacionDeMensaje& c = delegado->colocacion(i, fila);
            // The height the view gives the row must be the one the layout worked out, or
            // neighbouring rows would overlap or leave gaps.
            EXPECT_EQ(lista.visualRect(lista.modelo().index(i)).height(), c.alto);
            // Parts a message does not have come as empty rectangles and are skipped. The others
            // must lie fully inside the row.
            for (const QRect& parte : {c.burbuja, c.noLlego, c.linea, c.pastilla}) {
                if (!parte.isEmpty()) {
                    EXPECT_TRUE(QRect(0, 0, fila, c.alto).contains(parte)) << parte.x();
                }
            }
            // Bots show the trace in the place where the others have the time line, so the text to
            // measure depends on the sender.
            const QString linea = m.isFromBot() ? detalleDeTraza(m) : lineaDeHora(m).texto;
            EXPECT_TRUE(cabe(deLinea, c.linea, linea));
            if (m.noLlego()) {
                // The title's room: from the box's top to the error's text.
                const QRect titular(c.textoNoLlego.left(), c.noLlego.top(),
                                    c.textoNoLlego.width(),
                                    c.textoNoLlego.top() - c.noLlego.top());
                EXPECT_TRUE(cabe(delTitular, titular.adjusted(0, 0, 0, -2),
                                 QStringLiteral("Esto NO le llegó al cliente")));
            }
        }
    }
    // Narrow, the pending line takes two lines: its row is taller than at 700.
    const int alAncho = lista.visualRect(lista.modelo().index(0)).height();
    showWidget(&lista, QSize(230, 900));
    QCoreApplication::processEvents();
    EXPECT_GT(lista.visualRect(lista.modelo().index(0)).height(), alAncho);
}

TEST_F(MessageListTest, OnlyTheRowsOnScreenCarryWidgets) {
    MessageList lista(QStringLiteral("c1"), p.servicios);
    lista.mostrar(conversacionLarga(400));
    showWidget(&lista, QSize(700, 600));
    ASSERT_TRUE(bombearHasta([&] { return lista.filasConVistas() > 0; }, 3000));
    // At 600 pixels high only a few of the 400 rows fit, so the bound shows that widgets follow
    // the screen and not the length of the conversation.
    EXPECT_LT(lista.filasConVistas(), 20);
    // Opens at the bottom, on the last message.
    EXPECT_EQ(lista.verticalScrollBar()->value(), lista.verticalScrollBar()->maximum());
    EXPECT_TRUE(findByName(lista.viewport(), QStringLiteral("mensaje-m399")));
    EXPECT_FALSE(findByName(lista.viewport(), QStringLiteral("mensaje-m0")));
    lista.verticalScrollBar()->setValue(0);
    ASSERT_TRUE(bombearHasta([&] { return findByName(lista.viewport(), QStringLiteral("mensaje-m0")); }, 3000));
    // Widgets must also be taken away from rows that leave the screen, or scrolling through would
    // pile them up. Making and removing may happen in different turns of the event loop, so each
    // has its own wait.
    EXPECT_TRUE(bombearHasta([&] { return !findByName(lista.viewport(), QStringLiteral("mensaje-m399")); }, 3000));
    EXPECT_LT(lista.filasConVistas(), 20);
}

TEST_F(MessageListTest, ANewMessageMovesTheViewOnlyNearTheBottom) {
    auto conUnoMas = [](int n) {
        std::vector<ChatMessage> m = conversacionLarga(n + 1);
        return m;
    };
    // Shows 60 messages and stops the view at the wanted distance from the bottom. The assert
    // makes sure the list reports that distance before a new message comes.
    const auto preparar = [&](MessageList& lista, int desdeAbajo) {
        lista.mostrar(conversacionLarga(60));
        showWidget(&lista, QSize(700, 600));
        QScrollBar* barra = lista.verticalScrollBar();
        barra->setValue(barra->maximum() - desdeAbajo);
        QCoreApplication::processEvents();
        ASSERT_EQ(lista.desdeAbajo(), desdeAbajo);
    };

    // Scrolled up more than 80: the messages in view stay where they were.
    {
        MessageList lista(QStringLiteral("c1"), p.servicios);
        preparar(lista, 300);
        QScrollBar* barra = lista.verticalScrollBar();
        const int valor = barra->value();
        const int maximo = barra->maximum();
        lista.mostrar(conUnoMas(60));
        // The new row may be measured after mostrar has returned, so the growth of the scroll
        // range is the sign that it is in place.
        ASSERT_TRUE(bombearHasta([&] { return barra->maximum() > maximo; }, 3000));
        QCoreApplication::processEvents();
        EXPECT_EQ(barra->value(), valor);
        // The new row only adds to what lies below: if it is 50 pixels high, the distance goes
        // from 300 to 350.
        EXPECT_EQ(lista.desdeAbajo(), 300 + (barra->maximum() - maximo));
    }
    // Within 80 of the bottom: the new message shows, the distance from the bottom is kept.
    {
        MessageList lista(QStringLiteral("c1"), p.servicios);
        // A distance of exactly 80 still counts as near. The scroll value then moves by as much as
        // the range grows, so 50 pixels more below push the view 50 down.
        preparar(lista, 80);
        QScrollBar* barra = lista.verticalScrollBar();
        const int maximo = barra->maximum();
        lista.mostrar(conUnoMas(60));
        ASSERT_TRUE(bombearHasta([&] { return barra->maximum() > maximo; }, 3000));
        QCoreApplication::processEvents();
        EXPECT_EQ(lista.desdeAbajo(), 80);
        EXPECT_EQ(barra->value(), barra->maximum() - 80);
    }
    // The reader scrolls in the frame the message arrives: no correction.
    {
        MessageList lista(QStringLiteral("c1"), p.servicios);
        preparar(lista, 300);
        QScrollBar* barra = lista.verticalScrollBar();
        const int maximo = barra->maximum();
        lista.mostrar(conUnoMas(60));
        // The scroll comes after mostrar and before events are pumped, so it lands between the
        // arrival and the moment when the list would hold the position. Then 300 − 40 = 260 is
        // kept from the new bottom, unlike in the first case, where the value itself is kept.
        barra->setValue(barra->value() + 40);
        ASSERT_TRUE(bombearHasta([&] { return barra->maximum() > maximo; }, 3000));
        QCoreApplication::processEvents();
        EXPECT_EQ(lista.desdeAbajo(), 260);
        EXPECT_EQ(barra->value(), barra->maximum() - 260);
    }
    // The same last message (a refresh without news) changes nothing.
    {
        MessageList lista(QStringLiteral("c1"), p.servicios);
        preparar(lista, 300);
        const int valor = lista.verticalScrollBar()->value();
        lista.mostrar(conversacionLarga(60));
        QCoreApplication::processEvents();
        EXPECT_EQ(lista.verticalScrollBar()->value(), valor);
    }
}

TEST_F(MessageListTest, ThePlaceIsKeptInThePageStorage) {
    // Outlives both lists. The first is destroyed at the end of the block, so the hash alone
    // carries the place over to the second.
    QHash<QString, int> memoria;
    {
        MessageList lista(QStringLiteral("c9"), p.servicios, &memoria);
        lista.mostrar(conversacionLarga(60));
        showWidget(&lista, QSize(700, 600));
        lista.verticalScrollBar()->setValue(lista.verticalScrollBar()->maximum() - 250);
    }
    // What is stored is the distance from the bottom, not the scroll value, under "messages-" and
    // the conversation's id.
    EXPECT_EQ(memoria.value(QStringLiteral("messages-c9")), 250);
    MessageList otra(QStringLiteral("c9"), p.servicios, &memoria);
    otra.mostrar(conversacionLarga(60));
    showWidget(&otra, QSize(700, 600));
    ASSERT_TRUE(bombearHasta([&] { return otra.verticalScrollBar()->maximum() > 0; }, 3000));
    EXPECT_EQ(otra.verticalScrollBar()->value(), otra.verticalScrollBar()->maximum() - 250);
}

// The demo's sample conversation, every kind of message, against the demo server's files.
TEST_F(MessageListTest, Screenshot) {
    DemoEnMarcha demo;
    ServiciosDePrueba conDemo(demo.base().toString());
    QFile archivo(QStringLiteral(MARVESSA_DATOS_DEMO "/api/admin/conversations/c-101.json"));
    ASSERT_TRUE(archivo.open(QIODevice::ReadOnly));
    const Conversation c = ConversationModel::detailFromJson(
        Json::parse(archivo.readAll().toStdString()).at("data"));
    ASSERT_GE(c.messages.size(), 12u);
    QDir().mkpath(QStringLiteral(MARVESSA_CAPTURAS));
    for (const auto& [ancho, nombre] : {std::pair{900, "mensajes.png"}, std::pair{420, "mensajes-estrecho.png"}}) {
        MessageList lista(c.id, conDemo.servicios);
        lista.mostrar(c.messages);
        // 2300 pixels are meant to hold the whole conversation at once. Widgets exist only for
        // rows on screen, so a window too low would never reach the count waited for next.
        showWidget(&lista, QSize(ancho, 2300));
        ASSERT_TRUE(bombearHasta([&] { return lista.filasConVistas() == static_cast<int>(c.messages.size()); }, 5000));
        ASSERT_TRUE(bombearHasta(
            [&] {
                // A photo widget can exist before its picture has arrived, so the cache is asked
                // as well; otherwise the image could be saved with the photo still missing.
                const auto fotos = lista.viewport()->findChildren<QWidget*>(QStringLiteral("archivo-foto"));
                return !fotos.isEmpty() && conDemo.fotos.enMemoria(*urlDeArchivo(demo.base().toString(), QStringLiteral("/archivos/c-101/foto-receta.jpg")));
            },
            5000));
        // As tall as its rows, so the picture has no empty foot.
        const QModelIndex ultima = lista.modelo().index(lista.modelo().rowCount() - 1);
        lista.resize(ancho, lista.visualRect(ultima).bottom() + 30);
        // The resize can make the list place its row widgets again, so the count is awaited once
        // more before the picture is taken.
        ASSERT_TRUE(bombearHasta([&] { return lista.filasConVistas() == static_cast<int>(c.messages.size()); }, 5000));
        QCoreApplication::processEvents();
        EXPECT_TRUE(lista.grab().save(QStringLiteral(MARVESSA_CAPTURAS "/") + QString::fromLatin1(nombre)));
    }
}

}  // namespace
