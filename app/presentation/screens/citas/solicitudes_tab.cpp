/*
 * Builds the inbox of appointment requests and keeps it in step with the holder citas_, which has
 * the filter, the load state, the list and the pending count. A chip, a pull, the retry button or
 * a card calls out to the holder; its changed signal then runs pintar, which updates the pill and
 * the chips and swaps the piece below them for a newly built one. Header, chips and closing note
 * are built once and stay through those swaps. Periodic refreshing goes through mirar, which pairs
 * each start with one stop across life-cycle changes and destruction. The timer, the life-cycle
 * handler, reloading and repainting check citasVivas_ first, because the holder may be destroyed
 * before the tab.
 */
#include "presentation/screens/citas/solicitudes_tab.h"

#include "core/theme/app_theme.h"
#include "core/utils/clock.h"
#include "domain/entities/admin_user.h"
#include "presentation/providers/auth_provider.h"
#include "presentation/providers/cita_provider.h"
#include "presentation/router/app_router.h"
#include "presentation/router/app_routes.h"
#include "presentation/screens/citas/ficha_de_solicitud.h"
#include "presentation/screens/citas/proponer_hora_sheet.h"
#include "presentation/widgets/app_card.h"
#include "presentation/widgets/app_lifecycle.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/content_container.h"
#include "presentation/widgets/estados.h"
#include "presentation/widgets/fila_desplazable.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/opciones.h"
#include "presentation/widgets/retirar.h"
#include "presentation/widgets/tirar_para_refrescar.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

// The base class brings the folding row and the body; this fills the body's column with one row
// per text of pasos. Numbers come from the position, so adding or reordering a text renumbers the
// circles and the object names together.
GuiaDeSolicitudes::GuiaDeSolicitudes(QWidget* parent)
    : Plegable(QStringLiteral("Cómo se trabaja esta bandeja"), QStringLiteral("guia-de-solicitudes"),
               parent) {
    setObjectName(QStringLiteral("guia-de-solicitudes"));
    const AppTheme& tema = AppTheme::of(parent);
    QWidget* dentro = cuerpo();
    QVBoxLayout* lista = columnaDelCuerpo();
    lista->setContentsMargins(6, 4, 0, 4);
    lista->setSpacing(8);
    const QStringList textos = pasos();
    for (qsizetype i = 0; i < textos.size(); ++i) {
        auto* fila = new QHBoxLayout;
        fila->setSpacing(10);
        auto* numero = new QLabel(dentro);
        // The index starts at 0 and the steps at 1: the first row shows "1" and its label is named
        // "guia-de-solicitudes-paso-1".
        const QString cifra = QString::number(i + 1);
        const QFont letra = tema.textStyle(TextStyle::labelLarge, font());
        // setPixmap takes a finished picture, so the drawing is over when this statement ends.
        // That is why the lambda may capture the loop's locals by reference. It also means the
        // colour is the theme's at construction.
        numero->setPixmap(circuloTenido(dentro, 20, [&](QPainter& p, const QRectF& caja) {
            QFont pequena = fuenteEscalada(letra, 0.8);
            p.setFont(pequena);
            p.setPen(tema.primary);
            p.drawText(caja, Qt::AlignCenter, cifra);
        }));
        numero->setFixedSize(20, 20);
        fila->addWidget(numero, 0, Qt::AlignTop);
        QLabel* paso = rotulo(textos[i], dentro);
        paso->setObjectName(QStringLiteral("guia-de-solicitudes-paso-") + cifra);
        paso->setFont(tema.textStyle(TextStyle::bodySmall, paso->font()));
        fila->addWidget(paso, 1);
        lista->addLayout(fila);
    }
}

// The texts quote labels such as «Pedir una cita» and «Ya le di cita» as plain literals. The empty
// views further down quote them too, so a renamed label has to be changed in both places.
QStringList GuiaDeSolicitudes::pasos() {
    return {
        QStringLiteral("Cuando un paciente escribe por WhatsApp, Instagram, Facebook o la web, el "
                       "bot le ofrece «Pedir una cita» como primera opción del menú."),
        QStringLiteral("Las especialidades salen de Equipo: cada persona que atiende lleva la suya "
                       "escrita en su ficha, tú incluida si pasas consulta. El bot las ofrece en "
                       "botones, y si una especialidad la lleva una sola persona, le dirige la "
                       "petición directamente."),
        QStringLiteral("Le hace unas preguntas cortas y nada más: para qué necesita la cita, qué "
                       "día prefiere, su nombre y su número. Nunca le pregunta qué le pasa — eso "
                       "es información médica y no tiene por qué vivir en un chat."),
        QStringLiteral("Al terminar, la conversación pasa a vuestro equipo y el bot se calla en "
                       "ella. La solicitud aparece aquí, en Pendientes."),
        QStringLiteral("Llamas o le escribes, le das la hora en vuestra agenda de siempre, y "
                       "pulsas «Ya le di cita». Deja de estar pendiente."),
        QStringLiteral("Si no se concretó —no contesta, se arrepintió, no había hueco— pulsa «No "
                       "se concretó». No se borra: queda guardada por si vuelve."),
        QStringLiteral("El bot también ofrece «Cambiar o cancelar mi cita». Esas fichas llegan "
                       "marcadas: en un cambio verás la que tenía y la que prefiere ahora; en una "
                       "cancelación, solo cuál deja libre. Una cancelación con tiempo es una hora "
                       "que puedes volver a dar."),
        QStringLiteral("Puedes abrir la conversación desde cada ficha para contestarle por el "
                       "mismo sitio por donde escribió."),
    };
}

CabeceraDeSolicitudes::CabeceraDeSolicitudes(qint64 pendientes, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("cabecera-de-solicitudes"));
    const AppTheme& tema = AppTheme::of(parent);
    const CuerpoDeTarjeta tarjeta =
        cuerpoDeTarjeta(QStringLiteral("Solicitudes de cita"), Icono::agenda);
    QWidget* cuerpo = tarjeta.dentro;
    QVBoxLayout* columna = tarjeta.columna;
    columna->setSpacing(10);
    // The pill starts with no text; setPendientes, the last call of this constructor, fills it.
    // First display and later updates thus follow the same rule.
    pildora_ = textoPlano(QString(), cuerpo);
    pildora_->setObjectName(QStringLiteral("por-llamar"));
    pildora_->setProperty("rol", QStringLiteral("etiqueta-secundaria"));
    tarjeta.cabeza->addWidget(pildora_);
    columna->addWidget(rotulo(
        QStringLiteral("El bot pregunta a cada paciente para qué especialidad quiere la cita, qué "
                       "día le viene bien, su nombre y su número. Lo deja aquí. La hora se la das "
                       "tú."),
        cuerpo));
    auto* caja = new QFrame(cuerpo);
    caja->setProperty("rol", QStringLiteral("banda"));
    auto* dentro = new QHBoxLayout(caja);
    dentro->setContentsMargins(12, 10, 12, 10);
    dentro->setSpacing(10);
    auto* info = new QLabel(caja);
    info->setPixmap(icono(Icono::informacion, tema.primary).pixmap(18, 18));
    dentro->addWidget(info, 0, Qt::AlignTop);
    dentro->addWidget(
        notaPequena(QStringLiteral("Aquí llega solo quien NO quiso ninguna de las horas que el bot "
                                   "le ofreció. Proponle una y, si la acepta, queda agendada en "
                                   "cuanto tú la confirmes."),
                    caja),
        1);
    columna->addWidget(caja);
    columna->addWidget(new GuiaDeSolicitudes(cuerpo));

    auto* marco = new QVBoxLayout(this);
    marco->setContentsMargins(0, 0, 0, 0);
    marco->addWidget(tarjeta.tarjeta(QStringLiteral("cabecera-tarjeta"), this));
    setPendientes(pendientes);
}

// A negative count is treated like 0 and gives an empty text, which goes with the hiding in
// setPendientes.
QString CabeceraDeSolicitudes::pildora(qint64 pendientes) {
    if (pendientes <= 0) {
        return {};
    }
    return pendientes == 1 ? QStringLiteral("1 por llamar")
                           : QString::number(pendientes) + QStringLiteral(" por llamar");
}

// Text and visibility use the same limit, so the pill never stands in the header as a coloured
// shape without words.
void CabeceraDeSolicitudes::setPendientes(qint64 pendientes) {
    pildora_->setText(pildora(pendientes));
    pildora_->setVisible(pendientes > 0);
}

FiltrosDeSolicitudes::FiltrosDeSolicitudes(const QString& filtro,
                                           std::function<void(const QString&)> alElegir,
                                           QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("filtros-de-solicitudes"));
    // The first text of each entry is the filter key. It travels unchanged from the tap to
    // cambiarFiltro, returns through filtro() to setFiltro, and is compared in vacioDeSolicitudes,
    // so the spelling must agree in all these places.
    chips_ = new ChoiceChips(
        {{QStringLiteral("nueva"), QStringLiteral("Pendientes"), QStringLiteral("filtro-nueva")},
         {QStringLiteral("atendida"), QStringLiteral("Agendadas"),
          QStringLiteral("filtro-atendida")},
         {QStringLiteral("descartada"), QStringLiteral("No concretadas"),
          QStringLiteral("filtro-descartada")},
         {QStringLiteral("todas"), QStringLiteral("Todas"), QStringLiteral("filtro-todas")}});
    // Chips are looked up by key, so this list has to match the entries above: a chip added only
    // there would be shown but its taps would reach nobody. Each lambda keeps its own copy of the
    // callback, since the parameter is gone once the constructor returns.
    for (const QString& valor : {QStringLiteral("nueva"), QStringLiteral("atendida"),
                                 QStringLiteral("descartada"), QStringLiteral("todas")}) {
        // Every tap counts, also on the chip already chosen.
        connect(chips_->chip(valor), &QPushButton::clicked, this,
                [alElegir, valor] { alElegir(valor); });
    }
    auto* fila = new QVBoxLayout(this);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->addWidget(new FilaDesplazable(chips_));
    setFiltro(filtro);
}

// The mark follows the holder and not the tap: pintar passes in the filter the holder has now,
// whichever chip was pressed last.
void FiltrosDeSolicitudes::setFiltro(const QString& filtro) {
    chips_->setSeleccion(filtro);
}

// Picks the text by filter key. The last branch serves "nueva" and also any key not named before
// it, so a view is returned in each case.
QWidget* vacioDeSolicitudes(const QString& filtro, QWidget* parent) {
    EmptyState* vacio = nullptr;
    if (filtro == u"atendida") {
        vacio = new EmptyState(Icono::calendarioListo,
                               QStringLiteral("Todavía no has agendado ninguna"),
                               QStringLiteral("Cuando marques una solicitud como «Ya le di cita», "
                                              "aparecerá aquí con quién la agendó."),
                               std::nullopt, {}, parent);
    } else if (filtro == u"descartada") {
        vacio = new EmptyState(Icono::inventario, QStringLiteral("Nada descartado"),
                               QStringLiteral("Aquí quedan las solicitudes que no llegaron a cita. "
                                              "No se borran: si esa persona vuelve, tienes lo que "
                                              "pidió la vez anterior."),
                               std::nullopt, {}, parent);
    } else if (filtro == u"todas") {
        vacio = new EmptyState(Icono::agenda, QStringLiteral("Aún no ha pedido cita nadie"),
                               QStringLiteral("En cuanto un paciente elija «Pedir una cita» en el "
                                              "chat, su solicitud aparecerá aquí."),
                               std::nullopt, {}, parent);
    } else {
        vacio =
            new EmptyState(Icono::checkCirculo, QStringLiteral("No queda nadie por llamar"),
                           QStringLiteral("Todas las solicitudes están atendidas. Cuando llegue "
                                          "una nueva la verás aquí, y el número del menú "
                                          "lateral te avisará."),
                           std::nullopt, {}, parent);
    }
    // Set after the branches, so the empty view is found under one name whatever the filter.
    vacio->setObjectName(QStringLiteral("solicitudes-vacio"));
    return vacio;
}

// citas_ and citasVivas_ point to the same holder: the reference is for calling it, the QPointer
// turns null when it is destroyed. The widgets are made before the signal is connected and before
// the first pintar, which uses cabecera_, filtros_, lugar_ and lista_ without checking them for
// null.
SolicitudesTab::SolicitudesTab(Servicios servicios, QWidget* parent)
    : QWidget(parent),
      citas_(servicios.citas),
      citasVivas_(&servicios.citas),
      reloj_(servicios.reloj),
      ciclo_(servicios.ciclo),
      auth_(servicios.auth),
      router_(servicios.router) {
    setObjectName(QStringLiteral("solicitudes"));
    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);

    auto* columnaDeLista = new QWidget;
    auto* columna = new QVBoxLayout(columnaDeLista);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(12);
    cabecera_ = new CabeceraDeSolicitudes(citas_.pendientes(), columnaDeLista);
    columna->addWidget(cabecera_);
    filtros_ = new FiltrosDeSolicitudes(
        citas_.filtro(), [this](const QString& filtro) { citas_.cambiarFiltro(filtro); },
        columnaDeLista);
    columna->addWidget(filtros_);
    // A layout of its own for the replaceable piece, so a swap leaves the header and chips above
    // it and the note below it in place.
    lugar_ = new QVBoxLayout;
    lugar_->setContentsMargins(0, 0, 0, 0);
    lugar_->setSpacing(12);
    columna->addLayout(lugar_);
    QLabel* nota =
        notaPequena(QStringLiteral("Las solicitudes se guardan aunque el paciente cierre "
                                   "el chat. Nada de lo que hay aquí caduca solo."),
                    columnaDeLista);
    nota->setObjectName(QStringLiteral("nota-de-solicitudes"));
    columna->addWidget(nota);
    columna->addStretch();

    // The callback hands back the task of recargar, which gives the pull gesture something to wait
    // for until the load has ended.
    lista_ = columnaDesplazable(
        columnaDeLista, QStringLiteral("lista-de-solicitudes"), [this] { return recargar(); },
        this);
    raiz->addWidget(lista_);

    connect(&citas_, &SessionNotifier::changed, this, &SolicitudesTab::pintar);
    if (ciclo_) {
        connect(ciclo_, &AppLifecycle::stateChanged, this, [this](AppLifecycle::State estado) {
            // Coming back starts the periodic refresh and also asks for one at once, because the
            // list may have aged in the background and the next tick could be some seconds away.
            // Life-cycle states not named here change nothing.
            if (estado == AppLifecycle::State::resumed) {
                mirar(true);
                if (citasVivas_) {
                    citas_.refrescarEnSilencio();
                }
            } else if (estado == AppLifecycle::State::paused ||
                       estado == AppLifecycle::State::hidden) {
                mirar(false);
            }
        });
    }
    pintar();
    // The zero delay puts the first load off until the event loop runs, so the constructor itself
    // starts no request. With this as context, Qt drops the call if the tab is deleted first. A
    // holder that is not idle keeps what it has and is only watched.
    QTimer::singleShot(0, this, [this] {
        if (!citasVivas_) {
            return;
        }
        if (citas_.estado() == LoadState::idle) {
            citas_.load(true);
        }
        mirar(true);
    });
}

// Gives back a refresh still asked for, so the holder does not go on refreshing for a closed tab.
// If watching was off or the holder is gone, mirar returns without doing anything.
SolicitudesTab::~SolicitudesTab() {
    mirar(false);
}

// Repeated calls have no effect, which keeps the holder's starts and stops in pairs. For example,
// paused followed by hidden calls mirar(false) twice: the first calls dejarDeMirar, the second
// finds mirando_ already false and returns.
void SolicitudesTab::mirar(bool encendido) {
    if (encendido == mirando_ || !citasVivas_) {
        return;
    }
    mirando_ = encendido;
    if (encendido) {
        citas_.empezarAMirar();
    } else {
        citas_.dejarDeMirar();
    }
}

QCoro::Task<void> SolicitudesTab::recargar() {
    if (!citasVivas_) {
        co_return;
    }
    // The first load and the retry button, which start from the idle and error states, pass true
    // here instead. Nothing of the tab is touched after the wait, so no check for its survival is
    // needed.
    co_await citas_.load(false);
}

void SolicitudesTab::pintar() {
    if (!citasVivas_) {
        return;
    }
    cabecera_->setPendientes(citas_.pendientes());
    filtros_->setFiltro(citas_.filtro());
    // The piece returned is remembered as the one to replace next time. contenido_ is a QPointer,
    // so a piece deleted by other means reads as null and not as a dangling address.
    contenido_ = reemplazarPieza(lugar_, contenido_, contenido(), lista_);
}

// Builds the piece that fits the holder's state, without a parent, for pintar to place. The caller
// must have checked citasVivas_. Loading and error come before the list, so cards are not shown in
// those states; idle shares the path of ready.
QWidget* SolicitudesTab::contenido() {
    switch (citas_.estado()) {
        case LoadState::loading:
            return cargandoCentrado(QStringLiteral("cargando-solicitudes"));
        case LoadState::error: {
            auto* error = new ErrorState(
                citas_.error().value_or(QStringLiteral("No se pudieron cargar las solicitudes.")),
                [this] {
                    // The button can be pressed long after this view was built, so the holder is
                    // checked at the press and not only at the painting.
                    if (citasVivas_) {
                        citas_.load(true);
                    }
                });
            error->setObjectName(QStringLiteral("solicitudes-error"));
            return error;
        }
        case LoadState::idle:
        case LoadState::ready:
            break;
    }
    // Works on a copy, so building the cards does not depend on the holder's own list staying
    // unchanged meanwhile.
    const std::vector<SolicitudCita> solicitudes = citas_.solicitudes();
    if (solicitudes.empty()) {
        return vacioDeSolicitudes(citas_.filtro());
    }
    auto* fichas = new QWidget;
    fichas->setObjectName(QStringLiteral("fichas-de-solicitudes"));
    auto* columna = new QVBoxLayout(fichas);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(12);
    const ServiciosDeLaHoja hoja{citas_, reloj_};
    // Decided once per repaint for the whole list. Without a router no card gets the action; with
    // a router but no auth_, esMedico answers false and the cards do get it.
    const bool conConversacion = router_ && !esMedico();
    for (const SolicitudCita& s : solicitudes) {
        // The request is captured by value: s refers into a local vector that is gone when
        // contenido returns, while the buttons are pressed later.
        AccionesDeFicha acciones{
            .marcar = [this, s](const QString& estado) { marcar(s, estado); },
            .darCita = [this, hoja, s] { darCita(this, hoja, s); },
            .proponerHora = [this, hoja, s] { proponerHora(this, hoja, s); },
            .confirmar = [this, hoja, s] { confirmarLaHora(this, hoja, s); }};
        if (conConversacion) {
            // Carries a guarded copy of the router and just the conversation's id, and looks at
            // the router again when pressed, as it may have been destroyed since.
            acciones.verConversacion = [router = router_, id = s.conversationId] {
                if (router) {
                    router->go(AppRoutes::conversacion(id));
                }
            };
        }
        // The saving state is read while the card is built, so the start or end of a save reaches
        // the cards through the next repaint.
        columna->addWidget(
            fichaDeSolicitud(s, citas_.guardando(), reloj_, std::move(acciones), fichas));
    }
    return fichas;
}

// Without a session object or a signed-in user the answer is false, so only a user known to be a
// doctor loses the way to the conversation.
bool SolicitudesTab::esMedico() const {
    if (!auth_) {
        return false;
    }
    const std::optional<AdminUser> usuario = auth_->user();
    return usuario && usuario->esMedico();
}

// Takes its arguments by value because the coroutine outlives the click, and a repaint during the
// wait may delete the card that started it. Nothing is repainted here: the cards change only when
// the holder emits changed.
QCoro::Task<void> SolicitudesTab::marcar(SolicitudCita solicitud, QString estado) {
    const QPointer<SolicitudesTab> vivo(this);
    if (!citasVivas_) {
        co_return;
    }
    const QString id = solicitud.id;
    const std::optional<QString> error = co_await citas_.marcar(id, estado);
    // The tab may have been closed while the holder was saving; from here on this is used as the
    // parent of the message, so it is checked first.
    if (!vivo) {
        co_return;
    }
    if (error) {
        showAppSnack(this, *error, true);
        co_return;
    }
    // A state other than "atendida" or "descartada" gets the message for a request put back among
    // the pending ones.
    showAppSnack(this, estado == u"atendida"     ? QStringLiteral("Marcada como agendada.")
                       : estado == u"descartada" ? QStringLiteral("Marcada como no concretada.")
                                                 : QStringLiteral("Devuelta a pendientes."));
}
