#pragma once

#include "presentation/providers/medical_notifier.h"
#include "presentation/providers/session_notifier.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <type_traits>
#include <typeindex>
#include <vector>

// The holders of one signed-in session, offered to everything below the scope. Each holder is
// made on its first read; when the key changes, all of them are disposed and the next reads
// make fresh ones, so no state of one session (server, user, role, obligations, support visit)
// reaches the next. UI thread only.
class SessionScope : public QObject {
    Q_OBJECT
public:
    explicit SessionScope(QString clave, QObject* parent = nullptr);
    // The inner scope: its group also goes whenever the group of `exterior` goes.
    SessionScope(QString clave, SessionScope& exterior);
    ~SessionScope() override;

    const QString& clave() const { return clave_; }

    // A holder made by `crear` on its first read: a SessionNotifier or another QObject with a
    // dispose(). Offer in the root view's order.
    template <class T>
    void ofrecer(std::function<std::unique_ptr<T>()> crear);
    // Made at once whenever a group is built (never on first read); `alDescartar` runs when
    // the group goes, before the holder is deleted.
    template <class T>
    void ofrecerAlInstante(std::function<std::unique_ptr<T>()> crear,
                           std::function<void(T&)> alDescartar = {});
    // A long-lived value (a data source) passed on as it is: never made, never disposed.
    template <class T>
    void ofrecerValor(T& valor);

    // The holder or value of type T in the current group, made now on its first read.
    template <class T>
    T& leer();
    // Whether something of type T was offered (views that may stand outside the root view ask).
    template <class T>
    bool ofrecido() const {
        for (const Entrada& e : entradas_) {
            if (e.tipo == std::type_index(typeid(T))) {
                return true;
            }
        }
        return false;
    }

    // A key whose text differs replaces the group: every holder is disposed (the last offered
    // first) and deleted once control returns to the event loop, the inner scope's group goes
    // too, and reemplazado() is emitted. An equal text keeps everything. True when replaced.
    bool cambiarClave(const QString& clave);

Q_SIGNALS:
    // Everything built below the scope (views, router, navigation stack) must be built anew.
    void reemplazado();

private:
    struct Entrada {
        std::type_index tipo;
        // The holder as its own type and as the QObject that is disposed and deleted; empty
        // for a plain value.
        std::function<std::pair<void*, std::unique_ptr<QObject>>()> crear;
        std::function<void(QObject&)> alDescartar;
        bool alInstante = false;
        void* valor = nullptr;  // the value, or the holder once made
        QObject* objeto = nullptr;
    };

    template <class T>
    static std::function<std::pair<void*, std::unique_ptr<QObject>>()> fabrica(
        std::function<std::unique_ptr<T>()> crear) {
        return [crear = std::move(crear)]() -> std::pair<void*, std::unique_ptr<QObject>> {
            std::unique_ptr<T> holder = crear();
            T* propio = holder.get();
            return {static_cast<void*>(propio), std::unique_ptr<QObject>(holder.release())};
        };
    }

    void agregar(Entrada entrada);
    size_t indiceDe(std::type_index tipo) const;
    void hacer(size_t indice);
    void descartar(bool ahora);
    void reemplazar();

    QString clave_;
    std::vector<Entrada> entradas_;
    // Indices into entradas_ of the holders of the current group, in the order they were made.
    std::vector<size_t> hechos_;
};

// The scope of the practice's holders (MedicalNotifier), inside the business scope: its group
// goes when its own key changes and whenever the business group goes, so a change of the role
// alone, which only the business key holds, also gives fresh medical holders.
class MedicalSessionScope : public SessionScope {
    Q_OBJECT
public:
    MedicalSessionScope(QString clave, SessionScope& negocio)
        : SessionScope(std::move(clave), negocio) {}

    template <class T>
    void ofrecer(std::function<std::unique_ptr<T>()> crear) {
        static_assert(std::is_base_of_v<MedicalNotifier, T>, "a holder of the practice");
        SessionScope::ofrecer<T>(std::move(crear));
    }
};

template <class T>
void SessionScope::ofrecer(std::function<std::unique_ptr<T>()> crear) {
    static_assert(
        std::is_base_of_v<QObject, T> && requires(T & t) { t.dispose(); },
        "a holder of a session scope");
    // A SessionNotifier is disposed by the scope itself; any other holder by its own dispose().
    std::function<void(QObject&)> descarte;
    if constexpr (!std::is_base_of_v<SessionNotifier, T>) {
        descarte = [](QObject& o) {
            static_cast<T&>(o).dispose();
        };
    }
    agregar({typeid(T), fabrica<T>(std::move(crear)), std::move(descarte), false});
}

template <class T>
void SessionScope::ofrecerAlInstante(std::function<std::unique_ptr<T>()> crear,
                                     std::function<void(T&)> alDescartar) {
    static_assert(std::is_base_of_v<QObject, T>, "a holder of a session scope");
    std::function<void(QObject&)> descarte;
    if (alDescartar) {
        descarte = [alDescartar = std::move(alDescartar)](QObject& o) {
            alDescartar(static_cast<T&>(o));
        };
    }
    agregar({typeid(T), fabrica<T>(std::move(crear)), std::move(descarte), true});
}

template <class T>
void SessionScope::ofrecerValor(T& valor) {
    agregar({typeid(T), {}, {}, false, static_cast<void*>(&valor)});
}

template <class T>
T& SessionScope::leer() {
    const size_t indice = indiceDe(typeid(T));
    Entrada& e = entradas_[indice];
    if (!e.valor) {
        hacer(indice);
    }
    return *static_cast<T*>(e.valor);
}
