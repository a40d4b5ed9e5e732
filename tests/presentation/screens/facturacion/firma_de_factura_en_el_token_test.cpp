// Signing an invoice from its editor with the signature imported into the user's token, its key
// used over the host's channel: a new invoice saved, numbered, signed and sent, the signed XML
// checked with xmlsec1.
#include "presentation/screens/facturacion/comprobante_editor.h"

#include "data/datasources/agenda_remote_datasource.h"
#include "data/datasources/facturacion_remote_datasource.h"

#include "con_firma_en_el_token.h"
#include "en_pantalla.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <string>

namespace prueba_factura_en_el_token {

// Base path for the canned replies and for finding the sent request. Saving posts to it, and
// "/f1", the id that documento() returns, is appended for reading, numbering and handing in the
// signed XML, so that id and these routes must change together.
const std::string kRuta = "/api/admin/facturacion/comprobantes";

// The practice's issuer: a company's RUC, so no holder question.
FactConfig configDeLaPrueba() {
    return FactConfig::fromJson(Json::parse(R"({
        "modo": "consultorio",
        "emisores": [{"id": "e-cons", "ruc": "1792345678001",
                      "razonSocial": "CENTRO MÉDICO NORTE S.A.", "ambiente": 1}],
        "catalogos": {
            "tiposId": {"04": "RUC", "05": "Cédula", "07": "Consumidor final"},
            "formasPago": {"01": "Efectivo"},
            "iva": {"0": "0 %", "4": "15 %"}}})"));
}

// Builds the invoice as the server would answer it in the given state. A draft carries no number,
// while "firmado" and "autorizado" carry 001-001-000000123, the number the final message must
// show.
Json documento(const char* estado) {
    Json json{{"id", "f1"},
              {"emisorId", "e-cons"},
              {"tipo", "factura"},
              {"estado", estado},
              {"comprador", {{"tipoId", "05"}, {"id", "1710034065"}, {"nombre", "ROSA QUISPE"}}}};
    // The conversion to std::string makes this compare the text; two char pointers would compare
    // addresses.
    if (std::string(estado) != "borrador") {
        json["numero"] = "001-001-000000123";
    }
    return json;
}

// The unsigned XML the server answers when it numbers the invoice.
const std::string kSinFirmar =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><factura id=\"comprobante\" version=\"1.1.0\">"
    "<infoTributaria><ambiente>1</ambiente><ruc>1792345678001</ruc>"
    "<secuencial>000000123</secuencial></infoTributaria><infoFactura>"
    "<tipoIdentificacionComprador>05</tipoIdentificacionComprador>"
    "<razonSocialComprador>ROSA QUISPE</razonSocialComprador>"
    "<identificacionComprador>1710034065</identificacionComprador>"
    "<importeTotal>30.00</importeTotal></infoFactura></factura>";

// The data sources are built from the base fixture's `e`, which is constructed before these
// members, so both talk to the server the test scripts.
class FacturaEnElToken : public ConFirmaEnElToken {
protected:
    FacturacionRemoteDataSource fuente{e.api};
    AgendaRemoteDataSource agenda{e.api, e.reloj};
};

TEST_F(FacturaEnElToken, ANewInvoiceIsSavedSignedAndSent) {
    e.server.on("POST", kRuta, Respuesta{.body = Json{{"data", documento("borrador")}}.dump()});
    e.server.on("GET", kRuta + "/f1",
                Respuesta{.body = Json{{"data", documento("firmado")}}.dump()});
    // Numbering answers with the document still a draft plus the XML to sign. The state becomes
    // "autorizado" only in the reply to the signed XML, so reaching that state shows that the
    // whole chain ran.
    e.server.on(
        "POST", kRuta + "/f1/numerar",
        Respuesta{.body = Json{{"data", documento("borrador")}, {"xml", kSinFirmar}}.dump()});
    e.server.on("POST", kRuta + "/f1/firmado",
                Respuesta{.body = Json{{"data", documento("autorizado")}}.dump()});
    // The call's result is held in `tarea` rather than waited for, since the test has to act as
    // the user while the editor is open. The lock and the preferences are passed by address and
    // belong to the fixture.
    EnMarcha<bool> tarea(abrirComprobante(
        ventana.get(), configDeLaPrueba(), fuente, agenda, std::nullopt, QStringLiteral("factura"),
        nullptr,
        FirmaDeFacturas{.candado = &candado, .preferencias = &preferencias, .usuario = {}}));
    EditorComprobante* editor = nullptr;
    // No pointer to the editor is handed back, so it is searched for by object name in every
    // top-level window. Waiting for the first line's price field as well keeps the typing from
    // starting before the form is filled in.
    ASSERT_TRUE(waitFor([&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* e = w->findChild<EditorComprobante*>(QStringLiteral("fact-comprobante"));
                e && e->isVisible()) {
                editor = e;
            }
        }
        return editor && visibleEn(editor, "fact-linea-0-precio");
    }));
    // Looks each field up again and waits until it is visible. A failed ASSERT in here leaves only
    // the lambda, not the test.
    auto escribir = [&](const char* clave, const QString& texto) {
        QLineEdit* campo = nullptr;
        ASSERT_TRUE(waitFor([&] { return (campo = visibleEn<QLineEdit>(editor, clave)); }));
        campo->setFocus(Qt::MouseFocusReason);
        QTest::keyClicks(campo, texto);
    };
    escribir("fact-ident", QStringLiteral("1710034065"));
    escribir("fact-nombre", QStringLiteral("ROSA QUISPE"));
    escribir("fact-linea-0-descripcion", QStringLiteral("Consulta"));
    escribir("fact-linea-0-precio", QStringLiteral("30"));
    QPushButton* firmar = nullptr;
    ASSERT_TRUE(waitFor([&] { return (firmar = visibleEn<QPushButton>(editor, "fact-firmar")); }));
    QTest::mouseClick(firmar, Qt::LeftButton);

    QWidget* pin = dialogoDePin(editor->window());
    ASSERT_NE(pin, nullptr);
    // The draft's message is checked while the PIN dialog is open, which shows that the invoice is
    // saved before the key is asked for. Later steps replace this message.
    EXPECT_EQ(en_pantalla::snackDe(editor->window()), QStringLiteral("Borrador guardado."));
    QTest::keyClicks(requerido<QLineEdit>(pin, "pin-entrar"), QStringLiteral("123456"));
    ASSERT_TRUE(con_sesion::hasta([&] { return editor->estado() == u"autorizado"; }, 60000));
    EXPECT_EQ(en_pantalla::snackDe(editor->window()),
              QStringLiteral("Factura 001-001-000000123 autorizada por el SRI."));
    EXPECT_FALSE(editor->error());

    const std::string rutaFirmada = kRuta + "/f1/firmado";
    // The full path is compared, so the earlier POSTs that save and number the invoice do not
    // match.
    const std::optional<Peticion> enviada = ultimaPeticion(
        e.server, [&](const Peticion& p) { return p.method == "POST" && p.path == rutaFirmada; });
    ASSERT_TRUE(enviada);
    const std::string firmada = Json::parse(enviada->body)["xml"].get<std::string>();
    QFile archivo(archivos.ruta("factura-firmada.xml"));
    ASSERT_TRUE(archivo.open(QIODevice::WriteOnly));
    archivo.write(QByteArray::fromStdString(firmada));
    // Closing flushes the file, which xmlsec1 then opens from another process.
    archivo.close();
    QProcess xmlsec;
    xmlsec.setProcessChannelMode(QProcess::MergedChannels);
    // Without a DTD, xmlsec1 does not know that `id` on the root is an identifier; --id-attr
    // declares it so that a reference to the root can be resolved. The signer's certificate must
    // chain up to ca.pem.
    xmlsec.start(
        QStringLiteral("xmlsec1"),
        {QStringLiteral("--verify"), QStringLiteral("--trusted-pem"), archivos.ruta("ca.pem"),
         QStringLiteral("--id-attr:id"), QStringLiteral("factura"), archivo.fileName()});
    // This is also false when xmlsec1 cannot be started, so a machine without the tool fails here
    // and not on the exit code.
    ASSERT_TRUE(xmlsec.waitForFinished(60000));
    EXPECT_EQ(xmlsec.exitCode(), 0) << xmlsec.readAll().toStdString();
}

}  // namespace prueba_factura_en_el_token
