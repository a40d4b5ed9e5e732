/*
 * Draws the day's sales of the register as a summary and a column of cards, and cancels one after
 * asking for a reason. The constructor copies the sales and pintar() draws everything from that
 * copy; a card's buttons lead to the receipt action or to anularVenta(). That coroutine asks for
 * the reason, awaits the cancel action, marks the sale in the copy and calls pintar() again, so
 * summary and cards stay in step. Whatever follows a wait must first check that the sheet still
 * exists.
 */
#include "presentation/screens/tienda/caja/ventas_de_hoy.h"

#include "core/errors/api_exception.h"
#include "core/theme/app_theme.h"
#include "core/utils/numeros.h"
#include "domain/entities/admin_user.h"
#include "presentation/screens/tienda/caja/reglas_de_caja.h"
#include "presentation/widgets/app_card.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/content_container.h"
#include "presentation/widgets/fila_que_se_parte.h"
#include "presentation/widgets/preguntar.h"
#include "presentation/widgets/retirar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <utility>

namespace {

constexpr double kAltoDeVentasDeHoy = 0.8;

}  // namespace

// Wraps `anular` in a check that runs at each call, so a role that changed while the sheet was
// open counts. The result has the same type as the wrapped action, and VentasDeHoy calls it
// without knowing about the check.
AnularVenta anularConPermiso(std::function<const AdminUser*()> usuario, AnularVenta anular) {
    return [usuario = std::move(usuario), anular = std::move(anular)](
               VentaCaja venta, QString motivo) -> QCoro::Task<void> {
        // An empty `usuario` function gives a null user and so a refusal, the same as nobody being
        // signed in. The pointer is used only before the first wait, so it need not stay valid
        // during the cancellation.
        const AdminUser* quien = usuario ? usuario() : nullptr;
        if (!quien || !quien->canManageKnowledge()) {
            throw ApiException(
                QStringLiteral("Solo el dueño o un administrador puede anular ventas."), 403,
                ApiErrorType::unauthorized);
        }
        // Copies: the operation may outlive the sheet that called it.
        const AnularVenta hacer = anular;
        co_await hacer(std::move(venta), std::move(motivo));
    };
}

// Only caja.ventas is copied; the snapshot itself is not kept and may go away once the constructor
// returns.
VentasDeHoy::VentasDeHoy(const tienda::Caja& caja, bool puedeAnular, AnularVenta anular,
                         ReciboDeVenta recibo, QWidget* parent)
    : HojaDeCaja(kAltoDeVentasDeHoy, QStringLiteral("hoy"), parent),
      puedeAnular_(puedeAnular),
      anular_(std::move(anular)),
      recibo_(std::move(recibo)),
      ventas_(caja.ventas) {
    pintar();
}

// Rebuilds the whole column from ventas_, on construction and after a cancellation. Nothing is
// updated in place, so the totals, the strike-out and the buttons all come from the same state.
void VentasDeHoy::pintar() {
    // Taking item 0 until none is left empties the layout. takeAt() hands the item over to the
    // caller, hence the delete below; the widget is a separate object and is retired on its own.
    // The final stretch is an item with no widget.
    while (QLayoutItem* item = columna()->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            retirar(w);
        }
        delete item;
    }
    QWidget* lienzo = this->lienzo();
    const AppTheme& tema = AppTheme::of(this);
    auto* titulo = rotulo(QStringLiteral("Ventas de hoy"), lienzo);
    titulo->setFont(tema.textStyle(TextStyle::titleLarge, titulo->font()));
    columna()->addWidget(titulo);
    // Computed again on each paint, so a cancellation reaches the summary through the changed
    // state of its sale and not through a separate counter.
    const ResumenDelDia resumen = ResumenDelDia::de(ventas_);
    auto* linea = rotulo(lineaDeResumen(resumen), lienzo);
    linea->setObjectName(QStringLiteral("hoy-resumen"));
    linea->setFont(tema.textStyle(TextStyle::titleMedium, linea->font()));
    columna()->addWidget(linea);
    if (!resumen.porForma.empty()) {
        auto* porForma = notaPequena(lineaPorForma(resumen), lienzo);
        porForma->setObjectName(QStringLiteral("hoy-por-forma"));
        columna()->addWidget(porForma);
    }
    columna()->addWidget(lineaDivisoria(lienzo));
    if (ventas_.empty()) {
        auto* vacio = rotulo(QStringLiteral("Todavía no hay ventas hoy."), lienzo, "apagado");
        vacio->setObjectName(QStringLiteral("hoy-vacio"));
        columna()->addWidget(vacio);
    }
    for (const VentaCaja& v : ventas_) {
        columna()->addWidget(tarjeta(v));
    }
    // The stretch takes the spare height, which keeps a short list of cards at the top.
    columna()->addStretch();
}

// Builds one card. Object names derive from the sale's id: for id 7 the card is "venta-7", its
// total "venta-7-total" and its receipt button "venta-recibo-7".
QWidget* VentasDeHoy::tarjeta(const VentaCaja& venta) {
    QWidget* lienzo = this->lienzo();
    const QString clave = QStringLiteral("venta-") + venta.id;
    auto* cuerpo = new QWidget;
    auto* dentro = new QVBoxLayout(cuerpo);
    dentro->setContentsMargins(14, 12, 14, 10);
    dentro->setSpacing(4);
    auto* arriba = new QHBoxLayout;
    arriba->setSpacing(12);
    auto* cabeza = rotulo(cabezaDeVenta(venta), cuerpo);
    cabeza->setObjectName(clave + QStringLiteral("-cabeza"));
    // A cancelled sale stays in the list: its heading is struck out here and the line in the error
    // style is added further down. The total keeps its normal font.
    if (venta.anulada()) {
        QFont tachada = cabeza->font();
        tachada.setStrikeOut(true);
        cabeza->setFont(tachada);
    }
    arriba->addWidget(cabeza, 1);
    auto* total = textoPlano(dolares(venta.total), cuerpo);
    total->setObjectName(clave + QStringLiteral("-total"));
    total->setFont(AppTheme::of(this).textStyle(TextStyle::titleMedium, total->font()));
    arriba->addWidget(total, 0, Qt::AlignTop);
    dentro->addLayout(arriba);
    auto* detalle = rotulo(detalleDeVenta(venta), cuerpo, "apagado");
    detalle->setObjectName(clave + QStringLiteral("-detalle"));
    dentro->addWidget(detalle);
    if (venta.anulada()) {
        auto* anulada = rotulo(lineaDeAnulada(venta), cuerpo, "error");
        anulada->setObjectName(clave + QStringLiteral("-anulada"));
        dentro->addWidget(anulada);
    }
    // An absent text and an empty one both mean no line, so no blank label takes up space in the
    // card.
    if (venta.stockPorRevisar && !venta.stockPorRevisar->isEmpty()) {
        auto* stock = rotulo(*venta.stockPorRevisar, cuerpo, "error");
        stock->setObjectName(clave + QStringLiteral("-stock"));
        dentro->addWidget(stock);
    }
    auto* botones = new FilaQueSeParte(cuerpo, 8);
    auto* recibo = new QPushButton(QStringLiteral("Recibo"), botones);
    recibo->setObjectName(QStringLiteral("venta-recibo-") + venta.id);
    // Both buttons outlined, so the row keeps one height.
    recibo->setProperty("variante", QStringLiteral("outlined"));
    recibo->setAutoDefault(false);
    // The sale is captured by value, so the button does not depend on an element of ventas_. After
    // a cancellation pintar() makes new buttons, which capture the updated sale.
    connect(recibo, &QPushButton::clicked, this, [this, venta] {
        if (recibo_) {
            // A copy: the operation may outlive the sheet.
            const ReciboDeVenta hacer = recibo_;
            hacer(venta);
        }
    });
    botones->agregar(recibo);
    // The same three conditions that anularVenta() tests; a change to one place needs the same
    // change in the other.
    if (puedeAnular_ && !venta.anulada() && !venta.pendiente) {
        auto* anular = new QPushButton(QStringLiteral("Anular"), botones);
        anular->setObjectName(QStringLiteral("venta-anular-") + venta.id);
        anular->setProperty("variante", QStringLiteral("outlined"));
        anular->setProperty("error", true);
        anular->setAutoDefault(false);
        // Only the id is captured: anularVenta() looks the sale up again and so judges its state
        // at the moment of the click.
        connect(anular, &QPushButton::clicked, this, [this, id = venta.id] { anularVenta(id); });
        botones->agregar(anular);
    }
    dentro->addWidget(botones);
    auto* card = new AppCard(cuerpo, QMargins(0, 0, 0, 0), {}, lienzo);
    card->setObjectName(clave);
    return card;
}

QCoro::Task<void> VentasDeHoy::anularVenta(QString id) {
    // Checked here too, not only by the missing button.
    if (!puedeAnular_) {
        co_return;
    }
    const auto venta = std::find_if(ventas_.begin(), ventas_.end(),
                                    [&id](const VentaCaja& v) { return v.id == id; });
    if (venta == ventas_.end() || venta->anulada() || venta->pendiente) {
        co_return;
    }
    // A copy, because the iterator into ventas_ must not be relied on across the waits below,
    // during which the sheet and its vector may be destroyed.
    const VentaCaja aAnular = *venta;
    const QPointer<VentasDeHoy> vivo(this);
    const std::optional<QString> motivo = co_await pedirMotivoDeAnular(this, aAnular.numero);
    // No reason means the user backed out, so nothing is sent. The sheet may also have closed
    // while the question was open, and then no member can be read.
    if (!vivo || !motivo || motivo->isEmpty()) {
        co_return;
    }
    // Copied to a local so that the function object lives as long as the call, even if the sheet
    // and its anular_ are destroyed meanwhile.
    const AnularVenta anular = anular_;
    // The failure is kept until after the `vivo` check, so one check covers both outcomes before
    // `this` is touched. On failure the copy of the sales is left as it was.
    std::optional<QString> fallo;
    try {
        co_await anular(aAnular, *motivo);
    } catch (const ApiException& e) {
        fallo = e.message();
    }
    if (!vivo) {
        co_return;
    }
    if (fallo) {
        showAppSnack(this, *fallo, true);
        co_return;
    }
    for (VentaCaja& v : ventas_) {
        if (v.id == aAnular.id) {
            // The sale is changed by writing it to JSON, setting its state and reason, and reading
            // it back, so the marked sale passes through the same parsing as any other JSON sale.
            // The key names must match those fromJson() reads.
            Json json = v.toJson();
            json["estado"] = "cancelado";
            json["motivo"] = utf8(*motivo);
            v = VentaCaja::fromJson(json);
        }
    }
    pintar();
}

QCoro::Task<void> VentasDeHoy::abrir(QWidget* sobre, const tienda::Caja& caja, bool puedeAnular,
                                     AnularVenta anular, ReciboDeVenta recibo) {
    // Built before the first wait, and the constructor copies the sales, so the `caja` reference
    // is not needed once the sheet is open.
    auto* hoy = new VentasDeHoy(caja, puedeAnular, std::move(anular), std::move(recibo), nullptr);
    co_await HojaDeCaja::abrir(sobre, hoy, QStringLiteral("hoy"));
}

QCoro::Task<std::optional<QString>> pedirMotivoDeAnular(QWidget* sobre, qint64 numero) {
    HojaDeDialogo h =
        hojaDeDialogo(QStringLiteral("¿Anular la venta n.º ") + QString::number(numero) + u'?');
    h.columna->addWidget(rotulo(
        QStringLiteral("Lo vendido vuelve al stock. La venta queda como anulada, no se borra."),
        h.raiz));
    auto* etiqueta = etiquetaDeCampo(QStringLiteral("Por qué"), h.raiz);
    auto* motivo = new QLineEdit(h.raiz);
    motivo->setObjectName(QStringLiteral("anular-motivo"));
    motivo->setAccessibleName(QStringLiteral("Por qué"));
    etiqueta->setBuddy(motivo);
    h.columna->addWidget(etiqueta);
    h.columna->addWidget(motivo);
    QPushButton* volver = h.boton(QStringLiteral("Volver"), QStringLiteral("anular-no"), "text");
    QPushButton* si = h.boton(QStringLiteral("Anular"), QStringLiteral("anular-si"), "peligro");
    // Starts disabled because the field starts empty. The handler below enables it only for text
    // that is more than spaces: "  " trims to nothing and leaves it off.
    si->setEnabled(false);
    QObject::connect(motivo, &QLineEdit::textChanged, si,
                     [si](const QString& t) { si->setEnabled(!t.trimmed().isEmpty()); });
    AppSheet* hoja = h.hoja(sobre, QStringLiteral("anular"));
    // Holds the reason outside the sheet's widgets, shared by the click handler and this
    // coroutine, so the result can be read after closing without touching the line edit.
    auto dado = std::make_shared<QString>();
    QObject::connect(si, &QPushButton::clicked, hoja, [hoja, motivo, dado] {
        const QString t = motivo->text().trimmed();
        if (!t.isEmpty()) {
            *dado = t;
            hoja->accept();
        }
    });
    QObject::connect(volver, &QPushButton::clicked, hoja, &QDialog::reject);
    // A QCoro task starts running when it is called, so the sheet is opened here and awaited only
    // afterwards. Awaiting at once would put off the focus until the sheet had closed.
    QCoro::Task<int> fin = hoja->abrir();
    motivo->setFocus(Qt::PopupFocusReason);
    const int cierre = co_await fin;
    co_return cierre == QDialog::Accepted ? std::optional<QString>(*dado) : std::nullopt;
}
