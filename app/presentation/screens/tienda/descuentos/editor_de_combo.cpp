/*
 * Builds the form that creates or edits a shop combo and turns what is entered into the JSON that
 * is saved. The lines, the kind of price and the on/off flag live in members that the widgets'
 * handlers change; texts and days stay in their fields and are read when needed. After a change to
 * the lines, the kind, the value or a day, pintar() rebuilds the rows and works out the prices
 * again, so no total is stored. Saving and removing check with the base form first and then await
 * the data source. abrirEditorDeCombo wraps the form in a dialog and hands back how it ended.
 */
#include "presentation/screens/tienda/descuentos/editor_de_combo.h"

#include "core/errors/api_exception.h"
#include "core/tienda/combos.h"
#include "core/utils/clock.h"
#include "core/utils/numeros.h"
#include "data/datasources/tienda_remote_datasource.h"
#include "presentation/providers/session_notifier.h"
#include "presentation/screens/tienda/descuentos/editor_de_oferta.h"
#include "presentation/screens/tienda/descuentos/elegir_productos.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/desplazable_a_medida.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/opciones.h"
#include "presentation/widgets/preguntar.h"
#include "presentation/widgets/retirar.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace {

// One way of pricing a combo: the key that is stored and sent, the label shown on its chip and
// above the value, and the hint below the value.
struct TipoDeCombo {
    const char* clave;
    const char* etiqueta;
    const char* ayuda;
};

// The order here is the order of the chips, and the first entry is also what tipoDeCombo falls
// back to, so moving entries changes both.
constexpr TipoDeCombo kTiposDeCombo[] = {
    {"precio", "Precio del combo", "Lo que paga por todo junto."},
    {"porcentaje", "Porcentaje menos", "Sobre el precio normal de lo que lleva."},
    {"monto", "Monto menos", "Sobre el precio normal de lo que lleva."},
};

// An unknown key gets the first entry, "precio", so a caller can use the result without a check.
// The reference points into the constant table and stays valid for the whole run.
const TipoDeCombo& tipoDeCombo(const QString& clave) {
    for (const TipoDeCombo& t : kTiposDeCombo) {
        if (clave == QLatin1String(t.clave)) {
            return t;
        }
    }
    return kTiposDeCombo[0];
}

}  // namespace

// The stored combo, if there is one, fills the members before any widget is made, and each field
// gets its first value before its signal is connected. That order matters: pintar() touches nearly
// all the widgets, so a signal that reached it halfway through would use pointers that are still
// null.
EditorDeCombo::EditorDeCombo(TiendaRemoteDataSource& tienda, Clock& reloj,
                             std::vector<Producto> productos, std::optional<ComboTienda> combo,
                             QWidget* parent)
    : FormularioDeOferta(reloj, QStringLiteral("combo-"), parent),
      tienda_(tienda),
      productos_(std::move(productos)),
      c_(std::move(combo)) {
    setObjectName(QStringLiteral("editor-de-combo"));
    tipo_ = c_ ? c_->tipo : QStringLiteral("precio");
    if (c_) {
        for (const ProductoDelCombo& p : c_->productos) {
            // The name is copied into the line, so a product that is no longer among the loaded
            // ones can still show its row.
            lineas_.push_back(LineaDeCombo{.id = p.id, .nombre = p.nombre, .cantidad = p.cantidad});
        }
        activo_ = c_->activo;
    }

    QVBoxLayout* c = empezarFormulario(c_ ? c_->nombre : QStringLiteral("Nuevo combo"));
    QWidget* cuerpo = c->parentWidget();
    // The keys given to the error lines (nombre, productos, valor) are the same ones datos() uses
    // in the body, so both have to change together.
    const auto conError = [&](const QString& clave, QWidget* campo) {
        lineaDeErrorDe(clave, campo, c, cuerpo);
    };

    c->addWidget(etiquetaDeCampo(QStringLiteral("Nombre"), cuerpo));
    nombre_ = new QLineEdit(cuerpo);
    nombre_->setObjectName(QStringLiteral("combo-nombre"));
    nombre_->setPlaceholderText(QStringLiteral("Dúo de pulseras"));
    nombre_->setMaxLength(60);
    nombre_->setText(c_ ? c_->nombre : QString());
    c->addWidget(nombre_);
    c->addWidget(notaPequena(QStringLiteral("Sale en tu página, el carrito y el recibo."), cuerpo));
    conError(QStringLiteral("nombre"), nombre_);

    c->addWidget(etiquetaDeCampo(QStringLiteral("Qué lleva"), cuerpo));
    lugarDeLineas_ = new QVBoxLayout;
    lugarDeLineas_->setContentsMargins(0, 0, 0, 0);
    c->addLayout(lugarDeLineas_);
    botonProductos_ = new QPushButton(cuerpo);
    botonProductos_->setObjectName(QStringLiteral("combo-productos"));
    botonProductos_->setProperty("variante", "outlined");
    botonProductos_->setIcon(icono(Icono::lista, palette().buttonText().color()));
    connect(botonProductos_, &QPushButton::clicked, this, [this] { elegirProductos(); });
    c->addWidget(botonProductos_, 0, Qt::AlignLeft);
    // The products have no single input field, so this error line is made without one.
    conError(QStringLiteral("productos"), nullptr);
    normalVista_ = rotulo(QString(), cuerpo, "apagado");
    normalVista_->setObjectName(QStringLiteral("combo-normal"));
    c->addWidget(normalVista_);

    c->addWidget(etiquetaDeCampo(QStringLiteral("Cuánto"), cuerpo));
    QList<Opcion> tipos;
    for (const TipoDeCombo& t : kTiposDeCombo) {
        tipos.append({QLatin1String(t.clave), QString::fromUtf8(t.etiqueta),
                      QStringLiteral("combo-tipo-") + QLatin1String(t.clave)});
    }
    auto* chips = new ChoiceChips(tipos, false, cuerpo);
    chips->partirEnLineas(8);
    chips->setSeleccion(tipo_);
    connect(chips, &ChoiceChips::seleccionCambiada, this, [this](const QString& v) {
        // An empty selection leaves the kind as it was, so tipo_ keeps a usable key.
        if (!v.isEmpty()) {
            tipo_ = v;
        }
        pintar();
    });
    c->addWidget(chips);
    etiquetaValor_ = etiquetaDeCampo(QString(), cuerpo);
    c->addWidget(etiquetaValor_);
    auto* filaValor = new QHBoxLayout;
    prefijoValor_ = textoPlano(QStringLiteral("$ "), cuerpo);
    filaValor->addWidget(prefijoValor_);
    valor_ = new QLineEdit(cuerpo);
    valor_->setObjectName(QStringLiteral("combo-valor"));
    valor_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    soloCaracteres(valor_, esCifraDeMonto, 12);
    if (c_) {
        // Set before textChanged is connected below; otherwise pintar() would run while the
        // suffix, the hint and the summary don't exist yet.
        valor_->setText(numeroDeCampo(c_->valor));
    }
    connect(valor_, &QLineEdit::textChanged, this, [this] { pintar(); });
    filaValor->addWidget(valor_, 1);
    sufijoValor_ = textoPlano(QStringLiteral("%"), cuerpo);
    filaValor->addWidget(sufijoValor_);
    c->addLayout(filaValor);
    ayudaValor_ = notaPequena(QString(), cuerpo);
    c->addWidget(ayudaValor_);
    conError(QStringLiteral("valor"), valor_);
    resumen_ = rotulo(QString(), cuerpo);
    resumen_->setObjectName(QStringLiteral("combo-resumen"));
    QFont semi = resumen_->font();
    semi.setWeight(QFont::DemiBold);
    resumen_->setFont(semi);
    c->addWidget(resumen_);

    // The shortcuts are functions rather than fixed days, so today's date is read when one is
    // called and not when the form is built.
    std::vector<BloqueDeDia::Atajo> atajos{{QStringLiteral("Este domingo"),
                                            [this] {
                                                return esteDomingo(hoy());
                                            }},
                                           {QStringLiteral("Fin de mes"),
                                            [this] {
                                                return finDeMes(hoy());
                                            }},
                                           {QStringLiteral("En 3 meses"), [this] {
                                                return topeDeDia(hoy());
                                            }}};
    hasta_ =
        new BloqueDeDia(QStringLiteral("combo-"), QStringLiteral("hasta"), QStringLiteral("Hasta"),
                        std::move(atajos), /*borrable=*/false, cuerpo);
    hasta_->ponerDia(c_ ? c_->hasta : std::nullopt);
    connect(hasta_, &BloqueDeDia::elegirPedido, this, [this] { elegirFecha(true); });
    connect(hasta_, &BloqueDeDia::cambiado, this, [this] { pintar(); });
    c->addWidget(hasta_);
    desde_ = new BloqueDeDia(QStringLiteral("combo-"), QStringLiteral("desde"),
                             QStringLiteral("Desde (opcional: si no, desde hoy)"), {},
                             /*borrable=*/true, cuerpo);
    desde_->ponerDia(c_ ? c_->desde : std::nullopt);
    connect(desde_, &BloqueDeDia::elegirPedido, this, [this] { elegirFecha(false); });
    connect(desde_, &BloqueDeDia::cambiado, this, [this] { pintar(); });
    c->addWidget(desde_);
    // Only an existing combo gets the switch; a new one is sent as active by datos().
    if (c_) {
        auto* activo =
            new SwitchRow(QStringLiteral("Encendido"),
                          QStringLiteral("Apagado no se aplica, pero se guarda."), cuerpo);
        activo->setObjectName(QStringLiteral("combo-activo"));
        activo->setChecked(activo_);
        connect(activo, &SwitchRow::toggled, this, [this](bool b) { activo_ = b; });
        c->addWidget(activo);
    }
    cerrarFormulario(c_.has_value());
    // The first paint fills the labels and the button that were created without text, so it has to
    // come after all the widgets are built.
    pintar();
}

// The loaded price wins over the recorded one: a product recorded at 4 and now loaded at 5 counts
// as 5. One recorded without a price counts as 0, which lowers the separate total.
double EditorDeCombo::precioDe(const QString& id) const {
    for (const Producto& p : productos_) {
        if (p.id == id) {
            return p.precio;
        }
    }
    if (c_) {
        for (const ProductoDelCombo& p : c_->productos) {
            if (p.id == id) {
                return p.precio.value_or(0);
            }
        }
    }
    return 0;
}

// Adds up unit price times quantity through SumaDeDinero: two units at 3.50 and one at 5 give 12.
// With no lines it is 0.
double EditorDeCombo::normal() const {
    SumaDeDinero suma;
    for (const LineaDeCombo& l : lineas_) {
        suma.sumar(precioDe(l.id), l.cantidad);
    }
    return suma.total().enDolares();
}

// A percentage or an amount off is worked out from normal(), so the result also changes with the
// lines and not only with the typed value.
std::optional<double> EditorDeCombo::precioCombo() const {
    const std::optional<double> valor = decimalTecleado(valor_->text());
    if (!valor || *valor <= 0) {
        return std::nullopt;
    }
    return precioDelCombo(tipo_, *valor, normal());
}

// Reads the fields as they stand and checks nothing itself. The name goes without its outer
// spaces, and the lines go as id and quantity only, without names or prices.
Json EditorDeCombo::datos() const {
    Json cuerpo = Json::object();
    cuerpo["nombre"] = utf8(nombre_->text().trimmed());
    cuerpo["tipo"] = utf8(tipo_);
    cuerpo["valor"] = montoLeido(valor_->text());
    Json productos = Json::array();
    for (const LineaDeCombo& l : lineas_) {
        productos.push_back(Json{{"id", utf8(l.id)}, {"cantidad", l.cantidad}});
    }
    cuerpo["productos"] = std::move(productos);
    cuerpo["desde"] = diaDeOfertaComoJson(desde_->dia());
    cuerpo["hasta"] = diaDeOfertaComoJson(hasta_->dia());
    cuerpo["activo"] = c_ ? activo_ : true;
    return cuerpo;
}

// Lines that stay keep their quantity and place. With A×3 and B×1 in the list and A and C ticked,
// the result is A×3 and C×1. Repeated ids count once because of the set, and a ticked id that is
// neither a line nor a loaded product adds nothing.
void EditorDeCombo::ponerElegidos(const QStringList& ids) {
    const QSet<QString> elegidos(ids.begin(), ids.end());
    std::erase_if(lineas_, [&](const LineaDeCombo& l) { return !elegidos.contains(l.id); });
    for (const Producto& p : productos_) {
        const bool tiene = std::any_of(lineas_.begin(), lineas_.end(),
                                       [&](const LineaDeCombo& l) { return l.id == p.id; });
        if (elegidos.contains(p.id) && !tiene) {
            lineas_.push_back(LineaDeCombo{.id = p.id, .nombre = p.nombre, .cantidad = 1});
        }
    }
    pintar();
}

// Builds a fresh set of rows on each call and swaps it for the previous one, so the rows can't
// drift from lineas_. Widget pointers into a row must not be kept across a repaint.
void EditorDeCombo::pintarLineas() {
    auto* filas = new QWidget;
    auto* columna = new QVBoxLayout(filas);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(4);
    for (const LineaDeCombo& l : lineas_) {
        auto* fila = new QWidget(filas);
        fila->setObjectName(QStringLiteral("combo-item-") + l.id);
        auto* h = new QHBoxLayout(fila);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(4);
        QLabel* nombre = rotulo(l.nombre, fila);
        h->addWidget(nombre, 1);
        // The handlers capture this copy and look the line up again on each click. A reference or
        // an index into lineas_ could be stale by then, since lines are added and erased.
        const QString id = l.id;
        // At one unit the minus button turns into a bin, and the click removes the line instead of
        // leaving it at 0.
        const bool ultimo = l.cantidad <= 1;
        QToolButton* menos =
            botonDeIcono(ultimo ? Icono::papelera : Icono::quitarContorno,
                         ultimo ? QStringLiteral("Quitar") : QStringLiteral("Uno menos"),
                         QStringLiteral("combo-menos-") + id, fila);
        connect(menos, &QToolButton::clicked, this, [this, id] {
            for (auto i = lineas_.begin(); i != lineas_.end(); ++i) {
                if (i->id == id) {
                    if (i->cantidad <= 1) {
                        lineas_.erase(i);
                    } else {
                        --i->cantidad;
                    }
                    // The loop must stop here: erase() invalidates the iterator, so advancing it
                    // would be undefined.
                    break;
                }
            }
            pintar();
        });
        h->addWidget(menos);
        QLabel* cantidad = textoPlano(QString::number(l.cantidad), fila);
        cantidad->setObjectName(QStringLiteral("combo-cantidad-") + id);
        cantidad->setAlignment(Qt::AlignCenter);
        cantidad->setMinimumWidth(24);
        h->addWidget(cantidad);
        QToolButton* mas = botonDeIcono(Icono::masContorno, QStringLiteral("Uno más"),
                                        QStringLiteral("combo-mas-") + id, fila);
        // At 20 units the button is disabled, and the handler tests the same limit again before
        // adding.
        mas->setEnabled(l.cantidad < kMaximoPorProducto);
        connect(mas, &QToolButton::clicked, this, [this, id] {
            for (LineaDeCombo& linea : lineas_) {
                if (linea.id == id && linea.cantidad < kMaximoPorProducto) {
                    ++linea.cantidad;
                }
            }
            pintar();
        });
        h->addWidget(mas);
        QLabel* precio = textoPlano(
            dolares(SumaDeDinero().sumar(precioDe(id), l.cantidad).total().enDolares()), fila);
        precio->setObjectName(QStringLiteral("combo-precio-") + id);
        precio->setProperty("rol", QStringLiteral("apagado"));
        precio->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        precio->setFixedWidth(64);
        h->addWidget(precio);
        columna->addWidget(fila);
    }
    filas_ = reemplazarPieza(lugarDeLineas_, filas_, filas);
}

// Brings everything shown in line with the members and fields. The rows come first, then the
// labels for the kind, then the totals, and the base form's state last.
void EditorDeCombo::pintar() {
    pintarLineas();
    const TipoDeCombo& t = tipoDeCombo(tipo_);
    etiquetaValor_->setText(QString::fromUtf8(t.etiqueta));
    ayudaValor_->setText(QString::fromUtf8(t.ayuda));
    const bool porcentaje = tipo_ == u"porcentaje";
    prefijoValor_->setVisible(!porcentaje);
    sufijoValor_->setVisible(porcentaje);
    botonProductos_->setText(lineas_.empty() ? QStringLiteral("Elegir productos")
                                             : QStringLiteral("Cambiar productos"));
    const double separado = normal();
    normalVista_->setVisible(!lineas_.empty());
    normalVista_->setText(QStringLiteral("Por separado: ") + dolares(separado) +
                          QStringLiteral(". Para «2 del mismo», súbele la cantidad."));
    const std::optional<double> precio = precioCombo();
    // Without a usable value or without lines the summary is hidden, so whatever text it still
    // holds doesn't matter.
    resumen_->setVisible(precio.has_value() && !lineas_.empty());
    // An equal price counts as no saving: 12 for the combo against 12 separately shows the
    // warning.
    if (precio && *precio >= separado) {
        resumen_->setText(QStringLiteral("Así no conviene: por separado sale ") +
                          dolares(separado) + u'.');
        resumen_->setProperty("rol", QStringLiteral("error"));
    } else if (precio) {
        // The -1 is a quantity, so the combo price is subtracted within the same money sum: 30
        // separately and 24 as a combo save 6.
        const double ahorro = SumaDeDinero().sumar(separado).sumar(*precio, -1).total().enDolares();
        resumen_->setText(QStringLiteral("El combo sale en ") + dolares(*precio) +
                          QStringLiteral(": ahorra ") + dolares(ahorro) + u'.');
        resumen_->setProperty("rol", QStringLiteral("bien"));
    }
    // Qt doesn't reapply a style sheet when a dynamic property changes, so without this pair the
    // summary would keep the look of its former "rol".
    resumen_->style()->unpolish(resumen_);
    resumen_->style()->polish(resumen_);
    pintarEstado();
}

// An empty id marks a new combo, while an existing one sends its own. The combo that comes back is
// not used here, and a failure passes on to whoever awaits this task.
QCoro::Task<void> EditorDeCombo::enviar_(Json cuerpo) {
    std::optional<QString> id = c_ ? std::optional<QString>(c_->id) : std::nullopt;
    const ComboTienda guardado = co_await tienda_.guardarCombo(std::move(cuerpo), id);
    Q_UNUSED(guardado);
}

QCoro::Task<void> EditorDeCombo::guardar() {
    // When the base form refuses to start the write, nothing is read from the fields or sent.
    if (!empezarEscritura(true)) {
        co_return;
    }
    QCoro::Task<void> escritura = enviar_(datos());
    co_await escribir(std::move(escritura), true);
}

// Reads c_ without testing it, so it may run only for an existing combo; quitar() makes that check
// before asking.
QCoro::Task<void> EditorDeCombo::borrar() {
    QString id = c_->id;
    co_await tienda_.quitarCombo(std::move(id));
}

QCoro::Task<void> EditorDeCombo::quitar() {
    // Does nothing while the form is busy or when the combo is new and has nothing to remove.
    if (ocupado_ || !c_) {
        co_return;
    }
    Pregunta pregunta{
        .titulo = QStringLiteral("¿Quitar el combo «") + c_->nombre + QStringLiteral("»?"),
        .texto = QStringLiteral("Los pedidos ya hechos guardan lo que ahorraron."),
        .si = QStringLiteral("Quitar"),
        .peligro = true,
        .clave = QStringLiteral("combo-quitar")};
    co_await preguntarYQuitar(std::move(pregunta));
}

QCoro::Task<void> EditorDeCombo::elegirFecha(bool hasta) {
    const QDate hoyDia = hoy();
    // The end day gets the same limit that the "En 3 meses" shortcut gives. The start day gets
    // today plus 730 days: from 1 January 2025 that is 1 January 2027.
    co_await elegirDia(hasta ? hasta_ : desde_, hasta ? topeDeDia(hoyDia) : hoyDia.addDays(730),
                       hasta ? QStringLiteral("Hasta") : QStringLiteral("Desde"));
}

QCoro::Task<void> EditorDeCombo::elegirProductos() {
    // The editor may be destroyed while the picker is open. This pointer lives in the coroutine
    // and turns null then, which is what makes the test after the await possible.
    const QPointer<EditorDeCombo> vivo(this);
    std::vector<Producto> activos;
    for (const Producto& p : productos_) {
        if (p.activo) {
            activos.push_back(p);
        }
    }
    QStringList elegidos;
    for (const LineaDeCombo& l : lineas_) {
        elegidos.append(l.id);
    }
    const std::optional<QStringList> nuevos =
        co_await ::elegirProductos(this, std::move(activos), std::move(elegidos));
    // No answer from the picker leaves the lines alone, unlike an empty list, which would remove
    // them all.
    if (!vivo || !nuevos) {
        co_return;
    }
    ponerElegidos(*nuevos);
}

// The editor keeps references to the data source and the clock, so both must outlive the dialog.
QCoro::Task<std::optional<bool>> abrirEditorDeCombo(QWidget* sobre, TiendaRemoteDataSource& tienda,
                                                    Clock& reloj, std::vector<Producto> productos,
                                                    std::optional<ComboTienda> combo) {
    auto* editor = new EditorDeCombo(tienda, reloj, std::move(productos), std::move(combo));
    QDialog* dialogo = dialogoDeEditor(sobre, editor, QStringLiteral("editor-de-combo-dialogo"));
    // Connected before the wait begins, so the editor's end signal reaches the dialog and settles
    // the result that is awaited below.
    QObject::connect(editor, &EditorDeCombo::terminar, dialogo,
                     [dialogo](bool hecho) { terminarDialogoDeEditor(dialogo, hecho); });
    const std::optional<bool> resultado = co_await esperarDialogoDeEditor(dialogo);
    co_return resultado;
}
