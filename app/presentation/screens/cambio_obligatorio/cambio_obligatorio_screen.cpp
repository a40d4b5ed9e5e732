/*
 * Makes a user with a temporary password choose a new one before going on. guardar validates the
 * three fields, and cambiarLaContrasena sends the change through UserProvider and then hands the
 * new token and password to AuthProvider. Both providers' changed signals lead to pintar, which
 * takes the account's address from one and the saving state from the other. Validation and the
 * change itself are free functions, independent of the screen's widgets.
 */
#include "presentation/screens/cambio_obligatorio/cambio_obligatorio_screen.h"

#include "core/theme/app_theme.h"
#include "core/utils/registro.h"
#include "presentation/providers/auth_provider.h"
#include "presentation/providers/user_provider.h"
#include "presentation/widgets/app_card.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/content_container.h"
#include "presentation/widgets/iconos.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kAnchoDeLaTarjeta = 460;

// Only unaccented Latin letters count. "ñññññññ1" has eight characters but no letter by this test,
// and an empty text has none either.
bool tieneLetra(const QString& texto) {
    return std::any_of(texto.begin(), texto.end(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    });
}

// Only 0 to 9 count, not the digits of other scripts that QChar would also recognise as digits.
bool tieneDigito(const QString& texto) {
    return std::any_of(texto.begin(), texto.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

}  // namespace

// Wording for a change that starts from a temporary password. The validator takes its texts as a
// parameter, so the same checks can be worded differently.
TextosDelCambio textosDelCambioTemporal() {
    return {QStringLiteral("Escribe la que te dieron"),
            QStringLiteral("Debe ser distinta de la temporal"), QStringLiteral("No coinciden")};
}

// Checks the three fields independently, so several can carry an error at once. The new password
// reports only its first failure: "abc" is too short, "12345678" lacks a letter, "abcdefgh" lacks
// a digit, and "abcd1234" fails only if the temporary one is the same.
ErroresDelCambio validarCambioDeContrasena(const QString& temporal, const QString& nueva,
                                           const QString& repetir, const TextosDelCambio& textos) {
    ErroresDelCambio errores;
    if (temporal.isEmpty()) {
        errores.temporal = textos.falta;
    }
    if (nueva.size() < 8) {
        errores.nueva = QStringLiteral("Mínimo 8 caracteres");
    } else if (!tieneLetra(nueva)) {
        errores.nueva = QStringLiteral("Debe contener alguna letra");
    } else if (!tieneDigito(nueva)) {
        errores.nueva = QStringLiteral("Debe contener algún número");
    } else if (nueva == temporal) {
        errores.nueva = textos.igual;
    }
    // Compared even when the new password is itself invalid. Two empty fields match, so an empty
    // form shows errors on the first two fields only.
    if (repetir != nueva) {
        errores.repetir = textos.distintas;
    }
    return errores;
}

// The passwords are taken by value because a coroutine keeps its parameters across waits, while
// the caller's strings may be gone. The two providers are references and must outlive the task.
// The result carries either a refusal text, or hecho once everything is done, or neither after an
// exception from the change.
QCoro::Task<FinDelCambio> cambiarLaContrasena(UserProvider& usuarios, AuthProvider& auth,
                                              QString actual, QString nueva) {
    FinDelCambio fin;
    try {
        const std::optional<QString> respuesta = co_await usuarios.changeOwnPassword(actual, nueva);
        fin.rechazo = respuesta;
    } catch (const std::exception& e) {
        // The holder turns only the server's refusals into texts; anything else just ends the
        // attempt.
        qCWarning(lcUi) << "El cambio de contraseña falló:" << e.what();
        co_return fin;
    }
    // A refusal ends here, before the session is touched, so the old token and password stay in
    // use.
    if (fin.rechazo) {
        co_return fin;
    }
    // The token is read after the accepted change and passed on with the new password. hecho is
    // set only once AuthProvider has finished with both.
    const std::optional<QString> token = usuarios.newToken();
    co_await auth.contrasenaTemporalCambiada(token, nueva);
    fin.hecho = true;
    co_return fin;
}

CambioObligatorioScreen::CambioObligatorioScreen(AuthProvider& auth, UserProvider& usuarios,
                                                 QWidget* parent)
    : QWidget(parent), auth_(auth), usuarios_(usuarios) {
    setObjectName(QStringLiteral("cambio-obligatorio"));
    setProperty("rol", QStringLiteral("pagina"));
    setAttribute(Qt::WA_StyledBackground);
    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    auto* lienzo = new QWidget;
    auto* vertical = new QVBoxLayout(lienzo);
    vertical->setContentsMargins(16, 24, 16, 24);
    vertical->addStretch();
    auto* horizontal = new QHBoxLayout;
    horizontal->addStretch();
    // The card may widen up to kAnchoDeLaTarjeta, and the stretches on both sides keep it centred
    // in wider windows.
    horizontal->addWidget(tarjeta(), 1);
    horizontal->addStretch();
    vertical->addLayout(horizontal);
    vertical->addStretch();
    raiz->addWidget(desplazableSinMarco(lienzo, this));

    connect(&auth_, &SessionNotifier::changed, this, [this] { pintar(); });
    connect(&usuarios_, &SessionNotifier::changed, this, [this] { pintar(); });
    // Needs the widgets made by tarjeta, and gives the explanation and the save button their first
    // texts.
    pintar();
}

QWidget* CambioObligatorioScreen::tarjeta() {
    const AppTheme& tema = AppTheme::light();
    auto* dentro = new QWidget;
    auto* columna = new QVBoxLayout(dentro);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(10);

    auto* simbolo = new QLabel(dentro);
    simbolo->setPixmap(icono(Icono::candadoReinicio, tema.primary).pixmap(40, 40));
    columna->addWidget(simbolo, 0, Qt::AlignHCenter);
    auto* titulo = rotulo(QStringLiteral("Cambia tu contraseña"), dentro);
    titulo->setFont(tema.textStyle(TextStyle::titleLarge, titulo->font()));
    titulo->setAlignment(Qt::AlignHCenter);
    columna->addWidget(titulo);
    explicacion_ = rotulo(QString(), dentro, "apagado");
    explicacion_->setObjectName(QStringLiteral("cambio-explicacion"));
    explicacion_->setAlignment(Qt::AlignHCenter);
    columna->addWidget(explicacion_);
    columna->addSpacing(8);

    temporal_ = campo(QStringLiteral("Contraseña temporal"), QStringLiteral("cambio-temporal"),
                      QStringLiteral("La que te acaban de dar."), true, dentro);
    ojoDeSecreto(temporal_.campo, QStringLiteral("cambio-ver-temporal"));
    nueva_ = campo(QStringLiteral("Tu contraseña nueva"), QStringLiteral("cambio-nueva"),
                   QStringLiteral("Mínimo 8 caracteres, con letras y números"), false, dentro);
    repetir_ = campo(QStringLiteral("Repítela"), QStringLiteral("cambio-repetir"), std::nullopt,
                     false, dentro);

    error_ = new CajaDeError(dentro);
    error_->setObjectName(QStringLiteral("cambio-error"));

    guardar_ = new QPushButton(dentro);
    guardar_->setObjectName(QStringLiteral("cambio-guardar"));
    guardar_->setProperty("variante", QStringLiteral("filled"));
    girando_ = giroEnBoton(guardar_, QSize(32, 4));
    girando_->setObjectName(QStringLiteral("cambio-girando"));
    connect(guardar_, &QPushButton::clicked, this, [this] { guardar(); });
    // Enter submits from the last field only. In the other two it does nothing here, as the form
    // is not complete yet.
    connect(repetir_.campo, &QLineEdit::returnPressed, this, [this] { guardar(); });

    cerrarSesion_ = new QPushButton(QStringLiteral("Cerrar sesión"), dentro);
    cerrarSesion_->setObjectName(QStringLiteral("cambio-cerrar-sesion"));
    cerrarSesion_->setProperty("variante", QStringLiteral("text"));
    connect(cerrarSesion_, &QPushButton::clicked, this, [this] { auth_.logout(); });

    // The blocks go in reading order, each with its own error line. The general error box follows,
    // for refusals that come from the server.
    for (const Campo* c : {&temporal_, &nueva_, &repetir_}) {
        columna->addWidget(c->bloque);
    }
    columna->addWidget(error_);
    columna->addSpacing(4);
    columna->addWidget(guardar_);
    columna->addWidget(cerrarSesion_, 0, Qt::AlignHCenter);

    auto* caja = new AppCard(dentro, QMargins(28, 28, 28, 24));
    caja->setObjectName(QStringLiteral("cambio-tarjeta"));
    caja->setMaximumWidth(kAnchoDeLaTarjeta);
    return caja;
}

// Builds label, field, optional help and error line as one block and returns pointers to the
// parts. Qt's parent chain owns the widgets, so Campo can be copied freely.
CambioObligatorioScreen::Campo CambioObligatorioScreen::campo(const QString& etiqueta,
                                                              const QString& clave,
                                                              const std::optional<QString>& ayuda,
                                                              bool llave, QWidget* parent) {
    auto* bloque = new QWidget(parent);
    auto* columna = new QVBoxLayout(bloque);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(4);
    columna->addWidget(rotulo(etiqueta, bloque));
    Campo c;
    c.bloque = bloque;
    c.campo = new QLineEdit(bloque);
    c.campo->setObjectName(clave);
    c.campo->setEchoMode(QLineEdit::Password);
    c.campo->addAction(
        icono(llave ? Icono::llave : Icono::candado, AppTheme::light().onSurfaceVariant),
        QLineEdit::LeadingPosition);
    columna->addWidget(c.campo);
    // Without help text, c.ayuda is left unset, and validar tests it before use.
    if (ayuda) {
        c.ayuda = rotulo(*ayuda, bloque, "apagado");
        c.ayuda->setFont(AppTheme::light().textStyle(TextStyle::bodySmall, c.ayuda->font()));
        columna->addWidget(c.ayuda);
    }
    c.error = lineaDeError(bloque);
    // The name derives from the field's: "cambio-nueva" gives "cambio-nueva-error".
    c.error->setObjectName(clave + QStringLiteral("-error"));
    columna->addWidget(c.error);
    return c;
}

void CambioObligatorioScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Focus goes to the temporary password on the first show only, so showing the screen again
    // does not move the cursor away from another field.
    if (!enfocado_) {
        enfocado_ = true;
        temporal_.campo->setFocus(Qt::OtherFocusReason);
    }
}

void CambioObligatorioScreen::pintar() {
    const std::optional<AdminUser> usuario = auth_.user();
    // The address is taken afresh on each repaint. While no user is known, the sentence says "tu
    // cuenta" instead.
    explicacion_->setText(QStringLiteral("La contraseña de ") +
                          (usuario ? usuario->email : QStringLiteral("tu cuenta")) +
                          QStringLiteral(" es temporal: te la dieron para recuperar el acceso. "
                                         "Elige una tuya y el panel se abre."));
    const bool ocupado = usuarios_.saving();
    guardar_->setEnabled(!ocupado);
    guardar_->setText(ocupado ? QStringLiteral("Guardando…") : QStringLiteral("Cambiar y entrar"));
    guardar_->setIcon(ocupado ? QIcon() : icono(Icono::visto, AppTheme::light().onPrimary));
    girando_->setVisible(ocupado);
    // Logging out is blocked during the save, because the change still has to hand its new token
    // to the same AuthProvider.
    cerrarSesion_->setEnabled(!ocupado);
}

bool CambioObligatorioScreen::validar() {
    const ErroresDelCambio errores = validarCambioDeContrasena(
        temporal_.campo->text(), nueva_.campo->text(), repetir_.campo->text());
    for (const auto& [c, error] :
         {std::pair{&temporal_, errores.temporal}, std::pair{&nueva_, errores.nueva},
          std::pair{&repetir_, errores.repetir}}) {
        // Called for fields without an error too, since one corrected after the last attempt has
        // to lose its message.
        mostrarError(c->error, c->campo, error);
        // Like a form field's helper text, the hint gives way to the message.
        if (c->ayuda) {
            c->ayuda->setVisible(!error);
        }
    }
    return errores.valido();
}

QCoro::Task<void> CambioObligatorioScreen::guardar() {
    // The saving check comes first, so Enter during a save neither starts a second change nor
    // redraws the errors.
    if (usuarios_.saving() || !validar()) {
        co_return;
    }
    // Removes the refusal of an earlier attempt, so it is not read as the answer to this one.
    error_->setTexto(std::nullopt);
    const QPointer<CambioObligatorioScreen> vivo(this);
    const QString temporal = temporal_.campo->text();
    const QString nueva = nueva_.campo->text();
    const FinDelCambio fin = co_await cambiarLaContrasena(usuarios_, auth_, temporal, nueva);
    // A successful change can make the application leave this screen and destroy it during the
    // wait, so the members are used only after this check.
    if (!vivo) {
        co_return;
    }
    // A refusal stays in the card next to the fields, which keep their text for another try.
    // Success gets only a brief message.
    if (fin.rechazo) {
        error_->setTexto(fin.rechazo);
    } else if (fin.hecho) {
        showAppSnack(this, QStringLiteral("Contraseña actualizada"));
    }
}
