#pragma once

#include "core/utils/clock.h"
#include "data/repositories/conversation_repository_impl.h"
#include "domain/entities/bot_stats.h"
#include "domain/entities/conversation.h"
#include "presentation/providers/load_state.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

// The shared inbox of one signed-in session: one page of the list with its filters, the
// per-channel counters, the open conversation with its messages, the reply drafts, the busy
// flags, and the assistant's statistics for the dashboard. Kept current by a live tick.
//
// Every asynchronous step remembers the generations it depends on and drops its result when
// one of them moved meanwhile (a newer load, another selection, another session) or the
// holder was disposed. Operations that can fail give a Spanish text for the user, or none on
// success; they never throw. Loads keep their failure text in the state instead. UI thread.
class ConversationProvider : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kIntervaloEnVivo{5};
    static constexpr std::chrono::milliseconds kEsperaDeBusqueda{400};
    static constexpr int kPorPagina = 30;

    ConversationProvider(ConversationRepositoryImpl& repository, Clock& reloj,
                         QObject* parent = nullptr);
    ~ConversationProvider() override;

    bool disposed() const { return disposed_; }
    // Stops the tick and the pending search; later results are dropped and nobody hears more.
    void dispose();

    // The key last given to cambiarSesion.
    const std::optional<QString>& sessionKey() const { return clave_; }

    LoadState state() const { return listState_; }
    // Copies: the screens cannot change the state.
    std::vector<Conversation> conversations() const { return conversations_; }
    std::vector<ConversacionesPorRed> redes() const { return redes_; }
    const std::optional<Conversation>& selected() const { return selected_; }
    bool loadingDetail() const { return detailLoading_; }
    bool loadingList() const { return listLoading_; }
    bool listLoaded() const { return listLoaded_; }
    const std::optional<QString>& error() const { return listError_; }
    const std::optional<QString>& detailError() const { return detailError_; }
    const QString& search() const { return search_; }
    // None: every channel.
    const std::optional<QString>& channel() const { return channel_; }
    ConversationFilter filter() const { return view_; }
    int page() const { return page_; }
    int total() const { return total_; }
    bool live() const { return live_; }
    // A live tick has not finished yet.
    bool tickEnCurso() const { return tickRunning_; }
    // The seen mark of that conversation is in flight.
    bool marcando(const QString& id) const { return marcando_.contains(id); }
    bool sending() const { return sending_; }
    const BotStats& stats() const { return stats_; }
    LoadState statsLoadState() const { return statsState_; }
    // Unseen messages over every channel.
    qint64 sinVerTotal() const;

    QString draftFor(const QString& id) const { return drafts_.value(id); }
    // An empty text removes the draft. Nobody is told.
    void setDraft(const QString& id, const QString& texto);

    // A new key (none: nobody to follow) empties everything of the old session; while live,
    // the list and the counters of the new one load at once. None also stops the tick.
    void cambiarSesion(std::optional<QString> clave);

    // One tick at once, then one every 5 s: the open conversation is reread on each, the list
    // and the counters on every third.
    void startLiveUpdates();
    void stopLiveUpdates();

    // The page (the current one when none) with the current filters; a page past the last
    // loads the last. A failed reload keeps the list on show with the error text.
    QCoro::Task<void> loadConversations(std::optional<int> pagina = std::nullopt);
    // Nothing while a list load runs, below 1, for the current page, or forward past the end.
    QCoro::Task<void> goToPage(int pagina);
    void setAttentionFilter(ConversationFilter vista);
    void setChannelFilter(std::optional<QString> canal);
    // The list empties at once; it loads 400 ms after the last change.
    void onSearchChanged(const QString& texto);
    // Failures keep the previous counters.
    QCoro::Task<void> cargarRedes();

    // Selects a list entry (or a detail) and reads its messages; unseen ones are marked seen.
    QCoro::Task<void> openConversation(Conversation conversacion);
    void closeConversation();
    QCoro::Task<void> refreshSelected();
    // Reads a conversation without selecting it; none on failure (its text in detailError()).
    QCoro::Task<std::optional<Conversation>> cargarPorId(QString id);
    // One mark in flight per conversation; then the list and the counters reload.
    QCoro::Task<void> marcarVisto(QString id);

    // `texto` is already trimmed. The draft goes only if it was not edited during the send.
    QCoro::Task<std::optional<QString>> responder(QString texto, QString id);
    // For the selected conversation.
    QCoro::Task<std::optional<QString>> enviarArchivo(QByteArray bytes, QString mime,
                                                      QString nombre,
                                                      std::optional<QString> texto = std::nullopt,
                                                      bool voz = false);
    // The WhatsApp greeting template, to the selected conversation.
    QCoro::Task<std::optional<QString>> saludar();
    // Take over, release, back to the assistant; the conversation is reread either way.
    QCoro::Task<std::optional<QString>> tomar();
    QCoro::Task<std::optional<QString>> soltar();
    QCoro::Task<std::optional<QString>> cambiarEstado();

    // A failure only turns the state to error; the previous figures stay.
    QCoro::Task<void> loadStats();

Q_SIGNALS:
    void changed();

private:
    // What a step waited for is still wanted: the holder lives, is not disposed and is in the
    // same session.
    struct Vigencia {
        QPointer<ConversationProvider> holder;
        quint64 sesion;
        bool sigue() const;
    };
    using Envio = std::function<QCoro::Task<void>(const QString& id)>;

    Vigencia vigencia() { return {this, sesionGen_}; }
    void notificar();
    void reiniciarLista();
    void cancelarBusqueda();
    QCoro::Task<void> tick();
    // The shared road of a file and of the greeting.
    QCoro::Task<std::optional<QString>> mandar(Envio envio, const char* siFalla);
    // The shared road of the state changes.
    QCoro::Task<std::optional<QString>> cambiar(Envio accion, const char* siFalla);

    ConversationRepositoryImpl& repository_;
    Clock& reloj_;

    LoadState listState_ = LoadState::idle;
    std::vector<Conversation> conversations_;
    std::optional<Conversation> selected_;
    bool detailLoading_ = false;
    std::optional<QString> listError_;
    QString search_;
    std::optional<QString> channel_;
    ConversationFilter view_ = ConversationFilter::all;
    std::vector<ConversacionesPorRed> redes_;
    TimerHandle busqueda_;
    bool busquedaPendiente_ = false;
    TimerHandle enVivo_;
    bool live_ = false;
    bool tickRunning_ = false;
    bool disposed_ = false;
    int ticks_ = 0;

    quint64 sesionGen_ = 0;
    quint64 listaGen_ = 0;
    quint64 detalleGen_ = 0;
    quint64 seleccionGen_ = 0;
    quint64 redesGen_ = 0;
    quint64 statsGen_ = 0;

    std::optional<QString> clave_;
    QHash<QString, QString> drafts_;
    QSet<QString> marcando_;
    int page_ = 1;
    int total_ = 0;
    bool listLoading_ = false;
    bool listLoaded_ = false;
    std::optional<QString> detailError_;
    BotStats stats_;
    LoadState statsState_ = LoadState::idle;
    bool sending_ = false;
};
