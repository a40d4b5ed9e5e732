#pragma once

// What the invoicing screen's sources share, and its "Quién factura" tab. Only they include it.

#include "domain/entities/facturacion.h"
#include "presentation/screens/facturacion/facturacion_screen.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <array>
#include <exception>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class FacturacionRemoteDataSource;
class QLabel;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QVBoxLayout;

struct ModoDeFacturar {
    const char* modo;
    const char* titulo;
    const char* explicacion;
};

inline const std::array<ModoDeFacturar, 3> kModosDeFacturar{{
    {"profesional", "Cada profesional con su RUC",
     "Cada médico factura sus consultas a su nombre y declara sus honorarios. Lo usual cuando "
     "los profesionales son independientes."},
    {"consultorio", "El consultorio con su RUC",
     "Todo sale a nombre del consultorio o la clínica, que después les paga a los profesionales."},
    {"ambos", "Los dos",
     "Al facturar se elige: con el RUC del profesional o con el del consultorio."},
}};

inline constexpr int kAnchoDeFacturacion = 860;

// The saved mode's title, or the mode itself when it is none of the three.
inline QString nombreDelModo(const QString& modo) {
    return tituloDelModo(modo).value_or(modo);
}

// A page of the screen that scrolls: `cuerpo` at most `ancho` wide in a frameless scroll area.
QScrollArea* paginaDeFacturacion(QWidget* cuerpo, int ancho, QWidget* parent);
QVBoxLayout* columnaDeFacturacion(QWidget* cuerpo, int separacion = 12);
void anotarFalloDeFacturacion(const char* que, const std::exception& e);

// The choice of who invoices and the issuers' cards. `modo_` is the choice on screen: a
// reload keeps a choice not saved yet unless it brings another saved mode.
class QuienFactura final : public QWidget {
public:
    using Emisor = std::function<void(std::optional<FactEmisor> emisor, bool paraConsultorio)>;
    using Recargar = std::function<QCoro::Task<void>()>;

    QuienFactura(const FactConfig& config, FacturacionRemoteDataSource& datos, Emisor emisor,
                 Recargar recargar, QWidget* parent = nullptr);
    // The configuration again after a reload.
    void mostrar(const FactConfig& config);

private:
    void construir();
    void elegir(const QString& modo);
    // The radio marks, the error and "Guardar" as the choice and the save stand.
    void pintarModo();
    QCoro::Task<void> guardarModo();

    FactConfig config_;
    FacturacionRemoteDataSource& datos_;
    Emisor emisor_;
    Recargar recargar_;
    QString modo_;
    bool guardando_ = false;
    std::optional<QString> error_;

    QVBoxLayout* lugar_ = nullptr;
    QScrollArea* desplazable_ = nullptr;
    QWidget* cuerpo_ = nullptr;
    std::vector<std::pair<QString, QRadioButton*>> radios_;
    QLabel* errorDelModo_ = nullptr;
    QPushButton* guardar_ = nullptr;
};
