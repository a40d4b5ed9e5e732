// Answers built offline from related stored copies: searches, filters, order and paging as the
// server gives them.
#include "core/offline/respuestas_relacionadas.h"
#include "core/offline/reglas_relacionadas.h"

#include "esperar.h"

#include <QMap>

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <memory>

namespace {

using namespace relacionadas;

// The id is that of the first entry in the export used by the FAQ test, so this path must find
// exactly that entry.
const QString kFaq = QStringLiteral("/api/admin/faqs/0f8fad5b-d9cb-469f-a165-70867728950e");

// Both parameters are taken by value because a coroutine keeps its own copies of them; references
// could dangle once the caller's expression has ended.
QCoro::Task<std::optional<Json>> leerDe(std::shared_ptr<const QMap<QString, Json>> copias,
                                        QString clave) {
    const auto it = copias->constFind(clave);
    co_return it == copias->constEnd() ? std::nullopt : std::optional<Json>(*it);
}

// The related answer of `ruta` with `query` when only `copias` are stored.
std::optional<Json> contestar(const QMap<QString, Json>& copias, const QString& ruta,
                              std::optional<Json> query = {},
                              std::optional<QString> miId = QStringLiteral("u1")) {
    // The copies are shared and not referenced, so each read holds the map alive for itself.
    auto guardadas = std::make_shared<const QMap<QString, Json>>(copias);
    // A plain lambda that hands its capture on as an argument. Were the lambda itself the
    // coroutine, its captures would live in the lambda object and not in the coroutine frame.
    LeerCopia leer = [guardadas](QString clave) {
        return leerDe(guardadas, std::move(clave));
    };
    return esperar(contestarSinCopiaExacta(ruta, std::move(query), leer, std::move(miId)));
}

// The nested braces make an object with one member, the envelope in which the stored lists and the
// answers carry their elements.
Json conData(Json data) {
    return Json{{"data", std::move(data)}};
}

// The values of `campo` in the answer's "data", in order.
std::vector<std::string> campos(const std::optional<Json>& respuesta, const char* campo = "id") {
    std::vector<std::string> valores;
    // No answer and an answer with an empty list both come out as an empty vector, so a test that
    // must tell them apart checks the optional first.
    if (!respuesta) {
        return valores;
    }
    for (const Json& e : lista(*respuesta, "data")) {
        // An element that is not an object still takes its place, as an empty string; the agenda
        // test relies on this to see that such an element was kept.
        valores.push_back(textoDeValor(miembro(e, campo)).toStdString());
    }
    return valores;
}

// `n` numbered elements {"id": "<prefijo><i>"} with 1 ≤ i ≤ n.
Json numerados(int n, const std::string& prefijo) {
    Json data = Json::array();
    for (int i = 1; i <= n; ++i) {
        data.push_back({{"id", prefijo + std::to_string(i)}});
    }
    return data;
}

// Covers the folding on its own. The searches further down depend on it: "inaki" has to find
// "Iñaki", and "nunez" has to find "Núñez".
TEST(RespuestasRelacionadas, SearchesFoldAccentsAndCaseLikeTheServer) {
    const struct {
        const char* texto;
        const char* plegado;
    } casos[] = {
        {"José Pérez", "jose perez"},
        {"ÑANDÚ Güiro", "nandu guiro"},
        {"àèìòù ÀÈÌÒÙ", "aeiou aeiou"},
        // Marks outside the server's table stay.
        {"Ärger ç Ê", "ärger ç ê"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.texto);
        // Case is folded even where the mark stays: "Ê" becomes "ê", not "e".
        EXPECT_EQ(sinTildes(QString::fromUtf8(c.texto)), QString::fromUtf8(c.plegado));
    }
}

TEST(RespuestasRelacionadas, PagesOfAStoredListAreTheServersPages) {
    std::vector<Json> elementos;
    for (const Json& e : numerados(65, "c")) {
        elementos.push_back(e);
    }
    // A page skips (pagina - 1) * limite elements: page 3 of 30 skips 60 of the 65 and leaves
    // five, while page 4 skips 90 and is empty. The rows with extreme values matter because that
    // product, or adding the limit to it, does not fit in a qint64 when computed directly.
    const struct {
        const char* caso;
        qint64 pagina;
        qint64 limite;
        std::vector<std::string> ids;
    } casos[] = {
        {"la tercera, incompleta", 3, 30, {"c61", "c62", "c63", "c64", "c65"}},
        {"después de la última", 4, 30, {}},
        {"la segunda de diez",
         2,
         10,
         {"c11", "c12", "c13", "c14", "c15", "c16", "c17", "c18", "c19", "c20"}},
        {"página 0: la primera", 0, 3, {"c1", "c2", "c3"}},
        {"página negativa: la primera", -7, 3, {"c1", "c2", "c3"}},
        {"límite 0: vacía", 1, 0, {}},
        {"límite negativo: vacía", 2, -5, {}},
        {"página enorme: vacía", std::numeric_limits<qint64>::max(), 30, {}},
        {"límite enorme: todas desde el principio", 1, std::numeric_limits<qint64>::max(), {}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        const Json pagina = paginaDe(elementos, c.pagina, c.limite);
        // The row with the huge limit leaves its ids empty in the table, so it is checked by size
        // alone and must skip the comparison below.
        if (c.limite == std::numeric_limits<qint64>::max()) {
            EXPECT_EQ(pagina.size(), 65u);
            continue;
        }
        EXPECT_EQ(campos(conData(pagina)), c.ids);
    }

    // The inbox pages of limit 30 cover the ordered full list once, in order.
    Json conversaciones = Json::array();
    for (int i = 1; i <= 65; ++i) {
        char cuando[32];
        // One minute apart and zero padded, so that text order is also time order: i = 9 gives
        // 00:09 and i = 65 gives 01:05. The text takes 20 characters plus the terminator, well
        // within the buffer.
        std::snprintf(cuando, sizeof cuando, "2024-05-06T%02d:%02d:00Z", i / 60, i % 60);
        conversaciones.push_back({{"id", "c" + std::to_string(i)}, {"lastMessageAt", cuando}});
    }
    const QMap<QString, Json> copias{
        {QStringLiteral("/api/admin/conversations?todos=1"), conData(conversaciones)}};
    std::vector<std::string> vistas;
    for (const int page : {1, 2, 3}) {
        const std::optional<Json> r =
            contestar(copias, QStringLiteral("/api/admin/conversations"), Json{{"page", page}});
        ASSERT_TRUE(r);
        // The stored copy has no meta, so porEspera must come out as false, and total counts the
        // whole list and not the page.
        EXPECT_EQ(r->at("meta"),
                  Json({{"page", page}, {"limit", 30}, {"total", 65}, {"porEspera", false}}));
        const std::vector<std::string> ids = campos(r);
        EXPECT_EQ(ids.size(), page < 3 ? 30u : 5u);
        // Joining the pages shows an element repeated or lost at a page boundary, which the sizes
        // 30, 30 and 5 alone would not.
        vistas.insert(vistas.end(), ids.begin(), ids.end());
    }
    std::vector<std::string> esperadas;
    // The ids run backwards because the highest number has the latest message and the inbox puts
    // that first.
    for (int i = 65; i >= 1; --i) {
        esperadas.push_back("c" + std::to_string(i));
    }
    EXPECT_EQ(vistas, esperadas);
    // A page below 1 is the first, the text of a number counts, anything else is the default.
    for (const Json& page : {Json(0), Json(-2), Json("1"), Json("uno"), Json(1.5)}) {
        SCOPED_TRACE(page.dump());
        const std::optional<Json> r =
            contestar(copias, QStringLiteral("/api/admin/conversations"), Json{{"page", page}});
        ASSERT_TRUE(r);
        EXPECT_EQ(campos(r).front(), "c65");
        // The meta carries the page that was used, not the one asked for: -2 comes back as 1.
        EXPECT_EQ(r->at("meta").at("page"), 1);
    }
}

// Each path searches by its own rules: patients by name and document, contacts with a minimum
// length and a cap, codes with a ranking. One table runs them all against the same set of copies.
TEST(RespuestasRelacionadas, PatientsContactsAndCodesAreSearchedInTheirFullLists) {
    // The odd entries are deliberate. p3 and p4 share a document and differ only in its type, p5
    // has a null name and a numeric document, and the bare string must be left out without
    // spoiling the rest.
    const Json pacientesGuardados = conData(Json::parse(R"([
        {"id":"p1","nombre":"José Pérez","cedula":"0102030405"},
        {"id":"p2","nombre":"Ana Mora","cedula":"0912345678"},
        {"id":"p3","nombre":"Luc Martin","cedula":"ABCDEF","tipoDocumento":"pasaporte"},
        {"id":"p4","nombre":"Eva Ríos","cedula":"ABCDEF","tipoDocumento":"cedula"},
        "no es un paciente",
        {"id":"p5","nombre":null,"cedula":1234}
    ])"));
    Json muchos = Json::array();
    for (int i = 1; i <= 45; ++i) {
        // Every one of these names contains a "c" and every number contains "99", so the
        // one-letter search and the cap of twelve are tested against plenty of matches.
        muchos.push_back({{"id", "k" + std::to_string(i)},
                          {"nombre", "Contacto " + std::to_string(i)},
                          {"contacto", "+593 99" + std::to_string(i)}});
    }
    muchos.push_back({{"id", "k46"}, {"nombre", "Iñaki"}, {"cedula", "1700"}});
    // J459.1 has neither description nor words that match "J45.9", so it can be found by its code
    // alone. J45 is the opposite case: its code is too short, but its words mention "j45.9".
    const Json codigos = conData(Json::parse(R"([
        {"codigo":"J45.9","descripcion":"Asma, no especificada","palabras":"bronquial"},
        {"codigo":"J45","descripcion":"Asma","palabras":"j45.9 crisis"},
        {"codigo":"J459.1","descripcion":"Otra","palabras":""},
        {"codigo":"A09","descripcion":"Diarrea","palabras":"a"},
        {"codigo":"J46","descripcion":"Estado asmático","palabras":"bronquial"}
    ])"));
    const QString kPacientes = QStringLiteral("/api/admin/pacientes");
    const QString kHistoria = QStringLiteral("/api/admin/historia/pacientes");
    const QString kContactos = QStringLiteral("/api/admin/agenda/contactos");
    const QString kCie10 = QStringLiteral("/api/admin/historia/cie10");
    const QMap<QString, Json> copias{
        {kPacientes + QStringLiteral("?todos=1"), pacientesGuardados},
        {kHistoria, pacientesGuardados},
        {kContactos + QStringLiteral("?todos=1"), conData(muchos)},
        {kCie10 + QStringLiteral("?todos=1"), codigos},
    };
    // In ids, nullopt means that no answer can be given, while an empty vector means an answer
    // that found nothing. Searching "j45.9" puts the matches by code first, J45.9 and J459.1, and
    // then J45, although J45 is stored before J459.1. "asma bronquial" needs both words: J45 lacks
    // the second, and J46 has the first inside "asmático" once the accent is folded.
    const struct {
        const char* caso;
        QString ruta;
        const char* buscar;
        std::optional<std::vector<std::string>> ids;
        const char* campo = "id";
    } casos[] = {
        {"nombre sin tildes", kPacientes, "  jose ", std::vector<std::string>{"p1"}},
        {"nombre con tildes y mayúsculas", kPacientes, "RÍOS", std::vector<std::string>{"p4"}},
        {"dígitos de la cédula", kPacientes, "0912", std::vector<std::string>{"p2"}},
        {"dígitos entre otros signos", kPacientes, "09-12", std::vector<std::string>{"p2"}},
        {"cédula numérica", kPacientes, "23", std::vector<std::string>{"p2", "p5"}},
        {"pasaporte, no cédula", kPacientes, "abc-def", std::vector<std::string>{"p3"}},
        {"sin búsqueda", kPacientes, "", std::vector<std::string>{"p1", "p2", "p3", "p4", "p5"}},
        {"sin lista entera, la copia sin consulta", kHistoria, "ana",
         std::vector<std::string>{"p2"}},
        {"sin lista entera ni búsqueda", kHistoria, "", std::nullopt},
        {"una letra", kContactos, "c", std::vector<std::string>{}},
        {"nombre de contacto", kContactos, "inaki", std::vector<std::string>{"k46"}},
        {"dígitos del contacto, doce a lo más", kContactos, "99",
         std::vector<std::string>{"k1", "k2", "k3", "k4", "k5", "k6", "k7", "k8", "k9", "k10",
                                  "k11", "k12"}},
        {"dígitos de la cédula del contacto", kContactos, "170", std::vector<std::string>{"k46"}},
        {"código y palabra", kCie10, "J45.9", std::vector<std::string>{"J45.9", "J459.1", "J45"},
         "codigo"},
        {"todas las palabras", kCie10, "asma bronquial", std::vector<std::string>{"J45.9", "J46"},
         "codigo"},
        {"una sola letra", kCie10, "a", std::vector<std::string>{}, "codigo"},
        {"código sin dígito", kCie10, "j", std::vector<std::string>{}, "codigo"},
        {"vacío", kCie10, "  ", std::vector<std::string>{}, "codigo"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        const std::optional<Json> r = contestar(copias, c.ruta, Json{{"buscar", c.buscar}});
        // Compared before the ids because campos gives the same empty vector for a missing answer
        // and for an empty one.
        ASSERT_EQ(r.has_value(), c.ids.has_value());
        if (c.ids) {
            EXPECT_EQ(campos(r, c.campo), *c.ids);
        }
    }

    const std::optional<Json> contactos = contestar(copias, kContactos);
    // Without a search the cap is 40 of the 46 stored contacts, a different one from the twelve of
    // a search.
    EXPECT_EQ(campos(contactos).size(), 40u);
    const std::optional<Json> asma = contestar(copias, kCie10, Json{{"buscar", "asma bronquial"}});
    ASSERT_TRUE(asma);
    // The words help to find a code but are not part of the answer, which carries just the code
    // and its description.
    EXPECT_EQ(asma->at("data").at(1),
              Json({{"codigo", "J46"}, {"descripcion", "Estado asmático"}}));
    // With nothing stored the result is no answer at all, not an empty list, which would wrongly
    // say that nobody matches.
    EXPECT_EQ(contestar({}, kContactos, Json{{"buscar", "ana"}}), std::nullopt);
    EXPECT_EQ(contestar({}, kPacientes, Json{{"buscar", "ana"}}), std::nullopt);
}

// The answer is put together by reading page 1, page 2 and so on, then filtering and cutting the
// joined list again into pages of 40. Reading ends at the first page that is missing or has no
// list.
TEST(RespuestasRelacionadas, TheHistoryIsGatheredFromTheStoredPagesOfEveryState) {
    const QString kHistorial = QStringLiteral("/api/admin/agenda/historial");
    // The parameters are in alphabetical order, as claveDeCopia writes them; in another order
    // these copies would not be found.
    const auto clave = [&](int pagina) {
        return kHistorial + QStringLiteral("?estado=todas&pagina=") + QString::number(pagina);
    };
    Json primera = Json::array();
    // Forty elements fill one page exactly. The even ones are reserved, twenty in all, and h41 on
    // the second page makes the 21 given in the totals.
    for (int i = 1; i <= 40; ++i) {
        primera.push_back({{"id", "h" + std::to_string(i)},
                           {"estado", i % 2 ? "atendida" : "reservada"},
                           {"paciente", "Paciente " + std::to_string(i)}});
    }
    const Json segunda = Json::parse(R"([
        {"id":"h41","estado":"reservada","paciente":"Martín Núñez","cedula":"0911"},
        {"id":"h42","estado":"cancelada","paciente":"Otro","cedula":"0102"}
    ])");
    const Json totales = Json{{"reservada", 21}};
    // Page 3 has no usable list and page 4 is absent, so h99 on page 5 must not appear; if it were
    // gathered, it would show up after h42 in the first case.
    QMap<QString, Json> copias{
        {clave(1), Json{{"data", primera}, {"meta", {{"pagina", 1}, {"totales", totales}}}}},
        {clave(2), conData(segunda)},
        {clave(3), Json{{"data", "no es una lista"}}},
        {clave(5), conData(Json::parse(R"([{"id":"h99","estado":"reservada"}])"))},
    };
    // The totals are the same in every row because they come from the stored meta of page 1 and
    // are not counted again after filtering. hayMas does follow the result: 42 elements leave more
    // after page 1, while a filter that leaves one does not.
    const struct {
        const char* caso;
        Json query;
        std::vector<std::string> ids;
        Json meta;
    } casos[] = {
        {"la segunda página de todas",
         Json{{"pagina", 2}},
         {"h41", "h42"},
         Json{{"pagina", 2}, {"hayMas", false}, {"totales", totales}}},
        {"sin marcar son las reservadas",
         Json{{"estado", "sin_marcar"}, {"buscar", "nunez"}},
         {"h41"},
         Json{{"pagina", 1}, {"hayMas", false}, {"totales", totales}}},
        {"un estado",
         Json{{"estado", "cancelada"}},
         {"h42"},
         Json{{"pagina", 1}, {"hayMas", false}, {"totales", totales}}},
        {"dígitos de la cédula",
         Json{{"buscar", "09-11"}},
         {"h41"},
         Json{{"pagina", 1}, {"hayMas", false}, {"totales", totales}}},
        {"página 0: la primera, y hay más", Json{{"pagina", 0}, {"estado", "todas"}},
         campos(conData(primera)), Json{{"pagina", 1}, {"hayMas", true}, {"totales", totales}}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        const std::optional<Json> r = contestar(copias, kHistorial, c.query);
        ASSERT_TRUE(r);
        EXPECT_EQ(campos(r), c.ids);
        EXPECT_EQ(r->at("meta"), c.meta);
    }

    // The stored pages do not say whose appointment each one is, so a question about one
    // professional gets no answer instead of an unfiltered one.
    EXPECT_EQ(contestar(copias, kHistorial, Json{{"profesionalId", "u2"}}), std::nullopt);
    // Pages 1 and 3 only: page 1 alone, and a meta without totals gives empty ones.
    copias.remove(clave(2));
    // This copy has no meta, unlike the one it replaces. The 40 elements of page 1 are now all
    // there is, so asking for page 2 gives an empty list, which is still an answer.
    copias[clave(1)] = conData(primera);
    const std::optional<Json> soloLaPrimera = contestar(copias, kHistorial, Json{{"pagina", 2}});
    ASSERT_TRUE(soloLaPrimera);
    EXPECT_EQ(*soloLaPrimera,
              Json({{"data", Json::array()},
                    {"meta", {{"pagina", 2}, {"hayMas", false}, {"totales", Json::object()}}}}));
    // Pages 3 and 5 are still stored, but gathering starts at page 1 and without it there is
    // nothing to build on.
    copias.remove(clave(1));
    EXPECT_EQ(contestar(copias, kHistorial), std::nullopt);
}

// Six conversations cover the combinations that matter: assigned to the user, to another or to
// nobody; open, waiting or closed; and one, c5, with neither a channel nor a last message.
TEST(RespuestasRelacionadas, TheInboxIsFilteredAndOrderedLikeTheServer) {
    const Json conversaciones = Json::parse(R"([
        {"id":"c1","channel":"whatsapp","status":"open","lastMessageAt":"2024-05-06T08:00:00Z",
         "contactName":"José Pérez","assignedTo":"u1"},
        {"id":"c2","channel":"whatsapp","status":"esperando","waitingSince":"2024-05-06T10:00:00Z",
         "lastMessageAt":"2024-05-06T10:00:00Z","noVisto":true},
        {"id":"c3","channel":"instagram","status":"esperando","waitingSince":"2024-05-06T09:00:00Z",
         "lastMessageAt":"2024-05-06T09:00:00Z","lastMessage":"¿Qué HORARIO tienen?"},
        {"id":"c4","channel":"whatsapp","status":"closed","assignedTo":"u1",
         "lastMessageAt":"2024-05-06T11:00:00Z"},
        {"id":"c5","status":"open","externalId":"593991","noVisto":true},
        {"id":"c6","channel":"instagram","status":"open","assignedTo":"u2",
         "lastMessageAt":"2024-05-06T08:00:00Z"}
    ])");
    const QString kBandeja = QStringLiteral("/api/admin/conversations");
    const QString kCanales = QStringLiteral("/api/admin/conversations/canales");
    // The flag in the stored meta selects the order, so the same conversations are stored with
    // each value of it.
    const auto copiasCon = [&](bool porEspera) {
        return QMap<QString, Json>{
            {kBandeja + QStringLiteral("?todos=1"),
             Json{{"data", conversaciones}, {"meta", {{"porEspera", porEspera}}}}}};
    };
    // With porEspera, c3 comes before c2 because it has waited since 09:00 and not 10:00; the
    // others follow by last message. c1 and c6 tie at 08:00 and c6 comes first although it is
    // stored later, so the stored order does not settle ties. vista "mias" leaves out the closed
    // c4, which asignacion "mias" keeps. "pendientes" goes by status, so c5 is not in it despite
    // being unseen.
    const struct {
        const char* caso;
        bool porEspera;
        Json query;
        std::vector<std::string> ids;
    } casos[] = {
        {"la espera más larga primero, luego las sin espera",
         true,
         Json::object(),
         {"c3", "c2", "c5", "c4", "c6", "c1"}},
        // A missing last message counts as the text "null", after every date.
        {"sin espera, el último mensaje primero",
         false,
         Json::object(),
         {"c5", "c4", "c2", "c3", "c6", "c1"}},
        {"mías nunca muestra cerradas", false, Json{{"vista", "mias"}}, {"c1"}},
        {"asignadas a mí, cerradas incluidas", false, Json{{"asignacion", "mias"}}, {"c4", "c1"}},
        {"libres", false, Json{{"asignacion", "libres"}}, {"c5", "c2", "c3"}},
        {"sin asignar", false, Json{{"vista", "sin_asignar"}}, {"c5", "c2", "c3"}},
        {"pendientes", false, Json{{"vista", "pendientes"}}, {"c2", "c3"}},
        {"cerradas", false, Json{{"vista", "cerradas"}}, {"c4"}},
        {"un canal y un estado",
         false,
         Json{{"channel", "whatsapp"}, {"status", "esperando"}},
         {"c2"}},
        {"busca sin tildes en el nombre", false, Json{{"search", " JOSÉ "}}, {"c1"}},
        {"busca en el mensaje y el id externo", false, Json{{"search", "horario"}}, {"c3"}},
        {"busca el id externo", false, Json{{"search", "5939"}}, {"c5"}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        const std::optional<Json> r = contestar(copiasCon(c.porEspera), kBandeja, c.query);
        ASSERT_TRUE(r);
        EXPECT_EQ(campos(r), c.ids);
        // The total is counted after filtering; with so few conversations everything fits on one
        // page and it equals the number of ids.
        EXPECT_EQ(r->at("meta").at("total"), c.ids.size());
        EXPECT_EQ(r->at("meta").at("porEspera"), c.porEspera);
    }
    // Without a signed-in user id, nothing is "mine".
    EXPECT_EQ(campos(contestar(copiasCon(false), kBandeja, Json{{"vista", "mias"}}, std::nullopt)),
              std::vector<std::string>{});

    // The counts are taken over the whole stored list, closed conversations included: whatsapp has
    // c1, c2 and the closed c4. The conversation without a channel gets a group named with the
    // text "null", so the groups still add up to 6.
    const std::optional<Json> porCanal = contestar(copiasCon(false), kCanales);
    ASSERT_TRUE(porCanal);
    EXPECT_EQ(*porCanal, Json::parse(R"({"data":{"canales":[
        {"channel":"whatsapp","total":3,"esperando":1,"sinVer":1},
        {"channel":"instagram","total":2,"esperando":1,"sinVer":0},
        {"channel":"null","total":1,"esperando":0,"sinVer":1}
    ],"total":6,"esperando":2,"sinVer":2}})"));
    // An empty list is a valid copy and gives zeros; the bare array further down lacks the "data"
    // envelope and gives no answer.
    const QMap<QString, Json> vacia{
        {kBandeja + QStringLiteral("?todos=1"), conData(Json::array())}};
    EXPECT_EQ(contestar(vacia, kCanales),
              Json::parse(R"({"data":{"canales":[],"total":0,"esperando":0,"sinVer":0}})"));
    const QMap<QString, Json> otraForma{{kBandeja + QStringLiteral("?todos=1"), Json::array()}};
    EXPECT_EQ(contestar(otraForma, kBandeja), std::nullopt);
    EXPECT_EQ(contestar(otraForma, kCanales), std::nullopt);
}

// The list, the categories and a single question are all derived from one stored export, each with
// its own rules.
TEST(RespuestasRelacionadas, FaqsAreAnsweredFromTheExport) {
    // The entries leave members out on purpose: f4 has no isActive and no channels, f2 has no
    // date, and f3 has a priority that is not a number and a null among its keywords.
    const Json exportacion = conData(Json::parse(R"([
        {"id":"0f8fad5b-d9cb-469f-a165-70867728950e","question":"¿Cuál es el Horario?",
         "answer":"De 8 a 5","category":"general","isActive":true,"priority":1,
         "updatedAt":"2024-05-01T00:00:00Z","approved":true},
        {"id":"f2","question":"Información de pagos","answer":"Con tarjeta","category":"pagos",
         "channels":["whatsapp"],"isActive":false,"priority":5.9,"source":"ia"},
        {"id":"f3","question":"Dirección","answer":"Centro","keywords":["ubicación","MAPA",null],
         "category":"general","channels":[],"isActive":true,"priority":"alta",
         "updatedAt":"2024-05-03T00:00:00Z"},
        {"id":"f4","question":"Citas","answer":"Por teléfono","category":"","priority":1,
         "updatedAt":"2024-05-02T00:00:00Z","approved":false}
    ])"));
    const QMap<QString, Json> copias{{QStringLiteral("/api/admin/faqs/export"), exportacion}};
    const QString kPreguntas = QStringLiteral("/api/admin/faqs");
    // f2 leads with 5.9; f4 and the first entry tie at 1 and the newer date puts f4 ahead; f3
    // comes last despite the newest date, since "alta" does not count as a priority. Unlike the
    // inbox, this search keeps accents, so "informacion" finds nothing. A missing flag matches
    // neither value: f4 is neither active nor inactive. An absent or empty channel list means
    // every channel.
    const struct {
        const char* caso;
        Json query;
        std::vector<std::string> ids;
    } casos[] = {
        {"prioridad, luego la fecha más reciente",
         Json::object(),
         {"f2", "f4", "0f8fad5b-d9cb-469f-a165-70867728950e", "f3"}},
        {"mayúsculas sí", Json{{"search", " horario "}}, {"0f8fad5b-d9cb-469f-a165-70867728950e"}},
        {"tildes no", Json{{"search", "informacion"}}, {}},
        {"con su tilde", Json{{"search", "INFORMACIÓN"}}, {"f2"}},
        {"palabras clave", Json{{"search", "mapa"}}, {"f3"}},
        {"canal: sin canales o con él",
         Json{{"channel", "whatsapp"}},
         {"f2", "f4", "0f8fad5b-d9cb-469f-a165-70867728950e", "f3"}},
        {"otro canal",
         Json{{"channel", "instagram"}},
         {"f4", "0f8fad5b-d9cb-469f-a165-70867728950e", "f3"}},
        {"activas", Json{{"isActive", "true"}}, {"0f8fad5b-d9cb-469f-a165-70867728950e", "f3"}},
        {"inactivas", Json{{"isActive", false}}, {"f2"}},
        {"no aprobadas", Json{{"approved", "false"}}, {"f4"}},
        {"categoría y origen", Json{{"category", "pagos"}, {"source", "ia"}}, {"f2"}},
        {"segunda página de dos",
         Json{{"page", 2}, {"limit", 2}},
         {"0f8fad5b-d9cb-469f-a165-70867728950e", "f3"}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        const std::optional<Json> r = contestar(copias, kPreguntas, c.query);
        ASSERT_TRUE(r);
        EXPECT_EQ(campos(r), c.ids);
        // The one row with a page shows two of the four questions, and its total must still be 4,
        // the count before paging.
        EXPECT_EQ(r->at("meta").at("total"), c.query.contains("page") ? 4u : c.ids.size());
    }

    // f4 has an empty category and is not counted under any name, so the totals add up to 3 of the
    // 4 questions.
    EXPECT_EQ(contestar(copias, QStringLiteral("/api/admin/faqs/categories")),
              Json::parse(R"({"data":[{"category":"general","total":2},
                                      {"category":"pagos","total":1}]})"));
    EXPECT_EQ(contestar(copias, kFaq), conData(exportacion.at("data").at(0)));
    // This id is well formed but not in the export, so it gives no answer and not an empty "data".
    EXPECT_EQ(
        contestar(copias, QStringLiteral("/api/admin/faqs/1f8fad5b-d9cb-469f-a165-70867728950e")),
        std::nullopt);
    EXPECT_EQ(contestar({}, kPreguntas), std::nullopt);
    EXPECT_EQ(contestar({{QStringLiteral("/api/admin/faqs/export"), Json::array()}}, kPreguntas),
              std::nullopt);
    EXPECT_EQ(contestar(copias, QStringLiteral("/api/admin/otra")), std::nullopt);
}

// Two pure functions are checked here, with no copies involved: the choice of paths that go to the
// full list first, and the text of the key under which a read is stored.
TEST(RespuestasRelacionadas, WhichPathsPreferTheFullListAndTheKeysOfReads) {
    // The id must have the full form and be the last segment, though its letters may be upper
    // case. The export is itself the full list, so it does not prefer another. Patients can be
    // answered from a full list too, as tested above, but do not prefer it.
    const struct {
        const char* ruta;
        bool prefiere;
    } rutas[] = {
        {"/api/admin/conversations", true},
        {"/api/admin/conversations/canales", true},
        {"/api/admin/faqs", true},
        {"/api/admin/faqs/categories", true},
        {"/api/admin/faqs/0f8fad5b-d9cb-469f-a165-70867728950E", true},
        {"/api/admin/faqs/export", false},
        {"/api/admin/faqs/0f8fad5b-d9cb-469f-a165-70867728950e/x", false},
        {"/api/admin/faqs/0f8fad5b", false},
        {"/api/admin/conversations?todos=1", false},
        {"/api/admin/pacientes", false},
    };
    for (const auto& r : rutas) {
        SCOPED_TRACE(r.ruta);
        EXPECT_EQ(prefiereLaListaEntera(QString::fromLatin1(r.ruta)), r.prefiere);
    }

    // Members come out sorted by name, so the same query gives the same key however it was
    // written. A null member is left out, but the "?" stays when the object had members: "/x?" and
    // "/x" are different keys.
    const struct {
        std::optional<Json> query;
        const char* clave;
    } claves[] = {
        {std::nullopt, "/x"},
        {Json::object(), "/x"},
        {Json{{"todos", "1"}}, "/x?todos=1"},
        {Json{{"pagina", 2}, {"estado", "todas"}}, "/x?estado=todas&pagina=2"},
        {Json{{"b", true}, {"a", nullptr}}, "/x?b=true"},
        {Json{{"a", nullptr}}, "/x?"},
    };
    for (const auto& c : claves) {
        SCOPED_TRACE(c.clave);
        EXPECT_EQ(claveDeCopia(QStringLiteral("/x"), c.query), QString::fromLatin1(c.clave));
    }
}

TEST(RespuestasRelacionadas, StoredAgendaAnswersDropTheAppointmentsAlreadyOver) {
    // A fixed moment, passed in as an argument, keeps the result independent of the clock of the
    // machine.
    const QDateTime ahora(QDate(2024, 5, 6), QTime(9, 30), Qt::UTC);
    // "en-curso" ends at 10:00 with an offset of -05:00, which is 15:00 UTC, so at 09:30 UTC it
    // has started but not ended. "justo-ahora" starts and ends at that very moment, to fix what
    // happens at the limit.
    const Json citas = Json::parse(R"([
        {"id":"ayer","inicio":"2024-05-05T09:00:00Z","fin":"2024-05-05T09:30:00Z"},
        {"id":"en-curso","inicio":"2024-05-06T09:00:00.000Z","fin":"2024-05-06T10:00:00-05:00"},
        {"id":"justo-ahora","inicio":"2024-05-06T09:30:00Z","fin":"2024-05-06T09:30:00Z"},
        {"id":"mañana","inicio":"2024-05-07T09:00:00Z","fin":"2024-05-07T09:30:00Z"},
        {"id":"sin-fecha","inicio":"pronto","fin":null},
        "no es una cita"
    ])");
    const Json guardada = Json{{"ok", true}, {"data", {{"citas", citas}, {"total", 6}}}};

    // This path goes by the start: whatever began at or before the given moment is dropped,
    // "en-curso" and "justo-ahora" included. Entries whose dates cannot be read are kept.
    const Json proximas =
        ajustarCopia(QStringLiteral("/api/admin/agenda/proximas"), guardada, ahora);
    EXPECT_EQ(campos(Json{{"data", proximas.at("data").at("citas")}}),
              (std::vector<std::string>{"mañana", "sin-fecha", ""}));
    EXPECT_EQ(proximas.at("data").at("citas").back(), "no es una cita");
    EXPECT_FALSE(proximas.at("data").contains("ahora"));

    // This path goes by the end, so "en-curso" stays, while "justo-ahora", whose end equals the
    // given moment, is dropped.
    const Json siguientes =
        ajustarCopia(QStringLiteral("/api/admin/agenda/siguientes"), guardada, ahora);
    EXPECT_EQ(campos(Json{{"data", siguientes.at("data").at("citas")}}),
              (std::vector<std::string>{"en-curso", "mañana", "sin-fecha", ""}));
    // The moment used is written into this answer, in UTC with milliseconds; the other path does
    // not get it.
    EXPECT_EQ(siguientes.at("data").at("ahora"), "2024-05-06T09:30:00.000Z");
    // The total stays as stored even though four of the six entries are left.
    EXPECT_EQ(siguientes.at("data").at("total"), 6);
    EXPECT_EQ(siguientes.at("ok"), true);

    const Json sinCitas = Json{{"data", {{"citas", "ninguna"}}}};
    // Three shapes without a list at data.citas: a text in its place, a bare array, and "data"
    // being the list itself. Each must come back unchanged and not fail.
    for (const Json& respuesta : {sinCitas, Json::array(), Json{{"data", citas}}}) {
        EXPECT_EQ(ajustarCopia(QStringLiteral("/api/admin/agenda/proximas"), respuesta, ahora),
                  respuesta);
    }
    // The copy holds appointments already over, so getting it back whole shows that the path
    // decides whether anything is dropped.
    EXPECT_EQ(ajustarCopia(QStringLiteral("/api/admin/agenda/otra"), guardada, ahora), guardada);
}

}  // namespace
