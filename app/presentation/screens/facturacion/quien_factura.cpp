// The "Quién factura" tab of the invoicing screen: the way of invoicing and the issuers' cards.
#include "presentation/screens/facturacion/facturacion_screen.h"
#include "presentation/screens/facturacion/facturacion_screen_partes.h"

#include "core/errors/api_exception.h"
#include "core/theme/app_theme.h"
#include "presentation/widgets/app_card.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/fila_que_se_parte.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/pildora_tenida.h"
#include "presentation/widgets/retirar.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <functional>
#include <utility>

namespace {

// One issuer's card: who it is for, the registered name, the RUC line, the chips of its state
// and the server's warning. "Editar" only when the user may edit it.
AppCard* tarjetaEmisor(const FactEmisor& emisor, const CatalogoFiscal& regimenes, bool editable,
                       std::function<void()> editar, QWidget* parent) {
    const AppTheme& tema = AppTheme::of(parent);
    auto* dentro = new QWidget;
    auto* columna = columnaDeFacturacion(dentro, 6);

    auto* cabeza = new QHBoxLayout;
    cabeza->setSpacing(8);
    auto* signo = new QLabel(dentro);
    // An issuer with no profesionalId is the office itself. The icon and the heading both follow
    // this flag, and a professional whose name is absent is headed "Profesional".
    const bool delConsultorio = !emisor.profesionalId;
    signo->setPixmap(
        icono(delConsultorio ? Icono::tienda : Icono::persona, tema.primary).pixmap(20, 20));
    cabeza->addWidget(signo);
    cabeza->addWidget(etiquetaDeCampo(delConsultorio ? QStringLiteral("Consultorio")
                                                     : emisor.profesionalNombre.value_or(
                                                           QStringLiteral("Profesional")),
                                      dentro),
                      1);
    if (editable) {
        auto* boton = new QPushButton(QStringLiteral("Editar"), dentro);
        boton->setObjectName(QStringLiteral("fact-editar-") + emisor.id);
        boton->setProperty("variante", QStringLiteral("text"));
        boton->setProperty("compacto", true);
        // The button is also the context of the connection, so the callback goes away with the
        // card when a rebuild discards it. `editar` came by value and is moved in, since nothing
        // below uses it again.
        QObject::connect(boton, &QPushButton::clicked, boton, std::move(editar));
        cabeza->addWidget(boton);
    }
    columna->addLayout(cabeza);
    columna->addWidget(rotulo(emisor.razonSocial, dentro));
    // The two parts of the series are joined with a hyphen: estab "001" and ptoEmi "002" read
    // "serie 001-002". A regime code that the catalogue lacks is shown as it came.
    columna->addWidget(
        notaPequena(QStringLiteral("RUC ") + emisor.ruc + QStringLiteral(" · serie ") +
                        emisor.estab + u'-' + emisor.ptoEmi + QStringLiteral(" · ") +
                        etiquetaDe(regimenes, emisor.regimen).value_or(emisor.regimen),
                    dentro));

    auto* chips = new FilaQueSeParte(dentro);
    // Just the value 2 reads as Producción; whatever else comes reads as Pruebas. The chip after
    // it asks for exactly 1, so an issuer already in Producción gets no line about how to reach
    // it.
    const bool enProduccion = emisor.ambiente == 2;
    chips->agregar(
        new PildoraTenida(enProduccion ? QStringLiteral("Producción") : QStringLiteral("Pruebas"),
                          enProduccion ? tema.secondary : tema.espera));
    if (emisor.ambiente == 1) {
        chips->agregar(
            emisor.probadoEnPruebas
                ? new PildoraTenida(QStringLiteral("Probado: ya puede pasar a Producción"),
                                    tema.secondary, Icono::visto)
                : new PildoraTenida(QStringLiteral("Producción: falta una factura autorizada en "
                                                   "Pruebas"),
                                    tema.onSurfaceVariant, Icono::candado));
    }
    if (emisor.obligadoContabilidad) {
        chips->agregar(new PildoraTenida(QStringLiteral("Lleva contabilidad"), tema.primary));
    }
    // The chip needs both conditions, and the expiry is appended when there is one. An
    // authorization "123" without expiry reads "Talonario 123".
    if (emisor.negocioPopular() && emisor.notaVentaAutorizacion) {
        QString talonario = QStringLiteral("Talonario ") + *emisor.notaVentaAutorizacion;
        if (emisor.notaVentaVence) {
            talonario += QStringLiteral(" · hasta ") + *emisor.notaVentaVence;
        }
        chips->agregar(new PildoraTenida(talonario, tema.primary));
    }
    if (!emisor.usable) {
        chips->agregar(
            new PildoraTenida(QStringLiteral("No se usa con el modo actual"), tema.error));
    }
    columna->addWidget(chips);
    if (emisor.aviso) {
        columna->addWidget(rotulo(*emisor.aviso, dentro, "error"));
    }
    auto* tarjeta = new AppCard(dentro, QMargins(16, 14, 16, 14), {}, parent);
    tarjeta->setObjectName(QStringLiteral("fact-emisor-") + emisor.id);
    return tarjeta;
}

}  // namespace

// Builds the part that lasts as long as the tab: the scroll area and, inside it, `marco`, whose
// layout `lugar_` receives the body. Both must exist before construir(), which swaps the body in
// there. The choice on screen starts as the saved mode, so there is nothing to save yet.
QuienFactura::QuienFactura(const FactConfig& config, FacturacionRemoteDataSource& datos,
                           Emisor emisor, Recargar recargar, QWidget* parent)
    : QWidget(parent),
      config_(config),
      datos_(datos),
      emisor_(std::move(emisor)),
      recargar_(std::move(recargar)),
      modo_(config.modo) {
    setObjectName(QStringLiteral("fact-quien-factura"));
    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    auto* marco = new QWidget;
    lugar_ = new QVBoxLayout(marco);
    lugar_->setContentsMargins(0, 0, 0, 0);
    desplazable_ = paginaDeFacturacion(marco, kAnchoDeFacturacion, this);
    raiz->addWidget(desplazable_);
    construir();
}

void QuienFactura::mostrar(const FactConfig& config) {
    // Compared before `config_` is replaced, since afterwards the two modes would be equal. With
    // "profesional" saved and "ambos" chosen, a reload that still says "profesional" keeps
    // "ambos"; one that says "consultorio" moves the choice there.
    if (config.modo != config_.modo) {
        modo_ = config.modo;
    }
    config_ = config;
    construir();
}

// Makes a whole new body from `config_` and `modo_` and puts it in the place of the old one. No
// input lives in the old widgets alone: the choice, the error and the save in progress are
// members, and pintarModo() lays them over the new widgets at the end.
void QuienFactura::construir() {
    auto* cuerpo = new QWidget;
    auto* columna = columnaDeFacturacion(cuerpo);
    columna->addWidget(tituloDePagina(QStringLiteral("Quién factura"), this, cuerpo));
    // These point into the body about to be replaced. They must be emptied here because a user who
    // may not choose the mode gets no radios, error line or button, and pintarModo() takes null to
    // mean exactly that.
    radios_.clear();
    guardar_ = nullptr;
    errorDelModo_ = nullptr;
    if (config_.puedeElegirModo) {
        columna->addWidget(rotulo(
            QStringLiteral("Elige a nombre de quién salen las facturas del consultorio."), cuerpo));
        auto* grupo = new QButtonGroup(cuerpo);
        for (const ModoDeFacturar& m : kModosDeFacturar) {
            const QString modo = QString::fromLatin1(m.modo);
            auto* radio = new QRadioButton(QString::fromUtf8(m.titulo), cuerpo);
            radio->setObjectName(QStringLiteral("fact-modo-") + modo);
            radio->setChecked(modo == modo_);
            grupo->addButton(radio);
            // `clicked` comes from the user and not from setChecked(), so pintarModo() can set the
            // marks without calling elegir() again. The mode is captured by value because the
            // loop's variable is gone by then.
            connect(radio, &QRadioButton::clicked, this, [this, modo] { elegir(modo); });
            radios_.push_back({modo, radio});
            auto* entrada = new QVBoxLayout;
            entrada->setSpacing(2);
            entrada->addWidget(radio);
            QLabel* explicacion = notaPequena(QString::fromUtf8(m.explicacion), cuerpo);
            explicacion->setContentsMargins(22, 0, 0, 0);
            entrada->addWidget(explicacion);
            columna->addLayout(entrada);
        }
        errorDelModo_ = rotulo(QString(), cuerpo, "error");
        errorDelModo_->setObjectName(QStringLiteral("fact-modo-error"));
        columna->addWidget(errorDelModo_);
        guardar_ = new QPushButton(cuerpo);
        guardar_->setObjectName(QStringLiteral("fact-guardar-modo"));
        guardar_->setProperty("variante", QStringLiteral("filled"));
        connect(guardar_, &QPushButton::clicked, this, [this] { guardarModo(); });
        columna->addWidget(guardar_, 0, Qt::AlignLeft);
    } else {
        // This shows the saved mode and not `modo_`, since a user without this permission has no
        // choice of their own on screen.
        QLabel* ahora = rotulo(QStringLiteral("Lo elige el dueño del consultorio. Ahora: ") +
                                   nombreDelModo(config_.modo).toLower() + u'.',
                               cuerpo);
        ahora->setObjectName(QStringLiteral("fact-modo-actual"));
        columna->addWidget(ahora);
    }

    columna->addSpacing(8);
    columna->addWidget(tituloDeSeccion(QStringLiteral("Datos de facturación"), cuerpo));
    columna->addWidget(notaPequena(
        QStringLiteral("Como están en el certificado del RUC. Para firmar las facturas, cada "
                       "quien carga su firma electrónica en Mi perfil, en la app de su "
                       "computadora o su teléfono."),
        cuerpo));
    if (config_.emisores.empty()) {
        QLabel* ninguno = rotulo(QStringLiteral("Todavía no hay datos de facturación."), cuerpo);
        ninguno->setObjectName(QStringLiteral("fact-sin-emisores"));
        columna->addWidget(ninguno);
    }
    for (const FactEmisor& emisor : config_.emisores) {
        const bool editable = puedeEditarEmisor(config_, emisor);
        // The click hands over a copy of the issuer. A reference into `config_.emisores` would
        // dangle once mostrar() replaces the configuration.
        columna->addWidget(tarjetaEmisor(
            emisor, config_.regimenes, editable, [this, emisor] { emisor_(emisor, false); },
            cuerpo));
    }

    const NuevosEmisores nuevos = nuevosEmisores(config_);
    // The helper may capture by reference because it is used just within this method. The click
    // handler outlives it, so it copies `consultorio`. An empty issuer asks for a new one, and the
    // flag tells whether it is for the office.
    const auto botonNuevo = [&](const char* clave, const QString& texto, bool consultorio) {
        auto* boton = new QPushButton(texto, cuerpo);
        boton->setObjectName(QString::fromLatin1(clave));
        boton->setIcon(icono(Icono::mas, AppTheme::of(this).primary));
        connect(boton, &QPushButton::clicked, this,
                [this, consultorio] { emisor_(std::nullopt, consultorio); });
        columna->addWidget(boton, 0, Qt::AlignLeft);
    };
    if (nuevos.consultorio) {
        botonNuevo("fact-agregar-consultorio", QStringLiteral("Poner los datos del consultorio"),
                   true);
    }
    if (nuevos.profesional) {
        botonNuevo("fact-agregar-profesional", QStringLiteral("Poner los datos de un profesional"),
                   false);
    }
    if (nuevos.mios) {
        botonNuevo("fact-agregar-mios", QStringLiteral("Poner mis datos del RUC"), false);
    }
    if (nuevos.sinFicha) {
        QLabel* sinFicha =
            rotulo(QStringLiteral("Tu cuenta no está unida a una ficha de profesional: pídele al "
                                  "dueño que la una para que puedas facturar."),
                   cuerpo, "error");
        sinFicha->setObjectName(QStringLiteral("fact-sin-ficha"));
        columna->addWidget(sinFicha);
    }
    columna->addStretch();

    // The scroll position stays: a reload after an edit lands where the user was.
    cuerpo_ = reemplazarPieza(lugar_, cuerpo_, cuerpo, desplazable_);
    // Comes last because it needs the new radios, error line and button. A rebuild in the middle
    // of a save thus still reads "Guardando…" and keeps the button disabled.
    pintarModo();
}

// During a save the choice stays as it was sent. The click has already moved the radio's mark by
// itself, so the repaint is needed even then to put it back on `modo_`.
void QuienFactura::elegir(const QString& modo) {
    if (!guardando_) {
        modo_ = modo;
    }
    pintarModo();
}

void QuienFactura::pintarModo() {
    for (const auto& [modo, radio] : radios_) {
        // The group is exclusive, so Qt ignores unchecking the radio that is marked; it is
        // checking the right one that clears the other. The loop therefore ends with the mark on
        // `modo_` whatever the order.
        radio->setChecked(modo == modo_);
    }
    if (errorDelModo_) {
        errorDelModo_->setText(error_.value_or(QString()));
        errorDelModo_->setVisible(error_.has_value());
    }
    if (guardar_) {
        guardar_->setText(guardando_ ? QStringLiteral("Guardando…") : QStringLiteral("Guardar"));
        // With "ambos" saved and "ambos" chosen there is nothing to send and the button is off.
        // Choosing "consultorio" turns it on, until the save starts.
        guardar_->setEnabled(modo_ != config_.modo && !guardando_);
    }
}

// Sends the choice, then waits for the reload, and only after both announces the result. The flag
// goes up and the old error goes away before the first wait, so a second click finds the button
// disabled. Since the tab can be destroyed during a wait, `vivo` is asked before members are used
// again.
QCoro::Task<void> QuienFactura::guardarModo() {
    const QPointer<QuienFactura> vivo(this);
    guardando_ = true;
    error_.reset();
    pintarModo();
    // A copy for the whole operation: the request and the closing message name the same mode even
    // if a reload changes `modo_` in between.
    const QString modo = modo_;
    std::optional<QString> fallo;
    bool guardado = false;
    try {
        co_await datos_.elegirModo(modo);
        // Asked before `recargar_` is called, because that function is a member and would be gone
        // with the tab.
        if (!vivo) {
            co_return;
        }
        QCoro::Task<void> recarga = recargar_();
        co_await std::move(recarga);
        guardado = true;
    } catch (const ApiException& e) {
        // An ApiException carries a message that is shown to the user as it is. Other exceptions
        // are logged with their detail and the user sees a general sentence.
        fallo = e.message();
    } catch (const std::exception& e) {
        anotarFalloDeFacturacion("El modo de facturar no se guardó:", e);
        fallo = QStringLiteral("No se pudo guardar.");
    }
    // Needed again here: the reload, or an exception from either wait, may arrive when the tab no
    // longer exists.
    if (!vivo) {
        co_return;
    }
    if (guardado) {
        showAppSnack(this, QStringLiteral("Listo: ") + nombreDelModo(modo).toLower() + u'.');
    }
    // On success `fallo` is empty, so this also leaves the error line hidden. The flag comes down
    // before the repaint, or the button would stay on "Guardando…".
    error_ = fallo;
    guardando_ = false;
    pintarModo();
}
