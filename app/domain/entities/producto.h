#pragma once

#include "core/utils/json.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>
#include <vector>

// The shop's product records, read leniently from the server's JSON (or the offline copy):
// every field has a type test and a default, so no reader fails. Amounts are dollars.

// A photo of a product or a variant. An id "local-…" with an empty url is an upload still
// queued.
struct FotoProducto {
    QString id{};
    QString url{};

    bool enCola() const { return id.startsWith(QStringLiteral("local-")) && url.isEmpty(); }

    static FotoProducto fromJson(const Json& json);
    bool operator==(const FotoProducto&) const = default;
};

// A variant axis and the names of the variants along it.
struct EjeVariante {
    QString nombre{};
    QStringList valores{};

    static EjeVariante fromJson(const Json& json);
    // {"nombre", "valores"}, in that order.
    Json toJson() const;
    bool operator==(const EjeVariante&) const = default;
};

struct VarianteProducto {
    QString id{};
    QStringList valores{};
    std::vector<FotoProducto> fotos{};
    // None: the variant takes the product's price.
    std::optional<double> precio{};
    std::optional<double> costo{};
    std::optional<double> precioMayorista{};
    std::optional<QString> codigo{};
    qint64 stock = 0;
    std::optional<qint64> stockMinimo{};
    // False: removed; it no longer counts.
    bool activo = true;
    bool pocoStock = false;

    // The first of its values.
    QString nombre() const { return valores.value(0); }

    static VarianteProducto fromJson(const Json& json);
};

struct Producto {
    QString id{};
    QString nombre{};
    std::optional<QString> descripcion{};
    QStringList frases{};
    double precio = 0;
    // A promotion is a fixed price or a percentage off, up to the inclusive day promoHasta.
    std::optional<double> precioPromo{};
    std::optional<QDateTime> promoHasta{};
    // The promotion runs today.
    bool promoVigente = false;
    std::optional<double> promoPorcentaje{};
    // The hand-set sold-out mark; it counts while the product does not control its stock.
    bool agotado = false;
    // False hides it from customers and from the assistant.
    bool activo = true;
    std::vector<FotoProducto> fotos{};
    // Labels of the assistant's menu buttons that show it.
    QStringList botones{};
    std::optional<QString> categoriaId{};
    std::optional<QString> categoria{};
    std::optional<double> costo{};
    std::optional<double> precioMayorista{};
    std::optional<QString> codigo{};
    bool destacado = false;
    bool enCatalogo = true;
    bool controlaStock = false;
    // With variants, the sum over the active ones.
    qint64 stock = 0;
    std::optional<qint64> stockMinimo{};
    bool pocoStock = false;
    std::vector<EjeVariante> ejes{};
    std::vector<VarianteProducto> variantes{};

    // The hand-set mark without stock control; with axes, no active variant holds stock;
    // otherwise stock below 1.
    bool agotadoAhora() const;

    static Producto fromJson(const Json& json);
};

struct CategoriaProducto {
    QString id{};
    QString nombre{};
    // How many products it holds.
    qint64 productos = 0;

    static CategoriaProducto fromJson(const Json& json);
};

// One change of a product's stock: "entrada", "salida" and "ajuste" from the panel, "venta" and
// "devolucion" from the server.
struct MovimientoStock {
    QString id{};
    QString tipo{};
    qint64 cantidad = 0;
    qint64 stockAntes = 0;
    qint64 stockDespues = 0;
    // Local time; the moment of reading when missing.
    QDateTime fecha{};
    // The variant's name.
    std::optional<QString> variante{};
    std::optional<double> costoUnitario{};
    std::optional<QString> nota{};
    // Who made it.
    std::optional<QString> quien{};

    static MovimientoStock fromJson(const Json& json);
};
