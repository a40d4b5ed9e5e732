// The lists inside the patient file (summary, consultations, medical history) against the
// loopback server: what each row says and how it looks, the writes that add and correct
// entries through the file, and the file drawn again after each write; the row texts as plain
// functions; shots of the summary and the history over the demo data.
#include "presentation/screens/historia/listas_de_ficha.h"

#include "core/theme/app_theme.h"
#include "data/datasources/historia_remote_datasource.h"
#include "data/datasources/segundo_factor_remote_datasource.h"
#include "domain/entities/ficha_clinica.h"
#include "presentation/router/app_router.h"
#include "presentation/screens/historia/consulta_editor.h"
#include "presentation/screens/historia/ficha_clinica.h"
#include "presentation/widgets/app_card.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/estados.h"
#include "presentation/widgets/opciones.h"
#include "presentation/widgets/texto_recortado.h"

#include "con_historia.h"
#include "en_pantalla.h"
#include "widgets.h"

#include <QAbstractButton>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace prueba_de_listas {

using con_sesion::hasta;
using en_pantalla::hojaEn;

// The read route of patient hc-1, the id abrirFicha() uses by default. Both have to name the same
// patient, or the answer set on this route is not the one the file loads.
constexpr const char* kFicha = "/api/admin/historia/pacientes/hc-1";
// Takes the PUT of fields of the file itself, such as alergiasEstado. Single allergies and history
// entries are written to routes of their own.
constexpr const char* kGuardarFicha = "/api/admin/historia/pacientes/hc-1/ficha";

// The ink expected on the icon of an entry that no longer applies: the text colour at 38 %
// opacity. It is computed from the light theme, so the comparisons hold only while the window is
// drawn with that theme.
QColor apagado() {
    return conOpacidad(AppTheme::light().onSurface, 0.38);
}

// Each row line is a chain of parts joined by " · ", and a part without a value leaves no gap or
// double separator. With only a substance and a severity set, the type and the confirmation come
// from the struct's defaults, which gives "Grave · Alergia · sin confirmar".
TEST(ListasDeFichaTextos, RowLinesJoinWhatIsKnownWithTheTablesLabels) {
    HcAlergia alergia{.sustancia = u"Penicilina"_qs, .gravedad = u"grave"_qs};
    EXPECT_EQ(subtituloDeAlergia(alergia), u"Grave · Alergia · sin confirmar"_qs);
    alergia.tipo = u"no_aclarada"_qs;
    alergia.reaccion = u"Ronchas"_qs;
    alergia.confirmada = true;
    EXPECT_EQ(subtituloDeAlergia(alergia),
              u"Grave · Reacción no aclarada · Ronchas · confirmada"_qs);
    // A stored value the table does not hold shows as it is.
    alergia.gravedad = u"extrema"_qs;
    EXPECT_TRUE(subtituloDeAlergia(alergia).startsWith(u"extrema · "));

    // A name alone is enough for a line: the default state reads "Lo toma" and the default origin
    // "Lo informa el paciente". Dose and frequency are left out until they have a value, and then
    // go in front of the state.
    HcMedicamento medicamento{.nombre = u"Metformina"_qs};
    EXPECT_EQ(subtituloDeMedicamento(medicamento), u"Lo toma · Lo informa el paciente"_qs);
    medicamento.dosis = u"850 mg"_qs;
    medicamento.frecuencia = u"cada 12 horas"_qs;
    medicamento.estado = u"suspendido"_qs;
    medicamento.origen = u"prescrito"_qs;
    EXPECT_EQ(subtituloDeMedicamento(medicamento),
              u"850 mg · cada 12 horas · Suspendido · Recetado por el médico"_qs);

    // The relationship goes into the title in brackets, not into the subtitle. "revisado" is added
    // only when the flag is set; the second entry below leaves it unset and its line ends at the
    // source.
    HcAntecedente familiar{.tipo = u"familiar"_qs,
                           .descripcion = u"Diabetes"_qs,
                           .parentesco = u"Madre"_qs,
                           .fuente = u"profesional"_qs,
                           .revisado = true};
    EXPECT_EQ(tituloDeAntecedente(familiar), u"Diabetes (Madre)"_qs);
    EXPECT_EQ(subtituloDeAntecedente(familiar), u"Lo comprobó el médico · revisado"_qs);
    // No relationship, so the title has no brackets. The approximate date is free text, shown as
    // stored, and comes before the state.
    HcAntecedente propio{
        .descripcion = u"Asma"_qs, .fechaAprox = u"2019"_qs, .estado = u"controlada"_qs};
    EXPECT_EQ(tituloDeAntecedente(propio), u"Asma"_qs);
    EXPECT_EQ(subtituloDeAntecedente(propio), u"2019 · controlada · Lo dice el paciente"_qs);
}

// The second argument of estadoDeConsulta() is the id of whoever is looking, u-1 here. It decides
// between a plain "Borrador" and one that names its author.
TEST(ListasDeFichaTextos, AConsultationsStateNamesItsAuthorOnlyForOthersDrafts) {
    const HcAdenda adenda{.motivo = u"Faltó un dato"_qs, .texto = u"x"_qs};
    struct Caso {
        HcConsulta consulta;
        const char* estado;
    };
    // The cases without an estado show that a consultation is a draft by default. A finalised one
    // ignores its author, even when that is somebody else (u-9). An empty author id does not match
    // u-1, so the last case counts as another doctor's draft, and without an author name it falls
    // back to "otro médico".
    const Caso casos[] = {
        {{.estado = u"finalizada"_qs, .adendas = {adenda}}, "Finalizada · con adenda"},
        {{.estado = u"finalizada"_qs, .autorId = u"u-9"_qs}, "Finalizada"},
        {{.autorId = u"u-1"_qs}, "Borrador"},
        {{.autorId = u"u-9"_qs, .autor = u"Dr. Torres"_qs}, "Borrador de Dr. Torres"},
        {{.autorId = u"u-9"_qs}, "Borrador de otro médico"},
        {{}, "Borrador de otro médico"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.estado);
        EXPECT_EQ(estadoDeConsulta(c.consulta, u"u-1"_qs), QString::fromUtf8(c.estado));
    }
    // With no creation date the line starts at the professional, without a leading separator.
    HcConsulta consulta{.estado = u"finalizada"_qs, .profesional = u"Dra. Salazar"_qs};
    EXPECT_EQ(subtituloDeConsulta(consulta, u"u-1"_qs), u"Dra. Salazar · Finalizada"_qs);
    // Built as local time, so the hour can be compared exactly here. The dates that arrive from
    // the server as text are checked only up to the day.
    consulta.creadaAt = QDateTime(QDate(2026, 3, 7), QTime(9, 5));
    EXPECT_EQ(subtituloDeConsulta(consulta, u"u-1"_qs),
              u"7 mar 2026, 09:05 · Dra. Salazar · Finalizada"_qs);
}

// Groups come in the order in which their kind first appears, not in the order of the label table.
// h4 is a second "cirugia" after two other kinds, and it has to join h1 in the first group instead
// of opening a fourth one. A kind without a label keeps its stored value as the title.
TEST(ListasDeFichaTextos, HistoryGroupsFollowTheFirstOccurrenceOfTheirKind) {
    const std::vector<HcAntecedente> todos{
        {.id = u"h1"_qs, .tipo = u"cirugia"_qs},
        {.id = u"h2"_qs, .tipo = u"algo_nuevo"_qs},
        {.id = u"h3"_qs, .tipo = u"familiar"_qs},
        {.id = u"h4"_qs, .tipo = u"cirugia"_qs},
    };
    const std::vector<GrupoDeAntecedentes> grupos = antecedentesPorTipo(todos);
    // Has to stop the test on a mismatch: the loop below runs over grupos.size() and indexes
    // esperados, which holds exactly three items.
    ASSERT_EQ(grupos.size(), 3u);
    const std::pair<const char*, std::vector<const char*>> esperados[] = {
        {"Cirugía", {"h1", "h4"}},
        {"algo_nuevo", {"h2"}},
        {"Familiar", {"h3"}},
    };
    for (std::size_t i = 0; i < grupos.size(); ++i) {
        EXPECT_EQ(grupos[i].titulo, QString::fromUtf8(esperados[i].first));
        QStringList ids;
        for (const HcAntecedente& a : grupos[i].entradas) {
            ids << a.id;
        }
        QStringList esperadas;
        for (const char* id : esperados[i].second) {
            esperadas << QString::fromLatin1(id);
        }
        EXPECT_EQ(ids, esperadas);
    }
}

// Opens a patient file in the test window over an answer chosen by the test, then reads its rows
// by object name. A row called "x" has its parts in labels called "x-titulo", "x-subtitulo" and
// "x-icono", and the helpers below build on that convention.
class FichaListasTest : public ConHistoria {
protected:
    using ConHistoria::ConHistoria;

    // The file of `id` in the window, once its first load was answered.
    FichaClinica* abrirFicha(const QString& id = u"hc-1"_qs) {
        // nullopt means that no consultation is to be opened along with the file. Adding the
        // widget to the window's layout makes the window its parent, so it goes with the window
        // unless a test deletes it earlier.
        auto* f = new FichaClinica(servicios(), id, std::nullopt);
        ventana->layout()->addWidget(f);
        f->show();
        // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value. On a timeout the widget is still returned, so a caller that depends on
        // the data has to check ficha() itself.
        EXPECT_TRUE(hasta([&] { return f->ficha() && !f->cargando(); }));
        return f;
    }

    // The answer is set before the file is opened, since opening it is what starts the first load.
    FichaClinica* ficha(const std::string& respuesta) {
        e.server.on("GET", kFicha, Respuesta{.body = respuesta});
        return abrirFicha();
    }

    // Shows the tab keyed "pestana-" + `valor`.
    void irA(FichaClinica* f, const char* valor) {
        // Tabs are looked up by their data and not by position or label, so reordering or renaming
        // them does not disturb the tests.
        const QString clave = u"pestana-"_qs + QString::fromLatin1(valor);
        for (int i = 0; i < f->pestanas()->count(); ++i) {
            if (f->pestanas()->tabData(i).toString() == clave) {
                f->pestanas()->setCurrentIndex(i);
            }
        }
        // Catches a key that no tab has, in which case the loop changed nothing. The assertion
        // leaves only this helper: the calling test goes on, already marked as failed.
        ASSERT_EQ(f->pestanas()->tabData(f->pestanas()->currentIndex()).toString(), clave);
    }

    // A missing label is reported with its name and read as empty text, so the test fails with a
    // readable message instead of dereferencing null. tachado() and tinta() work the same way.
    static QString texto(const QObject* raiz, const QString& clave) {
        const auto* l = findByName<QLabel>(raiz, clave);
        EXPECT_NE(l, nullptr) << clave.toStdString();
        return l ? l->text() : QString();
    }
    // Reads the strike-out from the font of the title label alone; the subtitle is not looked at.
    static bool tachado(const QObject* raiz, const QString& fila) {
        const auto* l = findByName<QLabel>(raiz, fila + u"-titulo"_qs);
        EXPECT_NE(l, nullptr) << fila.toStdString();
        return l && l->font().strikeOut();
    }
    // The ink is read from the dynamic property "tinta" of the icon label, not from its pixels. If
    // the label or the property is missing the result is an invalid QColor, which equals none of
    // the expected colours.
    static QColor tinta(const QObject* raiz, const QString& fila) {
        const auto* l = findByName<QLabel>(raiz, fila + u"-icono"_qs);
        EXPECT_NE(l, nullptr) << fila.toStdString();
        return l ? l->property("tinta").value<QColor>() : QColor();
    }
    // The names of the rows under `raiz` whose name starts with `prefijo`, top to bottom.
    static QStringList filas(const QWidget* raiz, const QString& prefijo) {
        // Once the layouts a rebuild asked for have placed the rows.
        for (int vuelta = 0; vuelta < 3; ++vuelta) {
            // Geometry is only settled once the posted layout requests are handled, and handling
            // one may post another for a nested layout; hence several rounds. Without this the
            // rows could still have the same y and the order below would mean nothing.
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
        std::vector<const QWidget*> halladas;
        // The search is recursive and leaves out `raiz` itself. The labels of a row share its
        // prefix, so they are dropped by their suffix; otherwise each row would be counted up to
        // four times.
        for (const QWidget* w : raiz->findChildren<QWidget*>()) {
            const QString n = w->objectName();
            if (n.startsWith(prefijo) && !n.endsWith(u"-titulo") && !n.endsWith(u"-subtitulo") &&
                !n.endsWith(u"-icono")) {
                halladas.push_back(w);
            }
        }
        // Sorts by what is seen on screen and not by the order of creation. Positions are mapped
        // to `raiz` because rows may sit in different parents, and mapTo() needs `raiz` to be an
        // ancestor, which holds for whatever findChildren() returned. Equal heights keep their
        // tree order.
        std::stable_sort(halladas.begin(), halladas.end(),
                         [raiz](const QWidget* a, const QWidget* b) {
                             return a->mapTo(raiz, QPoint()).y() < b->mapTo(raiz, QPoint()).y();
                         });
        QStringList nombres;
        for (const QWidget* w : halladas) {
            nombres << w->objectName();
        }
        return nombres;
    }

    // Method and path must both match, as the same path can be read and written. Empty when no
    // such request arrived, so callers check has_value() before they parse the body.
    std::optional<Peticion> ultima(const char* metodo, const std::string& ruta) {
        return ultimaPeticion(
            e.server, [&](const Peticion& p) { return p.method == metodo && p.path == ruta; });
    }
};

// The ink follows the severity only while the allergy applies: red for grave, amber for leve, and
// the faded ink plus a struck title once activa is false. Missing fields fall back to defaults, so
// a2 reads "sin confirmar" and a3, without a severity, "No se sabe".
TEST_F(FichaListasTest, AllergyRowsShowSeverityAndWhetherTheyStillApply) {
    FichaClinica* f = ficha(fichaCon(
        {{"alergiasEstado", "registradas"}},
        {{"alergias", Json::array({{{"id", "a1"},
                                    {"sustancia", "<b>Penicilina</b>"},
                                    {"gravedad", "grave"},
                                    {"reaccion", "Anafilaxia"},
                                    {"confirmada", true}},
                                   {{"id", "a2"}, {"sustancia", "Polen"}, {"gravedad", "leve"}},
                                   {{"id", "a3"}, {"sustancia", "Látex"}, {"activa", false}}})}}));
    QWidget* resumen = f->contenido();
    ASSERT_NE(resumen, nullptr);
    EXPECT_EQ(resumen->objectName(), u"ficha-resumen"_qs);
    struct Caso {
        const char* id;
        QColor tinta;
        bool tachado;
        const char* subtitulo;
    };
    const Caso casos[] = {
        {"a1", QColor(AppColors::kRojo), false, "Grave · Alergia · Anafilaxia · confirmada"},
        {"a2", QColor(AppColors::kAmbar), false, "Leve · Alergia · sin confirmar"},
        {"a3", apagado(), true, "No se sabe · Alergia · sin confirmar"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.id);
        const QString fila = u"resumen-alergia-"_qs + QString::fromLatin1(c.id);
        EXPECT_EQ(tinta(resumen, fila), c.tinta);
        EXPECT_EQ(tachado(resumen, fila), c.tachado);
        EXPECT_EQ(texto(resumen, fila + u"-subtitulo"_qs), QString::fromUtf8(c.subtitulo));
    }
    // The substance is text from the record. Left to guess the format, QLabel would render the
    // tags as bold; with PlainText the row shows them literally.
    auto* titulo = requerido<QLabel>(resumen, "resumen-alergia-a1-titulo");
    EXPECT_EQ(titulo->text(), u"<b>Penicilina</b>"_qs);
    EXPECT_EQ(titulo->textFormat(), Qt::PlainText);
    // An active allergy: nothing to settle, no note over a list that is not empty.
    EXPECT_EQ(findByName<QWidget>(resumen, u"resumen-sin-alergias"_qs), nullptr);
    EXPECT_EQ(findByName<QWidget>(resumen, u"resumen-alergias-nota"_qs), nullptr);
    EXPECT_NE(findByName<QToolButton>(resumen, u"resumen-anadir-alergia"_qs), nullptr);
    // No finalised consultation: no card for it.
    EXPECT_EQ(findByName<QWidget>(resumen, u"resumen-ultima-consulta"_qs), nullptr);
}

// Both allergies are switched off and the state is still "desconocido", so the file offers to
// record that none are known. a2 is grave yet faded: being inactive outweighs its severity.
TEST_F(FichaListasTest, NoneKnownIsOfferedOverSwitchedOffAllergiesAndRedrawsTheSummary) {
    e.server.on("PUT", kGuardarFicha, Respuesta{.body = R"({"data":{}})"});
    FichaClinica* f = ficha(fichaCon(
        {{"alergiasEstado", "desconocido"}},
        {{"alergias", Json::array({{{"id", "a1"}, {"sustancia", "Látex"}, {"activa", false}},
                                   {{"id", "a2"},
                                    {"sustancia", "Yodo"},
                                    {"gravedad", "grave"},
                                    {"activa", false}}})}}));
    QWidget* resumen = f->contenido();
    EXPECT_EQ(findByName<QWidget>(resumen, u"resumen-alergias-nota"_qs), nullptr);
    // This loop would also pass over an empty list; the comparison after it makes sure that both
    // rows were there.
    for (const QString& fila : filas(resumen, u"resumen-alergia-"_qs)) {
        EXPECT_TRUE(tachado(resumen, fila)) << fila.toStdString();
        EXPECT_EQ(tinta(resumen, fila), apagado()) << fila.toStdString();
    }
    EXPECT_EQ(filas(resumen, u"resumen-alergia-"_qs),
              (QStringList{u"resumen-alergia-a1"_qs, u"resumen-alergia-a2"_qs}));
    auto* ninguna = requerido<QPushButton>(resumen, "resumen-sin-alergias");
    ASSERT_NE(ninguna, nullptr);
    EXPECT_TRUE(ninguna->isVisible());

    // The file answers anew with the patient marked and nothing listed.
    e.server.on("GET", kFicha, Respuesta{.body = fichaCon({{"alergiasEstado", "sin_conocidas"}})});
    // One click does the whole round: PUT, then a new GET, then the redraw. The first load counts
    // as one, so cargas() == 2 means the reload after the write; the new answer had to be in place
    // before the click.
    ninguna->click();
    ASSERT_TRUE(hasta([&] { return f->cargas() == 2 && !f->cargando(); }));
    // Neither a question nor a reason.
    EXPECT_EQ(ventana->findChild<AppSheet*>(u"motivo-cambio"_qs), nullptr);
    // The body is compared as parsed JSON, so spacing does not matter, but any further key does:
    // the button sends the allergy state and nothing else.
    const std::optional<Peticion> puesta = ultima("PUT", kGuardarFicha);
    ASSERT_TRUE(puesta.has_value());
    EXPECT_EQ(Json::parse(puesta->body), Json::parse(R"({"alergiasEstado":"sin_conocidas"})"));
    // A reload replaces the content widget, so the pointer from before the click must not be used
    // any longer.
    resumen = f->contenido();
    EXPECT_EQ(texto(resumen, u"resumen-alergias-nota"_qs), u"Sin alergias conocidas."_qs);
    EXPECT_EQ(findByName<QWidget>(resumen, u"resumen-sin-alergias"_qs), nullptr);
    EXPECT_TRUE(filas(resumen, u"resumen-alergia-"_qs).isEmpty());
}

// Current medication goes first and each half keeps the order of the file. In the second case the
// file holds m1 (suspended), m2, m3 and the card shows m2, m3, m1. m2 has no state and counts as
// taken. The note appears only when nothing is current, and the stopped ones are still listed
// under it.
TEST_F(FichaListasTest, MedicationListsWhatIsTakenFirstAndSaysWhenNothingIs) {
    const QColor primario = AppTheme::light().primary;
    struct Caso {
        const char* nombre;
        Json medicamentos;
        bool nota;
        QStringList orden;
        std::vector<QColor> tintas;
    };
    const Caso casos[] = {
        {"only suspended",
         Json::array({{{"id", "m1"}, {"nombre", "Omeprazol"}, {"estado", "suspendido"}},
                      {{"id", "m2"}, {"nombre", "Amoxicilina"}, {"estado", "finalizado"}}}),
         true,
         {u"resumen-medicacion-nota"_qs, u"resumen-medicamento-m1"_qs,
          u"resumen-medicamento-m2"_qs},
         {apagado(), apagado()}},
        {"taken after stopped in the file",
         Json::array({{{"id", "m1"}, {"nombre", "Omeprazol"}, {"estado", "suspendido"}},
                      {{"id", "m2"}, {"nombre", "Metformina"}},
                      {{"id", "m3"}, {"nombre", "Losartán"}, {"estado", "activo"}}}),
         false,
         {u"resumen-medicamento-m2"_qs, u"resumen-medicamento-m3"_qs, u"resumen-medicamento-m1"_qs},
         {primario, primario, apagado()}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        FichaClinica* f = ficha(fichaCon(Json::object(), {{"medicamentos", c.medicamentos}}));
        // The card is the root of the search, so its own name, which also starts with
        // "resumen-medic", is not among the results. That shorter prefix is what lets the note and
        // the medication rows come back in one list.
        QWidget* tarjeta = requerido<QWidget>(f, "resumen-medicacion");
        ASSERT_NE(tarjeta, nullptr);
        // The note, when there is one, comes before the rows.
        const QStringList orden = filas(tarjeta, u"resumen-medic"_qs);
        if (c.nota) {
            EXPECT_EQ(texto(tarjeta, u"resumen-medicacion-nota"_qs),
                      u"No hay medicación vigente apuntada."_qs);
        }
        EXPECT_EQ(orden, c.orden);
        // Counts medication rows only. The note has no icon, and counting it would shift the
        // expected inks by one.
        int i = 0;
        for (const QString& fila : orden) {
            if (fila.startsWith(u"resumen-medicamento-")) {
                EXPECT_EQ(tinta(tarjeta, fila), c.tintas[std::size_t(i++)]) << fila.toStdString();
                // A medication changes its state, it is never struck through.
                EXPECT_FALSE(tachado(tarjeta, fila)) << fila.toStdString();
            }
        }
        // Each case opens its own file in the same window, so the earlier one is removed first.
        delete f;
    }
}

// The session belongs to u-1: c3 is that user's own draft and c1 somebody else's. The list keeps
// the order of the file, while the summary picks the first finalised consultation, here c2,
// passing over the draft c1 and leaving out c4.
TEST_F(FichaListasTest, ConsultationCardsAndTheLastFinalisedOneInTheSummary) {
    const Json consultas = Json::array({
        {{"id", "c1"},
         {"estado", "borrador"},
         {"profesional", "Dr. Torres"},
         {"autorId", "u-9"},
         {"motivo", "Revisión de la presión"}},
        {{"id", "c2"},
         {"estado", "finalizada"},
         {"profesional", "Dra. Salazar"},
         {"autorId", "u-1"},
         {"motivo", "Control de diabetes"},
         {"creadaAt", "2026-03-07T09:05:00"},
         {"adendas", Json::array({{{"motivo", "Faltó un dato"}, {"texto", "HbA1c 7,2 %"}}})}},
        {{"id", "c3"}, {"estado", "borrador"}, {"profesional", "Ana"}, {"autorId", "u-1"}},
        {{"id", "c4"}, {"estado", "finalizada"}, {"profesional", "Dra. Salazar"}},
    });
    FichaClinica* f = ficha(fichaCon(Json::object(), {{"consultas", consultas}}));

    // The summary shows the first finalised one of the file.
    auto* ultimaConsulta = requerido<QWidget>(f, "resumen-ultima-consulta");
    ASSERT_NE(ultimaConsulta, nullptr);
    auto* linea = requerido<TextoRecortado>(f, "resumen-ultima-consulta-subtitulo");
    // The summary line gives the day without the hour, so the whole text can be compared whatever
    // the time zone; the reason for the visit goes on a line of its own.
    EXPECT_EQ(linea->texto(), u"7 mar 2026 · Dra. Salazar\nControl de diabetes"_qs);
    EXPECT_EQ(linea->lineas(), 3);

    irA(f, "consultas");
    QWidget* lista = f->contenido();
    EXPECT_EQ(lista->objectName(), u"ficha-consultas"_qs);
    EXPECT_EQ(filas(lista, u"consulta-c"_qs), (QStringList{u"consulta-c1"_qs, u"consulta-c2"_qs,
                                                           u"consulta-c3"_qs, u"consulta-c4"_qs}));
    // `final` is only the end of the expected subtitle, because the part with the hour cannot be
    // written down in advance. `pdf` says whether the card has a PDF button.
    struct Caso {
        const char* id;
        const char* titulo;
        const char* final;
        QColor tinta;
        bool pdf;
    };
    const Caso casos[] = {
        {"c1", "Revisión de la presión", "Dr. Torres · Borrador de otro médico",
         QColor(AppColors::kAmbar), false},
        // The hour depends on the zone the test runs in.
        {"c2", "Control de diabetes", " · Dra. Salazar · Finalizada · con adenda",
         QColor(AppColors::kVerde), true},
        {"c3", "Sin motivo todavía", "Ana · Borrador", QColor(AppColors::kAmbar), false},
        {"c4", "Sin motivo todavía", "Dra. Salazar · Finalizada", QColor(AppColors::kVerde), true},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.id);
        const QString fila = u"consulta-"_qs + QString::fromLatin1(c.id);
        EXPECT_EQ(texto(lista, fila + u"-titulo"_qs), QString::fromUtf8(c.titulo));
        const QString subtitulo = texto(lista, fila + u"-subtitulo"_qs);
        EXPECT_TRUE(subtitulo.endsWith(QString::fromUtf8(c.final))) << subtitulo.toStdString();
        // Only this one has a date.
        if (std::string_view(c.id) == "c2") {
            EXPECT_TRUE(subtitulo.startsWith(u"7 mar 2026, ")) << subtitulo.toStdString();
        }
        EXPECT_EQ(tinta(lista, fila), c.tinta);
        // The button exists on finalised consultations only. On a draft it is absent, not just
        // disabled.
        auto* pdf = findByName<QToolButton>(lista, u"consulta-pdf-"_qs + QString::fromLatin1(c.id));
        EXPECT_EQ(pdf != nullptr, c.pdf);
        if (pdf) {
            EXPECT_EQ(pdf->accessibleName(), u"PDF de esta consulta"_qs);
        }
    }
    // A tap opens the consultation; its PDF comes with its own work, so that tap writes nothing.
    QTest::mouseClick(requerido<AppCard>(lista, "consulta-c1"), Qt::LeftButton);
    QDialog* pagina = nullptr;
    // The condition stores the page it finds, so `pagina` is set as soon as the wait succeeds.
    ASSERT_TRUE(hasta([&] { return (pagina = paginaDeConsulta(ventana.get())) != nullptr; }));
    // The editor asks for the prescriber's data as it opens.
    ASSERT_TRUE(hasta([&] {
        // Kept in a local so that begin() and end() belong to the same list. The wait itself
        // matters for the count further down: a request of the editor arriving late would look as
        // if the PDF button had sent it.
        const auto hechas = e.server.peticiones();
        return std::any_of(hechas.begin(), hechas.end(), [](const Peticion& p) {
            return p.path == "/api/admin/historia/mis-datos-de-receta";
        });
    }));
    requerido<QToolButton>(pagina, "consulta-cerrar")->click();
    ASSERT_TRUE(hasta([&] { return paginaDeConsulta(ventana.get()) == nullptr; }));
    // Taken once the editor has closed and its request has arrived, so any growth after this point
    // comes from the click on the PDF button.
    const std::size_t antes = e.server.peticiones().size();
    requerido<QToolButton>(lista, "consulta-pdf-c2")->click();
    // That nothing happens cannot be awaited with a condition, so a short fixed wait gives a stray
    // request time to arrive.
    QTest::qWait(50);
    EXPECT_EQ(e.server.peticiones().size(), antes);
    delete f;

    // A file without consultations: no card in the summary, and the tab shows an empty state in
    // place of the list.
    f = ficha(fichaCon(Json::object()));
    EXPECT_EQ(findByName<QWidget>(f, u"resumen-ultima-consulta"_qs), nullptr);
    irA(f, "consultas");
    auto* vacio = requerido<EmptyState>(f->contenido(), "consultas-vacio");
    ASSERT_NE(vacio, nullptr);
    QStringList textos;
    for (const QLabel* l : vacio->findChildren<QLabel*>()) {
        textos << l->text();
    }
    EXPECT_TRUE(textos.contains(u"Sin consultas todavía"_qs)) << textos.join(u'|').toStdString();
}

// h4 shares its kind with h1 but comes last in the file; it has to appear under h1's heading.
// "viaje" has no label, so its heading is the stored value.
TEST_F(FichaListasTest, HistoryGroupsByKindAndAddsThroughTheFile) {
    e.server.on("POST", "/api/admin/historia/pacientes/hc-1/antecedentes",
                Respuesta{.body = R"({"data":{"id":"h9"}})"});
    FichaClinica* f = ficha(fichaCon(
        Json::object(),
        {{"antecedentes",
          Json::array({{{"id", "h1"},
                        {"tipo", "enfermedad"},
                        {"descripcion", "Asma"},
                        {"fechaAprox", "2019"}},
                       {{"id", "h2"}, {"tipo", "viaje"}, {"descripcion", "Zona de dengue"}},
                       {{"id", "h3"},
                        {"tipo", "familiar"},
                        {"descripcion", "Diabetes"},
                        {"parentesco", "Madre"}},
                       {{"id", "h4"},
                        {"tipo", "enfermedad"},
                        {"descripcion", "Gastritis"},
                        {"activo", false}}})}}));
    irA(f, "antecedentes");
    // Looked up by type inside the content, because this tab has more than one part and the list
    // is only one of them.
    QWidget* lista = f->contenido()->findChild<AntecedentesDeFicha*>();
    ASSERT_NE(lista, nullptr);
    // "antecedentes-grupo-" selects headings, while "antecedente-" selects entries: the hyphen
    // after the singular keeps headings and cards out of the second search.
    EXPECT_EQ(filas(lista, u"antecedentes-grupo-"_qs),
              (QStringList{u"antecedentes-grupo-enfermedad"_qs, u"antecedentes-grupo-viaje"_qs,
                           u"antecedentes-grupo-familiar"_qs}));
    EXPECT_EQ(texto(lista, u"antecedentes-grupo-enfermedad"_qs), u"Enfermedad"_qs);
    EXPECT_EQ(texto(lista, u"antecedentes-grupo-viaje"_qs), u"viaje"_qs);
    EXPECT_EQ(texto(lista, u"antecedente-h3-titulo"_qs), u"Diabetes (Madre)"_qs);
    // Entries stay under their kind, in the file's order.
    EXPECT_EQ(
        filas(requerido<QWidget>(lista, "antecedentes-tarjeta-enfermedad"), u"antecedente-"_qs),
        (QStringList{u"antecedente-h1"_qs, u"antecedente-h4"_qs}));
    EXPECT_TRUE(tachado(lista, u"antecedente-h4"_qs));
    EXPECT_FALSE(tachado(lista, u"antecedente-h1"_qs));
    EXPECT_EQ(findByName<QWidget>(lista, u"antecedentes-vacio"_qs), nullptr);

    // A new entry goes to the patient's history, then the file comes again.
    e.server.on("GET", kFicha, Respuesta{.body = fichaCon(Json::object())});
    // The GET answer was already swapped for an empty file, so the reload after saving shows that
    // the list is drawn from the server's answer and not from what was typed.
    requerido<QPushButton>(lista, "antecedentes-anadir")->click();
    AppSheet* hoja = hojaEn(ventana.get(), "dialogo-antecedente");
    ASSERT_NE(hoja, nullptr);
    QWidget* descripcion = requerido<QWidget>(hoja, "campo-descripcion");
    // Accepts either kind of text field for the description. With any other widget nothing is
    // typed, and the check of the body sent fails below.
    if (auto* caja = qobject_cast<QPlainTextEdit*>(descripcion)) {
        caja->setPlainText(u"Rinitis"_qs);
    } else if (auto* campo = qobject_cast<QLineEdit*>(descripcion)) {
        escribirEn(campo, u"Rinitis"_qs);
    }
    requerido<QAbstractButton>(hoja, "dialogo-guardar")->click();
    ASSERT_TRUE(hasta([&] { return f->cargas() == 2 && !f->cargando(); }));
    // A new entry carries its text but no motivoCambio: a reason is asked for when an existing
    // entry is corrected, not when one is added.
    const std::optional<Peticion> alta =
        ultima("POST", "/api/admin/historia/pacientes/hc-1/antecedentes");
    ASSERT_TRUE(alta.has_value());
    const Json enviado = Json::parse(alta->body);
    EXPECT_EQ(enviado.value("descripcion", ""), "Rinitis");
    EXPECT_FALSE(enviado.contains("motivoCambio"));
    // Drawn again from the new file, in the same part.
    EXPECT_EQ(requerido<SegmentedButton>(f, "partes-antecedentes")->indiceSeleccionado(), 0);
    lista = f->contenido()->findChild<AntecedentesDeFicha*>();
    ASSERT_NE(lista, nullptr);
    EXPECT_NE(findByName<QWidget>(lista, u"antecedentes-vacio"_qs), nullptr);
    EXPECT_TRUE(filas(lista, u"antecedente-"_qs).isEmpty());
}

// Saving without touching a field still counts as a correction: the reason is asked for first, and
// the PUT goes out only once that is given. The GET answer stays the same here, so the allergy is
// in the list again after the reload.
TEST_F(FichaListasTest, ACorrectionSavedUntouchedAsksItsReasonAndReloads) {
    const std::string editar = "/api/admin/historia/alergias/a1";
    e.server.on("PUT", editar, Respuesta{.body = R"({"data":{}})"});
    FichaClinica* f = ficha(fichaCon(
        {{"alergiasEstado", "registradas"}},
        {{"alergias",
          Json::array({{{"id", "a1"}, {"sustancia", "Penicilina"}, {"gravedad", "grave"}}})}}));
    requerido<QPushButton>(f, "resumen-alergia-a1")->click();
    AppSheet* hoja = hojaEn(ventana.get(), "dialogo-alergia");
    ASSERT_NE(hoja, nullptr);
    requerido<QAbstractButton>(hoja, "dialogo-guardar")->click();
    AppSheet* motivo = hojaEn(ventana.get(), "motivo-cambio");
    ASSERT_NE(motivo, nullptr);
    requerido<QPlainTextEdit>(motivo, "motivo-cambio-texto")->setPlainText(u"Era leve"_qs);
    requerido<QAbstractButton>(motivo, "motivo-cambio-guardar")->click();
    ASSERT_TRUE(hasta([&] { return f->cargas() == 2 && !f->cargando(); }));
    const std::optional<Peticion> puesta = ultima("PUT", editar);
    ASSERT_TRUE(puesta.has_value());
    const Json enviado = Json::parse(puesta->body);
    // The whole entry is sent, not only what changed. The fallbacks of value() differ from what is
    // expected, so a missing key fails too: activa was not in the file's answer and still has to
    // be sent as true.
    EXPECT_EQ(enviado.value("sustancia", ""), "Penicilina");
    EXPECT_EQ(enviado.value("activa", false), true);
    EXPECT_EQ(enviado.value("motivoCambio", ""), "Era leve");
    EXPECT_NE(findByName<QWidget>(f->contenido(), u"resumen-alergia-a1"_qs), nullptr);

    // A cancelled reason writes nothing and reloads nothing.
    requerido<QPushButton>(f, "resumen-alergia-a1")->click();
    hoja = hojaEn(ventana.get(), "dialogo-alergia");
    ASSERT_NE(hoja, nullptr);
    requerido<QAbstractButton>(hoja, "dialogo-guardar")->click();
    motivo = hojaEn(ventana.get(), "motivo-cambio");
    ASSERT_NE(motivo, nullptr);
    // Cancelling the reason cancels the save as well. The PUT count stays at 1 and cargas() at 2,
    // both left over from the first correction.
    requerido<QAbstractButton>(motivo, "motivo-cambio-cancelar")->click();
    QTest::qWait(50);
    EXPECT_EQ(en_pantalla::pedidasA(e.server, "PUT", editar), 1u);
    EXPECT_EQ(f->cargas(), 2);
}

// A reload builds a new content widget, yet the reader should stay at the same place in the list.
// Scroll position and new data are checked together.
TEST_F(FichaListasTest, AReloadDrawsTheNewFileWhereTheListWas) {
    Json medicamentos = Json::array();
    // Thirty rows make the list much taller than the window, so there is something to scroll.
    for (int i = 0; i < 30; ++i) {
        medicamentos.push_back(
            {{"id", "m" + std::to_string(i)}, {"nombre", "Medicamento " + std::to_string(i)}});
    }
    FichaClinica* f = ficha(fichaCon(Json::object(), {{"medicamentos", medicamentos}}));
    auto* antes = qobject_cast<QScrollArea*>(f->contenido());
    ASSERT_NE(antes, nullptr);
    // Called for its side effect: it runs the pending layout events, without which the scroll bar
    // might not have its range yet. The names it returns are not needed.
    filas(antes, u"resumen-medicamento-"_qs);
    QScrollBar* barra = antes->verticalScrollBar();
    // setValue() clamps to the range. With a smaller maximum the bar would stop short of 300 and
    // the last check could not hold.
    ASSERT_GT(barra->maximum(), 300);
    barra->setValue(300);

    // A changed name tells the new drawing from the old one; the number of rows stays the same, so
    // the old scroll position still exists.
    medicamentos[0]["nombre"] = "Otro nombre";
    e.server.on("GET", kFicha,
                Respuesta{.body = fichaCon(Json::object(), {{"medicamentos", medicamentos}})});
    esperar(f->cargar());
    auto* despues = qobject_cast<QScrollArea*>(f->contenido());
    ASSERT_NE(despues, nullptr);
    // Only the addresses are compared. After the reload neither `antes` nor its scroll bar may be
    // dereferenced.
    EXPECT_NE(despues, antes);
    EXPECT_EQ(texto(despues, u"resumen-medicamento-m0-titulo"_qs), u"Otro nombre"_qs);
    // The position is restored only after the new content has been laid out, so it is awaited
    // instead of read at once.
    EXPECT_TRUE(hasta([&] { return despues->verticalScrollBar()->value() == 300; }));
}

using FichaListasEnLaDemo = ConLaDemo<FichaListasTest>;

// Runs over the demo data, so no answer is set and the texts are not checked in detail. The
// screenshots cover the wide and the narrow window; the short waits let the layout settle after
// each resize or change of tab.
TEST_F(FichaListasEnLaDemo, TheSummaryAndTheHistoryOfASampleFile) {
    router = std::make_unique<AppRouter>(auth);
    FichaClinica* f = abrirFicha(u"hc-1"_qs);
    // abrirFicha() only records a failed load and carries on, so the test stops here if there is
    // no file to draw.
    ASSERT_NE(f->ficha(), nullptr);
    EXPECT_NE(findByName<QWidget>(f, u"resumen-alergias"_qs), nullptr);
    QTest::qWait(50);
    en_pantalla::capturar(ventana.get(), "ficha-resumen.png");
    ventana->resize(600, 900);
    QTest::qWait(50);
    en_pantalla::capturar(ventana.get(), "ficha-resumen-estrecha.png");

    irA(f, "antecedentes");
    ASSERT_NE(f->contenido()->findChild<AntecedentesDeFicha*>(), nullptr);
    QTest::qWait(50);
    en_pantalla::capturar(ventana.get(), "ficha-antecedentes-estrecha.png");
    ventana->resize(1280, 900);
    QTest::qWait(50);
    en_pantalla::capturar(ventana.get(), "ficha-antecedentes.png");

    irA(f, "consultas");
    QTest::qWait(50);
    en_pantalla::capturar(ventana.get(), "ficha-consultas.png");
    delete f;

    // A file where nobody asked about allergies yet.
    f = abrirFicha(u"hc-3"_qs);
    // hc-3 has the button that records "none known", which hc-1 is not asked about here.
    EXPECT_NE(findByName<QPushButton>(f, u"resumen-sin-alergias"_qs), nullptr);
    QTest::qWait(50);
    en_pantalla::capturar(ventana.get(), "ficha-resumen-sin-alergias.png");
}

// Follows a consultation from the file to the editor and back. The file reloads only when the
// editor changed something, and the consultation given in the address opens once, not again on
// each reload.
TEST_F(FichaListasTest, ConsultationsOpenInTheEditorAndTheFileReloadsAfterAChange) {
    using namespace std::chrono_literals;
    // c1 belongs to somebody else and opens read-only; c3 belongs to the session's user and can be
    // edited. The revision 4 of c3 serves later to recognise it.
    const Json consultas = Json::array({
        {{"id", "c1"},
         {"estado", "borrador"},
         {"profesional", "Dr. Torres"},
         {"autor", "Dr. Torres"},
         {"autorId", "u-9"},
         {"motivo", "Revisión de la presión"}},
        {{"id", "c3"},
         {"estado", "borrador"},
         {"profesional", "Ana"},
         {"autorId", "u-1"},
         {"revision", 4}},
    });
    e.server.on("GET", kFicha,
                Respuesta{.body = fichaCon(Json::object(), {{"consultas", consultas}})});
    e.server.on("PUT", "/api/admin/historia/consultas/c3",
                Respuesta{.body = R"({"data":{"revision":5}})"});

    {
        SCOPED_TRACE("a consultation of the address that the file lacks");
        // The third argument is the consultation to open with the file. c9 is not in the answer:
        // the file still loads, and no page opens.
        auto* f = new FichaClinica(servicios(), u"hc-1"_qs, u"c9"_qs);
        ventana->layout()->addWidget(f);
        f->show();
        ASSERT_TRUE(hasta([&] { return f->ficha() && !f->cargando(); }));
        QTest::qWait(50);
        EXPECT_EQ(paginaDeConsulta(ventana.get()), nullptr);
        delete f;
    }
    {
        SCOPED_TRACE("the address's own draft, changed and closed");
        auto* f = new FichaClinica(servicios(), u"hc-1"_qs, u"c3"_qs);
        ventana->layout()->addWidget(f);
        f->show();
        QDialog* pagina = nullptr;
        ASSERT_TRUE(hasta([&] { return (pagina = paginaDeConsulta(ventana.get())) != nullptr; }));
        auto* editor = requerido<EditorDeConsulta>(pagina, "consulta-editor");
        EXPECT_TRUE(editor->editable());
        // Noted before anything is typed, so that closing the editor can be checked to cause
        // exactly one more load.
        const int cargas = f->cargas();
        QTest::keyClicks(requerido<QPlainTextEdit>(pagina, "consulta-motivo"), "Tos");
        // Moves the test's clock forward instead of really waiting: the automatic save of what was
        // typed falls due, and its PUT gets the answer set above.
        e.reloj.advance(2s);
        ASSERT_TRUE(hasta([&] { return editor->estado() == EstadoDeGuardado::guardado; }));
        requerido<QToolButton>(pagina, "consulta-cerrar")->click();
        ASSERT_TRUE(hasta([&] { return f->cargas() == cargas + 1 && !f->cargando(); }));
        // The address's consultation opened once: the reload leaves it closed.
        QTest::qWait(50);
        EXPECT_EQ(paginaDeConsulta(ventana.get()), nullptr);

        // Traces stay active until the end of the block, so a failure from here on also prints the
        // earlier description; the last message listed for this block is the one that applies.
        SCOPED_TRACE("another author's draft, from its card");
        irA(f, "consultas");
        QTest::mouseClick(requerido<AppCard>(f->contenido(), "consulta-c1"), Qt::LeftButton);
        ASSERT_TRUE(hasta([&] { return (pagina = paginaDeConsulta(ventana.get())) != nullptr; }));
        editor = requerido<EditorDeConsulta>(pagina, "consulta-editor");
        EXPECT_FALSE(editor->editable());
        EXPECT_EQ(requerido<QLabel>(pagina, "consulta-estado")->text(),
                  u"Borrador de Dr. Torres · solo lectura"_qs);
        // A read-only page does not build the input at all, so there is nothing in it that could
        // be edited by mistake.
        EXPECT_EQ(findByName<QPlainTextEdit>(pagina, u"consulta-motivo"_qs), nullptr);
        // Closing a page that changed nothing does not reload the file.
        const int antes = f->cargas();
        QTest::keyClick(pagina, Qt::Key_Escape);
        ASSERT_TRUE(hasta([&] { return paginaDeConsulta(ventana.get()) == nullptr; }));
        QTest::qWait(50);
        EXPECT_EQ(f->cargas(), antes);

        SCOPED_TRACE("without a server, \"Consulta\" takes up the own draft: no second one");
        // From here on no request gets an answer, so the button has to work from the file already
        // in memory.
        e.server.bajar();
        requerido<QPushButton>(f, "ficha-consulta")->click();
        ASSERT_TRUE(hasta([&] { return (pagina = paginaDeConsulta(ventana.get())) != nullptr; }));
        editor = requerido<EditorDeConsulta>(pagina, "consulta-editor");
        EXPECT_TRUE(editor->editable());
        // c3 as the file has it; a local draft would be at revision 1.
        EXPECT_EQ(editor->revision(), 4);
        EXPECT_EQ(requerido<QLabel>(pagina, "consulta-estado")->text(), u"Borrador · Guardado"_qs);
        ASSERT_NE(f->ficha(), nullptr);
        // Still the two consultations of the answer: taking up the own draft added no local one to
        // the file.
        EXPECT_EQ(f->ficha()->consultas.size(), 2U);
        QTest::keyClick(pagina, Qt::Key_Escape);
        ASSERT_TRUE(hasta([&] { return paginaDeConsulta(ventana.get()) == nullptr; }));
        delete f;
    }
}

}  // namespace prueba_de_listas
