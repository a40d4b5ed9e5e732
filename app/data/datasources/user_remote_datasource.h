#pragma once

class ApiClient;

// The team calls; for now none.
class UserRemoteDataSource {
public:
    explicit UserRemoteDataSource(ApiClient& api) : api_(api) {}

private:
    [[maybe_unused]] ApiClient& api_;
};
