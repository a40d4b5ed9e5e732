// The open day of the agenda against the loopback server and the encrypted offline copy, on a
// clock set by hand: its cards and rows, the booking form with its contact search and checks,
// booking and cancelling online and offline, attending; and shots over the demo data.
#include "presentation/screens/citas/agenda_tab.h"

#include "core/theme/app_theme.h"
#include "core/utils/fechas.h"
#include "data/datasources/agenda_remote_datasource.h"
#include "data/datasources/historia_remote_datasource.h"
#include "presentation/providers/agenda_provider.h"
#include "presentation/router/app_router.h"
#include "presentation/screens/citas/apuntar_cita.h"
#include "presentation/widgets/app_card.h"
#include "presentation/widgets/opciones.h"

#include "con_sesion.h"
#include "datos_de_muestra.h"
#include "en_pantalla.h"
#include "widgets.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using con_sesion::hasta;

constexpr const char* kDia = "/api/admin/agenda/dia";
constexpr const char* kCitas = "/api/admin/agenda/citas";
constexpr const char* kContactos = "/api/admin/agenda/contactos";

const char* const kUnDia =
    R"({"data":{"agenda":[{"profesional":{"id":"p1","nombre":"Dra. Vera"},)"
    R"("tramos":[{"desde":"08:00","hasta":"12:00"}],)"
    R"("citas":[{"id":"c1","desde":"08:30","hasta":"09:00","paciente":"Luis Mora",)"
    R"("pacienteId":"pac/1"},{"id":"c2","desde":"10:00","hasta":"10:30","paciente":"Ana"}],)"
    R"("bloqueos":[{"desde":"11:30","hasta":"12:00","motivo":"Reunión"}],)"
    R"("libres":["08:00","09:00","09:30"]},)"
    R"({"profesional":{"id":"p2","nombre":"Dr. Paz"},"citas":[],"libres":[]}]}})";

const char* const kProfesionales =
    R"({"data":{"profesionales":[)"
    R"({"id":"p1","nombre":"Dra. Vera","consulta":{"duracionMin":40},)"
    R"("servicios":[{"id":"s1","nombre":"Control","duracionMin":20},)"
    R"({"id":"s2","nombre":"Primera vez","duracionMin":45}]},)"
    R"({"id":"p2","nombre":"Dr. Paz","consulta":{"duracionMin":30}}]}})";

std::string usuario(const char* rol, bool historias) {
    return Json{{"id", "u1"},  {"name", "Ana"},        {"email", "ana@ejemplo.ec"},
                {"role", rol}, {"perfil", "medicina"}, {"historiaClinica", historias}}
        .dump();
}

class AgendaTabTest : public ConSesion<MemorySecureStorage> {
protected:
    // `deHoy`: the clock reads the current time before the holder is made.
    explicit AgendaTabTest(QUrl otroServidor = QUrl(), bool deHoy = false)
        : ConSesion<MemorySecureStorage>(std::move(otroServidor)), deHoy_(deHoy) {
        AppTheme::light().apply(*qApp);
    }

    void SetUp() override {
        entrarComo(rol_, historias_);
        e.server.on("GET", kDia, Respuesta{.body = kUnDia});
        e.server.on("GET", "/api/admin/agenda", Respuesta{.body = kProfesionales});
        e.server.on("GET", "/api/admin/agenda/mes", Respuesta{.body = R"({"data":{}})"});
        e.server.on("GET", "/api/admin/agenda/bloqueos", Respuesta{.body = R"({"data":[]})"});
        e.server.on("GET", "/api/admin/agenda/sin-avisar", Respuesta{.body = R"({"data":[]})"});
        e.server.on("GET", kContactos, Respuesta{.body = R"({"data":[]})"});
        router = std::make_unique<AppRouter>(auth);
        ventana = std::make_unique<QWidget>();
        auto* columna = new QVBoxLayout(ventana.get());
        columna->setContentsMargins(0, 0, 0, 0);
        showWidget(ventana.get(), QSize(1280, 900));
    }

    void TearDown() override {
        ventana.reset();
        router.reset();
        e.server.bajar();
        ConSesion<MemorySecureStorage>::TearDown();
    }

    void entrarComo(const char* rol, bool historias) {
        const QString email = correo();
        e.server.on("POST", "/api/admin/auth/login",
                    Respuesta{.body = R"({"token":")" + jwt("u1").toStdString() + R"(","user":)" +
                                      usuario(rol, historias) + "}"});
        e.server.on("GET", "/api/admin/auth/me",
                    Respuesta{.body = R"({"user":)" + usuario(rol, historias) + "}"});
        ASSERT_TRUE(entrar(email));
    }

    ServiciosDeLaAgenda servicios() {
        return ServiciosDeLaAgenda{.agenda = agenda,
                                   .fuente = fuente,
                                   .historia = historia,
                                   .auth = auth,
                                   .router = *router,
                                   .reloj = e.reloj};
    }

    // The open day, loaded.
    DiaAbierto* dia() {
        esperar(agenda.load(false));
        esperar(agenda.abrirCalendario(true));
        auto* d = new DiaAbierto(servicios());
        ventana->layout()->addWidget(d);
        d->show();
        return d;
    }

    QWidget* fila(QWidget* raiz, const char* ficha, const char* clave) {
        QWidget* f = findByName(raiz, QString::fromLatin1(ficha));
        return f ? findByName(f, QString::fromLatin1(clave)) : nullptr;
    }

    // The booking form of 09:00 of the first professional, open.
    AppSheet* abrirApuntar(DiaAbierto* d, const char* hora = "libre-09:00") {
        auto* libre = qobject_cast<QPushButton*>(fila(d, "dia-p1", hora));
        EXPECT_NE(libre, nullptr);
        if (!libre) {
            return nullptr;
        }
        libre->click();
        return en_pantalla::hojaEn(ventana.get(), "apuntar");
    }

    QString snack() const { return en_pantalla::snackDe(ventana.get()); }
    std::size_t pedidas(const char* metodo, const char* ruta) const {
        return en_pantalla::pedidasA(e.server, metodo, ruta);
    }

    const char* rol_ = "owner";
    bool historias_ = false;
    bool deHoy_ = false;
    bool relojPuesto_ = deHoy_ && (e.reloj.setNow(QDateTime::currentDateTime()), true);
    AgendaRemoteDataSource fuente{e.api, e.reloj};
    HistoriaRemoteDataSource historia{e.api};
    AgendaProvider agenda{fuente, e.reloj};
    std::unique_ptr<AppRouter> router;
    std::unique_ptr<QWidget> ventana;
};

TEST(DuracionDeLaCita, ChoicesFollowTheProfessional) {
    const auto profesional = [](const char* id, qint64 minutos, int tipos) {
        ProfesionalAgenda p;
        p.id = QString::fromLatin1(id);
        p.consulta.duracionMin = minutos;
        for (int i = 0; i < tipos; ++i) {
            p.servicios.push_back({.id = QStringLiteral("s%1").arg(i),
                                   .nombre = QStringLiteral("T%1").arg(i),
                                   .duracionMin = 25 + i * 10});
        }
        return p;
    };
    struct Caso {
        const char* nombre;
        std::vector<ProfesionalAgenda> profesionales;
        std::vector<qint64> duraciones;
        qint64 duracion;
        std::optional<std::size_t> tipo;
    };
    const Caso casos[] = {
        {"default 30, no types", {profesional("p1", 30, 0)}, {20, 30, 45, 60}, 30, std::nullopt},
        {"default 40 adds a choice",
         {profesional("p1", 40, 0)},
         {20, 30, 40, 45, 60},
         40,
         std::nullopt},
        {"a lone type is not offered",
         {profesional("p1", 30, 1)},
         {20, 30, 45, 60},
         30,
         std::nullopt},
        {"two types: the first, with its length",
         {profesional("p1", 30, 2)},
         {20, 30, 45, 60},
         25,
         0},
        {"not among the loaded ones",
         {profesional("p2", 40, 2)},
         {20, 30, 45, 60},
         30,
         std::nullopt},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        const DuracionDeLaCita d = DuracionDeLaCita::para(c.profesionales, QStringLiteral("p1"));
        EXPECT_EQ(d.duraciones, c.duraciones);
        EXPECT_EQ(d.duracion, c.duracion);
        EXPECT_EQ(d.tipo, c.tipo);
    }

    Conocido chat{.nombre = QStringLiteral("Rosa"),
                  .contacto = QStringLiteral("0991"),
                  .canal = QStringLiteral("facebook"),
                  .conversacion = QStringLiteral("c9"),
                  .de = QStringLiteral("chat")};
    EXPECT_EQ(ApuntarCita::lineaDelElegido(chat),
              QStringLiteral("Con su teléfono y su chat de Messenger: el recordatorio le llega por "
                             "ahí."));
    EXPECT_EQ(ApuntarCita::detalleDe(chat), QStringLiteral("0991 · Messenger"));
    chat.conversacion.reset();
    chat.canal = QStringLiteral("tiktok");
    chat.cedula = QStringLiteral("1710034065");
    EXPECT_EQ(ApuntarCita::lineaDelElegido(chat),
              QStringLiteral("Con su teléfono. Sin chat: el recordatorio habrá que mandarlo por "
                             "WhatsApp a mano."));
    EXPECT_EQ(ApuntarCita::detalleDe(chat),
              QStringLiteral("0991 · CI 1710034065 · el chat de la web"));
}

TEST_F(AgendaTabTest, TheDayShowsOneCardPerProfessionalWithItsRowsByTime) {
    DiaAbierto* d = dia();
    EXPECT_EQ(requerido<QLabel>(d, "dia-titulo")->text().section(' ', 1),
              QStringLiteral("de ") + formatearFecha(agenda.diaElegido().date(), u"MMMM"));
    QWidget* vera = requerido(d, "dia-p1");
    ASSERT_NE(vera, nullptr);
    EXPECT_EQ(requerido<QLabel>(vera, "dia-cuenta")->text(), QStringLiteral("2 citas"));
    EXPECT_EQ(requerido<QLabel>(vera, "dia-horario")->text(), QStringLiteral("08:00–12:00"));
    EXPECT_TRUE(requerido<QLabel>(vera, "dia-bloqueo")->text().contains(u"Reunión"));
    QStringList orden;
    for (QWidget* w : vera->findChildren<QWidget*>()) {
        const QString n = w->objectName();
        if (n.startsWith(u"libre-") || (n.startsWith(u"cita-") && n.size() == 7)) {
            orden << n;
        }
    }
    EXPECT_EQ(orden,
              (QStringList{"libre-08:00", "cita-c1", "libre-09:00", "libre-09:30", "cita-c2"}));
    EXPECT_EQ(requerido<QLabel>(requerido(d, "dia-p2"), "dia-horario")->text(),
              QStringLiteral("No atiende este día"));
    EXPECT_EQ(findByName(d, QStringLiteral("cita-atender")), nullptr)
        << "sin historia clínica no se atiende";
}

TEST_F(AgendaTabTest, AFailedDayKeepsItsCardsDisabledUntilRetryLoadsIt) {
    DiaAbierto* d = dia();
    e.server.on("GET", kDia, Respuesta{.status = 500});
    esperar(agenda.abrirDia(agenda.diaElegido()));
    auto* error = esperarVisible<QLabel>(d, "dia-error");
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->text(),
              QStringLiteral("No se pudo actualizar este día. Reintenta antes de apuntar citas."));
    auto* cancelar = qobject_cast<QToolButton*>(
        fila(d, "dia-p1", "cita-c1")->findChild<QToolButton*>(QStringLiteral("cita-cancelar")));
    ASSERT_NE(cancelar, nullptr);
    EXPECT_FALSE(cancelar->isEnabled());
    qobject_cast<QPushButton*>(fila(d, "dia-p1", "libre-09:00"))->click();
    QTest::qWait(50);
    EXPECT_EQ(ventana->findChild<AppSheet*>(QStringLiteral("apuntar")), nullptr)
        << "un día con error no apunta";

    e.server.on("GET", kDia, Respuesta{.body = kUnDia});
    requerido<QPushButton>(d, "dia-reintentar")->click();
    ASSERT_TRUE(hasta([&] {
        return findByName(d, QStringLiteral("dia-error")) == nullptr &&
               findByName(d, QStringLiteral("dia-p1")) != nullptr;
    }));
    EXPECT_FALSE(agenda.errorDelDia());
}

TEST_F(AgendaTabTest, TheBookingFormSearchesAndChecksBeforeItCloses) {
    e.server.on("GET", kContactos,
                Respuesta{.body = R"({"data":[{"nombre":"Rosa Vega","contacto":"0991",)"
                                  R"("canal":"facebook","conversacion":"c9","de":"chat"}]})"});
    e.server.on("POST", kCitas, Respuesta{.body = R"({"data":{"id":"c9"}})"});
    DiaAbierto* d = dia();
    AppSheet* hoja = abrirApuntar(d);
    ASSERT_NE(hoja, nullptr);
    auto* formulario = hoja->findChild<ApuntarCita*>();
    auto* nombre = requerido<QLineEdit>(hoja, "apuntar-nombre");
    EXPECT_TRUE(hasta([&] { return nombre->hasFocus(); }));
    EXPECT_NE(requerido(hoja, "apuntar-tipos"), nullptr) << "dos tipos: se elige el tipo";
    EXPECT_EQ(findByName(hoja, QStringLiteral("apuntar-duraciones")), nullptr);

    e.server.limpiar();
    QTest::keyClicks(nombre, QStringLiteral("Ro"));
    e.reloj.advance(400ms);
    QTest::qWait(50);
    EXPECT_EQ(pedidas("GET", kContactos), 0u) << "con dos letras no se busca";
    QTest::keyClicks(nombre, QStringLiteral("s"));
    e.reloj.advance(300ms);
    QTest::qWait(30);
    EXPECT_EQ(pedidas("GET", kContactos), 0u);
    e.reloj.advance(60ms);
    ASSERT_TRUE(hasta([&] { return !formulario->sugerencias().empty(); }));
    EXPECT_EQ(pedidas("GET", kContactos), 1u);

    requerido<QPushButton>(hoja, "sugerencia-0")->click();
    EXPECT_EQ(nombre->text(), QStringLiteral("Rosa Vega"));
    EXPECT_EQ(requerido<QLineEdit>(hoja, "apuntar-telefono")->text(), QStringLiteral("0991"));
    EXPECT_EQ(requerido<QLabel>(hoja, "apuntar-elegido")->text(),
              QStringLiteral("Con su teléfono y su chat de Messenger: el recordatorio le llega por "
                             "ahí."));
    QTest::keyClicks(nombre, QStringLiteral("s"));
    EXPECT_FALSE(formulario->elegido()) << "editar el nombre suelta el contacto";

    struct Paso {
        const char* nombre;
        const char* cedula;
        const char* errorDelNombre;
        const char* errorDeCedula;
    };
    const Paso pasos[] = {
        {"R", "", "Falta el nombre del paciente.", nullptr},
        {"Rosa Vega", "171003406", nullptr, "Son 10 dígitos (van 9)."},
    };
    for (const Paso& p : pasos) {
        SCOPED_TRACE(p.nombre);
        nombre->setText(QString::fromLatin1(p.nombre));
        requerido<QLineEdit>(hoja, "apuntar-cedula")->setText(QString::fromLatin1(p.cedula));
        requerido<QPushButton>(hoja, "apuntar-confirmar")->click();
        QTest::qWait(20);
        EXPECT_TRUE(hoja->isVisible()) << "el formulario sigue abierto";
        auto* errorNombre = requerido<QLabel>(hoja, "apuntar-nombre-error");
        EXPECT_EQ(errorNombre->isVisible(), p.errorDelNombre != nullptr);
        if (p.errorDelNombre) {
            EXPECT_EQ(errorNombre->text(), QString::fromUtf8(p.errorDelNombre));
        }
        auto* errorCedula = requerido<QLabel>(hoja, "apuntar-cedula-error");
        EXPECT_EQ(errorCedula->isVisible(), p.errorDeCedula != nullptr);
        if (p.errorDeCedula) {
            EXPECT_EQ(errorCedula->text(), QString::fromUtf8(p.errorDeCedula));
        }
    }
    EXPECT_EQ(pedidas("POST", kCitas), 0u);
    requerido<QLineEdit>(hoja, "apuntar-cedula")->setText(QStringLiteral("1710034065"));
    requerido<QPushButton>(hoja, "tipo-s2")->click();
    requerido<QPushButton>(hoja, "apuntar-confirmar")->click();
    ASSERT_TRUE(hasta([&] { return snack() == QStringLiteral("Cita apuntada a las 09:00."); }));
    const std::optional<Peticion> enviada =
        ultimaPeticion(e.server, [](const Peticion& p) { return p.method == "POST"; });
    ASSERT_TRUE(enviada);
    const Json cuerpo = Json::parse(enviada->body);
    EXPECT_EQ(cuerpo.value("cedula", ""), "1710034065");
    EXPECT_EQ(cuerpo.value("servicioId", ""), "s2");
    EXPECT_EQ(cuerpo.value("duracionMin", 0), 45);
    EXPECT_EQ(cuerpo.value("profesionalId", ""), "p1");
    EXPECT_FALSE(cuerpo.contains("conversationId")) << "el contacto se soltó al editar";
}

TEST_F(AgendaTabTest, AChosenSuggestionGoesWithItsConversation) {
    e.server.on("GET", kContactos,
                Respuesta{.body = R"({"data":[{"nombre":"Rosa Vega","conversacion":"c9",)"
                                  R"("canal":"whatsapp","de":"chat"}]})"});
    e.server.on("POST", kCitas, Respuesta{.body = R"({"data":{"id":"c9"}})"});
    DiaAbierto* d = dia();
    AppSheet* hoja = abrirApuntar(d, "libre-09:30");
    ASSERT_NE(hoja, nullptr);
    QTest::keyClicks(requerido<QLineEdit>(hoja, "apuntar-nombre"), QStringLiteral("Rosa"));
    e.reloj.advance(400ms);
    auto* sugerencia = esperarVisible<QPushButton>(hoja, "sugerencia-0");
    ASSERT_NE(sugerencia, nullptr);
    sugerencia->click();
    requerido<QPushButton>(hoja, "apuntar-confirmar")->click();
    ASSERT_TRUE(hasta([&] { return snack() == QStringLiteral("Cita apuntada a las 09:30."); }));
    const Json cuerpo = Json::parse(
        ultimaPeticion(e.server, [](const Peticion& p) { return p.method == "POST"; })->body);
    EXPECT_EQ(cuerpo.value("conversationId", ""), "c9");
    EXPECT_FALSE(cuerpo.contains("contacto")) << "sin teléfono no se manda";
}

TEST_F(AgendaTabTest, OfflineBookingAndCancellingAreKeptOnTheDevice) {
    DiaAbierto* d = dia();
    e.server.bajar();
    AppSheet* hoja = abrirApuntar(d);
    ASSERT_NE(hoja, nullptr);
    QTest::keyClicks(requerido<QLineEdit>(hoja, "apuntar-nombre"), QStringLiteral("Marta Leon"));
    requerido<QPushButton>(hoja, "apuntar-confirmar")->click();
    ASSERT_TRUE(hasta([&] {
        return snack() ==
               QStringLiteral(
                   "Cita apuntada en este aparato. Se subirá sola cuando vuelva la conexión.");
    }));
    ASSERT_TRUE(hasta([&] { return !agenda.cargandoDia() && !agenda.guardando(); }));
    QWidget* nueva = nullptr;
    ASSERT_TRUE(hasta([&] {
        for (QWidget* w : d->findChildren<QWidget*>()) {
            auto* paciente =
                w->findChild<QLabel*>(QStringLiteral("cita-paciente"), Qt::FindDirectChildrenOnly);
            if (w->objectName().startsWith(u"cita-") && paciente && w->isVisible() &&
                paciente->text().startsWith(u"Marta Leon")) {
                nueva = w;
                return true;
            }
        }
        return false;
    }));
    EXPECT_EQ(nueva->findChild<QLabel*>(QStringLiteral("cita-paciente"))->text(),
              QStringLiteral("Marta Leon · pendiente de subir"));
    EXPECT_EQ(findByName(nueva, QStringLiteral("cita-atender")), nullptr);

    requerido<QToolButton>(requerido(d, "cita-c2"), "cita-cancelar")->click();
    AppSheet* pregunta = en_pantalla::hojaEn(ventana.get(), "cancelar-cita");
    ASSERT_NE(pregunta, nullptr);
    EXPECT_EQ(requerido<QLabel>(pregunta, "cancelar-cita-texto")->text().section('\n', 0, 0),
              QStringLiteral("Ana, a las 10:00."));
    requerido<QPushButton>(pregunta, "cancelar-cita-si")->click();
    ASSERT_TRUE(hasta([&] {
        return snack() ==
               QStringLiteral(
                   "Cancelada en este aparato. Se subirá sola cuando vuelva la conexión.");
    }));
    EXPECT_TRUE(hasta([&] {
        return !agenda.cargandoDia() && findByName(d, QStringLiteral("cita-c2")) == nullptr;
    }));
}

TEST_F(AgendaTabTest, CancellingOnlineFreesTheHour) {
    e.server.on("DELETE", "/api/admin/agenda/citas/c2", Respuesta{.body = R"({"data":{}})"});
    DiaAbierto* d = dia();
    requerido<QToolButton>(requerido(d, "cita-c2"), "cita-cancelar")->click();
    AppSheet* pregunta = en_pantalla::hojaEn(ventana.get(), "cancelar-cita");
    ASSERT_NE(pregunta, nullptr);
    requerido<QPushButton>(pregunta, "cancelar-cita-si")->click();
    EXPECT_TRUE(hasta([&] {
        return snack() == QStringLiteral("Cita cancelada. Esa hora vuelve a estar libre.");
    }));
}

TEST_F(AgendaTabTest, WithoutHoursTheTabOffersToSetThemInTheConfiguration) {
    e.server.on(
        "GET", "/api/admin/agenda",
        Respuesta{.body = R"({"data":{"profesionales":[{"id":"p1","nombre":"Vera"}],)"
                          R"("sedes":[{"id":"s1","nombre":"Norte","direccion":"Av. 10"}]}})"});
    int configuracion = 0;
    auto* tab = new AgendaTab(servicios(), [&configuracion] { ++configuracion; });
    ventana->layout()->addWidget(tab);
    tab->show();
    auto* poner = esperarVisible<QPushButton>(tab, "agenda-poner-horario");
    ASSERT_NE(poner, nullptr);
    EXPECT_EQ(requerido<QLabel>(tab, "lo-que-falta-titulo")->text(),
              QStringLiteral("Aún no tienes horario de atención"));
    EXPECT_EQ(findByName(tab, QStringLiteral("agenda-agregar-direccion")), nullptr);
    poner->click();
    EXPECT_EQ(configuracion, 1);
}

TEST_F(AgendaTabTest, TheViewsStartOnTheCalendarAndBuildTheChosenOne) {
    auto* vistas = new AgendaConVistas(servicios(), [] {});
    ventana->layout()->addWidget(vistas);
    vistas->show();
    EXPECT_EQ(vistas->vista(), VistaDeLaAgenda::proximas);
    EXPECT_NE(qobject_cast<AgendaTab*>(vistas->contenido()), nullptr);
    auto* pasadas = requerido<QPushButton>(vistas, "vista-pasadas");
    ASSERT_NE(pasadas, nullptr);
    pasadas->click();
    EXPECT_EQ(vistas->vista(), VistaDeLaAgenda::pasadas);
    EXPECT_EQ(qobject_cast<AgendaTab*>(vistas->contenido()), nullptr);
    EXPECT_EQ(requerido<QPushButton>(vistas, "vista-avisar")->text(),
              QStringLiteral("Avisar mañana"));
}

// A doctor who keeps clinical records.
class AtenderTest : public AgendaTabTest {
protected:
    AtenderTest() {
        rol_ = "medico";
        historias_ = true;
    }
};

TEST_F(AtenderTest, AttendingOpensTheConsultationAndGoesToThePatientsFile) {
    e.server.on("POST", "/api/admin/historia/citas/c1/atender",
                Respuesta{.body = R"({"data":{"consultaId":"k 1","pacienteId":"pac/1"}})"});
    e.server.on("POST", "/api/admin/historia/citas/c2/atender",
                Respuesta{.status = 409, .body = R"({"message":"Esa cita ya se atendió."})"});
    DiaAbierto* d = dia();
    requerido<QPushButton>(requerido(d, "cita-c2"), "cita-atender")->click();
    ASSERT_TRUE(hasta([&] { return snack() == QStringLiteral("Esa cita ya se atendió."); }));
    EXPECT_FALSE(en_pantalla::snackDeErrorEn(ventana.get())) << "el aspecto de siempre";
    EXPECT_EQ(ultimaPeticion(e.server,
                             [](const Peticion& p) {
                                 return p.path == "/api/admin/historia/citas/c2/atender";
                             })
                  ->body,
              "")
        << "sin paciente no lleva cuerpo";

    requerido<QPushButton>(requerido(d, "cita-c1"), "cita-atender")->click();
    EXPECT_TRUE(hasta([&] {
        return router->actual().ubicacion ==
               QStringLiteral("/historia?paciente=pac%2F1&consulta=k+1");
    })) << router->actual().ubicacion.toStdString();
}

TEST_F(AtenderTest, ARowWaitingForUploadOffersNoAttending) {
    e.server.on(
        "GET", kDia,
        Respuesta{.body = R"({"data":{"agenda":[{"profesional":{"id":"p1",)"
                          R"("nombre":"Dra. Vera"},"citas":[{"id":"c1","desde":"08:30",)"
                          R"("hasta":"09:00","paciente":"Luis"},{"id":"c3","desde":)"
                          R"("09:00","hasta":"09:30","paciente":"Eva","pendiente":true}]}]}})"});
    DiaAbierto* d = dia();
    EXPECT_NE(findByName(requerido(d, "cita-c1"), QStringLiteral("cita-atender")), nullptr);
    EXPECT_EQ(findByName(requerido(d, "cita-c3"), QStringLiteral("cita-atender")), nullptr);
}

// The demo practice's day and the booking form with suggestions, for review.
class AgendaTabDemoTest : public AgendaTabTest {
protected:
    // Today, as the demo data is written for it.
    AgendaTabDemoTest() : AgendaTabTest(QUrl(), true) {}

    void SetUp() override {
        AgendaTabTest::SetUp();
        servirDatosDeMuestra(e.server, QStringLiteral(MARVESSA_DATOS_DEMO));
    }
};

TEST_F(AgendaTabDemoTest, Screenshots) {
    ventana->resize(1280, 1500);
    auto* tab = new AgendaTab(servicios(), [] {});
    ventana->layout()->addWidget(tab);
    tab->show();
    ASSERT_TRUE(hasta([&] { return findByName(tab, QStringLiteral("dia-p2")) != nullptr; }));
    ASSERT_TRUE(hasta([&] { return agenda.estado() == LoadState::ready; }));
    bombearHasta([] { return false; }, 150);
    en_pantalla::capturar(ventana.get(), "citas-dia.png");
    agenda.alternarMarca(AgendaProvider::clave(QDate::currentDate().addDays(2)));
    bombearHasta([] { return false; }, 150);
    en_pantalla::capturar(ventana.get(), "citas-agenda.png");
    agenda.limpiarMarcas();
    ventana->resize(420, 1500);
    bombearHasta([] { return false; }, 150);
    en_pantalla::capturar(ventana.get(), "citas-dia-estrecha.png");
    ventana->resize(1280, 900);
    bombearHasta([] { return false; }, 100);

    qobject_cast<QPushButton*>(fila(tab, "dia-p2", "libre-16:20"))->click();
    AppSheet* hoja = en_pantalla::hojaEn(ventana.get(), "apuntar");
    ASSERT_NE(hoja, nullptr);
    QTest::keyClicks(requerido<QLineEdit>(hoja, "apuntar-nombre"), QStringLiteral("Ros"));
    e.reloj.advance(400ms);
    ASSERT_NE(esperarVisible<QPushButton>(hoja, "sugerencia-2"), nullptr);
    bombearHasta([] { return false; }, 150);
    en_pantalla::capturar(ventana.get(), "citas-apuntar.png");
    requerido<QPushButton>(hoja, "apuntar-cancelar")->click();
}

}  // namespace
