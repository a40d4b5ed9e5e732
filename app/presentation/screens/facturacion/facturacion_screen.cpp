/*
 * Loads the invoicing configuration and the documents, and shows one of four pieces: a loading
 * sign, an error with retry, the terms to accept, or two tabs with the documents and with who
 * invoices. FacturacionScreen owns the loaded state; cargar fills it and mostrar turns it into
 * widgets, updating the terms or the tabs in place when they are already up. The tabs and the
 * terms hold no reference to the screen: they act through callbacks, and after a save or an
 * acceptance the screen loads again. Much of the work runs in coroutines that outlive a click, so
 * after a wait each checks that its widget still exists before touching it. The free functions at
 * the top decide labels and permissions from the configuration alone.
 */
#include "presentation/screens/facturacion/facturacion_screen.h"
#include "presentation/screens/facturacion/facturacion_screen_partes.h"

#include "core/errors/api_exception.h"
#include "core/network/api_client.h"
#include "core/theme/app_theme.h"
#include "core/utils/fechas.h"
#include "core/utils/numeros.h"
#include "core/utils/registro.h"
#include "presentation/screens/facturacion/comprobante_editor.h"
#include "presentation/screens/facturacion/emisor_editor.h"
#include "presentation/widgets/app_card.h"
#include "presentation/widgets/app_list_view.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/content_container.h"
#include "presentation/widgets/estados.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/opciones.h"
#include "presentation/widgets/pestanas.h"
#include "presentation/widgets/retirar.h"
#include "presentation/widgets/texto_recortado.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <functional>
#include <utility>

namespace {

// Stands for no filter. The other filter values must be the exact document kinds, since
// mostrarFiltradas compares them with a row's kind.
const QString kFiltroTodos = QStringLiteral("todos");
const QString kNoSeCargo = QStringLiteral("No se pudo cargar la facturación.");
constexpr int kAnchoDeLosTerminos = 640;
// A row's card and the gap under it.
constexpr int kAltoDeFilaFiscal = 84;
// Taken out of the row's 84 rather than added to it, so the painted card is 84 - 8 = 76 high.
constexpr int kHuecoDeFilaFiscal = 8;

// A notice on the primary tint: the glyph beside the text, and a flat button with the action
// under it when both its text and the action are given.
QFrame* avisoDeFacturacion(Icono glifo, const QString& texto, const QString& clave, QWidget* parent,
                           const QString& accion = QString(), std::function<void()> alPulsar = {}) {
    auto* aviso = new QFrame(parent);
    aviso->setObjectName(clave);
    aviso->setProperty("rol", QStringLiteral("caja-tenida"));
    auto* fila = new QHBoxLayout(aviso);
    fila->setContentsMargins(14, 12, 14, 12);
    fila->setSpacing(10);
    auto* signo = new QLabel(aviso);
    signo->setPixmap(icono(glifo, AppTheme::of(parent).primary).pixmap(20, 20));
    fila->addWidget(signo, 0, Qt::AlignTop);
    auto* columna = new QVBoxLayout;
    columna->setSpacing(6);
    columna->addWidget(rotulo(texto, aviso));
    // Without the callback the button would do nothing, and without the text it would be blank, so
    // a notice with just one of them gets no button.
    if (!accion.isEmpty() && alPulsar) {
        auto* boton = new QPushButton(textoDeBoton(accion), aviso);
        // The button's name derives from the notice's: "fact-aviso-sin-emisor" gives
        // "fact-aviso-sin-emisor-accion". Renaming a notice renames its button too.
        boton->setObjectName(clave + QStringLiteral("-accion"));
        boton->setProperty("variante", QStringLiteral("text"));
        // With the notice as context, the connection ends when the notice is destroyed.
        QObject::connect(boton, &QPushButton::clicked, aviso, std::move(alPulsar));
        columna->addWidget(boton, 0, Qt::AlignLeft);
    }
    fila->addLayout(columna, 1);
    return aviso;
}

}  // namespace

QScrollArea* paginaDeFacturacion(QWidget* cuerpo, int ancho, QWidget* parent) {
    auto* lienzo = new ContentContainer(cuerpo, ancho);
    return desplazableSinMarco(lienzo, parent);
}

// Installs the layout on `cuerpo`, which must not have one yet: Qt refuses a second layout on the
// same widget.
QVBoxLayout* columnaDeFacturacion(QWidget* cuerpo, int separacion) {
    auto* columna = new QVBoxLayout(cuerpo);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(separacion);
    return columna;
}

// Writes to the log alone. The text the user reads is set by the caller, apart from this.
void anotarFalloDeFacturacion(const char* que, const std::exception& e) {
    qCWarning(lcUi) << que << e.what();
}

// Gives nothing for a mode that is not in the table, so the caller decides what to show then. The
// titles are read as UTF-8, because they may carry accents.
std::optional<QString> tituloDelModo(const QString& modo) {
    for (const ModoDeFacturar& m : kModosDeFacturar) {
        if (modo == QLatin1String(m.modo)) {
            return QString::fromUtf8(m.titulo);
        }
    }
    return std::nullopt;
}

// Turns the server's state into its label. The comparison is exact, so "Autorizado" with a capital
// would not match.
QString etiquetaDelEstadoFiscal(const QString& estado) {
    static const std::array<std::pair<const char*, const char*>, 7> kEstados{{
        {"borrador", "Borrador"},
        {"firmado", "Firmada"},
        {"enviado", "Enviada al SRI"},
        {"autorizado", "Autorizada"},
        {"no_autorizado", "No autorizada"},
        {"registrado", "Registrada"},
        {"anulado", "Anulada"},
    }};
    for (const auto& [clave, etiqueta] : kEstados) {
        if (estado == QLatin1String(clave)) {
            return QString::fromUtf8(etiqueta);
        }
    }
    // A state missing from the table is shown as it came, which keeps the row readable if the
    // server adds one.
    return estado;
}

// The result points into `config.emisores`: it is valid while that vector lives and is not
// changed. Null when no issuer has the id.
const FactEmisor* emisorDelComprobante(const FactConfig& config, const QString& emisorId) {
    const auto it = std::find_if(config.emisores.begin(), config.emisores.end(),
                                 [&emisorId](const FactEmisor& e) { return e.id == emisorId; });
    return it == config.emisores.end() ? nullptr : &*it;
}

// Joins kind, number, date and issuer, leaving out the last two when unknown. A draft invoice of
// the practice with no number and no dates reads "Factura · sin número · consultorio".
QString subtituloDelComprobante(const FactComprobante& comprobante, const FactEmisor* emisor) {
    QStringList partes{
        comprobante.esFactura() ? QStringLiteral("Factura") : QStringLiteral("Nota de venta"),
        comprobante.numero.value_or(QStringLiteral("sin número"))};
    if (comprobante.fechaEmision) {
        partes << diaEnPalabras(*comprobante.fechaEmision, u"d MMM y");
    } else if (comprobante.createdAt) {
        // Creation is a moment in time, so it goes to local time before the day is taken: 02:00
        // UTC on the 5th is still the 4th at UTC-5.
        partes << formatearFecha(comprobante.createdAt->toLocalTime().date(), u"d MMM y");
    }
    if (emisor) {
        // An issuer without a professional is the practice's own. A professional without a stored
        // name is shown by the legal name.
        partes << (!emisor->profesionalId
                       ? QStringLiteral("consultorio")
                       : emisor->profesionalNombre.value_or(emisor->razonSocial));
    }
    return partes.join(QStringLiteral(" · "));
}

// Works out which kinds of new issuer this user may add. Mode "consultorio" rules out the
// professionals' options and mode "profesional" rules out the practice's; other modes allow both.
// Whoever can edit the practice gets `consultorio` or `profesional`, and the rest get `mios` or
// `sinFicha`. For example, in mode "profesional" with two professionals, one of them with an
// issuer, such an editor gets just `profesional`.
NuevosEmisores nuevosEmisores(const FactConfig& config) {
    const std::vector<FactEmisor>& emisores = config.emisores;
    // An issuer of the practice has an empty optional here, which never equals an id, so it does
    // not count as anyone's.
    const auto deAlguien = [&emisores](const QString& profesionalId) {
        return std::any_of(emisores.begin(), emisores.end(),
                           [&](const FactEmisor& e) { return e.profesionalId == profesionalId; });
    };
    // The practice may have one issuer at most through this path: the option goes away once an
    // issuer without a professional exists.
    const bool hayDelConsultorio = std::any_of(
        emisores.begin(), emisores.end(), [](const FactEmisor& e) { return !e.profesionalId; });
    // False for an empty list of professionals, so nothing is offered when there is nobody to add.
    const bool profesionalSinDatos =
        std::any_of(config.profesionales.begin(), config.profesionales.end(),
                    [&](const FactProfesional& p) { return !deAlguien(p.id); });
    const bool conProfesionales = config.modo != u"consultorio";
    const bool dueno = config.puedeEditarConsultorio;
    return NuevosEmisores{
        .consultorio = config.modo != u"profesional" && dueno && !hayDelConsultorio,
        .profesional = conProfesionales && dueno && profesionalSinDatos,
        .mios = conProfesionales && !dueno && config.miProfesionalId &&
                !deAlguien(*config.miProfesionalId),
        .sinFicha = conProfesionales && !dueno && !config.miProfesionalId,
    };
}

bool puedeEditarEmisor(const FactConfig& config, const FactEmisor& emisor) {
    // The test that the issuer has a professional is needed: two empty optionals compare equal, so
    // without it a user with no professional record could edit the practice's issuer.
    return config.puedeEditarConsultorio ||
           (emisor.profesionalId && emisor.profesionalId == config.miProfesionalId);
}

// ---------------------------------------------------------------------------------------------
// The documents' model.

struct ComprobantesFiscalesModel::Fila {
    // The row holds finished texts, so painting does no lookups. The id and the kind stay raw, as
    // the key of the row and the value the filter compares.
    QString id;
    QString tipo;
    QString comprador;
    QString subtitulo;
    QString total;
    QString estado;
    // Kept apart from `estado`, which holds the label by then and should not be compared to find
    // drafts.
    bool borrador = false;
};

ComprobantesFiscalesModel::ComprobantesFiscalesModel(QObject* parent) : ModeloDeFilas(parent) {}

// Defined here, where Fila is a complete type, because destroying the vectors of rows needs its
// definition.
ComprobantesFiscalesModel::~ComprobantesFiscalesModel() = default;

// Rebuilds the rows from scratch and keeps the filter in force. Issuer names are resolved now, so
// a changed configuration reaches the rows through another call.
void ComprobantesFiscalesModel::ponerComprobantes(const std::vector<FactComprobante>& comprobantes,
                                                  const FactConfig& config) {
    std::vector<Fila> todas;
    todas.reserve(comprobantes.size());
    for (const FactComprobante& c : comprobantes) {
        todas.push_back(Fila{
            .id = c.id,
            .tipo = c.tipo,
            .comprador =
                c.compradorNombre.isEmpty() ? QStringLiteral("Sin nombre") : c.compradorNombre,
            .subtitulo = subtituloDelComprobante(c, emisorDelComprobante(config, c.emisorId)),
            .total = dinero(c.totalCents),
            .estado = etiquetaDelEstadoFiscal(c.estado),
            .borrador = c.esBorrador(),
        });
    }
    // The unfiltered rows are kept, so that a change of filter needs no new load.
    todas_ = std::move(todas);
    mostrarFiltradas();
}

void ComprobantesFiscalesModel::filtrar(const QString& filtro) {
    // Choosing the same filter again leaves the rows untouched, and the views get no needless
    // change.
    if (filtro == filtro_) {
        return;
    }
    filtro_ = filtro;
    mostrarFiltradas();
}

// Derives the visible rows from `todas_` and the filter. It must run after either changes; a
// filter that matches no kind leaves the list empty.
void ComprobantesFiscalesModel::mostrarFiltradas() {
    std::vector<Fila> filas;
    if (filtro_ == kFiltroTodos) {
        filas = todas_;
    } else {
        std::copy_if(todas_.begin(), todas_.end(), std::back_inserter(filas),
                     [this](const Fila& f) { return f.tipo == filtro_; });
    }
    // The id is handed over as the key of a row, so ids have to be unique within the list.
    reemplazarFilas(filas_, std::move(filas), [](const Fila& f) { return f.id; });
}

int ComprobantesFiscalesModel::rowCount(const QModelIndex& padre) const {
    // A flat list: Qt asks with a valid parent for the children of a row, and there are none.
    return padre.isValid() ? 0 : int(filas_.size());
}

QVariant ComprobantesFiscalesModel::data(const QModelIndex& indice, int rol) const {
    // Guards the vector access below against an index kept from before the rows shrank.
    if (!indice.isValid() || indice.row() >= rowCount()) {
        return {};
    }
    const Fila& f = filas_[std::size_t(indice.row())];
    switch (rol) {
        case Qt::DisplayRole:
            return f.comprador;
        case Qt::AccessibleTextRole:
            // The delegate paints the texts itself, so assistive tools get them here as one
            // phrase: buyer, subtitle, total and state.
            return QStringList{f.comprador, f.subtitulo, f.total, f.estado}.join(
                QStringLiteral(", "));
        case IdRol:
            return f.id;
        case TipoRol:
            return f.tipo;
        case SubtituloRol:
            return f.subtitulo;
        case TotalRol:
            return f.total;
        case EstadoRol:
            return f.estado;
        case BorradorRol:
            return f.borrador;
        default:
            return {};
    }
}

namespace {

// One document as a card in the list: the kind's glyph, the buyer over the subtitle, and at
// the right the total over the state, muted for a draft. Every text is painted as it is.
class PintorDeComprobante final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        // Before the view has a width the option's rectangle may be empty, and 200 stands in. The
        // height is the same for all rows, with one subtitle line or two.
        return {option.rect.width() > 0 ? option.rect.width() : 200, kAltoDeFilaFiscal};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        using M = ComprobantesFiscalesModel;
        // The option may come without a widget, in which case the theme is asked for with null.
        const AppTheme& tema = AppTheme::of(option.widget ? option.widget->window() : nullptr);
        // The gap is left unpainted at the bottom of the row, which is what separates one card
        // from the next.
        const QRect tarjeta = option.rect.adjusted(0, 0, 0, -kHuecoDeFilaFiscal);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        pintarTarjetaDeLista(*painter, option, tarjeta);

        // Any kind other than "factura" gets the second glyph.
        const bool factura = index.data(M::TipoRol).toString() == u"factura";
        const QRectF glifo(tarjeta.left() + 16, tarjeta.center().y() - 12, 24, 24);
        pintarIcono(*painter, factura ? Icono::recibo : Icono::archivo, glifo, tema.primary);

        QFont fuerte = option.font;
        fuerte.setPixelSize(15);
        fuerte.setWeight(QFont::DemiBold);
        QFont pequena = option.font;
        pequena.setPixelSize(12);
        const QFontMetrics deFuerte(fuerte);
        const QFontMetrics dePequena(pequena);

        const QString total = index.data(M::TotalRol).toString();
        const QString estado = index.data(M::EstadoRol).toString();
        // The right column is as wide as the longer of its two texts. It is measured first because
        // the left column gets what remains.
        const int anchoDerecho =
            std::max(deFuerte.horizontalAdvance(total), dePequena.horizontalAdvance(estado));
        const int derecha = tarjeta.right() - 16;
        // Gives the top of a block of the given height centred in the card: in a card 76 high, a
        // block of 36 starts 20 below its top.
        const auto centrado = [&](int alto) {
            return tarjeta.top() + (tarjeta.height() - alto) / 2;
        };
        const int arribaDerecha = centrado(deFuerte.height() + 2 + dePequena.height());
        const int izquierdaDerecha = derecha - anchoDerecho;
        painter->setFont(fuerte);
        painter->setPen(tema.onSurface);
        painter->drawText(QRect(izquierdaDerecha, arribaDerecha, anchoDerecho, deFuerte.height()),
                          Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, total);
        painter->setFont(pequena);
        painter->setPen(index.data(M::BorradorRol).toBool() ? tema.onSurfaceVariant : tema.primary);
        painter->drawText(QRect(izquierdaDerecha, arribaDerecha + deFuerte.height() + 2,
                                anchoDerecho, dePequena.height()),
                          Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, estado);

        // The subtitle takes a second line where the row is narrow.
        const int izquierda = int(glifo.right()) + 14;
        // A row too narrow would give a negative width, hence the floor of 0. For a card from 0 to
        // 399 with a right column of 80: the right column starts at 383 - 80 = 303, the left one
        // at 40 + 14 = 54, and the texts get 303 - 16 - 54 = 233.
        const int ancho = std::max(0, izquierdaDerecha - 16 - izquierda);
        const QStringList lineas =
            recortarALineas(index.data(M::SubtituloRol).toString(), pequena, ancho, 2).filas;
        // The block is centred by its real number of lines. With fonts 18 and 15 high in a card of
        // 76, one subtitle line makes 35 and starts at 20; two make 52 and start at 12.
        int y = centrado(deFuerte.height() + int(lineas.size()) * (2 + dePequena.height()));
        painter->setFont(fuerte);
        painter->setPen(tema.onSurface);
        painter->drawText(
            QRect(izquierda, y, ancho, deFuerte.height()),
            Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
            deFuerte.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, ancho));
        y += deFuerte.height();
        painter->setFont(pequena);
        painter->setPen(tema.onSurfaceVariant);
        for (const QString& linea : lineas) {
            // The gap of 2 goes before each line, matching the (2 + height) per line counted in
            // the centring above.
            y += 2;
            painter->drawText(QRect(izquierda, y, ancho, dePequena.height()),
                              Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, linea);
            y += dePequena.height();
        }
        // Pairs with the save above; the view reuses the painter for the next row, which must not
        // inherit the font, pen or antialiasing.
        painter->restore();
    }
};

// The "Comprobantes" tab: the notices, the buttons that start a document, the filter and the
// documents. The buttons and the rows open the document editor.
class PestanaDeComprobantes final : public QWidget {
public:
    // What the tab asks of the screen. The callbacks are called without a check, so all four must
    // be set.
    struct Acciones {
        std::function<void()> recargar;
        std::function<void()> irAQuienFactura;
        std::function<void(const QString&)> elegirFiltro;
        // A document by its id, or a new one of the kind without it.
        std::function<void(std::optional<QString> id, QString tipo)> abrir;
    };

    // Builds the widgets once, with no data in them. The texts, states and rows that depend on the
    // configuration come with mostrar, which can be called again after each load.
    PestanaDeComprobantes(Acciones acciones, QWidget* parent = nullptr)
        : QWidget(parent), acciones_(std::move(acciones)) {
        setObjectName(QStringLiteral("fact-comprobantes"));
        const AppTheme& tema = AppTheme::of(parent);
        auto* raiz = new QVBoxLayout(this);
        raiz->setContentsMargins(0, 0, 0, 0);
        auto* cuerpo = new QWidget;
        auto* columna = columnaDeFacturacion(cuerpo);

        columna->addWidget(tituloDePagina(QStringLiteral("Facturación"), this, cuerpo));
        columna->addWidget(rotulo(
            QStringLiteral("Prepara la factura de la consulta o registra la nota de venta del "
                           "talonario. Los servicios de salud van con IVA 0 %."),
            cuerpo, "apagado"));
        columna->addWidget(avisoDeFacturacion(
            Icono::libro,
            QStringLiteral("Factura solo servicios relacionados directamente con la actividad "
                           "económica registrada en tu RUC. Qué lleva IVA y qué no lo decides tú: "
                           "si tienes dudas, consúltalo con tu contador."),
            QStringLiteral("fact-aviso-actividad"), cuerpo));
        // Kept in a field because mostrar hides it as soon as there is a usable issuer, unlike the
        // notice above, which stays.
        sinEmisor_ = avisoDeFacturacion(
            Icono::etiqueta,
            QStringLiteral("Para facturar, primero van los datos del RUC (como están en el "
                           "certificado del SRI)."),
            QStringLiteral("fact-aviso-sin-emisor"), cuerpo, QStringLiteral("Ir a «Quién factura»"),
            [this] { acciones_.irAQuienFactura(); });
        columna->addWidget(sinEmisor_);

        auto* botones = new QHBoxLayout;
        botones->setSpacing(12);
        nuevaFactura_ = new QPushButton(QStringLiteral("Nueva factura"), cuerpo);
        nuevaFactura_->setObjectName(QStringLiteral("fact-nueva-factura"));
        nuevaFactura_->setProperty("variante", QStringLiteral("filled"));
        nuevaFactura_->setIcon(icono(Icono::mas, tema.onPrimary));
        connect(nuevaFactura_, &QPushButton::clicked, this,
                [this] { acciones_.abrir(std::nullopt, QStringLiteral("factura")); });
        botones->addWidget(nuevaFactura_);
        nuevaNota_ = new QPushButton(QStringLiteral("Nueva nota de venta"), cuerpo);
        nuevaNota_->setObjectName(QStringLiteral("fact-nueva-nota"));
        nuevaNota_->setIcon(icono(Icono::mas, tema.primary));
        connect(nuevaNota_, &QPushButton::clicked, this,
                [this] { acciones_.abrir(std::nullopt, QStringLiteral("nota_venta")); });
        botones->addWidget(nuevaNota_);
        botones->addStretch();
        QToolButton* actualizar = botonDeIcono(Icono::refrescar, QStringLiteral("Actualizar"),
                                               QStringLiteral("fact-actualizar"), cuerpo);
        connect(actualizar, &QToolButton::clicked, this, [this] { acciones_.recargar(); });
        botones->addWidget(actualizar);
        columna->addLayout(botones);

        sinNotaDeVenta_ = notaPequena(
            QStringLiteral("La nota de venta es solo para RIMPE Negocio Popular, con el talonario "
                           "autorizado puesto en «Quién factura»."),
            cuerpo);
        sinNotaDeVenta_->setObjectName(QStringLiteral("fact-sin-nota-de-venta"));
        columna->addWidget(sinNotaDeVenta_);

        filtro_ = new SegmentedButton({Opcion{.valor = kFiltroTodos,
                                              .etiqueta = QStringLiteral("Todos"),
                                              .clave = QStringLiteral("fact-filtro-todos")},
                                       Opcion{.valor = QStringLiteral("factura"),
                                              .etiqueta = QStringLiteral("Facturas"),
                                              .clave = QStringLiteral("fact-filtro-factura")},
                                       Opcion{.valor = QStringLiteral("nota_venta"),
                                              .etiqueta = QStringLiteral("Notas de venta"),
                                              .clave = QStringLiteral("fact-filtro-nota_venta")}},
                                      false, cuerpo);
        filtro_->setObjectName(QStringLiteral("fact-filtro"));
        // Filters the rows already loaded, then tells the screen, which remembers the choice for a
        // tab built later. It uses the model, the list and the empty state, created further down,
        // so the signal must not fire during construction.
        connect(filtro_, &SegmentedButton::cambiado, this, [this](int, const QString& valor) {
            modelo_->filtrar(valor);
            mostrarLista();
            acciones_.elegirFiltro(valor);
        });
        columna->addWidget(filtro_, 0, Qt::AlignLeft);

        error_ = rotulo(QString(), cuerpo, "error");
        error_->setObjectName(QStringLiteral("fact-error-de-carga"));
        columna->addWidget(error_);

        modelo_ = new ComprobantesFiscalesModel(this);
        lista_ = new AppListView(cuerpo);
        lista_->setObjectName(QStringLiteral("fact-lista"));
        lista_->setProperty("rol", QStringLiteral("lista-de-tarjetas"));
        lista_->setItemDelegate(new PintorDeComprobante(lista_));
        lista_->setSelectionMode(QAbstractItemView::NoSelection);
        // The whole list is handed over at once, so there is no further page to ask for.
        lista_->setHasMore(false);
        lista_->setModel(modelo_);
        // The row's id opens that document; the kind goes along, as it does for a new one.
        connect(lista_, &QListView::clicked, this, [this](const QModelIndex& indice) {
            acciones_.abrir(indice.data(ComprobantesFiscalesModel::IdRol).toString(),
                            indice.data(ComprobantesFiscalesModel::TipoRol).toString());
        });
        columna->addWidget(lista_, 1);
        vacio_ = new EmptyState(
            Icono::recibo, QStringLiteral("Todavía no hay comprobantes"),
            QStringLiteral("Las facturas y notas de venta que prepares aparecen aquí."),
            std::nullopt, {}, cuerpo);
        vacio_->setObjectName(QStringLiteral("fact-vacio"));
        columna->addWidget(vacio_, 1);

        // The body is not put in paginaDeFacturacion, because the list scrolls by itself and takes
        // the leftover height.
        raiz->addWidget(new ContentContainer(cuerpo, kAnchoDeFacturacion, this));
    }

    // Brings the tab in line with the screen's state. An error can come together with documents:
    // it means that a later load failed and the rows are from an earlier one.
    void mostrar(const FactConfig& config, const std::vector<FactComprobante>& comprobantes,
                 const std::optional<QString>& error, const QString& filtro) {
        const std::vector<FactEmisor> usables = config.usables();
        // One usable issuer that can issue sales notes is enough. With no usable issuer this is
        // false, so both buttons are off and both notices are shown.
        const bool conNotaDeVenta =
            std::any_of(usables.begin(), usables.end(),
                        [](const FactEmisor& e) { return e.puedeNotaDeVenta(); });
        sinEmisor_->setVisible(usables.empty());
        nuevaFactura_->setEnabled(!usables.empty());
        nuevaNota_->setEnabled(conNotaDeVenta);
        sinNotaDeVenta_->setVisible(!conNotaDeVenta);
        error_->setText(error.value_or(QString()));
        error_->setVisible(error.has_value());
        filtro_->setSeleccion(filtro);
        // The filter is set before the new rows, so they are filtered by the right kind when they
        // come in.
        modelo_->filtrar(filtro);
        modelo_->ponerComprobantes(comprobantes, config);
        // Last, because it reads the row count that the two calls above leave.
        mostrarLista();
    }

private:
    // Shows either the list or the empty state, never both. It counts filtered rows, so the empty
    // state also appears when documents exist but none is of the chosen kind.
    void mostrarLista() {
        const bool vacia = modelo_->rowCount() == 0;
        lista_->setVisible(!vacia);
        vacio_->setVisible(vacia);
    }

    Acciones acciones_;
    // The widgets below belong to Qt's parent tree; these pointers do not own them.
    QFrame* sinEmisor_ = nullptr;
    QPushButton* nuevaFactura_ = nullptr;
    QPushButton* nuevaNota_ = nullptr;
    QLabel* sinNotaDeVenta_ = nullptr;
    SegmentedButton* filtro_ = nullptr;
    QLabel* error_ = nullptr;
    ComprobantesFiscalesModel* modelo_ = nullptr;
    AppListView* lista_ = nullptr;
    EmptyState* vacio_ = nullptr;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// The terms.

// The terms to accept before invoicing: the points, the box "Los leí y los acepto" and
// "Aceptar y continuar". New terms from a reload take the place of the ones shown.
class TerminosDeFacturacion final : public QWidget {
public:
    using Aceptar = std::function<QCoro::Task<void>(QString version)>;
    using Recargar = std::function<QCoro::Task<void>()>;

    TerminosDeFacturacion(FactTerminos terminos, Aceptar alAceptar, Recargar recargar,
                          QWidget* parent = nullptr)
        : QWidget(parent),
          terminos_(std::move(terminos)),
          aceptar_(std::move(alAceptar)),
          recargar_(std::move(recargar)) {
        setObjectName(QStringLiteral("fact-terminos"));
        auto* raiz = new QVBoxLayout(this);
        raiz->setContentsMargins(0, 0, 0, 0);
        auto* cuerpo = new QWidget;
        auto* columna = columnaDeFacturacion(cuerpo, 14);

        titulo_ = rotulo(QString(), cuerpo);
        titulo_->setObjectName(QStringLiteral("fact-terminos-titulo"));
        titulo_->setFont(AppTheme::of(parent).textStyle(TextStyle::headlineSmall, titulo_->font()));
        columna->addWidget(titulo_);
        columna->addWidget(rotulo(
            QStringLiteral("Léelos con calma. Se aceptan una vez, y queda anotado quién y cuándo."),
            cuerpo, "apagado"));
        // The points have a layout of their own, so poner can replace them without disturbing the
        // box and the button below.
        puntos_ = new QVBoxLayout;
        puntos_->setSpacing(12);
        columna->addLayout(puntos_);

        leido_ = new QCheckBox(QStringLiteral("Los leí y los acepto"), cuerpo);
        leido_->setObjectName(QStringLiteral("fact-terminos-leido"));
        connect(leido_, &QCheckBox::toggled, this, [this] { pintarEstado(); });
        columna->addWidget(leido_);
        error_ = rotulo(QString(), cuerpo, "error");
        error_->setObjectName(QStringLiteral("fact-terminos-error"));
        columna->addWidget(error_);
        boton_ = new QPushButton(QStringLiteral("Aceptar y continuar"), cuerpo);
        boton_->setObjectName(QStringLiteral("fact-terminos-aceptar"));
        boton_->setProperty("variante", QStringLiteral("filled"));
        giro_ = giroEnBoton(boton_);
        connect(boton_, &QPushButton::clicked, this, [this] { aceptar(); });
        columna->addWidget(boton_, 0, Qt::AlignLeft);
        version_ = notaPequena(QString(), cuerpo);
        version_->setObjectName(QStringLiteral("fact-terminos-version"));
        columna->addWidget(version_);
        columna->addStretch();

        raiz->addWidget(paginaDeFacturacion(cuerpo, kAnchoDeLosTerminos, this));
        // Last, because it writes into widgets created above.
        poner(terminos_);
    }

    // Shows the given terms in the same widget, also when a reload brings others. It leaves the
    // box as it is; aceptar unticks it on a conflict before asking for the reload.
    void poner(const FactTerminos& terminos) {
        terminos_ = terminos;
        titulo_->setText(terminos_.titulo);
        version_->setText(QStringLiteral("Versión del ") + terminos_.version);
        // takeAt hands over the layout item but not its widget, so each is disposed of separately.
        // It returns null once the layout is empty, which ends the loop.
        while (QLayoutItem* item = puntos_->takeAt(0)) {
            if (QWidget* w = item->widget()) {
                retirar(w);
            }
            delete item;
        }
        // The body is not kept in a field; the title's parent is that same widget.
        QWidget* cuerpo = titulo_->parentWidget();
        const AppTheme& tema = AppTheme::of(this);
        for (int i = 0; i < terminos_.puntos.size(); ++i) {
            auto* punto = new QWidget(cuerpo);
            punto->setObjectName(QStringLiteral("fact-terminos-punto"));
            auto* fila = new QHBoxLayout(punto);
            fila->setContentsMargins(0, 0, 0, 0);
            fila->setSpacing(12);
            auto* numero = new QLabel(punto);
            // Points are numbered from 1, so the first one, at index 0, shows "1".
            const QString cifra = QString::number(i + 1);
            numero->setPixmap(circuloTenido(punto, 24, [&](QPainter& p, const QRectF& caja) {
                QFont letra = p.font();
                letra.setPixelSize(12);
                letra.setWeight(QFont::DemiBold);
                p.setFont(letra);
                p.setPen(tema.primary);
                p.drawText(caja, Qt::AlignCenter, cifra);
            }));
            fila->addWidget(numero, 0, Qt::AlignTop);
            fila->addWidget(rotulo(terminos_.puntos[i], punto), 1);
            puntos_->addWidget(punto);
        }
        pintarEstado();
    }

private:
    // Derives the look of the controls from `ocupado_`, `fallo_` and the box. It has to be called
    // after any of them changes; the box calls it through its own signal.
    void pintarEstado() {
        leido_->setEnabled(!ocupado_);
        error_->setText(fallo_.value_or(QString()));
        error_->setVisible(fallo_.has_value());
        boton_->setEnabled(leido_->isChecked() && !ocupado_);
        // Reads the button's enabled state, so it must follow setEnabled. While busy the icon is
        // removed and the spinner is shown instead.
        boton_->setIcon(ocupado_ ? QIcon()
                                 : icono(Icono::visto, boton_->isEnabled()
                                                           ? AppTheme::of(this).onPrimary
                                                           : AppTheme::of(this).onSurfaceVariant));
        giro_->setVisible(ocupado_);
    }

    // Sends the acceptance and waits. Success needs no step here, since the callback also reloads
    // and the screen then swaps the terms for the tabs. A failure is shown under the box, and a
    // conflict leads to a reload.
    QCoro::Task<void> aceptar() {
        // A second call while one is in flight, or one without the box ticked, sends nothing.
        if (ocupado_ || !leido_->isChecked()) {
            co_return;
        }
        // The widget can be destroyed during the wait below, as happens when the reload replaces
        // the terms. From there on no field may be read before this pointer is checked.
        const QPointer<TerminosDeFacturacion> vivo(this);
        ocupado_ = true;
        fallo_.reset();
        pintarEstado();
        // Copied before the wait, so that what is sent is the version on screen at the click even
        // if poner changes the terms meanwhile.
        const QString version = terminos_.version;
        // The outcome is noted in locals and handled after the try: C++ does not allow co_await
        // inside a catch block, and the reload needs one.
        bool enConflicto = false;
        std::optional<QString> fallo;
        try {
            QCoro::Task<void> tarea = aceptar_(version);
            co_await std::move(tarea);
        } catch (const ApiException& e) {
            // A 409 is not shown as an error, because the user has to read the new terms and not
            // retry the old ones.
            if (e.statusCode() == 409) {
                enConflicto = true;
            } else {
                // The server's own message goes to the user; other failures get a fixed text and
                // are logged.
                fallo = e.message();
            }
        } catch (const std::exception& e) {
            anotarFalloDeFacturacion("Los términos de facturación no se aceptaron:", e);
            fallo = QStringLiteral("No se pudo guardar. Revisa la conexión e inténtalo otra vez.");
        }
        if (!vivo) {
            co_return;
        }
        // Cleared before the box is unticked, since unticking repaints through the signal and
        // would otherwise paint the busy state again.
        ocupado_ = false;
        fallo_ = fallo;
        if (enConflicto) {
            // Other terms are in force now: they come with the reload.
            leido_->setChecked(false);
        }
        pintarEstado();
        if (enConflicto) {
            QCoro::Task<void> recarga = recargar_();
            // Nothing follows this wait, because the reload may have replaced this widget.
            co_await std::move(recarga);
        }
    }

    FactTerminos terminos_;
    Aceptar aceptar_;
    Recargar recargar_;
    // True from the sending until the answer has been handled; it locks the box and the button.
    bool ocupado_ = false;
    // The message of the last attempt, cleared when a new one starts.
    std::optional<QString> fallo_;

    QLabel* titulo_ = nullptr;
    QVBoxLayout* puntos_ = nullptr;
    QCheckBox* leido_ = nullptr;
    QLabel* error_ = nullptr;
    QPushButton* boton_ = nullptr;
    QProgressBar* giro_ = nullptr;
    QLabel* version_ = nullptr;
};

// ---------------------------------------------------------------------------------------------
// The screen.

FacturacionScreen::FacturacionScreen(ApiClient& api, QWidget* parent, FileSelector* selector,
                                     FirmaDeFacturas firma)
    : QWidget(parent),
      datos_(api),
      selector_(selector),
      firma_(std::move(firma)),
      agenda_(api, api.reloj()) {
    setObjectName(QStringLiteral("facturacion"));
    setProperty("rol", QStringLiteral("pagina"));
    // A subclass of QWidget does not paint a style sheet background unless this is set.
    setAttribute(Qt::WA_StyledBackground);
    lugar_ = new QVBoxLayout(this);
    lugar_->setContentsMargins(0, 0, 0, 0);
    // Nothing is loaded yet, so this puts up the loading sign before the request starts.
    mostrar();
    // The task is not awaited, as a constructor cannot. QCoro starts it at once and it goes on by
    // itself.
    cargar();
}

FacturacionScreen::~FacturacionScreen() = default;

QTabBar* FacturacionScreen::barra() const {
    return barra_;
}

// Loads the configuration and then the documents, and takes them over together or not at all.
// Failures end in `error_` rather than being thrown on, so callers can wait for it without a try.
QCoro::Task<void> FacturacionScreen::cargar() {
    const QPointer<FacturacionScreen> vivo(this);
    // Numbers this load. If load 2 starts while load 1 is waiting, `cargas_` is 2 and load 1 finds
    // 1 != 2 when it ends, so its older answer does not overwrite the newer one.
    const int carga = ++cargas_;
    std::optional<FactConfig> config;
    std::optional<std::vector<FactComprobante>> comprobantes;
    std::optional<QString> fallo;
    try {
        FactConfig leida = co_await datos_.config();
        // Checked between the requests too, because the next one uses `datos_`, a member of the
        // screen.
        if (!vivo) {
            co_return;
        }
        std::vector<FactComprobante> lista = co_await datos_.comprobantes();
        // Reached when both requests have succeeded. If the documents fail, the new configuration
        // is dropped as well.
        config = std::move(leida);
        comprobantes = std::move(lista);
    } catch (const ApiException& e) {
        fallo = e.message();
    } catch (const std::exception& e) {
        anotarFalloDeFacturacion("La facturación no se cargó:", e);
        fallo = kNoSeCargo;
    }
    // The pointer is tested first, since `cargas_` is itself a member. A load that is no longer
    // the latest drops its error as well as its data.
    if (!vivo || carga != cargas_) {
        co_return;
    }
    if (fallo) {
        // The earlier configuration and documents stay. A failed first load thus shows the error
        // piece, while a failed reload keeps the tabs, with the message above the documents.
        error_ = fallo;
    } else {
        config_ = std::move(config);
        comprobantes_ = std::move(comprobantes);
        error_.reset();
    }
    mostrar();
}

// Chooses the piece from the state: no configuration gives the error or the loading sign, terms
// not accepted give the terms, and anything else gives the tabs. Terms or tabs already on screen
// are updated and the function returns early, so the box and the chosen tab survive a reload.
void FacturacionScreen::mostrar() {
    QWidget* nueva = nullptr;
    if (!config_) {
        if (error_) {
            auto* error = new ErrorState(*error_, [this] { cargar(); });
            error->setObjectName(QStringLiteral("fact-error"));
            nueva = error;
        } else {
            nueva = cargandoCentrado(QStringLiteral("fact-cargando"));
        }
    } else if (config_->terminos && !config_->terminos->aceptados) {
        if (terminos_) {
            terminos_->poner(*config_->terminos);
            return;
        }
        terminos_ = new TerminosDeFacturacion(
            *config_->terminos, [this](QString version) { return aceptarTerminos(version); },
            [this] { return cargar(); });
        nueva = terminos_;
    } else {
        if (pestanas_) {
            mostrarPestana();
            return;
        }
        pestanas_ = construirPestanas();
        nueva = pestanas_;
    }
    // Only the piece going in keeps its pointer. If the others kept theirs, the next call would
    // update a widget that is no longer on screen instead of building a new one.
    if (nueva != terminos_) {
        terminos_ = nullptr;
    }
    if (nueva != pestanas_) {
        pestanas_ = nullptr;
    }
    pieza_ = reemplazarPieza(lugar_, pieza_, nueva);
}

// Creates the bar first, because the contents are tied to it. The contents are built on request
// through construirPestana, by index.
QWidget* FacturacionScreen::construirPestanas() {
    auto* pestanas = new QWidget;
    pestanas->setObjectName(QStringLiteral("fact-pestanas-y-contenido"));
    auto* columna = new QVBoxLayout(pestanas);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(0);
    barra_ = barraDePestanasAlInicio(QStringLiteral("fact-pestanas"), columna);
    contenidos_ = new ContenidoDePestanas(
        barra_, columna, [this](int indice) { return construirPestana(indice); }, pestanas);
    // The order fixes the indexes: construirPestana takes 0 as the documents, and the notice's
    // button goes to 1. Moving an option means changing both.
    contenidos_->poner({Opcion{.valor = QString(),
                               .etiqueta = QStringLiteral("Comprobantes"),
                               .clave = QStringLiteral("fact-pestana-comprobantes")},
                        Opcion{.valor = QString(),
                               .etiqueta = QStringLiteral("Quién factura"),
                               .clave = QStringLiteral("fact-pestana-quien-factura")}},
                       0);
    return pestanas;
}

// Needs `config_` to have a value. That holds because mostrar builds the tabs only then, and
// cargar never empties it afterwards.
QWidget* FacturacionScreen::construirPestana(int indice) {
    if (indice == 0) {
        auto* pestana = new PestanaDeComprobantes(PestanaDeComprobantes::Acciones{
            .recargar = [this] { cargar(); },
            .irAQuienFactura =
                [this] {
                    if (barra_) {
                        barra_->setCurrentIndex(1);
                    }
                },
            .elegirFiltro = [this](const QString& filtro) { elegirFiltro(filtro); },
            .abrir =
                [this](std::optional<QString> id, QString tipo) {
                    abrirDocumento(std::move(id), std::move(tipo));
                }});
        // The new tab starts from the screen's state, so the filter chosen earlier and a pending
        // error are there again.
        pestana->mostrar(*config_, comprobantes_.value_or(std::vector<FactComprobante>{}), error_,
                         filtro_);
        return pestana;
    }
    // The issuers' tab gets a reload it can wait for, while opening the editor is started and left
    // to run.
    return new QuienFactura(
        *config_, datos_,
        [this](std::optional<FactEmisor> emisor, bool paraConsultorio) {
            abrirEmisorNuevoOEditar(std::move(emisor), paraConsultorio);
        },
        [this] { return cargar(); });
}

// Refreshes the content now held. The type tells which tab it is, and a null content fails both
// casts, so nothing happens.
void FacturacionScreen::mostrarPestana() {
    QWidget* contenido = contenidos_ ? contenidos_->contenido() : nullptr;
    if (auto* comprobantes = dynamic_cast<PestanaDeComprobantes*>(contenido)) {
        comprobantes->mostrar(*config_, comprobantes_.value_or(std::vector<FactComprobante>{}),
                              error_, filtro_);
    } else if (auto* quien = dynamic_cast<QuienFactura*>(contenido)) {
        quien->mostrar(*config_);
    }
}

// Just remembers the choice; the tab has already filtered its own rows by the time it calls this.
void FacturacionScreen::elegirFiltro(const QString& filtro) {
    filtro_ = filtro;
}

// Lets a failed acceptance throw: TerminosDeFacturacion::aceptar catches it and shows the message
// or handles the conflict.
QCoro::Task<void> FacturacionScreen::aceptarTerminos(QString version) {
    const QPointer<FacturacionScreen> vivo(this);
    co_await datos_.aceptarTerminos(version);
    if (!vivo) {
        co_return;
    }
    // Waited for, so the terms' button stays busy until the reload ends. A failed reload does not
    // throw and is not taken for a failed acceptance.
    co_await cargar();
}

QCoro::Task<void> FacturacionScreen::abrirEmisorNuevoOEditar(std::optional<FactEmisor> emisor,
                                                             bool paraConsultorio) {
    if (!config_) {
        co_return;
    }
    const QPointer<FacturacionScreen> vivo(this);
    // The editor takes the configuration by reference and may stay open a long time. This copy
    // lives in the coroutine until it closes, whereas a reload meanwhile would replace `config_`.
    const FactConfig config = *config_;
    std::optional<FactEmisor> elegido = std::move(emisor);
    const bool guardado =
        co_await abrirEmisor(this, config, paraConsultorio, datos_, std::move(elegido));
    // Cancelling changes nothing, so there is no reload. The screen may also have gone while the
    // editor was open.
    if (guardado && vivo) {
        co_await cargar();
    }
}

// Opens the document with the given id, or a new one of the kind `tipo` when there is none.
QCoro::Task<void> FacturacionScreen::abrirDocumento(std::optional<QString> id, QString tipo) {
    if (!config_) {
        co_return;
    }
    const QPointer<FacturacionScreen> vivo(this);
    // Copied for the same reason as in abrirEmisorNuevoOEditar: a reload may replace `config_`
    // while the editor is open.
    const FactConfig config = *config_;
    std::optional<QString> elegido = std::move(id);
    const bool cambio = co_await abrirComprobante(this, config, datos_, agenda_, std::move(elegido),
                                                  std::move(tipo), selector_, firma_);
    // Reloads when the editor reports a change, so the list shows the new state or total; closing
    // without one costs no request.
    if (cambio && vivo) {
        co_await cargar();
    }
}
