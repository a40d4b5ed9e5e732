// The invoice editor's lines and totals: the detail, each line's amounts, the foot and its sums.
#include "presentation/screens/facturacion/comprobante_editor.h"
#include "presentation/screens/facturacion/comprobante_editor_partes.h"
#include "presentation/screens/facturacion/facturacion_screen.h"

#include "core/errors/api_exception.h"
#include "core/errors/error_de_formato.h"
#include "core/theme/app_theme.h"
#include "core/utils/numeros.h"
#include "data/datasources/facturacion_remote_datasource.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/desplegable_recortado.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/preguntar.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <utility>

namespace {

// In cents, like the totals: 5000 is $50.00. refrescarCuentas tests with a strict greater-than, so
// $50.00 exactly raises no warning and $50.01 does.
constexpr qint64 kTopeConsumidorFinal = 5000;
// Also in cents: 50000 is $500.00, and the warning begins one cent above it.
constexpr qint64 kTopeEnEfectivo = 50000;
// Below this width a line's amounts stand two to a row.
constexpr int kAnchoDeLosMontos = 560;

// Judges one character alone: digits and both decimal marks pass, so a user may type either
// "12.50" or "12,50". Signs, spaces and currency symbols are kept out of the amount fields.
bool esCaracterDeMonto(QChar c) {
    return (c >= u'0' && c <= u'9') || c == u'.' || c == u',';
}

// A line's amount fields and its subtotal: in one row where there is room, else two to a row
// with the subtotal across the last one. The same widgets are only placed again, so a field
// keeps its focus and cursor.
class MontosDeLinea final : public QWidget {
public:
    explicit MontosDeLinea(QWidget* parent) : QWidget(parent), rejilla_(new QGridLayout(this)) {
        rejilla_->setContentsMargins(0, 0, 0, 0);
        rejilla_->setHorizontalSpacing(8);
        rejilla_->setVerticalSpacing(6);
    }

    // Pieces stand in the order they are added, and the last one added is treated as the subtotal.
    // The caller must therefore add the subtotal block after all the fields.
    void agregar(QWidget* pieza) {
        pieza->setParent(this);
        piezas_.push_back(pieza);
        // Placement is forced here because a new piece changes which one is last, and with it the
        // alignment, stretch and span of the piece before it, even though the width has not
        // changed.
        colocar(true);
    }

protected:
    void resizeEvent(QResizeEvent* evento) override {
        QWidget::resizeEvent(evento);
        // Resizes arrive in quantity while a window is dragged; not forcing means the grid is
        // touched just when the width crosses kAnchoDeLosMontos.
        colocar(false);
    }

private:
    // Places the pieces again from scratch for the current width. `siempre` skips the check that
    // the arrangement is the same as before.
    void colocar(bool siempre) {
        const bool enUnaFila = width() >= kAnchoDeLosMontos;
        if (!siempre && enUnaFila == enUnaFila_) {
            return;
        }
        enUnaFila_ = enUnaFila;
        // removeWidget takes the piece out of the grid but neither deletes nor hides it, which is
        // what lets a field stay in use across the change.
        for (QWidget* p : piezas_) {
            rejilla_->removeWidget(p);
        }
        // A grid keeps the stretch of columns that no longer hold anything. Going from five
        // columns to two without this reset, columns 2 and 3 would still claim a share of the
        // width.
        for (int c = 0; c < rejilla_->columnCount(); ++c) {
            rejilla_->setColumnStretch(c, 0);
        }
        const int n = int(piezas_.size());
        for (int i = 0; i < n; ++i) {
            QWidget* p = piezas_[std::size_t(i)];
            const bool ultima = i == n - 1;
            // The last piece has no label above it, so it is set at the bottom of its cell to
            // stand level with the input boxes and not with their labels.
            const Qt::Alignment alineada = ultima ? Qt::AlignBottom : Qt::Alignment();
            if (enUnaFila) {
                rejilla_->addWidget(p, 0, i, alineada);
                // The fields share the spare width equally; the subtotal takes no more than it
                // needs.
                rejilla_->setColumnStretch(i, ultima ? 0 : 1);
            } else {
                // The last piece spans both columns when it would start a row. With five pieces,
                // index 4 falls on row 2, column 0 and spans two; with four, index 3 falls on row
                // 1, column 1 and takes one cell beside its neighbour.
                const int ancho = ultima && i % 2 == 0 ? 2 : 1;
                rejilla_->addWidget(p, i / 2, i % 2, 1, ancho, alineada);
            }
        }
        if (!enUnaFila) {
            rejilla_->setColumnStretch(0, 1);
            rejilla_->setColumnStretch(1, 1);
        }
    }

    QGridLayout* rejilla_;
    // In placing order. Qt's parent-child tree owns the widgets, since agregar makes each one a
    // child of this; the vector just remembers them.
    std::vector<QWidget*> piezas_;
    // The arrangement last applied. Its starting value does not matter, because the first agregar
    // forces a placement and sets it.
    bool enUnaFila_ = true;
};

// The totals in a bordered box, one row per amount; rebuilt in place on each change (it holds
// nothing that takes focus).
class TotalesDelComprobante final : public QFrame {
public:
    explicit TotalesDelComprobante(QWidget* parent) : QFrame(parent) {
        setObjectName(QStringLiteral("fact-totales"));
        setFrameShape(QFrame::StyledPanel);
        setProperty("rol", QStringLiteral("caja-sombreada"));
        filas_ = new QVBoxLayout(this);
        filas_->setContentsMargins(16, 12, 16, 12);
        filas_->setSpacing(6);
    }

    // Empties the box and fills it again from `t`. Rows that would show nothing useful are left
    // out, so the number of rows changes with the amounts; the total closes the list in every
    // case.
    void poner(const Totales& t, bool esFactura) {
        // takeAt hands over the item, so it must be deleted here. The labels are children of the
        // frame and not of the row's layout: deleting the layout alone would leave the old labels
        // drawn over the new ones.
        while (QLayoutItem* item = filas_->takeAt(0)) {
            if (QLayout* fila = item->layout()) {
                while (QLayoutItem* dentro = fila->takeAt(0)) {
                    delete dentro->widget();
                    delete dentro;
                }
            }
            delete item;
        }
        if (esFactura) {
            // An invoice shows this row even at zero, unlike the 15 % row below, so there is a
            // subtotal to read in either case.
            fila(QStringLiteral("Subtotal IVA 0 %"), t.sub0);
            if (t.sub15 > 0) {
                fila(QStringLiteral("Subtotal IVA 15 %"), t.sub15);
            }
        }
        if (t.descuentos > 0) {
            fila(QStringLiteral("Descuentos"), t.descuentos);
        }
        // Tied to the taxed base and not to the tax itself, so this row and the 15 % subtotal
        // appear and go together, with the discounts between them.
        if (esFactura && t.sub15 > 0) {
            fila(QStringLiteral("IVA 15 %"), t.iva);
        }
        fila(QStringLiteral("Total"), t.total, true);
    }

private:
    // Adds one row: the label takes the stretch and pushes the amount to the right edge.
    // `centavos` is turned into text by dinero.
    void fila(const QString& etiqueta, qint64 centavos, bool destacada = false) {
        auto* renglon = new QHBoxLayout;
        QLabel* izquierda = textoPlano(etiqueta, this);
        QLabel* derecha = textoPlano(dinero(centavos), this);
        derecha->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        if (destacada) {
            const AppTheme& tema = AppTheme::of(this);
            izquierda->setFont(tema.textStyle(TextStyle::titleMedium, izquierda->font()));
            derecha->setFont(tema.textStyle(TextStyle::titleMedium, derecha->font()));
        }
        renglon->addWidget(izquierda, 1);
        renglon->addWidget(derecha);
        filas_->addLayout(renglon);
    }

    QVBoxLayout* filas_;
};

// The dialog of the billable services: one row per service with its price; the service chosen,
// or none.
QCoro::Task<std::optional<FactServicio>> elegirServicio(QWidget* sobre,
                                                        std::vector<FactServicio> servicios) {
    HojaDeDialogo h = hojaDeDialogo(QStringLiteral("Agregar un servicio"));
    h.columna->setSpacing(4);
    // Shared between this coroutine and the click handlers, which are owned by their connections;
    // the value stays valid for whichever of them ends last.
    auto elegido = std::make_shared<std::optional<FactServicio>>();
    QPushButton* cerrar =
        h.boton(QStringLiteral("Cerrar"), QStringLiteral("fact-servicios-cerrar"), "text");
    AppSheet* hoja = h.hoja(sobre, QStringLiteral("fact-servicios"), 520);
    QObject::connect(cerrar, &QPushButton::clicked, hoja, &QDialog::reject);
    // Rows go in from index 1: after the column's first item and ahead of whatever already follows
    // it. Advancing the index keeps the services in the order received.
    int posicion = 1;
    if (servicios.empty()) {
        QLabel* vacio =
            rotulo(QStringLiteral("No hay servicios con precio. Agrega una línea a mano."), h.raiz,
                   "apagado");
        vacio->setObjectName(QStringLiteral("fact-servicios-vacio"));
        h.columna->insertWidget(posicion, vacio);
    }
    for (std::size_t i = 0; i < servicios.size(); ++i) {
        const FactServicio& s = servicios[i];
        QPushButton* renglon =
            renglonPulsable(QStringLiteral("fact-servicio-") + QString::number(i), h.raiz);
        auto* fila = new QHBoxLayout(renglon);
        fila->setContentsMargins(12, 8, 12, 8);
        QLabel* nombre = textoPlano(s.nombre, renglon);
        QLabel* precio = textoPlano(dinero(s.precioCents), renglon);
        for (QLabel* l : {nombre, precio}) {
            // The labels lie on top of the button. Without this they would be the widgets under
            // the pointer, and not the button that reacts to it.
            l->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
        fila->addWidget(nombre, 1);
        fila->addWidget(precio);
        // The visible text is in child labels, so the button needs a name of its own for screen
        // readers.
        renglon->setAccessibleName(s.nombre);
        // `s` is captured by value, so the handler keeps its own copy of the service and does not
        // lean on the vector. The choice is stored before accept, because accepting is what lets
        // the waiting coroutine go on and read it.
        QObject::connect(renglon, &QPushButton::clicked, hoja, [hoja, elegido, s] {
            *elegido = s;
            hoja->accept();
        });
        h.columna->insertWidget(posicion++, renglon);
    }
    const int fin = co_await hoja->abrir();
    // Any ending other than accept, such as the close button, gives none.
    co_return fin == QDialog::Accepted ? *elegido : std::nullopt;
}

}  // namespace

// Builds one row per line of the form, with a divider between rows. The notice and the add buttons
// exist just while the voucher can be edited.
void EditorComprobante::construirDetalle(QVBoxLayout* columna, QWidget* lienzo) {
    columna->addWidget(tituloDelFormulario(QStringLiteral("Detalle"), lienzo));
    if (editable()) {
        auto* aviso = new QFrame(lienzo);
        aviso->setObjectName(QStringLiteral("fact-aviso-ruc"));
        aviso->setProperty("rol", QStringLiteral("caja-tenida"));
        auto* fila = new QHBoxLayout(aviso);
        fila->setContentsMargins(14, 10, 14, 10);
        fila->setSpacing(10);
        auto* signo = new QLabel(aviso);
        signo->setPixmap(icono(Icono::libro, AppTheme::of(this).primary).pixmap(20, 20));
        fila->addWidget(signo, 0, Qt::AlignTop);
        fila->addWidget(
            rotulo(QStringLiteral("Factura solo servicios relacionados directamente con la "
                                  "actividad económica registrada en tu RUC. Qué lleva IVA y qué "
                                  "no lo decides tú: si tienes dudas, consúltalo con tu contador."),
                   aviso),
            1);
        columna->addWidget(aviso);
    }
    for (std::size_t i = 0; i < formulario_.lineas.size(); ++i) {
        if (i > 0) {
            columna->addWidget(lineaDivisoria(lienzo));
        }
        columna->addWidget(filaLinea(i, lienzo));
    }
    if (editable()) {
        auto* botones = new QHBoxLayout;
        botones->setSpacing(8);
        auto* servicio = new QPushButton(QStringLiteral("Agregar servicio"), lienzo);
        servicio->setObjectName(QStringLiteral("fact-agregar-servicio"));
        servicio->setProperty("variante", QStringLiteral("tonal"));
        servicio->setIcon(icono(Icono::etiqueta, AppTheme::of(this).primary));
        // The task is not awaited: the coroutine runs on by itself after the click and checks for
        // itself that the editor is still there.
        connect(servicio, &QPushButton::clicked, this, [this] { agregarServicio(); });
        botones->addWidget(servicio);
        auto* linea = new QPushButton(QStringLiteral("Agregar línea"), lienzo);
        linea->setObjectName(QStringLiteral("fact-agregar-linea"));
        linea->setProperty("variante", QStringLiteral("text"));
        linea->setIcon(icono(Icono::mas, AppTheme::of(this).primary));
        connect(linea, &QPushButton::clicked, this, [this] { agregarLinea(); });
        botones->addWidget(linea);
        botones->addStretch();
        columna->addLayout(botones);
    }
}

// Builds the row of line `i` and ties its fields to the form. The handlers hold the index, not the
// line, so a row is valid while the lines keep their positions; adding or removing one calls for
// reconstruir.
QWidget* EditorComprobante::filaLinea(std::size_t i, QWidget* lienzo) {
    const QString clave = QStringLiteral("fact-linea-") + QString::number(i);
    // Read just while building. The handlers look the line up again by index, since a reference
    // into the vector would not survive it growing or losing a line.
    const Linea& linea = formulario_.lineas[i];
    auto* fila = new QFrame(lienzo);
    fila->setObjectName(clave);
    auto* columna = new QVBoxLayout(fila);
    columna->setContentsMargins(0, 6, 0, 6);
    columna->setSpacing(6);

    QLineEdit* descripcion =
        lineaDeTexto(linea.descripcion, clave + QStringLiteral("-descripcion"));
    // The description does not enter the sums, so the change is noted without recalculating.
    connect(descripcion, &QLineEdit::textChanged, this, [this, i](const QString& texto) {
        formulario_.lineas[i].descripcion = texto;
        cambio();
    });
    columna->addWidget(campoConEtiqueta(QStringLiteral("Descripción"), descripcion, fila));

    auto* montos = new MontosDeLinea(fila);
    // Fields are given no parent here: campoConEtiqueta puts them in their block, and agregar puts
    // the block in the row.
    auto pieza = [&](const QString& etiqueta, QWidget* campo) {
        montos->agregar(campoConEtiqueta(etiqueta, campo, nullptr));
    };
    // One builder for the three amounts: the pointer to member says which text of the line the
    // field writes. The inner handler copies it along with the index, because it outlives this
    // call.
    auto monto = [&](const QString& etiqueta, const QString& valor, const QString& sufijo,
                     QString Linea::*miembro) {
        QLineEdit* campo = lineaDeTexto(valor, clave + sufijo);
        soloCaracteres(campo, esCaracterDeMonto, 32);
        campo->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        connect(campo, &QLineEdit::textChanged, this, [this, i, miembro](const QString& texto) {
            // The text is kept as typed and stored first, since refrescarCuentas reads the amounts
            // from the form and not from the fields.
            formulario_.lineas[i].*miembro = texto;
            cambio();
            refrescarCuentas();
        });
        pieza(etiqueta, campo);
    };
    monto(QStringLiteral("Cantidad"), linea.cantidad, QStringLiteral("-cantidad"),
          &Linea::cantidad);
    monto(QStringLiteral("Precio $"), linea.precio, QStringLiteral("-precio"), &Linea::precio);
    monto(QStringLiteral("Descuento"), linea.descuento, QStringLiteral("-descuento"),
          &Linea::descuento);
    // Just invoices have this field, so a row has five pieces on an invoice and four on other
    // vouchers, counting the subtotal block.
    if (esFactura()) {
        DesplegableRecortado* iva = eleccion(config_.iva, linea.iva, QStringLiteral("IVA"),
                                             clave + QStringLiteral("-iva"), nullptr);
        // activated fires on a choice by the user and not when the index is set from code, so
        // building the row does not mark the voucher as changed.
        connect(iva, &QComboBox::activated, this, [this, i, iva](int indice) {
            const QString codigo = iva->itemData(indice).toString();
            // An entry without a code leaves the line's tax as it was.
            if (!codigo.isEmpty()) {
                formulario_.lineas[i].iva = codigo;
            }
            cambio();
            refrescarCuentas();
        });
        pieza(QStringLiteral("IVA"), iva);
    }
    // The subtotal and the delete button, level with the fields.
    auto* final = new QWidget;
    auto* alPie = new QHBoxLayout(final);
    alPie->setContentsMargins(0, 0, 0, 0);
    alPie->setSpacing(4);
    // Created empty; refrescarCuentas writes the amount once the foot exists.
    QLabel* subtotal = textoPlano(QString(), final);
    subtotal->setObjectName(clave + QStringLiteral("-subtotal"));
    subtotal->setFont(AppTheme::of(this).textStyle(TextStyle::labelLarge, subtotal->font()));
    subtotal->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Room is reserved for five whole digits, so the fields beside it do not shift while an amount
    // grows from, say, $5,00 to $5000,00.
    subtotal->setMinimumWidth(
        subtotal->fontMetrics().horizontalAdvance(QStringLiteral("$00000,00")));
    alPie->addWidget(subtotal, 1);
    // Matched to the lines by position: entry `i` is the label of line `i`, so the rows must be
    // built in the order of the lines.
    subtotales_.push_back(subtotal);
    if (editable()) {
        QToolButton* quitar = botonDeIcono(Icono::papelera, QStringLiteral("Quitar línea"),
                                           clave + QStringLiteral("-quitar"), final,
                                           AppTheme::of(this).onSurfaceVariant);
        // A voucher keeps at least one line. quitarLinea tests the same condition again before it
        // erases.
        quitar->setEnabled(formulario_.lineas.size() > 1);
        connect(quitar, &QToolButton::clicked, this, [this, i] { quitarLinea(i); });
        alPie->addWidget(quitar);
    }
    // Added last on purpose: MontosDeLinea gives the last piece the subtotal's place.
    montos->agregar(final);
    columna->addWidget(montos);
    return fila;
}

// Builds what stands under the lines: payment, remark, totals and warnings. The amounts and the
// visibility of the two limit warnings are left to refrescarCuentas, which reads the widgets
// stored here.
void EditorComprobante::construirPie(QVBoxLayout* columna, QWidget* lienzo) {
    if (esFactura()) {
        DesplegableRecortado* forma =
            eleccion(config_.formasPago, formulario_.formaPago.value_or(QString()),
                     QStringLiteral("Forma de pago"), QStringLiteral("fact-forma-pago"), nullptr);
        connect(forma, &QComboBox::activated, this, [this, forma](int i) {
            formulario_.formaPago = forma->itemData(i).toString();
            cambio();
            // The sums do not depend on the payment, but the cash warning does, and it is decided
            // there.
            refrescarCuentas();
        });
        columna->addWidget(campoConEtiqueta(QStringLiteral("Forma de pago"), forma, lienzo));
    }
    QPlainTextEdit* observacion = campoDeVariasLineas(2, 5, 300, nullptr);
    observacion->setObjectName(QStringLiteral("fact-observacion"));
    // Filled before the signal is connected, so loading the stored text does not count as a change
    // by the user.
    observacion->setPlainText(formulario_.observacion);
    connect(observacion, &QPlainTextEdit::textChanged, this, [this, observacion] {
        formulario_.observacion = observacion->toPlainText();
        cambio();
    });
    columna->addWidget(
        campoConEtiqueta(QStringLiteral("Observación (opcional)"), observacion, lienzo));

    auto* bloque = new TotalesDelComprobante(lienzo);
    // Kept through a pointer to a base type, because the class is local to this source.
    // refrescarCuentas casts it back.
    totales_ = bloque;
    columna->addWidget(bloque);
    avisoConsumidor_ = rotulo(QStringLiteral("Más de $50: no se puede a consumidor final. Pon la "
                                             "cédula o el RUC de quien paga."),
                              lienzo, "error");
    avisoConsumidor_->setObjectName(QStringLiteral("fact-aviso-consumidor"));
    columna->addWidget(avisoConsumidor_);
    avisoEfectivo_ = rotulo(QStringLiteral("Más de $500 en efectivo: quien paga pierde la "
                                           "deducción del gasto. Mejor transferencia o tarjeta."),
                            lienzo, "apagado");
    avisoEfectivo_->setObjectName(QStringLiteral("fact-aviso-efectivo"));
    columna->addWidget(avisoEfectivo_);

    if (!avisos_.isEmpty()) {
        auto* caja = new QFrame(lienzo);
        caja->setObjectName(QStringLiteral("fact-avisos"));
        caja->setProperty("rol", QStringLiteral("caja-tenida"));
        auto* filas = new QVBoxLayout(caja);
        filas->setContentsMargins(14, 10, 14, 10);
        filas->setSpacing(6);
        for (const QString& aviso : avisos_) {
            auto* fila = new QHBoxLayout;
            auto* signo = new QLabel(caja);
            signo->setPixmap(icono(Icono::informacion, AppTheme::of(this).primary).pixmap(18, 18));
            fila->addWidget(signo, 0, Qt::AlignTop);
            fila->addWidget(rotulo(aviso, caja), 1);
            filas->addLayout(fila);
        }
        columna->addWidget(caja);
    }
    columna->addStretch();
}

// Recalculates from the form and writes into the existing widgets, without rebuilding them, so the
// user can go on typing in the field that caused the change.
void EditorComprobante::refrescarCuentas() {
    // Before the foot is built there is nowhere to write, and the two warnings used below do not
    // exist either.
    if (!totales_) {
        return;
    }
    // Stops at the shorter of the two lists, so a moment in which labels and lines differ in
    // number reads past neither.
    for (std::size_t i = 0; i < subtotales_.size() && i < formulario_.lineas.size(); ++i) {
        subtotales_[i]->setText(dinero(formulario_.lineas[i].subtotalCents()));
    }
    const Totales t = totalesDelFormulario();
    // The cast is valid because construirPie stores a TotalesDelComprobante in this pointer.
    static_cast<TotalesDelComprobante*>(totales_)->poner(t, esFactura());
    avisoConsumidor_->setVisible(consumidor() && t.total > kTopeConsumidorFinal);
    // A voucher without a payment chosen compares unequal and shows no warning. In cash, a total
    // of 50000 stays quiet and 50001 warns.
    avisoEfectivo_->setVisible(esFactura() && formulario_.formaPago == kEfectivo &&
                               t.total > kTopeEnEfectivo);
}

// Appends a line with its default values and rebuilds, which also enables the delete button of a
// row that was alone until now.
void EditorComprobante::agregarLinea() {
    formulario_.lineas.push_back(Linea{});
    cambiado_ = true;
    reconstruir();
}

void EditorComprobante::quitarLinea(std::size_t i) {
    // Refuses an index that is no longer there and the removal of the last remaining line.
    if (i >= formulario_.lineas.size() || formulario_.lineas.size() < 2) {
        return;
    }
    formulario_.lineas.erase(formulario_.lineas.begin() + std::ptrdiff_t(i));
    cambiado_ = true;
    reconstruir();
}

// Loads the services if needed, lets the user choose one and adds it as a line. The editor may be
// destroyed during either wait, so members are not touched after one until `vivo` has been
// checked.
QCoro::Task<void> EditorComprobante::agregarServicio() {
    const QPointer<EditorComprobante> vivo(this);
    // Loaded on first use and kept. A failure leaves it unset, so the next click tries again.
    if (!servicios_) {
        FacturacionRemoteDataSource& datos = datos_;
        std::optional<QString> fallo;
        std::optional<std::vector<FactServicio>> leidos;
        // The outcome goes into locals, because inside the catch blocks it is not yet known
        // whether the editor still exists.
        try {
            std::vector<FactServicio> lista = co_await datos.servicios();
            leidos = std::move(lista);
        } catch (const ApiException& e) {
            fallo = e.message();
        } catch (const ErrorDeFormato&) {
            fallo = QStringLiteral("No se pudieron cargar los servicios.");
        }
        if (!vivo) {
            co_return;
        }
        if (!leidos) {
            error_ = fallo;
            reconstruir();
            co_return;
        }
        servicios_ = std::move(leidos);
    }
    // Read after the load, so the filter follows the issuer chosen at this moment. There may be
    // none.
    const FactEmisor* elegido = emisor();
    const std::optional<QString> profesional =
        elegido ? elegido->profesionalId : std::optional<QString>();
    std::vector<FactServicio> ofrecidos;
    for (const FactServicio& s : *servicios_) {
        // A service is dropped just when both sides name a professional and they differ. For an
        // issuer of professional A, services of A and those of nobody are offered, and those of B
        // are not; an issuer without a professional offers them all.
        if (!profesional || !s.profesionalId || *s.profesionalId == *profesional) {
            // Copied, so the stored list stays whole and can be filtered anew for another issuer.
            ofrecidos.push_back(s);
        }
    }
    const std::optional<FactServicio> servicio =
        co_await elegirServicio(this, std::move(ofrecidos));
    if (!vivo || !servicio) {
        co_return;
    }
    // Finds the first line still blank in both description and price, so that it gives way to the
    // service. Its quantity is not looked at. With lines [blank, X] and service S the result is
    // [X, S].
    const auto vacia =
        std::find_if(formulario_.lineas.begin(), formulario_.lineas.end(), [](const Linea& l) {
            return l.descripcion.trimmed().isEmpty() && l.precio.trimmed().isEmpty();
        });
    if (vacia != formulario_.lineas.end()) {
        formulario_.lineas.erase(vacia);
    }
    // The new line goes at the end. The price becomes text because the fields edit text; what is
    // not named here keeps the defaults of Linea.
    formulario_.lineas.push_back(Linea{.servicioId = servicio->id,
                                       .descripcion = servicio->nombre,
                                       .precio = aTexto(servicio->precioCents)});
    cambiado_ = true;
    reconstruir();
}
