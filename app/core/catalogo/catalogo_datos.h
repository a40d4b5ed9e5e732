#pragma once

#include "core/utils/json.h"

#include <QDate>
#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>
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

// One section chosen in a saved catalogue.
struct SeccionElegida {
    QString categoriaId{};
    std::optional<QString> nombre{};  // the category's name when none
    bool nuevosEntran = true;         // the category's other products follow the listed ones
    QStringList productos{};          // in the user's order
    QStringList fuera{};              // kept out

    static SeccionElegida de(const Json& json);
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
QString letraDeTextoDe(Modelo modelo);
QString letraDeTitulosDe(Modelo modelo);
// The colours of a seasonal model; none for the models that take the shop's.
std::optional<ColoresCat> coloresDeModelo(Modelo modelo);

// What each image for stories or for the assistant carries.
enum class QueLleva {
    unProducto,  // one image per available product
    deACuatro,   // up to four available products, section by section
};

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

