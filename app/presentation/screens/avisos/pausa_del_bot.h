#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>
#include <QWidget>

#include <optional>

class ApiClient;
class Clock;
class QVBoxLayout;

// When a pause ends, read from now, both in local time: "hasta las 18:05" the same day of the
// month, "hasta mañana a las 09:00" within 35 whole hours, else "hasta el 3/7 a las 09:00".
QString hastaCuando(const QDateTime& fin, const QDateTime& ahora);

// The minutes of a pause choice, or none for the endless one.
struct EleccionDePausa {
    QString etiqueta;
    std::optional<int> minutos;
};

// The settings card with which the staff silence the assistant for a while, or until further
// notice (owners and administrators), and let it answer again. Messages keep arriving.
class PausaDelBot : public QWidget {
    Q_OBJECT
public:
    PausaDelBot(ApiClient& api, Clock& reloj, bool sinFinPermitido, QWidget* parent = nullptr);

    bool cargando() const { return cargando_; }
    bool guardando() const { return guardando_; }
    bool pausado() const { return pausado_; }

Q_SIGNALS:
    // A read of the pause ended (after the first frame and after each change).
    void leida();
    // A change ended, well or not.
    void guardada();

private:
    QCoro::Task<void> mirar();
    QCoro::Task<void> pausar();
    QCoro::Task<void> guardar(std::optional<int> minutos, bool sinFin = false);
    void construir();

    ApiClient& api_;
    Clock& reloj_;
    bool sinFinPermitido_;
    bool cargando_ = true;
    bool guardando_ = false;
    bool pausado_ = false;
    std::optional<QDateTime> hasta_;
    std::optional<QString> motivo_;
    std::optional<QString> quien_;
    QVBoxLayout* lugar_ = nullptr;
    QWidget* tarjeta_ = nullptr;
};
