/*
 * Builds the form that creates or edits one product, opens it in a sheet and answers whether
 * anything was written to the server. The product held in actual_ decides the mode: empty means
 * new, and a first save fills it so that photos can be added. Typed input goes through validar()
 * and cuerpo() to the data source; errors gather in errores_ and ponerErrores() shows them under
 * their fields. Handlers change state and then call refrescar(), which derives texts and
 * visibility again. Every coroutine must check its QPointer after a wait before touching a member,
 * because the sheet may have closed meanwhile.
 */
#include "presentation/screens/productos/editor_de_producto.h"

#include "core/archivos/elegir_archivo.h"
#include "core/archivos/error_de_archivo.h"
#include "core/errors/api_exception.h"
#include "core/network/api_client.h"
#include "core/theme/app_theme.h"
#include "core/theme/responsive.h"
#include "core/tienda/ofertas.h"
#include "core/utils/clock.h"
#include "core/utils/decimal.h"
#include "core/utils/fechas.h"
#include "core/utils/numeros.h"
#include "presentation/screens/productos/piezas_de_producto.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/desplazable_a_medida.h"
#include "presentation/widgets/elegir_fecha.h"
#include "presentation/widgets/fila_que_se_parte.h"
#include "presentation/widgets/opciones.h"
#include "presentation/widgets/preguntar.h"
#include "presentation/widgets/retirar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int kLadoDeFotoEnEditor = 88;
// With this many photos construirFotos() leaves out the tile that adds another.
constexpr std::size_t kFotosComoMucho = 4;

// Both separators pass because an amount may be typed as 2.50 or 2,50. The minus sign is not in
// the set, though precioValido() still rejects a negative value.
bool esDeMontoDeProducto(QChar c) {
    return c.isDigit() || c == u'.' || c == u',';
}

QString textoDe(const QPlainTextEdit* campo) {
    return campo->toPlainText();
}

}  // namespace

// Shared by the price, the percentage and the promotion price, so all three take the same
// characters. The input hint only suggests a keyboard on touch devices; the character filter is
// what restricts the text.
QLineEdit* EditorDeProducto::campoDeMonto(const QString& clave, QWidget* parent) {
    auto* campo = new QLineEdit(parent);
    campo->setObjectName(clave);
    campo->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    soloCaracteres(campo, esDeMontoDeProducto, 16);
    return campo;
}

// ---- Plain rules ----

std::optional<double> EditorDeProducto::leer(const QString& texto) {
    return decimalTecleado(texto);
}

// Gives the text an amount field starts with: 5.0 becomes "5", while 2.5 takes its form from
// Dinero. The finite check comes first because infinity equals its own floor and converting it to
// qint64 would be undefined.
QString EditorDeProducto::numero(double valor) {
    if (std::isfinite(valor) && valor == std::floor(valor)) {
        return QString::number(qint64(valor));
    }
    return Dinero(valor).texto();
}

// An empty result means the price is valid; otherwise it holds the message for the field. `precio`
// is the text of the normal price and counts only when `promo` is set.
std::optional<QString> EditorDeProducto::precioValido(const QString& texto, bool promo,
                                                      const QString& precio) {
    const std::optional<double> valor = leer(texto);
    if (!valor) {
        return promo ? QStringLiteral("Escribe el precio de promoción.")
                     : QStringLiteral("Escribe el precio.");
    }
    // Zero passes; only values below it are refused.
    if (*valor < 0) {
        return QStringLiteral("No puede ser negativo.");
    }
    if (promo) {
        // An unreadable normal price skips the comparison, since validar() already reports it
        // under its own field. The limit is strict: with a normal price of 5, a promotion at 5 is
        // refused and one at 4.99 passes.
        const std::optional<double> normal = leer(precio);
        if (normal && *valor >= *normal) {
            return QStringLiteral("Tiene que ser menor que el precio normal.");
        }
    }
    return std::nullopt;
}

// Gives the price left after taking the percentage off, or nothing when either text is unreadable
// or the percentage is not strictly between 0 and 100. Both the help line and cuerpo() use it, so
// the amount shown is the amount sent.
std::optional<double> EditorDeProducto::precioConPorcentaje(const QString& precio,
                                                            const QString& porcentaje) {
    const std::optional<double> q = leer(porcentaje);
    if (!leer(precio) || !q || !(*q > 0 && *q < 100)) {
        return std::nullopt;
    }
    // p × (100 − q) in hundredths, rounded once and exactly: 2,01 at 50 % is 1,01.
    const std::optional<Decimal> p = Decimal::leer(precio.trimmed());
    // The texts are read a second time as Decimal because the doubles above serve only for the
    // range check; multiplying doubles could move a half cent to the wrong side before rounding.
    const std::optional<Decimal> pct = Decimal::leer(porcentaje.trimmed());
    if (!p || !pct) {
        return std::nullopt;
    }
    // A product too large for Decimal counts as no result instead of letting the exception reach a
    // text handler.
    try {
        const Decimal resto = Decimal(100) + Decimal(-1) * *pct;
        // For 10 at 20 %, resto is 80 and the product 800, already whole hundredths, so the result
        // is 8.00.
        return double((*p * resto).redondeado(0)) / 100.0;
    } catch (const NumeroFueraDeRango&) {
        return std::nullopt;
    }
}

// ---- Opening ----

QCoro::Task<bool> abrirProducto(QWidget* sobre, ServiciosDeProductos servicios,
                                std::vector<CategoriaProducto> categorias,
                                ProductosRemoteDataSource datos, bool tienda,
                                std::optional<Producto> producto, bool ventaDirecta) {
    // The editor is created without a parent and handed to the sheet below as its content.
    auto* editor = new EditorDeProducto(servicios, datos, std::move(producto), ventaDirecta, tienda,
                                        std::move(categorias));
    // 820 stands in when there is no host window. A lower window lowers the limit too: one 600
    // high gives a sheet of at most 600.
    const int alto = sobre && sobre->window() ? sobre->window()->height() : 820;
    auto* hoja = new AppSheet(sobre, editor,
                              SheetOptions{.maxWidth = 560,
                                           .maxHeight = std::min(820, alto),
                                           .mobileHeightFactor = 0.94,
                                           .fitContent = true,
                                           .dismissible = true});
    hoja->setObjectName(QStringLiteral("producto-hoja"));
    const QPointer<AppSheet> vivo(hoja);
    // Whatever closes it, the answer is whether something was written.
    auto cambiado = std::make_shared<bool>(false);
    const QPointer<EditorDeProducto> delEditor(editor);
    // The editor does not know the sheet and closes it only through this callback. The weak
    // pointer makes a late call harmless once the sheet is gone.
    editor->cerrar = [vivo] {
        if (vivo) {
            vivo->done(QDialog::Accepted);
        }
    };
    // The flag is copied at the moment of closing, while the editor can still be asked. The shared
    // value outlives both widgets, so it can be read after the wait.
    QObject::connect(hoja, &QDialog::finished, [cambiado, delEditor] {
        if (delEditor) {
            *cambiado = delEditor->cambiado();
        }
    });
    // The dialog's code is ignored: closing with the cross after a photo was uploaded must still
    // answer true.
    const int codigo = co_await hoja->abrir();
    Q_UNUSED(codigo);
    co_return *cambiado;
}

// ---- The editor ----

EditorDeProducto::EditorDeProducto(ServiciosDeProductos servicios, ProductosRemoteDataSource datos,
                                   std::optional<Producto> producto, bool ventaDirecta, bool tienda,
                                   std::vector<CategoriaProducto> categorias, QWidget* parent)
    : QWidget(parent),
      servicios_(servicios),
      datos_(datos),
      actual_(std::move(producto)),
      ventaDirecta_(ventaDirecta),
      tienda_(tienda),
      categorias_(tienda ? std::move(categorias) : std::vector<CategoriaProducto>{}),
      red_(std::make_unique<QNetworkAccessManager>()) {
    setObjectName(QStringLiteral("producto-editor"));
    const AppTheme& tema = AppTheme::of(this);
    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    raiz->setSpacing(0);

    auto* cabecera = new QHBoxLayout;
    cabecera->setContentsMargins(20, 16, 12, 8);
    titulo_ = new TituloRecortado(QString(), this);
    titulo_->setObjectName(QStringLiteral("producto-titulo"));
    titulo_->setFont(tema.textStyle(TextStyle::titleLarge, font()));
    cabecera->addWidget(titulo_, 1);
    QToolButton* cruz =
        botonDeIcono(Icono::cerrar, QStringLiteral("Cerrar"), QStringLiteral("producto-cerrar"),
                     this, tema.onSurfaceVariant);
    // The callback is looked up on each click because it is assigned after construction and may be
    // unset.
    connect(cruz, &QToolButton::clicked, this, [this] {
        if (cerrar) {
            cerrar();
        }
    });
    cabecera->addWidget(cruz);
    raiz->addLayout(cabecera);

    auto* cuerpo = new QWidget;
    auto* c = new QVBoxLayout(cuerpo);
    c->setContentsMargins(20, 4, 20, 16);
    c->setSpacing(6);
    // Adds an error line below whatever was added last and registers it in lineas_ under `clave`,
    // the name by which errores_ refers to that field. It captures locals by reference, so it can
    // be used only inside this constructor.
    const auto conError = [&](const QString& clave, const QString& campo, QWidget* marcado) {
        QLabel* linea = lineaDeError(cuerpo);
        linea->setObjectName(campo + QStringLiteral("-error"));
        linea->setWordWrap(true);
        c->addWidget(linea);
        lineas_.insert(clave, {linea, marcado});
    };

    c->addWidget(etiquetaDeCampo(QStringLiteral("Nombre"), cuerpo));
    nombre_ = new QLineEdit(actual_ ? actual_->nombre : QString(), cuerpo);
    nombre_->setObjectName(QStringLiteral("producto-nombre"));
    nombre_->setMaxLength(80);
    nombre_->setPlaceholderText(QStringLiteral("Ej.: Café molido (500 g)"));
    c->addWidget(nombre_);
    conError(QStringLiteral("nombre"), QStringLiteral("producto-nombre"), nombre_);

    c->addWidget(etiquetaDeCampo(QStringLiteral("Precio"), cuerpo));
    precio_ = campoDeMonto(QStringLiteral("producto-precio"), cuerpo);
    ponerPrefijo(precio_, QStringLiteral("$ "));
    // A new product leaves the price empty, so that it has to be typed; a zero here would pass
    // validation unnoticed.
    if (actual_) {
        precio_->setText(numero(actual_->precio));
    }
    c->addWidget(precio_);
    conError(QStringLiteral("precio"), QStringLiteral("producto-precio"), precio_);

    c->addWidget(etiquetaDeCampo(QStringLiteral("Descripción (opcional)"), cuerpo));
    descripcion_ = campoDeVariasLineas(3, 3, 600, cuerpo);
    descripcion_->setObjectName(QStringLiteral("producto-descripcion"));
    descripcion_->setPlainText(actual_ ? actual_->descripcion.value_or(QString()) : QString());
    c->addWidget(descripcion_);
    if (ventaDirecta_) {
        QLabel* regla = rotulo(
            QStringLiteral("Sin curas ni efectos sobre enfermedades: la ARCSA no lo permite."),
            cuerpo, "apagado");
        regla->setObjectName(QStringLiteral("producto-regla-publicidad"));
        regla->setWordWrap(true);
        c->addWidget(regla);
    }
    conError(QStringLiteral("descripcion"), QStringLiteral("producto-descripcion"), descripcion_);

    c->addWidget(etiquetaDeCampo(QStringLiteral("Otras formas de nombrarlo (opcional)"), cuerpo));
    frases_ = campoDeVariasLineas(2, 2, 600, cuerpo);
    frases_->setObjectName(QStringLiteral("producto-frases"));
    frases_->setPlaceholderText(QStringLiteral("cafe negro, cafe sin azucar"));
    // Joined with commas because cuerpo() splits the text on commas again.
    frases_->setPlainText(actual_ ? actual_->frases.join(QStringLiteral(", ")) : QString());
    c->addWidget(frases_);
    QLabel* ayudaFrases =
        rotulo(QStringLiteral("El bot ya lo reconoce por su nombre. Sepáralas con comas."), cuerpo,
               "apagado");
    ayudaFrases->setWordWrap(true);
    c->addWidget(ayudaFrases);

    enPromo_ = new SwitchRow(QStringLiteral("En promoción"),
                             QStringLiteral("Con fecha de fin: al día siguiente vuelve solo al "
                                            "precio normal."),
                             cuerpo);
    enPromo_->setObjectName(QStringLiteral("producto-promo"));
    // Only a promotion in force turns the switch on. One that is not keeps its stored price or
    // percentage in the fields below, ready to be used again.
    enPromo_->setChecked(actual_ && actual_->promoVigente);
    c->addWidget(enPromo_);
    promoEnPorcentaje_ = actual_ && actual_->promoPorcentaje.has_value();
    // The end date is taken over only from a promotion in force. Otherwise hasta_ stays empty, and
    // guardar() asks for a date once the switch is turned on.
    if (actual_ && actual_->promoVigente && actual_->promoHasta) {
        hasta_ = actual_->promoHasta->date();
    }

    promo_ = new QWidget(cuerpo);
    auto* cp = new QVBoxLayout(promo_);
    cp->setContentsMargins(0, 0, 0, 0);
    cp->setSpacing(6);
    modo_ = new ChoiceChips({Opcion{QStringLiteral("precio"), QStringLiteral("Precio"),
                                    QStringLiteral("producto-promo-en-precio")},
                             Opcion{QStringLiteral("porcentaje"), QStringLiteral("Porcentaje"),
                                    QStringLiteral("producto-promo-en-porcentaje")}},
                            false, promo_);
    modo_->setSeleccion(promoEnPorcentaje_ ? QStringLiteral("porcentaje")
                                           : QStringLiteral("precio"));
    // Connected after the initial selection is set, so that setting it cannot run refrescar()
    // while later widgets do not exist yet. The same order holds for the other handlers here that
    // call it.
    connect(modo_, &ChoiceChips::seleccionCambiada, this, [this](const QString& valor) {
        promoEnPorcentaje_ = valor == u"porcentaje";
        refrescar();
    });
    cp->addWidget(modo_);

    filaPct_ = new QWidget(promo_);
    auto* cpct = new QVBoxLayout(filaPct_);
    cpct->setContentsMargins(0, 0, 0, 0);
    cpct->setSpacing(6);
    cpct->addWidget(etiquetaDeCampo(QStringLiteral("Cuánto menos"), filaPct_));
    promoPct_ = campoDeMonto(QStringLiteral("producto-promo-pct"), filaPct_);
    ponerSufijo(promoPct_, QStringLiteral("%"));
    if (actual_ && actual_->promoPorcentaje) {
        promoPct_->setText(numero(*actual_->promoPorcentaje));
    }
    cpct->addWidget(promoPct_);
    ayudaPct_ = rotulo(QString(), filaPct_, "apagado");
    ayudaPct_->setObjectName(QStringLiteral("producto-promo-pct-ayuda"));
    ayudaPct_->setWordWrap(true);
    cpct->addWidget(ayudaPct_);
    QLabel* errorPct = lineaDeError(filaPct_);
    errorPct->setObjectName(QStringLiteral("producto-promo-pct-error"));
    errorPct->setWordWrap(true);
    cpct->addWidget(errorPct);
    lineas_.insert(QStringLiteral("promoPorcentaje"), {errorPct, promoPct_});
    cp->addWidget(filaPct_);
    connect(promoPct_, &QLineEdit::textChanged, this, [this] { refrescar(); });
    // The price is watched as well because the help line under the percentage shows the resulting
    // price and the one before.
    connect(precio_, &QLineEdit::textChanged, this, [this] { refrescar(); });

    filaPrecioPromo_ = new QWidget(promo_);
    auto* cpp = new QVBoxLayout(filaPrecioPromo_);
    cpp->setContentsMargins(0, 0, 0, 0);
    cpp->setSpacing(6);
    cpp->addWidget(etiquetaDeCampo(QStringLiteral("Precio de promoción"), filaPrecioPromo_));
    precioPromo_ = campoDeMonto(QStringLiteral("producto-precio-promo"), filaPrecioPromo_);
    ponerPrefijo(precioPromo_, QStringLiteral("$ "));
    if (actual_ && actual_->precioPromo) {
        precioPromo_->setText(numero(*actual_->precioPromo));
    }
    cpp->addWidget(precioPromo_);
    QLabel* errorPromo = lineaDeError(filaPrecioPromo_);
    errorPromo->setObjectName(QStringLiteral("producto-precio-promo-error"));
    errorPromo->setWordWrap(true);
    cpp->addWidget(errorPromo);
    lineas_.insert(QStringLiteral("precioPromo"), {errorPromo, precioPromo_});
    cp->addWidget(filaPrecioPromo_);

    hastaBoton_ = new QPushButton(promo_);
    hastaBoton_->setObjectName(QStringLiteral("producto-promo-hasta"));
    hastaBoton_->setProperty("variante", QStringLiteral("outlined"));
    hastaBoton_->setIcon(icono(Icono::calendario, tema.primary));
    connect(hastaBoton_, &QPushButton::clicked, this, [this] { elegirHasta(); });
    auto* filaHasta = new QHBoxLayout;
    filaHasta->addWidget(hastaBoton_);
    filaHasta->addStretch(1);
    cp->addLayout(filaHasta);
    QLabel* errorHasta = lineaDeError(promo_);
    errorHasta->setObjectName(QStringLiteral("producto-promo-hasta-error"));
    errorHasta->setWordWrap(true);
    cp->addWidget(errorHasta);
    // The date is chosen with a button, so there is no field to mark; ponerErrores() handles the
    // null by showing just the line.
    lineas_.insert(QStringLiteral("promoHasta"), {errorHasta, nullptr});
    c->addWidget(promo_);
    connect(enPromo_, &SwitchRow::toggled, this, [this] { refrescar(); });

    agotado_ = new SwitchRow(QStringLiteral("Agotado"),
                             QStringLiteral("El bot dice que está agotado."), cuerpo);
    agotado_->setObjectName(QStringLiteral("producto-agotado"));
    agotado_->setChecked(actual_ && actual_->agotado);
    c->addWidget(agotado_);

    activo_ = new SwitchRow(QStringLiteral("Visible para el cliente"), QString(), cuerpo);
    activo_->setObjectName(QStringLiteral("producto-activo"));
    // A new product starts visible.
    activo_->setChecked(!actual_ || actual_->activo);
    connect(activo_, &SwitchRow::toggled, this, [this] { refrescar(); });
    c->addWidget(activo_);

    // The stock widgets are built only with a shop. Code that reads them, such as refrescar(), has
    // to check tienda_ first.
    if (tienda_) {
        construirInventario(c, cuerpo);
    }

    c->addWidget(lineaDivisoria(cuerpo));
    c->addWidget(tituloDeSeccion(QStringLiteral("Fotos (opcional)"), cuerpo));
    notaDeFotos_ = rotulo(QString(), cuerpo, "apagado");
    notaDeFotos_->setWordWrap(true);
    c->addWidget(notaDeFotos_);
    // An empty place that keeps the photos' position in the form; refrescar() puts the row in it
    // and replaces it later.
    auto* lugar = new QVBoxLayout;
    lugar->setContentsMargins(0, 0, 0, 0);
    lugarDeFotos_ = lugar;
    c->addLayout(lugar);
    c->addStretch(1);

    desplazable_ = new DesplazableAMedida(cuerpo, this, 240);
    raiz->addWidget(desplazable_, 1);

    raiz->addWidget(lineaDivisoria(this));
    auto* pie = new QHBoxLayout;
    pie->setContentsMargins(16, 10, 16, 12);
    quitar_ = new QPushButton(QStringLiteral("Quitar"), this);
    quitar_->setObjectName(QStringLiteral("producto-quitar"));
    quitar_->setProperty("variante", QStringLiteral("text"));
    quitar_->setProperty("error", true);
    quitar_->setIcon(icono(Icono::papelera, tema.error));
    // Keeps this button from becoming the default one when it has the focus, so Enter stays with
    // Guardar.
    quitar_->setAutoDefault(false);
    connect(quitar_, &QPushButton::clicked, this, [this] { borrar(); });
    pie->addWidget(quitar_);
    pie->addStretch(1);
    guardar_ = new QPushButton(QStringLiteral("Guardar"), this);
    guardar_->setObjectName(QStringLiteral("producto-guardar"));
    guardar_->setProperty("variante", QStringLiteral("filled"));
    guardar_->setIcon(icono(Icono::visto, tema.onPrimary));
    guardar_->setDefault(true);
    giro_ = giroEnBoton(guardar_, QSize(20, 4));
    connect(guardar_, &QPushButton::clicked, this, [this] { guardar(); });
    pie->addWidget(guardar_);
    raiz->addLayout(pie);

    // Has to come after all the widgets are built, since it reads and changes them without
    // checking most of them for null.
    refrescar();
    pintarInventario();
}

// Defined here, where QNetworkAccessManager is a complete type, because destroying the unique_ptr
// in red_ needs its full definition.
EditorDeProducto::~EditorDeProducto() = default;

// Today in local time, by the API client's clock and not by the system's directly. The conversion
// matters near midnight: 02:00 UTC on the 5th is still the 4th in a zone five hours behind.
QDate EditorDeProducto::hoy() const {
    return servicios_.api.reloj().ahora().toLocalTime().date();
}

// Derives titles, help texts and visibility from actual_, the switches and the other state. It
// never writes into the text fields, so it can run at each keystroke or after a photo change
// without losing what was typed.
void EditorDeProducto::refrescar() {
    titulo_->setTexto(actual_ ? QStringLiteral("Editar producto")
                              : QStringLiteral("Nuevo producto"));
    const bool enPromo = enPromo_->isChecked();
    promo_->setVisible(enPromo);
    // The field of the unused mode is only hidden and keeps its text, so switching back and forth
    // loses nothing.
    filaPct_->setVisible(promoEnPorcentaje_);
    filaPrecioPromo_->setVisible(!promoEnPorcentaje_);
    // With 10 and 20 typed the help names 8 as the result and 10 as the price before. Without a
    // usable pair it falls back to the general example.
    const std::optional<double> conPct = precioConPorcentaje(precio_->text(), promoPct_->text());
    ayudaPct_->setText(
        conPct ? QStringLiteral("Queda en ") + dolares(*conPct) + QStringLiteral(" (antes ") +
                     dolares(leer(precio_->text()).value_or(0)) +
                     QStringLiteral("). Si cambias el precio, la promoción lo sigue.")
               : QStringLiteral("Por ejemplo, 20 para un 20 % menos."));
    hastaBoton_->setText(hasta_ ? QStringLiteral("Hasta el ") + diaYMes(*hasta_) +
                                      QStringLiteral(", incluido")
                                : QStringLiteral("Elegir hasta cuándo"));
    // With stock control the stock says whether it is sold out.
    const bool cuenta = tienda_ && controlaStock_->isChecked();
    // Hiding the switch does not reset it; cuerpo() still reads its state.
    agotado_->setVisible(!cuenta);
    if (tienda_) {
        controlaStock_->setSubtitulo(
            cuenta ? QStringLiteral("Disponible o agotado lo dice la cantidad. Al cliente nunca "
                                    "se le dice cuántas hay.")
                   : QStringLiteral("Sin cantidades, para lo que se hace por encargo: disponible "
                                    "o agotado lo marcas tú."));
        // The initial stock is asked for only while the product is new. The minimum also stays for
        // an existing product, unless it has entries in `ejes`.
        filaStockInicial_->setVisible(cuenta && !actual_);
        filaStockMinimo_->setVisible(cuenta && (!actual_ || actual_->ejes.empty()));
    }
    activo_->setSubtitulo(activo_->isChecked() ? QStringLiteral("El bot lo muestra y lo nombra.")
                                               : QStringLiteral("Apagado: el bot no lo menciona."));
    notaDeFotos_->setText(
        actual_ ? QStringLiteral("Si alguien manda esta foto o una captura, el bot reconoce el "
                                 "producto y le da sus datos.")
                : QStringLiteral("Guárdalo y aquí mismo podrás añadirle fotos."));
    // The row is built anew each time from actual_->fotos. A product not saved yet has no id to
    // attach photos to, so it gets no row.
    fotos_ =
        reemplazarPieza(lugarDeFotos_, fotos_, actual_ ? construirFotos() : nullptr, desplazable_);
    quitar_->setVisible(actual_.has_value());
    // Runs last so that the widgets rebuilt above also take the current busy state.
    ponerOcupado(ocupado_);
}

// Needs actual_ to be set, since it is read here without a check; refrescar() calls it only then.
QWidget* EditorDeProducto::construirFotos() {
    auto* fila = new FilaQueSeParte(nullptr, 8);
    fila->setObjectName(QStringLiteral("producto-fotos"));
    const AppTheme& tema = AppTheme::of(this);
    for (const FotoProducto& f : actual_->fotos) {
        auto* caja = new QWidget(fila);
        caja->setFixedSize(kLadoDeFotoEnEditor, kLadoDeFotoEnEditor);
        auto* capa = new QVBoxLayout(caja);
        capa->setContentsMargins(0, 0, 0, 0);
        auto* mini = new MiniaturaDeProducto(kLadoDeFotoEnEditor, f, red_.get(),
                                             servicios_.api.baseUrl(), caja);
        mini->setObjectName(QStringLiteral("producto-foto-") + f.id);
        capa->addWidget(mini);
        QToolButton* x =
            botonDeIcono(Icono::cerrar, QStringLiteral("Quitar foto"),
                         QStringLiteral("producto-foto-quitar-") + f.id, caja, tema.onSurface);
        x->setFixedSize(26, 26);
        // The button is placed by hand over the picture, outside the layout. At x = 60 with a
        // width of 26 it ends at 86, which leaves 2 pixels to the right edge, the same as above
        // it.
        x->move(kLadoDeFotoEnEditor - 28, 2);
        x->setEnabled(!ocupado_);
        // The id is copied for the handler because `f` refers into actual_, which is replaced
        // whenever the server answers with a new product.
        const QString id = f.id;
        connect(x, &QToolButton::clicked, this, [this, id] { quitarFoto(id); });
        fila->agregar(caja);
    }
    if (actual_->fotos.size() < kFotosComoMucho) {
        auto* caja = new QWidget(fila);
        caja->setFixedSize(kLadoDeFotoEnEditor, kLadoDeFotoEnEditor);
        auto* capa = new QVBoxLayout(caja);
        capa->setContentsMargins(0, 0, 0, 0);
        auto* anadir = new QToolButton(caja);
        anadir->setObjectName(QStringLiteral("producto-foto"));
        anadir->setProperty("variante", QStringLiteral("outlined"));
        anadir->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        anadir->setText(QStringLiteral("Añadir"));
        anadir->setIcon(icono(Icono::camara, tema.primary));
        anadir->setIconSize(QSize(24, 24));
        anadir->setFixedSize(kLadoDeFotoEnEditor, kLadoDeFotoEnEditor);
        anadir->setEnabled(!ocupado_);
        connect(anadir, &QToolButton::clicked, this, [this] { foto(); });
        capa->addWidget(anadir);
        fila->agregar(caja);
    }
    return fila;
}

// Marks a request as running. The flag matters as much as the disabled buttons: guardar(),
// borrar(), foto() and quitarFoto() test it on entry.
void EditorDeProducto::ponerOcupado(bool ocupado) {
    ocupado_ = ocupado;
    guardar_->setText(ocupado ? QStringLiteral("Guardando…") : QStringLiteral("Guardar"));
    giro_->setVisible(ocupado);
    habilitarConSuFoco(guardar_, !ocupado);
    quitar_->setEnabled(!ocupado);
    // These two may be null, depending on what was built, and so may the photo row below.
    if (nuevaCategoria_) {
        nuevaCategoria_->setEnabled(!ocupado);
    }
    if (combinaciones_) {
        combinaciones_->setEnabled(!ocupado);
    }
    if (fotos_) {
        // Looks the buttons up by type, which covers both the removal buttons and the tile that
        // adds a photo without keeping a list of them.
        for (QAbstractButton* b : fotos_->findChildren<QAbstractButton*>()) {
            b->setEnabled(!ocupado);
        }
    }
}

// Brings each line into step with errores_, clearing those without an entry, so a call with an
// empty map wipes all the messages. An error whose key has no line in lineas_ is not shown here.
void EditorDeProducto::ponerErrores() {
    for (auto it = lineas_.cbegin(); it != lineas_.cend(); ++it) {
        const std::optional<QString> error = errores_.contains(it.key())
                                                 ? std::optional<QString>(errores_.value(it.key()))
                                                 : std::nullopt;
        if (it->second) {
            mostrarError(it->first, it->second, error);
        } else {
            it->first->setText(error.value_or(QString()));
            it->first->setVisible(error.has_value());
        }
    }
}

// Adds to errores_ without emptying it, so the caller must clear it first; a leftover entry would
// make the result false. It does not stop at the first problem, so several fields can be marked at
// once.
bool EditorDeProducto::validar() {
    if (nombre_->text().trimmed().isEmpty()) {
        errores_.insert(QStringLiteral("nombre"), QStringLiteral("Ponle un nombre."));
    }
    if (const std::optional<QString> e = precioValido(precio_->text(), false)) {
        errores_.insert(QStringLiteral("precio"), *e);
    }
    if (enPromo_->isChecked()) {
        // Only the field of the chosen mode is checked, so old text in the hidden one cannot block
        // a save.
        if (promoEnPorcentaje_) {
            // Takes the same open range as precioConPorcentaje(): 0 and 100 are both refused.
            const std::optional<double> q = leer(promoPct_->text());
            if (!q) {
                errores_.insert(QStringLiteral("promoPorcentaje"),
                                QStringLiteral("¿Cuánto por ciento?"));
            } else if (!(*q > 0 && *q < 100)) {
                errores_.insert(QStringLiteral("promoPorcentaje"),
                                QStringLiteral("Entre 1 y 99 %."));
            }
        } else if (const std::optional<QString> e =
                       precioValido(precioPromo_->text(), true, precio_->text())) {
            errores_.insert(QStringLiteral("precioPromo"), *e);
        }
    }
    return errores_.isEmpty();
}

// Turns the form into the data to send, without validating it. The 0 for an unreadable price is
// just a fallback, since guardar() calls this after validar() has passed.
Json EditorDeProducto::cuerpo() const {
    Json c = Json::object();
    c["nombre"] = nombre_->text().trimmed().toStdString();
    c["precio"] = leer(precio_->text()).value_or(0);
    c["descripcion"] = textoDe(descripcion_).trimmed().toStdString();
    Json frases = Json::array();
    // Empty pieces are dropped: "cafe negro, , cafe sin azucar" gives two phrases.
    for (const QString& pieza : textoDe(frases_).split(u',')) {
        if (!pieza.trimmed().isEmpty()) {
            frases.push_back(pieza.trimmed().toStdString());
        }
    }
    c["frases"] = frases;
    if (enPromo_->isChecked()) {
        // In percentage mode both values go out: 10 at 20 % sends a promotion price of 8 and a
        // percentage of 20. In price mode the percentage is sent as null, even if its hidden field
        // still has text.
        const std::optional<double> promo =
            promoEnPorcentaje_ ? precioConPorcentaje(precio_->text(), promoPct_->text())
                               : leer(precioPromo_->text());
        c["precioPromo"] = promo ? Json(*promo) : Json();
        const std::optional<double> pct = leer(promoPct_->text());
        c["promoPorcentaje"] = promoEnPorcentaje_ && pct ? Json(*pct) : Json();
        c["promoHasta"] = hasta_ ? Json(claveDeDia(*hasta_).toStdString()) : Json();
    } else {
        // With the promotion off the three keys are sent as explicit nulls, not left out.
        c["precioPromo"] = nullptr;
        c["promoPorcentaje"] = nullptr;
        c["promoHasta"] = nullptr;
    }
    c["agotado"] = agotado_->isChecked();
    c["activo"] = activo_->isChecked();
    // The second argument tells whether the product is new. These keys are merged last, so one
    // that matches a key set above replaces its value.
    const Json inventario = datosDeInventario(valoresDeInventario(), !actual_);
    for (const auto& [clave, valor] : inventario.items()) {
        c[clave] = valor;
    }
    return c;
}

// Creates or updates, depending on actual_. A new product keeps the sheet open so that photos can
// follow; an edited one closes it.
QCoro::Task<void> EditorDeProducto::guardar() {
    if (ocupado_) {
        co_return;
    }
    // Errors of an earlier attempt, including those the server sent, are wiped from the map and
    // the screen before checking again.
    errores_.clear();
    ponerErrores();
    if (!validar()) {
        ponerErrores();
        co_return;
    }
    // Checked apart from validar(), so a missing date is reported only once the other fields are
    // right.
    if (enPromo_->isChecked() && !hasta_) {
        errores_.insert(QStringLiteral("promoHasta"), QStringLiteral("Elige hasta cuándo dura."));
        ponerErrores();
        co_return;
    }
    // Everything the request needs is copied into locals before the wait. They live in the
    // coroutine, so the request does not depend on the editor, and later typing does not change
    // what is sent.
    const QPointer<EditorDeProducto> vivo(this);
    const Json datos = cuerpo();
    const std::optional<QString> id = actual_ ? std::optional<QString>(actual_->id) : std::nullopt;
    const bool nuevo = !actual_;
    ProductosRemoteDataSource fuente = datos_;
    ponerOcupado(true);
    try {
        Producto guardado = co_await fuente.guardar(datos, id);
        if (!vivo) {
            co_return;
        }
        cambiado_ = true;
        // Adopting the answer gives the editor an id, so the next save updates this product and
        // does not create a second one. The busy state is lifted before refrescar(), which builds
        // the photo buttons from it.
        if (nuevo) {
            actual_ = std::move(guardado);
            ponerOcupado(false);
            refrescar();
            pintarInventario();
            showAppSnack(this,
                         QStringLiteral("Producto guardado. Ya puedes añadirle fotos aquí abajo."));
            co_return;
        }
        ponerOcupado(false);
        if (cerrar) {
            cerrar();
        }
        co_return;
    } catch (const ApiException& e) {
        if (!vivo) {
            co_return;
        }
        // The server's field names serve as keys here, so its messages land under the same lines
        // as the local ones.
        for (const auto& [campo, mensaje] : e.errors()) {
            errores_.insert(campo, mensaje);
        }
        ponerErrores();
        showAppSnack(this, e.firstError().value_or(e.message()), true);
    }
    // Reached only after a failure, since the successful paths return earlier. The form stays open
    // with its contents for another try.
    ponerOcupado(false);
}

QCoro::Task<void> EditorDeProducto::borrar() {
    if (!actual_ || ocupado_) {
        co_return;
    }
    const QPointer<EditorDeProducto> vivo(this);
    QString texto = QStringLiteral("Se borra con sus fotos.");
    // The question also names the buttons that will lose the product: with "Menú" and "Ofertas" it
    // ends in "«Menú», «Ofertas».".
    if (!actual_->botones.isEmpty()) {
        QStringList nombres;
        for (const QString& b : actual_->botones) {
            nombres << QStringLiteral("«") + b + QStringLiteral("»");
        }
        texto = QStringLiteral("Se borra con sus fotos, y deja de salir en ") +
                nombres.join(QStringLiteral(", ")) + u'.';
    }
    const Pregunta pregunta{.titulo = QStringLiteral("¿Quitar este producto?"),
                            .texto = texto,
                            .si = QStringLiteral("Quitar"),
                            .peligro = true,
                            .clave = QStringLiteral("producto-borrar")};
    const bool si = co_await preguntar(this, pregunta);
    // The product is checked again because the state may have changed while the question was open.
    if (!vivo || !si || !actual_) {
        co_return;
    }
    const QString id = actual_->id;
    ProductosRemoteDataSource fuente = datos_;
    try {
        co_await fuente.borrar(id);
        if (!vivo) {
            co_return;
        }
        // Has to be set before closing, because the sheet's finished handler reads it at that
        // moment.
        cambiado_ = true;
        if (cerrar) {
            cerrar();
        }
    } catch (const ApiException& e) {
        if (vivo) {
            showAppSnack(this, e.message(), true);
        }
    }
}

// Needs a saved product, for its id, and a file selector; without either it does nothing.
QCoro::Task<void> EditorDeProducto::foto() {
    if (!actual_ || ocupado_ || !servicios_.selector) {
        co_return;
    }
    const QPointer<EditorDeProducto> vivo(this);
    const ElegirArchivo elegir(*servicios_.selector);
    std::optional<ArchivoElegido> archivo;
    try {
        const QStringList extensiones{QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                      QStringLiteral("png"), QStringLiteral("webp")};
        archivo = co_await elegir.pedir(extensiones);
    } catch (const ErrorDeArchivo& e) {
        if (vivo) {
            showAppSnack(this, e.mensaje(), true);
        }
        co_return;
    }
    // No file means that nothing was chosen, which ends quietly without a message.
    if (!vivo || !archivo || !actual_) {
        co_return;
    }
    const QString ext = archivo->extension.toLower();
    // Both jpg and jpeg fall through to image/jpeg, as would any other extension.
    const QString tipo = ext == u"png"    ? QStringLiteral("image/png")
                         : ext == u"webp" ? QStringLiteral("image/webp")
                                          : QStringLiteral("image/jpeg");
    const QString id = actual_->id;
    const QByteArray bytes = archivo->bytes;
    ProductosRemoteDataSource fuente = datos_;
    // Set only once a file is in hand, so the form does not look busy while the user is still
    // choosing.
    ponerOcupado(true);
    try {
        Producto nuevo = co_await fuente.subirFoto(id, bytes, tipo);
        if (!vivo) {
            co_return;
        }
        cambiado_ = true;
        // The answer replaces the whole product, not just its photos. Texts typed but not saved
        // remain, because refrescar() leaves the fields alone.
        actual_ = std::move(nuevo);
        ponerOcupado(false);
        refrescar();
        co_return;
    } catch (const ApiException& e) {
        if (!vivo) {
            co_return;
        }
        showAppSnack(this, e.message(), true);
    }
    ponerOcupado(false);
}

// The photo's id is taken by value so that the coroutine owns it during the wait; the button that
// supplied it may be gone by then, as refrescar() rebuilds the row.
QCoro::Task<void> EditorDeProducto::quitarFoto(QString fotoId) {
    if (!actual_ || ocupado_) {
        co_return;
    }
    const QPointer<EditorDeProducto> vivo(this);
    const QString id = actual_->id;
    ProductosRemoteDataSource fuente = datos_;
    try {
        Producto nuevo = co_await fuente.borrarFoto(id, fotoId);
        if (!vivo) {
            co_return;
        }
        cambiado_ = true;
        actual_ = std::move(nuevo);
        refrescar();
    } catch (const ApiException& e) {
        if (vivo) {
            showAppSnack(this, e.message(), true);
        }
    }
}

// Lets the user pick the last day of the promotion, from today up to the limit topeDeOferta()
// gives. Without an earlier choice the calendar proposes a week ahead: on 10 March, the 17th.
QCoro::Task<void> EditorDeProducto::elegirHasta() {
    const QPointer<EditorDeProducto> vivo(this);
    const QDate dia = hoy();
    const QDate tope = topeDeOferta(QDateTime(dia, QTime(0, 0))).date();
    // A stored promotion that already ended starts on today, not before it.
    const QDate propuesto = hasta_.value_or(dia.addDays(7));
    // The comparison with today is applied last, so the initial day can never come before the
    // first one allowed.
    const QDate inicial = std::max(
        dia, dentroDelTope(QDateTime(propuesto, QTime(0, 0)), QDateTime(tope, QTime(0, 0))).date());
    const RangoDeFechas rango{.primera = dia, .inicial = inicial, .ultima = tope};
    const std::optional<QDate> elegido =
        co_await elegirFecha(this, QStringLiteral("Último día de la promoción (hasta 3 meses)"),
                             rango, QStringLiteral("producto-fecha"));
    if (!vivo || !elegido) {
        co_return;
    }
    hasta_ = *elegido;
    // Only the date's own error is removed; messages under other fields stay until the next save.
    errores_.remove(QStringLiteral("promoHasta"));
    ponerErrores();
    refrescar();
}

// Takes over a product that was changed outside guardar(). It counts as a write, so the sheet
// answers true even if the form itself is never saved, and the inventory part is painted again
// along with the rest.
void EditorDeProducto::alDia(const Producto& producto) {
    cambiado_ = true;
    actual_ = producto;
    refrescar();
    pintarInventario();
}
