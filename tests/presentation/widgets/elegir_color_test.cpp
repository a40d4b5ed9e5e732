// The colour palette, the swatch and the theme-name dialog of the widget kit: where each starts,
// what each way out gives, and a shot of the palette.
#include "presentation/widgets/elegir_color.h"
#include "presentation/widgets/muestra_de_color.h"
#include "presentation/widgets/nombre_del_tema.h"

#include "core/theme/app_theme.h"
#include "en_pantalla.h"
#include "esperar.h"
#include "widgets.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <cmath>

#include <functional>
#include <memory>
#include <optional>

namespace {

// Drives the colour palette, the theme-name dialog and the colour swatch with simulated mouse and
// keys, and checks both what they show and what they give back. The fixture applies the theme and
// shows one window, over which the dialogs open and in which their widgets are found by key. A
// dialog test starts the task, checks that the sheet is there, acts on it and only then awaits the
// result, which is empty when nothing was chosen. The last test needs no window: it compares
// colorDeHsv with values worked by hand and with a formula on doubles.
class PaletaTest : public ::testing::Test {
public:
    PaletaTest() {
        AppTheme::light().apply(*qApp);
        ventana = std::make_unique<QWidget>();
        showWidget(ventana.get(), QSize(1280, 720));
    }

    // Looked up at each call and not kept, so a test that opens the palette several times gets the
    // field of the one now open.
    QLineEdit* campo() const { return requerido<QLineEdit>(ventana.get(), "paleta-hex"); }
    QPushButton* listo() const { return requerido<QPushButton>(ventana.get(), "paleta-listo"); }
    // The colour at the middle of a piece of the palette.
    QColor enMedioDe(const char* clave) const {
        QWidget* w = requerido<QWidget>(ventana.get(), clave);
        return w->grab().toImage().pixelColor(w->width() / 2, w->height() / 2);
    }

    // Owns the window and whatever opened over it. Each test has its own fixture, so nothing stays
    // open from one test to the next.
    std::unique_ptr<QWidget> ventana;
};

TEST_F(PaletaTest, WhereItStartsAndWhatEachWayOutGives) {
    // One row of the table: the code the palette opens with, what is done while it is open, and
    // what its task must then give. An empty da means that the palette closed without a choice.
    struct Caso {
        const char* nombre;
        const char* inicial;
        std::function<void(PaletaTest&)> hacer;
        std::optional<QString> da;
    };
    // Makes a step that clicks the button with that key. The lambda keeps only the pointer, which
    // holds because the keys are string literals and live as long as the program.
    const auto pulsar = [](const char* clave) {
        return [clave](PaletaTest& t) {
            QTest::mouseClick(requerido<QPushButton>(t.ventana.get(), clave), Qt::LeftButton);
        };
    };
    const Caso casos[] = {
        {"a lower-case code comes back in upper case", "#0b7285",
         [pulsar](PaletaTest& t) {
             // Nothing has been typed yet: the code is already in upper case when the palette
             // opens.
             EXPECT_EQ(t.campo()->text(), QStringLiteral("#0B7285"));
             pulsar("paleta-listo")(t);
         },
         QStringLiteral("#0B7285")},
        {"a swatch marks itself and writes the code", "",
         [pulsar](PaletaTest& t) {
             // A quick swatch has its colour in its key, so the same code is expected in the
             // field, and as 1F, 29, 37 in the sample.
             QTest::mouseClick(requerido<QWidget>(t.ventana.get(), "paleta-rapido-#1F2937"),
                               Qt::LeftButton);
             EXPECT_EQ(t.campo()->text(), QStringLiteral("#1F2937"));
             EXPECT_EQ(t.enMedioDe("paleta-muestra"), QColor(0x1F, 0x29, 0x37));
             pulsar("paleta-listo")(t);
         },
         QStringLiteral("#1F2937")},
        {"a code without its mark is valid and kept as typed", "",
         [pulsar](PaletaTest& t) {
             // The two z are not taken and the field keeps six digits without a mark; the mark is
             // added only to the result.
             escribirEn(t.campo(), QStringLiteral("665865zz"));
             EXPECT_EQ(t.campo()->text(), QStringLiteral("665865"));
             EXPECT_TRUE(t.listo()->isEnabled());
             pulsar("paleta-listo")(t);
         },
         QStringLiteral("#665865")},
        {"the hue bar on black shows a bright tone of the hue", "#000000",
         [pulsar](PaletaTest& t) {
             QWidget* tono = requerido<QWidget>(t.ventana.get(), "paleta-tono");
             // Green, a third of the way.
             QTest::mouseClick(tono, Qt::LeftButton, {}, QPoint(tono->width() / 3, 13));
             const QColor color = t.enMedioDe("paleta-muestra");
             // Black has saturation and value 0, so a change of hue alone would leave it black.
             // The palette is expected to go to 0.75 and 0.85 instead. The margins allow for whole
             // pixels on the bar and whole steps in the colour channels.
             EXPECT_NEAR(color.hsvSaturationF(), 0.75, 0.02);
             EXPECT_NEAR(color.valueF(), 0.85, 0.02);
             EXPECT_NEAR(color.hsvHueF() * 360, 120, 3);
             // The field must follow the bar as well: its text is the sample's colour written as a
             // code.
             EXPECT_EQ(t.campo()->text(), color.name().toUpper());
             pulsar("paleta-cancelar")(t);
         },
         std::nullopt},
        {"a hue drag on a saturated mid-tone keeps its saturation and value", "#9D3C5B",
         [](PaletaTest& t) {
             QWidget* tono = requerido<QWidget>(t.ventana.get(), "paleta-tono");
             // From a sixth of the way (yellow) to half (cyan).
             QTest::mousePress(tono, Qt::LeftButton, {}, QPoint(tono->width() / 6, 13));
             QTest::mouseMove(tono, QPoint(tono->width() / 2, 13));
             QTest::mouseRelease(tono, Qt::LeftButton, {}, QPoint(tono->width() / 2, 13));
             const QColor antes(0x9D, 0x3C, 0x5B);
             const QColor color = t.enMedioDe("paleta-muestra");
             // In #9D3C5B the largest channel is 157 and the smallest 60, so its value is 157/255
             // and its saturation 97/157, both near 0.62. The drag must leave these two as they
             // were and move only the hue, to half of 360.
             EXPECT_NEAR(color.hsvSaturationF(), antes.hsvSaturationF(), 0.02);
             EXPECT_NEAR(color.valueF(), antes.valueF(), 0.02);
             EXPECT_NEAR(color.hsvHueF() * 360, 180, 3);
             EXPECT_EQ(t.campo()->text(), color.name().toUpper());
             QTest::mouseClick(requerido<QPushButton>(t.ventana.get(), "paleta-cancelar"),
                               Qt::LeftButton);
         },
         std::nullopt},
        {"a tap outside the sheet gives nothing", "#0B7285",
         [](PaletaTest& t) {
             QWidget* velo = findByName(t.ventana.get(), QStringLiteral("app-sheet-velo"));
             // A failed ASSERT inside a lambda leaves only the lambda; the loop still goes on to
             // await the task.
             ASSERT_NE(velo, nullptr);
             // A point next to the corner of the veil, away from the sheet that lies over it.
             QTest::mouseClick(velo, Qt::LeftButton, {}, QPoint(5, 5));
         },
         std::nullopt},
        {"Cancelar gives nothing", "#0B7285", pulsar("paleta-cancelar"), std::nullopt},
        {"Escape gives nothing", "#0B7285",
         [](PaletaTest& t) { QTest::keyClick(t.campo(), Qt::Key_Escape); }, std::nullopt},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        auto tarea =
            elegirColor(ventana.get(), QString::fromLatin1(c.inicial), QStringLiteral("Principal"));
        // No event loop runs between the call and this check, so elegirColor must have opened its
        // sheet before it hands back the task.
        ASSERT_NE(en_pantalla::hojaEn(ventana.get(), "paleta"), nullptr);
        c.hacer(*this);
        // Awaited only after the step has closed the palette, since before that the task has no
        // result. Comparing optionals covers both a code and no choice.
        EXPECT_EQ(esperar(std::move(tarea), 5000), c.da);
    }
}

TEST_F(PaletaTest, AStoredColourWithBlanksAroundItOpensWholeAndCanBeSaved) {
    for (const char* guardado : {" #1D5FA8", "#1d5fa8 ", "\t#1D5FA8\n", "  1D5FA8"}) {
        SCOPED_TRACE(guardado);
        auto tarea =
            elegirColor(ventana.get(), QString::fromLatin1(guardado), QStringLiteral("Principal"));
        ASSERT_NE(en_pantalla::hojaEn(ventana.get(), "paleta"), nullptr);
        // The field shows the stored text without its blanks and in upper case, but with no mark
        // added: "  1D5FA8" shows as 1D5FA8. The result has the mark for each of the four.
        const QString esperado = QString::fromLatin1(guardado).trimmed().toUpper();
        EXPECT_EQ(campo()->text(), esperado);
        EXPECT_TRUE(listo()->isEnabled());
        EXPECT_EQ(enMedioDe("paleta-muestra"), QColor(0x1D, 0x5F, 0xA8));
        QTest::mouseClick(listo(), Qt::LeftButton);
        EXPECT_EQ(esperar(std::move(tarea), 5000), QStringLiteral("#1D5FA8"));
    }
}

TEST_F(PaletaTest, OpenedEmptyItShowsTheStartColourAndWaitsForAValidCode) {
    auto tarea = elegirColor(ventana.get(), QString(), QStringLiteral("Principal"));
    ASSERT_NE(en_pantalla::hojaEn(ventana.get(), "paleta"), nullptr);
    EXPECT_EQ(campo()->text(), QString());
    // With no code the sample still shows a colour, the same #665865 that the hint gives as its
    // example, but it does not count as a choice: the button stays off until the field holds a
    // valid code.
    EXPECT_FALSE(listo()->isEnabled());
    QLabel* error = requerido<QLabel>(ventana.get(), "paleta-hex-error");
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), QStringLiteral("Como #665865"));
    EXPECT_EQ(enMedioDe("paleta-muestra"), QColor(0x66, 0x58, 0x65));
    // Five digits are no colour yet.
    escribirEn(campo(), QStringLiteral("#1D5FA"));
    EXPECT_FALSE(listo()->isEnabled());
    escribirEn(campo(), QStringLiteral("#1D5FA8"));
    EXPECT_TRUE(listo()->isEnabled());
    EXPECT_FALSE(error->isVisible());
    EXPECT_EQ(enMedioDe("paleta-muestra"), QColor(0x1D, 0x5F, 0xA8));
    // Taken once the code is valid, so the picture has the button on and no hint.
    en_pantalla::capturar(requerido<QWidget>(ventana.get(), "paleta"), "paleta.png");
    QTest::mouseClick(listo(), Qt::LeftButton);
    EXPECT_EQ(esperar(std::move(tarea), 5000), QStringLiteral("#1D5FA8"));
}

TEST_F(PaletaTest, TheThemeNameIsTrimmedAndNeededAndEnterSavesIt) {
    // Here the step gets the field and the save button straight away, and da is the name the
    // dialog must give, or empty when it was cancelled.
    struct Caso {
        const char* nombre;
        std::function<void(QLineEdit*, QPushButton*)> hacer;
        std::optional<QString> da;
    };
    const Caso casos[] = {
        {"Guardar gives the trimmed name",
         [](QLineEdit* campo, QPushButton* guardar) {
             EXPECT_FALSE(guardar->isEnabled());
             escribirEn(campo, QStringLiteral("   "));
             // Three blanks trim down to nothing, so they count as no name at all.
             EXPECT_FALSE(guardar->isEnabled());
             escribirEn(campo, QStringLiteral("  Mar de tarde "));
             EXPECT_TRUE(guardar->isEnabled());
             QTest::mouseClick(guardar, Qt::LeftButton);
         },
         QStringLiteral("Mar de tarde")},
        {"Enter in the field does the same",
         [](QLineEdit* campo, QPushButton*) {
             escribirEn(campo, QStringLiteral("Vino"));
             QTest::keyClick(campo, Qt::Key_Return);
         },
         QStringLiteral("Vino")},
        {"at most 30 characters",
         [](QLineEdit* campo, QPushButton*) {
             // Forty letters are written and thirty come back, in line with the maximum length
             // checked in the loop below.
             escribirEn(campo, QString(40, u'a'));
             QTest::keyClick(campo, Qt::Key_Return);
         },
         QString(30, u'a')},
        {"Enter with nothing written closes nothing, Cancelar gives nothing",
         [](QLineEdit* campo, QPushButton*) {
             QTest::keyClick(campo, Qt::Key_Return);
             // The step gets only the field and the save button, so the cancel button is found
             // through the field's window. That it can still be pressed shows that Enter left the
             // dialog open.
             QWidget* raiz = campo->window();
             QTest::mouseClick(requerido<QPushButton>(raiz, "tema-nombre-cancelar"),
                               Qt::LeftButton);
         },
         std::nullopt},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        auto tarea = NombreDelTema::pedir(ventana.get());
        ASSERT_NE(en_pantalla::hojaEn(ventana.get(), "tema-nombre-hoja"), nullptr);
        auto* campo = requerido<QLineEdit>(ventana.get(), "tema-nombre");
        EXPECT_EQ(campo->maxLength(), 30);
        c.hacer(campo, requerido<QPushButton>(ventana.get(), "tema-nombre-listo"));
        EXPECT_EQ(esperar(std::move(tarea), 5000), c.da);
    }
}

// The HSV formula as textbooks write it, on doubles, for the sweep below.
QColor hsvDeLibro(double tono, double s, double v) {
    // For hue 210, s 0.5 and v 0.8: c = 0.4, h = 3.5, x = 0.2, so k = 3 picks 0, 0.2 and 0.4.
    // Adding m = 0.4 gives 0.4, 0.6 and 0.8, that is 102, 153 and 204, or #6699cc.
    const double c = v * s;
    // The remainder turns 360 into 0, so for a hue that is not negative k stays within 0 to 5, the
    // size of the arrays.
    const double h = std::fmod(tono, 360.0) / 60.0;
    const double x = c * (1 - std::abs(std::fmod(h, 2.0) - 1));
    const double r[6] = {c, x, 0, 0, x, c};
    const double g[6] = {x, c, c, x, 0, 0};
    const double b[6] = {0, 0, x, c, c, x};
    const int k = int(h);
    const double m = v - c;
    return QColor(int(std::lround((r[k] + m) * 255)), int(std::lround((g[k] + m) * 255)),
                  int(std::lround((b[k] + m) * 255)));
}

TEST_F(PaletaTest, TheSwatchFollowsItsFieldAndItsPipetteTakesTheTextColour) {
    auto* campo = new QLineEdit(ventana.get());
    auto* muestra = new MuestraDeColor(campo, true, ventana.get());
    // Follows the same field but has no pipette, so what differs between the two in that corner
    // comes from the pipette.
    auto* sinPipeta = new MuestraDeColor(campo, false, ventana.get());
    // A bare widget of the same parent, to learn what a pixel looks like where nothing has been
    // painted.
    auto* vacio = new QWidget(ventana.get());
    vacio->resize(36, 36);
    // The darkest and the lightest pixel of the pipette's corner, as over white.
    const auto extremos = [](QWidget* w) {
        const QImage imagen = w->grab().toImage();
        // Each starts at the opposite end of the scale, so the first pixel read replaces both.
        int menor = 255;
        int mayor = 0;
        for (int y = 22; y < 32; ++y) {
            for (int x = 22; x < 32; ++x) {
                const QRgb p = imagen.pixel(x, y);
                // Lays the grey over white by its alpha: a fully clear pixel counts as 255
                // whatever its colour, and a black one with alpha 128 as 127. Without this, clear
                // pixels could pass for dark ones.
                const int v = (qGray(p) * qAlpha(p) + 255 * (255 - qAlpha(p))) / 255;
                menor = std::min(menor, v);
                mayor = std::max(mayor, v);
            }
        }
        return std::pair{menor, mayor};
    };
    campo->setText(QStringLiteral("#000000"));
    EXPECT_EQ(muestra->grab().toImage().pixelColor(10, 10), QColor(Qt::black));
    // The pipette must stand out from the colour under it: light on black, where the swatch
    // without one stays at 0 all over, and dark on white further down.
    EXPECT_GT(extremos(muestra).second, 150);
    EXPECT_EQ(extremos(sinPipeta).second, 0);
    campo->setText(QStringLiteral("ffffff"));
    EXPECT_EQ(muestra->grab().toImage().pixelColor(10, 10), QColor(Qt::white));
    EXPECT_LT(extremos(muestra).first, 100);
    // No colour: nothing painted inside the outline, and the pipette as over white.
    campo->setText(QStringLiteral("#FFFFF"));
    EXPECT_EQ(muestra->grab().toImage().pixelColor(10, 10),
              vacio->grab().toImage().pixelColor(10, 10));
    EXPECT_LT(extremos(muestra).first, 100);
}

TEST(ColorDeHsv, CadaEleccionDaElColorDeLaFormula) {
    struct Caso {
        double tono, saturacion, valor;
        const char* color;
    };
    // Worked by hand; the first three are where 16-bit steps land one off.
    const Caso casos[] = {
        {44.4, 0.65, 0.63, "#a18638"},  {188.76, 0.02, 0.47, "#757878"},
        {352.68, 0.7, 0.29, "#4a161d"}, {210, 0.5, 0.8, "#6699cc"},
        {0, 1, 1, "#ff0000"},           {360, 1, 1, "#ff0000"},
        {120, 1, 0.5, "#008000"},       {300, 0, 1, "#ffffff"},
    };
    for (const Caso& c : casos) {
        EXPECT_EQ(colorDeHsv(c.tono, c.saturacion, c.valor).name(), QString::fromLatin1(c.color))
            << c.tono << " " << c.saturacion << " " << c.valor;
    }
    // The hue goes from 0 to 359.88 in steps of 0.12. As 101 is prime, the products with 7 and 13
    // take s and v through every hundredth from 0 to 1, each in a different order: i = 50 gives
    // hue 6, s 0.47 and v 0.44.
    for (int i = 0; i < 3000; ++i) {
        const double tono = i * 0.12;
        const double s = (i * 7 % 101) / 100.0;
        const double v = (i * 13 % 101) / 100.0;
        // Compared with no margin, so the rounding must agree in each channel. QColor's equality
        // also looks at the kind of colour, so colorDeHsv has to give an RGB one.
        EXPECT_EQ(colorDeHsv(tono, s, v), hsvDeLibro(tono, s, v)) << tono << " " << s << " " << v;
    }
}

}  // namespace
