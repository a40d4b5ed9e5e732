/*
 * Paints the billing holder's state as one scrolling page of cards and runs the actions its
 * buttons start. The holder's change signal leads to `pintar`, which takes a snapshot, compares it
 * with the last one painted and replaces the whole body only when they differ. `contenido` builds
 * the cards from that snapshot and gathers some of its buttons in `acciones_`, which
 * `seguirAlHolder` then rests while the holder is saving. The actions are coroutines that wait for
 * a sheet, the holder or a file dialog, so they check that the page still lives before they touch
 * it again.
 */
#include "presentation/screens/saldo/billing_screen.h"

#include "core/archivos/error_de_archivo.h"
#include "core/archivos/guardar_archivo.h"
#include "core/theme/app_theme.h"
#include "presentation/providers/billing_provider.h"
#include "presentation/screens/saldo/saldo_sheets.h"
#include "presentation/widgets/app_card.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/content_container.h"
#include "presentation/widgets/estados.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/lugar_del_foco.h"
#include "presentation/widgets/retirar.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

constexpr int kLadoDelGlifoDelSaldo = 20;

// The label is fixed to the size of its pixmap, so it neither stretches in a row nor shifts the
// text beside it.
QLabel* glifoDelSaldo(Icono glifo, const QColor& color, QWidget* parent) {
    auto* signo = new QLabel(parent);
    signo->setPixmap(icono(glifo, color).pixmap(kLadoDelGlifoDelSaldo, kLadoDelGlifoDelSaldo));
    signo->setFixedSize(kLadoDelGlifoDelSaldo, kLadoDelGlifoDelSaldo);
    return signo;
}

// Returns the label it was given, so the call can wrap the creation of a label inside an argument
// list. The label must already exist, since both the theme and the starting font are read from it.
QLabel* conEstilo(QLabel* texto, TextStyle estilo) {
    texto->setFont(AppTheme::of(texto).textStyle(estilo, texto->font()));
    return texto;
}

// A text that keeps to one line at the end of a row.
QLabel* cifraDelSaldo(const QString& texto, QWidget* parent, const char* rol = nullptr) {
    QLabel* cifra = rotulo(texto, parent, rol);
    // An unwrapped label asks for the full width of its text as its minimum, so in a tight row the
    // stretching left side gives way first and the amount is not broken in two.
    cifra->setWordWrap(false);
    cifra->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return cifra;
}

// `izquierda` taking what is left, `derecha` at the end.
QHBoxLayout* filaDelSaldo(QWidget* izquierda, QWidget* derecha, QLayout* columna) {
    auto* fila = new QHBoxLayout;
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(12);
    fila->addWidget(izquierda, 1);
    // `derecha` may be null, and the row then holds the left widget alone.
    if (derecha) {
        fila->addWidget(derecha, 0, Qt::AlignVCenter);
    }
    // The row joins `columna` by itself only when that is a vertical box. With another layout, or
    // null, it comes back unattached and the caller has to place it.
    if (auto* caja = qobject_cast<QVBoxLayout*>(columna)) {
        caja->addLayout(fila);
    }
    return fila;
}

// `clave` becomes the object name by which the button can be found. `variante` is kept as a
// dynamic property, set here before the button is first shown so that a style sheet rule on it
// applies from the first polish.
QPushButton* botonDelSaldo(const QString& texto, const QString& clave, const char* variante,
                           Icono glifo, const QColor& color, QWidget* parent) {
    auto* boton = new QPushButton(textoDeBoton(texto), parent);
    boton->setObjectName(clave);
    boton->setProperty("variante", QString::fromLatin1(variante));
    boton->setIcon(icono(glifo, color));
    boton->setIconSize(QSize(18, 18));
    return boton;
}

// The frame of the lower cards: the title, the subtitle in a small muted style when one is
// given (an empty one still takes its line), the content below.
struct TarjetaDelSaldo {
    // The body from which the finished card is made: the caller fills it and then calls `tarjeta`
    // on it with a name and a parent.
    CuerpoDeTarjeta cuerpo;
    // This and `dentro` are copies of the pointers inside `cuerpo`, kept for shorter access. Rows
    // go into `columna`, and `dentro` is the parent for the widgets in them.
    QVBoxLayout* columna = nullptr;
    QWidget* dentro = nullptr;
};

// Tells a missing subtitle from an empty one: `std::nullopt` adds no label at all, while an empty
// string adds a label held to the height of one line of its own font.
TarjetaDelSaldo tarjetaDelSaldo(const QString& titulo, const std::optional<QString>& subtitulo) {
    TarjetaDelSaldo t{.cuerpo = cuerpoDeTarjeta(titulo)};
    t.dentro = t.cuerpo.dentro;
    t.columna = t.cuerpo.columna;
    if (subtitulo) {
        QLabel* debajo = notaPequena(*subtitulo, t.dentro);
        if (subtitulo->isEmpty()) {
            debajo->setMinimumHeight(debajo->fontMetrics().height());
        }
        t.columna->addWidget(debajo);
    }
    t.columna->addSpacing(4);
    return t;
}

QString palabraDeCategoria(const QString& categoria) {
    if (categoria == u"marketing") {
        return QStringLiteral("promociones");
    }
    if (categoria == u"utility") {
        return QStringLiteral("confirmaciones");
    }
    if (categoria == u"authentication") {
        return QStringLiteral("códigos");
    }
    // The fallback for every category not matched above, so an unknown one is also counted as
    // replies rather than shown raw.
    return QStringLiteral("respuestas");
}

// What a movement shows at its end: the U+2212 minus or a plus, then the amount.
QString montoDelMovimiento(qint64 micros) {
    // The amount is negated before formatting so that the sign comes from here alone: -1500000
    // becomes the U+2212 sign followed by what `dolares` gives for 1500000. Zero is not below zero
    // and takes the plus.
    if (micros < 0) {
        return QStringLiteral("\u2212") + saldo::dolares(-micros);
    }
    return QStringLiteral("+") + saldo::dolares(micros);
}

}  // namespace

// Builds the parts that stay for the page's whole life, the title, the line below it and the empty
// place `lugar_`. Only what sits in `lugar_` is replaced later.
BillingScreen::BillingScreen(Servicios servicios, QWidget* parent)
    : QWidget(parent), servicios_(std::move(servicios)) {
    setObjectName(QStringLiteral("saldo"));
    setProperty("rol", QStringLiteral("pagina"));
    // A subclass of QWidget does not draw a style sheet background by itself; this attribute makes
    // it do so.
    setAttribute(Qt::WA_StyledBackground);

    auto* columna = new QWidget;
    auto* enColumna = new QVBoxLayout(columna);
    enColumna->setContentsMargins(0, 0, 0, 0);
    enColumna->setSpacing(4);
    enColumna->addWidget(tituloDePagina(QStringLiteral("Saldo"), this, columna));
    enColumna->addWidget(
        rotulo(QStringLiteral("Lo que gastan tus mensajes de WhatsApp."), columna, "apagado"));
    enColumna->addSpacing(12);
    auto* sitio = new QWidget(columna);
    lugar_ = new QVBoxLayout(sitio);
    lugar_->setContentsMargins(0, 0, 0, 0);
    enColumna->addWidget(sitio, 1);

    desplazable_ = desplazableSinMarco(new ContentContainer(columna), this);
    auto* marco = new QVBoxLayout(this);
    marco->setContentsMargins(0, 0, 0, 0);
    marco->addWidget(desplazable_);

    // With `this` as receiver the connection ends with the page, so a holder that outlives it does
    // not call into a destroyed object.
    connect(&servicios_.billing, &SessionNotifier::changed, this, &BillingScreen::pintar);
    // The signal tells only of later changes, so the present state is painted once by hand. This
    // has to come after `lugar_` and `desplazable_` are set, because `pintar` hands both to
    // `reemplazarPieza`.
    pintar();
}

BillingScreen::~BillingScreen() = default;

// Qt sends a show event each time the page reappears, and `mostrado_` lets only the first one
// schedule a load.
void BillingScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (mostrado_) {
        return;
    }
    mostrado_ = true;
    // After the first frame, and only while the holder was never loaded.
    const QPointer<BillingProvider> billing(&servicios_.billing);
    // A zero timer runs once control is back in the event loop. It is dropped if the page dies
    // first, and the QPointer covers a holder that dies first. The state is read when the timer
    // fires, not when the page is shown, so a load begun elsewhere in between is not started
    // twice.
    QTimer::singleShot(0, this, [billing] {
        if (billing && billing->state() == LoadState::idle) {
            billing->load(true);
        }
    });
}

// The snapshot takes only what the current state shows: the error text in `error`, and the
// balance, movements and receipts in `ready`. A change in data that is not on screen therefore
// leaves it equal and causes no rebuild.
void BillingScreen::pintar() {
    const BillingProvider& billing = servicios_.billing;
    Pintado ahora;
    ahora.estado = billing.state();
    if (ahora.estado == LoadState::error) {
        ahora.error = billing.error();
    }
    if (ahora.estado == LoadState::ready) {
        ahora.saldo = billing.saldo();
        ahora.movimientos = billing.movimientos();
        ahora.comprobantes = billing.comprobantes();
    }
    // Whether the holder is saving is not part of the snapshot. When that alone changes, the
    // widgets stay in place and only the buttons are switched, which keeps the page from being
    // rebuilt under the user's hands.
    if (pintado_ == ahora) {
        seguirAlHolder();
        return;
    }
    pintado_ = ahora;
    // The gathered buttons belong to the body about to be replaced. The list must be emptied
    // before `contenido` runs, since that appends the new ones.
    acciones_.clear();

    QWidget* nuevo = nullptr;
    switch (ahora.estado) {
        // `idle` looks the same as `loading` because the first load starts only after the page has
        // been shown.
        case LoadState::idle:
        case LoadState::loading:
            nuevo = cargandoCentrado(QStringLiteral("saldo-cargando"));
            break;
        case LoadState::error: {
            // The retry callback holds the holder through a QPointer and not the page, so it does
            // nothing if the holder is gone by the time it is pressed.
            const QPointer<BillingProvider> fuente(&servicios_.billing);
            auto* error =
                new ErrorState(ahora.error.value_or(QStringLiteral("Error al cargar")), [fuente] {
                    if (fuente) {
                        fuente->load(true);
                    }
                });
            error->setObjectName(QStringLiteral("saldo-error"));
            nuevo = error;
            break;
        }
        case LoadState::ready:
            nuevo = contenido(ahora);
            break;
    }
    // The result is kept as the current piece, which the next repaint passes back in as the one to
    // replace.
    cuerpo_ = reemplazarPieza(lugar_, cuerpo_, nuevo, desplazable_);
    // Freshly built buttons start enabled, so a rebuild that happens during a save has to rest
    // them again.
    seguirAlHolder();
}

// Applies the holder's saving flag to the buttons in `acciones_`. It runs after each paint and
// also when a change needs no rebuild. A button already deleted reads as null and is skipped.
void BillingScreen::seguirAlHolder() {
    const bool libre = !servicios_.billing.guardando();
    for (const QPointer<QWidget>& accion : std::as_const(acciones_)) {
        if (accion) {
            // A write button that rests keeps the focus, so the page does not jump.
            habilitarConSuFoco(accion, libre);
        }
    }
}

// Builds the cards from top to bottom: one of three head cards, then the pending top-ups,
// estimates, free items, plan, AI quota, receipts and movements, each only when its condition
// holds. The widget is returned without a parent, so the caller has to place it. `pintado` is a
// local of `pintar`, so a click handler must copy what it needs from it.
QWidget* BillingScreen::contenido(const Pintado& pintado) {
    auto* lista = new QWidget;
    lista->setObjectName(QStringLiteral("saldo-contenido"));
    auto* columna = new QVBoxLayout(lista);
    columna->setContentsMargins(0, 0, 0, 40);
    columna->setSpacing(12);
    // A ready state without a balance gives an empty body, and the receipts and movements are left
    // out as well. Past this point `*pintado.saldo` can be read.
    if (!pintado.saldo) {
        columna->addStretch();
        return lista;
    }
    const EstadoDelSaldo& estado = *pintado.saldo;
    const AppTheme& tema = AppTheme::of(this);
    const QColor verde = QColor::fromRgba(AppColors::kVerde);

    // The head card.
    if (estado.enPrueba()) {
        // The trial is tested first, so it decides the head card even if `pagaElCliente` also
        // holds.
        CuerpoDeTarjeta c = cuerpoDeTarjeta(QStringLiteral("Estás usando la versión gratis"));
        c.columna->addWidget(rotulo(
            QStringLiteral("Los Estados son tuyos y seguirán siéndolo: programar tus fotos y que "
                           "el móvil te avise no cuesta nada."),
            c.dentro, "apagado"));
        c.columna->addWidget(lineaDivisoria(c.dentro));
        c.columna->addWidget(etiquetaDeCampo(QStringLiteral("Con un plan tendrías"), c.dentro));
        for (const char* linea :
             {"El bot contesta solo a quien te escriba, de día y de noche.",
              "Tu catálogo y tus respuestas, para que no repitas lo mismo cada día.",
              "Un menú de opciones para que la gente elija sin escribir.",
              "Todas las conversaciones en una bandeja, sin perder ninguna."}) {
            auto* fila = new QHBoxLayout;
            fila->setSpacing(10);
            fila->addWidget(glifoDelSaldo(Icono::visto, tema.primary, c.dentro), 0, Qt::AlignTop);
            // The sentences are plain char literals with accented letters, so they are read as
            // UTF-8; read as Latin-1, a word such as "día" would come out garbled.
            fila->addWidget(rotulo(QString::fromUtf8(linea), c.dentro), 1);
            c.columna->addLayout(fila);
        }
        c.columna->addSpacing(4);
        // The plan's prices are in cents and go through `dolaresDeCentavos`, while balances,
        // spending and receipts are in micros and go through `dolares`. The two helpers are not
        // interchangeable.
        c.columna->addWidget(tituloDeTarjeta(QStringLiteral("Desde ") +
                                                 saldo::dolaresDeCentavos(estado.baseCents) +
                                                 QStringLiteral(" al mes."),
                                             c.dentro));
        // During the trial a pending top-up stands for a request already sent, so the waiting note
        // takes the place of the button and a second request cannot be started from here. The
        // entry is also listed further down, where it can be cancelled.
        if (!estado.pendingRecharges.empty()) {
            auto* fila = new QHBoxLayout;
            fila->setSpacing(10);
            fila->addWidget(glifoDelSaldo(Icono::relojDeArena, tema.onSurfaceVariant, c.dentro), 0,
                            Qt::AlignTop);
            QLabel* recibida = rotulo(QStringLiteral("Ya tenemos tu solicitud. Te escribimos "
                                                     "enseguida para arreglar el pago."),
                                      c.dentro, "apagado");
            recibida->setObjectName(QStringLiteral("saldo-recibida"));
            fila->addWidget(recibida, 1);
            c.columna->addLayout(fila);
        } else {
            QPushButton* quiero =
                botonDelSaldo(QStringLiteral("Quiero el bot"), QStringLiteral("saldo-quiero"),
                              "filled", Icono::rayo, tema.onPrimary, c.dentro);
            connect(quiero, &QPushButton::clicked, this, [this] { contratar(); });
            acciones_ << quiero;
            c.columna->addWidget(quiero, 0, Qt::AlignLeft);
        }
        columna->addWidget(c.tarjeta(QStringLiteral("saldo-oferta"), lista));
    } else if (estado.pagaElCliente()) {
        // A client who pays for the messages directly has no balance here, so this card shows the
        // month's spending and offers no top-up.
        CuerpoDeTarjeta c = cuerpoDeTarjeta();
        c.columna->addWidget(notaPequena(QStringLiteral("Llevas gastado este mes"), c.dentro));
        QLabel* monto = conEstilo(rotulo(saldo::dolares(estado.gastoTotalDelMes()), c.dentro),
                                  TextStyle::headlineSmall);
        monto->setObjectName(QStringLiteral("saldo-monto"));
        c.columna->addWidget(monto);
        if (!estado.explicacionDelPago.isEmpty()) {
            c.columna->addWidget(rotulo(estado.explicacionDelPago, c.dentro, "apagado"));
        }
        if (!estado.monthlySpend.empty()) {
            c.columna->addWidget(lineaDivisoria(c.dentro));
            for (const GastoDelMes& gasto : estado.monthlySpend) {
                // A row joins count and category word: 120 messages of "utility" read "120
                // confirmaciones", with their cost at the end.
                filaDelSaldo(rotulo(QString::number(gasto.mensajes) + QLatin1Char(' ') +
                                        palabraDeCategoria(gasto.category),
                                    c.dentro),
                             cifraDelSaldo(saldo::dolares(gasto.micros), c.dentro), c.columna);
            }
        }
        c.columna->addSpacing(4);
        QPushButton* ayuda = botonDelSaldo(QStringLiteral("No tengo tarjeta: llévenlo ustedes"),
                                           QStringLiteral("saldo-ayuda"), "outlined",
                                           Icono::auricular, tema.primary, c.dentro);
        connect(ayuda, &QPushButton::clicked, this, [this] { pedirAyuda(); });
        c.columna->addWidget(ayuda, 0, Qt::AlignLeft);
        columna->addWidget(c.tarjeta(QStringLiteral("saldo-gasto"), lista));
    } else {
        CuerpoDeTarjeta c = cuerpoDeTarjeta();
        c.columna->addWidget(notaPequena(QStringLiteral("Tienes"), c.dentro));
        // Only an amount below zero counts as red, so a balance of exactly 0 shows in the normal
        // style and without the note about answering on credit.
        const bool enRojo = estado.balanceMicros < 0;
        QLabel* monto = conEstilo(
            rotulo(saldo::dolares(estado.balanceMicros), c.dentro, enRojo ? "error" : nullptr),
            TextStyle::headlineSmall);
        monto->setObjectName(QStringLiteral("saldo-monto"));
        c.columna->addWidget(monto);
        if (enRojo) {
            QLabel* sinSaldo = rotulo(QStringLiteral("El bot siguió respondiendo sin saldo. Se "
                                                     "descuenta de tu próxima recarga."),
                                      c.dentro, "error");
            sinSaldo->setObjectName(QStringLiteral("saldo-sin-saldo"));
            c.columna->addWidget(sinSaldo);
        }
        c.columna->addSpacing(4);
        QPushButton* recargar =
            botonDelSaldo(QStringLiteral("Recargar"), QStringLiteral("saldo-recargar"), "filled",
                          Icono::mas, tema.onPrimary, c.dentro);
        // `this->` is needed because the local button `recargar` hides the method of the same
        // name; the same holds for `cancelar` below.
        connect(recargar, &QPushButton::clicked, this, [this] { this->recargar(); });
        acciones_ << recargar;
        c.columna->addWidget(recargar, 0, Qt::AlignLeft);
        columna->addWidget(c.tarjeta(QStringLiteral("saldo-saldo"), lista));
    }

    // The announced top-ups.
    if (!estado.pendingRecharges.empty()) {
        auto* pendientes = new QFrame(lista);
        pendientes->setObjectName(QStringLiteral("saldo-pendientes"));
        pendientes->setProperty("rol", QStringLiteral("aviso-visita"));
        auto* enPendientes = new QVBoxLayout(pendientes);
        enPendientes->setContentsMargins(16, 12, 12, 12);
        enPendientes->setSpacing(8);
        int i = 0;
        for (const RecargaPendiente& recarga : estado.pendingRecharges) {
            // The names follow the position in the list, not the top-up's id: the first row has
            // "saldo-pendiente-0-texto" and "saldo-pendiente-0-cancelar". After a rebuild with one
            // entry fewer, the same name can belong to another top-up.
            const QString clave = QStringLiteral("saldo-pendiente-") + QString::number(i++);
            auto* fila = new QHBoxLayout;
            fila->setSpacing(10);
            fila->addWidget(
                glifoDelSaldo(Icono::relojDeArena, tema.onTertiaryContainer, pendientes), 0,
                Qt::AlignVCenter);
            QLabel* texto = rotulo(QStringLiteral("Recarga de ") + saldo::dolares(recarga.micros) +
                                       QStringLiteral(" esperando confirmación. Entra en cuanto "
                                                      "comprobemos el pago."),
                                   pendientes);
            texto->setObjectName(clave + QStringLiteral("-texto"));
            fila->addWidget(texto, 1);
            auto* cancelar = new QPushButton(QStringLiteral("Cancelar"), pendientes);
            cancelar->setObjectName(clave + QStringLiteral("-cancelar"));
            cancelar->setProperty("variante", QStringLiteral("text"));
            // The id is copied because `recarga` refers into the snapshot, which is gone by the
            // time the button is clicked.
            const QString id = recarga.id;
            connect(cancelar, &QPushButton::clicked, this, [this, id] { this->cancelar(id); });
            acciones_ << cancelar;
            fila->addWidget(cancelar, 0, Qt::AlignVCenter);
            enPendientes->addLayout(fila);
        }
        columna->addWidget(pendientes);
    }

    // What the balance buys.
    if (!estado.pagaElCliente() && !estado.enPrueba()) {
        // Only clients with a prepaid balance reach this card; in the trial, or when the client
        // pays directly, there is no balance to divide.
        TarjetaDelSaldo t =
            tarjetaDelSaldo(QStringLiteral("Para cuánto te da"), estado.avisoTarifas);
        for (const Estimacion& estimacion : estado.estimaciones) {
            auto* izquierda = new QWidget(t.dentro);
            auto* textos = new QVBoxLayout(izquierda);
            textos->setContentsMargins(0, 0, 0, 0);
            textos->setSpacing(2);
            textos->addWidget(rotulo(estimacion.label, izquierda));
            textos->addWidget(notaPequena(
                estimacion.micros == 0
                    ? QStringLiteral("Sin coste")
                    : saldo::precioUnitario(estimacion.micros) + QStringLiteral(" cada uno"),
                izquierda));
            // The count and the colour are decided apart: a missing `mensajes` means no limit is
            // shown, while a price of 0 gives the "bien" role. With 250 messages at a price above
            // 0 the row ends in "~250" in the plain style.
            const QString cuantos =
                estimacion.mensajes ? QStringLiteral("~") + QString::number(*estimacion.mensajes)
                                    : QStringLiteral("Los que hagan falta");
            QLabel* derecha = conEstilo(
                cifraDelSaldo(cuantos, t.dentro, estimacion.micros == 0 ? "bien" : nullptr),
                TextStyle::titleMedium);
            filaDelSaldo(izquierda, derecha, t.columna);
        }
        columna->addWidget(t.cuerpo.tarjeta(QStringLiteral("saldo-para-cuanto"), lista));
    }

    // What costs nothing.
    if (!estado.gratis.isEmpty()) {
        TarjetaDelSaldo t = tarjetaDelSaldo(QStringLiteral("Esto no gasta saldo"), std::nullopt);
        for (const QString& cosa : estado.gratis) {
            auto* fila = new QHBoxLayout;
            fila->setSpacing(10);
            fila->addWidget(glifoDelSaldo(Icono::checkCirculo, verde, t.dentro), 0, Qt::AlignTop);
            fila->addWidget(rotulo(cosa, t.dentro), 1);
            t.columna->addLayout(fila);
        }
        columna->addWidget(t.cuerpo.tarjeta(QStringLiteral("saldo-gratis"), lista));
    }

    // Shown to both kinds of paying client. The total is printed as the state gives it and is not
    // added up from the rows above, so a new kind of row here does not change it.
    if (!estado.enPrueba()) {
        TarjetaDelSaldo t = tarjetaDelSaldo(
            QStringLiteral("Tu plan"),
            QStringLiteral("Es aparte del saldo: esto es lo que pagas por tener el bot."));
        filaDelSaldo(rotulo(QStringLiteral("Plan base"), t.dentro),
                     cifraDelSaldo(saldo::dolaresDeCentavos(estado.baseCents), t.dentro),
                     t.columna);
        for (const ExtraDelPlan& extra : estado.extras) {
            filaDelSaldo(rotulo(extra.label, t.dentro),
                         cifraDelSaldo(saldo::dolaresDeCentavos(extra.cents), t.dentro), t.columna);
        }
        t.columna->addWidget(lineaDivisoria(t.dentro));
        filaDelSaldo(tituloDeTarjeta(QStringLiteral("Total al mes"), t.dentro),
                     conEstilo(cifraDelSaldo(saldo::dolaresDeCentavos(estado.totalCents), t.dentro),
                               TextStyle::titleMedium),
                     t.columna);
        columna->addWidget(t.cuerpo.tarjeta(QStringLiteral("saldo-plan"), lista));
    }

    // The AI quota.
    if (!estado.enPrueba() && estado.aiUsage) {
        const CupoDeIA& cupo = *estado.aiUsage;
        TarjetaDelSaldo t = tarjetaDelSaldo(
            QStringLiteral("Inteligencia artificial"),
            QStringLiteral("Incluida en tu plan. Se usa cuando el bot redacta una respuesta que no "
                           "está en tus preguntas frecuentes."));
        auto* ia = new QWidget(t.dentro);
        ia->setObjectName(QStringLiteral("consumo-ia"));
        auto* enIa = new QVBoxLayout(ia);
        enIa->setContentsMargins(0, 0, 0, 0);
        enIa->setSpacing(8);
        // A missing percentage counts as 0, which keeps both the amber level and the low-quota
        // note off.
        const qint64 porcentaje = cupo.porcentaje.value_or(0);
        const QString fecha = saldo::fechaDeReinicio(cupo.reinicia);
        const QString usos = saldo::usos(cupo.llamadas);
        // `rol` styles the text and `nivel` the bar, and both must use the same limits. An
        // exhausted quota wins over the percentage: 79 is normal, 80 is amber, and any value with
        // `agotado` set is "error".
        const char* rol = cupo.agotado ? "error" : porcentaje >= 80 ? "aviso-ambar" : nullptr;
        const char* nivel = cupo.agotado ? "error" : porcentaje >= 80 ? "ambar" : "normal";
        // `topeMicros` has three meanings: absent is a plan without a limit, 0 is a plan without
        // AI, and another value is the limit itself. Only the last has something to fill a bar
        // with.
        if (cupo.topeMicros && *cupo.topeMicros != 0) {
            auto* barra = new QProgressBar(ia);
            barra->setObjectName(QStringLiteral("consumo-ia-barra"));
            barra->setProperty("rol", QStringLiteral("cupo"));
            barra->setProperty("nivel", QString::fromLatin1(nivel));
            barra->setTextVisible(false);
            barra->setRange(0, 100);
            // QProgressBar ignores a value outside its range, so 130 passed as it is would leave
            // the bar unfilled; clamped, it shows full. The clamp also comes before the cast, so
            // the narrowing to int loses nothing. The text below prints the percentage unclamped.
            barra->setValue(int(std::clamp<qint64>(porcentaje, 0, 100)));
            barra->setFixedHeight(8);
            enIa->addWidget(barra);
        }
        QString principal;
        // The order of these cases matters. A limit of 0 is tested before `agotado`, so a plan
        // without AI is never told it used up a quota, and the last case is reached only with a
        // real limit that is not exhausted.
        if (cupo.topeMicros && *cupo.topeMicros == 0) {
            principal = QStringLiteral(
                "Tu plan no incluye IA: el bot contesta con tus preguntas "
                "frecuentes y el menú, y lo que no sepa pasa a tu equipo.");
        } else if (cupo.agotado) {
            principal = QStringLiteral("Llegaste al cupo de este mes. Hasta ") + fecha +
                        QStringLiteral(
                            " el bot contesta con tus preguntas frecuentes y el menú, "
                            "y lo que no sepa pasa a tu equipo. Si necesitas más, "
                            "escríbenos.");
        } else if (!cupo.topeMicros) {
            principal = QStringLiteral("Este mes la IA se usó ") + usos +
                        QStringLiteral(". Tu plan no tiene tope.");
        } else {
            principal = QStringLiteral("Llevas el ") + QString::number(porcentaje) +
                        QStringLiteral(" % del cupo de este mes (se usó ") + usos +
                        QStringLiteral("). Vuelve a empezar ") + fecha + QLatin1Char('.');
        }
        QLabel* texto = rotulo(principal, ia, rol);
        texto->setObjectName(QStringLiteral("consumo-ia-texto"));
        enIa->addWidget(texto);
        // An exhausted quota is left out because the main text has already said so.
        if (!cupo.agotado && porcentaje >= 80) {
            QLabel* poco =
                rotulo(QStringLiteral("Te queda poco cupo este mes."), ia, "aviso-ambar");
            poco->setObjectName(QStringLiteral("consumo-ia-poco"));
            enIa->addWidget(poco);
        }
        // Advice on sparing the quota is pointless for a plan without AI, so a limit of 0 hides
        // it; a plan without a limit still gets it.
        if (!cupo.topeMicros || *cupo.topeMicros != 0) {
            QLabel* faq = notaPequena(QStringLiteral("Cada pregunta que añades a tus preguntas "
                                                     "frecuentes se contesta sin gastar cupo."),
                                      ia);
            faq->setObjectName(QStringLiteral("consumo-ia-faq"));
            enIa->addWidget(faq);
        }
        t.columna->addWidget(ia);
        columna->addWidget(t.cuerpo.tarjeta(QStringLiteral("saldo-ia"), lista));
    }

    if (!pintado.comprobantes.empty()) {
        TarjetaDelSaldo t = tarjetaDelSaldo(
            QStringLiteral("Comprobantes"),
            QStringLiteral("De cada recarga confirmada. Puedes guardarlos o reenviarlos."));
        int i = 0;
        for (const Comprobante& comprobante : pintado.comprobantes) {
            const QString clave = QStringLiteral("saldo-comprobante-") + QString::number(i++);
            auto* fila = new QHBoxLayout;
            fila->setSpacing(10);
            fila->addWidget(glifoDelSaldo(Icono::recibo, tema.onSurfaceVariant, t.dentro), 0,
                            Qt::AlignVCenter);
            auto* textos = new QVBoxLayout;
            textos->setSpacing(2);
            QLabel* numero = rotulo(QStringLiteral("N.º ") + QString::number(comprobante.number) +
                                        QStringLiteral(" · ") + saldo::dolares(comprobante.micros),
                                    t.dentro);
            numero->setObjectName(clave);
            textos->addWidget(numero);
            // The breakdown appears only for a tax above 0, so an absent tax and one of 0 both
            // leave the single line. With a subtotal of 10000000 and a tax of 1500000 it reads as
            // the first amount, " de saldo + ", the second, " de " and the label, or "impuesto"
            // when there is none.
            if (comprobante.taxMicros && *comprobante.taxMicros > 0) {
                QLabel* desglose = notaPequena(
                    saldo::dolares(comprobante.subtotalMicros.value_or(0)) +
                        QStringLiteral(" de saldo + ") + saldo::dolares(*comprobante.taxMicros) +
                        QStringLiteral(" de ") +
                        comprobante.taxLabel.value_or(QStringLiteral("impuesto")),
                    t.dentro);
                desglose->setObjectName(clave + QStringLiteral("-desglose"));
                textos->addWidget(desglose);
            }
            fila->addLayout(textos, 1);
            QPushButton* guardar =
                botonDelSaldo(QStringLiteral("Guardar"), clave + QStringLiteral("-guardar"), "text",
                              Icono::descargar, tema.primary, t.dentro);
            // The whole receipt is captured by value, since the snapshot it comes from does not
            // last until the click.
            connect(guardar, &QPushButton::clicked, this,
                    [this, comprobante] { guardarComprobante(comprobante); });
            fila->addWidget(guardar, 0, Qt::AlignVCenter);
            t.columna->addLayout(fila);
        }
        columna->addWidget(t.cuerpo.tarjeta(QStringLiteral("saldo-comprobantes"), lista));
    }

    if (!pintado.movimientos.empty()) {
        TarjetaDelSaldo t = tarjetaDelSaldo(QStringLiteral("Movimientos"), std::nullopt);
        // Takes at most `kMovimientosAlaVista` entries from the front, in the order the holder
        // gives them; nothing is sorted here.
        const int cuantos = std::min<int>(int(pintado.movimientos.size()), kMovimientosAlaVista);
        for (int i = 0; i < cuantos; ++i) {
            const Movimiento& movimiento = pintado.movimientos[size_t(i)];
            const QString clave = QStringLiteral("saldo-movimiento-") + QString::number(i);
            // The sign picks arrow, colour and amount style together. A movement of 0 counts as
            // money coming in, which agrees with the plus that `montoDelMovimiento` puts before
            // it.
            const bool gasto = movimiento.micros < 0;
            auto* fila = new QHBoxLayout;
            fila->setSpacing(10);
            fila->addWidget(glifoDelSaldo(gasto ? Icono::flechaArriba : Icono::flechaAbajo,
                                          gasto ? tema.onSurfaceVariant : verde, t.dentro),
                            0, Qt::AlignVCenter);
            QLabel* concepto = rotulo(movimiento.concepto, t.dentro);
            concepto->setObjectName(clave);
            fila->addWidget(concepto, 1);
            QLabel* monto = cifraDelSaldo(montoDelMovimiento(movimiento.micros), t.dentro,
                                          gasto ? nullptr : "bien");
            monto->setObjectName(clave + QStringLiteral("-monto"));
            fila->addWidget(monto, 0, Qt::AlignVCenter);
            t.columna->addLayout(fila);
        }
        columna->addWidget(t.cuerpo.tarjeta(QStringLiteral("saldo-historial"), lista));
    }
    // Takes up the spare height, so that a few short cards stay at the top instead of spreading
    // out.
    columna->addStretch();
    return lista;
}

// The click handler drops the returned task and the coroutine runs on without it, so the page can
// be destroyed while the sheet is open; `vivo` detects that.
QCoro::Task<void> BillingScreen::recargar() {
    const QPointer<BillingScreen> vivo(this);
    const std::optional<bool> hecho =
        co_await showRecargaSheet(this, servicios_.billing, servicios_.reloj);
    // Comparing with `true` is stricter than testing the optional: both an empty result and a
    // `false` one end without a message. The two methods below follow the same pattern.
    if (vivo && hecho == true) {
        showAppSnack(this, QStringLiteral("Recarga anotada. Se acredita al confirmarla."));
    }
}

QCoro::Task<void> BillingScreen::contratar() {
    const QPointer<BillingScreen> vivo(this);
    const std::optional<bool> hecho = co_await showContratarSheet(this, servicios_.billing);
    if (vivo && hecho == true) {
        showAppSnack(this, QStringLiteral("Solicitud enviada. Te escribimos enseguida."));
    }
}

QCoro::Task<void> BillingScreen::pedirAyuda() {
    const QPointer<BillingScreen> vivo(this);
    const std::optional<bool> hecho = co_await showAyudaSheet(this, servicios_.billing);
    if (vivo && hecho == true) {
        showAppSnack(this, QStringLiteral("Petición enviada. Te escribimos en cuanto la veamos."));
    }
}

// `id` is taken by value so that it lives in the coroutine's frame; a reference could dangle once
// the click handler has returned.
QCoro::Task<void> BillingScreen::cancelar(QString id) {
    const QPointer<BillingScreen> vivo(this);
    const std::optional<QString> error = co_await servicios_.billing.cancelarRecarga(id);
    // Here the optional carries the error, the reverse of the sheets above: an empty one means
    // success, for which no message is shown.
    if (vivo && error) {
        showAppSnack(this, *error, true);
    }
}

// Downloads the receipt first and only then asks where to put it, so a failed download never opens
// the dialog. The receipt is taken by value because it is still read after the first wait.
QCoro::Task<void> BillingScreen::guardarComprobante(Comprobante comprobante) {
    const QPointer<BillingScreen> vivo(this);
    const QString url = comprobante.url;
    const std::optional<QByteArray> bytes = co_await servicios_.billing.descargarComprobante(url);
    // This check must come before anything else, since `servicios_` and the message both belong to
    // the page. Only a missing result counts as a failed download below; an empty array goes on to
    // be saved.
    if (!vivo) {
        co_return;
    }
    if (!bytes) {
        showAppSnack(this, QStringLiteral("No se pudo descargar el comprobante."), true);
        co_return;
    }
    if (!servicios_.selector) {
        showAppSnack(this, QStringLiteral("No se pudo guardar el comprobante."), true);
        co_return;
    }
    // This local refers to the selector and lives in the coroutine's frame, so it remains valid
    // while the save is awaited.
    const GuardarArchivo guardar(*servicios_.selector);
    // Only the receipt's number goes into the suggested name.
    const QString nombre = QStringLiteral("comprobante-") + QString::number(comprobante.number) +
                           QStringLiteral(".pdf");
    const QString extension = QStringLiteral("pdf");
    const QString titulo = QStringLiteral("Guardar comprobante");
    bool guardado = false;
    try {
        guardado = co_await guardar.guardar(*bytes, extension, nombre, titulo);
    } catch (const ErrorDeArchivo&) {
        // The page may also have gone while the save was under way, so it is checked again on the
        // failure path too.
        if (vivo) {
            showAppSnack(this, QStringLiteral("No se pudo guardar el comprobante."), true);
        }
        co_return;
    }
    // A `false` result ends without a message, unlike the file error above, which is reported.
    if (vivo && guardado) {
        showAppSnack(this, QStringLiteral("Comprobante guardado"));
    }
}
