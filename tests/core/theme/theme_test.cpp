/*
 * Checks that window widths, channel names and brightness lead to the right layout class, colour
 * and theme, and that the Inter font loads when installed. The light and dark themes are shared
 * objects reached by reference, so one test compares addresses to see which of them a widget is
 * using. The longest test takes the finished style sheet apart, works out which background lies
 * behind a text colour and measures the contrast between them. Tests that build widgets need a
 * running QApplication.
 */
#include "core/theme/app_theme.h"
#include "core/theme/colores.h"
#include "core/theme/responsive.h"

#include <QApplication>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QWidget>

#include <map>

#include <gtest/gtest.h>

namespace {

// The width is a double so that the cases can come within a tenth of a limit.
struct Ancho {
    double ancho;
    ScreenSize clase;
};

TEST(ScreenSize, LosLimitesCaenDondeDeben) {
    // A limit belongs to the wider class: 699.9 is still mobile while 700 is tablet, and 1099.9 is
    // tablet while 1100 is desktop.
    const Ancho casos[] = {
        {0, ScreenSize::mobile},      {699.9, ScreenSize::mobile}, {700, ScreenSize::tablet},
        {1099.9, ScreenSize::tablet}, {1100, ScreenSize::desktop}, {2560, ScreenSize::desktop},
    };
    for (const Ancho& caso : casos) {
        EXPECT_EQ(screenSizeFor(caso.ancho), caso.clase) << caso.ancho;
    }
    EXPECT_EQ(toString(ScreenSize::tablet), QStringLiteral("ScreenSize.tablet"));
}

TEST(ScreenSize, UnWidgetSigueElAnchoDeSuVentana) {
    QWidget ventana;
    // Two levels down and never laid out, so the label's own width says nothing about the
    // window's. The parents own both children, which go when `ventana` does.
    auto* hondo = new QLabel(new QWidget(&ventana));
    // The same label is asked after each resize, so a width remembered from the first call would
    // fail.
    for (const int ancho : {600, 700, 1100}) {
        ventana.resize(ancho, 500);
        EXPECT_EQ(ResponsiveContext::screenWidth(hondo), ancho);
    }
    ventana.resize(699, 500);
    EXPECT_TRUE(ResponsiveContext::isMobile(hondo));
    EXPECT_FALSE(ResponsiveContext::isDesktop(hondo));
    ventana.resize(1100, 500);
    EXPECT_TRUE(ResponsiveContext::isDesktop(hondo));
}

TEST(Responsive, LaTabletaTomaSuValorOElDelMovil) {
    using ResponsiveContext::responsive;
    // The values go in the order desktop, mobile, tablet. Without the third, a tablet takes the
    // mobile value, here 2.
    EXPECT_EQ(responsive<int>(ScreenSize::tablet, 4, 2, 3), 3);
    EXPECT_EQ(responsive<int>(ScreenSize::tablet, 4, 2), 2);
    EXPECT_EQ(responsive<int>(ScreenSize::desktop, 4, 2, 3), 4);
    EXPECT_EQ(responsive<int>(ScreenSize::mobile, 4, 2, 3), 2);
}

TEST(AppColors, CadaCanalSuColorEnCualquierCaja) {
    const std::pair<const char*, QRgb> casos[] = {
        {"WhatsApp", 0xFF25D366},  {"facebook", 0xFF1877F2}, {"INSTAGRAM", 0xFFE1306C},
        {"tiktok", 0xFF00F2EA},    {"Telegram", 0xFF229ED9}, {"web", 0xFF7C8CF8},
        {"messenger", 0xFF8B93A7}, {"", 0xFF8B93A7},
    };
    // An unknown channel and an empty name share the same grey instead of failing. The comparison
    // includes alpha, so the colours must be opaque as well.
    for (const auto& [canal, color] : casos) {
        EXPECT_EQ(AppColors::forChannel(QString::fromLatin1(canal)).rgba(), color) << canal;
    }
}

TEST(AppTheme, LosPapelesDeCadaBrillo) {
    const AppTheme& claro = AppTheme::light();
    const AppTheme& oscuro = AppTheme::dark();
    EXPECT_EQ(claro.primary, QColor(0x5B5BD6));
    EXPECT_EQ(oscuro.primary, QColor(0x8B8BF0));
    EXPECT_EQ(claro.surface, QColor(Qt::white));
    EXPECT_EQ(oscuro.surface, QColor(0x171A22));
    EXPECT_EQ(claro.background, QColor(0xF6F7FB));
    EXPECT_EQ(oscuro.background, QColor(0x0F1117));
    EXPECT_EQ(claro.line, QColor(0xE3E5EC));
    EXPECT_EQ(oscuro.line, QColor(0x262A35));
    EXPECT_EQ(claro.inputFill, QColor(0xFAFBFD));
    EXPECT_EQ(oscuro.inputFill, QColor(0x12141B));
    EXPECT_EQ(claro.secondary, oscuro.secondary);
    EXPECT_EQ(claro.error, QColor(0xDC2626));

    // The palette carries the roles, and a widget under it finds its own brightness back.
    QWidget pagina;
    pagina.setPalette(oscuro.palette());
    // Addresses are compared, not contents: `of` has to hand back the shared theme itself. Putting
    // the other palette on the same widget must change the answer.
    EXPECT_EQ(&AppTheme::of(&pagina), &oscuro);
    pagina.setPalette(claro.palette());
    EXPECT_EQ(&AppTheme::of(&pagina), &claro);
    EXPECT_EQ(claro.palette().color(QPalette::Highlight), claro.primary);
}

TEST(AppTheme, LaHojaNoDejaNingunPapelSinColor) {
    for (const AppTheme* tema : {&AppTheme::light(), &AppTheme::dark()}) {
        const QString hoja = tema->styleSheet();
        // The sheet is checked after its roles have been filled in, so an '@' still there means a
        // role that got no colour.
        EXPECT_FALSE(hoja.contains(QLatin1Char('@'))) << hoja.toStdString();
        EXPECT_TRUE(hoja.contains(tema->primary.name()));
        EXPECT_TRUE(hoja.contains(QStringLiteral("border-radius: 14px")));
        // The drop-down's chevron is a picture the sheet can load.
        const QRegularExpressionMatch flecha =
            QRegularExpression(QStringLiteral("::down-arrow \\{ image: url\\(([^)]+)\\)")).match(hoja);
        ASSERT_TRUE(flecha.hasMatch());
        // QImage is null when the file is missing or cannot be decoded, so this covers both the
        // path written in the sheet and the picture behind it.
        EXPECT_FALSE(QImage(flecha.captured(1)).isNull()) << flecha.captured(1).toStdString();
    }
}

// `arriba` laid over an opaque `abajo`.
QColor sobre(const QColor& arriba, const QColor& abajo) {
    // The alpha is the weight of the upper colour: black at 0.2 over white gives 0 × 0.2 + 1 × 0.8
    // = 0.8 per channel. The result is always opaque, because fromRgbF takes alpha as 1 when it is
    // not given.
    const double a = arriba.alphaF();
    return QColor::fromRgbF(float(arriba.redF() * a + abajo.redF() * (1 - a)),
                            float(arriba.greenF() * a + abajo.greenF() * (1 - a)),
                            float(arriba.blueF() * a + abajo.blueF() * (1 - a)));
}

// A colour of the sheet ("#rrggbb", "rgba(r, g, b, a)" with a up to 255, "white"); invalid for
// "transparent", "none" and anything else.
QColor colorDeLaHoja(const QString& valor) {
    // Anchored at both ends and strict about the comma and single space, so an alpha written as a
    // fraction does not match and the colour comes out invalid.
    const QRegularExpressionMatch rgba =
        QRegularExpression(QStringLiteral("^rgba\\((\\d+), (\\d+), (\\d+), (\\d+)\\)$"))
            .match(valor);
    if (rgba.hasMatch()) {
        return QColor(rgba.captured(1).toInt(), rgba.captured(2).toInt(), rgba.captured(3).toInt(),
                      rgba.captured(4).toInt());
    }
    if (valor.startsWith(QLatin1Char('#')) || valor == QLatin1String("white")) {
        return QColor(valor);
    }
    return {};
}

TEST(AppTheme, CadaTextoDeLaHojaSeLeeSobreSuFondo) {
    // Backgrounds that a widget paints itself rather than through the sheet.
    const std::map<QString, QColor> pintadosAParte = {
        {QStringLiteral("QWidget[rol=\"visor-oscuro\"]"), QColor(AppColors::kFondoDeVisor)},
    };
    for (const AppTheme* tema : {&AppTheme::light(), &AppTheme::dark()}) {
        const char* brillo = tema == &AppTheme::light() ? "claro" : "oscuro";
        // Each selector with its declarations, one entry per selector of a group.
        std::map<QString, std::map<QString, QString>> reglas;
        // A rule is text without braces followed by one block. This relies on the sheet having no
        // nested blocks.
        const QRegularExpression regla(QStringLiteral("([^{}]+)\\{([^}]*)\\}"));
        for (const QRegularExpressionMatch& m : regla.globalMatch(tema->styleSheet())) {
            std::map<QString, QString> declaraciones;
            for (const QString& d : m.captured(2).split(QLatin1Char(';'))) {
                const qsizetype dos = d.indexOf(QLatin1Char(':'));
                // Skips the blank piece after the last semicolon. Only the first colon splits, so
                // a value that contains colons stays whole.
                if (dos > 0) {
                    declaraciones[d.left(dos).trimmed()] = d.mid(dos + 1).trimmed();
                }
            }
            for (const QString& selector : m.captured(1).split(QLatin1Char(','))) {
                for (const auto& [clave, valor] : declaraciones) {
                    // Written key by key, so a later rule for the same selector overrides what it
                    // repeats and keeps the rest, as in the sheet itself.
                    reglas[selector.trimmed()][clave] = valor;
                }
            }
        }
        const auto valorDe = [&](const QString& selector, const QString& clave) {
            const auto r = reglas.find(selector);
            if (r == reglas.end() || !r->second.count(clave)) {
                // An empty text stands for "not declared"; the fallbacks below depend on that.
                return QString();
            }
            return r->second.at(clave);
        };
        // "QPushButton[variante=\"chip\"]:checked" -> "QPushButton[variante=\"chip\"]";
        // "QMenu::item" -> "QMenu".
        const auto sinEstado = [](QString selector) {
            // Cutting at the first colon removes a state and a sub-control alike.
            const qsizetype dos = selector.indexOf(QLatin1Char(':'));
            return dos < 0 ? selector : selector.left(dos);
        };
        const auto tipo = [](const QString& selector) {
            // Keeps the leading letters, the widget class: "QPushButton[variante=\"chip\"]" gives
            // "QPushButton". For a bare class name indexOf returns -1, and left(-1) returns the
            // whole text.
            return selector.left(selector.indexOf(QRegularExpression(QStringLiteral("[^A-Za-z]"))));
        };
        // Counts the pairs really measured, so that a sheet the expressions above failed to parse
        // cannot pass by checking nothing.
        int vistas = 0;
        for (const auto& [selector, declaraciones] : reglas) {
            if (selector.contains(QLatin1String(":disabled"))) {
                continue;  // a control that cannot be used need not be read
            }
            for (const auto& [claveTexto, claveFondo] :
                 {std::pair{QStringLiteral("color"), QStringLiteral("background")},
                  std::pair{QStringLiteral("selection-color"),
                            QStringLiteral("selection-background-color")}}) {
                const QString propio = valorDe(selector, claveTexto);
                QString fondo = valorDe(selector, claveFondo);
                // A state that only changes the background keeps the text of its control.
                QString texto = propio;
                // The nearest rule wins: first the selector without its state, then the bare
                // widget class. A checked chip that sets only a background takes the chip's text
                // colour, or failing that the one of QPushButton.
                for (const QString& de : {sinEstado(selector), tipo(sinEstado(selector))}) {
                    if (texto.isEmpty() && !fondo.isEmpty()) {
                        texto = valorDe(de, claveTexto);
                    }
                }
                // Neither this rule nor its fallbacks name a text colour, so there is no pair to
                // measure.
                if (texto.isEmpty()) {
                    continue;
                }
                // A label inside a box stands on the box; a state keeps its control's fill.
                QColor debajo = colorDeLaHoja(fondo);
                // In a descendant selector the part before the first space is the outer box. With
                // no space it is the selector itself, and both candidates below are the same.
                const QString dentroDe = sinEstado(selector.section(QLatin1Char(' '), 0, 0));
                for (const QString& de : {sinEstado(selector), dentroDe}) {
                    // Looks further only when the rule names no background. A declared
                    // "transparent" is also an invalid colour, but its text is not empty, so it
                    // does not borrow a fill and is measured against the page and the card.
                    if (!debajo.isValid() && fondo.isEmpty()) {
                        debajo = colorDeLaHoja(valorDe(de, claveFondo));
                    }
                }
                // Comes last, so that a fill found in the sheet takes precedence over the colour
                // listed by hand.
                if (!debajo.isValid() && pintadosAParte.count(dentroDe)) {
                    debajo = pintadosAParte.at(dentroDe);
                }
                const QColor tinta = colorDeLaHoja(texto);
                // A text colour in a form that colorDeLaHoja cannot read ends the test here
                // instead of being measured as an invalid colour.
                ASSERT_TRUE(tinta.isValid())
                    << selector.toStdString() << " " << texto.toStdString();
                // What is not opaque lies over the page or over a card.
                for (const QColor& base : {tema->background, tema->surface}) {
                    // The order matters: the fill is first flattened onto the base, then the ink
                    // onto that result, so the two colours compared are opaque. With no fill the
                    // base itself is the background.
                    const QColor bajo = debajo.isValid() ? sobre(debajo, base) : base;
                    // 4.5 is the WCAG AA minimum for text of normal size.
                    EXPECT_GE(contraste(sobre(tinta, bajo), bajo), 4.5)
                        << brillo << ": " << selector.toStdString() << " { "
                        << claveTexto.toStdString() << ": " << texto.toStdString() << " } sobre "
                        << bajo.name().toStdString();
                }
                ++vistas;
            }
        }
        EXPECT_GT(vistas, 40) << "la hoja se leyó entera";
    }
}

TEST(Inter, SeCargaDeLaCarpetaDelSistemaYSinEllaNadaFalla) {
    QTemporaryDir vacia;
    // A folder without the font is an ordinary outcome: an empty optional and no exception.
    EXPECT_EQ(cargarInter(vacia.path()), std::nullopt);

    const auto familia = cargarInter();
    // Depends on the machine, so a missing font skips the rest instead of failing it.
    if (!familia) {
        GTEST_SKIP() << "fonts-inter no está instalado";
    }
    EXPECT_EQ(*familia, QStringLiteral("Inter"));
    QFont fuente;
    fuente.setFamilies({*familia});
    // QFontInfo reports the family the system really picked, whereas QFont would only repeat the
    // one requested; a silent substitution shows up here.
    EXPECT_EQ(QFontInfo(fuente).family(), QStringLiteral("Inter"));
}

}  // namespace
