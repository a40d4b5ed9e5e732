/*
 * Shows the prices held by a PreciosProvider as a column of cards and lets them be edited one at a
 * time. The provider's `changed` signal rebuilds the whole content from its load state, so the
 * rows are throwaway widgets and the provider stays the source of the amounts. A click on a row
 * starts an editor coroutine, which describes its question in a PedidoDeCantidad, waits for the
 * shared amount dialog, saves through the provider and reports the outcome in a snack. The editors
 * never touch the rows: a new amount shows at the next `changed`. Amounts are whole numbers with
 * an implied number of decimal places, 2 for prices (cents) and 6 for message rates and AI
 * spending (micros), and the helpers at the top turn them into text and back.
 */
#include "presentation/screens/precios/precios_screen.h"

#include "core/theme/app_theme.h"
#include "core/utils/decimal.h"
#include "core/utils/numeros.h"
#include "presentation/providers/precios_provider.h"
#include "presentation/widgets/app_card.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/content_container.h"
#include "presentation/widgets/estados.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/preguntar.h"
#include "presentation/widgets/retirar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>

namespace {

// A cent has 2 decimal places and a micro 6, so they differ by a factor of 10^4: 500 cents are
// 5'000'000 micros, that is 5.00 $.
constexpr int kMicrosPorCentavo = 10'000;

// The singular goes with exactly 1, so 0 takes the plural ("0 empresas"). The words are read as
// UTF-8, which lets callers pass accented literals.
QString plural(qint64 n, const char* uno, const char* varios) {
    return QString::number(n) + u' ' + QString::fromUtf8(n == 1 ? uno : varios);
}

QString empresas(qint64 n) {
    return plural(n, "empresa", "empresas");
}

// The labels inside a tappable row let its clicks through.
void dejarPasar(QWidget* w) {
    // Qt applies this attribute to the widget's children as well, so setting it on a container
    // covers the labels inside it.
    w->setAttribute(Qt::WA_TransparentForMouseEvents);
}

// A row that opens its dialog: `izquierda` (its label and lines), `derecha` (the amount) and a
// small pencil at the end.
QPushButton* renglonConLapiz(const QString& clave, QWidget* izquierda, QLabel* derecha,
                             QWidget* parent) {
    // `izquierda` and `derecha` may arrive without a parent: the row adopts both, and they are
    // deleted with it. `derecha` is also renamed here, so an object name given to it earlier is
    // lost.
    QPushButton* fila = renglonPulsable(clave, parent);
    auto* linea = new QHBoxLayout(fila);
    // A QPushButton works out its size from its own text and icon and ignores a layout placed
    // inside it. This constraint makes the layout's minimum the button's minimum; without it a row
    // with two lines of text could be squeezed.
    linea->setSizeConstraint(QLayout::SetMinimumSize);
    linea->setContentsMargins(8, 6, 8, 6);
    linea->setSpacing(12);
    izquierda->setParent(fila);
    linea->addWidget(izquierda, 1);
    derecha->setParent(fila);
    derecha->setObjectName(clave + QStringLiteral("-valor"));
    derecha->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    linea->addWidget(derecha, 0, Qt::AlignVCenter);
    auto* lapiz = new QLabel(fila);
    lapiz->setPixmap(icono(Icono::lapiz, AppTheme::of(parent).onSurfaceVariant).pixmap(16, 16));
    linea->addWidget(lapiz, 0, Qt::AlignVCenter);
    // The button itself has to get the press wherever it lands, on the text, the amount or the
    // pencil.
    for (QWidget* w : {izquierda, static_cast<QWidget*>(derecha), static_cast<QWidget*>(lapiz)}) {
        dejarPasar(w);
    }
    return fila;
}

// A card: its title, its muted explanation, then what the caller adds to `columna`.
struct TarjetaDePrecios {
    // Kept because the card is not finished yet: after adding its rows the caller must call
    // `cuerpo.tarjeta(...)` with a name and a parent. `cuerpo.dentro` is the parent for those
    // rows.
    CuerpoDeTarjeta cuerpo;
    QVBoxLayout* columna;
};
TarjetaDePrecios tarjetaCon(const QString& titulo, const QString& texto) {
    CuerpoDeTarjeta cuerpo = cuerpoDeTarjeta(titulo);
    // An empty text leaves no label behind, so no blank line opens the card.
    if (!texto.isEmpty()) {
        cuerpo.columna->addWidget(rotulo(texto, cuerpo.dentro, "apagado"));
    }
    return {cuerpo, cuerpo.columna};
}

}  // namespace

// Writes the amount without losing a digit, with at least `decimales` places. With 6 places and 2
// wanted, 5'000'000 gives "5.00" while 1'234'567 stays "1.234567". It fills the edit field, where
// a rounded text would change the stored amount on saving.
QString cantidadExacta(qint64 unidades, int lugares, int decimales) {
    QString texto = conPunto(unidades, lugares);
    // Padding case: 5 with 0 places and 2 wanted has no point yet, so it gets "." and then "00".
    // With 1 place the point is already there and a single zero is added.
    if (decimales > lugares) {
        // Fewer places than asked: zeros after them.
        texto +=
            (lugares == 0 ? QStringLiteral(".") : QString()) + QString(decimales - lugares, u'0');
        return texto;
    }
    // Trailing zeros go, down to `decimales` places.
    for (int sobran = lugares - decimales; sobran > 0 && texto.endsWith(u'0'); --sobran) {
        texto.chop(1);
    }
    // With `decimales` at 0 the loop can take every decimal and leave "5."; the bare point goes
    // too.
    if (texto.endsWith(u'.')) {
        texto.chop(1);
    }
    return texto;
}

// The display form: rounds to `decimales` places, then writes exactly that many. Both place counts
// passed on are equal, so cantidadExacta neither pads nor trims. What it drops is gone from the
// text, so it suits labels and not a field that is read back.
QString cantidadConPunto(qint64 unidades, int lugares, int decimales) {
    const qint64 redondeada = Decimal(unidades, lugares).redondeado(decimales);
    return cantidadExacta(redondeada, decimales, decimales);
}

// Turns typed text into whole units of `lugares` places, or into a message for the user; one of
// the two is set in each result. "12,50" with 2 places becomes 1250.
LecturaDeCantidad leerCantidad(const QString& texto, int lugares, qint64 minimo) {
    const QString invalida = QStringLiteral("Escribe una cantidad válida");
    // A comma is accepted as the decimal mark by turning it into a point before parsing.
    QString escrito = texto;
    escrito.replace(u',', u'.');
    // Past what a count holds the amount is as wrong as a word: it never wraps.
    qint64 cantidad = 0;
    // Both the parsing and the scaling to `lugares` places sit inside the try, so a number too
    // large at either step ends as the ordinary invalid message and the exception never reaches
    // the dialog.
    try {
        const std::optional<Decimal> numero = Decimal::leer(escrito);
        if (!numero || numero->negativo()) {
            return {.error = invalida};
        }
        cantidad = numero->redondeado(lugares);
    } catch (const NumeroFueraDeRango&) {
        return {.error = invalida};
    }
    // The minimum is checked after rounding: with 2 places and a minimum of 1, "0.004" has already
    // become 0 and is refused. Checking the typed number instead would let it through and store a
    // zero.
    if (cantidad < minimo) {
        return {.error = QStringLiteral("No puede ser cero")};
    }
    return {.cantidad = cantidad};
}

PreciosScreen::PreciosScreen(PreciosProvider& precios, QWidget* parent)
    : QWidget(parent), precios_(precios) {
    setObjectName(QStringLiteral("precios-screen"));
    setProperty("rol", QStringLiteral("pagina"));
    // A QWidget subclass does not paint a style sheet background by itself; this attribute makes
    // it do so.
    setAttribute(Qt::WA_StyledBackground);
    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);

    auto* cuerpo = new QWidget;
    auto* columna = new QVBoxLayout(cuerpo);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(4);
    columna->addWidget(tituloDePagina(QStringLiteral("Precios"), this, cuerpo));
    columna->addWidget(
        rotulo(QStringLiteral("Lo que cobras y lo que cobra Meta."), cuerpo, "apagado"));
    columna->addSpacing(12);
    lugar_ = new QVBoxLayout;
    lugar_->setContentsMargins(0, 0, 0, 0);
    columna->addLayout(lugar_, 1);
    desplazable_ = desplazableSinMarco(new ContentContainer(cuerpo), this);
    raiz->addWidget(desplazable_);

    // The connection is made before the first drawing and before any load, so no state change
    // falls between them. With `this` as context it ends with the screen.
    connect(&precios_, &SessionNotifier::changed, this, [this] { mostrar(); });
    mostrar();
    // The load waits for the next turn of the event loop, outside the constructor, and is dropped
    // if the screen dies first. The state is read again at that moment: a provider that is already
    // loading, loaded or failed is not asked again.
    QTimer::singleShot(0, this, [this] {
        if (precios_.state() == LoadState::idle) {
            precios_.load();
        }
    });
}

// Builds one new piece for the current state and swaps it for the previous one. It runs on every
// `changed`, so nothing may keep a pointer to a row beyond the next signal.
void PreciosScreen::mostrar() {
    QWidget* nueva = nullptr;
    switch (precios_.state()) {
        // Idle looks the same as loading because the constructor draws once before its deferred
        // load has started.
        case LoadState::idle:
        case LoadState::loading:
            nueva = cargandoCentrado(QStringLiteral("precios-cargando"));
            break;
        case LoadState::error: {
            const QString texto = precios_.error().value_or(QStringLiteral("Error al cargar"));
            auto* error = new ErrorState(texto, [this] { precios_.load(); });
            error->setObjectName(QStringLiteral("precios-error"));
            nueva = error;
            break;
        }
        case LoadState::ready:
            nueva = tarjetas();
            break;
    }
    // `pieza_` has to take the returned value: it is what the next call hands over as the piece to
    // replace.
    pieza_ = reemplazarPieza(lugar_, pieza_, nueva, desplazable_);
}

// Builds all the cards from what the provider holds now. The order of the blocks is the order on
// screen. The lambdas capture by reference, which works because they run before this function
// returns; the click handlers of the rows hold copies instead.
QWidget* PreciosScreen::tarjetas() {
    auto* todas = new QWidget;
    todas->setObjectName(QStringLiteral("precios-tarjetas"));
    auto* columna = new QVBoxLayout(todas);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(16);
    const std::vector<Precio> precios = precios_.precios();

    {
        CuerpoDeTarjeta c = cuerpoDeTarjeta();
        c.columna->addWidget(
            rotulo(QStringLiteral("Un cliente con todos los canales paga"), c.dentro, "apagado"));
        QLabel* total =
            rotulo(cantidadConPunto(precios_.totalConTodo(), 2, 2) + QStringLiteral(" $ al mes"),
                   c.dentro);
        total->setObjectName(QStringLiteral("precios-total"));
        total->setFont(AppTheme::of(this).textStyle(TextStyle::headlineSmall, total->font()));
        c.columna->addWidget(total);
        QLabel* base =
            rotulo(QStringLiteral("Con solo el plan base: ") +
                       cantidadConPunto(precios_.baseCents(), 2, 2) + QStringLiteral(" $."),
                   c.dentro);
        base->setObjectName(QStringLiteral("precios-solo-base"));
        c.columna->addWidget(base);
        columna->addWidget(c.tarjeta(QStringLiteral("precios-totales"), todas));
    }

    // Makes a card with a row for each price that `entra` accepts, in the provider's order. The
    // card is added even when no price matches, so optional cards need a check before the call.
    const auto tarjetaDe = [&](const QString& clave, const QString& titulo, const QString& texto,
                               const std::function<bool(const Precio&)>& entra) {
        TarjetaDePrecios t = tarjetaCon(titulo, texto);
        for (const Precio& p : precios) {
            if (entra(p)) {
                t.columna->addWidget(_Linea(p, t.cuerpo.dentro));
            }
        }
        columna->addWidget(t.cuerpo.tarjeta(clave, todas));
    };
    tarjetaDe(QStringLiteral("precios-plan"), QStringLiteral("Tu plan"),
              QStringLiteral("Lo que paga cada cliente al mes por tener el bot."),
              [](const Precio& p) { return p.esBase(); });
    // The base price is excluded by name in every filter after the first, so it cannot appear a
    // second time should it also answer to another kind.
    tarjetaDe(QStringLiteral("precios-canales"), QStringLiteral("Canales"),
              QStringLiteral("Se suman al plan. A 0 entran incluidos en la base."),
              [](const Precio& p) { return !p.esBase() && p.esCanal(); });
    // Tells whether a non-base price of the given kind exists, taking the Precio method as a
    // pointer. It guards the next two cards, which would otherwise show a title and an explanation
    // with no rows.
    const auto hay = [&](bool (Precio::*es)() const) {
        return std::any_of(precios.begin(), precios.end(),
                           [&](const Precio& p) { return !p.esBase() && (p.*es)(); });
    };
    if (hay(&Precio::esEquipo)) {
        tarjetaDe(QStringLiteral("precios-equipo"), QStringLiteral("Equipo"),
                  QStringLiteral("El plan incluye cuatro personas además del propietario. Cada "
                                 "una de más suma esto a su cuota. En la ficha de un cliente se "
                                 "pueden regalar plazas, con fecha de fin o sin ella."),
                  [](const Precio& p) { return !p.esBase() && p.esEquipo(); });
    }
    if (hay(&Precio::esFicha)) {
        tarjetaDe(QStringLiteral("precios-fichas"), QStringLiteral("Profesionales sin cuenta"),
                  QStringLiteral("Un médico que atiende pacientes pero no entra al panel no "
                                 "gasta una plaza: tiene ficha. Se cobra por las que usa, no por "
                                 "las que contrata. A 0 no se cobran."),
                  [](const Precio& p) { return !p.esBase() && p.esFicha(); });
    }

    {
        TarjetaDePrecios t = tarjetaCon(
            QStringLiteral("Precios personalizados"),
            QStringLiteral("Para los casos especiales. Una empresa grande cuesta más de "
                           "mantener, y aquí paga otro número sin tocar lo que pagan los demás. Lo "
                           "que no toques aquí cobra el precio normal. El tamaño de cada empresa "
                           "se pone en su ficha."));
        for (const QString& tamano : {QStringLiteral("mediana"), QStringLiteral("grande")}) {
            t.columna->addSpacing(8);
            QLabel* cabeza = etiquetaDeCampo(nombreDelTamano(tamano) + QStringLiteral(" · ") +
                                                 empresas(precios_.cuantasDe(tamano)),
                                             t.cuerpo.dentro);
            cabeza->setObjectName(QStringLiteral("escalon-") + tamano);
            t.columna->addWidget(cabeza);
            for (const Precio& p : precios) {
                // Channels get no row per size: only the base, team and `esFicha` prices can be
                // customised here.
                if (p.esBase() || p.esEquipo() || p.esFicha()) {
                    t.columna->addWidget(_LineaEscalon(tamano, p, t.cuerpo.dentro));
                }
            }
        }
        columna->addWidget(t.cuerpo.tarjeta(QStringLiteral("precios-personalizados"), todas));
    }

    {
        TarjetaDePrecios t = tarjetaCon(
            QStringLiteral("Lo que cobra Meta por mensaje"),
            QStringLiteral("Esto no es tuyo: sale del saldo del cliente. Meta no publica tarifa "
                           "propia para Ecuador —entra en «Resto de Latinoamérica»—, así que hay "
                           "que copiarlas de su tabla."));
        for (const TarifaMeta& tarifa : precios_.tarifas()) {
            t.columna->addWidget(_LineaTarifa(tarifa, t.cuerpo.dentro));
        }
        columna->addWidget(t.cuerpo.tarjeta(QStringLiteral("precios-meta"), todas));
    }

    // Without caps the whole AI card is left out, and the month's spending with it, since
    // gastoDeIA is called from here alone.
    if (const std::vector<TopeIA> topes = precios_.topesIA(); !topes.empty()) {
        TarjetaDePrecios t = tarjetaCon(
            QStringLiteral("Inteligencia artificial"),
            QStringLiteral("La paga la plataforma: la clave de Claude es tuya. Cada tamaño tiene "
                           "un tope al mes; al llegar, el bot de ese cliente sigue con sus "
                           "preguntas frecuentes y el menú hasta el mes siguiente."));
        for (const TopeIA& tope : topes) {
            t.columna->addWidget(lineaDeTope(tope, t.cuerpo.dentro));
        }
        t.columna->addWidget(lineaDivisoria(t.cuerpo.dentro));
        t.columna->addWidget(gastoDeIA(t.cuerpo.dentro));
        columna->addWidget(t.cuerpo.tarjeta(QStringLiteral("precios-ia"), todas));
    }
    columna->addStretch();
    return todas;
}

QWidget* PreciosScreen::_Linea(const Precio& precio, QWidget* parent) {
    QLabel* derecha = nullptr;
    // The base price is written as an amount even at 0; any other price at 0 reads "Incluido" in
    // the muted style.
    if (precio.esBase() || precio.cents != 0) {
        derecha = textoPlano(cantidadConPunto(precio.cents, 2, 2) + QStringLiteral(" $"));
    } else {
        derecha = textoPlano(QStringLiteral("Incluido"));
        derecha->setProperty("rol", QStringLiteral("apagado"));
    }
    QPushButton* fila = renglonConLapiz(QStringLiteral("precio-") + precio.key,
                                        rotulo(precio.label, nullptr), derecha, parent);
    fila->setAccessibleName(precio.label);
    // The handler keeps its own copy of the price, as the vector it came from is gone by the time
    // of the click. The returned task is not awaited: QCoro starts it at once and it runs on by
    // itself.
    connect(fila, &QPushButton::clicked, this, [this, precio] { _editarPrecio(precio); });
    return fila;
}

QWidget* PreciosScreen::_LineaEscalon(const QString& tamano, const Precio& precio,
                                      QWidget* parent) {
    const QString clave = QStringLiteral("escalon-") + tamano + u'-' + precio.key;
    const qint64 cents = precios_.centsDe(tamano, precio);
    // The comparison of amounts decides the look. With a normal price of 5000 cents and 9000 for
    // this size, the row shows "$90.00" in bold with "Normal: $50.00" under the name; with equal
    // amounts it shows a single muted figure.
    const bool distinto = cents != precio.cents;
    auto* izquierda = new QWidget;
    auto* textos = new QVBoxLayout(izquierda);
    textos->setContentsMargins(0, 0, 0, 0);
    textos->setSpacing(0);
    QLabel* nombre = rotulo(precio.label, izquierda);
    dejarPasar(nombre);
    textos->addWidget(nombre);
    if (distinto) {
        QLabel* normal = notaPequena(
            QStringLiteral("Normal: $") + cantidadConPunto(precio.cents, 2, 2), izquierda);
        normal->setObjectName(clave + QStringLiteral("-normal"));
        dejarPasar(normal);
        textos->addWidget(normal);
    }
    QLabel* derecha = textoPlano(QStringLiteral("$") + cantidadConPunto(cents, 2, 2));
    if (distinto) {
        derecha->setProperty("rol", QStringLiteral("primario"));
        QFont negrita = derecha->font();
        negrita.setBold(true);
        derecha->setFont(negrita);
    } else {
        derecha->setProperty("rol", QStringLiteral("apagado"));
    }
    QPushButton* fila = renglonConLapiz(clave, izquierda, derecha, parent);
    fila->setAccessibleName(precio.label + QStringLiteral(" · ") + nombreDelTamano(tamano));
    connect(fila, &QPushButton::clicked, this,
            [this, tamano, precio] { _editarPersonalizado(tamano, precio); });
    return fila;
}

QWidget* PreciosScreen::_LineaTarifa(const TarifaMeta& tarifa, QWidget* parent) {
    // Zero is tested on the exact micros, not on the rounded text: 40 micros shows as "0.0000 $"
    // and not as "Sin coste". A rate of 25'000 shows as "0.0250 $".
    QLabel* derecha = textoPlano(tarifa.micros == 0 ? QStringLiteral("Sin coste")
                                                    : cantidadConPunto(tarifa.micros, 6, 4) +
                                                          QStringLiteral(" $"));
    QPushButton* fila = renglonConLapiz(QStringLiteral("tarifa-") + tarifa.category,
                                        rotulo(tarifa.label, nullptr), derecha, parent);
    fila->setAccessibleName(tarifa.label);
    connect(fila, &QPushButton::clicked, this, [this, tarifa] { _editarTarifa(tarifa); });
    return fila;
}

QWidget* PreciosScreen::lineaDeTope(const TopeIA& tope, QWidget* parent) {
    QString valor;
    // No value and zero are opposites here: none means unlimited, 0 means the plan has no AI. The
    // test for none must come first, as the next one dereferences the optional.
    if (!tope.micros) {
        valor = QStringLiteral("Sin tope");
    } else if (*tope.micros == 0) {
        valor = QStringLiteral("Sin IA");
    } else {
        valor = cantidadConPunto(*tope.micros, 6, 2) + QStringLiteral(" $ al mes");
    }
    const QString titulo = QStringLiteral("Tope · ") + nombreDelTamano(tope.tamano);
    QPushButton* fila = renglonConLapiz(QStringLiteral("tope-ia-") + tope.tamano,
                                        rotulo(titulo, nullptr), textoPlano(valor), parent);
    fila->setAccessibleName(titulo);
    connect(fila, &QPushButton::clicked, this, [this, tope] { _editarTopeIA(tope); });
    return fila;
}

QWidget* PreciosScreen::gastoDeIA(QWidget* parent) {
    auto* bloque = new QWidget(parent);
    auto* columna = new QVBoxLayout(bloque);
    columna->setContentsMargins(8, 4, 8, 0);
    columna->setSpacing(8);
    // Puts a label and its value in one row. A value made without a parent, such as `gastado`,
    // gets `bloque` as its parent when the row's layout joins `columna`.
    const auto linea = [&](QLabel* izquierda, QLabel* derecha) {
        auto* fila = new QHBoxLayout;
        fila->setSpacing(12);
        fila->addWidget(izquierda, 1);
        derecha->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        fila->addWidget(derecha, 0, Qt::AlignVCenter);
        columna->addLayout(fila);
    };
    QLabel* gastado =
        textoPlano(cantidadConPunto(precios_.gastoIADelMes(), 6, 2) + QStringLiteral(" $"));
    gastado->setObjectName(QStringLiteral("gasto-ia-del-mes"));
    linea(etiquetaDeCampo(QStringLiteral("Gastado este mes"), bloque), gastado);
    int n = 0;
    for (const ConsumoIAEmpresa& c : precios_.consumoIA()) {
        // Companies with neither a call nor any spending this month are left out; one of the two
        // is enough to be listed.
        if (c.llamadas < 1 && c.gastadoMicros < 1) {
            continue;
        }
        QString derecha = cantidadConPunto(c.gastadoMicros, 6, 2) + QStringLiteral(" $");
        bool alTope = false;
        if (c.topeMicros) {
            // A cap of 0 counts as 100 % to avoid dividing by zero. The product is done in 128
            // bits because spending times 100 could overflow 64. The division truncates: 4'999'999
            // of 5'000'000 gives 99 %, so with a positive cap "100 %" appears only once it is
            // reached.
            const qint64 porcentaje =
                *c.topeMicros == 0 ? 100 : qint64(__int128(c.gastadoMicros) * 100 / *c.topeMicros);
            derecha += QStringLiteral(" · ") + QString::number(porcentaje) + QStringLiteral(" %");
            // Compares the exact amounts, so spending equal to the cap already counts as reached.
            // With a cap of 0 any listed company is marked, even with nothing spent.
            alTope = c.gastadoMicros >= *c.topeMicros;
        }
        // `n` advances for listed companies only, so the object names run without gaps, and an `n`
        // still at 0 after the loop means nobody was listed.
        const QString clave = QStringLiteral("consumo-ia-") + QString::number(n++);
        QLabel* nombre =
            rotulo(c.nombre + QStringLiteral(" · ") + plural(c.llamadas, "uso", "usos"), bloque);
        nombre->setObjectName(clave);
        QLabel* gasto = textoPlano(derecha, bloque);
        gasto->setObjectName(clave + QStringLiteral("-valor"));
        if (alTope) {
            gasto->setProperty("rol", QStringLiteral("error"));
        }
        linea(nombre, gasto);
    }
    if (n == 0) {
        QLabel* nada = rotulo(QStringLiteral("Este mes ninguna empresa ha usado IA todavía."),
                              bloque, "apagado");
        nada->setObjectName(QStringLiteral("consumo-ia-ninguno"));
        columna->addWidget(nada);
    }
    return bloque;
}

// The dialog shared by the four editors. The result has three outcomes: `quitar` set, `cantidad`
// set, or neither, which covers both a cancelled dialog and an unchanged amount. The members of
// the screen are not used after the wait, so the callers are the ones to check that it still
// exists.
QCoro::Task<CantidadPedida> PreciosScreen::_pedirCantidad(PedidoDeCantidad pedido) {
    HojaDeDialogo h = hojaDeDialogo(pedido.titulo);
    h.columna->addWidget(notaPequena(pedido.ayuda, h.raiz));
    auto* campo = new QLineEdit(h.raiz);
    campo->setObjectName(QStringLiteral("precios-cantidad-campo"));
    campo->setAccessibleName(pedido.titulo);
    campo->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // Shows each stored digit, even beyond `decimales`, so that opening and saving without typing
    // gives back the same amount.
    campo->setText(cantidadExacta(pedido.inicial, pedido.lugares, pedido.decimales));
    auto* prefijo = new QLabel(QStringLiteral("$ "), h.raiz);
    auto* fila = new QHBoxLayout;
    fila->setSpacing(4);
    fila->addWidget(prefijo);
    fila->addWidget(campo, 1);
    h.columna->addLayout(fila);
    QLabel* error = lineaDeError(h.raiz);
    error->setObjectName(QStringLiteral("precios-cantidad-error"));
    h.columna->addWidget(error);

    QPushButton* cancelar =
        h.boton(QStringLiteral("Cancelar"), QStringLiteral("precios-cantidad-cancelar"), "text");
    QPushButton* quitar = nullptr;
    // The third button exists only when the caller supplies its text; `quitar` stays null
    // otherwise and is checked again before connecting.
    if (pedido.quitar) {
        quitar = h.boton(*pedido.quitar, QStringLiteral("precios-cantidad-quitar"), "text");
    }
    QPushButton* guardar =
        h.boton(QStringLiteral("Guardar"), QStringLiteral("precios-cantidad-guardar"), "filled");
    guardar->setDefault(true);
    AppSheet* hoja = h.hoja(this, QStringLiteral("precios-cantidad"), 440);

    // Shared between the button handlers, which fill it, and the coroutine, which reads it after
    // the sheet has closed.
    auto respuesta = std::make_shared<CantidadPedida>();
    // `textEdited` fires for the user's typing and not for setText, so an error message goes away
    // as soon as the text is corrected.
    QObject::connect(campo, &QLineEdit::textEdited, hoja,
                     [error, campo] { mostrarError(error, campo, std::nullopt); });
    QObject::connect(cancelar, &QPushButton::clicked, hoja, &QDialog::reject);
    if (quitar) {
        QObject::connect(quitar, &QPushButton::clicked, hoja, [hoja, respuesta] {
            respuesta->quitar = true;
            hoja->accept();
        });
    }
    QObject::connect(guardar, &QPushButton::clicked, hoja, [hoja, campo, error, respuesta, pedido] {
        const LecturaDeCantidad leida = leerCantidad(campo->text(), pedido.lugares, pedido.minimo);
        // On a bad amount the sheet stays open with the message, and the typed text is kept for
        // correcting.
        if (!leida.cantidad) {
            mostrarError(error, campo, leida.error);
            return;
        }
        // The same amount again changes nothing: nothing to send.
        if (leida.cantidad != pedido.actual) {
            respuesta->cantidad = leida.cantidad;
        }
        hoja->accept();
    });
    // Deferred until the event loop runs again, once the sheet is being opened. With the text
    // selected, the first key replaces the old amount.
    QTimer::singleShot(0, campo, [campo] {
        campo->setFocus();
        campo->selectAll();
    });
    const int fin = co_await hoja->abrir();
    // Only an accepted sheet yields what the handlers wrote; any other way of closing returns an
    // empty answer.
    co_return fin == QDialog::Accepted ? *respuesta : CantidadPedida{};
}

// The save calls return an error text or none, and none means success; `bien` is shown just in
// that case.
void PreciosScreen::avisar(const std::optional<QString>& error, const QString& bien) {
    if (error) {
        showAppSnack(this, *error, true);
    } else {
        showAppSnack(this, bien);
    }
}

// `precio` is taken by value because the coroutine outlives the click, and the row that started it
// can be replaced while the dialog is open.
QCoro::Task<void> PreciosScreen::_editarPrecio(Precio precio) {
    // The screen can be destroyed during either wait. `vivo` turns null then, and it is checked
    // after each one before any member is used.
    const QPointer<PreciosScreen> vivo(this);
    PedidoDeCantidad pedido{.inicial = precio.cents, .actual = precio.cents};
    if (precio.esBase()) {
        pedido.titulo = QStringLiteral("Precio del plan base");
        pedido.ayuda = QStringLiteral("Lo que paga cada cliente al mes por tener el bot.");
        // One cent is the least the base plan can cost, so 0 is refused there. The other kinds
        // leave the minimum at its default, and their help texts offer 0 as a choice.
        pedido.minimo = 1;
    } else if (precio.esEquipo()) {
        pedido.titulo = QStringLiteral("Precio por persona adicional");
        pedido.ayuda = QStringLiteral(
            "Lo que se suma a la cuota de un cliente por cada persona más en su equipo.");
    } else if (precio.esFicha()) {
        pedido.titulo = QStringLiteral("Precio por profesional sin cuenta");
        pedido.ayuda = QStringLiteral(
            "Lo que se suma al mes por cada persona que atiende pacientes sin entrar al panel. "
            "A 0 no se cobran. Para cobrárselo solo a los grandes, déjalo a 0 aquí y ponle "
            "precio abajo, en Precios personalizados.");
    } else {
        pedido.titulo = QStringLiteral("Precio de ") + precio.label;
        pedido.ayuda = QStringLiteral(
            "Lo que se suma al plan por desbloquear este canal. Ponlo "
            "a 0 para incluirlo en el plan base.");
    }
    const CantidadPedida pedida = co_await _pedirCantidad(pedido);
    if (!vivo || !pedida.cantidad) {
        co_return;
    }
    const qint64 cents = *pedida.cantidad;
    const QString key = precio.key;
    const std::optional<QString> error = co_await precios_.guardarPrecio(key, cents);
    if (vivo) {
        avisar(error, QStringLiteral("Precio actualizado"));
    }
}

QCoro::Task<void> PreciosScreen::_editarTarifa(TarifaMeta tarifa) {
    const QPointer<PreciosScreen> vivo(this);
    const PedidoDeCantidad pedido{
        .titulo = tarifa.label,
        .ayuda = QStringLiteral("Lo que cobra META por cada mensaje de esta categoría. No es "
                                "tuyo: se descuenta del saldo del cliente. Míralo en la tabla de "
                                "tarifas de Meta para «Resto de Latinoamérica»."),
        .inicial = tarifa.micros,
        .actual = tarifa.micros,
        .lugares = 6,
        .decimales = 4};
    const CantidadPedida pedida = co_await _pedirCantidad(pedido);
    if (!vivo || !pedida.cantidad) {
        co_return;
    }
    const qint64 micros = *pedida.cantidad;
    const QString categoria = tarifa.category;
    const std::optional<QString> error = co_await precios_.guardarTarifa(categoria, micros);
    if (vivo) {
        avisar(error, QStringLiteral("Tarifa actualizada"));
    }
}

QCoro::Task<void> PreciosScreen::_editarPersonalizado(QString tamano, Precio precio) {
    const QPointer<PreciosScreen> vivo(this);
    // The amounts and the company count are read before the dialog opens, so its text and its
    // check for an unchanged amount refer to that moment even if the provider reloads meanwhile.
    const qint64 actual = precios_.centsDe(tamano, precio);
    const qint64 normal = precio.cents;
    const qint64 n = precios_.cuantasDe(tamano);
    PedidoDeCantidad pedido{
        .titulo = precio.label + QStringLiteral(" · ") + nombreDelTamano(tamano),
        .ayuda = QStringLiteral("Lo que paga este escalón. En la lista normal son $") +
                 cantidadConPunto(normal, 2, 2) + QStringLiteral(". Afecta a ") + empresas(n) +
                 u'.',
        .inicial = actual,
        .actual = actual};
    // Going back to the normal price is offered only when this size pays a different one.
    if (actual != normal) {
        pedido.quitar = QStringLiteral("Volver al precio normal");
    }
    const CantidadPedida pedida = co_await _pedirCantidad(pedido);
    if (!vivo || (!pedida.quitar && !pedida.cantidad)) {
        co_return;
    }
    // None tells the provider to drop the custom price, which is different from sending 0, a real
    // price of nothing.
    const std::optional<qint64> cents = pedida.quitar ? std::nullopt : pedida.cantidad;
    const QString key = precio.key;
    const std::optional<QString> error = co_await precios_.guardarPersonalizado(cents, key, tamano);
    if (vivo) {
        avisar(error, pedida.quitar ? QStringLiteral("Vuelve al precio normal")
                                    : QStringLiteral("Precio guardado"));
    }
}

QCoro::Task<void> PreciosScreen::_editarTopeIA(TopeIA tope) {
    const QPointer<PreciosScreen> vivo(this);
    const QString nombre = nombreDelTamano(tope.tamano);
    PedidoDeCantidad pedido{
        .titulo = QStringLiteral("Tope de IA · ") + nombre,
        .ayuda = QStringLiteral("Lo máximo que puede gastar en IA al mes cada empresa de este "
                                "tamaño. Lo pagas tú: la clave de Claude es de la plataforma. Al "
                                "llegar, su bot sigue con las preguntas frecuentes y el menú "
                                "hasta el mes siguiente. A 0, su plan no incluye IA. Afecta a ") +
                 empresas(precios_.cuantasDe(tope.tamano)) + u'.',
        .inicial = tope.micros.value_or(500 * kMicrosPorCentavo),
        .actual = tope.micros,
        .lugares = 6,
        .decimales = 2};
    if (tope.micros) {
        pedido.quitar = QStringLiteral("Sin tope");
    }
    const CantidadPedida pedida = co_await _pedirCantidad(pedido);
    if (!vivo || (!pedida.quitar && !pedida.cantidad)) {
        co_return;
    }
    // Three meanings reach the provider: none removes the cap, 0 leaves this size without AI, and
    // a positive amount is the monthly limit in micros.
    const std::optional<qint64> micros = pedida.quitar ? std::nullopt : pedida.cantidad;
    const QString tamano = tope.tamano;
    const std::optional<QString> error = co_await precios_.guardarTopeIA(tamano, micros);
    if (vivo) {
        avisar(error, pedida.quitar ? QStringLiteral("Sin tope") : QStringLiteral("Tope guardado"));
    }
}
