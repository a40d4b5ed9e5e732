// The business profile chooser: which chip shows chosen, what a tap hands over, and the chips
// without a callback.
#include "presentation/screens/clientes/selector_de_perfil.h"

#include "core/theme/app_theme.h"
#include "presentation/widgets/opciones.h"

#include "widgets.h"

#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// This order is the one the expected vectors follow: index 1 is medicina, index 3 is tienda and
// index 4 is flotas. The label check relies on it too.
const char* const kChipsDePerfil[] = {"perfil-general", "perfil-medicina", "perfil-venta_directa",
                                      "perfil-tienda", "perfil-flotas"};

// Returns one flag per key, in the order above. A missing chip is reported and counted as not
// chosen, so the vector keeps its five entries and the comparison still works.
std::vector<bool> elegidos(const SelectorDePerfil& selector) {
    std::vector<bool> marcados;
    for (const char* clave : kChipsDePerfil) {
        auto* chip = selector.findChild<QPushButton*>(QString::fromLatin1(clave));
        EXPECT_NE(chip, nullptr) << clave;
        marcados.push_back(chip && chip->isChecked());
    }
    return marcados;
}

// Applies the light theme to the application and provides a window with a column. The tests that
// click put the selector in that window and wait until it is exposed; the one that reads marks and
// labels needs no window.
class SelectorDePerfilTest : public ::testing::Test {
protected:
    SelectorDePerfilTest() { AppTheme::light().apply(*qApp); }

    std::unique_ptr<QWidget> ventana = ventanaConColumna(QSize(600, 300));
};

TEST_F(SelectorDePerfilTest, OnlyTheChipOfTheExactValueShowsChosen) {
    // The match is exact and case-sensitive: "medicina" marks index 1, while "Medicina", an
    // unknown value and the empty string mark none, with no fallback to general.
    const struct {
        const char* valor;
        std::vector<bool> marcados;
    } casos[] = {
        {"medicina", {false, true, false, false, false}},
        {"", {false, false, false, false, false}},
        {"x", {false, false, false, false, false}},
        {"Medicina", {false, false, false, false, false}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.valor);
        SelectorDePerfil selector(QString::fromUtf8(c.valor), [](const QString&) {});
        EXPECT_EQ(elegidos(selector), c.marcados);
    }
    SelectorDePerfil selector(QStringLiteral("flotas"), {});
    QStringList etiquetas;
    for (const char* clave : kChipsDePerfil) {
        etiquetas << requerido<QPushButton>(&selector, clave)->text();
    }
    EXPECT_EQ(etiquetas, (QStringList{"General", "Medicina", "Venta directa", "Tienda", "Flotas"}));
}

TEST_F(SelectorDePerfilTest, ATapHandsItsValueOverOnceAndTheCallerSetsTheChoice) {
    std::vector<QString> dados;
    auto* selector = new SelectorDePerfil(QStringLiteral("medicina"),
                                          [&](const QString& v) { dados.push_back(v); });
    ventana->layout()->addWidget(selector);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(ventana.get()));
    QTest::mouseClick(requerido<QPushButton>(selector, "perfil-medicina"), Qt::LeftButton);
    // Tapping the chip already chosen still hands its value over. Comparing the whole vector also
    // proves that it came once.
    EXPECT_EQ(dados, std::vector<QString>{QStringLiteral("medicina")});
    QTest::mouseClick(requerido<QPushButton>(selector, "perfil-tienda"), Qt::LeftButton);
    EXPECT_EQ(dados.back(), QStringLiteral("tienda"));
    // The tap on tienda has been reported, yet the mark stays on medicina: the chips follow the
    // value they are given, and it takes setValor to move it.
    EXPECT_EQ(elegidos(*selector), (std::vector<bool>{false, true, false, false, false}))
        << "sigue el valor que le dan";
    selector->setValor(QStringLiteral("tienda"));
    EXPECT_EQ(elegidos(*selector), (std::vector<bool>{false, false, false, true, false}));
}

TEST_F(SelectorDePerfilTest, WithoutACallbackTheChipsAreOffButShowTheChoice) {
    auto* selector = new SelectorDePerfil(QStringLiteral("tienda"), {});
    ventana->layout()->addWidget(selector);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(ventana.get()));
    for (const char* clave : kChipsDePerfil) {
        EXPECT_FALSE(requerido<QPushButton>(selector, clave)->isEnabled()) << clave;
    }
    // Qt gives no clicks to a disabled button, so the mark must stay on tienda, index 3.
    QTest::mouseClick(requerido<QPushButton>(selector, "perfil-general"), Qt::LeftButton);
    EXPECT_EQ(elegidos(*selector), (std::vector<bool>{false, false, false, true, false}));
}

}  // namespace
