/*
 * Turns the plug-in's callback-style verification into an awaitable yes or no, and answers no when
 * there is no plug-in.
 */
#include "core/huella/huella_del_sistema.h"

#include "core/utils/registro.h"
#include "interfaces/local_auth.h"

#include <QCoro/QCoroFuture>
#include <QPromise>

bool HuellaDelSistema::disponible() const {
    return plugin_ && plugin_->disponible();
}

QCoro::Task<bool> HuellaDelSistema::comprobar(QString motivo) {
    if (!plugin_) {
        co_return false;
    }
    // QPromise cannot be copied, so the callback shares it through a pointer, which also keeps it
    // alive until the plug-in answers.
    auto promesa = std::make_shared<QPromise<bool>>();
    QFuture<bool> futuro = promesa->future();
    promesa->start();
    plugin_->autenticar(motivo, [promesa](const LocalAuthResult& resultado) {
        // A cancellation is an ordinary choice of the person and is not logged.
        if (!resultado.verificado() && resultado.status != LocalAuthStatus::cancelado) {
            qCDebug(lcSession) << "El sistema no verificó a la persona:" << resultado.message;
        }
        promesa->addResult(resultado.verificado());
        promesa->finish();
    });
    const bool verificado = co_await futuro;
    co_return verificado;
}
