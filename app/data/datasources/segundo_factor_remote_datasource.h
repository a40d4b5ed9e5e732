#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

class ApiClient;
class Clock;

struct EstadoSegundoFactor {
    bool activado = false;
    int respaldosQueQuedan = 0;
};

// The set-up answer: the shared secret and its provisioning link (shown as a QR code).
struct InicioSegundoFactor {
    QString secreto;
    QString url;
};

struct ActivacionSegundoFactor {
    // Shown once.
    QStringList codigos;
    // The replacement access token; may be empty.
    QString token;
};

// The second-factor calls under "/api/admin/auth/2fa", with the stored token. Failures arrive
// as ApiException. The new tokens are stored by the session holder, not here.
class SegundoFactorRemoteDataSource {
public:
    explicit SegundoFactorRemoteDataSource(ApiClient& api) : api_(api) {}

    QCoro::Task<EstadoSegundoFactor> estado();
    QCoro::Task<InicioSegundoFactor> empezar();
    QCoro::Task<ActivacionSegundoFactor> activar(QString codigo);
    // The replacement access token; empty when the server sent none.
    QCoro::Task<QString> apagar(QString password);
    // The client's clock, which dates the backup codes' documents.
    const Clock& reloj() const;

private:
    ApiClient& api_;
};
