/*
 * Keeps the knowledge base list, filtered by channel and search text, and applies edits to it.
 * Loads go through cargar with pedirFaqs and guardarFaqs. The edits follow two patterns: save
 * changes the list only after the server answers, while borrar and toggleActive change it first
 * and undo that when the call fails with an ApiException. An import reloads the list and the
 * categories instead. Since the holder may be destroyed during an await, the edits keep a QPointer
 * and test it before touching members again.
 */
#include "presentation/providers/faq_provider.h"

#include "core/errors/api_exception.h"
#include "core/utils/registro.h"

#include <QPointer>

#include <utility>

FaqProvider::FaqProvider(FaqRepositoryImpl& repository, Clock& reloj, QObject* parent)
    : SessionNotifier(parent), repository_(repository), reloj_(reloj) {}

// The pending search is cancelled before the base is disposed, so its timer does not start another
// load.
void FaqProvider::dispose() {
    busqueda_.cancel();
    SessionNotifier::dispose();
}

QCoro::Task<PagedResult<Faq>> FaqProvider::pedirFaqs() {
    // Both filters are copied before the await, so the request keeps the values it started with.
    // An empty search is sent as none.
    const std::optional<QString> canal = channel_;
    const std::optional<QString> buscado =
        search_.isEmpty() ? std::nullopt : std::optional<QString>(search_);
    PagedResult<Faq> pagina = co_await repository_.fetchFaqs(canal, buscado);
    co_return pagina;
}

void FaqProvider::guardarFaqs(PagedResult<Faq> pagina) {
    faqs_ = std::move(pagina.items);
}

QCoro::Task<void> FaqProvider::loadFaqs(bool showSpinner) {
    const std::optional<QString> error =
        co_await cargar(showSpinner, &FaqProvider::pedirFaqs, &FaqProvider::guardarFaqs,
                        "No se pudo cargar la base de conocimiento.");
    Q_UNUSED(error);
}

// The new text is announced at once, while the list waits: each change cancels the previous timer,
// so typing three letters quickly leads to one load, with the text held when the timer fires.
void FaqProvider::onSearchChanged(QString texto) {
    search_ = std::move(texto);
    notifyListeners();
    busqueda_.cancel();
    busqueda_ = reloj_.singleShot(kEsperaDeBusqueda, this, [this] { loadFaqs(false); });
}

// Loads without a delay. pedirFaqs reads search_ too, so text still waiting for its timer is
// already part of this request.
QCoro::Task<void> FaqProvider::setChannelFilter(std::optional<QString> canal) {
    channel_ = std::move(canal);
    notifyListeners();
    co_await loadFaqs(true);
}

// Gives -1 when no entry matches; an entry without an id never does. The index holds only until
// the list changes, so it must be looked up again after an await.
qsizetype FaqProvider::lugarDe(const QString& id) const {
    for (std::size_t i = 0; i < faqs_.size(); ++i) {
        if (faqs_[i].id == id) {
            return qsizetype(i);
        }
    }
    return -1;
}

void FaqProvider::ponerSaving(bool saving) {
    saving_ = saving;
    notifyListeners();
}

QCoro::Task<std::optional<QString>> FaqProvider::save(Faq faq) {
    const QPointer<FaqProvider> vivo(this);
    ponerSaving(true);
    std::optional<QString> error;
    try {
        std::optional<Faq> guardada;
        // A missing or an empty id both mean a new entry.
        if (faq.id && !faq.id->isEmpty()) {
            const Faq cambiada = co_await repository_.update(faq);
            guardada = cambiada;
        } else {
            const Faq nueva = co_await repository_.create(faq);
            guardada = nueva;
        }
        if (!vivo) {
            co_return std::nullopt;
        }
        // Looked up after the await, since a reload may have replaced the list. An entry that is
        // found keeps its place; a new one, or an edited one no longer listed, goes to the top.
        const qsizetype lugar = guardada->id ? lugarDe(*guardada->id) : -1;
        if (lugar >= 0) {
            faqs_[std::size_t(lugar)] = *guardada;
        } else {
            faqs_.insert(faqs_.begin(), *guardada);
        }
        marcarListo();
    } catch (const ApiException& e) {
        error = e.message();
    } catch (const std::exception& e) {
        anotar("No se guardó una respuesta:", e);
        error = QStringLiteral("No se pudo guardar la respuesta.");
    }
    if (vivo) {
        ponerSaving(false);
    }
    co_return error;
}

QCoro::Task<std::optional<QString>> FaqProvider::borrar(QString id) {
    const QPointer<FaqProvider> vivo(this);
    const qsizetype lugar = lugarDe(id);
    // An entry that is not in the list is not sent to the server, and the caller gets no error.
    if (lugar < 0) {
        co_return std::nullopt;
    }
    const Faq quitada = faqs_[std::size_t(lugar)];
    faqs_.erase(faqs_.begin() + lugar);
    notifyListeners();
    std::optional<QString> error;
    try {
        co_await repository_.borrar(id);
    } catch (const ApiException& e) {
        // Only a failed call puts the entry back; any other failure is a fault for the caller.
        error = e.message();
    }
    if (error && vivo) {
        // The old index is capped because the list may have shrunk during the call: an entry
        // removed from index 4 goes back at 2, the end, if only two remain.
        faqs_.insert(faqs_.begin() + std::min<qsizetype>(lugar, qsizetype(faqs_.size())), quitada);
        notifyListeners();
    }
    co_return error;
}

QCoro::Task<void> FaqProvider::toggleActive(Faq faq) {
    const QPointer<FaqProvider> vivo(this);
    if (!faq.id) {
        co_return;
    }
    const QString id = *faq.id;
    const qsizetype lugar = lugarDe(id);
    if (lugar < 0) {
        co_return;
    }
    const Faq antes = faqs_[std::size_t(lugar)];
    // The new value is the opposite of the list's own entry; from the argument only the id is
    // used, so an outdated copy held by a screen does not decide the direction.
    const bool activa = !antes.isActive;
    faqs_[std::size_t(lugar)] = antes.copyWith({.isActive = activa});
    notifyListeners();
    std::optional<Faq> despues;
    try {
        const Faq respuesta = co_await repository_.toggleActive(id, activa);
        despues = respuesta;
    } catch (const ApiException& e) {
        // The switch goes back as it was, without a message.
        anotar("No se cambió una respuesta:", e);
    }
    if (!vivo) {
        co_return;
    }
    // The entry may have moved meanwhile: it is found again by its id.
    const qsizetype ahora = lugarDe(id);
    if (ahora >= 0) {
        // The server's version wins; after a failed call `despues` is empty and the entry saved
        // before the switch is put back.
        faqs_[std::size_t(ahora)] = despues.value_or(antes);
    }
    notifyListeners();
}

QCoro::Task<std::optional<ConteoDeImportacion>> FaqProvider::importFaqs(std::vector<Faq> faqs,
                                                                        QString alRepetir) {
    const QPointer<FaqProvider> vivo(this);
    ponerSaving(true);
    std::optional<ConteoDeImportacion> conteo;
    std::optional<QString> error;
    try {
        const ConteoDeImportacion hecho =
            co_await repository_.importFaqs(std::move(faqs), alRepetir);
        conteo = hecho;
    } catch (const ApiException& e) {
        // The first detailed error is preferred, with the general message as fallback. It is kept
        // in the state, as the caller only gets an empty result.
        error = e.firstError().value_or(e.message());
    } catch (...) {
        // Not a failed call: the caller gets it, and the holder is no longer saving.
        if (vivo) {
            ponerSaving(false);
        }
        throw;
    }
    if (!vivo) {
        co_return std::nullopt;
    }
    // saving_ stays true through both reloads, so the import counts as finished only once the list
    // and categories have been read again. A failed import reloads nothing.
    if (conteo) {
        co_await loadFaqs(false);
        if (!vivo) {
            co_return std::nullopt;
        }
        co_await loadCategories();
        if (!vivo) {
            co_return std::nullopt;
        }
    } else {
        ponerError(error);
    }
    ponerSaving(false);
    co_return conteo;
}

// A failure is only noted and the previous categories stay, so an import does not fail because of
// this step.
QCoro::Task<void> FaqProvider::loadCategories() {
    const QPointer<FaqProvider> vivo(this);
    if (disposed()) {
        co_return;
    }
    try {
        std::vector<CategoriaDeFaqs> categorias = co_await repository_.categories();
        if (!vivo) {
            co_return;
        }
        categorias_ = std::move(categorias);
        notifyListeners();
    } catch (const std::exception& e) {
        anotar("No se leyeron las categorías:", e);
    }
}

// Takes no account of the channel or search on screen and leaves the list and saving_ alone. None
// means failure, which differs from an empty vector.
QCoro::Task<std::optional<std::vector<Faq>>> FaqProvider::exportAll() {
    try {
        std::vector<Faq> todas = co_await repository_.exportAll();
        co_return todas;
    } catch (const std::exception& e) {
        anotar("No se exportó la base de conocimiento:", e);
    }
    co_return std::nullopt;
}
