/*
 * Lists the supervisors as cards and lets the operator add one, edit one or issue a new temporary
 * password. RedDeSupervisores::cargar() fills supervisores_, from which contenido() builds the
 * cards handed to the base class. editar() opens DialogoSupervisor in a sheet; the two share an
 * optional form that the dialog fills just before closing and editar() reads afterwards to call
 * the API. A password returned by the API is shown through mostrarContrasena(), and a finished
 * edit or creation ends by loading the list again. After a wait, the coroutines of the list check
 * that it still exists before using it.
 */
#include "presentation/screens/supervisores/red_de_supervisores.h"

#include "core/errors/api_exception.h"
#include "core/theme/app_theme.h"
#include "core/utils/numeros.h"
#include "presentation/widgets/app_card.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/copiar_secreto.h"
#include "presentation/widgets/desplazable_a_medida.h"
#include "presentation/widgets/desplegable_recortado.h"
#include "presentation/widgets/estados.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/opciones.h"
#include "presentation/widgets/preguntar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <utility>

namespace {

constexpr int kAnchoDelDialogoDeSupervisor = 420;

// The label's text doubles as the field's accessible name, so a screen reader announces the same
// words. The key is read as Latin-1, which suits the plain ASCII names used here.
QLineEdit* campoDeSupervisor(const char* clave, const QString& etiqueta, const QString& texto,
                             QVBoxLayout* columna, QWidget* parent) {
    columna->addWidget(etiquetaDeCampo(etiqueta, parent));
    auto* campo = new QLineEdit(texto, parent);
    campo->setObjectName(QString::fromLatin1(clave));
    campo->setAccessibleName(etiqueta);
    columna->addWidget(campo);
    return campo;
}

// Uses the field's own key plus "-error", as in "sup-nombre-error". The line goes at the end of
// the column, so it must be created right after its field to appear beneath it.
QLabel* errorDeCampoDeSupervisor(const char* clave, QVBoxLayout* columna, QWidget* parent) {
    QLabel* linea = lineaDeError(parent);
    linea->setObjectName(QString::fromLatin1(clave) + QStringLiteral("-error"));
    columna->addWidget(linea);
    return linea;
}

}  // namespace

// Without `editado` the dialog creates a supervisor; with one it starts from that supervisor's
// values. `otros` are the possible sponsors and should not include the person being edited. The
// dialog sends nothing itself: its outcome is what guardar() leaves in `resultado`.
DialogoSupervisor::DialogoSupervisor(
    std::optional<Supervisor> editado, const std::vector<Supervisor>& otros,
    std::shared_ptr<std::optional<FormularioDeSupervisor>> resultado, QWidget* parent)
    : QWidget(parent), nuevo_(!editado), resultado_(std::move(resultado)) {
    setObjectName(QStringLiteral("sup-dialogo"));
    auto* columna = new QVBoxLayout(this);
    columna->setContentsMargins(24, 24, 24, 24);
    columna->setSpacing(8);
    columna->addWidget(tituloDeTarjeta(
        nuevo_ ? QStringLiteral("Nuevo supervisor") : QStringLiteral("Editar supervisor"), this));

    auto* cuerpo = new QWidget;
    auto* dentro = new QVBoxLayout(cuerpo);
    dentro->setContentsMargins(0, 0, 0, 0);
    dentro->setSpacing(4);
    nombre_ = campoDeSupervisor("sup-nombre", QStringLiteral("Nombre"),
                                editado ? editado->nombre : QString(), dentro, cuerpo);
    errorNombre_ = errorDeCampoDeSupervisor("sup-nombre", dentro, cuerpo);
    email_ = campoDeSupervisor("sup-email", QStringLiteral("Correo (con él entra)"),
                               editado ? editado->email : QString(), dentro, cuerpo);
    email_->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    // The address can be typed just for a new supervisor; when editing, it is shown but editar()
    // does not pass it to the update.
    email_->setReadOnly(!nuevo_);
    errorEmail_ = errorDeCampoDeSupervisor("sup-email", dentro, cuerpo);
    telefono_ = campoDeSupervisor("sup-telefono", QStringLiteral("Teléfono (opcional)"),
                                  editado ? editado->telefono.value_or(QString()) : QString(),
                                  dentro, cuerpo);
    telefono_->setInputMethodHints(Qt::ImhDialableCharactersOnly);

    dentro->addWidget(etiquetaDeCampo(QStringLiteral("Lo invitó"), cuerpo));
    patrocinador_ = new DesplegableRecortado(cuerpo);
    patrocinador_->setObjectName(QStringLiteral("sup-patrocinador"));
    patrocinador_->setAccessibleName(QStringLiteral("Lo invitó"));
    // The first entry carries an empty string as its data, which guardar() turns into "no
    // sponsor". It must stay at index 0, because the selection below falls back to that index.
    patrocinador_->addItem(QStringLiteral("Nadie: lo invita la plataforma"), QString());
    for (const Supervisor& otro : otros) {
        patrocinador_->addItem(otro.nombre, otro.id);
    }
    const std::optional<QString> inicial = editado ? editado->patrocinadorId : std::nullopt;
    // findData() gives -1 when the sponsor's id is not among the entries, and the max() turns that
    // into 0, the "Nadie" entry. With no sponsor at all the index is 0 directly.
    const int elegido = inicial ? patrocinador_->findData(*inicial) : 0;
    patrocinador_->setCurrentIndex(std::max(elegido, 0));
    dentro->addWidget(patrocinador_);

    // The switch exists just when editing; for a new supervisor activo_ stays null and guardar()
    // takes that as active.
    if (!nuevo_) {
        dentro->addSpacing(8);
        activo_ = new SwitchRow(QStringLiteral("Activo"),
                                QStringLiteral("Inactivo no puede entrar. Sigue cobrando por sus "
                                               "empresas."),
                                cuerpo);
        activo_->setObjectName(QStringLiteral("sup-activo"));
        activo_->setChecked(editado->activo);
        dentro->addWidget(activo_);
    }
    // The fields sit in their own scrolling part with the stretch, while the title and the buttons
    // are outside it in the outer column.
    columna->addWidget(new DesplazableAMedida(cuerpo, this), 1);

    auto* acciones = new QHBoxLayout;
    acciones->addStretch();
    auto* cancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    cancelar->setObjectName(QStringLiteral("sup-cancelar"));
    cancelar->setProperty("variante", QStringLiteral("text"));
    connect(cancelar, &QPushButton::clicked, this,
            [this] { terminarHojaDeFormulario(this, false); });
    acciones->addWidget(cancelar);
    auto* guardar =
        new QPushButton(nuevo_ ? QStringLiteral("Dar de alta") : QStringLiteral("Guardar"), this);
    guardar->setObjectName(QStringLiteral("sup-guardar"));
    guardar->setProperty("variante", QStringLiteral("filled"));
    // The explicit this-> is required: the local button is also called `guardar` and would hide
    // the method inside the lambda.
    connect(guardar, &QPushButton::clicked, this, [this] { this->guardar(); });
    acciones->addWidget(guardar);
    columna->addLayout(acciones);
}

// Surrounding spaces do not count: " A " trims to one character and is refused, "Al" passes.
// guardar() stores the same trimmed text.
std::optional<QString> DialogoSupervisor::errorDeNombre(const QString& nombre) {
    if (nombre.trimmed().size() < 2) {
        return QStringLiteral("Escribe su nombre.");
    }
    return std::nullopt;
}

// Asks just for an "@"; if the API refuses an address that passes here, the refusal arrives as an
// ApiException in editar().
std::optional<QString> DialogoSupervisor::errorDeCorreo(const QString& correo) {
    if (!correo.contains(u'@')) {
        return QStringLiteral("Correo no válido.");
    }
    return std::nullopt;
}

// Both fields are checked before returning, so two mistakes are reported together rather than one
// per attempt. mostrarError() is also called with no error, so a field corrected since the last
// attempt has its state updated too.
void DialogoSupervisor::guardar() {
    const std::optional<QString> nombre = errorDeNombre(nombre_->text());
    // The e-mail of an existing supervisor is the server's and is never sent.
    const std::optional<QString> correo =
        nuevo_ ? errorDeCorreo(email_->text()) : std::optional<QString>();
    mostrarError(errorNombre_, nombre_, nombre);
    mostrarError(errorEmail_, email_, correo);
    if (nombre || correo) {
        return;
    }
    // An empty phone or sponsor becomes nullopt in the form, so the receiver can tell "none" from
    // a value without testing for empty strings.
    const QString telefono = telefono_->text().trimmed();
    const QString patrocinador = patrocinador_->currentData().toString();
    *resultado_ = FormularioDeSupervisor{
        .nombre = nombre_->text().trimmed(),
        .email = email_->text().trimmed(),
        .telefono = telefono.isEmpty() ? std::nullopt : std::optional(telefono),
        .patrocinadorId = patrocinador.isEmpty() ? std::nullopt : std::optional(patrocinador),
        .activo = activo_ ? activo_->isChecked() : true};
    // The form has to be stored before this call, because editar() reads it as soon as the sheet
    // reports that it was accepted.
    terminarHojaDeFormulario(this, true);
}

// The address and password are taken by value because the coroutine outlasts the call while the
// sheet is open. The clock is a reference, used by the copy button, and must outlive the sheet.
// The caller resumes once the sheet is closed.
QCoro::Task<void> mostrarContrasena(QWidget* sobre, QString email, QString contrasena,
                                    Clock& reloj) {
    HojaDeDialogo h = hojaDeDialogo(QStringLiteral("Contraseña temporal"));
    QLabel* para =
        rotulo(QStringLiteral("Para ") + email +
                   QStringLiteral(". Sale solo esta vez: al entrar tendrá que cambiarla."),
               h.raiz);
    para->setObjectName(QStringLiteral("sup-contrasena-para"));
    h.columna->addWidget(para);
    QLabel* clave = textoPlano(contrasena, h.raiz);
    clave->setObjectName(QStringLiteral("sup-contrasena"));
    // Lets the password be selected by mouse or keyboard, as well as copied with the button.
    clave->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    clave->setWordWrap(true);
    QFont grande = clave->font();
    grande.setPixelSize(24);
    grande.setWeight(QFont::DemiBold);
    clave->setFont(grande);
    h.columna->addWidget(clave);
    QPushButton* copiar = h.boton(QStringLiteral("Copiar"), QStringLiteral("sup-copiar"), "text");
    QPushButton* listo = h.boton(QStringLiteral("Listo"), QStringLiteral("sup-listo"), "filled");
    AppSheet* hoja = h.hoja(sobre, QStringLiteral("sup-contrasena-hoja"), 480, false);
    // The sheet is the context object, so the connection goes away with it. Copying leaves the
    // sheet open; "Listo" closes it.
    QObject::connect(copiar, &QPushButton::clicked, hoja,
                     [contrasena, &reloj] { copiarSecreto(contrasena, reloj); });
    QObject::connect(listo, &QPushButton::clicked, hoja, &QDialog::accept);
    const int fin = co_await hoja->abrir();
    // There is nothing to decide on the result: however the sheet closes, the password has been
    // shown.
    Q_UNUSED(fin);
}

// The first load starts here. Both members it needs are already set, and the dropped task does not
// stop the coroutine.
RedDeSupervisores::RedDeSupervisores(SupervisoresAdminRemoteDataSource datos, Clock& reloj,
                                     QWidget* parent)
    : ListaDeLaRed(QStringLiteral("supervisores-red"), parent),
      datos_(std::move(datos)),
      reloj_(reloj) {
    cargar();
}

RedDeSupervisores::~RedDeSupervisores() = default;

// empezar() opens the load, and the load ends in either mostrar() or fallar(), unless the page is
// gone. Success returns from inside the try, so the code after it runs just after a failure.
QCoro::Task<void> RedDeSupervisores::cargar() {
    const QPointer<RedDeSupervisores> vivo(this);
    empezar();
    std::optional<QString> fallo;
    try {
        std::vector<Supervisor> leidos = co_await datos_.listar();
        if (!vivo) {
            co_return;
        }
        // Stored before contenido() is called, since that dereferences supervisores_.
        supervisores_ = std::move(leidos);
        mostrar(contenido());
        co_return;
    } catch (const ApiException& e) {
        fallo = e.message();
    } catch (const std::exception&) {
        fallo = QStringLiteral("No se pudo cargar la lista de supervisores.");
    }
    if (vivo) {
        // Both handlers set `fallo` and the successful path has already returned, so the optional
        // holds a message here.
        fallar(*fallo);
    }
}

// Builds two to four lines: the e-mail and the counts are fixed, the sponsor appears when known
// and the debt when above zero. With 3 companies, 2 paying and 1 invited, the counts read "3
// empresas · 2 pagaron este mes · 1 invitados".
QString RedDeSupervisores::lineasDe(const Supervisor& s) {
    QStringList lineas{s.email};
    if (s.patrocinadorNombre) {
        lineas << QStringLiteral("Invitado por ") + *s.patrocinadorNombre;
    }
    lineas << QStringLiteral("%1 empresas · %2 pagaron este mes · %3 invitados")
                  .arg(s.empresas)
                  .arg(s.activasEsteMes)
                  .arg(s.invitados);
    if (s.pendienteCents > 0) {
        lineas << QStringLiteral("Por pagarle: ") + centavos(s.pendienteCents);
    }
    return lineas.join(u'\n');
}

// Requires supervisores_ to be set. The header with its count and the button to add is built
// first, so an empty list still offers a way to create the first supervisor before the early
// return.
QWidget* RedDeSupervisores::contenido() {
    auto* pieza = new QWidget;
    pieza->setObjectName(QStringLiteral("supervisores-red-contenido"));
    auto* columna = new QVBoxLayout(pieza);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(12);

    auto* cabeza = new QHBoxLayout;
    QLabel* cuenta = rotulo(QStringLiteral("%1 supervisores").arg(supervisores_->size()), pieza);
    cuenta->setObjectName(QStringLiteral("sup-cuenta"));
    cabeza->addWidget(cuenta, 1);
    auto* nuevo = new QPushButton(QStringLiteral("Añadir supervisor"), pieza);
    nuevo->setObjectName(QStringLiteral("sup-nuevo"));
    nuevo->setProperty("variante", QStringLiteral("filled"));
    connect(nuevo, &QPushButton::clicked, this, [this] { editar(std::nullopt); });
    cabeza->addWidget(nuevo);
    columna->addLayout(cabeza);

    if (supervisores_->empty()) {
        auto* vacio = new EmptyState(Icono::arbol, QStringLiteral("Todavía no hay supervisores"),
                                     QStringLiteral("Da de alta al primero. Luego, en Clientes, "
                                                    "asígnale las empresas que inscriba."),
                                     std::nullopt, {}, pieza);
        vacio->setObjectName(QStringLiteral("sup-vacio"));
        columna->addWidget(vacio);
        return pieza;
    }
    for (const Supervisor& s : *supervisores_) {
        // Names are built from the supervisor's id, not the position, so a card keeps its name
        // when the list changes order.
        const QString clave = QStringLiteral("sup-") + s.id;
        CuerpoDeTarjeta cuerpo = cuerpoDeTarjeta(
            s.activo ? s.nombre : s.nombre + QStringLiteral(" (inactivo)"), Icono::persona);
        cuerpo.titulo->setObjectName(clave + QStringLiteral("-titulo"));
        auto* menu = new QToolButton(cuerpo.dentro);
        menu->setObjectName(clave + QStringLiteral("-menu"));
        menu->setProperty("variante", QStringLiteral("text"));
        menu->setIcon(icono(Icono::masHorizontal, AppTheme::of(this).onSurfaceVariant));
        menu->setAccessibleName(QStringLiteral("Más"));
        ponerAyuda(menu, QStringLiteral("Más"));
        // The button has no action of its own, so a press opens the menu at once.
        menu->setPopupMode(QToolButton::InstantPopup);
        // setMenu() does not take ownership, so the button is made the menu's parent and the menu
        // is destroyed with it.
        auto* acciones = new QMenu(menu);
        QAction* editarla = acciones->addAction(QStringLiteral("Editar"));
        editarla->setObjectName(clave + QStringLiteral("-editar"));
        connect(editarla, &QAction::triggered, this, [this, s] { editar(s); });
        QAction* contrasena = acciones->addAction(QStringLiteral("Nueva contraseña temporal"));
        contrasena->setObjectName(clave + QStringLiteral("-contrasena-nueva"));
        connect(contrasena, &QAction::triggered, this, [this, s] { nuevaContrasena(s); });
        menu->setMenu(acciones);
        cuerpo.cabeza->addWidget(menu, 0, Qt::AlignTop);
        QLabel* lineas = rotulo(lineasDe(s), cuerpo.dentro, "apagado");
        lineas->setObjectName(clave + QStringLiteral("-lineas"));
        cuerpo.columna->addWidget(lineas);
        // Pressing the card edits the supervisor, like the menu's "Editar". These callbacks hold
        // copies of `s`, because a reload replaces the vector the loop walks.
        auto* tarjeta = new AppCard(
            cuerpo.dentro, QMargins(16, 16, 16, 16), [this, s] { editar(s); }, pieza);
        tarjeta->setObjectName(clave);
        columna->addWidget(tarjeta);
    }
    return pieza;
}

// Creates when `supervisor` is empty and updates otherwise. The form is shared through a
// shared_ptr, so it can still be read if the dialog is already gone when the sheet returns.
QCoro::Task<void> RedDeSupervisores::editar(std::optional<Supervisor> supervisor) {
    const QPointer<RedDeSupervisores> vivo(this);
    std::vector<Supervisor> otros;
    for (const Supervisor& s : supervisores_.value_or(std::vector<Supervisor>())) {
        // Leaves out the person being edited, so nobody can be chosen as their own sponsor. When
        // creating, the whole list is offered.
        if (!supervisor || s.id != supervisor->id) {
            otros.push_back(s);
        }
    }
    auto resultado = std::make_shared<std::optional<FormularioDeSupervisor>>();
    auto* dialogo = new DialogoSupervisor(supervisor, otros, resultado);
    auto* hoja =
        new AppSheet(this, dialogo,
                     SheetOptions{.maxWidth = kAnchoDelDialogoDeSupervisor, .dismissible = false});
    hoja->setObjectName(QStringLiteral("sup-dialogo-hoja"));
    const std::optional<bool> fin = co_await abrirHojaDeFormulario(hoja);
    // `fin != true` covers both an empty result and false, so a sheet closed by any means other
    // than saving stops here, and so does one that left no form.
    if (!vivo || fin != true || !*resultado) {
        co_return;
    }
    const FormularioDeSupervisor f = **resultado;
    try {
        if (!supervisor) {
            const QString contrasena =
                co_await datos_.crear(f.nombre, f.email, f.telefono, f.patrocinadorId);
            if (!vivo) {
                co_return;
            }
            // The supervisor already exists at this point, so a missing password is reported with
            // the way to get another, and the flow still goes on to reload the list.
            if (contrasena.isEmpty()) {
                showAppSnack(this,
                             QStringLiteral("Supervisor creado, pero el servidor no devolvió su "
                                            "contraseña. Pide una nueva desde su menú."),
                             true);
            } else {
                // The list is reloaded after this sheet closes, so the password stays in view
                // until the operator is done with it.
                co_await mostrarContrasena(this, f.email, contrasena, reloj_);
                if (!vivo) {
                    co_return;
                }
            }
        } else {
            co_await datos_.actualizar(*supervisor, f.nombre, f.telefono, f.patrocinadorId,
                                       f.activo);
            if (!vivo) {
                co_return;
            }
        }
    } catch (const ApiException& e) {
        // Prefers the first specific error the exception carries and falls back on its general
        // message. The list is not reloaded, as the write did not go through.
        if (vivo) {
            showAppSnack(this, e.firstError().value_or(e.message()), true);
        }
        co_return;
    }
    // Reached after a successful write on either branch, and both have confirmed after their last
    // wait that the page is alive.
    co_await cargar();
}

// Takes the supervisor by value, since the card it came from may be rebuilt during the wait. No
// reload follows, because the cards show nothing about passwords. An empty answer is reported
// instead of opening a sheet with a blank password.
QCoro::Task<void> RedDeSupervisores::nuevaContrasena(Supervisor supervisor) {
    const QPointer<RedDeSupervisores> vivo(this);
    try {
        const QString contrasena = co_await datos_.nuevaContrasena(supervisor.id);
        if (!vivo) {
            co_return;
        }
        if (contrasena.isEmpty()) {
            showAppSnack(this,
                         QStringLiteral("El servidor no devolvió la contraseña nueva. Pide otra "
                                        "desde su menú."),
                         true);
            co_return;
        }
        co_await mostrarContrasena(this, supervisor.email, contrasena, reloj_);
    } catch (const ApiException& e) {
        if (vivo) {
            showAppSnack(this, e.message(), true);
        }
    }
}
