/*
 * Asks a native call-notice bridge by method name and turns its untyped QVariant answers into
 * optional text. The coroutines all go through llamar_, which here completes with an invalid
 * QVariant, so token and pendiente yield none and cancelar simply finishes. Reading is strict
 * about types: a missing value and one of another type look the same to the caller.
 */
#include "core/llamadas/llamadas_nativas.h"

#include <QMetaType>

namespace {

// Compares the stored type because toString would also convert: the number 7 would become "7",
// while here it gives none. Empty text still counts as text.
std::optional<QString> textoNativo(const QVariant& valor) {
    if (valor.typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    return valor.toString();
}

}  // namespace

QString LlamadaNativa::accion() const {
    return textoNativo(valores.value(QStringLiteral("accion"))).value_or(QStringLiteral("abrir"));
}

std::optional<QString> LlamadaNativa::llamada() const {
    return textoNativo(valores.value(QStringLiteral("llamada")));
}

LlamadasNativas::LlamadasNativas(QObject* parent) : QObject(parent) {}

QCoro::Task<> LlamadasNativas::cancelar(QString llamada) {
    const QString metodo = QStringLiteral("cancelar");
    const QVariantMap valores{{QStringLiteral("llamada"), llamada}};
    const QVariant respuesta = co_await llamar_(metodo, valores);
    Q_UNUSED(respuesta);
}

QCoro::Task<std::optional<QString>> LlamadasNativas::token() {
    const QString metodo = QStringLiteral("token");
    const QVariantMap sinValores;
    const QVariant respuesta = co_await llamar_(metodo, sinValores);
    co_return textoNativo(respuesta);
}

QCoro::Task<std::optional<std::pair<QString, QString>>> LlamadasNativas::pendiente() {
    const QString metodo = QStringLiteral("pendiente");
    const QVariantMap sinValores;
    const QVariant respuesta = co_await llamar_(metodo, sinValores);
    co_return leerPendiente(respuesta);
}

std::optional<std::pair<QString, QString>> LlamadasNativas::leerPendiente(
    const QVariant& respuesta) {
    if (respuesta.typeId() != QMetaType::QVariantMap) {
        return std::nullopt;
    }
    // Neither accessor reads tipo, only the map. With "llamada" as "42" and no "accion", the
    // result is ("abrir", "42").
    const LlamadaNativa leida{QStringLiteral("accion"), respuesta.toMap()};
    const std::optional<QString> llamada = leida.llamada();
    if (!llamada) {
        return std::nullopt;
    }
    return std::pair{leida.accion(), *llamada};
}

QCoro::Task<QVariant> LlamadasNativas::llamar_(QString, QVariantMap) {
    // No native side on the desktop: nothing answers.
    co_return QVariant();
}
