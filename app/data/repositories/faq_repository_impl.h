/*
 * Sits between the knowledge-base provider and the remote data source, passing most calls straight
 * on. Only fetchFaqs and importFaqs do work of their own, reshaping the list's result and the
 * import's body.
 */
#pragma once

#include "data/datasources/faq_remote_datasource.h"
#include "domain/entities/paged_result.h"

// The knowledge-base provider's view of the data source.
class FaqRepositoryImpl {
public:
    // Keeps a reference, not a copy: the source must outlive this object.
    explicit FaqRepositoryImpl(FaqRemoteDataSource& source) : source_(source) {}

    // The page's limit and number are dropped.
    QCoro::Task<PagedResult<Faq>> fetchFaqs(std::optional<QString> channel,
                                            std::optional<QString> search);
    // The entry is taken by value and moved on, so the caller's own object stays as it was.
    QCoro::Task<Faq> create(Faq faq) { return source_.create(std::move(faq)); }
    QCoro::Task<Faq> update(Faq faq) { return source_.update(std::move(faq)); }
    QCoro::Task<Faq> toggleActive(QString id, bool activa) {
        return source_.setActive(std::move(id), activa);
    }
    QCoro::Task<void> borrar(QString id) { return source_.borrar(std::move(id)); }
    QCoro::Task<std::vector<CategoriaDeFaqs>> categories() { return source_.categories(); }
    QCoro::Task<std::vector<Faq>> exportAll() { return source_.exportAll(); }
    // `alRepetir`: "skip" or "overwrite".
    QCoro::Task<ConteoDeImportacion> importFaqs(std::vector<Faq> faqs, QString alRepetir);

private:
    FaqRemoteDataSource& source_;
};
