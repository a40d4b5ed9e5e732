/*
 * Runs the inbox: the paged list with its filters, the open conversation, the drafts, the counters
 * per network and the statistics, kept in memory for one session. Opening, sending and changing a
 * conversation lead to a fresh read of it, and a periodic tick repeats the reads while live
 * updates are on. Reads may overlap: list, detail, counters and statistics have a generation
 * number each, raised when a read starts, and an answer is dropped when its number or its session
 * is no longer current. Changing the session raises these numbers and clears the state; dispose
 * stops the timers and silences the signal.
 */
#include "presentation/providers/conversation_provider.h"

#include "core/errors/api_exception.h"
#include "core/utils/registro.h"

#include <exception>
#include <utility>

namespace {

// The text of a failure: the server's own message, else the fallback.
QString textoDe(const std::exception& error, const char* siFalla) {
    if (const auto* api = dynamic_cast<const ApiException*>(&error)) {
        return api->message();
    }
    qCWarning(lcSession).noquote()
        << "La bandeja falló sin respuesta del servidor:" << QString::fromUtf8(error.what());
    return QString::fromUtf8(siFalla);
}

}  // namespace

// The holder test comes first because the other two read its members. Code that resumes after a
// wait asks this before it changes state.
bool ConversationProvider::Vigencia::sigue() const {
    return holder && !holder->disposed_ && holder->sesionGen_ == sesion;
}

ConversationProvider::ConversationProvider(ConversationRepositoryImpl& repository, Clock& reloj,
                                           QObject* parent)
    : QObject(parent), repository_(repository), reloj_(reloj) {}

ConversationProvider::~ConversationProvider() = default;

void ConversationProvider::notificar() {
    if (!disposed_) {
        Q_EMIT changed();
    }
}

void ConversationProvider::dispose() {
    // Set first, so requests still running find it through sigue() and leave the state alone when
    // they resume.
    disposed_ = true;
    stopLiveUpdates();
    cancelarBusqueda();
}

qint64 ConversationProvider::sinVerTotal() const {
    qint64 total = 0;
    for (const ConversacionesPorRed& red : redes_) {
        total += red.sinVer;
    }
    return total;
}

void ConversationProvider::setDraft(const QString& id, const QString& texto) {
    if (disposed_) {
        return;
    }
    if (texto.isEmpty()) {
        drafts_.remove(id);
    } else {
        drafts_.insert(id, texto);
    }
}

void ConversationProvider::cancelarBusqueda() {
    busqueda_.cancel();
    // The flag goes down with the timer; left up, it would keep tick() from loading the list.
    busquedaPendiente_ = false;
}

void ConversationProvider::cambiarSesion(std::optional<QString> clave) {
    if (clave == clave_) {
        return;
    }
    clave_ = std::move(clave);
    // Answers on their way belong to the former session. The new number fails their sigue(), and
    // the other counters outdate them as well.
    ++sesionGen_;
    ++listaGen_;
    ++detalleGen_;
    ++seleccionGen_;
    ++redesGen_;
    ++statsGen_;
    cancelarBusqueda();
    drafts_.clear();
    marcando_.clear();
    selected_.reset();
    conversations_.clear();
    redes_.clear();
    search_.clear();
    channel_.reset();
    view_ = ConversationFilter::all;
    page_ = 1;
    total_ = 0;
    // The loading and sending flags are reset here because the requests that set them return
    // without doing so once outdated.
    listLoading_ = false;
    listLoaded_ = false;
    detailLoading_ = false;
    listError_.reset();
    detailError_.reset();
    listState_ = LoadState::idle;
    stats_ = BotStats{};
    statsState_ = LoadState::idle;
    sending_ = false;
    notificar();
    if (!clave_) {
        // Without a key nothing is left to poll. A new key during live updates loads at once
        // instead of waiting for the next tick.
        stopLiveUpdates();
    } else if (live_) {
        loadConversations();
        cargarRedes();
    }
}

void ConversationProvider::startLiveUpdates() {
    if (disposed_ || live_) {
        return;
    }
    // tick() returns at once unless this is set, so it comes before the first call. The count of 0
    // makes that first tick a full one.
    live_ = true;
    ticks_ = 0;
    tick();
    enVivo_ = reloj_.periodic(kIntervaloEnVivo, this, [this] { tick(); });
}

void ConversationProvider::stopLiveUpdates() {
    live_ = false;
    enVivo_.cancel();
}

QCoro::Task<void> ConversationProvider::tick() {
    if (!live_ || disposed_ || tickRunning_) {
        co_return;
    }
    const QPointer<ConversationProvider> vivo(this);
    tickRunning_ = true;
    // Ticks 0, 3, 6 are full; 1, 2, 4 and 5 refresh the open conversation alone. A tick refused
    // above is not counted.
    const bool completo = ticks_++ % 3 == 0;
    std::vector<QCoro::Task<void>> pasos;
    if (!detailLoading_ && !sending_) {
        // A QCoro task starts when it is called, so the steps already run side by side here and
        // the loop below just waits for them.
        pasos.push_back(refreshSelected());
    }
    // A waiting search will load the list itself; loading now would ask for a half-typed text.
    if (completo && !listLoading_ && !busquedaPendiente_) {
        pasos.push_back(loadConversations());
    }
    if (completo) {
        pasos.push_back(cargarRedes());
    }
    std::exception_ptr fallo;
    // The steps are awaited even after one fails. The first failure is kept until the flag is
    // down, or later ticks would be blocked.
    for (QCoro::Task<void>& paso : pasos) {
        try {
            co_await paso;
        } catch (...) {
            if (!fallo) {
                fallo = std::current_exception();
            }
        }
    }
    if (vivo) {
        tickRunning_ = false;
    }
    if (fallo) {
        std::rethrow_exception(fallo);
    }
}

QCoro::Task<void> ConversationProvider::loadConversations(std::optional<int> pagina) {
    if (disposed_) {
        co_return;
    }
    const Vigencia vigente = vigencia();
    // A later load or a filter change raises the counter again, which marks this request as
    // outdated.
    const quint64 lista = ++listaGen_;
    const int pedida = pagina.value_or(page_);
    listLoading_ = true;
    listError_.reset();
    if (!listLoaded_) {
        listState_ = LoadState::loading;
    }
    notificar();

    const QString canal = channel_.value_or(QString());
    const ConversationFilter vista = view_;
    const QString buscado = search_;
    std::optional<PagedResult<Conversation>> respuesta;
    std::optional<QString> fallo;
    try {
        respuesta =
            co_await repository_.fetchConversations(canal, vista, kPorPagina, pedida, buscado);
    } catch (const std::exception& e) {
        fallo = textoDe(e, "No se pudieron cargar las conversaciones.");
    }
    // listLoading_ stays untouched: by now it belongs to a newer load or was reset by what raised
    // the counter.
    if (!vigente.sigue() || lista != listaGen_) {
        co_return;
    }
    if (fallo) {
        listError_ = fallo;
        // A failed reload keeps the old list on view, with the message beside it in listError_.
        listState_ = listLoaded_ ? LoadState::ready : LoadState::error;
        listLoading_ = false;
        notificar();
        co_return;
    }
    // Rounds up: with 20 to a page, 41 entries make (41 + 19) / 20 = 3 pages. An empty result
    // counts as one page.
    const int paginas =
        respuesta->total <= 0 ? 1 : (respuesta->total + kPorPagina - 1) / kPorPagina;
    // The list shrank below the page asked for, say page 3 of what are now 2, so the last one is
    // loaded instead. That call outdates this one, which must end here.
    if (paginas < pedida) {
        const std::optional<int> ultima = paginas;
        co_await loadConversations(ultima);
        co_return;
    }
    conversations_ = std::move(respuesta->items);
    listState_ = LoadState::ready;
    page_ = pedida;
    total_ = respuesta->total;
    listLoaded_ = true;
    if (selected_) {
        for (const Conversation& c : conversations_) {
            if (c.id == selected_->id && c.noVisto) {
                // What is open counts as seen. Not awaited; marcando_ keeps a repeated load from
                // starting a second mark.
                marcarVisto(c.id);
                break;
            }
        }
    }
    // The mark may have run to its end already; the holder is still ours to change.
    if (!vigente.sigue()) {
        co_return;
    }
    listLoading_ = false;
    notificar();
}

QCoro::Task<void> ConversationProvider::goToPage(int pagina) {
    if (listLoading_ || pagina < 1 || pagina == page_) {
        co_return;
    }
    // With 20 to a page, page 2 of 40 entries has none after it (40 >= 40); with 41 the step is
    // allowed.
    if (pagina > page_ && page_ * kPorPagina >= total_) {
        co_return;
    }
    const std::optional<int> destino = pagina;
    co_await loadConversations(destino);
}

void ConversationProvider::reiniciarLista() {
    // Drops the answer of a load made with the old filter, which is why listLoading_ can be
    // cleared below. The state says loading although the caller has yet to start the request.
    ++listaGen_;
    page_ = 1;
    total_ = 0;
    conversations_.clear();
    listLoaded_ = false;
    listLoading_ = false;
    listState_ = LoadState::loading;
    listError_.reset();
    notificar();
}

void ConversationProvider::setAttentionFilter(ConversationFilter vista) {
    if (disposed_ || vista == view_) {
        return;
    }
    cancelarBusqueda();
    view_ = vista;
    reiniciarLista();
    loadConversations();
}

void ConversationProvider::setChannelFilter(std::optional<QString> canal) {
    cancelarBusqueda();
    channel_ = std::move(canal);
    reiniciarLista();
    loadConversations();
    cargarRedes();
}

void ConversationProvider::onSearchChanged(const QString& texto) {
    search_ = texto;
    reiniciarLista();
    // Each call restarts the wait. The cancel comes before the flag is raised, since it lowers it.
    cancelarBusqueda();
    busquedaPendiente_ = true;
    busqueda_ = reloj_.singleShot(kEsperaDeBusqueda, this, [this] {
        busquedaPendiente_ = false;
        loadConversations();
    });
}

QCoro::Task<void> ConversationProvider::cargarRedes() {
    if (disposed_) {
        co_return;
    }
    const Vigencia vigente = vigencia();
    const quint64 pedido = ++redesGen_;
    try {
        std::vector<ConversacionesPorRed> redes = co_await repository_.fetchPorRed();
        if (vigente.sigue() && pedido == redesGen_) {
            redes_ = std::move(redes);
            notificar();
        }
    } catch (const std::exception& e) {
        qCInfo(lcSession).noquote()
            << "No se leyeron los contadores de la bandeja:" << QString::fromUtf8(e.what());
    }
}

QCoro::Task<void> ConversationProvider::openConversation(Conversation conversacion) {
    if (disposed_) {
        co_return;
    }
    // Raised even when the same conversation is opened again, so a write begun before can tell the
    // two openings apart.
    ++seleccionGen_;
    const bool sinVer = conversacion.noVisto;
    const QString id = conversacion.id;
    selected_ = std::move(conversacion);
    detailError_.reset();
    if (sinVer) {
        marcarVisto(id);
    }
    co_await refreshSelected();
}

void ConversationProvider::closeConversation() {
    ++seleccionGen_;
    // A refresh still running is dropped by this, so it will not clear detailLoading_; that
    // happens here.
    ++detalleGen_;
    selected_.reset();
    detailLoading_ = false;
    detailError_.reset();
    notificar();
}

QCoro::Task<void> ConversationProvider::refreshSelected() {
    if (disposed_ || !selected_) {
        co_return;
    }
    const Vigencia vigente = vigencia();
    const QString id = selected_->id;
    const quint64 detalle = ++detalleGen_;
    detailLoading_ = true;
    notificar();
    std::optional<Conversation> leida;
    std::optional<QString> fallo;
    try {
        leida = co_await repository_.fetchById(id);
    } catch (const std::exception& e) {
        fallo = textoDe(e, "No se pudo actualizar el chat. Volveremos a intentarlo.");
    }
    if (!vigente.sigue() || detalle != detalleGen_) {
        co_return;
    }
    if (fallo) {
        detailError_ = fallo;
    } else if (selected_ && selected_->id == id) {
        selected_ = std::move(leida);
        detailError_.reset();
    }
    detailLoading_ = false;
    notificar();
}

QCoro::Task<std::optional<Conversation>> ConversationProvider::cargarPorId(QString id) {
    if (disposed_) {
        co_return std::nullopt;
    }
    // The result goes to the caller and the open conversation stays as it is. After a session
    // change the answer is none, without a message.
    const Vigencia vigente = vigencia();
    std::optional<QString> fallo;
    try {
        Conversation leida = co_await repository_.fetchById(id);
        if (vigente.sigue()) {
            co_return leida;
        }
        co_return std::nullopt;
    } catch (const std::exception& e) {
        fallo = textoDe(e, "No se pudo abrir esa conversación.");
    }
    if (vigente.sigue()) {
        detailError_ = fallo;
        notificar();
    }
    co_return std::nullopt;
}

QCoro::Task<void> ConversationProvider::marcarVisto(QString id) {
    // The set lets one mark per conversation run at a time, whether a list load or an opening
    // asked for it.
    if (disposed_ || marcando_.contains(id)) {
        co_return;
    }
    marcando_.insert(id);
    const Vigencia vigente = vigencia();
    try {
        co_await repository_.marcarVisto(id);
        if (vigente.sigue()) {
            // Still marked while the reload runs: an entry it shows unseen starts no second mark.
            QCoro::Task<void> lista = loadConversations();
            QCoro::Task<void> redes = cargarRedes();
            co_await lista;
            co_await redes;
        }
    } catch (const std::exception& e) {
        qCInfo(lcSession).noquote()
            << "No se marcó como vista una conversación:" << QString::fromUtf8(e.what());
    }
    // A new session emptied the set; a mark of that session for the same id stays.
    if (vigente.sigue()) {
        marcando_.remove(id);
    }
}

QCoro::Task<std::optional<QString>> ConversationProvider::responder(QString texto, QString id) {
    // The id must still be the open one, or a text written for one chat could go out after another
    // was opened.
    if (disposed_ || !selected_ || selected_->id != id) {
        co_return QStringLiteral("Vuelve a abrir la conversación antes de enviar.");
    }
    if (sending_) {
        co_return QStringLiteral("Espera a que termine el envío anterior.");
    }
    const Vigencia vigente = vigencia();
    const quint64 seleccion = seleccionGen_;
    const QString borrador = draftFor(id);
    // A refresh begun before the reply could show the chat without it, so it is outdated; its
    // loading flag must then be cleared here.
    ++detalleGen_;
    detailLoading_ = false;
    sending_ = true;
    notificar();

    std::optional<QString> fallo;
    try {
        co_await repository_.reply(id, texto);
    } catch (const std::exception& e) {
        fallo = textoDe(e, "No se pudo enviar el mensaje.");
    }
    if (fallo) {
        if (vigente.sigue()) {
            sending_ = false;
            notificar();
        }
        co_return fallo;
    }
    if (!vigente.sigue()) {
        co_return std::nullopt;
    }
    // Text typed while the reply went out is a new draft and stays.
    if (drafts_.contains(id) && drafts_.value(id) == borrador) {
        drafts_.remove(id);
    }
    // Skipped if the chat was closed or reopened meanwhile. Awaited with sending_ still up, so a
    // second send is refused until the refresh ends.
    if (seleccion == seleccionGen_ && selected_ && selected_->id == id) {
        co_await refreshSelected();
        if (!vigente.sigue()) {
            co_return std::nullopt;
        }
    }
    loadConversations();
    cargarRedes();
    sending_ = false;
    notificar();
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> ConversationProvider::mandar(Envio envio, const char* siFalla) {
    if (disposed_ || !selected_) {
        co_return QStringLiteral("Vuelve a abrir la conversación.");
    }
    if (sending_) {
        co_return QStringLiteral("Espera a que termine el envío anterior.");
    }
    const Vigencia vigente = vigencia();
    // The id is fixed now; the selection may move during the request, and the refresh below runs
    // if it still matches.
    const QString id = selected_->id;
    sending_ = true;
    notificar();

    std::optional<QString> fallo;
    try {
        co_await envio(id);
    } catch (const std::exception& e) {
        fallo = textoDe(e, siFalla);
    }
    if (fallo) {
        if (vigente.sigue()) {
            sending_ = false;
            notificar();
        }
        co_return fallo;
    }
    if (vigente.sigue() && selected_ && selected_->id == id) {
        co_await refreshSelected();
    }
    if (vigente.sigue()) {
        loadConversations();
        sending_ = false;
        notificar();
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> ConversationProvider::enviarArchivo(
    QByteArray bytes, QString mime, QString nombre, std::optional<QString> texto, bool voz) {
    // The file's bytes move into the callable, which mandar() keeps for the length of the request.
    Envio envio = [this, bytes = std::move(bytes), mime = std::move(mime),
                   nombre = std::move(nombre), texto = std::move(texto), voz](const QString& id) {
        return repository_.enviarArchivo(id, bytes, mime, nombre, texto, voz);
    };
    std::optional<QString> resultado =
        co_await mandar(std::move(envio), "No se pudo mandar el archivo.");
    co_return resultado;
}

QCoro::Task<std::optional<QString>> ConversationProvider::saludar() {
    Envio envio = [this](const QString& id) {
        return repository_.saludar(id);
    };
    std::optional<QString> resultado =
        co_await mandar(std::move(envio), "No se pudo mandar el saludo.");
    co_return resultado;
}

QCoro::Task<std::optional<QString>> ConversationProvider::cambiar(Envio accion,
                                                                  const char* siFalla) {
    // Unlike a send, this leaves sending_ alone, so it neither waits for a send nor blocks one.
    if (disposed_ || !selected_) {
        co_return QStringLiteral("Abre una conversación.");
    }
    const Vigencia vigente = vigencia();
    const quint64 seleccion = seleccionGen_;
    const QString id = selected_->id;
    std::optional<QString> resultado;
    try {
        co_await accion(id);
    } catch (const std::exception& e) {
        resultado = textoDe(e, siFalla);
    }
    // Refused or not, what the server holds now is shown.
    if (vigente.sigue()) {
        if (seleccion == seleccionGen_ && selected_ && selected_->id == id) {
            co_await refreshSelected();
        }
        if (vigente.sigue()) {
            loadConversations();
            cargarRedes();
        }
    }
    co_return resultado;
}

QCoro::Task<std::optional<QString>> ConversationProvider::tomar() {
    Envio accion = [this](const QString& id) {
        return repository_.take(id);
    };
    std::optional<QString> resultado =
        co_await cambiar(std::move(accion), "No se pudo tomar la conversación.");
    co_return resultado;
}

QCoro::Task<std::optional<QString>> ConversationProvider::soltar() {
    Envio accion = [this](const QString& id) {
        return repository_.release(id);
    };
    std::optional<QString> resultado =
        co_await cambiar(std::move(accion), "No se pudo soltar la conversación.");
    co_return resultado;
}

QCoro::Task<std::optional<QString>> ConversationProvider::cambiarEstado() {
    Envio accion = [this](const QString& id) {
        return repository_.source().cambiarEstado(id);
    };
    std::optional<QString> resultado =
        co_await cambiar(std::move(accion), "No se pudo cambiar el estado.");
    co_return resultado;
}

QCoro::Task<void> ConversationProvider::loadStats() {
    if (disposed_) {
        co_return;
    }
    const Vigencia vigente = vigencia();
    const quint64 pedido = ++statsGen_;
    statsState_ = LoadState::loading;
    notificar();
    std::optional<BotStats> nuevas;
    try {
        nuevas = co_await repository_.fetchStats();
    } catch (const std::exception& e) {
        qCInfo(lcSession).noquote()
            << "No se cargaron las estadísticas:" << QString::fromUtf8(e.what());
    }
    if (!vigente.sigue() || pedido != statsGen_) {
        co_return;
    }
    // A failure changes the state alone; the last figures read stay in stats_.
    if (nuevas) {
        stats_ = std::move(*nuevas);
        statsState_ = LoadState::ready;
    } else {
        statsState_ = LoadState::error;
    }
    notificar();
}
