#pragma once

#include "core/catalogo/catalogo_datos.h"
#include "core/utils/json.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>
#include <vector>

class ApiClient;

// The assistant material of a saved catalogue, read on demand from its own copy of the map.
class ParaElBot {
public:
    struct Como {
        bool alta = true;    // tall 1080 x 1920 sheets, else square
        bool combos = true;  // one more image per combo
        QString que = QStringLiteral("deACuatro");
    };

    explicit ParaElBot(Json mapa) : mapa_(std::move(mapa)) {}

    QStringList archivos() const;
    Como como() const;
    bool esPdf() const;
    QString estado() const;
    bool alDia() const;
    std::optional<QDateTime> subido() const;  // local time
    qint64 cuantas() const;

    const Json& mapa() const { return mapa_; }

private:
    Json mapa_;
};

// One saved catalogue as the server (or the offline copy) delivered it. Keys it does not know
// survive, since it keeps the whole map and reads every value on demand.
class CatalogoGuardado {
public:
    explicit CatalogoGuardado(Json mapa) : mapa_(std::move(mapa)) {}

    QString id() const;
    QString nombre() const;
    bool principal() const;
    std::optional<QString> enlace() const;
    // Throws ErrorDeFormato for an element that is not a map.
    std::vector<SeccionElegida> secciones() const;
    AjustesCatalogo ajustes() const;
    std::optional<ParaElBot> paraElBot() const;
    // Only in the local queue: not on the server yet.
    bool enCola() const;
    bool mostrarPrecios() const;
    std::optional<QString> creadoPor() const;
    std::optional<QString> cambiadoPor() const;
    std::optional<QDateTime> cambiado() const;  // local time
    Modelo modelo() const;

    const Json& mapa() const { return mapa_; }

private:
    Json mapa_;
};

// Of a settings map, the keys a write may carry, in their fixed order; a null value is kept.
Json cuerpoDelCatalogo(const Json& datos);

// The shop's client of "/api/admin/tienda/catalogos". Creating and saving are queued offline;
// every other write needs the server. Ids go into paths as one encoded segment. No state.
class CatalogosRemoteDataSource {
public:
    explicit CatalogosRemoteDataSource(ApiClient& api) : api_(api) {}

    static constexpr const char* kCatalogos = "/api/admin/tienda/catalogos";

    QCoro::Task<std::vector<CatalogoGuardado>> lista();
    QCoro::Task<CatalogoDeLaTienda> datos();
    QCoro::Task<CatalogoGuardado> crear(Json datos);
    QCoro::Task<CatalogoGuardado> guardar(CatalogoGuardado catalogo, Json cambios);
    QCoro::Task<void> borrar(QString id);
    QCoro::Task<CatalogoGuardado> marcarPrincipal(QString id, bool principal);
    QCoro::Task<CatalogoGuardado> duplicar(QString id);
    QCoro::Task<CatalogoGuardado> quitarDelBot(QString id);
    QCoro::Task<CatalogoGuardado> subirPdfParaElBot(QString id, QByteArray pdf, QString huella);
    QCoro::Task<CatalogoGuardado> subirImagenesParaElBot(QString id,
                                                         std::vector<QByteArray> imagenes,
                                                         bool alta, bool combos, QString huella,
                                                         QString que);
    // `que`: "logo" or "portada".
    QCoro::Task<CatalogoGuardado> subirImagen(QString id, QString que, QByteArray bytes,
                                              QString tipo);
    QCoro::Task<CatalogoGuardado> quitarImagen(QString id, QString que);

private:
    ApiClient& api_;
};
