#pragma once

#include "core/utils/json.h"
#include "domain/entities/faq.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>
#include <vector>

class ApiClient;

struct ListaDeFaqs {
    std::vector<Faq> items{};
    qint64 limit = 20;
    qint64 page = 1;
    qint64 total = 0;
};

struct CategoriaDeFaqs {
    QString category{};
    qint64 total = 0;
    bool operator==(const CategoriaDeFaqs&) const = default;
};

struct ConteoDeImportacion {
    qint64 created = 0;
    qint64 skipped = 0;
    qint64 total = 0;
    qint64 updated = 0;
    bool operator==(const ConteoDeImportacion&) const = default;
};

// The knowledge base under "/api/admin/faqs". The four single-entry writes are sent at once or
// queued with patches over the stored full export, so lists answered from it show them at
// once; the import is never queued. Failures arrive as ApiException, unchanged.
class FaqRemoteDataSource {
public:
    // The stored answer every patch works on.
    static constexpr const char* kExport = "/api/admin/faqs/export";

    explicit FaqRemoteDataSource(ApiClient& api) : api_(api) {}

    // One entry; offline, the one of the stored full export.
    QCoro::Task<Faq> getById(QString id);
    // The first page of 20 only.
    QCoro::Task<ListaDeFaqs> list(std::optional<QString> channel, std::optional<QString> search);
    // A queued create gives the entry under its client id, without dates.
    QCoro::Task<Faq> create(Faq faq);
    // `faq` carries an id. A blank category clears it on the server too.
    QCoro::Task<Faq> update(Faq faq);
    QCoro::Task<Faq> setActive(QString id, bool activa);
    QCoro::Task<void> borrar(QString id);
    QCoro::Task<std::vector<CategoriaDeFaqs>> categories();
    // `alRepetir`: "skip" or "overwrite".
    QCoro::Task<ConteoDeImportacion> importar(Json items, QString alRepetir);
    QCoro::Task<std::vector<Faq>> exportAll();

    // The text trimmed; past 60 UTF-16 units, its first 57 and "...".
    static QString corto(const QString& texto);

private:
    // The stored entry of the full export with that id, or an empty object.
    QCoro::Task<Json> enLaCopia(QString id);

    ApiClient& api_;
};
