#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>
#include <utility>

// One event of the native call notices: its kind ("entrante", "cancelada", "token" or "accion")
// and its values.
struct LlamadaNativa {
    QString tipo;
    QVariantMap valores;

    // The value "accion" as text; "abrir" when it has none.
    QString accion() const;
    // The value "llamada" as text; none when it has none.
    std::optional<QString> llamada() const;

    bool operator==(const LlamadaNativa&) const = default;
};

// The bridge to the phone's native call notices: its push token, the notice of a ringing call
// and what was tapped in it. The desktop has no native side, so every call completes with
// nothing and `eventos` never emits; the calls are watched by polling alone.
class LlamadasNativas : public QObject {
    Q_OBJECT
public:
    explicit LlamadasNativas(QObject* parent = nullptr);

    // Withdraws the native notice of the call `llamada`.
    QCoro::Task<> cancelar(QString llamada);
    // The device's push token, or none.
    QCoro::Task<std::optional<QString>> token();
    // An action tapped in a native notice and not yet handled, as (accion, llamada), or none.
    QCoro::Task<std::optional<std::pair<QString, QString>>> pendiente();

    // What an answer to "pendiente" says: a map whose "llamada" is text gives its "accion"
    // (as LlamadaNativa::accion reads it) and that "llamada"; anything else gives none.
    static std::optional<std::pair<QString, QString>> leerPendiente(const QVariant& respuesta);

Q_SIGNALS:
    void eventos(const LlamadaNativa& evento);

private:
    // Calls `metodo` of the native side; its answer, an invalid QVariant without one.
    QCoro::Task<QVariant> llamar_(QString metodo, QVariantMap valores);
};
