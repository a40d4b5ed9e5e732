/*
 * Shows one selected conversation: its messages above, the rows and writing bar for answering
 * below, plus a side pane and a full page that frame the same body. The ConversationProvider is
 * the shared state: user actions call it, and its changed signal makes the body and its frames
 * read selected() again. CuerpoDeConversacion keeps one DetalleDeMensajes and one Responder per
 * conversation id and passes both the same snapshot. Those two compare a signature of what they
 * show, so widgets are rebuilt only when it differs. Actions are coroutines that may outlive their
 * widget, so each checks a QPointer after waiting and before touching members.
 */
#include "presentation/screens/conversations/conversation_detail.h"

#include "core/grabadora/grabadora.h"
#include "core/theme/app_theme.h"
#include "core/utils/clock.h"
#include "core/utils/fechas.h"
#include "domain/entities/conversation.h"
#include "domain/entities/user_role.h"
#include "presentation/providers/auth_provider.h"
#include "presentation/providers/campanas_provider.h"
#include "presentation/providers/conversation_provider.h"
#include "presentation/screens/conversations/archivos/enviar_archivo.h"
#include "presentation/screens/conversations/barra_de_escribir.h"
#include "presentation/screens/conversations/message_list.h"
#include "presentation/widgets/app_card.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/channel_chip.h"
#include "presentation/widgets/estados.h"
#include "presentation/widgets/fila_que_se_parte.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/opciones.h"
#include "presentation/widgets/preguntar.h"
#include "presentation/widgets/retirar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

// Everything except "instagram" comes out as Messenger, a WhatsApp channel included, so call it
// only where the channel is known to be one of those two. Here that means the rows for soloPersona
// and sinPlazo.
QString nombreDeRed(const QString& canal) {
    return canal == u"instagram" ? QStringLiteral("Instagram") : QStringLiteral("Messenger");
}

// The switch has no default, so a compiler that checks enum switches can point at a newly added
// status. Until a case is written for it, such a status would read "Cerrada" like closed.
QString textoDeEstado(const Conversation& conversacion) {
    switch (conversacion.status) {
        case ConversationStatus::bot:
            return QStringLiteral("Atendida por el bot");
        case ConversationStatus::esperando:
            return QStringLiteral("Esperando a una persona");
        case ConversationStatus::human:
            return QStringLiteral("Atendida por una persona");
        case ConversationStatus::closed:
            break;
    }
    return QStringLiteral("Cerrada");
}

namespace {

// An icon as a label, `lado` pixels square.
QLabel* signo(Icono figura, const QColor& color, QWidget* parent, int lado = 18) {
    auto* etiqueta = new QLabel(parent);
    etiqueta->setPixmap(icono(figura, color).pixmap(lado, lado));
    etiqueta->setFixedSize(lado, lado);
    return etiqueta;
}

// Wrapped texts need their height at the width they get: the column's layout alone measures
// them at their preferred width, which cut the lines of the reply area's rows.
void altoPorAncho(QWidget* w) {
    QLayout* capa = w->layout();
    // Without height-for-width there is nothing to correct, and a width of zero gives no usable
    // measure.
    if (!capa || !capa->hasHeightForWidth() || w->width() <= 0) {
        return;
    }
    const int alto = capa->totalHeightForWidth(w->width());
    // Setting the minimum height can itself cause another resize, and the comparison ends that
    // loop. If the layout needs 140 pixels at this width and the minimum is 96, it becomes 140;
    // the next pass finds 140 and does nothing. Comparing for difference also lets the minimum
    // shrink again when the widget gets wider.
    if (alto > 0 && alto != w->minimumHeight()) {
        w->setMinimumHeight(alto);
    }
}

// An icon at the top left of a wrapped text.
QWidget* conSuSigno(Icono figura, const QColor& color, QLabel* texto) {
    // Created without a parent, so the caller must add it to a layout or give it one. The label
    // passed in is moved under this block, whatever parent it had before.
    auto* bloque = new QWidget;
    auto* linea = new QHBoxLayout(bloque);
    linea->setContentsMargins(0, 0, 0, 0);
    linea->setSpacing(10);
    linea->addWidget(signo(figura, color, bloque), 0, Qt::AlignTop);
    texto->setParent(bloque);
    linea->addWidget(texto, 1);
    return bloque;
}

// A text with its button at the end, or the button under it once the text would be narrower
// than 160 pixels beside it.
FilaQueSeParte* textoYBoton(QWidget* texto, QPushButton* boton, QWidget* parent) {
    auto* partes = new FilaQueSeParte(parent, 10);
    partes->agregarQueLlena(texto, 160);
    partes->agregar(boton);
    return partes;
}

// Gives the icon the colour that goes with its row's text role. Only "espera" and "primario" have
// their own; another role, such as "apagado", gets the muted surface colour.
QColor colorDeRol(const char* rol, const QWidget* w) {
    const AppTheme& tema = AppTheme::of(w);
    const QString nombre = QString::fromLatin1(rol);
    if (nombre == u"espera") {
        return tema.espera;
    }
    if (nombre == u"primario") {
        return tema.primary;
    }
    return tema.onSurfaceVariant;
}

}  // namespace

// ---- Responder ----------------------------------------------------------------------------

Responder::Responder(QString id, ParaLaConversacion& para, QWidget* parent)
    : QWidget(parent),
      id_(std::move(id)),
      para_(para),
      adjuntar_(std::make_unique<ParaAdjuntar>(ParaAdjuntar{para.conversaciones, para.selector})),
      documento_(new QTextDocument(this)) {
    setObjectName(QStringLiteral("responder"));
    setProperty("rol", QStringLiteral("responder"));
    // A plain QWidget subclass does not paint a style sheet background unless this attribute is
    // set.
    setAttribute(Qt::WA_StyledBackground);
    // The document is filled before the bar exists and before alCambiar is connected, so loading
    // the draft is not written back as an edit.
    documento_->setPlainText(para_.conversaciones.draftFor(id_));
    columna_ = new QVBoxLayout(this);
    columna_->setContentsMargins(12, 8, 12, 10);
    columna_->setSpacing(6);
    auto* divisor = new QFrame(this);
    divisor->setProperty("rol", QStringLiteral("divisor"));
    columna_->addWidget(divisor);
    filas_ = new QWidget(this);
    columna_->addWidget(filas_);
    // Only the document is set at this point. Channel, hint, enabled state and the note callback
    // come with the first actualizar(), which CuerpoDeConversacion calls right after creating this
    // widget.
    BarraDeEscribir::Entradas entradas;
    entradas.controlador = documento_;
    barra_ = new BarraDeEscribir(std::move(entradas), para_.grabador, para_.reloj, this);
    barra_->setObjectName(QStringLiteral("barra-de-escribir"));
    columna_->addWidget(barra_);
    // Each edit is stored under the id given at construction, not under whatever is selected now.
    // The draft therefore outlives this widget, and a late edit cannot land in another
    // conversation.
    connect(barra_, &BarraDeEscribir::alCambiar, this,
            [this](const QString& texto) { para_.conversaciones.setDraft(id_, texto); });
    // The returned task is dropped on purpose-free terms: a QCoro task starts at once and runs on
    // without its handle, so enviar() must report its own errors.
    connect(barra_, &BarraDeEscribir::alEnviar, this, [this] { enviar(); });
    connect(barra_, &BarraDeEscribir::alAdjuntar, this,
            [this] { abrirAdjuntos(this, *adjuntar_); });
}

// Defined here, where the type held by adjuntar_ is complete, as unique_ptr needs in order to
// delete it.
Responder::~Responder() = default;

// The rows wrap differently at each width, so the minimum height is measured again after every
// resize.
void Responder::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    altoPorAncho(this);
}

// The button has no parent yet; fila() takes it over when it is passed as the action. A button
// made here and not passed on would belong to nobody.
QPushButton* Responder::boton(const QString& clave, const QString& texto, const char* variante) {
    auto* b = new QPushButton(texto);
    b->setObjectName(clave);
    b->setProperty("variante", QString::fromLatin1(variante));
    if (qstrcmp(variante, "text") == 0) {
        b->setProperty("compacto", true);
    }
    // The state is read once, at creation. It stays right because the signature in actualizar()
    // includes the sending flag, so the rows are built again when sending starts or ends.
    b->setEnabled(!para_.conversaciones.sending());
    return b;
}

// Builds one row in one of three shapes: text alone when there is no action, the button always
// below when botonDebajo is set, or otherwise the button beside the text until the space gets too
// narrow. The row is parented to filas_, so that must already point to the container being filled.
QWidget* Responder::fila(const QString& clave, Icono figura, const QString& texto, const char* rol,
                         QPushButton* accion, bool botonDebajo) {
    auto* fila = new QWidget(filas_);
    fila->setObjectName(clave);
    auto* columna = new QVBoxLayout(fila);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(6);
    auto* etiqueta = rotulo(texto, fila, rol);
    etiqueta->setObjectName(clave + QStringLiteral("-texto"));
    QWidget* conSigno = conSuSigno(figura, colorDeRol(rol, this), etiqueta);
    if (!accion) {
        columna->addWidget(conSigno);
        return fila;
    }
    if (botonDebajo) {
        columna->addWidget(conSigno);
        accion->setParent(fila);
        auto* debajo = new QHBoxLayout;
        // The left margin lines the button up with the text instead of the icon: 18 pixels of icon
        // plus 10 of spacing make 28. Change it together with the sizes in signo() and
        // conSuSigno().
        debajo->setContentsMargins(28, 0, 0, 0);
        debajo->addWidget(accion);
        debajo->addStretch();
        columna->addLayout(debajo);
        return fila;
    }
    columna->addWidget(textoYBoton(conSigno, accion, fila));
    return fila;
}

// Builds a whole new container and swaps it for the old one. Who holds the conversation always
// yields at least one row: unassigned, someone else's, or the user's own. The status and deadline
// rows are independent of that and stack below, so several can show at once.
void Responder::ponerFilas(const Conversation& c, bool laLlevo, bool sinVentana, bool soloPersona,
                           bool sinPlazo) {
    auto* nuevas = new QWidget(this);
    auto* columna = new QVBoxLayout(nuevas);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(8);
    // filas_ is switched before the first call to fila(), which uses it as parent. The old
    // container is kept aside because the layout still holds it until the swap at the end.
    auto* viejas = filas_;
    filas_ = nuevas;

    if (!c.assignedTo) {
        QPushButton* tomar =
            boton(QStringLiteral("responder-tomar"), QStringLiteral("Tomar conversación"), "tonal");
        connect(tomar, &QPushButton::clicked, this, [this] { cambiar(Accion::tomar); });
        columna->addWidget(fila(QStringLiteral("responder-fila-asignada"), Icono::mano,
                                c.status == ConversationStatus::esperando
                                    ? QStringLiteral("Nadie la ha tomado todavía.")
                                    : QStringLiteral("Sin asignar."),
                                "espera", tomar));
    } else if (!laLlevo) {
        columna->addWidget(fila(QStringLiteral("responder-fila-asignada"), Icono::persona,
                                QStringLiteral("La lleva ") +
                                    c.assignedToName.value_or(QStringLiteral("otra persona")) +
                                    QStringLiteral(". Si escribes, seguirá siendo suya."),
                                "apagado"));
    }
    if (laLlevo) {
        QPushButton* soltar =
            boton(QStringLiteral("responder-soltar"), QStringLiteral("Dejar a otro"), "text");
        connect(soltar, &QPushButton::clicked, this, [this] { cambiar(Accion::soltar); });
        columna->addWidget(fila(QStringLiteral("responder-fila-mia"), Icono::auricular,
                                QStringLiteral("La llevas tú. El bot no responde a esta persona."),
                                "primario", soltar));
    }
    // Depends on the status alone, so it appears even when another person holds the conversation.
    // The action behind it, cambiarEstado(), takes no target state, which is why the button is
    // offered only from human.
    if (c.status == ConversationStatus::human) {
        QPushButton* devolver =
            boton(QStringLiteral("responder-devolver"), QStringLiteral("Devolver al bot"), "text");
        connect(devolver, &QPushButton::clicked, this, [this] { cambiar(Accion::devolver); });
        columna->addWidget(fila(QStringLiteral("responder-fila-humano"), Icono::robot,
                                QStringLiteral("Cuando termines, devuélvela al bot: si no, seguirá "
                                               "sin recibir respuesta."),
                                "primario", devolver));
    }
    if (sinVentana) {
        QPushButton* saludo =
            boton(QStringLiteral("responder-saludar"), QStringLiteral("Enviar saludo"), "tonal");
        saludo->setIcon(icono(Icono::mano, AppTheme::of(this).primary));
        connect(saludo, &QPushButton::clicked, this, [this] { saludar(); });
        columna->addWidget(
            fila(QStringLiteral("responder-fila-ventana"), Icono::relojDeArena,
                 QStringLiteral(
                     "Han pasado más de 24 h desde el último mensaje del paciente (o nunca ha "
                     "escrito): WhatsApp no entregará texto libre. Envíale el saludo con "
                     "plantilla y, cuando conteste, podrás escribirle."),
                 "espera", saludo, true));
    }
    if (soloPersona) {
        // personaHasta is read without a check, so soloPersona may be true only for a conversation
        // that has that date. It is turned into local time before being formatted for the user.
        const QString hasta =
            formatearFecha(c.personaHasta->toLocalTime(), u"EEEE d 'a las' HH:mm");
        columna->addWidget(
            fila(QStringLiteral("meta-solo-persona"), Icono::auricular,
                 QStringLiteral("Pasaron más de 24 h desde su último mensaje: el bot ya no puede "
                                "escribirle, pero tú sí, hasta el ") +
                     hasta + QStringLiteral(". ") + nombreDeRed(c.channel) +
                     QStringLiteral(" solo lo permite a personas."),
                 "espera"));
    }
    if (sinPlazo) {
        columna->addWidget(fila(QStringLiteral("meta-sin-plazo"), Icono::relojDeArena,
                                QStringLiteral("Pasaron más de 7 días desde su último mensaje: ") +
                                    nombreDeRed(c.channel) +
                                    QStringLiteral(" ya no deja escribirle. Cuando vuelva a "
                                                   "escribir, podrás contestarle."),
                                "espera"));
    }
    nuevas->setVisible(columna->count() > 0);
    columna_->replaceWidget(viejas, nuevas);
    retirar(viejas);
    // New rows can change the needed height while the width stays the same, and then no resize
    // event would trigger the measurement.
    altoPorAncho(this);
}

// Brings the view in line with the provider in three steps: rows if their signature changed, the
// field if the draft differs, and the bar's inputs on every call.
void Responder::actualizar(const Conversation& c) {
    ConversationProvider& conversaciones = para_.conversaciones;
    const bool enviando = conversaciones.sending();
    // One reading of the clock serves both deadline checks, so the two cannot disagree because
    // time passed between them.
    const QDateTime ahora = para_.reloj.ahora();
    const std::optional<AdminUser> usuario = para_.auth.user();
    // With nobody signed in this is false, so the conversation is shown as unassigned or as
    // somebody else's.
    const bool laLlevo = usuario && c.laLlevo(usuario->id);

    const bool sinVentana = c.whatsappSinVentana();
    const bool soloPersona = c.soloContestaUnaPersona(ahora);
    const bool sinPlazo = c.metaSinPlazo(ahora);
    // The rows are built again only when what they show changed: a tick that changes nothing
    // keeps the buttons under the pointer.
    const QString firma =
        QStringList{c.assignedTo.value_or(QStringLiteral("-")),
                    c.assignedToName.value_or(QStringLiteral("-")),
                    QString::number(int(c.status)),
                    c.channel,
                    c.personaHasta ? c.personaHasta->toString(Qt::ISODate) : QString(),
                    QString::number(laLlevo),
                    QString::number(sinVentana),
                    QString::number(soloPersona),
                    QString::number(sinPlazo),
                    QString::number(enviando)}
            .join(QLatin1Char('|'));
    // The flags that depend on time are part of the signature. When the 24 hours run out,
    // soloPersona goes from 0 to 1 and the rows are rebuilt although the conversation itself is
    // unchanged. Anything new that a row shows must be added to the signature, or the row will go
    // stale.
    if (firma != firma_) {
        firma_ = firma;
        ponerFilas(c, laLlevo, sinVentana, soloPersona, sinPlazo);
    }

    // The field follows the draft when they part (another view of the same draft wrote it).
    const QString borrador = conversaciones.draftFor(id_);
    // Writing only on a difference matters because setPlainText() resets the undo history and the
    // cursor. Doing it on every provider change would disturb someone who is typing.
    if (borrador != documento_->toPlainText()) {
        documento_->setPlainText(borrador);
        // The bar does not expose its field, so it is looked up by type. The cursor goes to the
        // end so that typing continues after the replaced text.
        if (auto* campo = barra_->findChild<QPlainTextEdit*>()) {
            campo->moveCursor(QTextCursor::End);
        }
    }

    BarraDeEscribir::Entradas entradas;
    entradas.controlador = documento_;
    entradas.canal = c.channel;
    // soloPersona is left out on purpose of the rule it shows: in that period a person may still
    // write, so the field stays open. Only sending, a closed WhatsApp window or an expired Meta
    // deadline disable it.
    entradas.activa = !enviando && !sinVentana && !sinPlazo;
    entradas.enviando = enviando;
    entradas.pista = sinVentana ? QStringLiteral("Fuera de la ventana de 24 h")
                     : sinPlazo ? QStringLiteral("Pasaron más de 7 días")
                                : QStringLiteral("Escribe tu respuesta…");
    entradas.conCamara = hayCamara();
    // The task is returned, not dropped, because the bar waits for the note to finish sending.
    // Capturing this is sound while the bar is a child of this widget.
    entradas.alMandarNota = [this](NotaGrabada nota) {
        return mandarNota(std::move(nota));
    };
    // Unlike the rows, the bar gets its inputs on every call, with no signature check. It is
    // updated in place and keeps its own recording state.
    barra_->setEntradas(std::move(entradas));
}

void Responder::aviso(const QString& texto, bool esError) {
    showAppSnack(this, texto, esError);
}

// Sends the trimmed text and empties the field on success. Text that is blank after trimming, such
// as two spaces and a line break, sends nothing.
QCoro::Task<void> Responder::enviar() {
    // Selecting another conversation retires this widget even while a reply is on its way. Locals
    // live in the coroutine frame and stay valid after the wait; members may be used only once
    // vivo has been checked.
    const QPointer<Responder> vivo(this);
    // Both forms are needed. For " hola " the message sent is "hola", but the later comparison
    // must use " hola ": against the trimmed text it would not match and the field would stay
    // full.
    const QString leido = documento_->toPlainText();
    const QString texto = leido.trimmed();
    if (texto.isEmpty()) {
        co_return;
    }
    const QString id = id_;
    const std::optional<QString> error = co_await para_.conversaciones.responder(texto, id);
    if (!vivo) {
        co_return;
    }
    if (error) {
        // The field is left as it was after a failure, so the user can send the same text again.
        aviso(*error, true);
        co_return;
    }
    // What was typed while the reply went out stays.
    if (documento_->toPlainText() == leido) {
        documento_->clear();
    }
}

// Called by the bar through alMandarNota with a finished recording. The note is taken by value, so
// its data stays in the coroutine frame for the whole upload.
QCoro::Task<void> Responder::mandarNota(NotaGrabada nota) {
    const QPointer<Responder> vivo(this);
    const QByteArray bytes = nota.bytes;
    const QString mime = nota.mime;
    const QString nombre = nota.nombre;
    // An empty optional, not an empty string: the note goes without accompanying text.
    const std::optional<QString> sinTexto;
    const std::optional<QString> error =
        co_await para_.conversaciones.enviarArchivo(bytes, mime, nombre, sinTexto, true);
    // Success gives no notice; only an error is shown, and only if the widget still exists.
    if (vivo && error) {
        aviso(*error, true);
    }
}

// Asks before sending, since the template message is charged for. Declining, or losing the widget
// while the question is open, ends it before the provider is called.
QCoro::Task<void> Responder::saludar() {
    const QPointer<Responder> vivo(this);
    Pregunta pregunta{.titulo = QStringLiteral("Enviar saludo por WhatsApp"),
                      .texto = QStringLiteral(
                          "Se enviará la plantilla aprobada de contacto: «Hola, te escribimos "
                          "de …; responde para continuar». Cuando conteste, podrás "
                          "escribirle libremente durante 24 horas.\n\nWhatsApp cobra este "
                          "mensaje como plantilla."),
                      .si = QStringLiteral("Enviar saludo"),
                      .clave = QStringLiteral("saludo-dialogo")};
    const bool si = co_await preguntar(this, std::move(pregunta));
    if (!si || !vivo) {
        co_return;
    }
    const std::optional<QString> error = co_await para_.conversaciones.saludar();
    if (!vivo) {
        co_return;
    }
    aviso(error.value_or(QStringLiteral("Saludo enviado. Cuando conteste, podrás escribirle.")),
          error.has_value());
}

// Runs one of the three changes of who attends the conversation, then shows one notice: the
// provider's error if there is one, otherwise the sentence in hecho. The rows are not touched
// here; they follow when the provider emits changed.
QCoro::Task<void> Responder::cambiar(Accion accion) {
    const QPointer<Responder> vivo(this);
    ConversationProvider& conversaciones = para_.conversaciones;
    std::optional<QString> error;
    QString hecho;
    switch (accion) {
        case Accion::tomar:
            error = co_await conversaciones.tomar();
            hecho = QStringLiteral("Es tuya. El bot deja de responder a esta persona.");
            break;
        case Accion::soltar:
            error = co_await conversaciones.soltar();
            hecho = QStringLiteral("Vuelve a la cola. Cualquiera del equipo puede tomarla.");
            break;
        case Accion::devolver:
            error = co_await conversaciones.cambiarEstado();
            hecho = QStringLiteral("El bot vuelve a atender esta conversación.");
            break;
    }
    // error and hecho are locals of the coroutine, so up to this check nothing of the widget has
    // been used since the wait.
    if (vivo) {
        aviso(error.value_or(hecho), error.has_value());
    }
}

// ---- DetalleDeMensajes --------------------------------------------------------------------

DetalleDeMensajes::DetalleDeMensajes(QString id, ParaLaConversacion& para, QWidget* parent)
    : QWidget(parent), id_(std::move(id)), para_(para) {
    setObjectName(QStringLiteral("detalle-mensajes"));
    columna_ = new QVBoxLayout(this);
    columna_->setContentsMargins(0, 0, 0, 0);
    columna_->setSpacing(8);
}

// Chooses between a full-size state (loading or error) and the message list with an optional strip
// above it. A full-size state appears only while there are no messages; once there are some, a
// failed refresh is reported in the strip and the list stays readable.
void DetalleDeMensajes::actualizar(const Conversation& c) {
    ConversationProvider& conversaciones = para_.conversaciones;
    const std::optional<QString>& error = conversaciones.detailError();
    const bool hayMensajes = !c.messages.empty();
    const bool atendiendo =
        c.status == ConversationStatus::esperando || c.status == ConversationStatus::human;
    // Built again only when what it shows changed, so a tick keeps the buttons in place.
    const QString firma =
        QStringList{error.value_or(QStringLiteral("-")),
                    QString::number(conversaciones.loadingDetail() && !hayMensajes),
                    QString::number(hayMensajes),
                    atendiendo ? c.resumenEspera.value_or(QString()) : QString()}
            .join(QLatin1Char('|'));
    // Loading counts only while there are no messages, so a background refresh of a conversation
    // with messages leaves the signature alone. New messages alone do not change it either, which
    // is why they are handed to the list here.
    if (firma == firma_) {
        // isVisibleTo() ignores whether the parents are hidden, so the list is kept current even
        // when the page is not on screen. It is false while a loading or error state has replaced
        // the list.
        if (lista_ && lista_->isVisibleTo(this)) {
            lista_->mostrar(c.messages);
        }
        return;
    }
    firma_ = firma;

    // The strip and the state are discarded on every rebuild, and their pointers cleared because
    // later code tests them. The list is kept.
    if (arriba_) {
        columna_->removeWidget(arriba_);
        retirar(arriba_);
        arriba_ = nullptr;
    }
    if (estado_) {
        columna_->removeWidget(estado_);
        retirar(estado_);
        estado_ = nullptr;
    }
    // Loading is tested first, so a retry after an error shows progress and not the old error.
    // With neither loading nor error, an empty conversation goes on to the list.
    if (conversaciones.loadingDetail() && !hayMensajes) {
        estado_ = cargandoCentrado(QStringLiteral("detalle-cargando"), this);
    } else if (error && !hayMensajes) {
        auto* fallo = new ErrorState(*error, [this] { para_.conversaciones.refreshSelected(); });
        fallo->setObjectName(QStringLiteral("detalle-error"));
        estado_ = fallo;
    }
    if (estado_) {
        // The list is hidden, not destroyed, and the same object is shown again once there are
        // messages.
        if (lista_) {
            lista_->hide();
        }
        columna_->addWidget(estado_, 1);
        estado_->show();
        return;
    }

    arriba_ = new QWidget(this);
    auto* arriba = new QVBoxLayout(arriba_);
    arriba->setContentsMargins(12, 8, 12, 0);
    arriba->setSpacing(8);
    if (error) {
        auto* texto = rotulo(QStringLiteral("No se pudo actualizar. ") + *error, nullptr, "error");
        auto* reintentar = new QPushButton(QStringLiteral("Reintentar"));
        reintentar->setObjectName(QStringLiteral("detalle-reintentar"));
        reintentar->setProperty("variante", QStringLiteral("text"));
        reintentar->setProperty("compacto", true);
        connect(reintentar, &QPushButton::clicked, this,
                [this] { para_.conversaciones.refreshSelected(); });
        FilaQueSeParte* fila = textoYBoton(
            conSuSigno(Icono::nubeApagada, AppTheme::of(this).error, texto), reintentar, arriba_);
        fila->setObjectName(QStringLiteral("detalle-error-al-refrescar"));
        arriba->addWidget(fila);
    }
    // The same condition guards the summary in the signature. For a bot or closed conversation the
    // summary is neither shown nor able to cause a rebuild.
    if (c.resumenEspera && atendiendo) {
        auto* tarjeta = new QFrame(arriba_);
        tarjeta->setObjectName(QStringLiteral("por-que-espera"));
        tarjeta->setProperty("rol", QStringLiteral("tarjeta-espera"));
        auto* linea = new QHBoxLayout(tarjeta);
        linea->setContentsMargins(12, 10, 12, 10);
        linea->setSpacing(10);
        linea->addWidget(signo(Icono::auricular, AppTheme::of(this).espera, tarjeta), 0,
                         Qt::AlignTop);
        auto* textos = new QVBoxLayout;
        textos->setSpacing(2);
        auto* titulo = textoPlano(QStringLiteral("Por qué espera"), tarjeta);
        QFont fuerte = AppTheme::of(this).textStyle(TextStyle::bodySmall, titulo->font());
        fuerte.setWeight(QFont::DemiBold);
        titulo->setFont(fuerte);
        textos->addWidget(titulo);
        auto* resumen = rotulo(*c.resumenEspera, tarjeta);
        resumen->setObjectName(QStringLiteral("por-que-espera-texto"));
        textos->addWidget(resumen);
        linea->addLayout(textos, 1);
        arriba->addWidget(tarjeta);
    }
    // The strip is created before knowing whether it will hold anything. With neither an error nor
    // a summary it is dropped again, so it leaves no empty margin above the list.
    if (arriba->count() > 0) {
        columna_->insertWidget(0, arriba_);
        arriba_->show();
        // The strip is a plain QWidget with no resize handler of its own, so this object watches
        // its events. The height set just below may rest on a provisional width; the Resize that
        // follows corrects it.
        arriba_->installEventFilter(this);
        altoPorAncho(arriba_);
    } else {
        retirar(arriba_);
        arriba_ = nullptr;
    }
    // Created the first time there is no full-size state to show, then reused for the life of this
    // view.
    if (!lista_) {
        lista_ = new MessageList(id_, para_.archivos, para_.memoria, this);
        columna_->addWidget(lista_, 1);
    }
    lista_->show();
    lista_->mostrar(c.messages);
}

bool DetalleDeMensajes::eventFilter(QObject* watched, QEvent* event) {
    // Comparing with the current arriba_ leaves out an older strip that was replaced but may still
    // deliver events.
    if (watched == arriba_ && event->type() == QEvent::Resize) {
        altoPorAncho(arriba_);
    }
    // The event is passed on and not consumed, so the strip still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

// ---- CuerpoDeConversacion -----------------------------------------------------------------

CuerpoDeConversacion::CuerpoDeConversacion(ParaLaConversacion& para, QWidget* parent)
    : QWidget(parent), para_(para) {
    setObjectName(QStringLiteral("detalle-cuerpo"));
    columna_ = new QVBoxLayout(this);
    columna_->setContentsMargins(0, 0, 0, 0);
    columna_->setSpacing(0);
    connect(&para_.conversaciones, &ConversationProvider::changed, this,
            &CuerpoDeConversacion::actualizar);
    // The signal reports only later changes, so a conversation already selected has to be picked
    // up by hand.
    actualizar();
}

// Keeps the two views matched to the selected id. A change within the same conversation updates
// them in place; another id, or no selection, removes both so that no state carries over.
void CuerpoDeConversacion::actualizar() {
    const std::optional<Conversation>& elegida = para_.conversaciones.selected();
    // False on the first selection, when mensajes_ is still null: there is nothing to remove and
    // the views are created further down.
    const bool otra = !elegida || (mensajes_ && mensajes_->conversacionId() != elegida->id);
    if (otra) {
        // The casts give both pointers one type, which the braced list needs. Either may be null
        // when nothing had been selected.
        for (QWidget* w : {static_cast<QWidget*>(mensajes_), static_cast<QWidget*>(responder_)}) {
            if (w) {
                columna_->removeWidget(w);
                retirarDentro(w);
            }
        }
        mensajes_ = nullptr;
        responder_ = nullptr;
    }
    if (!elegida) {
        return;
    }
    if (!mensajes_) {
        // Both views receive the id at construction and keep it, so they must be created and
        // removed together.
        mensajes_ = new DetalleDeMensajes(elegida->id, para_, this);
        responder_ = new Responder(elegida->id, para_, this);
        columna_->addWidget(mensajes_, 1);
        columna_->addWidget(responder_);
        mensajes_->show();
        responder_->show();
    }
    // A copy: the holder may change it while the views are rebuilt.
    const Conversation conversacion = *elegida;
    mensajes_->actualizar(conversacion);
    responder_->actualizar(conversacion);
}

// ---- ConversationDetailPane ---------------------------------------------------------------

ConversationDetailPane::ConversationDetailPane(ParaLaConversacion& para, QWidget* parent)
    : QWidget(parent), para_(para) {
    setObjectName(QStringLiteral("detalle-panel"));
    const AppTheme& tema = AppTheme::of(this);
    // Created without a parent; the AppCard added to the outer layout at the end receives it.
    auto* dentro = new QWidget;
    auto* columna = new QVBoxLayout(dentro);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(0);

    cabecera_ = new QWidget(dentro);
    cabecera_->setObjectName(QStringLiteral("detalle-cabecera"));
    auto* fila = new QHBoxLayout(cabecera_);
    fila->setContentsMargins(16, 12, 8, 12);
    fila->setSpacing(12);
    auto* textos = new QVBoxLayout;
    textos->setSpacing(2);
    nombre_ = new TituloRecortado(QString(), cabecera_);
    nombre_->setObjectName(QStringLiteral("detalle-nombre"));
    nombre_->setFont(tema.textStyle(TextStyle::titleMedium, nombre_->font()));
    textos->addWidget(nombre_);
    estado_ = new TituloRecortado(QString(), cabecera_);
    estado_->setObjectName(QStringLiteral("detalle-estado"));
    estado_->setProperty("rol", QStringLiteral("apagado"));
    textos->addWidget(estado_);
    fila->addLayout(textos, 1);
    // A holder with its own layout reserves the chip's place, so the chip can be replaced without
    // disturbing the close button after it.
    auto* lugar = new QWidget(cabecera_);
    lugarDelCanal_ = new QVBoxLayout(lugar);
    lugarDelCanal_->setContentsMargins(0, 0, 0, 0);
    fila->addWidget(lugar, 0, Qt::AlignVCenter);
    auto* cerrar = new QToolButton(cabecera_);
    cerrar->setObjectName(QStringLiteral("detalle-cerrar"));
    cerrar->setProperty("variante", QStringLiteral("text"));
    cerrar->setIcon(icono(Icono::cerrar, tema.onSurfaceVariant));
    cerrar->setIconSize(QSize(20, 20));
    ponerAyuda(cerrar, QStringLiteral("Cerrar"));
    connect(cerrar, &QToolButton::clicked, this,
            [this] { para_.conversaciones.closeConversation(); });
    fila->addWidget(cerrar, 0, Qt::AlignVCenter);
    columna->addWidget(cabecera_);
    auto* divisor = new QFrame(dentro);
    divisor->setProperty("rol", QStringLiteral("divisor"));
    columna->addWidget(divisor);

    // The body connects to changed inside its own constructor, before this pane does. Qt runs
    // slots in connection order, so on each change the body updates before the header.
    cuerpo_ = new CuerpoDeConversacion(para_, dentro);
    columna->addWidget(cuerpo_, 1);

    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    raiz->addWidget(new AppCard(dentro, QMargins(0, 0, 0, 0)));
    connect(&para_.conversaciones, &ConversationProvider::changed, this,
            &ConversationDetailPane::actualizar);
    actualizar();
}

void ConversationDetailPane::actualizar() {
    const std::optional<Conversation>& elegida = para_.conversaciones.selected();
    // With nothing selected the whole pane hides. The header keeps its old texts, which are
    // replaced on the next selection before anyone needs them.
    setVisible(elegida.has_value());
    if (!elegida) {
        return;
    }
    nombre_->setTexto(elegida->displayName());
    estado_->setTexto(textoDeEstado(*elegida));
    // The chip is replaced only when the channel differs, so ordinary updates leave it alone. The
    // null test covers the first selection, before there is a chip to remove.
    if (!chip_ || canal_ != elegida->channel) {
        if (chip_) {
            lugarDelCanal_->removeWidget(chip_);
            retirar(chip_);
        }
        canal_ = elegida->channel;
        chip_ = new ChannelChip(canal_);
        chip_->setObjectName(QStringLiteral("detalle-canal"));
        lugarDelCanal_->addWidget(chip_);
    }
}

// ---- ConversationDetailScreen -------------------------------------------------------------

ConversationDetailScreen::ConversationDetailScreen(ParaLaConversacion& para, QWidget* parent)
    : QWidget(parent), para_(para) {
    setObjectName(QStringLiteral("detalle-pagina"));
    setProperty("rol", QStringLiteral("pagina"));
    setAttribute(Qt::WA_StyledBackground);
    auto* columna = new QVBoxLayout(this);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(0);
    franja_ = new QWidget(this);
    franja_->setObjectName(QStringLiteral("detalle-franja"));
    franja_->setFixedHeight(38);
    auto* fila = new QHBoxLayout(franja_);
    fila->setContentsMargins(16, 0, 16, 0);
    columna->addWidget(franja_);
    cuerpo_ = new CuerpoDeConversacion(para_, this);
    columna->addWidget(cuerpo_, 1);
    connect(&para_.conversaciones, &ConversationProvider::changed, this,
            &ConversationDetailScreen::actualizar);
    actualizar();
}

QString ConversationDetailScreen::titulo() const {
    return titulo_;
}

// Keeps the channel strip and the page title in step with the selection. With nothing selected the
// strip hides and the title falls back to "Conversación".
void ConversationDetailScreen::actualizar() {
    const std::optional<Conversation>& elegida = para_.conversaciones.selected();
    const QString titulo = elegida ? elegida->displayName() : QStringLiteral("Conversación");
    franja_->setVisible(elegida.has_value());
    if (elegida && canal_ != elegida->channel) {
        canal_ = elegida->channel;
        auto* fila = static_cast<QHBoxLayout*>(franja_->layout());
        // takeAt() hands the layout item to the caller, so it is deleted here, while its widget is
        // retired separately. The stretch added after the chip is an item without a widget, hence
        // the test.
        while (QLayoutItem* item = fila->takeAt(0)) {
            if (item->widget()) {
                retirar(item->widget());
            }
            delete item;
        }
        auto* chip = new ChannelChip(canal_, false, franja_);
        chip->setObjectName(QStringLiteral("detalle-canal"));
        fila->addWidget(chip);
        fila->addStretch();
    }
    // Emitted only when the title really changes. The call made from the constructor comes before
    // anyone can be connected, so the owner reads the first title through titulo().
    if (titulo != titulo_) {
        titulo_ = titulo;
        Q_EMIT tituloCambiado(titulo_);
    }
}

// ---- BotonDeArea --------------------------------------------------------------------------

BotonDeArea::BotonDeArea(ParaLaConversacion& para, QWidget* parent)
    : QToolButton(parent), para_(para) {
    setObjectName(QStringLiteral("boton-de-area"));
    setProperty("variante", QStringLiteral("text"));
    setIcon(icono(Icono::personaMas, AppTheme::of(this).onSurface));
    setIconSize(QSize(22, 22));
    ponerAyuda(this, QStringLiteral("Añadir a un área de clientes"));
    const std::optional<AdminUser> usuario = para_.auth.user();
    // No signed-in user counts as an agent, so in doubt the button stays hidden. This is decided
    // once, when the button is created.
    const bool agente = !usuario || UserRole::fromString(usuario->role) == UserRole::agent;
    setVisible(!agente);
    connect(this, &QToolButton::clicked, this, [this] { elegir(); });
}

// Adds the person of the selected conversation to a client area: loads the areas if needed, asks
// which one and shows the outcome. Each wait can outlast the button or the provider, so whatever
// is used next is checked again.
QCoro::Task<void> BotonDeArea::elegir() {
    const QPointer<BotonDeArea> vivo(this);
    const std::optional<Conversation>& elegida = para_.conversaciones.selected();
    if (!elegida) {
        co_return;
    }
    // Copied before the first wait. If the selection changes while the dialog is open, the person
    // added is still the one the button was pressed for.
    const QString id = elegida->id;
    const QPointer<CampanasProvider> campanas(&para_.campanas());
    if (campanas->estado() == LoadState::idle) {
        co_await campanas->load();
        if (!vivo || !campanas) {
            co_return;
        }
    }
    // A local copy, so the options are built from one steady list whatever the provider does
    // later.
    const std::vector<AreaDeClientes> areas = campanas->areas();
    if (areas.empty()) {
        showAppSnack(
            this, QStringLiteral("Todavía no hay áreas. Créalas en Campañas → Áreas de clientes."));
        co_return;
    }
    QList<Opcion> opciones;
    for (const AreaDeClientes& area : areas) {
        // The area's id is the value that comes back from the dialog, the name is what is read,
        // and the last field is a key: id "7" gives "area:7".
        opciones.push_back({area.id, area.nombre, QStringLiteral("area:") + area.id});
    }
    QWidget* sobre = window();
    const QString titulo = QStringLiteral("¿En qué área lo meto?");
    const QString clave = QStringLiteral("areas-dialogo");
    const std::optional<QString> area = co_await elegirUno(sobre, titulo, opciones, clave);
    // An empty result means no area was chosen, and it ends quietly without a notice.
    if (!vivo || !campanas || !area) {
        co_return;
    }
    const QString areaId = *area;
    const QStringList ids{id};
    const std::optional<QString> error = co_await campanas->agregar(areaId, ids);
    // Only the button is checked here, because the notice needs it as parent and the provider is
    // not used again.
    if (!vivo) {
        co_return;
    }
    showAppSnack(this,
                 error.value_or(QStringLiteral("Añadido. Ya entra en las campañas de esa área.")),
                 error.has_value());
}
