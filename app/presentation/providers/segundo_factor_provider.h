#pragma once

#include "data/datasources/segundo_factor_remote_datasource.h"
#include "presentation/providers/session_notifier.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

class AuthProvider;

// The state of the second-factor screen: the account's second-factor state, the set-up pair
// while one is started, and the backup codes once it is switched on. The codes live only here,
// so they go with the screen that owns the holder. Every step refuses to start while another
// one is busy; a server error ends it with aviso(message, true) and leaves the state as it was.
class SegundoFactorProvider : public SessionNotifier {
    Q_OBJECT
public:
    SegundoFactorProvider(SegundoFactorRemoteDataSource& fuente, AuthProvider& auth,
                          QObject* parent = nullptr);

    bool cargando() const { return cargando_; }
    bool ocupado() const { return ocupado_; }
    const std::optional<EstadoSegundoFactor>& estado() const { return estado_; }
    const std::optional<InicioSegundoFactor>& inicio() const { return inicio_; }
    const std::optional<QStringList>& codigos() const { return codigos_; }
    bool activado() const { return estado_ && estado_->activado; }

    // The confirm button's rule: not busy and at least six characters once trimmed.
    bool puedeConfirmar(const QString& codigo) const;

    QCoro::Task<void> cargar();
    QCoro::Task<void> empezar();
    // True when the codes arrived.
    QCoro::Task<bool> activar(QString codigo);
    // True when it was switched off.
    QCoro::Task<bool> apagar(QString password);
    QCoro::Task<void> entrarAlPanel();

Q_SIGNALS:
    void aviso(const QString& texto, bool error);

private:
    QString tokenActual() const;
    void fallo(const ApiException& e);

    SegundoFactorRemoteDataSource& fuente_;
    AuthProvider& auth_;
    bool cargando_ = true;
    bool ocupado_ = false;
    std::optional<EstadoSegundoFactor> estado_;
    std::optional<InicioSegundoFactor> inicio_;
    std::optional<QStringList> codigos_;
};
