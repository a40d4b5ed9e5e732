#pragma once

class UserRemoteDataSource;

// The team repository; for now none of its calls.
class UserRepositoryImpl {
public:
    explicit UserRepositoryImpl(UserRemoteDataSource& remote) : remote_(remote) {}

private:
    [[maybe_unused]] UserRemoteDataSource& remote_;
};
