#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

#include <optional>

class QApplication;
class QWidget;

enum class Brightness { light, dark };

// Text styles of the theme that carry a weight or spacing of their own; every other text is
// the body style (the application font).
enum class TextStyle { headlineSmall, titleLarge, titleMedium, labelLarge, bodyMedium, bodySmall };

// The panel's look in one brightness: the colour roles, the palette built from them and the
// one style sheet that every screen shares. Screens set object names and the properties the
// sheet knows ("variante", "error", "rol"), never colours.
struct AppTheme {
    Brightness brightness = Brightness::light;
    QColor primary;
    QColor onPrimary;
    QColor secondary;
    QColor surface;
    QColor onSurface;
    QColor onSurfaceVariant;
    QColor error;
    QColor onError;
    QColor background;  // pages and the app bar
    QColor line;        // dividers, input, outlined-button and chip borders
    QColor inputFill;
    QColor tertiaryContainer;  // notices that are neither errors nor the brand (a support visit)
    QColor onTertiaryContainer;
    QColor errorContainer;  // boxes and bars that report a failure
    QColor onErrorContainer;
    QColor amber;           // the offline notice's icon and text
    QColor amberContainer;  // and its background
    QColor espera;          // customers who wait for a person, and the reply-window notices

    static const AppTheme& light();
    static const AppTheme& dark();
    // The theme whose brightness the widget's palette shows (the light one without a widget).
    static const AppTheme& of(const QWidget* widget);

    QPalette palette() const;
    QString styleSheet() const;
    QFont textStyle(TextStyle style, const QFont& base = QFont()) const;

    // Palette, style sheet and font for the whole application.
    void apply(QApplication& app) const;

    // The brightness the desktop is using, read from the platform palette before ours.
    static Brightness systemBrightness();

private:
    static AppTheme build(Brightness brightness);
};

// One colour per messaging channel, by its name in any case; other names give the neutral.
namespace AppColors {
QColor forChannel(const QString& channel);

// The fixed colours of the dashboard's figures and of the assistant's layers.
inline constexpr QRgb kIndigo = 0xFF5B5BD6;
inline constexpr QRgb kTurquesa = 0xFF00B8A9;
inline constexpr QRgb kVerde = 0xFF16A34A;
inline constexpr QRgb kAmbar = 0xFFF59E0B;
// Warnings that a message will not reach the patient.
inline constexpr QRgb kRojo = 0xFFDC2626;
inline constexpr QRgb kEstrella = 0xFFF5B400;
// The WhatsApp calls: the ringing notice, its answer button and the state line of the settings.
inline constexpr QRgb kVerdeLlamada = 0xFF1E9E55;
// The fleet's cars: moving, and stopped.
inline constexpr QRgb kVerdeEnMarcha = 0xFF2DA44E;
inline constexpr QRgb kAmbarParado = 0xFFD4A017;
// What a map shows under tiles not there yet.
inline constexpr QRgb kFondoDeMapa = 0xFFE0E0E0;
// The picture viewer's page and its bar's text and glyphs, in either theme.
inline constexpr QRgb kFondoDeVisor = 0xFF000000;
inline constexpr QRgb kTintaDeVisor = 0xFFF5F5F5;
}  // namespace AppColors

// Registers the Inter faces from `carpeta` and gives their family, or nothing when they are
// not there (the platform's sans-serif is used then).
inline constexpr const char* kCarpetaDeInter = "/usr/share/fonts/opentype/inter";
std::optional<QString> cargarInter(const QString& carpeta = QString::fromLatin1(kCarpetaDeInter));

// A colour at `opacidad` (0..1).
QColor conOpacidad(QColor color, double opacidad);

// `base` at `factor` times its size, in the unit its size is set in: the theme sets sizes in
// pixels, and a pixel-sized font has no point size to scale.
QFont fuenteEscalada(QFont base, double factor);
