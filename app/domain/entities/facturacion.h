#pragma once

#include "core/utils/json.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

// The practice's electronic invoicing as the server sends it. Every `fromJson` reads one JSON
// object with the same few rules: texts take any value's text form, flags look only at the
// JSON literals, and a number or list key that holds another type throws ErrorDeFormato (the
// one content error that is not the server's). Lists are fixed once read.

// Code to label, in the order of the answer.
using CatalogoFiscal = std::vector<std::pair<QString, QString>>;

// The label of `codigo`, or none when the catalogue lacks it.
std::optional<QString> etiquetaDe(const CatalogoFiscal& catalogo, const QString& codigo);

// The terms a business accepts before it may invoice.
struct FactTerminos {
    QString version{};
    QString titulo = QStringLiteral("Antes de facturar");
    QStringList puntos{};
    bool aceptados = false;

    static FactTerminos fromJson(const Json& json);
};

struct FactProfesional {
    QString id{};
    QString nombre{};

    static FactProfesional fromJson(const Json& json);
};

// The RUC data under which documents are issued: a professional's or the practice's own.
struct FactEmisor {
    QString id{};
    // None for the practice's own issuer.
    std::optional<QString> profesionalId{};
    std::optional<QString> profesionalNombre{};
    QString ruc{};
    QString razonSocial{};
    std::optional<QString> nombreComercial{};
    QString dirMatriz{};
    std::optional<QString> dirEstablecimiento{};
    QString estab = QStringLiteral("001");
    QString ptoEmi = QStringLiteral("001");
    bool obligadoContabilidad = false;
    // "general", "rimpe_emprendedor" or "rimpe_negocio_popular".
    QString regimen = QStringLiteral("general");
    std::optional<QString> contribuyenteEspecial{};
    std::optional<QString> agenteRetencion{};
    // 1 tests, 2 production.
    qint64 ambiente = 1;
    std::optional<QString> notaVentaAutorizacion{};
    std::optional<QString> notaVentaVence{};
    // The server's verdict for new documents under the current mode.
    bool usable = true;
    qint64 facturaDesde = 1;
    bool probadoEnPruebas = false;
    std::optional<QString> aviso{};

    bool negocioPopular() const;
    bool puedeNotaDeVenta() const;

    static FactEmisor fromJson(const Json& json);
};

// The invoicing configuration of the signed-in user's business, as the server decides it for
// that user.
struct FactConfig {
    // None: nothing to accept.
    std::optional<FactTerminos> terminos{};
    // "profesional", "consultorio" or "ambos".
    QString modo = QStringLiteral("profesional");
    bool puedeElegirModo = false;
    bool puedeEditarConsultorio = false;
    std::optional<QString> miProfesionalId{};
    std::vector<FactEmisor> emisores{};
    std::vector<FactProfesional> profesionales{};
    CatalogoFiscal formasPago{};
    CatalogoFiscal tiposId{};
    CatalogoFiscal iva{};
    CatalogoFiscal regimenes{};

    // The usable issuers, in order.
    std::vector<FactEmisor> usables() const;

    static FactConfig fromJson(const Json& json);
};

// One line of a document.
struct FactLinea {
    std::optional<QString> servicioId{};
    std::optional<QString> codigo{};
    QString descripcion{};
    double cantidad = 1.0;
    qint64 precioCents = 0;
    qint64 descuentoCents = 0;
    QString ivaCodigo = QStringLiteral("0");

    static FactLinea fromJson(const Json& json);
    // "servicioId" and "codigo" only when present, then the other five keys in order.
    Json toJson() const;
};

struct MensajeSri {
    QString identificador{};
    QString mensaje{};
    std::optional<QString> informacionAdicional{};

    // "identificador · mensaje", with ": " and the additional information when there is some.
    QString texto() const;

    static MensajeSri fromJson(const Json& json);
};

// The tax authority's last answer on a document.
struct RespuestaSri {
    // The error of the last attempt.
    std::optional<QString> error{};
    std::vector<MensajeSri> mensajes{};

    static RespuestaSri fromJson(const Json& json);
};

// One document: an invoice ("factura") or a sales note from the printed book ("nota_venta").
struct FactComprobante {
    QString id{};
    QString emisorId{};
    QString tipo{};
    // "borrador", "firmado", "enviado", "autorizado", "no_autorizado", "registrado", "anulado".
    QString estado{};
    std::optional<QString> numero{};
    // As the server writes it.
    std::optional<QString> fechaEmision{};
    QString compradorTipoId = QStringLiteral("05");
    QString compradorId{};
    QString compradorNombre{};
    std::optional<QString> compradorCorreo{};
    std::optional<QString> compradorTelefono{};
    std::optional<QString> compradorDireccion{};
    std::optional<QString> formaPago{};
    qint64 totalCents = 0;
    std::optional<QString> observacion{};
    std::vector<FactLinea> detalles{};
    std::optional<QDateTime> createdAt{};
    std::optional<qint64> ambiente{};
    std::optional<QString> firmante{};
    std::optional<QString> numeroAutorizacion{};
    std::optional<QDateTime> autorizadoAt{};
    // The submission is being retried without the user.
    bool pendiente = false;
    std::optional<RespuestaSri> sri{};

    bool esBorrador() const;
    bool esFactura() const;

    static FactComprobante fromJson(const Json& json);
};

// A billable service.
struct FactServicio {
    QString id{};
    QString nombre{};
    qint64 precioCents = 0;
    // None: offered by the whole practice.
    std::optional<QString> profesionalId{};

    static FactServicio fromJson(const Json& json);
};

// The invoicing reading rules the data source applies to whole answers.
namespace lecturaFiscal {

// An object answer's "data" (none when it has none); any other answer unchanged.
std::optional<Json> data(const Json& respuesta);
// The value when it is an object, else an empty object.
Json mapa(const std::optional<Json>& valor);
// The text forms of the list under `clave`; absent or null gives none, another type throws
// ErrorDeFormato.
QStringList textos(const Json& json, std::string_view clave);

// Each element of a JSON array read by T::fromJson, an element that is not an object as an
// empty object.
template <class T>
std::vector<T> elementos(const Json& lista) {
    std::vector<T> leidos;
    for (const Json& elemento : lista) {
        leidos.push_back(T::fromJson(elemento.is_object() ? elemento : Json::object()));
    }
    return leidos;
}

}  // namespace lecturaFiscal
