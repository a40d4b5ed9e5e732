// The issuer editor against the loopback server: who a new issuer may be for and who is chosen,
// what a new issuer starts with, the production gate, the body each kind of save sends, a failed
// save, the server's texts as plain text, and a look at a new and an existing issuer.
#include "presentation/screens/facturacion/emisor_editor.h"

#include "core/theme/app_theme.h"
#include "data/datasources/facturacion_remote_datasource.h"
#include "domain/entities/facturacion.h"
#include "presentation/widgets/opciones.h"

#include "en_pantalla.h"
#include "entorno.h"
#include "vistazo.h"
#include "widgets.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace {

// Creating posts to this path as it stands; changing an issuer puts to it with the issuer's id
// appended, such as "/e1".
const std::string kEmisoresDelEditor = "/api/admin/facturacion/emisores";

// A business with two professionals and the three regimes; `mas` replaces or adds members.
FactConfig configDelEditor(const char* mas = "{}") {
    Json json = Json::parse(R"({
        "modo": "ambos", "puedeEditarConsultorio": true, "emisores": [],
        "profesionales": [{"id": "p1", "nombre": "Dra. Ana Vera"},
                          {"id": "p2", "nombre": "Dr. Luis Mora"}],
        "catalogos": {"regimenes": {"general": "Régimen general",
                                    "rimpe_emprendedor": "RIMPE emprendedor",
                                    "rimpe_negocio_popular": "RIMPE negocio popular"}}})");
    // The update works on whole top-level members: passing "catalogos" with one regime drops the
    // other three, and passing "emisores" replaces the empty list. Nested values are not merged.
    json.update(Json::parse(mas));
    return FactConfig::fromJson(json);
}

// Members may be left out: the popular issuer used further down names neither estab nor ptoEmi and
// is still saved with "001" for both.
FactEmisor emisorDelEditor(const char* json) {
    return FactEmisor::fromJson(Json::parse(json));
}

// The editor over a window of its own.
class EditorDeEmisorTest : public ConUsuario {
protected:
    // The theme goes on the application before SetUp builds the window, so every widget of a test
    // is created under it.
    EditorDeEmisorTest() { AppTheme::light().apply(*qApp); }

    void SetUp() override {
        ConUsuario::SetUp();
        // The window is built after the base fixture is up. This size is the wide layout; a test
        // that wants the narrow one resizes the window before opening the editor.
        ventana = ventanaConColumna(QSize(1280, 900));
    }

    // Undone in the reverse order of its making: first the task that runs the editor, then the
    // window the editor was opened on, then the base fixture.
    void TearDown() override {
        tarea.reset();
        ventana.reset();
        ConUsuario::TearDown();
    }

    // Starts the editor and leaves its sheet in `hoja`, which the lookup helpers below search, so
    // they speak of the editor opened last. A test may open several in turn, but each has to be
    // ended, by cancelling or saving, before the next. Callers wrap the call in ASSERT_NE because
    // a function that returns a value cannot use the fatal assertions itself.
    AppSheet* abrir(const FactConfig& config, bool paraConsultorio,
                    std::optional<FactEmisor> emisor = std::nullopt) {
        // A QCoro task starts running when it is created, so the editor is already under way when
        // its sheet is looked up on the next line. The task is kept because its result comes only
        // when the sheet is closed.
        tarea.emplace(
            abrirEmisor(ventana.get(), config, paraConsultorio, fuente, std::move(emisor)));
        hoja = en_pantalla::hojaEn(ventana.get(), "hoja-emisor");
        EXPECT_NE(hoja, nullptr);
        return hoja;
    }

    // Waits for the editor to end: true after a save, false after cancelling. The task is moved
    // out, so this can be called once for each abrir.
    bool resultado() { return esperar(std::move(*tarea)); }

    // Ends the open editor and checks that it reports nothing saved. The loops over cases rely on
    // it to leave the window free for the next opening.
    void cancelar() {
        boton(QStringLiteral("Cancelar"))->click();
        EXPECT_FALSE(resultado());
    }

    // The first widget of that kind under the sheet that `es` accepts, or null.
    template <class T>
    T* elQue(const std::function<bool(const T*)>& es) {
        // findChildren goes through all levels and includes hidden widgets, which lets the tests
        // find a field first and then assert that it is not visible.
        for (T* w : hoja->findChildren<T*>()) {
            if (es(w)) {
                return w;
            }
        }
        return nullptr;
    }

    // Looks for the exact text on show. The save button changes its text while a save runs, which
    // is why guardar() below goes by object name instead.
    QPushButton* boton(const QString& texto) {
        QPushButton* b =
            elQue<QPushButton>([&](const QPushButton* w) { return w->text() == texto; });
        EXPECT_NE(b, nullptr) << texto.toStdString();
        return b;
    }

    // A missing switch gives null without failing the test, since a new issuer is expected to have
    // no "En uso" switch and the first test asserts just that.
    SwitchRow* interruptor(const QString& titulo) {
        return elQue<SwitchRow>([&](const SwitchRow* fila) {
            return requerido<QLabel>(fila, "switch-row-titulo")->text() == titulo;
        });
    }

    QLineEdit* campo(const char* clave) { return requerido<QLineEdit>(hoja, clave); }
    // A field without a key, by its label.
    QLineEdit* campoLlamado(const QString& etiqueta) {
        // The match is on the whole accessible name, so the label must be given complete,
        // including endings such as "(n.º de resolución)".
        QLineEdit* l =
            elQue<QLineEdit>([&](const QLineEdit* w) { return w->accessibleName() == etiqueta; });
        EXPECT_NE(l, nullptr) << etiqueta.toStdString();
        return l;
    }
    QComboBox* lista(const char* clave) { return requerido<QComboBox>(hoja, clave); }
    QPushButton* guardar() { return requerido<QPushButton>(hoja, "fact-emisor-guardar"); }
    SegmentedButton* ambiente() { return requerido<SegmentedButton>(hoja, "fact-emisor-ambiente"); }
    QString textos() { return en_pantalla::textosDe(hoja); }

    QStringList entradas(QComboBox* l) {
        QStringList textos;
        for (int i = 0; i < l->count(); ++i) {
            textos << l->itemText(i);
        }
        return textos;
    }

    // Chooses the entry showing `texto` as a user does, with the keys.
    void elegirEn(const char* clave, const QString& texto) {
        QComboBox* l = lista(clave);
        // findText gives -1 when no entry has that exact text. The assertion then stops here,
        // before the loops below could chase an index that does not exist.
        const int destino = l->findText(texto);
        ASSERT_GE(destino, 0) << texto.toStdString();
        l->setFocus();
        // At most one of the two loops runs, and neither does if the entry is already chosen.
        // Going from "Régimen general" at 0 to "RIMPE negocio popular" at 2 presses Down twice;
        // going back presses Up twice. Unlike setCurrentIndex, the keys also make the list emit
        // the signals reserved for a user's choice.
        while (l->currentIndex() < destino) {
            QTest::keyClick(l, Qt::Key_Down);
        }
        while (l->currentIndex() > destino) {
            QTest::keyClick(l, Qt::Key_Up);
        }
    }

    // Picks `dia` in the validity picker, or accepts the day it starts on.
    void elegirVence(std::optional<QDate> dia = std::nullopt) {
        // The picker is a second sheet on the same window, so it is searched for from the window
        // and not from `hoja`.
        requerido<QPushButton>(hoja, "fact-emisor-vence")->click();
        AppSheet* fecha = en_pantalla::hojaEn(ventana.get(), "fact-emisor-vence-fecha");
        ASSERT_NE(fecha, nullptr);
        auto* calendario = requerido<QCalendarWidget>(fecha, "fact-emisor-vence-fecha-calendario");
        if (dia) {
            calendario->setSelectedDate(*dia);
        }
        requerido<QPushButton>(fecha, "fact-emisor-vence-fecha-aceptar")->click();
        // The picker has to be gone before the caller goes on to read the button's new text or to
        // press anything else in the editor.
        ASSERT_TRUE(waitFor([&] { return !fecha->isVisible(); }));
    }

    // Saves, and gives the body that reached the server by `metodo` at `ruta`.
    Json guardarYLeer(const std::string& metodo, const std::string& ruta) {
        // The answer has to be in place before the click sends the request. An id alone is enough
        // of an answer for the editor to take the save as done.
        e.server.on(metodo, ruta, Respuesta{.body = R"({"data":{"id":"e9"}})"});
        guardar()->click();
        // Waiting for the result comes before looking up the request: once the editor has ended,
        // the body has reached the server.
        EXPECT_TRUE(resultado());
        // Several cases of one test post to the same path, so it is the latest request that must
        // be read, not the first.
        const std::optional<Peticion> p = ultima(metodo, ruta);
        // If no request arrived the result is a null Json, which differs from every expected body,
        // so the comparison in the caller fails too.
        return p ? Json::parse(p->body) : Json();
    }

    // The data source is declared before the window and the task, so it is destroyed after them
    // and outlives the editor that uses it.
    FacturacionRemoteDataSource fuente{e.api};
    std::unique_ptr<QWidget> ventana;
    std::optional<QCoro::Task<bool>> tarea;
    // Not owned here, and null until the first abrir. Each opening overwrites it, so a pointer
    // taken from an earlier sheet must not be kept.
    AppSheet* hoja = nullptr;
};

TEST_F(EditorDeEmisorTest, ANewIssuerStartsOnTheFirstSeriesInTestsWithProductionLocked) {
    ASSERT_NE(abrir(configDelEditor(), false), nullptr);
    // In a window 1280 wide the editor is not a bottom sheet, and its content keeps to 560 at most
    // instead of spreading over the window.
    EXPECT_FALSE(hoja->isBottomSheet());
    EXPECT_LE(hoja->content()->width(), 560);
    EXPECT_FALSE(hoja->options().dismissible);
    EXPECT_TRUE(textos().contains(QStringLiteral("Datos de facturación")));
    EXPECT_EQ(campo("fact-emisor-estab")->text(), QStringLiteral("001"));
    EXPECT_EQ(campo("fact-emisor-pto")->text(), QStringLiteral("001"));
    EXPECT_EQ(campo("fact-emisor-desde")->text(), QStringLiteral("1"));
    EXPECT_EQ(campo("fact-emisor-ruc")->text(), QString());
    EXPECT_EQ(lista("fact-emisor-regimen")->currentText(), QStringLiteral("Régimen general"));
    EXPECT_EQ(entradas(lista("fact-emisor-regimen")),
              (QStringList{"Régimen general", "RIMPE emprendedor", "RIMPE negocio popular"}));
    EXPECT_TRUE(textos().contains(QStringLiteral("Factura electrónica con todos sus datos.")));
    EXPECT_FALSE(interruptor(QStringLiteral("Obligado a llevar contabilidad"))->isChecked());
    // A new issuer has no switch to turn it off; its body is sent with "activo" true, as the save
    // test shows.
    EXPECT_EQ(interruptor(QStringLiteral("En uso")), nullptr);
    // The selection is the same code the body carries in "ambiente": 1 for tests, on the first
    // segment, and 2 for production, on the second.
    EXPECT_EQ(ambiente()->seleccion(), QStringLiteral("1"));
    EXPECT_TRUE(ambiente()->segmento(0)->isEnabled());
    EXPECT_FALSE(ambiente()->segmento(1)->isEnabled());
    // The locked segment also carries an icon, so the lock shows by more than the greyed text. The
    // icon is gone once production is open.
    EXPECT_FALSE(ambiente()->segmento(1)->icon().isNull());
    EXPECT_TRUE(requerido<QLabel>(hoja, "fact-emisor-ambiente-ayuda")
                    ->text()
                    .startsWith(QStringLiteral("Empieza en Pruebas.")));
    // The book shows only under the popular-business regime; the resolutions start folded.
    EXPECT_FALSE(campo("fact-emisor-talonario")->isVisible());
    EXPECT_FALSE(
        campoLlamado(QStringLiteral("Contribuyente especial (n.º de resolución)"))->isVisible());
    EXPECT_TRUE(guardar()->isEnabled());
    EXPECT_EQ(guardar()->text(), QStringLiteral("Guardar"));
    // On failure the message lists the overlapping rows, one to a line.
    EXPECT_TRUE(filasSolapadas(hoja).isEmpty()) << filasSolapadas(hoja).join(u'\n').toStdString();

    // Each regime's note, and the book under the popular one.
    const struct {
        // The order matters. The editor starts on the general regime, so each row is a real
        // change, and coming back to general after the popular one proves that the book is hidden
        // again and not merely hidden at the start.
        const char* regimen;
        const char* nota;
        bool talonario;
    } regimenes[] = {
        {"RIMPE emprendedor", "La factura lleva la leyenda «CONTRIBUYENTE RÉGIMEN RIMPE».", false},
        {"RIMPE negocio popular",
         "Puede entregar notas de venta del talonario impreso. Si el paciente pide factura, se le "
         "hace electrónica.",
         true},
        {"Régimen general", "Factura electrónica con todos sus datos.", false}};
    for (const auto& caso : regimenes) {
        SCOPED_TRACE(caso.regimen);
        elegirEn("fact-emisor-regimen", QString::fromUtf8(caso.regimen));
        EXPECT_TRUE(textos().contains(QString::fromUtf8(caso.nota)));
        EXPECT_EQ(campo("fact-emisor-talonario")->isVisible(), caso.talonario);
        // The button for the book's date follows the number of its authorisation: both are shown
        // or both hidden.
        EXPECT_EQ(requerido(hoja, "fact-emisor-vence")->isVisible(), caso.talonario);
    }
    cancelar();
}

TEST_F(EditorDeEmisorTest, TheFieldsTakeDigitsUpToTheirLengthsAndAskForTheirKeyboards) {
    ASSERT_NE(abrir(configDelEditor(), false), nullptr);
    // Unfolds the resolutions, and the next line picks the regime that shows the book, so that
    // every field in the table is on screen when it is typed into.
    requerido<QToolButton>(hoja, "resoluciones-del-emisor-cabecera")->click();
    elegirEn("fact-emisor-regimen", QStringLiteral("RIMPE negocio popular"));
    // Characters that are not digits are dropped and do not use up the length. "17a1003-4065 0019"
    // leaves 14 digits, of which the first 13 stay; "0x025" leaves 0025, cut to "002". The other
    // limits are 3 for the series, 9 for the first number, 10 for the book and 20 for the
    // resolutions.
    const struct {
        QLineEdit* campo;
        const char* tecleado;
        const char* queda;
    } casos[] = {
        {campo("fact-emisor-ruc"), "17a1003-4065 0019", "1710034065001"},
        {campo("fact-emisor-estab"), "0x025", "002"},
        {campo("fact-emisor-pto"), "1234", "123"},
        {campo("fact-emisor-desde"), "12345678901", "123456789"},
        {campo("fact-emisor-talonario"), "1122334455667", "1122334455"},
        {campoLlamado(QStringLiteral("Contribuyente especial (n.º de resolución)")),
         "12345678901234567890x", "12345678901234567890"},
        {campoLlamado(QStringLiteral("Agente de retención (n.º de resolución)")), "NAC-0001",
         "0001"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.campo->accessibleName().toStdString());
        // The typed text replaces what the field held. The establishment starts full with "001",
        // so typing after it could never give "002".
        escribirEn(caso.campo, QString::fromLatin1(caso.tecleado));
        EXPECT_EQ(caso.campo->text(), QString::fromLatin1(caso.queda));
        // The hint only chooses the on-screen keyboard. It filters nothing by itself, so the text
        // is checked apart from it.
        EXPECT_TRUE(caso.campo->inputMethodHints().testFlag(Qt::ImhDigitsOnly));
    }
    // The capitals are only asked of the input method: what is typed stays as typed.
    QLineEdit* razon = campo("fact-emisor-razon");
    EXPECT_TRUE(razon->inputMethodHints().testFlag(Qt::ImhUppercaseOnly));
    escribirEn(razon, QStringLiteral("Vera Ana"));
    EXPECT_EQ(razon->text(), QStringLiteral("Vera Ana"));
    cancelar();
}

// In these configurations an issuer without a profesionalId is the practice's, and one with it
// belongs to that professional. Whoever already has one is left out of the list, and so is whoever
// the mode or the missing right excludes.
TEST_F(EditorDeEmisorTest, ANewIssuerIsOfferedToWhoeverHasNoneAndTheOwnerIsChosenOnce) {
    const struct Caso {
        const char* nombre;
        const char* config;
        // A preference, not an order. True chooses the practice if it is on the list, otherwise
        // the first entry. False passes over the practice for the first professional, as in the
        // second case, but takes the practice when nobody else is offered, as in "consultorio"
        // mode.
        bool paraConsultorio;
        QStringList opciones;  // empty: "Todos ya tienen…"
        // Not looked at when there are no options, because then there is no list to read it from.
        const char* elegido;
    } casos[] = {
        {"nobody has one, for the practice",
         "{}",
         true,
         {"El consultorio", "Dra. Ana Vera", "Dr. Luis Mora"},
         "El consultorio"},
        {"nobody has one, for a professional",
         "{}",
         false,
         {"El consultorio", "Dra. Ana Vera", "Dr. Luis Mora"},
         "Dra. Ana Vera"},
        {"the practice and Ana have one, for a professional",
         R"({"emisores": [{"id": "e1"}, {"id": "e2", "profesionalId": "p1"}]})",
         false,
         {"Dr. Luis Mora"},
         "Dr. Luis Mora"},
        {"the practice has one, for the practice: the first option",
         R"({"emisores": [{"id": "e1"}]})",
         true,
         {"Dra. Ana Vera", "Dr. Luis Mora"},
         "Dra. Ana Vera"},
        {"everyone has one",
         R"({"emisores": [{"id": "e1"}, {"id": "e2", "profesionalId": "p1"},
                          {"id": "e3", "profesionalId": "p2"}]})",
         false,
         {},
         ""},
        {"mode consultorio: no professional",
         R"({"modo": "consultorio"})",
         false,
         {"El consultorio"},
         "El consultorio"},
        {"mode consultorio with the practice's issuer",
         R"({"modo": "consultorio", "emisores": [{"id": "e1"}]})",
         true,
         {},
         ""},
        {"mode profesional: never the practice",
         R"({"modo": "profesional"})",
         true,
         {"Dra. Ana Vera", "Dr. Luis Mora"},
         "Dra. Ana Vera"},
        {"without the right to the practice's data",
         R"({"puedeEditarConsultorio": false})",
         true,
         {"Dra. Ana Vera", "Dr. Luis Mora"},
         "Dra. Ana Vera"},
    };
    const QString todos = QStringLiteral("Todos ya tienen sus datos de facturación.");
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        ASSERT_NE(abrir(configDelEditor(caso.config), caso.paraConsultorio), nullptr);
        // Looked up without requiring it, since the list is absent when nobody is left to choose.
        // A notice stands in its place and saving is disabled.
        auto* para = findByName<QComboBox>(hoja, QStringLiteral("fact-emisor-para"));
        if (caso.opciones.isEmpty()) {
            EXPECT_EQ(para, nullptr);
            EXPECT_TRUE(textos().contains(todos));
            EXPECT_FALSE(guardar()->isEnabled());
        } else {
            ASSERT_NE(para, nullptr);
            EXPECT_EQ(entradas(para), caso.opciones);
            EXPECT_EQ(para->currentText(), QString::fromUtf8(caso.elegido));
            EXPECT_FALSE(textos().contains(todos));
            EXPECT_TRUE(guardar()->isEnabled());
        }
        // Cancelling has to work in every case, also when there is nobody to bill for and saving
        // is disabled.
        cancelar();
    }
}

// Either condition is enough by itself: the third row is still in tests but has been tested, and
// the last is already in production without saying that it was tested.
TEST_F(EditorDeEmisorTest, ProductionOpensOnlyToAnIssuerTestedOrAlreadyInProduction) {
    const struct {
        const char* emisor;  // none: a new issuer
        bool produccion;
        const char* elegido;
    } casos[] = {
        {nullptr, false, "1"},
        {R"({"id": "e1", "ambiente": 1})", false, "1"},
        {R"({"id": "e1", "ambiente": 1, "probadoEnPruebas": true})", true, "1"},
        {R"({"id": "e1", "ambiente": 2})", true, "2"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.emisor ? caso.emisor : "new");
        // Left empty for the first row, which makes the editor open for a new issuer.
        std::optional<FactEmisor> emisor;
        if (caso.emisor) {
            emisor = emisorDelEditor(caso.emisor);
        }
        ASSERT_NE(abrir(configDelEditor(), true, emisor), nullptr);
        QPushButton* produccion = ambiente()->segmento(1);
        EXPECT_EQ(produccion->isEnabled(), caso.produccion);
        // The icon marks the lock, so it is missing exactly when the segment is enabled.
        EXPECT_EQ(produccion->icon().isNull(), caso.produccion);
        EXPECT_EQ(ambiente()->seleccion(), QString::fromLatin1(caso.elegido));
        const QString ayuda = requerido<QLabel>(hoja, "fact-emisor-ambiente-ayuda")->text();
        // The help text changes with the gate: this sentence appears when production is open and
        // must not appear while it is locked.
        EXPECT_EQ(ayuda.startsWith(QStringLiteral("Este RUC ya tiene una factura autorizada")),
                  caso.produccion);
        if (caso.produccion) {
            // For the tested issuer this moves the choice from "1" to "2". For the one already in
            // production it checks that clicking the chosen segment does not clear it.
            produccion->click();
            EXPECT_EQ(ambiente()->seleccion(), QStringLiteral("2"));
        }
        cancelar();
    }
}

TEST_F(EditorDeEmisorTest, EachSaveSendsEveryKeyInOrderWithNullsForWhatDoesNotApply) {
    // Starts with the book, a special taxpayer's resolution, a first number of 57 and production,
    // so the last case can show which of these survive a change of regime.
    const FactEmisor popular = emisorDelEditor(R"({
        "id": "e1", "profesionalId": "p1", "profesionalNombre": "Dra. Ana Vera",
        "ruc": "1710034065001", "razonSocial": "VERA ANA", "dirMatriz": "Av. Amazonas 100",
        "regimen": "rimpe_negocio_popular", "notaVentaAutorizacion": "1122334455",
        "notaVentaVence": "2027-12-31", "contribuyenteEspecial": "123", "facturaDesde": 57,
        "ambiente": 2})");
    const struct Caso {
        const char* nombre;
        bool paraConsultorio;
        std::optional<FactEmisor> emisor;
        // Runs after abrir, never while the table is built: the fields it touches belong to a
        // sheet that does not exist yet at that point.
        std::function<void()> editar;
        std::string metodo;
        std::string ruta;
        const char* cuerpo;
    } casos[] = {
        {"a new professional's, typed with spaces, the first number blank", false, std::nullopt,
         [this] {
             // Spaces around a text are cut before sending. A trade name of nothing but spaces
             // therefore ends up empty and goes as null, and a blank first number goes as 1.
             escribirEn(campo("fact-emisor-ruc"), QStringLiteral("1710034065001"));
             escribirEn(campo("fact-emisor-razon"), QStringLiteral("  VERA ANA "));
             escribirEn(campoLlamado(QStringLiteral("Nombre comercial (si tiene)")),
                        QStringLiteral("   "));
             escribirEn(campo("fact-emisor-matriz"), QStringLiteral(" Av. Amazonas 100"));
             escribirEn(campo("fact-emisor-desde"), QString());
             interruptor(QStringLiteral("Obligado a llevar contabilidad"))->setChecked(true);
             // The list starts on Ana, the first professional without an issuer, so "p2" in the
             // body proves that the choice made here is the one sent.
             elegirEn("fact-emisor-para", QStringLiteral("Dr. Luis Mora"));
         },
         "POST", kEmisoresDelEditor,
         R"({"profesionalId":"p2","ruc":"1710034065001","razonSocial":"VERA ANA",
             "nombreComercial":null,"dirMatriz":"Av. Amazonas 100","dirEstablecimiento":null,
             "estab":"001","ptoEmi":"001","obligadoContabilidad":true,"regimen":"general",
             "contribuyenteEspecial":null,"agenteRetencion":null,"ambiente":1,
             "notaVentaAutorizacion":null,"notaVentaVence":null,"activo":true,
             "facturaDesde":1})"},
        {"the practice's, popular business with its book", true, std::nullopt,
         [this] {
             // The name and main address are left blank on purpose: they go as empty strings,
             // while the blank optional texts go as null. The practice as owner is a null
             // "profesionalId".
             escribirEn(campo("fact-emisor-ruc"), QStringLiteral("0990000000001"));
             // The leading zeros are lost because the body carries a number: "0042" is sent as 42.
             escribirEn(campo("fact-emisor-desde"), QStringLiteral("0042"));
             elegirEn("fact-emisor-regimen", QStringLiteral("RIMPE negocio popular"));
             escribirEn(campo("fact-emisor-talonario"), QStringLiteral("1234567890"));
             // The picker starts a year from the client's today.
             elegirVence();
             // The client's day is 15 January 2027, so accepting the picker untouched gives
             // 2028-01-15. The same text goes into the body.
             EXPECT_EQ(requerido<QPushButton>(hoja, "fact-emisor-vence")->text(),
                       QStringLiteral("Vale hasta 2028-01-15"));
         },
         "POST", kEmisoresDelEditor,
         R"({"profesionalId":null,"ruc":"0990000000001","razonSocial":"","nombreComercial":null,
             "dirMatriz":"","dirEstablecimiento":null,"estab":"001","ptoEmi":"001",
             "obligadoContabilidad":false,"regimen":"rimpe_negocio_popular",
             "contribuyenteEspecial":null,"agenteRetencion":null,"ambiente":1,
             "notaVentaAutorizacion":"1234567890","notaVentaVence":"2028-01-15","activo":true,
             "facturaDesde":42})"},
        {"popular business with a date but no authorisation", true, std::nullopt,
         [this] {
             // The regime comes first, because the book's fields are hidden under the general one.
             elegirEn("fact-emisor-regimen", QStringLiteral("RIMPE negocio popular"));
             elegirVence(QDate(2029, 3, 7));
             EXPECT_EQ(requerido<QPushButton>(hoja, "fact-emisor-vence")->text(),
                       QStringLiteral("Vale hasta 2029-03-07"));
             // The date stays chosen in the editor, yet the body carries null for it: a validity
             // date is sent only along with an authorisation number.
             escribirEn(campo("fact-emisor-talonario"), QString());
         },
         "POST", kEmisoresDelEditor,
         R"({"profesionalId":null,"ruc":"","razonSocial":"","nombreComercial":null,
             "dirMatriz":"","dirEstablecimiento":null,"estab":"001","ptoEmi":"001",
             "obligadoContabilidad":false,"regimen":"rimpe_negocio_popular",
             "contribuyenteEspecial":null,"agenteRetencion":null,"ambiente":1,
             "notaVentaAutorizacion":null,"notaVentaVence":null,"activo":true,
             "facturaDesde":1})"},
        {"an existing popular one moved to the general regime and switched off", false, popular,
         [this] {
             EXPECT_EQ(requerido<QPushButton>(hoja, "fact-emisor-vence")->text(),
                       QStringLiteral("Vale hasta 2027-12-31"));
             // Leaving the popular regime sends both of the book's values as null, although the
             // issuer had them. The resolution "123", the first number 57 and production are not
             // tied to the regime and are sent unchanged.
             elegirEn("fact-emisor-regimen", QStringLiteral("Régimen general"));
             interruptor(QStringLiteral("En uso"))->setChecked(false);
         },
         "PUT", kEmisoresDelEditor + "/e1",
         R"({"profesionalId":"p1","ruc":"1710034065001","razonSocial":"VERA ANA",
             "nombreComercial":null,"dirMatriz":"Av. Amazonas 100","dirEstablecimiento":null,
             "estab":"001","ptoEmi":"001","obligadoContabilidad":false,"regimen":"general",
             "contribuyenteEspecial":"123","agenteRetencion":null,"ambiente":2,
             "notaVentaAutorizacion":null,"notaVentaVence":null,"activo":false,
             "facturaDesde":57})"},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        ASSERT_NE(abrir(configDelEditor(), caso.paraConsultorio, caso.emisor), nullptr);
        caso.editar();
        // The comparison that follows is between dumped texts, so a missing key, an extra one or a
        // different order fails, and a null does not count as an absent key.
        const Json enviado = guardarYLeer(caso.metodo, caso.ruta);
        // Same members in the same order.
        EXPECT_EQ(enviado.dump(), Json::parse(caso.cuerpo).dump());
    }
}

TEST_F(EditorDeEmisorTest, ThePickerOffersLastYearToTenYearsAheadAndCancellingKeepsTheDate) {
    // The regime has to be the popular one here, or the button that opens the picker would be
    // hidden.
    const FactEmisor emisor = emisorDelEditor(
        R"({"id": "e1", "regimen": "rimpe_negocio_popular", "notaVentaVence": "2030-06-09"})");
    ASSERT_NE(abrir(configDelEditor(), true, emisor), nullptr);
    requerido<QPushButton>(hoja, "fact-emisor-vence")->click();
    AppSheet* fecha = en_pantalla::hojaEn(ventana.get(), "fact-emisor-vence-fecha");
    ASSERT_NE(fecha, nullptr);
    EXPECT_TRUE(en_pantalla::textosDe(fecha).contains(QStringLiteral("El talonario vale hasta")));
    auto* calendario = requerido<QCalendarWidget>(fecha, "fact-emisor-vence-fecha-calendario");
    // The client's clock stands on 15 January 2027.
    EXPECT_EQ(calendario->minimumDate(), QDate(2026, 1, 1));
    // The range ends on the first day of the tenth year after 2027, so later days of 2037 cannot
    // be chosen.
    EXPECT_EQ(calendario->maximumDate(), QDate(2037, 1, 1));
    // An issuer that already has a date opens the picker on it; the day a year ahead is for one
    // that has none.
    EXPECT_EQ(calendario->selectedDate(), QDate(2030, 6, 9));
    // The selection is moved before cancelling. Without this the button would show the old date
    // even if cancelling wrongly accepted the picker's day.
    calendario->setSelectedDate(QDate(2031, 1, 1));
    requerido<QPushButton>(fecha, "fact-emisor-vence-fecha-cancelar")->click();
    ASSERT_TRUE(waitFor([&] { return !fecha->isVisible(); }));
    EXPECT_EQ(requerido<QPushButton>(hoja, "fact-emisor-vence")->text(),
              QStringLiteral("Vale hasta 2030-06-09"));
    cancelar();
}

TEST_F(EditorDeEmisorTest, AFailedSaveKeepsEveryInputAndGivesTheControlsBack) {
    // Both answers are held back 300 ms so the checks made right after the click find the request
    // still running. The first is a refusal whose message is shown as it came. The second has
    // "ambiente" as a text where the other issuers have a number, so it cannot be read and the
    // editor falls back on its own message.
    const struct {
        const char* nombre;
        Respuesta respuesta;
        const char* error;
    } casos[] = {
        {"the server refuses it",
         Respuesta{.status = 422,
                   .body = R"({"message":"El RUC no es válido."})",
                   .delay = std::chrono::milliseconds(300)},
         "El RUC no es válido."},
        {"an answer that cannot be read",
         Respuesta{.body = R"({"data":{"ambiente":"2"}})", .delay = std::chrono::milliseconds(300)},
         "No se pudo guardar."},
    };
    // It has to be marked as tested: otherwise the production segment would be locked and the
    // click below would leave the choice at "1".
    const FactEmisor emisor = emisorDelEditor(
        R"({"id": "e1", "profesionalId": "p2", "profesionalNombre": "Dr. Luis Mora",
            "ruc": "1710034065001", "probadoEnPruebas": true})");
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        e.server.on("PUT", kEmisoresDelEditor + "/e1", caso.respuesta);
        ASSERT_NE(abrir(configDelEditor(), false, emisor), nullptr);
        // One change to each kind of control, a text, a list, the segments and a switch, so that a
        // reload of the stored issuer after the failure would show in at least one of them.
        escribirEn(campo("fact-emisor-razon"), QStringLiteral("MORA LUIS"));
        elegirEn("fact-emisor-regimen", QStringLiteral("RIMPE emprendedor"));
        ambiente()->segmento(1)->click();
        interruptor(QStringLiteral("En uso"))->setChecked(false);
        guardar()->click();

        // While it runs: the choices and both buttons rest, the fields stay editable.
        EXPECT_EQ(guardar()->text(), QStringLiteral("Guardando…"));
        EXPECT_FALSE(guardar()->isEnabled());
        EXPECT_FALSE(boton(QStringLiteral("Cancelar"))->isEnabled());
        EXPECT_FALSE(lista("fact-emisor-regimen")->isEnabled());
        EXPECT_FALSE(ambiente()->isEnabled());
        EXPECT_FALSE(interruptor(QStringLiteral("En uso"))->isEnabled());
        EXPECT_FALSE(interruptor(QStringLiteral("Obligado a llevar contabilidad"))->isEnabled());
        EXPECT_TRUE(campo("fact-emisor-ruc")->isEnabled());

        // The save button coming back marks the end of the failed attempt. From here on everything
        // that was resting must be usable again.
        ASSERT_TRUE(waitFor([&] { return guardar()->isEnabled(); }));
        // A failure does not end the editor: the sheet stays open and its task is still waiting,
        // which is why cancelar at the end of the case can still collect a false.
        EXPECT_TRUE(hoja->isVisible());
        EXPECT_EQ(guardar()->text(), QStringLiteral("Guardar"));
        EXPECT_TRUE(boton(QStringLiteral("Cancelar"))->isEnabled());
        EXPECT_TRUE(lista("fact-emisor-regimen")->isEnabled());
        EXPECT_TRUE(ambiente()->isEnabled());
        EXPECT_TRUE(interruptor(QStringLiteral("En uso"))->isEnabled());
        EXPECT_TRUE(textos().contains(QString::fromUtf8(caso.error)));
        EXPECT_EQ(campo("fact-emisor-razon")->text(), QStringLiteral("MORA LUIS"));
        EXPECT_EQ(campo("fact-emisor-ruc")->text(), QStringLiteral("1710034065001"));
        EXPECT_EQ(lista("fact-emisor-regimen")->currentText(), QStringLiteral("RIMPE emprendedor"));
        EXPECT_EQ(ambiente()->seleccion(), QStringLiteral("2"));
        EXPECT_FALSE(interruptor(QStringLiteral("En uso"))->isChecked());
        cancelar();
    }
}

TEST_F(EditorDeEmisorTest, TheServersTextsShowAsTheyAre) {
    // Markup is placed in each text the server supplies: a professional's name and a regime here,
    // the issuer's owner next, and the error message in the answer.
    const FactConfig config = configDelEditor(R"({
        "profesionales": [{"id": "p1", "nombre": "<b>Ana</b>"}],
        "catalogos": {"regimenes": {"general": "<i>General</i>"}}})");
    const FactEmisor emisor = emisorDelEditor(
        R"({"id": "e1", "profesionalId": "p1", "profesionalNombre": "<img src=x>Ana"})");
    e.server.on("PUT", kEmisoresDelEditor + "/e1",
                Respuesta{.status = 422, .body = R"({"message":"<b>RUC</b> inválido"})"});
    ASSERT_NE(abrir(config, false, emisor), nullptr);
    guardar()->click();
    ASSERT_TRUE(waitFor([&] { return textos().contains(QStringLiteral("<b>RUC</b> inválido")); }));
    EXPECT_TRUE(textos().contains(QStringLiteral("Datos de <img src=x>Ana")));
    EXPECT_EQ(lista("fact-emisor-regimen")->currentText(), QStringLiteral("<i>General</i>"));
    // By default a QLabel guesses from its text whether to render it as markup. Any label that
    // shows one of these texts must therefore be set to plain text, and going through all of them
    // also covers labels not named in this test.
    for (const QLabel* l : hoja->findChildren<QLabel*>()) {
        if (l->text().contains(u'<')) {
            SCOPED_TRACE(l->text().toStdString());
            EXPECT_EQ(l->textFormat(), Qt::PlainText);
        }
    }
    cancelar();

    // Opened without an issuer this time, so that the list of owners is there to read.
    ASSERT_NE(abrir(config, false), nullptr);
    EXPECT_EQ(lista("fact-emisor-para")->currentText(), QStringLiteral("<b>Ana</b>"));
    cancelar();
}

// Calls the function that builds the body directly, so it needs neither a window nor the server.
TEST(CuerpoDelEmisor, AFirstNumberThatDoesNotReadAsOneIsOne) {
    const struct {
        // Blank text and text that is not wholly a number give 1, so "12x" does not become 12.
        // Surrounding spaces and leading zeros are accepted. "0" does read as a number and is sent
        // as 0, not replaced by 1.
        const char* desde;
        qint64 enviado;
    } casos[] = {{"", 1},        {"  ", 1}, {"12x", 1},
                 {" 0012 ", 12}, {"0", 0},  {"999999999", 999999999}};
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.desde);
        ValoresDelEmisor valores;
        valores.desde = QString::fromLatin1(caso.desde);
        // No issuer is passed, as for a new one. The expected value is a number, so a body
        // carrying "12" as text would not be equal.
        EXPECT_EQ(cuerpoDelEmisor(std::nullopt, valores)["facturaDesde"], Json(caso.enviado));
    }
}

TEST_F(EditorDeEmisorTest, Captura) {
    // The practice and Ana already have theirs, so the new issuer in the first picture is for
    // Luis, the one left.
    const FactConfig config = configDelEditor(R"({
        "emisores": [{"id": "e1", "ruc": "0991234567001", "razonSocial": "CONSULTORIO VERA S.A.",
                      "ambiente": 1, "probadoEnPruebas": false},
                     {"id": "e2", "profesionalId": "p1", "profesionalNombre": "Dra. Ana Vera",
                      "ambiente": 2, "probadoEnPruebas": true}]})");
    ASSERT_NE(abrir(config, false), nullptr);
    en_pantalla::capturar(ventana.get(), "fact-emisor-nuevo-profesional.png");
    cancelar();

    // Still in tests and not yet tested, so the pictures show the production segment locked.
    const FactEmisor consultorio = emisorDelEditor(R"({
        "id": "e1", "ruc": "0991234567001", "razonSocial": "CONSULTORIO VERA S.A.",
        "nombreComercial": "Consultorio Vera", "dirMatriz": "Av. 9 de Octubre 410, Guayaquil",
        "estab": "001", "ptoEmi": "002", "obligadoContabilidad": true, "regimen": "general",
        "ambiente": 1, "probadoEnPruebas": false, "facturaDesde": 1})");
    for (const QSize tamano : {QSize(1280, 900), QSize(420, 860)}) {
        // Resized before opening, so the sheet is laid out for the new size from the start.
        ventana->resize(tamano);
        ASSERT_NE(abrir(config, true, consultorio), nullptr);
        EXPECT_TRUE(textos().contains(QStringLiteral("Datos del consultorio")));
        EXPECT_TRUE(filasSolapadas(hoja).isEmpty())
            << filasSolapadas(hoja).join(u'\n').toStdString();
        // Down to the environment, which is what this issuer still has to settle.
        auto* desplazable = hoja->findChild<QScrollArea*>();
        ASSERT_NE(desplazable, nullptr);
        // The "En uso" switch serves as the mark to scroll to. It is there because this issuer
        // already exists.
        desplazable->ensureWidgetVisible(interruptor(QStringLiteral("En uso")));
        // The limit of 700 merely picks the file name, so the two sizes do not overwrite each
        // other's picture.
        en_pantalla::capturar(ventana.get(), tamano.width() < 700
                                                 ? "fact-emisor-consultorio-pruebas-estrecha.png"
                                                 : "fact-emisor-consultorio-pruebas.png");
        cancelar();
    }
}

}  // namespace
