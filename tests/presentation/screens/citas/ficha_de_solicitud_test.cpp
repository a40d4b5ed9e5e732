// The request card on its own, on a clock set by hand: what it shows for each kind of request,
// which actions it offers and when they are disabled, and the copy buttons of its rows.
#include "presentation/screens/citas/ficha_de_solicitud.h"

#include "core/theme/app_theme.h"
#include "domain/entities/solicitud_cita.h"
#include "presentation/widgets/app_card.h"

#include "en_pantalla.h"
#include "manual_clock.h"
#include "widgets.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The single "now" of these tests, given both to the parser and to the card's clock so that ages
// are exact. A request created at 09:58 reads "hace 2 min", one from 09:00 the day before reads
// "ayer", and one without "createdAt" reads "ahora mismo".
const QDateTime kAhoraDeLaFicha = QDateTime(QDate(2025, 3, 9), QTime(10, 0), Qt::UTC);

// Each test goes from JSON to `SolicitudCita` to a card in a real window, without a server or
// providers. The card's callbacks write what they were asked into `pedido`, and the static readers
// turn its widgets into plain strings, so a whole card can be compared with one row of a table.
class FichaDeSolicitudTest : public ::testing::Test {
protected:
    // The theme is applied in the constructor, which runs before `SetUp`, so the window and the
    // cards are created with it already in place.
    FichaDeSolicitudTest() { AppTheme::light().apply(*qApp); }

    void SetUp() override {
        ventana = std::make_unique<QWidget>();
        // A layout built with a widget as parent installs itself on it, which is what lets `ficha`
        // use `ventana->layout()`.
        new QVBoxLayout(ventana.get());
        showWidget(ventana.get(), QSize(900, 900));
    }

    // The card of the request `json`, with actions that note what they were asked.
    AppCard* ficha(const std::string& json, bool guardando = false, bool conConversacion = true) {
        const SolicitudCita s = SolicitudCita::fromJson(Json::parse(json), kAhoraDeLaFicha);
        // The callbacks capture the fixture and append to `pedido`, so a click leaves a trace such
        // as "marcar:atendida" and nothing else happens.
        AccionesDeFicha acciones{
            .marcar = [this](const QString& estado) { pedido << QStringLiteral("marcar:") + estado; },
            .darCita = [this] { pedido << QStringLiteral("darCita"); },
            .proponerHora = [this] { pedido << QStringLiteral("proponerHora"); },
            .confirmar = [this] { pedido << QStringLiteral("confirmar"); }};
        // Leaving `verConversacion` empty is how a caller asks for a card without the conversation
        // button.
        if (conConversacion) {
            acciones.verConversacion = [this] { pedido << QStringLiteral("conversacion"); };
        }
        AppCard* f = fichaDeSolicitud(s, guardando, reloj, std::move(acciones), ventana.get());
        ventana->layout()->addWidget(f);
        f->show();
        return f;
    }

    static QString texto(const QWidget* f, const char* clave) {
        const auto* l = findByName<QLabel>(f, QString::fromLatin1(clave));
        return l ? l->text() : QStringLiteral("<none>");
    }
    // The data rows as "label=value", in order.
    static QStringList datos(const QWidget* f) {
        QStringList filas;
        for (const QWidget* fila : f->findChildren<QWidget*>()) {
            // The value inside a row is named "dato-valor" and shares the prefix of the rows, so
            // it has to be skipped or it would be taken for a row of its own.
            if (!fila->objectName().startsWith(QStringLiteral("dato-")) ||
                fila->objectName() == u"dato-valor") {
                continue;
            }
            const QList<QLabel*> l = fila->findChildren<QLabel*>();
            // The glyph, the label, the value.
            filas << l.value(1)->text() + QLatin1Char('=') + l.value(2)->text();
        }
        return filas;
    }
    // The action buttons as "text" or "text (off)", in order.
    static QStringList acciones(const QWidget* f) {
        // The copy buttons are QToolButton, which is not a QPushButton, so they stay out of this
        // list and the tables name the card's actions alone.
        QStringList botones;
        for (const QPushButton* b : f->findChildren<QPushButton*>()) {
            botones << b->text() + (b->isEnabled() ? QString() : QStringLiteral(" (off)"));
        }
        return botones;
    }

    ManualClock reloj{kAhoraDeLaFicha};
    std::unique_ptr<QWidget> ventana;
    QStringList pedido;
};

TEST_F(FichaDeSolicitudTest, WhatEachKindOfRequestShows) {
    struct Caso {
        const char* nombre;
        std::string json;
        const char* titulo;
        const char* cuando;
        QStringList datos;
        QStringList acciones;
        const char* estado;
        // The default lets a case stop early: whatever it leaves out is still checked, as a label
        // that must not be there.
        const char* tipo = "<none>";
        const char* propuesta = "<none>";
        const char* cerradaPor = "<none>";
    };
    // This row is shared by the cases without a contact. The loop also uses it to decide whether a
    // copy button should exist.
    const QString sinContacto = QStringLiteral("Contacto=—");
    // An empty contact or preference still gets its row, with a dash, while the other rows appear
    // when they have a value: the empty "cedula" of the change gives none. The cancellation shows
    // no preference although its JSON says "tardes". The closing line depends on the state:
    // "atendida" reads "Agendada por Marta", while the discarded request and the one returned to
    // pending read "Cerrada por Rita".
    const Caso casos[] = {
        {"a blank patient's name gives the channel's; tiktok reads the web chat",
         R"({"id":"a","paciente":"   ","nombreEnElCanal":"Ana","canal":"tiktok",)"
         R"("createdAt":"2025-03-09T09:58:00Z"})",
         "Ana",
         "hace 2 min · por el chat de la web",
         {QStringLiteral("Le viene bien=—"), sinContacto},
         {"Proponerle una hora", "Ya le di cita a mano", "No se concretó", "Ver la conversación"},
         "Pendiente"},
        {"no name at all, on Messenger",
         R"({"id":"b","canal":"facebook","createdAt":"2025-03-08T09:00:00Z"})", "Sin nombre",
         "ayer · por Messenger", {QStringLiteral("Le viene bien=—"), sinContacto},
         {"Proponerle una hora", "Ya le di cita a mano", "No se concretó", "Ver la conversación"},
         "Pendiente"},
        {"a cancellation",
         R"({"id":"c","paciente":"Rosa","tipo":"cancelar","citaActual":"lunes 3 de marzo",)"
         R"("preferencia":"tardes","especialidad":"Pediatría","sede":"Norte",)"
         R"("servicio":"Control","profesional":"Dra. Vera","cedula":"1710034065",)"
         R"("contacto":"0991234567"})",
         "Rosa",
         "ahora mismo · por el chat de la web",
         {QStringLiteral("Cancela=lunes 3 de marzo"), QStringLiteral("Quiere=Pediatría"),
          QStringLiteral("Sede=Norte"), QStringLiteral("Tipo=Control"),
          QStringLiteral("Con=Dra. Vera"), QStringLiteral("Cédula=1710034065"),
          QStringLiteral("Contacto=0991234567")},
         {"Proponerle una hora", "Ya la cancelé", "No se concretó", "Ver la conversación"},
         "Pendiente",
         "Cancela"},
        {"a change, on WhatsApp with the window open",
         R"({"id":"d","paciente":"Rosa","tipo":"reagendar","citaActual":"lunes 3 de marzo",)"
         R"("preferencia":"martes","canal":"whatsapp","ventanaAbierta":true,"cedula":""})",
         "Rosa",
         "ahora mismo · por WhatsApp",
         {QStringLiteral("La tenía=lunes 3 de marzo"), QStringLiteral("Prefiere ahora=martes"),
          sinContacto},
         {"Proponerle una hora", "Ya la cambié", "No se concretó", "Ver la conversación"},
         "Pendiente",
         "Cambio"},
        {"a queued proposal with only its time",
         R"({"id":"e","paciente":"Rosa","propuesta":{"cuando":"martes 4 de marzo a las 10:00"}})",
         "Rosa",
         "ahora mismo · por el chat de la web",
         {QStringLiteral("Le viene bien=—"), sinContacto},
         {"Proponerle otra hora", "Ya le di cita a mano", "No se concretó", "Ver la conversación"},
         "Pendiente",
         "<none>",
         "Le propusiste el martes 4 de marzo a las 10:00. Esperando su respuesta."},
        {"an accepted proposal",
         R"({"id":"f","paciente":"Rosa","propuesta":{"cuando":"martes 4 de marzo a las 10:00",)"
         R"("profesional":"Dra. Vera","aceptadaAt":"2025-03-09T09:00:00"}})",
         "Rosa",
         "ahora mismo · por el chat de la web",
         {QStringLiteral("Le viene bien=—"), sinContacto},
         {"Confirmar y avisarle", "Ya le di cita a mano", "No se concretó", "Ver la conversación"},
         "Pendiente",
         "<none>",
         "Aceptó el martes 4 de marzo a las 10:00 con Dra. Vera. La hora ya está cogida; falta que "
         "lo confirmes."},
        {"not materialised, closed by Rita",
         R"({"id":"g","paciente":"Rosa","estado":"descartada","atendidaPor":"Rita"})", "Rosa",
         "ahora mismo · por el chat de la web", {QStringLiteral("Le viene bien=—"), sinContacto},
         {"Volver a pendientes", "Ver la conversación"}, "No concretada", "<none>", "<none>",
         "Cerrada por Rita"},
        {"booked by Marta",
         R"({"id":"h","paciente":"Rosa","estado":"atendida","atendidaPor":"Marta"})", "Rosa",
         "ahora mismo · por el chat de la web", {QStringLiteral("Le viene bien=—"), sinContacto},
         {"Volver a pendientes", "Ver la conversación"}, "Agendada", "<none>", "<none>",
         "Agendada por Marta"},
        {"returned to pending, still with who closed it",
         R"({"id":"i","paciente":"Rosa","estado":"nueva","atendidaPor":"Rita"})", "Rosa",
         "ahora mismo · por el chat de la web", {QStringLiteral("Le viene bien=—"), sinContacto},
         {"Proponerle una hora", "Ya le di cita a mano", "No se concretó", "Ver la conversación"},
         "Pendiente", "<none>", "<none>", "Cerrada por Rita"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        AppCard* f = ficha(c.json);
        EXPECT_EQ(texto(f, "solicitud-nombre"), QString::fromUtf8(c.titulo));
        EXPECT_EQ(texto(f, "solicitud-cuando"), QString::fromUtf8(c.cuando));
        EXPECT_EQ(datos(f), c.datos);
        EXPECT_EQ(acciones(f), c.acciones);
        EXPECT_EQ(texto(f, "solicitud-estado"), QString::fromUtf8(c.estado));
        EXPECT_EQ(texto(f, "solicitud-tipo-texto"), QString::fromUtf8(c.tipo));
        EXPECT_EQ(texto(f, "solicitud-propuesta-texto"), QString::fromUtf8(c.propuesta));
        EXPECT_EQ(texto(f, "solicitud-cerrada-por"), QString::fromUtf8(c.cerradaPor));
        // No case here has WhatsApp with its window shut, so the warning must be absent from each
        // of them.
        EXPECT_EQ(findByName(f, QStringLiteral("solicitud-sin-ventana")), nullptr);
        // The copy button exists exactly when the contact row has a value; a dash offers nothing
        // to copy.
        EXPECT_EQ(findByName(f, QStringLiteral("copiar-contacto")) != nullptr,
                  !c.datos.contains(sinContacto));
        // The card is removed before the next one is built, so they do not pile up in the window's
        // layout.
        delete f;
    }
}

TEST_F(FichaDeSolicitudTest, TheWhatsAppWindowWarningAndTheBusyFlag) {
    struct Caso {
        const char* nombre;
        std::string json;
        bool guardando;
        bool aviso;
        QStringList acciones;
    };
    // The warning needs three things together: WhatsApp, "ventanaAbierta" present and false, and a
    // request still pending. Drop one, as in the Instagram, missing-key and closed cases, and it
    // goes away. A shut window disables just the first button, the one that would write to the
    // patient; being busy disables every action except the conversation. An empty "propuesta"
    // object already counts as a proposal, hence "Proponerle otra hora".
    const Caso casos[] = {
        {"WhatsApp, window shut", R"({"id":"a","canal":"whatsapp","ventanaAbierta":false})", false,
         true,
         {"Proponerle una hora (off)", "Ya le di cita a mano", "No se concretó",
          "Ver la conversación"}},
        {"WhatsApp, window shut, proposal waiting",
         R"({"id":"b","canal":"whatsapp","ventanaAbierta":false,"propuesta":{}})", false, true,
         {"Proponerle otra hora (off)", "Ya le di cita a mano", "No se concretó",
          "Ver la conversación"}},
        {"WhatsApp, window shut, proposal accepted",
         R"({"id":"c","canal":"whatsapp","ventanaAbierta":false,)"
         R"("propuesta":{"aceptadaAt":"2025-03-09T09:00:00"}})",
         false, true,
         {"Confirmar y avisarle (off)", "Ya le di cita a mano", "No se concretó",
          "Ver la conversación"}},
        {"Instagram with the window shut", R"({"id":"d","canal":"instagram","ventanaAbierta":false})",
         false, false,
         {"Proponerle una hora", "Ya le di cita a mano", "No se concretó", "Ver la conversación"}},
        {"WhatsApp without the window", R"({"id":"e","canal":"whatsapp"})", false, false,
         {"Proponerle una hora", "Ya le di cita a mano", "No se concretó", "Ver la conversación"}},
        {"WhatsApp, window shut, closed", R"({"id":"f","canal":"whatsapp","ventanaAbierta":false,)"
                                          R"("estado":"atendida"})",
         false, false, {"Volver a pendientes", "Ver la conversación"}},
        {"busy", R"({"id":"g","tipo":"reagendar"})", true, false,
         {"Proponerle una hora (off)", "Ya la cambié (off)", "No se concretó (off)",
          "Ver la conversación"}},
        {"busy, closed", R"({"id":"h","estado":"descartada"})", true, false,
         {"Volver a pendientes (off)", "Ver la conversación"}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        AppCard* f = ficha(c.json, c.guardando);
        EXPECT_EQ(findByName(f, QStringLiteral("solicitud-sin-ventana")) != nullptr, c.aviso);
        EXPECT_EQ(acciones(f), c.acciones);
        delete f;
    }
    // The wording is checked once, on a card of its own, since the table above looks only at
    // whether the warning is there.
    AppCard* f = ficha(R"({"id":"z","canal":"whatsapp","ventanaAbierta":false})");
    EXPECT_EQ(texto(f, "solicitud-sin-ventana-texto"),
              QStringLiteral("Escribió hace más de 24 horas: WhatsApp no le entregará mensajes del "
                             "consultorio. Llámale al número de arriba, o espera a que vuelva a "
                             "escribir."));
}

TEST_F(FichaDeSolicitudTest, EachButtonAsksForItsStepAndADoctorsCardHasNoConversation) {
    struct Caso {
        std::string json;
        const char* boton;
        const char* pide;
    };
    // A cancellation or a change is closed directly with "ya-esta", which marks it "atendida". A
    // plain request has "dar-cita" in that place, which asks for the booking step and marks
    // nothing by itself. Proposing goes through the same callback whether or not a proposal is
    // waiting; once it has been accepted, the button becomes "confirmar-hora".
    const Caso casos[] = {
        {R"({"id":"a","tipo":"cancelar"})", "ya-esta", "marcar:atendida"},
        {R"({"id":"a","tipo":"reagendar"})", "ya-esta", "marcar:atendida"},
        {R"({"id":"a"})", "dar-cita", "darCita"},
        {R"({"id":"a"})", "no-se-concreto", "marcar:descartada"},
        {R"({"id":"a"})", "proponer-hora", "proponerHora"},
        {R"({"id":"a","propuesta":{}})", "proponer-hora", "proponerHora"},
        {R"({"id":"a","propuesta":{"aceptadaAt":"2025-03-09T09:00:00"}})", "confirmar-hora",
         "confirmar"},
        {R"({"id":"a","estado":"atendida"})", "volver-a-pendientes", "marcar:nueva"},
        {R"({"id":"a"})", "ver-conversacion", "conversacion"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.boton);
        // Cleared for each case, so the comparison with a list of one also proves that the click
        // ran a single callback.
        pedido.clear();
        AppCard* f = ficha(c.json);
        requerido<QPushButton>(f, c.boton)->click();
        EXPECT_EQ(pedido, QStringList{QString::fromLatin1(c.pide)});
        delete f;
    }
    // The third argument leaves the conversation callback empty, and the card must then omit the
    // button and not merely disable it.
    AppCard* f = ficha(R"({"id":"m"})", false, false);
    EXPECT_EQ(findByName(f, QStringLiteral("ver-conversacion")), nullptr);
}

TEST_F(FichaDeSolicitudTest, CopyingARowPutsItsValueOnTheClipboard) {
    AppCard* f = ficha(R"({"id":"a","cedula":"1710034065","contacto":"0991234567"})");
    ASSERT_NE(findByName(f, QStringLiteral("copiar-contacto")), nullptr);
    QToolButton* copiar = requerido<QToolButton>(f, "copiar-cedula");
    ASSERT_NE(copiar, nullptr);
    EXPECT_EQ(copiar->accessibleName(), QStringLiteral("Copiar"));
    copiar->click();
    // The clipboard must hold the bare value, without the label of its row. The card has a contact
    // too, so the check also tells apart the buttons of the two rows.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("1710034065"));
    EXPECT_EQ(en_pantalla::snackDe(ventana.get()), QStringLiteral("Contacto copiado"));
}

TEST_F(FichaDeSolicitudTest, MarkupFromThePatientIsShownAsText) {
    AppCard* f = ficha(R"({"id":"a","paciente":"<b>Rosa</b>","preferencia":"<i>martes</i>"})");
    auto* nombre = requerido<QLabel>(f, "solicitud-nombre");
    // A QLabel starts in Qt::AutoText, which would render text that looks like markup as rich
    // text. With that default the name would appear in bold and lose its tags, so the card has to
    // set the plain format itself.
    EXPECT_EQ(nombre->textFormat(), Qt::PlainText);
    EXPECT_EQ(nombre->text(), QStringLiteral("<b>Rosa</b>"));
    // Goes over the labels of the whole card and not just the name, which also covers the
    // preference with its `<i>` and any label added later. Empty ones are skipped, as they have no
    // text to interpret.
    for (const QLabel* l : f->findChildren<QLabel*>()) {
        if (!l->text().isEmpty()) {
            EXPECT_EQ(l->textFormat(), Qt::PlainText) << l->text().toStdString();
        }
    }
}

}  // namespace
