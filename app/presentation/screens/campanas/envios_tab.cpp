/*
 * Draws the campaigns as a function of the holder: each `changed` signal runs `seguir()`, which
 * picks one of three views (spinner, error or list) and rebuilds a piece only when what it was
 * built from has changed. The cards keep no link to the holder; their stop button calls back into
 * the tab with the campaign's id. Writes go the other way, through two coroutines that ask the
 * holder and leave the redrawing to its next signal. `ponerGuardando()` closes each pass, because
 * the buttons of freshly built cards have to take the current write state.
 */
#include "presentation/screens/campanas/envios_tab.h"

#include "core/theme/app_theme.h"
#include "presentation/providers/campanas_provider.h"
#include "presentation/screens/campanas/nueva_campana.h"
#include "presentation/widgets/app_card.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/boton_flotante.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/estados.h"
#include "presentation/widgets/fila_que_se_parte.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/pildora_tenida.h"
#include "presentation/widgets/retirar.h"
#include "presentation/widgets/texto_recortado.h"
#include "presentation/widgets/tirar_para_refrescar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <utility>

namespace {

// The chip's colour: going out in the brand's, finished in green, a draft in amber (it still
// needs the business), stopped or unknown in grey.
QColor colorDeEstadoDeCampana(const QString& estado, const AppTheme& tema) {
    if (estado == u"enviando") {
        return tema.primary;
    }
    if (estado == u"enviada") {
        return QColor::fromRgba(AppColors::kVerde);
    }
    if (estado == u"borrador") {
        return QColor::fromRgba(AppColors::kAmbar);
    }
    return tema.onSurfaceVariant;
}

}  // namespace

// One figure of a campaign: the number in bold, then what it counts.
class FichaDeCampana::Dato final : public QWidget {
public:
    Dato(qint64 numero, const QString& etiqueta, bool enError, QWidget* parent) : QWidget(parent) {
        const AppTheme& tema = AppTheme::of(parent);
        auto* fila = new QHBoxLayout(this);
        // The right margin parts one figure from the next in the row.
        fila->setContentsMargins(0, 0, 8, 0);
        fila->setSpacing(0);
        // The layout has no spacing, so the blank added to the number is what separates it from
        // its label, as in "12 entregados".
        QLabel* cifra = textoPlano(QString::number(numero) + u' ', this);
        cifra->setObjectName(QStringLiteral("dato-numero"));
        QFont negrita = tema.textStyle(TextStyle::labelLarge, cifra->font());
        negrita.setWeight(QFont::Bold);
        cifra->setFont(negrita);
        if (enError) {
            cifra->setProperty("rol", QStringLiteral("error"));
        }
        fila->addWidget(cifra);
        QLabel* texto = textoPlano(etiqueta, this);
        texto->setFont(tema.textStyle(TextStyle::bodySmall, texto->font()));
        fila->addWidget(texto);
    }
};

QString FichaDeCampana::etiquetaDeEstado(const QString& estado) {
    if (estado == u"borrador") {
        return QStringLiteral("Sin lanzar");
    }
    if (estado == u"enviando") {
        return QStringLiteral("Saliendo");
    }
    if (estado == u"enviada") {
        return QStringLiteral("Terminada");
    }
    if (estado == u"detenida") {
        return QStringLiteral("Detenida");
    }
    // A state with no wording of its own is shown raw, so a new one from the server still reads as
    // something; its chip falls to grey.
    return estado;
}

FichaDeCampana::FichaDeCampana(const Campana& campana, std::function<void()> detener,
                               QWidget* parent)
    : QWidget(parent) {
    // The id makes each object name unique among the cards, and the names of the inner pieces all
    // grow from it.
    const QString clave = QStringLiteral("campana-") + campana.id;
    setObjectName(clave);
    const AppTheme& tema = AppTheme::of(this);
    // Built without a parent and filled first; the card at the end of the constructor receives it.
    auto* dentro = new QWidget;
    auto* columna = new QVBoxLayout(dentro);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(8);

    auto* cabeza = new QHBoxLayout;
    cabeza->setSpacing(12);
    QLabel* nombre = rotulo(campana.nombre, dentro);
    nombre->setObjectName(clave + QStringLiteral("-nombre"));
    QFont titulo = tema.textStyle(TextStyle::titleMedium, nombre->font());
    titulo.setWeight(QFont::DemiBold);
    nombre->setFont(titulo);
    // The name takes the spare width. The chip keeps its own and sits at the top, so it stays
    // beside the first line when a long name wraps.
    cabeza->addWidget(nombre, 1);
    auto* estado =
        new PildoraTenida(etiquetaDeEstado(campana.estado),
                          colorDeEstadoDeCampana(campana.estado, tema), std::nullopt, dentro);
    estado->setObjectName(clave + QStringLiteral("-estado"));
    cabeza->addWidget(estado, 0, Qt::AlignTop);
    columna->addLayout(cabeza);

    auto* mensaje = new TextoRecortado(campana.mensaje, 3, dentro);
    mensaje->setObjectName(clave + QStringLiteral("-mensaje"));
    mensaje->setProperty("rol", QStringLiteral("apagado"));
    mensaje->setFont(tema.textStyle(TextStyle::bodySmall, mensaje->font()));
    columna->addWidget(mensaje);

    auto* datos = new FilaQueSeParte(dentro);
    datos->setObjectName(clave + QStringLiteral("-datos"));
    // The label is part of the object name, so rewording a label also changes the key of its
    // figure.
    const auto dato = [&](qint64 numero, const QString& etiqueta, bool enError = false) {
        auto* d = new Dato(numero, etiqueta, enError, datos);
        d->setObjectName(clave + QStringLiteral("-dato-") + etiqueta);
        datos->agregar(d);
    };
    // The delivered figure is shown even at zero, the other three when above zero. With 40 sent, 0
    // pending, 3 skipped and 0 failed the row reads "40 entregados" and "3 no alcanzables".
    dato(campana.enviados, QStringLiteral("entregados"));
    if (campana.pendientes > 0) {
        dato(campana.pendientes, QStringLiteral("por salir"));
    }
    if (campana.saltados > 0) {
        dato(campana.saltados, QStringLiteral("no alcanzables"));
    }
    if (campana.fallados > 0) {
        dato(campana.fallados, QStringLiteral("fallaron"), true);
    }
    columna->addWidget(datos);

    if (campana.saliendo()) {
        QLabel* nota = notaPequena(
            QStringLiteral("Saliendo poco a poco, unos veinte por minuto. De golpe es lo que hace "
                           "que Meta mire un número con lupa."),
            dentro);
        nota->setObjectName(clave + QStringLiteral("-nota"));
        columna->addWidget(nota);
        detener_ = new QPushButton(QStringLiteral("Detener lo que queda"), dentro);
        detener_->setObjectName(clave + QStringLiteral("-detener"));
        detener_->setProperty("variante", QStringLiteral("text"));
        detener_->setIcon(icono(Icono::detener, tema.primary));
        // The callback moves into the connection and lives as long as it. For a campaign in
        // another state it is dropped unused, and `detener_` stays null, which `ponerGuardando()`
        // tests for.
        connect(detener_, &QPushButton::clicked, this, std::move(detener));
        columna->addWidget(detener_, 0, Qt::AlignLeft);
    }

    auto* marco = new QVBoxLayout(this);
    marco->setContentsMargins(0, 0, 0, 0);
    marco->addWidget(new AppCard(dentro, QMargins(20, 20, 20, 20), {}, this));
}

// Creates the lasting pieces once: the spinner, the scrolling list with an empty place for the
// cards, and the floating button. The error and the cards come and go, so `seguir()` makes them.
// All three lasting pieces must exist before that first call, since it sets their visibility
// without testing for null.
EnviosTab::EnviosTab(CampanasProvider& campanas, FileSelector* selector, QWidget* parent)
    : QWidget(parent), campanas_(&campanas), selector_(selector) {
    setObjectName(QStringLiteral("envios"));
    marco_ = new QVBoxLayout(this);
    marco_->setContentsMargins(0, 0, 0, 0);
    marco_->setSpacing(0);

    cargando_ = cargandoCentrado(QStringLiteral("envios-cargando"), this);
    marco_->addWidget(cargando_);

    auto* columna = new QWidget;
    auto* vertical = new QVBoxLayout(columna);
    vertical->setContentsMargins(0, 0, 0, 0);
    vertical->setSpacing(0);
    lugar_ = new QVBoxLayout;
    lugar_->setContentsMargins(0, 0, 0, 0);
    vertical->addLayout(lugar_);
    // The floating button never covers the last card.
    vertical->addSpacing(BotonFlotante::kHueco);
    vertical->addStretch();
    const QPointer<CampanasProvider> fuente = campanas_;
    desplazable_ = columnaDesplazable(
        columna, QStringLiteral("envios-lista"),
        [fuente]() -> QCoro::Task<void> {
            // The pull asks for a load without spinner because `seguir()` hides the list while the
            // state is `loading`, and the list is what the user is pulling.
            if (fuente) {
                const bool showSpinner = false;
                co_await fuente->load(showSpinner);
            }
        },
        this);
    marco_->addWidget(desplazable_);

    nueva_ = new BotonFlotante(Icono::megafono, QStringLiteral("Nueva campaña"),
                               QStringLiteral("envios-nueva"), this);
    connect(nueva_, &QPushButton::clicked, this, [this] { nuevaCampana(); });

    connect(&campanas, &SessionNotifier::changed, this, &EnviosTab::seguir);
    // The signal reports later changes only, so the state the holder has now must be read by hand.
    seguir();
}

EnviosTab::~EnviosTab() = default;

// Maps the holder's state to what is visible and can be called any number of times. The flags
// `cargando` and `fallo` exclude each other, and the list and the floating button show when
// neither is set.
void EnviosTab::seguir() {
    if (!campanas_) {
        return;
    }
    const LoadState estado = campanas_->estado();
    // Before the first load the spinner stands in: the screen starts it on its first frame.
    const bool cargando = estado == LoadState::idle || estado == LoadState::loading;
    const bool fallo = estado == LoadState::error;
    cargando_->setVisible(cargando);
    desplazable_->setVisible(!cargando && !fallo);
    nueva_->setVisible(!cargando && !fallo);

    if (fallo) {
        const QString texto =
            campanas_->error().value_or(QStringLiteral("No se pudieron cargar las campañas."));
        // A repeated failure with the same text keeps the widget already there; a different text
        // replaces it. The retry captures the guarded holder and not the tab, so it needs nothing
        // from this object.
        if (!error_ || errorMostrado_ != texto) {
            const QPointer<CampanasProvider> fuente = campanas_;
            auto* nuevo = new ErrorState(texto, [fuente] {
                if (fuente) {
                    fuente->load(true);
                }
            });
            nuevo->setObjectName(QStringLiteral("envios-error"));
            error_ = reemplazarPieza(marco_, error_, nuevo);
            errorMostrado_ = texto;
        }
    } else if (error_) {
        // `error_` is a plain pointer, so it is cleared along with the widget. The remembered text
        // goes too, and the next failure starts from a clean slate even if it says the same.
        retirar(error_);
        error_ = nullptr;
        errorMostrado_.reset();
    }

    if (!cargando && !fallo) {
        // The reachable total enters as a yes or no, so going from 5 people to 3 rebuilds nothing,
        // while going from 3 to 0 does. `firma_` starts empty and an empty optional differs from
        // any value, which makes the first successful pass build the list.
        Firma firma{.sinAlcance = campanas_->alcanzablesEnTotal() == 0,
                    .campanas = campanas_->campanas()};
        if (firma_ != firma) {
            // The signature is stored before the call to `lista()`, which reads the campaigns from
            // `firma_` and not from the holder.
            firma_ = std::move(firma);
            cuerpo_ = reemplazarPieza(lugar_, cuerpo_, lista(), desplazable_);
        }
    }
    ponerGuardando();
}

// Builds the whole list anew from `firma_`, which must hold a value. Having nobody to write to
// wins over having campaigns: with three campaigns, one of them going out and nobody reachable,
// the result is the notice followed by that one card.
QWidget* EnviosTab::lista() {
    auto* lista = new QWidget;
    lista->setObjectName(QStringLiteral("envios-tarjetas"));
    auto* columna = new QVBoxLayout(lista);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(12);
    const auto tarjeta = [this, lista, columna](const Campana& campana) {
        const QString id = campana.id;
        // The id is copied into the callback because `campana` refers to an element of `firma_`,
        // which the next rebuild replaces.
        columna->addWidget(new FichaDeCampana(
            campana, [this, id] { detener(id); }, lista));
    };
    if (firma_->sinAlcance) {
        auto* vacio = new EmptyState(
            Icono::grupo, QStringLiteral("Todavía no hay a quién escribir"),
            QStringLiteral("Crea un área en la pestaña de al lado y mete gente desde los chats. "
                           "Cuando haya alguien alcanzable por WhatsApp o Telegram, aquí podrás "
                           "lanzar una promoción."),
            std::nullopt, {}, lista);
        vacio->setObjectName(QStringLiteral("envios-sin-alcance"));
        columna->addWidget(vacio);
        // What is still going out can always be stopped.
        for (const Campana& campana : firma_->campanas) {
            if (campana.saliendo()) {
                tarjeta(campana);
            }
        }
    } else if (!firma_->campanas.empty()) {
        for (const Campana& campana : firma_->campanas) {
            tarjeta(campana);
        }
    } else {
        auto* vacio = new EmptyState(
            Icono::megafono, QStringLiteral("Ninguna campaña todavía"),
            QStringLiteral(
                "Antes de enviar nada verás a cuánta gente le llega y cuánto te va a costar."),
            std::nullopt, {}, lista);
        vacio->setObjectName(QStringLiteral("envios-sin-campanas"));
        columna->addWidget(vacio);
    }
    return lista;
}

// Applies the write state to the buttons in place, without rebuilding the cards. It uses the
// holder unchecked; `seguir()` has tested it before calling.
void EnviosTab::ponerGuardando() {
    const bool guardando = campanas_->guardando();
    nueva_->setEnabled(!guardando && campanas_->alcanzablesEnTotal() > 0);
    if (cuerpo_) {
        // The cards are found by type under the current body, so no separate list of them has to
        // be kept in step with the rebuilds.
        for (FichaDeCampana* ficha : cuerpo_->findChildren<FichaDeCampana*>()) {
            if (QPushButton* boton = ficha->botonDetener()) {
                boton->setEnabled(!guardando);
            }
        }
    }
}

// Takes the id by value: the coroutine is suspended while the holder works, and by then the
// caller's string may be gone.
QCoro::Task<void> EnviosTab::detener(QString id) {
    if (!campanas_) {
        co_return;
    }
    const QPointer<EnviosTab> vivo(this);
    CampanasProvider& campanas = *campanas_;
    const std::optional<QString> error = co_await campanas.detener(id);
    // The tab may have been destroyed during the wait, so `vivo` is tested before `this` is used.
    // Success says nothing here; the card changes when the holder signals.
    if (vivo && error) {
        showAppSnack(this, *error, true);
    }
}

QCoro::Task<void> EnviosTab::nuevaCampana() {
    if (!campanas_) {
        co_return;
    }
    // What the dialog needs is copied out first, so nothing after the wait touches the tab. The
    // outcome is not needed, since the list follows the holder.
    CampanasProvider& campanas = *campanas_;
    FileSelector* selector = selector_;
    const bool lanzada = co_await NuevaCampana::abrir(this, campanas, selector);
    Q_UNUSED(lanzada);
}
