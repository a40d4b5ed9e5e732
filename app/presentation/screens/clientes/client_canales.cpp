/*
 * Draws one switch for each channel of the price list and turns a flip into a request through
 * ClientProvider. Both providers report back by signal: a change in the prices runs reconstruir,
 * which remakes the rows only when the channels differ, and a change in the client provider runs
 * actualizar, which repaints the existing rows. Canales holds the state they are painted from: the
 * set on screen, the set last accepted and the key of the change in flight. cambiar updates the
 * three around its request.
 */
#include "presentation/screens/clientes/client_canales.h"

#include "presentation/providers/client_provider.h"
#include "presentation/providers/precios_provider.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/lugar_del_foco.h"
#include "presentation/widgets/opciones.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdlib>
#include <utility>

// The sign needs its own step because integer division drops it below one unit: -50 gives entero 0
// and resto 50, so "-" is added to make "-0.50", while -150 already carries it in entero -1. The
// remainder is padded to two digits, so 905 reads "9.05" and not "9.5".
QString precioMensualDeCanal(qint64 cents) {
    const qint64 entero = cents / 100;
    const qint64 resto = std::abs(cents % 100);
    const QString signo = cents < 0 && entero == 0 ? QStringLiteral("-") : QString();
    return signo + QString::number(entero) + QLatin1Char('.') +
           QStringLiteral("%1").arg(resto, 2, 10, QLatin1Char('0')) + QStringLiteral(" $ al mes");
}

FilaCanal::FilaCanal(const Precio& precio, std::function<void(bool)> alCambiar, QWidget* parent)
    : QWidget(parent), precio_(precio) {
    setObjectName(QStringLiteral("canal-") + precio.key);
    auto* fila = new QHBoxLayout(this);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(8);
    // A base price is written as an amount even at zero; for the others, zero cents means the
    // channel comes with the base plan.
    const QString precioTexto = precio.esBase() || precio.cents != 0
                                    ? precioMensualDeCanal(precio.cents)
                                    : QStringLiteral("Incluido en el plan base");
    fila_ = new SwitchRow(precio.label.isEmpty() ? precio.key : precio.label, precioTexto, this);
    fila_->setObjectName(QStringLiteral("canal-") + precio.key + QStringLiteral("-interruptor"));
    fila->addWidget(fila_, 1);
    giro_ = new QProgressBar(this);
    giro_->setObjectName(QStringLiteral("canal-") + precio.key + QStringLiteral("-giro"));
    // An equal minimum and maximum puts QProgressBar in its busy mode, since the length of a
    // request is unknown.
    giro_->setRange(0, 0);
    giro_->setTextVisible(false);
    giro_->setFixedSize(24, 4);
    giro_->hide();
    fila->addWidget(giro_, 0, Qt::AlignVCenter);
    connect(fila_, &SwitchRow::toggled, this,
            [this, alCambiar = std::move(alCambiar)](bool encendido) {
                // setChecked in mostrar also raises toggled; without this test, painting the state
                // would send it back as a new change.
                if (!mostrando_) {
                    alCambiar(encendido);
                }
            });
}

void FilaCanal::mostrar(bool encendido, bool deshabilitado, bool enCurso) {
    mostrando_ = true;
    fila_->setChecked(encendido);
    mostrando_ = false;
    habilitarConSuFoco(fila_, !deshabilitado);
    giro_->setVisible(enCurso);
}

Canales::Canales(ClientProvider& clientes, PreciosProvider& precios, const Client& cliente,
                 QWidget* parent)
    : QWidget(parent), clientes_(clientes), precios_(precios), cliente_(cliente) {
    setObjectName(QStringLiteral("cliente-canales"));
    for (const QString& canal : cliente.unlockedChannels) {
        desbloqueados_.insert(canal);
    }
    // Until the first accepted change, a refusal goes back to the set the record opened with.
    aceptados_ = desbloqueados_;
    auto* columna = new QVBoxLayout(this);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(4);
    auto* lienzo = new QWidget(this);
    lineas_ = new QVBoxLayout(lienzo);
    lineas_->setContentsMargins(0, 0, 0, 0);
    lineas_->setSpacing(2);
    columna->addWidget(lienzo);
    QLabel* nota =
        cliente.planStatus == u"activo"
            ? notaPequena(QStringLiteral("Cada canal encendido se le suma a su cuota mensual. "
                                         "Mientras esté apagado, la API le impide conectarlo "
                                         "aunque tenga las credenciales."),
                          this)
            : rotulo(QStringLiteral("Ojo: su plan no está en «Con bot», así que aunque enciendas "
                                    "canales aquí no podrá usarlos. Cambia primero el plan."),
                     this, "error");
    nota->setObjectName(QStringLiteral("cliente-canales-nota"));
    columna->addWidget(nota);
    connect(&precios_, &SessionNotifier::changed, this, [this] { reconstruir(); });
    connect(&clientes_, &SessionNotifier::changed, this, [this] { actualizar(); });
    reconstruir();
}

void Canales::showEvent(QShowEvent* evento) {
    QWidget::showEvent(evento);
    if (pedida_) {
        return;
    }
    pedida_ = true;
    // After the first frame, and only once.
    QTimer::singleShot(0, this, [this] {
        // The list may have arrived between the first showing and this call, so it is tested here
        // and not when the timer is set.
        if (precios_.precios().empty()) {
            precios_.load(false);
        }
    });
}

void Canales::reconstruir() {
    std::vector<Precio> canales;
    for (const Precio& p : precios_.precios()) {
        if (p.esCanal()) {
            canales.push_back(p);
        }
    }
    // An empty filas_ counts as different, so the first call puts up the loading line. When the
    // prices are the same the rows stay, and with them the focus and any change being shown.
    bool iguales = int(canales.size()) == filas_.size() && !filas_.isEmpty();
    for (int i = 0; iguales && i < filas_.size(); ++i) {
        iguales = filas_[i]->precio() == canales[std::size_t(i)];
    }
    if (!iguales) {
        // The focus is noted before the rows are deleted and given back once their replacements
        // exist.
        const LugarDelFoco foco = LugarDelFoco::actual();
        // takeAt hands over the layout item but does not delete its widget, so both are deleted
        // here.
        while (QLayoutItem* item = lineas_->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        filas_.clear();
        if (canales.empty()) {
            auto* cargando = notaPequena(QStringLiteral("Cargando la lista de canales…"), this);
            cargando->setObjectName(QStringLiteral("cliente-canales-cargando"));
            lineas_->addWidget(cargando);
        }
        for (const Precio& p : canales) {
            // The key is copied into the callback because canales ends with this call and the row
            // lives on.
            auto* fila = new FilaCanal(
                p, [this, key = p.key](bool encendido) { cambiar(key, encendido); }, this);
            lineas_->addWidget(fila);
            filas_.append(fila);
        }
        foco.devolver();
    }
    actualizar();
}

void Canales::actualizar() {
    const bool guardando = clientes_.saving();
    for (FilaCanal* fila : filas_) {
        const Precio& p = fila->precio();
        const bool incluido = p.incluidoEnLaBase();
        // The running line rests too, so no second request can cross the first.
        fila->mostrar(incluido || desbloqueados_.contains(p.key),
                      guardando || incluido || enCurso_.has_value(), enCurso_ == p.key);
    }
}

QCoro::Task<void> Canales::cambiar(QString canal, bool encendido) {
    // A flip that arrives during another change is dropped; actualizar puts its switch back to the
    // set on screen.
    if (enCurso_) {
        actualizar();
        co_return;
    }
    // The sheet can be closed during the request, so no member is touched after the wait until
    // this pointer is tested.
    const QPointer<Canales> vivo(this);
    enCurso_ = canal;
    if (encendido) {
        desbloqueados_.insert(canal);
    } else {
        desbloqueados_.remove(canal);
    }
    actualizar();
    const QString id = cliente_.id;
    const std::optional<QString> error = co_await clientes_.desbloquearCanal(id, canal, encendido);
    if (!vivo) {
        co_return;
    }
    enCurso_.reset();
    if (error) {
        // The whole set can be restored because one change runs at a time: only this channel
        // differs from aceptados_.
        desbloqueados_ = aceptados_;
        showAppSnack(this, *error, true);
    } else {
        aceptados_ = desbloqueados_;
    }
    actualizar();
}
