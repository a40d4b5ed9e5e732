/*
 * Builds the sign-in page and runs its two ways in: a password login that can ask for a
 * second-factor code, and an offline entry confirmed by PIN or Windows Hello. The constructor
 * creates the widgets once; after that pintar() derives their state from the session provider, the
 * offline account and method found for the typed e-mail, and the busy flag. Submitting goes
 * through validation to the provider's login, while typing an e-mail starts a lookup that decides
 * whether the offline button appears. Both entries are coroutines: they copy what they need before
 * waiting, and after each wait they check that the screen still exists before touching it.
 */
#include "presentation/screens/login/login_screen.h"

#include "core/theme/app_theme.h"
#include "core/theme/responsive.h"
#include "core/utils/registro.h"
#include "presentation/providers/auth_provider.h"
#include "presentation/providers/candado_provider.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/brand_mark.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/channel_chip.h"
#include "presentation/widgets/content_container.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/pin_dialogos.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Upper limit of the form's width in pixels; formulario() also sets a floor of 280, so the column
// can shrink between the two on a narrow window.
constexpr int kAnchoDelFormulario = 400;

// Gives the message to show under the field, or nothing when the text is acceptable. Outer spaces
// are ignored here, which agrees with enviar() trimming the address before it is sent.
std::optional<QString> errorDeCorreo(const QString& texto) {
    // Static, so the pattern is built once and not on each keystroke. The domain needs at least
    // one label ending in a dot and then two or more letters: "empresa.com" passes as "empresa."
    // plus "com", while "localhost" and "empresa.c" fail.
    static const QRegularExpression forma(
        QStringLiteral("^[\\w.\\-+]+@([\\w\\-]+\\.)+[a-zA-Z]{2,}$"));
    const QString limpio = texto.trimmed();
    if (limpio.isEmpty()) {
        return QStringLiteral("El correo es obligatorio");
    }
    if (!forma.match(limpio).hasMatch()) {
        return QStringLiteral("Formato de correo no válido");
    }
    return std::nullopt;
}

// Unlike the e-mail, the password is not trimmed: spaces count as characters, and enviar() sends
// them as typed. Five characters fail and six pass. An empty field gets its own message, so that
// test must come before the length test.
std::optional<QString> errorDeContrasena(const QString& texto) {
    if (texto.isEmpty()) {
        return QStringLiteral("La contraseña es obligatoria");
    }
    if (texto.size() < 6) {
        return QStringLiteral("Mínimo 6 caracteres");
    }
    return std::nullopt;
}

// The brand gradient with two large translucent circles behind the words, under a shade that
// deepens towards the teal end: white text reads at 4.5 : 1 or more on every point of it, in
// either brightness.
class FondoDeMarca final : public QWidget {
public:
    explicit FondoDeMarca(QWidget* parent) : QWidget(parent) {}

protected:
    // Paints in layers, each over the one before: gradient, circles, shade. The shade has to come
    // last so that it also darkens the circles, which would otherwise lighten the background under
    // the white text.
    void paintEvent(QPaintEvent*) override {
        const AppTheme& tema = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient degradado(rect().topLeft(), rect().bottomRight());
        degradado.setColorAt(0, tema.primary);
        degradado.setColorAt(1, tema.secondary);
        p.fillRect(rect(), degradado);
        // Without this the default pen would draw an outline around both circles.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 28));
        // Both radii come from the width, so the shapes stay round whatever the height. In a panel
        // 500 wide this one is centred at x = 475 with a radius of 225, so it runs past the right
        // edge and is cut off there.
        p.drawEllipse(QPointF(width() * 0.95, height() * 0.05), width() * 0.45, width() * 0.45);
        p.drawEllipse(QPointF(width() * 0.05, height() * 1.0), width() * 0.35, width() * 0.35);
        QLinearGradient sombra(rect().topLeft(), rect().bottomRight());
        // The alpha grows from 77 to 115 out of 255, that is from about 30 % to about 45 % black
        // along the diagonal.
        sombra.setColorAt(0, QColor(0, 0, 0, 77));
        sombra.setColorAt(1, QColor(0, 0, 0, 115));
        p.fillRect(rect(), sombra);
    }
};

}  // namespace

// Both halves of the page must exist before pintar() and colocar() run, because those use the
// widget members without checking them. The candado pointer may be null; the offline entry is then
// never offered, since buscarMetodo() stops before storing a method.
LoginScreen::LoginScreen(AuthProvider& auth, CandadoProvider* candado, QWidget* parent)
    : QWidget(parent), auth_(auth), candado_(candado) {
    setObjectName(QStringLiteral("login"));
    setProperty("rol", QStringLiteral("pagina"));
    // A QWidget subclass does not paint its style sheet background unless this attribute is set.
    setAttribute(Qt::WA_StyledBackground);
    auto* fila = new QHBoxLayout(this);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(0);
    marca_ = panelDeMarca();
    // The stretch factors split the width 5 to 4: with 900 pixels, about 500 go to the brand panel
    // and 400 to the form. When colocar() hides the panel, the layout gives its share to the form.
    fila->addWidget(marca_, 5);

    auto* lienzo = new QWidget;
    auto* centro = new QHBoxLayout(lienzo);
    centro->addStretch();
    centro->addWidget(formulario());
    centro->addStretch();
    fila->addWidget(desplazableSinMarco(lienzo, this), 4);

    // Every change in the session provider repaints the form; loading, the error box and the code
    // field are driven from here and not set by enviar().
    connect(&auth_, &SessionNotifier::changed, this, [this] { pintar(); });
    pintar();
    colocar();
    alCambiarCorreo(correo_->text());
    // Focusing the screen puts the cursor in the e-mail field.
    setFocusProxy(correo_);
}

// Built once and then only shown or hidden by colocar(). The stretches at the top and bottom of
// the column keep the content vertically centred.
QWidget* LoginScreen::panelDeMarca() {
    auto* panel = new FondoDeMarca(this);
    panel->setObjectName(QStringLiteral("login-marca"));
    auto* columna = new QVBoxLayout(panel);
    columna->setContentsMargins(56, 56, 56, 56);
    columna->setSpacing(20);
    columna->addStretch();
    columna->addWidget(new BrandMark(56, false, panel));
    auto* lema = textoPlano(QStringLiteral("Un solo bot.\nTodos tus canales."), panel);
    lema->setObjectName(QStringLiteral("login-lema"));
    lema->setFont(
        fuenteEscalada(AppTheme::light().textStyle(TextStyle::headlineSmall, lema->font()), 1.6));
    lema->setStyleSheet(QStringLiteral("color: white;"));
    columna->addWidget(lema);
    auto* texto = rotulo(QStringLiteral("Gestiona la base de conocimiento, los flujos y las "
                                        "conversaciones de WhatsApp, Instagram, Facebook, "
                                        "TikTok y tu web desde un único panel."),
                         panel);
    texto->setObjectName(QStringLiteral("login-presentacion"));
    texto->setStyleSheet(QStringLiteral("color: white;"));
    columna->addWidget(texto);
    auto* chips = new QHBoxLayout;
    chips->setSpacing(8);
    for (const char* canal : {"whatsapp", "instagram", "facebook", "tiktok", "web"}) {
        auto* chip = new ChannelChip(QString::fromLatin1(canal), false, panel);
        chip->setSobreColor(true);
        chips->addWidget(chip);
    }
    chips->addStretch();
    columna->addLayout(chips);
    columna->addStretch();
    return panel;
}

// Creates the form's widgets and stores in members those that pintar(), validar() and the
// coroutines use later. The returned widget has no parent yet; the constructor puts it in a
// layout, which adopts it.
QWidget* LoginScreen::formulario() {
    auto* caja = new QWidget;
    caja->setObjectName(QStringLiteral("login-formulario"));
    caja->setMaximumWidth(kAnchoDelFormulario);
    caja->setMinimumWidth(280);
    auto* columna = new QVBoxLayout(caja);
    columna->setContentsMargins(0, 32, 0, 32);
    columna->setSpacing(10);
    columna->addStretch();

    marcaPequena_ = new BrandMark(48, true, caja);
    columna->addWidget(marcaPequena_, 0, Qt::AlignLeft);

    auto* titulo = rotulo(QStringLiteral("Iniciar sesión"), caja);
    titulo->setFont(AppTheme::light().textStyle(TextStyle::headlineSmall, titulo->font()));
    columna->addWidget(titulo);
    columna->addWidget(
        rotulo(QStringLiteral("Accede a la consola de tu bot omnicanal."), caja, "apagado"));

    columna->addWidget(rotulo(QStringLiteral("Correo electrónico"), caja));
    correo_ = new QLineEdit(caja);
    correo_->setObjectName(QStringLiteral("login-correo"));
    correo_->setPlaceholderText(QStringLiteral("tu.nombre@empresa.com"));
    correo_->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    columna->addWidget(correo_);
    errorCorreo_ = lineaDeError(caja);
    columna->addWidget(errorCorreo_);

    columna->addWidget(rotulo(QStringLiteral("Contraseña"), caja));
    contrasena_ = new QLineEdit(caja);
    contrasena_->setObjectName(QStringLiteral("login-contrasena"));
    ojoDeSecreto(contrasena_, QStringLiteral("login-ver-contrasena"));
    columna->addWidget(contrasena_);
    errorContrasena_ = lineaDeError(caja);
    columna->addWidget(errorContrasena_);

    bloqueCodigo_ = new QWidget(caja);
    auto* codigo = new QVBoxLayout(bloqueCodigo_);
    codigo->setContentsMargins(0, 0, 0, 0);
    codigo->addWidget(rotulo(QStringLiteral("Código de verificación"), bloqueCodigo_));
    codigo_ = new QLineEdit(bloqueCodigo_);
    codigo_->setObjectName(QStringLiteral("login-codigo"));
    codigo->addWidget(codigo_);
    auto* explicacion = rotulo(
        QStringLiteral("El de seis dígitos de tu aplicación. Si perdiste el teléfono, escribe "
                       "aquí uno de tus códigos de respaldo."),
        bloqueCodigo_, "apagado");
    codigo->addWidget(explicacion);
    // Hidden until the provider reports that it needs a second factor; pintar() then shows the
    // block.
    bloqueCodigo_->hide();
    columna->addWidget(bloqueCodigo_);

    recordar_ = new QCheckBox(QStringLiteral("Mantener la sesión abierta"), caja);
    recordar_->setObjectName(QStringLiteral("login-recordar"));
    // Must stay before the connection to toggled below: that signal runs pintar(), which uses the
    // error box and the buttons, and those have not been created at this point.
    recordar_->setChecked(true);
    columna->addWidget(recordar_);
    subtituloRecordar_ = rotulo(QString(), caja, "apagado");
    columna->addWidget(subtituloRecordar_);
    // The subtitle depends on the checkbox, and pintar() is where its text is chosen.
    connect(recordar_, &QCheckBox::toggled, this, [this] { pintar(); });

    olvide_ = new QPushButton(QStringLiteral("¿Olvidaste tu contraseña?"), caja);
    olvide_->setObjectName(QStringLiteral("login-olvide"));
    olvide_->setProperty("variante", QStringLiteral("text"));
    connect(olvide_, &QPushButton::clicked, this, [this] { abrirRecuperacion(); });
    columna->addWidget(olvide_, 0, Qt::AlignRight);

    aviso_ = new QFrame(caja);
    aviso_->setObjectName(QStringLiteral("login-error"));
    aviso_->setProperty("rol", QStringLiteral("aviso-error"));
    auto* filaAviso = new QHBoxLayout(aviso_);
    auto* signo = new QLabel(aviso_);
    signo->setPixmap(icono(Icono::errorContorno, AppTheme::light().error).pixmap(20, 20));
    filaAviso->addWidget(signo, 0, Qt::AlignTop);
    textoDelAviso_ = rotulo(QString(), aviso_);
    filaAviso->addWidget(textoDelAviso_, 1);
    aviso_->hide();
    columna->addWidget(aviso_);

    entrar_ = new QPushButton(caja);
    entrar_->setObjectName(QStringLiteral("login-entrar"));
    entrar_->setProperty("variante", QStringLiteral("filled"));
    // The progress bar sits in a layout inside the button itself. pintar() empties the button's
    // text while the bar is visible, so the two do not overlap.
    auto* dentro = new QHBoxLayout(entrar_);
    girando_ = new QProgressBar(entrar_);
    girando_->setObjectName(QStringLiteral("login-girando"));
    // A range of 0 to 0 makes the bar a busy indicator with no percentage.
    girando_->setRange(0, 0);
    girando_->setTextVisible(false);
    girando_->setFixedSize(48, 4);
    dentro->addWidget(girando_, 0, Qt::AlignCenter);
    girando_->hide();
    // The returned task is dropped: a QCoro task starts running at once and carries on without
    // anyone holding it.
    connect(entrar_, &QPushButton::clicked, this, [this] { enviar(); });
    columna->addWidget(entrar_);

    sinConexion_ = new QPushButton(caja);
    sinConexion_->setObjectName(QStringLiteral("entrar-sin-conexion"));
    // Stays hidden until buscarMetodo() has found both an offline account and an unlock method for
    // the typed e-mail.
    sinConexion_->hide();
    connect(sinConexion_, &QPushButton::clicked, this, [this] { entrarSinConexion(); });
    columna->addWidget(sinConexion_);

    QString pie = QStringLiteral("Velarix Console");
    if (const QString version = QCoreApplication::applicationVersion(); !version.isEmpty()) {
        pie += QStringLiteral(" · v") + version;
    }
    auto* piePagina = rotulo(pie, caja, "apagado");
    piePagina->setObjectName(QStringLiteral("login-pie"));
    piePagina->setAlignment(Qt::AlignHCenter);
    columna->addWidget(piePagina);
    columna->addStretch();

    // A field validates from its first change on; submitting validates both.
    connect(correo_, &QLineEdit::textEdited, this, [this](const QString& texto) {
        mostrarError(errorCorreo_, correo_, errorDeCorreo(texto));
    });
    connect(contrasena_, &QLineEdit::textEdited, this, [this](const QString& texto) {
        mostrarError(errorContrasena_, contrasena_, errorDeContrasena(texto));
    });
    // textChanged also fires when code sets the text, whereas textEdited above fires only for the
    // user's edits. The offline lookup therefore follows any change of the address, while error
    // messages wait for real typing.
    connect(correo_, &QLineEdit::textChanged, this,
            [this](const QString& texto) { alCambiarCorreo(texto); });
    // Return in the e-mail field moves on to the password instead of submitting; in the password
    // and code fields it submits.
    connect(correo_, &QLineEdit::returnPressed, contrasena_,
            [this] { contrasena_->setFocus(Qt::TabFocusReason); });
    connect(contrasena_, &QLineEdit::returnPressed, this, [this] { enviar(); });
    connect(codigo_, &QLineEdit::returnPressed, this, [this] { enviar(); });
    return caja;
}

void LoginScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    colocar();
}

// Shows exactly one of the two brand marks: the large panel at desktop size, the small mark above
// the form otherwise. It runs again on each resize, so crossing the limit swaps them.
void LoginScreen::colocar() {
    const bool escritorio = ResponsiveContext::isDesktop(this);
    marca_->setVisible(escritorio);
    marcaPequena_->setVisible(!escritorio);
}

// Brings the whole form in line with the current state and can be called at any time, as it keeps
// no progress of its own beyond codigoVisible_. It leaves the text of the input fields alone, so a
// repaint does not lose what the user typed.
void LoginScreen::pintar() {
    const bool cargando = auth_.isLoading();
    correo_->setEnabled(!cargando);
    contrasena_->setEnabled(!cargando);
    recordar_->setEnabled(!cargando);
    olvide_->setEnabled(!cargando);
    subtituloRecordar_->setText(
        recordar_->isChecked()
            ? QStringLiteral("No te pedirá la contraseña otra vez en este aparato. Si lo pierdes, "
                             "cierra las sesiones desde Ajustes.")
            : QStringLiteral("Te pedirá la contraseña otra vez al cabo de unas horas."));

    const bool conCodigo = auth_.necesitaSegundoFactor();
    bloqueCodigo_->setVisible(conCodigo);
    // Moves the cursor only when the block goes from hidden to shown. Without the remembered flag,
    // each repaint during the code step would pull the focus away from whatever field the user had
    // chosen.
    if (conCodigo && !codigoVisible_) {
        codigo_->setFocus(Qt::OtherFocusReason);
    }
    codigoVisible_ = conCodigo;

    const std::optional<QString>& error = auth_.errorMessage();
    textoDelAviso_->setText(error.value_or(QString()));
    aviso_->setVisible(error.has_value());

    entrar_->setEnabled(!cargando);
    entrar_->setText(cargando    ? QString()
                     : conCodigo ? QStringLiteral("Verificar")
                                 : QStringLiteral("Entrar"));
    girando_->setVisible(cargando);

    // Both values are needed: an account can be known while no unlock method is set up for it, and
    // then the button stays hidden.
    const bool conMetodo = metodo_.has_value() && cuenta_.has_value();
    sinConexion_->setVisible(conMetodo);
    sinConexion_->setEnabled(!ocupado_);
    if (conMetodo) {
        const bool huella = *metodo_ == MetodoDelCandado::huella;
        sinConexion_->setText(
            QStringLiteral("Sin internet: entrar con ") +
            (huella ? QStringLiteral("Windows Hello") : QStringLiteral("tu PIN")));
        sinConexion_->setIcon(
            icono(huella ? Icono::huella : Icono::pin, AppTheme::light().primary));
    }
}

// Checks both fields before returning, so that two wrong fields show their two messages at once.
// Messages of fields that are now right are cleared in the same pass.
bool LoginScreen::validar() {
    const std::optional<QString> correo = errorDeCorreo(correo_->text());
    const std::optional<QString> contrasena = errorDeContrasena(contrasena_->text());
    mostrarError(errorCorreo_, correo_, correo);
    mostrarError(errorContrasena_, contrasena_, contrasena);
    return !correo && !contrasena;
}

// Runs one password login from start to finish. The first attempt may end with the server asking
// for a code; the user then submits again and the same method sends e-mail, password and code
// together.
QCoro::Task<void> LoginScreen::enviar() {
    // Return can arrive here while a login is running, as the code field stays enabled during it;
    // this keeps a second request from starting.
    if (auth_.isLoading()) {
        co_return;
    }
    // pintar() disables the fields while loading, and Qt passes the focus of a disabled widget on
    // to the next one. Clearing it first avoids that jump.
    if (QWidget* foco = focusWidget()) {
        foco->clearFocus();
    }
    // The cursor goes to the first field that is wrong: the e-mail if it has an error, otherwise
    // the password.
    if (!validar()) {
        (errorDeCorreo(correo_->text()) ? correo_ : contrasena_)->setFocus(Qt::OtherFocusReason);
        co_return;
    }
    // Becomes null if the screen is destroyed while the login is awaited, for example because a
    // successful login replaced it.
    const QPointer<LoginScreen> vivo(this);
    // Has to be read before the login, which can change it. False before and true after means the
    // code has just been requested; true before and after a failure means the attempt with a code
    // did not get in.
    const bool pedidoAntes = auth_.necesitaSegundoFactor();
    const QString codigo = codigo_->text();
    const QString correo = correo_->text().trimmed();
    const QString contrasena = contrasena_->text();
    const bool recordar = recordar_->isChecked();
    const bool entro = co_await auth_.login(codigo, correo, contrasena, recordar);
    // Comes before any use of a member, since after the wait this object may no longer exist.
    if (!vivo) {
        co_return;
    }
    if (!entro && !pedidoAntes && auth_.necesitaSegundoFactor()) {
        // The server now waits for the code; there is nothing else to say.
        codigo_->setFocus(Qt::OtherFocusReason);
        co_return;
    }
    if (entro) {
        // A forced password change comes next: no welcome over it.
        if (auth_.session() && auth_.session()->mustChangePassword) {
            co_return;
        }
        showAppSnack(this, auth_.entroSinConexion()
                               ? QStringLiteral("Entraste sin conexión. Lo que hagas se sube "
                                                "cuando vuelva.")
                               : QStringLiteral("Bienvenido de nuevo 👋"));
        co_return;
    }
    // The box above the button says what failed; the cursor goes back to what to type again.
    if (auth_.necesitaSegundoFactor()) {
        codigo_->clear();
        codigo_->setFocus(Qt::OtherFocusReason);
    } else {
        contrasena_->selectAll();
        contrasena_->setFocus(Qt::OtherFocusReason);
    }
    // When there is a message, pintar() already shows it in the error box; the snack covers only a
    // failure without one, which would otherwise go unexplained.
    if (!auth_.errorMessage()) {
        showAppSnack(this, QStringLiteral("No se pudo iniciar sesión."), true);
    }
}

// Shows a sheet of instructions; nothing is sent from here. The title and the closing button stay
// outside the scroll area, so they remain in view when the text is taller than the window.
void LoginScreen::abrirRecuperacion() {
    auto* cuerpo = new QWidget;
    cuerpo->setObjectName(QStringLiteral("login-recuperar"));
    auto* columna = new QVBoxLayout(cuerpo);
    columna->setContentsMargins(24, 24, 24, 24);
    columna->setSpacing(12);
    auto* titulo = rotulo(QStringLiteral("Recuperar el acceso"), cuerpo);
    titulo->setFont(AppTheme::light().textStyle(TextStyle::titleLarge, titulo->font()));
    columna->addWidget(titulo);
    auto* contenido = new QWidget;
    auto* texto = new QVBoxLayout(contenido);
    texto->setContentsMargins(0, 0, 0, 0);
    texto->addWidget(rotulo(
        QStringLiteral("No se restablece por correo: esta app no envía correos."), contenido));
    texto->addWidget(rotulo(QStringLiteral("Escribe a quien te dio el acceso y pídele una "
                                           "contraseña temporal. Se genera en un momento desde "
                                           "su panel."),
                            contenido));
    texto->addWidget(rotulo(QStringLiteral("Con esa temporal entras y el panel te pedirá una tuya "
                                           "antes de dejarte hacer nada. Nadie más llega a "
                                           "saberla."),
                            contenido, "apagado"));
    auto* divisor = new QFrame(contenido);
    divisor->setProperty("rol", QStringLiteral("divisor"));
    texto->addWidget(divisor);
    texto->addWidget(rotulo(QStringLiteral("Si eres tú quien administra Velarix, no hay nadie por "
                                           "encima. Se rescata desde el ordenador donde corre el "
                                           "servidor:"),
                            contenido));
    auto* orden = rotulo(QStringLiteral("npm run clave -- tu-correo"), contenido);
    orden->setObjectName(QStringLiteral("login-orden-de-rescate"));
    orden->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Lets the user select the command with the mouse and copy it.
    orden->setTextInteractionFlags(Qt::TextSelectableByMouse);
    texto->addWidget(orden);
    texto->addWidget(rotulo(QStringLiteral("Te enseña una temporal una sola vez y tira abajo las "
                                           "sesiones que hubiera abiertas."),
                            contenido, "apagado"));
    auto* desplazable = new QScrollArea(cuerpo);
    // Makes the content follow the width of the viewport; otherwise it would keep its own size
    // inside the scroll area.
    desplazable->setWidgetResizable(true);
    desplazable->setWidget(contenido);
    columna->addWidget(desplazable, 1);
    auto* entendido = new QPushButton(QStringLiteral("Entendido"), cuerpo);
    entendido->setProperty("variante", QStringLiteral("text"));
    columna->addWidget(entendido, 0, Qt::AlignRight);
    SheetOptions opciones;
    opciones.maxWidth = 520;
    auto* hoja = new AppSheet(this, cuerpo, opciones);
    connect(entendido, &QPushButton::clicked, hoja, &QDialog::accept);
    hoja->abrir();
}

// Compares addresses trimmed and in lower case, so adding a space or changing a capital does not
// start a new lookup. For a different address the old account and method are dropped at once, and
// the offline button disappears until the new lookup answers.
void LoginScreen::alCambiarCorreo(const QString& texto) {
    const QString correo = texto.trimmed().toLower();
    if (correo == ultimoCorreo_) {
        return;
    }
    // Must be stored before buscarMetodo() starts, because that coroutine compares its own address
    // with this one to know whether its answer is still wanted.
    ultimoCorreo_ = correo;
    cuenta_.reset();
    metodo_.reset();
    pintar();
    if (correo.contains(QLatin1Char('@'))) {
        buscarMetodo(correo);
    }
}

// Finds the offline account for an address and then its unlock method. The address is taken by
// value because the coroutine outlives the caller's string.
QCoro::Task<void> LoginScreen::buscarMetodo(QString correo) {
    const QPointer<LoginScreen> vivo(this);
    const std::optional<QString> cuenta = co_await auth_.cuentaSinConexion(correo);
    // The screen is tested first, as the other conditions read its members. If the user typed
    // another letter during the wait, ultimoCorreo_ no longer matches and this late answer is
    // dropped; the lookup for the newer text decides.
    if (!vivo || ultimoCorreo_ != correo || !cuenta || !candado_) {
        co_return;
    }
    const QString id = *cuenta;
    const std::optional<MetodoDelCandado> metodo = co_await candado_->metodoPara(id);
    if (!vivo || ultimoCorreo_ != correo) {
        co_return;
    }
    // The pair is stored with no wait in between, so a repaint never sees the account of one
    // address with the method of another. The method may be empty, which leaves the button hidden.
    cuenta_ = cuenta;
    metodo_ = metodo;
    pintar();
}

// Asks for the PIN until it is right, the user cancels or the check ends in some other way; only a
// right PIN gives true. The account is a copy because the lookup restarted at the end resets
// cuenta_.
QCoro::Task<bool> LoginScreen::confirmarConPin(QString cuenta) {
    const QPointer<LoginScreen> vivo(this);
    const QString titulo = QStringLiteral("Escribe tu PIN");
    const QString boton = QStringLiteral("Entrar");
    std::optional<QString> error;
    while (true) {
        const std::optional<QString> pin = co_await pedirPin(this, titulo, boton, error);
        if (!vivo || !pin || !candado_) {
            co_return false;
        }
        const QString tecleado = *pin;
        const ResultadoPin resultado = co_await candado_->comprobarPinDe(cuenta, tecleado);
        if (!vivo) {
            co_return false;
        }
        if (resultado.tipo == TipoDePin::ok) {
            co_return true;
        }
        // A wrong PIN asks again, with the result's message passed to the next dialog through the
        // variable declared outside the loop.
        if (resultado.tipo == TipoDePin::equivocado) {
            error = resultado.mensaje();
            continue;
        }
        showAppSnack(this, resultado.mensaje(), true);
        // The PIN may be gone now: look the method up again from scratch.
        const QString correo = correo_->text();
        // alCambiarCorreo() ignores an address equal to the last one, so the memory is cleared
        // first; without this the call would do nothing and the old method would stay on the
        // button.
        ultimoCorreo_.clear();
        alCambiarCorreo(correo);
        co_return false;
    }
}

// Enters without a server in three steps: make sure there is none, confirm the user with the
// stored method, then ask the provider for the offline session.
QCoro::Task<void> LoginScreen::entrarSinConexion() {
    if (!cuenta_ || !metodo_ || ocupado_ || !candado_) {
        co_return;
    }
    const QPointer<LoginScreen> vivo(this);
    // Copied because the e-mail field can still be edited during the waits, and a new address
    // resets both members.
    const QString cuenta = *cuenta_;
    const MetodoDelCandado metodo = *metodo_;
    // Set before the first wait and painted straight away, so a second click cannot start another
    // entry.
    ocupado_ = true;
    pintar();
    try {
        const bool hay = co_await auth_.hayServidor();
        if (!vivo) {
            co_return;
        }
        bool confirmado = false;
        // With a server within reach, the offline entry is refused and the user is sent to the
        // password; confirmado stays false, so the code goes straight to the clean-up.
        if (hay) {
            showAppSnack(this, QStringLiteral("Hay conexión: entra con tu contraseña."));
        } else if (metodo == MetodoDelCandado::pin) {
            const bool bien = co_await confirmarConPin(cuenta);
            confirmado = bien;
        } else {
            const bool bien = co_await candado_->comprobarHuella();
            confirmado = bien;
            if (vivo && !bien) {
                showAppSnack(this, QStringLiteral("No se pudo comprobar. Vuelve a intentarlo."),
                             true);
            }
        }
        // Reached from all branches; only a confirmed PIN or Windows Hello check goes on. The
        // screen is tested again because both checks wait for the user.
        if (vivo && confirmado) {
            const QString correo = correo_->text();
            const bool entro = co_await auth_.entrarSinConexionVerificado(correo);
            if (vivo) {
                showAppSnack(
                    this,
                    entro ? QStringLiteral("Entraste sin conexión. Lo que hagas se sube cuando "
                                           "vuelva.")
                          : auth_.errorMessage().value_or(
                                QStringLiteral("No se pudo entrar sin conexión.")),
                    !entro);
            }
        }
    } catch (const std::exception& e) {
        // The exception ends here and execution continues below, so a failed entry still frees the
        // button.
        qCWarning(lcSession) << "La entrada sin conexión falló:" << e.what();
        if (vivo) {
            showAppSnack(this, QStringLiteral("No se pudo entrar sin conexión."), true);
        }
    }
    // The one early exit after ocupado_ was set is taken when the screen is gone, so a living
    // screen comes through here and its button works again after success, refusal or a caught
    // error.
    if (vivo) {
        ocupado_ = false;
        pintar();
    }
}
