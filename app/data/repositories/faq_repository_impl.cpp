/*
 * Adapts the data source's results for the knowledge base: a list is narrowed to its items and
 * total, and an import goes out as one JSON array.
 */
#include "data/repositories/faq_repository_impl.h"

#include "data/models/faq_model.h"

QCoro::Task<PagedResult<Faq>> FaqRepositoryImpl::fetchFaqs(std::optional<QString> channel,
                                                           std::optional<QString> search) {
    ListaDeFaqs lista = co_await source_.list(channel, search);
    co_return PagedResult<Faq>{std::move(lista.items), int(lista.total)};
}

QCoro::Task<ConteoDeImportacion> FaqRepositoryImpl::importFaqs(std::vector<Faq> faqs,
                                                               QString alRepetir) {
    Json items = Json::array();
    for (const Faq& faq : faqs) {
        // The items travel without their ids, because toJson leaves them out.
        items.push_back(FaqModel::toJson(faq));
    }
    ConteoDeImportacion conteo = co_await source_.importar(items, alRepetir);
    co_return conteo;
}
