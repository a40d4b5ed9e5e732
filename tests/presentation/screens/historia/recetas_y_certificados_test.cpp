// The prescriptions and certificates lists of a patient file: the state lines, titles and
// subtitles as plain functions over rows read as the server sends them; then the two tabs in a
// window: their cards' glyphs, colours and struck titles, the empty lists, and the buttons and
// cards (by pointer and keyboard) handing the file what to start or open.
#include "presentation/screens/historia/recetas_y_certificados.h"

#include "core/theme/app_theme.h"
#include "core/utils/json.h"
#include "domain/entities/ficha_clinica.h"
#include "domain/entities/receta_certificado.h"
#include "presentation/screens/historia/ficha_etapa2.h"
#include "presentation/widgets/app_card.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/texto_recortado.h"

#include "en_pantalla.h"
#include "vistazo.h"
#include "widgets.h"

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace prueba_recetas_y_certificados {

// Decodes a literal as UTF-8, which the accents, the middle dot and the "N.º" of the expected
// texts need to compare equal.
QString q(const char* texto) {
    return QString::fromUtf8(texto);
}

// Midday UTC: the same day in every zone the tests run in.
constexpr const char* kEmitida = "2025-03-07T12:00:00Z";
// Fifteen days before kEmitida and in another month, so a line that picks the wrong one of the two
// dates cannot pass by accident.
constexpr const char* kCreada = "2025-02-20T12:00:00Z";

// Builds the row through the entity's own fromJson, so a key left out of a case tests what the
// parser makes of its absence as well as the text function.
HcRecetaResumen receta(Json fila) {
    return HcRecetaResumen::fromJson(fila);
}

// Certificate rows spell their keys in the masculine, creadoAt and emitidoAt, where prescriptions
// have creadaAt and emitidaAt.
HcCertificadoResumen certificado(Json fila) {
    return HcCertificadoResumen::fromJson(fila);
}

// One table drives both kinds. The order of the rules shows in rows where two could apply: a draft
// with firmaModo "electronica" still reads "Sin emitir", and an annulled row with firmaModo
// "manuscrita" reads "ANULADA: Dosis mal", not "Firmada a mano".
TEST(RecetasYCertificadosTextos, TheStateLineTakesTheFirstRuleThatApplies) {
    const struct {
        const char* nombre;
        Json fila;
        const char* receta;
        const char* certificado;
    } casos[] = {
        {"a row without a state is a draft", Json::object(), "Sin emitir", "Sin emitir"},
        {"a draft, whatever its signature says",
         {{"estado", "borrador"}, {"firmaModo", "electronica"}},
         "Sin emitir",
         "Sin emitir"},
        {"issued without a signed copy",
         {{"estado", "*"}},
         "Emitida · sin la firmada subida",
         "Emitido"},
        {"signed here",
         {{"estado", "*"}, {"firmaModo", "electronica"}},
         "Firmada con firma electrónica",
         "Firmado con firma electrónica"},
        {"a copy signed by hand uploaded",
         {{"estado", "*"}, {"firmaModo", "manuscrita"}},
         "Firmada a mano",
         "Firmado a mano"},
        {"an unknown signature mode",
         {{"estado", "*"}, {"firmaModo", "sello"}},
         "Emitida · sin la firmada subida",
         "Emitido"},
        {"annulled with its reason",
         {{"estado", "anulad*"}, {"firmaModo", "manuscrita"}, {"motivoAnulacion", "Dosis mal"}},
         "ANULADA: Dosis mal",
         "ANULADO: Dosis mal"},
        {"annulled without one", {{"estado", "anulad*"}}, "ANULADA", "ANULADO"},
        {"annulled with a blank reason",
         {{"estado", "anulad*"}, {"motivoAnulacion", "  "}},
         "ANULADA",
         "ANULADO"},
    };
    // "*" stands for the state's own ending: "emitida" / "emitido", "anulada" / "anulado".
    const auto con = [](Json fila, const char* final) {
        // On a non-const Json, operator[] inserts a null for a missing key, and reading that null
        // as a string would throw. The check keeps the first case's row truly without a state.
        if (fila.contains("estado")) {
            std::string estado = fila["estado"].get<std::string>();
            // The whole-word test has to come first, because "*" also ends with '*' and would
            // otherwise become just "a" or "o". With "a", "*" gives "emitida" and "anulad*" gives
            // "anulada"; "borrador" matches neither branch and passes unchanged.
            if (estado == "*") {
                estado = std::string("emitid") + final;
            } else if (estado.ends_with('*')) {
                // Only the first character of the ending is used, so it must be a single letter.
                estado.back() = *final;
            }
            // Writes into the lambda's own copy. The case keeps its asterisk, which the second
            // call needs in order to put the other ending on it.
            fila["estado"] = estado;
        }
        return fila;
    };
    // The trace adds the case's name to a failure, since all the cases share the same two
    // expectations.
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        EXPECT_EQ(estadoDeReceta(receta(con(c.fila, "a"))), q(c.receta));
        EXPECT_EQ(estadoDeCertificado(certificado(con(c.fila, "o"))), q(c.certificado));
    }
    // A prescription's state word never annuls a certificate, nor the other way round.
    EXPECT_EQ(estadoDeCertificado(certificado({{"estado", "anulada"}})), q("Emitido"));
    // Being neither "borrador" nor "anulada", the word falls through to the issued line, and with
    // no firmaModo that is the one about the missing signed copy.
    EXPECT_EQ(estadoDeReceta(receta({{"estado", "anulado"}})),
              q("Emitida · sin la firmada subida"));
}

// The subtitle joins day, professional, medicines, state and offline notice with " · ". An empty
// day, an empty medicine list and an absent notice drop out together with their separator, but the
// professional does not: the last case has no name, so its line starts with " · ".
TEST(RecetasYCertificadosTextos, APrescriptionsTitleAndLine) {
    const struct {
        const char* nombre;
        Json fila;
        const char* titulo;
        const char* subtitulo;
    } casos[] = {
        {"a draft shows no number and its creation day",
         {{"numero", "000200"},
          {"creadaAt", kCreada},
          {"profesional", "Dra. Ana Salazar"},
          {"medicamentos", {"Amoxicilina", "Paracetamol"}}},
         "Borrador de receta",
         "20 feb 2025 · Dra. Ana Salazar · Amoxicilina, Paracetamol · Sin emitir"},
        {"issued: the issue day over the creation day",
         {{"estado", "emitida"},
          {"numero", "000123"},
          {"emitidaAt", kEmitida},
          {"creadaAt", kCreada},
          {"profesional", "Dra. Ana Salazar"},
          {"medicamentos", {"Ibuprofeno"}},
          {"firmaModo", "manuscrita"}},
         "Receta N.º 000123",
         "7 mar 2025 · Dra. Ana Salazar · Ibuprofeno · Firmada a mano"},
        {"issued offline, not yet up",
         {{"estado", "emitida"},
          {"numero", "000124"},
          {"emitidaAt", kEmitida},
          {"profesional", "Dra. Ana Salazar"},
          {"pendiente", true}},
         "Receta N.º 000124",
         "7 mar 2025 · Dra. Ana Salazar · Emitida · sin la firmada subida · sin conexión, se sube "
         "al volver"},
        {"no dates, no medicines and no name: the name keeps its place",
         {{"estado", "anulada"}, {"numero", "000120"}, {"motivoAnulacion", "Dosis equivocada"}},
         "Receta N.º 000120",
         " · ANULADA: Dosis equivocada"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        // Title and subtitle are read from the same parsed row, so a case pins how the two agree:
        // a draft hides its number in the title and shows its creation day in the line.
        const HcRecetaResumen r = receta(c.fila);
        EXPECT_EQ(tituloDeReceta(r), q(c.titulo));
        EXPECT_EQ(subtituloDeReceta(r), q(c.subtitulo));
    }
}

// The days of rest come between the professional and the state, and only for the kind "reposo";
// they read "1 día" for one and "3 días" for three. A row without a kind is titled as an
// attendance record, while an unknown kind such as "alta" gets the bare "Certificado". A missing
// professional keeps its place here too, hence the two spaces in "7 mar 2025 ·  · Emitido".
TEST(RecetasYCertificadosTextos, ACertificatesTitleAndLineWithTheDaysOfRest) {
    const struct {
        const char* nombre;
        Json fila;
        const char* titulo;
        const char* subtitulo;
    } casos[] = {
        {"a rest draft: no number, its creation day, its days",
         {{"tipo", "reposo"},
          {"numero", "000050"},
          {"creadoAt", kCreada},
          {"profesional", "Dra. Ana Salazar"},
          {"reposoDias", 3}},
         "Certificado de reposo",
         "20 feb 2025 · Dra. Ana Salazar · 3 días · Sin emitir"},
        {"one day of rest, issued",
         {{"tipo", "reposo"},
          {"estado", "emitido"},
          {"numero", "000051"},
          {"emitidoAt", kEmitida},
          {"creadoAt", kCreada},
          {"profesional", "Dra. Ana Salazar"},
          {"reposoDias", 1},
          {"firmaModo", "electronica"}},
         "Certificado de reposo N.º 000051",
         "7 mar 2025 · Dra. Ana Salazar · 1 día · Firmado con firma electrónica"},
        {"an attendance record shows no days, even with some",
         {{"estado", "emitido"},
          {"numero", "000052"},
          {"emitidoAt", kEmitida},
          {"profesional", "Dr. Luis Paz"},
          {"reposoDias", 2},
          {"pendiente", true}},
         "Constancia de atención N.º 000052",
         "7 mar 2025 · Dr. Luis Paz · Emitido · sin conexión, se sube al volver"},
        {"an issued one without a number yet, of an unknown kind",
         {{"tipo", "alta"}, {"estado", "emitido"}, {"emitidoAt", kEmitida}},
         "Certificado",
         "7 mar 2025 ·  · Emitido"},
        {"annulled rest without its days",
         {{"tipo", "reposo"},
          {"estado", "anulado"},
          {"numero", "000049"},
          {"profesional", "Dra. Ana Salazar"}},
         "Certificado de reposo N.º 000049",
         "Dra. Ana Salazar · ANULADO"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        // Unlike the state table, these rows carry their final state words, so they are parsed as
        // they stand.
        const HcCertificadoResumen r = certificado(c.fila);
        EXPECT_EQ(tituloDeCertificado(r), q(c.titulo));
        EXPECT_EQ(subtituloDeCertificado(r), q(c.subtitulo));
    }
}

// A file with a draft, an issued, an annulled and a pending row of each kind.
Json fichaConDocumentos() {
    // The ids become part of the cards' object names, so "r-1" is looked up later as "receta-r-1".
    // The professional of r-3 carries markup on purpose, to show that a name is displayed
    // literally.
    const Json recetas =
        Json::array({{{"id", "r-1"},
                      {"estado", "borrador"},
                      {"profesional", "Dra. Ana Salazar"},
                      {"creadaAt", kCreada},
                      {"medicamentos", {"Amoxicilina 500 mg"}}},
                     {{"id", "r-2"},
                      {"estado", "emitida"},
                      {"numero", "000123"},
                      {"profesional", "Dra. Ana Salazar"},
                      {"emitidaAt", kEmitida},
                      {"medicamentos", {"Ibuprofeno 400 mg", "Paracetamol 500 mg"}},
                      {"firmaModo", "manuscrita"}},
                     {{"id", "r-3"},
                      {"estado", "anulada"},
                      {"numero", "000122"},
                      {"profesional", "<b>Dr. Luis Paz</b>"},
                      {"emitidaAt", kEmitida},
                      {"medicamentos", {"Azitromicina 500 mg"}},
                      {"motivoAnulacion", "Dosis equivocada"}},
                     {{"id", "r-4"},
                      {"estado", "emitida"},
                      {"numero", "000124"},
                      {"profesional", "Dra. Ana Salazar"},
                      {"emitidaAt", kEmitida},
                      {"medicamentos", {"Loratadina 10 mg"}},
                      {"pendiente", true}}});
    // c-1 has no state at all and so counts as a draft. The two issued rows differ in kind, c-2 an
    // attendance record and c-4 a rest, because an issued certificate's glyph depends on its kind.
    const Json certificados = Json::array({{{"id", "c-1"},
                                            {"tipo", "reposo"},
                                            {"profesional", "Dra. Ana Salazar"},
                                            {"creadoAt", kCreada},
                                            {"reposoDias", 2}},
                                           {{"id", "c-2"},
                                            {"tipo", "atencion"},
                                            {"estado", "emitido"},
                                            {"numero", "000031"},
                                            {"profesional", "Dra. Ana Salazar"},
                                            {"emitidoAt", kEmitida},
                                            {"firmaModo", "electronica"}},
                                           {{"id", "c-3"},
                                            {"tipo", "reposo"},
                                            {"estado", "anulado"},
                                            {"numero", "000030"},
                                            {"profesional", "Dra. Ana Salazar"},
                                            {"emitidoAt", kEmitida},
                                            {"reposoDias", 1},
                                            {"motivoAnulacion", "Fechas equivocadas"}},
                                           {{"id", "c-4"},
                                            {"tipo", "reposo"},
                                            {"estado", "emitido"},
                                            {"numero", "000032"},
                                            {"profesional", "Dra. Ana Salazar"},
                                            {"emitidoAt", kEmitida},
                                            {"reposoDias", 3},
                                            {"pendiente", true}}});
    // Both lists travel in one file, so the same fixture can feed either tab.
    return {{"paciente", {{"id", "hc-1"}, {"nombre", "Marta Yánez"}}},
            {"recetas", recetas},
            {"certificados", certificados}};
}

// Puts one tab at a time in a real window and records what its callbacks receive. The framework
// builds a new fixture for each test, so the counter and the lists start empty.
class RecetasYCertificadosTest : public ::testing::Test {
protected:
    // The light theme goes on before any widget is built, because the expected primary colour is
    // read from that same theme.
    void SetUp() override {
        AppTheme::light().apply(*qApp);
        ventana = ventanaConColumna(QSize(900, 760));
    }

    // Templated so that the caller gets back its own tab type and not a plain QWidget.
    template <class Pestana>
    Pestana* enLaVentana(Pestana* pestana) {
        // Adding the tab to the layout makes the window its parent and owner. A test may still
        // delete it earlier, and Qt then takes it out of the window.
        ventana->layout()->addWidget(pestana);
        pestana->show();
        // Lets the queued events run, the layout's among them, before a test reads positions or
        // sends clicks.
        QTest::qWait(0);
        return pestana;
    }

    // The callbacks only record: the button adds one to nuevas, and a card appends its row's id to
    // abiertas.
    RecetasTab* recetas(const HcFicha& ficha) {
        return enLaVentana(new RecetasTab(
            ficha, [this] { ++nuevas; }, [this](const HcRecetaResumen& r) { abiertas << r.id; }));
    }

    // The buttons hand over the kind to start, kept in tipos in the order pressed. The cards write
    // to the same abiertas as the prescriptions, so a test that uses both tabs has to clear it in
    // between.
    CertificadosTab* certificados(const HcFicha& ficha) {
        return enLaVentana(new CertificadosTab(
            ficha, [this](const QString& tipo) { tipos << tipo; },
            [this](const HcCertificadoResumen& c) { abiertas << c.id; }));
    }

    // The card's glyph as the tab drew it, next to `glifo` drawn in `tinta` as the list does.
    static void esElGlifo(AppCard* tarjeta, Icono glifo, const QColor& tinta) {
        auto* dibujo = requerido<QLabel>(tarjeta, "fila-icono");
        // A failed ASSERT leaves only this helper, not the test that called it; the caller goes on
        // to check the card's title.
        ASSERT_NE(dibujo, nullptr);
        // The colour is checked on its own before the pixels, so a wrong tint is reported as a
        // colour and not just as two different images.
        EXPECT_EQ(dibujo->property("tinta").value<QColor>(), tinta);
        // A throwaway widget for the reference glyph, alive until the comparison is done.
        QWidget lienzo;
        const QLabel* esperado = glifoDelKit(glifo, tinta, &lienzo);
        // QPixmap has no equality of its own, so both are turned into images, which compare by
        // content.
        EXPECT_EQ(dibujo->pixmap().toImage(), esperado->pixmap().toImage());
    }

    // The key is the card's object name, and the title label's name is derived from it:
    // "receta-r-1" leads to "receta-r-1-titulo".
    struct TarjetaEsperada {
        const char* clave;
        Icono glifo;
        QColor tinta;
        bool tachado;
        const char* titulo;
    };

    // Each card of `tab` as expected: its glyph and colour, its title, struck through or not.
    template <std::size_t N>
    static void tarjetasComo(QWidget* tab, const TarjetaEsperada (&filas)[N]) {
        for (const TarjetaEsperada& f : filas) {
            SCOPED_TRACE(f.clave);
            auto* tarjeta = requerido<AppCard>(tab, f.clave);
            // A missing card ends the whole loop, so the cards after it go unchecked in that run.
            ASSERT_NE(tarjeta, nullptr);
            esElGlifo(tarjeta, f.glifo, f.tinta);
            auto* titulo = requerido<QLabel>(tab, (std::string(f.clave) + "-titulo").c_str());
            // The strike is read from the label's font; the text itself stays the same whether or
            // not the document is annulled.
            EXPECT_EQ(titulo->font().strikeOut(), f.tachado);
            EXPECT_EQ(titulo->text(), q(f.titulo));
        }
    }

    // Owns the tabs placed in it and destroys those a test has not deleted.
    std::unique_ptr<QWidget> ventana;
    int nuevas = 0;
    QStringList tipos;
    // Ids of the opened cards, of either kind, in the order they were opened.
    QStringList abiertas;
};

TEST_F(RecetasYCertificadosTest, EachPrescriptionCardShowsItsStateInGlyphColourAndTitle) {
    RecetasTab* tab = recetas(HcFicha::fromJson(fichaConDocumentos()));
    const QColor primario = AppTheme::light().primary;
    // One card for each look: the draft in amber, the signed one in green, the annulled one in red
    // and struck through, and the issued one without a signed copy in the theme's primary colour.
    const TarjetaEsperada filas[] = {
        {"receta-r-1", Icono::lapiz, QColor::fromRgba(AppColors::kAmbar), false,
         "Borrador de receta"},
        {"receta-r-2", Icono::checkCirculo, QColor::fromRgba(AppColors::kVerde), false,
         "Receta N.º 000123"},
        {"receta-r-3", Icono::prohibido, QColor::fromRgba(AppColors::kRojo), true,
         "Receta N.º 000122"},
        {"receta-r-4", Icono::recibo, primario, false, "Receta N.º 000124"},
    };
    tarjetasComo(tab, filas);
    // The cards keep the file's order.
    EXPECT_LT(requerido<AppCard>(tab, "receta-r-1")->y(),
              requerido<AppCard>(tab, "receta-r-2")->y());
    EXPECT_LT(requerido<AppCard>(tab, "receta-r-3")->y(),
              requerido<AppCard>(tab, "receta-r-4")->y());
    EXPECT_EQ(requerido<TextoRecortado>(tab, "receta-r-3-subtitulo")->texto(),
              q("7 mar 2025 · <b>Dr. Luis Paz</b> · Azitromicina 500 mg · ANULADA: Dosis "
                "equivocada"));
    // With automatic detection a QLabel would take "<b>" for rich text and hide the tags; plain
    // text keeps the name as it was written.
    EXPECT_EQ(requerido<TextoRecortado>(tab, "receta-r-3-subtitulo")->textFormat(), Qt::PlainText);
    auto* boton = requerido<QPushButton>(tab, "receta-nueva");
    EXPECT_EQ(boton->text(), q("Nueva receta"));
    EXPECT_EQ(boton->property("variante").toString(), q("tonal"));
    EXPECT_EQ(requerido<QLabel>(tab, "lista-nota")->text(),
              q("Con todo lo que pide la norma. Se descargan para firmarlas a mano o con FirmaEC; "
                "subir la firmada es opcional."));
    // Here null is the expected answer: the empty notice must not exist while there are cards.
    EXPECT_EQ(findByName<QWidget>(tab, q("recetas-vacia")), nullptr);
    // On failure the message lists the overlapping rows by joining what the helper returned.
    EXPECT_TRUE(filasSolapadas(tab).isEmpty()) << filasSolapadas(tab).join(u", ").toStdString();
    en_pantalla::capturar(ventana.get(), "recetas-tab.png");
    ventana->resize(420, 760);
    // Gives the window time to lay itself out at the new width before it is captured.
    QTest::qWait(20);
    en_pantalla::capturar(ventana.get(), "recetas-tab-estrecha.png");
}

TEST_F(RecetasYCertificadosTest,
       EachCertificateCardShowsItsKindAndOnlyDraftsAndAnnulledChangeColour) {
    CertificadosTab* tab = certificados(HcFicha::fromJson(fichaConDocumentos()));
    const QColor primario = AppTheme::light().primary;
    // The kind picks the glyph only for issued rows: a person for attendance, a calendar for rest.
    // The rest certificates c-1 and c-3 show the pencil and the prohibition sign instead, because
    // being a draft or annulled comes before the kind.
    const TarjetaEsperada filas[] = {
        {"certificado-c-1", Icono::lapiz, QColor::fromRgba(AppColors::kAmbar), false,
         "Certificado de reposo"},
        // Signed or not, an issued one keeps the primary colour.
        {"certificado-c-2", Icono::persona, primario, false, "Constancia de atención N.º 000031"},
        {"certificado-c-3", Icono::prohibido, QColor::fromRgba(AppColors::kRojo), true,
         "Certificado de reposo N.º 000030"},
        {"certificado-c-4", Icono::calendario, primario, false, "Certificado de reposo N.º 000032"},
    };
    tarjetasComo(tab, filas);
    EXPECT_EQ(requerido<TextoRecortado>(tab, "certificado-c-4-subtitulo")->texto(),
              q("7 mar 2025 · Dra. Ana Salazar · 3 días · Emitido · sin conexión, se sube al "
                "volver"));
    EXPECT_EQ(requerido<QLabel>(tab, "certificados-nota")->text(),
              q("Salen de una consulta. El PDF deja el espacio para firmarlo a mano; subir el "
                "firmado es opcional."));
    // Both buttons must have the same variant, so neither kind stands out as the main one.
    for (const char* clave : {"certificado-nuevo-atencion", "certificado-nuevo-reposo"}) {
        EXPECT_EQ(requerido<QPushButton>(tab, clave)->property("variante").toString(), q("tonal"));
    }
    EXPECT_EQ(requerido<QPushButton>(tab, "certificado-nuevo-atencion")->text(),
              q("Constancia de atención"));
    EXPECT_EQ(requerido<QPushButton>(tab, "certificado-nuevo-reposo")->text(),
              q("Certificado de reposo"));
    EXPECT_EQ(findByName<QWidget>(tab, q("certificados-vacia")), nullptr);
    EXPECT_TRUE(filasSolapadas(tab).isEmpty()) << filasSolapadas(tab).join(u", ").toStdString();
    en_pantalla::capturar(ventana.get(), "certificados-tab.png");
    // Narrow, the two buttons go one over the other, 8 apart.
    ventana->resize(300, 760);
    QTest::qWait(20);
    auto* atencion = requerido<QPushButton>(tab, "certificado-nuevo-atencion");
    auto* reposo = requerido<QPushButton>(tab, "certificado-nuevo-reposo");
    // QRect::bottom() is the last row inside the rectangle, so the + 1 moves to the first row
    // below it and the 8 is the gap. A button at y 0 with height 40 has its bottom at 39, and the
    // next one must start at 48.
    EXPECT_EQ(reposo->y(), atencion->geometry().bottom() + 1 + 8);
    // Repeated at this width because stacking the buttons moves everything below them.
    EXPECT_TRUE(filasSolapadas(tab).isEmpty()) << filasSolapadas(tab).join(u", ").toStdString();
    en_pantalla::capturar(ventana.get(), "certificados-tab-estrecha.png");
}

// Each half presses in an order different from the one on screen, so the recorded lists show which
// widget sent what and not merely that something was sent.
TEST_F(RecetasYCertificadosTest, ButtonsAndCardsHandTheFileWhatToStartOrOpen) {
    const HcFicha ficha = HcFicha::fromJson(fichaConDocumentos());
    RecetasTab* deRecetas = recetas(ficha);
    QTest::mouseClick(requerido<QPushButton>(deRecetas, "receta-nueva"), Qt::LeftButton);
    EXPECT_EQ(nuevas, 1);
    // An annulled prescription still opens.
    QTest::mouseClick(requerido<AppCard>(deRecetas, "receta-r-3"), Qt::LeftButton);
    // Keyboard too: a focused card opens with Enter or Space.
    auto* borrador = requerido<AppCard>(deRecetas, "receta-r-1");
    borrador->setFocus();
    QTest::keyClick(borrador, Qt::Key_Return);
    // The key event goes straight to the given card, so this one needs no focus call first.
    QTest::keyClick(requerido<AppCard>(deRecetas, "receta-r-4"), Qt::Key_Space);
    // The extra parentheses keep the commas inside the braces from being read as separate macro
    // arguments.
    EXPECT_EQ(abiertas, (QStringList{q("r-3"), q("r-1"), q("r-4")}));
    // Leaves the window's column free for the certificates tab.
    delete deRecetas;

    // Without this the prescriptions' three ids would still head the list compared at the end.
    abiertas.clear();
    CertificadosTab* deCertificados = certificados(ficha);
    QTest::mouseClick(requerido<QPushButton>(deCertificados, "certificado-nuevo-reposo"),
                      Qt::LeftButton);
    QTest::mouseClick(requerido<QPushButton>(deCertificados, "certificado-nuevo-atencion"),
                      Qt::LeftButton);
    // The values handed over are the same words that the rows carry in "tipo".
    EXPECT_EQ(tipos, (QStringList{q("reposo"), q("atencion")}));
    QTest::mouseClick(requerido<AppCard>(deCertificados, "certificado-c-2"), Qt::LeftButton);
    // Key_Enter is the keypad's key and Key_Return the main one; Qt tells them apart, so a card
    // has to accept both.
    QTest::keyClick(requerido<AppCard>(deCertificados, "certificado-c-3"), Qt::Key_Enter);
    EXPECT_EQ(abiertas, (QStringList{q("c-2"), q("c-3")}));
}

TEST_F(RecetasYCertificadosTest, AFileWithoutAnySaysSoUnderItsButtons) {
    // The file has no "recetas" or "certificados" key at all, so this also covers lists that are
    // absent rather than sent empty.
    const HcFicha vacia = HcFicha::fromJson({{"paciente", {{"id", "hc-9"}}}});
    const struct {
        const char* nombre;
        // The two lambdas return different tab types, and std::function brings both to QWidget*.
        // It also delays the building, so each tab exists only during its own turn in the loop.
        std::function<QWidget*()> pestana;
        const char* clave;
        const char* texto;
    } casos[] = {
        {"prescriptions", [&] { return recetas(vacia); }, "recetas-vacia",
         "Todavía no hay recetas."},
        {"certificates", [&] { return certificados(vacia); }, "certificados-vacia",
         "Todavía no hay certificados."},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        QWidget* tab = c.pestana();
        auto* aviso = requerido<QWidget>(tab, c.clave);
        ASSERT_NE(aviso, nullptr);
        // Searched inside the notice and not in the whole tab, so the text has to belong to it.
        EXPECT_EQ(requerido<QLabel>(aviso, "lista-vacia-texto")->text(), q(c.texto));
        EXPECT_TRUE(tab->findChildren<AppCard*>().isEmpty());
        // Removes this tab before the next case adds its own. If the assertion above returns
        // early, the window still owns the tab and frees it.
        delete tab;
    }
}

}  // namespace prueba_recetas_y_certificados
