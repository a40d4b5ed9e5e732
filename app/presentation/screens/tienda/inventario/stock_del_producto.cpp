/*
 * Shows what is in stock of one product, records stock movements and lists the past ones. A button
 * of StockDelProducto runs mover, which opens a DialogoDeMovimiento in a sheet; the dialog sends
 * the movement, puts the returned product in a shared result and closes, and mover hands that
 * product to alCambiar_. The panel does not refresh its own labels, so showing the new figures is
 * up to the owner. Whether the product has axes decides throughout between one figure per variant
 * and a single one. The data source is held by reference and must outlive these widgets, and code
 * that resumes after a wait checks through a QPointer that its widget still exists.
 */
#include "presentation/screens/tienda/inventario/stock_del_producto.h"

#include "core/errors/api_exception.h"
#include "core/theme/app_theme.h"
#include "core/utils/fechas.h"
#include "core/utils/numeros.h"
#include "data/datasources/productos_remote_datasource.h"
#include "presentation/screens/tienda/inventario/hojas_de_inventario.h"
#include "presentation/widgets/app_list_view.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/desplazable_a_medida.h"
#include "presentation/widgets/desplegable.h"
#include "presentation/widgets/estados.h"
#include "presentation/widgets/fila_que_se_parte.h"
#include "presentation/widgets/iconos.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>
#include <utility>
#include <vector>

namespace {

constexpr int kLargoDeLaNotaDelMovimiento = 300;
constexpr int kAnchoDelMovimiento = 440;

// The values of one variant as a single label: {"Oro", "M"} gives "Oro / M".
QString juntarValores(const QStringList& valores) {
    return valores.join(QStringLiteral(" / "));
}

// Both the panel and the movement dialog take their variants from here, so an inactive one is
// neither shown nor offered. The result holds copies, in the product's own order.
std::vector<VarianteProducto> activasDe(const Producto& producto) {
    std::vector<VarianteProducto> activas;
    for (const VarianteProducto& v : producto.variantes) {
        if (v.activo) {
            activas.push_back(v);
        }
    }
    return activas;
}

struct TipoDeMovimiento {
    QString titulo;
    QString etiqueta;
};

// Any kind other than "entrada" and "salida" gets the wording of a count, where the number typed
// is the total found and not a change.
TipoDeMovimiento tipoDeMovimiento(const QString& tipo) {
    if (tipo == u"entrada") {
        return {QStringLiteral("Entrada de mercadería"), QStringLiteral("Cuántas")};
    }
    if (tipo == u"salida") {
        return {QStringLiteral("Salida"), QStringLiteral("Cuántas")};
    }
    return {QStringLiteral("Ajustar al contar"), QStringLiteral("Cuántas hay, contadas")};
}

// Keeps "nothing usable typed" apart from a typed zero: "" gives none, "0" gives 0 and " 12 "
// gives 12. enviar needs the difference, because zero is a valid count.
std::optional<qint64> enteroTecleado(const QString& texto) {
    bool ok = false;
    const qint64 n = texto.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

bool esCifra(QChar c) {
    return c.isDigit();
}

// Lets through both the point and the comma; turning the text into a number is left to
// decimalTecleado when the movement is sent.
bool esDeDinero(QChar c) {
    return c.isDigit() || c == u'.' || c == u',';
}

// The dialog of one stock movement. It never sends a signed number: the kind says what the
// server does with it.
class DialogoDeMovimiento final : public QWidget {
public:
    DialogoDeMovimiento(ProductosRemoteDataSource& datos, Producto producto, QString tipo,
                        inventario::Resultado<Producto> resultado)
        : datos_(datos),
          producto_(std::move(producto)),
          tipo_(std::move(tipo)),
          resultado_(std::move(resultado)),
          variantes_(activasDe(producto_)) {
        setObjectName(QStringLiteral("movimiento"));
        // A sole active variant is taken as chosen, so the user need not pick it. With two or more
        // varianteId_ stays unset, and enviar refuses to send for a product with axes until one is
        // picked.
        if (variantes_.size() == 1) {
            varianteId_ = variantes_.front().id;
        }
        const TipoDeMovimiento tipoDe = tipoDeMovimiento(tipo_);
        auto* columna = new QVBoxLayout(this);
        columna->setContentsMargins(0, 0, 0, 0);
        columna->setSpacing(0);
        columna->addWidget(inventario::cabecera(tipoDe.titulo, producto_.nombre,
                                                QStringLiteral("movimiento"), this));

        auto* lienzo = new QWidget;
        auto* cuerpo = new QVBoxLayout(lienzo);
        cuerpo->setContentsMargins(24, 4, 24, 12);
        cuerpo->setSpacing(6);
        if (!producto_.ejes.empty()) {
            cuerpo->addWidget(etiquetaDeCampo(QStringLiteral("Variante"), lienzo));
            lista_ = new Desplegable(lienzo);
            lista_->setObjectName(QStringLiteral("movimiento-variante"));
            lista_->setAccessibleName(QStringLiteral("Variante"));
            // Each entry carries the variant's id as its data, so the choice is read back from the
            // entry itself and not by matching its position to variantes_.
            for (const VarianteProducto& v : variantes_) {
                lista_->addItem(
                    QStringLiteral("%1 (hay %2)").arg(juntarValores(v.valores)).arg(v.stock), v.id);
            }
            // A combo box selects its first entry by itself when it is filled. The -1 undoes that,
            // so that a movement is not recorded on a variant nobody chose; index 0 is right only
            // when there is a single one.
            lista_->setCurrentIndex(varianteId_ ? 0 : -1);
            // Activated comes from the user's choice and not from setCurrentIndex, so it cannot
            // run before nota_ is built further down.
            connect(lista_, &QComboBox::activated, this, [this](int i) {
                varianteId_ = lista_->itemData(i).toString();
                mostrarNota();
            });
            cuerpo->addWidget(lista_);
        }
        cuerpo->addWidget(etiquetaDeCampo(tipoDe.etiqueta, lienzo));
        cantidad_ = new QLineEdit(lienzo);
        cantidad_->setObjectName(QStringLiteral("movimiento-cantidad"));
        cantidad_->setAccessibleName(tipoDe.etiqueta);
        cantidad_->setInputMethodHints(Qt::ImhDigitsOnly);
        soloCaracteres(cantidad_, esCifra, 9);
        cuerpo->addWidget(cantidad_);
        nota_ = notaPequena(QString(), lienzo);
        nota_->setObjectName(QStringLiteral("movimiento-nota-cantidad"));
        cuerpo->addWidget(nota_);
        // Only an entry has a cost. For the other kinds costo_ stays null, which enviar checks
        // before reading it.
        if (tipo_ == u"entrada") {
            cuerpo->addWidget(
                etiquetaDeCampo(QStringLiteral("Costo de cada una (opcional)"), lienzo));
            auto* fila = new QHBoxLayout;
            fila->setSpacing(6);
            fila->addWidget(textoPlano(QStringLiteral("$"), lienzo));
            costo_ = new QLineEdit(lienzo);
            costo_->setObjectName(QStringLiteral("movimiento-costo"));
            costo_->setAccessibleName(QStringLiteral("Costo de cada una (opcional)"));
            costo_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
            soloCaracteres(costo_, esDeDinero, 14);
            fila->addWidget(costo_, 1);
            cuerpo->addLayout(fila);
        }
        cuerpo->addWidget(etiquetaDeCampo(QStringLiteral("Nota (opcional)"), lienzo));
        texto_ = new QLineEdit(lienzo);
        texto_->setObjectName(QStringLiteral("movimiento-nota"));
        texto_->setAccessibleName(QStringLiteral("Nota (opcional)"));
        texto_->setPlaceholderText(
            QStringLiteral("Pedido al proveedor, se rompió, conteo del lunes…"));
        texto_->setMaxLength(kLargoDeLaNotaDelMovimiento);
        cuerpo->addWidget(texto_);
        error_ = rotulo(QString(), lienzo, "error");
        error_->setObjectName(QStringLiteral("movimiento-error"));
        error_->hide();
        cuerpo->addWidget(error_);
        cuerpo->addStretch();
        columna->addWidget(new DesplazableAMedida(lienzo, this), 1);

        auto* pie = new QHBoxLayout;
        pie->setContentsMargins(24, 8, 24, 16);
        pie->addStretch();
        guardar_ = new QPushButton(QStringLiteral("Guardar"), this);
        guardar_->setObjectName(QStringLiteral("movimiento-guardar"));
        guardar_->setProperty("variante", QStringLiteral("filled"));
        guardar_->setIcon(icono(Icono::visto, AppTheme::of(this).onPrimary));
        guardar_->setDefault(true);
        // The spinner belongs to the button, and ponerOcupado shows it in place of the icon.
        giro_ = giroEnBoton(guardar_, QSize(16, 16));
        connect(guardar_, &QPushButton::clicked, this, [this] { enviar(); });
        pie->addWidget(guardar_);
        columna->addLayout(pie);
        // Has to wait until nota_ exists. For an entry, this call is what hides the empty note.
        mostrarNota();
        if (producto_.ejes.empty()) {
            // The dialog is not in a sheet yet, so the focus is asked for once control is back in
            // the event loop. With axes the quantity is left alone, since the variant comes first.
            QTimer::singleShot(0, cantidad_, [c = QPointer<QLineEdit>(cantidad_)] {
                if (c) {
                    c->setFocus();
                }
            });
        }
    }

    // What there is now of the product, or of the chosen variant (0 while none is).
    qint64 hayAhora() const {
        // The figures come from the copy of the product taken when the dialog was built, so they
        // do not follow changes made elsewhere while it is open.
        if (producto_.ejes.empty()) {
            return producto_.stock;
        }
        for (const VarianteProducto& v : variantes_) {
            if (varianteId_ && v.id == *varianteId_) {
                return v.stock;
            }
        }
        return 0;
    }

    // Checks the form, locks the button, sends the movement and waits. Success stores the new
    // product and closes the sheet; an ApiException unlocks the form and shows why, with the typed
    // text still in place.
    QCoro::Task<void> enviar() {
        const std::optional<qint64> cantidad = enteroTecleado(cantidad_->text());
        const bool ajuste = tipo_ == u"ajuste";
        // Checked before the quantity, so with both missing the user is asked for the variant,
        // which is the first field.
        if (!producto_.ejes.empty() && !varianteId_) {
            mostrarError(QStringLiteral("Elige la variante."));
            co_return;
        }
        // The test for a missing number comes first because the others dereference it. A typed 0
        // is refused for an entry or an exit but accepted for a count, where it means that none
        // were found.
        if (!cantidad || (!ajuste && *cantidad < 1) || *cantidad < 0) {
            mostrarError(ajuste ? QStringLiteral("¿Cuántas hay, contadas?")
                                : QStringLiteral("¿Cuántas?"));
            co_return;
        }
        // Locked before the wait, so a second click cannot send the same movement again.
        ponerOcupado(true);
        mostrarError(std::nullopt);
        std::optional<double> costo;
        // A blank cost is sent as none and not as zero, which would say that the goods were free.
        if (costo_ && !costo_->text().trimmed().isEmpty()) {
            costo = decimalTecleado(costo_->text());
        }
        // Just one of `cantidad` and `contado` is filled. An exit of 3 sends cantidad 3 and no
        // contado; a count of 7 sends contado 7 and no cantidad, so the difference is not worked
        // out here.
        ProductosRemoteDataSource::Movimiento movimiento{
            .tipo = tipo_,
            .varianteId = varianteId_,
            .cantidad = ajuste ? std::nullopt : cantidad,
            .contado = ajuste ? cantidad : std::nullopt,
            .costoUnitario = costo,
            .nota = texto_->text(),
        };
        // The sheet can be dismissed during the wait and take this dialog with it. After the
        // co_await no member may be touched until `sigue` has been checked, on the failing path
        // too.
        QPointer<DialogoDeMovimiento> sigue(this);
        try {
            const QString id = producto_.id;
            Producto nuevo = co_await datos_.mover(id, std::move(movimiento));
            if (!sigue) {
                co_return;
            }
            *resultado_ = std::move(nuevo);
            // Closes only after the result is stored, because inventario::abrir reads it as soon
            // as the sheet ends.
            inventario::cerrarHojaDe(this, true);
        } catch (const ApiException& e) {
            if (!sigue) {
                co_return;
            }
            ponerOcupado(false);
            // The first of the detailed errors is preferred, and the general message is used when
            // there is none.
            const auto primero = e.errors().first();
            mostrarError(primero ? primero->second : e.message());
        }
    }

private:
    // Runs at the start and again when another variant is picked, as the figure in the text is
    // that variant's. An entry sets no text, so its note stays hidden.
    void mostrarNota() {
        if (tipo_ == u"salida") {
            nota_->setText(
                QStringLiteral("Lo que se rompió, se regaló o se perdió. Hay %1.").arg(hayAhora()));
        } else if (tipo_ == u"ajuste") {
            nota_->setText(
                QStringLiteral("Ahora dice %1. Se apunta la diferencia.").arg(hayAhora()));
        }
        nota_->setVisible(!nota_->text().isEmpty());
    }

    // No value clears the message and hides its label, so that an old error does not stay up while
    // a new attempt runs.
    void mostrarError(const std::optional<QString>& texto) {
        error_->setText(texto.value_or(QString()));
        error_->setVisible(texto.has_value());
    }

    // The quantity, cost and note fields stay enabled: their values are already copied into the
    // movement, so editing them during the wait does not alter what was sent.
    void ponerOcupado(bool ocupado) {
        guardar_->setEnabled(!ocupado);
        giro_->setVisible(ocupado);
        guardar_->setIcon(ocupado ? QIcon() : icono(Icono::visto, AppTheme::of(this).onPrimary));
        if (lista_) {
            lista_->setEnabled(!ocupado);
        }
    }

    ProductosRemoteDataSource& datos_;
    // Must stay declared before variantes_, because members are initialised in this order and
    // variantes_ is built from producto_.
    Producto producto_;
    QString tipo_;
    // Shared with the coroutine that opened the sheet, so the value can still be read when this
    // dialog is gone.
    inventario::Resultado<Producto> resultado_;
    std::vector<VarianteProducto> variantes_;
    // Unset while no variant is chosen, and it goes into the movement as it is.
    std::optional<QString> varianteId_;
    Desplegable* lista_ = nullptr;
    QLineEdit* cantidad_ = nullptr;
    QLabel* nota_ = nullptr;
    QLineEdit* costo_ = nullptr;
    QLineEdit* texto_ = nullptr;
    QLabel* error_ = nullptr;
    QPushButton* guardar_ = nullptr;
    QProgressBar* giro_ = nullptr;
};

// The history can hold kinds that the panel has no button for, such as sales and returns. A kind
// not listed here is shown under its raw name instead of being dropped.
QString etiquetaDelMovimiento(const QString& tipo) {
    if (tipo == u"entrada") {
        return QStringLiteral("Entrada");
    }
    if (tipo == u"salida") {
        return QStringLiteral("Salida");
    }
    if (tipo == u"ajuste") {
        return QStringLiteral("Ajuste");
    }
    if (tipo == u"venta") {
        return QStringLiteral("Venta");
    }
    if (tipo == u"devolucion") {
        return QStringLiteral("Devolución");
    }
    return tipo;
}

// The product's movements as the server lists them, asked for when the sheet is built.
class HistorialDeStock final : public QWidget {
public:
    // Builds a stack of three pages: loading, a message and the list. The first page added is the
    // one shown, so the loading page is up until cargar picks another.
    HistorialDeStock(ProductosRemoteDataSource& datos, const Producto& producto) {
        setObjectName(QStringLiteral("historial"));
        auto* columna = new QVBoxLayout(this);
        columna->setContentsMargins(0, 0, 0, 16);
        columna->addWidget(inventario::cabecera(QStringLiteral("Historial del stock"),
                                                producto.nombre, QStringLiteral("historial"),
                                                this));
        pila_ = new QStackedWidget(this);
        pila_->addWidget(cargandoCentrado(QStringLiteral("historial-cargando"), pila_));
        aviso_ = rotulo(QString(), pila_, "apagado");
        aviso_->setObjectName(QStringLiteral("historial-aviso"));
        aviso_->setAlignment(Qt::AlignCenter);
        aviso_->setContentsMargins(24, 16, 24, 16);
        pila_->addWidget(aviso_);
        lista_ = new AppListView(pila_);
        lista_->setObjectName(QStringLiteral("historial-lista"));
        auto* filas = new RowDelegate(64, lista_);
        filas->setSubtitleLines(2);
        lista_->setItemDelegate(filas);
        modelo_ = new QStandardItemModel(lista_);
        lista_->setModel(modelo_);
        lista_->setHasMore(false);
        pila_->addWidget(lista_);
        columna->addWidget(pila_, 1);
        // Comes last because cargar starts running at once and uses the pages built above. The id
        // is passed by value, as `producto` is only a reference and need not outlive the
        // constructor.
        cargar(datos, producto.id);
    }

private:
    QCoro::Task<void> cargar(ProductosRemoteDataSource& datos, QString id) {
        QPointer<HistorialDeStock> sigue(this);
        std::optional<QString> fallo;
        std::vector<MovimientoStock> lista;
        // A failure is only noted here and shown later, after the check that the widget still
        // exists. The catch of everything else matters because nobody awaits this task, so an
        // exception that left it would go unseen.
        try {
            lista = co_await datos.movimientos(id);
        } catch (const ApiException& e) {
            fallo = e.message();
        } catch (...) {
            fallo = QStringLiteral("No se pudo cargar el historial.");
        }
        if (!sigue) {
            co_return;
        }
        // A failure and an empty history share the message page; the "rol" property and the text
        // tell them apart.
        if (fallo || lista.empty()) {
            aviso_->setProperty("rol", fallo ? "error" : "apagado");
            aviso_->setText(fallo.value_or(QStringLiteral("Todavía no hay movimientos.")));
            pila_->setCurrentWidget(aviso_);
            co_return;
        }
        // Each movement becomes a row of two lines, and its optional parts are added only when
        // present, so no stray separator appears. An entry of 5 on a stock of 3 reads "Entrada"
        // over "3 → 8" and the date, with "+5" as its avatar.
        for (const MovimientoStock& m : lista) {
            auto* fila = new QStandardItem;
            QStringList titulo{etiquetaDelMovimiento(m.tipo)};
            if (m.variante && !m.variante->isEmpty()) {
                titulo << *m.variante;
            }
            if (m.nota && !m.nota->isEmpty()) {
                titulo << *m.nota;
            }
            QStringList sub{QStringLiteral("%1 → %2").arg(m.stockAntes).arg(m.stockDespues),
                            formatearFecha(m.fecha, u"d MMM yyyy, HH:mm")};
            if (m.quien && !m.quien->isEmpty()) {
                sub << *m.quien;
            }
            if (m.costoUnitario) {
                sub << QStringLiteral("costo ") + dolares(*m.costoUnitario);
            }
            fila->setText(titulo.join(QStringLiteral(" · ")));
            fila->setData(sub.join(QStringLiteral(" · ")), RowDelegate::SubtitleRole);
            // Only the plus is added by hand, since a negative number brings its own sign. Zero
            // shows as a plain "0".
            fila->setData(m.cantidad > 0 ? QStringLiteral("+%1").arg(m.cantidad)
                                         : QString::number(m.cantidad),
                          RowDelegate::AvatarRole);
            // Zero is marked like a loss here, so a movement that changed nothing does not look
            // like a gain.
            fila->setData(m.cantidad <= 0, RowDelegate::AvatarErrorRole);
            fila->setData(QStringLiteral("movimiento-") + m.id, Qt::UserRole);
            fila->setEditable(false);
            modelo_->appendRow(fila);
        }
        // As tall as its rows, up to what the sheet allows.
        lista_->setMinimumHeight(int(std::min<qsizetype>(lista.size(), 8)) * 64 + 2);
        // Shown once the rows and the height are in place. Three rows ask for 3 * 64 + 2 = 194,
        // and from eight rows on the minimum stays at 514. The 64 matches the row height given to
        // the delegate, so the two have to change together.
        pila_->setCurrentWidget(lista_);
    }

    QStackedWidget* pila_;
    QLabel* aviso_;
    AppListView* lista_;
    QStandardItemModel* modelo_;
};

// Returns the common base class because the look decides which kind of button is made. Callers can
// still connect to clicked without knowing which one they got.
QAbstractButton* botonDeMovimiento(const QString& texto, const char* clave, const char* variante,
                                   Icono glifo, QWidget* parent) {
    QAbstractButton* boton = nullptr;
    // Compares the contents, as `variante` is a plain C string and == would compare addresses.
    if (qstrcmp(variante, "outlined") == 0) {
        // The bordered look is the tool button's; as high as the tonal one beside it.
        auto* conBorde = new QToolButton(parent);
        conBorde->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        conBorde->setFixedHeight(36);
        conBorde->setText(texto);
        boton = conBorde;
    } else {
        boton = new QPushButton(texto, parent);
    }
    boton->setObjectName(QString::fromLatin1(clave));
    boton->setProperty("variante", QString::fromLatin1(variante));
    boton->setIcon(icono(glifo, AppTheme::of(parent).primary));
    return boton;
}

}  // namespace

// Lays out the figures once, from the product given. Nothing here is updated afterwards, so a
// changed product needs a new panel.
StockDelProducto::StockDelProducto(Producto producto, ProductosRemoteDataSource& datos,
                                   AlCambiar alCambiar, QWidget* parent)
    : QFrame(parent),
      producto_(std::move(producto)),
      datos_(datos),
      alCambiar_(std::move(alCambiar)) {
    setObjectName(QStringLiteral("stock-del-producto"));
    setProperty("rol", QStringLiteral("caja-sombreada"));
    const AppTheme& tema = AppTheme::of(this);
    auto* columna = new QVBoxLayout(this);
    columna->setContentsMargins(16, 10, 12, 14);
    columna->setSpacing(8);

    auto* arriba = new QHBoxLayout;
    arriba->addWidget(tituloDeSeccion(QStringLiteral("En stock"), this), 1);
    QAbstractButton* historial = botonDeMovimiento(QStringLiteral("Historial"), "stock-historial",
                                                   "text", Icono::reloj, this);
    connect(historial, &QAbstractButton::clicked, this, [this] { verHistorial(); });
    arriba->addWidget(historial);
    columna->addLayout(arriba);

    // The test is on the axes and not on the variants, so a product whose variants are all
    // inactive still gets this branch, with a line saying so.
    if (!producto_.ejes.empty()) {
        const std::vector<VarianteProducto> activas = activasDe(producto_);
        if (activas.empty()) {
            QLabel* sin = notaPequena(QStringLiteral("Sin variantes activas."), this);
            sin->setObjectName(QStringLiteral("stock-sin-variantes"));
            columna->addWidget(sin);
        }
        for (const VarianteProducto& v : activas) {
            auto* fila = new QWidget(this);
            fila->setObjectName(QStringLiteral("stock-variante-") + v.id);
            auto* caja = new QHBoxLayout(fila);
            caja->setContentsMargins(0, 0, 0, 0);
            caja->addWidget(rotulo(juntarValores(v.valores), fila), 1);
            // The low-stock sign is left out at zero, where "Agotado" already says more.
            if (v.pocoStock && v.stock > 0) {
                auto* aviso = new QLabel(fila);
                aviso->setObjectName(QStringLiteral("stock-variante-aviso"));
                aviso->setPixmap(icono(Icono::advertencia, tema.error).pixmap(16, 16));
                ponerAyuda(aviso, QStringLiteral("Se acaba"));
                caja->addWidget(aviso);
            }
            QLabel* cuanto = v.stock == 0 ? rotulo(QStringLiteral("Agotado"), fila, "error")
                                          : textoPlano(QString::number(v.stock), fila);
            cuanto->setObjectName(QStringLiteral("stock-variante-cantidad"));
            caja->addWidget(cuanto);
            columna->addWidget(fila);
        }
    } else {
        auto* fila = new QHBoxLayout;
        fila->setSpacing(12);
        QLabel* cantidad = textoPlano(QString::number(producto_.stock), this);
        cantidad->setObjectName(QStringLiteral("stock-cantidad"));
        cantidad->setFont(tema.textStyle(TextStyle::headlineSmall, cantidad->font()));
        fila->addWidget(cantidad);
        QLabel* estado = nullptr;
        // Zero is tested before the low-stock flag, so a product that has run out is never
        // described as merely running low.
        if (producto_.stock == 0) {
            estado = rotulo(QStringLiteral("Agotado: el cliente lo ve así."), this, "error");
        } else if (producto_.pocoStock) {
            // Without a minimum the server still may say it runs low: no empty number then.
            estado =
                rotulo(producto_.stockMinimo
                           ? QStringLiteral("Se acaba (mínimo %1).").arg(*producto_.stockMinimo)
                           : QStringLiteral("Se acaba."),
                       this, "error");
        } else {
            estado = notaPequena(QStringLiteral("Disponible para el cliente."), this);
        }
        estado->setObjectName(QStringLiteral("stock-estado"));
        fila->addWidget(estado, 1, Qt::AlignVCenter);
        columna->addLayout(fila);
    }

    auto* botones = new FilaQueSeParte(this, 8);
    // `clave` becomes the object name and `tipo` is the word that mover hands to the dialog, which
    // sends it on in the movement. A change to `tipo` has to be matched in the comparisons of
    // tipoDeMovimiento and DialogoDeMovimiento.
    const struct {
        const char* texto;
        const char* clave;
        const char* variante;
        Icono glifo;
        const char* tipo;
    } acciones[] = {
        {"Entrada", "stock-entrada", "tonal", Icono::mas, "entrada"},
        {"Salida", "stock-salida", "outlined", Icono::quitarContorno, "salida"},
        {"Ajustar al contar", "stock-ajuste", "outlined", Icono::lista, "ajuste"},
    };
    for (const auto& a : acciones) {
        QAbstractButton* b =
            botonDeMovimiento(QString::fromUtf8(a.texto), a.clave, a.variante, a.glifo, botones);
        const QString tipo = QString::fromLatin1(a.tipo);
        // The kind is captured by value because the click comes long after this loop and its table
        // are gone.
        connect(b, &QAbstractButton::clicked, this, [this, tipo] { mover(tipo); });
        botones->agregar(b);
    }
    columna->addWidget(botones);
}

// Opens the dialog for one kind of movement and waits for it. The kind is taken by value, so the
// coroutine does not depend on the caller's string.
QCoro::Task<void> StockDelProducto::mover(QString tipo) {
    auto resultado = std::make_shared<std::optional<Producto>>();
    auto* dialogo = new DialogoDeMovimiento(datos_, producto_, std::move(tipo), resultado);
    // The panel can be destroyed while the sheet is open, so alCambiar_ may be read only after
    // this pointer is checked. When the sheet is dismissed there is no new product, and the owner
    // is not called.
    QPointer<StockDelProducto> sigue(this);
    const std::optional<Producto> nuevo =
        co_await inventario::abrir<Producto>(this, dialogo, resultado, kAnchoDelMovimiento);
    if (sigue && nuevo) {
        // A copy: the owner may build the panel again, and this one with it.
        const AlCambiar alCambiar = alCambiar_;
        alCambiar(*nuevo);
    }
}

// Nothing of the panel is used after the wait, so unlike mover this needs no QPointer.
QCoro::Task<void> StockDelProducto::verHistorial() {
    auto* historial = new HistorialDeStock(datos_, producto_);
    co_await inventario::abrirHoja(this, historial);
}
