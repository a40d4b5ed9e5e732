#pragma once

#include "domain/entities/faq.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>
#include <vector>

class ApiClient;

// The REST client of the assistant's knowledge base. Failures arrive as ApiException.
class FaqRemoteDataSource {
public:
    explicit FaqRemoteDataSource(ApiClient& api) : api_(api) {}

    // GET "/api/admin/faqs" with page 1, limit 20, the trimmed search when not empty and the
    // channel when given; the items of "data" (or "items", or "faqs").
    QCoro::Task<std::vector<Faq>> list(QString search = {}, std::optional<QString> channel = {});

private:
    ApiClient& api_;
};
