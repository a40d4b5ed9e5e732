// Signing from the clinical record's screens with the signature imported into the user's
// token, its key used over the host's channel: a prescription signed right after its issue,
// online and offline, and a signed copy of the record, each checked with pdfsig.
#include "presentation/screens/historia/ficha_clinica.h"
#include "presentation/screens/historia/historia_screen.h"
#include "presentation/screens/historia/receta_editor.h"
#include "presentation/widgets/app_sheet.h"

#include "../../../core/firma/pdf_de_prueba.h"
#include "con_firma_en_el_token.h"
#include "en_pantalla.h"
#include "selector_de_prueba.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocumentFragment>
#include <QToolButton>

#include <gtest/gtest.h>

#include <string>

namespace prueba_firma_en_el_token {

using en_pantalla::snackDe;

// The PDF a signed upload carries, as sent.
QByteArray pdfDe(const std::string& cuerpo) {
    // Takes the first header and the last end mark. A PDF can hold one %%EOF for each incremental
    // update, so stopping at the first could cut off the revision that carries the signature.
    const std::size_t inicio = cuerpo.find("%PDF-");
    const std::size_t fin = cuerpo.rfind("%%EOF");
    // With a mark absent or the two out of order, the result is empty. The order check also keeps
    // the unsigned subtraction below from wrapping around.
    if (inicio == std::string::npos || fin == std::string::npos || fin < inicio) {
        return {};
    }
    // The 6 covers the five characters of %%EOF and the line end after it. With inicio 100 and fin
    // 900 the length is 806, so bytes 100 to 905 are kept. If the body ends right at the mark,
    // substr stops there.
    return QByteArray::fromStdString(cuerpo.substr(inicio, fin + 6 - inicio));
}

// Returns the tool's printed report for the tests to search, so the verdict on a signature comes
// from outside the application's own code.
QString pdfsigDe(const QByteArray& pdf) {
    return correr(QStringLiteral("pdfsig"), {}, pdf).texto;
}

class FirmaEnElToken : public ConFirmaEnElToken {
protected:
    // Types the device PIN into the dialog showing over `raiz`.
    static void conElPin(QWidget* raiz) {
        // A failed ASSERT here leaves only this helper. The calling test goes on and then fails at
        // its own wait.
        QWidget* hoja = dialogoDePin(raiz);
        ASSERT_NE(hoja, nullptr);
        // Nothing is pressed after the sixth digit: the tests go straight on to wait for the
        // outcome.
        QTest::keyClicks(requerido<QLineEdit>(hoja, "pin-entrar"), QStringLiteral("123456"));
    }

    const QByteArray pdf = paginasAMano({kA4}).bytes();
    // A copy to be signed, as the server prepares it: its page marks where the signature goes.
    const QByteArray copia = paginasAMano({kA4}, {"/VelarixFirma [100 100 400 180]"}).bytes();
};

// The online path: the issue, the PDF fetched from the server, the PIN, and the signed file posted
// back.
TEST_F(FirmaEnElToken, APrescriptionIsSignedRightAfterItsIssue) {
    const Json emitida = servirReceta("Dra. Ana Prueba Mora");
    e.server.on("GET", "/api/admin/historia/recetas/r-1/pdf",
                Respuesta{.body = pdf.toStdString(), .contentType = "application/pdf"});
    // The holder is in capitals in this reply, while the check on pdfsig's report looks for "Ana
    // Prueba Mora". That match therefore has to come from the signature in the file and not from
    // this answer.
    e.server.on("POST", "/api/admin/historia/recetas/r-1/firmada",
                Respuesta{.body = R"({"data":{"titular":"ANA PRUEBA MORA"}})"});
    // The page stays running while the test drives it; its result is read only after the editor is
    // closed.
    EnMarcha<bool> pagina(abrirLaReceta(u"r-1"_qs));
    EditorDeReceta* editor = editorListo();
    ASSERT_NE(editor, nullptr);
    // From the issue on, the prescription is the issued one.
    e.server.on("GET", "/api/admin/historia/recetas/r-1",
                Respuesta{.body = Json{{"data", emitida}}.dump()});
    emitir(editor);
    conElPin(editor->window());
    // The message and the upload are looked at only once the editor stops being busy. The limit is
    // a generous 60 seconds because the wait spans the issue, the signing and the upload.
    ASSERT_TRUE(con_sesion::hasta([&] { return !editor->ocupado(); }, 60000));
    EXPECT_EQ(snackDe(editor), u"Receta N.º 000042 emitida y firmada con tu firma electrónica."_qs);

    // The server's record holds the other requests of the flow too, so it is filtered by method
    // and path. Exactly one must remain: a repeated upload fails the test as surely as none.
    std::vector<Peticion> subidas;
    for (const Peticion& p : e.server.peticiones()) {
        if (p.method == "POST" && p.path == "/api/admin/historia/recetas/r-1/firmada") {
            subidas.push_back(p);
        }
    }
    ASSERT_EQ(subidas.size(), 1u);
    const QByteArray firmado = pdfDe(subidas[0].body);
    const QString dice = pdfsigDe(firmado);
    EXPECT_TRUE(dice.contains(u"Signature is Valid."_qs)) << dice.toStdString();
    EXPECT_TRUE(dice.contains(u"Ana Prueba Mora"_qs)) << dice.toStdString();
    // In its JSON, qpdf puts "u:" before text strings, which is why the expected reason has that
    // prefix.
    EXPECT_TRUE(correr(u"qpdf"_qs, {u"--json"_qs}, firmado)
                    .texto.contains(u"\"/Reason\": \"u:Receta médica N.º 000042\""_qs));
    requerido<QToolButton>(editor, "receta-cerrar")->click();
    EXPECT_TRUE(pagina.resultado());
}

TEST_F(FirmaEnElToken, TheSignedCopyOfTheRecordOpensUnderItsOwnName) {
    e.server.on("GET", "/api/admin/historia/pacientes/hc-1",
                Respuesta{.body = R"({"data":{"paciente":{"id":"hc-1","nombre":"Marta Yánez",)"
                                  R"("cedula":"1710034065","tipoDocumento":"cedula"}}})"});
    e.server.on("POST", "/api/admin/historia/pacientes/hc-1/pdf",
                Respuesta{.body = R"({"data":{"url":"/f/hc-1.pdf"}})"});
    // The server names the file historia-clinica.pdf. The viewer is later expected to show
    // historia-clinica-firmada.pdf, so the signed copy can't be mistaken for the one received.
    Respuesta archivo{.body = copia.toStdString(), .contentType = "application/pdf"};
    archivo.headers.emplace_back("Content-Disposition",
                                 R"(attachment; filename="historia-clinica.pdf")");
    e.server.on("GET", "/f/hc-1.pdf", archivo);
    QTemporaryDir carpeta;
    SelectorDePrueba selector;
    // Answers the file chooser in advance with a path inside the temporary folder, which is
    // removed when the test ends.
    selector.destino = carpeta.filePath(QStringLiteral("copia.pdf"));
    ServiciosDeHistoria s = servicios();
    s.candado = &candado;
    s.preferencias = &preferencias;
    s.selector = &selector;
    auto* f = new FichaClinica(s, u"hc-1"_qs, std::nullopt);
    ventana->layout()->addWidget(f);
    f->show();
    // The record has to be loaded before its PDF is asked for.
    ASSERT_TRUE(con_sesion::hasta([&] { return f->ficha() && !f->cargando(); }));

    EnMarcha<void> pdfDeLaFicha(f->pdf());
    AppSheet* hoja = en_pantalla::hojaEn(ventana.get(), "pdf-elegir");
    ASSERT_NE(hoja, nullptr);
    requerido<QPushButton>(hoja, "pdf-descargar")->click();
    conElPin(ventana.get());
    QLabel* titulo = nullptr;
    // Ends on the viewer's title or on any message other than the preparing one. A failure thus
    // stops the wait early, and the next assertion prints its message.
    ASSERT_TRUE(waitFor(
        [&] {
            titulo = visibleEn<QLabel>(ventana.get(), "visor-pdf-titulo");
            const QString barra = snackDe(ventana.get());
            return titulo != nullptr || (!barra.isEmpty() && barra != u"Preparando el PDF…"_qs);
        },
        60000));
    ASSERT_NE(titulo, nullptr) << snackDe(ventana.get()).toStdString();
    // The tooltip is read as rich text, so markup or escapes in it don't affect the comparison.
    EXPECT_EQ(QTextDocumentFragment::fromHtml(titulo->toolTip()).toPlainText(),
              u"historia-clinica-firmada.pdf"_qs);
    EXPECT_EQ(snackDe(ventana.get()), QString()) << "the preparing bar is gone";

    // Saved as shown, the copy carries a valid signature.
    requerido<QToolButton>(titulo->window(), "visor-pdf-guardar")->click();
    ASSERT_TRUE(waitFor([&] { return QFile::exists(*selector.destino); }));
    QFile guardado(*selector.destino);
    // The file may exist before its content is written. Signing adds bytes, so only a size above
    // that of the unsigned copy lets the test read it.
    ASSERT_TRUE(waitFor([&] { return guardado.size() > copia.size(); }));
    ASSERT_TRUE(guardado.open(QIODevice::ReadOnly));
    const QString dice = pdfsigDe(guardado.readAll());
    EXPECT_TRUE(dice.contains(u"Signature is Valid."_qs)) << dice.toStdString();
    requerido<QToolButton>(titulo->window(), "visor-pdf-cerrar")->click();
    pdfDeLaFicha.resultado();
}

// The whole flow runs on data stored beforehand, with the server down from before the page opens
// until the end.
TEST_F(FirmaEnElToken, OfflineTheIssuedPrescriptionIsSignedAndWaitsToGoUp) {
    // What an issue on this device is made from: the file, the prescriber data, a number kept
    // for this device, and the draft.
    const auto guardar = [&](const QString& clave, const char* datos) {
        // Each entry is wrapped in "data", the same shape the server's answers have in the tests
        // above.
        esperar(e.api.guardarComo(clave, std::nullopt, Json{{"data", Json::parse(datos)}}));
    };
    guardar(HistoriaRemoteDataSource::claveDeFicha(u"hc-1"_qs), R"({
        "paciente":{"id":"hc-1","primerNombre":"Marta","primerApellido":"Yánez",
          "sinSegundoApellido":true,"fechaNacimiento":"1990-01-01","sexo":"mujer",
          "etnia":"mestiza","cedula":"1710034065","alergiasEstado":"no_presenta"},
        "consultas":[{"id":"c1","estado":"borrador","signos":{"peso":"72,5"}}],
        "alergias":[],"recetas":[],"certificados":[]})");
    guardar(u"/api/admin/historia/mis-datos-de-receta"_qs, R"({"nombre":"Dra. Ana Prueba Mora",
        "profesion":"medico","registroAcess":"1234-AB","contactoReceta":"0991234567",
        "ultimaCiudad":"Quito","ultimaVigencia":5,"puedeRecetar":true})");
    // The draft agrees with the record stored above: patient hc-1, consultation c1, and 72.5 kg
    // against the "72,5" typed there. The quantity fits the dosing as well: one capsule every 8
    // hours is 3 a day, and 7 days make 21.
    guardar(HistoriaRemoteDataSource::claveDeReceta(u"r-1"_qs), R"({"id":"r-1",
        "pacienteId":"hc-1","consultaId":"c1","estado":"borrador","revision":2,"esMia":true,
        "ciudad":"Quito","pesoKg":72.5,"vigenciaDias":3,
        "prescriptor":{"nombre":"Dra. Ana Prueba Mora"},
        "diagnosticos":[{"codigo":"J03.9","descripcion":"Amigdalitis aguda"}],
        "indicaciones":"Reposo","signosAlarma":"Fiebre alta","falta":{},
        "medicamentos":[{"dci":"Amoxicilina","concentracion":"500 mg","forma":"cápsulas",
          "via":"oral","cantidad":21,"unidad":"cápsulas","dosis":"1 cápsula",
          "frecuencia":"cada 8 horas","duracion":"7 días"}]})");
    // The only number set aside is 42, so the issue must come out as 000042.
    esperar(e.api.ponerMetaDeCopia(u"apartados"_qs, u"[42]"_qs));
    e.server.bajar();

    EnMarcha<bool> pagina(abrirLaReceta(u"r-1"_qs));
    EditorDeReceta* editor = editorListo();
    ASSERT_NE(editor, nullptr);
    emitir(editor);
    conElPin(editor->window());
    ASSERT_TRUE(con_sesion::hasta([&] { return !editor->ocupado(); }, 60000));
    EXPECT_EQ(snackDe(editor),
              u"Receta N.º 000042 emitida sin conexión y firmada con tu firma "
              u"electrónica. Se sube sola al volver la conexión."_qs);

    // The block shows the signature made here, and the copy kept for the upload is valid.
    ASSERT_TRUE(waitFor([&] { return visibleEn(editor, "receta-firma-titulo") != nullptr; }));
    // The stored prescriber is "Dra. Ana Prueba Mora", but the name expected here has no title
    // before it.
    EXPECT_EQ(requerido<QLabel>(editor, "receta-firma-titulo")->text(),
              u"Firmada electrónicamente por Ana Prueba Mora"_qs);
    // The server is still down, so these bytes can only come from the device.
    const QByteArray firmado = esperar(historia.pdfReceta(u"r-1"_qs, true));
    const QString dice = pdfsigDe(firmado);
    EXPECT_TRUE(dice.contains(u"Signature is Valid."_qs)) << dice.toStdString();
    requerido<QToolButton>(editor, "receta-cerrar")->click();
    EXPECT_TRUE(pagina.resultado());
}

}  // namespace prueba_firma_en_el_token
