/*
 * Shows the channels page, a card for each channel with its state, detail and guide, and carries
 * out what the cards ask for. An action starts a coroutine, which goes through a sheet, a dialog
 * or the browser and leaves the change itself to the ChannelProvider; the holder's changed signal
 * then brings the new data back. The screen rebuilds its body only when a signature of what
 * decides the layout differs, while each card refreshes its own head. Coroutines can outlive the
 * screen, so after a wait they check a QPointer before touching it again.
 */
#include "presentation/screens/channels/channels_screen.h"

#include "core/navegador/abrir_navegador.h"
#include "core/theme/app_theme.h"
#include "core/utils/clock.h"
#include "domain/entities/channel.h"
#include "presentation/providers/auth_provider.h"
#include "presentation/providers/channel_provider.h"
#include "presentation/screens/channels/channel_details.h"
#include "presentation/screens/channels/channel_form_sheets.h"
#include "presentation/screens/channels/channel_guide.h"
#include "presentation/widgets/app_card.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/channel_chip.h"
#include "presentation/widgets/estados.h"
#include "presentation/widgets/pildora_tenida.h"
#include "presentation/widgets/preguntar.h"
#include "presentation/widgets/retirar.h"
#include "presentation/widgets/tirar_para_refrescar.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <utility>

namespace {

struct AspectoDelCanal {
    QString etiqueta;
    QColor color;
};

// The connection is looked at first, so a channel that is enabled but not connected still reads
// "Sin conectar". The colour of that case follows the theme; the other two are fixed.
AspectoDelCanal aspectoDelCanal(const Channel& canal, const AppTheme& tema) {
    if (!canal.isConnected) {
        return {QStringLiteral("Sin conectar"), tema.onSurfaceVariant};
    }
    if (canal.isEnabled) {
        return {QStringLiteral("Atendiendo"), QColor::fromRgba(AppColors::kVerde)};
    }
    return {QStringLiteral("Pausado"), QColor::fromRgba(AppColors::kAmbar)};
}

// The card of one channel: its chip, name, description and state over its detail and its
// guide. The head follows the holder; the detail follows it by itself.
class TarjetaCanal final : public QWidget {
public:
    // What the card keeps of the channel is a copy of its id, by which it finds the current data
    // after each change. The labels start empty because poner is the one place that writes them,
    // now and later.
    TarjetaCanal(const Channel& canal, ChannelProvider& canales, AccionesDelCanal acciones,
                 const Clock& reloj, QWidget* parent)
        : QWidget(parent), id_(canal.id), canales_(&canales) {
        const QString clave = QStringLiteral("canal-") + canal.id;
        setObjectName(clave);
        const AppTheme& tema = AppTheme::of(this);
        auto* dentro = new QWidget;
        auto* columna = new QVBoxLayout(dentro);
        columna->setContentsMargins(0, 0, 0, 0);
        columna->setSpacing(12);

        auto* cabeza = new QHBoxLayout;
        cabeza->setSpacing(12);
        cabeza->addWidget(new ChannelChip(canal.id, false, dentro), 0, Qt::AlignTop);
        auto* textos = new QVBoxLayout;
        textos->setSpacing(2);
        nombre_ = rotulo(QString(), dentro);
        nombre_->setObjectName(clave + QStringLiteral("-nombre"));
        QFont titulo = tema.textStyle(TextStyle::titleMedium, nombre_->font());
        titulo.setWeight(QFont::DemiBold);
        nombre_->setFont(titulo);
        textos->addWidget(nombre_);
        descripcion_ = notaPequena(QString(), dentro);
        descripcion_->setObjectName(clave + QStringLiteral("-descripcion"));
        textos->addWidget(descripcion_);
        cabeza->addLayout(textos, 1);
        estado_ = new PildoraTenida(dentro);
        estado_->setObjectName(clave + QStringLiteral("-estado"));
        cabeza->addWidget(estado_, 0, Qt::AlignTop);
        columna->addLayout(cabeza);

        // The actions are moved into the detail, so nothing after this may use them.
        columna->addWidget(new DetalleDelCanal(canal, canales, std::move(acciones), reloj, dentro));
        columna->addWidget(new ChannelGuide(canal.id, dentro));

        auto* marco = new QVBoxLayout(this);
        marco->setContentsMargins(0, 0, 0, 0);
        marco->addWidget(new AppCard(dentro, QMargins(20, 18, 20, 18), {}, this));
        // Has to come after the name, description and state widgets exist, since poner writes
        // through their pointers.
        poner(canal);
        // With the card as context, the connection ends when the card does. If the holder no
        // longer has the channel, the head stays as it was: taking the card away is left to
        // ChannelsScreen::pintar, whose signature changes with the list.
        connect(&canales, &SessionNotifier::changed, this, [this] {
            if (canales_) {
                if (const std::optional<Channel> canal = canales_->porId(id_)) {
                    poner(*canal);
                }
            }
        });
    }

private:
    void poner(const Channel& canal) {
        nombre_->setText(canal.name);
        descripcion_->setText(canal.description);
        // A hidden widget takes no room in a layout, so a channel without a description leaves no
        // empty line under its name.
        descripcion_->setVisible(!canal.description.isEmpty());
        const AspectoDelCanal aspecto = aspectoDelCanal(canal, AppTheme::of(this));
        estado_->poner(aspecto.etiqueta, aspecto.color);
    }

    QString id_;
    // Becomes null if the holder is destroyed first, which the handler checks before asking it.
    QPointer<ChannelProvider> canales_;
    QLabel* nombre_ = nullptr;
    QLabel* descripcion_ = nullptr;
    PildoraTenida* estado_ = nullptr;
};

// With nobody signed in the answer is false. It decides whether lista offers PlantillasWhatsApp,
// so it is also part of the signature in pintar.
bool esMedicina(const AuthProvider& auth) {
    const std::optional<AdminUser> usuario = auth.user();
    return usuario && usuario->perfil == u"medicina";
}

}  // namespace

// The parameter is moved from in the initializer list, so the body reads servicios_ only. lugar_
// has to exist before pintar is called, as that is where the body goes.
ChannelsScreen::ChannelsScreen(Servicios servicios, QWidget* parent)
    : QWidget(parent), servicios_(std::move(servicios)) {
    setObjectName(QStringLiteral("canales"));
    setProperty("rol", QStringLiteral("pagina"));
    // A QWidget subclass needs this attribute to paint the background that a style sheet gives it.
    setAttribute(Qt::WA_StyledBackground);
    // Without a launcher navegador_ stays null, and iniciarSesion then hands the address to the
    // user through abrirAMano.
    if (servicios_.lanzador) {
        navegador_ = std::make_unique<AbrirNavegador>(*servicios_.lanzador);
    }

    auto* columna = new QWidget;
    auto* vertical = new QVBoxLayout(columna);
    vertical->setContentsMargins(0, 0, 0, 0);
    vertical->setSpacing(4);
    QLabel* titulo = tituloDePagina(QStringLiteral("Canales"), this, columna);
    titulo->setObjectName(QStringLiteral("canales-titulo"));
    vertical->addWidget(titulo);
    QLabel* subtitulo =
        rotulo(QStringLiteral("Por dónde te escriben tus clientes."), columna, "apagado");
    subtitulo->setObjectName(QStringLiteral("canales-subtitulo"));
    vertical->addWidget(subtitulo);
    vertical->addSpacing(12);
    // The one part of the page that changes: pintar swaps the body in here while title and
    // subtitle stay in place.
    lugar_ = new QVBoxLayout;
    lugar_->setContentsMargins(0, 0, 0, 0);
    vertical->addLayout(lugar_);
    vertical->addStretch();

    const QPointer<ChannelProvider> canales(&servicios_.canales);
    auto* marco = new QVBoxLayout(this);
    marco->setContentsMargins(0, 0, 0, 0);
    marco->addWidget(columnaDesplazable(
        columna, QStringLiteral("canales-lista"),
        [canales]() -> QCoro::Task<void> {
            // The pointer is a capture, held by the closure and not by the coroutine's frame. It
            // is read before the wait and not after it; code added below the co_await would need a
            // copy of its own.
            if (canales) {
                co_await canales->load(false);
            }
        },
        this, 1180));

    // The session is followed too, because the user's profile decides part of the list. A signal
    // that changes nothing in the layout costs little: pintar compares and returns.
    connect(&servicios_.canales, &SessionNotifier::changed, this, &ChannelsScreen::pintar);
    connect(&servicios_.auth, &AuthProvider::changed, this, &ChannelsScreen::pintar);
    pintar();
    // Runs from the event loop, once the constructor has finished, and not at all if the screen is
    // gone by then. A holder in any state but idle is left alone, since pintar has already drawn
    // what it has. The Task is dropped, which in QCoro does not stop the coroutine.
    QTimer::singleShot(0, this, [canales] {
        if (canales && canales->state() == LoadState::idle) {
            canales->load(true);
        }
    });
}

// Defined here, where AbrirNavegador is a complete type, as the unique_ptr needs in order to
// delete it.
ChannelsScreen::~ChannelsScreen() = default;

// Called on every change of the holder or the session, so it first writes down what the body
// depends on and stops if that equals the last time. Rebuilding without need would throw away the
// cards along with the state of their widgets, such as an unfolded guide. Whatever lista or
// tarjeta comes to depend on must be added to the signature, or the screen will not follow it.
void ChannelsScreen::pintar() {
    ChannelProvider& canales = servicios_.canales;
    // What decides the body: the state, the channels in order, and what places or offers more.
    std::vector<QString> firma{QString::number(int(canales.state()))};
    // The message is part of the signature, so a second failure with another text replaces the
    // first on screen.
    if (canales.state() == LoadState::error) {
        firma.push_back(canales.error().value_or(QString()));
    }
    if (canales.state() == LoadState::ready) {
        const ChannelsInfo& info = canales.info();
        for (const Channel& canal : info.channels) {
            // A connected WhatsApp that is not coming soon gives "whatsapp 0 1". The last figure
            // is always 0 for other channels: lista places extra views for WhatsApp alone, and a
            // change in another's connection reaches its card without a rebuild. The entries
            // follow the holder's order, so a new order rebuilds too.
            firma.push_back(QStringLiteral("%1 %2 %3")
                                .arg(canal.id)
                                .arg(int(canal.comingSoon))
                                .arg(int(canal.id == u"whatsapp" && canal.isConnected)));
        }
        // The first two decide whether tarjeta offers the browser sign-in, the third whether
        // PlantillasWhatsApp is placed. WhatsApp sign-up ready, Meta login not ready and a
        // "medicina" user give "101".
        firma.push_back(QStringLiteral("%1%2%3").arg(int(info.whatsappSignupReady))
                            .arg(int(info.metaLoginReady))
                            .arg(int(esMedicina(servicios_.auth))));
    }
    if (firma_ == firma) {
        return;
    }
    // Stored before the body is built, so a call that arrives during the build compares against
    // the new signature and not the old one.
    firma_ = firma;

    QWidget* nuevo = nullptr;
    switch (canales.state()) {
        // Idle looks like loading because the constructor's timer asks for a load as soon as the
        // event loop runs.
        case LoadState::idle:
        case LoadState::loading:
            nuevo = cargandoCentrado(QStringLiteral("canales-cargando"));
            break;
        case LoadState::error: {
            // The retry handler stays with the error widget, so it holds a QPointer and does
            // nothing once the holder is gone.
            const QPointer<ChannelProvider> fuente(&canales);
            auto* error = new ErrorState(canales.error().value_or(QStringLiteral("Error al cargar")),
                                         [fuente] {
                                             if (fuente) {
                                                 fuente->load(true);
                                             }
                                         });
            error->setObjectName(QStringLiteral("canales-error"));
            nuevo = error;
            break;
        }
        case LoadState::ready:
            nuevo = lista();
            break;
    }
    // cuerpo_ must follow what this returns, as it is the piece handed over for replacement next
    // time.
    cuerpo_ = reemplazarPieza(lugar_, cuerpo_, nuevo);
}

QWidget* ChannelsScreen::lista() {
    auto* lista = new QWidget;
    lista->setObjectName(QStringLiteral("canales-tarjetas"));
    auto* columna = new QVBoxLayout(lista);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(12);
    for (const Channel& canal : servicios_.canales.info().channels) {
        columna->addWidget(tarjeta(canal, lista));
        // The rest of the loop is for a connected WhatsApp only, and needs the view factory, which
        // may be unset.
        if (canal.id != u"whatsapp" || !canal.isConnected || !servicios_.vistas) {
            continue;
        }
        QStringList nombres{QStringLiteral("PerfilWhatsApp")};
        if (esMedicina(servicios_.auth)) {
            nombres << QStringLiteral("PlantillasWhatsApp");
        }
        nombres << QStringLiteral("PlantillaContacto");
        // The order of the names is the order under the card. A name for which the factory returns
        // null is passed over.
        for (const QString& nombre : nombres) {
            if (QWidget* vista = servicios_.vistas(nombre, lista)) {
                columna->addWidget(vista);
            }
        }
    }
    return lista;
}

// Sets only the actions that fit the channel; web, for one, gets encender and nothing else. The
// handlers start coroutines and drop the Task, so each coroutine reports its own result. They
// capture a bare this, which holds because the card that keeps them sits inside the screen.
QWidget* ChannelsScreen::tarjeta(const Channel& canal, QWidget* parent) {
    const ChannelsInfo& info = servicios_.canales.info();
    AccionesDelCanal acciones;
    const QString id = canal.id;
    // The id is captured by value: canal refers to an entry in the holder's list, which need not
    // outlive this call.
    acciones.encender = [this, id](bool encendido) { cambiarEstado(id, encendido); };
    if (id == u"whatsapp") {
        acciones.conectar = [this] { conectarWhatsApp(); };
        acciones.desconectar = [this] { desconectar(Canal::whatsapp); };
        if (info.whatsappSignupReady) {
            acciones.iniciarSesion = [this] { iniciarSesion(Inicio::whatsapp); };
        }
    } else if (id == u"facebook") {
        acciones.conectar = [this] { conectarFacebook(); };
        acciones.desconectar = [this] { desconectar(Canal::facebook); };
        if (info.metaLoginReady) {
            acciones.iniciarSesion = [this] { iniciarSesion(Inicio::meta); };
        }
    } else if (id == u"instagram") {
        acciones.conectar = [this] { conectarInstagram(false); };
        acciones.desconectar = [this] { desconectar(Canal::instagram); };
        // True asks for the sheet even while Facebook is connected, so that other credentials can
        // be typed.
        acciones.comprobarOtraVez = [this] { conectarInstagram(true); };
    } else if (id == u"telegram") {
        acciones.conectar = [this] { conectarTelegram(); };
        acciones.desconectar = [this] { desconectar(Canal::telegram); };
    } else if (id == u"tiktok") {
        // TikTok has no sheet for typing credentials, so connecting is the browser sign-in itself.
        acciones.conectar = [this] { iniciarSesion(Inicio::tiktok); };
        acciones.desconectar = [this] { desconectar(Canal::tiktok); };
    }
    return new TarjetaCanal(canal, servicios_.canales, std::move(acciones), servicios_.reloj,
                            parent);
}

// An error wins over the success text. An empty siBien keeps success silent, as cambiarEstado
// wants, whose effect is read in the card's state.
void ChannelsScreen::avisar(const std::optional<QString>& error, const QString& siBien) {
    if (error) {
        showAppSnack(this, *error, true);
    } else if (!siBien.isEmpty()) {
        showAppSnack(this, siBien);
    }
}

// The id is taken by value so that the coroutine's frame owns it across the wait; a reference
// could be left dangling if the card were rebuilt meanwhile.
QCoro::Task<void> ChannelsScreen::cambiarEstado(QString id, bool encendido) {
    const QPointer<ChannelsScreen> vivo(this);
    const std::optional<QString> error = co_await servicios_.canales.setEnabled(id, encendido);
    if (vivo) {
        avisar(error, QString());
    }
}

QCoro::Task<void> ChannelsScreen::conectarWhatsApp() {
    const QPointer<ChannelsScreen> vivo(this);
    const std::optional<bool> conectado = co_await showWhatsAppFormSheet(this, servicios_.canales);
    // An empty optional is not equal to true, so a sheet closed with the cross (false) and one
    // dismissed otherwise (none) both end in silence.
    if (vivo && conectado == true) {
        showAppSnack(this, QStringLiteral("WhatsApp conectado"));
    }
}

QCoro::Task<void> ChannelsScreen::conectarFacebook() {
    const QPointer<ChannelsScreen> vivo(this);
    const std::optional<bool> conectado = co_await showFacebookFormSheet(this, servicios_.canales);
    if (!vivo || conectado != true) {
        co_return;
    }
    // A reference into the holder, used at once with no wait in between. Without a name the notice
    // is the plain text.
    const std::optional<QString>& pagina = servicios_.canales.paginaFacebook();
    showAppSnack(this, pagina ? QStringLiteral("Facebook conectado: ") + *pagina
                              : QStringLiteral("Facebook conectado"));
}

QCoro::Task<void> ChannelsScreen::conectarTelegram() {
    const QPointer<ChannelsScreen> vivo(this);
    const std::optional<bool> conectado = co_await showTelegramFormSheet(this, servicios_.canales);
    if (!vivo || conectado != true) {
        co_return;
    }
    const std::optional<QString>& bot = servicios_.canales.usuarioTelegram();
    showAppSnack(this, bot ? QStringLiteral("Telegram conectado: @") + *bot
                           : QStringLiteral("Telegram conectado"));
}

// Shared by the three ways in which conectarInstagram succeeds: the full sheet, the page already
// connected and the sheet for the id alone. It touches the screen, so callers check vivo first.
void ChannelsScreen::avisarInstagram() {
    const std::optional<QString>& usuario = servicios_.canales.usuarioInstagram();
    showAppSnack(this, usuario ? QStringLiteral("Instagram conectado: @") + *usuario
                               : QStringLiteral("Instagram conectado"));
}

// With Facebook connected, and unless another token is wanted, it first tries to connect over that
// page with nothing to type. Otherwise the full sheet collects the credentials and the method ends
// there.
QCoro::Task<void> ChannelsScreen::conectarInstagram(bool conOtroToken) {
    const QPointer<ChannelsScreen> vivo(this);
    ChannelProvider& canales = servicios_.canales;
    if (conOtroToken || !canales.facebookConectado()) {
        const std::optional<bool> conectado = co_await showInstagramFormSheet(this, canales);
        if (vivo && conectado == true) {
            avisarInstagram();
        }
        co_return;
    }
    const std::optional<QString> error = co_await canales.connectInstagram();
    if (!vivo) {
        co_return;
    }
    if (!error) {
        avisarInstagram();
    } else if (error->contains(u"pages_read_engagement")) {
        // An error that names this permission means the account could not be looked up, so only
        // its id is asked for and the Facebook page stays in use. The match is on the message's
        // text: if its wording lost the permission's name, this case would fall to the dialog
        // below.
        const std::optional<bool> conectado = co_await showInstagramFormSheet(this, canales, true);
        if (vivo && conectado == true) {
            avisarInstagram();
        }
    } else {
        co_await avisarConTexto(this, QStringLiteral("No se pudo conectar Instagram"), *error,
                                QStringLiteral("Entendido"),
                                QStringLiteral("canales-instagram-fallo"));
    }
}

// Gets the sign-in address from the holder, opens it in the browser and then waits for the user to
// say it is done. The three services differ only in the call and the texts; the steps after the
// switch are common.
QCoro::Task<void> ChannelsScreen::iniciarSesion(Inicio inicio) {
    const QPointer<ChannelsScreen> vivo(this);
    ChannelProvider& canales = servicios_.canales;
    ChannelProvider::Direccion leida;
    QString siFalla;
    Pregunta dialogo{.no = QStringLiteral("Cerrar"), .si = QStringLiteral("Actualizar")};
    // After each wait only locals are written, which is why one check of vivo after the switch is
    // enough. An Inicio value added without a case would leave the dialog and siFalla blank.
    switch (inicio) {
        case Inicio::whatsapp:
            leida = co_await canales.registroWhatsApp();
            siFalla = QStringLiteral("No se pudo empezar la conexión con WhatsApp.");
            dialogo.titulo = QStringLiteral("Conecta tu WhatsApp");
            dialogo.texto = QStringLiteral(
                "Se abrió tu navegador. Elige si usas tu número de WhatsApp Business de siempre o "
                "uno nuevo, e inicia sesión con la cuenta de Facebook que administra tu negocio."
                "\n\nCuando la página diga «Listo», vuelve aquí y pulsa Actualizar.");
            break;
        case Inicio::meta:
            leida = co_await canales.inicioDeSesionMeta();
            siFalla = QStringLiteral("No se pudo empezar la conexión con Facebook.");
            dialogo.titulo = QStringLiteral("Autoriza en Facebook");
            dialogo.texto = QStringLiteral(
                "Se abrió tu navegador. Inicia sesión con la cuenta de Facebook que administra la "
                "página del negocio, elige la página y acepta.\n\nCuando termines, vuelve aquí y "
                "pulsa Actualizar.");
            break;
        case Inicio::tiktok:
            leida = co_await canales.inicioDeSesionTikTok();
            siFalla = QStringLiteral("No se pudo empezar la conexión con TikTok.");
            dialogo.titulo = QStringLiteral("Autoriza en TikTok");
            dialogo.texto = QStringLiteral(
                "Se abrió tu navegador. Inicia sesión con la cuenta de TikTok de la empresa y "
                "acepta los permisos de mensajes.\n\nCuando termines, vuelve aquí y pulsa "
                "Actualizar.");
            break;
    }
    if (!vivo) {
        co_return;
    }
    const auto& [error, direccion] = leida;
    // Only a secure page is opened: an address of another kind is no sign-in page of ours.
    const bool segura = direccion && QUrl(*direccion).scheme() == u"https" &&
                        !QUrl(*direccion).host().isEmpty();
    // An address that came but was turned down gets the general text, since there is no error to
    // quote. With no address, the holder's own error is shown if it gave one.
    if (!segura) {
        showAppSnack(this, direccion ? siFalla : error.value_or(siFalla), true);
        co_return;
    }
    const QString enlace = *direccion;
    const bool abierto = navegador_ && !navegador_->abrir(enlace);
    // Also the way taken when navegador_ is null. It returns before the dialog below, whose text
    // says that the browser has opened.
    if (!abierto) {
        co_await abrirAMano(enlace);
        co_return;
    }
    dialogo.clave = QStringLiteral("canales-navegador");
    // The sign-in finishes in the browser, and nothing here waits for its outcome: "Actualizar"
    // makes the holder read the channels again, while "Cerrar" leaves the list as it is.
    const bool actualizar = co_await preguntar(this, std::move(dialogo));
    if (vivo && actualizar) {
        co_await canales.load(false);
    }
}

// The address is taken by value because the frame has to own it for as long as the sheet is open.
QCoro::Task<void> ChannelsScreen::abrirAMano(QString direccion) {
    const QPointer<ChannelsScreen> vivo(this);
    HojaDeDialogo h = hojaDeDialogo(QStringLiteral("Ábrelo tú en el navegador"));
    h.columna->addWidget(rotulo(
        QStringLiteral("Este teléfono no dejó abrir el navegador desde la app. Copia esta "
                       "dirección, pégala en tu navegador y autoriza allí. Luego vuelve aquí y "
                       "pulsa Actualizar."),
        h.raiz));
    QLabel* enlace = rotulo(direccion, h.raiz);
    enlace->setObjectName(QStringLiteral("canales-a-mano-direccion"));
    // Labels do not let their text be selected by default; with this the address can also be
    // copied by hand.
    enlace->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont pequena = enlace->font();
    pequena.setPointSize(12);
    enlace->setFont(pequena);
    h.columna->addWidget(enlace);
    QPushButton* cerrar =
        h.boton(QStringLiteral("Cerrar"), QStringLiteral("canales-a-mano-cerrar"), "text");
    QPushButton* copiar = h.boton(QStringLiteral("Copiar enlace"),
                                  QStringLiteral("canales-a-mano-copiar"), "filled");
    AppSheet* hoja = h.hoja(this, QStringLiteral("canales-a-mano"));
    QObject::connect(cerrar, &QPushButton::clicked, hoja, &QDialog::reject);
    QObject::connect(copiar, &QPushButton::clicked, hoja, [hoja, direccion] {
        QGuiApplication::clipboard()->setText(direccion);
        hoja->accept();
    });
    const int fin = co_await hoja->abrir();
    // Copied, closed or dismissed, the same reminder follows, so the result is not looked at.
    Q_UNUSED(fin);
    if (vivo) {
        showAppSnack(this, QStringLiteral("Cuando termines en el navegador, pulsa Actualizar aquí."));
    }
}

// Asks first and acts after: the first switch only prepares texts, the second makes the call. Both
// must cover every Canal.
QCoro::Task<void> ChannelsScreen::desconectar(Canal canal) {
    const QPointer<ChannelsScreen> vivo(this);
    Pregunta pregunta{.si = QStringLiteral("Desconectar"), .peligro = true};
    // Kept apart from pregunta, which is moved into the dialog before this text is needed.
    QString siBien;
    switch (canal) {
        case Canal::whatsapp:
            pregunta.titulo = QStringLiteral("Desconectar WhatsApp");
            pregunta.texto = QStringLiteral(
                "El bot dejará de atender por WhatsApp y se borrarán las credenciales guardadas."
                "\n\nNo se guardan \"por si acaso\": para volver a conectarlo habrá que introducir "
                "de nuevo el token y el secreto desde Meta. Las conversaciones ya mantenidas se "
                "conservan.");
            siBien = QStringLiteral("WhatsApp desconectado");
            break;
        case Canal::facebook:
            pregunta.titulo = QStringLiteral("Desconectar Facebook");
            pregunta.texto = QStringLiteral(
                "El bot dejará de contestar los mensajes de la página y se borrará el token "
                "guardado. La página no se toca: sigue siendo tuya y puedes volver a conectarla "
                "pegando otra vez su token. Las conversaciones ya mantenidas se conservan.");
            siBien = QStringLiteral("Facebook desconectado");
            break;
        case Canal::instagram:
            pregunta.titulo = QStringLiteral("Desconectar Instagram");
            pregunta.texto = QStringLiteral(
                "El bot dejará de contestar los mensajes directos de la cuenta y se borrarán las "
                "credenciales guardadas. Facebook no se toca: si lo tienes conectado, sigue "
                "atendiendo. Las conversaciones ya mantenidas se conservan.");
            // Takes back the peligro set for all at the top; Instagram is the only case that does.
            pregunta.peligro = false;
            siBien = QStringLiteral("Instagram desconectado");
            break;
        case Canal::telegram:
            pregunta.titulo = QStringLiteral("Desconectar Telegram");
            pregunta.texto = QStringLiteral(
                "El bot dejará de atender y se borrará el token guardado.\n\nEl bot en sí no se "
                "borra: sigue existiendo en Telegram y puedes volver a conectarlo pegando otra vez "
                "su token desde BotFather. Las conversaciones ya mantenidas se conservan.");
            siBien = QStringLiteral("Telegram desconectado");
            break;
        case Canal::tiktok:
            pregunta.titulo = QStringLiteral("Desconectar TikTok");
            pregunta.texto = QStringLiteral(
                "El bot dejará de contestar los mensajes de TikTok y se borrarán los permisos "
                "guardados. La cuenta sigue siendo tuya y puedes volver a conectarla. Las "
                "conversaciones ya mantenidas se conservan.");
            siBien = QStringLiteral("TikTok desconectado");
            break;
    }
    pregunta.clave = QStringLiteral("canales-desconectar");
    const bool si = co_await preguntar(this, std::move(pregunta));
    // Nothing has been sent up to this point, so a refusal or a closed screen leaves the channel
    // connected.
    if (!vivo || !si) {
        co_return;
    }
    ChannelProvider& canales = servicios_.canales;
    std::optional<QString> error;
    // A channel missing from this switch alone would leave error empty, and the user would be told
    // it was disconnected with no call made.
    switch (canal) {
        case Canal::whatsapp:
            error = co_await canales.disconnectWhatsApp();
            break;
        case Canal::facebook:
            error = co_await canales.disconnectFacebook();
            break;
        case Canal::instagram:
            error = co_await canales.disconnectInstagram();
            break;
        case Canal::telegram:
            error = co_await canales.disconnectTelegram();
            break;
        case Canal::tiktok:
            error = co_await canales.disconnectTikTok();
            break;
    }
    // If the screen closed during the call, only the notice is lost; the request had already been
    // handed to the holder.
    if (vivo) {
        avisar(error, siBien);
    }
}
