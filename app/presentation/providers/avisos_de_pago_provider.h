#pragma once

#include "core/utils/clock.h"
#include "data/datasources/pagos_remote_datasource.h"
#include "presentation/providers/session_notifier.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <optional>

class ApiClient;
class AppLifecycle;
class AuthProvider;

// The one line about the business's monthly payment to the service that the frame shows above
// every page: the days left to pay, the switched-off assistant, the end of a free trial or,
// for the platform's operators, the receipts waiting for review. Resellers and support visits
// get none. It reloads every 30 seconds and when the application comes back to the front.
class AvisosDePagoProvider : public SessionNotifier {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kPeriodo{30};
    static constexpr const char* kReintentando = " No se pudo actualizar el aviso; reintentando…";

    // `ciclo` may be null (no reload on return then).
    AvisosDePagoProvider(AuthProvider& auth, ApiClient& api, Clock& reloj, AppLifecycle* ciclo,
                         QObject* parent = nullptr);

    // The line shown; none hides the strip.
    const std::optional<QString>& aviso() const { return aviso_; }
    // The last refresh failed while a notice was shown.
    bool fallo() const { return fallo_; }
    const QString& rolUsado() const { return rolUsado_; }
    bool ocupado() const { return ocupado_; }

    // Loads the notice again, unless one is loading or there is none for this session.
    QCoro::Task<void> actualizar();

    void dispose() override;

private:
    void seguirSesion();
    QCoro::Task<std::optional<QString>> pedir();

    AuthProvider& auth_;
    ApiClient& api_;
    PagosRemoteDataSource pagos_;
    TimerHandle timer_;
    std::optional<QString> clave_;
    QString rolUsado_;
    std::optional<QString> aviso_;
    bool ocupado_ = false;
    bool fallo_ = false;
    int generacion_ = 0;
};
