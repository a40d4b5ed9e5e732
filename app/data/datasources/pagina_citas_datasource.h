#pragma once

#include "core/utils/json.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QMap>
#include <QString>

#include <optional>
#include <vector>

class ApiClient;

// The three colours of the booking page, each a text "#RRGGBB" taken as the server wrote it.
struct ColoresPagina {
    QString principal = QStringLiteral("#0B7285");
    QString acento = QStringLiteral("#0E7A53");
    QString fondo = QStringLiteral("#F4F7F9");

    // The text form of each key; the default where it is null or missing.
    static ColoresPagina fromJson(const Json& json);
    // {"principal", "acento", "fondo"}, in that order.
    Json toJson() const;

    bool operator==(const ColoresPagina&) const = default;
};

// A colour theme the business saved.
struct TemaDeLaPagina {
    ColoresPagina colores{};
    QString nombre{};
};

// One service of the practice and whether the page offers it.
struct ServicioDeLaPagina {
    QString id{};
    QString nombre{};
    // Who gives it.
    QString profesional{};
    qint64 duracionMin = 0;
    // In dollars.
    std::optional<double> precio{};
    bool enPagina = false;

    // Throws ErrorDeFormato when `duracionMin` or `precio` holds something else than a number.
    static ServicioDeLaPagina fromJson(const Json& json);
};

// The booking page's settings as the server keeps them.
struct AjustesPaginaCitas {
    bool encendida = false;
    // The page's name; none while the business has not chosen one.
    std::optional<QString> subdominio{};
    // The full public address, as the server composes it.
    std::optional<QString> direccion{};
    // A free name the server proposes while there is no `subdominio`.
    std::optional<QString> sugerencia{};
    QString nombre{};
    // Shown instead of `nombre`; written back under the key "nombre".
    std::optional<QString> nombrePropio{};
    std::optional<QString> lema{};
    std::optional<QString> whatsapp{};
    // "clara" or "cercana".
    QString diseno = QStringLiteral("clara");
    // None: the design's own colours.
    std::optional<ColoresPagina> colores{};
    QMap<QString, ColoresPagina> coloresDelDiseno{};
    std::vector<TemaDeLaPagina> temas{};
    // A path to append to the server's base address.
    std::optional<QString> logo{};
    qint64 anticipacionMin = 120;
    qint64 diasAdelante = 30;
    qint64 cancelarHoras = 24;
    // "no", "opcional" or "siempre" (any other text is kept).
    QString motivo = QStringLiteral("opcional");
    bool primeroDisponible = true;
    bool mostrarPrecios = true;
    std::vector<ServicioDeLaPagina> servicios{};

    // Wrongly typed objects, lists and elements are skipped; a number field holding another
    // JSON type throws ErrorDeFormato.
    static AjustesPaginaCitas fromJson(const Json& json);
};

// What the server says about a page name.
struct NombreRevisado {
    bool disponible = false;
    // Why it is not free.
    std::optional<QString> motivo{};
};

// The REST client of the booking page's settings. Reads are stored in the offline copy and
// answered from it without a server; the writes go at once and are never queued, so without a
// server they fail with the client's ApiException. Holds no state.
class PaginaCitasDataSource {
public:
    explicit PaginaCitasDataSource(ApiClient& api) : api_(api) {}

    QCoro::Task<AjustesPaginaCitas> ajustes();
    // A partial update: the server changes only the keys `cambios` carries. Gives the settings
    // as stored afterwards.
    QCoro::Task<AjustesPaginaCitas> guardar(Json cambios);
    QCoro::Task<NombreRevisado> revisarNombre(QString nombre);
    // The bytes go unchanged, as "image/png".
    QCoro::Task<void> subirLogo(QByteArray imagen);
    QCoro::Task<void> quitarLogo();

    // The answer's "data" when both are objects, else an empty object.
    static Json datos(const Json& respuesta);

private:
    ApiClient& api_;
};
