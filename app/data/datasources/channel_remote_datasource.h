#pragma once

#include "domain/entities/channel.h"

#include <QCoro/QCoroTask>

#include <vector>

class ApiClient;

// The REST client of the messaging channels. Failures arrive as ApiException.
class ChannelRemoteDataSource {
public:
    explicit ChannelRemoteDataSource(ApiClient& api) : api_(api) {}

    // GET "/api/admin/channels": the objects of "data", in order; anything else is skipped.
    QCoro::Task<std::vector<Channel>> list();

private:
    ApiClient& api_;
};
