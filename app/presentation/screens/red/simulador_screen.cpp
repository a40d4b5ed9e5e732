/*
 * Lets the supervisor try out businesses and guests and shows what they would earn, with the sums
 * done by the server. The typed values are kept as text in two lists; the fields are built from
 * them and write back by position. An edit restarts a short wait, after which the lists are turned
 * into cents and sent, while adding or removing a row also rebuilds the fields. Requests are
 * numbered so that a late answer cannot replace a newer one. The result card is rebuilt from the
 * last good answer, or shows the error or a spinner while there is none.
 */
#include "presentation/screens/red/simulador_screen.h"

#include "core/errors/api_exception.h"
#include "core/theme/app_theme.h"
#include "core/utils/numeros.h"
#include "presentation/widgets/app_card.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/content_container.h"
#include "presentation/widgets/estados.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/par_de_campos.h"
#include "presentation/widgets/retirar.h"

#include <QBoxLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

// Compared with the width of the window, not of this widget: at 899 the parts are stacked, at 900
// they stand side by side.
constexpr int kAnchoLadoALado = 900;
// Upper limit for the companies of one guest, since each becomes an entry in the list that is
// sent.
constexpr qint64 kEmpresasMaximas = 200;

// Cents of a typed amount; none for an empty, unreadable or absurd one.
std::optional<qint64> centavosDelSimulador(const QString& texto) {
    // An amount out of range arrives as an exception; it is turned into none here, so callers have
    // a single case for "no usable amount".
    try {
        return leerCentavos(texto);
    } catch (const NumeroFueraDeRango&) {
        return std::nullopt;
    }
}

// Judges one character at a time, so a text such as "1,,2" passes. Whether the whole can be read
// is decided later by centavosDelSimulador().
bool caracterDeMonto(QChar c) {
    return (c >= u'0' && c <= u'9') || c == u'.' || c == u',';
}

QLabel* lineaDelSimulador(const QString& texto, const QString& clave, QWidget* parent,
                          const char* rol = nullptr) {
    QLabel* etiqueta = rotulo(texto, parent, rol);
    etiqueta->setObjectName(clave);
    return etiqueta;
}

}  // namespace

// Opens with three businesses at "30" and one guest, so there is something to calculate before the
// user types. The containers come first, then their contents, because the build methods put their
// pieces into layouts made here.
SimuladorScreen::SimuladorScreen(ServiciosDeLaRed servicios, QWidget* parent)
    : QWidget(parent),
      datos_(servicios.api),
      reloj_(servicios.reloj),
      directas_(3, QStringLiteral("30")),
      invitados_{InvitadoDelSimulador{.nombre = QStringLiteral("Invitado 1")}} {
    setObjectName(QStringLiteral("simulador"));
    setProperty("rol", QStringLiteral("pagina"));
    setAttribute(Qt::WA_StyledBackground);

    auto* cuerpo = new QWidget;
    auto* columna = new QVBoxLayout(cuerpo);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(12);
    columna->addWidget(tituloDePagina(QStringLiteral("Simulador"), this, cuerpo));
    columna->addWidget(lineaDelSimulador(
        QStringLiteral("¿Cuánto ganarías con estas empresas y este equipo? Las mismas cuentas que "
                       "el cierre del mes."),
        QStringLiteral("sim-intro"), cuerpo, "apagado"));

    // colocar() addresses the two parts by position: the inputs must stay item 0 and the result
    // card item 1.
    disposicion_ = new QBoxLayout(QBoxLayout::LeftToRight);
    disposicion_->setSpacing(24);
    auto* entradas = new QWidget(cuerpo);
    lugarDeEntradas_ = new QVBoxLayout(entradas);
    lugarDeEntradas_->setContentsMargins(0, 0, 0, 0);
    disposicion_->addWidget(entradas);

    auto* dentroDelResultado = new QWidget;
    lugarDelResultado_ = new QVBoxLayout(dentroDelResultado);
    lugarDelResultado_->setContentsMargins(0, 0, 0, 0);
    auto* tarjeta = new AppCard(dentroDelResultado, QMargins(20, 20, 20, 20), {}, cuerpo);
    tarjeta->setObjectName(QStringLiteral("sim-resultado"));
    disposicion_->addWidget(tarjeta);
    columna->addLayout(disposicion_);
    columna->addStretch();

    desplazable_ = desplazableSinMarco(new ContentContainer(cuerpo), this);
    desplazable_->setObjectName(QStringLiteral("sim-desplazable"));
    auto* marco = new QVBoxLayout(this);
    marco->setContentsMargins(0, 0, 0, 0);
    marco->addWidget(desplazable_);

    // From here on the order counts: both places and desplazable_ already exist, as the two build
    // calls use them. With no answer yet, mostrarResultado() puts up the spinner, and calcular()
    // replaces it when the first request ends. That call is not awaited, so the constructor does
    // not wait for the server.
    construirEntradas();
    mostrarResultado();
    colocar();
    calcular();
}

SimuladorScreen::~SimuladorScreen() = default;

void SimuladorScreen::resizeEvent(QResizeEvent* evento) {
    QWidget::resizeEvent(evento);
    colocar();
}

void SimuladorScreen::colocar() {
    const bool ancho = window()->width() >= kAnchoLadoALado;
    // Resize events come in a stream while a window is dragged; the layout is touched just when
    // the threshold is crossed.
    if (ancho_ == ancho) {
        return;
    }
    ancho_ = ancho;
    // The inputs come first in the layout: on the left when wide, under the result when not.
    disposicion_->setDirection(ancho ? QBoxLayout::LeftToRight : QBoxLayout::BottomToTop);
    // Side by side the inputs and the result share the spare width 3 to 2. Stacked, the factors
    // would act on the height, so they go back to 0.
    disposicion_->setStretch(0, ancho ? 3 : 0);
    disposicion_->setStretch(1, ancho ? 2 : 0);
    // When wide, the card keeps its own height at the top instead of stretching down beside a long
    // list of inputs. An empty alignment lets it fill its cell again when stacked.
    disposicion_->setAlignment(disposicion_->itemAt(1)->widget(),
                               ancho ? Qt::AlignTop : Qt::Alignment());
}

// Called after each edit. The wait starts over every time, so typing "125" without a pause leads
// to one request and not three. Passing this as the context ties the callback to the screen.
void SimuladorScreen::cambio() {
    espera_.cancel();
    espera_ = reloj_.singleShot(kQuietud, this, [this] { calcular(); });
}

// Reads the inputs, asks the server and shows the outcome. The lists are copied before the wait,
// so edits made meanwhile do not alter the request under way; they start another through cambio().
QCoro::Task<void> SimuladorScreen::calcular() {
    const QPointer<SimuladorScreen> vivo(this);
    // A wait still pending would ask again for the same inputs.
    espera_.cancel();
    std::vector<qint64> directas;
    for (const QString& monto : directas_) {
        // Empty, unreadable and zero amounts are left out, so a half-filled row does not count as
        // a business: "30", "" and "0" send one amount.
        if (const std::optional<qint64> cents = centavosDelSimulador(monto); cents && *cents > 0) {
            directas.push_back(*cents);
        }
    }
    std::vector<InvitadoSimulado> equipo;
    for (const InvitadoDelSimulador& invitado : invitados_) {
        bool leido = false;
        // An empty or unreadable number leaves leido false and counts as 0 companies. The guest is
        // still sent, with an empty list.
        const qint64 empresas = invitado.empresas.trimmed().toLongLong(&leido);
        // Clamped before it sizes a vector: "9999" becomes 200.
        const qint64 cuantas = leido ? std::clamp<qint64>(empresas, 0, kEmpresasMaximas) : 0;
        // Unlike the user's own rows, a guest's unreadable amount is kept as 0, so the number of
        // companies stays as typed.
        const qint64 monto = centavosDelSimulador(invitado.monto).value_or(0);
        // Round brackets matter in the vector: 3 companies at 3000 cents give {3000, 3000, 3000},
        // while braces would give the two values {3, 3000}.
        equipo.push_back(InvitadoSimulado{.nombre = invitado.nombre.trimmed(),
                                          .montos = std::vector<qint64>(cuantas, monto)});
    }
    // Numbers this request and makes it the current one. If request 1 answers after request 2 has
    // started, 1 no longer equals pedido_ and its outcome is dropped, be it an answer or an error.
    const int numero = ++pedido_;
    try {
        Simulacion simulacion = co_await datos_.simular(directas, equipo);
        // vivo is tested first, because pedido_ is a member and cannot be read once the screen is
        // gone.
        if (!vivo || numero != pedido_) {
            co_return;
        }
        respuesta_ = std::move(simulacion);
        error_.reset();
    } catch (const ApiException& e) {
        if (!vivo || numero != pedido_) {
            co_return;
        }
        // respuesta_ is left alone: if figures were shown before, resultado() keeps showing them.
        error_ = e.message();
    }
    mostrarResultado();
}

// Needed when rows are added or removed, not when text changes: an edit already stands in its
// field, and a rebuild would replace the field being typed in.
void SimuladorScreen::construirEntradas() {
    piezaDeEntradas_ =
        reemplazarPieza(lugarDeEntradas_, piezaDeEntradas_, entradas(), desplazable_);
}

QLineEdit* SimuladorScreen::campoMonto(const QString& texto, const QString& clave,
                                       const QString& etiqueta, QWidget* parent) {
    auto* campo = new QLineEdit(parent);
    campo->setObjectName(clave);
    campo->setAccessibleName(etiqueta);
    // The filter is set before the text, so it is in place for the starting value too.
    soloCaracteres(campo, caracterDeMonto, 12);
    // setText() does not emit textEdited, the signal the callers connect to. Filling a field
    // therefore neither writes back to the lists nor asks for a calculation.
    campo->setText(texto);
    campo->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    ponerPrefijo(campo, QStringLiteral("$ "));
    return campo;
}

// Builds the whole input column from directas_ and invitados_. Handlers capture the row's position
// by value and look the entry up again when they run, because references into the lists would not
// survive a row being added or removed.
QWidget* SimuladorScreen::entradas() {
    const AppTheme& tema = AppTheme::of(this);
    auto* pieza = new QWidget;
    pieza->setObjectName(QStringLiteral("sim-entradas"));
    auto* columna = new QVBoxLayout(pieza);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(8);

    columna->addWidget(tituloDeSeccion(QStringLiteral("Tus empresas"), pieza));
    columna->addWidget(notaPequena(QStringLiteral("Lo que paga cada una al mes, con IVA."), pieza));
    for (std::size_t i = 0; i < directas_.size(); ++i) {
        const QString etiqueta = QStringLiteral("Empresa %1").arg(i + 1);
        auto* fila = new QHBoxLayout;
        fila->setSpacing(8);
        auto* dato = new QVBoxLayout;
        dato->setSpacing(4);
        dato->addWidget(etiquetaDeCampo(etiqueta, pieza));
        QLineEdit* campo =
            campoMonto(directas_[i], QStringLiteral("sim-directa-%1").arg(i), etiqueta, pieza);
        connect(campo, &QLineEdit::textEdited, this, [this, i](const QString& texto) {
            directas_[i] = texto;
            cambio();
        });
        dato->addWidget(campo);
        fila->addLayout(dato, 1);
        QToolButton* quitar = botonDeIcono(Icono::quitarContorno, QStringLiteral("Quitar"),
                                           QStringLiteral("sim-quitar-empresa-%1").arg(i), pieza);
        // Removing a row shifts the later ones, so their captured positions are stale until the
        // rebuild. With three rows, taking out 0 turns the former row 1 into row 0, labelled
        // "Empresa 1" and with handlers to match.
        connect(quitar, &QToolButton::clicked, this, [this, i] {
            directas_.erase(directas_.begin() + qsizetype(i));
            construirEntradas();
            cambio();
        });
        fila->addWidget(quitar, 0, Qt::AlignBottom);
        columna->addLayout(fila);
    }
    auto* anadirEmpresa = new QPushButton(QStringLiteral("Añadir empresa"), pieza);
    anadirEmpresa->setObjectName(QStringLiteral("sim-anadir-empresa"));
    anadirEmpresa->setProperty("variante", QStringLiteral("text"));
    anadirEmpresa->setIcon(icono(Icono::mas, tema.primary));
    connect(anadirEmpresa, &QPushButton::clicked, this, [this] {
        // The list changes first, as construirEntradas() draws from it; the new row starts at "30"
        // like the opening ones.
        directas_.push_back(QStringLiteral("30"));
        construirEntradas();
        cambio();
    });
    columna->addWidget(anadirEmpresa, 0, Qt::AlignLeft);

    columna->addSpacing(12);
    columna->addWidget(tituloDeSeccion(QStringLiteral("Tu equipo"), pieza));
    columna->addWidget(notaPequena(
        QStringLiteral("Cada invitado directo: cuántas empresas tiene y cuánto paga cada una."),
        pieza));
    for (std::size_t i = 0; i < invitados_.size(); ++i) {
        // Good for this pass of the loop alone; the handlers below use the position instead.
        const InvitadoDelSimulador& invitado = invitados_[i];
        CuerpoDeTarjeta cuerpo = cuerpoDeTarjeta();
        QWidget* dentro = cuerpo.dentro;
        cuerpo.columna->setSpacing(8);
        auto* cabeza = new QHBoxLayout;
        cabeza->setSpacing(8);
        auto* dato = new QVBoxLayout;
        dato->setSpacing(4);
        dato->addWidget(etiquetaDeCampo(QStringLiteral("Nombre"), dentro));
        auto* nombre = new QLineEdit(invitado.nombre, dentro);
        nombre->setObjectName(QStringLiteral("sim-equipo-nombre-%1").arg(i));
        nombre->setAccessibleName(QStringLiteral("Nombre"));
        // A new name also asks for a calculation, since the result lines print the names that come
        // back in the answer.
        connect(nombre, &QLineEdit::textEdited, this, [this, i](const QString& texto) {
            invitados_[i].nombre = texto;
            cambio();
        });
        dato->addWidget(nombre);
        cabeza->addLayout(dato, 1);
        QToolButton* quitar = botonDeIcono(Icono::quitarContorno, QStringLiteral("Quitar"),
                                           QStringLiteral("sim-quitar-invitado-%1").arg(i), dentro);
        connect(quitar, &QToolButton::clicked, this, [this, i] {
            invitados_.erase(invitados_.begin() + qsizetype(i));
            construirEntradas();
            cambio();
        });
        cabeza->addWidget(quitar, 0, Qt::AlignBottom);
        cuerpo.columna->addLayout(cabeza);

        // Made without a parent, like conMonto below; both are handed to ParDeCampos, which sets
        // the two fields out as a pair.
        auto* conEmpresas = new QWidget;
        auto* columnaDeEmpresas = new QVBoxLayout(conEmpresas);
        columnaDeEmpresas->setContentsMargins(0, 0, 0, 0);
        columnaDeEmpresas->setSpacing(4);
        columnaDeEmpresas->addWidget(etiquetaDeCampo(QStringLiteral("Empresas"), conEmpresas));
        auto* empresas = new QLineEdit(conEmpresas);
        empresas->setObjectName(QStringLiteral("sim-equipo-empresas-%1").arg(i));
        empresas->setAccessibleName(QStringLiteral("Empresas"));
        soloCaracteres(
            empresas, [](QChar c) { return c >= u'0' && c <= u'9'; }, 4);
        empresas->setText(invitado.empresas);
        empresas->setInputMethodHints(Qt::ImhDigitsOnly);
        connect(empresas, &QLineEdit::textEdited, this, [this, i](const QString& texto) {
            invitados_[i].empresas = texto;
            cambio();
        });
        columnaDeEmpresas->addWidget(empresas);

        auto* conMonto = new QWidget;
        auto* columnaDeMonto = new QVBoxLayout(conMonto);
        columnaDeMonto->setContentsMargins(0, 0, 0, 0);
        columnaDeMonto->setSpacing(4);
        const QString paga = QStringLiteral("Paga cada una");
        columnaDeMonto->addWidget(etiquetaDeCampo(paga, conMonto));
        QLineEdit* monto = campoMonto(invitado.monto, QStringLiteral("sim-equipo-monto-%1").arg(i),
                                      paga, conMonto);
        connect(monto, &QLineEdit::textEdited, this, [this, i](const QString& texto) {
            invitados_[i].monto = texto;
            cambio();
        });
        columnaDeMonto->addWidget(monto);
        cuerpo.columna->addWidget(new ParDeCampos(conEmpresas, conMonto, dentro));
        // The card is closed once its column has all its rows.
        columna->addWidget(cuerpo.tarjeta(QStringLiteral("sim-invitado-%1").arg(i), pieza));
    }
    auto* anadirInvitado = new QPushButton(QStringLiteral("Añadir invitado"), pieza);
    anadirInvitado->setObjectName(QStringLiteral("sim-anadir-invitado"));
    anadirInvitado->setProperty("variante", QStringLiteral("text"));
    anadirInvitado->setIcon(icono(Icono::mas, tema.primary));
    // The number is the size before the insertion plus one, so a second guest is "Invitado 2".
    // After a removal a name can repeat: with 1, 2 and 3, taking out the first and adding one
    // gives another "Invitado 3". Rows are told apart by position, so equal names do not mix them
    // up.
    connect(anadirInvitado, &QPushButton::clicked, this, [this] {
        invitados_.push_back(InvitadoDelSimulador{
            .nombre = QStringLiteral("Invitado %1").arg(invitados_.size() + 1)});
        construirEntradas();
        cambio();
    });
    columna->addWidget(anadirInvitado, 0, Qt::AlignLeft);
    return pieza;
}

void SimuladorScreen::mostrarResultado() {
    piezaDelResultado_ =
        reemplazarPieza(lugarDelResultado_, piezaDelResultado_, resultado(), desplazable_);
}

// An answer wins over an error: the message is shown just while no calculation has succeeded, and
// without either there is the spinner. The figures are printed as the server sent them; nothing is
// worked out again here.
QWidget* SimuladorScreen::resultado() {
    if (!respuesta_) {
        if (error_) {
            return lineaDelSimulador(*error_, QStringLiteral("sim-error"), this, "error");
        }
        return cargandoCentrado(QStringLiteral("sim-cargando"));
    }
    const Simulacion& s = *respuesta_;
    const AppTheme& tema = AppTheme::of(this);
    auto* pieza = new QWidget;
    pieza->setObjectName(QStringLiteral("sim-cifras"));
    auto* columna = new QVBoxLayout(pieza);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(6);
    columna->addWidget(lineaDelSimulador(QStringLiteral("Ganarías al mes"),
                                         QStringLiteral("sim-ganarias"), pieza, "apagado"));
    QLabel* total = lineaDelSimulador(centavos(s.totalCents), QStringLiteral("sim-total"), pieza);
    QFont grande = tema.textStyle(TextStyle::headlineSmall, total->font());
    grande.setWeight(QFont::Bold);
    total->setFont(grande);
    columna->addWidget(total);
    columna->addWidget(lineaDivisoria(pieza));
    columna->addWidget(tituloDeSeccion(QStringLiteral("Tus empresas"), pieza));
    columna->addWidget(lineaDelSimulador(
        QStringLiteral("• %1 empresas activas → %2 %").arg(s.empresas).arg(s.porcentaje),
        QStringLiteral("sim-activas"), pieza));
    columna->addWidget(
        lineaDelSimulador(QStringLiteral("• Pagan %1 al mes sin IVA").arg(centavos(s.baseCents)),
                          QStringLiteral("sim-base"), pieza));
    columna->addWidget(lineaDelSimulador(QStringLiteral("• %1 % de %2 = %3")
                                             .arg(s.porcentaje)
                                             .arg(centavos(s.baseCents), centavos(s.montoCents)),
                                         QStringLiteral("sim-directa"), pieza));
    // Present when at least one business pays below the base plan, whose price the line gives as
    // the reason.
    if (s.noCuentan > 0) {
        columna->addWidget(
            lineaDelSimulador(QStringLiteral("• %1 no cuentan: pagan menos que el plan base (%2).")
                                  .arg(s.noCuentan)
                                  .arg(centavos(s.planBaseCents)),
                              QStringLiteral("sim-no-cuentan"), pieza, "error"));
    }
    // Without a next percentage in the answer the hint is left out.
    if (s.siguientePorcentaje) {
        columna->addWidget(lineaDelSimulador(
            QStringLiteral("• Con una empresa más: %1 % sobre todas.").arg(*s.siguientePorcentaje),
            QStringLiteral("sim-siguiente"), pieza, "primario"));
    }
    if (!s.equipo.empty()) {
        columna->addSpacing(6);
        columna->addWidget(tituloDeSeccion(QStringLiteral("Tu equipo"), pieza));
        int indice = 0;
        for (const EquipoSimulado& invitado : s.equipo) {
            // A guest whose name was cleared still gets a line, under a general word.
            const QString nombre =
                invitado.nombre.isEmpty() ? QStringLiteral("Invitado") : invitado.nombre;
            // The typed name stays outside the text that arg() fills in; a name such as "%1" would
            // otherwise be replaced by a figure.
            columna->addWidget(
                lineaDelSimulador(QStringLiteral("• ") + nombre +
                                      QStringLiteral(": %1 empresas → %2 % = %3")
                                          .arg(invitado.empresas)
                                          .arg(invitado.porcentaje)
                                          .arg(centavos(invitado.montoCents)),
                                  QStringLiteral("sim-equipo-linea-%1").arg(indice++), pieza));
        }
    }
    columna->addSpacing(6);
    QLabel* nota = notaPequena(
        QStringLiteral("Es un cálculo con los números que escribes, no una promesa: lo que se "
                       "cobra de verdad depende de lo que paguen las empresas cada mes."),
        pieza);
    nota->setObjectName(QStringLiteral("sim-nota"));
    columna->addWidget(nota);
    return pieza;
}
