#pragma once

#include "domain/entities/borrador_de_factura.h"
#include "domain/entities/facturacion.h"
#include "presentation/screens/facturacion/firma_de_facturas.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class AgendaRemoteDataSource;
class CandadoProvider;
class FileSelector;
class HistoriaRemoteDataSource;
class QSettings;
class FacturacionRemoteDataSource;
class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class PildoraTenida;

// Opens the editor of an invoice or a sales note over `contexto`: the document `id`, or a new
// one of `tipo` ("factura" or "nota_venta") without it. A dialog at most 780 × 860 that a click
// outside does not close; in a phone-wide window a page over the whole window. Ends when the
// editor is closed: true when something was stored on the server meanwhile, so the caller
// reloads its documents. Without `selector` an authorised invoice cannot be saved to a file.
QCoro::Task<bool> abrirComprobante(QWidget* contexto, const FactConfig& config,
                                   FacturacionRemoteDataSource& datos,
                                   AgendaRemoteDataSource& agenda, std::optional<QString> id,
                                   QString tipo, FileSelector* selector = nullptr,
                                   FirmaDeFacturas firma = {});

// The XML preview over `sobre`: the note, the XML broken into lines between its tags as
// read-only monospaced text ("fact-xml-texto"), "Copiar" (the XML exactly as given, to the
// clipboard) and "Cerrar". Ends when it is closed. The sheet is "fact-xml".
QCoro::Task<void> abrirVistaXml(QWidget* sobre, QString xml);

// The editor of one document: its form with the lines and totals, the tax state once issued,
// and the action row by state. It holds a FormularioDeFactura and the server's last document;
// the widgets only show them. Key: "fact-comprobante".
class EditorComprobante final : public QWidget {
    Q_OBJECT
public:
    enum class Descarga { pdf, xml };

    EditorComprobante(FacturacionRemoteDataSource& datos, AgendaRemoteDataSource& agenda,
                      FactConfig config, QString tipo, std::optional<QString> id,
                      FileSelector* selector = nullptr, FirmaDeFacturas firma = {},
                      QWidget* parent = nullptr);
    ~EditorComprobante() override;

    // Puts a document the server answered into the form; its lines only with `conLineas` and
    // when it has some. Clears the unsaved mark.
    void poner(const FactComprobante& comprobante, bool conLineas = true);
    // Marks the form as changed.
    void cambio();
    // Reads the document `id` from the server into the form.
    QCoro::Task<void> cargar();

    bool esFactura() const;
    // A draft: never saved, or "borrador".
    bool editable() const;
    // The final consumer ("07").
    bool consumidor() const;
    // The chosen issuer among all of the configuration's, or null.
    const FactEmisor* emisor() const;
    // The issuers offered: the chosen one, and the usable ones (for a sales note, those that
    // may issue them), in the configuration's order.
    std::vector<FactEmisor> emisores() const;
    Totales totalesDelFormulario() const;

    const FormularioDeFactura& formulario() const { return formulario_; }
    const std::optional<QString>& id() const { return id_; }
    const std::optional<QString>& estado() const { return estado_; }
    bool cambiado() const { return cambiado_; }
    bool ocupado() const { return ocupado_; }
    const std::optional<QString>& error() const { return error_; }
    // Something was stored on the server while the editor was open.
    bool huboCambios() const { return huboCambios_; }

    // The actions of the buttons. A failure shows in the error line at the end of the form;
    // results that come once the editor has gone are dropped.
    // Validates the form and stores it (creates or updates); true once the server stored it.
    QCoro::Task<bool> guardar();
    // Saves when the document is new or changed; true when the server's copy is current.
    QCoro::Task<bool> alDia();
    QCoro::Task<void> firmarYEnviar();
    QCoro::Task<void> registrar();
    QCoro::Task<void> verXml();
    QCoro::Task<void> descartar();
    QCoro::Task<void> corregir();
    QCoro::Task<void> reenviar();
    QCoro::Task<void> descargar(Descarga formato);
    // Leaves the editor, asking first when a draft holds unsaved changes.
    QCoro::Task<void> cerrar();

private:
    void iniciar();
    // Builds the form again from the state (a structural change); focus returns to the
    // control of the same key.
    void reconstruir();
    // What an amount keystroke changes, in place: the line subtotals, the totals, the two
    // warnings and the action row.
    void refrescarCuentas();
    void pintarCabecera();
    void pintarAcciones();
    void terminar();
    // The frame of every server action: busy on, the error line cleared when asked; and busy
    // off with the failure, when there is one, in the error line.
    void empezarAccion(bool limpiarError);
    void acabarAccion(std::optional<QString> fallo);
    // Awaits a server call that answers a document inside that frame: the document, with busy
    // off; none after a failure (then shown) or once the editor has gone.
    QCoro::Task<std::optional<FactComprobante>> documentoDeAccion(
        QCoro::Task<FactComprobante> pedido, QString fija);
    // Reads the document's header again, silently.
    QCoro::Task<void> releer();

    QWidget* construirFormulario();
    void construirEmisor(QVBoxLayout* columna, QWidget* lienzo);
    void construirComprador(QVBoxLayout* columna, QWidget* lienzo);
    void construirDetalle(QVBoxLayout* columna, QWidget* lienzo);
    QWidget* filaLinea(std::size_t i, QWidget* lienzo);
    void construirPie(QVBoxLayout* columna, QWidget* lienzo);
    void quitarLinea(std::size_t i);
    void agregarLinea();
    void elegirTipoId(const QString& codigo);

    QCoro::Task<void> agregarServicio();
    QCoro::Task<void> elegirPaciente();

    FacturacionRemoteDataSource& datos_;
    AgendaRemoteDataSource& agenda_;
    const FactConfig config_;
    FileSelector* const selector_;
    const FirmaDeFacturas firma_;
    // Where the account's saved signature is looked up.
    const std::unique_ptr<HistoriaRemoteDataSource> historia_;

    std::optional<QString> id_;
    std::optional<FactComprobante> comprobante_;
    std::optional<QString> estado_;
    std::optional<QString> numero_;
    std::optional<QString> fechaEmision_;
    FormularioDeFactura formulario_;
    QStringList avisos_;
    std::optional<std::vector<FactServicio>> servicios_;
    bool cargando_ = false;
    bool ocupado_ = false;
    bool cambiado_ = false;
    std::optional<QString> error_;
    bool huboCambios_ = false;

    QLabel* titulo_ = nullptr;
    PildoraTenida* chip_ = nullptr;
    QToolButton* cruz_ = nullptr;
    QScrollArea* desplazable_ = nullptr;
    QVBoxLayout* columnaDelLienzo_ = nullptr;
    QPointer<QWidget> contenido_;
    QWidget* filaDeAcciones_ = nullptr;

    // Of the form on screen; rebuilt with it.
    std::vector<QLabel*> subtotales_;
    QWidget* totales_ = nullptr;
    QLabel* avisoConsumidor_ = nullptr;
    QLabel* avisoEfectivo_ = nullptr;
};
