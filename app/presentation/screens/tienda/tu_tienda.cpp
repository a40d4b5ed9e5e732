/*
 * Edits the settings of the shop's public page. EstadoDeTuTienda keeps a draft of the fields and
 * talks to the data source; AjustesTiendaTab draws it. Typing goes from the inputs to escribir. An
 * answer from the server goes through poner, which replaces the drafts and emits puesto, so that
 * llenar rewrites the inputs; cambiado leads to mostrar and refrescar, which redraw switches,
 * hints and errors. The form is built once, after the first successful load, and the methods that
 * touch its widgets return early until then.
 */
#include "presentation/screens/tienda/tu_tienda.h"

#include "core/config/app_config.h"
#include "core/navegador/abrir_navegador.h"
#include "core/theme/app_theme.h"
#include "core/theme/responsive.h"
#include "data/datasources/productos_remote_datasource.h"
#include "presentation/screens/tienda/punto_de_la_tienda.h"
#include "presentation/widgets/app_card.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/capa_centrada.h"
#include "presentation/widgets/content_container.h"
#include "presentation/widgets/estados.h"
#include "presentation/widgets/fila_que_se_parte.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/opciones.h"
#include "presentation/widgets/retirar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

#include <utility>

namespace {

using T = EstadoDeTuTienda::Texto;

constexpr int kAnchoDeTuTienda = 640;

QString dominioDeTiendas() {
    return QString::fromUtf8(AppConfig::kDominioDeTiendas);
}

// Takes the digits without their "#", in either case: "665865" passes, while "fff" fails on its
// length, as the short form is not expanded.
bool esHex6(const QString& t) {
    if (t.size() != 6) {
        return false;
    }
    for (const QChar c : t) {
        if (!c.isDigit() && !(c.toLower() >= u'a' && c.toLower() <= u'f')) {
            return false;
        }
    }
    return true;
}

// A style sheet rule that depends on a property is not applied again when the property changes.
// Taking the style off and putting it back makes the new value show.
void repulir(QWidget* w) {
    w->style()->unpolish(w);
    w->style()->polish(w);
}

}  // namespace

// The state.

const std::array<const char*, 6>& EstadoDeTuTienda::rolesDeColor() {
    static const std::array<const char*, 6> roles{"fondo",  "principal", "secundario",
                                                  "acento", "bordes",    "disponible"};
    return roles;
}

EstadoDeTuTienda::EstadoDeTuTienda(ProductosRemoteDataSource& fuente, Clock& reloj, QObject* parent)
    : QObject(parent), fuente_(fuente), reloj_(reloj) {}

// Drops a check of the name that is still waiting for its delay.
EstadoDeTuTienda::~EstadoDeTuTienda() {
    revision_.cancel();
}

QCoro::Task<void> EstadoDeTuTienda::cargar() {
    // The tab, and this object with it, can go while the request is out. The guard is looked at
    // after the wait and before any member is touched, on success and on failure alike.
    const QPointer<EstadoDeTuTienda> vivo(this);
    try {
        const AjustesTienda ajustes = co_await fuente_.ajustesTienda();
        if (!vivo) {
            co_return;
        }
        // The settings go in before cambiado is emitted, because mostrar decides from cargados()
        // whether it can build the form.
        poner(ajustes);
        errorDeCarga_.reset();
        Q_EMIT cambiado();
        // With no saved address, poner has put the suggested one in the field. Nobody typed it, so
        // no check was scheduled, and it is started here at once.
        if (!ajustes.subdominio && !texto(T::subdominio).isEmpty()) {
            revisarYa();
        }
    } catch (const ApiException& e) {
        if (!vivo) {
            co_return;
        }
        // What was loaded earlier stays. The tab shows this message only while nothing has been
        // loaded yet, so a later failure does not take the form away.
        errorDeCarga_ = e.message();
        Q_EMIT cambiado();
    }
}

// Replaces every draft with the server's version, after a load and after a save alike, and drops
// the name check and the errors, which belonged to the old drafts. Absent texts become empty
// strings. The signal comes last, so that its listener finds all the members already updated.
void EstadoDeTuTienda::poner(const AjustesTienda& a) {
    cargados_ = a;
    const auto t = [](const std::optional<QString>& v) {
        return v.value_or(QString());
    };
    // The saved address wins; without one the suggestion is filled in, and an empty text if there
    // is none either. A suggestion is still a draft: subCambiado reports it as a change and the
    // next save sends it.
    textos_[int(T::subdominio)] = a.subdominio.value_or(t(a.subdominioSugerido));
    textos_[int(T::nombre)] = t(a.nombre);
    textos_[int(T::aviso)] = t(a.aviso);
    textos_[int(T::whatsapp)] = t(a.whatsappBonito);
    textos_[int(T::retiroDonde)] = t(a.retiroDonde);
    textos_[int(T::retiroPlazo)] = t(a.retiroPlazo);
    textos_[int(T::envioNota)] = t(a.envioNota);
    textos_[int(T::sociosPorcentaje)] = textoDelPorcentaje(a.sociosPorcentaje);
    textos_[int(T::sociosTexto)] = t(a.sociosTexto);
    textos_[int(T::telefono)] = t(a.telefonoBonito);
    textos_[int(T::instagram)] = t(a.instagram);
    textos_[int(T::tiktok)] = t(a.tiktok);
    textos_[int(T::facebook)] = t(a.facebook);
    textos_[int(T::correo)] = t(a.correo);
    textos_[int(T::ubicacion)] = t(a.ubicacion);
    retiro_ = a.retiro;
    envio_ = a.envio;
    diseno_ = a.diseno;
    socios_ = a.socios;
    palabra_ = a.sociosPalabra;
    sociosBoton_ = a.sociosBoton;
    latitud_ = a.latitud;
    longitud_ = a.longitud;
    // A shop with no colours of its own gets the defaults of ColoresTienda, so the form still has
    // a full set to send.
    ponerColores(a.colores.value_or(ColoresTienda{}));
    temas_ = a.temas;
    revisado_.reset();
    errores_ = FieldErrors();
    Q_EMIT puesto();
}

QString EstadoDeTuTienda::textoDelPorcentaje(std::optional<double> valor) {
    if (!valor) {
        return QString();
    }
    // The shortest text that reads back as the same number: 12.5 gives "12.5", without trailing
    // zeros.
    return QString::number(*valor, 'g', QLocale::FloatingPointShortest);
}

// Keeps the text as typed; trimming and parsing wait until it is read. Only the address emits
// cambiado, by way of programarRevision, so typing in the other fields does not redraw the form.
void EstadoDeTuTienda::escribir(Texto t, const QString& texto) {
    textos_[int(t)] = texto;
    if (t == T::subdominio) {
        programarRevision();
    }
}

// The form in which the address is compared, checked and sent: " MiTienda " counts as "mitienda",
// so a difference in case or outer spaces alone is no change.
QString EstadoDeTuTienda::subEscrito() const {
    return texto(T::subdominio).trimmed().toLower();
}

// With nothing saved the comparison is with an empty text, so any name in the field counts as
// changed.
bool EstadoDeTuTienda::subCambiado() const {
    const QString guardado = cargados_ ? cargados_->subdominio.value_or(QString()) : QString();
    return subEscrito() != guardado;
}

// Called at each change of the address. It cancels the check that was waiting and forgets the last
// result, so a burst of typing ends in one request and no old verdict stands beside a new name. An
// empty name, or one typed back to the saved value, schedules nothing.
void EstadoDeTuTienda::programarRevision() {
    revision_.cancel();
    revisado_.reset();
    Q_EMIT cambiado();
    if (subCambiado() && !subEscrito().isEmpty()) {
        revision_ = reloj_.singleShot(kEsperaDeRevision, this, [this] { revisarYa(); });
    }
}

QCoro::Task<void> EstadoDeTuTienda::revisarYa() {
    const QString nombre = subEscrito();
    if (nombre.isEmpty()) {
        co_return;
    }
    const QPointer<EstadoDeTuTienda> vivo(this);
    revisando_ = true;
    Q_EMIT cambiado();
    try {
        const SubdominioRevisado r = co_await fuente_.revisarSubdominio(nombre);
        // The answer counts only if the field still holds the name that was asked about. If "flor"
        // is sent and the user goes on to "flores", the verdict on "flor" is dropped.
        if (vivo && subEscrito() == nombre) {
            revisado_ = r;
        }
    } catch (const ApiException&) {
        // Only advice: the save still sends the name.
    }
    if (!vivo) {
        co_return;
    }
    revisando_ = false;
    Q_EMIT cambiado();
}

// Looks at the saved settings and not at the drafts: a WhatsApp number typed but not yet saved
// does not count. It needs an address, a WhatsApp and at least one form of delivery.
bool EstadoDeTuTienda::listaParaPublicar() const {
    return cargados_ && cargados_->subdominio && cargados_->whatsapp &&
           (cargados_->retiro || cargados_->envio);
}

// Accepts a comma as the decimal sign: "12,5" becomes "12.5" and is read as 12.5. Empty or
// unreadable text gives none.
std::optional<double> EstadoDeTuTienda::porcentajeEscrito() const {
    QString t = texto(T::sociosPorcentaje).trimmed();
    t.replace(u',', u'.');
    if (t.isEmpty()) {
        return std::nullopt;
    }
    bool ok = false;
    const double v = t.toDouble(&ok);
    return ok ? std::optional<double>(v) : std::nullopt;
}

// All six colours or nothing: one that is not valid gives none for the whole set, and cuerpo then
// makes no body. The "#" is optional when typing and the result is uniform, so "a1b2c3" and "
// #A1B2C3 " both give "#A1B2C3".
std::optional<Json> EstadoDeTuTienda::coloresEscritos() const {
    Json mapa = Json::object();
    for (int i = 0; i < 6; ++i) {
        QString t = colores_[i].trimmed();
        if (t.startsWith(u'#')) {
            t.remove(0, 1);
        }
        if (!esHex6(t)) {
            return std::nullopt;
        }
        mapa[rolesDeColor()[i]] = aJson(QLatin1Char('#') + t.toUpper());
    }
    return mapa;
}

// Like the setters below, it emits cambiado even for the same value. The tab's refresh therefore
// blocks the switches' signals when it writes to them; otherwise each write would come back here
// and start another refresh.
void EstadoDeTuTienda::ponerRetiro(bool v) {
    retiro_ = v;
    Q_EMIT cambiado();
}

void EstadoDeTuTienda::ponerEnvio(bool v) {
    envio_ = v;
    Q_EMIT cambiado();
}

void EstadoDeTuTienda::ponerSocios(bool v) {
    socios_ = v;
    Q_EMIT cambiado();
}

// Only two words can be stored: anything other than "socia" becomes "socio".
void EstadoDeTuTienda::ponerPalabra(const QString& palabra) {
    palabra_ = palabra == u"socia" ? QStringLiteral("socia") : QStringLiteral("socio");
    Q_EMIT cambiado();
}

void EstadoDeTuTienda::ponerSociosBoton(bool v) {
    sociosBoton_ = v;
    Q_EMIT cambiado();
}

void EstadoDeTuTienda::ponerPunto(std::optional<double> latitud, std::optional<double> longitud) {
    latitud_ = latitud;
    longitud_ = longitud;
    Q_EMIT cambiado();
}

// Builds the whole set of settings from the drafts, not just what changed; none means a colour is
// not valid. Fields of a switch that is off go too, so the pickup place is sent even while pickup
// is off.
std::optional<Json> EstadoDeTuTienda::cuerpo(std::optional<bool> publicar) const {
    std::optional<Json> colores = coloresEscritos();
    if (!colores) {
        return std::nullopt;
    }
    const auto campo = [this](T t) {
        return vacioANulo(texto(t));
    };
    Json c = Json::object();
    // The address is the exception: it goes only when it differs from the saved one. An emptied
    // field leaves the key out, so clearing the box does not ask to remove the address.
    if (subCambiado() && !subEscrito().isEmpty()) {
        c["subdominio"] = aJson(subEscrito());
    }
    c["nombre"] = campo(T::nombre);
    c["aviso"] = campo(T::aviso);
    c["whatsapp"] = campo(T::whatsapp);
    c["colores"] = std::move(*colores);
    c["retiro"] = retiro_;
    c["retiroDonde"] = campo(T::retiroDonde);
    c["retiroPlazo"] = campo(T::retiroPlazo);
    c["envio"] = envio_;
    c["envioNota"] = campo(T::envioNota);
    c["diseno"] = aJson(diseno_);
    c["socios"] = socios_;
    c["sociosPalabra"] = aJson(palabra_);
    c["sociosBoton"] = sociosBoton_;
    const std::optional<double> porcentaje = porcentajeEscrito();
    // The test is whether there is a number, not whether it is zero: "0" is sent as 0, an empty
    // field as null.
    c["sociosPorcentaje"] = porcentaje ? Json(*porcentaje) : Json(nullptr);
    c["sociosTexto"] = campo(T::sociosTexto);
    c["telefono"] = campo(T::telefono);
    c["instagram"] = campo(T::instagram);
    c["tiktok"] = campo(T::tiktok);
    c["facebook"] = campo(T::facebook);
    c["correo"] = campo(T::correo);
    c["ubicacion"] = campo(T::ubicacion);
    // Both coordinates or none: half a pair is sent as null. A latitude of 0 still counts, since
    // the test is for presence and not for value.
    c["punto"] = latitud_ && longitud_ ? Json{{"latitud", *latitud_}, {"longitud", *longitud_}}
                                       : Json(nullptr);
    // The key is there only when the caller asks to publish or withdraw the page, so the plain
    // save button says nothing about that.
    if (publicar) {
        c["publicada"] = *publicar;
    }
    return c;
}

QCoro::Task<std::optional<EstadoDeTuTienda::Aviso>> EstadoDeTuTienda::guardar(
    std::optional<bool> publicar) {
    // One save at a time. A call made while another is out returns none, which the tab answers
    // with no message of its own.
    if (guardando_) {
        co_return std::nullopt;
    }
    // The body is made before guardando_ is set, so the early return for a bad colour leaves no
    // flag to undo. Nothing is sent in that case, and the message goes into errores_ under
    // "colores" instead of a notice.
    std::optional<Json> body = cuerpo(publicar);
    if (!body) {
        errores_ =
            FieldErrors{{QStringLiteral("colores"), QStringLiteral("Cada color, como #665865.")}};
        Q_EMIT cambiado();
        co_return std::nullopt;
    }
    const QPointer<EstadoDeTuTienda> vivo(this);
    guardando_ = true;
    errores_ = FieldErrors();
    Q_EMIT cambiado();
    std::optional<Aviso> aviso;
    try {
        Json enviado = std::move(*body);
        const AjustesTienda respuesta = co_await fuente_.guardarAjustes(std::move(enviado));
        if (!vivo) {
            co_return std::nullopt;
        }
        // The drafts take the server's version, which may differ from what was typed, and poner
        // also clears the errors. The notices below are chosen from what was asked: none for a
        // plain save, true to publish, false to withdraw.
        poner(respuesta);
        if (!publicar) {
            aviso = Aviso{QStringLiteral("Guardado.")};
        } else if (*publicar) {
            aviso = Aviso{QStringLiteral("Tu página está publicada: ") +
                          respuesta.direccion.value_or(QString())};
        } else {
            aviso = Aviso{QStringLiteral("Tu página ya no está publicada.")};
        }
    } catch (const ApiException& e) {
        if (!vivo) {
            co_return std::nullopt;
        }
        // The drafts stay as they were, so the user can correct and try again. Errors that belong
        // to a field go beside it; the notice carries the first of them, or the general message
        // when there is none.
        errores_ = e.errors();
        aviso = Aviso{e.firstError().value_or(e.message()), true};
    }
    // Reached after an answer and after an ApiException alike. The flag goes down before the
    // signal, because refrescar reads it to enable the save button and the publish switch again.
    guardando_ = false;
    Q_EMIT cambiado();
    co_return aviso;
}

// The tab.

AjustesTiendaTab::AjustesTiendaTab(ServiciosDeTuTienda servicios, QWidget* parent)
    : QWidget(parent),
      servicios_(std::move(servicios)),
      estado_(new EstadoDeTuTienda(servicios_.productos, servicios_.reloj, this)) {
    setObjectName(QStringLiteral("pestana-tienda-ajustes"));
    lugar_ = new QVBoxLayout(this);
    lugar_->setContentsMargins(0, 0, 0, 0);
    connect(estado_, &EstadoDeTuTienda::cambiado, this, &AjustesTiendaTab::mostrar);
    connect(estado_, &EstadoDeTuTienda::puesto, this, &AjustesTiendaTab::llenar);
    // Draws the waiting piece first, as nothing is loaded yet. The signals are connected before
    // cargar starts, so none of its changes is missed.
    mostrar();
    estado_->cargar();
}

AjustesTiendaTab::~AjustesTiendaTab() = default;

// The children may come without a parent; adding them to the card's column gives them one. They
// appear in the order of the list, after the title and the help.
QWidget* AjustesTiendaTab::seccion(const QString& titulo, const QList<QWidget*>& hijos,
                                   const QString& ayuda, const QString& clave) {
    CuerpoDeTarjeta c = cuerpoDeTarjeta();
    c.columna->setSpacing(10);
    QLabel* cabeza = textoPlano(titulo, c.dentro);
    cabeza->setWordWrap(true);
    cabeza->setFont(AppTheme::of(c.dentro).textStyle(TextStyle::titleMedium, cabeza->font()));
    c.columna->addWidget(cabeza);
    if (!ayuda.isEmpty()) {
        c.columna->addWidget(notaPequena(ayuda, c.dentro));
    }
    for (QWidget* hijo : hijos) {
        c.columna->addWidget(hijo);
    }
    return c.tarjeta(clave, nullptr);
}

// Chooses between three views: the error with its retry, the waiting piece, or the form. Once
// something has been loaded the form stays, and later calls only refresh it.
void AjustesTiendaTab::mostrar() {
    if (!estado_->cargados()) {
        QWidget* nueva = estado_->errorDeCarga()
                             ? static_cast<QWidget*>(new ErrorState(*estado_->errorDeCarga(),
                                                                    [this] { estado_->cargar(); }))
                             : cargandoCentrado(QStringLiteral("tienda-ajustes-cargando"));
        vista_ = reemplazarPieza(lugar_, vista_, nueva);
        return;
    }
    if (!construida_) {
        construir();
        // The puesto of the first load came before the form existed and llenar returned at once,
        // so the new inputs are filled here.
        llenar();
    }
    refrescar();
}

// Makes the input and its error line and files both under the position of their Texto. It has to
// run before errores_[int(t)] is read for the same field, and that is why each card calls it
// before bloqueDeCampo.
QLineEdit* AjustesTiendaTab::campo(T t, const QString& clave, QWidget* padre) {
    auto* linea = new QLineEdit(padre);
    linea->setObjectName(clave);
    lineas_[int(t)] = linea;
    connect(linea, &QLineEdit::textChanged, this, [this, t](const QString& texto) {
        // llenar emits textChanged itself for a text the state already has. Without this test,
        // filling in the address would count as typing and schedule a check.
        if (estado_->texto(t) != texto) {
            estado_->escribir(t, texto);
        }
    });
    auto* error = lineaDeError(padre);
    error->setObjectName(clave + QStringLiteral("-error"));
    errores_[int(t)] = error;
    return linea;
}

namespace {

// A field under its label, with the line below it and its error line.
QWidget* bloqueDeCampo(const QString& etiqueta, QWidget* campo, QLabel* error,
                       const QString& debajo = {}, QWidget* extra = nullptr) {
    // Extra and error may be null and the note empty; each is then left out. The widgets made
    // without a parent get the block as theirs here.
    auto* bloque = new QWidget;
    auto* columna = new QVBoxLayout(bloque);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(4);
    QLabel* e = etiquetaDeCampo(etiqueta, bloque);
    e->setBuddy(campo);
    columna->addWidget(e);
    campo->setParent(bloque);
    columna->addWidget(campo);
    if (extra) {
        extra->setParent(bloque);
        columna->addWidget(extra);
    }
    if (error) {
        error->setParent(bloque);
        columna->addWidget(error);
    }
    if (!debajo.isEmpty()) {
        columna->addWidget(notaPequena(debajo, bloque));
    }
    return bloque;
}

QPlainTextEdit* dosLineas(int maximo, const QString& clave, const QString& ayuda) {
    QPlainTextEdit* campo = campoDeVariasLineas(2, 4, maximo, nullptr);
    campo->setObjectName(clave);
    campo->setPlaceholderText(ayuda);
    return campo;
}

}  // namespace

void AjustesTiendaTab::construir() {
    // Set at the start, as llenar and refrescar use it to know whether the widgets exist.
    construida_ = true;
    estrecha_ = ResponsiveContext::isMobile(this);
    auto* lienzo = new QWidget;
    lienzo->setObjectName(QStringLiteral("tienda-ajustes-lienzo"));
    // The limit includes the side margins so that the column inside keeps 640: a narrow window
    // gives 640 + 32 = 672, a wide one 640 + 64 = 704.
    auto* capa = new CapaCentrada(lienzo, kAnchoDeTuTienda + 2 * (estrecha_ ? 16 : 32));
    auto* columnaW = new QWidget(lienzo);
    auto* columna = new QVBoxLayout(columnaW);
    columna->setContentsMargins(estrecha_ ? 16 : 32, 16, estrecha_ ? 16 : 32, 32);
    columna->setSpacing(16);
    columna->addWidget(publicacion());
    columna->addWidget(direccion());
    columna->addWidget(nombreYAviso());
    columna->addWidget(seccionDiseno());
    columna->addWidget(logo());
    columna->addWidget(seccionColores());
    columna->addWidget(entrega());
    columna->addWidget(whatsapp());
    columna->addWidget(contacto());
    columna->addWidget(socios());
    auto* boton = new QPushButton(icono(Icono::visto, AppTheme::of(this).onPrimary),
                                  QStringLiteral("Guardar cambios"), columnaW);
    boton->setObjectName(QStringLiteral("tienda-guardar"));
    boton->setProperty("variante", QStringLiteral("filled"));
    connect(boton, &QPushButton::clicked, this, [this] { guardar(std::nullopt); });
    guardar_ = boton;
    giro_ = giroEnBoton(boton, QSize(18, 4));
    auto* fila = new QHBoxLayout;
    fila->addStretch(1);
    fila->addWidget(boton);
    columna->addLayout(fila);
    columna->addStretch();
    capa->addWidget(columnaW);
    QScrollArea* lista = desplazableSinMarco(lienzo);
    lista->setObjectName(QStringLiteral("tienda-ajustes-lista"));
    vista_ = reemplazarPieza(lugar_, vista_, lista);
}

QWidget* AjustesTiendaTab::publicacion() {
    auto* fila = new SwitchRow(QStringLiteral("Sin publicar"));
    fila->setObjectName(QStringLiteral("tienda-publicada"));
    publicada_ = fila;
    connect(fila, &SwitchRow::toggled, this, [this](bool encendido) {
        // The switch shows what is saved until the answer comes.
        const QSignalBlocker quieto(publicada_);
        // The signals are blocked because moving the switch back would fire toggled again, with
        // the opposite value, and start a second save.
        publicada_->setChecked(estado_->cargados() && estado_->cargados()->publicada);
        // This is a full save with the publish flag added: unsaved changes in the other cards are
        // sent along with it.
        guardar(encendido);
    });
    auto* filaDeLaDireccion = new QWidget;
    auto* h = new QHBoxLayout(filaDeLaDireccion);
    h->setContentsMargins(0, 0, 0, 0);
    QLabel* enlace = textoPlano(QString(), filaDeLaDireccion);
    enlace->setObjectName(QStringLiteral("tienda-direccion"));
    enlace->setTextInteractionFlags(Qt::TextSelectableByMouse);
    enlace->setWordWrap(true);
    h->addWidget(enlace, 1);
    enlaceDePagina_ = enlace;
    auto* abrir = new QPushButton(icono(Icono::abrirFuera, AppTheme::of(this).primary),
                                  QStringLiteral("Abrir"), filaDeLaDireccion);
    abrir->setObjectName(QStringLiteral("tienda-abrir"));
    abrir->setProperty("variante", QStringLiteral("text"));
    connect(abrir, &QPushButton::clicked, this, &AjustesTiendaTab::abrirDireccion);
    h->addWidget(abrir);
    abrir_ = abrir;
    return seccion(QStringLiteral("Tu página web"), {fila, filaDeLaDireccion}, {},
                   QStringLiteral("tienda-tarjeta-publicacion"));
}

// Opens the address the server returned, not the one being typed. Without an address or a launcher
// the button does nothing; abrir gives back an error text only when it has one to show.
void AjustesTiendaTab::abrirDireccion() {
    const auto& c = estado_->cargados();
    if (!c || !c->direccion || !servicios_.lanzador) {
        return;
    }
    if (const std::optional<QString> error =
            AbrirNavegador(*servicios_.lanzador).abrir(*c->direccion)) {
        showAppSnack(this, *error, true);
    }
}

QWidget* AjustesTiendaTab::direccion() {
    QLineEdit* sub = campo(T::subdominio, QStringLiteral("tienda-subdominio"), nullptr);
    sub->setPlaceholderText(QStringLiteral("mitienda"));
    soloCaracteres(
        sub,
        [](QChar c) {
            // Capitals are let through because subEscrito lowers them before the name is checked
            // or sent.
            return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                   (c >= u'0' && c <= u'9') || c == u'-';
        },
        40);
    ponerSufijo(sub, QLatin1Char('.') + dominioDeTiendas());
    auto* estadoSub = rotulo(QString(), nullptr);
    estadoSub->setObjectName(QStringLiteral("tienda-subdominio-estado"));
    estadoSub_ = estadoSub;
    auto* lugarW = new QWidget;
    auto* lugar = new QVBoxLayout(lugarW);
    lugar->setContentsMargins(0, 0, 0, 0);
    // An empty place for the row of suggested names, which refrescar fills and empties.
    lugarDeSugerencias_ = lugar;
    auto* nota = rotulo(QString(), nullptr, "apagado");
    nota->setObjectName(QStringLiteral("tienda-subdominio-nota"));
    notaSub_ = nota;
    QWidget* bloque =
        bloqueDeCampo(QStringLiteral("Nombre"), sub, errores_[int(T::subdominio)], {}, nullptr);
    return seccion(QStringLiteral("Dirección de tu página"), {bloque, estadoSub, lugarW, nota},
                   QStringLiteral("Solo letras sin tildes, cifras y guiones. Si la cambias, la "
                                  "anterior lleva a la nueva durante 90 días, y no podrás volver "
                                  "a cambiarla en 30."),
                   QStringLiteral("tienda-tarjeta-direccion"));
}

QWidget* AjustesTiendaTab::nombreYAviso() {
    QLineEdit* nombre = campo(T::nombre, QStringLiteral("tienda-nombre"), nullptr);
    nombre->setMaxLength(60);
    auto* siVacio = notaPequena(QString(), nullptr);
    siVacio->setObjectName(QStringLiteral("tienda-nombre-si-vacio"));
    siVacio_ = siVacio;
    aviso_ = dosLineas(200, QStringLiteral("tienda-aviso"),
                       QStringLiteral("¡Estamos en Portoviejo! Personalizamos tus regalos."));
    // The notice is a multi-line box and so has no entry in lineas_; it writes to the state by
    // itself, and llenar treats it apart from the single-line inputs.
    connect(aviso_, &QPlainTextEdit::textChanged, this,
            [this] { estado_->escribir(T::aviso, aviso_->toPlainText()); });
    auto* contadorNombre = new QLabel;
    contadorNombre->setObjectName(QStringLiteral("tienda-nombre-contador"));
    contadorNombre->setAlignment(Qt::AlignRight);
    contadorNombre->setProperty("rol", QStringLiteral("apagado"));
    // Follows textChanged, so a text put in by llenar is counted only because llenar emits that
    // signal. The starting "0/60" is set by hand below, as an input that stays empty emits
    // nothing.
    connect(nombre, &QLineEdit::textChanged, contadorNombre, [contadorNombre](const QString& t) {
        contadorNombre->setText(QString::number(t.size()) + QStringLiteral("/60"));
    });
    contadorNombre->setText(QStringLiteral("0/60"));
    QWidget* bloqueNombre = bloqueDeCampo(QStringLiteral("Nombre en la página"), nombre,
                                          errores_[int(T::nombre)], {}, contadorNombre);
    QWidget* bloqueAviso = bloqueDeCampo(QStringLiteral("Aviso de arriba (opcional)"), aviso_,
                                         nullptr, {}, contadorDeCaracteres(aviso_, 200, nullptr));
    return seccion(QStringLiteral("Nombre y aviso"), {bloqueNombre, siVacio, bloqueAviso}, {},
                   QStringLiteral("tienda-tarjeta-nombre"));
}

QWidget* AjustesTiendaTab::entrega() {
    auto* retiro = new SwitchRow(QStringLiteral("Retiro en el local"));
    retiro->setObjectName(QStringLiteral("tienda-retiro"));
    // The switch goes straight to the state; its cambiado then brings refrescar, which shows or
    // hides the fields below. Hiding them does not clear their text.
    connect(retiro, &SwitchRow::toggled, estado_, &EstadoDeTuTienda::ponerRetiro);
    retiroFila_ = retiro;
    auto* retiroCampos = new QWidget;
    auto* rc = new QVBoxLayout(retiroCampos);
    rc->setContentsMargins(0, 0, 0, 0);
    QLineEdit* donde = campo(T::retiroDonde, QStringLiteral("tienda-retiro-donde"), nullptr);
    donde->setMaxLength(200);
    donde->setPlaceholderText(QStringLiteral("Portoviejo"));
    QLineEdit* plazo = campo(T::retiroPlazo, QStringLiteral("tienda-retiro-plazo"), nullptr);
    plazo->setMaxLength(60);
    plazo->setPlaceholderText(QStringLiteral("1 día laborable"));
    rc->addWidget(bloqueDeCampo(QStringLiteral("Dónde"), donde, errores_[int(T::retiroDonde)]));
    rc->addWidget(
        bloqueDeCampo(QStringLiteral("Plazo para retirar"), plazo, errores_[int(T::retiroPlazo)]));
    retiroCampos_ = retiroCampos;

    auto* envio = new SwitchRow(QStringLiteral("Envío a domicilio"));
    envio->setObjectName(QStringLiteral("tienda-envio"));
    connect(envio, &SwitchRow::toggled, estado_, &EstadoDeTuTienda::ponerEnvio);
    envioFila_ = envio;
    QLineEdit* nota = campo(T::envioNota, QStringLiteral("tienda-envio-nota"), nullptr);
    nota->setMaxLength(200);
    nota->setPlaceholderText(QStringLiteral("El costo depende de la ciudad."));
    QWidget* envioCampos = bloqueDeCampo(QStringLiteral("Nota del envío (opcional)"), nota,
                                         errores_[int(T::envioNota)]);
    envioCampos_ = envioCampos;
    // Not tied to one input: it shows the error under the key "entrega", which concerns the two
    // forms of delivery together.
    auto* error = rotulo(QString(), nullptr, "error");
    error->setObjectName(QStringLiteral("tienda-entrega-error"));
    errorDeEntrega_ = error;
    return seccion(QStringLiteral("Entrega"), {retiro, retiroCampos, envio, envioCampos, error}, {},
                   QStringLiteral("tienda-tarjeta-entrega"));
}

QWidget* AjustesTiendaTab::whatsapp() {
    QLineEdit* numero = campo(T::whatsapp, QStringLiteral("tienda-whatsapp"), nullptr);
    numero->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    numero->setPlaceholderText(QStringLiteral("0991234567"));
    numero->addAction(icono(Icono::telefono, AppTheme::of(this).onSurfaceVariant),
                      QLineEdit::LeadingPosition);
    QWidget* bloque =
        bloqueDeCampo(QStringLiteral("Número de WhatsApp"), numero, errores_[int(T::whatsapp)],
                      QStringLiteral("De Ecuador basta con el 09…; de otro país, "
                                     "con el +."));
    // Shows the link that came with the saved settings. It does not follow the number while it is
    // typed; it changes after a save.
    QLabel* enlace = textoPlano(QString(), nullptr);
    enlace->setObjectName(QStringLiteral("tienda-whatsapp-enlace"));
    enlace->setTextInteractionFlags(Qt::TextSelectableByMouse);
    enlace->setWordWrap(true);
    enlaceWhatsapp_ = enlace;
    return seccion(QStringLiteral("El WhatsApp de tu tienda"), {bloque, enlace},
                   QStringLiteral("Al terminar el carrito en tu página, se abre este WhatsApp con "
                                  "el pedido ya escrito. Puede ser tu número personal, aunque el "
                                  "bot use otro."),
                   QStringLiteral("tienda-tarjeta-whatsapp"));
}

QWidget* AjustesTiendaTab::contacto() {
    const QColor tenue = AppTheme::of(this).onSurfaceVariant;
    struct Fila {
        T texto;
        const char* clave;
        const char* etiqueta;
        const char* debajo;
        Icono glifo;
        const char* ayuda;
        bool arroba;
    };
    const Fila filas[] = {
        {T::telefono, "tienda-telefono", "Teléfono para llamar (opcional)",
         "Puede ser el mismo del WhatsApp o un fijo.", Icono::telefono, "052 123 456", false},
        {T::instagram, "tienda-instagram", "Instagram (opcional)",
         "Tu usuario, o pega el enlace de tu perfil.", Icono::camara, "mitienda", true},
        {T::facebook, "tienda-facebook", "Facebook (opcional)", "Pega el enlace de tu página.",
         Icono::facebook, "https://facebook.com/mitienda", false},
        {T::tiktok, "tienda-tiktok", "TikTok (opcional)", "", Icono::musica, "mitienda", true},
        {T::correo, "tienda-correo", "Correo (opcional)", "", Icono::enviar, "ventas@mitienda.ec",
         false},
    };
    QList<QWidget*> hijos;
    for (const Fila& f : filas) {
        QLineEdit* l = campo(f.texto, QString::fromUtf8(f.clave), nullptr);
        l->setPlaceholderText(QString::fromUtf8(f.ayuda));
        l->addAction(icono(f.glifo, tenue), QLineEdit::LeadingPosition);
        // These hints choose the layout of an on-screen keyboard; they do not filter what is
        // typed.
        if (f.texto == T::telefono) {
            l->setInputMethodHints(Qt::ImhDialableCharactersOnly);
        } else if (f.texto == T::correo) {
            l->setInputMethodHints(Qt::ImhEmailCharactersOnly);
        }
        if (f.arroba) {
            ponerPrefijo(l, QStringLiteral("@"));
        }
        hijos.append(bloqueDeCampo(QString::fromUtf8(f.etiqueta), l, errores_[int(f.texto)],
                                   QString::fromUtf8(f.debajo)));
    }
    hijos.append(lineaDivisoria(nullptr));
    hijos.append(etiquetaDeCampo(QStringLiteral("Ubicación"), nullptr));
    QLineEdit* ubicacion = campo(T::ubicacion, QStringLiteral("tienda-ubicacion"), nullptr);
    ubicacion->setMaxLength(120);
    ubicacion->setPlaceholderText(QStringLiteral("Portoviejo"));
    ubicacion->addAction(icono(Icono::ubicacion, tenue), QLineEdit::LeadingPosition);
    hijos.append(bloqueDeCampo(
        QStringLiteral("Ciudad o dirección (opcional)"), ubicacion, errores_[int(T::ubicacion)],
        QStringLiteral("Lo que se lee en la página. Con «Portoviejo» basta.")));
    // Taken as a local reference so that the link reader below holds the data source itself and
    // not the tab.
    ProductosRemoteDataSource& productos = servicios_.productos;
    // Starts with the state's point, so the first seguir from refrescar finds the same pair and
    // does nothing. A point changed in the editor goes to ponerPunto, whose cambiado brings it
    // back through seguir.
    auto* punto = new PuntoDeLaTienda(
        estado_->latitud(), estado_->longitud(),
        EditorDelPunto::Servicios{
            .leer = [&productos](
                        QString enlace) { return productos.puntoDeUnEnlace(std::move(enlace)); },
            .marcar = servicios_.marcar,
            .lanzador = servicios_.lanzador},
        [this](std::optional<double> lat, std::optional<double> lng) {
            estado_->ponerPunto(lat, lng);
        });
    punto_ = punto;
    hijos.append(punto);
    return seccion(QStringLiteral("Entra en contacto"), hijos,
                   QStringLiteral("En tu página sale una tarjeta «Entra en contacto» con tu "
                                  "WhatsApp y lo que pongas aquí. Lo que dejes vacío no sale."),
                   QStringLiteral("tienda-tarjeta-contacto"));
}

QWidget* AjustesTiendaTab::socios() {
    auto* fila = new SwitchRow(QStringLiteral("Mi negocio tiene socios"),
                               QStringLiteral("Quien abre tu página con su enlace personal ve su "
                                              "precio."));
    fila->setObjectName(QStringLiteral("tienda-socios"));
    connect(fila, &SwitchRow::toggled, estado_, &EstadoDeTuTienda::ponerSocios);
    sociosFila_ = fila;

    auto* cuerpo = new QWidget;
    auto* c = new QVBoxLayout(cuerpo);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(10);
    c->addWidget(etiquetaDeCampo(QStringLiteral("¿Cómo los llamas?"), cuerpo));
    auto* palabra = new SegmentedButton({Opcion{QStringLiteral("socio"), QStringLiteral("Socio"),
                                                QStringLiteral("tienda-socios-socio")},
                                         Opcion{QStringLiteral("socia"), QStringLiteral("Socia"),
                                                QStringLiteral("tienda-socios-socia")}},
                                        false, cuerpo);
    palabra->setObjectName(QStringLiteral("tienda-socios-palabra"));
    connect(palabra, &SegmentedButton::cambiado, estado_,
            [this](int, const QString& valor) { estado_->ponerPalabra(valor); });
    palabraElegida_ = palabra;
    auto* filaPalabra = new QHBoxLayout;
    filaPalabra->addWidget(palabra);
    filaPalabra->addStretch();
    c->addLayout(filaPalabra);

    QLineEdit* porcentaje =
        campo(T::sociosPorcentaje, QStringLiteral("tienda-socios-porcentaje"), nullptr);
    porcentaje->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // Both decimal signs are accepted here because porcentajeEscrito turns the comma into a point.
    soloCaracteres(
        porcentaje, [](QChar ch) { return ch.isDigit() || ch == u'.' || ch == u','; }, 12);
    ponerSufijo(porcentaje, QStringLiteral("%"));
    c->addWidget(bloqueDeCampo(QStringLiteral("Descuento general para socias (opcional)"),
                               porcentaje, errores_[int(T::sociosPorcentaje)],
                               QStringLiteral("Para los productos sin «precio de mayorista». Con "
                                              "ese precio puesto, vale ese.")));

    auto* boton = new SwitchRow(QString(), QString(), cuerpo);
    boton->setObjectName(QStringLiteral("tienda-socios-boton"));
    connect(boton, &SwitchRow::toggled, estado_, &EstadoDeTuTienda::ponerSociosBoton);
    botonFila_ = boton;
    c->addWidget(boton);

    textoSocios_ = dosLineas(200, QStringLiteral("tienda-socios-texto"),
                             QStringLiteral("Obtén hasta el 40 % de descuento en tus compras."));
    // Like the notice box, this one writes to the state by itself, without going through campo.
    connect(textoSocios_, &QPlainTextEdit::textChanged, this,
            [this] { estado_->escribir(T::sociosTexto, textoSocios_->toPlainText()); });
    auto* textoCuerpo = new QWidget(cuerpo);
    auto* tc = new QVBoxLayout(textoCuerpo);
    tc->setContentsMargins(0, 0, 0, 0);
    tc->setSpacing(4);
    etiquetaTexto_ = etiquetaDeCampo(QString(), textoCuerpo);
    etiquetaTexto_->setObjectName(QStringLiteral("tienda-socios-texto-etiqueta"));
    tc->addWidget(etiquetaTexto_);
    textoSocios_->setParent(textoCuerpo);
    tc->addWidget(textoSocios_);
    tc->addWidget(contadorDeCaracteres(textoSocios_, 200, textoCuerpo));
    auto* errorTexto = lineaDeError(textoCuerpo);
    errorTexto->setObjectName(QStringLiteral("tienda-socios-texto-error"));
    // Filed by hand, since campo did not make this line. That lets the error loop in refrescar
    // reach it, with textoSocios_ as the box to mark.
    errores_[int(T::sociosTexto)] = errorTexto;
    tc->addWidget(errorTexto);
    textoCuerpo_ = textoCuerpo;
    c->addWidget(textoCuerpo);

    cierre_ = notaPequena(QString(), cuerpo);
    cierre_->setObjectName(QStringLiteral("tienda-socios-cierre"));
    c->addWidget(cierre_);
    sociosCuerpo_ = cuerpo;
    return seccion(QStringLiteral("Socios"), {fila, cuerpo}, {},
                   QStringLiteral("tienda-tarjeta-socios"));
}

// Copies the drafts into the inputs after a load or a save. Inputs that already hold the right
// text are left alone, which keeps the cursor where it is. A built form implies loaded settings,
// so cargados() can be read here without a test.
void AjustesTiendaTab::llenar() {
    if (!construida_) {
        return;
    }
    for (int i = 0; i < EstadoDeTuTienda::kTextos; ++i) {
        if (lineas_[i] && lineas_[i]->text() != estado_->texto(T(i))) {
            {
                const QSignalBlocker quieto(lineas_[i]);
                lineas_[i]->setText(estado_->texto(T(i)));
            }
            // The counters follow the text; the state has it already.
            Q_EMIT lineas_[i]->textChanged(lineas_[i]->text());
        }
    }
    if (lineas_[int(T::nombre)]) {
        const QString empresa = estado_->cargados()->nombreEmpresa;
        lineas_[int(T::nombre)]->setPlaceholderText(empresa);
    }
    // These two boxes are not silenced: their textChanged calls escribir with the text the state
    // already has, which changes nothing.
    for (QPlainTextEdit* caja : {aviso_, textoSocios_}) {
        const T t = caja == aviso_ ? T::aviso : T::sociosTexto;
        if (caja->toPlainText() != estado_->texto(t)) {
            caja->setPlainText(estado_->texto(t));
        }
    }
    llenarColores();
}

// Redraws everything except the contents of the text inputs, which are llenar's. It runs at every
// cambiado, so it must not set off signals that lead back to the state; the switches are written
// under a QSignalBlocker for that reason.
void AjustesTiendaTab::refrescar() {
    if (!construida_) {
        return;
    }
    const EstadoDeTuTienda& e = *estado_;
    const AjustesTienda& c = *e.cargados();
    const bool guardando = e.guardando();
    // Publication.
    {
        // Without the blocker, showing the saved value would fire toggled and start a save.
        const QSignalBlocker quieto(publicada_);
        publicada_->setChecked(c.publicada);
    }
    publicada_->setTitulo(c.publicada ? QStringLiteral("Publicada")
                                      : QStringLiteral("Sin publicar"));
    publicada_->setSubtitulo(
        c.publicada ? QStringLiteral("Cualquiera con la dirección la ve y puede hacer pedidos.")
        : e.listaParaPublicar()
            ? QStringLiteral("Todavía no se ve. Publícala cuando la tengas lista.")
            : QStringLiteral("Antes de publicarla: su dirección, el WhatsApp y una forma de "
                             "entrega (abajo)."));
    publicada_->setEnabled(!guardando);
    enlaceDePagina_->parentWidget()->setVisible(c.direccion.has_value());
    enlaceDePagina_->setText(c.direccion.value_or(QString()));
    // The address is shown as soon as there is one, but the button to open it only once the page
    // is published.
    abrir_->setVisible(c.publicada);

    // Address.
    const bool bloqueada = c.cambioDeNombreDesde && c.subdominio;
    // Locked only when there is both a saved name and a date from which it may change again.
    // Without a saved name the field stays open, whatever the date.
    lineas_[int(T::subdominio)]->setEnabled(!bloqueada);
    notaSub_->setVisible(bloqueada);
    if (bloqueada) {
        const QDate d = c.cambioDeNombreDesde->date();
        notaSub_->setText(
            QStringLiteral("La cambiaste hace poco: podrás volver a cambiarla desde el ") +
            QString::number(d.day()) + u'/' + QString::number(d.month()) + u'/' +
            QString::number(d.year()) + u'.');
    }
    // The line speaks only of a changed name that is not empty. A result for it wins over the
    // waiting text; between a keystroke and the start of the check there is neither, and the line
    // is hidden.
    const bool conEstado = e.subCambiado() && !e.subEscrito().isEmpty();
    const auto& r = e.revisado();
    QString linea;
    QString rol = QStringLiteral("apagado");
    if (conEstado) {
        if (r && r->disponible) {
            linea = QStringLiteral("✓ ") + r->nombre + u'.' + dominioDeTiendas() +
                    QStringLiteral(" está disponible");
            rol = QStringLiteral("libre");
        } else if (r) {
            linea =
                QStringLiteral("✗ ") + r->motivo.value_or(QStringLiteral("No está disponible."));
            rol = QStringLiteral("error");
        } else if (e.revisando()) {
            linea = QStringLiteral("Mirando si está libre…");
        }
    }
    estadoSub_->setVisible(!linea.isEmpty());
    estadoSub_->setText(linea);
    estadoSub_->setProperty("rol", rol);
    // The colour of the line depends on its "rol", which may just have changed.
    repulir(estadoSub_);
    QWidget* chips = nullptr;
    // The row is made again at each refresh while the last check says the name is taken and offers
    // others. In any other case chips stays null, and the row that was there is taken away.
    if (conEstado && r && !r->disponible && !r->sugerencias.isEmpty()) {
        auto* filaChips = new FilaQueSeParte;
        for (const QString& s : r->sugerencias) {
            auto* chip = new QPushButton(s, filaChips);
            chip->setObjectName(QStringLiteral("tienda-sugerencia-") + s);
            chip->setProperty("variante", QStringLiteral("tonal"));
            // Goes through the input and not directly to the state, so a picked name is stored and
            // checked just as if it had been typed.
            connect(chip, &QPushButton::clicked, this,
                    [this, s] { lineas_[int(T::subdominio)]->setText(s); });
            filaChips->agregar(chip);
        }
        chips = filaChips;
    }
    if (chips || sugerencias_) {
        sugerencias_ = reemplazarPieza(lugarDeSugerencias_, sugerencias_, chips);
    }

    // Name and notice.
    siVacio_->setText(QStringLiteral("Si lo dejas vacío: ") + c.nombreEmpresa + u'.');

    // Delivery.
    {
        const QSignalBlocker a(retiroFila_);
        const QSignalBlocker b(envioFila_);
        retiroFila_->setChecked(e.retiro());
        envioFila_->setChecked(e.envio());
    }
    retiroCampos_->setVisible(e.retiro());
    envioCampos_->setVisible(e.envio());
    const std::optional<QString> errorEntrega = e.errores().value(u"entrega");
    errorDeEntrega_->setVisible(errorEntrega.has_value());
    errorDeEntrega_->setText(errorEntrega.value_or(QString()));
    enlaceWhatsapp_->setVisible(c.enlace.has_value());
    enlaceWhatsapp_->setText(c.enlace.value_or(QString()));

    // Field errors.
    static const std::array<const char*, EstadoDeTuTienda::kTextos> claves{
        "subdominio", "nombre",           "aviso",       "whatsapp", "retiroDonde", "retiroPlazo",
        "envioNota",  "sociosPorcentaje", "sociosTexto", "telefono", "instagram",   "tiktok",
        "facebook",   "correo",           "ubicacion"};
    // The position in claves must match the value of Texto, since i is used for the error line,
    // the input and the key alike. The names are those cuerpo sends, so an error returned under
    // "retiroPlazo" lands beside that field. Fields without an error line are skipped.
    for (int i = 0; i < EstadoDeTuTienda::kTextos; ++i) {
        if (errores_[i]) {
            QWidget* marcado = lineas_[i]               ? static_cast<QWidget*>(lineas_[i])
                               : T(i) == T::sociosTexto ? static_cast<QWidget*>(textoSocios_)
                                                        : static_cast<QWidget*>(aviso_);
            // Called for the fields without an error too, so a message from an earlier save goes
            // away once errores_ no longer has it.
            mostrarError(errores_[i], marcado, e.errores().value(QString::fromLatin1(claves[i])));
        }
    }
    refrescarColores();

    // The point follows a load or a save.
    punto_->seguir(e.latitud(), e.longitud());

    // Partners.
    const QString& p = e.palabra();
    {
        const QSignalBlocker a(sociosFila_);
        const QSignalBlocker b(botonFila_);
        sociosFila_->setChecked(e.socios());
        botonFila_->setChecked(e.sociosBoton());
        // The cast relies on socios() having put a SegmentedButton in palabraElegida_. Its signal
        // is blocked too, or setting the choice could lead back to ponerPalabra.
        auto* segmentos = static_cast<SegmentedButton*>(palabraElegida_.data());
        const QSignalBlocker s(segmentos);
        segmentos->setSeleccion(p);
    }
    sociosCuerpo_->setVisible(e.socios());
    // The chosen word runs through the card's texts: with "socia" the title reads «Hazte socia».
    botonFila_->setTitulo(QStringLiteral("Botón «Hazte ") + p + QStringLiteral("» en mi página"));
    botonFila_->setSubtitulo(
        e.sociosBoton()
            ? QStringLiteral("Quien lo pide aparece en Clientes, y tú decides si lo haces ") + p +
                  u'.'
            : QStringLiteral("Apagado: solo ven su precio a quienes tú les mandes su enlace "
                             "(desde Clientes)."));
    textoCuerpo_->setVisible(e.sociosBoton());
    etiquetaTexto_->setText(QStringLiteral("Texto de «Hazte ") + p +
                            QStringLiteral("» (opcional)"));
    cierre_->setText(QStringLiteral("En Clientes tienes el enlace de cada ") + p +
                     QStringLiteral(" para mandárselo por WhatsApp."));

    // Save.
    guardar_->setEnabled(!guardando);
    giro_->setVisible(guardando);

    refrescarDiseno();
}

QCoro::Task<void> AjustesTiendaTab::guardar(std::optional<bool> publicar) {
    // The tab needs a guard of its own, apart from the one in the state: it too can be gone when
    // the answer comes, and the notice is shown on it. No notice means the save was not made,
    // either because another was out or because a colour was not valid, and then nothing is shown.
    const QPointer<AjustesTiendaTab> vivo(this);
    const std::optional<EstadoDeTuTienda::Aviso> aviso = co_await estado_->guardar(publicar);
    if (!vivo || !aviso) {
        co_return;
    }
    showAppSnack(this, aviso->texto, aviso->esError);
}
