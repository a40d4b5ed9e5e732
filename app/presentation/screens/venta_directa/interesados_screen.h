#pragma once

#include "presentation/screens/venta_directa/pedidos_screen.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <optional>
#include <utility>
#include <vector>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// The four states of a prospect with their labels, in the order the chips show.
const std::vector<std::pair<QString, QString>>& estadosDeInteresado();

// The uncontacted count: every prospect in "nuevo" that answered every question.
int sinContactar(const std::vector<Json>& interesados);

// The card's subtitle: city, interest, "a medio contestar", state, day/month, «note».
QString resumenDeInteresado(const Json& interesado);

// The three counts of a template answer as the message bar says them.
QString textoDePlantilla(const Json& respuesta);

// The people who asked to join the sales network through the assistant: how many wait for a
// call, a local filter by state, a change of state and note per card, their chat, and, for
// owners and administrators, the brand's template. Only the load started last is shown, so a
// pull's answer never replaces the reload after a change. Keys: "interesados",
// "interesados-resumen", "interesados-plantilla", "interesados-filtro", "interesados-cargando",
// "interesados-error", "interesados-vacio", "interesados-columna", "interesado-" + id (the card),
// and that followed by "-chat" and "-resumen"; the change dialog "cambio-interesado" with
// "-estado" (the chips), "-nota", "-no", "-si"; the template question "plantilla-de-marca".
class InteresadosScreen : public QWidget {
    Q_OBJECT
public:
    explicit InteresadosScreen(ServiciosDeVentaDirecta servicios, QWidget* parent = nullptr);
    ~InteresadosScreen() override;

    QCoro::Task<void> cargar();
    QCoro::Task<void> cambiar(Json interesado);
    QCoro::Task<void> plantilla();

    const std::vector<Json>& interesados() const { return interesados_; }

private:
    void mostrar();
    bool gestiona() const;

    ServiciosDeVentaDirecta servicios_;
    QLabel* resumen_ = nullptr;
    QPushButton* plantilla_ = nullptr;
    QVBoxLayout* cuerpo_ = nullptr;
    QWidget* pieza_ = nullptr;
    QScrollArea* columna_ = nullptr;

    bool cargando_ = true;
    std::optional<QString> error_;
    std::vector<Json> interesados_;
    std::optional<QString> filtro_;
    bool cargandoPlantilla_ = false;
    int numeroDeCarga_ = 0;
};
