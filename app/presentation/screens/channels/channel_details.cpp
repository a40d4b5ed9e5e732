/*
 * Builds the panel that shows one channel's state and the actions it allows. DetalleDelCanal keeps
 * a copy of the channel and, at each change of the provider, has detalleDelCanal() pick the view
 * by channel id and puts it in place of the old one. The views are snapshots: they read their data
 * while being built and are not updated afterwards. Clicks leave through the callbacks in
 * AccionesDelCanal, except the store chat switch, which writes to the provider itself. The outcome
 * of a write shows up when the provider announces a change and the view is built again.
 */
#include "presentation/screens/channels/channel_details.h"

#include "core/config/app_config.h"
#include "core/theme/app_theme.h"
#include "core/utils/clock.h"
#include "presentation/providers/channel_provider.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/copiable.h"
#include "presentation/widgets/channel_chip.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/opciones.h"
#include "presentation/widgets/retirar.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QCoro/QCoroTask>
#include <QFontDatabase>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <initializer_list>
#include <utility>

namespace {

// Installs the layout on `vista`, and a widget can hold just one, so call this once for each
// widget and keep the pointer. The margins are zero because the place that holds the view gives
// the spacing around it.
QVBoxLayout* detColumna(QWidget* vista, int separacion = 12) {
    auto* columna = new QVBoxLayout(vista);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(separacion);
    return columna;
}

QLabel* detGlifo(Icono glifo, const QColor& color, int lado, QWidget* parent) {
    auto* signo = new QLabel(parent);
    signo->setPixmap(icono(glifo, color).pixmap(lado, lado));
    // Fixed to the size of the pixmap so that a row with a stretching text cannot widen the
    // glyph's cell.
    signo->setFixedSize(lado, lado);
    return signo;
}

// A small glyph before a text that wraps.
QWidget* detConGlifo(Icono glifo, const QColor& color, const QString& texto, const char* rol,
                     QWidget* parent) {
    auto* fila = new QWidget(parent);
    auto* capa = new QHBoxLayout(fila);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(8);
    // Aligned to the top so that the glyph stays beside the first line when the text wraps to
    // several; the text takes the remaining width through its stretch of 1.
    capa->addWidget(detGlifo(glifo, color, 18, fila), 0, Qt::AlignTop);
    capa->addWidget(rotulo(texto, fila, rol), 1);
    return fila;
}

// A full-width box in the sheet's `rol` with a glyph before its text; what goes under the
// text goes into `columna`.
struct DetCaja {
    // Both pointers are owned through Qt: `columna` is nested in the layout of `marco`, so it is
    // valid as long as the frame lives, and widgets added to it become children of the frame.
    QFrame* marco;
    QVBoxLayout* columna;
};

DetCaja detCaja(const char* rol, Icono glifo, const QColor& tinta, const QString& texto,
                const char* rolDelTexto, QWidget* parent) {
    auto* marco = new QFrame(parent);
    marco->setProperty("rol", QString::fromLatin1(rol));
    auto* fila = new QHBoxLayout(marco);
    fila->setContentsMargins(12, 10, 12, 10);
    fila->setSpacing(10);
    fila->addWidget(detGlifo(glifo, tinta, 20, marco), 0, Qt::AlignTop);
    auto* columna = new QVBoxLayout;
    columna->setSpacing(4);
    columna->addWidget(rotulo(texto, marco, rolDelTexto));
    fila->addLayout(columna, 1);
    return {marco, columna};
}

// A notice view: the box fills it.
void detLlenarCon(QWidget* vista, QFrame* caja) {
    detColumna(vista)->addWidget(caja);
}

// An empty `accion` is allowed and makes the click do nothing. The function is captured by copy
// because the parameter is a reference to something of the caller's that may be gone when the
// click comes, while the button lives on.
QPushButton* detBoton(const QString& texto, const char* variante, const char* clave,
                      bool habilitado, const std::function<void()>& accion, QWidget* parent) {
    auto* boton = new QPushButton(texto, parent);
    boton->setObjectName(QString::fromLatin1(clave));
    boton->setProperty("variante", QString::fromLatin1(variante));
    boton->setCursor(Qt::PointingHandCursor);
    boton->setEnabled(habilitado);
    QObject::connect(boton, &QPushButton::clicked, boton, [accion] {
        if (accion) {
            accion();
        }
    });
    return boton;
}

// The defaults suit the channels that mark the disconnection with the "error" property under the
// shared key; TikTok passes its own key and false.
QPushButton* detDesconectar(bool ocupado, const std::function<void()>& accion, QWidget* parent,
                            const char* clave = "detalle-desconectar", bool enRojo = true) {
    QPushButton* boton =
        detBoton(QStringLiteral("Desconectar"), "text", clave, !ocupado, accion, parent);
    boton->setProperty("error", enRojo);
    return boton;
}

// The buttons of a connected channel, at the end of the row.
void detBotonesAlFinal(QVBoxLayout* columna, std::initializer_list<QPushButton*> botones) {
    auto* fila = new QHBoxLayout;
    fila->setSpacing(8);
    // The stretch comes before the buttons and takes the free width, which pushes them to the end
    // of the row in the order given.
    fila->addStretch(1);
    for (QPushButton* boton : botones) {
        fila->addWidget(boton);
    }
    columna->addLayout(fila);
}

// The buttons of a channel still to connect, one under the other from the start of the row.
void detBotonesAlPrincipio(QVBoxLayout* columna, std::initializer_list<QPushButton*> botones) {
    auto* pila = new QVBoxLayout;
    pila->setSpacing(4);
    for (QPushButton* boton : botones) {
        // Without an alignment the buttons would grow to the full width of the column.
        pila->addWidget(boton, 0, Qt::AlignLeft);
    }
    columna->addLayout(pila);
}

void detConGlifoEnBoton(QPushButton* boton, Icono glifo) {
    // The glyph takes the onPrimary colour, so this is for "filled" buttons; on a "text" button it
    // would not match the label.
    boton->setIcon(icono(glifo, AppTheme::of(boton).onPrimary));
    boton->setIconSize(QSize(18, 18));
}

// The account and how many conversations it carries; without `etiqueta` only the count.
QWidget* detHechos(const Channel& canal, const std::optional<QString>& etiqueta, QWidget* parent) {
    // The count is shown even when it is zero. The label carries its own trailing space, as in
    // "Número ", and is followed by the public reference, or by "?" when the channel has none:
    // "Número ?".
    const QColor tinta = AppTheme::of(parent).onSurfaceVariant;
    auto* fila = new QWidget(parent);
    fila->setObjectName(QStringLiteral("detalle-hechos"));
    auto* capa = new QHBoxLayout(fila);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(6);
    if (etiqueta) {
        capa->addWidget(detGlifo(ChannelChip::iconFor(canal.id), tinta, 16, fila));
        QLabel* cuenta = rotulo(*etiqueta + canal.publicRef.value_or(QStringLiteral("?")), fila);
        cuenta->setObjectName(QStringLiteral("detalle-referencia"));
        capa->addWidget(cuenta);
        capa->addSpacing(12);
    }
    capa->addWidget(detGlifo(Icono::foro, tinta, 16, fila));
    QLabel* conversaciones =
        textoPlano(QString::number(canal.conversations) + QStringLiteral(" conversaciones"), fila);
    conversaciones->setObjectName(QStringLiteral("detalle-conversaciones"));
    capa->addWidget(conversaciones);
    capa->addStretch(1);
    return fila;
}

// The switch shows the list's value, not the hand's: a click hands the new value to `accion`
// and puts the knob back until a reload of the list brings it.
void detSoloPedir(QAbstractButton* interruptor, const std::function<void(bool)>& accion) {
    // Listens to clicked and not to toggled, so that setting the switch from code never counts as
    // a request. Qt has already flipped the switch when clicked arrives: with the switch on, a
    // click gives nuevo = false, the knob goes back to on, and accion(false) is called.
    QObject::connect(interruptor, &QAbstractButton::clicked, interruptor,
                     [interruptor, accion](bool nuevo) {
                         {
                             // The blocker lives in its own scope: it silences the toggled signal
                             // of putting the knob back, and is released before the action runs,
                             // so the switch is not left mute during whatever the action sets off.
                             const QSignalBlocker callado(interruptor);
                             interruptor->setChecked(!nuevo);
                         }
                         if (accion) {
                             accion(nuevo);
                         }
                     });
}

// The text beside the switch and its accessible name are both chosen from the same value as the
// knob, so the three cannot disagree. `ocupado` disables the switch, which keeps a second request
// from starting while a write is under way.
QWidget* detInterruptor(bool encendido, bool ocupado, const std::function<void(bool)>& accion,
                        const QString& siEncendido, const QString& siPausado, const char* clave,
                        QWidget* parent) {
    auto* fila = new QWidget(parent);
    auto* capa = new QHBoxLayout(fila);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(12);
    auto* interruptor = new AppSwitch(fila);
    interruptor->setObjectName(QString::fromLatin1(clave));
    interruptor->setChecked(encendido);
    interruptor->setEnabled(!ocupado);
    interruptor->setAccessibleName(encendido ? siEncendido : siPausado);
    detSoloPedir(interruptor, accion);
    capa->addWidget(interruptor, 0, Qt::AlignVCenter);
    QLabel* estado = rotulo(encendido ? siEncendido : siPausado, fila);
    estado->setObjectName(QStringLiteral("detalle-estado"));
    capa->addWidget(estado, 1, Qt::AlignVCenter);
    return fila;
}

// What a connected channel shows under its facts and notices.
void detSwitchDeConectado(QVBoxLayout* columna, const Channel& canal, bool ocupado,
                          const AccionesDelCanal& acciones, const QString& siEncendido,
                          const QString& siPausado, QWidget* parent) {
    // Shared by the channels with a connected state; the web chat has no such state here and calls
    // detInterruptor() itself, with its own key.
    columna->addWidget(detInterruptor(canal.isEnabled, ocupado, acciones.encender, siEncendido,
                                      siPausado, "detalle-encendido", parent));
}

// The widget that judges whether the view that started a write is still there: the
// DetalleDelCanal that holds it outlives the rebuilds of the view, the view itself otherwise.
QWidget* detTestigoDe(QWidget* vista) {
    // The search starts at the view itself and climbs through its parents. A view built on its
    // own, with no DetalleDelCanal above it, ends up as its own witness.
    for (QWidget* w = vista; w; w = w->parentWidget()) {
        if (auto* detalle = qobject_cast<DetalleDelCanal*>(w)) {
            return detalle;
        }
    }
    return vista;
}

// Writes the store chat setting and reports the result in the message bar. The pointers come by
// value as QPointers because the coroutine outlives the click that started it: a provider already
// gone means nothing is sent, and a witness gone after the wait means nothing is shown, though the
// write has been made.
QCoro::Task<void> detCambiarChatEnLaTienda(QPointer<QWidget> testigo,
                                           QPointer<ChannelProvider> canales, bool encendido) {
    if (!canales) {
        co_return;
    }
    ChannelProvider* holder = canales.data();
    const std::optional<QString> error = co_await holder->chatEnLaTienda(encendido);
    if (!testigo) {
        co_return;
    }
    // An empty optional is success; otherwise it holds the text to show. The success text follows
    // the value asked for, not the switch, which may not yet show it.
    if (error) {
        showAppSnack(testigo, *error, true);
    } else {
        showAppSnack(testigo, encendido
                                  ? QStringLiteral("Listo: tu página muestra el chat del bot.")
                                  : QStringLiteral("Listo: tu página ya no muestra el chat."));
    }
}

}  // namespace

// ---- the host

DetalleDelCanal::DetalleDelCanal(const Channel& canal, ChannelProvider& canales,
                                 AccionesDelCanal acciones, const Clock& reloj, QWidget* parent)
    : QWidget(parent),
      canal_(canal),
      canales_(&canales),
      acciones_(std::move(acciones)),
      reloj_(reloj),
      lugar_(detColumna(this, 0)) {
    // The layout must exist before construir() puts the first view into it, which is why it is
    // made in the initializer list.
    setObjectName(QStringLiteral("detalle-del-canal"));
    construir();
    // The view is rebuilt at any change the provider announces, also one about another channel or
    // just about being busy, since buttons and switches are enabled from ocupado() at build time.
    connect(&canales, &SessionNotifier::changed, this, [this] {
        if (canales_) {
            if (const std::optional<Channel> actual = canales_->porId(canal_.id)) {
                canal_ = *actual;
            }
        }
        construir();
    });
}

// A channel missing from the current list keeps its last known copy, so the panel does not go
// blank during a reload. Without a provider the last view is left as it is. The old view is
// replaced whole, so anything a view keeps in its own widgets is lost here; state that has to last
// belongs in this class.
void DetalleDelCanal::construir() {
    if (!canales_) {
        return;
    }
    // The channel as the last list has it.
    if (const std::optional<Channel> fresco = canales_->porId(canal_.id)) {
        canal_ = *fresco;
    }
    // The clock is read at each build. The renewal notice of WhatsApp therefore appears with the
    // first rebuild after it falls due, not by the mere passing of time.
    vista_ = reemplazarPieza(lugar_, vista_,
                             detalleDelCanal(canal_, *canales_, acciones_, reloj_.ahora(), this));
}

QWidget* detalleDelCanal(const Channel& canal, ChannelProvider& canales,
                         const AccionesDelCanal& acciones, const QDateTime& ahora,
                         QWidget* parent) {
    // Tested before the id, so a channel marked as coming soon shows the waiting text even when a
    // view for it exists below.
    if (canal.comingSoon) {
        return new EnPreparacion(parent);
    }
    const ChannelsInfo& info = canales.info();
    // One flag for the whole provider, not one for each channel: a write on one channel disables
    // the controls of the others too.
    const bool ocupado = canales.ocupado();
    if (canal.id == u"whatsapp") {
        return new DetalleWhatsApp(canal, info, AppConfig::apiBaseUrl(), ocupado, acciones, ahora,
                                   parent);
    }
    if (canal.id == u"facebook") {
        return new DetalleFacebook(canal, ocupado, acciones, parent);
    }
    if (canal.id == u"instagram") {
        return new DetalleInstagram(canal, canales.facebookConectado(), ocupado, acciones, parent);
    }
    if (canal.id == u"telegram") {
        return new DetalleTelegram(canal, info.telegramHeredado, ocupado, acciones, parent);
    }
    if (canal.id == u"tiktok") {
        return new DetalleTikTok(canal, ocupado, acciones, parent);
    }
    if (canal.id == u"web") {
        // The web view gets the provider and not just the flags, because the store chat inside it
        // writes through it. It also gets only `encender` of the actions, as there is nothing to
        // connect or disconnect.
        return new DetalleWeb(info.tenantSlug, canal, canales, acciones.encender,
                              AppConfig::apiBaseUrl(), parent);
    }
    // A channel this panel does not know cannot be connected from it.
    return new EnPreparacion(parent);
}

// ---- shared pieces

EnPreparacion::EnPreparacion(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("detalle-en-preparacion"));
    detColumna(this)->addWidget(detConGlifo(
        Icono::relojDeArena, AppTheme::of(parent).onSurfaceVariant,
        QStringLiteral("Todavía estamos terminando la conexión con este canal. Te avisamos en "
                       "cuanto se pueda conectar."),
        "apagado", this));
}

// The server's public address wins and is used as it stands. Otherwise the path is appended to
// `base`, which has to come without a trailing slash or the result would hold two.
QString direccionDelWebhook(const std::optional<QString>& webhookUrl, const QString& base) {
    return webhookUrl ? *webhookUrl : base + QStringLiteral("/webhook/whatsapp");
}

QString fragmentoDelWidget(const QString& base, const QString& slug) {
    // Eight spaces, the length of "<script ", so that data-api and data-tenant line up under src
    // in the three lines of the pasted snippet.
    const QString sangria(8, QLatin1Char(' '));
    return QStringLiteral("<script src=\"") + base + QStringLiteral("/widget.js\"\n") + sangria +
           QStringLiteral("data-api=\"") + base + QStringLiteral("\"\n") + sangria +
           QStringLiteral("data-tenant=\"") + slug + QStringLiteral("\"></script>");
}

// ---- WhatsApp

AvisoCoexistencia::AvisoCoexistencia(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("whatsapp-coexistencia"));
    detLlenarCon(this,
                 detCaja("banda", Icono::telefono, AppTheme::of(parent).primary,
                         QStringLiteral("Coexistencia: tu número sigue en la app WhatsApp "
                                        "Business de tu teléfono. Lo que contestes desde ahí se "
                                        "ve aquí, y el bot no interviene en ese chat. Abre la "
                                        "app al menos una vez cada 14 días; si no, Meta la "
                                        "desconecta."),
                         nullptr, this)
                     .marco);
}

AvisoMetodoDePago::AvisoMetodoDePago(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("whatsapp-metodo-de-pago"));
    detLlenarCon(this,
                 detCaja("caja-ambar", Icono::billetera, AppTheme::of(parent).espera,
                         QStringLiteral("Meta solo entrega las respuestas si tu cuenta de "
                                        "WhatsApp tiene un método de pago. Revísalo en el "
                                        "Administrador de WhatsApp de Meta, en Configuración de "
                                        "pago. Las primeras 1.000 respuestas de cada mes son "
                                        "gratis."),
                         nullptr, this)
                     .marco);
}

QString AvisoDeRenovacion::cuando(const Channel& canal) {
    // The result completes the sentence of the notice after "vence ", so both forms have to read
    // well there: "vence pronto" or "vence el" and the date.
    if (!canal.tokenExpiresAt) {
        return QStringLiteral("pronto");
    }
    // Converted to local time before taking the date, since an expiry late in the evening in UTC
    // can fall on another day for the user. Day and month are not padded: the 5th of March reads
    // 5/3 and the year.
    const QDate dia = canal.tokenExpiresAt->toLocalTime().date();
    return QStringLiteral("el %1/%2/%3").arg(dia.day()).arg(dia.month()).arg(dia.year());
}

AvisoDeRenovacion::AvisoDeRenovacion(const Channel& canal,
                                     const std::function<void()>& iniciarSesion, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("whatsapp-renovar"));
    const DetCaja caja = detCaja(
        "caja-ambar", Icono::errorContorno, AppTheme::of(parent).espera,
        QStringLiteral("El permiso de Velarix para usar tu WhatsApp vence ") + cuando(canal) +
            QStringLiteral(" y no se pudo renovar solo. Vuelve a conectarlo para que el "
                           "bot no deje de responder."),
        "aviso-ambar", this);
    // Without a browser sign-in there is nothing to start from here, so the notice is text alone.
    if (iniciarSesion) {
        // Left enabled while the holder is busy: the browser login does not make it busy.
        caja.columna->addWidget(detBoton(QStringLiteral("Conectar WhatsApp otra vez"), "text",
                                         "whatsapp-renovar-boton", true, iniciarSesion, caja.marco),
                                0, Qt::AlignLeft);
    }
    detLlenarCon(this, caja.marco);
}

// Combines three independent facts: whether the server can receive messages, whether the browser
// sign-up is available (acciones.iniciarSesion is set) and whether the channel is connected. The
// first two notices can therefore appear above a connected channel as well as above one still to
// connect.
DetalleWhatsApp::DetalleWhatsApp(const Channel& canal, const ChannelsInfo& info,
                                 const QString& base, bool ocupado,
                                 const AccionesDelCanal& acciones, const QDateTime& ahora,
                                 QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("detalle-whatsapp"));
    const AppTheme& tema = AppTheme::of(parent);
    QVBoxLayout* columna = detColumna(this);
    if (!info.whatsappWebhookReady) {
        QFrame* aviso =
            detCaja("caja-ambar", Icono::errorContorno, tema.espera,
                    QStringLiteral("El servidor todavía no puede recibir mensajes de WhatsApp. "
                                   "Meta los entrega a una dirección pública con HTTPS, y eso "
                                   "hay que configurarlo antes. Puedes guardar las "
                                   "credenciales, pero no llegará nada hasta entonces."),
                    "aviso-ambar", this)
                .marco;
        aviso->setObjectName(QStringLiteral("whatsapp-sin-webhook"));
        columna->addWidget(aviso);
    }
    // With the sign-up the server subscribes the webhook itself.
    if (!acciones.iniciarSesion) {
        columna->addWidget(rotulo(
            QStringLiteral("En Meta, configura el webhook con esta dirección:"), this, "apagado"));
        auto* direccion = new Copiable(direccionDelWebhook(info.webhookUrl, base), this);
        direccion->setObjectName(QStringLiteral("whatsapp-webhook"));
        columna->addWidget(direccion);
        // The presence of webhookUrl decides both the address shown and this note: a public one
        // gets the muted text, the fallback built from `base` gets the amber warning, because Meta
        // cannot deliver to it.
        QLabel* nota =
            info.webhookUrl
                ? rotulo(QStringLiteral("Es la dirección pública del servidor. Meta exige HTTPS, "
                                        "y esta lo cumple."),
                         this, "apagado")
                : rotulo(QStringLiteral("Esta dirección es la local de tu panel y Meta no puede "
                                        "alcanzarla. Configura PUBLIC_BASE_URL en el servidor "
                                        "con su dirección pública de internet, y aquí aparecerá "
                                        "la buena."),
                         this, "aviso-ambar");
        nota->setObjectName(QStringLiteral("whatsapp-webhook-nota"));
        columna->addWidget(nota);
    }
    if (canal.isConnected) {
        columna->addWidget(detHechos(canal, QStringLiteral("Número "), this));
        if (canal.coexistence) {
            columna->addWidget(new AvisoCoexistencia(this));
        }
        // Shown for any connected number, as nothing in Channel is consulted about the payment
        // method; it is a reminder and not the result of a check.
        columna->addWidget(new AvisoMetodoDePago(this));
        if (canal.necesitaRenovar(ahora)) {
            columna->addWidget(new AvisoDeRenovacion(canal, acciones.iniciarSesion, this));
        }
        // The switch only pauses the channel and keeps the credentials; the disconnect button
        // below is a separate action.
        detSwitchDeConectado(columna, canal, ocupado, acciones,
                             QStringLiteral("Atendiendo por WhatsApp."),
                             QStringLiteral("Pausado. Las credenciales siguen guardadas."), this);
        detBotonesAlFinal(columna, {detBoton(QStringLiteral("Cambiar datos"), "text",
                                             "detalle-conectar", !ocupado, acciones.conectar, this),
                                    detDesconectar(ocupado, acciones.desconectar, this)});
    } else if (!acciones.iniciarSesion) {
        // The manual path, taken when there is no browser sign-up: the one button runs `conectar`,
        // under the same "detalle-conectar" key that "Cambiar datos" has once connected.
        columna->addWidget(rotulo(
            QStringLiteral("Hace falta una cuenta de Meta Business con un número verificado "
                           "dedicado al bot. Ese número no puede estar en uso en la app normal "
                           "de WhatsApp."),
            this, "apagado"));
        detBotonesAlPrincipio(
            columna, {detBoton(QStringLiteral("Conectar WhatsApp"), "filled", "detalle-conectar",
                               !ocupado, acciones.conectar, this)});
    } else {
        columna->addWidget(rotulo(
            QStringLiteral("Conecta tu número de WhatsApp Business de siempre —y sigue usando la "
                           "app en tu teléfono— o uno nuevo solo para Velarix. Se hace iniciando "
                           "sesión en Meta, sin copiar ningún código."),
            this, "apagado"));
        // Both ways are offered here, so each has its own key. The filled button starts the
        // sign-up, and the plain one leads to the manual data through `conectar`.
        detBotonesAlPrincipio(
            columna, {detBoton(QStringLiteral("Conectar WhatsApp"), "filled",
                               "whatsapp-conectar-meta", !ocupado, acciones.iniciarSesion, this),
                      detBoton(QStringLiteral("Tengo los datos de Meta (avanzado)"), "text",
                               "whatsapp-conectar-manual", !ocupado, acciones.conectar, this)});
    }
}

// ---- Messenger, Instagram, Telegram, TikTok

DetalleFacebook::DetalleFacebook(const Channel& canal, bool ocupado,
                                 const AccionesDelCanal& acciones, QWidget* parent)
    : QWidget(parent) {
    // Three states, tested in this order: connected, still to connect with a browser sign-in,
    // still to connect by hand. The key "detalle-conectar" goes with the `conectar` action in all
    // three, whatever the label says, so code that looks a button up by key gets the same action.
    setObjectName(QStringLiteral("detalle-facebook"));
    QVBoxLayout* columna = detColumna(this);
    if (canal.isConnected) {
        columna->addWidget(detHechos(canal, QStringLiteral("Página "), this));
        detSwitchDeConectado(columna, canal, ocupado, acciones,
                             QStringLiteral("Atendiendo por Messenger."),
                             QStringLiteral("Pausado. El token sigue guardado."), this);
        detBotonesAlFinal(columna, {detBoton(QStringLiteral("Cambiar página"), "text",
                                             "detalle-conectar", !ocupado, acciones.conectar, this),
                                    detDesconectar(ocupado, acciones.desconectar, this)});
    } else if (acciones.iniciarSesion) {
        columna->addWidget(rotulo(
            QStringLiteral("Inicia sesión con la cuenta de Facebook que administra la página del "
                           "negocio y elige cuál conectar. Si tienes Instagram vinculado a esa "
                           "página, se conecta también."),
            this, "apagado"));
        QPushButton* entrar =
            detBoton(QStringLiteral("Conectar con Facebook"), "filled", "detalle-iniciar-sesion",
                     !ocupado, acciones.iniciarSesion, this);
        // The glyph is set before the button is handed to the row, which takes finished buttons
        // and just places them.
        detConGlifoEnBoton(entrar, Icono::facebook);
        detBotonesAlPrincipio(
            columna, {entrar, detBoton(QStringLiteral("Prefiero pegar un token a mano"), "text",
                                       "detalle-conectar", !ocupado, acciones.conectar, this)});
    } else {
        columna->addWidget(rotulo(
            QStringLiteral("Conecta la página de Facebook del negocio y el bot contestará sus "
                           "mensajes con las mismas FAQs y los mismos botones que en los demás "
                           "canales."),
            this, "apagado"));
        QPushButton* conectar = detBoton(QStringLiteral("Conectar Facebook"), "filled",
                                         "detalle-conectar", !ocupado, acciones.conectar, this);
        detConGlifoEnBoton(conectar, Icono::enlace);
        detBotonesAlPrincipio(columna, {conectar});
    }
}

DetalleInstagram::DetalleInstagram(const Channel& canal, bool facebookConectado, bool ocupado,
                                   const AccionesDelCanal& acciones, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("detalle-instagram"));
    QVBoxLayout* columna = detColumna(this);
    if (canal.isConnected) {
        columna->addWidget(detHechos(canal, QStringLiteral("Cuenta "), this));
        detSwitchDeConectado(columna, canal, ocupado, acciones,
                             QStringLiteral("Atendiendo los mensajes directos."),
                             QStringLiteral("Pausado. Las credenciales siguen guardadas."), this);
        // The keys follow the action and not the label: "Volver a comprobar" runs `conectar` again
        // with what is stored, and "Cambiar datos" runs `comprobarOtraVez`, the same action that
        // the new-token button has before connecting.
        detBotonesAlFinal(
            columna, {detBoton(QStringLiteral("Volver a comprobar"), "text", "detalle-conectar",
                               !ocupado, acciones.conectar, this),
                      detBoton(QStringLiteral("Cambiar datos"), "text", "detalle-comprobar",
                               !ocupado, acciones.comprobarOtraVez, this),
                      detDesconectar(ocupado, acciones.desconectar, this)});
        return;
    }
    // With Facebook connected the account hangs from that same page, so the text promises a single
    // click; otherwise it lists what the account needs first.
    columna->addWidget(rotulo(
        facebookConectado
            ? QStringLiteral("Tu cuenta de Instagram cuelga de la misma página que ya tienes "
                             "conectada, así que no hay nada más que pegar: un clic y el bot "
                             "contesta también los mensajes directos, con las mismas FAQs y los "
                             "mismos botones.")
            : QStringLiteral("Conecta la cuenta de Instagram del negocio y el bot contestará sus "
                             "mensajes directos con las mismas FAQs y los mismos botones que en "
                             "los demás canales. La cuenta tiene que ser profesional y estar "
                             "vinculada a tu página de Facebook."),
        this, "apagado"));
    // The label changes together with the disabled state, and goes back when the provider stops
    // being busy and the view is rebuilt.
    QPushButton* conectar =
        detBoton(ocupado ? QStringLiteral("Conectando…") : QStringLiteral("Conectar Instagram"),
                 "filled", "detalle-conectar", !ocupado, acciones.conectar, this);
    // A new token makes sense only for a page already connected, so the second button is left out
    // otherwise.
    if (facebookConectado) {
        detBotonesAlPrincipio(
            columna,
            {conectar, detBoton(QStringLiteral("Generé un token nuevo en Meta"), "text",
                                "detalle-comprobar", !ocupado, acciones.comprobarOtraVez, this)});
    } else {
        detBotonesAlPrincipio(columna, {conectar});
    }
}

DetalleTelegram::DetalleTelegram(const Channel& canal, bool telegramHeredado, bool ocupado,
                                 const AccionesDelCanal& acciones, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("detalle-telegram"));
    QVBoxLayout* columna = detColumna(this);
    if (canal.isConnected) {
        columna->addWidget(detHechos(canal, QStringLiteral("Bot "), this));
        detSwitchDeConectado(columna, canal, ocupado, acciones,
                             QStringLiteral("Atendiendo por Telegram."),
                             QStringLiteral("Pausado. El token sigue guardado."), this);
        detBotonesAlFinal(columna, {detBoton(QStringLiteral("Cambiar bot"), "text",
                                             "detalle-conectar", !ocupado, acciones.conectar, this),
                                    detDesconectar(ocupado, acciones.desconectar, this)});
        return;
    }
    // Only reached while no bot of the user's own is connected, since the connected case has
    // returned above. The notice explains why Telegram may be answering although this panel shows
    // it as not connected, and the way to connect is still offered below it.
    if (telegramHeredado) {
        QFrame* heredado =
            detCaja("banda", Icono::informacion, AppTheme::of(parent).primary,
                    QStringLiteral("Ya hay un bot atendiendo, puesto directamente en el servidor. "
                                   "Sigue funcionando, pero no lo gobiernas desde aquí. Conecta "
                                   "el tuyo abajo para poder cambiarlo o pausarlo tú."),
                    nullptr, this)
                .marco;
        heredado->setObjectName(QStringLiteral("telegram-heredado"));
        columna->addWidget(heredado);
    }
    columna->addWidget(rotulo(
        QStringLiteral("Crea un bot gratis con BotFather dentro de Telegram y pega aqui su token. "
                       "No hace falta verificar nada ni esperar aprobaciones: queda atendiendo "
                       "en cuanto lo guardes."),
        this, "apagado"));
    detBotonesAlPrincipio(
        columna, {detBoton(QStringLiteral("Conectar Telegram"), "filled", "detalle-conectar",
                           !ocupado, acciones.conectar, this)});
}

DetalleTikTok::DetalleTikTok(const Channel& canal, bool ocupado, const AccionesDelCanal& acciones,
                             QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("detalle-tiktok"));
    QVBoxLayout* columna = detColumna(this);
    if (canal.isConnected) {
        // No label is passed, so the row shows the number of conversations without an account
        // reference.
        columna->addWidget(detHechos(canal, std::nullopt, this));
        detSwitchDeConectado(
            columna, canal, ocupado, acciones,
            QStringLiteral("Atendiendo los mensajes de TikTok. Se puede contestar hasta 10 "
                           "mensajes en las 48 horas siguientes al último del cliente."),
            QStringLiteral("Pausado. La conexión sigue guardada."), this);
        // Disconnecting is the one action here; there is no button to change data because the
        // connection comes from a sign-in, not from pasted values. The last argument leaves the
        // "error" mark off.
        detBotonesAlFinal(columna, {detDesconectar(ocupado, acciones.desconectar, this,
                                                   "tiktok-desconectar", false)});
        return;
    }
    columna->addWidget(rotulo(
        QStringLiteral("Inicia sesión con la cuenta de TikTok de la empresa y acepta los permisos "
                       "de mensajes. La cuenta tiene que ser de empresa (verificada o con acceso "
                       "avanzado) y aceptar mensajes de todos."),
        this, "apagado"));
    // `conectar` is the sign-in for this channel, so iniciarSesion is not looked at.
    QPushButton* conectar = detBoton(QStringLiteral("Conectar con TikTok"), "filled",
                                     "tiktok-conectar", !ocupado, acciones.conectar, this);
    detConGlifoEnBoton(conectar, Icono::musica);
    detBotonesAlPrincipio(columna, {conectar});
}

// ---- the web chat

DetalleWeb::DetalleWeb(const std::optional<QString>& tenantSlug, const Channel& canal,
                       ChannelProvider& canales, const std::function<void(bool)>& encender,
                       const QString& base, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("detalle-web"));
    QVBoxLayout* columna = detColumna(this);
    // The snippet is useless without the slug, which tells the server whose chat it is. The view
    // ends here with the error, leaving out the switch and the store chat too.
    if (!tenantSlug) {
        QLabel* sinSlug = rotulo(QStringLiteral("No se pudo obtener el identificador del negocio."),
                                 this, "error");
        sinSlug->setObjectName(QStringLiteral("web-sin-identificador"));
        columna->addWidget(sinSlug);
        return;
    }
    columna->addWidget(rotulo(QStringLiteral("Pega esto antes de </body> en la web del negocio:"),
                              this, "apagado"));
    auto* fragmento = new Copiable(fragmentoDelWidget(base, *tenantSlug), this);
    fragmento->setObjectName(QStringLiteral("web-fragmento"));
    columna->addWidget(fragmento);
    columna->addWidget(rotulo(QStringLiteral("El identificador \"") + *tenantSlug +
                                  QStringLiteral("\" es lo que dice a qué negocio pertenece el "
                                                 "chat. No lo cambies una vez publicado: el chat "
                                                 "dejaría de responder."),
                              this, "apagado"));
    // Unlike the row of the other channels, the count is left out while it is zero.
    if (canal.conversations > 0) {
        QLabel* cuenta = textoPlano(QString::number(canal.conversations) +
                                        QStringLiteral(" conversaciones por este canal."),
                                    this);
        cuenta->setObjectName(QStringLiteral("web-conversaciones"));
        columna->addWidget(cuenta);
    }
    // isConnected is not consulted: the widget works from the pasted snippet, so the switch is
    // offered from the start and pausing leaves the snippet in place.
    columna->addWidget(detInterruptor(
        canal.isEnabled, canales.ocupado(), encender, QStringLiteral("Atendiendo por el widget."),
        QStringLiteral("Pausado: el chat no contesta en ninguna web. La etiqueta sigue pegada; al "
                       "encenderlo vuelve a atender."),
        "web-encendido", this));
    // The section about the store's own page appears only when the server's info carries it;
    // without that data there is nothing to show or to switch.
    if (const std::optional<ChatDeLaTienda>& chat = canales.info().tiendaChat) {
        columna->addWidget(new ChatEnLaTienda(*chat, canales, this));
    }
}

// Shows whether the bot's bubble appears on the store's page, with a switch and at most one notice
// about why it would not be seen. The values come from `chat` as it was at build time; a change is
// seen after the provider's next announcement.
ChatEnLaTienda::ChatEnLaTienda(const ChatDeLaTienda& chat, ChannelProvider& canales,
                               QWidget* parent)
    : QWidget(parent) {
    const AppTheme& tema = AppTheme::of(parent);
    QVBoxLayout* columna = detColumna(this, 8);
    auto* divisor = new QFrame(this);
    divisor->setProperty("rol", QStringLiteral("divisor"));
    columna->addWidget(divisor);

    QString pagina = chat.pagina.value_or(QStringLiteral("tu página"));
    // Just a real address is shortened; the fallback "tu página" goes into the sentence as it is.
    if (chat.pagina) {
        const qsizetype seguro = pagina.indexOf(QStringLiteral("https://"));
        if (seguro >= 0) {
            pagina.remove(seguro, 8);
        }
    }
    auto* fila = new SwitchRow(
        QStringLiteral("Mostrar el chat en la página de la tienda"),
        QStringLiteral("La burbuja del bot sale en ") + pagina +
            QStringLiteral(", con los colores de tu tienda y encima del botón de WhatsApp. Si el "
                           "servidor no responde, no sale y queda el de WhatsApp."),
        this);
    fila->setObjectName(QStringLiteral("chat-en-la-tienda"));
    fila->setChecked(chat.encendido);
    // The switch needs a store to act on. The first notice below says what to complete when there
    // is none.
    fila->setEnabled(chat.hayTienda && !canales.ocupado());
    const QPointer<ChannelProvider> holder(&canales);
    detSoloPedir(fila->interruptor(), [this, holder](bool encendido) {
        // The witness is looked up at the click, and is the DetalleDelCanal when there is one. The
        // write itself makes the provider announce changes that replace this view, so judging by
        // `this` would swallow the message about the result.
        detCambiarChatEnLaTienda(QPointer<QWidget>(detTestigoDe(this)), holder, encendido);
    });
    columna->addWidget(fila);

    // The notices go from the most basic obstacle to the least, and just the first that applies is
    // shown. With the switch on, the channel paused and the page unpublished, the user reads about
    // the pause; the unpublished page is mentioned once that is solved.
    QWidget* aviso = nullptr;
    if (!chat.hayTienda) {
        aviso = detConGlifo(Icono::informacion, tema.onSurfaceVariant,
                            QStringLiteral("Primero completa «Tu tienda» (Productos › Tienda)."),
                            "apagado", this);
    } else if (chat.pausado) {
        aviso = detConGlifo(Icono::pausa, tema.espera,
                            QStringLiteral("El canal web está pausado: la burbuja no sale en tu "
                                           "página aunque esto esté encendido."),
                            "aviso-ambar", this);
    } else if (chat.encendido && !chat.publicada) {
        aviso = detConGlifo(Icono::ojoTachado, tema.onSurfaceVariant,
                            QStringLiteral("Tu página no está publicada: el chat se verá cuando la "
                                           "publiques."),
                            "apagado", this);
    }
    // With no obstacle no widget is added, so the key "chat-en-la-tienda-aviso" exists only while
    // there is something to say.
    if (aviso) {
        aviso->setObjectName(QStringLiteral("chat-en-la-tienda-aviso"));
        columna->addWidget(aviso);
    }
}
