/*
 * Numbers the loads of a holder so that only the newest one, on a live holder, can store its
 * outcome.
 */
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

bool SessionNotifier::Turno::vigente() const {
    return holder_ && !holder_->disposed_ && holder_->turno_ == numero_;
}

std::optional<SessionNotifier::Turno> SessionNotifier::empezarCarga(bool showSpinner) {
    if (disposed_) {
        return std::nullopt;
    }
    // The number rises even without a spinner, so a quiet load overtakes one in flight: once load
    // 5 starts, the turn of load 4 has lapsed.
    const Turno turno(this, ++turno_);
    if (showSpinner) {
        loadState_ = LoadState::loading;
        errorText_.reset();
        notifyListeners();
    }
    return turno;
}

void SessionNotifier::terminarCarga(const Turno& turno, std::optional<QString> error) {
    if (!turno.vigente()) {
        return;
    }
    loadState_ = error ? LoadState::error : LoadState::ready;
    errorText_ = std::move(error);
    notifyListeners();
}

void SessionNotifier::reiniciarCargas() {
    // No turn is handed out for this number, so every load in flight lapses.
    ++turno_;
    loadState_ = LoadState::idle;
    errorText_.reset();
}

void anotar(const char* que, const std::exception& error) {
    qCWarning(lcSession).noquote() << que << QString::fromUtf8(error.what());
}
