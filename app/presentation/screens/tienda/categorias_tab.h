#pragma once

#include "domain/entities/producto.h"
#include "presentation/widgets/modelo_de_filas.h"

#include <QCoro/QCoroTask>
#include <QListView>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class ApiException;
class ProductosRemoteDataSource;
class QStackedLayout;

// "1 producto", "0 productos".
QString productosDeCategoria(qint64 cuantos);
// The removal dialog's text.
QString textoAlQuitarCategoria(const CategoriaProducto& categoria);

// The categories in the order the server keeps.
class CategoriasModel : public ModeloDeFilas {
    Q_OBJECT
public:
    enum Rol { IdRol = Qt::UserRole + 1, SubtituloRol };
    using ModeloDeFilas::ModeloDeFilas;

    void poner(std::vector<CategoriaProducto> categorias);
    const std::vector<CategoriaProducto>& categorias() const { return filas_; }
    int rowCount(const QModelIndex& padre = {}) const override;
    QVariant data(const QModelIndex& indice, int rol) const override;

private:
    std::vector<CategoriaProducto> filas_;
};

// The list of categories: each row a card with its drag handle at the start, the name and count,
// and the rename and remove buttons at the end. A drag starts only from the handle.
class ListaDeCategorias : public QListView {
    Q_OBJECT
public:
    enum class Parte { asa, renombrar, quitar };
    static constexpr int kAlto = 64;

    explicit ListaDeCategorias(CategoriasModel& modelo, QWidget* parent = nullptr);
    // Where a part of a row lies in the viewport.
    QRect rectDe(int fila, Parte parte) const;

Q_SIGNALS:
    void renombrarPedido(int fila);
    void quitarPedido(int fila);
    // A row dragged by its handle from `desde` and dropped at `hasta`.
    void movida(int desde, int hasta);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    int filaEn(const QPoint& punto) const;
    CategoriasModel& modelo_;
    std::optional<int> arrastrada_;
    int destino_ = -1;
};

// The "Categorías" tab: adds, renames and removes the shop's categories and puts them in order
// by dragging. Every action goes through the products data source, so it works offline too.
class CategoriasTab : public QWidget {
    Q_OBJECT
public:
    explicit CategoriasTab(ProductosRemoteDataSource& datos, QWidget* parent = nullptr);

    CategoriasModel& modelo() { return modelo_; }
    ListaDeCategorias* lista() const { return lista_; }

    QCoro::Task<void> cargar();
    QCoro::Task<void> nueva();
    QCoro::Task<void> renombrar(CategoriaProducto categoria);
    QCoro::Task<void> quitar(CategoriaProducto categoria);
    QCoro::Task<void> mover(int desde, int hasta);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void pintar();
    void fallo(const ApiException& error);
    // The write, then the list again; a refused write shows its failure and reloads nothing.
    QCoro::Task<void> escribirYCargar(QCoro::Task<void> escritura);
    QCoro::Task<void> crear(QString nombre);
    QCoro::Task<void> cambiarNombre(QString id, QString nombre);

    ProductosRemoteDataSource& datos_;
    CategoriasModel modelo_;
    std::optional<std::vector<CategoriaProducto>> categorias_;
    std::optional<QString> error_;
    QStackedLayout* pila_ = nullptr;
    QWidget* espera_ = nullptr;
    QPointer<QWidget> errorVista_;
    QWidget* contenido_ = nullptr;
    QWidget* vacio_ = nullptr;
    ListaDeCategorias* lista_ = nullptr;
};
