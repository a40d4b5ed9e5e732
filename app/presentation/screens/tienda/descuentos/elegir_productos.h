#pragma once

#include "domain/entities/producto.h"
#include "presentation/widgets/modelo_de_filas.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class QWidget;

// The products a picker offers, filtered by a search text, each with its tick box. The ticked
// ids keep the order they were ticked in, and stay ticked while the search hides their rows
// (or when they are not among the products at all).
class ProductosParaElegir : public ModeloDeFilas {
    Q_OBJECT
public:
    enum Rol { IdRol = Qt::UserRole + 1 };

    ProductosParaElegir(std::vector<Producto> productos, QStringList elegidos,
                        QObject* parent = nullptr);

    // The rows whose name holds `texto`, in any case; the text is not trimmed.
    void filtrar(const QString& texto);
    const QStringList& elegidos() const { return elegidos_; }
    void marcar(const QString& id, bool elegido);

    int rowCount(const QModelIndex& padre = {}) const override;
    QVariant data(const QModelIndex& indice, int rol) const override;
    bool setData(const QModelIndex& indice, const QVariant& valor, int rol) override;
    Qt::ItemFlags flags(const QModelIndex& indice) const override;

Q_SIGNALS:
    void elegidosCambiados();

private:
    struct Fila {
        QString id;
        QString nombre;
        QString enMinusculas;
        QString categoria;
    };
    std::vector<Fila> todas_;
    std::vector<int> vistas_;
    QStringList elegidos_;
    QSet<QString> marcados_;
};

// "Elegir productos": a search field over the products with their tick boxes. Gives the ticked
// ids (in the order they were ticked), or none when cancelled.
QCoro::Task<std::optional<QStringList>> elegirProductos(QWidget* sobre,
                                                        std::vector<Producto> productos,
                                                        QStringList elegidos);
