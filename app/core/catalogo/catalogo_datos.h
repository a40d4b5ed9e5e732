#pragma once

#include "core/utils/json.h"

#include <QDate>
#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>
#include <utility>
#include <vector>

// A printable catalogue's two inputs once read: the shop's catalogue data, read strictly (a
// required key missing or of another type throws ErrorDeFormato with a sentence naming it), and
// one saved catalogue's settings with every default filled in. Immutable values made per build.

// The six colours of a catalogue, each "#RRGGBB".
struct ColoresCat {
    QString fondo{};
    QString principal{};
    QString secundario{};
    QString acento{};
    QString bordes{};
    QString disponible{};

    // All six keys as texts.
    static ColoresCat de(const Json& json);
};

// The shop block of the catalogue data.
struct TiendaCat {
    QString nombre{};
    std::optional<QString> aviso{};  // the cover text when the catalogue has none
    std::optional<QString> logo{};
    std::optional<QString> portada{};
    ColoresCat colores{};
    QString whatsapp{};   // as the click-to-chat link takes it
    QString direccion{};  // absolute address of the shop's public page
    Json contacto = Json::object();
    Json entrega = Json::object();

    static TiendaCat de(const Json& json);
    // The same block with the given logo and cover in place of the shop's, each when given.
    TiendaCat conImagenes(const std::optional<QString>& otroLogo,
                          const std::optional<QString>& otraPortada) const;
    // `direccion` without a leading "http://" or "https://".
    QString direccionCorta() const;
};

struct CategoriaCat {
    QString id{};
    QString nombre{};
};

struct VarianteCat {
    QString id{};
    QString nombre{};  // its values joined by " / "
    double precio = 0;
    std::optional<double> precioAntes{};
    bool disponible = true;
    QStringList fotos{};
    std::optional<double> precioMayorista{};

    static VarianteCat de(const Json& json);
};

struct ProductoCat {
    QString id{};
    QString nombre{};
    std::optional<QString> descripcion{};
    double precio = 0;
    std::optional<double> precioAntes{};  // of a running offer
    std::optional<QString> promoHasta{};  // the offer's last day, ISO 8601
    std::optional<QString> rebaja{};      // the discount label as the server writes it
    std::optional<QString> categoriaId{};
    bool disponible = true;
    QStringList fotos{};
    std::optional<QString> eje{};  // the name of the first variant axis
    std::vector<VarianteCat> variantes{};
    std::optional<QString> codigo{};
    std::optional<double> precioMayorista{};

    static ProductoCat de(const Json& json);
};

struct ItemDeComboCat {
    qint64 cantidad = 1;
    QString productoId{};
};

struct ComboCat {
    QString id{};
    QString nombre{};
    double precio = 0;
    double precioAntes = 0;
    std::optional<QString> hasta{};  // its last day, ISO 8601
    std::vector<ItemDeComboCat> items{};

    static ComboCat de(const Json& json);
};

// The shop's catalogue data as the server assembles it.
struct CatalogoDeLaTienda {
    std::optional<QDateTime> fecha{};  // local time
    QMap<QString, QString> huellas{};  // catalogue id -> its fingerprint
    TiendaCat tienda{};
    std::vector<CategoriaCat> categorias{};
    std::vector<ComboCat> combos{};
    std::vector<ProductoCat> productos{};

    static CatalogoDeLaTienda de(const Json& json);
};

// What SeccionElegida::copiar puts in place of the section's own values.
struct CambiosDeSeccion {
    std::optional<QString> nombre{};
    bool quitarNombre = false;  // wins over `nombre`
    std::optional<bool> nuevosEntran{};
    std::optional<QStringList> productos{};
    std::optional<QStringList> fuera{};
};

// One section chosen in a saved catalogue.
struct SeccionElegida {
    QString categoriaId{};
    std::optional<QString> nombre{};  // the category's name when none
    bool nuevosEntran = true;         // the category's other products follow the listed ones
    QStringList productos{};          // in the user's order
    QStringList fuera{};              // kept out

    static SeccionElegida de(const Json& json);

    using Cambios = CambiosDeSeccion;
    // The same section with the given values in place of its own.
    SeccionElegida copiar(const Cambios& cambios = {}) const;
};

// In index order; a saved catalogue names its model by the value's name.
enum class Modelo {
    cuadricula,
    lista,
    destacado,
    minimalista,
    navidad,
    sanValentin,
    diaDeLaMadre,
    blackFriday,
    revista,
    album,
};

QString nombreDeModelo(Modelo modelo);
// "Modelo." + the value name.
QString textoDe(Modelo modelo);
QString letraDeTextoDe(Modelo modelo);
QString letraDeTitulosDe(Modelo modelo);
// The colours of a seasonal model; none for the models that take the shop's.
std::optional<ColoresCat> coloresDeModelo(Modelo modelo);

// What each image for stories or for the assistant carries.
enum class QueLleva {
    unProducto,  // one image per available product
    deACuatro,   // up to four available products, section by section
};

QString nombreDeQueLleva(QueLleva que);
// "QueLleva." + the value name.
QString textoDe(QueLleva que);

// A catalogue's settings with every default applied.
struct AjustesCatalogo {
    QString nombre = QStringLiteral("Catálogo");
    QString enlace = QStringLiteral("catalogo");  // the short name used in file names
    Modelo modelo = Modelo::cuadricula;
    std::vector<SeccionElegida> secciones{};
    QStringList comboIds{};
    bool mostrarPrecios = true;
    bool ocultarAgotados = false;
    std::optional<ColoresCat> colores{};  // none: the shop's
    QString letraTitulos = QStringLiteral("Gelasio");
    QString letraTexto = QStringLiteral("Inter");
    std::optional<QString> titulo{};
    std::optional<QString> texto{};
    bool verDescripcion = true;
    bool verVariantes = true;
    std::optional<std::vector<double>> cortes{};  // the limits of the price bands
    bool ofertasPrimero = false;
    bool verCodigo = false;
    bool conLista = false;
    bool mayorista = false;
    std::optional<QString> condicionMayorista{};
    std::optional<QString> logo{};
    std::optional<QString> portada{};
};

// The saved catalogue's raw map as settings. Missing keys take their defaults; throws
// ErrorDeFormato for "colores" as a map without its six texts, "cortes", "secciones" or
// "comboIds" that are no list, a limit that is no number, a section that is no map, or
// "titulo", "texto", "condicionMayorista", "logo" or "portada" that are no text.
AjustesCatalogo ajustesDesdeServidor(const Json& guardado);

// The built, printable content: everything a layout prints is decided here.

// A price ready to print.
struct PrecioEscrito {
    QString precio{};
    std::optional<QString> antes{};
    std::optional<QString> rebaja{};  // the discount label
    std::optional<QString> hasta{};   // the end of the offer
};

struct FilaVariante {
    QString nombre{};
    std::optional<PrecioEscrito> precio{};
    bool agotado = false;
    std::optional<QString> foto{};
    QString enlace{};  // click-to-chat about this variant
};

struct FilaProducto {
    QString id{};
    QString nombre{};
    std::optional<QString> descripcion{};
    std::optional<PrecioEscrito> precio{};
    bool agotado = false;
    std::optional<QString> desde{};  // the lowest price among its available variants
    std::optional<QString> codigo{};
    QStringList fotos{};  // its own, else the first of its variants'
    std::optional<QString> eje{};
    std::vector<FilaVariante> variantes{};
    QString enlace{};
    QString seccion{};  // the title of the section it was built for
};

struct FilaCombo {
    QString nombre{};
    QString contenido{};  // "2 × Aretes + Collar"
    QStringList fotos{};  // the first photo of each item's product
    std::optional<PrecioEscrito> precio{};
    std::optional<QString> ahorro{};  // "Ahorras $2,50"
    QString enlace{};
};

struct Seccion {
    QString titulo{};
    std::vector<FilaProducto> filas{};  // never empty
};

struct DatosCatalogo {
    TiendaCat tienda{};  // with the catalogue's own logo and cover when it has them
    AjustesCatalogo ajustes{};
    ColoresCat colores{};
    QString titulo{};
    std::optional<QString> texto{};
    QDateTime fecha{};
    std::vector<FilaCombo> combos{};
    std::vector<Seccion> secciones{};  // in printing order
    QStringList avisos{};              // at most one: which texts lost their emoji
    QString enlaceBase{};              // the shop page's address and "/"
    QString whatsapp{};                // click-to-chat with the shop

    // The rows of every section, in order.
    std::vector<FilaProducto> productos() const;
    // "Precios por mayor" and " · " with the condition, for a wholesale catalogue that shows
    // its prices; none otherwise.
    std::optional<QString> lineaMayorista() const;
    // The end of the first offer that has one.
    std::optional<QString> ofertasHasta() const;
    // The largest percentage in the rows' discount labels: "−12,5 %", "−20 %"; none when
    // there is none or it is zero.
    std::optional<QString> rebajaMayor() const;
};

// Sections, rows, prices, combos, links and the cover, for one catalogue on `fecha`. Printed
// texts lose their emoji (the PDF fonts cannot draw them) and `avisos` says which. Never
// throws: an offer whose end is no ISO 8601 date is printed without its end.
DatosCatalogo armarCatalogo(const CatalogoDeLaTienda& datos, const AjustesCatalogo& ajustes,
                            const QDateTime& fecha);

// (changed, text): a text without emoji comes back as it was; otherwise without its emoji,
// each run of blanks made one and trimmed. Works on code points.
std::pair<bool, QString> sinEmojis(const QString& texto);

// "hasta el 5-dic" in the catalogue's year, else "hasta el 5-dic-2026". Throws ErrorDeFormato
// when `fin` is no ISO 8601 date.
QString hastaEl(const QString& fin, const QDateTime& fechaDelCatalogo);

// "5-dic-2024".
QString fechaCorta(const QDate& dia);

// The click-to-chat address of the number's digits with the message percent-encoded as a URI
// component.
QString enlaceWhatsApp(const QString& numero, const QString& mensaje);
