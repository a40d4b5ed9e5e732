#pragma once

#include "data/datasources/agenda_remote_datasource.h"
#include "data/datasources/facturacion_remote_datasource.h"
#include "domain/entities/facturacion.h"
#include "presentation/screens/facturacion/firma_de_facturas.h"
#include "presentation/widgets/modelo_de_filas.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class ApiClient;
class FileSelector;
class ContenidoDePestanas;
class QTabBar;
class QVBoxLayout;
class TerminosDeFacturacion;

// The title of a way of invoicing ("Cada profesional con su RUC"), none outside the three.
std::optional<QString> tituloDelModo(const QString& modo);

// A document's state as the list shows it ("Autorizada"); a state it does not know as it came.
QString etiquetaDelEstadoFiscal(const QString& estado);

// The first issuer of all `emisores` with this id, or null.
const FactEmisor* emisorDelComprobante(const FactConfig& config, const QString& emisorId);

// A document row's subtitle, its parts joined by " · ": the kind, the number, the date (as the
// server wrote it, else the creation day, none without either) and, when `emisor` is known,
// "consultorio" or the professional's name.
QString subtituloDelComprobante(const FactComprobante& comprobante, const FactEmisor* emisor);

// What "Quién factura" offers to add, by the saved mode and the user's rights: the practice's
// issuer, a professional's, the user's own, and the warning for an account joined to no
// professional record.
struct NuevosEmisores {
    bool consultorio = false;
    bool profesional = false;
    bool mios = false;
    bool sinFicha = false;

    bool operator==(const NuevosEmisores&) const = default;
};
NuevosEmisores nuevosEmisores(const FactConfig& config);

// Whether the user may edit this issuer: every one with the practice's rights, else their own.
bool puedeEditarEmisor(const FactConfig& config, const FactEmisor& emisor);

// The documents under a filter, as their list shows them: the rows of every document are
// worked out once, when the documents come, and a filter only picks among them.
class ComprobantesFiscalesModel : public ModeloDeFilas {
    Q_OBJECT
public:
    enum Rol {
        // Qt::DisplayRole: the buyer, or "Sin nombre".
        IdRol = Qt::UserRole + 1,
        TipoRol,
        SubtituloRol,
        TotalRol,   // dinero() of totalCents
        EstadoRol,  // etiquetaDelEstadoFiscal()
        BorradorRol,
    };

    explicit ComprobantesFiscalesModel(QObject* parent = nullptr);
    ~ComprobantesFiscalesModel() override;

    // Each row's issuer is looked up in all of `config`'s issuers.
    void ponerComprobantes(const std::vector<FactComprobante>& comprobantes,
                           const FactConfig& config);
    // "todos", "factura" or "nota_venta".
    void filtrar(const QString& filtro);

    int rowCount(const QModelIndex& padre = {}) const override;
    QVariant data(const QModelIndex& indice, int rol) const override;

    struct Fila;

private:
    void mostrarFiltradas();

    std::vector<Fila> todas_;
    std::vector<Fila> filas_;
    QString filtro_ = QStringLiteral("todos");
};

// The page at "/facturacion": the practice's electronic invoicing. It loads the configuration
// and then the documents; while the terms are pending it shows them ("fact-terminos"), then
// the tabs "Comprobantes" and "Quién factura" ("fact-pestanas"). Only the newest load changes
// the screen; a failed first load shows the error view ("fact-error"), a later one keeps what
// was shown and reports above the documents. The filter and the chosen tab outlive reloads.
// Key: "facturacion".
class FacturacionScreen : public QWidget {
    Q_OBJECT
public:
    // What the document editor saves files with, and signs with; without them it does neither.
    explicit FacturacionScreen(ApiClient& api, QWidget* parent = nullptr,
                               FileSelector* selector = nullptr, FirmaDeFacturas firma = {});
    ~FacturacionScreen() override;

    QCoro::Task<void> cargar();

    const std::optional<FactConfig>& config() const { return config_; }
    // Null until the tabs show.
    QTabBar* barra() const;

private:
    void mostrar();
    void mostrarPestana();
    QWidget* construirPestana(int indice);
    QWidget* construirPestanas();
    QCoro::Task<void> aceptarTerminos(QString version);
    QCoro::Task<void> abrirEmisorNuevoOEditar(std::optional<FactEmisor> emisor,
                                              bool paraConsultorio);
    // The document editor for `id`, or a new document of `tipo` without it.
    QCoro::Task<void> abrirDocumento(std::optional<QString> id, QString tipo);
    void elegirFiltro(const QString& filtro);

    FacturacionRemoteDataSource datos_;
    FileSelector* const selector_;
    const FirmaDeFacturas firma_;
    // The document editor takes the buyer from the agenda's patients.
    AgendaRemoteDataSource agenda_;
    std::optional<FactConfig> config_;
    std::optional<std::vector<FactComprobante>> comprobantes_;
    std::optional<QString> error_;
    QString filtro_ = QStringLiteral("todos");
    int cargas_ = 0;

    QVBoxLayout* lugar_ = nullptr;
    QPointer<QWidget> pieza_;
    QPointer<TerminosDeFacturacion> terminos_;
    QPointer<QWidget> pestanas_;
    QPointer<QTabBar> barra_;
    QPointer<ContenidoDePestanas> contenidos_;
};
