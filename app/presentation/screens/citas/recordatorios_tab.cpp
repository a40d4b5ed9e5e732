/*
 * Shows the patients to remind and, on each pending card, the ways that are open to do it. The tab
 * keeps no list of its own: pintar() rebuilds the content from the provider's state whenever
 * `changed` is emitted. A card's buttons carry only the item's id into the coroutines enviar(),
 * marcarAMano() and abrirWhatsApp(), and the first two wait for the provider and report its error
 * or a success text. The free functions hold the wording and the card's layout and know nothing of
 * the tab. Both the tab and seguirLosRecordatorios() start a load only while the provider is idle.
 */
#include "presentation/screens/citas/recordatorios_tab.h"

#include "core/navegador/abrir_whatsapp.h"
#include "core/theme/app_theme.h"
#include "core/theme/responsive.h"
#include "presentation/providers/recordatorios_provider.h"
#include "presentation/widgets/app_card.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/content_container.h"
#include "presentation/widgets/estados.h"
#include "presentation/widgets/fila_que_se_parte.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/pildora_tenida.h"
#include "presentation/widgets/preguntar.h"
#include "presentation/widgets/retirar.h"
#include "presentation/widgets/tirar_para_refrescar.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace {

constexpr int kIconoDelRecordatorio = 16;

QPushButton* botonDelRecordatorio(const QString& texto, Icono glifo, const char* variante,
                                  const char* clave, QWidget* parent) {
    const AppTheme& tema = AppTheme::of(parent);
    auto* boton = new QPushButton(texto, parent);
    boton->setObjectName(QString::fromLatin1(clave));
    boton->setProperty("variante", QString::fromLatin1(variante));
    // Compares the text, not the pointers. A filled button is painted in the primary colour, so
    // its icon needs the contrasting one.
    const bool lleno = qstrcmp(variante, "filled") == 0;
    boton->setIcon(icono(glifo, lleno ? tema.onPrimary : tema.primary));
    boton->setIconSize(QSize(18, 18));
    return boton;
}

// The phone, "+" and its digits as the server keeps them, in bold and selectable.
QWidget* telefonoDelRecordatorio(const QString& telefono, QWidget* parent) {
    const AppTheme& tema = AppTheme::of(parent);
    auto* fila = new QWidget(parent);
    fila->setObjectName(QStringLiteral("recordatorio-telefono"));
    auto* linea = new QHBoxLayout(fila);
    linea->setContentsMargins(0, 0, 0, 0);
    linea->setSpacing(6);
    // The "+" exists only on screen; `telefono` is expected without it.
    QLabel* numero = textoPlano(QStringLiteral("+") + telefono, fila);
    numero->setObjectName(QStringLiteral("recordatorio-numero"));
    QFont negrita = numero->font();
    negrita.setWeight(QFont::Bold);
    numero->setFont(negrita);
    numero->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* glifo = new QLabel(fila);
    glifo->setPixmap(icono(Icono::telefono, tema.onSurfaceVariant)
                         .pixmap(kIconoDelRecordatorio, kIconoDelRecordatorio));
    // As tall as one line of the bold number and aligned to the top, so the glyph stays beside the
    // first line if the label grows taller.
    glifo->setFixedSize(kIconoDelRecordatorio, QFontMetrics(negrita).height());
    glifo->setAlignment(Qt::AlignCenter);
    linea->addWidget(glifo, 0, Qt::AlignTop);
    linea->addWidget(numero, 1);
    return fila;
}

}  // namespace

// The results are worded to follow "Enviar por ", which is why the web chat brings its article and
// an unknown or empty channel still yields a phrase that reads well.
QString nombreDelCanal(QStringView canal) {
    if (canal == u"whatsapp") {
        return QStringLiteral("WhatsApp");
    }
    if (canal == u"telegram") {
        return QStringLiteral("Telegram");
    }
    if (canal == u"facebook") {
        return QStringLiteral("Messenger");
    }
    if (canal == u"instagram") {
        return QStringLiteral("Instagram");
    }
    if (canal == u"web") {
        return QStringLiteral("el chat de la web");
    }
    return QStringLiteral("su canal");
}

// Explains a missing "Enviar" button, or the lack of both buttons. It follows the same two
// conditions that filaDeRecordatorio() uses to decide which buttons to draw, so the two must
// change together.
std::optional<QString> porQueNoSeEnvia(const ParaRecordar& item) {
    // These two states have their own line or button on the card, so no reason is added to them.
    if (item.enviando() || item.requiereRevision()) {
        return std::nullopt;
    }
    const bool whatsapp = item.puedeAbrirWhatsApp();
    const bool enviable = item.puedeEnviarse();
    if (!whatsapp && !enviable) {
        // With neither way open, the channel tells the cases apart: one means there was a
        // conversation that can no longer be used, none means the appointment was noted by hand.
        return item.canal ? QStringLiteral("No dejó un teléfono válido y por su canal ya no se le "
                                           "puede escribir. Hay que llamarle.")
                          : QStringLiteral("Esta cita se apuntó a mano y no dejó teléfono. Hay "
                                           "que llamarle.");
    }
    // Only WhatsApp by hand is left here. A channel other than "whatsapp", such as "telegram",
    // gets no explanation: the card then just shows the WhatsApp button.
    if (whatsapp && !enviable) {
        if (!item.canal) {
            return QStringLiteral("Esta cita se apuntó a mano: no hay conversación por la que "
                                  "escribirle.");
        }
        if (*item.canal == u"whatsapp") {
            return QStringLiteral("Escribió hace más de 24 horas, así que por la aplicación solo "
                                  "saldría con plantilla. Desde tu WhatsApp sí puedes.");
        }
    }
    return std::nullopt;
}

QString resumenDeRecordatorios(int total, int sinRecordar) {
    const QString n = QString::number(total);
    if (sinRecordar == 0) {
        return QStringLiteral("Todos avisados. ") + n +
               QStringLiteral(" citas en las próximas 24 horas.");
    }
    if (sinRecordar == 1) {
        return QStringLiteral("Falta avisar a 1 paciente de los ") + n +
               QStringLiteral(" que tienen cita en las próximas 24 horas.");
    }
    return QStringLiteral("Faltan ") + QString::number(sinRecordar) +
           QStringLiteral(" pacientes por avisar, de los ") + n +
           QStringLiteral(" con cita en las próximas 24 horas.");
}

// With 3 pending it reads "Avisar mañana (3)"; with none the brackets go too.
QString etiquetaDeAvisar(int sinRecordar) {
    return sinRecordar >= 1 ? QStringLiteral("Avisar mañana (%1)").arg(sinRecordar)
                            : QStringLiteral("Avisar mañana");
}

void seguirLosRecordatorios(QPushButton* segmento, RecordatoriosProvider& recordatorios) {
    const QPointer<RecordatoriosProvider> vivo(&recordatorios);
    const auto rotular = [segmento, vivo] {
        if (vivo) {
            segmento->setText(etiquetaDeAvisar(vivo->sinRecordar()));
        }
    };
    // The button is the context object, so the connection ends with it and the raw `segmento` in
    // the lambda is not used after the button is gone.
    QObject::connect(&recordatorios, &SessionNotifier::changed, segmento, rotular);
    // The signal tells only of later changes, so the current count is written once here.
    rotular();
    // Loading from here lets the count appear without the tab being opened. A provider that is
    // loading, ready or in error is left alone.
    if (recordatorios.estado() == LoadState::idle) {
        const bool showSpinner = false;
        recordatorios.load(showSpinner);
    }
}

// Builds one card from a snapshot of the item; it does not update itself, and a change of state
// needs a new card. `ocupada` disables its buttons. Each callback in `acciones` is moved into one
// button at most, so none may be used again further down.
AppCard* filaDeRecordatorio(const ParaRecordar& item, bool ocupada, AccionesDeRecordatorio acciones,
                            QWidget* parent) {
    const AppTheme& tema = AppTheme::of(parent);
    auto* cuerpo = new QWidget;
    auto* columna = new QVBoxLayout(cuerpo);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(6);

    auto* cabeza = new QHBoxLayout;
    cabeza->setSpacing(12);
    QLabel* nombre = rotulo(item.paciente, cuerpo);
    nombre->setObjectName(QStringLiteral("recordatorio-paciente"));
    nombre->setFont(tema.textStyle(TextStyle::labelLarge, nombre->font()));
    cabeza->addWidget(nombre, 1, Qt::AlignVCenter);
    if (item.hecho()) {
        // A reminder recorded by hand and one sent by the application both count as done and
        // differ only in this wording.
        auto* hecho = new PildoraTenida(
            item.yaAMano ? QStringLiteral("Avisado a mano") : QStringLiteral("Avisado"),
            QColor::fromRgba(AppColors::kVerde), Icono::visto, cuerpo);
        hecho->setObjectName(QStringLiteral("recordatorio-hecho"));
        cabeza->addWidget(hecho, 0, Qt::AlignTop);
    }
    columna->addLayout(cabeza);

    QLabel* cuando =
        notaPequena(item.cuando + QStringLiteral(" · con ") + item.profesional, cuerpo);
    cuando->setObjectName(QStringLiteral("recordatorio-cuando"));
    columna->addWidget(cuando);
    if (item.telefono && !item.telefono->isEmpty()) {
        columna->addWidget(telefonoDelRecordatorio(*item.telefono, cuerpo));
    }

    // A finished reminder stops at the name, the time and the phone. For the rest, the blocks
    // below are independent of each other, so a card can show a sending error together with the
    // check button.
    if (!item.hecho()) {
        if (item.enviando()) {
            QLabel* enCurso =
                rotulo(QStringLiteral("Envío en curso. Actualiza en un momento."), cuerpo, "apagado");
            enCurso->setObjectName(QStringLiteral("recordatorio-enviando"));
            columna->addWidget(enCurso);
        }
        if (item.errorEnvio) {
            QLabel* error = rotulo(*item.errorEnvio, cuerpo, "error");
            error->setObjectName(QStringLiteral("recordatorio-error-envio"));
            columna->addWidget(error);
        }
        if (item.requiereRevision()) {
            auto* comprobado = new QPushButton(icono(Icono::checkContorno, tema.primary),
                                               QStringLiteral("Ya comprobé que recibió el aviso"),
                                               cuerpo);
            comprobado->setObjectName(QStringLiteral("recordatorio-comprobado"));
            comprobado->setProperty("variante", QStringLiteral("text"));
            comprobado->setEnabled(!ocupada);
            // Checking by hand ends in the same action as having written by hand: the item is
            // marked as done. The button is also the context, so the connection goes when the card
            // is replaced.
            QObject::connect(comprobado, &QPushButton::clicked, comprobado,
                             std::move(acciones.marcarAMano));
            columna->addWidget(comprobado, 0, Qt::AlignLeft);
        }
        if (const std::optional<QString> motivo = porQueNoSeEnvia(item)) {
            columna->addWidget(
                avisoAmbar(*motivo, QStringLiteral("recordatorio-por-que-no"), cuerpo));
        }
        const bool whatsapp = item.puedeAbrirWhatsApp();
        const bool enviable = item.puedeEnviarse();
        // With neither button to show, the row and its extra space are left out.
        if (whatsapp || enviable) {
            columna->addSpacing(4);
            // The buttons go onto a second line on a narrow window.
            auto* botones = new FilaQueSeParte(cuerpo, 8);
            botones->setObjectName(QStringLiteral("recordatorio-botones"));
            if (whatsapp) {
                QPushButton* abrir = botonDelRecordatorio(QStringLiteral("Abrir WhatsApp"),
                                                          Icono::chat, "filled",
                                                          "recordatorio-whatsapp", cuerpo);
                abrir->setEnabled(!ocupada);
                QObject::connect(abrir, &QPushButton::clicked, abrir,
                                 std::move(acciones.abrirWhatsApp));
                botones->agregar(abrir);
            }
            if (enviable) {
                // filas() sets `ocupada` on the whole list while the provider has an action in
                // progress, so this label changes on each card that can be sent and not only on
                // the one pressed.
                const QString texto = ocupada ? QStringLiteral("Enviando…")
                                              : QStringLiteral("Enviar por ") +
                                                    nombreDelCanal(item.canal.value_or(QString()));
                QPushButton* enviar = botonDelRecordatorio(texto, Icono::enviar, "outlined",
                                                           "recordatorio-enviar", cuerpo);
                enviar->setEnabled(!ocupada);
                QObject::connect(enviar, &QPushButton::clicked, enviar,
                                 std::move(acciones.enviar));
                botones->agregar(enviar);
            }
            columna->addWidget(botones);
        }
    }

    auto* tarjeta = new AppCard(cuerpo, QMargins(16, 14, 16, 14), {}, parent);
    // The id makes the name unique in the list, so a given patient's card can be found by it.
    tarjeta->setObjectName(QStringLiteral("recordatorio-") + item.id);
    return tarjeta;
}

RecordatoriosTab::RecordatoriosTab(RecordatoriosProvider& recordatorios, UrlLauncher* lanzador,
                                   QWidget* parent)
    : QWidget(parent), recordatorios_(recordatorios), vivo_(&recordatorios), lanzador_(lanzador) {
    setObjectName(QStringLiteral("recordatorios"));
    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    auto* lienzo = new QWidget;
    lugar_ = new QVBoxLayout(lienzo);
    lugar_->setSpacing(0);
    lista_ = desplazableSinMarco(lienzo, this);
    lista_->setObjectName(QStringLiteral("lista-de-recordatorios"));
    lista_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    new TirarParaRefrescar(lista_, [this] { return recargar(); });
    raiz->addWidget(lista_);

    connect(&recordatorios_, &SessionNotifier::changed, this, &RecordatoriosTab::pintar);
    // Draws the state as it is now; an idle provider shows as loading, which the deferred load
    // below makes true.
    pintar();
    // Waits for the event loop, so the load's signals do not arrive during construction. The state
    // is looked at again inside because someone else, such as seguirLosRecordatorios(), may have
    // started the load meanwhile.
    QTimer::singleShot(0, this, [this] {
        if (vivo_ && recordatorios_.estado() == LoadState::idle) {
            recordatorios_.load();
        }
    });
}

void RecordatoriosTab::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Worked out at each resize and not once in the constructor, because the width class can
    // change while the tab is open.
    const int lado = ResponsiveContext::isMobile(this) ? 16 : 24;
    lugar_->setContentsMargins(lado, lado, lado, lado);
}

QCoro::Task<void> RecordatoriosTab::recargar() {
    if (!vivo_) {
        co_return;
    }
    const bool showSpinner = false;
    // Nothing of the tab is used after this wait, so unlike the actions below it needs no guard
    // for the tab itself.
    co_await recordatorios_.load(showSpinner);
}

// Looks the item up again when it is needed and returns a copy, so the caller can keep it across a
// wait even if the provider replaces its list. Nothing is returned when the id has left the list
// or the provider is gone.
std::optional<ParaRecordar> RecordatoriosTab::item(const QString& id) const {
    if (!vivo_) {
        return std::nullopt;
    }
    for (const ParaRecordar& r : recordatorios_.pendientes()) {
        if (r.id == id) {
            return r;
        }
    }
    return std::nullopt;
}

void RecordatoriosTab::pintar() {
    if (!vivo_) {
        return;
    }
    // The content is built anew on each change, so a card and its callbacks may disappear while an
    // action started from them is still waiting.
    contenido_ = reemplazarPieza(lugar_, contenido_, contenido(), lista_);
}

// pintar() has already checked that the provider exists; any other caller must do the same.
QWidget* RecordatoriosTab::contenido() {
    switch (recordatorios_.estado()) {
        case LoadState::idle:
        case LoadState::loading:
            return cargandoCentrado(QStringLiteral("recordatorios-cargando"));
        case LoadState::error: {
            auto* error = new EmptyState(Icono::errorContorno, QStringLiteral("No se pudieron cargar"),
                                         recordatorios_.error().value_or(QString()),
                                         QStringLiteral("Reintentar"), [this] {
                                             // Pressed at some later moment, so the provider is
                                             // checked again then.
                                             if (vivo_) {
                                                 recordatorios_.load();
                                             }
                                         });
            error->setObjectName(QStringLiteral("recordatorios-error"));
            error->actionButton()->setIcon(icono(Icono::refrescar, AppTheme::of(this).onPrimary));
            return error;
        }
        case LoadState::ready:
            break;
    }
    if (recordatorios_.pendientes().empty()) {
        auto* vacio = new EmptyState(
            Icono::campanaSonando, QStringLiteral("No hay citas en las próximas 24 horas"),
            QStringLiteral("Aquí saldrán los pacientes a los que recordarles la cita, con un botón "
                           "para avisarles."));
        vacio->setObjectName(QStringLiteral("recordatorios-vacio"));
        return vacio;
    }
    return filas();
}

QWidget* RecordatoriosTab::filas() {
    const std::vector<ParaRecordar> items = recordatorios_.pendientes();
    auto* todas = new QWidget;
    todas->setObjectName(QStringLiteral("recordatorios-filas"));
    auto* columna = new QVBoxLayout(todas);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(12);
    QLabel* resumen = rotulo(
        resumenDeRecordatorios(static_cast<int>(items.size()), recordatorios_.sinRecordar()), todas);
    resumen->setObjectName(QStringLiteral("recordatorios-resumen"));
    columna->addWidget(resumen);
    // One action in progress blocks the buttons of the whole list, while r.enviando() below blocks
    // just its own card.
    const bool algoEnCurso = recordatorios_.haciendo().has_value();
    for (const ParaRecordar& r : items) {
        // The id is copied into each lambda because `r` refers to the local `items`, which ends
        // with this function.
        AccionesDeRecordatorio acciones{
            .enviar = [this, id = r.id] { enviar(id); },
            .marcarAMano = [this, id = r.id] { marcarAMano(id); },
            .abrirWhatsApp = [this, id = r.id] { abrirWhatsApp(id); }};
        columna->addWidget(
            filaDeRecordatorio(r, algoEnCurso || r.enviando(), std::move(acciones), todas));
    }
    columna->addStretch();
    return todas;
}

// Takes the id by value so that it lives in the coroutine's frame: the provider's signal can
// rebuild the cards during the wait and destroy the lambda that held the original.
QCoro::Task<void> RecordatoriosTab::enviar(QString id) {
    const QPointer<RecordatoriosTab> vivo(this);
    // Two lifetimes are watched: vivo_ is the provider, needed to start, and `vivo` is the tab,
    // needed after the wait to show the message.
    if (!vivo_) {
        co_return;
    }
    const std::optional<QString> error = co_await recordatorios_.enviar(id);
    if (!vivo) {
        co_return;
    }
    // No value means success, so the same optional picks both the text and whether the message is
    // shown as an error.
    showAppSnack(this, error.value_or(QStringLiteral("Recordatorio enviado")), error.has_value());
}

// Reached from the card's check button and from abrirWhatsApp() after a yes.
QCoro::Task<void> RecordatoriosTab::marcarAMano(QString id) {
    const QPointer<RecordatoriosTab> vivo(this);
    if (!vivo_) {
        co_return;
    }
    const std::optional<QString> error = co_await recordatorios_.marcarAMano(id);
    if (!vivo) {
        co_return;
    }
    showAppSnack(this, error.value_or(QStringLiteral("Apuntado")), error.has_value());
}

// Opening the conversation does not tell whether the message was sent, so the user is asked
// afterwards and only a yes marks the reminder as done.
QCoro::Task<void> RecordatoriosTab::abrirWhatsApp(QString id) {
    const QPointer<RecordatoriosTab> vivo(this);
    // Covers a missing provider as well, since item() then returns nothing.
    const std::optional<ParaRecordar> elegido = item(id);
    if (!elegido) {
        co_return;
    }
    const QString telefono = elegido->telefono.value_or(QString());
    if (telefono.isEmpty()) {
        showAppSnack(this, QStringLiteral("Esta cita no tiene telefono guardado."), true);
        co_return;
    }
    // Only the digits reach the link; the text goes as one encoded component.
    const bool abierto = lanzador_ && AbrirWhatsApp(*lanzador_).conversacion(telefono, elegido->texto);
    // Reached without a launcher too. The number is put in the message so the user can still write
    // or call by other means.
    if (!abierto) {
        showAppSnack(this,
                     QStringLiteral("No se pudo abrir WhatsApp. El número es +") + telefono +
                         QStringLiteral("."),
                     true);
        co_return;
    }
    Pregunta pregunta{
        .titulo = QStringLiteral("¿Se lo enviaste a ") + elegido->paciente + QStringLiteral("?"),
        .texto = QStringLiteral(
            "Si lo marcas, no se le volverá a recordar — ni a mano ni automáticamente."),
        .no = QStringLiteral("Todavía no"),
        .si = QStringLiteral("Sí, ya está"),
        .peligro = false,
        .clave = QStringLiteral("recordatorio-confirmar")};
    QWidget* sobre = this;
    const bool enviado = co_await preguntar(sobre, std::move(pregunta));
    // The question may stay open for long, so the tab is checked before one of its methods is
    // called. A no leaves the reminder pending.
    if (!vivo || !enviado) {
        co_return;
    }
    // marcarAMano() checks the provider again by itself, which covers the time the question was
    // open.
    co_await marcarAMano(id);
}
