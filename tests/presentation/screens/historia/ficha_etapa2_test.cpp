// The exams, vaccines and documents of a patient's file against the loopback server and the
// encrypted offline copy: what each row says, adds and corrections through the file's writes,
// uploads with their checks, opening a document from memory (PDF viewer or the picture page),
// and the lists over the demo's sample file for review.
#include "presentation/screens/historia/ficha_etapa2.h"

#include "data/datasources/historia_remote_datasource.h"
#include "domain/entities/ficha_clinica.h"
#include "presentation/widgets/app_card.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/texto_recortado.h"
#include "presentation/widgets/visor_de_foto.h"

#include "con_historia.h"
#include "en_pantalla.h"
#include "selector_de_prueba.h"
#include "widgets.h"

#include <QBuffer>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPdfWriter>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

namespace prueba_de_listas_y_documentos {

using con_sesion::hasta;
using en_pantalla::hojaEn;
using en_pantalla::pedidasA;
using en_pantalla::snackDe;

// Each HistoriaRemoteDataSource read in these tests is for patient hc-1. The path has to be the
// one the data source builds for that id, or the answer set in leer is not the one it gets.
constexpr const char* kLaFicha = "/api/admin/historia/pacientes/hc-1";
constexpr const char* kSubida = "/api/admin/historia/pacientes/hc-1/documentos";
// Compared whole with the message on screen, so a changed word, comma or number of days in the
// app's text has to be changed here as well.
constexpr const char* kNoGuardado =
    "Sin conexión, y este documento no está guardado en este aparato. Se guardan los de los "
    "pacientes con cita en los próximos 7 días y los subidos en los últimos 30.";

// A file answer with these lists over a plain patient.
std::string fichaConListas(const Json& listas) {
    // The patient block stays the same in every answer. update then adds the top-level keys of
    // listas, so an empty object leaves a file with no lists at all, which the empty-state checks
    // rely on.
    Json ficha = {
        {"paciente", {{"id", "hc-1"}, {"nombre", "Marta Yánez"}, {"cedula", "1710034065"}}}};
    ficha.update(listas);
    return Json{{"data", ficha}}.dump();
}

// Sets just the two fields the pending note depends on. The rest keep the defaults of HcExamen, so
// a case in the table cannot pass because of a name or a date.
HcExamen examen(const char* estado, bool activo) {
    HcExamen e;
    e.estado = QString::fromLatin1(estado);
    e.activo = activo;
    return e;
}

// An exam counts when its state is "pedido" and it is active, both at once. With nothing to count
// the answer is nullopt and not "0 pendientes", which lets the header leave the note out. One and
// two are both tried because the Spanish plural changes the first word.
TEST(ListasDeLaFichaTextos, ThePendingNoteCountsTheActiveRequestedExams) {
    const struct {
        const char* nombre;
        std::vector<HcExamen> examenes;
        std::optional<QString> nota;
    } casos[] = {
        {"one active request",
         {examen("pedido", true), examen("resultado", true)},
         u"1 pendiente de resultado"_qs},
        {"a switched-off request is not counted",
         {examen("pedido", true), examen("pedido", false)},
         u"1 pendiente de resultado"_qs},
        {"two", {examen("pedido", true), examen("pedido", true)}, u"2 pendientes de resultado"_qs},
        {"only switched off", {examen("pedido", false), examen("resultado", true)}, std::nullopt},
        {"none", {}, std::nullopt},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        EXPECT_EQ(notaDePendientes(c.examenes), c.nota);
    }
}

TEST(ListasDeLaFichaTextos, ShortDatesAndTheSubtitlesOfExamsVaccinesAndDocuments) {
    // Only a padded year-month-day is turned round. "2024-3-9", a date with an hour, slashes, free
    // text and the empty string come back as written, so whatever somebody typed is never lost or
    // half converted.
    const std::pair<const char*, const char*> fechas[] = {
        {"2023-11-05", "05/11/2023"}, {"2024-3-9", "2024-3-9"},
        {"de niña", "de niña"},       {"2024-03-09T10:00", "2024-03-09T10:00"},
        {"2024/03/09", "2024/03/09"}, {"", ""},
    };
    for (const auto& [escrita, corta] : fechas) {
        EXPECT_EQ(fechaCorta(QString::fromUtf8(escrita)), QString::fromUtf8(corta)) << escrita;
    }

    // Designated initializers have to follow the order in which the struct declares its fields, so
    // a field added here goes in its declared place. The type is left out on purpose of the case:
    // the subtitle then starts with "Laboratorio". The short parts are joined on the first line,
    // and the result and its interpretation get a line each.
    HcExamen conTodo{.nombre = u"HbA1c"_qs,
                     .fecha = u"2026-01-20"_qs,
                     .resultado = u"7,2 %"_qs,
                     .interpretacion = u"Algo alta"_qs,
                     .lugar = u"Laboratorio Pichincha"_qs,
                     .documentoId = u"d-1"_qs};
    EXPECT_EQ(subtituloDeExamen(conTodo),
              u"Laboratorio · 20/01/2026 · Laboratorio Pichincha · con documento\n7,2 %\n"
              u"Algo alta"_qs);
    // The parts that are empty leave no separator behind: with no date, place or document only the
    // type and "pendiente" remain.
    HcExamen pedido{.nombre = u"Rayos X"_qs, .tipo = u"imagen"_qs, .estado = u"pedido"_qs};
    EXPECT_EQ(subtituloDeExamen(pedido), u"Imagen · pendiente"_qs);

    // Both dates are set here, and the exact one wins: "otoño" appears nowhere in the expected
    // subtitle. The next dose is shortened in the same way, from 2024-11-05 to 05/11/2024.
    HcVacuna fechada{.vacuna = u"Influenza"_qs,
                     .dosis = u"refuerzo"_qs,
                     .fecha = u"2023-11-05"_qs,
                     .fechaAprox = u"otoño"_qs,
                     .lote = u"AB12"_qs,
                     .proxima = u"2024-11-05"_qs,
                     .fuente = u"profesional"_qs};
    EXPECT_EQ(tituloDeVacuna(fechada), u"Influenza — refuerzo"_qs);
    EXPECT_EQ(subtituloDeVacuna(fechada),
              u"05/11/2023 · lote AB12 · próxima: 05/11/2024 · Lo comprobó el médico"_qs);
    // With no dose the title has no dash, and with no exact date the approximate one is shown as
    // it stands. A source left at its default reads as told by the patient, the weaker of the two
    // statements.
    HcVacuna deMemoria{.vacuna = u"Sarampión"_qs, .fechaAprox = u"de niña"_qs};
    EXPECT_EQ(tituloDeVacuna(deMemoria), u"Sarampión"_qs);
    EXPECT_EQ(subtituloDeVacuna(deMemoria), u"de niña · Lo dice el paciente"_qs);

    // A known category gets its Spanish label, while an unknown one such as "radiologia" is shown
    // raw instead of being dropped. The last row has no date and is pending, so the notice about
    // the connection closes the line.
    const struct {
        HcDocumento documento;
        const char* subtitulo;
    } documentos[] = {
        {{.categoria = u"identificacion"_qs, .fecha = u"2026-02-03"_qs, .subidoPor = u"Ana"_qs},
         "Identificación · 03/02/2026 · subido por Ana"},
        {{.categoria = u"radiologia"_qs, .fecha = u"marzo"_qs}, "radiologia · marzo"},
        {{.pendiente = true, .categoria = u"otro"_qs, .subidoPor = u"Ana"_qs},
         "Otro · subido por Ana · sin conexión, se sube al volver"},
    };
    for (const auto& [documento, subtitulo] : documentos) {
        EXPECT_EQ(subtituloDeDocumento(documento), QString::fromUtf8(subtitulo));
    }
}

// The limit is 15 x 1024 x 1024 = 15,728,640 bytes, and it is inclusive: that size passes and one
// byte more is refused. The kind is looked at before the size, as the 99,000,000 byte gif shows by
// getting the message about the kind. A name with no extension is refused as a wrong kind too.
TEST(ListasDeLaFichaTextos, OnlyPdfsAndPicturesUpTo15MBGoUp) {
    const QString clase = u"Solo se pueden subir PDF o fotos (JPG, PNG o WEBP)."_qs;
    const QString grande = u"El archivo pasa de 15 MB."_qs;
    const struct {
        const char* extension;
        qint64 tamano;
        std::optional<QString> rechazo;
    } casos[] = {
        {"pdf", 15'728'640, std::nullopt},
        {"jpeg", 1, std::nullopt},
        {"webp", 1, std::nullopt},
        {"pdf", 15'728'641, grande},
        {"gif", 10, clase},
        {"gif", 99'000'000, clase},
        {"", 10, clase},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(std::string(c.extension) + " " + std::to_string(c.tamano));
        EXPECT_EQ(rechazoDeArchivo(QString::fromLatin1(c.extension), c.tamano), c.rechazo);
    }
    // The lookup knows lower-case extensions only, and "PDF" gives nullopt. A caller holding a
    // name such as "informe final.PDF", used in the upload test below, has to lower the extension
    // first.
    EXPECT_EQ(mimePorExtension(u"jpg"_qs), u"image/jpeg"_qs);
    EXPECT_EQ(mimePorExtension(u"webp"_qs), u"image/webp"_qs);
    EXPECT_EQ(mimePorExtension(u"PDF"_qs), std::nullopt);
}

// Encodes a real picture, since the picture page has to decode what the server sends. The ellipse
// keeps 40 pixels from each edge, 400 x 280 at the default size, so a size of 80 or less on either
// side would leave nothing to draw. A format Qt cannot write fails the expectation and names the
// format.
QByteArray imagenEn(const char* formato, QSize tamano = QSize(480, 360)) {
    QImage imagen(tamano, QImage::Format_RGB32);
    imagen.fill(QColor(0xE0, 0xE7, 0xEF));
    QPainter p(&imagen);
    p.setPen(QPen(QColor(0x1F, 0x29, 0x37), 6));
    p.drawEllipse(QRect(QPoint(40, 40), tamano - QSize(80, 80)));
    // The painter has to be finished before the image is saved.
    p.end();
    QByteArray bytes;
    QBuffer salida(&bytes);
    salida.open(QIODevice::WriteOnly);
    EXPECT_TRUE(imagen.save(&salida, formato)) << formato;
    return bytes;
}

// Draws one line of text through QPdfWriter to get a document the viewer can really load.
QByteArray unPdf() {
    QByteArray bytes;
    QBuffer salida(&bytes);
    salida.open(QIODevice::WriteOnly);
    QPdfWriter escritor(&salida);
    QPainter pintor(&escritor);
    pintor.drawText(QPointF(200, 400), QStringLiteral("Resultado"));
    // Ending the painter is what completes the PDF in the buffer. Returning the bytes before this
    // would hand over a truncated document.
    pintor.end();
    return bytes;
}

// Shared by the tests of the three tabs and by the demo run at the end. A test reads a file with
// leer, puts a tab over it in the window, and follows the tab's writes through hechos and
// rechazos. The server, the data source and the window come from ConHistoria.
class ListasDeLaFichaTest : public ConHistoria {
protected:
    using ConHistoria::ConHistoria;

    // The file as the data source reads it from the server.
    HcFicha leer(const Json& listas) {
        // The route is set again on every call, so a test can read one file with rows and later
        // another without them. It goes through the server, so it has to be called before the
        // server is taken down.
        e.server.on("GET", kLaFicha, Respuesta{.body = fichaConListas(listas)});
        return esperar(historia.ficha(u"hc-1"_qs));
    }

    // The file's writes as the patient file runs them, without its reload: every write is
    // counted, a refusal's message kept, and a correction's reason is always "Dato mal puesto".
    EscritosDeFicha escritos() {
        // Both callbacks hold this fixture, so a tab must not run a write after the test has
        // ended. New data goes through hacer as it is, and corrections go through editar, which
        // adds the reason first.
        return EscritosDeFicha{
            .hacer = [this](EscritosDeFicha::Escrito escrito) { return correr(escrito); },
            .editar =
                [this](Json campos, EscritosDeFicha::EscritoDeCampos escrito) {
                    return conMotivo(std::move(campos), std::move(escrito));
                }};
    }

    // The write is taken by value so that the coroutine owns it while it is suspended. A reference
    // to the caller's temporary could be gone by the time the server answers.
    QCoro::Task<void> correr(EscritosDeFicha::Escrito escrito) {
        try {
            co_await escrito();
        } catch (const ApiException& fallo) {
            rechazos << fallo.message();
        }
        // Counted last and after a refusal too, so a test that waits for hechos finds the
        // refusal's message already in rechazos. That is why the tests check both: the count alone
        // does not say that the write went well.
        ++hechos;
    }

    // Stands in for the question about the reason: it puts motivoCambio into the fields, replacing
    // one already there, and then runs the write like any other. A correction is therefore counted
    // once, in correr.
    QCoro::Task<void> conMotivo(Json campos, EscritosDeFicha::EscritoDeCampos escrito) {
        campos["motivoCambio"] = "Dato mal puesto";
        // The lambda copies the write and the fields, and as a named local it stays in this
        // coroutine's frame until correr has finished.
        const EscritosDeFicha::Escrito conCampos = [escrito, campos] {
            return escrito(campos);
        };
        co_await correr(conCampos);
    }

    template <class Pestana>
    Pestana* enLaVentana(Pestana* pestana) {
        // Adding the tab to the layout makes the window its parent and owner, so a test need not
        // delete it. The explicit show makes it visible at once, which the isVisible checks and
        // the mouse clicks need.
        ventana->layout()->addWidget(pestana);
        pestana->show();
        return pestana;
    }

    // Builds the tab over a file that has only this list of documents. A null selector is allowed
    // and stands for a platform with no file dialogs.
    DocumentosTab* documentos(const Json& lista, FileSelector* con) {
        return enLaVentana(
            new DocumentosTab(leer({{"documentos", lista}}), historia, escritos(), e.reloj, con));
    }

    // A file of `bytes` named `nombre` that the scripted open dialog picks.
    void elegir(const QString& nombre, const QByteArray& bytes) {
        // The name matters as much as the bytes: the extension decides whether the file is
        // accepted, and the rest becomes the suggested title. An ASSERT here leaves only this
        // helper, so after a failure the test itself goes on.
        const QString camino = carpetaDeArchivos.filePath(nombre);
        QFile archivo(camino);
        ASSERT_TRUE(archivo.open(QIODevice::WriteOnly));
        archivo.write(bytes);
        // Closed before the path is handed over, so the tab finds the whole file on disk and its
        // full size.
        archivo.close();
        // Replaces the earlier choice. It stays set, so a second click on the upload button picks
        // the same file again.
        selector.elegidos = {camino};
    }

    // Reads the colour from the icon's dynamic property "tinta" and not from its pixels. If a row
    // stopped setting the property, the result would be an invalid colour and the comparison would
    // fail.
    static QColor tinta(QWidget* fila) {
        return requerido<QLabel>(fila, "fila-icono")->property("tinta").value<QColor>();
    }
    // Child widgets are named after their row: "examen-ex-1" has its title in
    // "examen-ex-1-titulo". The joined name is kept in a local because requerido gets a pointer
    // into it.
    static bool tachado(QWidget* raiz, const std::string& clave) {
        const std::string titulo = clave + "-titulo";
        return requerido<QLabel>(raiz, titulo.c_str())->font().strikeOut();
    }
    static QString subtitulo(QWidget* raiz, const std::string& clave) {
        const std::string nombre = clave + "-subtitulo";
        return requerido<TextoRecortado>(raiz, nombre.c_str())->texto();
    }
    // The ink expected on a switched-off row in all three lists, whatever colour its state or kind
    // would have given it.
    QColor apagado() const { return conOpacidad(AppTheme::light().onSurface, 0.38); }

    // elegidos is what the open dialog returns and destino what the save dialog returns. aperturas
    // and guardados record the requests, so a test can tell whether a dialog was asked for and
    // with what.
    SelectorDePrueba selector;
    // The folder and the files written into it are removed when the fixture is destroyed.
    QTemporaryDir carpetaDeArchivos;
    // Grows through the whole test, so a second write is awaited with 2 and not with 1 again.
    int hechos = 0;
    QStringList rechazos;
};

TEST_F(ListasDeLaFichaTest, ExamsCountTheActiveRequestsAndStrikeOutTheSwitchedOff) {
    // Json::array makes the outer braces a list, while each inner group of pairs becomes an
    // object. Only ex-2 says "activo", so the other two also check that an exam without that key
    // counts as active.
    const Json lista = Json::array(
        {{{"id", "ex-1"}, {"nombre", "Glucosa en ayunas"}, {"estado", "pedido"}},
         {{"id", "ex-2"}, {"nombre", "Perfil lipídico"}, {"estado", "pedido"}, {"activo", false}},
         {{"id", "ex-3"},
          {"nombre", "HbA1c"},
          {"fecha", "2026-01-20"},
          {"resultado", "7,2 %"},
          {"documentoId", "d-1"}}});
    auto* tab =
        enLaVentana(new ExamenesTab(leer({{"examenes", lista}}), historia, escritos(), e.reloj));
    ASSERT_NE(tab->cabecera()->nota(), nullptr);
    // Two exams are in state "pedido", but ex-2 is switched off, so the note counts one.
    EXPECT_EQ(tab->cabecera()->nota()->text(), u"1 pendiente de resultado"_qs);
    EXPECT_EQ(tab->cabecera()->boton()->text(), u"Examen"_qs);
    // Amber marks a request still waiting and the primary colour an exam with its result. ex-2 is
    // requested and switched off at once, and being off decides: grey and struck through, not
    // amber.
    const struct {
        const char* clave;
        bool tachado;
        QColor tinta;
    } filas[] = {
        {"examen-ex-1", false, QColor::fromRgba(AppColors::kAmbar)},
        {"examen-ex-2", true, apagado()},
        {"examen-ex-3", false, AppTheme::light().primary},
    };
    for (const auto& f : filas) {
        SCOPED_TRACE(f.clave);
        auto* tarjeta = requerido<AppCard>(tab, f.clave);
        ASSERT_NE(tarjeta, nullptr);
        EXPECT_EQ(tachado(tab, f.clave), f.tachado);
        EXPECT_EQ(tinta(tarjeta), f.tinta);
    }
    EXPECT_EQ(subtitulo(tab, "examen-ex-3"), u"Laboratorio · 20/01/2026 · con documento\n7,2 %"_qs);
    EXPECT_EQ(findByName<QWidget>(tab, u"examenes-vacia"_qs), nullptr);
    // Ten pixels between the cards.
    QCoreApplication::processEvents();
    // QRect::bottom is the last row inside the card, not the first one below it, hence the extra
    // 1. With a card covering rows 0 to 59 and the next starting at 70, 70 - 59 - 1 gives 10.
    EXPECT_EQ(requerido<AppCard>(tab, "examen-ex-2")->geometry().top() -
                  requerido<AppCard>(tab, "examen-ex-1")->geometry().bottom() - 1,
              10);
    // Deleting the tab also takes it out of the window's layout, so the empty list that follows
    // has the window to itself.
    delete tab;

    // The answer has no "examenes" key at all, and that has to read as an empty list. The header
    // then has no note widget, not one with an empty text.
    auto* vacia = enLaVentana(new ExamenesTab(leer(Json::object()), historia, escritos(), e.reloj));
    EXPECT_EQ(vacia->cabecera()->nota(), nullptr);
    EXPECT_EQ(requerido<QLabel>(vacia, "lista-vacia-texto")->text(),
              u"No hay exámenes apuntados."_qs);
}

TEST_F(ListasDeLaFichaTest, VaccinesShowTheirDatesShortAndTheApproximateOneAsWritten) {
    // Vaccines are switched off with "activa", while exams and documents use "activo". v-2 has
    // neither an exact date nor a source, so its subtitle shows the approximate date and the
    // default source.
    const Json lista = Json::array(
        {{{"id", "v-1"},
          {"vacuna", "Influenza"},
          {"dosis", "refuerzo"},
          {"fecha", "2023-11-05"},
          {"fuente", "profesional"}},
         {{"id", "v-2"}, {"vacuna", "Sarampión"}, {"fechaAprox", "de niña"}, {"activa", false}}});
    auto* tab =
        enLaVentana(new VacunasTab(leer({{"vacunas", lista}}), historia, escritos(), e.reloj));
    EXPECT_EQ(tab->cabecera()->nota(), nullptr);
    EXPECT_EQ(tab->cabecera()->boton()->text(), u"Vacuna"_qs);
    EXPECT_EQ(requerido<QLabel>(tab, "vacuna-v-1-titulo")->text(), u"Influenza — refuerzo"_qs);
    EXPECT_EQ(subtitulo(tab, "vacuna-v-1"), u"05/11/2023 · Lo comprobó el médico"_qs);
    EXPECT_EQ(subtitulo(tab, "vacuna-v-2"), u"de niña · Lo dice el paciente"_qs);
    EXPECT_FALSE(tachado(tab, "vacuna-v-1"));
    EXPECT_TRUE(tachado(tab, "vacuna-v-2"));
    EXPECT_EQ(tinta(requerido<AppCard>(tab, "vacuna-v-2")), apagado());

    // A tap corrects that vaccine, with the reason.
    e.server.on("PUT", "/api/admin/historia/vacunas/v-1", Respuesta{.body = R"({"data":{}})"});
    QTest::mouseClick(requerido<AppCard>(tab, "vacuna-v-1"), Qt::LeftButton);
    AppSheet* hoja = hojaEn(ventana.get(), "dialogo-vacuna");
    ASSERT_NE(hoja, nullptr);
    EXPECT_EQ(requerido<QLineEdit>(hoja, "campo-vacuna")->text(), u"Influenza"_qs);
    // Nothing was changed in the dialog, and saving still sends the correction with its reason.
    requerido<QAbstractButton>(hoja, "dialogo-guardar")->click();
    // The write runs as a coroutine, so the request is looked up only once the count says that it
    // has finished.
    ASSERT_TRUE(hasta([&] { return hechos == 1; }));
    std::optional<Peticion> cambio = ultimaPeticion(e.server, [](const Peticion& p) {
        return p.method == "PUT" && p.path == "/api/admin/historia/vacunas/v-1";
    });
    ASSERT_TRUE(cambio);
    EXPECT_EQ(Json::parse(cambio->body).value("motivoCambio", ""), "Dato mal puesto");
    delete tab;

    auto* vacia = enLaVentana(new VacunasTab(leer(Json::object()), historia, escritos(), e.reloj));
    // The text warns that an empty list is no proof that the patient has no vaccines, so its
    // second sentence is part of what is checked.
    EXPECT_EQ(requerido<QLabel>(vacia, "lista-vacia-texto")->text(),
              u"No hay vacunas apuntadas. Una lista vacía no quiere decir que no tenga."_qs);
}

// One tab goes through three rounds: a cancelled dialog, a new exam and a correction. The tab is
// never reloaded, so the card of ex-1 is still there for the last round although an exam was added
// in between.
TEST_F(ListasDeLaFichaTest, AnExamIsAddedAndCorrectedThroughTheFileWrites) {
    e.server.on("POST", "/api/admin/historia/pacientes/hc-1/examenes",
                Respuesta{.body = R"({"data":{}})"});
    e.server.on("PUT", "/api/admin/historia/examenes/ex-1", Respuesta{.body = R"({"data":{}})"});
    const Json lista = Json::array({{{"id", "ex-1"}, {"nombre", "Glucosa"}, {"estado", "pedido"}}});
    const Json documentos =
        Json::array({{{"id", "d-1"}, {"titulo", "Hemograma"}, {"nombre", "hemograma.pdf"}},
                     {{"id", "d-2"}, {"titulo", "Antiguo"}, {"activo", false}}});
    auto* tab = enLaVentana(new ExamenesTab(leer({{"examenes", lista}, {"documentos", documentos}}),
                                            historia, escritos(), e.reloj));
    // The exam may be linked to the documents in force only.
    const auto ofrecidos = [](AppSheet* hoja) {
        QStringList titulos;
        // If the box is missing the loop does not run and the list comes back empty, so the
        // comparison fails with a readable message.
        auto* lista = requerido<QComboBox>(hoja, "campo-documentoId");
        for (int i = 0; lista && i < lista->count(); ++i) {
            titulos << lista->itemText(i);
        }
        return titulos;
    };

    // Cancelled: nothing written.
    tab->cabecera()->boton()->click();
    AppSheet* hoja = hojaEn(ventana.get(), "dialogo-examen");
    ASSERT_NE(hoja, nullptr);
    // "Antiguo" is switched off and must not be offered. "Ninguno" comes first, for an exam with
    // no document.
    EXPECT_EQ(ofrecidos(hoja), (QStringList{u"Ninguno"_qs, u"Hemograma"_qs}));
    requerido<QAbstractButton>(hoja, "dialogo-cancelar")->click();
    // There is no event to wait for when nothing should happen, so a short pause gives an unwanted
    // write the time to show up.
    QTest::qWait(50);
    EXPECT_EQ(hechos, 0);

    tab->cabecera()->boton()->click();
    hoja = hojaEn(ventana.get(), "dialogo-examen");
    ASSERT_NE(hoja, nullptr);
    escribirEn(requerido<QLineEdit>(hoja, "campo-nombre"), u"Urea"_qs);
    requerido<QAbstractButton>(hoja, "dialogo-guardar")->click();
    ASSERT_TRUE(hasta([&] { return hechos == 1; }));
    std::optional<Peticion> alta = ultimaPeticion(e.server, [](const Peticion& p) {
        return p.method == "POST" && p.path == "/api/admin/historia/pacientes/hc-1/examenes";
    });
    // The optional is empty when no such request arrived, and the next line reads through it, so
    // the test has to stop here in that case.
    ASSERT_TRUE(alta);
    EXPECT_EQ(Json::parse(alta->body).value("nombre", ""), "Urea");

    // A tap on the card corrects that exam, with the reason.
    QTest::mouseClick(requerido<AppCard>(tab, "examen-ex-1"), Qt::LeftButton);
    hoja = hojaEn(ventana.get(), "dialogo-examen");
    ASSERT_NE(hoja, nullptr);
    EXPECT_EQ(requerido<QLineEdit>(hoja, "campo-nombre")->text(), u"Glucosa"_qs);
    // The correction goes through the same filter as the new exam: the switched-off document is
    // left out here too.
    EXPECT_EQ(ofrecidos(hoja), (QStringList{u"Ninguno"_qs, u"Hemograma"_qs}));
    requerido<QAbstractButton>(hoja, "dialogo-guardar")->click();
    ASSERT_TRUE(hasta([&] { return hechos == 2; }));
    EXPECT_TRUE(rechazos.isEmpty()) << rechazos.join(u'|').toStdString();
    std::optional<Peticion> cambio = ultimaPeticion(e.server, [](const Peticion& p) {
        return p.method == "PUT" && p.path == "/api/admin/historia/examenes/ex-1";
    });
    ASSERT_TRUE(cambio);
    // The name was not touched, yet it is sent along with the reason, so a correction carries the
    // form's values and not only what changed.
    const Json enviado = Json::parse(cambio->body);
    EXPECT_EQ(enviado.value("nombre", ""), "Glucosa");
    EXPECT_EQ(enviado.value("motivoCambio", ""), "Dato mal puesto");
}

TEST_F(ListasDeLaFichaTest, UploadsAreCheckedForKindAndSizeBeforeAnythingIsAsked) {
    e.server.on("POST", kSubida, Respuesta{.body = R"({"data":{"id":"d-9"}})"});
    DocumentosTab* tab = documentos(Json::array(), &selector);
    EXPECT_EQ(requerido<QLabel>(tab, "lista-vacia-texto")->text(), u"No hay documentos."_qs);
    QPushButton* subir = tab->botonDeSubir();
    EXPECT_EQ(subir->text(), u"Subir documento"_qs);
    ASSERT_TRUE(subir->isEnabled());

    // Each case breaks a single rule: the PDF is one byte over the limit, and the gif is far below
    // it. The two messages differ, so the one left from the first round cannot satisfy the wait of
    // the second.
    const struct {
        const char* nombre;
        qint64 tamano;
        const char* rechazo;
    } casos[] = {
        {"grande.pdf", 15'728'641, "El archivo pasa de 15 MB."},
        {"animacion.gif", 64, "Solo se pueden subir PDF o fotos (JPG, PNG o WEBP)."},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        elegir(QString::fromLatin1(c.nombre), QByteArray(c.tamano, 'x'));
        subir->click();
        ASSERT_TRUE(hasta([&] { return snackDe(ventana.get()) == QString::fromUtf8(c.rechazo); }))
            << snackDe(ventana.get()).toStdString();
        EXPECT_TRUE(en_pantalla::snackDeErrorEn(ventana.get()));
        // The dialog must not open at all, so it is given a moment to appear and then looked for
        // directly.
        QTest::qWait(50);
        EXPECT_EQ(ventana->findChild<AppSheet*>(u"dialogo-documento"_qs), nullptr);
        EXPECT_TRUE(subir->isEnabled());
    }
    // The file dialog was opened once per case, which shows that the refusal comes after the
    // choice and before any request.
    EXPECT_EQ(selector.aperturas.size(), 2u);
    EXPECT_EQ(pedidasA(e.server, "POST", kSubida), 0u);

    // Exactly 15 MB goes up, as picked, once its data are given.
    QByteArray bytes(15'728'640, '\0');
    // The signature is eight characters over the first eight bytes, so the size stays at exactly
    // 15,728,640, the largest accepted.
    bytes.replace(0, 8, "%PDF-1.4");
    // The space and the capitals are part of the case: the suggested title is the name without its
    // extension, and ".PDF" must still go out as application/pdf.
    elegir(u"informe final.PDF"_qs, bytes);
    subir->click();
    AppSheet* hoja = hojaEn(ventana.get(), "dialogo-documento");
    ASSERT_NE(hoja, nullptr);
    EXPECT_EQ(requerido<QLineEdit>(hoja, "campo-titulo")->text(), u"informe final"_qs);
    requerido<QAbstractButton>(hoja, "dialogo-guardar")->click();
    ASSERT_TRUE(hasta([&] { return hechos == 1; }));
    EXPECT_TRUE(rechazos.isEmpty()) << rechazos.join(u'|').toStdString();
    std::optional<Peticion> subida = ultimaPeticion(
        e.server, [](const Peticion& p) { return p.method == "POST" && p.path == kSubida; });
    ASSERT_TRUE(subida);
    EXPECT_EQ(subida->body.size(), std::size_t(15'728'640));
    // Compared inside EXPECT_TRUE so that a mismatch does not print two bodies of 15 MB, as
    // EXPECT_EQ would try to do.
    EXPECT_TRUE(subida->body == bytes.toStdString());
    EXPECT_EQ(subida->header("Content-Type"), "application/pdf");
    EXPECT_FALSE(tab->subiendo());
    EXPECT_EQ(subir->text(), u"Subir documento"_qs);
    EXPECT_TRUE(subir->isEnabled());
}

// The answer is held back 400 ms, which leaves time to see the button disabled and reading
// "Subiendo…". With an immediate answer that state could pass between two looks.
TEST_F(ListasDeLaFichaTest, WhileUploadingTheButtonWaitsAndACancelledDialogUploadsNothing) {
    e.server.on(
        "POST", kSubida,
        Respuesta{.body = R"({"data":{"id":"d-9"}})", .delay = std::chrono::milliseconds(400)});
    DocumentosTab* tab = documentos(Json::array(), &selector);
    QPushButton* subir = tab->botonDeSubir();
    elegir(u"foto.png"_qs, imagenEn("PNG"));

    subir->click();
    AppSheet* hoja = hojaEn(ventana.get(), "dialogo-documento");
    ASSERT_NE(hoja, nullptr);
    requerido<QAbstractButton>(hoja, "dialogo-cancelar")->click();
    QTest::qWait(100);
    // A cancelled dialog is not a write: it must not reach hacer, or the patient file would reload
    // for nothing.
    EXPECT_EQ(hechos, 0);
    EXPECT_EQ(pedidasA(e.server, "POST", kSubida), 0u);
    EXPECT_FALSE(tab->subiendo());
    EXPECT_TRUE(subir->isEnabled());

    // The selector still holds foto.png, so this second try also shows that cancelling leaves the
    // button ready for use.
    subir->click();
    hoja = hojaEn(ventana.get(), "dialogo-documento");
    ASSERT_NE(hoja, nullptr);
    requerido<QAbstractButton>(hoja, "dialogo-guardar")->click();
    ASSERT_TRUE(hasta([&] { return tab->subiendo(); }));
    EXPECT_EQ(subir->text(), u"Subiendo…"_qs);
    EXPECT_FALSE(subir->isEnabled());
    ASSERT_TRUE(hasta([&] { return hechos == 1; }));
    // Looked at with no further wait: once the write has been counted, the tab must be out of its
    // uploading state.
    EXPECT_FALSE(tab->subiendo());
    EXPECT_TRUE(subir->isEnabled());

    // Without the desktop's dialogs nothing can be picked.
    DocumentosTab* sinSelector = documentos(Json::array(), nullptr);
    // With a null selector the button is disabled from the start, so a click never reaches a
    // dialog that does not exist.
    EXPECT_FALSE(sinSelector->botonDeSubir()->isEnabled());
}

TEST_F(ListasDeLaFichaTest, AnUploadWithoutAConnectionIsListedAsPending) {
    const std::string respuesta = fichaConListas({{"documentos", Json::array()}});
    // Puts the file into the offline copy under the key the data source uses for hc-1. The later
    // read without a server needs this entry, to which the pending upload is added.
    esperar(e.api.guardarComo(HistoriaRemoteDataSource::claveDeFicha(u"hc-1"_qs), std::nullopt,
                              Json::parse(respuesta)));
    // Built while the server is still up, because documentos reads the file through it. The
    // connection is cut only afterwards.
    DocumentosTab* tab = documentos(Json::array(), &selector);
    e.server.bajar();
    elegir(u"rayos x.jpg"_qs, imagenEn("JPG"));
    tab->botonDeSubir()->click();
    AppSheet* hoja = hojaEn(ventana.get(), "dialogo-documento");
    ASSERT_NE(hoja, nullptr);
    requerido<QAbstractButton>(hoja, "dialogo-guardar")->click();
    ASSERT_TRUE(hasta([&] { return hechos == 1; }));
    // Losing the connection is not a refusal: the upload is kept for later, and the write ends
    // like a successful one.
    EXPECT_TRUE(rechazos.isEmpty()) << rechazos.join(u'|').toStdString();

    // The file as the patient file reads it again, from the offline copy.
    const HcFicha despues = esperar(historia.ficha(u"hc-1"_qs));
    // Stops the test before the first element is read from a list that might be empty.
    ASSERT_EQ(despues.documentos.size(), 1u);
    const HcDocumento& pendiente = despues.documentos[0];
    EXPECT_TRUE(pendiente.pendiente);
    auto* otra = enLaVentana(new DocumentosTab(despues, historia, escritos(), e.reloj, &selector));
    // The id of a pending document is made when it is stored, so the row's name is built from what
    // was read back and not written out here.
    EXPECT_TRUE(subtitulo(otra, "documento-" + pendiente.id.toStdString())
                    .endsWith(u" · sin conexión, se sube al volver"_qs));
}

TEST_F(ListasDeLaFichaTest, ASwitchedOffDocumentStaysStruckThroughWithAGreyIcon) {
    DocumentosTab* tab = documentos(Json::array({{{"id", "d-1"},
                                                  {"titulo", "Hemograma"},
                                                  {"nombre", "hemograma.pdf"},
                                                  {"mime", "application/pdf"},
                                                  {"categoria", "examen"}},
                                                 {{"id", "d-2"},
                                                  {"titulo", "Eco antigua"},
                                                  {"nombre", "eco.jpg"},
                                                  {"mime", "image/jpeg"},
                                                  {"categoria", "imagen"},
                                                  {"activo", false}},
                                                 {{"id", "d-3"},
                                                  {"titulo", "<b>Cédula</b>"},
                                                  {"nombre", "cedula.png"},
                                                  {"mime", "image/png"},
                                                  {"categoria", "identificacion"}}}),
                                    &selector);
    // Red is for the PDF and the primary colour for a picture. d-2 is a picture too, but being
    // switched off comes first and turns it grey.
    const struct {
        const char* clave;
        bool tachado;
        QColor tinta;
    } filas[] = {
        {"documento-d-1", false, QColor::fromRgba(AppColors::kRojo)},
        {"documento-d-2", true, apagado()},
        {"documento-d-3", false, AppTheme::light().primary},
    };
    for (const auto& f : filas) {
        SCOPED_TRACE(f.clave);
        auto* tarjeta = requerido<AppCard>(tab, f.clave);
        ASSERT_NE(tarjeta, nullptr);
        EXPECT_EQ(tachado(tab, f.clave), f.tachado);
        EXPECT_EQ(tinta(tarjeta), f.tinta);
        const std::string datos = std::string(f.clave) + "-datos";
        // The button is named for screen readers, and a switched-off document keeps it like the
        // others.
        EXPECT_EQ(requerido<QToolButton>(tab, datos.c_str())->accessibleName(),
                  u"Datos del documento"_qs);
    }
    auto* titulo = requerido<QLabel>(tab, "documento-d-3-titulo");
    // Plain text format makes the label show the title as it was typed. With automatic detection
    // Qt would take the tags as rich text and show a bold word instead.
    EXPECT_EQ(titulo->textFormat(), Qt::PlainText);
    EXPECT_EQ(titulo->text(), u"<b>Cédula</b>"_qs);
    // The category "imagen" has a longer label for documents than the exam type of the same name,
    // which reads just "Imagen".
    EXPECT_EQ(subtitulo(tab, "documento-d-2"), u"Imagen (eco, rayos X…)"_qs);
}

TEST_F(ListasDeLaFichaTest, CorrectingADocumentAsksItsDataAndSendsThemWithTheReason) {
    e.server.on("PUT", "/api/admin/historia/documentos/d-1", Respuesta{.body = R"({"data":{}})"});
    DocumentosTab* tab = documentos(Json::array({{{"id", "d-1"},
                                                  {"titulo", "Hemograma"},
                                                  {"nombre", "hemograma.pdf"},
                                                  {"mime", "application/pdf"}}}),
                                    &selector);
    // The data button sits inside a card that opens the document when tapped, so its click must
    // stay with the button. The count of file requests at the end checks that.
    requerido<QToolButton>(tab, "documento-d-1-datos")->click();
    AppSheet* hoja = hojaEn(ventana.get(), "dialogo-documento");
    ASSERT_NE(hoja, nullptr);
    escribirEn(requerido<QLineEdit>(hoja, "campo-titulo"), u"Hemograma completo"_qs);
    requerido<QAbstractButton>(hoja, "dialogo-guardar")->click();
    ASSERT_TRUE(hasta([&] { return hechos == 1; }));
    std::optional<Peticion> cambio = ultimaPeticion(e.server, [](const Peticion& p) {
        return p.method == "PUT" && p.path == "/api/admin/historia/documentos/d-1";
    });
    ASSERT_TRUE(cambio);
    const Json enviado = Json::parse(cambio->body);
    EXPECT_EQ(enviado.value("titulo", ""), "Hemograma completo");
    EXPECT_EQ(enviado.value("motivoCambio", ""), "Dato mal puesto");
    // Nothing was opened on the way.
    EXPECT_EQ(pedidasA(e.server, "GET", "/api/admin/historia/documentos/d-1/archivo"), 0u);
}

TEST_F(ListasDeLaFichaTest, OfflineADocumentNotKeptHereSaysSoAndItsRowCanOpenAgain) {
    // The list is read while the server is up, and the bytes of d-1 are never fetched, so there is
    // no stored copy to fall back on once the connection is gone.
    DocumentosTab* tab = documentos(Json::array({{{"id", "d-1"},
                                                  {"titulo", "Hemograma"},
                                                  {"nombre", "hemograma.pdf"},
                                                  {"mime", "application/pdf"}}}),
                                    &selector);
    e.server.bajar();
    QTest::mouseClick(requerido<QToolButton>(tab, "documento-d-1-abrir"), Qt::LeftButton);
    ASSERT_TRUE(hasta([&] { return snackDe(ventana.get()) == QString::fromUtf8(kNoGuardado); }))
        << snackDe(ventana.get()).toStdString();
    EXPECT_TRUE(en_pantalla::snackDeErrorEn(ventana.get()));
    // The message and the end of the opening are awaited separately, as the row may be released a
    // little after the message shows. The open button then has to be back and the progress bar
    // hidden, or the row could not be tried again.
    ASSERT_TRUE(hasta([&] { return !tab->abriendo(); }));
    EXPECT_TRUE(requerido<QToolButton>(tab, "documento-d-1-abrir")->isVisible());
    EXPECT_FALSE(requerido<QProgressBar>(tab, "documento-d-1-abriendo")->isVisible());
}

TEST_F(ListasDeLaFichaTest, APdfOpensInTheViewerAndTheRowWaitsUntilItCloses) {
    e.server.on("GET", "/api/admin/historia/documentos/d-1/archivo",
                Respuesta{.body = unPdf().toStdString(), .contentType = "application/pdf"});
    DocumentosTab* tab = documentos(Json::array({{{"id", "d-1"},
                                                  {"titulo", "Hemograma"},
                                                  {"nombre", "hemograma.pdf"},
                                                  {"mime", "application/pdf"}}}),
                                    &selector);
    // A click on the card itself opens the document, the same as the open button used in the other
    // tests.
    QTest::mouseClick(requerido<AppCard>(tab, "documento-d-1"), Qt::LeftButton);
    QDialog* pagina = nullptr;
    // The page appears only after the download, so it is looked up again on each try. Being found
    // is not enough: it must also be visible.
    ASSERT_TRUE(hasta([&] {
        pagina = ventana->findChild<QDialog*>(u"visor-pdf-pagina"_qs);
        return pagina && pagina->isVisible();
    }));
    // abriendo holds the id of the document being opened and is empty otherwise. It stays set
    // while the viewer is open, not just during the download, and the row hides its open button
    // for as long.
    EXPECT_EQ(tab->abriendo(), u"d-1"_qs);
    EXPECT_FALSE(requerido<QToolButton>(tab, "documento-d-1-abrir")->isVisible());
    // The PDF viewer is titled with the file's name, while the picture page in the next test shows
    // the document's title.
    EXPECT_EQ(pagina->windowTitle(), u"hemograma.pdf"_qs);
    QTest::mouseClick(requerido<QToolButton>(pagina, "visor-pdf-cerrar"), Qt::LeftButton);
    ASSERT_TRUE(hasta([&] { return !tab->abriendo(); }));
    EXPECT_TRUE(requerido<QToolButton>(tab, "documento-d-1-abrir")->isVisible());
}

TEST_F(ListasDeLaFichaTest, AWebpDocumentOpensInThePicturePageWhichSavesOnlyWebp) {
    // WEBP support is a separate Qt plugin. The check comes before the picture is made, because
    // without the plugin imagenEn would fail the test instead of skipping it.
    if (!QImageReader::supportedImageFormats().contains("webp")) {
        GTEST_SKIP() << "Qt reads no WEBP here: install qt6-image-formats-plugins (scripts/setup)";
    }
    const QByteArray webp = imagenEn("WEBP");
    e.server.on("GET", "/api/admin/historia/documentos/d-3/archivo",
                Respuesta{.body = webp.toStdString(), .contentType = "image/webp"});
    DocumentosTab* tab = documentos(Json::array({{{"id", "d-3"},
                                                  {"titulo", "Receta anterior"},
                                                  {"nombre", "receta.anterior.webp"},
                                                  {"mime", "image/webp"},
                                                  {"categoria", "receta"}}}),
                                    &selector);
    QTest::mouseClick(requerido<QToolButton>(tab, "documento-d-3-abrir"), Qt::LeftButton);
    QDialog* pagina = nullptr;
    ASSERT_TRUE(hasta([&] {
        pagina = ventana->findChild<QDialog*>(u"visor-foto-pagina"_qs);
        return pagina && pagina->isVisible();
    }));
    EXPECT_NE(findByName<LienzoDeFoto>(pagina, u"visor-foto-lienzo"_qs), nullptr);
    EXPECT_EQ(requerido<TituloRecortado>(pagina, "visor-foto-titulo")->completo(),
              u"Receta anterior"_qs);

    // Set before the click, because the save dialog of the tests answers with this path as soon as
    // it is asked.
    selector.destino = carpetaDeArchivos.filePath(u"copia.webp"_qs);
    QTest::mouseClick(requerido<QToolButton>(pagina, "visor-foto-guardar"), Qt::LeftButton);
    // The message is looked for in the page and not in the window, since the page lies over the
    // window and would cover it.
    ASSERT_TRUE(hasta([&] { return snackDe(pagina) == u"Documento guardado."_qs; }));
    ASSERT_EQ(selector.guardados.size(), 1u);
    const FileSelector::SaveRequest& pedido = selector.guardados[0];
    EXPECT_EQ(pedido.title, u"Guardar documento"_qs);
    EXPECT_EQ(pedido.suggestedName, u"receta.anterior.webp"_qs);
    // Needed before the loop: with no filters it would run zero times and pass without having
    // checked anything.
    ASSERT_FALSE(pedido.nameFilters.isEmpty());
    for (const QString& filtro : pedido.nameFilters) {
        // Takes out each "*.webp" in either case and then looks for what is left. "(*.webp
        // *.WEBP)" leaves no pattern and passes, while "(*.webp *.png)" leaves "*.png" and fails.
        const QString sinWebp = QString(filtro).remove(u"*.webp"_qs, Qt::CaseInsensitive);
        EXPECT_TRUE(filtro.contains(u"*.webp"_qs, Qt::CaseInsensitive)) << filtro.toStdString();
        EXPECT_FALSE(sinWebp.contains(u"*."_qs)) << filtro.toStdString();
    }
    QFile copia(*selector.destino);
    ASSERT_TRUE(copia.open(QIODevice::ReadOnly));
    // The copy is byte for byte what the server sent, so the picture is saved as received and not
    // encoded again.
    EXPECT_EQ(copia.readAll(), webp);

    QTest::mouseClick(requerido<QToolButton>(pagina, "visor-foto-cerrar"), Qt::LeftButton);
    ASSERT_TRUE(hasta([&] { return !tab->abriendo(); }));
}

using ListasEnLaDemo = ConLaDemo<ListasDeLaFichaTest>;

// Takes pictures of the three tabs and of the picture page, wide and narrow, for a person to look
// at. What it checks itself is little: that the sample lists are not empty and that the page opens
// and closes.
TEST_F(ListasEnLaDemo, TheSampleFileForReview) {
    HcFicha ficha = esperar(historia.ficha(u"hc-1"_qs));
    ASSERT_FALSE(ficha.examenes.empty());
    ASSERT_FALSE(ficha.vacunas.empty());
    ASSERT_FALSE(ficha.documentos.empty());
    // One upload still waiting for the connection, as it shows offline.
    ficha.documentos.insert(ficha.documentos.begin(),
                            HcDocumento{.id = u"pendiente-1"_qs,
                                        .titulo = u"Ecografía de control"_qs,
                                        .pendiente = true,
                                        .nombre = u"eco-control.jpg"_qs,
                                        .mime = u"image/jpeg"_qs,
                                        .categoria = u"imagen"_qs,
                                        .fecha = QDate::currentDate().toString(Qt::ISODate)});
    // Each entry holds a function and not a tab, so a tab is built only when its turn comes and
    // the window never shows two. The functions refer to the local ficha and are used only inside
    // this test.
    const struct {
        const char* captura;
        std::function<QWidget*()> pestana;
    } casos[] = {
        {"ficha-examenes",
         [&] {
             return new ExamenesTab(ficha, historia, escritos(), e.reloj);
         }},
        {"ficha-vacunas",
         [&] {
             return new VacunasTab(ficha, historia, escritos(), e.reloj);
         }},
        {"ficha-archivos",
         [&] {
             return new DocumentosTab(ficha, historia, escritos(), e.reloj, &selector);
         }},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.captura);
        ventana->resize(1280, 900);
        QWidget* pestana = enLaVentana(c.pestana());
        // The short waits let the layout settle after the tab is added or the window resized,
        // otherwise the capture could show the old sizes.
        QTest::qWait(50);
        en_pantalla::capturar(ventana.get(), (std::string(c.captura) + ".png").c_str());
        ventana->resize(600, 900);
        QTest::qWait(50);
        en_pantalla::capturar(ventana.get(), (std::string(c.captura) + "-estrecha.png").c_str());
        // Removed before the next round, or the tabs would share the window's height in the later
        // pictures.
        delete pestana;
    }

    // The sample WEBP, as the picture page shows it.
    const auto webp = std::find_if(ficha.documentos.begin(), ficha.documentos.end(),
                                   [](const HcDocumento& d) { return d.mime == u"image/webp"; });
    // By now the six pictures of the tabs have been taken, so skipping here loses only those of
    // the picture page.
    if (webp == ficha.documentos.end() || !QImageReader::supportedImageFormats().contains("webp")) {
        GTEST_SKIP() << "no WEBP document in the sample file, or no WEBP reader";
    }
    ventana->resize(1280, 900);
    auto* tab = enLaVentana(new DocumentosTab(ficha, historia, escritos(), e.reloj, &selector));
    // webp points into ficha.documentos, so that list must not change between the search and this
    // line.
    const std::string abrir = "documento-" + webp->id.toStdString() + "-abrir";
    QTest::mouseClick(requerido<QToolButton>(tab, abrir.c_str()), Qt::LeftButton);
    QDialog* pagina = nullptr;
    ASSERT_TRUE(hasta([&] {
        pagina = ventana->findChild<QDialog*>(u"visor-foto-pagina"_qs);
        return pagina && pagina->isVisible();
    }));
    // Without the canvas the page would be showing something other than the picture, and the
    // captures would be of no use.
    ASSERT_NE(findByName<LienzoDeFoto>(pagina, u"visor-foto-lienzo"_qs), nullptr);
    QTest::qWait(50);
    en_pantalla::capturar(pagina, "ver-foto.png");
    ventana->resize(600, 900);
    QTest::qWait(50);
    en_pantalla::capturar(pagina, "ver-foto-estrecha.png");
    // The page is closed and the opening awaited so that the tab's coroutine ends while the tab
    // and the fixture still exist.
    QTest::mouseClick(requerido<QToolButton>(pagina, "visor-foto-cerrar"), Qt::LeftButton);
    ASSERT_TRUE(hasta([&] { return !tab->abriendo(); }));
}

}  // namespace prueba_de_listas_y_documentos
