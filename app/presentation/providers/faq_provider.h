#pragma once

#include "data/repositories/faq_repository_impl.h"
#include "domain/entities/faq.h"
#include "presentation/providers/session_notifier.h"

#include "core/utils/clock.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <optional>
#include <vector>

// The knowledge base of one business session: the first page of entries for the search text
// and channel chosen, with saving, switching, deleting and importing. Deletes and switches
// show at once and are undone when they fail; no failure reaches the caller. A newer load
// always wins over an older one still in flight.
class FaqProvider : public SessionNotifier {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kEsperaDeBusqueda{400};

    FaqProvider(FaqRepositoryImpl& repository, Clock& reloj, QObject* parent = nullptr);

    LoadState state() const { return loadState(); }
    const std::optional<QString>& error() const { return errorText(); }
    // A save or an import is running.
    bool saving() const { return saving_; }
    const QString& search() const { return search_; }
    // None: every channel.
    const std::optional<QString>& channel() const { return channel_; }
    // A copy of the entries on show, in the server's order.
    std::vector<Faq> faqs() const { return faqs_; }
    // The counts read after the last import.
    const std::vector<CategoriaDeFaqs>& categorias() const { return categorias_; }

    // Failures end in error(): the server's message, or "No se pudo cargar la base de
    // conocimiento.".
    QCoro::Task<void> loadFaqs(bool showSpinner = true);
    // Notifies at once and reloads without the spinner 400 ms after the last keystroke.
    void onSearchChanged(QString texto);
    QCoro::Task<void> setChannelFilter(std::optional<QString> canal);
    // An entry with an id is updated, any other created; the result replaces the entry with its
    // id or goes first. The failure's text, or none.
    QCoro::Task<std::optional<QString>> save(Faq faq);
    // Nothing for an id that is not on show. The failure's text, or none.
    QCoro::Task<std::optional<QString>> borrar(QString id);
    QCoro::Task<void> toggleActive(Faq faq);
    // Then reloads without the spinner and reads the categories. A failure leaves its text in
    // error() and gives none.
    QCoro::Task<std::optional<ConteoDeImportacion>> importFaqs(std::vector<Faq> faqs,
                                                               QString alRepetir);
    QCoro::Task<void> loadCategories();
    // Every entry; none on any failure. Changes nothing.
    QCoro::Task<std::optional<std::vector<Faq>>> exportAll();

    void dispose() override;

private:
    QCoro::Task<PagedResult<Faq>> pedirFaqs();
    void guardarFaqs(PagedResult<Faq> pagina);
    void ponerSaving(bool saving);
    // Where the entry with `id` stands; -1 when none does.
    qsizetype lugarDe(const QString& id) const;

    FaqRepositoryImpl& repository_;
    Clock& reloj_;
    std::vector<Faq> faqs_;
    std::vector<CategoriaDeFaqs> categorias_;
    QString search_;
    std::optional<QString> channel_;
    bool saving_ = false;
    TimerHandle busqueda_;
};
