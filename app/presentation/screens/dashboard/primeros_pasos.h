#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class AgendaProvider;
class AuthProvider;
class ChannelProvider;
class FaqProvider;
class QSettings;
class QVBoxLayout;
class UserProvider;
struct AdminUser;

// One step of the first-steps guide.
struct Paso {
    QString titulo;
    QString descripcion;
    bool hecho = false;
    QString accion;
    QString ruta;
};

// What the guide reads and where its buttons lead.
struct FuentesDeLosPasos {
    AuthProvider& auth;
    ChannelProvider& canales;
    FaqProvider& faqs;
    UserProvider& cuentas;
    // Read only for a practice ("medicina").
    std::function<AgendaProvider&()> agenda;
    // The plain preferences store of the device.
    QSettings& preferencias;
    std::function<void(const QString& ruta)> ir;
};

// The steps of the guide for the user's business as the holders stand now; none while a
// holder it needs is not ready.
std::optional<std::vector<Paso>> pasosDeLaGuia(const FuentesDeLosPasos& fuentes,
                                               const AdminUser& usuario);

// The checklist that leads owners and administrators through setting the business up. It
// shows nothing to other roles, before its hidden flag is read, while a list is loading or
// failed, and once every step is done.
class PrimerosPasos : public QWidget {
    Q_OBJECT
public:
    static QString clave(const QString& idDelUsuario) {
        return QStringLiteral("primeros-pasos-oculta-") + idDelUsuario;
    }

    explicit PrimerosPasos(FuentesDeLosPasos fuentes, QWidget* parent = nullptr);

    std::optional<bool> oculta() const { return oculta_; }

private:
    void cargar();
    void ocultar();
    void construir();
    QWidget* fila(const Paso& paso, int numero, bool siguiente);

    FuentesDeLosPasos fuentes_;
    std::optional<bool> oculta_;
    QVBoxLayout* columna_ = nullptr;
    QPointer<QWidget> tarjeta_;
    bool pendiente_ = false;
};
