// The agenda's configuration against the loopback server: its views by role, the working-hours
// list with its empty view, and the professional form's checks, locked name and failed save.
#include "presentation/screens/citas/horarios_tab.h"

#include "core/theme/app_theme.h"
#include "data/datasources/agenda_remote_datasource.h"
#include "data/datasources/especialidades_remote_datasource.h"
#include "presentation/providers/agenda_provider.h"
#include "presentation/providers/especialidades_provider.h"
#include "presentation/screens/citas/ficha_profesional_sheet.h"
#include "presentation/widgets/opciones.h"

#include "con_sesion.h"
#include "datos_de_muestra.h"
#include "en_pantalla.h"
#include "widgets.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using con_sesion::hasta;

constexpr const char* kAgenda = "/api/admin/agenda";

const char* const kDos =
    R"({"data":{"profesionales":[)"
    R"({"id":"p1","nombre":"Dra. Vera","especialidades":["Pediatría"],"tieneCuenta":true,)"
    R"("horarios":[{"id":"h1","diaSemana":1,"desde":"08:00","hasta":"12:00"},)"
    R"({"id":"h2","diaSemana":1,"desde":"14:00","hasta":"18:00"}]},)"
    R"({"id":"p2","nombre":"Dr. Paz"}]}})";

class HorariosTest : public ConSesion<MemorySecureStorage> {
protected:
    HorariosTest() { AppTheme::light().apply(*qApp); }

    void SetUp() override {
        const QString email = correo();
        aceptarLogin(email, "o1", "owner", "medicina");
        ASSERT_TRUE(entrar(email));
        e.server.on("GET", kAgenda, Respuesta{.body = kDos});
        e.server.on("GET", "/api/admin/especialidades",
                    Respuesta{.body = R"({"data":[{"id":"e1","nombre":"Pediatría","activa":true},)"
                                      R"({"id":"e2","nombre":"Nutrición","activa":true}]})"});
        ventana = std::make_unique<QWidget>();
        auto* columna = new QVBoxLayout(ventana.get());
        columna->setContentsMargins(0, 0, 0, 0);
        showWidget(ventana.get(), QSize(1280, 900));
    }

    void TearDown() override {
        ventana.reset();
        e.server.bajar();
        ConSesion<MemorySecureStorage>::TearDown();
    }

    ServiciosDeHorarios servicios() {
        return ServiciosDeHorarios{
            .agenda = agenda, .especialidades = especialidades, .auth = auth};
    }

    template <class W>
    W* mostrar(W* w) {
        ventana->layout()->addWidget(w);
        w->show();
        return w;
    }

    AgendaRemoteDataSource fuente{e.api, e.reloj};
    AgendaProvider agenda{fuente, e.reloj};
    EspecialidadesRemoteDataSource fuenteDeEspecialidades{e.api};
    EspecialidadesProvider especialidades{fuenteDeEspecialidades};
    std::unique_ptr<QWidget> ventana;
};

TEST_F(HorariosTest, TheViewsFollowTheFlagsAndStartOnTheHours) {
    struct Caso {
        const char* nombre;
        bool todas;
        bool pagina;
        int segmentos;
    };
    for (const Caso& c : {Caso{"a doctor: the hours alone", false, false, 0},
                          Caso{"others: hours and specialities", true, false, 2},
                          Caso{"a practice: the booking page too", true, true, 3}}) {
        SCOPED_TRACE(c.nombre);
        auto* configuracion = mostrar(new Configuracion(servicios(), c.todas, c.pagina));
        auto* control =
            findByName<SegmentedButton>(configuracion, QStringLiteral("configuracion-vistas"));
        EXPECT_EQ(control ? control->count() : 0, c.segmentos);
        EXPECT_NE(qobject_cast<HorariosTab*>(configuracion->contenido()), nullptr);
        if (control && c.pagina) {
            control->segmento(2)->click();
            EXPECT_EQ(configuracion->contenido()->objectName(),
                      QStringLiteral("lugar:PaginaCitasTab"));
        }
        delete configuracion;
    }
}

TEST_F(HorariosTest, TheListShowsEachProfessionalAndNobodyShowsTheEmptyView) {
    auto* tab = mostrar(new HorariosTab(servicios()));
    ASSERT_TRUE(
        hasta([&] { return findByName(tab, QStringLiteral("profesional-p1")) != nullptr; }));
    QWidget* vera = findByName(tab, QStringLiteral("profesional-p1"));
    EXPECT_EQ(requerido<QLabel>(vera, "profesional-tramos-1")->text(),
              QStringLiteral("08:00–12:00 · 14:00–18:00"));
    EXPECT_NE(findByName(findByName(tab, QStringLiteral("profesional-p2")),
                         QStringLiteral("profesional-sin-horario")),
              nullptr);
    EXPECT_EQ(findByName(tab, QStringLiteral("explicacion-sin-horario")), nullptr);
    EXPECT_NE(findByName<QToolButton>(vera, QStringLiteral("profesional-mas")), nullptr)
        << "un dueño cambia la ficha";

    e.server.on("GET", kAgenda, Respuesta{.body = R"({"data":{"profesionales":[]}})"});
    esperar(agenda.load(false));
    auto* vacio = esperarVisible(tab, "horarios-vacio");
    ASSERT_NE(vacio, nullptr);
    EXPECT_NE(findByName<QPushButton>(vacio, QStringLiteral("horarios-anadir")), nullptr);
    EXPECT_EQ(findByName(tab, QStringLiteral("explicacion-de-horarios")), nullptr);
}

TEST_F(HorariosTest, AShortNameIsRefusedAndANewFileIsCreated) {
    e.server.on("POST", "/api/admin/agenda/profesionales",
                Respuesta{.body = R"({"data":{"id":"p9","nombre":"Dra. Luna"}})"});
    esperar(agenda.load());
    auto tarea = mostrarFichaProfesional(ventana.get(), agenda, especialidades, std::nullopt);
    AppSheet* hoja = en_pantalla::hojaEn(ventana.get(), "hoja-ficha-profesional");
    ASSERT_NE(hoja, nullptr);
    EXPECT_EQ(requerido<QLabel>(hoja, "ficha-profesional-titulo")->text(),
              QStringLiteral("Quién más pasa consulta"));
    auto* nombre = requerido<QLineEdit>(hoja, "ficha-profesional-nombre");
    nombre->setText(QStringLiteral(" a "));
    requerido<QPushButton>(hoja, "ficha-profesional-guardar")->click();
    auto* error = requerido<QLabel>(hoja, "ficha-profesional-nombre-error");
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), QStringLiteral("Ponle el nombre"));
    EXPECT_EQ(en_pantalla::pedidasA(e.server, "POST", "/api/admin/agenda/profesionales"), 0u);

    nombre->setText(QStringLiteral("Dra. Luna"));
    ASSERT_TRUE(hasta([&] {
        return findByName<QPushButton>(hoja, QStringLiteral("especialidad-1")) != nullptr;
    }));
    findByName<QPushButton>(hoja, QStringLiteral("especialidad-1"))->click();
    requerido<QPushButton>(hoja, "ficha-profesional-guardar")->click();
    EXPECT_EQ(esperar(tarea), true);
    const Json cuerpo = Json::parse(
        ultimaPeticion(e.server, [](const Peticion& p) { return p.method == "POST"; })->body);
    EXPECT_EQ(cuerpo.value("nombre", ""), "Dra. Luna");
    EXPECT_EQ(cuerpo["especialidades"], Json::parse(R"(["Nutrición"])"));
}

TEST_F(HorariosTest, AnAccountsNameIsLockedAndAFailedSaveKeepsTheForm) {
    esperar(agenda.load());
    const ProfesionalAgenda vera = agenda.profesionales().front();
    e.server.on("PUT", "/api/admin/agenda/profesionales/p1/ficha",
                Respuesta{.status = 422, .body = R"({"message":"Esa especialidad no existe."})"});
    auto tarea = mostrarFichaProfesional(ventana.get(), agenda, especialidades, vera);
    AppSheet* hoja = en_pantalla::hojaEn(ventana.get(), "hoja-ficha-profesional");
    ASSERT_NE(hoja, nullptr);
    auto* nombre = requerido<QLineEdit>(hoja, "ficha-profesional-nombre");
    EXPECT_FALSE(nombre->isEnabled());
    EXPECT_EQ(requerido<QLabel>(hoja, "ficha-profesional-ayuda")->text(),
              QStringLiteral("Tiene cuenta del panel: su nombre se cambia en Equipo, para que no "
                             "haya dos."));
    EXPECT_EQ(requerido<QPushButton>(hoja, "ficha-profesional-guardar")->text(),
              QStringLiteral("Guardar"));
    requerido<QPushButton>(hoja, "ficha-profesional-guardar")->click();
    auto* error = esperarVisible<QLabel>(hoja, "ficha-profesional-error");
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->text(), QStringLiteral("Esa especialidad no existe."));
    EXPECT_TRUE(hoja->isVisible());
    EXPECT_TRUE(requerido<QPushButton>(hoja, "ficha-profesional-guardar")->isEnabled());
    const Json cuerpo = Json::parse(
        ultimaPeticion(e.server, [](const Peticion& p) { return p.method == "PUT"; })->body);
    EXPECT_EQ(cuerpo.value("nombre", ""), "Dra. Vera") << "el nombre va sin cambios";
    requerido<QPushButton>(hoja, "ficha-profesional-cancelar")->click();
    EXPECT_EQ(esperar(tarea), false);
}

// The demo practice's configuration and a professional's form, for review.
class HorariosDemoTest : public HorariosTest {
protected:
    void SetUp() override {
        HorariosTest::SetUp();
        servirDatosDeMuestra(e.server, QStringLiteral(MARVESSA_DATOS_DEMO));
    }
};

TEST_F(HorariosDemoTest, Screenshots) {
    ventana->resize(1280, 1000);
    auto* configuracion = mostrar(new Configuracion(servicios(), true, true));
    ASSERT_TRUE(hasta(
        [&] { return findByName(configuracion, QStringLiteral("profesional-p2")) != nullptr; }));
    bombearHasta([] { return false; }, 150);
    en_pantalla::capturar(ventana.get(), "citas-configuracion.png");
    ventana->resize(420, 1000);
    bombearHasta([] { return false; }, 150);
    en_pantalla::capturar(ventana.get(), "citas-configuracion-estrecha.png");
    ventana->resize(1280, 1000);

    auto tarea = mostrarFichaProfesional(ventana.get(), agenda, especialidades,
                                         agenda.profesionales().front());
    AppSheet* hoja = en_pantalla::hojaEn(ventana.get(), "hoja-ficha-profesional");
    ASSERT_NE(hoja, nullptr);
    bombearHasta([] { return false; }, 150);
    en_pantalla::capturar(ventana.get(), "ficha-profesional.png");
    requerido<QPushButton>(hoja, "ficha-profesional-cancelar")->click();
    esperar(tarea);
}

}  // namespace
