/*
 * Shows which catalogue products hang from one menu button and lets the user change them. The
 * constructor paints the loading state and starts reading the catalogue; when that ends, well or
 * badly, the section is repainted with chips and its button. Choosing opens a dialog, sends the
 * ticked ids to the server and takes them as the current choice once the server has accepted them.
 * The section can be deleted during each wait, so the coroutines hold a guarded pointer or work on
 * locals after it.
 */
#include "presentation/screens/productos/productos_del_boton.h"

#include "core/errors/api_exception.h"
#include "core/theme/app_theme.h"
#include "presentation/screens/productos/piezas_de_producto.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/desplazable_a_medida.h"
#include "presentation/widgets/fila_de_marca.h"
#include "presentation/widgets/fila_que_se_parte.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/preguntar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace {

constexpr int kAnchoDeLaEleccion = 420;
constexpr int kChipDeBotonComoMucho = 260;

}  // namespace

SeccionProductosDelBoton::SeccionProductosDelBoton(QString opcionId, QStringList productos,
                                                   ProductosRemoteDataSource datos, QWidget* parent)
    : QWidget(parent),
      opcionId_(std::move(opcionId)),
      elegidos_(std::move(productos)),
      datos_(datos) {
    setObjectName(QStringLiteral("productos-del-boton"));
    const AppTheme& tema = AppTheme::of(this);
    auto* c = new QVBoxLayout(this);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(6);
    c->addWidget(tituloDeSeccion(QStringLiteral("Productos del catálogo"), this));
    c->addWidget(rotulo(
        QStringLiteral("Detrás del texto del botón, el bot pone estos productos con el precio de "
                       "hoy."),
        this, "apagado"));
    barra_ = new QProgressBar(this);
    barra_->setObjectName(QStringLiteral("boton-productos-cargando"));
    // A range of 0 to 0 makes the bar a busy indicator without a percentage.
    barra_->setRange(0, 0);
    barra_->setTextVisible(false);
    barra_->setFixedHeight(4);
    c->addWidget(barra_);
    chips_ = new FilaQueSeParte(this);
    c->addWidget(chips_);
    boton_ = new QPushButton(this);
    boton_->setObjectName(QStringLiteral("boton-elegir-productos"));
    boton_->setProperty("variante", QStringLiteral("outlined"));
    boton_->setIcon(icono(Icono::inventario, tema.primary));
    // Inside a dialog an auto-default button can be pressed by Enter typed in another field; this
    // keeps Enter from opening the choice.
    boton_->setAutoDefault(false);
    connect(boton_, &QPushButton::clicked, this, [this] { elegir(); });
    auto* fila = new QHBoxLayout;
    fila->setContentsMargins(0, 0, 0, 0);
    fila->addWidget(boton_);
    fila->addStretch(1);
    c->addLayout(fila);
    // Painted before the load starts: `cargando_` begins as true, so this shows the bar and hides
    // the chips and the button.
    pintar();
    cargar();
}

QCoro::Task<void> SeccionProductosDelBoton::cargar() {
    const QPointer<SeccionProductosDelBoton> vivo(this);
    // A copy in the coroutine, so the request does not depend on a member of a section that may be
    // deleted meanwhile.
    ProductosRemoteDataSource fuente = datos_;
    try {
        std::vector<Producto> lista = co_await fuente.listar();
        if (!vivo) {
            co_return;
        }
        cargados_ = std::move(lista);
    } catch (const ApiException&) {
        // A failed request also resumes after the wait, so the section has to be checked again on
        // this path.
        if (!vivo) {
            co_return;
        }
    }
    // Reached after a failure too. `cargados_` then stays empty, the chips fall back to "Producto"
    // and the dialog says there are no products.
    cargando_ = false;
    pintar();
}

void SeccionProductosDelBoton::pintar() {
    barra_->setVisible(cargando_);
    chips_->setVisible(!cargando_);
    boton_->setVisible(!cargando_);
    // The old chips go before the early return, so each repaint starts from an empty row and none
    // is doubled.
    chips_->vaciar();
    if (cargando_) {
        return;
    }
    for (const QString& id : elegidos_) {
        // An id that is not in the loaded list still gets a chip, under this general name.
        QString nombre = QStringLiteral("Producto");
        for (const Producto& p : cargados_) {
            if (p.id == id) {
                nombre = p.nombre;
                break;
            }
        }
        auto* chip = new TituloRecortado(nombre, chips_);
        chip->setObjectName(QStringLiteral("boton-producto-") + id);
        chip->setProperty("rol", QStringLiteral("etiqueta-secundaria"));
        chip->setMaximumWidth(kChipDeBotonComoMucho);
        chips_->agregar(chip);
    }
    // With nothing chosen the row is hidden, so the layout leaves no gap for it.
    chips_->setVisible(!elegidos_.isEmpty());
    boton_->setText(elegidos_.isEmpty() ? QStringLiteral("Elegir productos")
                                        : QStringLiteral("Cambiar productos"));
}

QCoro::Task<std::optional<QStringList>> SeccionProductosDelBoton::preguntar() {
    HojaDeDialogo h = hojaDeDialogo(QStringLiteral("Productos del botón"));
    auto* contenido = new QWidget(h.raiz);
    contenido->setFixedWidth(kAnchoDeLaEleccion);
    auto* c = new QVBoxLayout(contenido);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(2);
    // Each id beside its row, in catalogue order. That order is also the result's: with a, b, c
    // loaded and c, a chosen before, confirming without changes gives a, c.
    std::vector<std::pair<QString, FilaDeMarca*>> marcas;
    if (cargados_.empty()) {
        QLabel* vacio = rotulo(
            QStringLiteral("Todavía no hay productos. Añádelos en Conocimiento › Productos."),
            contenido);
        vacio->setObjectName(QStringLiteral("elegir-vacio"));
        c->addWidget(vacio);
        h.columna->addWidget(contenido);
    } else {
        for (const Producto& p : cargados_) {
            QString precio = precioDeHoy(p);
            // A product that is switched off can still be ticked; the suffix tells the user its
            // state.
            if (!p.activo) {
                precio += QStringLiteral(" · apagado");
            }
            auto* marca = new FilaDeMarca(p.nombre, precio, contenido);
            marca->setObjectName(QStringLiteral("elegir-") + p.id);
            marca->setChecked(elegidos_.contains(p.id));
            c->addWidget(marca);
            marcas.emplace_back(p.id, marca);
        }
        auto* lista = new DesplazableAMedida(contenido, h.raiz, 120);
        lista->setFixedWidth(kAnchoDeLaEleccion);
        h.columna->addWidget(lista, 1);
    }
    QPushButton* cancelar =
        h.boton(QStringLiteral("Cancelar"), QStringLiteral("elegir-cancelar"), "text");
    // Without a product loaded nothing can be chosen: a "Listo" would empty the button.
    QPushButton* listo = cargados_.empty() ? nullptr
                                           : h.boton(QStringLiteral("Listo"),
                                                     QStringLiteral("elegir-listo"), "filled");
    AppSheet* hoja = h.hoja(this, QStringLiteral("elegir-productos"), kAnchoDeLaEleccion + 48);
    // Shared by this coroutine and the click handler. Unset means cancelled, while a set but empty
    // list means "Listo" with nothing ticked, which `elegir` saves like any other choice.
    auto resultado = std::make_shared<std::optional<QStringList>>();
    QObject::connect(cancelar, &QPushButton::clicked, hoja, &QDialog::reject);
    if (listo) {
        QObject::connect(listo, &QPushButton::clicked, hoja, [hoja, marcas, resultado] {
            QStringList ids;
            for (const auto& [id, marca] : marcas) {
                if (marca->isChecked()) {
                    ids << id;
                }
            }
            *resultado = ids;
            hoja->accept();
        });
    }
    const int fin = co_await hoja->abrir();
    Q_UNUSED(fin);
    // Only this local is read after the wait, because the section may have been deleted while the
    // dialog was open.
    co_return *resultado;
}

QCoro::Task<void> SeccionProductosDelBoton::elegir() {
    // Before the load ends `cargados_` is empty, and the dialog would wrongly say that there are
    // no products.
    if (cargando_) {
        co_return;
    }
    const QPointer<SeccionProductosDelBoton> vivo(this);
    const std::optional<QStringList> ids = co_await preguntar();
    if (!vivo || !ids) {
        co_return;
    }
    const QString opcion = opcionId_;
    const QStringList elegidos = *ids;
    ProductosRemoteDataSource fuente = datos_;
    try {
        co_await fuente.vincular(opcion, elegidos);
        if (!vivo) {
            co_return;
        }
        // Changed after the server has accepted the ids, so a failed save leaves the chips on the
        // earlier choice.
        elegidos_ = elegidos;
        pintar();
    } catch (const ApiException& e) {
        if (vivo) {
            showAppSnack(this, e.message(), true);
        }
    }
}
