/*
 * Creates and edits team accounts in a modal sheet, and asks for a member's new password in a
 * smaller dialog under the same password rule. The form keeps the chosen role, specialities and
 * active state in its own fields, and reads the name, email and password from the inputs when
 * saving. A save first checks the fields, then asks about appointments ahead if the person would
 * leave the agenda, and last sends the account with the accepted count. The form can be destroyed
 * during a wait, so its coroutines look at a QPointer before going on. The user provider's change
 * signal drives the busy state of the save button.
 */
#include "presentation/screens/equipo/user_form_sheet.h"

#include "core/theme/app_theme.h"
#include "core/theme/responsive.h"
#include "presentation/providers/auth_provider.h"
#include "presentation/providers/especialidades_provider.h"
#include "presentation/providers/user_provider.h"
#include "presentation/screens/users/selector_especialidades.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/desplazable_a_medida.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/opciones.h"
#include "presentation/widgets/preguntar.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

// The first rule that fails gives the message, so an empty text gets its own message and not the
// one about length. The text is not trimmed: spaces count towards the eight characters. With
// "ñññññ123" the size is 8 and passes, but no character lies between a and z, so the answer is
// "Debe contener alguna letra"; "abcd1234" passes every rule.
std::optional<QString> validatePassword(const QString& texto) {
    if (texto.isEmpty()) {
        return QStringLiteral("La contraseña es obligatoria");
    }
    if (texto.size() < 8) {
        return QStringLiteral("Mínimo 8 caracteres");
    }
    // Plain ranges, because QChar::isLetter would also accept accented and non-Latin letters; the
    // digit check below avoids QChar::isDigit for the same reason.
    const auto letra = [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    };
    if (std::none_of(texto.begin(), texto.end(), letra)) {
        return QStringLiteral("Debe contener alguna letra");
    }
    if (std::none_of(texto.begin(), texto.end(), [](QChar c) { return c >= u'0' && c <= u'9'; })) {
        return QStringLiteral("Debe contener algún número");
    }
    return std::nullopt;
}

// Measures the trimmed text, so " A " counts as one character and is too short, while a field of
// spaces is treated as empty. The save trims the name in the same way, so what was checked is what
// is sent.
std::optional<QString> errorDelNombreDeCuenta(const QString& texto) {
    const QString nombre = texto.trimmed();
    if (nombre.isEmpty()) {
        return QStringLiteral("El nombre es obligatorio");
    }
    if (nombre.size() < 2) {
        return QStringLiteral("Demasiado corto");
    }
    return std::nullopt;
}

std::optional<QString> errorDelCorreoDeCuenta(const QString& texto) {
    const QString correo = texto.trimmed();
    if (correo.isEmpty()) {
        return QStringLiteral("El correo es obligatorio");
    }
    // Letters, digits and "_" are ASCII only: an accented letter fails.
    static const QRegularExpression patron(
        QStringLiteral("^[A-Za-z0-9_.\\-+]+@([A-Za-z0-9_\\-]+\\.)+[a-zA-Z]{2,}$"));
    if (!patron.match(correo).hasMatch()) {
        return QStringLiteral("Formato de correo no válido");
    }
    return std::nullopt;
}

// One appointment needs its own wording: 1 gives "Ana tiene 1 cita por delante" and 3 gives "Ana
// tiene 3 citas por delante". Zero would take the plural form, but the form here does not show the
// warning for it.
QString tituloDelAvisoDeCitas(const QString& nombre, int citas) {
    return citas == 1 ? nombre + QStringLiteral(" tiene 1 cita por delante")
                      : nombre + QStringLiteral(" tiene ") + QString::number(citas) +
                            QStringLiteral(" citas por delante");
}

// The count is of patients to phone, a separate figure from the appointments in the title. The
// form here asks for this text with a count above zero.
QString llamadaDelAvisoDeCitas(int porTelefono) {
    return porTelefono == 1 ? QStringLiteral(
                                  "A 1 de ellos habrá que llamarle por teléfono: su cita no salió "
                                  "de ninguna conversación. Lo tendrás en Citas → Agenda.")
                            : QStringLiteral("A ") + QString::number(porTelefono) +
                                  QStringLiteral(
                                      " de ellos habrá que llamarles por teléfono: sus citas no "
                                      "salieron de ninguna conversación. Los tendrás en Citas → "
                                      "Agenda.");
}

namespace {

// One radio button's role and the line under it. The description is a UTF-8 literal, so it has to
// go through QString::fromUtf8 to keep its accents.
struct RolDeCuenta {
    UserRole rol;
    const char* descripcion;
};

// The order here is the order of the radio buttons on the form. A role missing from this table
// could not be picked, and an account that already has it would open with no radio checked.
const RolDeCuenta kRolesDeCuenta[] = {
    {UserRole::owner, "Control total, incluida la gestión de propietarios."},
    {UserRole::admin, "Gestiona conocimiento y agentes, pero no a los propietarios."},
    {UserRole::agent, "Consulta la base de conocimiento y atiende conversaciones."},
    {UserRole::medico,
     "Su agenda, sus horarios y sus pacientes. No ve los chats ni toca el negocio."},
};

// The warning before a save that cancels appointments: true for "Guardar y avisar".
QCoro::Task<bool> avisoDeCitas(QWidget* sobre, QString nombre, BajaPrevista prevista) {
    // At least 1 here, because confirmarCitas returns earlier when there is nothing ahead. That is
    // why the texts below need just a singular and a plural.
    const int n = prevista.citasFuturas;
    HojaDeDialogo h = hojaDeDialogo(tituloDelAvisoDeCitas(nombre, n));
    h.columna->addWidget(rotulo(
        n == 1 ? QStringLiteral("Si guardas, deja de atender pacientes: esa cita se cancela y al "
                                "paciente se le avisa por su chat, ofreciéndole otra hora con otra "
                                "persona de la misma especialidad.")
               : QStringLiteral("Si guardas, deja de atender pacientes: esas citas se cancelan y a "
                                "cada paciente se le avisa por su chat, ofreciéndole otra hora con "
                                "otra persona de la misma especialidad."),
        h.raiz));
    // Patients without a conversation cannot be told by chat, so their line is separate and
    // heavier, and it is left out when nobody has to be phoned.
    if (prevista.hayQueLlamar > 0) {
        QLabel* llamar = rotulo(llamadaDelAvisoDeCitas(prevista.hayQueLlamar), h.raiz);
        llamar->setObjectName(QStringLiteral("aviso-citas-llamar"));
        QFont fuerte = llamar->font();
        fuerte.setWeight(QFont::DemiBold);
        llamar->setFont(fuerte);
        h.columna->addWidget(llamar);
    }
    QPushButton* no = h.boton(QStringLiteral("Cancelar"), QStringLiteral("aviso-citas-no"), "text");
    QPushButton* si =
        h.boton(QStringLiteral("Guardar y avisar"), QStringLiteral("aviso-citas-si"), "filled");
    AppSheet* hoja = h.hoja(sobre, QStringLiteral("aviso-citas"), 460);
    QObject::connect(no, &QPushButton::clicked, hoja, &QDialog::reject);
    QObject::connect(si, &QPushButton::clicked, hoja, &QDialog::accept);
    // Whatever closes the sheet without accepting it counts as a no, so the save goes on after
    // "Guardar y avisar" and stops after "Cancelar".
    const int fin = co_await hoja->abrir();
    co_return fin == QDialog::Accepted;
}

// The form of one account. It keeps what was chosen; the fields show it.
class FormularioDeCuenta final : public QWidget {
public:
    // Without a user the form works on a default AdminUserDetail, so a new account starts with
    // that type's default role, active state and specialities. The flags below must be set before
    // the construir methods run, because those read them to decide which controls exist and which
    // are enabled.
    FormularioDeCuenta(ServiciosDelEquipo servicios, std::optional<AdminUserDetail> user)
        : servicios_(servicios),
          editando_(user.has_value()),
          cuenta_(user.value_or(AdminUserDetail{})),
          especialidades_(cuenta_.especialidades),
          rol_(cuenta_.role),
          activa_(cuenta_.isActive) {
        setObjectName(QStringLiteral("cuenta-formulario"));
        const std::optional<AdminUser> yo = servicios_.auth.user();
        esPropia_ = editando_ && yo && cuenta_.id == yo->id;
        // Without a signed-in user the role falls back to "agent", so the owner role stays closed
        // when it is not known who is asking.
        soyPropietario_ =
            UserRole::fromString(yo ? yo->role : QStringLiteral("agent")) == UserRole::owner;
        // Both conditions matter: the profile decides whether the section makes sense, and the
        // null check is what lets construirEspecialidades dereference the pointer.
        conEspecialidades_ =
            yo && yo->perfil == u"medicina" && servicios_.especialidades != nullptr;

        auto* columna = new QVBoxLayout(this);
        columna->setContentsMargins(0, 0, 0, 0);
        columna->setSpacing(0);
        construirCabeza(columna);
        columna->addWidget(lineaDivisoria(this));

        auto* lienzo = new QWidget;
        auto* cuerpo = new QVBoxLayout(lienzo);
        cuerpo->setContentsMargins(24, 16, 24, 20);
        cuerpo->setSpacing(6);
        construirCampos(cuerpo, lienzo);
        if (conEspecialidades_) {
            construirEspecialidades(cuerpo, lienzo);
        }
        construirRoles(cuerpo, lienzo);
        cuerpo->addStretch();
        // Just the middle part goes into the scrolling area, with the stretch. The head and the
        // buttons are added to the outer column, so they stay in view when the fields do not fit.
        columna->addWidget(new DesplazableAMedida(lienzo, this), 1);

        columna->addWidget(lineaDivisoria(this));
        construirPie(columna);
        // Connected after construirPie, because mostrarGuardando uses the button and the progress
        // bar made there. The direct call below gives the button its first text, and its busy look
        // if a save is already running.
        connect(&servicios_.usuarios, &SessionNotifier::changed, this,
                [this] { mostrarGuardando(); });
        mostrarGuardando();
        // The sheet is not open yet while the constructor runs, so the focus waits for the next
        // turn of the event loop. With the field as context, the call is dropped if the field is
        // gone by then.
        QTimer::singleShot(0, nombre_, [campo = nombre_] { campo->setFocus(); });
    }

    ~FormularioDeCuenta() override {
        // The typed password goes with the form.
        if (clave_) {
            clave_->clear();
        }
    }

private:
    void construirCabeza(QVBoxLayout* columna) {
        auto* cabeza = new QHBoxLayout;
        cabeza->setContentsMargins(24, 16, 12, 12);
        QLabel* titulo = rotulo(
            editando_ ? QStringLiteral("Editar cuenta") : QStringLiteral("Nueva cuenta"), this);
        titulo->setObjectName(QStringLiteral("cuenta-titulo"));
        titulo->setFont(AppTheme::of(this).textStyle(TextStyle::titleLarge, titulo->font()));
        cabeza->addWidget(titulo, 1, Qt::AlignVCenter);
        QToolButton* cruz =
            botonDeIcono(Icono::cerrar, QStringLiteral("Cerrar"), QStringLiteral("cuenta-cerrar"),
                         this, AppTheme::of(this).onSurfaceVariant);
        // Ends the sheet with false, the same result as "Cancelar", so the caller does not reload.
        connect(cruz, &QToolButton::clicked, this,
                [this] { terminarHojaDeFormulario(this, false); });
        cabeza->addWidget(cruz, 0, Qt::AlignTop);
        columna->addLayout(cabeza);
    }

    // Builds a label, an input and its error line, in that order. Here `clave` is the object name,
    // and the error line gets the same name with "-error" added: "cuenta-nombre" gives
    // "cuenta-nombre-error". The label pointer comes back through `error`, ready for the comprobar
    // methods.
    QLineEdit* campo(QVBoxLayout* cuerpo, QWidget* lienzo, const QString& etiqueta,
                     const QString& clave, Icono glifo, const QString& texto, QLabel** error) {
        cuerpo->addWidget(etiquetaDeCampo(etiqueta, lienzo));
        auto* linea = new QLineEdit(texto, lienzo);
        linea->setObjectName(clave);
        linea->setAccessibleName(etiqueta);
        linea->addAction(icono(glifo, AppTheme::of(this).onSurfaceVariant),
                         QLineEdit::LeadingPosition);
        cuerpo->addWidget(linea);
        *error = lineaDeError(lienzo);
        (*error)->setObjectName(clave + QStringLiteral("-error"));
        cuerpo->addWidget(*error);
        return linea;
    }

    void construirCampos(QVBoxLayout* cuerpo, QWidget* lienzo) {
        nombre_ = campo(cuerpo, lienzo, QStringLiteral("Nombre"), QStringLiteral("cuenta-nombre"),
                        Icono::persona, cuenta_.name, &errorDelNombre_);
        correo_ =
            campo(cuerpo, lienzo, QStringLiteral("Correo electrónico"),
                  QStringLiteral("cuenta-correo"), Icono::enviar, cuenta_.email, &errorDelCorreo_);
        correo_->setInputMethodHints(Qt::ImhEmailCharactersOnly);
        // Enter walks down the fields: from the name to the email and, on a new account, from the
        // email to the password.
        connect(nombre_, &QLineEdit::returnPressed, correo_, [this] { correo_->setFocus(); });
        // textEdited fires for the user's typing and not for text set by code, so the stored
        // values do not raise errors when the form opens. From the first keystroke on, each field
        // is checked as it changes.
        connect(nombre_, &QLineEdit::textEdited, this, [this] { comprobarNombre(); });
        connect(correo_, &QLineEdit::textEdited, this, [this] { comprobarCorreo(); });
        // An existing account gets no password field, so clave_ stays null while editing; the
        // destructor, comprobarClave and guardar all test for that. Its password is changed
        // through showResetPasswordDialog instead.
        if (!editando_) {
            clave_ =
                campo(cuerpo, lienzo, QStringLiteral("Contraseña inicial"),
                      QStringLiteral("cuenta-clave"), Icono::candado, QString(), &errorDeLaClave_);
            clave_->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
            ojoDeSecreto(clave_, QStringLiteral("cuenta-clave-ojo"));
            connect(correo_, &QLineEdit::returnPressed, clave_, [this] { clave_->setFocus(); });
            connect(clave_, &QLineEdit::textEdited, this, [this] { comprobarClave(); });
            cuerpo->addWidget(
                notaPequena(QStringLiteral("Mínimo 8 caracteres, con letras y números"), lienzo));
        }
    }

    void construirEspecialidades(QVBoxLayout* cuerpo, QWidget* lienzo) {
        EspecialidadesProvider& especialidades = *servicios_.especialidades;
        // Loads the list just when nobody has asked for it yet; a load that is running, finished
        // or failed is left as it is.
        if (especialidades.estado() == LoadState::idle) {
            especialidades.load(false);
        }
        cuerpo->addSpacing(14);
        cuerpo->addWidget(tituloDeSeccion(QStringLiteral("Atención a pacientes"), lienzo));
        // The selector starts from the account's specialities and reports each change as a whole
        // list, which replaces especialidades_. It also receives esPropia_, because it has to know
        // when the account is the user's own.
        auto* selector = new SelectorEspecialidades(
            especialidades, especialidades_,
            [this](const QStringList& elegidas) { especialidades_ = elegidas; }, esPropia_, lienzo);
        selector->setObjectName(QStringLiteral("cuenta-especialidades"));
        cuerpo->addWidget(selector);
    }

    // Makes one radio per entry of kRolesDeCuenta and, for an existing account, the active switch.
    // The role is kept in rol_ and not read back from the radios when saving.
    void construirRoles(QVBoxLayout* cuerpo, QWidget* lienzo) {
        cuerpo->addSpacing(14);
        cuerpo->addWidget(tituloDeSeccion(QStringLiteral("Rol"), lienzo));
        auto* grupo = new QButtonGroup(this);
        for (const RolDeCuenta& r : kRolesDeCuenta) {
            const UserRole rol = r.rol;
            // An admin sees the owner role greyed, with the reason in place of its description. An
            // owner can assign it, except on their own account, where the whole group is disabled.
            const bool soloPropietario = rol == UserRole::owner && !soyPropietario_;
            auto* radio = new QRadioButton(rol.label(), lienzo);
            radio->setObjectName(QStringLiteral("cuenta-rol-") + rol.serverText());
            // Set before the toggled signal is connected, so showing the current role does not
            // count as a choice.
            radio->setChecked(rol == rol_);
            radio->setEnabled(!soloPropietario && !esPropia_);
            grupo->addButton(radio);
            // In an exclusive group one click toggles two radios: the old one to false and the new
            // one to true. Acting on the true one alone keeps rol_ from being overwritten by the
            // role just left.
            connect(radio, &QRadioButton::toggled, this, [this, rol](bool marcado) {
                if (marcado && !esPropia_) {
                    rol_ = rol;
                }
            });
            cuerpo->addWidget(radio);
            QLabel* descripcion =
                notaPequena(soloPropietario ? QStringLiteral("Solo un propietario puede asignar "
                                                             "este rol.")
                                            : QString::fromUtf8(r.descripcion),
                            lienzo);
            descripcion->setObjectName(QStringLiteral("cuenta-rol-") + rol.serverText() +
                                       QStringLiteral("-texto"));
            descripcion->setWordWrap(true);
            descripcion->setContentsMargins(26, 0, 0, 6);
            cuerpo->addWidget(descripcion);
        }
        if (esPropia_) {
            QLabel* propio = rotulo(QStringLiteral("No puedes cambiar tu propio rol ni "
                                                   "desactivarte: te dejaría fuera del panel."),
                                    lienzo, "aviso-ambar");
            propio->setObjectName(QStringLiteral("cuenta-rol-propio"));
            cuerpo->addWidget(propio);
        }
        // A new account has no switch: it is sent with the default active state of
        // AdminUserDetail.
        if (editando_) {
            cuerpo->addSpacing(8);
            activaFila_ = new SwitchRow(QStringLiteral("Cuenta activa"), QString(), lienzo);
            activaFila_->setObjectName(QStringLiteral("cuenta-activa"));
            // The state is set before the connection below, so the handler does not run for it.
            // That is why the subtitle is filled in by a direct call.
            activaFila_->setChecked(activa_);
            activaFila_->setEnabled(!esPropia_);
            ponerSubtituloDeActiva();
            connect(activaFila_, &SwitchRow::toggled, this, [this](bool encendida) {
                activa_ = encendida;
                ponerSubtituloDeActiva();
            });
            cuerpo->addWidget(activaFila_);
        }
    }

    // Needs activaFila_, which exists just while editing; both callers are inside that branch.
    void ponerSubtituloDeActiva() {
        activaFila_->setSubtitulo(activa_ ? QStringLiteral("Puede iniciar sesión con normalidad.")
                                          : QStringLiteral("No podrá entrar, pero se conserva su "
                                                           "historial."));
    }

    // The buttons share the row one to two, so "Guardar" is twice as wide as "Cancelar" before
    // spacing and minimum sizes. guardar_ and giro_ are left ready for mostrarGuardando, which
    // sets the button's text.
    void construirPie(QVBoxLayout* columna) {
        auto* fila = new QHBoxLayout;
        fila->setContentsMargins(24, 12, 24, 16);
        fila->setSpacing(12);
        auto* cancelar = new QPushButton(QStringLiteral("Cancelar"), this);
        cancelar->setObjectName(QStringLiteral("cuenta-cancelar"));
        cancelar->setProperty("variante", QStringLiteral("outlined"));
        connect(cancelar, &QPushButton::clicked, this,
                [this] { terminarHojaDeFormulario(this, false); });
        fila->addWidget(cancelar, 1);
        guardar_ = new QPushButton(this);
        guardar_->setObjectName(QStringLiteral("cuenta-guardar"));
        guardar_->setProperty("variante", QStringLiteral("filled"));
        guardar_->setDefault(true);
        giro_ = giroEnBoton(guardar_, QSize(24, 4));
        // The cast gives null if the button has no horizontal layout, and then this adjustment is
        // skipped. Otherwise the margins go and a stretch is put ahead of whatever the layout
        // already holds.
        if (auto* capa = qobject_cast<QHBoxLayout*>(guardar_->layout())) {
            capa->setContentsMargins(0, 0, 0, 0);
            capa->insertStretch(0);
        }
        // The returned task is dropped on purpose of nothing waiting for it: a QCoro task starts
        // at once and keeps running after its handle is gone.
        connect(guardar_, &QPushButton::clicked, this, [this] { guardar(); });
        fila->addWidget(guardar_, 2);
        columna->addLayout(fila);
    }

    // Follows the provider's saving() and not a flag of its own, so a save started elsewhere on
    // the same provider also disables the button. The text is emptied while busy, which leaves the
    // progress bar alone on the button.
    void mostrarGuardando() {
        const bool ocupado = servicios_.usuarios.saving();
        guardar_->setEnabled(!ocupado);
        giro_->setVisible(ocupado);
        guardar_->setText(ocupado     ? QString()
                          : editando_ ? QStringLiteral("Guardar cambios")
                                      : QStringLiteral("Crear cuenta"));
    }

    // The check methods update the error line and also return whether the field passes, so typing
    // and saving share one rule. An empty optional means no error.
    bool comprobarNombre() {
        const std::optional<QString> error = errorDelNombreDeCuenta(nombre_->text());
        mostrarError(errorDelNombre_, nombre_, error);
        return !error;
    }
    bool comprobarCorreo() {
        const std::optional<QString> error = errorDelCorreoDeCuenta(correo_->text());
        mostrarError(errorDelCorreo_, correo_, error);
        return !error;
    }
    // Passes when there is no password field, so editing an account is not held up by a password
    // nobody can type.
    bool comprobarClave() {
        if (!clave_) {
            return true;
        }
        const std::optional<QString> error = validatePassword(clave_->text());
        mostrarError(errorDeLaClave_, clave_, error);
        return !error;
    }

    // The appointment check when the change takes the person out of the agenda: true to go on,
    // with the appointments accepted in `confirmo`.
    QCoro::Task<bool> confirmarCitas(AdminUserDetail enviar,
                                     std::shared_ptr<std::optional<int>> confirmo) {
        // Leaving the agenda means ending without specialities or inactive. Going from two
        // specialities to one is not a full exit and asks nothing; removing both, or switching the
        // account off, is.
        const bool salePorCompleto = enviar.especialidades.isEmpty() || !enviar.isActive;
        const QString id = cuenta_.id.value_or(QString());
        // These cases go on without a request: a new account, a person who had no specialities
        // before, one who stays in the agenda, or an account without an id to ask about. The
        // comparison needs cuenta_ as it was opened, not the edited copy.
        if (!editando_ || cuenta_.especialidades.isEmpty() || !salePorCompleto || id.isEmpty()) {
            co_return true;
        }
        // `this` may be destroyed while the request or a dialog is open. Each wait below is
        // followed by a look at this pointer before a member is used.
        const QPointer<FormularioDeCuenta> vivo(this);
        const std::optional<BajaPrevista> prevista =
            co_await servicios_.usuarios.consecuenciasDeLaBaja(id);
        if (!vivo) {
            co_return false;
        }
        // No preview means the check failed, which is different from a count of zero. The person
        // can still go on, but `confirmo` stays empty, so the save carries no accepted count.
        if (!prevista) {
            // Unchecked appointments are still cancelled by the server: say so once.
            Pregunta pregunta{.texto = QString::fromUtf8(kSinPreviaDeCitas),
                              .si = QStringLiteral("Guardar"),
                              .clave = QStringLiteral("sin-previa-de-citas")};
            const bool si = co_await preguntar(this, std::move(pregunta));
            co_return si&& vivo;
        }
        // Nothing would be cancelled, so there is nothing to warn about, and `confirmo` stays
        // empty here too.
        if (prevista->citasFuturas < 1) {
            co_return true;
        }
        const QString nombre = enviar.name.trimmed();
        // Uses the name as typed in the form, trimmed, so the warning matches what is about to be
        // saved. On a yes, the count shown is stored in `confirmo`: with 3 appointments in the
        // warning, the save carries 3.
        const bool si = co_await avisoDeCitas(this, nombre, *prevista);
        if (!si || !vivo) {
            co_return false;
        }
        *confirmo = prevista->citasFuturas;
        co_return true;
    }

    // Checks, confirms, sends and then closes, in that order. Any step that fails or is refused
    // leaves the form open with what was typed, ready for another try.
    QCoro::Task<void> guardar() {
        if (QWidget* foco = focusWidget()) {
            foco->clearFocus();
        }
        // Three separate results and not one chained condition: && would stop at the first failure
        // and leave the other fields without their error lines.
        const bool nombreBien = comprobarNombre();
        const bool correoBien = comprobarCorreo();
        const bool claveBien = comprobarClave();
        // The saving() test comes on top of the disabled button, because guardar must not start a
        // second request while one is running.
        if (!nombreBien || !correoBien || !claveBien || servicios_.usuarios.saving()) {
            co_return;
        }
        // Starts from the stored account, so what the form does not edit, such as the id, goes
        // along unchanged. cuenta_ itself is not modified, so a retry after an error is still
        // compared with the original specialities.
        AdminUserDetail enviar = cuenta_.copyWith({.name = nombre_->text().trimmed(),
                                                   .email = correo_->text().trimmed(),
                                                   .role = rol_,
                                                   .isActive = activa_,
                                                   .especialidades = especialidades_});
        const QPointer<FormularioDeCuenta> vivo(this);
        // Shared because confirmarCitas is a coroutine that already returns yes or no; the
        // accepted count comes back through here. It stays empty when no warning was needed or no
        // preview was available.
        auto confirmo = std::make_shared<std::optional<int>>();
        const bool seguir = co_await confirmarCitas(enviar, confirmo);
        if (!vivo || !seguir) {
            co_return;
        }
        // None while editing, so the request can tell "no password given" from a typed one. The
        // text goes as typed, without trimming, just as validatePassword measured it.
        std::optional<QString> clave;
        if (clave_) {
            clave = clave_->text();
        }
        const std::optional<int> citas = *confirmo;
        const std::optional<QString> error =
            co_await servicios_.usuarios.save(std::move(enviar), citas, std::move(clave));
        if (!vivo) {
            co_return;
        }
        // Returns with the sheet still open, so the typed values are kept.
        if (error) {
            showAppSnack(this, *error, true);
            co_return;
        }
        // The notice goes first because closing the sheet ends the form's use; nothing touches the
        // form after terminarHojaDeFormulario.
        showAppSnack(this, editando_ ? QStringLiteral("Cuenta actualizada")
                                     : QStringLiteral("Cuenta creada"));
        terminarHojaDeFormulario(this, true);
    }

    ServiciosDelEquipo servicios_;
    bool editando_;
    // Must stay declared above especialidades_, rol_ and activa_: members are initialised in
    // declaration order, and those three are copied from this one. It keeps the account as it was
    // opened.
    AdminUserDetail cuenta_;
    // Sent even when the section is not shown; then it still holds the account's own list, so
    // saving does not wipe it.
    QStringList especialidades_;
    UserRole rol_;
    bool activa_;
    bool esPropia_ = false;
    bool soyPropietario_ = false;
    bool conEspecialidades_ = false;

    QLineEdit* nombre_ = nullptr;
    QLabel* errorDelNombre_ = nullptr;
    QLineEdit* correo_ = nullptr;
    QLabel* errorDelCorreo_ = nullptr;
    QLineEdit* clave_ = nullptr;
    QLabel* errorDeLaClave_ = nullptr;
    SwitchRow* activaFila_ = nullptr;
    QPushButton* guardar_ = nullptr;
    QProgressBar* giro_ = nullptr;
};

}  // namespace

// The form is made without a parent and handed to the sheet. The true or false that comes back is
// the one the form gave to terminarHojaDeFormulario.
QCoro::Task<std::optional<bool>> showUserFormSheet(QWidget* contexto, ServiciosDelEquipo servicios,
                                                   std::optional<AdminUserDetail> user) {
    auto* formulario = new FormularioDeCuenta(servicios, std::move(user));
    auto* hoja = new AppSheet(
        contexto, formulario,
        SheetOptions{
            .maxWidth = 520, .maxHeight = 720, .mobileHeightFactor = 0.92, .dismissible = false});
    hoja->setObjectName(QStringLiteral("hoja-cuenta"));
    const std::optional<bool> resultado = co_await abrirHojaDeFormulario(hoja);
    co_return resultado;
}

// Returns the password and makes no request itself; the caller sends it. The text is checked on
// "Restablecer", not while typing, and a failed check keeps the dialog open with its error.
QCoro::Task<std::optional<QString>> showResetPasswordDialog(QWidget* contexto,
                                                            AdminUserDetail user) {
    HojaDeDialogo h = hojaDeDialogo(QStringLiteral("Restablecer contraseña"));
    h.columna->addWidget(rotulo(
        QStringLiteral("Se asignará una contraseña nueva a ") + user.name + QStringLiteral("."),
        h.raiz));
    h.columna->addWidget(etiquetaDeCampo(QStringLiteral("Nueva contraseña"), h.raiz));
    auto* campo = new QLineEdit(h.raiz);
    campo->setObjectName(QStringLiteral("restablecer-campo"));
    campo->setAccessibleName(QStringLiteral("Nueva contraseña"));
    campo->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    h.columna->addWidget(campo);
    QLabel* error = lineaDeError(h.raiz);
    error->setObjectName(QStringLiteral("restablecer-error"));
    h.columna->addWidget(error);
    h.columna->addWidget(
        notaPequena(QStringLiteral("Mínimo 8 caracteres, con letras y números"), h.raiz));
    h.columna->addWidget(notaPequena(QStringLiteral("Comunícasela por un canal seguro. Nadie más "
                                                    "podrá verla después de cerrar esta ventana."),
                                     h.raiz));
    QPushButton* cancelar =
        h.boton(QStringLiteral("Cancelar"), QStringLiteral("restablecer-cancelar"), "text");
    QPushButton* si =
        h.boton(QStringLiteral("Restablecer"), QStringLiteral("restablecer-si"), "filled");
    AppSheet* hoja = h.hoja(contexto, QStringLiteral("restablecer-clave"), 460);
    // Carries the text out of the click handler, so the coroutine does not have to read the input
    // once the dialog has closed. It is filled before accept(), so it is ready when the wait below
    // ends.
    auto texto = std::make_shared<QString>();
    QObject::connect(cancelar, &QPushButton::clicked, hoja, &QDialog::reject);
    // Not wired straight to accept, as in avisoDeCitas, because an invalid password must not close
    // the dialog.
    QObject::connect(si, &QPushButton::clicked, hoja, [hoja, campo, error, texto] {
        const std::optional<QString> fallo = validatePassword(campo->text());
        mostrarError(error, campo, fallo);
        if (!fallo) {
            *texto = campo->text();
            hoja->accept();
        }
    });
    QTimer::singleShot(0, campo, [campo] { campo->setFocus(); });
    const int fin = co_await hoja->abrir();
    if (fin != QDialog::Accepted) {
        co_return std::nullopt;
    }
    // The click handler holds the same shared string, so it is emptied as soon as the result has
    // been taken from it.
    QString clave = *texto;
    texto->clear();
    co_return clave;
}
