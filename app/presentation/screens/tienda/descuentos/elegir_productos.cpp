/*
 * Offers products in a sheet to be ticked and gives back the ticked ids through a coroutine.
 * elegirProductos builds the search field, the list and the buttons around one
 * ProductosParaElegir: typing runs filtrar, a tick goes through setData to marcar, and the signal
 * from marcar rewrites the count on the button. The model keeps the full rows in todas_ and the
 * shown ones as positions in vistas_, so data and setData reach a product through vistas_. The
 * ticks live apart from both, in elegidos_ for the order and marcados_ for quick lookup, and
 * marcar has to change the two together.
 */
#include "presentation/screens/tienda/descuentos/elegir_productos.h"

#include "presentation/widgets/app_list_view.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/preguntar.h"

#include <QAction>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>
#include <utility>

ProductosParaElegir::ProductosParaElegir(std::vector<Producto> productos, QStringList elegidos,
                                         QObject* parent)
    : ModeloDeFilas(parent), elegidos_(std::move(elegidos)) {
    todas_.reserve(productos.size());
    for (Producto& p : productos) {
        // The lowercase copy is taken before the name is moved out of `p`. It spares filtrar from
        // lowering every name at each keystroke.
        QString minusculas = p.nombre.toLower();
        todas_.push_back(Fila{.id = std::move(p.id),
                              .nombre = std::move(p.nombre),
                              .enMinusculas = std::move(minusculas),
                              .categoria = p.categoria.value_or(QString())});
    }
    marcados_ = QSet<QString>(elegidos_.begin(), elegidos_.end());
    // Fills vistas_ with all the rows; without it the list would stay empty until the search text
    // first changes.
    filtrar(QString());
}

// The positions are gathered first and swapped in between the two reset calls, so the view is told
// before its rows change. With "Aro", "Pulsera" and "Collar", the text "ar" gives vistas_ {0, 2},
// and row 1 then stands for todas_[2].
void ProductosParaElegir::filtrar(const QString& texto) {
    const QString buscado = texto.toLower();
    std::vector<int> vistas;
    vistas.reserve(todas_.size());
    for (int i = 0; i < int(todas_.size()); ++i) {
        if (buscado.isEmpty() || todas_[std::size_t(i)].enMinusculas.contains(buscado)) {
            vistas.push_back(i);
        }
    }
    beginResetModel();
    vistas_ = std::move(vistas);
    endResetModel();
}

void ProductosParaElegir::marcar(const QString& id, bool elegido) {
    // Stops when the tick is already as asked, which keeps an id from being appended twice and
    // spares the listeners a signal.
    if (elegido == marcados_.contains(id)) {
        return;
    }
    if (elegido) {
        marcados_.insert(id);
        elegidos_.append(id);
    } else {
        marcados_.remove(id);
        elegidos_.removeAll(id);
    }
    // An id hidden by the search, or with no product at all, repaints no row, yet the signal after
    // the loop still goes out.
    for (int fila = 0; fila < int(vistas_.size()); ++fila) {
        if (todas_[std::size_t(vistas_[std::size_t(fila)])].id == id) {
            const QModelIndex i = index(fila);
            Q_EMIT dataChanged(i, i, {Qt::CheckStateRole});
        }
    }
    Q_EMIT elegidosCambiados();
}

int ProductosParaElegir::rowCount(const QModelIndex& padre) const {
    return padre.isValid() ? 0 : int(vistas_.size());
}

QVariant ProductosParaElegir::data(const QModelIndex& indice, int rol) const {
    if (!indice.isValid() || indice.row() >= rowCount()) {
        return {};
    }
    const Fila& f = todas_[std::size_t(vistas_[std::size_t(indice.row())])];
    switch (rol) {
        case Qt::DisplayRole:
            return f.nombre;
        case RowDelegate::SubtitleRole:
            return f.categoria.isEmpty() ? QVariant() : QVariant(f.categoria);
        case Qt::CheckStateRole:
            return marcados_.contains(f.id) ? Qt::Checked : Qt::Unchecked;
        case IdRol:
            return f.id;
        case Qt::AccessibleTextRole:
            return QStringLiteral("elegir-") + f.id;
        default:
            return {};
    }
}

bool ProductosParaElegir::setData(const QModelIndex& indice, const QVariant& valor, int rol) {
    if (rol != Qt::CheckStateRole || !indice.isValid() || indice.row() >= rowCount()) {
        return false;
    }
    // marcar emits the change itself, so nothing is emitted here. Qt::PartiallyChecked would count
    // as unticked, as only Checked passes the comparison.
    marcar(todas_[std::size_t(vistas_[std::size_t(indice.row())])].id,
           valor.toInt() == Qt::Checked);
    return true;
}

Qt::ItemFlags ProductosParaElegir::flags(const QModelIndex& indice) const {
    return ModeloDeFilas::flags(indice) | Qt::ItemIsUserCheckable;
}

QCoro::Task<std::optional<QStringList>> elegirProductos(QWidget* sobre,
                                                        std::vector<Producto> productos,
                                                        QStringList elegidos) {
    HojaDeDialogo h = hojaDeDialogo(QStringLiteral("Elegir productos"));
    auto* cuerpo = new QWidget(h.raiz);
    cuerpo->setObjectName(QStringLiteral("elegir-productos"));
    cuerpo->setFixedHeight(420);
    cuerpo->setMinimumWidth(0);
    auto* columna = new QVBoxLayout(cuerpo);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(8);
    auto* buscar = new QLineEdit(cuerpo);
    buscar->setObjectName(QStringLiteral("elegir-buscar"));
    buscar->setPlaceholderText(QStringLiteral("Buscar"));
    buscar->addAction(icono(Icono::lupa, cuerpo->palette().text().color()),
                      QLineEdit::LeadingPosition);
    columna->addWidget(buscar);
    auto* modelo = new ProductosParaElegir(std::move(productos), std::move(elegidos), cuerpo);
    auto* lista = new AppListView(cuerpo);
    lista->setObjectName(QStringLiteral("elegir-lista"));
    lista->setHasMore(false);
    lista->setUniformItemSizes(true);
    lista->setItemDelegate(new RowDelegate(52, lista));
    lista->setModel(modelo);
    columna->addWidget(lista, 1);
    QObject::connect(buscar, &QLineEdit::textChanged, modelo, &ProductosParaElegir::filtrar);
    h.columna->addWidget(cuerpo);

    QPushButton* cancelar =
        h.boton(QStringLiteral("Cancelar"), QStringLiteral("elegir-cancelar"), "text");
    QPushButton* listo = h.boton(QString(), QStringLiteral("elegir-listo"), "filled");
    const auto contar = [listo, modelo] {
        listo->setText(QStringLiteral("Listo (") + QString::number(modelo->elegidos().size()) +
                       u')');
    };
    // The model's constructor emits no elegidosCambiados, so the first label is set by hand. It
    // counts ids, not rows: three ids passed in show "Listo (3)" even if one of them has no
    // product in the list.
    contar();
    QObject::connect(modelo, &ProductosParaElegir::elegidosCambiados, listo, contar);
    AppSheet* hoja = h.hoja(sobre, QStringLiteral("elegir-productos-hoja"), 468);
    // Read as it closes: the model goes with the sheet.
    auto dados = std::make_shared<QStringList>();
    QObject::connect(cancelar, &QPushButton::clicked, hoja, &QDialog::reject);
    QObject::connect(listo, &QPushButton::clicked, hoja, [hoja, modelo, dados] {
        *dados = modelo->elegidos();
        // Has to come after the copy: closing the sheet lets the coroutine go on, and it reads
        // `dados`.
        hoja->accept();
    });
    const int fin = co_await hoja->abrir();
    // "Listo" with nothing ticked gives an empty list, which the caller can tell from the missing
    // value of a cancel.
    if (fin != QDialog::Accepted) {
        co_return std::nullopt;
    }
    QStringList resultado = *dados;
    co_return resultado;
}
