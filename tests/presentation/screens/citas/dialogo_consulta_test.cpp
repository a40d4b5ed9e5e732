// The consultation dialog: the typed price in cents, the title and fields by what is edited,
// the duration choices and their note, the checks of "Guardar" in order, the link check of a
// video call, the ways out, and shots at both widths.
#include "presentation/screens/citas/dialogo_consulta.h"

#include "core/theme/app_theme.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/texto_recortado.h"

#include "apoyo.h"
#include "en_pantalla.h"
#include "esperar.h"
#include "vistazo.h"
#include "widgets.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <functional>
#include <tuple>

namespace {

// Checks how a typed price becomes cents, then drives the consultation dialog through its visible
// fields. The fixture opens the dialog, remembers its sheet in `hoja`, and its helpers find fields
// by key inside that sheet, so they may be used after `abrir` and while the dialog is open. A test
// changes fields, saves or leaves, and waits on the task for the edited values or nothing. Results
// are flattened into a tuple to compare them whole. A refused save leaves the sheet open with a
// message under the field, and such a case must still close it.
TEST(EnCentavosTest, ReadsTheTypedDecimalExactlyWithinTheLimits) {
    // An empty optional means the text is refused, which differs from 0: an empty field, or a lone
    // "$", is a valid price of nothing.
    struct Caso {
        const char* texto;
        std::optional<qint64> centavos;
    };
    // Comma and point both serve as the decimal mark, and "25,5" means 25.50, so 2550. "1,005" is
    // 100.5 cents and gives 101, "0,004" is 0.4 cents and gives 0. A text with both marks, such as
    // "1.234,50", is refused, and so is the 40-digit number, which does not fit in a qint64.
    const Caso casos[] = {
        {"25", 2500},
        {"25,5", 2550},
        {"$ 25,50", 2550},
        {"  $25.50 ", 2550},
        {"", 0},
        {"0", 0},
        {" $ ", 0},
        {"100000", 10000000},
        // Halves away from zero on the typed digits; as doubles both lie below their half.
        {"1,005", 101},
        {"2,675", 268},
        {"0,004", 0},
        // Rounds up to the limit but the number itself is below it.
        {"99999,995", 10000000},
        {"-5", std::nullopt},
        {"abc", std::nullopt},
        {"100000,01", std::nullopt},
        // Rounds down to the limit but the number itself is above it.
        {"100000,004", std::nullopt},
        {"1.234,50", std::nullopt},
        {"25 dólares", std::nullopt},
        {"1234567890123456789012345678901234567890", std::nullopt},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.texto);
        EXPECT_EQ(enCentavos(QString::fromUtf8(c.texto)), c.centavos);
    }
}

using CamposDeConsulta =
    std::tuple<qint64, qint64, std::optional<QString>, std::optional<QString>, QString, QString>;

// The order must match CamposDeConsulta and the expected tuples in the tables: minutes, cents,
// link, instructions, mode, name. Link and instructions share a type, as do mode and name, so the
// compiler would not notice a swap.
CamposDeConsulta camposDeConsulta(const ConsultaEditada& c) {
    return {c.consulta.duracionMin,
            c.consulta.precioCents,
            c.enlaceVirtual,
            c.indicaciones,
            c.modalidad,
            c.nombre};
}

// Starting data for a consultation type that can be saved as it stands when the name is long
// enough: 30 minutes, price 0, no instructions. Tests then vary the name, the mode or the link.
ConsultaAEditar tipoDeConsulta(const char* nombre, const char* modalidad = "presencial",
                               std::optional<QString> enlace = std::nullopt) {
    return {.profesional = q("Ana Torres"),
            .consulta = ConsultaDe{.duracionMin = 30, .precioCents = 0},
            .esTipo = true,
            .nombre = q(nombre),
            .modalidad = q(modalidad),
            .enlace = std::move(enlace)};
}

// Reads the entries in list order, so the comparison also catches an odd duration put in the wrong
// place.
QStringList entradasDeConsulta(const QComboBox* lista) {
    QStringList textos;
    for (int i = 0; i < lista->count(); ++i) {
        textos << lista->itemText(i);
    }
    return textos;
}

// Owns the window and keeps a plain pointer to the sheet opened last. `abrir` replaces that
// pointer, so helpers called after it act on the new dialog; once a dialog has given its result,
// `hoja` must not be used until the next `abrir`.
class DialogoConsultaTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppTheme::light().apply(*qApp);
        ventana = new QWidget;
        showWidget(ventana, QSize(1280, 800));
    }
    void TearDown() override { delete ventana; }

    // Opens the dialog and waits for its sheet.
    QCoro::Task<std::optional<ConsultaEditada>> abrir(ConsultaAEditar datos) {
        QCoro::Task<std::optional<ConsultaEditada>> tarea = editarConsulta(ventana, datos);
        hoja = en_pantalla::hojaEn(ventana, "consulta");
        // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to
        // return the task. That is why the tests assert `hoja` themselves after calling it.
        EXPECT_NE(hoja, nullptr);
        return tarea;
    }

    // The default type makes de("consulta-precio") a line edit; other widgets name their class, as
    // in de<QLabel>("consulta-titulo").
    template <class T = QLineEdit>
    T* de(const char* clave) const {
        return requerido<T>(hoja, clave);
    }

    // The tests count on this replacing the earlier text: "25" written over "abc" must later be
    // saved as 2500.
    void escribir(const char* clave, const char* texto) const {
        escribirEn(de(clave), QString::fromUtf8(texto));
    }

    // Does not wait for an outcome. The dialog either gives its result or stays open with a
    // message, and the caller checks which.
    void guardar() const { QTest::mouseClick(de<QPushButton>("consulta-guardar"), Qt::LeftButton); }

    // The message under a field; empty while none shows.
    QString errorDe(const char* clave) const {
        // The label's name is the field's key plus a suffix, so "consulta-precio" leads to
        // "consulta-precio-error".
        const auto* linea =
            findByName<QLabel>(hoja, QString::fromLatin1(clave) + QStringLiteral("-error"));
        // isHidden looks at the label's own state, whereas isVisible would also be false when a
        // parent is not shown. A label that does not exist counts as no message.
        return linea && !linea->isHidden() ? linea->text() : QString();
    }

    QWidget* ventana = nullptr;
    AppSheet* hoja = nullptr;
};

// Opens the dialog with three kinds of data and saves almost untouched, so `da` shows that the
// starting values survive the trip through the fields. 2500 cents appear as "25,00" and 3050 as
// "30,50", while the new type's price of 0 leaves the field empty and still comes back as 0.
TEST_F(DialogoConsultaTest, WhatIsEditedSetsTheTitleTheNameFieldAndTheStartingValues) {
    struct Caso {
        const char* nombre;
        ConsultaAEditar datos;
        const char* titulo;
        bool campoDeNombre;
        bool nombreConFoco;
        const char* precio;
        CamposDeConsulta da;
    };
    const Caso casos[] = {
        {"the default consultation",
         {.profesional = q("Ana Torres"),
          .consulta = ConsultaDe{.duracionMin = 20, .precioCents = 2500}},
         "Consulta de Ana Torres",
         false,
         false,
         "25,00",
         {20, 2500, std::nullopt, std::nullopt, q("presencial"), QString()}},
        {"a new type",
         tipoDeConsulta(""),
         "Nuevo tipo de consulta",
         true,
         true,
         "",
         {30, 0, std::nullopt, std::nullopt, q("presencial"), q("Primera vez")}},
        {"an existing virtual type",
         {.profesional = q("Ana Torres"),
          .consulta = ConsultaDe{.duracionMin = 45, .precioCents = 3050},
          .esTipo = true,
          .nombre = q("Control"),
          .indicaciones = q("Trae tus exámenes."),
          .modalidad = q("virtual"),
          .enlace = q("https://meet.ejemplo.ec/sala")},
         "Control",
         true,
         false,
         "30,50",
         {45, 3050, q("https://meet.ejemplo.ec/sala"), q("Trae tus exámenes."), q("virtual"),
          q("Control")}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        auto tarea = abrir(c.datos);
        ASSERT_NE(hoja, nullptr);
        EXPECT_EQ(de<QLabel>("consulta-titulo")->text(), q(c.titulo));
        auto* nombre = findByName<QLineEdit>(hoja, QStringLiteral("consulta-nombre"));
        EXPECT_EQ(nombre != nullptr, c.campoDeNombre);
        // focusWidget gives the child that holds the focus within this window, even if the window
        // itself is not active. Without a name field the expression is false, as the default
        // consultation expects.
        EXPECT_EQ(nombre && ventana->focusWidget() == nombre, c.nombreConFoco);
        EXPECT_EQ(de("consulta-precio")->text(), q(c.precio));
        EXPECT_EQ(de<QPlainTextEdit>("consulta-indicaciones")->toPlainText(),
                  c.datos.indicaciones.value_or(QString()));
        // A new type starts without a name, and saving would be refused until one is typed.
        if (c.nombreConFoco) {
            QTest::keyClicks(nombre, q("Primera vez"));
        }
        guardar();
        const std::optional<ConsultaEditada> dada = esperar(std::move(tarea), 5000);
        ASSERT_TRUE(dada.has_value());
        EXPECT_EQ(camposDeConsulta(*dada), c.da);
    }
}

// The note counts whole appointments in the 180 minutes from 9 to 12. For 25 minutes that is 180 /
// 25 = 7.2, so 7; for 30, 45 and 90 minutes it is 6, 4 and 2.
TEST_F(DialogoConsultaTest, AnOddDurationIsOfferedOnlyWhileChosenAndTheNoteCountsTheMorning) {
    ConsultaAEditar datos = tipoDeConsulta("Control");
    datos.consulta.duracionMin = 25;
    auto tarea = abrir(datos);
    ASSERT_NE(hoja, nullptr);
    auto* duracion = de<QComboBox>("consulta-duracion");
    const auto minutos = [](std::initializer_list<int> lista) {
        QStringList textos;
        for (const int m : lista) {
            textos << QString::number(m) + QStringLiteral(" minutos");
        }
        return textos;
    };
    const QString antes = q("De aquí salen las horas que ofrece el bot: una mañana de 9 a 12 da ");
    // The 25 is not one of the standard entries; it is added because the data has it, and it must
    // take its place in numeric order.
    EXPECT_EQ(entradasDeConsulta(duracion), minutos({15, 20, 25, 30, 40, 45, 60, 90}));
    EXPECT_EQ(duracion->currentText(), q("25 minutos"));
    EXPECT_EQ(de<QLabel>("consulta-citas")->text(), antes + q("7 citas de 25 minutos."));

    struct Paso {
        int bajadas;
        const char* elegida;
        const char* nota;
    };
    // Each step goes on from the entry the previous one left: 25 to 30, then past 40 to 45, then
    // past 60 to 90.
    const Paso pasos[] = {
        {1, "30 minutos", "6 citas de 30 minutos."},
        {2, "45 minutos", "4 citas de 45 minutos."},
        {2, "90 minutos", "2 citas de 90 minutos."},
    };
    for (const Paso& p : pasos) {
        SCOPED_TRACE(p.elegida);
        for (int i = 0; i < p.bajadas; ++i) {
            // Down on the closed drop-down moves the choice by one entry, so the steps do not need
            // to open the list.
            QTest::keyClick(duracion, Qt::Key_Down);
        }
        // The 25 must be gone as soon as another entry is chosen, and it must not return in later
        // steps.
        EXPECT_EQ(entradasDeConsulta(duracion), minutos({15, 20, 30, 40, 45, 60, 90}));
        EXPECT_EQ(duracion->currentText(), q(p.elegida));
        EXPECT_EQ(de<QLabel>("consulta-citas")->text(), antes + q(p.nota));
    }
    // One entry back from 90 is 60, which proves that the value saved is the current choice and
    // not the starting 25.
    QTest::keyClick(duracion, Qt::Key_Up);
    guardar();
    const std::optional<ConsultaEditada> dada = esperar(std::move(tarea), 5000);
    ASSERT_TRUE(dada.has_value());
    EXPECT_EQ(dada->consulta.duracionMin, 60);
}

// A fresh dialog for each price, so a message left by one cannot make the next one pass. These
// texts are also refused by the price test above; here it matters that the refusal reaches the
// field.
TEST_F(DialogoConsultaTest, ARefusedPriceShowsItsMessageAndKeepsTheDialogOpen) {
    for (const char* precio : {"-5", "abc", "100000,01", "1.234,50"}) {
        SCOPED_TRACE(precio);
        auto tarea = abrir(tipoDeConsulta("Control"));
        ASSERT_NE(hoja, nullptr);
        escribir("consulta-precio", precio);
        guardar();
        // Gives the event loop time to close the sheet if the save had wrongly gone through,
        // before checking that it is still there.
        QTest::qWait(50);
        EXPECT_TRUE(hoja->isVisible());
        EXPECT_EQ(errorDe("consulta-precio"), q("Escribe solo el número, por ejemplo 25 o 25,50."));
        // The field itself is also marked through a dynamic property, apart from the text of the
        // message.
        EXPECT_TRUE(de("consulta-precio")->property("error").toBool());
        QTest::mouseClick(de<QPushButton>("consulta-cancelar"), Qt::LeftButton);
        EXPECT_EQ(esperar(std::move(tarea), 5000), std::nullopt);
    }
}

// One dialog goes through the whole table, so each step depends on the texts and messages left by
// those before it; reordering or removing a step changes what the later ones should show.
TEST_F(DialogoConsultaTest, TheChecksRunInOrderAndOnlyTypingClearsAMessage) {
    auto tarea = abrir(tipoDeConsulta("", "virtual"));
    ASSERT_NE(hoja, nullptr);
    // Three characters but a single letter once trimmed, so the name is refused. All three fields
    // start out wrong, which lets the steps show which check stops the save first.
    escribir("consulta-nombre", " X ");
    escribir("consulta-precio", "abc");
    escribir("consulta-enlace", "meet.ejemplo.ec/sala");

    // The last three fields are the messages expected after the step; an empty string stands for
    // none, as in `errorDe`.
    struct Paso {
        const char* nombre;
        std::function<void()> hacer;
        const char* precio;
        const char* delNombre;
        const char* enlace;
    };
    const char* kPrecio = "Escribe solo el número, por ejemplo 25 o 25,50.";
    const char* kNombre = "Ponle un nombre, como «Control».";
    const char* kEnlace = "Tiene que empezar por https://. O déjalo vacío.";
    const Paso pasos[] = {
        {"the price is checked first", [&] { guardar(); }, kPrecio, "", ""},
        {"saving again keeps it", [&] { guardar(); }, kPrecio, "", ""},
        {"typing in the price clears it",
         [&] { QTest::keyClick(de("consulta-precio"), Qt::Key_Backspace); }, "", "", ""},
        {"a name of one letter",
         [&] {
             escribir("consulta-precio", "25");
             guardar();
         },
         "", kNombre, ""},
        {"typing in the name clears its message; then the link without a scheme",
         [&] {
             QTest::keyClicks(de("consulta-nombre"), q("k"));
             guardar();
         },
         "", "", kEnlace},
        {"a price refused again: both show",
         [&] {
             // The save stops at the price and never reaches the link, and saving does not wipe
             // older messages, so the link's message from the step before stays beside the new
             // one.
             escribir("consulta-precio", "abc");
             guardar();
         },
         kPrecio, "", kEnlace},
        {"typing in the link clears only its own",
         [&] { escribir("consulta-enlace", "https://meet.ejemplo.ec/sala"); }, kPrecio, "", ""},
    };
    for (const Paso& p : pasos) {
        SCOPED_TRACE(p.nombre);
        p.hacer();
        EXPECT_EQ(errorDe("consulta-precio"), q(p.precio));
        EXPECT_EQ(errorDe("consulta-nombre"), q(p.delNombre));
        EXPECT_EQ(errorDe("consulta-enlace"), q(p.enlace));
        // The help gives its place to the message.
        EXPECT_EQ(de<QLabel>("consulta-enlace-ayuda")->isHidden(), *p.enlace != '\0');
        EXPECT_TRUE(hoja->isVisible());
    }
    // With all three fields valid the same dialog can still be saved: no earlier refusal blocks
    // it.
    escribir("consulta-precio", "25");
    escribir("consulta-nombre", "Ok");
    guardar();
    const std::optional<ConsultaEditada> dada = esperar(std::move(tarea), 5000);
    ASSERT_TRUE(dada.has_value());
    EXPECT_EQ(camposDeConsulta(*dada), CamposDeConsulta(30, 2500, q("https://meet.ejemplo.ec/sala"),
                                                        std::nullopt, q("virtual"), q("Ok")));
}

// While the mode is "virtual", a link must start with https in any case, have something after the
// scheme and contain no blank inside. In person the link is not checked, so even
// "meet.ejemplo.ec/sala" comes back as it was.
TEST_F(DialogoConsultaTest, OnlyAVideoCallChecksItsLinkAndAnyLinkTypedIsGivenBack) {
    struct Caso {
        const char* nombre;
        ConsultaAEditar datos;
        // Typed into the link field when it is not null.
        const char* escrito;
        // "presencial" or "virtual" clicked after typing, when not null.
        const char* despues;
        bool refusado;
        std::optional<QString> enlace;
        const char* modalidad;
    };
    const Caso casos[] = {
        {"no scheme", tipoDeConsulta("Control", "virtual"), "meet.ejemplo.ec/sala", nullptr, true,
         std::nullopt, "virtual"},
        {"plain http", tipoDeConsulta("Control", "virtual"), "http://meet.ejemplo.ec/sala", nullptr,
         true, std::nullopt, "virtual"},
        {"the scheme alone", tipoDeConsulta("Control", "virtual"), "https://", nullptr, true,
         std::nullopt, "virtual"},
        {"a blank inside", tipoDeConsulta("Control", "virtual"), "https://meet.ejemplo.ec/mi sala",
         nullptr, true, std::nullopt, "virtual"},
        {"the scheme in capitals", tipoDeConsulta("Control", "virtual"),
         "HTTPS://Meet.Ejemplo.ec/Sala", nullptr, false, q("HTTPS://Meet.Ejemplo.ec/Sala"),
         "virtual"},
        {"trimmed", tipoDeConsulta("Control", "virtual"), "  https://meet.ejemplo.ec/sala  ",
         nullptr, false, q("https://meet.ejemplo.ec/sala"), "virtual"},
        {"empty", tipoDeConsulta("Control", "virtual", q("https://meet.ejemplo.ec/sala")), "",
         nullptr, false, std::nullopt, "virtual"},
        {"in person with an earlier link",
         tipoDeConsulta("Control", "presencial", q("meet.ejemplo.ec/sala")), nullptr, nullptr,
         false, q("meet.ejemplo.ec/sala"), "presencial"},
        {"typed as a video call, then in person", tipoDeConsulta("Control", "virtual"),
         "http://meet.ejemplo.ec/sala", "presencial", false, q("http://meet.ejemplo.ec/sala"),
         "presencial"},
        {"in person, then a video call", tipoDeConsulta("Control", "presencial"), nullptr,
         "virtual", false, std::nullopt, "virtual"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        auto tarea = abrir(c.datos);
        ASSERT_NE(hoja, nullptr);
        auto* enlace = de("consulta-enlace");
        // The link field shows for a video call and is hidden in person, from the moment the
        // dialog opens.
        EXPECT_EQ(enlace->isVisible(), c.datos.modalidad == u"virtual");
        if (c.escrito) {
            escribirEn(enlace, q(c.escrito));
        }
        if (c.despues) {
            QTest::mouseClick(
                de<QPushButton>(*c.despues == 'v' ? "consulta-virtual" : "consulta-presencial"),
                Qt::LeftButton);
            // Switching the mode shows or hides the field at once but keeps its text, which is why
            // the http link typed before going in person is still given back.
            EXPECT_EQ(enlace->isVisible(), *c.despues == 'v');
        }
        guardar();
        if (c.refusado) {
            QTest::qWait(50);
            EXPECT_TRUE(hoja->isVisible());
            EXPECT_EQ(errorDe("consulta-enlace"),
                      q("Tiene que empezar por https://. O déjalo vacío."));
            // Escape has to work while a message is showing, and it gives nothing even though a
            // link was typed.
            QTest::keyClick(enlace, Qt::Key_Escape);
            EXPECT_EQ(esperar(std::move(tarea), 5000), std::nullopt);
            // The refused dialog has been closed without values, so there is no link or mode to
            // compare.
            continue;
        }
        const std::optional<ConsultaEditada> dada = esperar(std::move(tarea), 5000);
        ASSERT_TRUE(dada.has_value());
        EXPECT_EQ(dada->enlaceVirtual, c.enlace);
        EXPECT_EQ(dada->modalidad, q(c.modalidad));
    }
}

// Starts from a type called "Control" with 30 minutes and price 0, so an expected tuple differs
// from that just where the case typed something. "$ 40,5" becomes 4050, and instructions made of
// blanks become none, not an empty text.
TEST_F(DialogoConsultaTest, EachWayOutGivesTheValuesOrNothing) {
    struct Caso {
        const char* nombre;
        // The lambdas read `hoja` and `ventana` from the fixture when they run, so they act on the
        // dialog just opened for their case and not on one from when the table was built.
        std::function<void()> salir;
        std::optional<CamposDeConsulta> da;
    };
    const auto escribirIndicaciones = [this](const char* texto) {
        QTest::keyClicks(de<QPlainTextEdit>("consulta-indicaciones"), q(texto));
    };
    const Caso casos[] = {
        {"Enter in the price saves, instructions trimmed",
         [&] {
             escribirIndicaciones("  Ven en ayunas.  ");
             escribir("consulta-precio", "$ 40,5");
             QTest::keyClick(de("consulta-precio"), Qt::Key_Return);
         },
         CamposDeConsulta(30, 4050, std::nullopt, q("Ven en ayunas."), q("presencial"),
                          q("Control"))},
        {"blank instructions are none",
         [&] {
             escribirIndicaciones("   ");
             guardar();
         },
         CamposDeConsulta(30, 0, std::nullopt, std::nullopt, q("presencial"), q("Control"))},
        {"Enter with a refused price only shows the message, then Cancelar",
         [&] {
             escribir("consulta-precio", "25 USD");
             // Enter goes through the same price check as the button, so the sheet stays open. The
             // case must then cancel by itself, since the loop waits for a result right after.
             QTest::keyClick(de("consulta-precio"), Qt::Key_Return);
             QTest::qWait(50);
             EXPECT_TRUE(hoja->isVisible());
             EXPECT_FALSE(errorDe("consulta-precio").isEmpty());
             QTest::mouseClick(de<QPushButton>("consulta-cancelar"), Qt::LeftButton);
         },
         std::nullopt},
        {"Escape", [&] { QTest::keyClick(de("consulta-nombre"), Qt::Key_Escape); }, std::nullopt},
        {"the window goes",
         [&] {
             delete ventana;
             // Tells the loop to build a new window and keeps TearDown from deleting this one
             // again.
             ventana = nullptr;
         },
         std::nullopt},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        if (!ventana) {
            ventana = new QWidget;
            showWidget(ventana, QSize(1280, 800));
        }
        auto tarea = abrir(tipoDeConsulta("Control"));
        ASSERT_NE(hoja, nullptr);
        c.salir();
        const std::optional<ConsultaEditada> dada = esperar(std::move(tarea), 5000);
        // An empty result stays empty and a filled one is flattened, so both sides of the
        // comparison have the same type.
        EXPECT_EQ(dada ? std::optional(camposDeConsulta(*dada)) : std::nullopt, c.da);
    }
}

// Fills the dialog with what takes most room: a long name, an odd duration, the link field of a
// video call and a price message. Two shots per size are needed because the column of fields can
// scroll.
TEST_F(DialogoConsultaTest, Screenshots) {
    struct Caso {
        QSize tamano;
        bool inferior;
        const char* captura;
        // The column scrolled to its end.
        const char* alFinal;
    };
    const Caso casos[] = {
        {QSize(1280, 800), false, "dialogo-consulta.png", "dialogo-consulta-final.png"},
        {QSize(390, 760), true, "dialogo-consulta-estrecho.png",
         "dialogo-consulta-estrecho-final.png"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.captura);
        // The size is set before opening, since the sheet is expected at the bottom for 390 pixels
        // and not for 1280.
        ventana->resize(c.tamano);
        auto tarea = abrir({.profesional = q("Ana Torres"),
                            .consulta = ConsultaDe{.duracionMin = 25, .precioCents = 2500},
                            .esTipo = true,
                            .nombre = q("Primera vez con evaluación completa"),
                            .indicaciones = q("Ven en ayunas. Trae tus exámenes anteriores."),
                            .modalidad = q("virtual")});
        ASSERT_NE(hoja, nullptr);
        EXPECT_EQ(hoja->isBottomSheet(), c.inferior);
        // A refused price puts the message into the layout, so the checks for overlapping and
        // empty rows cover that state too.
        escribir("consulta-precio", "25 USD");
        guardar();
        QTest::qWait(50);
        EXPECT_FALSE(errorDe("consulta-precio").isEmpty());
        EXPECT_EQ(filasSolapadas(hoja), QStringList());
        EXPECT_EQ(filasVacias(hoja), QStringList());
        EXPECT_LE(hoja->geometry().right(), ventana->width());
        // The height is checked as well as the width, because the content must scroll inside the
        // sheet instead of pushing it past the window.
        EXPECT_LE(hoja->geometry().bottom(), ventana->height());
        en_pantalla::capturar(ventana, c.captura);
        QScrollBar* barra = de<QScrollArea>("consulta-columna")->verticalScrollBar();
        // Has to come after the first shot, which shows the top of the column. If nothing needs
        // scrolling the maximum is 0 and the view stays where it is.
        barra->setValue(barra->maximum());
        EXPECT_FALSE(de<TextoRecortado>("consulta-enlace-ayuda")->recortado());
        // The instructions box must keep room for at least two lines of its own font, even in the
        // narrow window.
        EXPECT_GE(de<QPlainTextEdit>("consulta-indicaciones")->height(),
                  2 * de<QPlainTextEdit>("consulta-indicaciones")->fontMetrics().lineSpacing());
        en_pantalla::capturar(ventana, c.alFinal);
        QTest::mouseClick(de<QPushButton>("consulta-cancelar"), Qt::LeftButton);
        EXPECT_EQ(esperar(std::move(tarea), 5000), std::nullopt);
    }
}

}  // namespace
