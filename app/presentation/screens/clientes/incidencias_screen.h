#pragma once

#include "core/utils/clock.h"
#include "core/utils/json.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>
#include <vector>

class ApiClient;
class QScrollArea;
class QVBoxLayout;

// The value a signal tile shows: "—" for a missing or null value, else its text and `unidad`.
QString valorDeSenal(const Json& senales, const char* clave, const char* unidad = "");

// The platform's own health for the operator: the signals and alarms now, "Investigar ahora",
// and the incidents with their reports, each closed by hand. While an investigation runs, the
// incident is asked for every 3 s on the clock until its investigation has ended; a tick sends
// nothing while the previous one still waits.
class IncidenciasScreen : public QWidget {
    Q_OBJECT
public:
    IncidenciasScreen(ApiClient& api, Clock& reloj, QWidget* parent = nullptr);

    bool investigando() const { return investigando_; }
    bool sondeando() const { return bool(sondeo_); }

    QCoro::Task<void> cargar();

private:
    QCoro::Task<void> investigar();
    QCoro::Task<void> preguntar(QString id);
    QCoro::Task<void> cerrar(QString id);
    void mostrar();
    QWidget* ahora(QWidget* parent);
    QWidget* incidencia(const Json& datos, QWidget* parent);

    ApiClient& api_;
    Clock& reloj_;
    bool cargando_ = true;
    std::optional<QString> error_;
    Json senales_ = Json::object();
    QStringList alarmas_;
    bool claude_ = false;
    std::vector<Json> incidencias_;
    bool investigando_ = false;
    TimerHandle sondeo_;
    bool preguntando_ = false;
    QVBoxLayout* lugar_ = nullptr;
    QWidget* pieza_ = nullptr;
    QScrollArea* desplazable_ = nullptr;
    QVBoxLayout* columna_ = nullptr;
};
