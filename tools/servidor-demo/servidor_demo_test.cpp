/*
 * Tests the demo server mostly from outside: the fixture starts the real program, and each test
 * signs in, sends HTTP requests and compares status, headers and body with what it expects. The
 * first two tests need no server and call the one-time code, base32 and date-mark functions
 * directly. Tests that use the test's own small folder run as SetUp() leaves it, while those about
 * the seeded samples stop the program and start it again without a folder. Writes live in the
 * server's memory, so a fresh process gives each test the same starting data, but within one test
 * the steps build on each other: revisions, numbers and tokens come from the answers before. Small
 * helpers between the tests pull ids, rows and XML values out of those answers.
 */
#include "fechas_demo.h"
#include "totp_demo.h"

#include "servidor_demo_prueba.h"

namespace {

TEST(CodigosDeUnSoloUso, TheRfcVectorsAndTheirBase32) {
    // RFC 4648, section 10.
    const std::pair<const char*, const char*> base32[] = {{"", ""},
                                                          {"f", "MY"},
                                                          {"fo", "MZXQ"},
                                                          {"foo", "MZXW6"},
                                                          {"foob", "MZXW6YQ"},
                                                          {"fooba", "MZXW6YTB"},
                                                          {"foobar", "MZXW6YTBOI"}};
    // Each pair is checked in both directions, and the expected texts carry no "=" padding, so the
    // encoder must leave it out. "f" is the 8 bits 01100110, split as 01100 (12, M) and 110 filled
    // up with zeros to 11000 (24, Y), which gives "MY".
    for (const auto& [claro, cifrado] : base32) {
        EXPECT_EQ(enBase32(claro), cifrado) << claro;
        EXPECT_EQ(deBase32(cifrado), claro) << cifrado;
    }
    // Decoding is looser than encoding: lower case, spaces between groups and trailing padding are
    // accepted, since a person may type the secret by hand.
    EXPECT_EQ(deBase32("mzxw 6ytb oi======"), "foobar");
    // A character outside the alphabet refuses the whole text with nullopt. Skipping it instead
    // would decode another secret without a word.
    EXPECT_EQ(deBase32("MZ1W"), std::nullopt) << "1 is not a base32 digit";

    // RFC 6238, appendix B (SHA-1), eight digits and the six the apps show.
    const std::string secreto = "12345678901234567890";
    const std::pair<std::int64_t, const char*> vectores[] = {
        {59, "94287082"},         {1111111109, "07081804"}, {1111111111, "14050471"},
        {1234567890, "89005924"}, {2000000000, "69279037"}, {20000000000, "65353130"}};
    for (const auto& [segundos, codigo] : vectores) {
        // Eight digits are asked for explicitly; the default used on the next line is six.
        EXPECT_EQ(codigoTotp(secreto, segundos, 8), codigo) << segundos;
        // Both lengths come from the same truncated number, taken modulo 10^8 or 10^6, so the
        // short code is the long one without its first two digits: 94287082 becomes 287082.
        EXPECT_EQ(codigoTotp(secreto, segundos), std::string(codigo).substr(2)) << segundos;
    }

    // One step of drift either way is accepted, two are not.
    const std::int64_t ahora = 1111111111;
    // A step lasts 30 seconds and `ahora` is the first second after one starts (37037037 × 30 =
    // 1111111110). Thirty seconds away is therefore exactly the neighbouring step, and sixty is
    // two steps away, in either direction.
    const struct {
        std::int64_t generado;
        bool valido;
    } desvios[] = {{ahora, true},
                   {ahora - 30, true},
                   {ahora + 30, true},
                   {ahora - 60, false},
                   {ahora + 60, false}};
    for (const auto& d : desvios) {
        EXPECT_EQ(codigoTotpValido(secreto, codigoTotp(secreto, d.generado), ahora), d.valido)
            << d.generado - ahora;
    }
    // The six digits for this instant are 050471, from the vector 14050471 above. The leading zero
    // matters for the check on a shortened code below.
    const std::string bien = codigoTotp(secreto, ahora);
    // Spaces are ignored wherever they fall, so a code typed as the apps show it, in two groups of
    // three, is accepted.
    EXPECT_TRUE(codigoTotpValido(secreto, " " + bien.substr(0, 3) + " " + bien.substr(3), ahora));
    // Without its first digit the code is "50471", the same number as 050471. It is refused
    // because the length counts too, so a check that compared the two as integers would fail here.
    EXPECT_FALSE(codigoTotpValido(secreto, bien.substr(1), ahora));
    EXPECT_FALSE(codigoTotpValido(secreto, "", ahora));
}

TEST(FechasDeLaMuestra, MarksBecomeLocalDatesAndInstantsAndAnythingElseStays) {
    using namespace std::chrono;
    // conFechasDemo() is handed only an instant and no zone, so the local dates and the -05:00
    // expected below depend on the zone named by this object.
    const ZonaDelEquipo ecuador("America/Guayaquil");
    // 31 December 2026 at 21:00 in Ecuador, already the new year in UTC.
    const auto ahora = sys_days{year{2027} / 1 / 1} + hours{2};
    // Days are counted from the local date, 31 December: +60 passes 31 days of January and 28 of
    // February and lands on 1 March. The second half of the table holds near misses, such as a
    // one-digit hour, 24:00, minute 60, inner spaces, six digits of days or a missing brace. Those
    // must come back untouched, because a file may hold braces that are not marks, like
    // {{nombre}}.
    const std::pair<const char*, const char*> casos[] = {
        {"{{dia+0}}", "2026-12-31"},
        {"{{dia+1}}", "2027-01-01"},
        {"{{dia+60}}", "2027-03-01"},
        {"{{dia-31}}", "2026-11-30"},
        {"{{dia+0 00:00}}", "2026-12-31T00:00:00-05:00"},
        {"{{dia+1 09:30}}", "2027-01-01T09:30:00-05:00"},
        {"{{dia-1 16:40}}", "2026-12-30T16:40:00-05:00"},
        {R"({"inicio":"{{dia+1 09:30}}","fin":"{{dia+1 10:00}}","a":{}})",
         R"({"inicio":"2027-01-01T09:30:00-05:00","fin":"2027-01-01T10:00:00-05:00","a":{}})"},
        {"{{{dia+1}}}", "{2027-01-01}"},
        {"{{nombre}} {{dia+1}}", "{{nombre}} 2027-01-01"},
        {"{{nombre}}", "{{nombre}}"},
        {"{{dia}}", "{{dia}}"},
        {"{{dia+}}", "{{dia+}}"},
        {"{{dia*1}}", "{{dia*1}}"},
        {"{{ dia+1 }}", "{{ dia+1 }}"},
        {"{{dia+1 9:30}}", "{{dia+1 9:30}}"},
        {"{{dia+1 24:00}}", "{{dia+1 24:00}}"},
        {"{{dia+1 09:60}}", "{{dia+1 09:60}}"},
        {"{{dia+1T09:30}}", "{{dia+1T09:30}}"},
        {"{{dia+123456}}", "{{dia+123456}}"},
        {"{dia+1}", "{dia+1}"},
        {"{{dia+1", "{{dia+1"},
    };
    for (const auto& [texto, lleno] : casos) {
        // The failing message is the input text, which tells the rows apart without a name for
        // each.
        EXPECT_EQ(conFechasDemo(texto, ahora), lleno) << texto;
    }

    // The offset is that of the instant written, not today's.
    const ZonaDelEquipo nuevaYork("America/New_York");
    // This is noon on Saturday 13 March 2027 in New York. Daylight saving starts there in the
    // early hours of Sunday the 14th, so 09:30 today is written at -05:00 and 09:30 tomorrow at
    // -04:00, although both marks are filled from the same instant.
    const auto sabado = sys_days{year{2027} / 3 / 13} + hours{17};
    EXPECT_EQ(conFechasDemo("{{dia+0 09:30}}", sabado), "2027-03-13T09:30:00-05:00");
    EXPECT_EQ(conFechasDemo("{{dia+1 09:30}}", sabado), "2027-03-14T09:30:00-04:00");
    EXPECT_EQ(conFechasDemo("{{dia+1}}", sabado), "2027-03-14");
}

// The accounts exist even with the test's own data folder, which holds no file about them, so
// sign-in can be tested without the seeded data.
TEST_F(ServidorDemoTest, SignsInTheSampleUserOnly) {
    const struct {
        const char* nombre;
        Json cuerpo;
        int status;
        // The field the answer's "errors" must name, or null when the credentials were well formed
        // but wrong and there is no field to blame. An array for a body counts as an object with
        // no fields, so the complaint falls on "email", while a body with the address alone is
        // told about "password".
        const char* campoConError;
    } rechazos[] = {
        {"wrong password", {{"email", "demo@marvessa.ec"}, {"password", "otra"}}, 401, nullptr},
        {"unknown user", {{"email", "otra@marvessa.ec"}, {"password", "demo1234"}}, 401, nullptr},
        {"no password", {{"email", "demo@marvessa.ec"}}, 422, "password"},
        {"not an object", Json::array(), 422, "email"},
    };
    for (const auto& caso : rechazos) {
        SCOPED_TRACE(caso.nombre);
        const Recibida recibida = enviar("POST", "/api/admin/auth/login", caso.cuerpo);
        EXPECT_EQ(recibida.status, caso.status);
        EXPECT_TRUE(recibida.cuerpo.at("message").is_string());
        if (caso.campoConError) {
            EXPECT_TRUE(recibida.cuerpo.at("errors").at(caso.campoConError).is_array());
        } else {
            // A wrong password and an unknown address get the same sentence, so the answer does
            // not tell which of the two was wrong.
            EXPECT_EQ(recibida.cuerpo.at("message"), "Correo o contraseña incorrectos.");
        }
    }

    const Recibida sesion = enviar("POST", "/api/admin/auth/login",
                                   {{"email", "demo@marvessa.ec"}, {"password", "demo1234"}});
    ASSERT_EQ(sesion.status, 200);
    const Json& usuario = sesion.cuerpo.at("user");
    EXPECT_EQ(usuario.at("name"), "Ana Salazar");
    EXPECT_EQ(usuario.at("tenantName"), "Consultorio Demo");
    EXPECT_EQ(usuario.at("email"), "demo@marvessa.ec");
    EXPECT_EQ(usuario.at("role"), "owner");
    EXPECT_EQ(usuario.at("perfil"), "medicina");
    EXPECT_EQ(usuario.at("historiaClinica"), true);
    EXPECT_EQ(usuario.at("facturacion"), true);
    // Twelve hours in seconds, 43200.
    EXPECT_EQ(sesion.cuerpo.at("expiresIn"), 12 * 3600);
    EXPECT_FALSE(sesion.cuerpo.at("refreshToken").get<std::string>().empty());
    const QByteArray token = QByteArray::fromStdString(sesion.cuerpo.at("token"));
    EXPECT_FALSE(token.isEmpty());
    // A second sign-in opens a session of its own: the token differs from the first although
    // account and password are the same.
    EXPECT_NE(entrar(), token);
}

// Covers the four states of a token: valid, absent, made up and signed out.
TEST_F(ServidorDemoTest, MeAnswersOnlyWhileTheTokenIsValid) {
    const QByteArray token = entrar();
    const Recibida yo = enviar("GET", "/api/admin/auth/me", nullptr, token);
    EXPECT_EQ(yo.status, 200);
    EXPECT_EQ(yo.cuerpo.at("user").at("email"), "demo@marvessa.ec");
    EXPECT_EQ(yo.cuerpo.at("user").at("tenantName"), "Consultorio Demo");
    EXPECT_EQ(enviar("GET", "/api/admin/auth/me").status, 401);
    EXPECT_EQ(enviar("GET", "/api/admin/auth/me", nullptr, "inventado").status, 401);

    // Signing out ends the session on the server, so the same token that answered 200 above gets
    // 401 right after. A token checked by its signature and expiry alone would still pass.
    EXPECT_EQ(enviar("POST", "/api/admin/auth/logout", nullptr, token).status, 200);
    EXPECT_EQ(enviar("GET", "/api/admin/auth/me", nullptr, token).status, 401);
}

// SetUp() puts a secreto.json in the data folder, outside "api/admin", and another one above the
// data folder, with the link fuera.json pointing at it. Several of these escapes would therefore
// reach a real file, and their 404 is a refusal rather than a missing file.
TEST_F(ServidorDemoTest, ReadsFilesByPathInsideTheDataFolderOnly) {
    const QByteArray token = entrar();
    // The targets cover dots in plain form, percent-encoded in either case, with encoded slashes
    // and with backslashes, plus the link and a path outside the API. The three rows with 200 show
    // that a query does not change the file and that harmless encoding still works: %64 is "d".
    const struct {
        const char* destino;
        int status;
    } casos[] = {
        {"/api/admin/dashboard", 200},
        {"/api/admin/dashboard?desde=2024-01-01", 200},
        {"/api/admin/%64ashboard", 200},
        {"/api/admin/no-existe", 404},
        {"/api/admin/", 404},
        {"/api/admin/../../secreto", 404},
        {"/api/admin/../../../secreto", 404},
        {"/api/admin/%2e%2e/%2E%2E/secreto", 404},
        {"/api/admin/..%2F..%2Fsecreto", 404},
        {"/api/admin/..%5C..%5Csecreto", 404},
        {"/api/admin/..\\..\\secreto", 404},
        {"/api/admin/fuera", 404},
        {"/secreto", 404},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.destino);
        // The target goes out as raw bytes. QUrl could resolve the dot segments before sending,
        // and the server would then never see them.
        EXPECT_EQ(estadoCrudo(caso.destino, token), caso.status);
    }
    const Recibida panel = enviar("GET", "/api/admin/dashboard", nullptr, token);
    EXPECT_EQ(panel.cuerpo, Json::parse(R"({"data":{"citasHoy":3}})"));
    EXPECT_EQ(enviar("GET", "/api/admin/dashboard").status, 401);
}

// A file may be named after its path, an "@" and one query pair, as in "dashboard@desde=hoy.json".
// It answers a request that carries that pair, and the plain file answers the others.
TEST_F(ServidorDemoTest, AQueryPairWithAFileOfItsOwnIsAnsweredFromIt) {
    const QString datos = raiz_.filePath(QStringLiteral("datos"));
    escribirArchivo(datos + "/api/admin/dashboard@desde=hoy.json", R"({"data":{"citasHoy":1}})");
    const QByteArray token = entrar();
    // The number says which file answered: 1 for the file of the pair, 3 for the plain one of
    // SetUp(). The pair is found among others, as with limit=5 in front. A value that decodes to
    // "../hoy" matches nothing and falls back to the plain file instead of being walked as a path.
    const struct {
        const char* destino;
        int citas;
    } casos[] = {
        {"/api/admin/dashboard?desde=hoy", 1},
        {"/api/admin/dashboard?limit=5&desde=hoy", 1},
        {"/api/admin/dashboard?desde=ayer", 3},
        {"/api/admin/dashboard?desde=..%2Fhoy", 3},
        {"/api/admin/dashboard", 3},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.destino);
        const Recibida r = enviar("GET", caso.destino, nullptr, token);
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.cuerpo["data"]["citasHoy"], caso.citas);
    }
}

// Marks are filled when a file is read, not in what a client writes. The first half reads a file
// holding a known and an unknown mark, and the second writes a mark and expects it back letter for
// letter.
TEST_F(ServidorDemoTest, FilesComeWithTheirDateMarksFilledAndWritesAsWritten) {
    const QString datos = raiz_.filePath(QStringLiteral("datos"));
    escribirArchivo(datos + "/api/admin/huecos.json",
                    R"({"data":{"dia":"{{dia+1}}","otra":"{{nombre}}"}})");
    const QByteArray token = entrar();
    // The server's clock may pass midnight between the two readings of this one.
    const QString antes = QDate::currentDate().addDays(1).toString(Qt::ISODate);
    const Recibida leida = enviar("GET", "/api/admin/huecos", nullptr, token);
    const QString despues = QDate::currentDate().addDays(1).toString(Qt::ISODate);
    ASSERT_EQ(leida.status, 200);
    const QString dia = QString::fromStdString(leida.cuerpo.at("data").value("dia", ""));
    // Either date passes, the one computed before the request or the one after, so a run across
    // midnight does not fail.
    EXPECT_TRUE(dia == antes || dia == despues) << dia.toStdString();
    EXPECT_EQ(leida.cuerpo.at("data").at("otra"), "{{nombre}}");

    // A write changes the fields it sends, as written; the others stay.
    EXPECT_EQ(enviar("PUT", "/api/admin/huecos", {{"dia", "{{dia+1}}"}}, token).status, 200);
    const Recibida cambiada = enviar("GET", "/api/admin/huecos", nullptr, token);
    EXPECT_EQ(cambiada.cuerpo.at("data").at("dia"), "{{dia+1}}");
    EXPECT_EQ(cambiada.cuerpo.at("data").at("otra"), "{{nombre}}");
}

// Covers the life of list items held under "data": a POST adds one, a PATCH on its path changes it
// and a DELETE takes it away, each time seen through the list itself.
TEST_F(ServidorDemoTest, ListsTakeNewItemsChangesAndRemovalsOneItemAtATime) {
    const QString datos = raiz_.filePath(QStringLiteral("datos"));
    // There is one list for each kind of write, with the same two items, so that the expected
    // content of one does not depend on the writes made to another.
    for (const char* lista : {"notas", "tareas", "avisos"}) {
        escribirArchivo(datos + "/api/admin/" + lista + ".json",
                        R"({"data":[{"id":"a","texto":"uno"},{"id":"b","texto":"dos"}],)"
                        R"("meta":{"total":2}})");
    }
    const QByteArray token = entrar();
    const auto leer = [&](const char* lista) {
        return enviar("GET", QStringLiteral("/api/admin/") + lista, nullptr, token).cuerpo;
    };
    // Turns a list into "id:texto" strings in its order, so one comparison checks which items are
    // there, what they hold and where they stand.
    const auto textos = [&](const char* lista) {
        std::vector<std::string> t;
        const Json leida = leer(lista);
        for (const Json& item : leida.at("data")) {
            t.push_back(item.at("id").get<std::string>() + ":" + item.value("texto", ""));
        }
        return t;
    };

    const Recibida creada = enviar("POST", "/api/admin/notas", {{"texto", "tres"}}, token);
    ASSERT_EQ(creada.status, 200);
    const std::string nueva = creada.cuerpo.at("data").at("id");
    // The server gives the new item an id of 36 characters, the length of a UUID written with its
    // hyphens.
    EXPECT_EQ(nueva.size(), 36u);
    EXPECT_TRUE(creada.cuerpo.at("data").at("createdAt").is_string());
    EXPECT_EQ(textos("notas"), (std::vector<std::string>{"a:uno", "b:dos", nueva + ":tres"}));
    // The total kept beside the list follows the addition, from the file's 2 to 3. Otherwise a
    // client that trusts it would count wrong.
    EXPECT_EQ(leer("notas").at("meta").at("total"), 3);

    const Recibida cambiada = enviar("PATCH", "/api/admin/tareas/b", {{"texto", "otro"}}, token);
    // The answer to a change is the whole item after it, with the id the request did not send.
    EXPECT_EQ(cambiada.cuerpo.at("data"), (Json{{"id", "b"}, {"texto", "otro"}}));
    EXPECT_EQ(textos("tareas"), (std::vector<std::string>{"a:uno", "b:otro"}));
    // An item can be read at its own path although no file exists there; it is found inside the
    // list's file with the change applied.
    EXPECT_EQ(enviar("GET", "/api/admin/tareas/b", nullptr, token).cuerpo.at("data"),
              cambiada.cuerpo.at("data"));

    EXPECT_EQ(enviar("DELETE", "/api/admin/avisos/a", nullptr, token).status, 200);
    EXPECT_EQ(textos("avisos"), (std::vector<std::string>{"b:dos"}));
    // The second removal finds nothing, which shows that the first one took effect and that a
    // repeated DELETE is told so.
    EXPECT_EQ(enviar("DELETE", "/api/admin/avisos/a", nullptr, token).status, 404);
    EXPECT_EQ(enviar("PUT", "/api/admin/avisos/zz", {{"texto", "x"}}, token).status, 200)
        << "a path of no item stands as written";
    EXPECT_EQ(textos("avisos"), (std::vector<std::string>{"b:dos"}));

    // The files stay as they were: every write lives in memory only.
    QFile archivo(datos + "/api/admin/notas.json");
    ASSERT_TRUE(archivo.open(QIODevice::ReadOnly));
    EXPECT_FALSE(archivo.readAll().contains("tres"));
    // Writing without a token is refused even though the list and the item exist.
    EXPECT_EQ(enviar("PATCH", "/api/admin/notas/a", {{"texto", "dos"}}).status, 401);
}

TEST_F(ServidorDemoTest, ABodyOfTheWrongKindChangesNothing) {
    const QString datos = raiz_.filePath(QStringLiteral("datos"));
    escribirArchivo(datos + "/api/admin/notas.json", R"({"data":[{"id":"a"}]})");
    const QByteArray token = entrar();
    // Sends a body as raw text. enviar() takes parsed JSON and dumps it, so it could not send
    // broken JSON. The lambda also checks that each refusal is an object with a text under
    // "message", and gives back the status.
    const auto crudo = [&](const QByteArray& metodo, const QString& ruta, const QByteArray& cuerpo) {
        QNetworkRequest peticion(QUrl(base_ + ruta));
        peticion.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        peticion.setRawHeader("Authorization", "Bearer " + token);
        const std::unique_ptr<QNetworkReply> r(nam_.sendCustomRequest(peticion, metodo, cuerpo));
        QSignalSpy terminada(r.get(), &QNetworkReply::finished);
        EXPECT_TRUE(terminada.wait(10000));
        // Parsing runs with exceptions off, so an answer that is not JSON gives a discarded value
        // and fails the check below instead of ending the test with an exception.
        const Json leido = Json::parse(r->readAll().toStdString(), nullptr, false);
        EXPECT_TRUE(leido.is_object() && leido.at("message").is_string()) << cuerpo.data();
        return r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    };
    EXPECT_EQ(crudo("POST", "/api/admin/notas", "{no es json"), 400);
    EXPECT_EQ(crudo("POST", "/api/admin/notas", "[1,2]"), 400);
    EXPECT_EQ(crudo("POST", "/api/admin/notas", "\"texto\""), 400);
    // This body is valid JSON, but the path holds a list, and an object cannot be merged into a
    // list as if it were one record.
    EXPECT_EQ(crudo("PUT", "/api/admin/notas", R"({"a":1})"), 400);
    EXPECT_EQ(crudo("PUT", "/api/admin/otra", "{roto"), 400);
    // After five refused writes the list is still the one in the file.
    EXPECT_EQ(enviar("GET", "/api/admin/notas", nullptr, token).cuerpo,
              Json::parse(R"({"data":[{"id":"a"}]})"));
    // The broken body went to a path with no file, and it must not have created one.
    EXPECT_EQ(enviar("GET", "/api/admin/otra", nullptr, token).status, 404);
}

TEST_F(ServidorDemoTest, RepeatedIdempotencyKeyGivesTheFirstAnswerWithoutApplyingAgain) {
    escribirArchivo(raiz_.filePath(QStringLiteral("datos/api/admin/notas.json")),
                    R"({"data":[]})");
    const QByteArray token = entrar();
    // Sends a creation under a given key. The text differs between the calls below, so an answer
    // taken from the new body would be noticed.
    const auto enviarConClave = [&](const Json& cuerpo, const QByteArray& clave) {
        return enviar("POST", "/api/admin/notas", cuerpo, token, {{"Idempotency-Key", clave}});
    };
    const Recibida primera = enviarConClave({{"texto", "uno"}}, "clave-1");
    const Recibida repetida = enviarConClave({{"texto", "dos"}}, "clave-1");
    EXPECT_EQ(repetida.status, 200);
    // The repeated key brings back the first answer, id included, although this body says "dos"
    // and the first said "uno". The key alone decides, and the new body is not applied.
    EXPECT_EQ(repetida.cuerpo, primera.cuerpo);
    // One item in the list, not two. The equal answers alone would not prove that the second write
    // was skipped.
    EXPECT_EQ(enviar("GET", "/api/admin/notas", nullptr, token).cuerpo.at("data").size(), 1u);

    // The same body under a new key is a new write and makes a second item.
    const Recibida otra = enviarConClave({{"texto", "dos"}}, "clave-2");
    EXPECT_NE(otra.cuerpo.at("data").at("id"), primera.cuerpo.at("data").at("id"));
    EXPECT_EQ(enviar("GET", "/api/admin/notas", nullptr, token).cuerpo.at("data").size(), 2u);
}

// The server would wait 5 s for the rest of a body; an answer well before that was given
// without reading it. The socket never sends more than the part given here.
TEST_F(ServidorDemoTest, RefusesHostileBodiesWithoutReadingThemWhole) {
    const QByteArray token = entrar();
    // At 200,000 bytes this is far below the 15 MiB limit, so it is refused for its depth and not
    // its size. A parser that recursed once for each level could run out of stack on it.
    const QByteArray hondo = QByteArray(100'000, '[') + QByteArray(100'000, ']');
    // One level more than the 512 that are accepted, to fix the limit itself and not just the
    // extreme case.
    const QByteArray pocoMasDelLimite = QByteArray(513, '[') + QByteArray(513, ']');
    // Each row gives the exact header lines and the part of the body that is really sent.
    // 805306368 bytes are 768 MiB, of which just 64 KiB go out, while 3145728 are 3 MiB, under the
    // limit, so those rows are refused for the session or the path. A missing or chunked length is
    // 411, and an unreadable or doubled one is 400.
    const struct {
        const char* nombre;
        const char* ruta;
        QByteArray token;
        QByteArray cabeceras;
        QByteArray cuerpo;
        int status;
    } casos[] = {
        {"768 MiB write", "/api/admin/notas", token, "Content-Length: 805306368\r\n",
         QByteArray(64 << 10, 'x'), 413},
        {"768 MiB sign-in",
         "/api/admin/auth/login",
         {},
         "Content-Length: 805306368\r\n",
         QByteArray(64 << 10, 'x'),
         413},
        {"write without a session",
         "/api/admin/notas",
         {},
         "Content-Length: 3145728\r\n",
         QByteArray(64 << 10, 'x'),
         401},
        {"write to an unknown path", "/otra/cosa", token, "Content-Length: 3145728\r\n", {}, 404},
        {"chunked write", "/api/admin/notas", token, "Transfer-Encoding: chunked\r\n", "1\r\nx\r\n",
         411},
        {"sign-in of no declared length", "/api/admin/auth/login", {}, {}, "{}", 411},
        {"write of no declared length", "/api/admin/notas", token, {}, "{}", 411},
        {"a length that is not a number", "/api/admin/notas", token, "Content-Length: 2x\r\n", "{}",
         400},
        {"two lengths", "/api/admin/notas", token, "Content-Length: 2\r\nContent-Length: 40\r\n",
         "{}", 400},
        {"sign-in nested 100000 deep",
         "/api/admin/auth/login",
         {},
         "Content-Length: " + QByteArray::number(hondo.size()) + "\r\n",
         hondo,
         400},
        {"write nested 100000 deep", "/api/admin/notas", token,
         "Content-Length: " + QByteArray::number(hondo.size()) + "\r\n", hondo, 400},
        {"write nested one past the limit", "/api/admin/notas", token,
         "Content-Length: " + QByteArray::number(pocoMasDelLimite.size()) + "\r\n",
         pocoMasDelLimite, 400},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        // Rows without a token send no Authorization line at all, which is a different request
        // from one with an empty token.
        const QByteArray sesion =
            caso.token.isEmpty() ? QByteArray() : "Authorization: Bearer " + caso.token + "\r\n";
        // The wait is 3 seconds, shorter than the server's own 5 for a missing body. A server that
        // read first would run past it, and estadoDe() would give 0, which matches no row.
        EXPECT_EQ(estadoDe(QByteArray("POST ") + caso.ruta + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
                               sesion + "Content-Type: application/json\r\n" + caso.cabeceras +
                               "\r\n" + caso.cuerpo,
                           3000),
                  caso.status);
    }
    // The path still has nothing in it, so none of the refused writes left a trace.
    EXPECT_EQ(enviar("GET", "/api/admin/notas", nullptr, token).status, 404);
    // Still serving, and a body of some MiB under the limit goes through.
    const Recibida grande =
        enviar("POST", "/api/admin/notas", {{"texto", std::string(5 << 20, 'a')}}, token);
    // The text alone is 5,242,880 bytes, a third of the 15,728,640 allowed. It shows that the
    // refusals above come from the limits and that the server is still in working order.
    EXPECT_EQ(grande.status, 200);
}

// The set-up the two-step screen goes through, then the sign-in that asks for the code.
TEST_F(ServidorDemoTest, TheSecondFactorIsSetUpWithATotpSecretAndThenAskedAtSignIn) {
    // Not const, because turning the second factor on or off answers with a new token, and the
    // test goes on with that one.
    QByteArray token = entrar();
    // Captures by reference and so uses whichever token is current when it is called, not the one
    // it was defined with.
    const auto estado = [&] {
        const Recibida r = enviar("GET", "/api/admin/auth/2fa", nullptr, token);
        EXPECT_EQ(r.status, 200);
        return r.cuerpo.at("data");
    };
    EXPECT_EQ(estado(), Json::parse(R"({"activado":false,"respaldosQueQuedan":0})"));
    EXPECT_EQ(enviar("POST", "/api/admin/auth/2fa/activar", {{"codigo", "123456"}}, token).status,
              409)
        << "nothing to confirm before the set-up";

    const Recibida inicio = enviar("POST", "/api/admin/auth/2fa/empezar", nullptr, token);
    ASSERT_EQ(inicio.status, 200);
    const std::string secreto = inicio.cuerpo.at("data").at("secreto");
    const std::optional<std::string> bytes = deBase32(secreto);
    ASSERT_TRUE(bytes);
    // Twenty bytes, 160 bits, as long as a SHA-1 result. The secret travels in base32 and must be
    // decoded before codigoTotp() can use it.
    EXPECT_EQ(bytes->size(), 20u);
    // This text is what an authenticator app reads from the QR code. The algorithm, digits and
    // period in it must agree with what the server checks, or the app would show codes the server
    // never accepts.
    EXPECT_EQ(inicio.cuerpo.at("data").at("url"),
              "otpauth://totp/Velarix:demo@marvessa.ec?secret=" + secreto +
                  "&issuer=Velarix&algorithm=SHA1&digits=6&period=30");

    const auto ahora = [] {
        return QDateTime::currentSecsSinceEpoch();
    };
    // A code from 300 seconds ago is ten steps old, well outside the one step of drift that is
    // accepted, so it is well formed but wrong. It is used again below for a refused sign-in.
    const std::string antiguo = codigoTotp(*bytes, ahora() - 300);
    const Recibida mal =
        enviar("POST", "/api/admin/auth/2fa/activar", {{"codigo", antiguo}}, token);
    EXPECT_EQ(mal.status, 422);
    EXPECT_TRUE(mal.cuerpo.at("errors").at("codigo").is_array());
    // A wrong code leaves the second factor off. Otherwise someone whose app was set up badly
    // would be locked out.
    EXPECT_EQ(estado().at("activado"), false);

    const Recibida bien = enviar("POST", "/api/admin/auth/2fa/activar",
                                 {{"codigo", codigoTotp(*bytes, ahora())}}, token);
    ASSERT_EQ(bien.status, 200);
    const Json& codigos = bien.cuerpo.at("data").at("codigosDeRespaldo");
    ASSERT_EQ(codigos.size(), 8u);
    // A set drops repeats, so eight entries at the end prove eight different codes.
    std::set<std::string> distintos;
    for (const Json& c : codigos) {
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{4}-[0-9a-f]{4}$"))
                        .match(QString::fromStdString(c.get<std::string>()))
                        .hasMatch())
            << c;
        distintos.insert(c.get<std::string>());
    }
    EXPECT_EQ(distintos.size(), 8u);
    // The answer to the activation carries a new token, and the requests that follow use it.
    token = tokenDe(bien);
    ASSERT_FALSE(token.isEmpty());
    EXPECT_EQ(estado(), Json::parse(R"({"activado":true,"respaldosQueQuedan":8})"));

    // Signing in now takes a code: none, a wrong one, a backup code once.
    const Json credenciales = {{"email", "demo@marvessa.ec"}, {"password", "demo1234"}};
    // Signs in with the right address and password plus a code, so what varies between the calls
    // is the code alone.
    const auto entrarCon = [&](const std::string& codigo) {
        Json cuerpo = credenciales;
        cuerpo["codigo"] = codigo;
        return enviar("POST", "/api/admin/auth/login", cuerpo);
    };
    // With no code and with an old one the password is still right. Both answers are 401 with a
    // flag, by which the client knows to ask for the code instead of reporting bad credentials.
    for (const Recibida& r :
         {enviar("POST", "/api/admin/auth/login", credenciales), entrarCon(antiguo)}) {
        EXPECT_EQ(r.status, 401);
        EXPECT_EQ(r.cuerpo.at("necesitaSegundoFactor"), true);
    }
    const std::string respaldo = codigos.at(0);
    // The backup code is sent in upper case with a space in front and is accepted, so case and
    // surrounding space do not count. The next line sends it as it was given, and by then it is
    // spent.
    EXPECT_EQ(entrarCon(" " + QString::fromStdString(respaldo).toUpper().toStdString()).status,
              200);
    EXPECT_EQ(entrarCon(respaldo).status, 401) << "a backup code serves once";
    EXPECT_EQ(entrarCon(codigoTotp(*bytes, ahora())).status, 200);
    // Eight less the one used. Neither the refused repeat nor the sign-in with a code from the app
    // takes another away.
    EXPECT_EQ(estado().at("respaldosQueQuedan"), 7);

    // Switching it off takes the password.
    const Recibida sinClave =
        enviar("POST", "/api/admin/auth/2fa/apagar", {{"password", "otra"}}, token);
    // A wrong password on switching off is a field error, 422, and not a 401: the session itself
    // is valid, and a 401 could be read as its end.
    EXPECT_EQ(sinClave.status, 422);
    EXPECT_TRUE(sinClave.cuerpo.at("errors").at("password").is_array());
    const Recibida apagado =
        enviar("POST", "/api/admin/auth/2fa/apagar", {{"password", "demo1234"}}, token);
    ASSERT_EQ(apagado.status, 200);
    // Switching off gives a new token too, as switching on did.
    token = tokenDe(apagado);
    EXPECT_EQ(estado(), Json::parse(R"({"activado":false,"respaldosQueQuedan":0})"));
    // The same credentials that were refused without a code are enough again.
    EXPECT_EQ(enviar("POST", "/api/admin/auth/login", credenciales).status, 200);
    EXPECT_EQ(enviar("GET", "/api/admin/auth/2fa").status, 401);
}

// This account signs in normally and gets a session, but the answer tells the client that the
// password must be changed before going on.
TEST_F(ServidorDemoTest, TheSecondSampleUserMustChangeTheTemporaryPasswordFirst) {
    const Json temporal = {{"email", "cambio@marvessa.ec"}, {"password", "temporal1"}};
    const Recibida sesion = enviar("POST", "/api/admin/auth/login", temporal);
    ASSERT_EQ(sesion.status, 200);
    EXPECT_EQ(sesion.cuerpo.at("mustChangePassword"), true);
    EXPECT_EQ(sesion.cuerpo.at("user").at("email"), "cambio@marvessa.ec");
    EXPECT_EQ(entrar().isEmpty(), false) << "the first sample user is still there";
    const QByteArray token = tokenDe(sesion);
    // The session belongs to the second account and not to the demo's first one, which signed in
    // on the line before.
    EXPECT_EQ(enviar("GET", "/api/admin/auth/me", nullptr, token).cuerpo.at("user").at("id"),
              "usr-demo-2");

    // Both rows are refused with the field at fault. In the second the current password is right,
    // so the new one is judged on its own length.
    const struct {
        const char* nombre;
        Json cuerpo;
        const char* campo;
    } rechazos[] = {
        {"wrong current password",
         {{"currentPassword", "otra"}, {"newPassword", "Nueva2025x"}},
         "currentPassword"},
        {"too short", {{"currentPassword", "temporal1"}, {"newPassword", "corta"}}, "newPassword"},
    };
    for (const auto& r : rechazos) {
        SCOPED_TRACE(r.nombre);
        const Recibida recibida =
            enviar("POST", "/api/admin/auth/change-password", r.cuerpo, token);
        EXPECT_EQ(recibida.status, 422);
        EXPECT_TRUE(recibida.cuerpo.at("errors").at(r.campo).is_array());
    }
    const Recibida cambio =
        enviar("POST", "/api/admin/auth/change-password",
               {{"currentPassword", "temporal1"}, {"newPassword", "Nueva2025x"}}, token);
    ASSERT_EQ(cambio.status, 200);
    // The change answers with a token, so the user can go on without signing in again.
    EXPECT_FALSE(tokenDe(cambio).isEmpty());

    // The temporary password stops working once it has been changed, and the sign-in with the new
    // one no longer asks for a change.
    EXPECT_EQ(enviar("POST", "/api/admin/auth/login", temporal).status, 401);
    const Recibida despues = enviar("POST", "/api/admin/auth/login",
                                    {{"email", "cambio@marvessa.ec"}, {"password", "Nueva2025x"}});
    ASSERT_EQ(despues.status, 200);
    EXPECT_EQ(despues.cuerpo.at("mustChangePassword"), false);
}

TEST_F(ServidorDemoTest, ARefusalClosesTheConnectionSoItsBodyIsNeverTakenForARequest) {
    const QByteArray token = entrar();
    // A body made of requests, longer than what a server reads ahead of the headers.
    const QByteArray dentro = QByteArray(
                                  "GET /api/admin/dashboard HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                  "Authorization: Bearer " +
                                  token + "\r\n\r\n")
                                  .repeated(64);
    // The declared length is the true length of the inner requests, so the request as a whole is
    // well formed and is refused for what each row names.
    const QByteArray largo = "Content-Length: " + QByteArray::number(dentro.size()) + "\r\n";
    // The third row has a valid session and an existing path, and is refused because a read takes
    // no body.
    const struct {
        const char* nombre;
        QByteArray peticion;
        const char* estado;
    } casos[] = {
        {"an unknown path",
         "POST /otra/cosa HTTP/1.1\r\nHost: 127.0.0.1\r\n" + largo + "\r\n" + dentro,
         "HTTP/1.1 404 "},
        {"no session",
         "POST /api/admin/notas HTTP/1.1\r\nHost: 127.0.0.1\r\n" + largo + "\r\n" + dentro,
         "HTTP/1.1 401 "},
        {"a body on a read",
         "GET /api/admin/dashboard HTTP/1.1\r\nHost: 127.0.0.1\r\n"
         "Authorization: Bearer " +
             token + "\r\n" + largo + "\r\n" + dentro,
         "HTTP/1.1 400 "},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        ConexionCruda conexion(puerto_);
        ASSERT_TRUE(conexion.conectada());
        ASSERT_TRUE(conexion.enviar(caso.peticion));
        // Reads until the server closes. cerrada() below is set by this call and means nothing
        // before it.
        const QByteArray llegado = conexion.leer();
        EXPECT_TRUE(llegado.startsWith(caso.estado)) << llegado.left(80).toStdString();
        // If the server had kept the connection and parsed the unread body as the next request,
        // each inner GET would have added a status line. A single one proves that none was
        // answered.
        EXPECT_EQ(llegado.count("HTTP/1.1 "), 1) << "only the refusal";
        EXPECT_TRUE(conexion.cerrada());
    }
}

// A request line or headers without end: the server stops reading them at its bound, where
// the library would buffer them whole.
TEST_F(ServidorDemoTest, RequestLinesAndHeadersAreBounded) {
    // `inicio` opens the request and `relleno` is sent over and over after it, without the blank
    // line that would end the headers. The fillers are 262,144 bytes, or 229,376 for the many
    // short headers (14 bytes each, 16,384 times), so a single one is already past the 64 KiB
    // allowed.
    const struct {
        const char* nombre;
        QByteArray inicio;
        QByteArray relleno;
    } casos[] = {
        {"a header line",
         "GET /api/admin/auth/me HTTP/1.1\r\nX-Relleno: ", QByteArray(1 << 18, 'a')},
        {"the request line", "GET /api/admin/", QByteArray(1 << 18, 'a')},
        {"many headers", "GET /api/admin/auth/me HTTP/1.1\r\n",
         QByteArray("X-Relleno: a\r\n").repeated(1 << 14)},
    };
    // Where the test gives up, 32 MiB: 128 fillers of 256 KiB. It is far above the bound and above
    // what socket buffers usually hold, so reaching it means that the server was really reading.
    constexpr qsizetype kHasta = 32 << 20;
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        ConexionCruda conexion(puerto_);
        ASSERT_TRUE(conexion.conectada());
        qsizetype enviados = 0;
        // Sends until the server takes no more or the limit is reached. The filler that fails is
        // counted as well, which does not matter here, since the count is compared with the limit
        // and not with the exact bound.
        for (bool sigue = conexion.enviar(caso.inicio); sigue && enviados < kHasta;
             enviados += caso.relleno.size()) {
            sigue = conexion.enviar(caso.relleno);
        }
        EXPECT_LT(enviados, kHasta) << "the server kept reading";
        const QByteArray llegado = conexion.leer();
        // 431 is the status for request headers that are too large. It is expected for an endless
        // request line as well, and it must still reach the client although the client was sending
        // when the server stopped.
        EXPECT_TRUE(llegado.startsWith("HTTP/1.1 431 ")) << llegado.left(80).toStdString();
        EXPECT_TRUE(conexion.cerrada());
    }
    // After three such connections, an ordinary sign-in and read still work.
    EXPECT_EQ(enviar("GET", "/api/admin/dashboard", nullptr, entrar()).status, 200);
}

// Files under "/archivos" are given to anyone who asks, with the type taken from the extension,
// unlike those under the API. The folder and its links must therefore be kept apart from the rest
// of the data.
TEST_F(ServidorDemoTest, ChatFilesGoToPlainRequestsByExtensionAndStayInsideTheirFolder) {
    const QString datos = raiz_.filePath(QStringLiteral("datos"));
    escribirArchivo(datos + "/archivos/c-1/receta.PDF", "%PDF-1.4 demo");
    escribirArchivo(datos + "/archivos/c-1/foto.jpg", "jpeg");
    escribirArchivo(datos + "/archivos/c-1/nota", "sin tipo");
    // The link stands inside the folder, but its target is above the data folder, so a check on
    // the path's text alone would let it through.
    ASSERT_TRUE(QFile::link(raiz_.filePath(QStringLiteral("secreto.json")),
                            datos + "/archivos/c-1/enlace.pdf"));
    const auto [estado, tipo, cuerpo] = pedir("GET", QStringLiteral("/archivos/c-1/receta.PDF"));
    EXPECT_EQ(estado, 200);
    // The file ends in ".PDF", so the extension is compared without regard to case.
    EXPECT_EQ(tipo, QStringLiteral("application/pdf"));
    EXPECT_EQ(cuerpo, QByteArray("%PDF-1.4 demo"));
    EXPECT_EQ(std::get<1>(pedir("GET", QStringLiteral("/archivos/c-1/foto.jpg"))),
              QStringLiteral("image/jpeg"));
    // A file without an extension is still served here, as plain bytes. Under the API the same
    // case is a 404.
    EXPECT_EQ(std::get<1>(pedir("GET", QStringLiteral("/archivos/c-1/nota"))),
              QStringLiteral("application/octet-stream"));
    // Only reads; nothing outside the files folder, through a link or a dot segment either.
    EXPECT_EQ(std::get<0>(pedir("POST", QStringLiteral("/archivos/c-1/foto.jpg"))), 404);
    EXPECT_EQ(std::get<0>(pedir("GET", QStringLiteral("/archivos/c-1/enlace.pdf"))), 404);
    // A folder is not a file: no listing of it is given.
    EXPECT_EQ(std::get<0>(pedir("GET", QStringLiteral("/archivos/c-1"))), 404);
    const QByteArray token = entrar();
    // secreto.json and dashboard.json both exist at the places these targets point to. The
    // requests carry a valid token, so the 404 cannot be put down to a missing session.
    for (const char* destino :
         {"/archivos/../secreto.json", "/archivos/%2e%2e/secreto.json",
          "/archivos/..%2Fsecreto.json", "/archivos/c-1/..%5C..%5Csecreto.json",
          "/archivos/../api/admin/dashboard.json"}) {
        SCOPED_TRACE(destino);
        EXPECT_EQ(estadoCrudo(destino, token), 404);
    }
    // The files need no session; the API still does.
    EXPECT_EQ(enviar("GET", "/api/admin/dashboard").status, 401);
}

// Under the API a path without extension may be answered by a file that has one. This test fixes
// which extensions count, which file wins when there are two, and that the session is still
// required.
TEST_F(ServidorDemoTest, OtherFilesUnderTheApiComeTypedByTheirExtensionInsideTheFolderOnly) {
    const QString datos = raiz_.filePath(QStringLiteral("datos"));
    const QString docs = datos + QStringLiteral("/api/admin/docs/");
    escribirArchivo(docs + "d-1/archivo.pdf", "%PDF-1.4 demo");
    escribirArchivo(docs + "d-2/archivo.webp", "RIFF webp");
    escribirArchivo(docs + "d-3/archivo.json", R"({"data":{"como":"json"}})");
    // Placed beside the JSON of the same name, to see that the JSON is the one given.
    escribirArchivo(docs + "d-3/archivo.pdf", "%PDF-1.4 tapado");
    escribirArchivo(docs + "d-4/archivo.exe", "MZ");
    escribirArchivo(docs + "d-5/archivo", "sin extensión");
    escribirArchivo(raiz_.filePath(QStringLiteral("fuera.pdf")), "%PDF-1.4 fuera");
    // The other folders are made by escribirArchivo(), but this one will hold just a link, and a
    // link cannot be made in a folder that does not exist.
    ASSERT_TRUE(QDir().mkpath(docs + "d-6"));
    ASSERT_TRUE(QFile::link(raiz_.filePath(QStringLiteral("fuera.pdf")), docs + "d-6/archivo.pdf"));
    const QByteArray token = entrar();
    // A null type marks the rows that expect 404, whose body is not checked. A path that names the
    // extension itself is refused too: "archivo" finds archivo.pdf, but "archivo.pdf" finds
    // nothing.
    const struct {
        const char* ruta;
        int status;
        const char* tipo;
        const char* cuerpo;
    } casos[] = {
        {"/api/admin/docs/d-1/archivo", 200, "application/pdf", "%PDF-1.4 demo"},
        {"/api/admin/docs/d-2/archivo", 200, "image/webp", "RIFF webp"},
        // The JSON of a path still comes first, and JSON reads stay as they were.
        {"/api/admin/docs/d-3/archivo", 200, "application/json", R"({"data":{"como":"json"}})"},
        {"/api/admin/dashboard", 200, "application/json", R"({"data":{"citasHoy":3}})"},
        {"/api/admin/docs/d-1/archivo.pdf", 404, nullptr, nullptr},
        {"/api/admin/docs/d-4/archivo", 404, nullptr, nullptr},
        {"/api/admin/docs/d-5/archivo", 404, nullptr, nullptr},
        {"/api/admin/docs/d-6/archivo", 404, nullptr, nullptr},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.ruta);
        // Read with pedir(), which keeps the bytes and the content type. enviar() would try to
        // parse a PDF as JSON.
        const auto [estado, tipo, cuerpo] = pedir("GET", QString::fromLatin1(caso.ruta), token);
        EXPECT_EQ(estado, caso.status);
        if (caso.tipo) {
            EXPECT_EQ(tipo, QString::fromLatin1(caso.tipo));
            EXPECT_EQ(cuerpo, QByteArray(caso.cuerpo));
        }
    }
    for (const char* destino : {"/api/admin/../../fuera", "/api/admin/%2e%2e/%2e%2e/fuera",
                                "/api/admin/docs/d-1/..%2F..%2F..%2F..%2Ffuera",
                                "/api/admin/docs/..%5C..%5C..%5Cfuera"}) {
        SCOPED_TRACE(destino);
        EXPECT_EQ(estadoCrudo(destino, token), 404);
    }
    // The same file that answered 200 with a session gives 401 without one.
    EXPECT_EQ(std::get<0>(pedir("GET", QStringLiteral("/api/admin/docs/d-1/archivo"))), 401);
    // Writes shadow the file as they shadow JSON: a delete hides it, a put answers as written.
    EXPECT_EQ(enviar("DELETE", "/api/admin/docs/d-1/archivo", nullptr, token).status, 200);
    // The file is still on disk; what hides it is the deletion kept in memory.
    EXPECT_EQ(std::get<0>(pedir("GET", QStringLiteral("/api/admin/docs/d-1/archivo"), token)), 404);
    EXPECT_EQ(enviar("PUT", "/api/admin/docs/d-2/archivo", {{"id", "d-2"}}, token).status, 200);
    EXPECT_EQ(std::get<1>(pedir("GET", QStringLiteral("/api/admin/docs/d-2/archivo"), token)),
              QStringLiteral("application/json"));
}

TEST_F(ServidorDemoTest, TheSampleDocumentsOfAPatientOpenAsWhatTheirRowsSay) {
    // SetUp() has already started the program on the test's folder. It must be stopped first,
    // because the same QProcess runs the second one, and started without "--datos" it serves the
    // seeded samples. A token from before the restart is not reused: each test signs in
    // afterwards.
    detener();
    iniciar({});
    const QByteArray token = entrar();
    const Recibida ficha = enviar("GET", "/api/admin/historia/pacientes/hc-1", nullptr, token);
    ASSERT_EQ(ficha.status, 200);
    const Json& data = ficha.cuerpo.at("data");
    // What the save dialog offers is the name's extension, so it must agree with the type.
    const std::map<std::string, std::pair<const char*, const char*>> porTipo = {
        {"application/pdf", {nullptr, ".pdf"}},
        {"image/jpeg", {"jpeg", ".jpg"}},
        {"image/webp", {"webp", ".webp"}},
    };
    // Collects the types met, to check at the end that the sample has at least one document of
    // each.
    std::set<std::string> tipos;
    std::set<std::string> ids;
    for (const Json& documento : data.at("documentos")) {
        const std::string id = documento.at("id");
        const std::string mime = documento.at("mime");
        SCOPED_TRACE(id);
        ids.insert(id);
        tipos.insert(mime);
        // Stops at an unknown type, since at() on the next line would throw for it.
        ASSERT_TRUE(porTipo.contains(mime)) << mime;
        // A null format stands for the PDF, which is opened with another class than the images.
        const auto [formato, extension] = porTipo.at(mime);
        EXPECT_TRUE(documento.at("nombre").get<std::string>().ends_with(extension));
        // The date was written as a mark in the file, so a valid date also shows that it was
        // filled in.
        EXPECT_TRUE(QDate::fromString(QString::fromStdString(documento.at("fecha")), Qt::ISODate)
                        .isValid());
        const auto [estado, tipo, bytes] =
            pedir("GET",
                  QStringLiteral("/api/admin/historia/documentos/%1/archivo")
                      .arg(QString::fromStdString(id)),
                  token);
        ASSERT_EQ(estado, 200);
        EXPECT_EQ(tipo, QString::fromStdString(mime));
        // Keeps each sample under 61,440 bytes.
        EXPECT_LT(bytes.size(), 60 * 1024);
        if (formato) {
            const QImage imagen = QImage::fromData(bytes, formato);
            EXPECT_FALSE(imagen.isNull());
            EXPECT_GT(imagen.width(), 300);
        } else {
            // The buffer is declared before the document and so is destroyed after it. The
            // document reads from the device it was given and must not outlive it.
            QBuffer buffer;
            buffer.setData(bytes);
            buffer.open(QIODevice::ReadOnly);
            QPdfDocument pdf;
            pdf.load(&buffer);
            EXPECT_EQ(pdf.status(), QPdfDocument::Status::Ready);
            EXPECT_EQ(pdf.pageCount(), 1);
        }
    }
    // Each type of the map was met, so none of the branches above went untried.
    EXPECT_EQ(tipos.size(), porTipo.size());
    // Each exam's linked document is one of the patient's.
    int enlazados = 0;
    for (const Json& examen : data.at("examenes")) {
        if (examen.contains("documentoId")) {
            EXPECT_TRUE(ids.contains(examen.at("documentoId").get<std::string>()));
            ++enlazados;
        }
    }
    // Without this the loop above would also pass on a file in which no exam had a link.
    EXPECT_GT(enlazados, 0);
    EXPECT_EQ(std::get<0>(pedir(
                  "GET", QStringLiteral("/api/admin/historia/documentos/doc-x/archivo"), token)),
              404);
}

// A tile is named by level, column and row. Level z has 2^z columns and as many rows, numbered
// from 0, so level 19 ends at 524287 and level 3 at 7.
TEST_F(ServidorDemoTest, MapTilesArePngsDrawnTheSameEveryTimeWithoutASession) {
    const auto [estado, tipo, png] = pedir("GET", QStringLiteral("/teselas/15/9241/16400.png"));
    EXPECT_EQ(estado, 200);
    EXPECT_EQ(tipo, QStringLiteral("image/png"));
    const QImage imagen = QImage::fromData(png, "PNG");
    EXPECT_EQ(imagen.size(), QSize(256, 256));
    // The bytes are equal and not just the picture, so the drawing depends on the tile's numbers
    // alone and on nothing like the time.
    EXPECT_EQ(std::get<2>(pedir("GET", QStringLiteral("/teselas/15/9241/16400.png"))), png);
    // The next column gives another picture, which shows that the numbers do enter the drawing.
    EXPECT_NE(std::get<2>(pedir("GET", QStringLiteral("/teselas/15/9242/16400.png"))), png);
    // The whole grid of each level from 0 to 19, and nothing else under the folder.
    EXPECT_EQ(std::get<0>(pedir("GET", QStringLiteral("/teselas/0/0/0.png"))), 200);
    EXPECT_EQ(std::get<0>(pedir("GET", QStringLiteral("/teselas/19/524287/524287.png"))), 200);
    // Each path breaks one rule: a column one past the end of levels 19 and 3, a level above 19,
    // another extension, a missing or an extra part, a letter among the digits, a negative level
    // and no tile at all.
    for (const char* ruta :
         {"/teselas/19/524288/0.png", "/teselas/20/0/0.png", "/teselas/3/8/0.png",
          "/teselas/15/9241/16400.jpg", "/teselas/15/9241.png", "/teselas/15/92a1/16400.png",
          "/teselas/-1/0/0.png", "/teselas/15/9241/16400/1.png", "/teselas/"}) {
        SCOPED_TRACE(ruta);
        EXPECT_EQ(std::get<0>(pedir("GET", QString::fromLatin1(ruta))), 404);
    }
    // Digits as sent, not once decoded (a URL class would decode these before sending).
    EXPECT_EQ(estadoDe("GET /teselas/1/%31/0.png HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                       "Connection: close\r\n\r\n"),
              404);
    // The same tile written plainly is served, so the 404 above is due to the encoded digit (%31
    // is "1") and not to the tile or to the way the request is sent.
    EXPECT_EQ(estadoDe("GET /teselas/1/1/0.png HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                       "Connection: close\r\n\r\n"),
              200);
    EXPECT_EQ(std::get<0>(pedir("POST", QStringLiteral("/teselas/15/9241/16400.png"))), 404);
}

TEST_F(ServidorDemoTest, ServesTheSeededDataByDefault) {
    detener();
    iniciar({});
    const Recibida panel = enviar("GET", "/api/admin/dashboard", nullptr, entrar());
    EXPECT_EQ(panel.status, 200);
    EXPECT_TRUE(panel.cuerpo.at("data").is_object());
}

// Gathers the picture addresses from the statuses and from the pending reminders and opens them as
// the panel would, as plain requests without a token.
TEST_F(ServidorDemoTest, TheSampleStatusesPicturesAreServedAsImagesWithoutASession) {
    detener();
    iniciar({});
    const Recibida tablero = enviar("GET", "/api/admin/status", nullptr, entrar());
    ASSERT_EQ(tablero.status, 200);
    // A set, because a status and a reminder may share a picture.
    std::set<std::string> fotos;
    for (const Json& estado : tablero.cuerpo.at("data")) {
        // Videos are left out, and a status without the field counts as a picture.
        if (!estado.value("isVideo", false)) {
            fotos.insert(estado.at("url").get<std::string>());
        }
    }
    for (const Json& recordatorio : tablero.cuerpo.at("meta").at("pending")) {
        fotos.insert(recordatorio.at("url").get<std::string>());
    }
    EXPECT_EQ(fotos.size(), 2u);
    for (const std::string& foto : fotos) {
        SCOPED_TRACE(foto);
        // The addresses in the data are relative to the server, so the base with the port of this
        // run goes in front.
        const std::unique_ptr<QNetworkReply> respuesta(
            nam_.get(QNetworkRequest(QUrl(base_ + QString::fromStdString(foto)))));
        QSignalSpy terminada(respuesta.get(), &QNetworkReply::finished);
        ASSERT_TRUE(terminada.wait(10000));
        EXPECT_EQ(respuesta->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        EXPECT_TRUE(respuesta->header(QNetworkRequest::ContentTypeHeader)
                        .toString()
                        .startsWith(QStringLiteral("image/")));
        EXPECT_FALSE(respuesta->readAll().isEmpty());
    }
}

// The counts in the list of areas are written in one sample file and the members in others, so
// nothing but this test keeps them in agreement.
TEST_F(ServidorDemoTest, TheSampleAreasAgreeWithTheirMembersAndTheEstimateIsWorkedOutOnly) {
    detener();
    iniciar({});
    const QByteArray token = entrar();
    const Recibida areas = enviar("GET", "/api/admin/listas", nullptr, token);
    ASSERT_EQ(areas.status, 200);
    ASSERT_EQ(areas.cuerpo.at("data").size(), 3u);
    for (const Json& area : areas.cuerpo.at("data")) {
        const std::string id = area.at("id");
        SCOPED_TRACE(id);
        const Recibida gente =
            enviar("GET", QString::fromStdString("/api/admin/listas/" + id + "/contactos"), nullptr,
                   token);
        ASSERT_EQ(gente.status, 200);
        const Json& miembros = gente.cuerpo.at("data");
        EXPECT_EQ(area.at("cuantos"), miembros.size());
        // Counts the members marked as reachable and compares them with the number the area
        // announces.
        EXPECT_EQ(area.at("alcanzables"),
                  std::count_if(miembros.begin(), miembros.end(),
                                [](const Json& m) { return m.at("alcanzable") == true; }));
    }
    const Recibida sugerencias = enviar("GET", "/api/admin/listas/sugerencias", nullptr, token);
    EXPECT_EQ(sugerencias.cuerpo.at("data").size(), 15u);

    const Json pedido = {{"listaIds", Json::array({"l-1"})}};
    // The estimate is asked for with a POST, because it needs a body, but it is not a write. An
    // ordinary POST would be kept in memory and change later answers.
    const Recibida calculo = enviar("POST", "/api/admin/campanas/calculo", pedido, token);
    ASSERT_EQ(calculo.status, 200);
    EXPECT_GT(calculo.cuerpo.at("data").at("alcanzables").get<int>(), 0);
    EXPECT_EQ(enviar("POST", "/api/admin/campanas/calculo", pedido, token).cuerpo, calculo.cuerpo);
    // Reading the path gives the same estimate after two POSTs, where a kept write would have
    // shown the list ids that were sent.
    EXPECT_EQ(enviar("GET", "/api/admin/campanas/calculo", nullptr, token).cuerpo, calculo.cuerpo)
        << "nothing was kept";
}

// An upload carries the file as the body, so title, targets and schedule travel in the query. The
// test checks how that text becomes typed fields.
TEST_F(ServidorDemoTest, AStatusUploadJoinsTheBoardWithItsSettingsFromTheQuery) {
    detener();
    iniciar({});
    const QByteArray token = entrar();
    // Builds the request by hand, since the query has to go out exactly as encoded here and the
    // body is raw bytes under the given type.
    const auto subir = [&](const QString& consulta, const QByteArray& tipo) {
        QNetworkRequest peticion(QUrl(base_ + QStringLiteral("/api/admin/status?") + consulta));
        peticion.setRawHeader("Authorization", "Bearer " + token);
        peticion.setHeader(QNetworkRequest::ContentTypeHeader, tipo);
        const std::unique_ptr<QNetworkReply> respuesta(
            nam_.post(peticion, QByteArray("bytes de la foto")));
        QSignalSpy terminada(respuesta.get(), &QNetworkReply::finished);
        EXPECT_TRUE(terminada.wait(10000));
        return Recibida{respuesta->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                        Json::parse(respuesta->readAll().toStdString(), nullptr, false)};
    };
    // Form encoding: "+" is a space, %2C a comma and %C3%B1 the two UTF-8 bytes of "ñ". The commas
    // separate the values of targets and weekdays.
    const QString semanal = QStringLiteral(
        "title=Promo+de+los+lunes&targets=whatsapp%2Cinstagram&frequency=weekly&hour=9&minute=5"
        "&caption=Hola+%C3%B1&weekday=1&weekdays=1%2C5");
    // The first row has a complete query and the wrong type; the other rows have a valid type and
    // one setting missing or unreadable. Each refusal thus has a single cause.
    const struct {
        const char* nombre;
        QString consulta;
        QByteArray tipo;
    } rechazos[] = {
        {"not a photo or video", semanal, "application/json"},
        {"no title", QStringLiteral("targets=whatsapp&frequency=once&hour=9&minute=0"),
         "image/png"},
        {"no target", QStringLiteral("title=A&frequency=once&hour=9&minute=0"), "image/png"},
        {"hour not a number",
         QStringLiteral("title=A&targets=whatsapp&frequency=once&hour=x&minute=0"), "image/png"},
    };
    for (const auto& caso : rechazos) {
        EXPECT_EQ(subir(caso.consulta, caso.tipo).status, 400) << caso.nombre;
    }

    // The refused uploads come first, and the count of five further down shows that none of them
    // reached the board.
    const Recibida creado = subir(semanal, "image/jpeg");
    ASSERT_EQ(creado.status, 200);
    const Json& estado = creado.cuerpo.at("data");
    EXPECT_FALSE(estado.at("id").get<std::string>().empty());
    EXPECT_EQ(estado.at("title"), "Promo de los lunes");
    EXPECT_EQ(estado.at("caption"), "Hola ñ");
    EXPECT_EQ(estado.at("targets"), Json::array({"whatsapp", "instagram"}));
    EXPECT_EQ(estado.at("weekday"), 1);
    // Numbers and not texts: the query's "1,5" has been split and converted.
    EXPECT_EQ(estado.at("weekdays"), Json::array({1, 5}));
    EXPECT_EQ(estado.at("isVideo"), false);
    EXPECT_EQ(estado.at("isActive"), true);
    // The sentence is put together by the server from the settings: days 1 and 5 are Monday and
    // Friday, and hour 9 with minute 5 is padded to 09:05.
    EXPECT_EQ(estado.at("schedule"), "Cada lunes y viernes a las 09:05");
    const Recibida diario = subir(
        QStringLiteral("title=Video&targets=tiktok&frequency=daily&hour=7&minute=30"), "video/mp4");
    EXPECT_EQ(diario.cuerpo.at("data").at("schedule"), "Todos los días a las 07:30");
    // Whether it is a video follows from the content type, as the query does not say.
    EXPECT_EQ(diario.cuerpo.at("data").at("isVideo"), true);
    // A caption that was not sent is null, not an empty text.
    EXPECT_TRUE(diario.cuerpo.at("data").at("caption").is_null());

    const Recibida tablero = enviar("GET", "/api/admin/status", nullptr, token);
    const Json& estados = tablero.cuerpo.at("data");
    ASSERT_EQ(estados.size(), 5u) << "the three seeded ones, then the two uploaded";
    // Uploads are added at the end, so the first one comes right after the three of the sample.
    EXPECT_EQ(estados.at(3), estado);
    EXPECT_EQ(estados.at(0).at("id"), "st-1");
    EXPECT_EQ(tablero.cuerpo.at("meta").at("pending").size(), 2u);
}

// The venues are edited in one place and shown in another as well, the agenda, so each change must
// be visible in both.
TEST_F(ServidorDemoTest, VenuesAreACollectionThatTheAgendaFollowsAndLinksGiveTheirPoint) {
    detener();
    iniciar({});
    const QByteArray token = entrar();
    const Recibida creada = enviar("POST", "/api/admin/sedes",
                                   {{"_id", "sede-nueva"}, {"nombre", "Consultorio Sur"}}, token);
    ASSERT_EQ(creada.status, 200);
    // The client sends its own id as "_id" and the server stores it as "id".
    EXPECT_EQ(creada.cuerpo.at("data").at("id"), "sede-nueva");
    // What the request left out is filled in: a new venue is not the main one and takes the
    // Ecuador time zone.
    EXPECT_EQ(creada.cuerpo.at("data").at("principal"), false);
    EXPECT_EQ(creada.cuerpo.at("data").at("zonaHoraria"), "America/Guayaquil");
    EXPECT_EQ(enviar("PUT", "/api/admin/sedes/sede-nueva", {{"direccion", "Av. Maldonado"}}, token)
                  .cuerpo.at("data")
                  .at("direccion"),
              "Av. Maldonado");
    EXPECT_EQ(enviar("DELETE", "/api/admin/sedes/sede-2", nullptr, token).status, 200);
    EXPECT_EQ(enviar("DELETE", "/api/admin/sedes/sede-2", nullptr, token).status, 404);

    const Json sedes = enviar("GET", "/api/admin/sedes", nullptr, token).cuerpo.at("data");
    // The sample's two, plus the new one, less the deleted sede-2.
    ASSERT_EQ(sedes.size(), 2u);
    EXPECT_EQ(sedes.at(1).at("direccion"), "Av. Maldonado");
    // Read after the creation, the change and the removal, so this list has to reflect the three
    // of them. A copy fixed in the agenda's file would still show sede-2.
    const Json enLaAgenda =
        enviar("GET", "/api/admin/agenda", nullptr, token).cuerpo.at("data").at("sedes");
    ASSERT_EQ(enLaAgenda.size(), 2u);
    EXPECT_EQ(enLaAgenda.at(0).at("id"), "sede-1");
    EXPECT_EQ(enLaAgenda.at(1).at("nombre"), "Consultorio Sur");

    // Sends a map link and gives back the point found in it, or an empty object when there is
    // none.
    const auto punto = [&](const char* enlace) {
        return enviar("POST", "/api/admin/agenda/sede/desde-enlace", {{"enlace", enlace}}, token)
            .cuerpo.at("data");
    };
    // Two forms of link are understood: the point after "@", where the third number is the zoom
    // and is dropped, and the point in a query parameter.
    EXPECT_EQ(punto("https://mapas.example/lugar/@-0.1807,-78.4678,17z"),
              (Json{{"latitud", -0.1807}, {"longitud", -78.4678}}));
    EXPECT_EQ(punto("https://mapas.example/?q=-0.25,-78.5"),
              (Json{{"latitud", -0.25}, {"longitud", -78.5}}));
    EXPECT_EQ(punto("https://mapas.example/sin/punto"), Json::object());
    // A point off the globe is no point.
    for (const char* fuera :
         {"https://mapas.example/lugar/@-95.5,200.1,17z", "https://mapas.example/?q=90.5,0",
          "https://mapas.example/?ll=0,-180.5"}) {
        // The first link is off in both values, the second in latitude alone (90.5) and the third
        // in longitude alone (-180.5), so each limit is tested by itself.
        EXPECT_EQ(punto(fuera), Json::object()) << fuera;
    }
    // The limits themselves belong to the globe, so -90 and 180 are accepted.
    EXPECT_EQ(punto("https://mapas.example/?q=-90,180"),
              (Json{{"latitud", -90}, {"longitud", 180}}));
}

// The ids of a patient's consultations in the file's order.
std::vector<std::string> idsDeConsultas(const Json& ficha) {
    std::vector<std::string> ids;
    for (const Json& consulta : ficha.at("data").at("consultas")) {
        ids.push_back(consulta.at("id"));
    }
    return ids;
}

// Creating a consultation changes the patient's file, where the panel reads it, so the file is
// read before and after and compared.
TEST_F(ServidorDemoTest, ACreatedConsultationIsTheUsersDraftFirstInItsPatientsFile) {
    detener();
    iniciar({});
    const QByteArray token = entrar();
    const QString ficha = QStringLiteral("/api/admin/historia/pacientes/hc-1");
    const Json antes = enviar("GET", ficha, nullptr, token).cuerpo;
    // The sample file has one consultation of each kind the editor opens.
    const auto hay = [&](auto&& cumple) {
        const Json& consultas = antes.at("data").at("consultas");
        return std::any_of(consultas.begin(), consultas.end(), cumple);
    };
    EXPECT_TRUE(hay([](const Json& c) {
        return c.value("autorId", "") == "usr-demo-1" && c.value("estado", "") == "borrador" &&
               c.at("signos").contains("peso") && !c.at("diagnosticosCie").empty();
    })) << "an own draft";
    // Looks for a finalised consultation that has at least one addendum; a missing "adendas"
    // counts as an empty list.
    EXPECT_TRUE(hay([](const Json& c) {
        return c.value("estado", "") == "finalizada" && !c.value("adendas", Json::array()).empty();
    })) << "a finalised one with an addendum";
    EXPECT_TRUE(hay([](const Json& c) {
        return c.value("autorId", "") != "usr-demo-1" && c.value("estado", "") == "borrador";
    })) << "another doctor's draft";

    const QString crear = ficha + QStringLiteral("/consultas");
    // The client chooses the id, which lets it repeat the request without making a second
    // consultation.
    const Recibida creada = enviar("POST", crear, {{"id", "cons-nueva"}}, token);
    ASSERT_EQ(creada.status, 200);
    EXPECT_EQ(creada.cuerpo, (Json{{"data", {{"id", "cons-nueva"}}}}));

    const Json despues = enviar("GET", ficha, nullptr, token).cuerpo;
    // The expected order is the old one with the new id in front, which also shows that no other
    // row was moved or lost.
    std::vector<std::string> esperados = idsDeConsultas(antes);
    esperados.insert(esperados.begin(), "cons-nueva");
    ASSERT_EQ(idsDeConsultas(despues), esperados);
    const Json& nueva = despues.at("data").at("consultas").at(0);
    // The author is named as on the prescriptions, so the expected name is read from the
    // prescriber's data and not from the account.
    const std::string medico =
        enviar("GET", "/api/admin/historia/mis-datos-de-receta", nullptr, token)
            .cuerpo.at("data")
            .at("nombre");
    EXPECT_EQ(nueva.at("estado"), "borrador");
    EXPECT_EQ(nueva.at("revision"), 1);
    EXPECT_EQ(nueva.at("autorId"), "usr-demo-1");
    EXPECT_EQ(nueva.at("autor"), medico);
    EXPECT_EQ(nueva.at("profesional"), medico);
    const QDateTime creadaAt =
        QDateTime::fromString(QString::fromStdString(nueva.at("creadaAt")), Qt::ISODate);
    ASSERT_TRUE(creadaAt.isValid());
    // Compared with a margin of a minute, since some time passes between the server's clock
    // reading and this one. secsTo() works on instants, so the offset written in the text does not
    // matter.
    EXPECT_LE(std::abs(creadaAt.secsTo(QDateTime::currentDateTime())), 60);

    // The same id again, as a repeated upload sends it, opens no second consultation.
    EXPECT_EQ(enviar("POST", crear, {{"id", "cons-nueva"}}, token).cuerpo, creada.cuerpo);
    EXPECT_EQ(idsDeConsultas(enviar("GET", ficha, nullptr, token).cuerpo), esperados);

    // A patient that does not exist is 404, while a body that is not an object, below, is 400.
    EXPECT_EQ(enviar("POST", "/api/admin/historia/pacientes/hc-99/consultas", {{"id", "x"}}, token)
                  .status,
              404);
    EXPECT_EQ(enviar("POST", crear, Json::array({1}), token).status, 400);
}

// Saves are guarded by a revision: the client sends the one it read, and the save is accepted if
// it is still the current one. Each accepted save adds 1, so the test follows it through 1, 2 and
// 3.
TEST_F(ServidorDemoTest, ASaveWithTheRevisionReadAnswersTheNextOneAndAStaleOneIsRefused) {
    detener();
    iniciar({});
    const QByteArray token = entrar();
    const QString ficha = QStringLiteral("/api/admin/historia/pacientes/hc-2");
    ASSERT_EQ(
        enviar("POST", ficha + QStringLiteral("/consultas"), {{"id", "cons-nueva"}}, token).status,
        200);
    const QString ruta = QStringLiteral("/api/admin/historia/consultas/cons-nueva");
    // Reads the consultation again from the patient's file. It is the newest, and new ones go in
    // front, so it is at position 0.
    const auto guardada = [&] {
        return enviar("GET", ficha, nullptr, token).cuerpo.at("data").at("consultas").at(0);
    };

    const Json diagnosticos =
        Json::array({{{"codigo", "J03.9"}, {"descripcion", "Amigdalitis aguda"}, {"tipo", "PRE"}}});
    // Besides ordinary fields the body carries "estado" and "autorId", which a save must not be
    // able to change. They are checked below.
    const Recibida primera = enviar("PUT", ruta,
                                    {{"revision", 1},
                                     {"motivo", "Tos seca"},
                                     {"plan", ""},
                                     {"signos", {{"peso", "70"}, {"talla", "170"}}},
                                     {"diagnosticosCie", diagnosticos},
                                     {"estado", "finalizada"},
                                     {"autorId", "otro"}},
                                    token);
    ASSERT_EQ(primera.status, 200);
    EXPECT_EQ(primera.cuerpo, (Json{{"data", {{"revision", 2}}}}));
    Json consulta = guardada();
    EXPECT_EQ(consulta.at("id"), "cons-nueva");
    EXPECT_EQ(consulta.at("revision"), 2);
    EXPECT_EQ(consulta.at("motivo"), "Tos seca");
    // An empty text is kept as such: clearing a field is a change like any other.
    EXPECT_EQ(consulta.at("plan"), "");
    EXPECT_EQ(consulta.at("signos"), (Json{{"peso", "70"}, {"talla", "170"}}));
    EXPECT_EQ(consulta.at("diagnosticosCie"), diagnosticos);
    EXPECT_EQ(consulta.at("estado"), "borrador") << "a save does not finalise";
    EXPECT_EQ(consulta.at("autorId"), "usr-demo-1");

    // The consultation is at revision 2 by now, so a save based on 1 would overwrite changes its
    // sender has not seen. It is refused, and the text stays.
    const Recibida vieja = enviar("PUT", ruta, {{"revision", 1}, {"motivo", "Otra cosa"}}, token);
    EXPECT_EQ(vieja.status, 409);
    EXPECT_FALSE(vieja.cuerpo.value("message", "").empty());
    EXPECT_EQ(guardada().at("motivo"), "Tos seca");

    // A save sent again with its key, its answer lost on the way, gets that answer again.
    const Json cuerpo = {{"revision", 2}, {"motivo", "Tos"}, {"signosIncompletos", nullptr}};
    const QList<std::pair<QByteArray, QByteArray>> clave = {{"Idempotency-Key", "guardado-2"}};
    const Recibida segunda = enviar("PUT", ruta, cuerpo, token, clave);
    EXPECT_EQ(segunda.cuerpo, (Json{{"data", {{"revision", 3}}}}));
    // Without the key this second send would be stale, because the revision is 3 after the first
    // and the body still says 2. The key is looked up before that, so the client gets its success
    // and not a conflict.
    EXPECT_EQ(enviar("PUT", ruta, cuerpo, token, clave).cuerpo, segunda.cuerpo);
    EXPECT_EQ(guardada().at("revision"), 3);
    consulta = guardada();
    EXPECT_EQ(consulta.at("motivo"), "Tos");
    EXPECT_EQ(consulta.at("signos").at("peso"), "70") << "what is not sent stays";
    // The field was sent as null and had no value before, and it does not appear in the stored
    // consultation.
    EXPECT_FALSE(consulta.contains("signosIncompletos"));

    // The sample consultations are saved in their own files, under the same rules.
    const struct {
        // The rows run in order and the first one matters to the rest: it takes cons-3 from
        // revision 2 to 3. The last row then sends the right revision but as a text, and is
        // refused for its type, 400, instead of being converted.
        const char* id;
        Json cuerpo;
        int status;
    } casos[] = {
        {"cons-3", {{"revision", 2}, {"motivo", "Dolor de garganta"}}, 200},
        {"cons-22", {{"revision", 2}}, 409},
        {"cons-2", {{"revision", 1}}, 403},
        {"cons-1", {{"revision", 3}}, 409},
        {"cons-x", {{"revision", 1}}, 404},
        {"cons-3", {{"motivo", "Sin revisión"}}, 400},
        {"cons-3", {{"revision", "3"}}, 400},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.id + c.cuerpo.dump());
        const Recibida recibida = enviar(
            "PUT", QStringLiteral("/api/admin/historia/consultas/") + QString::fromLatin1(c.id),
            c.cuerpo, token);
        EXPECT_EQ(recibida.status, c.status);
        if (c.status != 200) {
            EXPECT_FALSE(recibida.cuerpo.value("message", "").empty());
        }
    }
    const Json hc1 = enviar("GET", "/api/admin/historia/pacientes/hc-1", nullptr, token).cuerpo;
    const Json& muestras = hc1.at("data").at("consultas");
    const auto cons3 = std::find_if(muestras.begin(), muestras.end(),
                                    [](const Json& c) { return c.at("id") == "cons-3"; });
    ASSERT_NE(cons3, muestras.end());
    // One accepted save and two refused ones leave the revision at 3, so a refusal does not count.
    EXPECT_EQ(cons3->at("revision"), 3);
    EXPECT_EQ(cons3->at("motivo"), "Dolor de garganta");
}

// Checks two things the consultation editor needs: the data of the signed-in prescriber and the
// search in the diagnosis catalogue.
TEST_F(ServidorDemoTest, TheSampleDoctorPrescribesAndTheIcd10CatalogueIsSearchedByCodeOrWords) {
    detener();
    iniciar({});
    const QByteArray token = entrar();
    const Json medico =
        enviar("GET", "/api/admin/historia/mis-datos-de-receta", nullptr, token).cuerpo.at("data");
    EXPECT_EQ(medico.at("especialidades"), Json::array({"Medicina general"}));
    EXPECT_EQ(medico.at("puedeRecetar"), true);
    for (const char* clave : {"nombre", "profesion", "registroAcess", "contactoReceta"}) {
        EXPECT_FALSE(medico.at(clave).get<std::string>().empty()) << clave;
    }
    // Saving the prescriber fields keeps the rest, which the editor's sections follow.
    ASSERT_EQ(
        enviar("PUT", "/api/admin/historia/mis-datos-de-receta",
               {{"profesion", "medico"}, {"registroAcess", "9999"}, {"contactoReceta", nullptr}},
               token)
            .status,
        200);
    // The expected data is what was read at first with the two changed fields. The profession was
    // sent with the value it already had, and the specialties were not sent at all, so both must
    // come out as before.
    Json cambiado = medico;
    cambiado["registroAcess"] = "9999";
    cambiado["contactoReceta"] = nullptr;
    EXPECT_EQ(
        enviar("GET", "/api/admin/historia/mis-datos-de-receta", nullptr, token).cuerpo.at("data"),
        cambiado);

    // Searches the catalogue and gives the codes found, in the order of the answer. The text is
    // percent-encoded because some searches have spaces or accents.
    const auto codigos = [&](const char* buscar) {
        const Recibida recibida =
            enviar("GET",
                   QStringLiteral("/api/admin/historia/cie10?buscar=") +
                       QString::fromLatin1(QUrl::toPercentEncoding(QString::fromUtf8(buscar))),
                   nullptr, token);
        EXPECT_EQ(recibida.status, 200);
        std::vector<std::string> hallados;
        for (const Json& entrada : recibida.cuerpo.at("data")) {
            hallados.push_back(entrada.at("codigo"));
        }
        return hallados;
    };
    const std::vector<std::string> todos = codigos("");
    // An empty search lists the catalogue, or at least the dozen entries expected here.
    EXPECT_GE(todos.size(), 12u);
    for (const char* frecuente : {"J00", "J03.9", "J06.9", "A09", "E11.9", "I10", "N39.0", "R51"}) {
        EXPECT_NE(std::find(todos.begin(), todos.end(), frecuente), todos.end()) << frecuente;
    }
    using V = std::vector<std::string>;
    // A search may be the beginning of a code, with case, spaces and the dot ignored, so " j 039 "
    // finds J03.9. It may also be words, which must each be found, without regard to case or
    // accents. A single letter gives nothing, as does a text that matches no entry.
    const std::pair<const char*, V> busquedas[] = {
        {"j03", V{"J03.9"}},
        {"J03.9", V{"J03.9"}},
        {" j 039 ", V{"J03.9"}},
        {"j0", V{"J00", "J02.9", "J03.9", "J06.9"}},
        {"a09", V{"A09"}},
        {"dolor garganta", V{"J02.9", "J03.9"}},
        {"PRESION", V{"I10"}},
        {"hipertensión", V{"I10"}},
        {"diabetes tipo", V{"E11.9"}},
        {"j", V{}},
        {"zzz", V{}},
    };
    for (const auto& [buscar, esperados] : busquedas) {
        EXPECT_EQ(codigos(buscar), esperados) << buscar;
    }
}

// The ids of a patient's prescription rows in the file's order.
// The ids of a file's rows `lista` ("recetas", "certificados"), in its order.
std::vector<std::string> idsDeLaLista(const Json& ficha, const char* lista) {
    std::vector<std::string> ids;
    for (const Json& fila : ficha.at("data").at(lista)) {
        ids.push_back(fila.at("id"));
    }
    return ids;
}

std::vector<std::string> idsDeRecetas(const Json& ficha) {
    return idsDeLaLista(ficha, "recetas");
}

// The keys of an object in the order they were written, which ordered_json keeps. Comparing the
// result with a list therefore checks the order of the fields too, for instance that of the
// missing ones shown to the user.
std::vector<std::string> clavesDe(const Json& objeto) {
    std::vector<std::string> claves;
    for (const auto& [clave, valor] : objeto.items()) {
        claves.push_back(clave);
    }
    return claves;
}

// Reads an ISO date and time with its offset. Comparing the results compares instants, so two
// texts with different offsets are still ordered correctly.
QDateTime instanteDe(const Json& valor) {
    return QDateTime::fromString(QString::fromStdString(valor.get<std::string>()), Qt::ISODate);
}

// Each sample prescription is stored twice, as a row in the patient's file and as a document of
// its own. The panel shows both, so the fields they share must agree.
TEST_F(ServidorDemoTest, TheSamplePrescriptionsReadAsTheirRowsInThePatientsFileSay) {
    detener();
    iniciar({});
    const QByteArray token = entrar();
    const Json ficha =
        enviar("GET", "/api/admin/historia/pacientes/hc-1", nullptr, token).cuerpo.at("data");
    std::set<std::string> consultas;
    // Collects the patient's consultation ids, to check that each prescription hangs from one of
    // them.
    for (const Json& consulta : ficha.at("consultas")) {
        consultas.insert(consulta.at("id"));
    }
    const QDateTime ahora = QDateTime::currentDateTime();
    std::map<std::string, Json> porId;
    for (const Json& fila : ficha.at("recetas")) {
        const std::string id = fila.at("id");
        SCOPED_TRACE(id);
        const Recibida leida = enviar(
            "GET", QStringLiteral("/api/admin/historia/recetas/") + QString::fromStdString(id),
            nullptr, token);
        ASSERT_EQ(leida.status, 200);
        const Json& receta = leida.cuerpo.at("data");
        EXPECT_EQ(receta.at("id"), id);
        EXPECT_EQ(receta.at("pacienteId"), "hc-1");
        EXPECT_TRUE(consultas.contains(receta.at("consultaId").get<std::string>()));
        EXPECT_EQ(receta.at("esMia"), true);
        for (const char* clave : {"estado", "numero", "emitidaAt", "creadaAt"}) {
            EXPECT_EQ(receta.at(clave), fila.at(clave)) << clave;
        }
        // The row lists the names alone, so the names are taken out of the full medicines, in
        // order, to compare.
        Json nombres = Json::array();
        for (const Json& medicamento : receta.at("medicamentos")) {
            nombres.push_back(medicamento.at("dci"));
        }
        EXPECT_EQ(nombres, fila.at("medicamentos"));
        // An unsigned prescription has a null signature and its row a null mode; a signed one has
        // the mode in both places.
        EXPECT_EQ(receta.at("firma").is_null() ? Json(nullptr) : receta.at("firma").at("modo"),
                  fila.at("firmaModo"));
        EXPECT_LT(instanteDe(receta.at("creadaAt")), ahora);
        EXPECT_EQ(receta.at("paciente").at("documento"), ficha.at("paciente").at("cedula"));
        // A mark with a mistake in it is left as it was instead of failing, so any that survive
        // are looked for in the text of the whole answer.
        EXPECT_EQ(receta.dump().find("{{"), std::string::npos) << "a date mark left";
        porId[id] = receta;
    }
    // `ficha` is already the inner data, and idsDeRecetas() expects a whole answer, so it is
    // wrapped again.
    ASSERT_EQ(idsDeRecetas(Json{{"data", ficha}}),
              (std::vector<std::string>{"rec-1", "rec-2", "rec-3"}));

    const Json& borrador = porId.at("rec-1");
    EXPECT_EQ(borrador.at("estado"), "borrador");
    EXPECT_EQ(borrador.at("revision"), 3);
    EXPECT_EQ(borrador.at("medicamentos").at(0).at("antimicrobiano"), true);
    EXPECT_EQ(borrador.at("alergias"), (Json{{"lista", Json::array()}, {"estado", nullptr}}));
    // The sample draft is incomplete on purpose of these two fields, and later tests start from
    // that.
    EXPECT_EQ(clavesDe(borrador.at("falta")),
              (std::vector<std::string>{"paciente.alergias", "signosAlarma"}));
    EXPECT_TRUE(borrador.at("signosAlarma").is_null());

    for (const char* id : {"rec-2", "rec-3"}) {
        SCOPED_TRACE(id);
        const Json& cerrada = porId.at(id);
        // A prescription that was issued lacks nothing, annulled or not.
        EXPECT_EQ(cerrada.at("falta"), Json::object());
        EXPECT_FALSE(cerrada.at("signosAlarma").get<std::string>().empty());
        EXPECT_EQ(cerrada.at("firma"), (Json{{"modo", "manuscrita"}, {"mime", "application/pdf"}}));
        EXPECT_LT(instanteDe(cerrada.at("emitidaAt")), ahora);
        const QDate validaHasta = QDate::fromString(
            QString::fromStdString(cerrada.at("validaHasta").get<std::string>()), Qt::ISODate);
        // The dates are marks relative to today, so the samples do not expire as time passes.
        EXPECT_GT(validaHasta, ahora.date());
        for (const Json& medicamento : cerrada.at("medicamentos")) {
            for (const char* clave : {"dci", "concentracion", "forma", "via", "unidad", "dosis",
                                      "frecuencia", "duracion"}) {
                EXPECT_FALSE(medicamento.at(clave).get<std::string>().empty()) << clave;
            }
            EXPECT_GT(medicamento.at("cantidad").get<int>(), 0);
        }
    }
    EXPECT_EQ(porId.at("rec-2").at("estado"), "emitida");
    EXPECT_EQ(porId.at("rec-2").at("medicamentos").size(), 2u);
    EXPECT_TRUE(porId.at("rec-2").at("anulada").is_null());
    const Json& anulada = porId.at("rec-3");
    EXPECT_EQ(anulada.at("estado"), "anulada");
    EXPECT_EQ(anulada.at("anulada").at("motivo"), "Dosis equivocada");
    EXPECT_EQ(anulada.at("anulada").at("motivo"), ficha.at("recetas").at(2).at("motivoAnulacion"));
    const QDateTime anuladaAt = instanteDe(anulada.at("anulada").at("at"));
    // Annulling can only come after issuing, and both lie in the past.
    EXPECT_GT(anuladaAt, instanteDe(anulada.at("emitidaAt")));
    EXPECT_LT(anuladaAt, ahora);
}

// A new prescription is filled by the server from what it knows: the consultation gives diagnoses
// and weight, the patient's file identity and allergies, and the account the prescriber. The test
// compares each part with its source.
TEST_F(ServidorDemoTest, ANewPrescriptionIsADraftOfThePatientsFileListedFirstInIt) {
    detener();
    iniciar({});
    const QByteArray token = entrar();
    const QString ficha = QStringLiteral("/api/admin/historia/pacientes/hc-1");
    const Json antes = enviar("GET", ficha, nullptr, token).cuerpo;
    const QString crear = ficha + QStringLiteral("/recetas");
    const Recibida creada =
        enviar("POST", crear, {{"consultaId", "cons-3"}, {"id", "rec-nueva"}}, token);
    ASSERT_EQ(creada.status, 200);
    EXPECT_EQ(creada.cuerpo, (Json{{"data", {{"id", "rec-nueva"}}}}));

    const Recibida leida =
        enviar("GET", QStringLiteral("/api/admin/historia/recetas/rec-nueva"), nullptr, token);
    ASSERT_EQ(leida.status, 200);
    const Json& receta = leida.cuerpo.at("data");
    const Json medico =
        enviar("GET", "/api/admin/historia/mis-datos-de-receta", nullptr, token).cuerpo.at("data");
    // A reference into `antes`, which is not changed afterwards and lives to the end of the test.
    const Json& cons3 = *std::find_if(antes.at("data").at("consultas").begin(),
                                      antes.at("data").at("consultas").end(),
                                      [](const Json& c) { return c.at("id") == "cons-3"; });
    EXPECT_EQ(receta.at("estado"), "borrador");
    EXPECT_EQ(receta.at("revision"), 1);
    EXPECT_EQ(receta.at("esMia"), true);
    EXPECT_EQ(receta.at("pacienteId"), "hc-1");
    EXPECT_EQ(receta.at("consultaId"), "cons-3");
    EXPECT_EQ(receta.at("diagnosticos"), cons3.at("diagnosticosCie"));
    // The consultation keeps the weight as the doctor typed it, with a decimal comma, and the
    // prescription holds it as a number.
    EXPECT_EQ(receta.at("pesoKg"), 67.5) << "the consultation's \"67,5\"";
    EXPECT_EQ(receta.at("medicamentos"), Json::array());
    EXPECT_EQ(receta.at("paciente"), (Json{{"nombre", "GUAMÁN QUISHPE MARÍA FERNANDA"},
                                           {"tipoDocumento", "cedula"},
                                           {"documento", "1712345675"},
                                           {"edad", "42 años"},
                                           {"sexo", nullptr}}));
    // The one switched off is left out, the severe one first.
    EXPECT_EQ(receta.at("alergias"),
              (Json{{"lista", {"Penicilina (grave)", "Mariscos"}}, {"estado", "registradas"}}));
    EXPECT_EQ(receta.at("prescriptor").at("nombre"), medico.at("nombre"));
    EXPECT_EQ(receta.at("prescriptor").at("registro"), medico.at("registroAcess"));
    // The profession printed is the prescriber's specialty and not the value stored under
    // "profesion".
    EXPECT_EQ(receta.at("prescriptor").at("profesion"), "Medicina general");
    // What a new draft lacks, in a fixed order. Allergies and diagnoses are absent from the list,
    // as the file and the consultation supplied them.
    EXPECT_EQ(clavesDe(receta.at("falta")),
              (std::vector<std::string>{"ciudad", "medicamentos", "vigenciaDias", "signosAlarma"}));
    for (const auto& [clave, mensaje] : receta.at("falta").items()) {
        EXPECT_FALSE(mensaje.get<std::string>().empty()) << clave;
    }

    std::vector<std::string> esperados = idsDeRecetas(antes);
    esperados.insert(esperados.begin(), "rec-nueva");
    const Json despues = enviar("GET", ficha, nullptr, token).cuerpo;
    ASSERT_EQ(idsDeRecetas(despues), esperados);
    const Json& fila = despues.at("data").at("recetas").at(0);
    EXPECT_EQ(fila.at("estado"), "borrador");
    EXPECT_EQ(fila.at("profesional"), medico.at("nombre"));
    EXPECT_EQ(fila.at("creadaAt"), receta.at("creadaAt"));
    EXPECT_LE(std::abs(instanteDe(fila.at("creadaAt")).secsTo(QDateTime::currentDateTime())), 60);
    // Writing a prescription into the file leaves its consultations as they were.
    EXPECT_EQ(despues.at("data").at("consultas"), antes.at("data").at("consultas"));

    // The same id again, as a repeated upload sends it, makes no second one.
    EXPECT_EQ(enviar("POST", crear, {{"consultaId", "cons-3"}, {"id", "rec-nueva"}}, token).cuerpo,
              creada.cuerpo);
    EXPECT_EQ(idsDeRecetas(enviar("GET", ficha, nullptr, token).cuerpo), esperados);

    // A patient whose allergies nobody asked about yet, in a consultation just opened.
    const QString hc3 = QStringLiteral("/api/admin/historia/pacientes/hc-3");
    ASSERT_EQ(
        enviar("POST", hc3 + QStringLiteral("/consultas"), {{"id", "cons-bebe"}}, token).status,
        200);
    // No id is sent this time, so the server has to make one.
    const Recibida sinId =
        enviar("POST", hc3 + QStringLiteral("/recetas"), {{"consultaId", "cons-bebe"}}, token);
    ASSERT_EQ(sinId.status, 200);
    const std::string nuevoId = sinId.cuerpo.at("data").at("id");
    EXPECT_FALSE(nuevoId.empty());
    const Json delBebe =
        enviar("GET",
               QStringLiteral("/api/admin/historia/recetas/") + QString::fromStdString(nuevoId),
               nullptr, token)
            .cuerpo.at("data");
    // Nobody asked about allergies, which is not the same as having none. The list is empty, but
    // its status is "desconocido", and the draft reports it as the first thing missing.
    EXPECT_EQ(delBebe.at("alergias"), (Json{{"lista", Json::array()}, {"estado", "desconocido"}}));
    EXPECT_EQ(clavesDe(delBebe.at("falta")).front(), "paciente.alergias");
    EXPECT_EQ(delBebe.at("paciente").at("sexo"), "Mujer");
    // The age of a baby is given in months; the number is not fixed here because it depends on the
    // day of the run.
    EXPECT_TRUE(delBebe.at("paciente").at("edad").get<std::string>().ends_with(" meses"))
        << delBebe.at("paciente").at("edad");
    EXPECT_EQ(delBebe.at("diagnosticos"), Json::array());
    // The consultation has just been opened and has no weight, so this is null and not 0.
    EXPECT_TRUE(delBebe.at("pesoKg").is_null());
    EXPECT_EQ(idsDeRecetas(enviar("GET", hc3, nullptr, token).cuerpo),
              (std::vector<std::string>{nuevoId}));

    // The second row names a consultation that exists, the one just opened, but belongs to another
    // patient. It is refused like a badly typed one, with 400, while an unknown patient is 404.
    const struct {
        const char* ruta;
        Json cuerpo;
        int status;
    } rechazos[] = {
        {"/api/admin/historia/pacientes/hc-99/recetas", {{"consultaId", "cons-3"}}, 404},
        {"/api/admin/historia/pacientes/hc-1/recetas", {{"consultaId", "cons-bebe"}}, 400},
        {"/api/admin/historia/pacientes/hc-1/recetas", {{"consultaId", 3}}, 400},
        {"/api/admin/historia/pacientes/hc-1/recetas", Json::array({1}), 400},
    };
    for (const auto& r : rechazos) {
        SCOPED_TRACE(r.ruta + r.cuerpo.dump());
        const Recibida recibida = enviar("POST", QString::fromLatin1(r.ruta), r.cuerpo, token);
        EXPECT_EQ(recibida.status, r.status);
        EXPECT_FALSE(recibida.cuerpo.value("message", "").empty());
    }
    EXPECT_EQ(idsDeRecetas(enviar("GET", ficha, nullptr, token).cuerpo), esperados);
}

// The answer to a save is the whole draft, so the panel can show the new revision and what is
// still missing without another read.
TEST_F(ServidorDemoTest, ASavedDraftAnswersItselfWithTheNextRevisionAndWhatItStillLacks) {
    detener();
    iniciar({});
    const QByteArray token = entrar();
    const QString ruta = QStringLiteral("/api/admin/historia/recetas/rec-1");
    const Json leida = enviar("GET", ruta, nullptr, token).cuerpo.at("data");
    // A complete medicine line that always says it is not an antimicrobial, whatever the name, so
    // a true in the answer can only come from the server.
    const auto linea = [](const char* dci) {
        return Json{{"dci", dci},
                    {"concentracion", "500 mg"},
                    {"forma", "tabletas"},
                    {"via", "oral"},
                    {"cantidad", 10},
                    {"unidad", "tabletas"},
                    {"dosis", "1 tableta"},
                    {"frecuencia", "cada 8 horas"},
                    {"duracion", "5 días"},
                    {"indicaciones", nullptr},
                    {"antimicrobiano", false}};
    };
    // As the panel sends it: every field, the medicines' flags as the user left them.
    const Json diagnosticos = Json::array({{{"codigo", "J02.9"},
                                            {"descripcion", "Faringitis aguda, no especificada"},
                                            {"tipo", "PRE"}}});
    // The second value is what the server must decide from the name. Case and accents do not count
    // and a strength may follow, as in "Cefalexina 500", but the name has to match as a whole
    // word: "Amoxicilinas" is not amoxicillin.
    const std::pair<const char*, bool> nombres[] = {
        {"amoxicilina", true},    {"AZITROMICÍNA", true}, {"Cefalexina 500", true},
        {"Ciprofloxacino", true}, {"Paracetamol", false}, {"Amoxicilinas", false},
    };
    Json medicamentos = Json::array();
    for (const auto& [dci, antimicrobiano] : nombres) {
        medicamentos.push_back(linea(dci));
    }
    const Json cuerpo = {
        {"revision", 3},
        {"ciudad", "Cuenca"},
        {"pesoKg", 70.2},
        {"diagnosticos", diagnosticos},
        {"medicamentos", medicamentos},
        {"indicaciones", nullptr},
        {"signosAlarma", "Volver si la fiebre pasa de 39 °C o le cuesta respirar."},
        {"vigenciaDias", nullptr}};
    // Adds two fields that issuing sets and a save must ignore. The state stays "borrador" and the
    // number null.
    Json conIntrusos = cuerpo;
    conIntrusos["estado"] = "emitida";
    conIntrusos["numero"] = "000999";
    const Recibida guardada = enviar("PUT", ruta, conIntrusos, token);
    ASSERT_EQ(guardada.status, 200);
    const Json& receta = guardada.cuerpo.at("data");
    // The sample is at revision 3, so the save gives 4.
    EXPECT_EQ(receta.at("revision"), 4);
    EXPECT_EQ(receta.at("estado"), "borrador");
    EXPECT_TRUE(receta.at("numero").is_null());
    // What the user filled in comes back as sent, nulls included.
    for (const char* clave :
         {"ciudad", "pesoKg", "diagnosticos", "indicaciones", "signosAlarma", "vigenciaDias"}) {
        EXPECT_EQ(receta.at(clave), cuerpo.at(clave)) << clave;
    }
    ASSERT_EQ(receta.at("medicamentos").size(), std::size(nombres));
    for (std::size_t i = 0; i < std::size(nombres); ++i) {
        EXPECT_EQ(receta.at("medicamentos").at(i).at("antimicrobiano"), nombres[i].second)
            << nombres[i].first;
    }
    // The allergies now come from the file, whose status is known, and an antimicrobial's
    // prescription needs no validity of its own.
    EXPECT_EQ(receta.at("falta"), Json::object());
    EXPECT_EQ(receta.at("alergias").at("estado"), "registradas");
    EXPECT_EQ(receta.at("paciente"), leida.at("paciente"));
    EXPECT_EQ(receta.at("prescriptor"), leida.at("prescriptor"));
    // Reading it again gives exactly what the save answered, so the answer is the stored draft.
    EXPECT_EQ(enviar("GET", ruta, nullptr, token).cuerpo.at("data"), receta);
    const Json fila = enviar("GET", "/api/admin/historia/pacientes/hc-1", nullptr, token)
                          .cuerpo.at("data")
                          .at("recetas")
                          .at(0);
    // The row in the patient's file follows the save and keeps its place, the first.
    EXPECT_EQ(fila.at("id"), "rec-1");
    EXPECT_EQ(fila.at("medicamentos"), (Json{"amoxicilina", "AZITROMICÍNA", "Cefalexina 500",
                                             "Ciprofloxacino", "Paracetamol", "Amoxicilinas"}));
    EXPECT_TRUE(fila.at("vigenciaDias").is_null());

    // Each save answers what is still missing after it, from the next revision on.
    using V = std::vector<std::string>;
    // The rows are saved one after another on the same draft, so what one sets stays for the next.
    // In the first, no antimicrobial is left, so the validity becomes required, and blank texts
    // count as missing. A validity of 0 is missing too. The fourth removes the medicines and lacks
    // nothing else, since the 30 days of the third are still there.
    const std::pair<Json, V> faltas[] = {
        {{{"ciudad", "  "},
          {"medicamentos", Json::array({linea("Paracetamol")})},
          {"signosAlarma", ""}},
         V{"ciudad", "vigenciaDias", "signosAlarma"}},
        {{{"ciudad", "Quito"}, {"vigenciaDias", 0}, {"signosAlarma", "Volver si empeora."}},
         V{"vigenciaDias"}},
        {{{"vigenciaDias", 30}}, V{}},
        {{{"medicamentos", Json::array()}}, V{"medicamentos"}},
        {{{"medicamentos", nullptr}, {"vigenciaDias", nullptr}}, V{"medicamentos", "vigenciaDias"}},
    };
    // The revision after the save above. The loop sends it and raises it with each answer, so the
    // five rows end at 9.
    std::int64_t revision = 4;
    for (const auto& [cambios, esperadas] : faltas) {
        SCOPED_TRACE(cambios.dump());
        Json pedido = cambios;
        pedido["revision"] = revision;
        const Recibida recibida = enviar("PUT", ruta, pedido, token);
        ASSERT_EQ(recibida.status, 200);
        EXPECT_EQ(recibida.cuerpo.at("data").at("revision"), ++revision);
        EXPECT_EQ(clavesDe(recibida.cuerpo.at("data").at("falta")), esperadas);
    }
    // The last row sent the medicines as null, and they are stored as an empty list, so a reader
    // can always go through them.
    EXPECT_EQ(enviar("GET", ruta, nullptr, token).cuerpo.at("data").at("medicamentos"),
              Json::array());
}

// Each refusal has its status: 409 for a revision that is not the current one, 403 for a
// prescription that can no longer be changed, 404 for an unknown one and 400 for a body of the
// wrong shape.
TEST_F(ServidorDemoTest, AStaleSaveOrOneOfAnIssuedPrescriptionIsRefusedAndChangesNothing) {
    detener();
    iniciar({});
    const QByteArray token = entrar();
    const auto ruta = [](const char* id) {
        return QStringLiteral("/api/admin/historia/recetas/") + QString::fromLatin1(id);
    };
    std::map<std::string, Json> antes;
    for (const char* id : {"rec-1", "rec-2", "rec-3"}) {
        antes[id] = enviar("GET", ruta(id), nullptr, token).cuerpo;
    }
    // The draft is at revision 3, so both 2 and 4 are refused: it has to be equal, not just recent
    // enough. The rows with a wrong type send the right revision, or one that is itself the wrong
    // type, so that the type is what gets refused.
    const struct {
        const char* id;
        Json cuerpo;
        int status;
    } casos[] = {
        {"rec-1", {{"revision", 2}, {"ciudad", "Loja"}}, 409},
        {"rec-1", {{"revision", 4}, {"ciudad", "Loja"}}, 409},
        {"rec-2", {{"revision", 2}, {"ciudad", "Loja"}}, 403},
        {"rec-3", {{"revision", 2}, {"ciudad", "Loja"}}, 403},
        {"rec-x", {{"revision", 1}}, 404},
        {"rec-1", {{"ciudad", "Loja"}}, 400},
        {"rec-1", {{"revision", "3"}}, 400},
        {"rec-1", {{"revision", 3}, {"medicamentos", "Amoxicilina"}}, 400},
        {"rec-1", {{"revision", 3}, {"medicamentos", Json::array({"Amoxicilina"})}}, 400},
        {"rec-1", {{"revision", 3}, {"vigenciaDias", 2.5}}, 400},
        {"rec-1", {{"revision", 3}, {"ciudad", 12}}, 400},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.id + c.cuerpo.dump());
        const Recibida recibida = enviar("PUT", ruta(c.id), c.cuerpo, token);
        EXPECT_EQ(recibida.status, c.status);
        EXPECT_FALSE(recibida.cuerpo.value("message", "").empty());
    }
    // The comparison waits until the refusals are done and covers the three prescriptions, so a
    // refused save that changed another one would be noticed as well.
    for (const auto& [id, cuerpo] : antes) {
        EXPECT_EQ(enviar("GET", ruta(id.c_str()), nullptr, token).cuerpo, cuerpo) << id;
    }
}

// The row of `id` among a patient's rows `lista`; null when it is not there.
Json filaDeLaLista(const Json& ficha, const char* lista, const std::string& id) {
    for (const Json& fila : ficha.at("data").at(lista)) {
        if (fila.at("id") == id) {
            return fila;
        }
    }
    // A JSON null, which callers can test or compare. at() on it throws, so a missing row still
    // makes a test fail.
    return nullptr;
}

Json filaDeReceta(const Json& ficha, const std::string& id) {
    return filaDeLaLista(ficha, "recetas", id);
}

// Issuing needs the current revision and a draft that lacks nothing. It then sets the number, the
// instant and the validity, and closes the prescription to further changes.
TEST_F(ServidorDemoTest, ADraftThatLacksNothingIsIssuedWithTheNextNumberAndItsValidity) {
    detener();
    iniciar({});
    const QByteArray token = entrar();
    const auto ruta = [](const std::string& id, const char* final = "") {
        return QStringLiteral("/api/admin/historia/recetas/") + QString::fromStdString(id) +
               QString::fromLatin1(final);
    };
    const QString ficha = QStringLiteral("/api/admin/historia/pacientes/hc-1");

    // rec-1 still lacks its alarm signs: they are all the server lists, and nothing changes.
    const Json antes = enviar("GET", ruta("rec-1"), nullptr, token).cuerpo;
    const Recibida incompleta = enviar("POST", ruta("rec-1", "/emitir"), {{"revision", 3}}, token);
    EXPECT_EQ(incompleta.status, 400);
    EXPECT_FALSE(incompleta.cuerpo.value("message", "").empty());
    // The errors are keyed by field, so the panel can mark them where they are.
    EXPECT_EQ(clavesDe(incompleta.cuerpo.at("errors")), std::vector<std::string>{"signosAlarma"});
    EXPECT_EQ(enviar("GET", ruta("rec-1"), nullptr, token).cuerpo, antes);

    ASSERT_EQ(
        enviar("PUT", ruta("rec-1"),
               {{"revision", 3}, {"signosAlarma", "Volver si la fiebre sigue tres días."}}, token)
            .status,
        200);
    // A second draft with no antimicrobial keeps the days it says.
    ASSERT_EQ(enviar("POST", ficha + QStringLiteral("/recetas"),
                     {{"consultaId", "cons-3"}, {"id", "rec-b"}}, token)
                  .status,
              200);
    // Only some of a medicine's fields are given, and the draft can still be issued below.
    const Json losartan = {{"dci", "Losartán"}, {"concentracion", "50 mg"}, {"cantidad", 30}};
    ASSERT_EQ(enviar("PUT", ruta("rec-b"),
                     {{"revision", 1},
                      {"ciudad", "Quito"},
                      {"medicamentos", Json::array({losartan})},
                      {"vigenciaDias", 30},
                      {"signosAlarma", "Acuda si se marea."}},
                     token)
                  .status,
              200);

    // In order: rec-1 is at 4 after the save, so 3 is stale; with 4 it takes the number after the
    // sample's 000123 and moves to 5. Sending 5 is then refused because it is issued, not because
    // of the revision. rec-b went to 2 with its save and takes the next number, so the two share
    // one sequence.
    const struct {
        const char* id;
        std::int64_t revision;
        int status;
        const char* numero;
        std::int64_t dias;
    } casos[] = {
        {"rec-1", 3, 409, nullptr, 0},
        {"rec-1", 4, 200, "000124", 3},  // amoxicillin: 3 days, not the draft's 30
        {"rec-1", 5, 403, nullptr, 0},
        {"rec-b", 2, 200, "000125", 30},
        {"rec-2", 2, 403, nullptr, 0},
        {"rec-x", 1, 404, nullptr, 0},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(std::string(c.id) + " at " + std::to_string(c.revision));
        const Recibida emitida =
            enviar("POST", ruta(c.id, "/emitir"), {{"revision", c.revision}}, token);
        // An assertion and not an expectation, since the lines below read fields that a refusal
        // does not have.
        ASSERT_EQ(emitida.status, c.status);
        if (!c.numero) {
            EXPECT_FALSE(emitida.cuerpo.value("message", "").empty());
            continue;
        }
        const Json& receta = emitida.cuerpo.at("data");
        EXPECT_EQ(receta.at("estado"), "emitida");
        EXPECT_EQ(receta.at("numero"), c.numero);
        EXPECT_EQ(receta.at("revision"), c.revision + 1);
        EXPECT_EQ(receta.at("falta"), Json::object());
        EXPECT_LE(std::abs(instanteDe(receta.at("emitidaAt")).secsTo(QDateTime::currentDateTime())),
                  60);
        EXPECT_EQ(receta.at("vigenciaDias"), c.dias);
        // The last valid day is today plus the days of validity, so 3 days from the 10th end on
        // the 13th.
        EXPECT_EQ(receta.at("validaHasta"),
                  QDate::currentDate().addDays(c.dias).toString(Qt::ISODate).toStdString());
        EXPECT_EQ(enviar("GET", ruta(c.id), nullptr, token).cuerpo.at("data"), receta);
        // The row in the patient's file must show the issue too, as the list is drawn from it.
        const Json fila = filaDeReceta(enviar("GET", ficha, nullptr, token).cuerpo, c.id);
        EXPECT_EQ(fila.at("estado"), "emitida");
        EXPECT_EQ(fila.at("numero"), c.numero);
        EXPECT_EQ(fila.at("emitidaAt"), receta.at("emitidaAt"));
    }
    // The prescription is already issued, but the revision sent as text is refused first, with 400
    // and not 403.
    EXPECT_EQ(enviar("POST", ruta("rec-b", "/emitir"), {{"revision", "3"}}, token).status, 400);
}

// One route does two things according to the state: an issued prescription is annulled, with a
// reason, and stays in the file, while a draft is dropped altogether.
TEST_F(ServidorDemoTest, AnIssuedPrescriptionIsAnnulledWithItsReasonAndADraftIsDiscarded) {
    detener();
    iniciar({});
    const QByteArray token = entrar();
    const auto ruta = [](const char* id, const char* final = "") {
        return QStringLiteral("/api/admin/historia/recetas/") + QString::fromLatin1(id) +
               QString::fromLatin1(final);
    };
    const QString ficha = QStringLiteral("/api/admin/historia/pacientes/hc-1");

    const Recibida sinMotivo = enviar("POST", ruta("rec-2", "/anular"), Json::object(), token);
    EXPECT_EQ(sinMotivo.status, 400);
    EXPECT_TRUE(sinMotivo.cuerpo.at("errors").contains("motivo"));
    EXPECT_EQ(enviar("POST", ruta("rec-2", "/anular"), {{"motivo", 7}}, token).status, 400);
    // The two refused attempts, without a reason and with a number for one, left it issued.
    EXPECT_EQ(enviar("GET", ruta("rec-2"), nullptr, token).cuerpo.at("data").at("estado"),
              "emitida");

    const Recibida anulada =
        enviar("POST", ruta("rec-2", "/anular"), {{"motivo", " Paciente equivocado "}}, token);
    ASSERT_EQ(anulada.status, 200);
    const Json& receta = anulada.cuerpo.at("data");
    EXPECT_EQ(receta.at("estado"), "anulada");
    // The number stays with the annulled prescription and is not freed for another one.
    EXPECT_EQ(receta.at("numero"), "000123");
    // The spaces around the reason are trimmed before it is stored.
    EXPECT_EQ(receta.at("anulada").at("motivo"), "Paciente equivocado");
    EXPECT_LE(
        std::abs(instanteDe(receta.at("anulada").at("at")).secsTo(QDateTime::currentDateTime())),
        60);
    EXPECT_EQ(enviar("GET", ruta("rec-2"), nullptr, token).cuerpo.at("data"), receta);
    const Json fila = filaDeReceta(enviar("GET", ficha, nullptr, token).cuerpo, "rec-2");
    EXPECT_EQ(fila.at("estado"), "anulada");
    EXPECT_EQ(fila.at("motivoAnulacion"), "Paciente equivocado");
    EXPECT_EQ(fila.at("anuladaAt"), receta.at("anulada").at("at"));

    // Once annulled it stays so; an unknown one is not there.
    EXPECT_EQ(enviar("POST", ruta("rec-3", "/anular"), {{"motivo", "Otra vez"}}, token).status,
              403);
    // The body has no reason either, yet the answer is 404: whether the prescription exists is
    // looked at first.
    EXPECT_EQ(enviar("POST", ruta("rec-x", "/anular"), Json::object(), token).status, 404);

    // A draft goes with no reason, from its file's rows too.
    const std::vector<std::string> filas =
        idsDeRecetas(enviar("GET", ficha, nullptr, token).cuerpo);
    const Recibida descartada = enviar("POST", ruta("rec-1", "/anular"), nullptr, token);
    ASSERT_EQ(descartada.status, 200);
    EXPECT_EQ(enviar("GET", ruta("rec-1"), nullptr, token).status, 404);
    std::vector<std::string> quedan = filas;
    // Removes rec-1 from the ids read before, so the comparison also checks that the other rows
    // stayed and in their order.
    quedan.erase(std::find(quedan.begin(), quedan.end(), "rec-1"));
    EXPECT_EQ(idsDeRecetas(enviar("GET", ficha, nullptr, token).cuerpo), quedan);
    EXPECT_EQ(enviar("POST", ruta("rec-1", "/anular"), nullptr, token).status, 404);
}

// As the panel's viewer opens it.
bool abreComoPdf(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    // Declared after the buffer it reads from, so it is destroyed first.
    QPdfDocument pdf;
    pdf.load(&buffer);
    return pdf.status() == QPdfDocument::Status::Ready;
}

// The PDF depends on the state: issued and annulled prescriptions have one, a draft gives 409, and
// the signed copy exists only where one was signed.
TEST_F(ServidorDemoTest, AnIssuedPrescriptionsPdfAndItsSignedCopyAreASamplePdf) {
    detener();
    iniciar({});
    const QByteArray token = entrar();
    // An annulled prescription, rec-3, still opens, as its paper was given out.
    const struct {
        const char* ruta;
        int status;
    } casos[] = {
        {"/api/admin/historia/recetas/rec-2/pdf", 200},
        {"/api/admin/historia/recetas/rec-2/pdf?version=firmada", 200},
        {"/api/admin/historia/recetas/rec-3/pdf", 200},
        {"/api/admin/historia/recetas/rec-1/pdf", 409},
        {"/api/admin/historia/recetas/rec-x/pdf", 404},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.ruta);
        const auto [estado, tipo, bytes] = pedir("GET", QString::fromLatin1(c.ruta), token);
        ASSERT_EQ(estado, c.status);
        // The refusals have no PDF to open, so their rows end here.
        if (estado != 200) {
            continue;
        }
        EXPECT_EQ(tipo, QStringLiteral("application/pdf"));
        EXPECT_TRUE(abreComoPdf(bytes));
    }
    EXPECT_EQ(std::get<0>(pedir("GET", QStringLiteral("/api/admin/historia/recetas/rec-2/pdf"))),
              401);

    // Issued here it has its PDF at once; signed it is not yet.
    const QString nueva = QStringLiteral("/api/admin/historia/recetas/rec-1");
    // Completes the draft and brings it to revision 4, which the issue on the next request must
    // name.
    ASSERT_EQ(enviar("PUT", nueva, {{"revision", 3}, {"signosAlarma", "Volver si empeora."}}, token)
                  .status,
              200);
    ASSERT_EQ(enviar("POST", nueva + QStringLiteral("/emitir"), {{"revision", 4}}, token).status,
              200);
    EXPECT_EQ(std::get<0>(pedir("GET", nueva + QStringLiteral("/pdf"), token)), 200);
    // The document is there without a signed copy, so asking for that version is 404 while the
    // plain one is 200.
    EXPECT_EQ(std::get<0>(pedir("GET", nueva + QStringLiteral("/pdf?version=firmada"), token)),
              404);
}

// The path of a certificate, with an optional action or query at its end ("/emitir",
// "/pdf?version=firmada").
QString rutaDeCertificadoDemo(const std::string& id, const char* final = "") {
    return QStringLiteral("/api/admin/historia/certificados/") + QString::fromStdString(id) +
           QString::fromLatin1(final);
}

// The same agreement between rows and documents as for the prescriptions, here with the fields
// that certificates have.
TEST_F(ServidorDemoTest, TheSampleCertificatesReadAsTheirRowsInThePatientsFileSay) {
    detener();
    iniciar({});
    const QByteArray token = entrar();
    const Json ficha = enviar("GET", "/api/admin/historia/pacientes/hc-1", nullptr, token).cuerpo;
    ASSERT_EQ(idsDeLaLista(ficha, "certificados"),
              (std::vector<std::string>{"cert-1", "cert-2", "cert-3"}));
    const QDateTime ahora = QDateTime::currentDateTime();
    std::map<std::string, Json> porId;
    for (const Json& fila : ficha.at("data").at("certificados")) {
        const std::string id = fila.at("id");
        SCOPED_TRACE(id);
        const Recibida leido = enviar("GET", rutaDeCertificadoDemo(id), nullptr, token);
        ASSERT_EQ(leido.status, 200);
        const Json& certificado = leido.cuerpo.at("data");
        EXPECT_EQ(certificado.at("pacienteId"), "hc-1");
        EXPECT_EQ(certificado.at("paciente").at("documento"),
                  ficha.at("data").at("paciente").at("cedula"));
        for (const char* clave : {"id", "consultaId", "tipo", "estado", "numero", "emitidoAt",
                                  "creadoAt", "fechaAtencion", "reposoDias"}) {
            EXPECT_EQ(certificado.at(clave), fila.at(clave)) << clave;
        }
        EXPECT_LT(instanteDe(certificado.at("creadoAt")), ahora);
        EXPECT_EQ(certificado.dump().find("{{"), std::string::npos) << "a date mark left";
        // Kept by id, so that the three can be examined one by one after the loop.
        porId[id] = certificado;
    }
    const Json& borrador = porId.at("cert-1");
    EXPECT_EQ(borrador.at("tipo"), "reposo");
    EXPECT_EQ(clavesDe(borrador.at("falta")),
              (std::vector<std::string>{"reposoDias", "justificacion"}));
    // ISO dates sort as text in the order of time, so the strings can be compared directly. This
    // rest begins before the day of the attention, which is why the draft asks for a
    // justification.
    EXPECT_LT(borrador.at("reposoDesde").get<std::string>(),
              borrador.at("fechaAtencion").get<std::string>());
    const Json& constancia = porId.at("cert-2");
    EXPECT_EQ(constancia.at("tipo"), "atencion");
    EXPECT_EQ(constancia.at("estado"), "emitido");
    EXPECT_EQ(constancia.at("falta"), Json::object());
    const Json& anulado = porId.at("cert-3");
    EXPECT_EQ(anulado.at("estado"), "anulado");
    EXPECT_EQ(anulado.at("anulado").at("motivo"),
              filaDeLaLista(ficha, "certificados", "cert-3").at("motivoAnulacion"));
    // Compared as instants, because the annulment must come after the issue.
    EXPECT_GT(instanteDe(anulado.at("anulado").at("at")), instanteDe(anulado.at("emitidoAt")));
}

// The two kinds of certificate start from the same consultation but are filled differently, so
// both are created and compared with it.
TEST_F(ServidorDemoTest, ANewCertificateIsADraftOfItsConsultationsDayListedFirst) {
    detener();
    iniciar({});
    const QByteArray token = entrar();
    const QString ficha = QStringLiteral("/api/admin/historia/pacientes/hc-1");
    const QString crear = ficha + QStringLiteral("/certificados");
    const Json antes = enviar("GET", ficha, nullptr, token).cuerpo;
    const Json& cons3 = *std::find_if(antes.at("data").at("consultas").begin(),
                                      antes.at("data").at("consultas").end(),
                                      [](const Json& c) { return c.at("id") == "cons-3"; });
    // The opening time as written, such as "2027-01-01T09:30:00-05:00". The first 10 characters
    // are the day, and the 5 from position 11 are the time, "09:30".
    const std::string abierta = cons3.at("creadaAt");

    // A rest certificate takes the consultation's diagnoses and begins its rest that same day,
    // absolute by default, and lacks the number of days. An attendance certificate has no rest and
    // carries no diagnoses, so it lacks the city alone.
    const struct {
        const char* tipo;
        const char* id;
        Json diagnosticos;
        Json reposoDesde;
        Json reposoTipo;
        std::vector<std::string> falta;
    } casos[] = {
        {"reposo",
         "cert-r",
         cons3.at("diagnosticosCie"),
         abierta.substr(0, 10),
         "absoluto",
         {"ciudad", "reposoDias"}},
        {"atencion", "cert-a", Json::array(), nullptr, nullptr, {"ciudad"}},
    };
    // The expected order of the rows. Each new certificate is put in front of it, as the server
    // does, so the second one is checked ahead of the first.
    std::vector<std::string> filas = idsDeLaLista(antes, "certificados");
    for (const auto& c : casos) {
        SCOPED_TRACE(c.tipo);
        const Recibida creado = enviar(
            "POST", crear, {{"consultaId", "cons-3"}, {"tipo", c.tipo}, {"id", c.id}}, token);
        ASSERT_EQ(creado.status, 200);
        EXPECT_EQ(creado.cuerpo, (Json{{"data", {{"id", c.id}}}}));
        const Json certificado =
            enviar("GET", rutaDeCertificadoDemo(c.id), nullptr, token).cuerpo.at("data");
        EXPECT_EQ(certificado.at("tipo"), c.tipo);
        EXPECT_EQ(certificado.at("estado"), "borrador");
        EXPECT_EQ(certificado.at("revision"), 1);
        EXPECT_EQ(certificado.at("consultaId"), "cons-3");
        // The attention is the consultation's day, from the time it was opened.
        EXPECT_EQ(certificado.at("fechaAtencion"), abierta.substr(0, 10));
        EXPECT_EQ(certificado.at("horaDesde"), abierta.substr(11, 5));
        EXPECT_EQ(certificado.at("diagnosticos"), c.diagnosticos);
        EXPECT_EQ(certificado.at("reposoDesde"), c.reposoDesde);
        EXPECT_EQ(certificado.at("reposoTipo"), c.reposoTipo);
        EXPECT_EQ(certificado.at("prescriptor").at("nombre"), "Dra. Ana Salazar");
        EXPECT_EQ(clavesDe(certificado.at("falta")), c.falta);
        const Json despues = enviar("GET", ficha, nullptr, token).cuerpo;
        filas.insert(filas.begin(), c.id);
        EXPECT_EQ(idsDeLaLista(despues, "certificados"), filas);
        const Json fila = filaDeLaLista(despues, "certificados", c.id);
        EXPECT_EQ(fila.at("tipo"), c.tipo);
        EXPECT_EQ(fila.at("estado"), "borrador");
        EXPECT_EQ(fila.at("profesional"), "Dra. Ana Salazar");
        EXPECT_EQ(fila.at("creadoAt"), certificado.at("creadoAt"));
    }

    // The same id again adds nothing; what does not fit is refused and adds nothing either.
    EXPECT_EQ(enviar("POST", crear,
                     {{"consultaId", "cons-3"}, {"tipo", "reposo"}, {"id", "cert-r"}}, token)
                  .status,
              200);
    // Three refusals with 400: a consultation that is not one of this patient's, a kind that does
    // not exist, and no consultation at all.
    EXPECT_EQ(enviar("POST", crear, {{"consultaId", "cons-9"}, {"tipo", "reposo"}}, token).status,
              400);
    EXPECT_EQ(enviar("POST", crear, {{"consultaId", "cons-3"}, {"tipo", "alta"}}, token).status,
              400);
    EXPECT_EQ(enviar("POST", crear, {{"tipo", "atencion"}}, token).status, 400);
    // Neither the repeated id nor the three refused requests added a row.
    EXPECT_EQ(idsDeLaLista(enviar("GET", ficha, nullptr, token).cuerpo, "certificados"), filas);
    EXPECT_EQ(enviar("POST", QStringLiteral("/api/admin/historia/pacientes/hc-99/certificados"),
                     {{"consultaId", "cons-3"}, {"tipo", "atencion"}}, token)
                  .status,
              404);
}

// Follows one certificate from incomplete draft to issued, with its revision going 2, 3 and 4, and
// then annuls others. The refusals in between must leave each as it was.
TEST_F(ServidorDemoTest, ACertificateIsSavedAtItsRevisionIssuedWithTheNextNumberAndAnnulled) {
    detener();
    iniciar({});
    const QByteArray token = entrar();
    const QString ficha = QStringLiteral("/api/admin/historia/pacientes/hc-1");
    // Reads the patient's file afresh on each call, so the row is the one stored at that moment.
    const auto fila = [&](const char* id) {
        return filaDeLaLista(enviar("GET", ficha, nullptr, token).cuerpo, "certificados", id);
    };

    // The sample rest draft still lacks its days and why it starts before the attention.
    const Recibida incompleto =
        enviar("POST", rutaDeCertificadoDemo("cert-1", "/emitir"), {{"revision", 2}}, token);
    EXPECT_EQ(incompleto.status, 400);
    EXPECT_EQ(clavesDe(incompleto.cuerpo.at("errors")),
              (std::vector<std::string>{"reposoDias", "justificacion"}));

    // Holds revision 2, which is right for this first save. The table of refusals sends the same
    // body again, and by then it is stale.
    const Json cambios = {{"revision", 2},
                          {"reposoDias", 3},
                          {"justificacion", "Fiebre alta desde la noche anterior."}};
    const Recibida guardado = enviar("PUT", rutaDeCertificadoDemo("cert-1"), cambios, token);
    ASSERT_EQ(guardado.status, 200);
    const Json& certificado = guardado.cuerpo.at("data");
    EXPECT_EQ(certificado.at("revision"), 3);
    EXPECT_EQ(certificado.at("falta"), Json::object());
    const QDate desde = QDate::fromString(
        QString::fromStdString(certificado.at("reposoDesde").get<std::string>()), Qt::ISODate);
    // Three days of rest end on the third.
    EXPECT_EQ(certificado.at("reposoHasta"), desde.addDays(2).toString(Qt::ISODate).toStdString());
    EXPECT_EQ(enviar("GET", rutaDeCertificadoDemo("cert-1"), nullptr, token).cuerpo.at("data"),
              certificado);
    EXPECT_EQ(fila("cert-1").at("reposoDias"), 3);

    // The draft is at revision 3 when these run. Rows meant to fail for another reason than the
    // revision send 3, so that the cause is the one in the name.
    const struct {
        const char* nombre;
        const char* metodo;
        const char* id;
        const char* final;
        Json cuerpo;
        int status;
    } rechazos[] = {
        {"a stale save", "PUT", "cert-1", "", cambios, 409},
        {"a number sent as text", "PUT", "cert-1", "", {{"revision", 3}, {"reposoDias", "3"}}, 400},
        {"a save without its revision", "PUT", "cert-1", "", {{"reposoDias", 2}}, 400},
        {"a save of an issued one", "PUT", "cert-2", "", {{"revision", 3}}, 403},
        {"a stale issue", "POST", "cert-1", "/emitir", {{"revision", 2}}, 409},
        {"an unknown one", "POST", "cert-x", "/emitir", {{"revision", 1}}, 404},
        {"an annulment without a reason", "POST", "cert-2", "/anular", Json::object(), 400},
        {"a second annulment", "POST", "cert-3", "/anular", {{"motivo", "Otra vez"}}, 403},
    };
    for (const auto& r : rechazos) {
        SCOPED_TRACE(r.nombre);
        // The unknown certificate has no "data" in its answer, so null stands in for it both
        // before and after, and the comparison holds for that row too.
        const Json antes =
            enviar("GET", rutaDeCertificadoDemo(r.id), nullptr, token).cuerpo.value("data", Json());
        const Recibida respuesta =
            enviar(r.metodo, rutaDeCertificadoDemo(r.id, r.final), r.cuerpo, token);
        EXPECT_EQ(respuesta.status, r.status);
        EXPECT_FALSE(respuesta.cuerpo.value("message", "").empty());
        EXPECT_EQ(
            enviar("GET", rutaDeCertificadoDemo(r.id), nullptr, token).cuerpo.value("data", Json()),
            antes);
    }

    const Recibida emitido =
        enviar("POST", rutaDeCertificadoDemo("cert-1", "/emitir"), {{"revision", 3}}, token);
    ASSERT_EQ(emitido.status, 200);
    const Json& cert1 = emitido.cuerpo.at("data");
    EXPECT_EQ(cert1.at("estado"), "emitido");
    // The certificates have their own sequence of numbers, apart from that of the prescriptions.
    EXPECT_EQ(cert1.at("numero"), "000042");
    EXPECT_EQ(cert1.at("revision"), 4);
    EXPECT_LE(std::abs(instanteDe(cert1.at("emitidoAt")).secsTo(QDateTime::currentDateTime())), 60);
    EXPECT_EQ(fila("cert-1").at("estado"), "emitido");
    EXPECT_EQ(fila("cert-1").at("numero"), "000042");
    EXPECT_EQ(fila("cert-1").at("emitidoAt"), cert1.at("emitidoAt"));
    // The revision sent is the current one, so this refusal is about the state: an issued
    // certificate is not issued twice.
    EXPECT_EQ(
        enviar("POST", rutaDeCertificadoDemo("cert-1", "/emitir"), {{"revision", 4}}, token).status,
        403);

    const Recibida anulado = enviar("POST", rutaDeCertificadoDemo("cert-2", "/anular"),
                                    {{"motivo", " Fecha equivocada "}}, token);
    ASSERT_EQ(anulado.status, 200);
    EXPECT_EQ(anulado.cuerpo.at("data").at("estado"), "anulado");
    EXPECT_EQ(anulado.cuerpo.at("data").at("anulado").at("motivo"), "Fecha equivocada");
    EXPECT_EQ(fila("cert-2").at("estado"), "anulado");
    EXPECT_EQ(fila("cert-2").at("motivoAnulacion"), "Fecha equivocada");
    EXPECT_EQ(fila("cert-2").at("anuladoAt"), anulado.cuerpo.at("data").at("anulado").at("at"));

    // A draft goes with no reason, from its file's rows too.
    ASSERT_EQ(enviar("POST", ficha + QStringLiteral("/certificados"),
                     {{"consultaId", "cons-3"}, {"tipo", "atencion"}, {"id", "cert-b"}}, token)
                  .status,
              200);
    // Annulling a draft needs no body. The certificate disappears, and so does its row, where an
    // issued one would stay as annulled.
    ASSERT_EQ(enviar("POST", rutaDeCertificadoDemo("cert-b", "/anular"), nullptr, token).status,
              200);
    EXPECT_EQ(enviar("GET", rutaDeCertificadoDemo("cert-b"), nullptr, token).status, 404);
    EXPECT_TRUE(fila("cert-b").is_null());
}

TEST_F(ServidorDemoTest, AnIssuedCertificatesPdfIsASamplePdfAndADraftHasNone) {
    detener();
    iniciar({});
    const QByteArray token = entrar();
    // Same rules as for prescriptions: issued and annulled ones have a PDF, a draft is 409 and an
    // unknown one 404.
    const struct {
        const char* id;
        const char* final;
        int status;
    } casos[] = {
        {"cert-2", "/pdf", 200},
        {"cert-3", "/pdf", 200},
        {"cert-1", "/pdf", 409},
        // No signed copy was uploaded for it.
        {"cert-2", "/pdf?version=firmada", 404},
        {"cert-x", "/pdf", 404},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(std::string(c.id) + c.final);
        const auto [estado, tipo, bytes] =
            pedir("GET", rutaDeCertificadoDemo(c.id, c.final), token);
        ASSERT_EQ(estado, c.status);
        if (estado == 200) {
            EXPECT_EQ(tipo, QStringLiteral("application/pdf"));
            EXPECT_TRUE(abreComoPdf(bytes));
        }
    }
    EXPECT_EQ(std::get<0>(pedir("GET", rutaDeCertificadoDemo("cert-2", "/pdf"))), 401);
}

const QString kConfigDeFacturacion = QStringLiteral("/api/admin/facturacion/config");

// Whether `cifras` are a cédula: a province, a third digit below 6 and the modulo-10 check.
bool esCedula(const std::string& cifras) {
    // Length and digits are checked first, because stoi() and the arithmetic below need ten digits
    // and would throw or give nonsense otherwise.
    if (cifras.size() != 10 || !std::all_of(cifras.begin(), cifras.end(), ::isdigit)) {
        return false;
    }
    const int provincia = std::stoi(cifras.substr(0, 2));
    int suma = 0;
    for (int i = 0; i < 9; ++i) {
        // The digits in even positions, counted from 0, are doubled, and a product above 9 loses
        // 9. For 1712345675 the products are 2, 7, 2, 2, 6, 4, 1, 6 and 5. They add up to 35, and
        // what is missing to 40 is 5, the last digit.
        const int producto = (cifras[i] - '0') * (i % 2 == 0 ? 2 : 1);
        suma += producto > 9 ? producto - 9 : producto;
    }
    // The provinces accepted run from 01 to 24. The second modulo turns a 10 into 0, for a sum
    // that is already a multiple of ten.
    return provincia >= 1 && provincia <= 24 && cifras[2] < '6' &&
           (10 - suma % 10) % 10 == cifras[9] - '0';
}

// Whether `ruc` is a RUC: a person's cédula, or a private company's (third digit 9, modulo
// 11), followed by 001.
bool esRuc(const std::string& ruc) {
    // Also makes sure that there is a third character to look at on the next condition.
    if (ruc.size() != 13 || !ruc.ends_with("001")) {
        return false;
    }
    if (ruc[2] != '9') {
        return esCedula(ruc.substr(0, 10));
    }
    // A company's number uses other weights than a person's, over the same nine digits.
    const int pesos[] = {4, 3, 2, 7, 6, 5, 4, 3, 2};
    int suma = 0;
    for (int i = 0; i < 9; ++i) {
        suma += (ruc[i] - '0') * pesos[i];
    }
    // A sum of 101 leaves 2 over 11, so the digit is 9, and a remainder of 0 gives 0. A remainder
    // of 1 would need the digit 10, which cannot be written, so such a number is never valid.
    const int digito = (11 - suma % 11) % 11;
    return digito != 10 && digito == ruc[9] - '0';
}

// The modulo-11 check of an access key, weights 2 to 7 from the right over the first 48.
bool claveConSuDigito(const std::string& clave) {
    // Reads 49 characters, up to index 48, without checking the length. The tests assert the size
    // of the key before calling it.
    int suma = 0;
    int peso = 2;
    for (int i = 47; i >= 0; --i) {
        suma += (clave[i] - '0') * peso;
        // From the right the weights go 2, 3, 4, 5, 6, 7 and then 2 again: index 47 weighs 2,
        // index 42 weighs 7 and index 41 weighs 2.
        peso = peso == 7 ? 2 : peso + 1;
    }
    // The subtraction gives 1 to 11, and the last two do not fit in one digit: 11 is written as 0
    // and 10 as 1. Unlike in a RUC, no remainder is ruled out here.
    const int digito = 11 - suma % 11;
    return (digito == 11 ? 0 : digito == 10 ? 1 : digito) == clave[48] - '0';
}

Json emisorConId(const Json& config, const std::string& id) {
    for (const Json& emisor : config.at("emisores")) {
        if (emisor.at("id") == id) {
            return emisor;
        }
    }
    // Null when there is no such issuer; the callers' at() or is_object() then fails the test.
    return nullptr;
}

// The seeded data, signed in as the sample user.
class FacturacionDeLaDemoTest : public ServidorDemoTest {
protected:
    // Replaces the base's SetUp() and does not call it, so the program is started just once and
    // directly on the seeded data. The base's TearDown() still stops it.
    void SetUp() override {
        iniciar({});
        token_ = entrar();
    }

    // Asks the server each time, so two calls around a write show what the write changed.
    Json config() { return enviar("GET", kConfigDeFacturacion, nullptr, token_).cuerpo.at("data"); }

    // The session of the sample user, opened in SetUp() and used for the requests of each test.
    QByteArray token_;
};

// Examines the seeded invoicing data for consistency, since the samples are written by hand and a
// wrong digit or total would show up in the panel.
TEST_F(FacturacionDeLaDemoTest, TheSampleInvoicingHasTheTermsPendingTwoIssuersAndADozenDocuments) {
    const Json configuracion = config();
    EXPECT_EQ(configuracion.at("modo"), "ambos");
    EXPECT_EQ(configuracion.at("terminos").at("aceptados"), false);
    EXPECT_GE(configuracion.at("terminos").at("puntos").size(), 3u);
    EXPECT_FALSE(configuracion.at("terminos").at("version").get<std::string>().empty());
    const Json& catalogos = configuracion.at("catalogos");
    for (const char* catalogo : {"formasPago", "tiposId", "iva"}) {
        EXPECT_FALSE(catalogos.at(catalogo).empty()) << catalogo;
    }
    EXPECT_EQ(clavesDe(catalogos.at("regimenes")),
              (std::vector<std::string>{"general", "rimpe_emprendedor", "rimpe_negocio_popular"}));

    const Json consultorio = emisorConId(configuracion, "em-consultorio");
    EXPECT_TRUE(consultorio.at("profesionalId").is_null());
    EXPECT_EQ(consultorio.at("ambiente"), 1);
    EXPECT_EQ(consultorio.at("probadoEnPruebas"), false);
    const Json profesional = emisorConId(configuracion, "em-p1");
    // The second issuer is the signed-in user's own, which is how the panel picks a default for
    // her.
    EXPECT_EQ(profesional.at("profesionalId"), configuracion.at("miProfesionalId"));
    EXPECT_EQ(profesional.at("ambiente"), 2);
    EXPECT_EQ(profesional.at("probadoEnPruebas"), true);
    // Its book, so that sales notes can be made.
    EXPECT_EQ(profesional.at("regimen"), "rimpe_negocio_popular");
    EXPECT_FALSE(profesional.at("notaVentaAutorizacion").get<std::string>().empty());
    EXPECT_GT(QDate::fromString(
                  QString::fromStdString(profesional.at("notaVentaVence").get<std::string>()),
                  Qt::ISODate),
              QDate::currentDate());
    ASSERT_EQ(configuracion.at("emisores").size(), 2u);
    // The professionals who already have an issuer. The practice's issuer has none and is left
    // out.
    std::set<std::string> conEmisor;
    for (const Json& emisor : configuracion.at("emisores")) {
        SCOPED_TRACE(emisor.at("id").get<std::string>());
        EXPECT_TRUE(esRuc(emisor.at("ruc"))) << emisor.at("ruc");
        EXPECT_TRUE(catalogos.at("regimenes").contains(emisor.at("regimen").get<std::string>()));
        EXPECT_EQ(emisor.at("usable"), true);
        if (emisor.at("profesionalId").is_string()) {
            conEmisor.insert(emisor.at("profesionalId"));
        }
    }
    // Someone is left for the new professional's issuer.
    EXPECT_TRUE(std::any_of(configuracion.at("profesionales").begin(),
                            configuracion.at("profesionales").end(),
                            [&](const Json& p) { return !conEmisor.contains(p.at("id")); }));

    const Recibida lista = enviar("GET", "/api/admin/facturacion/comprobantes", nullptr, token_);
    ASSERT_EQ(lista.status, 200);
    const Json& comprobantes = lista.cuerpo.at("data");
    EXPECT_EQ(comprobantes.size(), 12u);
    EXPECT_EQ(lista.cuerpo.dump().find("{{"), std::string::npos) << "a date mark left";
    std::set<std::string> estados;
    std::set<std::string> tipos;
    for (const Json& comprobante : comprobantes) {
        const std::string id = comprobante.at("id");
        SCOPED_TRACE(id);
        estados.insert(comprobante.at("estado"));
        tipos.insert(comprobante.at("tipo"));
        const Json emisor = emisorConId(configuracion, comprobante.at("emisorId"));
        ASSERT_TRUE(emisor.is_object());
        // A sales note can be made only under the popular-business regime, and it has no
        // environment to compare, as it is not sent to the tax authority.
        if (comprobante.at("tipo") == "nota_venta") {
            EXPECT_EQ(emisor.at("regimen"), "rimpe_negocio_popular");
        } else {
            EXPECT_EQ(comprobante.at("ambiente"), emisor.at("ambiente"));
        }
        // Number and state go together: a draft has none, and a document past that state has one.
        EXPECT_EQ(comprobante.at("estado") == "borrador", comprobante.at("numero").is_null());
        std::int64_t suma = 0;
        for (const Json& linea : comprobante.at("detalles")) {
            // Each line is rounded to the cent before the discount is taken off and the lines are
            // added. Rounding the final sum instead could differ by a cent.
            suma += std::llround(linea.at("cantidad").get<double>() *
                                 linea.at("precioCents").get<double>()) -
                    linea.at("descuentoCents").get<std::int64_t>();
        }
        EXPECT_EQ(comprobante.at("subtotalCents"), suma);
        EXPECT_EQ(comprobante.at("totalCents").get<std::int64_t>(),
                  suma + comprobante.at("ivaCents").get<std::int64_t>());
        const Json& comprador = comprobante.at("comprador");
        // A draft may still have no identification, so an empty one is not checked.
        if (comprador.at("tipoId") == "05" && !comprador.at("id").get<std::string>().empty()) {
            EXPECT_TRUE(esCedula(comprador.at("id"))) << comprador.at("id");
        }
        if (comprador.at("tipoId") == "04") {
            EXPECT_TRUE(esRuc(comprador.at("id"))) << comprador.at("id");
        }
        EXPECT_LE(instanteDe(comprobante.at("createdAt")), QDateTime::currentDateTime());
        if (comprobante.at("autorizadoAt").is_null()) {
            EXPECT_TRUE(comprobante.at("numeroAutorizacion").is_null());
            continue;
        }
        // The access key agrees with the date, the RUC, the environment and the number.
        const std::string clave = comprobante.at("numeroAutorizacion");
        // The key has fixed positions: date in 0-7, document type in 8-9, RUC in 10-22,
        // environment in 23, series and number in 24-38, and the check digit last, in 48. The
        // length is asserted because the cuts below and the check depend on it.
        ASSERT_EQ(clave.size(), 49u);
        const QDate emitida = QDate::fromString(
            QString::fromStdString(comprobante.at("fechaEmision").get<std::string>()), Qt::ISODate);
        EXPECT_EQ(clave.substr(0, 8), emitida.toString(QStringLiteral("ddMMyyyy")).toStdString());
        EXPECT_EQ(clave.substr(8, 2), "01");
        EXPECT_EQ(clave.substr(10, 13), emisor.at("ruc"));
        EXPECT_EQ(clave.substr(23, 1), std::to_string(comprobante.at("ambiente").get<int>()));
        std::string numero = comprobante.at("numero");
        // The number is written "001-001-000000132" and goes into the key without its hyphens, as
        // 15 digits.
        std::erase(numero, '-');
        EXPECT_EQ(clave.substr(24, 15), numero);
        EXPECT_TRUE(claveConSuDigito(clave)) << clave;
    }
    // The samples include each state the panel can show, so none of its labels goes unseen.
    EXPECT_EQ(estados, (std::set<std::string>{"borrador", "firmado", "enviado", "autorizado",
                                              "no_autorizado", "registrado", "anulado"}));
    EXPECT_EQ(tipos, (std::set<std::string>{"factura", "nota_venta"}));
}

// The terms have a version, and accepting means accepting the text that was read. An older version
// is a conflict, 409, and a body without a proper one is 400.
TEST_F(FacturacionDeLaDemoTest, TheTermsAreAcceptedOnlyForTheVersionInForceAndTheRestStays) {
    const Json antes = config();
    const Json version = antes.at("terminos").at("version");
    const struct {
        const char* nombre;
        Json cuerpo;
        int status;
    } rechazos[] = {
        {"an older version", {{"version", "2025-01"}}, 409},
        {"no version", Json::object(), 400},
        {"a version as a number", {{"version", 2026}}, 400},
    };
    for (const auto& r : rechazos) {
        SCOPED_TRACE(r.nombre);
        const Recibida respuesta =
            enviar("POST", "/api/admin/facturacion/terminos", r.cuerpo, token_);
        EXPECT_EQ(respuesta.status, r.status);
        EXPECT_FALSE(respuesta.cuerpo.value("message", "").empty());
        EXPECT_EQ(config(), antes);
    }
    ASSERT_EQ(
        enviar("POST", "/api/admin/facturacion/terminos", {{"version", version}}, token_).status,
        200);
    // The earlier configuration with one flag changed. Comparing the whole shows that nothing else
    // moved.
    Json esperada = antes;
    esperada["terminos"]["aceptados"] = true;
    EXPECT_EQ(config(), esperada);
}

// The mode says who issues: the practice, the professionals or both. Whether an issuer can be used
// is worked out from it, and the issuers' own data does not change.
TEST_F(FacturacionDeLaDemoTest, TheModeChangesAloneAndTheIssuersInUseFollowIt) {
    const Json antes = config();
    const struct {
        const char* modo;
        bool consultorio;
        bool profesional;
    } modos[] = {
        {"profesional", false, true},
        {"consultorio", true, false},
        {"ambos", true, true},
    };
    for (const auto& m : modos) {
        SCOPED_TRACE(m.modo);
        const Recibida respuesta = enviar("PUT", kConfigDeFacturacion, {{"modo", m.modo}}, token_);
        ASSERT_EQ(respuesta.status, 200);
        // Built from the first reading each time, since the modes replace each other and do not
        // add up.
        Json esperada = antes;
        esperada["modo"] = m.modo;
        // Position 0 is the practice's issuer and position 1 the professional's.
        esperada["emisores"][0]["usable"] = m.consultorio;
        esperada["emisores"][1]["usable"] = m.profesional;
        EXPECT_EQ(config(), esperada);
    }
    // The last mode set above is "ambos", the one the samples start with, so the configuration is
    // back to `antes` and can be compared with it. An unknown mode, a null and a missing one are
    // refused alike, with 422 on the field.
    for (const Json& mal : {Json{{"modo", "todos"}}, Json{{"modo", nullptr}}, Json::object()}) {
        SCOPED_TRACE(mal.dump());
        const Recibida respuesta = enviar("PUT", kConfigDeFacturacion, mal, token_);
        EXPECT_EQ(respuesta.status, 422);
        EXPECT_TRUE(respuesta.cuerpo.at("errors").at("modo").is_array());
        EXPECT_EQ(config(), antes);
    }
}

// A write the server refuses: its body, the answer's status and the one field its errors name
// (none for a refusal without field errors).
struct RechazoFiscal {
    const char* nombre;
    const char* metodo;
    // Empty for a request to the collection, which creates; otherwise the id that goes at the end
    // of the path.
    const char* id;
    Json cuerpo;
    int status;
    // Null when the refusal names no field, as with a badly typed body or an unknown id.
    const char* campo;
};

// The body with one member changed.
Json conCambio(Json cuerpo, const char* clave, const Json& valor) {
    // The body came by value, so the caller's stays as it was and each case starts from a valid
    // one.
    cuerpo[clave] = valor;
    return cuerpo;
}

// An issuer's body as the issuer editor sends it, for Dr. Luis Paredes.
Json cuerpoDeEmisor() {
    // A body that is accepted as it stands, so that a test can spoil one field at a time. Its RUC
    // passes the check: the products for the first nine digits add up to 42, which asks for an 8
    // in the tenth, and 001 follows.
    return {{"profesionalId", "p2"},
            {"ruc", "1709865438001"},
            {"razonSocial", "PAREDES LEON LUIS FERNANDO"},
            {"nombreComercial", nullptr},
            {"dirMatriz", "Av. Amazonas N34-120 y Juan Pablo Sanz, Quito"},
            {"dirEstablecimiento", nullptr},
            {"estab", "001"},
            {"ptoEmi", "001"},
            {"obligadoContabilidad", false},
            {"regimen", "rimpe_emprendedor"},
            {"contribuyenteEspecial", nullptr},
            {"agenteRetencion", nullptr},
            {"ambiente", 1},
            {"notaVentaAutorizacion", nullptr},
            {"notaVentaVence", nullptr},
            {"activo", true},
            {"facturaDesde", 1}};
}

TEST_F(FacturacionDeLaDemoTest, ASavedIssuerJoinsTheIssuersOrReplacesItsOwnDataButNotItsOwner) {
    const Recibida nuevo =
        enviar("POST", "/api/admin/facturacion/emisores", cuerpoDeEmisor(), token_);
    ASSERT_EQ(nuevo.status, 200);
    const Json& creado = nuevo.cuerpo.at("data");
    // The id follows the professional's: p2 gets em-p2.
    EXPECT_EQ(creado.at("id"), "em-p2");
    EXPECT_EQ(creado.at("profesionalNombre"), "Dr. Luis Paredes");
    EXPECT_EQ(creado.at("usable"), true);
    EXPECT_EQ(creado.at("probadoEnPruebas"), false);
    // Named and not used directly in the loop, because items() refers to the object, and a
    // temporary would be gone before the first turn.
    const Json enviado = cuerpoDeEmisor();
    for (const auto& [clave, valor] : enviado.items()) {
        EXPECT_EQ(creado.at(clave), valor) << clave;
    }
    const Json conTres = config();
    ASSERT_EQ(conTres.at("emisores").size(), 3u);
    EXPECT_EQ(conTres.at("emisores").at(2), creado);

    // The practice's data changes; its owner, test verdict and warning are the server's.
    const Json antes = emisorConId(conTres, "em-consultorio");
    // The body still says it belongs to p2, although the issuer is the practice's. The server must
    // ignore that, and the owner is checked to be null below.
    Json cambios = cuerpoDeEmisor();
    cambios["razonSocial"] = "CONSULTORIO MEDICO DEMO CIA. LTDA.";
    cambios["ruc"] = antes.at("ruc");
    cambios["regimen"] = "general";
    cambios["activo"] = false;
    const Recibida cambiado =
        enviar("PUT", "/api/admin/facturacion/emisores/em-consultorio", cambios, token_);
    ASSERT_EQ(cambiado.status, 200);
    const Json despues = config();
    EXPECT_EQ(despues.at("emisores").at(0), cambiado.cuerpo.at("data"));
    // Bound to the new configuration, from which the position, the id and the fields are checked:
    // a replaced issuer keeps its place in the list.
    const Json& consultorio = despues.at("emisores").at(0);
    EXPECT_EQ(consultorio.at("id"), "em-consultorio");
    EXPECT_TRUE(consultorio.at("profesionalId").is_null());
    EXPECT_TRUE(consultorio.at("profesionalNombre").is_null());
    EXPECT_EQ(consultorio.at("razonSocial"), "CONSULTORIO MEDICO DEMO CIA. LTDA.");
    EXPECT_EQ(consultorio.at("aviso"), antes.at("aviso"));
    EXPECT_EQ(consultorio.at("probadoEnPruebas"), false);
    // Out of use, it can no longer issue.
    EXPECT_EQ(consultorio.at("usable"), false);
    EXPECT_EQ(despues.at("emisores").at(1), conTres.at("emisores").at(1));
    EXPECT_EQ(despues.at("emisores").at(2), creado);

    // The professional already in production may stay there.
    Json enProduccion = cuerpoDeEmisor();
    // This issuer was already tested and is in production in the sample, so the environment 2 that
    // a new issuer is refused is allowed here.
    enProduccion["profesionalId"] = "p1";
    enProduccion["ruc"] = "1714982632001";
    enProduccion["ambiente"] = 2;
    EXPECT_EQ(enviar("PUT", "/api/admin/facturacion/emisores/em-p1", enProduccion, token_).status,
              200);
}

TEST_F(FacturacionDeLaDemoTest,
       IssuerDataTheTaxAuthorityWouldRefuseIsAnsweredByFieldAndKeepsNothing) {
    // The valid body with one field changed. Since the unchanged one is accepted, a refusal can
    // only be due to that field.
    const auto con = [](const char* clave, const Json& valor) {
        return conCambio(cuerpoDeEmisor(), clave, valor);
    };
    // A value that can be read but is not acceptable is 422 with its field; one of the wrong type
    // is 400 without any. Production is refused twice, for a new issuer and for the practice's,
    // which has not been tested yet.
    const RechazoFiscal rechazos[] = {
        {"the practice again", "POST", "", con("profesionalId", nullptr), 422, "profesionalId"},
        {"a professional with one", "POST", "", con("profesionalId", "p1"), 422, "profesionalId"},
        {"someone else's professional", "POST", "", con("profesionalId", "p9"), 422,
         "profesionalId"},
        {"a cédula for a RUC", "POST", "", con("ruc", "1709865438"), 422, "ruc"},
        {"a blank legal name", "POST", "", con("razonSocial", "  "), 422, "razonSocial"},
        {"no head office", "POST", "", con("dirMatriz", nullptr), 422, "dirMatriz"},
        {"a short establishment", "POST", "", con("estab", "1"), 422, "estab"},
        {"an emission point with letters", "POST", "", con("ptoEmi", "00A"), 422, "ptoEmi"},
        {"an unknown regime", "POST", "", con("regimen", "especial"), 422, "regimen"},
        {"production for a new one", "POST", "", con("ambiente", 2), 422, "ambiente"},
        {"a third environment", "POST", "", con("ambiente", 3), 422, "ambiente"},
        {"a first number of 0", "POST", "", con("facturaDesde", 0), 422, "facturaDesde"},
        {"production before a test", "PUT", "em-consultorio", con("ambiente", 2), 422, "ambiente"},
        {"an environment as text", "POST", "", con("ambiente", "1"), 400, nullptr},
        {"a flag as text", "POST", "", con("activo", "si"), 400, nullptr},
        {"not an object", "POST", "", Json::array(), 400, nullptr},
        {"an unknown issuer", "PUT", "em-x", cuerpoDeEmisor(), 404, nullptr},
    };
    const Json antes = config();
    for (const auto& r : rechazos) {
        SCOPED_TRACE(r.nombre);
        // `*r.id` is the first character, which is the terminator when the id is empty; then the
        // path stays that of the collection.
        const QString ruta = QStringLiteral("/api/admin/facturacion/emisores") +
                             (*r.id ? QStringLiteral("/") + QString::fromUtf8(r.id) : QString());
        const Recibida respuesta = enviar(r.metodo, ruta, r.cuerpo, token_);
        EXPECT_EQ(respuesta.status, r.status);
        EXPECT_FALSE(respuesta.cuerpo.value("message", "").empty());
        if (r.campo) {
            // Exactly one field is named, so the valid ones are not complained about.
            EXPECT_EQ(clavesDe(respuesta.cuerpo.at("errors")), std::vector<std::string>{r.campo});
            // The general message repeats the field's first error, for a client that shows one
            // line.
            EXPECT_EQ(respuesta.cuerpo.at("message"),
                      respuesta.cuerpo.at("errors").at(r.campo).at(0));
        }
        EXPECT_EQ(config(), antes);
    }
}

// The services fill in the lines of an invoice, so each needs a name and a price. One belongs to a
// single professional, to show that it is offered only with that professional's invoices.
TEST_F(FacturacionDeLaDemoTest, TheServicesHaveTheirPricesAndOneIsOfferedByOneProfessional) {
    const Recibida servicios = enviar("GET", "/api/admin/servicios", nullptr, token_);
    ASSERT_EQ(servicios.status, 200);
    const Json& lista = servicios.cuerpo.at("data");
    ASSERT_EQ(lista.size(), 4u);
    std::set<std::string> ids;
    std::vector<std::string> deUnProfesional;
    for (const Json& servicio : lista) {
        SCOPED_TRACE(servicio.dump());
        ids.insert(servicio.at("id"));
        EXPECT_FALSE(servicio.at("nombre").get<std::string>().empty());
        EXPECT_GT(servicio.at("precioCents").get<std::int64_t>(), 0);
        // Null means that the whole practice offers it.
        if (!servicio.at("profesionalId").is_null()) {
            deUnProfesional.push_back(servicio.at("profesionalId"));
        }
    }
    EXPECT_EQ(ids.size(), 4u);
    // Another professional's than the sample user's, so that her invoices leave it out.
    ASSERT_EQ(deUnProfesional.size(), 1u);
    const Json configuracion = config();
    EXPECT_NE(deUnProfesional[0], configuracion.at("miProfesionalId"));
    const Json& profesionales = configuracion.at("profesionales");
    EXPECT_TRUE(std::any_of(profesionales.begin(), profesionales.end(),
                            [&](const Json& p) { return p.at("id") == deUnProfesional[0]; }));
}

const QString kComprobantesDeLaDemo = QStringLiteral("/api/admin/facturacion/comprobantes");

QString rutaDeComprobante(const std::string& id, const char* final = "") {
    return kComprobantesDeLaDemo + u'/' + QString::fromStdString(id) + QString::fromLatin1(final);
}

// A line of a document: the quantity may have decimals, and the amounts are whole cents. The VAT
// code is "0" for 0 % and "4" for 15 %, as the totals in the tests show.
Json lineaDeFactura(const char* descripcion, double cantidad, std::int64_t precio,
                    std::int64_t descuento = 0, const char* iva = "0") {
    return {{"descripcion", descripcion},
            {"cantidad", cantidad},
            {"precioCents", precio},
            {"descuentoCents", descuento},
            {"ivaCodigo", iva}};
}

// A document's body as the editor sends it: an invoice of the sample user's own RUC.
Json cuerpoDeFactura(Json detalles = Json::array({lineaDeFactura("Consulta general", 1, 3500)})) {
    // The buyer's name has accents, angle brackets and an ampersand, so the XML made from it is
    // right only if they are escaped. The issuer, em-p1, is in production and may also make sales
    // notes, so the same body serves for both kinds.
    return {{"tipo", "factura"},
            {"emisorId", "em-p1"},
            {"comprador",
             {{"tipoId", "05"},
              {"id", "1306789122"},
              {"nombre", "ANA LUCÍA MENDOZA <ZAMBRANO> & CÍA"},
              {"direccion", nullptr},
              {"correo", "amendoza@correo.example"},
              {"telefono", nullptr}}},
            {"formaPago", "01"},
            {"observacion", nullptr},
            {"detalles", std::move(detalles)}};
}

// Each element's text by its path under the root ("infoTributaria/ruc"), the first one of a
// path; "" holds the root's name and "@id" its id.
std::map<QString, QString> valoresDelXml(const QByteArray& xml) {
    std::map<QString, QString> valores;
    QXmlStreamReader lector(xml);
    QStringList camino;
    while (!lector.atEnd()) {
        const QXmlStreamReader::TokenType token = lector.readNext();
        if (token == QXmlStreamReader::StartElement) {
            // Nothing is open yet, so this is the root. Its name and id are stored under special
            // keys, as its own path would be empty.
            if (camino.isEmpty()) {
                valores[QString()] = lector.name().toString();
                valores[QStringLiteral("@id")] =
                    lector.attributes().value(QLatin1String("id")).toString();
            }
            camino.append(lector.name().toString());
        } else if (token == QXmlStreamReader::EndElement) {
            camino.removeLast();
        } else if (token == QXmlStreamReader::Characters && camino.size() > 1) {
            // `camino` starts with the root, which mid(1) leaves out: factura, infoTributaria, ruc
            // becomes "infoTributaria/ruc". try_emplace keeps the value already there, so with two
            // invoice lines "detalles/detalle/descripcion" is the first one's.
            valores.try_emplace(camino.mid(1).join(u'/'), lector.text().toString());
        }
    }
    // Badly formed XML ends the loop as well, so the error has to be looked at after it.
    EXPECT_FALSE(lector.hasError()) << lector.errorString().toStdString();
    return valores;
}

// The XML after its declaration, as libxml2 writes it in Canonical XML.
QByteArray canonico(const QByteArray& xml, const QString& carpeta) {
    const QString archivo = carpeta + QStringLiteral("/factura.xml");
    escribirArchivo(archivo, xml);
    QProcess xmllint;
    // Uses the xmllint program, which has to be installed where the tests run. An independent
    // canonicaliser shows that the server's text is already in that form.
    xmllint.start(QStringLiteral("xmllint"), {QStringLiteral("--c14n"), archivo});
    EXPECT_TRUE(xmllint.waitForFinished(10000));
    return xmllint.readAllStandardOutput();
}

QByteArray sinDeclaracionXml(const QByteArray& xml) {
    // Canonical XML has no declaration, so it is cut off before the two are compared: what follows
    // the first "?>".
    return xml.mid(xml.indexOf("?>") + 2);
}

TEST_F(FacturacionDeLaDemoTest, ASaveAnswersTheStoredDraftWithItsTotalsFirstInTheList) {
    // The subtotal rounds each line to the cent: 1.5 × 1001 is 1501.5, so 1502, and its 15 % is
    // 225.3, so 225. For 333 cents the VAT is 49.95, so 50. A discount larger than its line leaves
    // 0 and not a negative amount. With two rates just the 2000 at 15 % pay, 300.
    const struct {
        const char* nombre;
        const char* tipo;
        Json detalles;
        std::int64_t subtotal;
        std::int64_t iva;
    } casos[] = {
        {"1,5 × 10,01 at 15 %",
         "factura",
         {lineaDeFactura("Curación", 1.5, 1001, 0, "4")},
         1502,
         225},
        {"333 cents at 15 %", "factura", {lineaDeFactura("Curación", 1, 333, 0, "4")}, 333, 50},
        {"a discount above its line", "factura", {lineaDeFactura("Curación", 1, 500, 700)}, 0, 0},
        {"lines at 0 % and 15 %",
         "factura",
         {lineaDeFactura("Consulta", 1, 3500), lineaDeFactura("Curación", 2, 1000, 0, "4")},
         5500,
         300},
        {"a sales note has no VAT",
         "nota_venta",
         {lineaDeFactura("Curación", 1, 1000, 0, "4")},
         1000,
         0},
    };
    // The number of documents before any is added, which the count after each save is compared
    // with.
    const std::size_t antes =
        enviar("GET", kComprobantesDeLaDemo, nullptr, token_).cuerpo.at("data").size();
    int creados = 0;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        Json cuerpo = cuerpoDeFactura(c.detalles);
        cuerpo["tipo"] = c.tipo;
        const Recibida guardado = enviar("POST", kComprobantesDeLaDemo, cuerpo, token_);
        ASSERT_EQ(guardado.status, 200);
        ++creados;
        EXPECT_EQ(guardado.cuerpo.at("avisos"), Json::array());
        const Json& comprobante = guardado.cuerpo.at("data");
        // The sample ends at fc-12, so the new ones are fc-13, fc-14 and so on.
        EXPECT_EQ(comprobante.at("id"), "fc-" + std::to_string(12 + creados));
        EXPECT_EQ(comprobante.at("estado"), "borrador");
        EXPECT_TRUE(comprobante.at("numero").is_null());
        EXPECT_EQ(comprobante.at("comprador"), cuerpo.at("comprador"));
        EXPECT_EQ(comprobante.at("subtotalCents"), c.subtotal);
        EXPECT_EQ(comprobante.at("ivaCents"), c.iva);
        EXPECT_EQ(comprobante.at("totalCents"), c.subtotal + c.iva);
        EXPECT_EQ(comprobante.at("detalles").size(), c.detalles.size());
        if (std::string(c.tipo) == "nota_venta") {
            // A sales note has no form of payment and no VAT. Both were sent, the second as "4",
            // and the server drops them instead of refusing the body.
            EXPECT_TRUE(comprobante.at("formaPago").is_null());
            EXPECT_EQ(comprobante.at("detalles").at(0).at("ivaCodigo"), "0");
        }
        EXPECT_LE(instanteDe(comprobante.at("createdAt")), QDateTime::currentDateTime());
        // It reads back as answered, first in the list.
        const Json lista = enviar("GET", kComprobantesDeLaDemo, nullptr, token_).cuerpo.at("data");
        EXPECT_EQ(lista.size(), antes + creados);
        // The newest goes first, so the list reads from the latest to the oldest.
        EXPECT_EQ(lista.at(0), comprobante);
        EXPECT_EQ(enviar("GET", rutaDeComprobante(comprobante.at("id")), nullptr, token_)
                      .cuerpo.at("data"),
                  comprobante);
    }

    // A change replaces the draft's data in its place and keeps its id and creation.
    const Json primero =
        enviar("GET", rutaDeComprobante("fc-13"), nullptr, token_).cuerpo.at("data");
    // A complete body, as a save replaces the data and does not merge it: two units at 3500 give
    // the 7000 expected below.
    Json cambios = cuerpoDeFactura({lineaDeFactura("Consulta", 2, 3500)});
    cambios["comprador"] = {
        {"tipoId", "07"}, {"id", "9999999999999"}, {"nombre", "CONSUMIDOR FINAL"}};
    const Recibida cambiado = enviar("PUT", rutaDeComprobante("fc-13"), cambios, token_);
    ASSERT_EQ(cambiado.status, 200);
    const Json& despues = cambiado.cuerpo.at("data");
    EXPECT_EQ(despues.at("id"), "fc-13");
    EXPECT_EQ(despues.at("createdAt"), primero.at("createdAt"));
    EXPECT_EQ(despues.at("totalCents"), 7000);
    EXPECT_EQ(despues.at("comprador").at("nombre"), "CONSUMIDOR FINAL");
    // This buyer was sent without an e-mail. It comes out as null, and the one of the earlier
    // buyer does not stay behind.
    EXPECT_TRUE(despues.at("comprador").at("correo").is_null());
    const Json lista = enviar("GET", kComprobantesDeLaDemo, nullptr, token_).cuerpo.at("data");
    EXPECT_EQ(lista.size(), antes + creados);
    // fc-13 was the first one created and each later one went in front of it, so it is now at
    // position 4, the number created less one. The change did not move it.
    EXPECT_EQ(lista.at(creados - 1), despues);
}

TEST_F(FacturacionDeLaDemoTest, ASaveTheServerWouldRefuseIsAnsweredAndKeepsNothing) {
    // As with the issuers, one field of an accepted body is changed in each case.
    const auto con = [](const char* clave, const Json& valor) {
        return conCambio(cuerpoDeFactura(), clave, valor);
    };
    // Changes two fields, because a sales note by itself is fine for em-p1. What is refused is the
    // practice's issuer, which has no authorised book of them.
    Json notaDelConsultorio = con("tipo", "nota_venta");
    notaDelConsultorio["emisorId"] = "em-consultorio";
    // The order of the statuses: 422 for a value that can be read but not accepted, 400 for a
    // wrong type or kind, 409 for a document whose state or kind does not allow the change, and
    // 404 for an unknown one.
    const RechazoFiscal rechazos[] = {
        {"an unknown issuer", "POST", "", con("emisorId", "em-x"), 422, "emisorId"},
        {"a sales note of an issuer without a book", "POST", "", notaDelConsultorio, 422,
         "emisorId"},
        {"no lines", "POST", "", con("detalles", Json::array()), 422, "detalles"},
        {"a quantity of 0", "POST", "",
         con("detalles", Json::array({lineaDeFactura("Consulta", 0, 3500)})), 422, "detalles"},
        {"a blank description", "POST", "",
         con("detalles", Json::array({lineaDeFactura(" ", 1, 3500)})), 422, "detalles"},
        {"a quantity as text", "POST", "",
         con("detalles", Json::array({Json{{"descripcion", "Consulta"}, {"cantidad", "1"}}})), 400,
         nullptr},
        {"a price with cents as a fraction", "POST", "",
         con("detalles", Json::array({Json{{"descripcion", "Consulta"}, {"precioCents", 35.5}}})),
         400, nullptr},
        {"another kind", "POST", "", con("tipo", "recibo"), 400, nullptr},
        {"a buyer that is a text", "POST", "", con("comprador", "Ana"), 400, nullptr},
        {"an authorised invoice", "PUT", "fc-08", cuerpoDeFactura(), 409, nullptr},
        {"a draft made another kind", "PUT", "fc-12", con("tipo", "nota_venta"), 409, nullptr},
        {"an unknown document", "PUT", "fc-x", cuerpoDeFactura(), 404, nullptr},
    };
    const Json antes = enviar("GET", kComprobantesDeLaDemo, nullptr, token_).cuerpo;
    for (const auto& r : rechazos) {
        SCOPED_TRACE(r.nombre);
        const QString ruta = *r.id ? rutaDeComprobante(r.id) : kComprobantesDeLaDemo;
        const Recibida respuesta = enviar(r.metodo, ruta, r.cuerpo, token_);
        EXPECT_EQ(respuesta.status, r.status);
        EXPECT_FALSE(respuesta.cuerpo.value("message", "").empty());
        if (r.campo) {
            EXPECT_EQ(clavesDe(respuesta.cuerpo.at("errors")), std::vector<std::string>{r.campo});
        }
        // The whole list is compared, so a refused save cannot have added, moved or altered any
        // document.
        EXPECT_EQ(enviar("GET", kComprobantesDeLaDemo, nullptr, token_).cuerpo, antes);
    }
}

TEST_F(FacturacionDeLaDemoTest,
       NumberingGivesTheSeriesNextNumberAndTheUnsignedXmlOfIssuerAndBuyer) {
    // Two lines at different rates: 3500 and 1502 make 5002, the VAT on the second is 225, and the
    // total 5227. They appear in the XML as 50.02 and 52.27.
    const Recibida guardado =
        enviar("POST", kComprobantesDeLaDemo,
               cuerpoDeFactura({lineaDeFactura("Consulta general", 1, 3500),
                                lineaDeFactura("Curación", 1.5, 1001, 0, "4")}),
               token_);
    ASSERT_EQ(guardado.status, 200);
    const std::string id = guardado.cuerpo.at("data").at("id");
    // Taken before numbering on purpose, to be compared later with the XML of the numbered
    // invoice.
    const auto [estadoPrevio, tipoPrevio, previo] =
        pedir("GET", rutaDeComprobante(id, "/xml-previo"), token_);
    ASSERT_EQ(estadoPrevio, 200);
    EXPECT_TRUE(tipoPrevio.startsWith(QStringLiteral("application/xml")));
    // The preview numbers nothing.
    EXPECT_TRUE(enviar("GET", rutaDeComprobante(id), nullptr, token_)
                    .cuerpo.at("data")
                    .at("numero")
                    .is_null());

    const Recibida numerado = enviar("POST", rutaDeComprobante(id, "/numerar"), nullptr, token_);
    ASSERT_EQ(numerado.status, 200);
    const Json& comprobante = numerado.cuerpo.at("data");
    // After the highest of Dra. Salazar's series in the samples, 131.
    EXPECT_EQ(comprobante.at("numero"), "001-001-000000132");
    EXPECT_EQ(comprobante.at("estado"), "borrador");
    EXPECT_EQ(comprobante.at("fechaEmision"),
              QDate::currentDate().toString(Qt::ISODate).toStdString());
    EXPECT_EQ(comprobante.at("ambiente"), 2);
    const QByteArray xml = QByteArray::fromStdString(numerado.cuerpo.at("xml").get<std::string>());
    // So the preview already shows the number and the access key that the invoice will get,
    // without taking them.
    EXPECT_EQ(previo, xml) << "the preview is the XML the numbering gives";
    EXPECT_TRUE(
        xml.startsWith(R"(<?xml version="1.0" encoding="UTF-8"?><factura id="comprobante" )"));
    // A signature is made over the canonical form. If the XML is already in it, the signed bytes
    // are the ones that were sent, and the check does not depend on how a tool rewrites them.
    EXPECT_EQ(canonico(xml, raiz_.path()), sinDeclaracionXml(xml))
        << "the signer keeps it as it is";

    const std::map<QString, QString> valores = valoresDelXml(xml);
    EXPECT_EQ(valores.at(QString()), QStringLiteral("factura"));
    EXPECT_EQ(valores.at(QStringLiteral("@id")), QStringLiteral("comprobante"));
    const Json emisor = emisorConId(config(), "em-p1");
    // The issuer's values are read from the configuration and the rest are the ones sent. The
    // buyer's name is expected with its brackets and ampersand back, since the reader undoes the
    // escaping.
    const std::pair<const char*, std::string> esperados[] = {
        {"infoTributaria/ruc", emisor.at("ruc")},
        {"infoTributaria/razonSocial", emisor.at("razonSocial")},
        {"infoTributaria/secuencial", "000000132"},
        {"infoTributaria/ambiente", "2"},
        {"infoFactura/identificacionComprador", "1306789122"},
        {"infoFactura/razonSocialComprador", "ANA LUCÍA MENDOZA <ZAMBRANO> & CÍA"},
        {"infoFactura/fechaEmision",
         QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")).toStdString()},
        {"infoFactura/totalSinImpuestos", "50.02"},
        {"infoFactura/importeTotal", "52.27"},
        {"infoFactura/pagos/pago/formaPago", "01"},
        {"detalles/detalle/descripcion", "Consulta general"},
        {"infoAdicional/campoAdicional", "amendoza@correo.example"},
    };
    for (const auto& [camino, valor] : esperados) {
        SCOPED_TRACE(camino);
        ASSERT_TRUE(valores.contains(QString::fromLatin1(camino)));
        EXPECT_EQ(valores.at(QString::fromLatin1(camino)).toStdString(), valor);
    }
    const std::string clave =
        valores.at(QStringLiteral("infoTributaria/claveAcceso")).toStdString();
    // Asserted because the cuts below and claveConSuDigito() read fixed positions.
    ASSERT_EQ(clave.size(), 49u);
    EXPECT_EQ(clave.substr(10, 13), emisor.at("ruc"));
    EXPECT_EQ(clave.substr(24, 15), "001001000000132");
    EXPECT_TRUE(claveConSuDigito(clave)) << clave;

    // Asked again it keeps its number; the next invoice takes the one after.
    const Recibida otraVez = enviar("POST", rutaDeComprobante(id, "/numerar"), nullptr, token_);
    EXPECT_EQ(otraVez.cuerpo.at("data").at("numero"), "001-001-000000132");
    // The same XML too, not just the same number, so a repeated request does not invalidate one
    // that is being signed.
    EXPECT_EQ(QByteArray::fromStdString(otraVez.cuerpo.at("xml").get<std::string>()), xml);
    EXPECT_EQ(std::get<2>(pedir("GET", rutaDeComprobante(id, "/xml-previo"), token_)), xml);

    // A final consumer's, of the practice's RUC, in its own series and environment.
    Json alConsumidor = cuerpoDeFactura();
    alConsumidor["emisorId"] = "em-consultorio";
    alConsumidor["comprador"] = {
        {"tipoId", "07"}, {"id", "9999999999999"}, {"nombre", "CONSUMIDOR FINAL"}};
    const std::string otro =
        enviar("POST", kComprobantesDeLaDemo, alConsumidor, token_).cuerpo.at("data").at("id");
    const Recibida delConsultorio =
        enviar("POST", rutaDeComprobante(otro, "/numerar"), nullptr, token_);
    ASSERT_EQ(delConsultorio.status, 200);
    // The practice has its own sequence: its next number is 3, although the other issuer has the
    // same establishment and emission point and is at 132.
    EXPECT_EQ(delConsultorio.cuerpo.at("data").at("numero"), "001-001-000000003");
    const std::map<QString, QString> alFinal = valoresDelXml(
        QByteArray::fromStdString(delConsultorio.cuerpo.at("xml").get<std::string>()));
    EXPECT_EQ(alFinal.at(QStringLiteral("infoFactura/tipoIdentificacionComprador")),
              QStringLiteral("07"));
    EXPECT_EQ(alFinal.at(QStringLiteral("infoFactura/identificacionComprador")),
              QStringLiteral("9999999999999"));
    EXPECT_EQ(alFinal.at(QStringLiteral("infoTributaria/ambiente")), QStringLiteral("1"));
    // The additional field carries the buyer's e-mail. Without one it is left out altogether, not
    // written empty.
    EXPECT_FALSE(alFinal.contains(QStringLiteral("infoAdicional/campoAdicional")));

    // Neither a sales note nor an authorised invoice can be numbered, and the preview follows the
    // same rule for the sales note.
    const struct {
        const char* id;
        const char* final;
        int status;
    } rechazos[] = {
        {"fc-11", "/numerar", 409},  // a sales note
        {"fc-08", "/numerar", 409},  // authorised
        {"fc-x", "/numerar", 404},  {"fc-11", "/xml-previo", 409}, {"fc-x", "/xml-previo", 404},
    };
    for (const auto& r : rechazos) {
        SCOPED_TRACE(std::string(r.id) + r.final);
        // Numbering changes the invoice and is a POST; the preview is a read. The method follows
        // from the end of the path.
        EXPECT_EQ(std::get<0>(pedir(std::string(r.final) == "/numerar" ? "POST" : "GET",
                                    rutaDeComprobante(r.id, r.final), token_)),
                  r.status);
    }
}

// A certificate of that holder made for the test, in DER.
QByteArray certificadoDePrueba(const QString& carpeta, const QString& titular) {
    QProcess openssl;
    // Needs the openssl program. It makes a self-signed certificate valid for two days, with the
    // holder as common name, and writes the key and the certificate into the test's temporary
    // folder, which goes away with the test.
    openssl.start(
        QStringLiteral("openssl"),
        {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
         QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
         QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
         QStringLiteral("-keyout"), carpeta + QStringLiteral("/llave.pem"), QStringLiteral("-subj"),
         QStringLiteral("/CN=") + titular, QStringLiteral("-days"), QStringLiteral("2"),
         QStringLiteral("-outform"), QStringLiteral("DER"), QStringLiteral("-out"),
         carpeta + QStringLiteral("/certificado.der")});
    EXPECT_TRUE(openssl.waitForFinished(20000));
    // The exit code is checked so that a failure is reported with openssl's own message, and not
    // later as an empty certificate.
    EXPECT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().toStdString();
    QFile archivo(carpeta + QStringLiteral("/certificado.der"));
    EXPECT_TRUE(archivo.open(QIODevice::ReadOnly));
    return archivo.readAll();
}

// The invoice with a signature element carrying that certificate before its closing tag, as
// the server sees a signed one (it does not check the signature itself).
std::string conFirma(const std::string& xml, const QByteArray& certificado) {
    const std::string firma =
        R"(<ds:Signature xmlns:ds="http://www.w3.org/2000/09/xmldsig#" Id="Signature1"><ds:KeyInfo><ds:X509Data><ds:X509Certificate>)" +
        certificado.toBase64().toStdString() +
        "</ds:X509Certificate></ds:X509Data></ds:KeyInfo></ds:Signature>";
    // The last closing tag is looked for from the end, and the signature goes just before it,
    // inside the root, where an enveloped signature belongs.
    const std::size_t cierre = xml.rfind("</factura>");
    return xml.substr(0, cierre) + firma + xml.substr(cierre);
}

// Takes one invoice through its whole life: draft, refused without a number, numbered, refused
// with the wrong XML, authorised and then closed to changes.
TEST_F(FacturacionDeLaDemoTest, ASignedInvoiceIsAuthorisedWithItsSignerAndItsOwnXmlAndRide) {
    const std::string id =
        enviar("POST", kComprobantesDeLaDemo, cuerpoDeFactura(), token_).cuerpo.at("data").at("id");
    const QByteArray certificado =
        certificadoDePrueba(raiz_.path(), QStringLiteral("SALAZAR VEGA ANA CRISTINA PRUEBA"));
    // Not numbered yet, it has no access key to sign.
    EXPECT_EQ(enviar("POST", rutaDeComprobante(id, "/firmado"),
                     {{"xml", conFirma("<factura></factura>", certificado)}}, token_)
                  .status,
              409);
    // The state after this request is what the refusals below are compared with.
    const Recibida numerado = enviar("POST", rutaDeComprobante(id, "/numerar"), nullptr, token_);
    ASSERT_EQ(numerado.status, 200);
    const std::string xml = numerado.cuerpo.at("xml");
    // Replaces the digits of the access key with a single 1, so the XML is signed but belongs to
    // another invoice than the one in the path.
    const std::string otraFactura =
        std::regex_replace(xml, std::regex("<claveAcceso>[0-9]+"), "<claveAcceso>1");

    const struct {
        const char* nombre;
        Json cuerpo;
        int status;
    } rechazos[] = {
        {"the XML unsigned", {{"xml", xml}}, 422},
        {"another invoice signed", {{"xml", conFirma(otraFactura, certificado)}}, 422},
        {"no XML", Json::object(), 400},
        {"the XML as a number", {{"xml", 1}}, 400},
    };
    for (const auto& r : rechazos) {
        SCOPED_TRACE(r.nombre);
        const Recibida respuesta =
            enviar("POST", rutaDeComprobante(id, "/firmado"), r.cuerpo, token_);
        EXPECT_EQ(respuesta.status, r.status);
        EXPECT_FALSE(respuesta.cuerpo.value("message", "").empty());
        // A refused signature leaves the invoice numbered and ready, so the right one can still be
        // sent.
        EXPECT_EQ(enviar("GET", rutaDeComprobante(id), nullptr, token_).cuerpo.at("data"),
                  numerado.cuerpo.at("data"));
    }

    // The XML exactly as numbering gave it, with the signature added and nothing else touched.
    const std::string firmado = conFirma(xml, certificado);
    const Recibida autorizado =
        enviar("POST", rutaDeComprobante(id, "/firmado"), {{"xml", firmado}}, token_);
    ASSERT_EQ(autorizado.status, 200);
    const Json& comprobante = autorizado.cuerpo.at("data");
    EXPECT_EQ(comprobante.at("estado"), "autorizado");
    EXPECT_EQ(comprobante.at("numero"), "001-001-000000132");
    // The signer's name is read from the certificate inside the signature: it is the common name
    // that certificadoDePrueba() was given.
    EXPECT_EQ(comprobante.at("firmante"), "SALAZAR VEGA ANA CRISTINA PRUEBA");
    // The authorisation number is the invoice's own access key, so it is read from the XML that
    // was signed and not invented.
    EXPECT_EQ(comprobante.at("numeroAutorizacion"),
              valoresDelXml(QByteArray::fromStdString(xml))
                  .at(QStringLiteral("infoTributaria/claveAcceso"))
                  .toStdString());
    EXPECT_LE(instanteDe(comprobante.at("autorizadoAt")), QDateTime::currentDateTime());
    EXPECT_EQ(comprobante.at("sri").at("estado"), "AUTORIZADO");
    EXPECT_EQ(comprobante.at("pendiente"), false);
    EXPECT_EQ(enviar("GET", rutaDeComprobante(id), nullptr, token_).cuerpo.at("data"), comprobante);
    // Its authorised XML is what was signed.
    const auto [estado, tipo, bytes] = pedir("GET", rutaDeComprobante(id, "/xml"), token_);
    EXPECT_EQ(estado, 200);
    EXPECT_TRUE(tipo.startsWith(QStringLiteral("application/xml")));
    // Byte for byte, because any rewriting would break a real signature.
    EXPECT_EQ(bytes.toStdString(), firmado);
    const auto [estadoDelRide, tipoDelRide, ride] =
        pedir("GET", rutaDeComprobante(id, "/ride"), token_);
    EXPECT_EQ(estadoDelRide, 200);
    EXPECT_TRUE(abreComoPdf(ride));
    // Once signed, neither numbered, signed nor changed again.
    EXPECT_EQ(enviar("POST", rutaDeComprobante(id, "/firmado"), {{"xml", firmado}}, token_).status,
              409);
    // Signing is final: a second signature, a new number and a change of data are refused alike,
    // with 409.
    EXPECT_EQ(enviar("POST", rutaDeComprobante(id, "/numerar"), nullptr, token_).status, 409);
    EXPECT_EQ(enviar("PUT", rutaDeComprobante(id), cuerpoDeFactura(), token_).status, 409);
}

// The printed form and the XML exist from the authorisation on, so both are asked for in each
// state and must agree.
TEST_F(FacturacionDeLaDemoTest, OnlyAnAuthorisedInvoiceHasItsRideAndXml) {
    const Json lista = enviar("GET", kComprobantesDeLaDemo, nullptr, token_).cuerpo.at("data");
    // One document for each state in the samples. The annulled fc-02 still has both, since it was
    // authorised before, while the registered sales note never goes through authorisation and has
    // neither.
    const struct {
        const char* id;
        int status;
    } casos[] = {
        {"fc-08", 200},  // authorised
        {"fc-01", 200},  // authorised, to a final consumer
        {"fc-02", 200},  // annulled after its authorisation
        {"fc-10", 409},  // signed
        {"fc-09", 409},  // sent, waiting
        {"fc-06", 409},  // not authorised
        {"fc-12", 409},  // a draft
        {"fc-07", 409},  // a registered sales note
        {"fc-x", 404},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.id);
        const auto [estadoDelRide, tipoDelRide, ride] =
            pedir("GET", rutaDeComprobante(c.id, "/ride"), token_);
        EXPECT_EQ(estadoDelRide, c.status);
        const auto [estado, tipo, xml] = pedir("GET", rutaDeComprobante(c.id, "/xml"), token_);
        EXPECT_EQ(estado, c.status);
        // The refusals carry no file, so the rest is for the authorised ones.
        if (c.status != 200) {
            continue;
        }
        EXPECT_EQ(tipoDelRide, QStringLiteral("application/pdf"));
        EXPECT_TRUE(abreComoPdf(ride));
        // The samples' XML, built again, under their authorisation number.
        const auto fila = std::find_if(lista.begin(), lista.end(),
                                       [&](const Json& f) { return f.at("id") == c.id; });
        // Asserted, as the iterator is used on the next line.
        ASSERT_NE(fila, lista.end());
        // The sample files hold no XML, so the server makes it from the stored data. The access
        // key must come out equal to the authorisation number written in the sample, or the two
        // would contradict each other.
        EXPECT_EQ(valoresDelXml(xml).at(QStringLiteral("infoTributaria/claveAcceso")).toStdString(),
                  fila->at("numeroAutorizacion"));
    }
    // An authorised invoice that opens with a session does not open without one.
    EXPECT_EQ(std::get<0>(pedir("GET", rutaDeComprobante("fc-08", "/ride"))), 401);
}

}  // namespace
