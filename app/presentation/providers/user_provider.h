#pragma once

#include "presentation/providers/session_notifier.h"

class UserRepositoryImpl;

// The team holder; for now empty.
class UserProvider : public SessionNotifier {
    Q_OBJECT
public:
    explicit UserProvider(UserRepositoryImpl& repository, QObject* parent = nullptr)
        : SessionNotifier(parent), repository_(repository) {}

private:
    [[maybe_unused]] UserRepositoryImpl& repository_;
};
