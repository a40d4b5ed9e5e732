/*
 * Shows the sheet where a register sets stock aside to sell offline, or gives all of it back. The
 * register's products are flattened into entradas_, one per thing that can be counted, and
 * cuantos_ keeps the units picked under each entry's key. The row buttons change cuantos_ and call
 * pintarConteos, which refreshes every count and button from it. hacer then runs one of the two
 * given operations, with trabajando_ barring a second run meanwhile; success closes the sheet and
 * an ApiException leaves it open.
 */
#include "presentation/screens/tienda/caja/sin_internet.h"

#include "core/errors/api_exception.h"
#include "core/theme/app_theme.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/content_container.h"
#include "presentation/widgets/iconos.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace {

constexpr double kAltoDeSinInternet = 0.85;

// The one key of an entry, used for its widgets' names and for cuantos_. The variant's id keeps
// variants of the same product apart.
QString claveDeEntrada(const EntradaConStock& e) {
    return claveDeLinea(e.p.id, e.v ? std::optional<QString>(e.v->id) : std::nullopt);
}

// An entry with a variant is limited by that variant's stock, not by the product's.
qint64 stockDeEntrada(const EntradaConStock& e) {
    return e.v ? e.v->stock : e.p.stock;
}

}  // namespace

// A product without variants gives one entry; one with three variants gives three and none for the
// product itself. Products whose stock is not controlled are skipped, as there is no count to set
// aside.
std::vector<EntradaConStock> conStock(const tienda::Caja& caja) {
    std::vector<EntradaConStock> entradas;
    for (const ProductoCaja& p : caja.productos) {
        if (!p.controlaStock) {
            continue;
        }
        if (p.variantes.empty()) {
            entradas.push_back({p, std::nullopt});
        }
        for (const VarianteCaja& v : p.variantes) {
            entradas.push_back({p, v});
        }
    }
    return entradas;
}

// entradas_ is built from the member caja_, because the parameter has already been moved from.
// Members are initialised in the order they are declared, so caja_ must stay declared before
// entradas_.
SinInternet::SinInternet(tienda::Caja caja, ApartarEnCaja apartar, DevolverDeCaja devolver,
                         QWidget* parent)
    : HojaDeCaja(kAltoDeSinInternet, QStringLiteral("sin-internet"), parent),
      caja_(std::move(caja)),
      apartar_(std::move(apartar)),
      devolver_(std::move(devolver)),
      entradas_(conStock(caja_)) {
    const AppTheme& tema = AppTheme::of(this);
    QWidget* lienzo = this->lienzo();
    QVBoxLayout* columna = this->columna();

    auto* titulo = rotulo(QStringLiteral("Vender sin internet"), lienzo);
    titulo->setFont(tema.textStyle(TextStyle::titleLarge, titulo->font()));
    columna->addWidget(titulo);
    columna->addWidget(notaPequena(
        QStringLiteral("Sin internet, esta caja solo vende lo que tenga apartado: así nadie vende "
                       "por la página lo que ya entregaste. Aparta con conexión; lo vendido se "
                       "sube solo al volver. Lo que sobre, devuélvelo al stock."),
        lienzo));
    qint64 apartadoAqui = 0;
    for (const ApartadoCaja& a : caja_.apartados) {
        apartadoAqui += a.cantidad;
    }
    // With nothing set aside there is nothing to give back, so the button is not made;
    // pintarConteos checks for that.
    if (apartadoAqui > 0) {
        auto* suma =
            rotulo(QStringLiteral("Apartado aquí: ") + QString::number(apartadoAqui), lienzo);
        suma->setObjectName(QStringLiteral("apartado-aqui"));
        columna->addWidget(suma);
        devolverTodo_ = new QPushButton(icono(Icono::refrescar, tema.primary),
                                        QStringLiteral("Devolver todo al stock"), lienzo);
        devolverTodo_->setObjectName(QStringLiteral("devolver-todo"));
        devolverTodo_->setProperty("variante", QStringLiteral("outlined"));
        // Push buttons in a QDialog are auto-default, so without this the Enter key could set off
        // the operation.
        devolverTodo_->setAutoDefault(false);
        connect(devolverTodo_, &QPushButton::clicked, this, [this] { hacer(false); });
        columna->addWidget(devolverTodo_, 0, Qt::AlignLeft);
        columna->addWidget(lineaDivisoria(lienzo));
    }
    columna->addWidget(tituloDeSeccion(QStringLiteral("Apartar"), lienzo));
    for (const EntradaConStock& e : entradas_) {
        columna->addWidget(fila(e));
    }
    listo_ = new QPushButton(icono(Icono::inventario, tema.onPrimary), QString(), lienzo);
    listo_->setObjectName(QStringLiteral("apartar-listo"));
    listo_->setProperty("variante", QStringLiteral("filled"));
    listo_->setAutoDefault(false);
    connect(listo_, &QPushButton::clicked, this, [this] { hacer(true); });
    columna->addWidget(listo_, 0, Qt::AlignRight);
    columna->addStretch();
    // Needs listo_ and the finished rows, since it finds their labels and buttons by name; it also
    // gives listo_ its first text.
    pintarConteos();
}

// Builds one entry's row. The names made from the key are how pintarConteos finds the widgets
// again, so both places must build them alike.
QWidget* SinInternet::fila(const EntradaConStock& e) {
    const QString clave = claveDeEntrada(e);
    // Created without a parent; adding it to the column makes it a child of lienzo, within reach
    // of findChild.
    auto* fila = new QWidget;
    fila->setObjectName(QStringLiteral("apartar-") + clave);
    auto* dentro = new QHBoxLayout(fila);
    dentro->setContentsMargins(0, 4, 0, 4);
    dentro->setSpacing(8);
    auto* textos = new QVBoxLayout;
    textos->setSpacing(2);
    const QString nombre =
        e.v ? e.p.nombre + QStringLiteral(" (") + e.v->nombre + u')' : e.p.nombre;
    textos->addWidget(rotulo(nombre, fila));
    QString quedan = QStringLiteral("Quedan ") + QString::number(stockDeEntrada(e));
    const qint64 aqui =
        caja_.apartado(e.p.id, e.v ? std::optional<QString>(e.v->id) : std::nullopt);
    if (aqui >= 1) {
        quedan += QStringLiteral(" · apartadas aquí: ") + QString::number(aqui);
    }
    auto* segunda = notaPequena(quedan, fila);
    segunda->setObjectName(QStringLiteral("apartar-quedan-") + clave);
    textos->addWidget(segunda);
    dentro->addLayout(textos, 1);
    const AppTheme& tema = AppTheme::of(this);
    QToolButton* menos = botonDeIcono(Icono::quitarContorno, QStringLiteral("Uno menos"),
                                      QStringLiteral("apartar-menos-") + clave, fila);
    auto* cuenta = textoPlano(QStringLiteral("0"), fila);
    cuenta->setObjectName(QStringLiteral("apartar-cuantos-") + clave);
    cuenta->setAlignment(Qt::AlignCenter);
    cuenta->setMinimumWidth(28);
    QToolButton* mas = botonDeIcono(Icono::masContorno, QStringLiteral("Uno más"),
                                    QStringLiteral("apartar-mas-") + clave, fila, tema.primary);
    // The handlers copy the key and the stock, so they do not depend on the entry reference. With
    // a stock of 3 the count climbs to 3 and further clicks change nothing.
    const qint64 stock = stockDeEntrada(e);
    connect(menos, &QToolButton::clicked, this, [this, clave] {
        if (cuantos(clave) > 0) {
            cuantos_[clave] = cuantos(clave) - 1;
            pintarConteos();
        }
    });
    connect(mas, &QToolButton::clicked, this, [this, clave, stock] {
        if (cuantos(clave) < stock) {
            cuantos_[clave] = cuantos(clave) + 1;
            pintarConteos();
        }
    });
    dentro->addWidget(menos, 0, Qt::AlignVCenter);
    dentro->addWidget(cuenta, 0, Qt::AlignVCenter);
    dentro->addWidget(mas, 0, Qt::AlignVCenter);
    return fila;
}

// Looks up without inserting: an entry not yet touched counts as 0.
qint64 SinInternet::cuantos(const QString& clave) const {
    const auto it = cuantos_.find(clave);
    return it == cuantos_.end() ? 0 : it->second;
}

// Brings the whole sheet in line with cuantos_ and trabajando_, so it must follow each change to
// either while the sheet stays open.
void SinInternet::pintarConteos() {
    qint64 suma = 0;
    for (const EntradaConStock& e : entradas_) {
        const QString clave = claveDeEntrada(e);
        const qint64 n = cuantos(clave);
        suma += n;
        if (auto* c = findChild<QLabel*>(QStringLiteral("apartar-cuantos-") + clave)) {
            c->setText(QString::number(n));
        }
        if (auto* b = findChild<QToolButton*>(QStringLiteral("apartar-menos-") + clave)) {
            // Minus is off at 0 and plus is off once the stock is reached, the same limits the
            // click handlers test.
            b->setEnabled(n != 0);
        }
        if (auto* b = findChild<QToolButton*>(QStringLiteral("apartar-mas-") + clave)) {
            b->setEnabled(n < stockDeEntrada(e));
        }
    }
    listo_->setText(QStringLiteral("Apartar ") + QString::number(suma));
    // The total is the sum over all rows: picks of 2 and 1 read "Apartar 3". At 0, or while an
    // operation runs, the button is off.
    listo_->setEnabled(!trabajando_ && suma > 0);
    if (devolverTodo_) {
        devolverTodo_->setEnabled(!trabajando_);
    }
}

// Sets aside the picked units when apartando is true, otherwise returns everything. The flag is
// raised before the first wait, so a second click meanwhile ends at once.
QCoro::Task<void> SinInternet::hacer(bool apartando) {
    if (trabajando_) {
        co_return;
    }
    std::vector<LineaParaApartar> lineas;
    if (apartando) {
        for (const EntradaConStock& e : entradas_) {
            const qint64 n = cuantos(claveDeEntrada(e));
            // Rows left at 0 are not sent.
            if (n >= 1) {
                lineas.push_back({n, e.p.id, e.v ? std::optional<QString>(e.v->id) : std::nullopt});
            }
        }
    }
    const QString exito = apartando ? QStringLiteral("Apartado en esta caja.")
                                    : QStringLiteral("Lo apartado volvió al stock.");
    // Turns null if the sheet's body is destroyed during the wait. It must be tested after the
    // wait, before any member is touched.
    const QPointer<SinInternet> vivo(this);
    trabajando_ = true;
    pintarConteos();
    // Copies: the operations may outlive the sheet.
    const ApartarEnCaja apartar = apartar_;
    const DevolverDeCaja devolver = devolver_;
    // Keeps the error text until that test has passed, because showing it needs the widget.
    std::optional<QString> fallo;
    try {
        if (apartando) {
            co_await apartar(std::move(lineas));
        } else {
            co_await devolver();
        }
    } catch (const ApiException& e) {
        fallo = e.message();
    }
    if (!vivo) {
        co_return;
    }
    trabajando_ = false;
    // After a failure the picks stay in cuantos_ and the buttons come back on, so the user can try
    // again without counting anew.
    if (fallo) {
        showAppSnack(this, *fallo, true);
        pintarConteos();
        co_return;
    }
    showAppSnack(this, exito);
    // Accepting the sheet ends the wait in HojaDeCaja::abrir. hoja() is only set once the body was
    // opened through it.
    if (hoja()) {
        hoja()->accept();
    }
}

QCoro::Task<void> SinInternet::abrir(QWidget* sobre, tienda::Caja caja, ApartarEnCaja apartar,
                                     DevolverDeCaja devolver) {
    auto* contenido =
        new SinInternet(std::move(caja), std::move(apartar), std::move(devolver), nullptr);
    // Uses the same key the constructor passes on, so the sheet is named "sin-internet" and its
    // body "sin-internet-contenido".
    co_await HojaDeCaja::abrir(sobre, contenido, QStringLiteral("sin-internet"));
}
