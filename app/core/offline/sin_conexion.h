#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// The process's offline store, as far as the REST client needs it today: whether the
// server answers, the probe and upload callbacks the client installs, and the offline
// user key of an access token. The encrypted copy itself lives behind this class.
class SinConexion : public QObject {
    Q_OBJECT
public:
    using Accion = std::function<void()>;

    explicit SinConexion(QObject* parent = nullptr);

    // The offline user key of an access token ("<tenantId|plataforma>_<sub>"), or none.
    static std::optional<QString> usuarioDelToken(const QString& token);

    bool sinServidor() const { return sinServidor_; }

    // The server answered a request made for `usuario`.
    void hayServidor(const QString& usuario);
    // A request found no server.
    void noHayServidor();
    // Forgets what is kept for `usuario`; queued changes are never lost.
    QCoro::Task<void> olvidar(QString usuario);

    void setProbar(Accion probar) { probar_ = std::move(probar); }
    void setSubir(Accion subir) { subir_ = std::move(subir); }

Q_SIGNALS:
    void changed();

private:
    bool sinServidor_ = false;
    Accion probar_;
    Accion subir_;
};
