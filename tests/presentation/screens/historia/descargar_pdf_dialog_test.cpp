// The PDF choice: its texts and what a choice returns as plain functions, then the dialog in a
// window: a file without finalised consultations, one with drafts and a saved signature, and
// one opened for a consultation.
#include "presentation/screens/historia/descargar_pdf_dialog.h"

#include "core/theme/app_theme.h"
#include "domain/entities/consulta_clinica.h"
#include "domain/entities/ficha_clinica.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/opciones.h"

#include "en_pantalla.h"
#include "esperar.h"
#include "widgets.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace prueba_descargar_pdf {

using en_pantalla::hojaEn;

// Turns a literal of this source into a QString as UTF-8, so accents and the "·" in the expected
// labels compare equal to the dialog's own texts.
QString q(const char* texto) {
    return QString::fromUtf8(texto);
}

// Builds a consultation by hand. A null motivo leaves the "motivo" key out of textos altogether,
// which is not the same input as a blank reason, and a creada of nullopt makes one without a time.
// The professional is the same in all of them, so the expected labels can count on "Dra. Ana
// Mora".
HcConsulta consultaDePdf(const char* id, const char* estado, const char* motivo,
                         std::optional<QDateTime> creada) {
    HcConsulta c{.id = q(id), .estado = q(estado), .profesional = u"Dra. Ana Mora"_qs};
    if (motivo) {
        c.textos.insertar(u"motivo"_qs, q(motivo));
    }
    c.creadaAt = creada;
    return c;
}

// A day of March 2025 with the minutes fixed at 5: el(7, 14) is the 7th at 14:05, which the labels
// below spell as "7 de marzo de 2025, 14:05".
QDateTime el(int dia, int hora) {
    return QDateTime(QDate(2025, 3, dia), QTime(hora, 5));
}

// c1 a draft, c2 finalised, c3 a draft: the case of three consultations with one finalised.
HcFicha fichaConBorradores() {
    HcFicha ficha{.id = u"hc-1"_qs, .nombre = u"María Fernanda Guamán Quishpe"_qs};
    // The finalised one sits between two drafts, so taking the first entry of the list would give
    // c1 and fail. The dates are not in list order either: 9, 7 and 8 March.
    ficha.consultas = {consultaDePdf("c1", "borrador", "Control", el(9, 10)),
                       consultaDePdf("c2", "finalizada", "Dolor de garganta", el(7, 14)),
                       consultaDePdf("c3", "borrador", nullptr, el(8, 9))};
    return ficha;
}

// No drafts here, so the dialog has no note about them. With two finalised consultations, opening
// it for c2 can be told apart from falling back to the first one, c1.
HcFicha fichaFinalizada() {
    HcFicha ficha{.id = u"hc-2"_qs, .nombre = u"Luis Pérez"_qs};
    ficha.consultas = {consultaDePdf("c1", "finalizada", "Control", el(9, 10)),
                       consultaDePdf("c2", "finalizada", "Fiebre", el(7, 14))};
    return ficha;
}

// Covers 0, 1 and 2 because each takes another path: 0 uses the plural in the detail but has no
// drafts note, 1 drops the number from the detail and puts the note's verbs in the singular, and 2
// is the ordinary plural.
TEST(DescargarPdfTextos, CountsAndDraftsTakeTheSingularOnlyForOne) {
    const struct {
        qsizetype n;
        const char* completa;
        const char* borradores;  // null: no note
    } casos[] = {
        {0, "Datos del paciente, alergias, medicación, antecedentes y las 0 consultas finalizadas.",
         nullptr},
        {1, "Datos del paciente, alergias, medicación, antecedentes y la consulta finalizada.",
         "Hay 1 consulta en borrador: no sale en el PDF hasta finalizarla."},
        {2, "Datos del paciente, alergias, medicación, antecedentes y las 2 consultas finalizadas.",
         "Hay 2 consultas en borrador: no salen en el PDF hasta finalizarlas."},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(detalleDeHistoriaCompleta(c.n), q(c.completa));
        // A null borradores in the table becomes nullopt, so the case of 0 demands that there be
        // no note at all; an empty string would not pass.
        EXPECT_EQ(notaDeBorradores(c.n),
                  c.borradores ? std::optional(q(c.borradores)) : std::nullopt);
    }
    // The flag says whether there is a finalised consultation to pick. Only the start of the
    // second text is pinned, so the rest of that sentence may be reworded without touching this
    // test.
    EXPECT_EQ(detalleDeUnaConsulta(false), q("Todavía no hay consultas finalizadas."));
    EXPECT_TRUE(detalleDeUnaConsulta(true).startsWith(q("Para entregar al paciente:")));
}

// The label joins its parts with " · ", and a part that is absent takes its separator with it:
// without a time the label begins at the professional, and a reason made of blanks counts as none,
// leaving no trailing dot.
TEST(DescargarPdfTextos, AConsultationIsLabelledByTimeProfessionalAndReasonWhenThereIsOne) {
    const struct {
        const char* nombre;
        HcConsulta consulta;
        const char* etiqueta;
    } casos[] = {
        {"with a reason, trimmed",
         consultaDePdf("c", "finalizada", "  Dolor de garganta ", el(7, 14)),
         "7 de marzo de 2025, 14:05 · Dra. Ana Mora · Dolor de garganta"},
        {"without a reason", consultaDePdf("c", "finalizada", nullptr, el(7, 14)),
         "7 de marzo de 2025, 14:05 · Dra. Ana Mora"},
        {"a blank reason", consultaDePdf("c", "finalizada", "   ", el(7, 14)),
         "7 de marzo de 2025, 14:05 · Dra. Ana Mora"},
        {"without a time", consultaDePdf("c", "finalizada", "Control", std::nullopt),
         "Dra. Ana Mora · Control"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        EXPECT_EQ(etiquetaDeConsultaParaPdf(c.consulta), q(c.etiqueta));
    }
}

// The arguments of de are the record, the consultation the dialog was opened for, and whether a
// signature is saved. The returned choice is built from the fields at the moment eleccion is
// called, so the test changes them as the controls would and asks again.
TEST(DescargarPdfValores, WhereTheDialogStartsAndWhatAChoiceReturns) {
    const ValoresDePdf vacia = ValoresDePdf::de(HcFicha{}, std::nullopt, true);
    EXPECT_TRUE(vacia.completa);
    EXPECT_EQ(vacia.consulta, std::nullopt);
    // The whole record can be downloaded even from an empty one; no finalised consultation is
    // needed for it.
    EXPECT_TRUE(vacia.puedeDescargar());
    EXPECT_EQ(vacia.eleccion(), (EleccionPdf{.firmarCopia = true}));

    ValoresDePdf registro = ValoresDePdf::de(fichaConBorradores(), std::nullopt, false);
    EXPECT_TRUE(registro.completa);
    EXPECT_EQ(registro.consulta, std::optional(u"c2"_qs)) << "the first finalised, ready";
    EXPECT_EQ(registro.borradores, 2);
    ASSERT_EQ(registro.finalizadas.size(), 1);
    EXPECT_EQ(registro.finalizadas.front().id, u"c2"_qs);
    // Without a saved signature nothing is signed, whatever the switch held.
    registro.firmar = true;
    // EleccionPdf{} means the whole record, unsigned. The consultation c2 is already held as
    // ready, yet it must not leak into the choice while completa is on.
    EXPECT_EQ(registro.eleccion(), EleccionPdf{});
    registro.completa = false;
    EXPECT_EQ(registro.eleccion(), (EleccionPdf{.consultaId = u"c2"_qs}));

    ValoresDePdf una = ValoresDePdf::de(fichaFinalizada(), u"c2"_qs, true);
    // Being opened for a consultation turns the whole record off at the start, and the id given is
    // kept although c1 comes first in the list.
    EXPECT_FALSE(una.completa);
    EXPECT_EQ(una.eleccion(), (EleccionPdf{.consultaId = u"c2"_qs, .firmarCopia = true}));
    una.firmar = false;
    // consulta still holds c2 here; completa alone decides whether its id goes into the choice.
    una.completa = true;
    EXPECT_EQ(una.eleccion(), EleccionPdf{}) << "back to the whole record, whatever was chosen";
}

class DescargarPdfTest : public ::testing::Test {
protected:
    // The theme goes on before the window is built, and the window has to be active before mouse
    // and keyboard events are sent to it. A fatal failure here makes GoogleTest skip the test
    // body.
    void SetUp() override {
        AppTheme::light().apply(*qApp);
        ventana = ventanaConColumna(QSize(1280, 900));
        ventana->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(ventana.get()));
    }

    // An ASSERT inside a helper leaves only the helper, not the test that called it, so after a
    // missing button the test goes on and later checks may fail too.
    static void pulsar(QWidget* raiz, const char* clave) {
        auto* boton = requerido<QAbstractButton>(raiz, clave);
        ASSERT_NE(boton, nullptr);
        QTest::mouseClick(boton, Qt::LeftButton);
    }

    // A missing label reads as an empty text, which matches none of the texts expected here, so
    // the caller's comparison fails without a null dereference.
    static QString textoDe(QWidget* raiz, const char* clave) {
        auto* l = requerido<QLabel>(raiz, clave);
        return l ? l->text() : QString();
    }

    // A missing button counts as not chosen, so the tests pair each negative check with a positive
    // one on the other option.
    static bool elegida(QWidget* raiz, const char* clave) {
        auto* b = requerido<QAbstractButton>(raiz, clave);
        return b && b->isChecked();
    }

    std::unique_ptr<QWidget> ventana;
};

TEST_F(DescargarPdfTest, WithoutFinalisedConsultationsOnlyTheWholeRecordCanBeChosen) {
    // The name carries markup on purpose. The label must be plain text and show the tags
    // literally, since a QLabel left to detect the format could render them as bold.
    HcFicha ficha{.id = u"hc-3"_qs, .nombre = u"Luis <b>Pérez</b>"_qs};
    auto tarea = elegirPdf(ventana.get(), std::nullopt, ficha, false);
    AppSheet* hoja = hojaEn(ventana.get(), "pdf-elegir");
    ASSERT_NE(hoja, nullptr);
    EXPECT_EQ(textoDe(hoja, "pdf-elegir-titulo"), q("Descargar en PDF"));
    auto* paciente = requerido<QLabel>(hoja, "pdf-paciente");
    ASSERT_NE(paciente, nullptr);
    EXPECT_EQ(paciente->textFormat(), Qt::PlainText);
    EXPECT_EQ(paciente->text(), ficha.nombre);
    EXPECT_EQ(textoDe(hoja, "pdf-completa-detalle"),
              q("Datos del paciente, alergias, medicación, antecedentes y las 0 consultas "
                "finalizadas."));
    EXPECT_EQ(textoDe(hoja, "pdf-consulta-detalle"), q("Todavía no hay consultas finalizadas."));
    auto* una = requerido<QAbstractButton>(hoja, "pdf-consulta");
    ASSERT_NE(una, nullptr);
    EXPECT_FALSE(una->isEnabled());
    EXPECT_NE(una->graphicsEffect(), nullptr) << "drawn greyed";
    // Pressing the disabled option must change nothing: the two checks after it find the whole
    // record still chosen.
    pulsar(hoja, "pdf-consulta");
    EXPECT_TRUE(elegida(hoja, "pdf-completa"));
    EXPECT_FALSE(elegida(hoja, "pdf-consulta"));
    // The list of consultations exists from the start and is only hidden, unlike the signature
    // switch and the drafts note below, which are not created at all when they have nothing to
    // offer.
    EXPECT_FALSE(requerido<QWidget>(hoja, "pdf-consulta-elegida")->isVisible());
    EXPECT_EQ(hoja->findChild<QWidget*>(u"pdf-firmar-copia"_qs), nullptr);
    EXPECT_EQ(hoja->findChild<QWidget*>(u"pdf-borradores"_qs), nullptr);
    EXPECT_TRUE(requerido<QWidget>(hoja, "pdf-registro")->isVisible());
    auto* descargar = requerido<QPushButton>(hoja, "pdf-descargar");
    ASSERT_NE(descargar, nullptr);
    EXPECT_TRUE(descargar->isEnabled());
    pulsar(hoja, "pdf-descargar");
    // The default choice inside a filled optional: downloading the whole record unsigned is a real
    // answer, distinct from the nullopt that closing the dialog gives.
    EXPECT_EQ(esperar(std::move(tarea), 5000), std::optional(EleccionPdf{}));
}

TEST_F(DescargarPdfTest, ThreeConsultationsOneFinalisedWithASignatureAndBackToTheWholeRecord) {
    const HcFicha ficha = fichaConBorradores();
    auto tarea = elegirPdf(ventana.get(), std::nullopt, ficha, true);
    AppSheet* hoja = hojaEn(ventana.get(), "pdf-elegir");
    ASSERT_NE(hoja, nullptr);
    EXPECT_EQ(textoDe(hoja, "pdf-completa-detalle"),
              q("Datos del paciente, alergias, medicación, antecedentes y la consulta "
                "finalizada."));
    EXPECT_EQ(textoDe(hoja, "pdf-borradores-texto"),
              q("Hay 2 consultas en borrador: no salen en el PDF hasta finalizarlas."));
    EXPECT_TRUE(elegida(hoja, "pdf-completa"));
    // The combo is looked up while hidden and the pointer kept, because the same widget is shown
    // and hidden as the choice changes.
    auto* combo = requerido<QComboBox>(hoja, "pdf-consulta-elegida");
    ASSERT_NE(combo, nullptr);
    EXPECT_FALSE(combo->isVisible());

    auto* firmar = requerido<SwitchRow>(hoja, "pdf-firmar-copia");
    ASSERT_NE(firmar, nullptr);
    EXPECT_TRUE(firmar->isChecked()) << "on at start";

    pulsar(hoja, "pdf-consulta");
    EXPECT_TRUE(elegida(hoja, "pdf-consulta"));
    EXPECT_FALSE(elegida(hoja, "pdf-completa"));
    EXPECT_TRUE(combo->isVisible());
    // The two drafts are left out, so c2 is the single entry. Its id travels as the item's data
    // and the label is only what the user reads.
    ASSERT_EQ(combo->count(), 1);
    EXPECT_EQ(combo->currentData().toString(), u"c2"_qs);
    EXPECT_EQ(combo->currentText(),
              q("7 de marzo de 2025, 14:05 · Dra. Ana Mora · Dolor de garganta"));
    en_pantalla::capturar(ventana.get(), "pdf-elegir.png");
    ventana->resize(420, 820);
    // The change to a bottom sheet follows the resize through the event loop, so the capture has
    // to wait for it.
    waitFor([&] { return hoja->isBottomSheet(); });
    en_pantalla::capturar(ventana.get(), "pdf-elegir-estrecho.png");

    // The switch goes off and the choice returns to the whole record, so the answer must be the
    // plain default even though c2 is still selected in the hidden combo.
    QTest::mouseClick(firmar, Qt::LeftButton);
    EXPECT_FALSE(firmar->isChecked());
    pulsar(hoja, "pdf-completa");
    EXPECT_FALSE(combo->isVisible());
    pulsar(hoja, "pdf-descargar");
    EXPECT_EQ(esperar(std::move(tarea), 5000), std::optional(EleccionPdf{}));
}

TEST_F(DescargarPdfTest, OpenedForAConsultationItStartsOnItAndTakesTheOneChosen) {
    const HcFicha ficha = fichaFinalizada();
    const std::optional<QString> c2 = u"c2"_qs;
    auto tarea = elegirPdf(ventana.get(), c2, ficha, true);
    AppSheet* hoja = hojaEn(ventana.get(), "pdf-elegir");
    ASSERT_NE(hoja, nullptr);
    EXPECT_TRUE(elegida(hoja, "pdf-consulta"));
    EXPECT_EQ(hoja->findChild<QWidget*>(u"pdf-borradores"_qs), nullptr);
    auto* combo = requerido<QComboBox>(hoja, "pdf-consulta-elegida");
    ASSERT_NE(combo, nullptr);
    EXPECT_TRUE(combo->isVisible());
    EXPECT_EQ(combo->currentData().toString(), u"c2"_qs);
    const int c1 = combo->findData(u"c1"_qs);
    ASSERT_GE(c1, 0);
    // Changing the index from code does not emit activated, which QComboBox keeps for a user's
    // pick. The signal is sent by hand so that the dialog hears the change as it would from a
    // click.
    combo->setCurrentIndex(c1);
    Q_EMIT combo->activated(c1);
    pulsar(hoja, "pdf-descargar");
    EXPECT_EQ(esperar(std::move(tarea), 5000),
              std::optional(EleccionPdf{.consultaId = u"c1"_qs, .firmarCopia = true}));

    // Each entry is a way out: "Escape" stands for the key, while the other is the object name of
    // a button. Both must end in nullopt.
    for (const char* cierre : {"pdf-cancelar", "Escape"}) {
        SCOPED_TRACE(cierre);
        // Lets the previous sheet be deleted first, so that the lookup by name below finds the new
        // one.
        QTest::qWait(0);
        auto otra = elegirPdf(ventana.get(), c2, ficha, true);
        AppSheet* segunda = hojaEn(ventana.get(), "pdf-elegir");
        ASSERT_NE(segunda, nullptr);
        if (q(cierre) == u"Escape") {
            QTest::keyClick(segunda, Qt::Key_Escape);
        } else {
            pulsar(segunda, cierre);
        }
        EXPECT_EQ(esperar(std::move(otra), 5000), std::nullopt);
    }
}

}  // namespace prueba_descargar_pdf
