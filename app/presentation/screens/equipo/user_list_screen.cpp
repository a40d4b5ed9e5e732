/*
 * Shows the team's accounts as cards, with a search field, the staff seats and the actions on each
 * account. The user provider holds the list, the search and the load state; its change signal
 * makes mostrar() rebuild the body from that state. Opening, resetting, signing out and deleting
 * run as coroutines started from a button, card or menu, and they check that the screen still
 * exists after a wait before using it. The width class decides which "new account" button shows,
 * how wide the search field is and the margins of the cards.
 */
#include "presentation/screens/equipo/user_list_screen.h"

#include "core/theme/app_theme.h"
#include "core/theme/colores.h"
#include "core/theme/responsive.h"
#include "presentation/providers/auth_provider.h"
#include "presentation/providers/billing_provider.h"
#include "presentation/providers/user_provider.h"
#include "presentation/screens/equipo/baja_de_cuenta.h"
#include "presentation/screens/equipo/plazas_del_equipo.h"
#include "presentation/widgets/app_card.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/boton_flotante.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/estados.h"
#include "presentation/widgets/fila_que_se_parte.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/pildora_tenida.h"
#include "presentation/widgets/preguntar.h"
#include "presentation/widgets/retirar.h"
#include "presentation/widgets/tirar_para_refrescar.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Owners and admins have their own colour; the remaining roles share the theme's muted one. The
// result is a base for the pale avatar circle, while text uses the darkened version from
// tintaDelRol.
QColor colorDelRol(UserRole rol, const AppTheme& tema) {
    switch (rol) {
        case UserRole::owner:
            return QColor::fromRgba(AppColors::kIndigo);
        case UserRole::admin:
            return QColor::fromRgba(AppColors::kTurquesa);
        default:
            return tema.onSurfaceVariant;
    }
}

// The role colour darkened until text in it reads on the card.
QColor tintaDelRol(QColor color, const QColor& fondo) {
    // Each step divides the colour's brightness by 1.15, so a value of 200 goes to about 174 and
    // then 151. A colour that already reaches 4.5 is returned as it came. Eight steps leave about
    // a third of the brightness, and the bound ends the loop even if the contrast is still short.
    for (int i = 0; i < 8 && contraste(color, fondo) < 4.5; ++i) {
        color = color.darker(115);
    }
    return color;
}

// Draws the initials into a pixmap, in `tinta`, over a circle of the role colour at 15 percent.
// The painting lambda captures locals by reference, so it must be used within the call to
// circuloTenido and not kept.
QLabel* avatarDeCuenta(const AdminUserDetail& cuenta, const QColor& color, const QColor& tinta,
                       QWidget* parent) {
    constexpr int kLado = 44;
    auto* avatar = new QLabel(parent);
    avatar->setObjectName(QStringLiteral("cuenta-avatar"));
    avatar->setFixedSize(kLado, kLado);
    QFont fuente = parent->font();
    fuente.setPixelSize(15);
    fuente.setWeight(QFont::Bold);
    const QString iniciales = cuenta.initials();
    avatar->setPixmap(circuloTenido(
        parent, kLado,
        [&](QPainter& p, const QRectF& caja) {
            p.setFont(fuente);
            p.setPen(tinta);
            p.drawText(caja, Qt::AlignCenter, iniciales);
        },
        conOpacidad(color, 0.15)));
    return avatar;
}

// The object name of a card and the prefix of its parts. An account with id "7" gives "cuenta-7",
// and its menu "cuenta-7-menu". Without an id, or with an empty one, the row number stands in,
// counted from 0: the third row gives "cuenta-2".
QString claveDeCuenta(const AdminUserDetail& cuenta, int fila) {
    return QStringLiteral("cuenta-") +
           (cuenta.id && !cuenta.id->isEmpty() ? *cuenta.id : QString::number(fila));
}

// Shared by the password, sessions and delete actions, which need an id for their request and stop
// with this notice when there is none.
const char* const kSinIdentificador =
    "Esa cuenta no tiene identificador. Recarga la lista e inténtalo otra vez.";

}  // namespace

UserListScreen::UserListScreen(ServiciosDelEquipo servicios, QWidget* parent)
    : QWidget(parent), servicios_(servicios) {
    setObjectName(QStringLiteral("equipo"));
    setProperty("rol", QStringLiteral("pagina"));
    setAttribute(Qt::WA_StyledBackground);
    const AppTheme& tema = AppTheme::of(this);

    auto* contenido = new QWidget;
    auto* columna = new QVBoxLayout(contenido);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(0);

    auto* cabeza = new QHBoxLayout;
    cabeza->setSpacing(12);
    auto* titulos = new QVBoxLayout;
    titulos->setSpacing(6);
    titulos->addWidget(tituloDePagina(QStringLiteral("Equipo"), this, contenido));
    subtitulo_ = rotulo(QString(), contenido, "apagado");
    subtitulo_->setObjectName(QStringLiteral("equipo-subtitulo"));
    titulos->addWidget(subtitulo_);
    cabeza->addLayout(titulos, 1);
    nueva_ = new QPushButton(QStringLiteral("Nueva cuenta"), contenido);
    nueva_->setObjectName(QStringLiteral("equipo-nueva"));
    nueva_->setProperty("variante", QStringLiteral("filled"));
    nueva_->setIcon(icono(Icono::personaMas, tema.onPrimary));
    connect(nueva_, &QPushButton::clicked, this, [this] { openForm(); });
    cabeza->addWidget(nueva_, 0, Qt::AlignTop);
    columna->addLayout(cabeza);

    columna->addSpacing(20);
    auto* plazas = new PlazasDelEquipo(servicios_.billing, contenido);
    columna->addWidget(plazas);
    // The card takes no room, its gap neither, until the billing state is read.
    auto* huecoDePlazas = new QWidget(contenido);
    huecoDePlazas->setFixedHeight(16);
    // isVisibleTo tells whether the card would show if the content did. isVisible would be false
    // here, as nothing is on screen while the constructor runs.
    huecoDePlazas->setVisible(plazas->isVisibleTo(contenido));
    // Qt runs slots in the order they were connected. Made after the card is built, this one runs
    // after any slot the card connected in its constructor, so it reads the card's visibility once
    // that is up to date.
    connect(&servicios_.billing, &SessionNotifier::changed, huecoDePlazas,
            [huecoDePlazas, plazas, contenido] {
                huecoDePlazas->setVisible(plazas->isVisibleTo(contenido));
            });
    columna->addWidget(huecoDePlazas);

    buscar_ = new QLineEdit(contenido);
    buscar_->setObjectName(QStringLiteral("equipo-buscar"));
    buscar_->setPlaceholderText(QStringLiteral("Buscar por nombre o correo…"));
    buscar_->setAccessibleName(QStringLiteral("Buscar por nombre o correo"));
    buscar_->addAction(icono(Icono::lupa, tema.onSurfaceVariant), QLineEdit::LeadingPosition);
    limpiar_ = buscar_->addAction(icono(Icono::cerrar, tema.onSurfaceVariant),
                                  QLineEdit::TrailingPosition);
    limpiar_->setObjectName(QStringLiteral("equipo-limpiar"));
    limpiar_->setToolTip(QStringLiteral("Limpiar"));
    // clear() does not emit textEdited, so the provider has to be told about the empty search
    // here; otherwise the field would be empty and the list still filtered.
    connect(limpiar_, &QAction::triggered, this, [this] {
        buscar_->clear();
        servicios_.usuarios.onSearchChanged(QString());
    });
    connect(buscar_, &QLineEdit::textEdited, this,
            [this](const QString& texto) { servicios_.usuarios.onSearchChanged(texto); });
    columna->addWidget(buscar_, 0, Qt::AlignLeft);

    columna->addSpacing(20);
    // An empty place for the body. mostrar() puts there the spinner, the error, the empty state or
    // the list, and the header and search field around it are left alone, so typing is not
    // interrupted by a redraw.
    lugar_ = new QVBoxLayout;
    lugar_->setContentsMargins(0, 0, 0, 0);
    columna->addLayout(lugar_);
    columna->addStretch();

    // Built before the first mostrar(), which passes columna_ on when it swaps the body. The
    // callback returns the reload's task, so the column can tell when refreshing is over.
    columna_ = columnaDesplazable(
        contenido, QStringLiteral("equipo-columna"), [this] { return recargar(); }, this, 1180);
    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    raiz->addWidget(columna_);

    flotante_ = new BotonFlotante(Icono::personaMas, QStringLiteral("Nueva"),
                                  QStringLiteral("equipo-nueva-flotante"), this);
    // Hidden until ponerBotones has looked at the width. It is a child of the screen and not of
    // the scrolling content, so it does not scroll away with the cards.
    flotante_->hide();
    connect(flotante_, &QPushButton::clicked, this, [this] { openForm(); });

    // Limited to this screen and its children, so F5 reloads the team just when the focus is
    // inside it and leaves the key free for other screens.
    auto* f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
    f5->setContext(Qt::WidgetWithChildrenShortcut);
    connect(f5, &QShortcut::activated, this, [this] { recargar(); });

    // Connected before the first draw, and that draw is done by hand, because the provider may
    // already hold a list from an earlier visit and have no change to announce.
    connect(&servicios_.usuarios, &SessionNotifier::changed, this, [this] { mostrar(); });
    mostrar();
    ponerBotones();

    // The first load waits for the next turn of the event loop, so the constructor is finished
    // before the provider starts to signal. It is skipped if the provider is gone or has already
    // been asked; with the screen as context, it is also dropped if the screen is destroyed first.
    const QPointer<UserProvider> usuarios(&servicios_.usuarios);
    QTimer::singleShot(0, this, [usuarios] {
        if (usuarios && usuarios->loadState() == LoadState::idle) {
            usuarios->loadUsers(true);
        }
    });
}

UserListScreen::~UserListScreen() = default;

// Used by the pull gesture, F5 and a saved form. It asks for no spinner, unlike the first load and
// the retry after an error.
QCoro::Task<void> UserListScreen::recargar() {
    const bool showSpinner = false;
    co_await servicios_.usuarios.loadUsers(showSpinner);
}

// Runs on each resize and show, so it redraws the body just when the width class differs from the
// one last drawn. mostrar() records the new class, so dragging the window within one class does
// not rebuild the cards.
void UserListScreen::ponerBotones() {
    const bool movil = ResponsiveContext::isMobile(this);
    if (movil != movilAlPintar_) {
        // The cards' margins follow the width class.
        mostrar();
    }
    nueva_->setVisible(!movil);
    flotante_->setVisible(movil);
    // The desktop branch fixes the width, which sets both the minimum and the maximum. Both have
    // to be released here, or the field would stay at 380 after narrowing the window.
    if (movil) {
        buscar_->setMinimumWidth(0);
        buscar_->setMaximumWidth(QWIDGETSIZE_MAX);
        buscar_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // An aligned widget keeps its own width in a vertical layout; without alignment flags the
        // field fills the column. The desktop branch puts the left alignment back.
        if (QLayout* l = buscar_->parentWidget()->layout()) {
            l->setAlignment(buscar_, Qt::Alignment());
        }
    } else {
        buscar_->setFixedWidth(380);
        if (QLayout* l = buscar_->parentWidget()->layout()) {
            l->setAlignment(buscar_, Qt::AlignLeft);
        }
    }
}

void UserListScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    ponerBotones();
}

// Repeated on show, so the buttons and the cards' margins match the width class as the screen
// appears and not as it was when built.
void UserListScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    ponerBotones();
}

// Redraws what depends on the provider: subtitle, clear button and body. It is safe to call again
// at any time in the sense that it reads the state afresh and keeps nothing from the previous draw
// but pieza_, which it replaces.
void UserListScreen::mostrar() {
    UserProvider& usuarios = servicios_.usuarios;
    const LoadState estado = usuarios.loadState();
    subtitulo_->setText(estado == LoadState::ready
                            ? QString::number(usuarios.users().size()) +
                                  QStringLiteral(" cuentas con acceso al panel")
                            : QStringLiteral("Quién puede entrar y qué puede hacer"));
    // Follows the provider's search and not the field's text, so it changes when the provider
    // signals, not at the keystroke itself.
    limpiar_->setVisible(!usuarios.search().isEmpty());
    // Recorded before the cards are built, so it states the class they were drawn for;
    // ponerBotones compares against it.
    movilAlPintar_ = ResponsiveContext::isMobile(this);
    // The whole body is made anew and swapped for the old one. Pointers to cards, menus or labels
    // must not be kept across a call.
    pieza_ = reemplazarPieza(lugar_, pieza_, cuerpo(), columna_);
}

// Returns a new widget for the current load state, without a parent; the caller places it.
QWidget* UserListScreen::cuerpo() {
    UserProvider& usuarios = servicios_.usuarios;
    switch (usuarios.loadState()) {
        // Not yet asked looks the same as loading, because the constructor's first load starts one
        // turn after the first draw.
        case LoadState::idle:
        case LoadState::loading:
            return cargandoCentrado(QStringLiteral("equipo-cargando"));
        case LoadState::error: {
            auto* error =
                new ErrorState(usuarios.errorText().value_or(QStringLiteral("Error al cargar")),
                               [this] { servicios_.usuarios.loadUsers(true); });
            error->setObjectName(QStringLiteral("equipo-error"));
            return error;
        }
        case LoadState::ready:
            break;
    }
    // Empty here means a finished load without accounts to show; a failed load has already
    // returned above.
    const std::vector<AdminUserDetail> cuentas = usuarios.users();
    if (cuentas.empty()) {
        auto* vacio = new EmptyState(Icono::grupo, QStringLiteral("Sin resultados"),
                                     QStringLiteral("Ninguna cuenta coincide con esa búsqueda."));
        vacio->setObjectName(QStringLiteral("equipo-vacio"));
        return vacio;
    }
    auto* lista = new QWidget;
    lista->setObjectName(QStringLiteral("equipo-lista"));
    auto* filas = new QVBoxLayout(lista);
    filas->setContentsMargins(0, 0, 0, 0);
    filas->setSpacing(12);
    int fila = 0;
    // The row number goes to tarjetaDe for the names of accounts without an id, so it has to
    // advance for each account.
    for (const AdminUserDetail& cuenta : cuentas) {
        filas->addWidget(tarjetaDe(cuenta, fila++, lista));
    }
    filas->addSpacing(90);
    return lista;
}

// Builds one card: avatar, name, email and badges on the left, the action menu on the right. What
// may be done depends on the signed-in user, read again for each card, so a redraw picks up a
// change of user.
QWidget* UserListScreen::tarjetaDe(const AdminUserDetail& cuenta, int fila, QWidget* parent) {
    const AppTheme& tema = AppTheme::of(this);
    const std::optional<AdminUser> yo = servicios_.auth.user();
    const bool propia = yo && cuenta.id == yo->id;
    // Locks an owner's account for whoever is not an owner, and also when no user is signed in. An
    // admin looking at an owner's card gets a disabled "Solo un propietario puede"; an owner
    // looking at another owner's card gets "Eliminar".
    const bool bloqueada = (!yo || yo->role != u"owner") && cuenta.role == UserRole::owner;
    const QString clave = claveDeCuenta(cuenta, fila);
    const QColor color = colorDelRol(cuenta.role, tema);
    const QColor tinta = tintaDelRol(color, tema.surface);
    const bool movil = ResponsiveContext::isMobile(this);

    auto* dentro = new QWidget;
    auto* renglon = new QHBoxLayout(dentro);
    renglon->setContentsMargins(0, 0, 0, 0);
    renglon->setSpacing(14);
    renglon->addWidget(avatarDeCuenta(cuenta, color, tinta, dentro), 0, Qt::AlignTop);

    auto* datos = new QVBoxLayout;
    datos->setSpacing(0);
    auto* linea = new QHBoxLayout;
    linea->setSpacing(8);
    auto* nombre = new TituloRecortado(cuenta.name, dentro);
    nombre->setObjectName(clave + QStringLiteral("-nombre"));
    QFont fuerte = nombre->font();
    fuerte.setWeight(QFont::DemiBold);
    nombre->setFont(fuerte);
    linea->addWidget(nombre, 1);
    // On the user's own card the name has to stop growing, or its stretch would push the "tú"
    // label to the far edge. The maximum is the text's width in the bold font, plus 4 pixels, and
    // the stretch after the label takes the rest.
    if (propia) {
        // The name takes what it needs, cut only when the row is too narrow; the label follows.
        nombre->setMaximumWidth(QFontMetrics(fuerte).horizontalAdvance(cuenta.name) + 4);
        auto* tu = new PildoraTenida(QStringLiteral("tú"), tema.primary, std::nullopt, dentro);
        tu->setObjectName(clave + QStringLiteral("-tu"));
        linea->addWidget(tu, 0, Qt::AlignVCenter);
        linea->addStretch(0);
    }
    datos->addLayout(linea);
    datos->addSpacing(3);
    auto* correo = new TituloRecortado(cuenta.email, dentro);
    correo->setObjectName(clave + QStringLiteral("-correo"));
    correo->setProperty("rol", QStringLiteral("apagado"));
    correo->setFont(tema.textStyle(TextStyle::bodySmall, correo->font()));
    datos->addWidget(correo);
    datos->addSpacing(8);
    auto* insignias = new FilaQueSeParte(dentro, 8);
    // Uses the darkened colour and not the plain one, as this badge carries text.
    auto* rol = new PildoraTenida(cuenta.role.label(), tinta, Icono::candado, insignias);
    rol->setObjectName(clave + QStringLiteral("-rol"));
    insignias->agregar(rol);
    if (!cuenta.isActive) {
        auto* apagada = new PildoraTenida(QStringLiteral("Desactivada"), tema.error,
                                          Icono::prohibido, insignias);
        apagada->setObjectName(clave + QStringLiteral("-desactivada"));
        insignias->agregar(apagada);
    }
    datos->addWidget(insignias);
    renglon->addLayout(datos, 1);

    auto* acciones = new QToolButton(dentro);
    acciones->setObjectName(clave + QStringLiteral("-menu"));
    acciones->setProperty("variante", QStringLiteral("text"));
    acciones->setIcon(icono(Icono::masHorizontal, tema.onSurfaceVariant));
    acciones->setAccessibleName(QStringLiteral("Acciones"));
    ponerAyuda(acciones, QStringLiteral("Acciones"));
    acciones->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(acciones);
    QAction* editar =
        menu->addAction(icono(Icono::lapiz, tema.onSurface), QStringLiteral("Editar"));
    editar->setObjectName(clave + QStringLiteral("-edit"));
    QAction* restablecer = menu->addAction(icono(Icono::llave, tema.onSurface),
                                           QStringLiteral("Restablecer contraseña"));
    restablecer->setObjectName(clave + QStringLiteral("-password"));
    QAction* sesiones =
        menu->addAction(icono(Icono::salir, tema.onSurface), QStringLiteral("Cerrar sus sesiones"));
    // A menu entry is one line: its second line shows as the entry's tip.
    sesiones->setToolTip(QStringLiteral("Si perdió el teléfono"));
    menu->setToolTipsVisible(true);
    sesiones->setObjectName(clave + QStringLiteral("-sesiones"));
    menu->addSeparator();
    // The own account is tested first, so an owner sees "No puedes eliminarte" on their own card.
    // The entry stays in the menu, disabled, so the text can say why it cannot be used.
    const QString textoDeBorrar = propia      ? QStringLiteral("No puedes eliminarte")
                                  : bloqueada ? QStringLiteral("Solo un propietario puede")
                                              : QStringLiteral("Eliminar");
    const bool sePuedeBorrar = !propia && !bloqueada;
    QAction* borrar = menu->addAction(
        icono(Icono::papelera, sePuedeBorrar ? tema.error : tema.onSurfaceVariant), textoDeBorrar);
    borrar->setObjectName(clave + QStringLiteral("-delete"));
    borrar->setEnabled(sePuedeBorrar);
    acciones->setMenu(menu);
    renglon->addWidget(acciones, 0, Qt::AlignTop);

    // `cuenta` refers to an element of cuerpo()'s local list, which ends with that call. The
    // handlers run later, so each one holds its own copy.
    const AdminUserDetail copia = cuenta;
    // The four actions take the account by value, so a running coroutine keeps its data even if a
    // redraw removes the card that started it.
    connect(editar, &QAction::triggered, this, [this, copia] { openForm(copia); });
    connect(restablecer, &QAction::triggered, this, [this, copia] { resetPassword(copia); });
    connect(sesiones, &QAction::triggered, this, [this, copia] { cerrarSesiones(copia); });
    connect(borrar, &QAction::triggered, this, [this, copia] { confirmDelete(copia); });

    // The margins depend on the width class, which is why crossing it calls for a rebuild and not
    // just a new layout.
    const int margen = movil ? 14 : 18;
    // A click on the card opens the same form as "Editar".
    auto* tarjeta = new AppCard(
        dentro, QMargins(margen, margen, margen, margen), [this, copia] { openForm(copia); },
        parent);
    tarjeta->setObjectName(clave);
    return tarjeta;
}

// Without an account the form creates one, which is how the two "new account" buttons call it.
QCoro::Task<void> UserListScreen::openForm(std::optional<AdminUserDetail> user) {
    const QPointer<UserListScreen> vivo(this);
    ServiciosDelEquipo servicios = servicios_;
    const std::optional<bool> guardado =
        co_await showUserFormSheet(this, servicios, std::move(user));
    // `guardado` can be true, false or none. Comparing with true covers both a cancelled and a
    // dismissed form, and the list is reloaded just after a real save.
    if (!vivo || guardado != true) {
        co_return;
    }
    co_await recargar();
}

// Asks for the password first and sends it after. The id is checked before the dialog opens, so
// nobody types a password that could not be sent.
QCoro::Task<void> UserListScreen::resetPassword(AdminUserDetail user) {
    const QString id = user.id.value_or(QString());
    if (id.isEmpty()) {
        showAppSnack(this, QString::fromUtf8(kSinIdentificador), true);
        co_return;
    }
    const QPointer<UserListScreen> vivo(this);
    std::optional<QString> clave = co_await showResetPasswordDialog(this, user);
    // None means the dialog was cancelled, so no request is made and no notice is shown.
    if (!vivo || !clave) {
        co_return;
    }
    const QString nueva = *clave;
    clave.reset();
    const std::optional<QString> error = co_await servicios_.usuarios.resetPassword(id, nueva);
    if (!vivo) {
        co_return;
    }
    if (error) {
        showAppSnack(this, *error, true);
        co_return;
    }
    showAppSnack(this,
                 QStringLiteral("Contraseña restablecida. Comunícasela por un canal seguro."));
}

// Signs the account out after a confirmation. The id is read before the first wait, and each wait
// is followed by the check that the screen is still there, because the notices need it as their
// parent.
QCoro::Task<void> UserListScreen::cerrarSesiones(AdminUserDetail user) {
    const QString id = user.id.value_or(QString());
    if (id.isEmpty()) {
        showAppSnack(this, QString::fromUtf8(kSinIdentificador), true);
        co_return;
    }
    const QPointer<UserListScreen> vivo(this);
    Pregunta pregunta{
        .titulo = QStringLiteral("¿Cerrar las sesiones de ") + user.name + QStringLiteral("?"),
        .texto = QStringLiteral("Quedará fuera en todos los teléfonos y computadores donde tuviera "
                                "la cuenta abierta. Puede volver a entrar con su misma "
                                "contraseña: esto no la cambia ni desactiva su cuenta."),
        .si = QStringLiteral("Cerrarlas"),
        .clave = QStringLiteral("cerrar-sesiones")};
    const bool si = co_await preguntar(this, std::move(pregunta));
    if (!vivo || !si) {
        co_return;
    }
    const std::optional<QString> error = co_await servicios_.usuarios.cerrarSesiones(id);
    if (!vivo) {
        co_return;
    }
    if (error) {
        showAppSnack(this, *error, true);
        co_return;
    }
    showAppSnack(this, QStringLiteral("Listo. Tendrá que volver a escribir su contraseña."));
}

// Looks up what the deletion would cause, has it confirmed, deletes, and then tells how it ended.
// Unlike openForm it asks for no reload itself; the list is redrawn when the provider signals a
// change.
QCoro::Task<void> UserListScreen::confirmDelete(AdminUserDetail user) {
    const QString id = user.id.value_or(QString());
    if (id.isEmpty()) {
        showAppSnack(this, QString::fromUtf8(kSinIdentificador), true);
        co_return;
    }
    const QPointer<UserListScreen> vivo(this);
    // None when the consequences could not be read. That does not stop the deletion: the
    // confirmation receives the empty value and can word itself accordingly.
    const std::optional<BajaPrevista> prevista =
        co_await servicios_.usuarios.consecuenciasDeLaBaja(id);
    if (!vivo) {
        co_return;
    }
    // None means the person backed out. A present value is a yes, with the handovers that were
    // chosen.
    const std::optional<Traspasos> traspasos =
        co_await confirmarBaja(this, user.name, user.email, prevista);
    if (!vivo || !traspasos) {
        co_return;
    }
    // Carries the count the confirmation was given: 3 appointments ahead give 3, and a known zero
    // gives 0. It stays empty when there was no preview, so an unknown count is not passed off as
    // zero.
    std::optional<int> confirmo;
    if (prevista) {
        confirmo = prevista->citasFuturas;
    }
    const Traspasos elegidos = *traspasos;
    const std::optional<QString> error = co_await servicios_.usuarios.del(id, confirmo, elegidos);
    if (!vivo) {
        co_return;
    }
    if (error) {
        showAppSnack(this, *error, true);
        co_return;
    }
    // Read after a successful del, since it describes the last deletion. It can be none, and
    // comoQuedo accepts that.
    const std::optional<ResumenDeLaBaja> resumen = servicios_.usuarios.ultimaBaja();
    showAppSnack(this, comoQuedo(resumen));
    // Here hayQueLlamar is a list, not the number of the same name in BajaPrevista. The second
    // window opens just when someone has to be phoned; nothing uses the screen after it, so no
    // further check follows.
    if (resumen && !resumen->hayQueLlamar.empty()) {
        co_await mostrarHayQueLlamar(this, *resumen);
    }
}
