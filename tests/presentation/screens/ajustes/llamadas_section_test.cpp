// The WhatsApp calls card against the loopback server, through its widgets and the time
// picker, and the rules of its weekly ranges.
#include "presentation/screens/ajustes/llamadas_section.h"

#include "core/theme/app_theme.h"
#include "presentation/screens/ajustes/reglas_de_tramos.h"
#include "presentation/screens/llamadas/vigilante_de_llamadas.h"
#include "presentation/widgets/opciones.h"

#include "en_pantalla.h"
#include "entorno.h"
#include "vistazo.h"
#include "widgets.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace {

// Reading the settings (GET) and saving them (PUT) share this path, so the tests program and count
// requests by method.
constexpr const char* kRutaDeLlamadas = "/api/admin/llamadas/ajustes";

// Nothing is checked here: the hours go in as written, so a test can build a range the rules
// refuse, such as 13:00-13:00. Day 0 is Sunday and 6 is Saturday.
TramoLlamadas tramoDe(qint64 dia, const char* desde, const char* hasta) {
    return {.dia = dia, .desde = QString::fromLatin1(desde), .hasta = QString::fromLatin1(hasta)};
}

// "1 09:00-12:00" for each range, in order: a failure shows the whole week.
QStringList semanaEnTexto(const std::vector<TramoLlamadas>& tramos) {
    QStringList texto;
    for (const TramoLlamadas& t : tramos) {
        // The day fills %1 first; the two hours then go in together as %2 and %3.
        texto << QStringLiteral("%1 %2-%3").arg(t.dia).arg(t.desde, t.hasta);
    }
    return texto;
}

Json tramosEnJson(const std::vector<TramoLlamadas>& tramos) {
    // Made as an array from the start, so a week without ranges is sent as [] and not as the null
    // a default Json would give.
    Json lista = Json::array();
    for (const TramoLlamadas& t : tramos) {
        lista.push_back(t.toJson());
    }
    return lista;
}

// Four ranges on each day of the week: as many as the week holds.
std::vector<TramoLlamadas> semanaLlena() {
    // 7 days by 4 ranges give 28. On each day the last one ends at 07:00, so a later range such as
    // 20:00-21:00 crosses none of them and can only be refused for the count.
    std::vector<TramoLlamadas> tramos;
    for (qint64 dia = 0; dia < 7; ++dia) {
        for (const auto& [desde, hasta] :
             {std::pair{"00:00", "01:00"}, std::pair{"02:00", "03:00"}, std::pair{"04:00", "05:00"},
              std::pair{"06:00", "07:00"}}) {
            tramos.push_back(tramoDe(dia, desde, hasta));
        }
    }
    return tramos;
}

// What the server holds, as its answer's "data".
struct AjustesServidos {
    // The defaults describe a business that receives calls, without ranges, whose settings
    // WhatsApp already has and whose user holds both rights. A test names just the fields it
    // departs from.
    bool activo = true;
    std::vector<TramoLlamadas> horario{};
    const char* metaEstado = "aplicado";
    // Left empty it is served as a JSON null, not dropped from the answer.
    std::optional<const char*> metaError{};
    bool puedeCambiar = true;
    bool puedeContestar = true;

    // Builds the body for both methods, so the answer to a save has the same shape as the answer
    // to a read.
    std::string respuesta() const {
        Json data = {{"activo", activo},
                     {"horario", tramosEnJson(horario)},
                     {"zona", "America/Guayaquil"},
                     {"metaEstado", metaEstado},
                     {"metaError", metaError ? Json(*metaError) : Json()},
                     {"puedeCambiar", puedeCambiar},
                     {"puedeContestar", puedeContestar},
                     {"avisosConAppCerrada", false}};
        return Json{{"data", data}}.dump();
    }
};

// Checks the functions behind the pickers directly, without a window or a server; the card's own
// tests then look for the same results through the widgets.
TEST(ReglasDeTramos, LasHorasLeidasElFinPropuestoYElCruce) {
    struct Hora {
        const char* texto;
        QTime leida;
    };
    // Hour and minutes fall back separately: an unusable hour becomes 9 and unusable minutes
    // become 0. So "xx:15" gives 09:15, "14:yy" gives 14:00 and "10:75" gives 10:00, while the
    // empty text loses both and gives 09:00.
    for (const Hora& h : {Hora{"18:30", {18, 30}}, Hora{"7:05", {7, 5}}, Hora{"xx:15", {9, 15}},
                          Hora{"14:yy", {14, 0}}, Hora{"25:00", {9, 0}}, Hora{"10:75", {10, 0}},
                          Hora{"", {9, 0}}}) {
        EXPECT_EQ(horaLeida(QString::fromLatin1(h.texto)), h.leida) << h.texto;
    }
    // A day without ranges starts at 09:00; one that has them continues where the last ends, here
    // 13:45.
    EXPECT_EQ(inicioPropuesto({}), QTime(9, 0));
    EXPECT_EQ(inicioPropuesto({tramoDe(2, "08:00", "10:00"), tramoDe(2, "11:00", "13:45")}),
              QTime(13, 45));
    // The expected ends agree with adding four hours while holding the hour at 23 and keeping the
    // minutes: 00:00 gives 04:00, and 23:10 stays at 23:10 because its hour is already the last.
    EXPECT_EQ(finPropuesto(QTime(23, 10)), QTime(23, 10));
    EXPECT_EQ(finPropuesto(QTime(0, 0)), QTime(4, 0));
    // Written with two digits for the hour, although reading also takes "7:05".
    EXPECT_EQ(textoDeHora(QTime(7, 5)), QStringLiteral("07:05"));

    // Two ranges with a gap from 12:00 to 15:00. The cases below fill that gap exactly, overrun it
    // by a minute, or fall inside or around a range.
    const std::vector<TramoLlamadas> lunes{tramoDe(1, "09:00", "12:00"),
                                           tramoDe(1, "15:00", "18:00")};
    struct Caso {
        const char* nombre;
        TramoLlamadas nuevo;
        // Null means the range is accepted, which the function reports as an empty optional.
        const char* motivo;
    };
    const char* const cruce = "Ese tramo se cruza con otro del mismo día.";
    // Ranges that only share an end are not a crossing, so 12:00-15:00 fits between both, and
    // 15:01 is already too late. Another day's hours are not compared.
    const Caso casos[] = {
        {"touches the end of one and the start of the next", tramoDe(1, "12:00", "15:00"), nullptr},
        {"inside one", tramoDe(1, "10:00", "11:00"), cruce},
        {"around one", tramoDe(1, "08:00", "13:00"), cruce},
        {"one minute into the next", tramoDe(1, "12:00", "15:01"), cruce},
        {"the same hours on another day", tramoDe(2, "09:00", "12:00"), nullptr},
        {"empty", tramoDe(1, "13:00", "13:00"),
         "La hora de fin tiene que ser después de la de inicio."},
    };
    for (const Caso& c : casos) {
        EXPECT_EQ(motivoParaRechazar(lunes, c.nuevo),
                  c.motivo ? std::optional(QString::fromUtf8(c.motivo)) : std::nullopt)
            << c.nombre;
    }

    // Sunday first, then by start; ranges of one day keep their order otherwise.
    EXPECT_EQ(semanaEnTexto(conTramo({tramoDe(3, "10:00", "11:00"), tramoDe(1, "15:00", "16:00")},
                                     tramoDe(0, "12:00", "13:00"))),
              (QStringList{"0 12:00-13:00", "1 15:00-16:00", "3 10:00-11:00"}));
}

// Drives the card as a user would. A test calls servir, then abrir, and from there clicks through
// pulsar, anadir or guardar and reads the result from the widgets or from the card's state.
// Widgets are looked up by object name, so those names are part of what these tests hold fixed.
class LlamadasSectionTest : public ConUsuario {
protected:
    LlamadasSectionTest() { AppTheme::light().apply(*qApp); }

    // The window goes first and takes the card with it, because the card was built over
    // e.sinConexion and a data source on e.api, which belong to the base's environment.
    void TearDown() override {
        ventana.reset();
        ConUsuario::TearDown();
    }

    // Has to run before abrir, since the card reads the settings as it opens. Tests that loop over
    // cases call it again for each one.
    void servir(const AjustesServidos& ajustes) {
        e.server.on("GET", kRutaDeLlamadas, Respuesta{.body = ajustes.respuesta()});
    }

    // A fresh window with a fresh card at its top, once the card has read the settings. The
    // window is as tall as the card at its longest, so the card always gets its height.
    LlamadasSection* abrir(QSize tamano = QSize(1280, 900)) {
        // Replacing the window destroys the one before together with its card, so widget pointers
        // taken before a second abrir must not be used after it.
        ventana = std::make_unique<QWidget>();
        ventana->setProperty("rol", QStringLiteral("pagina"));
        ventana->setAttribute(Qt::WA_StyledBackground);
        // The window is the parent and so the owner; tarjeta is only a way to reach the card.
        tarjeta = new LlamadasSection(fuente, ventana.get(), nullptr, &e.sinConexion);
        auto* columna = new QVBoxLayout(ventana.get());
        columna->addWidget(tarjeta);
        columna->addStretch();
        bool leida = false;
        // The connection ends when this object leaves scope. Without it, a later read would write
        // to leida after this function has returned.
        QObject contexto;
        // Connected before the window is shown, so that a quick answer cannot arrive unheard.
        QObject::connect(tarjeta, &LlamadasSection::cargado, &contexto, [&leida] { leida = true; });
        showWidget(ventana.get(), tamano);
        // The signal also comes after a failed read, which is why the error tests open the card
        // this way too. EXPECT is used because ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(waitFor([&] { return leida; }));
        return tarjeta;
    }

    // Gives null when the card has no such widget. Tests compare with null to ask that a control
    // does not exist at all, which is stricter than asking that it is hidden.
    template <class T = QWidget>
    T* en(const QString& clave) const {
        return findByName<T>(tarjeta, clave);
    }
    // True only for a widget that exists and can be seen; a missing one and a hidden one both give
    // false.
    bool hay(const QString& clave) const {
        QWidget* w = en(clave);
        return w && w->isVisible();
    }
    QString snack() const { return en_pantalla::snackDe(ventana.get()); }

    void pulsar(QWidget* boton) {
        // A failure here leaves only this function, and the calling test goes on.
        ASSERT_NE(boton, nullptr);
        // A real mouse event rather than a call to click a button, so it works on any widget and a
        // disabled one ignores it.
        QTest::mouseClick(boton, Qt::LeftButton);
    }

    // Takes the picker named `clave`: what it offers, then `hora` (or what it offers) accepted.
    QTime elegir(const char* clave, std::optional<QTime> hora) {
        // The sheet, its time field and its accept button share one prefix: "llamadas-desde" leads
        // to "llamadas-desde-hora" and "llamadas-desde-aceptar".
        AppSheet* hoja = en_pantalla::hojaEn(ventana.get(), clave);
        EXPECT_NE(hoja, nullptr) << clave;
        if (!hoja) {
            // An invalid time tells the caller that nothing was offered; the failure is already
            // recorded.
            return {};
        }
        auto* campo =
            hoja->findChild<QTimeEdit*>(QString::fromLatin1(clave) + QStringLiteral("-hora"));
        EXPECT_NE(campo, nullptr) << clave;
        if (!campo) {
            return {};
        }
        // Read before the field is changed, as this is the picker's own proposal and what the
        // function returns.
        const QTime ofrecida = campo->time();
        campo->setTime(hora.value_or(ofrecida));
        QTest::mouseClick(
            hoja->findChild<QPushButton*>(QString::fromLatin1(clave) + QStringLiteral("-aceptar")),
            Qt::LeftButton);
        return ofrecida;
    }

    // What the two pickers of a new range on `dia` offered.
    struct Ofrecidas {
        QTime desde;
        QTime hasta;
    };
    Ofrecidas anadir(qint64 dia, QTime desde, std::optional<QTime> hasta) {
        // A copy, because the card's week may change before the comparison below.
        const std::vector<TramoLlamadas> antes = tarjeta->tramos();
        pulsar(en(QStringLiteral("llamadas-anadir-%1").arg(dia)));
        Ofrecidas o;
        // The start has to be accepted first: the end is asked for afterwards, and its proposal
        // depends on the start.
        o.desde = elegir("llamadas-desde", desde);
        o.hasta = elegir("llamadas-hasta", hasta);
        // Waits for either outcome: a refusal shows a message, an accepted range changes the week.
        // A message already on show would end the wait at once, so this expects a window without
        // one. The caller checks which outcome it was.
        waitFor([&] {
            return !snack().isEmpty() || semanaEnTexto(tarjeta->tramos()) != semanaEnTexto(antes);
        });
        return o;
    }

    // True means the save has finished, not that the server took it: the signal also follows a
    // refusal, as the test with the 422 answer relies on.
    bool guardar() {
        bool listo = false;
        // The connection goes with this call, so a later save writes nothing here.
        QObject contexto;
        QObject::connect(tarjeta, &LlamadasSection::guardado, &contexto,
                         [&listo] { listo = true; });
        pulsar(en(QStringLiteral("llamadas-guardar")));
        return waitFor([&] { return listo; });
    }

    // A missing label and a hidden one both read as empty text, so tests compare with an empty
    // string to say that no line is seen.
    QString lineaDeEstado() const {
        auto* texto = en<QLabel>(QStringLiteral("llamadas-estado-whatsapp-texto"));
        return texto && texto->isVisible() ? texto->text() : QString();
    }

    // Declared before the window, so it is destroyed after it and outlives the card that uses it.
    LlamadasRemoteDataSource fuente{e.api};
    std::unique_ptr<QWidget> ventana;
    // Not owned here. It stops being valid once the window is reset or replaced.
    LlamadasSection* tarjeta = nullptr;
};

TEST_F(LlamadasSectionTest, LosTramosQueSeEscribenEnElSelector) {
    const char* const fin = "La hora de fin tiene que ser después de la de inicio.";
    const std::vector<TramoLlamadas> lunesYDomingo{tramoDe(1, "09:00", "12:00"),
                                                   tramoDe(0, "10:00", "11:00")};
    // For lunesAViernes the day and the hours of the case go unused; the button brings its own.
    enum class Accion { anadir, lunesAViernes };
    struct Caso {
        const char* nombre;
        std::vector<TramoLlamadas> antes;
        Accion accion;
        qint64 dia;
        QTime desde;
        // None: the end the picker offers.
        std::optional<QTime> hasta;
        // Null when the range must be accepted; otherwise the exact text of the refusal.
        const char* mensaje;
        // What the pickers offered; not checked when invalid.
        QTime ofrecidoDesde;
        QTime ofrecidoHasta;
        // The week afterwards; empty: as before.
        QStringList despues;
    };
    // The first two cases fix the order of the checks: with 28 ranges a valid one is refused for
    // the count, but one that ends before it starts is refused for its hours. The touching case
    // also shows the sorting, since Monday is served before Sunday and comes out after it. The
    // last one shows that the button replaces the whole week, Saturday included.
    const Caso casos[] = {
        {"28 ranges and a valid new one",
         semanaLlena(),
         Accion::anadir,
         1,
         {20, 0},
         QTime(21, 0),
         "Como mucho 28 tramos en la semana.",
         {7, 0},
         {},
         {}},
        {"end before start with 28 ranges",
         semanaLlena(),
         Accion::anadir,
         1,
         {21, 0},
         QTime(20, 0),
         fin,
         {},
         {},
         {}},
        {"end equal to start", {}, Accion::anadir, 3, {10, 0}, QTime(10, 0), fin, {9, 0}, {}, {}},
        {"touching the range before",
         lunesYDomingo,
         Accion::anadir,
         1,
         {12, 0},
         QTime(15, 0),
         nullptr,
         {12, 0},
         {16, 0},
         {"0 10:00-11:00", "1 09:00-12:00", "1 12:00-15:00"}},
        {"crossing the range before",
         lunesYDomingo,
         Accion::anadir,
         1,
         {11, 0},
         QTime(15, 0),
         "Ese tramo se cruza con otro del mismo día.",
         {12, 0},
         {},
         {}},
        {"an end of 00:00", {}, Accion::anadir, 5, {8, 0}, QTime(0, 0), fin, {}, {}, {}},
        {"a start of 22:30 offers 23:30",
         {},
         Accion::anadir,
         6,
         {22, 30},
         std::nullopt,
         nullptr,
         {9, 0},
         {23, 30},
         {"6 22:30-23:30"}},
        {"a start of 09:15 offers 13:15",
         {},
         Accion::anadir,
         2,
         {9, 15},
         std::nullopt,
         nullptr,
         {},
         {13, 15},
         {"2 09:15-13:15"}},
        {"L a V, 9 a 18 over Saturday ranges",
         {tramoDe(6, "10:00", "14:00"), tramoDe(1, "07:00", "08:00")},
         Accion::lunesAViernes,
         0,
         {},
         std::nullopt,
         nullptr,
         {},
         {},
         {"1 09:00-18:00", "2 09:00-18:00", "3 09:00-18:00", "4 09:00-18:00", "5 09:00-18:00"}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        // Each case gets its own answer and a new window, so neither the week nor the message of
        // the case before can be taken for this one's.
        servir({.horario = c.antes});
        abrir();
        const QStringList antes = semanaEnTexto(tarjeta->tramos());
        if (c.accion == Accion::lunesAViernes) {
            pulsar(en(QStringLiteral("llamadas-lunes-a-viernes")));
        } else {
            const Ofrecidas o = anadir(c.dia, c.desde, c.hasta);
            if (c.ofrecidoDesde.isValid()) {
                EXPECT_EQ(o.desde, c.ofrecidoDesde);
            }
            if (c.ofrecidoHasta.isValid()) {
                EXPECT_EQ(o.hasta, c.ofrecidoHasta);
            }
        }
        // An accepted range must leave no message, so the empty text is checked as strictly as a
        // refusal.
        EXPECT_EQ(snack(), c.mensaje ? QString::fromUtf8(c.mensaje) : QString());
        // A refused range is a failure, never shown with the mark of a success.
        EXPECT_EQ(en_pantalla::snackDeErrorEn(ventana.get()), c.mensaje != nullptr);
        const QStringList despues = c.despues.isEmpty() ? antes : c.despues;
        EXPECT_EQ(semanaEnTexto(tarjeta->tramos()), despues);
        // Only a change offers the save, and each range shows as its chip.
        EXPECT_EQ(tarjeta->cambiado(), !c.despues.isEmpty());
        EXPECT_EQ(hay(QStringLiteral("llamadas-guardar")), !c.despues.isEmpty());
        for (const TramoLlamadas& t : tarjeta->tramos()) {
            // A chip is named after its day and start, for example "llamadas-tramo-6-22:30".
            EXPECT_TRUE(hay(QStringLiteral("llamadas-tramo-%1-%2").arg(t.dia).arg(t.desde)));
        }
    }
}

TEST_F(LlamadasSectionTest, QuitarSeLlevaEseTramoYNoSusIguales) {
    // The same range twice on Monday: the card has to show what the server holds even if its own
    // picker would refuse it.
    servir({.horario = {tramoDe(1, "09:00", "12:00"), tramoDe(1, "09:00", "12:00"),
                        tramoDe(2, "09:00", "12:00")}});
    abrir();
    // Both buttons carry the same name, so they are fetched as a list; a lookup by name alone
    // could not tell them apart.
    const QList<QToolButton*> quitar =
        tarjeta->findChildren<QToolButton*>(QStringLiteral("llamadas-quitar-1-09:00"));
    ASSERT_EQ(quitar.size(), 2);
    pulsar(quitar.back());
    // Removing by equal value would have taken both Monday ranges; exactly one must remain.
    EXPECT_EQ(semanaEnTexto(tarjeta->tramos()), (QStringList{"1 09:00-12:00", "2 09:00-12:00"}));
    EXPECT_TRUE(hay(QStringLiteral("llamadas-guardar")));

    // A day left without ranges says so while the week has others.
    pulsar(en(QStringLiteral("llamadas-quitar-2-09:00")));
    EXPECT_TRUE(hay(QStringLiteral("llamadas-no-suena-2")));
    EXPECT_FALSE(hay(QStringLiteral("llamadas-no-suena-1")));
    pulsar(en(QStringLiteral("llamadas-quitar-1-09:00")));
    // With the last range gone the whole week is open, so the note that a day does not ring must
    // disappear from the days and give way to the one below.
    EXPECT_FALSE(hay(QStringLiteral("llamadas-no-suena-2")));
    EXPECT_EQ(en<QLabel>(QStringLiteral("llamadas-nota-horario"))->text(),
              QStringLiteral("Sin horario: suena a cualquier hora, todos los días."));
}

TEST_F(LlamadasSectionTest, ElFocoDelTecladoSigueEnSuSitioTrasCadaCambio) {
    servir({.horario = {tramoDe(1, "09:00", "12:00"), tramoDe(2, "09:00", "12:00")}});
    abrir();
    // Focus is only given to widgets of the active window, so without this the checks on it would
    // mean nothing.
    ventana->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(ventana.get()));
    // The focus is shared by the whole application, so a widget outside the card counts as none.
    const auto enfocado = [this] {
        QWidget* foco = QApplication::focusWidget();
        return foco && tarjeta->isAncestorOf(foco) ? foco : nullptr;
    };
    AppSwitch* interruptor = en<SwitchRow>(QStringLiteral("llamadas-recibir"))->interruptor();
    interruptor->setFocus();
    QTest::keyClick(interruptor, Qt::Key_Space);
    ASSERT_FALSE(tarjeta->recibe());
    // Looked up again instead of compared with the earlier pointer: what matters is that the
    // switch now in the card has the focus, even if the card built a new one.
    EXPECT_EQ(enfocado(), en<SwitchRow>(QStringLiteral("llamadas-recibir"))->interruptor());

    // A range taken away gives the focus to what is left of its day.
    QTest::keyClick(enfocado(), Qt::Key_Space);
    ASSERT_TRUE(tarjeta->recibe());
    auto* quitar = en<QToolButton>(QStringLiteral("llamadas-quitar-1-09:00"));
    quitar->setFocus();
    QTest::keyClick(quitar, Qt::Key_Space);
    EXPECT_EQ(semanaEnTexto(tarjeta->tramos()), QStringList{"2 09:00-12:00"});
    // Monday had only that range, so the button that adds one is what remains to take the focus.
    EXPECT_EQ(enfocado(), en(QStringLiteral("llamadas-anadir-1")));
}

TEST_F(LlamadasSectionTest, ApagarEscondeElHorarioYGuardarloMandaSinRecibir) {
    const std::vector<TramoLlamadas> horario{tramoDe(1, "09:00", "13:00"),
                                             tramoDe(4, "15:00", "19:00")};
    servir({.horario = horario});
    e.server.on(
        "PUT", kRutaDeLlamadas,
        Respuesta{.body = AjustesServidos{.activo = false, .horario = horario}.respuesta()});
    abrir();
    auto* recibir = en<SwitchRow>(QStringLiteral("llamadas-recibir"));
    ASSERT_TRUE(recibir->isChecked());
    EXPECT_EQ(recibir->subtitulo(),
              QStringLiteral("El botón de llamar aparece en el chat del negocio."));
    pulsar(recibir);

    // Fetched again after the click, so the checks run on the row the card has now.
    recibir = en<SwitchRow>(QStringLiteral("llamadas-recibir"));
    EXPECT_FALSE(recibir->isChecked());
    EXPECT_EQ(recibir->subtitulo(), QStringLiteral("Nadie puede llamar al negocio."));
    EXPECT_FALSE(hay(QStringLiteral("llamadas-dia-1")));
    EXPECT_FALSE(hay(QStringLiteral("llamadas-lunes-a-viernes")));
    // The line tells what WhatsApp has, which is still the settings read.
    EXPECT_EQ(lineaDeEstado(), QStringLiteral("WhatsApp ya tiene este horario."));
    // Turning calls off hides the ranges but does not drop them; the save below still sends both.
    EXPECT_EQ(semanaEnTexto(tarjeta->tramos()), semanaEnTexto(horario));

    ASSERT_TRUE(guardar());
    const std::optional<Peticion> put = ultima("PUT", kRutaDeLlamadas);
    ASSERT_TRUE(put);
    // Compared as text, so the order of the keys counts too, with "dia" before "desde". Only these
    // three settings are sent; the rights and WhatsApp's state are not.
    EXPECT_EQ(put->body,
              R"({"activo":false,"horario":[{"dia":1,"desde":"09:00","hasta":"13:00"},)"
              R"({"dia":4,"desde":"15:00","hasta":"19:00"}],"zona":"America/Guayaquil"})");
    // The line now follows the answer to the save, which came with calls off and the state
    // "aplicado".
    EXPECT_EQ(lineaDeEstado(), QStringLiteral("WhatsApp ya sabe que no se reciben llamadas."));

    // On again, the ranges are where they were.
    pulsar(en(QStringLiteral("llamadas-recibir")));
    EXPECT_TRUE(hay(QStringLiteral("llamadas-tramo-4-15:00")));
}

TEST_F(LlamadasSectionTest, SinDerechoSoloSeMira) {
    servir({.horario = {tramoDe(1, "09:00", "13:00")}, .puedeCambiar = false});
    abrir();
    auto* recibir = en<SwitchRow>(QStringLiteral("llamadas-recibir"));
    EXPECT_FALSE(recibir->isEnabled());
    EXPECT_EQ(recibir->subtitulo(), QStringLiteral("Lo decide el propietario."));
    // The row is disabled, so the click must change nothing, as the next line checks.
    pulsar(recibir);
    EXPECT_TRUE(tarjeta->recibe());
    EXPECT_TRUE(hay(QStringLiteral("llamadas-tramo-1-09:00")));
    EXPECT_TRUE(hay(QStringLiteral("llamadas-no-suena-3")));
    for (const char* clave : {"llamadas-quitar-1-09:00", "llamadas-anadir-1", "llamadas-anadir-0",
                              "llamadas-lunes-a-viernes", "llamadas-guardar"}) {
        // The controls must not exist for this user; being hidden or disabled would not be enough.
        EXPECT_EQ(en(QString::fromLatin1(clave)), nullptr) << clave;
    }
}

TEST_F(LlamadasSectionTest, GuardarTomaLaRespuestaYConservaLosDerechosLeidos) {
    // Starts as pending and with both rights, so that the error and the lost rights in the answer
    // to the save can be told apart from what was read.
    servir({.metaEstado = "pendiente", .puedeContestar = true});
    // The server stores its own form of the week and answers with other rights.
    e.server.on("PUT", kRutaDeLlamadas,
                Respuesta{.body = AjustesServidos{.horario = {tramoDe(2, "09:00", "17:00")},
                                                  .metaEstado = "error",
                                                  .metaError = "Número no verificado",
                                                  .puedeCambiar = false,
                                                  .puedeContestar = false}
                                      .respuesta(),
                          .delay = std::chrono::milliseconds(300)});
    abrir();
    EXPECT_EQ(lineaDeEstado(), QStringLiteral("Pendiente de enviarse a WhatsApp."));
    pulsar(en(QStringLiteral("llamadas-lunes-a-viernes")));
    // The counter is reached without an instance and may already have moved, so the test compares
    // with the value before the save instead of a fixed number.
    const int antes = VigilanteDeLlamadas::ajustesCambiados().valor();
    bool listo = false;
    QObject::connect(tarjeta, &LlamadasSection::guardado, [&listo] { listo = true; });
    // The answer is held back for 300 ms, which leaves time to look at the card while the save is
    // under way.
    pulsar(en(QStringLiteral("llamadas-guardar")));

    // While it goes, nothing can be changed.
    auto* boton = en<QPushButton>(QStringLiteral("llamadas-guardar"));
    EXPECT_EQ(boton->text(), QStringLiteral("Guardando…"));
    EXPECT_FALSE(boton->isEnabled());
    EXPECT_FALSE(en(QStringLiteral("llamadas-recibir"))->isEnabled());
    EXPECT_FALSE(en(QStringLiteral("llamadas-lunes-a-viernes"))->isEnabled());
    EXPECT_FALSE(en(QStringLiteral("llamadas-anadir-3"))->isEnabled());
    // The remove buttons go away during the save, whereas the other controls stay in place but
    // disabled.
    EXPECT_EQ(en(QStringLiteral("llamadas-quitar-1-09:00")), nullptr);
    ASSERT_TRUE(waitFor([&] { return listo; }));

    EXPECT_EQ(VigilanteDeLlamadas::ajustesCambiados().valor(), antes + 1);
    // The five ranges set by the button give way to the single one the server answered with.
    EXPECT_EQ(semanaEnTexto(tarjeta->tramos()), QStringList{"2 09:00-17:00"});
    EXPECT_EQ(lineaDeEstado(),
              QStringLiteral("WhatsApp no aceptó el cambio: Número no verificado. Meta solo deja "
                             "recibir llamadas a negocios verificados y con un límite de al menos "
                             "2.000 conversaciones al día."));
    EXPECT_FALSE(hay(QStringLiteral("llamadas-guardar")));
    EXPECT_TRUE(en(QStringLiteral("llamadas-recibir"))->isEnabled());
    EXPECT_TRUE(hay(QStringLiteral("llamadas-anadir-1")));
    EXPECT_TRUE(hay(QStringLiteral("llamadas-aparato")));
    // The answer said false for both rights, yet those of the first read stay. Taking them from a
    // save would lock the card for a user who has just changed it.
    EXPECT_TRUE(tarjeta->ajustes()->puedeCambiar);
    EXPECT_TRUE(tarjeta->ajustes()->puedeContestar);
}

TEST_F(LlamadasSectionTest, UnGuardadoCuyaTarjetaSeFueTambienAvisa) {
    servir({});
    e.server.on(
        "PUT", kRutaDeLlamadas,
        Respuesta{.body = AjustesServidos{}.respuesta(), .delay = std::chrono::milliseconds(200)});
    abrir();
    // Switching calls off is the change that brings up the save button.
    pulsar(en(QStringLiteral("llamadas-recibir")));
    const int antes = VigilanteDeLlamadas::ajustesCambiados().valor();
    pulsar(en(QStringLiteral("llamadas-guardar")));
    // The window must not close until the server has the request; otherwise the test could end up
    // closing the card before anything was sent.
    ASSERT_TRUE(
        waitFor([&] { return en_pantalla::pedidasA(e.server, "PUT", kRutaDeLlamadas) == 1; }));
    // Destroys the card while its answer is still 200 ms away. From here on tarjeta must not be
    // used.
    ventana.reset();
    EXPECT_TRUE(
        waitFor([&] { return VigilanteDeLlamadas::ajustesCambiados().valor() == antes + 1; }));
    // Leaves time for a second notice to arrive, so the last check proves there was exactly one.
    QTest::qWait(100);
    EXPECT_EQ(VigilanteDeLlamadas::ajustesCambiados().valor(), antes + 1);
}

TEST_F(LlamadasSectionTest, UnGuardadoRechazadoDejaLoEditado) {
    servir({.horario = {tramoDe(1, "09:00", "13:00")}});
    e.server.on("PUT", kRutaDeLlamadas,
                Respuesta{.status = 422,
                          .body = R"({"message":"El horario no es válido para esta zona."})"});
    abrir();
    anadir(3, {14, 0}, QTime(16, 0));
    const int antes = VigilanteDeLlamadas::ajustesCambiados().valor();
    // Holds although the server refuses: the signal marks the end of the attempt.
    ASSERT_TRUE(guardar());
    EXPECT_EQ(snack(), QStringLiteral("El horario no es válido para esta zona."));
    EXPECT_TRUE(en_pantalla::snackDeErrorEn(ventana.get()));
    // The range added before the save stays, so the user can correct it and try again.
    EXPECT_EQ(semanaEnTexto(tarjeta->tramos()), (QStringList{"1 09:00-13:00", "3 14:00-16:00"}));
    EXPECT_TRUE(tarjeta->cambiado());
    auto* boton = en<QPushButton>(QStringLiteral("llamadas-guardar"));
    ASSERT_NE(boton, nullptr);
    EXPECT_TRUE(boton->isEnabled());
    EXPECT_EQ(boton->text(), QStringLiteral("Guardar"));
    // Nothing changed on the server, so nobody is told to read the settings again.
    EXPECT_EQ(VigilanteDeLlamadas::ajustesCambiados().valor(), antes);
}

TEST_F(LlamadasSectionTest, UnaLecturaFallidaDejaSuMensajeEnLugarDeLaTarjeta) {
    e.server.on(
        "GET", kRutaDeLlamadas,
        Respuesta{.status = 403, .body = R"({"message":"No tienes acceso a las llamadas."})"});
    abrir();
    auto* error = en<QLabel>(QStringLiteral("llamadas-error-de-carga"));
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), QStringLiteral("No tienes acceso a las llamadas."));
    // Neither the settings nor the loading notice may stay beside the error.
    EXPECT_EQ(en(QStringLiteral("llamadas-recibir")), nullptr);
    EXPECT_EQ(en(QStringLiteral("llamadas-cargando")), nullptr);
    // No settings are held after a failed read, not even default ones.
    EXPECT_FALSE(tarjeta->ajustes());
    en_pantalla::capturar(tarjeta, "ajustes-llamadas-error-de-carga.png");
}

TEST_F(LlamadasSectionTest, CuandoVuelveElServidorLeeOtraVezLoQueNoPudoLeer) {
    // Programmed before the server goes down, so the answer is ready when it comes back; the later
    // read succeeds without another call to servir.
    servir(AjustesServidos{});
    e.server.bajar();
    abrir();
    auto* error = en<QLabel>(QStringLiteral("llamadas-error-de-carga"));
    ASSERT_NE(error, nullptr);
    ASSERT_TRUE(e.sinConexion.sinServidor());
    e.server.subir();
    e.server.limpiar();
    // The connection made in abrir has ended, so the second read needs its own flag.
    bool leida = false;
    QObject::connect(tarjeta, &LlamadasSection::cargado, [&leida] { leida = true; });
    // Any answer of the server tells the store it is back.
    e.sinConexion.hayServidor(kUsuario);
    ASSERT_TRUE(waitFor([&] { return leida; }));
    EXPECT_TRUE(tarjeta->ajustes());
    EXPECT_EQ(en(QStringLiteral("llamadas-error-de-carga")), nullptr);
    EXPECT_TRUE(hay(QStringLiteral("llamadas-recibir")));
    // While it stays up, other answers read nothing again.
    e.server.limpiar();
    e.sinConexion.hayServidor(kUsuario);
    // A repeated read would need a moment to reach the server, so the list of requests is checked
    // after a pause.
    QTest::qWait(100);
    EXPECT_TRUE(e.server.peticiones().empty());
}

TEST_F(LlamadasSectionTest, LaLineaDeWhatsAppSegunSuEstado) {
    struct Caso {
        const char* metaEstado;
        bool activo;
        std::optional<const char*> metaError;
        // Empty: no line.
        const char* linea;
        // Null for a case that takes no capture.
        const char* captura;
    };
    // An error without a reason reads "sin motivo", and a state the card does not know, here
    // "en_camino", reads as pending. A pending change shows no line when calls are off.
    const Caso casos[] = {
        {"aplicado",
         true,
         {},
         "WhatsApp ya tiene este horario.",
         "ajustes-llamadas-estado-aplicado.png"},
        {"aplicado",
         false,
         {},
         "WhatsApp ya sabe que no se reciben llamadas.",
         "ajustes-llamadas-estado-aplicado-apagado.png"},
        {"error",
         true,
         {},
         "WhatsApp no aceptó el cambio: sin motivo. Meta solo deja recibir llamadas a negocios "
         "verificados y con un límite de al menos 2.000 conversaciones al día.",
         "ajustes-llamadas-estado-error.png"},
        {"sin_whatsapp",
         false,
         {},
         "Este negocio todavía no tiene WhatsApp conectado. Se aplicará al conectarlo.",
         "ajustes-llamadas-estado-sin_whatsapp.png"},
        {"pendiente",
         true,
         {},
         "Pendiente de enviarse a WhatsApp.",
         "ajustes-llamadas-estado-pendiente.png"},
        {"en_camino", true, {}, "Pendiente de enviarse a WhatsApp.", nullptr},
        {"pendiente", false, {}, "", "ajustes-llamadas-estado-pendiente-apagado.png"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.metaEstado) + (c.activo ? " on" : " off"));
        servir({.activo = c.activo,
                .horario = {tramoDe(1, "09:00", "18:00")},
                .metaEstado = c.metaEstado,
                .metaError = c.metaError});
        abrir(QSize(640, 900));
        EXPECT_EQ(lineaDeEstado(), QString::fromUtf8(c.linea));
        // An empty line must mean that its whole row is missing: lineaDeEstado alone would give
        // the same empty text for a row that exists but is hidden.
        EXPECT_EQ(en(QStringLiteral("llamadas-estado-whatsapp")) != nullptr, *c.linea != '\0');
        if (c.captura) {
            en_pantalla::capturar(tarjeta, c.captura);
        }
    }
}

TEST_F(LlamadasSectionTest, SeVeBienAncheYEstrecha) {
    // Eight ranges, with three on Wednesday as the hardest row to fit in the narrow window and
    // none on Thursday or Sunday.
    servir({.horario = {tramoDe(1, "09:00", "13:00"), tramoDe(1, "15:00", "19:00"),
                        tramoDe(2, "09:00", "18:00"), tramoDe(3, "08:30", "12:00"),
                        tramoDe(3, "13:00", "16:00"), tramoDe(3, "17:00", "21:30"),
                        tramoDe(5, "10:00", "14:00"), tramoDe(6, "10:00", "13:00")}});
    struct Ancho {
        int ancho;
        const char* captura;
    };
    for (const Ancho& a :
         {Ancho{1280, "ajustes-llamadas.png"}, Ancho{400, "ajustes-llamadas-estrecha.png"}}) {
        SCOPED_TRACE(a.ancho);
        // Created before the card, so that it is already listening when the layouts are built, and
        // anew for each width.
        AvisosDeQt avisos;
        abrir(QSize(a.ancho, 1100));
        // The unsaved change shows its button.
        pulsar(en(QStringLiteral("llamadas-quitar-6-10:00")));
        ASSERT_TRUE(hay(QStringLiteral("llamadas-guardar")));
        // Gives the layout time to settle after the removal, since the checks below measure
        // positions.
        QTest::qWait(50);
        EXPECT_EQ(filasSolapadas(tarjeta), QStringList());
        EXPECT_EQ(filasVacias(tarjeta), QStringList());
        // Every range fits its row, which stays inside the card.
        for (QWidget* chip : tarjeta->findChildren<QWidget*>()) {
            if (chip->objectName().startsWith(QStringLiteral("llamadas-tramo-")) &&
                chip->isVisible()) {
                // A chip narrower than its size hint would have its text cut.
                EXPECT_GE(chip->width(), chip->sizeHint().width())
                    << chip->objectName().toStdString();
                // Moved to the card's coordinates, because a chip's own position is relative to
                // its parent.
                const QRect enTarjeta(chip->mapTo(tarjeta, QPoint(0, 0)), chip->size());
                EXPECT_TRUE(tarjeta->rect().contains(enTarjeta))
                    << chip->objectName().toStdString();
            }
        }
        EXPECT_EQ(avisos.con(QStringLiteral("QLayout")), QStringList());
        en_pantalla::capturar(tarjeta, a.captura);
    }

    // The picker over the phone-wide window.
    pulsar(en(QStringLiteral("llamadas-anadir-4")));
    // A guarded pointer: the sheet may be deleted on closing, and the wait below accepts either
    // that or a hidden sheet.
    const QPointer<AppSheet> hoja = en_pantalla::hojaEn(ventana.get(), "llamadas-desde");
    ASSERT_NE(hoja, nullptr);
    EXPECT_TRUE(hoja->isBottomSheet());
    en_pantalla::capturar(ventana.get(), "ajustes-llamadas-hora.png");
    QTest::mouseClick(hoja->findChild<QPushButton*>(QStringLiteral("llamadas-desde-cancelar")),
                      Qt::LeftButton);
    EXPECT_TRUE(waitFor([&] { return !hoja || !hoja->isVisible(); }));
    // Cancelled at the start: no end is asked and nothing changes.
    QTest::qWait(50);
    EXPECT_EQ(ventana->findChild<AppSheet*>(QStringLiteral("llamadas-hasta")), nullptr);
    // Eight ranges were served and the Saturday one was removed before the picker opened, so seven
    // remain.
    EXPECT_EQ(semanaEnTexto(tarjeta->tramos()).size(), 7);
}

}  // namespace
