#include "presentation/providers/session_scope.h"

#include <algorithm>

SessionScope::SessionScope(QString clave, QObject* parent)
    : QObject(parent), clave_(std::move(clave)) {}

SessionScope::SessionScope(QString clave, SessionScope& exterior)
    : SessionScope(std::move(clave), &exterior) {
    // Connected before anyone outside can connect to the outer scope, so the inner group is
    // gone by the time a listener of either scope rebuilds what lies below.
    connect(&exterior, &SessionScope::reemplazado, this, &SessionScope::reemplazar);
}

SessionScope::~SessionScope() {
    // An inner scope's holders may lean on ours: they go first.
    qDeleteAll(findChildren<SessionScope*>(Qt::FindDirectChildrenOnly));
    descartar(true);
}

void SessionScope::agregar(Entrada entrada) {
    Q_ASSERT_X(std::none_of(entradas_.begin(), entradas_.end(),
                            [&](const Entrada& e) { return e.tipo == entrada.tipo; }),
               "SessionScope", "one entry per type");
    entradas_.push_back(std::move(entrada));
    if (entradas_.back().alInstante) {
        hacer(entradas_.size() - 1);
    }
}

size_t SessionScope::indiceDe(std::type_index tipo) const {
    for (size_t i = 0; i < entradas_.size(); ++i) {
        if (entradas_[i].tipo == tipo) {
            return i;
        }
    }
    qFatal("SessionScope: nothing of type %s was offered", tipo.name());
}

void SessionScope::hacer(size_t indice) {
    Entrada& e = entradas_[indice];
    auto [propio, objeto] = e.crear();
    e.valor = propio;
    e.objeto = objeto.release();
    hechos_.push_back(indice);
}

void SessionScope::descartar(bool ahora) {
    // The newest first, as a later holder may lean on an earlier one.
    const std::vector<size_t> hechos = std::exchange(hechos_, {});
    for (auto it = hechos.rbegin(); it != hechos.rend(); ++it) {
        Entrada& e = entradas_[*it];
        e.valor = nullptr;
        QObject* holder = std::exchange(e.objeto, nullptr);
        if (auto* notifier = qobject_cast<SessionNotifier*>(holder)) {
            notifier->dispose();
        }
        if (e.alDescartar) {
            e.alDescartar(*holder);
        }
        // A key change can come from inside a holder's own notification: the holder is
        // deleted only once that has unwound. Coroutines still waiting guard with QPointer.
        if (ahora) {
            delete holder;
        } else {
            holder->deleteLater();
        }
    }
}

void SessionScope::reemplazar() {
    descartar(false);
    for (size_t i = 0; i < entradas_.size(); ++i) {
        if (entradas_[i].alInstante) {
            hacer(i);
        }
    }
    Q_EMIT reemplazado();
}

bool SessionScope::cambiarClave(const QString& clave) {
    if (clave == clave_) {
        return false;
    }
    clave_ = clave;
    reemplazar();
    return true;
}
