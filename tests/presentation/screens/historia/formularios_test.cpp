// The clinical entry dialogs: each map as a plain function of the dialog's values (key order,
// nulls, the switch only on corrections, the exam's and the history's hidden fields), how a
// typed date reads, and the dialogs themselves in the window with the real sheets; the missing
// allergy record settled against the loopback server.
#include "presentation/screens/historia/formularios.h"

#include "core/utils/clock.h"
#include "data/datasources/historia_remote_datasource.h"
#include "domain/entities/ficha_clinica.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/elegir_fecha.h"
#include "presentation/widgets/opciones.h"

#include "en_pantalla.h"
#include "pantalla_con_sesion.h"
#include "widgets.h"

#include <QAbstractButton>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace prueba_de_formularios {

using en_pantalla::hojaEn;
using en_pantalla::pedidasA;

// Requests are matched and counted by exact path, so the hc-1 here has to stay the same as the
// patient id handed to resolverAlergias further down.
constexpr const char* kFichaDeHc1 = "/api/admin/historia/pacientes/hc-1/ficha";
constexpr const char* kAlergiasDeHc1 = "/api/admin/historia/pacientes/hc-1/alergias";

// Lists the top-level keys in the order the map itself walks them. Comparing two such lists
// exposes a swapped pair of keys and names it in the failure output.
std::vector<std::string> clavesDelMapa(const Json& mapa) {
    std::vector<std::string> claves;
    for (const auto& [clave, valor] : mapa.items()) {
        claves.push_back(clave);
    }
    return claves;
}

// Each row pairs a function that builds a dialog's values and turns them into a map with the JSON
// that must come out. No window is involved, so a failure here points at the mapping and not at
// the widgets.
TEST(FormulariosMapas, EachMapKeepsTheServersOrderNullsAndTheSwitchOfACorrection) {
    // Stands for a stored allergy that was switched off. The dialog test below shows a fresh
    // HcAlergia with its switch on, so false here proves that the switch is read from the record
    // and is not just the default.
    HcAlergia alergia;
    alergia.sustancia = u"Penicilina"_qs;
    alergia.activa = false;
    // The stored source says paciente, yet the expected map says documento: with a linked document
    // the source is derived from the link and the stored one is not echoed.
    HcExamen examen;
    examen.nombre = u"Hemograma"_qs;
    examen.documentoId = u"d9"_qs;
    examen.fuente = u"paciente"_qs;
    HcDocumento documento;
    documento.titulo = u"Eco"_qs;
    documento.categoria = u"antigua"_qs;
    struct Caso {
        const char* nombre;
        // A std::function lets rows with different value structs share one table; the records are
        // captured by copy, so no row can change what another one sees.
        std::function<std::optional<Json>()> mapa;
        const char* esperado;  // null: no map, the dialog stays
    };
    const Caso casos[] = {
        {"a new allergy saved untouched but its substance",
         [] {
             // Two rules at once: text is trimmed, so "  Penicilina " goes as "Penicilina", and an
             // optional text of blanks goes as null instead of an empty string. A new entry has no
             // activa key.
             ValoresDeAlergia v;
             v.sustancia = u"  Penicilina "_qs;
             v.reaccion = u"   "_qs;
             return mapaDeAlergia(v);
         },
         R"({"sustancia":"Penicilina","tipo":"alergia","gravedad":"desconocida",
             "categoria":"medicamento","fuente":"paciente","reaccion":null,"fechaAprox":null,
             "observaciones":null,"confirmada":false})"},
        {"an allergy whose substance is blanks",
         [] {
             // A tab counts as blank as well. With the required text empty after trimming there is
             // no map at all, not a map with a null substance.
             ValoresDeAlergia v;
             v.sustancia = u" \t "_qs;
             return mapaDeAlergia(v);
         },
         nullptr},
        {"a correction of a switched-off allergy keeps its switch",
         [alergia] { return mapaDeAlergia(ValoresDeAlergia::de(alergia)); },
         R"({"sustancia":"Penicilina","tipo":"alergia","gravedad":"desconocida",
             "categoria":"medicamento","fuente":"paciente","reaccion":null,"fechaAprox":null,
             "observaciones":null,"confirmada":false,"activa":false})"},
        {"a new medication",
         [] {
             // The fields left alone still travel as nulls, so the server gets the full set of
             // keys. A medication carries no switch key; its estado says whether it is in use.
             ValoresDeMedicamento v;
             v.nombre = u"Losartán"_qs;
             v.dosis = u"50 mg"_qs;
             v.frecuencia = u"cada 12 h "_qs;
             return mapaDeMedicamento(v);
         },
         R"({"nombre":"Losartán","presentacion":null,"dosis":"50 mg","via":null,
             "frecuencia":"cada 12 h","motivo":null,"indicadoPor":null,"estado":"activo",
             "origen":"informado"})"},
        {"a medication without a name", [] { return mapaDeMedicamento(ValoresDeMedicamento{}); },
         nullptr},
        {"family history switched to surgery drops the relative it still holds",
         [] {
             // The values still hold "Madre", as they would after the type was changed in an open
             // dialog. The mapping drops it because the type is no longer familiar. Setting
             // activo, as a correction does, adds that key at the end.
             ValoresDeAntecedente v;
             v.tipo = u"cirugia"_qs;
             v.descripcion = u"Apendicectomía"_qs;
             v.parentesco = u"Madre"_qs;
             v.activo = true;
             return mapaDeAntecedente(v);
         },
         R"({"tipo":"cirugia","descripcion":"Apendicectomía","fechaAprox":null,"estado":null,
             "parentesco":null,"fuente":"paciente","revisado":false,"activo":true})"},
        {"family history keeps the relative",
         [] {
             // The counterpart of the row above: with type familiar the relative is kept, trimmed
             // from " Madre " to "Madre". With activo left unset, the key is absent.
             ValoresDeAntecedente v;
             v.tipo = u"familiar"_qs;
             v.descripcion = u"Diabetes"_qs;
             v.parentesco = u" Madre "_qs;
             return mapaDeAntecedente(v);
         },
         R"({"tipo":"familiar","descripcion":"Diabetes","fechaAprox":null,"estado":null,
             "parentesco":"Madre","fuente":"paciente","revisado":false})"},
        {"an exam marked pending after a result was typed",
         [] {
             // The pending mark wins over what was typed: estado becomes pedido, and both the
             // result and its interpretation go as null although the values hold text. Without a
             // linked document the source is profesional.
             ValoresDeExamen v;
             v.nombre = u"Glucosa"_qs;
             v.resultado = u"98 mg/dl"_qs;
             v.interpretacion = u"Normal"_qs;
             v.pendiente = true;
             return mapaDeExamen(v);
         },
         R"({"tipo":"laboratorio","nombre":"Glucosa","estado":"pedido","fecha":null,
             "resultado":null,"interpretacion":null,"lugar":null,"documentoId":null,
             "fuente":"profesional","revisado":false})"},
        {"an exam linked to a document not offered, saved untouched",
         [examen] { return mapaDeExamen(ValoresDeExamen::de(examen)); },
         R"({"tipo":"laboratorio","nombre":"Hemograma","estado":"resultado","fecha":null,
             "resultado":null,"interpretacion":null,"lugar":null,"documentoId":"d9",
             "fuente":"documento","revisado":false,"activo":true})"},
        {"a vaccine with both dates",
         [] {
             // The next dose has blanks around it and still counts as a day; the trimmed text is
             // what goes out. The free-text fechaAprox is a separate key and stays null.
             ValoresDeVacuna v;
             v.vacuna = u"Influenza"_qs;
             v.fecha = u"2026-09-23"_qs;
             v.proxima = u" 2027-09-23 "_qs;
             v.lote = u"AB12"_qs;
             return mapaDeVacuna(v);
         },
         R"({"vacuna":"Influenza","dosis":null,"fecha":"2026-09-23","fechaAprox":null,
             "lote":"AB12","lugar":null,"proxima":"2027-09-23","fuente":"paciente",
             "observaciones":null,"revisado":false})"},
        {"a vaccine whose next dose names no day",
         [] {
             // The shape is right but 2027 is no leap year, so 29 February does not exist. One
             // wrong date refuses the whole map, even though the vaccine's name is filled in.
             ValoresDeVacuna v;
             v.vacuna = u"Influenza"_qs;
             v.proxima = u"2027-02-29"_qs;
             return mapaDeVacuna(v);
         },
         nullptr},
        {"a document with a category outside the table sends it back",
         [documento] { return mapaDeDocumento(ValoresDeDocumento::de(documento)); },
         R"({"titulo":"Eco","categoria":"antigua","fecha":null,"descripcion":null,
             "activo":true})"},
        {"a new upload starts from the file name",
         [] { return mapaDeDocumento(ValoresDeDocumento::deArchivo(u"eco.abdominal.jpeg"_qs)); },
         R"({"titulo":"eco.abdominal","categoria":"examen","fecha":null,"descripcion":null})"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        const std::optional<Json> mapa = c.mapa();
        // A null expectation means the mapping has to refuse. The continue is needed because the
        // checks below require a map and parse the expected text.
        if (!c.esperado) {
            EXPECT_EQ(mapa, std::nullopt);
            continue;
        }
        // A fatal check leaves the whole test, so the rows after a missing map are not run; it
        // also guards the dereferences that follow.
        ASSERT_TRUE(mapa.has_value());
        const Json esperado = j(c.esperado);
        // Order counts: it is the order in which the keys reach the server.
        EXPECT_EQ(clavesDelMapa(*mapa), clavesDelMapa(esperado));
        // Checked after the keys, so that a wrong order is reported as a plain list of names
        // before the full maps are compared.
        EXPECT_EQ(*mapa, esperado);
    }
}

// Reading has three outcomes: a day (valida with a fecha), nothing typed (valida without one) and
// a mistake (not valida). Blank therefore has to be told from wrong by valida, never by the
// missing fecha.
TEST(FormulariosFechas, ATypedDateIsADayAsTypedBlankOrWrong) {
    struct Caso {
        const char* escrito;
        bool valida;
        const char* enviado;  // null: no date
    };
    const Caso casos[] = {
        {"2026-09-23", true, "2026-09-23"},
        {" 2026-09-23 ", true, "2026-09-23"},
        {"2024-02-29", true, "2024-02-29"},
        {"", true, nullptr},
        {"   ", true, nullptr},
        {"2026-9-3", false, nullptr},
        {"hoy", false, nullptr},
        {"2026-02-30", false, nullptr},
        {"2026-13-01", false, nullptr},
        {"2026-00-10", false, nullptr},
        {"2026-09-23x", false, nullptr},
        {"23/09/2026", false, nullptr},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.escrito);
        // The text must be exactly a four-digit year, two-digit month and two-digit day once
        // trimmed, and the day must exist: "2026-9-3" fails on its shape, "2026-02-30" on the
        // calendar.
        const FechaEscrita leida = leerFechaEscrita(QString::fromUtf8(c.escrito));
        EXPECT_EQ(leida.valida, c.valida);
        EXPECT_EQ(leida.fecha,
                  c.enviado ? std::optional(QString::fromUtf8(c.enviado)) : std::nullopt);
        // The exam's map takes the date by the same rule.
        ValoresDeExamen v;
        // A name is filled in so that the date alone decides whether there is a map.
        v.nombre = u"Hemograma"_qs;
        v.fecha = QString::fromUtf8(c.escrito);
        const std::optional<Json> mapa = mapaDeExamen(v);
        // A blank date still gives a map, a wrong one gives none. For "   " the map exists and its
        // fecha is null; for "hoy" there is nothing to send.
        ASSERT_EQ(mapa.has_value(), c.valida);
        if (mapa) {
            // A default Json is null, so this tells a date sent as null from one sent as an empty
            // string.
            EXPECT_EQ((*mapa)["fecha"], c.enviado ? Json(c.enviado) : Json());
        }
    }
}

TEST(FormulariosFechas, TheCalendarEndsTodayOrTenYearsOnAndOpensOnTheTypedDay) {
    // Today is passed in, which keeps the test free of the clock. Mid-January shows that the far
    // end is 1 January of the year ten years on (2027 + 10 gives 2037-01-01) and not the same day
    // ten years later.
    const QDate hoy(2027, 1, 15);
    struct Caso {
        const char* escrito;
        bool futura;
        QDate inicial;
        QDate ultima;
    };
    // The rows sit on the edges. With future dates allowed, 2036-12-31 is inside and opens on
    // itself, while 2037-01-02 is one day past the end and opens on today. 1899-12-31 is one day
    // before the first date and does the same.
    const Caso casos[] = {
        {"", false, hoy, hoy},
        {"", true, hoy, QDate(2037, 1, 1)},
        {"2020-05-04", false, QDate(2020, 5, 4), hoy},
        {"2036-12-31", true, QDate(2036, 12, 31), QDate(2037, 1, 1)},
        // Outside the range, or no day: today.
        {"2030-05-01", false, hoy, hoy},
        {"2037-01-02", true, hoy, QDate(2037, 1, 1)},
        {"1899-12-31", false, hoy, hoy},
        {"2020-02-30", false, hoy, hoy},
        {"mañana", true, hoy, QDate(2037, 1, 1)},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.escrito) + (c.futura ? " futura" : ""));
        // The calendar has no way to show a mistake, so a text it cannot use falls back to today;
        // the refusal of a wrong date happens when the dialog is saved.
        const RangoDeFechas rango = rangoDelCalendario(QString::fromUtf8(c.escrito), hoy, c.futura);
        EXPECT_EQ(rango.primera, QDate(1900, 1, 1));
        EXPECT_EQ(rango.inicial, c.inicial);
        EXPECT_EQ(rango.ultima, c.ultima);
    }
}

TEST(FormulariosTextos, TheTitleOfAFileAndTheLabelsOfTheTables) {
    // Just the last ending is taken off, whatever its case, and only if it looks like an
    // extension: five letters after the dot go ("scan.abcde" gives "scan"), seven stay. ".pdf" is
    // kept whole, since cutting it would leave an empty title.
    const std::pair<const char*, const char*> titulos[] = {
        {"informe.final.PDF", "informe.final"},
        {"informe", "informe"},
        {"scan.abcdefg", "scan.abcdefg"},
        {"scan.abcde", "scan"},
        {"foto.webp", "foto"},
        {"receta.2.jpg", "receta.2"},
        {".pdf", ".pdf"},
    };
    for (const auto& [archivo, titulo] : titulos) {
        SCOPED_TRACE(archivo);
        EXPECT_EQ(tituloDeArchivo(QString::fromUtf8(archivo)), QString::fromUtf8(titulo));
    }
    EXPECT_EQ(etiquetaEn(gravedadesDeAlergia(), u"desconocida"_qs), u"No se sabe"_qs);
    EXPECT_EQ(etiquetaEn(categoriasDeDocumento(), u"imagen"_qs), u"Imagen (eco, rayos X…)"_qs);
    // A value outside the table is its own label, so an entry with an unknown type still shows
    // something readable.
    EXPECT_EQ(etiquetaEn(tiposDeAntecedente(), u"quirurgico"_qs), u"quirurgico"_qs);
}

// Gives each dialog test a signed-in session and an active window. The helpers act on a sheet
// through object names, so renaming a field in a dialog breaks the tests that use it.
class FormulariosTest : public PantallaConSesion {
protected:
    void SetUp() override {
        entrarComo();
        abrirVentana();
        ventana->activateWindow();
        // Keyboard focus is given only in an active window, and the focus check and the key
        // presses below depend on it. A fatal failure here keeps the test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowActive(ventana.get()));
    }

    // Taken from the test's clock, which the dialogs are given too, and turned to local time
    // first: near midnight the local day and the UTC day differ.
    QDate hoy() const { return e.reloj.ahora().toLocalTime().date(); }

    void pulsar(QWidget* raiz, const char* clave) {
        auto* boton = requerido<QAbstractButton>(raiz, clave);
        // A fatal check inside a helper leaves just the helper. The test goes on, so a missing
        // button is reported here and usually again by a later expectation. The same holds for the
        // helpers below.
        ASSERT_NE(boton, nullptr);
        QTest::mouseClick(boton, Qt::LeftButton);
    }

    // Key by key; what QTest cannot type (accents) goes in as a paste would.
    void escribir(QWidget* raiz, const char* clave, const char* texto) {
        auto* linea = requerido<QLineEdit>(raiz, clave);
        ASSERT_NE(linea, nullptr);
        const QString t = QString::fromUtf8(texto);
        // One character past ASCII sends the whole text the second way, as with " Látex ". An
        // empty text passes this test too, so clearing a field goes through escribirEn.
        if (std::all_of(t.begin(), t.end(), [](QChar ch) { return ch.unicode() < 128; })) {
            escribirEn(linea, t);
            return;
        }
        linea->clear();
        linea->insert(t);
    }

    // Chooses the item at `indice` as the user does, from the keyboard.
    void elegirIndice(QWidget* raiz, const char* clave, int indice) {
        auto* lista = requerido<QComboBox>(raiz, clave);
        ASSERT_NE(lista, nullptr);
        lista->setFocus();
        // The list is first put on a neighbour and then moved one step by key, because QComboBox
        // emits activated for a user's choice but not for setCurrentIndex. Index 0 has no item
        // above it, so it is reached from 1 and needs a list of at least two.
        if (indice == 0) {
            lista->setCurrentIndex(1);
            QTest::keyClick(lista, Qt::Key_Up);
        } else {
            // For index 2 this sets 1 and presses Down. The neighbour is selected for a moment, so
            // a dialog that listens to index changes sees it pass by.
            lista->setCurrentIndex(indice - 1);
            QTest::keyClick(lista, Qt::Key_Down);
        }
        // Catches a key press that did not land on the wanted item, for instance past the end of
        // the list.
        EXPECT_EQ(lista->currentIndex(), indice);
    }

    void elegir(QWidget* raiz, const char* clave, const char* valor) {
        auto* lista = requerido<QComboBox>(raiz, clave);
        ASSERT_NE(lista, nullptr);
        // Looks for the stored value, not the label, so rewording a label does not break the
        // tests. findData gives -1 for a value the list does not offer, and the next check stops
        // there.
        const int indice = lista->findData(QString::fromUtf8(valor));
        ASSERT_GE(indice, 0) << valor;
        elegirIndice(raiz, clave, indice);
    }

    // The text of the line under a field; empty while it is hidden.
    QString errorDe(QWidget* raiz, const char* clave) {
        auto* linea = requerido<QLabel>(raiz, (std::string(clave) + "-error").c_str());
        // A line that is missing also reads as empty here, after requerido has looked for it.
        // isVisible is false as well when a parent is hidden.
        return linea && linea->isVisible() ? linea->text() : QString();
    }

    // The labels that show inside `raiz` and are error lines.
    QStringList erroresVisibles(QWidget* raiz) {
        QStringList textos;
        for (const QLabel* l : raiz->findChildren<QLabel*>()) {
            // Goes by the rol property and not by object name, so an error line is found wherever
            // the dialog puts it.
            if (l->isVisible() && l->property("rol").toString() == u"error") {
                textos << l->text();
            }
        }
        return textos;
    }

    Json enviado(const char* metodo, const char* ruta) {
        // Both method and path must match. When nothing was sent the result is a null Json, so a
        // caller that reads keys should first check that it got an object.
        const std::optional<Peticion> p = ultimaPeticion(
            e.server, [&](const Peticion& x) { return x.method == metodo && x.path == ruta; });
        return p ? Json::parse(p->body) : Json();
    }

    // Built on the fixture's own api, so what resolverAlergias writes reaches the loopback server.
    // The inherited e is constructed before this member.
    HistoriaRemoteDataSource historia{e.api};
};

TEST_F(FormulariosTest, AnAllergyOfBlanksStaysOpenAndCancellingInAnyWayGivesNothing) {
    // The call returns at once with a task while the sheet is open; the test then plays the user
    // and awaits the task at the end. The other dialogs are driven in the same way.
    auto tarea = pedirAlergia(ventana.get());
    AppSheet* hoja = hojaEn(ventana.get(), "dialogo-alergia");
    ASSERT_NE(hoja, nullptr);
    auto* sustancia = requerido<QLineEdit>(hoja, "campo-sustancia");
    EXPECT_TRUE(sustancia->hasFocus());
    EXPECT_EQ(sustancia->placeholderText(), u"Penicilina, maní, látex…"_qs);
    EXPECT_EQ(requerido<QLabel>(hoja, "campo-sustancia-ayuda")->text(), u"Obligatorio."_qs);
    EXPECT_EQ(hoja->findChild<QWidget*>(u"campo-activa"_qs), nullptr) << "new: no switch";
    EXPECT_EQ(requerido<QComboBox>(hoja, "campo-gravedad")->currentText(), u"No se sabe"_qs);
    en_pantalla::capturar(ventana.get(), "dialogo-alergia.png");

    escribir(hoja, "campo-sustancia", "   ");
    pulsar(hoja, "dialogo-guardar");
    // Gives the event loop time to close the sheet or finish the task, so that the checks after it
    // would notice a save that went through by mistake.
    QTest::qWait(50);
    EXPECT_TRUE(hoja->isVisible());
    EXPECT_FALSE(tarea.isReady());
    EXPECT_EQ(erroresVisibles(hoja), QStringList()) << "nothing more is shown";

    // Then filled in: the choices go as their stored values.
    escribir(hoja, "campo-sustancia", " Látex ");
    // What is chosen here are stored values; the labels on screen differ, as "No se sabe" does for
    // desconocida.
    elegir(hoja, "campo-gravedad", "grave");
    elegir(hoja, "campo-categoria", "ambiental");
    pulsar(hoja, "campo-confirmada");
    pulsar(hoja, "dialogo-guardar");
    const std::optional<Json> mapa = esperar(tarea, 5000);
    ASSERT_TRUE(mapa.has_value());
    EXPECT_EQ(*mapa, j(R"({"sustancia":"Látex","tipo":"alergia","gravedad":"grave",
        "categoria":"ambiental","fuente":"paciente","reaccion":null,"fechaAprox":null,
        "observaciones":null,"confirmada":true})"));

    const std::pair<const char*, std::function<void(AppSheet*)>> cierres[] = {
        {"Cancelar",
         [this](AppSheet* h) {
             pulsar(h, "dialogo-cancelar");
         }},
        {"Escape",
         [](AppSheet* h) {
             QTest::keyClick(h->findChild<QLineEdit*>(u"campo-sustancia"_qs), Qt::Key_Escape);
         }},
        {"a click outside",
         [this](AppSheet*) {
             // The veil is looked up in the window because it is not part of the sheet. The
             // position matters: without one QTest clicks the middle of the widget, where the
             // sheet could be in the way.
             QWidget* velo = visibleEn<QWidget>(ventana.get(), "app-sheet-velo");
             ASSERT_NE(velo, nullptr);
             QTest::mouseClick(velo, Qt::LeftButton, {}, QPoint(5, 5));
         }},
    };
    for (const auto& [como, cerrar] : cierres) {
        SCOPED_TRACE(como);
        auto otra = pedirAlergia(ventana.get());
        AppSheet* h = hojaEn(ventana.get(), "dialogo-alergia");
        ASSERT_NE(h, nullptr);
        // A valid substance is typed first, so an empty result can come only from the cancelling
        // and not from a refused map.
        escribir(h, "campo-sustancia", "Polen");
        cerrar(h);
        EXPECT_EQ(esperar(otra, 5000), std::nullopt);
        // Lets pending events run before the next round, which looks up its sheet by the same
        // object name.
        QTest::qWait(0);
    }
}

TEST_F(FormulariosTest, ACorrectionShowsTheSwitchAndAStoredValueOutsideTheTableGoesBack) {
    HcAlergia actual;
    actual.id = u"a1"_qs;
    actual.sustancia = u"Ibuprofeno"_qs;
    // A gravity that the table does not offer, as an older or foreign record may hold.
    actual.gravedad = u"muy_grave"_qs;
    actual.reaccion = u"Urticaria"_qs;
    auto tarea = pedirAlergia(ventana.get(), actual);
    AppSheet* hoja = hojaEn(ventana.get(), "dialogo-alergia");
    ASSERT_NE(hoja, nullptr);
    // Nothing is selected, so the list itself has no value to give. The map below still carries
    // muy_grave, which means the dialog has to keep the stored value until the user chooses
    // another.
    EXPECT_EQ(requerido<QComboBox>(hoja, "campo-gravedad")->currentIndex(), -1);
    auto* vigente = requerido<SwitchRow>(hoja, "campo-activa");
    ASSERT_NE(vigente, nullptr);
    EXPECT_TRUE(vigente->isChecked());
    EXPECT_EQ(vigente->subtitulo(),
              u"Apágalo si resultó no ser alergia. No se borra: queda en su historia."_qs);
    pulsar(hoja, "dialogo-guardar");
    const std::optional<Json> mapa = esperar(tarea, 5000);
    ASSERT_TRUE(mapa.has_value());
    EXPECT_EQ((*mapa)["gravedad"], "muy_grave");
    EXPECT_EQ((*mapa)["reaccion"], "Urticaria");
    EXPECT_EQ((*mapa)["activa"], true) << "present also when the switch was not touched";
}

TEST_F(FormulariosTest, TheExamHidesItsResultWhilePendingAndKeepsAnUnofferedLink) {
    HcDocumento hemograma;
    hemograma.id = u"d1"_qs;
    // Long on purpose: it is what makes the drop-down cut its text in the captures further down.
    hemograma.titulo =
        u"Hemograma completo del laboratorio central, resultados de septiembre "
        u"con la fórmula leucocitaria"_qs;
    HcDocumento eco;
    eco.id = u"d2"_qs;
    eco.titulo = u"Eco abdominal"_qs;
    HcExamen actual;
    actual.id = u"e1"_qs;
    actual.nombre = u"Biometría"_qs;
    actual.resultado = u"Hb 13,2 g/dl"_qs;
    // Links to d9, while the dialog is offered just d1 and d2.
    actual.documentoId = u"d9"_qs;
    struct Caso {
        const char* nombre;
        std::function<void(AppSheet*)> hacer;
        const char* documentoId;  // null: none
        const char* fuente;
    };
    // The list shows "Ninguno" for a link it does not offer, so what is on screen cannot tell an
    // untouched field from a cleared one. These rows fix the difference: untouched keeps d9, a
    // choice by the user replaces it, and choosing "Ninguno" removes it.
    const Caso casos[] = {
        {"untouched", [](AppSheet*) {}, "d9", "documento"},
        {"another document picked",
         [this](AppSheet* h) { elegirIndice(h, "campo-documentoId", 2); }, "d2", "documento"},
        {"\"Ninguno\" picked clears it",
         [this](AppSheet* h) {
             // "Ninguno" is already showing when the dialog opens, so the user has to move away
             // from it and back for it to count as a choice.
             elegirIndice(h, "campo-documentoId", 1);
             elegirIndice(h, "campo-documentoId", 0);
         },
         nullptr, "profesional"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        auto tarea = pedirExamen(ventana.get(), e.reloj, {hemograma, eco}, actual);
        AppSheet* hoja = hojaEn(ventana.get(), "dialogo-examen");
        ASSERT_NE(hoja, nullptr);
        auto* documento = requerido<QComboBox>(hoja, "campo-documentoId");
        EXPECT_EQ(documento->currentText(), u"Ninguno"_qs);
        // "Ninguno" plus the two offered documents; the unknown link d9 is not added as an item of
        // its own.
        EXPECT_EQ(documento->count(), 3);
        c.hacer(hoja);
        pulsar(hoja, "dialogo-guardar");
        const std::optional<Json> mapa = esperar(tarea, 5000);
        ASSERT_TRUE(mapa.has_value());
        EXPECT_EQ((*mapa)["documentoId"], c.documentoId ? Json(c.documentoId) : Json());
        // The source follows the link that is finally sent: documento while there is one,
        // profesional once it is cleared.
        EXPECT_EQ((*mapa)["fuente"], c.fuente);
        EXPECT_EQ((*mapa)["activo"], true);
        QTest::qWait(0);
    }

    // A new exam: a wrong date keeps the dialog and says how to write one.
    auto tarea = pedirExamen(ventana.get(), e.reloj, {hemograma});
    AppSheet* hoja = hojaEn(ventana.get(), "dialogo-examen");
    ASSERT_NE(hoja, nullptr);
    EXPECT_EQ(requerido<QComboBox>(hoja, "campo-documentoId")->currentIndex(), 0);
    escribir(hoja, "campo-nombre", "Glucosa");
    auto* resultado = requerido<QPlainTextEdit>(hoja, "campo-resultado");
    resultado->setFocus();
    // This text stays in the field when the exam is marked pending below, which is what makes the
    // null result in the final map worth checking.
    QTest::keyClicks(resultado, "98 mg/dl");
    // The long title of the linked document is cut to the drop-down's width.
    elegirIndice(hoja, "campo-documentoId", 1);
    en_pantalla::capturar(ventana.get(), "dialogo-examen.png");
    // The narrow size is for the capture alone. The window goes back to its wide size before the
    // test clicks on.
    ventana->resize(360, 800);
    en_pantalla::capturar(ventana.get(), "dialogo-examen-estrecho.png");
    ventana->resize(1280, 900);
    // Undoes the link made for the captures, so the map at the end has no document and the source
    // is profesional.
    elegirIndice(hoja, "campo-documentoId", 0);
    pulsar(hoja, "campo-estado");
    EXPECT_FALSE(resultado->isVisible()) << "hidden at once while pending";
    EXPECT_FALSE(requerido<QPlainTextEdit>(hoja, "campo-interpretacion")->isVisible());
    escribir(hoja, "campo-fecha", "2026-02-30");
    EXPECT_EQ(errorDe(hoja, "campo-fecha"), QString()) << "nothing before the save";
    pulsar(hoja, "dialogo-guardar");
    QTest::qWait(50);
    EXPECT_TRUE(hoja->isVisible());
    EXPECT_EQ(errorDe(hoja, "campo-fecha"), u"Como 2026-09-23."_qs);
    // After the first refused save the line is worked out again as the user types: another wrong
    // date keeps it, and the right one below removes it without a second save.
    escribir(hoja, "campo-fecha", "2026-13-01");
    EXPECT_EQ(errorDe(hoja, "campo-fecha"), u"Como 2026-09-23."_qs);
    escribir(hoja, "campo-fecha", "2026-09-23");
    EXPECT_EQ(errorDe(hoja, "campo-fecha"), QString()) << "the line follows the typing";
    pulsar(hoja, "dialogo-guardar");
    const std::optional<Json> mapa = esperar(tarea, 5000);
    ASSERT_TRUE(mapa.has_value());
    EXPECT_EQ(*mapa, j(R"({"tipo":"laboratorio","nombre":"Glucosa","estado":"pedido",
        "fecha":"2026-09-23","resultado":null,"interpretacion":null,"lugar":null,
        "documentoId":null,"fuente":"profesional","revisado":false})"));
}

TEST_F(FormulariosTest, TheNextDoseCalendarReachesTenYearsOnAndThePickedDayIsWritten) {
    auto tarea = pedirVacuna(ventana.get(), e.reloj);
    AppSheet* hoja = hojaEn(ventana.get(), "dialogo-vacuna");
    ASSERT_NE(hoja, nullptr);
    en_pantalla::capturar(ventana.get(), "dialogo-vacuna.png");
    struct Caso {
        const char* campo;
        const char* escrito;
        QDate inicial;
        QDate ultima;
        QDate elegida;
        const char* queda;
    };
    // The two fields differ in their far end: the next dose may lie ahead, the date given may not.
    // The second row opens on 2025-06-01 only while the test's clock is at that day or later, and
    // each picked day has to lie inside its calendar's range.
    const Caso casos[] = {
        {"proxima", "", hoy(), QDate(hoy().year() + 10, 1, 1), QDate(2030, 3, 5), "2030-03-05"},
        {"fecha", "2025-06-01", QDate(2025, 6, 1), hoy(), QDate(2024, 11, 5), "2024-11-05"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.campo);
        // Three kinds of names come from one key: for "fecha" the field is campo-fecha, its button
        // campo-fecha-calendario and the sheet that opens fecha-fecha.
        const std::string campo = std::string("campo-") + c.campo;
        escribir(hoja, campo.c_str(), c.escrito);
        auto* boton = requerido<QAbstractButton>(hoja, (campo + "-calendario").c_str());
        ASSERT_NE(boton, nullptr);
        EXPECT_EQ(boton->accessibleName(), u"Elegir en el calendario"_qs);
        QTest::mouseClick(boton, Qt::LeftButton);
        const std::string clave = std::string("fecha-") + c.campo;
        // The calendar is a second sheet in the same window. The vaccine dialog stays open beneath
        // it and gets the picked day.
        AppSheet* selector = hojaEn(ventana.get(), clave.c_str());
        ASSERT_NE(selector, nullptr);
        auto* calendario = requerido<QCalendarWidget>(selector, (clave + "-calendario").c_str());
        ASSERT_NE(calendario, nullptr);
        EXPECT_EQ(calendario->minimumDate(), QDate(1900, 1, 1));
        EXPECT_EQ(calendario->maximumDate(), c.ultima);
        EXPECT_EQ(calendario->selectedDate(), c.inicial);
        // Selecting a day does not finish the choice; the accept button does.
        calendario->setSelectedDate(c.elegida);
        pulsar(selector, (clave + "-aceptar").c_str());
        // The day is written by the dialog after the calendar's sheet has given its answer, so the
        // field is polled and not read at once.
        EXPECT_TRUE(waitFor([&] {
            return requerido<QLineEdit>(hoja, campo.c_str())->text() == QString::fromUtf8(c.queda);
        }));
    }
    // Filled in last, after both calendars, which also shows that the dialog is still usable once
    // they have closed.
    escribir(hoja, "campo-vacuna", "Influenza");
    pulsar(hoja, "dialogo-guardar");
    const std::optional<Json> mapa = esperar(tarea, 5000);
    ASSERT_TRUE(mapa.has_value());
    EXPECT_EQ((*mapa)["fecha"], "2024-11-05");
    EXPECT_EQ((*mapa)["proxima"], "2030-03-05");
    EXPECT_FALSE(mapa->contains("activa"));
}

TEST_F(FormulariosTest, AMedicationIsSwitchedOffByItsStateAndTitledByItsName) {
    HcMedicamento actual;
    actual.id = u"m1"_qs;
    actual.nombre = u"Metformina"_qs;
    actual.dosis = u"850 mg"_qs;
    auto tarea = pedirMedicamento(ventana.get(), actual);
    AppSheet* hoja = hojaEn(ventana.get(), "dialogo-medicamento");
    ASSERT_NE(hoja, nullptr);
    QStringList textos;
    // All the labels are gathered because the title is checked by its text and not by an object
    // name.
    for (const QLabel* l : hoja->findChildren<QLabel*>()) {
        textos << l->text();
    }
    EXPECT_TRUE(textos.contains(u"Metformina"_qs)) << "the title is the entry's name";
    // No switch even though this is a correction: stopping a medication is done through
    // campo-estado, and the map below has no key for a switch.
    EXPECT_EQ(hoja->findChild<QWidget*>(u"campo-activo"_qs), nullptr);
    EXPECT_EQ(requerido<QLineEdit>(hoja, "campo-dosis")->text(), u"850 mg"_qs);
    elegir(hoja, "campo-estado", "suspendido");
    pulsar(hoja, "dialogo-guardar");
    const std::optional<Json> mapa = esperar(tarea, 5000);
    ASSERT_TRUE(mapa.has_value());
    EXPECT_EQ(*mapa, j(R"({"nombre":"Metformina","presentacion":null,"dosis":"850 mg",
        "via":null,"frecuencia":null,"motivo":null,"indicadoPor":null,"estado":"suspendido",
        "origen":"informado"})"));
}

TEST_F(FormulariosTest, TheFamilyRelativeShowsOnlyForFamilyHistory) {
    auto tarea = pedirAntecedente(ventana.get());
    AppSheet* hoja = hojaEn(ventana.get(), "dialogo-antecedente");
    ASSERT_NE(hoja, nullptr);
    // The field exists from the start and is merely hidden, so this pointer stays good while the
    // type changes, and the text typed into it survives being hidden.
    auto* parentesco = requerido<QLineEdit>(hoja, "campo-parentesco");
    EXPECT_FALSE(parentesco->isVisible());
    elegir(hoja, "campo-tipo", "familiar");
    EXPECT_TRUE(parentesco->isVisible());
    escribir(hoja, "campo-parentesco", "Madre");
    auto* descripcion = requerido<QPlainTextEdit>(hoja, "campo-descripcion");
    descripcion->setFocus();
    QTest::keyClicks(descripcion, "Diabetes tipo 2");
    // "Madre" is still in the hidden field at this point. The null parentesco at the end shows
    // that the save goes by the type and not by what the field holds.
    elegir(hoja, "campo-tipo", "cirugia");
    EXPECT_FALSE(parentesco->isVisible());
    pulsar(hoja, "dialogo-guardar");
    const std::optional<Json> mapa = esperar(tarea, 5000);
    ASSERT_TRUE(mapa.has_value());
    EXPECT_EQ((*mapa)["tipo"], "cirugia");
    EXPECT_EQ((*mapa)["descripcion"], "Diabetes tipo 2");
    EXPECT_EQ((*mapa)["parentesco"], Json());
}

TEST_F(FormulariosTest, TheDocumentDialogForAnUploadAndForACorrection) {
    // No current document and a file name make this an upload: the title is proposed from the
    // name, the button says "Subir" and there is no switch.
    auto subida = pedirDocumento(ventana.get(), e.reloj, std::nullopt, u"informe.final.PDF"_qs);
    AppSheet* hoja = hojaEn(ventana.get(), "dialogo-documento");
    ASSERT_NE(hoja, nullptr);
    EXPECT_EQ(requerido<QLabel>(hoja, "documento-archivo")->text(), u"informe.final.PDF"_qs);
    EXPECT_EQ(requerido<QLineEdit>(hoja, "campo-titulo")->text(), u"informe.final"_qs);
    EXPECT_EQ(requerido<QPushButton>(hoja, "dialogo-guardar")->text(), u"Subir"_qs);
    EXPECT_TRUE(requerido<QLabel>(hoja, "documento-cifrado")->isVisible());
    EXPECT_EQ(hoja->findChild<QWidget*>(u"campo-activo"_qs), nullptr);
    elegir(hoja, "campo-categoria", "informe");
    pulsar(hoja, "dialogo-guardar");
    // Not const, because the correction below puts its own result in it.
    std::optional<Json> mapa = esperar(subida, 5000);
    ASSERT_TRUE(mapa.has_value());
    EXPECT_EQ(*mapa, j(R"({"titulo":"informe.final","categoria":"informe","fecha":null,
        "descripcion":null})"));
    QTest::qWait(0);

    HcDocumento actual;
    actual.id = u"d1"_qs;
    actual.titulo = u"Eco"_qs;
    actual.categoria = u"radiografia"_qs;
    // A stored text that is no day. It is shown unchanged, and the save is refused over it
    // although the user never touched the field.
    actual.fecha = u"2026-02-30"_qs;
    auto correccion = pedirDocumento(ventana.get(), e.reloj, actual);
    hoja = hojaEn(ventana.get(), "dialogo-documento");
    ASSERT_NE(hoja, nullptr);
    EXPECT_EQ(requerido<QComboBox>(hoja, "campo-categoria")->currentIndex(), -1);
    EXPECT_EQ(requerido<QPushButton>(hoja, "dialogo-guardar")->text(), u"Guardar"_qs);
    EXPECT_EQ(hoja->findChild<QWidget*>(u"documento-cifrado"_qs), nullptr);
    auto* fecha = requerido<QLineEdit>(hoja, "campo-fecha");
    EXPECT_EQ(fecha->text(), u"2026-02-30"_qs) << "a stored date is shown as it is";
    pulsar(hoja, "dialogo-guardar");
    QTest::qWait(50);
    EXPECT_EQ(errorDe(hoja, "campo-fecha"), u"Como 2026-09-23."_qs);
    // Blank is a valid answer for an optional date, so emptying the field is enough to get past
    // the refusal; fecha then goes as null.
    escribir(hoja, "campo-fecha", "");
    // The switch starts on, as the record has it, so one click turns it off and the map gets
    // activo false.
    QTest::mouseClick(requerido<SwitchRow>(hoja, "campo-activo"), Qt::LeftButton);
    pulsar(hoja, "dialogo-guardar");
    mapa = esperar(correccion, 5000);
    ASSERT_TRUE(mapa.has_value());
    EXPECT_EQ(*mapa, j(R"({"titulo":"Eco","categoria":"radiografia","fecha":null,
        "descripcion":null,"activo":false})"));
}

TEST_F(FormulariosTest, TheAddendumNeedsBothTexts) {
    auto tarea = pedirAdenda(ventana.get());
    AppSheet* hoja = hojaEn(ventana.get(), "dialogo-adenda");
    ASSERT_NE(hoja, nullptr);
    EXPECT_EQ(requerido<QPushButton>(hoja, "dialogo-guardar")->text(), u"Añadir"_qs);
    // With just the reason filled in, the save is held back. Its outer blanks are cut in the
    // result, like those at the end of the text below.
    escribir(hoja, "campo-motivo", " Dosis mal escrita ");
    pulsar(hoja, "dialogo-guardar");
    QTest::qWait(50);
    EXPECT_FALSE(tarea.isReady());
    auto* texto = requerido<QPlainTextEdit>(hoja, "campo-texto");
    texto->setFocus();
    QTest::keyClicks(texto, "Amoxicilina 500 mg cada 8 h ");
    pulsar(hoja, "dialogo-guardar");
    const std::optional<Adenda> adenda = esperar(tarea, 5000);
    ASSERT_TRUE(adenda.has_value());
    // This dialog answers with an Adenda, two trimmed texts, and not with a map like the others.
    EXPECT_EQ(adenda->motivo, u"Dosis mal escrita"_qs);
    EXPECT_EQ(adenda->texto, u"Amoxicilina 500 mg cada 8 h"_qs);
}

TEST_F(FormulariosTest, NoKnownAllergiesIsConfirmedBeforeItIsWritten) {
    e.server.on("PUT", kFichaDeHc1, Respuesta{.body = R"({"data":{}})"});
    // Declared before fila so that it outlives the buttons, whose callback writes into it by
    // reference.
    std::vector<bool> elegidos;
    QWidget fila;
    const QList<QPushButton*> botones =
        botonesDeAlergias([&](bool ninguna) { elegidos.push_back(ninguna); }, &fila);
    // Fatal, since the lines below index both buttons.
    ASSERT_EQ(botones.size(), 2);
    EXPECT_EQ(botones[0]->objectName(), u"falta-sin-alergias"_qs);
    EXPECT_EQ(botones[0]->text(), u"No presenta alergias"_qs);
    EXPECT_EQ(botones[1]->objectName(), u"falta-anadir-alergia"_qs);
    EXPECT_EQ(botones[1]->text(), u"Añadir alergia"_qs);
    for (QPushButton* b : botones) {
        EXPECT_FALSE(b->icon().isNull());
        b->click();
    }
    // The callback's flag says whether "none" was chosen: the first button gives true and the
    // second false. It is the same flag that resolverAlergias takes.
    EXPECT_EQ(elegidos, (std::vector<bool>{true, false}));

    struct Caso {
        const char* boton;
        bool resultado;
    };
    // Cancelling comes first on purpose. The server's record is not cleared between the rounds, so
    // the count must read 0 after cancelling and 1 after confirming.
    for (const Caso& c :
         {Caso{"sin-alergias-cancelar", false}, Caso{"confirmar-sin-alergias", true}}) {
        SCOPED_TRACE(c.boton);
        auto tarea = resolverAlergias(ventana.get(), historia, true, u"hc-1"_qs);
        AppSheet* hoja = hojaEn(ventana.get(), "sin-alergias");
        ASSERT_NE(hoja, nullptr);
        EXPECT_EQ(requerido<QLabel>(hoja, "sin-alergias-texto")->text(),
                  u"Queda apuntado en su ficha que el paciente no presenta alergias conocidas. "
                  u"Si tiene alguna, apúntala en su lugar."_qs);
        EXPECT_EQ(requerido<QPushButton>(hoja, "confirmar-sin-alergias")->text(),
                  u"No presenta"_qs);
        pulsar(hoja, c.boton);
        EXPECT_EQ(esperar(tarea, 5000), c.resultado);
        EXPECT_EQ(pedidasA(e.server, "PUT", kFichaDeHc1), c.resultado ? 1u : 0u);
        QTest::qWait(0);
    }
    EXPECT_EQ(enviado("PUT", kFichaDeHc1), j(R"({"alergiasEstado":"sin_conocidas"})"));
    // Declaring that there are no allergies changes the record alone; it must not create an
    // allergy entry on the way.
    EXPECT_EQ(pedidasA(e.server, "POST", kAlergiasDeHc1), 0u);
}

TEST_F(FormulariosTest, AddingAnAllergyAsksItThenCreatesItAndARefusalSaysWhy) {
    struct Caso {
        const char* nombre;
        Respuesta respuesta;
        bool resultado;
        const char* aviso;
    };
    const Caso casos[] = {
        {"created", Respuesta{.body = R"({"data":{"id":"a7"}})"}, true, ""},
        {"refused", Respuesta{.status = 422, .body = R"({"message":"<b>No</b> se pudo."})"}, false,
         "<b>No</b> se pudo."},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        // Forgets the requests of the round before, so the body read below belongs to this round's
        // save.
        e.server.limpiar();
        e.server.on("POST", kAlergiasDeHc1, c.respuesta);
        auto tarea = resolverAlergias(ventana.get(), historia, false, u"hc-1"_qs);
        AppSheet* hoja = hojaEn(ventana.get(), "dialogo-alergia");
        ASSERT_NE(hoja, nullptr);
        escribir(hoja, "campo-sustancia", "Penicilina");
        pulsar(hoja, "dialogo-guardar");
        EXPECT_EQ(esperar(tarea, 8000), c.resultado);
        Json cuerpo = enviado("POST", kAlergiasDeHc1);
        // With nothing sent, enviado gives null and the key lookups below would mean nothing.
        ASSERT_TRUE(cuerpo.is_object());
        EXPECT_EQ(cuerpo["sustancia"], "Penicilina");
        EXPECT_EQ(cuerpo["gravedad"], "desconocida");
        EXPECT_FALSE(cuerpo.contains("activa"));
        // An empty aviso stands for no message at all. In the refused case the server's text is
        // expected letter for letter, with its <b> tags as plain characters.
        EXPECT_EQ(en_pantalla::snackDe(ventana.get()), QString::fromUtf8(c.aviso));
        if (!c.resultado) {
            EXPECT_TRUE(en_pantalla::snackDeErrorEn(ventana.get()));
        }
        QTest::qWait(0);
    }

    // Cancelled: nothing is written.
    e.server.limpiar();
    auto cancelada = resolverAlergias(ventana.get(), historia, false, u"hc-1"_qs);
    AppSheet* hoja = hojaEn(ventana.get(), "dialogo-alergia");
    ASSERT_NE(hoja, nullptr);
    pulsar(hoja, "dialogo-cancelar");
    EXPECT_FALSE(esperar(cancelada, 5000));
    // Leaves time for a request sent late; counting straight away could read 0 too early.
    QTest::qWait(50);
    EXPECT_EQ(pedidasA(e.server, "POST", kAlergiasDeHc1), 0u);
}

}  // namespace prueba_de_formularios
