#pragma once

#include "core/utils/json.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The shop's settings and web page, read leniently: every field has a type test and a
// default, so no reader fails.

// The six colour roles of the shop's page, each "#RRGGBB".
struct ColoresTienda {
    QString fondo = QStringLiteral("#FFFFFF");
    QString principal = QStringLiteral("#1F2937");
    QString secundario = QStringLiteral("#E5E7EB");
    QString acento = QStringLiteral("#D97706");
    QString bordes = QStringLiteral("#E5E7EB");
    QString disponible = QStringLiteral("#16A34A");

    // Any value: a missing or non-text colour, or a value that is no object, takes its default.
    static ColoresTienda fromJson(const Json& json);
    // The six keys in the order above.
    Json toJson() const;
    bool operator==(const ColoresTienda&) const = default;
};

// A saved colour theme.
struct TemaTienda {
    ColoresTienda colores{};
    QString nombre{};

    static TemaTienda fromJson(const Json& json);
};

struct AjustesTienda {
    // The business has partners, who see their own price.
    bool socios = false;
    std::optional<double> sociosPorcentaje{};
    std::optional<QString> sociosTexto{};
    // "socia" only when the server says exactly that, else "socio".
    QString sociosPalabra = QStringLiteral("socio");
    bool sociosBoton = false;
    std::vector<TemaTienda> temas{};
    std::optional<QString> whatsapp{};
    std::optional<QString> whatsappBonito{};
    std::optional<QString> enlace{};
    std::optional<QString> nombre{};
    QString nombreEmpresa{};
    std::optional<QString> aviso{};
    std::optional<QString> subdominio{};
    std::optional<QString> subdominioSugerido{};
    // The page's web address.
    std::optional<QString> direccion{};
    // From when the subdomain may be changed again, in local time.
    std::optional<QDateTime> cambioDeNombreDesde{};
    std::optional<ColoresTienda> colores{};
    // "" while an upload is queued.
    std::optional<QString> logo{};
    std::optional<QString> portada{};
    bool retiro = true;
    std::optional<QString> retiroDonde{};
    std::optional<QString> retiroPlazo{};
    bool envio = false;
    std::optional<QString> envioNota{};
    bool publicada = false;
    QString diseno = QStringLiteral("clasico");
    std::optional<QString> telefonoBonito{};
    std::optional<QString> instagram{};
    std::optional<QString> tiktok{};
    std::optional<QString> facebook{};
    std::optional<QString> correo{};
    std::optional<QString> ubicacion{};
    // The map point, from `punto`; each only when a number.
    std::optional<double> latitud{};
    std::optional<double> longitud{};

    static AjustesTienda fromJson(const Json& json);
};

// The answer of a subdomain check.
struct SubdominioRevisado {
    QString nombre{};
    bool disponible = false;
    // Why it is not available.
    std::optional<QString> motivo{};
    // Free alternatives.
    QStringList sugerencias{};

    static SubdominioRevisado fromJson(const Json& json);
};
