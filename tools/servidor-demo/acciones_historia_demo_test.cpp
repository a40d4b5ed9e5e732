/*
 * Exercises the demo server's clinical-history and invoicing routes as a signed-in user and checks
 * the stored result of each kind of change by reading it back. SetUp starts the server and logs
 * in, and the helpers attach the resulting token to their requests and unwrap the JSON replies.
 * Several tests first send a table of requests that must be refused, confirm that the stored data
 * did not move, and then send accepted ones. Results are compared across views, such as the
 * patient's file, the list row, the copy and the bytes served. Changes pile up within a test, so
 * its steps depend on their order, and the literal ids and counts depend on the seeded data.
 */
#include "servidor_demo_prueba.h"

namespace pruebas_historia {

// Ends in a slash, so what is appended must be a relative path with no slash in front.
const QString kHistoria = QStringLiteral("/api/admin/historia/");

// A signature as a signed PDF carries it: a CMS message with the signer's certificate
// ("ANA CRISTINA SALAZAR VEGA") and the one of the authority that issued it.
constexpr const char* kFirmaCms =
    "3082052806092a864886f70d010702a082051930820515020101310d300b0609608648016503040201301006092a86"
    "48"
    "86f70d010701a003040178a082033e3082016030820106021473f724d82c571d355cb29189df29092598f42ab4300a"
    "06"
    "082a8648ce3d040302304131153013060355040a0c0c456e74696461642044656d6f3128302606035504030c1f4175"
    "74"
    "6f72696461642064652043657274696669636163696f6e2044656d6f301e170d3236313231383033323433375a170d"
    "33"
    "36313231353033323433375a30243122302006035504030c19414e41204352495354494e412053414c415a41522056"
    "45"
    "47413059301306072a8648ce3d020106082a8648ce3d03010703420004abdd0c6ab2740410338234b2fb703bdbb688"
    "90"
    "5854210607679df7e08ef76fa580fe34767e60cebbf4a87d8e776b84f5781b2e59e0c32df6071a578a3e6bb468300a"
    "06"
    "082a8648ce3d0403020348003045022100a731d161f70aaa75db276eae169bb1068b723adb85822ffe7727fb69c360"
    "2d"
    "80022041e70a59dcb5c29cac50bf0356e6b8bbba53c2b1684c3bfa31682846ae614ee9308201d63082017da0030201"
    "02"
    "021409d9bdd2a49ac2782d34f5857ef9eb3071dc7f9d300a06082a8648ce3d040302304131153013060355040a0c0c"
    "45"
    "6e74696461642044656d6f3128302606035504030c1f4175746f72696461642064652043657274696669636163696f"
    "6e"
    "2044656d6f301e170d3236313231383033323433365a170d3336313231353033323433365a30413115301306035504"
    "0a"
    "0c0c456e74696461642044656d6f3128302606035504030c1f4175746f726964616420646520436572746966696361"
    "63"
    "696f6e2044656d6f3059301306072a8648ce3d020106082a8648ce3d030107034200043ba6f538c58ebb8f25a7c2a2"
    "07"
    "746f65539a2b064c104c82dd51c574db18051bbae2264cccd04fb9d2555cc090daa901f2a02007da1183d6e4904ae3"
    "c3"
    "3f89f5a3533051301d0603551d0e04160414195361db894669b7e5c838d392941e241cad5494301f0603551d230418"
    "30"
    "168014195361db894669b7e5c838d392941e241cad5494300f0603551d130101ff040530030101ff300a06082a8648"
    "ce"
    "3d0403020347003044022040e75c86427bd8f72f8471f2f68a8a5c6890442e13214c21fd3b15039d74e35c02203825"
    "8e"
    "16dd12321c87beeeea5051aaceb710bd6252e1af0e2bc359519c100333318201ab308201a702010130593041311530"
    "13"
    "060355040a0c0c456e74696461642044656d6f3128302606035504030c1f4175746f72696461642064652043657274"
    "69"
    "6669636163696f6e2044656d6f021473f724d82c571d355cb29189df29092598f42ab4300b06096086480165030402"
    "01"
    "a081e4301806092a864886f70d010903310b06092a864886f70d010701301c06092a864886f70d010905310f170d32"
    "36"
    "313231383033323433375a302f06092a864886f70d010904312204202d711642b726b04401627ca9fbac32f5c8530f"
    "b1"
    "903cc4db02258717921a4881307906092a864886f70d01090f316c306a300b060960864801650304012a300b060960"
    "86"
    "48016503040116300b0609608648016503040102300a06082a864886f70d0307300e06082a864886f70d0302020200"
    "80"
    "300d06082a864886f70d0302020140300706052b0e030207300d06082a864886f70d0302020128300a06082a8648ce"
    "3d"
    "04030204473045022100e29ad6eb2b3af3fc4a33ebed750effb91bdf76dbd77bcc6e8a9fb1ac4fc1574602206e1a59"
    "e7"
    "7bdac1b0aba1bfd896cb859eb48be1419bbcb1d200c2ad5ca6efb4c2";

// Wraps the hex text in the least a signature needs: one object between a PDF header and the end
// mark, with no pages or cross-reference table. The hex goes in undecoded because a PDF writes a
// binary string as hex digits between angle brackets. The /M entry, 10:15 on 17 December 2026 at
// -05:00, is the moment the signed-copy test expects back as firmadaEl, so the two must change
// together.
QByteArray pdfFirmado() {
    return QByteArrayLiteral(
               "%PDF-1.7\n1 0 obj\n<< /Type /Sig /Filter /Adobe.PPKLite "
               "/SubFilter /ETSI.CAdES.detached /M (D:20261217101500-05'00') "
               "/Contents <") +
           QByteArray(kFirmaCms) + QByteArrayLiteral("> >>\nendobj\n%%EOF\n");
}

// The seeded data, signed in as the sample user.
class HistoriaDeLaDemoTest : public ServidorDemoTest {
protected:
    // GoogleTest runs this before each test body, on a new object. The server has to be started
    // before the login, since the login is itself a request to it.
    void SetUp() override {
        iniciar({});
        token_ = entrar();
    }

    Recibida leer(const QString& ruta) { return enviar("GET", ruta, nullptr, token_); }
    // Drops the status and turns an object reply without "data" into a JSON null. A later at() on
    // that null throws, so a refused read ends the test there instead of passing unnoticed. Use
    // leer when the status itself matters.
    Json datos(const QString& ruta) { return leer(ruta).cuerpo.value("data", Json()); }
    Json ficha(const char* paciente) {
        return datos(kHistoria + QStringLiteral("pacientes/") + QString::fromLatin1(paciente));
    }
    // Left out, the body is a JSON null, which is not the same as an empty object; callers that
    // mean an object without fields pass Json::object().
    Recibida escribir(const QByteArray& metodo, const QString& ruta, const Json& cuerpo = nullptr) {
        return enviar(metodo, ruta, cuerpo, token_);
    }

    // Raw bytes as the panel uploads a file.
    Recibida subir(const QString& ruta, const QByteArray& bytes, const QByteArray& tipo) {
        return subirBytes(ruta, bytes, tipo, token_);
    }

    // Filled in by SetUp. Tests that call pedir directly must pass it themselves; leaving it out
    // is how a request without a session is made.
    QByteArray token_;
};

// The entry of that id in a list; null when it has none.
Json conId(const Json& lista, const std::string& id) {
    // Anything but an array is read as an empty list, so a null from datos simply gives no match.
    // The conditional yields a temporary copy that lasts as long as the loop, which is why the
    // match is returned by value.
    for (const Json& entrada : lista.is_array() ? lista : Json::array()) {
        // value() throws on anything that is not an object, hence the check before it. An entry
        // without an id yields null, which never equals a string.
        if (entrada.is_object() && entrada.value("id", Json()) == Json(id)) {
            return entrada;
        }
    }
    // Callers lean on this null in two ways: is_null() proves that an entry is gone, while at()
    // throws when an entry that should be there is missing.
    return nullptr;
}

TEST_F(HistoriaDeLaDemoTest, ASignedCopyIsKeptWithItsSignatureAndServedBack) {
    // Asked for without a token. The bytes serve below both as an upload and as the expected
    // download, so the test stops here if the photo cannot be read.
    const auto [vista, tipoDeFoto, foto] =
        pedir("GET", QStringLiteral("/archivos/c-101/foto-receta.jpg"));
    ASSERT_EQ(vista, 200);
    const QByteArray sinCertificado = QByteArrayLiteral("%PDF-1.4\n%%EOF\n");

    // What is refused changes nothing: the certificate still has no signed copy.
    const struct {
        const char* ruta;
        QByteArray bytes;
        const char* tipo;
        int status;
    } negadas[] = {
        {"recetas/rec-1/firmada?modo=manuscrita", foto, "image/jpeg", 409},
        {"recetas/rec-3/firmada?modo=manuscrita", foto, "image/jpeg", 409},
        {"certificados/cert-2/firmada?modo=otro", foto, "image/jpeg", 400},
        {"certificados/cert-2/firmada?modo=manuscrita", {}, "image/jpeg", 400},
        {"certificados/cert-2/firmada?modo=electronica", foto, "image/jpeg", 422},
        {"recetas/rec-x/firmada?modo=manuscrita", foto, "image/jpeg", 404},
    };
    // Each row fails for its own reason. The two 409 rows send a well-formed photo, and rec-2
    // accepts that same photo later, so it is the document that refuses. The cert-2 rows fail on
    // the request: an unknown mode and an empty body give 400, and a photo offered as an
    // electronic signature gives 422. An unknown id gives 404.
    for (const auto& n : negadas) {
        SCOPED_TRACE(n.ruta);
        const Recibida recibida = subir(kHistoria + QString::fromLatin1(n.ruta), n.bytes, n.tipo);
        EXPECT_EQ(recibida.status, n.status);
        EXPECT_TRUE(recibida.cuerpo.contains("message"));
    }
    // at() needs the key to be present, so an unsigned document must say "firma": null and not
    // leave the field out.
    EXPECT_TRUE(datos(kHistoria + QStringLiteral("certificados/cert-2")).at("firma").is_null());
    EXPECT_EQ(
        std::get<0>(pedir(
            "GET", kHistoria + QStringLiteral("certificados/cert-2/pdf?version=firmada"), token_)),
        404);

    const struct {
        const char* coleccion;
        const char* id;
        const char* modo;
        QByteArray bytes;
        const char* tipo;
        Json titular;
        Json emisor;
        // Null here means that the date is not checked, unlike titular and emisor, where null is
        // the value expected in the reply.
        Json firmadaEl;
    } casos[] = {
        {"recetas", "rec-2", "manuscrita", foto, "image/jpeg", nullptr, nullptr, nullptr},
        // The signer is read from the certificates in the signature.
        {"certificados", "cert-2", "electronica", pdfFirmado(), "application/pdf",
         "ANA CRISTINA SALAZAR VEGA", "Autoridad de Certificacion Demo",
         "2026-12-17T10:15:00-05:00"},
        // Without one, the prescriber stands as the signer.
        {"recetas", "rec-2", "electronica", sinCertificado, "application/pdf", "Dra. Ana Salazar",
         "Entidad de certificación de muestra", nullptr},
    };
    // The order of the rows matters: rec-2 is uploaded twice, first as handwritten and then as
    // electronic. The second pass therefore also proves that a later copy replaces the earlier
    // one, in its mode, type and bytes.
    for (const auto& c : casos) {
        SCOPED_TRACE(std::string(c.id) + ' ' + c.modo);
        const QString documento =
            kHistoria + QString::fromLatin1(c.coleccion) + u'/' + QString::fromLatin1(c.id);
        const Recibida subida =
            subir(documento + QStringLiteral("/firmada?modo=") + QString::fromLatin1(c.modo),
                  c.bytes, c.tipo);
        ASSERT_EQ(subida.status, 200);
        EXPECT_EQ(subida.cuerpo["data"]["titular"], c.titular);

        const Json firma = datos(documento).at("firma");
        EXPECT_EQ(firma.at("modo"), c.modo);
        EXPECT_EQ(firma.at("mime"), c.tipo);
        EXPECT_EQ(firma.at("titular"), c.titular);
        EXPECT_EQ(firma.at("emisor"), c.emisor);
        if (!c.firmadaEl.is_null()) {
            EXPECT_EQ(firma.at("firmadaEl"), c.firmadaEl);
        }
        EXPECT_TRUE(firma.at("subidaAt").is_string());
        EXPECT_EQ(firma.at("avisos"), Json::array());
        // Both documents belong to hc-1, whose file repeats the mode in its list row under another
        // key, firmaModo. The row and the document have to change together.
        EXPECT_EQ(conId(ficha("hc-1").at(c.coleccion), c.id).at("firmaModo"), c.modo);

        // The route ends in pdf, yet the signed copy comes back exactly as uploaded and with its
        // own type, so a photographed prescription is served as image/jpeg.
        const auto [estado, tipo, bytes] =
            pedir("GET", documento + QStringLiteral("/pdf?version=firmada"), token_);
        EXPECT_EQ(estado, 200);
        EXPECT_EQ(tipo, QString::fromLatin1(c.tipo));
        EXPECT_EQ(bytes, c.bytes);
    }
}

TEST_F(HistoriaDeLaDemoTest, TheRecordsPdfLinkGivesAPdfToARequestWithoutASession) {
    const Recibida enlace = escribir("POST", kHistoria + QStringLiteral("pacientes/hc-1/pdf"),
                                     {{"consultaId", "cons-1"}, {"paraFirmar", true}});
    ASSERT_EQ(enlace.status, 200);
    const QString url = QString::fromStdString(enlace.cuerpo["data"]["url"].get<std::string>());
    // The link has to be a path on this same server, because it is handed to pedir as it stands.
    ASSERT_TRUE(url.startsWith(u'/'));
    // No token is passed: whatever lets the request in must already be part of the link.
    const auto [estado, tipo, bytes] = pedir("GET", url);
    EXPECT_EQ(estado, 200);
    EXPECT_TRUE(bytes.startsWith("%PDF-"));
    EXPECT_EQ(
        escribir("POST", kHistoria + QStringLiteral("pacientes/hc-x/pdf"), Json::object()).status,
        404);
}

TEST_F(HistoriaDeLaDemoTest, AnUploadedDocumentJoinsItsFileAndIsServedAndListedForTheCopy) {
    // The eight-byte PNG signature followed by plain text: enough to be taken as image/png here,
    // though it holds no picture. A hex escape runs on for as long as hex digits follow, so take
    // care when changing the character after one; here the P ends \x89.
    const QByteArray png = QByteArrayLiteral("\x89PNG\r\n\x1a\n datos de una imagen");
    // The body is the raw file, so all that describes it travels in the query, percent-encoded:
    // "Glucosa%20en%20ayunas" must be read back with its spaces. The id is chosen by the client,
    // which is what makes a repeated upload recognisable.
    const QString ruta = kHistoria + QStringLiteral(
                                         "pacientes/hc-2/documentos?nombre=glucosa.png&id=doc-21&"
                                         "titulo=Glucosa%20en%20ayunas&categoria=examen&fecha=2026-"
                                         "12-17&consultaId=cons-22");
    // Sent twice with the same id, as a client would after losing the first reply. Both uploads
    // answer 201, but the single row asserted below shows that the second adds nothing.
    for (int vez = 0; vez < 2; ++vez) {
        const Recibida subida = subir(ruta, png, "image/png");
        ASSERT_EQ(subida.status, 201);
        EXPECT_EQ(subida.cuerpo["data"]["id"], "doc-21");
    }

    const Json documentos = ficha("hc-2").at("documentos");
    ASSERT_EQ(documentos.size(), 1u);
    const Json& fila = documentos[0];
    EXPECT_EQ(fila.at("id"), "doc-21");
    EXPECT_EQ(fila.at("titulo"), "Glucosa en ayunas");
    EXPECT_EQ(fila.at("nombre"), "glucosa.png");
    EXPECT_EQ(fila.at("mime"), "image/png");
    EXPECT_EQ(fila.at("categoria"), "examen");
    EXPECT_EQ(fila.at("fecha"), "2026-12-17");
    EXPECT_EQ(fila.at("consultaId"), "cons-22");
    EXPECT_EQ(fila.at("tamano"), png.size());
    EXPECT_EQ(fila.at("activo"), true);
    EXPECT_EQ(fila.at("subidoPor"), "Ana Salazar");

    const struct {
        const char* id;
        const char* tipo;
        // The uploaded image is compared from its first byte to its last, since the whole of it is
        // given as the prefix. For the seeded files the opening bytes of their format are enough.
        QByteArray empieza;
    } archivos[] = {{"doc-21", "image/png", png},
                    {"doc-1", "application/pdf", "%PDF-"},
                    {"doc-2", "image/jpeg", "\xff\xd8"}};
    std::map<std::string, qsizetype> tamanos;
    for (const auto& a : archivos) {
        SCOPED_TRACE(a.id);
        const auto [estado, tipo, bytes] = pedir(
            "GET", kHistoria + QStringLiteral("documentos/%1/archivo?copia=1").arg(a.id), token_);
        EXPECT_EQ(estado, 200);
        EXPECT_EQ(tipo, QString::fromLatin1(a.tipo));
        EXPECT_TRUE(bytes.startsWith(a.empieza));
        // Keeps the length really served, so that the sizes in the list of recent documents are
        // checked against the downloads and not against fixed numbers.
        tamanos[a.id] = bytes.size();
    }
    EXPECT_EQ(
        std::get<0>(pedir("GET", kHistoria + QStringLiteral("documentos/doc-x/archivo"), token_)),
        404);

    // Newest first, with the sizes served; one switched off leaves the list.
    ASSERT_EQ(escribir("PUT", kHistoria + QStringLiteral("documentos/doc-2"),
                       {{"activo", false}, {"motivoCambio", "Foto equivocada"}})
                  .status,
              200);
    // Read only after doc-2 has been switched off, so the three entries counted are what is left
    // without it, with the new upload at the head.
    const Json recientes = datos(kHistoria + QStringLiteral("documentos/recientes"));
    ASSERT_EQ(recientes.size(), 3u);
    // Compares the whole object, so an entry may carry nothing beyond its id and size; adding a
    // field to this list breaks the line.
    EXPECT_EQ(recientes[0], Json({{"id", "doc-21"}, {"tamano", tamanos["doc-21"]}}));
    EXPECT_TRUE(conId(recientes, "doc-2").is_null());
    EXPECT_EQ(conId(recientes, "doc-1").at("tamano"), tamanos["doc-1"]);
    EXPECT_EQ(conId(ficha("hc-1").at("documentos"), "doc-2").at("activo"), false);
    // contains() is also false on a null, so this line alone would pass if doc-2 had vanished. The
    // at() in the line before rules that out: the document stays in its file, switched off.
    EXPECT_FALSE(conId(ficha("hc-1").at("documentos"), "doc-2").contains("motivoCambio"));
}

TEST_F(HistoriaDeLaDemoTest, AConsultationIsFinalisedAnnotatedOrDiscardedOnlyByItsAuthor) {
    const auto consulta = [&](const char* id) {
        return kHistoria + QStringLiteral("consultas/") + QString::fromLatin1(id);
    };
    const struct {
        const char* id;
        const char* accion;
        Json cuerpo;
        int status;
    } negadas[] = {
        {"cons-2", "/finalizar", {{"revision", 1}}, 403},
        {"cons-3", "/finalizar", {{"revision", 1}}, 409},
        {"cons-1", "/finalizar", {{"revision", 3}}, 409},
        {"cons-x", "/finalizar", {{"revision", 1}}, 404},
        // Its prescription and certificate drafts are still there.
        {"cons-3", "/descartar", Json::object(), 409},
        {"cons-1", "/descartar", Json::object(), 409},
        {"cons-2", "/descartar", Json::object(), 403},
        {"cons-3", "/adendas", {{"id", "ad-1"}, {"motivo", "Dato"}, {"texto", "Nota"}}, 409},
        {"cons-1", "/adendas", {{"id", "ad-1"}, {"motivo", "Dato"}}, 400},
    };
    // cons-2 answers 403 to both actions, the author rule the test is named for. cons-3 is a draft
    // at revision 2, so finalising it with 1 is a conflict, and so is annotating it before it is
    // finalised. The last row leaves out the text of the note and gives 400.
    for (const auto& n : negadas) {
        SCOPED_TRACE(std::string(n.id) + n.accion);
        const Recibida recibida =
            escribir("POST", consulta(n.id) + QString::fromLatin1(n.accion), n.cuerpo);
        EXPECT_EQ(recibida.status, n.status);
        EXPECT_TRUE(recibida.cuerpo.contains("message"));
    }
    // After all the refusals the draft is still a draft and none of the three consultations has
    // been discarded.
    EXPECT_EQ(conId(ficha("hc-1").at("consultas"), "cons-3").at("estado"), "borrador");
    EXPECT_EQ(ficha("hc-1").at("consultas").size(), 3u);

    // Goes through because 2 is the draft's current revision; the same request with 1 was refused
    // above. The time sent in cuando is expected back in finalizadaAnotadaAt, while finalizadaAt
    // must match the one in the reply.
    const Recibida finalizada =
        escribir("POST", consulta("cons-3") + QStringLiteral("/finalizar"),
                 {{"revision", 2}, {"cuando", "2026-12-18T09:00:00-05:00"}});
    ASSERT_EQ(finalizada.status, 200);
    Json guardada = conId(ficha("hc-1").at("consultas"), "cons-3");
    EXPECT_EQ(guardada.at("estado"), "finalizada");
    EXPECT_EQ(guardada.at("finalizadaAt"), finalizada.cuerpo["data"]["finalizadaAt"]);
    EXPECT_EQ(guardada.at("finalizadaAnotadaAt"), "2026-12-18T09:00:00-05:00");
    // Finalising counts as a change, so the revision moves from 2 to 3 and a client still holding
    // 2 is out of date.
    EXPECT_EQ(guardada.at("revision"), 3);
    // The patient's row must follow the file: its last consultation is now the moment this one was
    // finalised.
    EXPECT_EQ(
        conId(datos(QStringLiteral("/api/admin/historia/pacientes")), "hc-1").at("ultimaConsulta"),
        guardada.at("finalizadaAt"));

    const Json nota = {{"id", "ad-2"}, {"motivo", "Resultado"}, {"texto", "Frotis negativo."}};
    // The same note goes out twice under one id. Both calls answer 201, yet just one addendum may
    // be stored. It is accepted now because cons-3 has been finalised; as a draft it answered 409.
    for (int vez = 0; vez < 2; ++vez) {
        ASSERT_EQ(escribir("POST", consulta("cons-3") + QStringLiteral("/adendas"), nota).status,
                  201);
    }
    guardada = conId(ficha("hc-1").at("consultas"), "cons-3");
    ASSERT_EQ(guardada.at("adendas").size(), 1u);
    EXPECT_EQ(guardada["adendas"][0].at("texto"), "Frotis negativo.");
    EXPECT_EQ(guardada["adendas"][0].at("autor"), "Dra. Ana Salazar");

    // A new draft without documents goes, and its file reads without it.
    ASSERT_EQ(escribir("POST", kHistoria + QStringLiteral("pacientes/hc-4/consultas"),
                       {{"id", "cons-41"}})
                  .status,
              200);
    ASSERT_EQ(ficha("hc-4").at("consultas").size(), 1u);
    ASSERT_EQ(escribir("POST", consulta("cons-41") + QStringLiteral("/descartar")).status, 200);
    EXPECT_TRUE(ficha("hc-4").at("consultas").empty());
}

TEST_F(HistoriaDeLaDemoTest, TheFilesListsTakeNewEntriesAndChanges) {
    const struct {
        const char* lista;
        Json entrada;
        // The key and value the server has to fill in by itself: none of the entries sends it, and
        // its name differs between lists, activa, activo or estado.
        const char* encendida;
        Json valor;
    } altas[] = {
        {"alergias", {{"id", "al-x"}, {"sustancia", "Polen"}}, "activa", true},
        {"medicamentos", {{"id", "med-x"}, {"nombre", "Salbutamol"}}, "estado", "activo"},
        {"antecedentes", {{"id", "ant-x"}, {"descripcion", "Rinitis"}}, "activo", true},
        {"examenes", {{"id", "ex-x"}, {"nombre", "Espirometría"}}, "activo", true},
        {"vacunas", {{"id", "vac-x"}, {"vacuna", "Influenza"}}, "activa", true},
    };
    for (const auto& a : altas) {
        SCOPED_TRACE(a.lista);
        // The same word names the route segment and the list inside the file, so a. lista is used
        // for both the write and the read.
        const QString ruta = kHistoria + QStringLiteral("pacientes/hc-4/") + a.lista;
        for (int vez = 0; vez < 2; ++vez) {
            const Recibida alta = escribir("POST", ruta, a.entrada);
            ASSERT_EQ(alta.status, 201);
            EXPECT_EQ(alta.cuerpo["data"]["id"], a.entrada["id"]);
        }
        const Json lista = ficha("hc-4").at(a.lista);
        // New entries go to the end of their list, so the last one must be the one just sent.
        const Json guardada = lista.back();
        EXPECT_EQ(guardada.at("id"), a.entrada["id"]);
        EXPECT_EQ(guardada.at(a.encendida), a.valor);
        // Looking at the last entry would not reveal a duplicate left by the second POST; counting
        // the id does.
        EXPECT_EQ(std::count_if(lista.begin(), lista.end(),
                                [&](const Json& e) { return e["id"] == a.entrada["id"]; }),
                  1);
    }
    // The allergy answers whether there are any, in the file and its row.
    EXPECT_EQ(ficha("hc-4").at("paciente").at("alergiasEstado"), "registradas");
    EXPECT_EQ(conId(datos(kHistoria + QStringLiteral("pacientes")), "hc-4").at("tieneAlergias"),
              true);
    EXPECT_EQ(
        escribir("POST", kHistoria + QStringLiteral("pacientes/hc-x/vacunas"), {{"vacuna", "BCG"}})
            .status,
        404);

    ASSERT_EQ(escribir("PUT", kHistoria + QStringLiteral("medicamentos/med-1"),
                       {{"estado", "suspendido"}, {"motivoCambio", "Lo dejó"}})
                  .status,
              200);
    // The change names only the state, so the drug's name must survive: fields left out of a PUT
    // keep their values. The reason for the change is accepted but does not become part of the
    // entry.
    const Json medicamento = conId(ficha("hc-1").at("medicamentos"), "med-1");
    EXPECT_EQ(medicamento.at("estado"), "suspendido");
    EXPECT_EQ(medicamento.at("nombre"), "Metformina");
    EXPECT_FALSE(medicamento.contains("motivoCambio"));
    // Relies on the vac-x created in the loop above. Changes are addressed by the entry's own id,
    // with no patient in the route.
    EXPECT_EQ(
        escribir("PUT", kHistoria + QStringLiteral("vacunas/vac-x"), {{"lote", "L-1"}}).status,
        200);
    EXPECT_EQ(conId(ficha("hc-4").at("vacunas"), "vac-x").at("lote"), "L-1");
    EXPECT_EQ(
        escribir("PUT", kHistoria + QStringLiteral("alergias/al-nada"), {{"activa", false}}).status,
        404);
    // An array is refused as a body with 400, which sets it apart from the 404 given for an
    // unknown entry.
    EXPECT_EQ(escribir("PUT", kHistoria + QStringLiteral("alergias/al-1"), Json::array()).status,
              400);
}

TEST_F(HistoriaDeLaDemoTest, APatientIsCreatedAndChangedInTheFileAndItsRow) {
    const QString pacientes = kHistoria + QStringLiteral("pacientes");
    const Json nuevo = {{"id", "hc-20"},
                        {"tipoDocumento", "cedula"},
                        {"documento", "1710034065"},
                        {"primerNombre", "Rosa"},
                        {"segundoNombre", nullptr},
                        {"primerApellido", "Quispe"},
                        {"segundoApellido", "Toapanta"},
                        {"fechaNacimiento", "1980-01-15"}};
    // Lacks most of the fields sent for hc-20. The count of 13 below also proves that hc-21 was
    // not kept.
    EXPECT_EQ(escribir("POST", pacientes, {{"id", "hc-21"}, {"primerNombre", "Ana"}}).status, 422);
    // Any success status will do, for the first request as well as for its repetition.
    for (int vez = 0; vez < 2; ++vez) {
        EXPECT_LT(escribir("POST", pacientes, nuevo).status, 300);
    }
    const Json lista = datos(pacientes);
    // Twelve seeded patients plus one: neither the refused request nor the repeated one adds a
    // row. The new patient comes first.
    ASSERT_EQ(lista.size(), 13u);
    EXPECT_EQ(lista[0].at("id"), "hc-20");
    // The second given name was sent as null and must leave no gap or extra space in the joined
    // name.
    EXPECT_EQ(lista[0].at("nombre"), "Rosa Quispe Toapanta");
    EXPECT_EQ(lista[0].at("cedula"), "1710034065");
    EXPECT_EQ(lista[0].at("tieneAlergias"), false);
    Json creada = ficha("hc-20");
    EXPECT_EQ(creada.at("paciente").at("alergiasEstado"), "desconocido");
    // Born on 15 January 1980, the patient is 46 from 15 January 2026 to 14 January 2027, so the
    // expected age holds only while the demo's present day lies in that range. The 36 checked
    // further down, for 1990, has the same limits.
    EXPECT_EQ(creada.at("paciente").at("edad"), 46);
    // Two things are still missing from the file. After the two updates below, falta must be an
    // empty object, not null or absent.
    EXPECT_EQ(creada.at("paciente").at("falta").size(), 2u);
    // A new file must already hold these lists as empty arrays, so a reader need not tell missing
    // from empty.
    for (const char* suya : {"alergias", "consultas", "recetas", "documentos"}) {
        EXPECT_EQ(creada.at(suya), Json::array()) << suya;
    }

    ASSERT_EQ(escribir("PUT", pacientes + QStringLiteral("/hc-20/identificacion"),
                       {{"primerNombre", "Rosa"},
                        {"segundoNombre", "Elena"},
                        {"primerApellido", "Quispe"},
                        {"segundoApellido", "Toapanta"},
                        {"documento", "1710034073"},
                        {"sexo", "mujer"},
                        {"etnia", "indigena"},
                        {"motivoCambio", "Error de tipeo"}})
                  .status,
              200);
    ASSERT_EQ(escribir("PUT", pacientes + QStringLiteral("/hc-20/ficha"),
                       {{"fechaNacimiento", "1990-01-15"}, {"alergiasEstado", "sin_conocidas"}})
                  .status,
              200);
    // From here on the variable holds only the patient's part of the file, not the whole file as
    // before, so the keys are read straight from it.
    creada = ficha("hc-20").at("paciente");
    EXPECT_EQ(creada.at("nombre"), "Rosa Elena Quispe Toapanta");
    EXPECT_EQ(creada.at("cedula"), "1710034073");
    EXPECT_EQ(creada.at("edad"), 36);
    EXPECT_EQ(creada.at("alergiasEstado"), "sin_conocidas");
    EXPECT_EQ(creada.at("falta"), Json::object());
    // The row is read again because the corrected name, number and birth date must reach the list
    // as well as the file.
    const Json fila = conId(datos(pacientes), "hc-20");
    EXPECT_EQ(fila.at("nombre"), "Rosa Elena Quispe Toapanta");
    EXPECT_EQ(fila.at("cedula"), "1710034073");
    EXPECT_EQ(fila.at("edad"), 36);
    EXPECT_EQ(escribir("PUT", pacientes + QStringLiteral("/hc-x/ficha"), Json::object()).status,
              404);
}

TEST_F(HistoriaDeLaDemoTest, EveryListedPatientOpensAFileThatAgreesWithItsRow) {
    const Json lista = datos(kHistoria + QStringLiteral("pacientes"));
    ASSERT_EQ(lista.size(), 12u);
    for (const Json& fila : lista) {
        const std::string id = fila.at("id");
        SCOPED_TRACE(id);
        const Recibida leida =
            leer(kHistoria + QStringLiteral("pacientes/") + QString::fromStdString(id));
        ASSERT_EQ(leida.status, 200);
        const Json& suya = leida.cuerpo.at("data");
        const Json& paciente = suya.at("paciente");
        EXPECT_EQ(paciente.at("id"), id);
        EXPECT_EQ(paciente.at("nombre"), fila.at("nombre"));
        EXPECT_EQ(paciente.at("cedula"), fila.at("cedula"));
        // With null as the default, both sides may lack the age and still agree; only one of them
        // lacking it is a failure.
        EXPECT_EQ(paciente.value("edad", Json()), fila.value("edad", Json()));
        const Json alergias = suya.value("alergias", Json::array());
        // An allergy without the activa key counts as active. With no allergies at all any_of is
        // false, so the row must then say false too.
        EXPECT_EQ(std::any_of(alergias.begin(), alergias.end(),
                              [](const Json& a) { return a.value("activa", true); }),
                  fila.at("tieneAlergias"));
        // The last attention is a finalised consultation of that time (the first files keep
        // only what their screens show).
        const Json consultas = suya.value("consultas", Json::array());
        // Files without consultations are left out of this check even when their row gives a last
        // consultation.
        if (consultas.empty()) {
            continue;
        }
        // Checks both directions. If the row gives a date, some finalised consultation must have
        // been created at that moment. If it gives none, value() yields null, which matches no
        // real date, and both sides are false.
        EXPECT_EQ(std::any_of(consultas.begin(), consultas.end(),
                              [&](const Json& c) {
                                  return c.at("estado") == "finalizada" &&
                                         c.at("creadaAt") == fila.value("ultimaConsulta", Json());
                              }),
                  fila.contains("ultimaConsulta"));
    }
}

TEST_F(HistoriaDeLaDemoTest, TheCopiesCarryTheAskedFilesWithTheirDocumentsWhole) {
    // The unknown id in the middle is passed over without an error: two copies come back, in the
    // order asked.
    const QString ruta = kHistoria + QStringLiteral("pacientes/copias?ids=hc-1,hc-x,hc-2");
    const Json copias = datos(ruta).at("copias");
    ASSERT_EQ(copias.size(), 2u);
    const Json& primera = copias[0];
    EXPECT_EQ(primera.at("ficha"), ficha("hc-1"));
    ASSERT_EQ(primera.at("recetas").size(), 3u);
    // The copy must carry the whole prescription, equal to what its own route gives, and not just
    // the short row shown in the file.
    EXPECT_EQ(primera["recetas"][1], datos(kHistoria + QStringLiteral("recetas/rec-2")));
    EXPECT_EQ(primera.at("certificados").size(), 3u);
    EXPECT_EQ(copias[1].at("ficha").at("paciente").at("id"), "hc-2");
    EXPECT_EQ(copias[1].at("recetas"), Json::array());

    // The version follows the file.
    const Json version = primera.at("version");
    // Reading again without a change must give the same version, so it cannot depend on the time
    // or on the number of reads.
    EXPECT_EQ(datos(ruta)["copias"][0].at("version"), version);
    ASSERT_EQ(
        escribir("PUT", kHistoria + QStringLiteral("alergias/al-2"), {{"gravedad", "leve"}}).status,
        200);
    // Changing one allergy of hc-1 gives its copy a new version, while the copy of hc-2 keeps its
    // own. A version that moved for all patients together would fail the next line.
    EXPECT_NE(datos(ruta)["copias"][0].at("version"), version);
    EXPECT_EQ(datos(ruta)["copias"][1].at("version"), copias[1].at("version"));
}

TEST_F(HistoriaDeLaDemoTest, TheListIsSearchedAndGivesTheVersionOfEachFilesCopy) {
    const Json todos = datos(kHistoria + QStringLiteral("pacientes?todos=1"));
    ASSERT_EQ(todos.size(), 12u);
    EXPECT_EQ(todos[0].at("id"), "hc-1");
    const Json copias = datos(kHistoria + QStringLiteral("pacientes/copias?ids=hc-1,hc-12")).at("copias");
    ASSERT_EQ(copias.size(), 2u);
    // The version in the list has to equal the one in the copy, so the list alone can tell whether
    // a stored copy is out of date. The first and the last of the twelve rows are compared.
    EXPECT_EQ(todos[0].at("version"), copias[0].at("version"));
    EXPECT_EQ(todos[11].at("version"), copias[1].at("version"));

    const auto encontrados = [&](const char* buscado) {
        std::vector<std::string> ids;
        // The text is percent-encoded as UTF-8 because the searches include spaces and accented
        // letters, which cannot go into the query as they are.
        const Json filas = datos(kHistoria + QStringLiteral("pacientes?buscar=") +
                                 QString::fromUtf8(QUrl::toPercentEncoding(buscado)));
        for (const Json& fila : filas) {
            ids.push_back(fila.at("id"));
        }
        return ids;
    };
    // Case, accents and outer spaces do not count, so this search and the next find the same
    // patient. "quispe" must not bring hc-1 as well: "quishpe" has an h in between and does not
    // contain it. The search for digits shows that more than the name is looked at.
    EXPECT_EQ(encontrados("guaman"), std::vector<std::string>{"hc-1"});
    EXPECT_EQ(encontrados("  GUAMÁN QUISHPE "), std::vector<std::string>{"hc-1"});
    EXPECT_EQ(encontrados("quispe"), std::vector<std::string>{"hc-10"});
    EXPECT_EQ(encontrados("0918"), std::vector<std::string>{"hc-2"});
    EXPECT_TRUE(encontrados("nadie así").empty());
    EXPECT_EQ(datos(kHistoria + QStringLiteral("pacientes")).size(), 12u);
}

TEST_F(HistoriaDeLaDemoTest, AnAppointmentIsAttendedInItsPatientsFileAndViewsAndNumbersAreKept) {
    // Rosa Quispe has no file yet: one is made from the agenda's patient.
    const QString atender = kHistoria + QStringLiteral("citas/cita-201/atender");
    const Recibida atendida = escribir("POST", atender, {{"consultaId", "cons-201"}});
    ASSERT_EQ(atendida.status, 200);
    // The server picks the id of the new file, so it has to be taken from the reply, whereas the
    // consultation keeps the id the client proposed.
    const std::string paciente = atendida.cuerpo["data"].at("pacienteId");
    EXPECT_EQ(atendida.cuerpo["data"].at("consultaId"), "cons-201");
    const Json suya = ficha(paciente.c_str());
    EXPECT_EQ(suya.at("paciente").at("cedula"), "1710034065");
    EXPECT_EQ(suya.at("paciente").at("nombre"), "Rosa Quispe");
    const Json consulta = conId(suya.at("consultas"), "cons-201");
    EXPECT_EQ(consulta.at("estado"), "borrador");
    EXPECT_EQ(consulta.at("citaId"), "cita-201");
    // The author is compared with that of the second consultation of hc-1, so this line depends on
    // the order of the seeded consultations.
    EXPECT_EQ(consulta.at("autorId"), ficha("hc-1")["consultas"][1].at("autorId"));
    // Attended again, the same draft opens.
    const Recibida otraVez = escribir("POST", atender, {{"consultaId", "cons-otra"}});
    EXPECT_EQ(otraVez.cuerpo["data"].at("consultaId"), "cons-201");
    EXPECT_EQ(ficha(paciente.c_str()).at("consultas").size(), 1u);
    EXPECT_EQ(escribir("POST", kHistoria + QStringLiteral("citas/cita-x/atender")).status, 404);

    ASSERT_EQ(escribir("POST", kHistoria + QStringLiteral("pacientes/hc-1/vista-sin-conexion"),
                       {{"cuando", "2026-12-18T07:00:00-05:00"}, {"accion", "receta"}})
                  .status,
              200);
    // The access just reported must be at the head of the list. The action is stored with a
    // suffix, receta becoming receta_sin_conexion, and the time given by the client is kept beside
    // a separate anotado.
    const Json acceso = datos(kHistoria + QStringLiteral("pacientes/hc-1/accesos"))[0];
    EXPECT_EQ(acceso.at("usuario"), "Ana Salazar");
    EXPECT_EQ(acceso.at("accion"), "receta_sin_conexion");
    EXPECT_EQ(acceso.at("cuando"), "2026-12-18T07:00:00-05:00");
    EXPECT_TRUE(acceso.at("anotado").is_string());

    // Each device keeps its own numbers until it releases them.
    const auto apartados = [&](const char* coleccion, const char* dispositivo) {
        std::vector<std::int64_t> numeros;
        const Recibida recibida = escribir(
            "POST", kHistoria + QString::fromLatin1(coleccion) + QStringLiteral("/apartar"),
            {{"dispositivo", dispositivo}});
        // A reply without numbers gives an empty vector, which the size checks below then catch.
        for (const Json& a : recibida.cuerpo["data"].value("apartados", Json::array())) {
            numeros.push_back(a.at("secuencial"));
        }
        return numeros;
    };
    const std::vector<std::int64_t> deUno = apartados("recetas", "equipo-1");
    ASSERT_EQ(deUno.size(), 5u);
    // Asking again hands back the same five numbers and reserves no more, so a device can repeat
    // the request.
    EXPECT_EQ(apartados("recetas", "equipo-1"), deUno);
    const std::vector<std::int64_t> deOtro = apartados("recetas", "equipo-2");
    ASSERT_EQ(deOtro.size(), 5u);
    // The lists run in ascending order, so comparing the second device's first number with the
    // first device's last shows that the two blocks do not overlap.
    EXPECT_GT(deOtro.front(), deUno.back());
    // Certificates are numbered apart: the five prescriptions this device already holds do not use
    // up its allowance.
    EXPECT_EQ(apartados("certificados", "equipo-1").size(), 5u);
    ASSERT_EQ(escribir("POST", kHistoria + QStringLiteral("recetas/liberar"),
                       {{"dispositivo", "equipo-1"}, {"secuenciales", {deUno[0], deUno[1]}}})
                  .status,
              200);
    // A new request fills the block up to five again. If the device held 1 to 5 and released 1 and
    // 2, it now gets 3, 4 and 5 followed by two others. The three kept must come first and in
    // order, and the first one released must not return.
    const std::vector<std::int64_t> quedan = apartados("recetas", "equipo-1");
    ASSERT_EQ(quedan.size(), 5u);
    EXPECT_EQ(std::vector(quedan.begin(), quedan.begin() + 3),
              std::vector(deUno.begin() + 2, deUno.end()));
    EXPECT_EQ(std::count(quedan.begin(), quedan.end(), deUno[0]), 0);
    EXPECT_EQ(
        escribir("POST", kHistoria + QStringLiteral("recetas/apartar"), Json::object()).status,
        400);
}

TEST_F(HistoriaDeLaDemoTest, AnInvoicingDocumentIsRegisteredDiscardedCopiedAndSentAgain) {
    const QString comprobantes = QStringLiteral("/api/admin/facturacion/comprobantes");
    const auto accion = [&](const char* id, const char* que, const Json& cuerpo = nullptr) {
        return escribir(
            "POST", comprobantes + u'/' + QString::fromLatin1(id) + u'/' + QString::fromLatin1(que),
            cuerpo);
    };
    const Json registro = {{"secuencial", 453}, {"fecha", "2026-12-18"}};
    const struct {
        const char* id;
        const char* que;
        Json cuerpo;
        int status;
    } negadas[] = {
        {"fc-12", "registrar", registro, 409},
        {"fc-11", "registrar", {{"secuencial", 0}, {"fecha", "2026-12-18"}}, 400},
        {"fc-11", "registrar", {{"secuencial", 453}}, 400},
        {"fc-08", "descartar", nullptr, 409},
        {"fc-12", "enviar", nullptr, 409},
        {"fc-99", "copiar", nullptr, 404},
    };
    // fc-12 refuses the very registration that fc-11 accepts below, so there it is the document's
    // state that conflicts. For fc-11 the fault lies in the data: a sequence number of zero and a
    // missing date both give 400.
    for (const auto& n : negadas) {
        SCOPED_TRACE(std::string(n.id) + ' ' + n.que);
        EXPECT_EQ(accion(n.id, n.que, n.cuerpo).status, n.status);
    }
    // Still twelve documents: the refused discard removed nothing and the refused copy added
    // nothing.
    EXPECT_EQ(datos(comprobantes).size(), 12u);

    const Recibida registrada = accion("fc-11", "registrar", registro);
    ASSERT_EQ(registrada.status, 200);
    // The sequence number is padded with zeros to seven digits behind the 001-001- prefix, so 453
    // becomes 0000453.
    EXPECT_EQ(registrada.cuerpo["data"].at("numero"), "001-001-0000453");
    const Json nota = conId(datos(comprobantes), "fc-11");
    EXPECT_EQ(nota.at("estado"), "registrado");
    EXPECT_EQ(nota.at("numero"), "001-001-0000453");
    EXPECT_EQ(nota.at("fechaEmision"), "2026-12-18");

    ASSERT_EQ(accion("fc-05", "descartar").status, 200);
    EXPECT_TRUE(conId(datos(comprobantes), "fc-05").is_null());

    const Recibida copia = accion("fc-08", "copiar");
    ASSERT_EQ(copia.status, 201);
    const Json lista = datos(comprobantes);
    // The copy goes to the head of the list with a fresh id. Eleven documents were left after
    // fc-05 was discarded, so an id taken from their count would be fc-12, which is in use; fc-13
    // follows the highest one.
    EXPECT_EQ(lista[0].at("id"), "fc-13");
    EXPECT_EQ(lista[0], copia.cuerpo["data"]);
    EXPECT_EQ(lista[0].at("estado"), "borrador");
    // The copy starts as a draft, so the number and the authorisation must not come along, while
    // the lines, the total and the buyer must equal the original's.
    EXPECT_TRUE(lista[0].at("numero").is_null());
    EXPECT_TRUE(lista[0].at("numeroAutorizacion").is_null());
    const Json original = conId(lista, "fc-08");
    EXPECT_EQ(lista[0].at("detalles"), original.at("detalles"));
    EXPECT_EQ(lista[0].at("totalCents"), original.at("totalCents"));
    EXPECT_EQ(lista[0].at("comprador"), original.at("comprador"));

    const Recibida enviada = accion("fc-09", "enviar");
    ASSERT_EQ(enviada.status, 200);
    // Read from the document's own route after sending: by then it must be authorised and no
    // longer pending, with an authorisation number of exactly 49 characters.
    const Json autorizada = datos(comprobantes + QStringLiteral("/fc-09"));
    EXPECT_EQ(autorizada.at("estado"), "autorizado");
    EXPECT_EQ(autorizada.at("pendiente"), false);
    EXPECT_EQ(autorizada.at("sri").at("estado"), "AUTORIZADO");
    EXPECT_EQ(autorizada.at("numeroAutorizacion").get<std::string>().size(), 49u);
    EXPECT_EQ(std::get<0>(pedir("GET", comprobantes + QStringLiteral("/fc-09/ride"), token_)), 200);
}

}  // namespace pruebas_historia
