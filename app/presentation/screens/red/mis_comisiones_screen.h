#pragma once

#include "data/datasources/supervisores_remote_datasource.h"
#include "presentation/screens/red/red_partes.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <optional>
#include <vector>

// The supervisor's commissions of the closed months ("/red/comisiones"), one card per month in
// the order the months first arrive. Loaded on opening, on "Reintentar" and when the loaded
// list is pulled down; a failed reload keeps what is shown.
class MisComisionesScreen : public ListaDeLaRed {
    Q_OBJECT
public:
    explicit MisComisionesScreen(ServiciosDeLaRed servicios, QWidget* parent = nullptr);
    ~MisComisionesScreen() override;

    QCoro::Task<void> cargar() override;

    // A line's text: "• Tus 3 empresas: 10 % de $90 = $9" or, of the team,
    // "• Por Vero: 2 empresas → 1 % de $60 = $0,60".
    static QString textoDeLinea(const LineaDeComision& linea);

private:
    QWidget* contenido();

    SupervisorRemoteDataSource datos_;
    std::optional<std::vector<LineaDeComision>> lineas_;
    std::optional<QString> error_;
};
