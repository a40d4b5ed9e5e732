// The invoice editor's frame: opening it, its state, loading, rebuilding the form and leaving.
#include "presentation/screens/facturacion/comprobante_editor.h"
#include "presentation/screens/facturacion/comprobante_editor_partes.h"
#include "presentation/screens/facturacion/facturacion_screen.h"

#include "core/errors/api_exception.h"
#include "core/errors/error_de_formato.h"
#include "core/network/api_client.h"
#include "core/theme/app_theme.h"
#include "core/theme/responsive.h"
#include "data/datasources/facturacion_remote_datasource.h"
#include "data/datasources/historia_remote_datasource.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/desplazable_a_medida.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/pagina_completa.h"
#include "presentation/widgets/pildora_tenida.h"
#include "presentation/widgets/preguntar.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <utility>

namespace {

constexpr int kAnchoDelComprobante = 780;
constexpr int kAltoDelComprobante = 860;

// The form's kind is compared with this one value, so a `tipo` other than "factura" is handled as
// a sales note throughout the editor.
const QString kFactura = QStringLiteral("factura");

// Maps a tax state to its pill colour. A state that none of the branches names ends in the
// secondary colour, so a new state from the server still gets painted.
QColor colorDelEstado(const QString& estado, const AppTheme& tema) {
    if (estado == u"autorizado" || estado == u"registrado") {
        return tema.primary;
    }
    if (estado == u"no_autorizado") {
        return tema.error;
    }
    if (estado == kBorrador || estado == u"anulado") {
        return tema.onSurfaceVariant;
    }
    return tema.secondary;
}

}  // namespace

// `config` is read only before the first wait, because the editor keeps its own copy. `datos`,
// `agenda` and `selector` are held by reference or pointer, so they must outlive the editor.
QCoro::Task<bool> abrirComprobante(QWidget* contexto, const FactConfig& config,
                                   FacturacionRemoteDataSource& datos,
                                   AgendaRemoteDataSource& agenda, std::optional<QString> id,
                                   QString tipo, FileSelector* selector, FirmaDeFacturas firma) {
    auto* editor = new EditorComprobante(datos, agenda, config, std::move(tipo), std::move(id),
                                         selector, std::move(firma));
    // Becomes null when the editor is destroyed, so the page's close handler, which keeps a copy,
    // does nothing then instead of calling into a dead widget.
    const QPointer<EditorComprobante> vivo(editor);
    if (ResponsiveContext::isMobile(contexto)) {
        // Escape and the page's own close go through the editor's leaving.
        AntesDeCerrar antes{.puedeCerrar = [] { return std::optional<bool>(); },
                            .alNegarse =
                                [vivo] {
                                    if (vivo) {
                                        vivo->cerrar();
                                    }
                                }};
        const QString clave = QStringLiteral("fact-comprobante-pagina");
        const QString titulo = QStringLiteral("Comprobante");
        const std::optional<bool> fin =
            co_await abrirPaginaEditable(contexto, editor, clave, titulo, std::move(antes));
        // A page that ends without an answer counts as nothing stored, so the caller does not
        // reload. The dialog below follows the same rule.
        co_return fin.value_or(false);
    }
    auto* hoja = new AppSheet(contexto, editor,
                              SheetOptions{.maxWidth = kAnchoDelComprobante,
                                           .maxHeight = kAltoDelComprobante,
                                           .dismissible = false});
    hoja->setObjectName(QStringLiteral("fact-comprobante-hoja"));
    const std::optional<bool> fin = co_await abrirHojaDeFormulario(hoja);
    co_return fin.value_or(false);
}

// ---------------------------------------------------------------------------------------------

EditorComprobante::EditorComprobante(FacturacionRemoteDataSource& datos,
                                     AgendaRemoteDataSource& agenda, FactConfig config,
                                     QString tipo, std::optional<QString> id,
                                     FileSelector* selector, FirmaDeFacturas firma, QWidget* parent)
    : QWidget(parent),
      datos_(datos),
      agenda_(agenda),
      config_(std::move(config)),
      selector_(selector),
      firma_(std::move(firma)),
      historia_(std::make_unique<HistoriaRemoteDataSource>(datos.api())),
      id_(std::move(id)) {
    setObjectName(QStringLiteral("fact-comprobante"));
    // Must be set before the first esFactura(), which reads it.
    formulario_.tipo = std::move(tipo);
    // A sales note starts without a form of payment; poner() keeps to the same rule when a
    // document brings none.
    if (!esFactura()) {
        formulario_.formaPago.reset();
    }
    const AppTheme& tema = AppTheme::of(this);

    auto* columna = new QVBoxLayout(this);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(0);

    auto* cabecera = new QHBoxLayout;
    cabecera->setContentsMargins(24, 16, 12, 8);
    cabecera->setSpacing(10);
    titulo_ = textoPlano(QString(), this);
    titulo_->setObjectName(QStringLiteral("fact-titulo"));
    titulo_->setFont(tema.textStyle(TextStyle::titleLarge, titulo_->font()));
    cabecera->addWidget(titulo_);
    chip_ = new PildoraTenida(this);
    chip_->setObjectName(QStringLiteral("fact-estado"));
    cabecera->addWidget(chip_, 0, Qt::AlignVCenter);
    cabecera->addStretch();
    cruz_ = botonDeIcono(Icono::cerrar, QStringLiteral("Cerrar"), QStringLiteral("fact-cerrar"),
                         this, tema.onSurfaceVariant);
    connect(cruz_, &QToolButton::clicked, this, [this] { cerrar(); });
    cabecera->addWidget(cruz_);
    columna->addLayout(cabecera);

    auto* lienzo = new QWidget;
    columnaDelLienzo_ = new QVBoxLayout(lienzo);
    columnaDelLienzo_->setContentsMargins(24, 4, 24, 16);
    columnaDelLienzo_->setSpacing(0);
    desplazable_ = new DesplazableAMedida(lienzo, this);
    columna->addWidget(desplazable_, 1);

    columna->addWidget(lineaDivisoria(this));
    filaDeAcciones_ = new QWidget(this);
    columna->addWidget(filaDeAcciones_);

    // Comes last because it ends in reconstruir(), which uses the title, pill, close button,
    // scroll area and canvas layout created above.
    iniciar();
}

// Defined here, where HistoriaRemoteDataSource is a complete type; the header only declares it,
// and the unique_ptr needs the full type to delete it.
EditorComprobante::~EditorComprobante() = default;

// Chooses the starting point: an existing document is read from the server, a new one gets an
// issuer and one empty line. The task of cargar() is not awaited; a QCoro task runs at once up to
// its first suspension, so the progress bar is already built when the constructor returns.
void EditorComprobante::iniciar() {
    if (id_) {
        cargar();
        return;
    }
    const std::vector<FactEmisor> ofrecidos = emisores();
    // Prefers the issuer tied to the user's own professional, otherwise the first one offered.
    // With issuers A (professional 3) and B (professional 5), a user who is professional 5 gets B,
    // and one who is professional 9, or none, gets A. With no issuers offered, no choice is made.
    const auto mio = std::find_if(ofrecidos.begin(), ofrecidos.end(), [this](const FactEmisor& e) {
        return e.profesionalId && config_.miProfesionalId &&
               *e.profesionalId == *config_.miProfesionalId;
    });
    if (mio != ofrecidos.end()) {
        formulario_.emisorId = mio->id;
    } else if (!ofrecidos.empty()) {
        formulario_.emisorId = ofrecidos.front().id;
    }
    formulario_.lineas.push_back(Linea{});
    reconstruir();
}

bool EditorComprobante::esFactura() const {
    return formulario_.tipo == kFactura;
}

// Also true while an existing document is still being read, since the state arrives with poner().
bool EditorComprobante::editable() const {
    return !estado_ || *estado_ == kBorrador;
}

bool EditorComprobante::consumidor() const {
    return formulario_.tipoId == kConsumidorFinal;
}

const FactEmisor* EditorComprobante::emisor() const {
    return formulario_.emisorId ? emisorDelComprobante(config_, *formulario_.emisorId) : nullptr;
}

std::vector<FactEmisor> EditorComprobante::emisores() const {
    std::vector<FactEmisor> ofrecidos;
    for (const FactEmisor& e : config_.emisores) {
        const bool elegido = formulario_.emisorId && e.id == *formulario_.emisorId;
        // The chosen issuer stays in the list even when it is no longer usable, so an older
        // document still shows its own. With A usable, B chosen but not usable and C not usable,
        // the result is A and B. The entries are copies: a pointer to one does not outlive the
        // returned vector.
        if (elegido || (e.usable && (esFactura() || e.puedeNotaDeVenta()))) {
            ofrecidos.push_back(e);
        }
    }
    return ofrecidos;
}

Totales EditorComprobante::totalesDelFormulario() const {
    return totales(formulario_.lineas);
}

// Replaces the header fields of the form with the server's, discarding what was typed there.
// `tipo` is left as it is, so a document has to be opened with its own kind.
void EditorComprobante::poner(const FactComprobante& c, bool conLineas) {
    comprobante_ = c;
    id_ = c.id;
    estado_ = c.estado;
    numero_ = c.numero;
    fechaEmision_ = c.fechaEmision;
    formulario_.emisorId = c.emisorId;
    formulario_.tipoId = c.compradorTipoId;
    // For the final consumer the identification and name fields stay empty, whatever the server
    // sent in them.
    const bool final = c.compradorTipoId == kConsumidorFinal;
    formulario_.ident = final ? QString() : c.compradorId;
    formulario_.nombre = final ? QString() : c.compradorNombre;
    formulario_.correo = c.compradorCorreo.value_or(QString());
    formulario_.telefono = c.compradorTelefono.value_or(QString());
    formulario_.direccion = c.compradorDireccion.value_or(QString());
    formulario_.observacion = c.observacion.value_or(QString());
    // The document's own form of payment wins; without one an invoice falls back to cash and a
    // sales note has none.
    if (c.formaPago) {
        formulario_.formaPago = c.formaPago;
    } else if (esFactura()) {
        formulario_.formaPago = kEfectivo;
    } else {
        formulario_.formaPago.reset();
    }
    // An answer without details must not wipe the lines on screen: with three lines typed and an
    // empty `detalles`, the three stay.
    if (conLineas && !c.detalles.empty()) {
        formulario_.lineas.clear();
        for (const FactLinea& l : c.detalles) {
            formulario_.lineas.push_back(Linea::de(l));
        }
    }
    // Cleared before the rebuild, so that the action row is painted for a form without changes.
    cambiado_ = false;
    reconstruir();
}

// Only the first change after a poner() repaints the action row; later ones return at once, which
// keeps this cheap to call on every edit.
void EditorComprobante::cambio() {
    if (cambiado_) {
        return;
    }
    cambiado_ = true;
    pintarAcciones();
}

QCoro::Task<void> EditorComprobante::cargar() {
    const QPointer<EditorComprobante> vivo(this);
    cargando_ = true;
    reconstruir();
    // Taken out of the members before the wait, and the outcome goes into locals too: the editor
    // may be destroyed while the request is under way.
    FacturacionRemoteDataSource& datos = datos_;
    const QString id = id_.value_or(QString());
    std::optional<FactComprobante> leido;
    std::optional<QString> fallo;
    try {
        FactComprobante c = co_await datos.comprobante(id);
        leido = std::move(c);
    } catch (const ApiException& e) {
        fallo = e.message();
    } catch (const ErrorDeFormato&) {
        fallo = QStringLiteral("No se pudo abrir el comprobante.");
    }
    // Nothing of the editor may be touched before this check.
    if (!vivo) {
        co_return;
    }
    // Has to drop before either branch, because reconstruir() shows the progress bar for as long
    // as it is set. poner() rebuilds by itself, so only the failure branch calls reconstruir().
    cargando_ = false;
    if (leido) {
        poner(*leido);
    } else {
        error_ = fallo;
        reconstruir();
    }
}

void EditorComprobante::reconstruir() {
    // The control that had the focus gets it back by its key, the scroll stays where it was.
    QWidget* foco = QApplication::focusWidget();
    // Read before the old form is hidden, since hiding the focused widget takes its focus away.
    // Focus outside the editor gives an empty key and is left alone.
    const QString claveDelFoco = foco && isAncestorOf(foco) ? foco->objectName() : QString();
    const int desplazado = desplazable_->verticalScrollBar()->value();

    // These point into the form about to be discarded. They are emptied before the new one is
    // built, and stay empty while loading, so refrescarCuentas() below also runs without any of
    // them.
    subtotales_.clear();
    totales_ = nullptr;
    avisoConsumidor_ = nullptr;
    avisoEfectivo_ = nullptr;
    QWidget* nuevo = nullptr;
    if (cargando_) {
        nuevo = new QWidget;
        auto* centro = new QVBoxLayout(nuevo);
        centro->setContentsMargins(0, 48, 0, 48);
        auto* progreso = new QProgressBar(nuevo);
        progreso->setObjectName(QStringLiteral("fact-cargando"));
        // An empty range makes Qt show a busy bar without a percentage.
        progreso->setRange(0, 0);
        progreso->setTextVisible(false);
        progreso->setFixedSize(160, 4);
        centro->addWidget(progreso, 0, Qt::AlignCenter);
    } else {
        nuevo = construirFormulario();
    }
    if (contenido_) {
        // Hidden at once so that the layout skips it, but deleted only from the event loop: the
        // rebuild may have been started by a signal of a control inside this very form.
        contenido_->hide();
        contenido_->deleteLater();
    }
    contenido_ = nuevo;
    columnaDelLienzo_->addWidget(nuevo);
    pintarCabecera();
    pintarAcciones();
    refrescarCuentas();

    if (!claveDelFoco.isEmpty()) {
        // Searched in the new form only, because the old one still exists with the same keys until
        // the event loop deletes it. A control that is gone simply gets no focus.
        if (auto* destino = nuevo->findChild<QWidget*>(claveDelFoco)) {
            destino->setFocus(Qt::OtherFocusReason);
        }
    }
    // The bar clamps this to its present range: 500 against a maximum of 300 lands on 300.
    desplazable_->verticalScrollBar()->setValue(desplazado);
}

void EditorComprobante::pintarCabecera() {
    if (!id_) {
        titulo_->setText(esFactura() ? QStringLiteral("Nueva factura")
                                     : QStringLiteral("Nueva nota de venta"));
    } else {
        QString titulo = esFactura() ? QStringLiteral("Factura") : QStringLiteral("Nota de venta");
        // A stored document without a number shows just its kind, "Factura"; with number 12 it
        // reads "Factura 12".
        if (numero_) {
            titulo += u' ' + *numero_;
        }
        titulo_->setText(titulo);
    }
    // A document that was never stored has no state, hence no pill.
    chip_->setVisible(estado_.has_value());
    if (estado_) {
        chip_->poner(etiquetaDelEstadoFiscal(*estado_),
                     colorDelEstado(*estado_, AppTheme::of(this)));
    }
    cruz_->setEnabled(!ocupado_);
}

// Without unsaved changes, or once the document is no longer a draft, it leaves without asking.
// The editor can disappear while the question is open, so `vivo` is tested before terminar().
QCoro::Task<void> EditorComprobante::cerrar() {
    if (cambiado_ && editable()) {
        const QPointer<EditorComprobante> vivo(this);
        Pregunta pregunta{.titulo = QStringLiteral("Hay cambios sin guardar"),
                          .texto = QStringLiteral("¿Salir sin guardarlos?"),
                          .no = QStringLiteral("Seguir aquí"),
                          .si = QStringLiteral("Salir"),
                          .clave = QStringLiteral("fact-salir-sin-guardar")};
        const bool salir = co_await preguntar(this, std::move(pregunta));
        if (!vivo || !salir) {
            co_return;
        }
    }
    terminar();
}

// Hands over whether something was stored, which becomes the result of abrirComprobante().
void EditorComprobante::terminar() {
    // Whichever holds the editor: the dialog, or the page of a narrow window.
    terminarHojaDeFormulario(this, huboCambios_);
    terminarPagina(this, huboCambios_);
}
