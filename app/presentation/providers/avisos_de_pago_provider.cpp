/*
 * Turns the session and the payment server's answers into one optional line of text. seguirSesion
 * runs when the session signals a change, works out the role to use, clears the old notice and
 * calls actualizar; the timer and the application's return call actualizar too. actualizar lets
 * one request run at a time, has pedir build the text and keeps the outcome only if the session is
 * still the one it started with.
 */
#include "presentation/providers/avisos_de_pago_provider.h"

#include "core/network/api_client.h"
#include "core/utils/json.h"
#include "presentation/providers/auth_provider.h"
#include "presentation/widgets/app_lifecycle.h"

#include <QPointer>

AvisosDePagoProvider::AvisosDePagoProvider(AuthProvider& auth, ApiClient& api, Clock& reloj,
                                           AppLifecycle* ciclo, QObject* parent)
    : SessionNotifier(parent), auth_(auth), api_(api), pagos_(api) {
    connect(&auth_, &SessionNotifier::changed, this, &AvisosDePagoProvider::seguirSesion);
    if (ciclo) {
        connect(ciclo, &AppLifecycle::resumed, this, [this] { actualizar(); });
    }
    timer_ = reloj.periodic(kPeriodo, this, [this] { actualizar(); });
    // clave_ is still empty here, so this first call gets past the comparison and sets a role,
    // even with no user signed in.
    seguirSesion();
}

void AvisosDePagoProvider::dispose() {
    timer_.cancel();
    disconnect(&auth_, nullptr, this, nullptr);
    SessionNotifier::dispose();
}

void AvisosDePagoProvider::seguirSesion() {
    if (disposed()) {
        return;
    }
    const bool visita = api_.tokenDeSoporte().has_value();
    const std::optional<AdminUser> usuario = auth_.user();
    const QString visitaTexto = visita ? QStringLiteral("true") : QStringLiteral("false");
    // User id, role and support visit together identify the session, as in 7:superadmin:false. A
    // signal that changes none of the three leaves the notice alone.
    const QString clave = (usuario ? usuario->id : QStringLiteral("null")) + QLatin1Char(':') +
                          (usuario ? usuario->role : QStringLiteral("null")) + QLatin1Char(':') +
                          visitaTexto;
    if (clave_ == clave) {
        return;
    }
    clave_ = clave;
    // Without a user, or on a support visit, the role becomes supervisor, for which actualizar
    // sends no request.
    rolUsado_ = visita || !usuario ? QStringLiteral("supervisor") : usuario->role;
    aviso_.reset();
    fallo_ = false;
    // A request already under way took the old number and will drop its answer.
    ++generacion_;
    notifyListeners();
    actualizar();
}

QCoro::Task<void> AvisosDePagoProvider::actualizar() {
    if (disposed() || rolUsado_ == QLatin1String("supervisor") || ocupado_) {
        co_return;
    }
    const QPointer<AvisosDePagoProvider> vivo(this);
    ocupado_ = true;
    const int generacion = generacion_;
    std::optional<QString> nuevo;
    bool bien = true;
    try {
        nuevo = co_await pedir();
    } catch (const ApiException& e) {
        qCInfo(lcNetwork) << "No se actualizó el aviso de pago:" << e.message();
        bien = false;
    } catch (const std::exception& e) {
        qCInfo(lcNetwork) << "No se actualizó el aviso de pago:" << e.what();
        bien = false;
    }
    if (!vivo) {
        co_return;
    }
    // Cleared before the generation check, or an answer dropped there would leave the flag set and
    // block later refreshes.
    ocupado_ = false;
    if (disposed() || generacion != generacion_) {
        co_return;
    }
    if (bien) {
        aviso_ = nuevo;
        fallo_ = false;
        notifyListeners();
    } else if (aviso_) {
        // The old text stays up with the failure mark; with no notice on screen a failure is only
        // logged.
        fallo_ = true;
        notifyListeners();
    }
}

QCoro::Task<std::optional<QString>> AvisosDePagoProvider::pedir() {
    if (rolUsado_ == QLatin1String("superadmin")) {
        const qint64 pendientes = co_await pagos_.avisos();
        if (pendientes > 0) {
            co_return QStringLiteral("Tienes ") + QString::number(pendientes) +
                QStringLiteral(" comprobante(s) de pago para revisar.");
        }
        co_return std::nullopt;
    }
    const Json vigencia = co_await pagos_.vigencia();
    if (booleano(vigencia, "recordatorio", false)) {
        const Json& valor = miembro(vigencia, "dias");
        if (!valor.is_number()) {
            throw ErrorDeFormato("los días que quedan no son un número");
        }
        // A number written with a fraction is cut, not rounded, so 2.9 becomes 2.
        const qint64 dias =
            valor.is_number_integer() ? valor.get<qint64>() : qint64(valor.get<double>());
        if (dias == 0) {
            co_return QStringLiteral(
                "El plazo de pago terminó. Tu bot está desactivado hasta "
                "que se confirme la mensualidad.");
        }
        co_return QStringLiteral("Hola, tienes ") + QString::number(dias) + QLatin1Char(' ') +
            (dias == 1 ? QStringLiteral("día") : QStringLiteral("días")) +
            QStringLiteral(" para pagar nuestra app.");
    }
    const std::optional<QString> vence = comoTextoOpcional(vigencia, "vence");
    if (booleano(vigencia, "prueba", false) && vence) {
        co_return QStringLiteral("Prueba gratuita activa hasta ") + *vence + QLatin1Char('.');
    }
    co_return std::nullopt;
}
