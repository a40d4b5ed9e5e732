#include "presentation/providers/session_notifier.h"

void SessionNotifier::dispose() {
    disposed_ = true;
    disconnect(this, &SessionNotifier::changed, nullptr, nullptr);
}

void SessionNotifier::notifyListeners() {
    if (!disposed_) {
        Q_EMIT changed();
    }
}
