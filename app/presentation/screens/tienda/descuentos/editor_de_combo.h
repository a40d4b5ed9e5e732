#pragma once

#include "core/utils/json.h"
#include "domain/entities/ofertas_tienda.h"
#include "domain/entities/producto.h"
#include "presentation/screens/tienda/descuentos/editor_de_oferta.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class Clock;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class TiendaRemoteDataSource;

// One product of a combo being put together.
struct LineaDeCombo {
    QString id;
    QString nombre;
    qint64 cantidad = 1;
};

// The combo editor: its products with their units, the price of them bought separately, the
// combo's price or discount and whether it saves anything, and the days.
class EditorDeCombo : public FormularioDeOferta {
    Q_OBJECT
public:
    static constexpr qint64 kMaximoPorProducto = 20;

    EditorDeCombo(TiendaRemoteDataSource& tienda, Clock& reloj, std::vector<Producto> productos,
                  std::optional<ComboTienda> combo, QWidget* parent = nullptr);

    const std::vector<LineaDeCombo>& lineas() const { return lineas_; }
    // The unit price of a product: as loaded, else as the combo recorded it, else 0.
    double precioDe(const QString& id) const;
    // The lines bought separately, to cents.
    double normal() const;
    // The combo's price from the value typed; none for 0, empty or unreadable.
    std::optional<double> precioCombo() const;
    Json datos() const;

    // The picker's answer: lines not ticked go, ticked products without a line come at the end
    // in the order of the loaded products.
    void ponerElegidos(const QStringList& ids);

    QCoro::Task<void> guardar() override;
    QCoro::Task<void> quitar() override;
    QCoro::Task<void> elegirFecha(bool hasta);
    QCoro::Task<void> elegirProductos();

private:
    void pintar() override;
    void pintarLineas();
    QCoro::Task<void> borrar() override;
    QCoro::Task<void> enviar_(Json cuerpo);

    TiendaRemoteDataSource& tienda_;
    std::vector<Producto> productos_;
    std::optional<ComboTienda> c_;
    QString tipo_;
    std::vector<LineaDeCombo> lineas_;
    bool activo_ = true;

    QLineEdit* nombre_ = nullptr;
    QLineEdit* valor_ = nullptr;
    QLabel* etiquetaValor_ = nullptr;
    QLabel* ayudaValor_ = nullptr;
    QLabel* prefijoValor_ = nullptr;
    QLabel* sufijoValor_ = nullptr;
    QVBoxLayout* lugarDeLineas_ = nullptr;
    QWidget* filas_ = nullptr;
    QPushButton* botonProductos_ = nullptr;
    QLabel* normalVista_ = nullptr;
    QLabel* resumen_ = nullptr;
};

QCoro::Task<std::optional<bool>> abrirEditorDeCombo(QWidget* sobre, TiendaRemoteDataSource& tienda,
                                                    Clock& reloj, std::vector<Producto> productos,
                                                    std::optional<ComboTienda> combo);
