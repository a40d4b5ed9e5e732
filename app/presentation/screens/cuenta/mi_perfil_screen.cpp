/*
 * Builds the profile page of the signed-in user, together with the dialogs and request flows it
 * starts. The page keeps little state of its own: construir() throws away the whole column and
 * builds it again from the two providers and a few flags whenever a provider signals a change or a
 * flow ends. Flags such as cerrandoSesiones_ live in the screen, not in the widgets, so that they
 * survive that rebuild. Flows are coroutines that hold a QPointer to their widget and test it
 * after a wait before they touch members again. The card of professional data follows the same
 * pattern on a smaller scale, with its own load, show and edit cycle.
 */
#include "presentation/screens/cuenta/mi_perfil_screen.h"

#include "core/errors/api_exception.h"
#include "core/theme/app_theme.h"
#include "core/utils/registro.h"
#include "data/datasources/historia_remote_datasource.h"
#include "domain/entities/user_role.h"
#include "presentation/providers/auth_provider.h"
#include "presentation/providers/candado_provider.h"
#include "presentation/providers/user_provider.h"
#include "presentation/screens/historia/mis_datos_de_receta.h"
#include "presentation/widgets/app_card.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/content_container.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/opciones.h"
#include "presentation/widgets/pila_de_paginas.h"
#include "presentation/widgets/pin_dialogos.h"
#include "presentation/widgets/preguntar.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <array>
#include <memory>

namespace {

constexpr int kAnchoMaximo = 860;
// Narrower than the 480 that hojaDe() uses by default; the password dialog passes it because it
// holds just a column of short fields.
constexpr int kAnchoDelDialogo = 380;

QWidget* divisor(QWidget* parent) {
    auto* d = new QFrame(parent);
    d->setProperty("rol", QStringLiteral("divisor"));
    return d;
}

// The initials on a light tint of the primary colour, in a circle of radius 30.
QLabel* avatar(const QString& iniciales, QWidget* parent) {
    const AppTheme& tema = AppTheme::of(parent);
    // The canvas is 60 wide, which gives the radius of 30. The painter callback runs with
    // references to local variables, so it has to finish before this function returns.
    const QPixmap lienzo = circuloTenido(parent, 60, [&](QPainter& p, const QRectF& caja) {
        QFont letra = tema.textStyle(TextStyle::titleLarge, parent->font());
        letra.setBold(true);
        p.setFont(letra);
        p.setPen(tema.primary);
        // Initials are empty when nobody is signed in, since cabecera() then passes an empty
        // string; a question mark is drawn so that the circle isn't blank.
        p.drawText(caja, Qt::AlignCenter, iniciales.isEmpty() ? QStringLiteral("?") : iniciales);
    });
    auto* l = new QLabel(parent);
    l->setObjectName(QStringLiteral("perfil-avatar"));
    l->setPixmap(lienzo);
    ponerAyuda(l, iniciales);
    return l;
}

// The server's own rescue tool, run where the server runs.
QString comandoDeRescate(const QString& email) {
    return QStringLiteral("velarix-servidor rescatar-contrasena ") + email;
}

// One password field with its optional hint and its error line. The widgets belong to their Qt
// parent, so copying this struct copies pointers, not widgets. "ayuda" stays null when the field
// has no hint, and "tocado" holds back the error message until the user has edited the field or
// tried to submit.
struct CampoDeDialogo {
    QLineEdit* campo = nullptr;
    QLabel* ayuda = nullptr;
    QLabel* error = nullptr;
    bool tocado = false;
};

// Adds label, field, hint and error line to the column in that order, so the order of the calls is
// the order on screen. The returned struct is the handle the caller needs later to read the text
// and show errors.
CampoDeDialogo campoDeContrasena(QVBoxLayout* columna, QWidget* parent, const QString& etiqueta,
                                 const QString& clave, const QString& ayuda) {
    CampoDeDialogo c;
    columna->addWidget(rotulo(etiqueta, parent));
    c.campo = new QLineEdit(parent);
    c.campo->setObjectName(clave);
    c.campo->setEchoMode(QLineEdit::Password);
    columna->addWidget(c.campo);
    if (!ayuda.isEmpty()) {
        c.ayuda = notaPequena(ayuda, parent);
        columna->addWidget(c.ayuda);
    }
    c.error = lineaDeError(parent);
    // The error line is named after its field: "contrasena-nueva" gets "contrasena-nueva-error".
    // Changing a key therefore changes both names.
    c.error->setObjectName(clave + QStringLiteral("-error"));
    columna->addWidget(c.error);
    return c;
}

// A dialog body: the title, then whatever the caller adds, then its buttons.
struct Dialogo {
    QWidget* raiz = nullptr;
    QVBoxLayout* columna = nullptr;
    // This layout has no parent until hojaDe() adds it to the column. A dialog that never goes
    // through hojaDe() would show no button row.
    QHBoxLayout* botones = nullptr;
};

// Starts a dialog whose root has no parent yet; hojaDe() later passes the root to the AppSheet.
// The expected order is dialogo(), then the body widgets, then botonDeDialogo() for the buttons,
// and hojaDe() last.
Dialogo dialogo(const QString& titulo) {
    Dialogo d;
    d.raiz = new QWidget;
    d.columna = new QVBoxLayout(d.raiz);
    d.columna->setContentsMargins(24, 24, 24, 20);
    d.columna->setSpacing(8);
    auto* cabeza = rotulo(titulo, d.raiz);
    cabeza->setFont(AppTheme::light().textStyle(TextStyle::titleLarge, cabeza->font()));
    d.columna->addWidget(cabeza);
    d.botones = new QHBoxLayout;
    // The stretch comes before the buttons, so it takes up the free width and pushes them to the
    // far end of the row.
    d.botones->addStretch();
    return d;
}

// Buttons appear in the order of the calls, which is why the callers create the cancel button
// first. The key is read as Latin-1, so it should stay plain ASCII.
QPushButton* botonDeDialogo(Dialogo& d, const QString& texto, const char* clave, bool principal) {
    auto* b = new QPushButton(texto, d.raiz);
    b->setObjectName(QString::fromLatin1(clave));
    b->setProperty("variante", principal ? QStringLiteral("filled") : QStringLiteral("text"));
    d.botones->addWidget(b);
    return b;
}

// Closes the body and wraps it in a sheet. Call it once and after all body widgets are in the
// column: the button row is appended here, and anything added later would land below it.
AppSheet* hojaDe(QWidget* sobre, Dialogo& d, const char* clave, int ancho = 480) {
    d.columna->addSpacing(8);
    d.columna->addLayout(d.botones);
    SheetOptions opciones;
    opciones.maxWidth = ancho;
    opciones.fitContent = true;
    auto* hoja = new AppSheet(sobre, d.raiz, opciones);
    hoja->setObjectName(QString::fromLatin1(clave));
    return hoja;
}

}  // namespace

// The three texts are matched by position, so their order must follow TextosDelCambio. The first
// one belongs to the error called "temporal", which in this dialog is shown under the current
// password.
TextosDelCambio textosDelCambioPropio() {
    return {QStringLiteral("Introduce tu contraseña actual"),
            QStringLiteral("Debe ser distinta de la actual"),
            QStringLiteral("Las contraseñas no coinciden")};
}

// Yields the current and the new password, in that order, or nothing if the sheet closes in any
// way other than through a valid "Cambiar". It changes no password itself; cambiarContrasena()
// makes the request with the pair.
QCoro::Task<std::optional<std::pair<QString, QString>>> pedirCambioDeContrasena(QWidget* sobre) {
    Dialogo d = dialogo(QStringLiteral("Cambiar mi contraseña"));
    // The fields sit in shared storage because the signal handlers need them while this coroutine
    // is suspended. The handlers hold their own share, so they don't depend on the coroutine
    // frame.
    auto campos = std::make_shared<std::array<CampoDeDialogo, 3>>();
    auto& [actual, nueva, repetir] = *campos;
    actual = campoDeContrasena(d.columna, d.raiz, QStringLiteral("Contraseña actual"),
                               QStringLiteral("contrasena-actual"), QString());
    nueva = campoDeContrasena(d.columna, d.raiz, QStringLiteral("Nueva contraseña"),
                              QStringLiteral("contrasena-nueva"),
                              QStringLiteral("Mínimo 8 caracteres, con letras y números"));
    repetir = campoDeContrasena(d.columna, d.raiz, QStringLiteral("Repite la nueva contraseña"),
                                QStringLiteral("contrasena-repetir"), QString());
    QPushButton* cancelar =
        botonDeDialogo(d, QStringLiteral("Cancelar"), "contrasena-cancelar", false);
    QPushButton* cambiar = botonDeDialogo(d, QStringLiteral("Cambiar"), "contrasena-cambiar", true);
    AppSheet* hoja = hojaDe(sobre, d, "contrasena-dialogo", kAnchoDelDialogo);

    // Shows the messages of the fields touched so far (all of them with `todos`); true when
    // the whole form is valid.
    auto validar = [campos](bool todos) {
        auto& [a, n, r] = *campos;
        // The three texts are validated together on each edit, because the messages depend on one
        // another. If the user goes back and edits the new password after filling in the repeat,
        // the message under the repeat is refreshed too.
        const ErroresDelCambio errores = validarCambioDeContrasena(
            a.campo->text(), n.campo->text(), r.campo->text(), textosDelCambioPropio());
        for (auto [c, error] : {std::pair{&a, errores.temporal}, std::pair{&n, errores.nueva},
                                std::pair{&r, errores.repetir}}) {
            if (todos) {
                c->tocado = true;
            }
            // A field the user hasn't touched shows no message even if it has an error. Typing in
            // the first field thus doesn't turn the two empty ones below it red.
            const std::optional<QString> visible = c->tocado ? error : std::nullopt;
            mostrarError(c->error, c->campo, visible);
            // Hint and error take turns in the same place. Of the three fields only the new
            // password has a hint, so the pointer is null for the others.
            if (c->ayuda) {
                c->ayuda->setVisible(!visible);
            }
        }
        // The result covers the whole form, including errors that are still hidden, so a false
        // here doesn't mean that a message is visible. Submitting passes true to reveal them all.
        return errores.valido();
    };
    for (CampoDeDialogo* c : {&actual, &nueva, &repetir}) {
        // textEdited fires for the user's typing and not for setText(). The raw pointer "c" points
        // into the shared array, which the copy of "validar" keeps alive for as long as the
        // connection exists.
        QObject::connect(c->campo, &QLineEdit::textEdited, hoja, [c, validar] {
            c->tocado = true;
            validar(false);
        });
    }
    auto resultado = std::make_shared<std::optional<std::pair<QString, QString>>>();
    QObject::connect(cambiar, &QPushButton::clicked, hoja, [hoja, campos, validar, resultado] {
        // The texts are stored before accept(), so an accepted sheet always comes with a filled
        // result, and nothing has to be read from the fields after it closes. An invalid form
        // leaves the sheet open with its messages shown.
        if (validar(true)) {
            *resultado = std::pair{(*campos)[0].campo->text(), (*campos)[1].campo->text()};
            hoja->accept();
        }
    });
    QObject::connect(cancelar, &QPushButton::clicked, hoja, &QDialog::reject);
    // A QCoro task starts running when it is called, not when it is awaited. Opening the sheet
    // first, then setting the focus and awaiting last puts the cursor in the first field while the
    // sheet is open; after the co_await it would be too late.
    QCoro::Task<int> abierta = hoja->abrir();
    actual.campo->setFocus(Qt::OtherFocusReason);
    const int fin = co_await abierta;
    if (fin != QDialog::Accepted) {
        co_return std::nullopt;
    }
    co_return *resultado;
}

// Has three outcomes: nothing when the user backs out, false to sign out and keep the local copy,
// true to sign out and erase it. Callers must test the optional first, since an empty one and
// false mean opposite things.
QCoro::Task<std::optional<bool>> pedirCierreDeSesion(QWidget* sobre, bool ofrecerBorrar) {
    Dialogo d = dialogo(QStringLiteral("Cerrar sesión"));
    const QString volver = QStringLiteral(
        "Podrás volver a entrar en este aparato aunque no haya internet, con tu contraseña, "
        "durante 7 días.");
    const QString borrar =
        QStringLiteral("Se borrará el token de acceso guardado en este dispositivo.");
    auto* texto = rotulo(ofrecerBorrar ? volver : borrar, d.raiz);
    texto->setObjectName(QStringLiteral("salir-texto"));
    d.columna->addWidget(texto);
    // Stays null when erasing isn't offered. The confirm handler tests for that, and the answer is
    // then false.
    QCheckBox* caja = nullptr;
    if (ofrecerBorrar) {
        caja = new QCheckBox(QStringLiteral("Borrar también la copia de este aparato"), d.raiz);
        caja->setObjectName(QStringLiteral("salir-borrar-copia"));
        d.columna->addWidget(caja);
        auto* aviso = notaPequena(
            QStringLiteral("Lo pendiente de subir no se borra: se sube cuando vuelvas a "
                           "entrar."),
            d.raiz);
        aviso->setContentsMargins(28, 0, 0, 0);
        d.columna->addWidget(aviso);
        // The main text follows the checkbox, so the user reads the consequence of the current
        // choice before confirming. Both strings are captured by value, as the handler runs while
        // the coroutine is suspended.
        QObject::connect(caja, &QCheckBox::toggled, texto, [texto, volver, borrar](bool marcada) {
            texto->setText(marcada ? borrar : volver);
        });
    }
    QPushButton* cancelar = botonDeDialogo(d, QStringLiteral("Cancelar"), "salir-cancelar", false);
    QPushButton* salir =
        botonDeDialogo(d, QStringLiteral("Cerrar sesión"), "salir-confirmar", true);
    AppSheet* hoja = hojaDe(sobre, d, "salir-dialogo");
    auto marcada = std::make_shared<bool>(false);
    QObject::connect(cancelar, &QPushButton::clicked, hoja, &QDialog::reject);
    // The state of the checkbox is copied out before the sheet closes, so the code after the wait
    // doesn't touch a widget of a closed sheet.
    QObject::connect(salir, &QPushButton::clicked, hoja, [hoja, caja, marcada] {
        *marcada = caja && caja->isChecked();
        hoja->accept();
    });
    const int fin = co_await hoja->abrir();
    if (fin != QDialog::Accepted) {
        co_return std::nullopt;
    }
    co_return *marcada;
}

// Sets up two cards: one whose content mostrar() replaces, and the signature card, which stays for
// the life of this widget. Both marco_ and firma_ must exist before mostrar() is called, because
// it writes to them.
MisDatosProfesionales::MisDatosProfesionales(ServiciosDeFirmaElectronica servicios, QWidget* parent)
    : QWidget(parent), historia_(servicios.datos) {
    setObjectName(QStringLiteral("perfil-clinico"));
    auto* columna = new QVBoxLayout(this);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(16);
    auto* dentro = new QWidget;
    marco_ = new QVBoxLayout(dentro);
    marco_->setContentsMargins(0, 0, 0, 0);
    auto* tarjeta = new AppCard(dentro, QMargins(16, 16, 16, 16), {}, this);
    tarjeta->setObjectName(QStringLiteral("perfil-datos-profesionales"));
    columna->addWidget(tarjeta);
    firma_ = new FirmaElectronicaCard(servicios, std::nullopt, this);
    columna->addWidget(firma_);
    mostrar();
    // The task isn't awaited, since a constructor can't suspend. It runs up to its first wait
    // here, and continues from the event loop when the answer arrives.
    cargar();
}

// Rebuilds the card content from datos_, cargando_ and error_. An error wins over everything, then
// comes the progress bar while loading or without data, and last the rows. Change the fields first
// and call this afterwards; nothing here watches them.
void MisDatosProfesionales::mostrar() {
    auto* contenido = new QWidget;
    auto* columna = new QVBoxLayout(contenido);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(8);
    auto* cabeza = new QHBoxLayout;
    cabeza->addWidget(tituloDeTarjeta(QStringLiteral("Mis datos profesionales"), contenido), 1);
    // While a reload is running datos_ still holds the previous answer, so it isn't enough to test
    // that alone. Without the second condition the user could start an edit on data that is about
    // to be replaced.
    if (datos_ && !cargando_) {
        auto* editar = new QPushButton(icono(Icono::lapiz, AppTheme::of(this).primary),
                                       QStringLiteral("Editar"), contenido);
        editar->setObjectName(QStringLiteral("perfil-mis-datos"));
        editar->setProperty("variante", QStringLiteral("text"));
        connect(editar, &QPushButton::clicked, this, [this] { this->editar(); });
        cabeza->addWidget(editar);
    }
    columna->addLayout(cabeza);
    columna->addWidget(notaPequena(
        QStringLiteral("Salen en tus recetas, certificados y en el PDF de la historia."),
        contenido));
    if (error_) {
        QLabel* error = rotulo(*error_, contenido, "error");
        error->setObjectName(QStringLiteral("perfil-mis-datos-error"));
        columna->addWidget(error);
    } else if (cargando_ || !datos_) {
        auto* barra = new QProgressBar(contenido);
        barra->setObjectName(QStringLiteral("perfil-mis-datos-cargando"));
        // Equal minimum and maximum turn the bar into Qt's busy indicator, since the length of the
        // request isn't known.
        barra->setRange(0, 0);
        barra->setTextVisible(false);
        barra->setFixedHeight(4);
        columna->addWidget(barra);
    } else {
        const MisDatosReceta& d = *datos_;
        auto* filas = new QVBoxLayout;
        filas->setSpacing(0);
        filas->addWidget(filaDelPerfil(QStringLiteral("Especialidad"),
                                       d.especialidades.isEmpty()
                                           ? QStringLiteral("Sin especialidad en tu ficha")
                                           : d.especialidades.join(QStringLiteral(", ")),
                                       QStringLiteral("perfil-dato-especialidad"), contenido));
        // The profession row is left out for users who can't prescribe; they get the amber notice
        // below the rows instead.
        if (d.puedeRecetar) {
            const QString profesion = d.profesion.value_or(QString());
            // Starts as the raw value and is replaced by the label of the matching option. A value
            // that isn't in the list is therefore shown as it came instead of as an empty row.
            QString etiqueta = profesion;
            for (const Opcion& o : profesionesDeReceta()) {
                if (o.valor == profesion) {
                    etiqueta = o.etiqueta;
                }
            }
            filas->addWidget(filaDelPerfil(
                QStringLiteral("Profesión"),
                profesion.isEmpty() ? QStringLiteral("Falta elegirla") : etiqueta,
                QStringLiteral("perfil-dato-profesion"), contenido, profesion.isEmpty()));
        }
        const QString registro = d.registroAcess.value_or(QString());
        // The last argument is true when the value is missing. Registro and Profesión pass it,
        // while an empty contact or specialty gets a plain substitute text without it.
        filas->addWidget(filaDelPerfil(
            QStringLiteral("Registro"),
            registro.isEmpty() ? QStringLiteral("Falta tu registro del ACESS") : registro,
            QStringLiteral("perfil-dato-registro"), contenido, registro.isEmpty()));
        const QString contacto = d.contactoReceta.value_or(QString());
        filas->addWidget(
            filaDelPerfil(QStringLiteral("Contacto"),
                          contacto.isEmpty() ? QStringLiteral("Sin contacto") : contacto,
                          QStringLiteral("perfil-dato-contacto"), contenido));
        columna->addLayout(filas);
        if (!d.puedeRecetar) {
            columna->addWidget(avisoAmbar(
                QStringLiteral("Tu especialidad no receta medicamentos: en Ecuador solo lo hacen "
                               "médicos, odontólogos y obstetrices. Los suplementos van en la "
                               "valoración nutricional de la consulta."),
                QStringLiteral("perfil-no-receta"), contenido));
        }
    }
    marco_->addWidget(contenido);
    if (contenido_) {
        // deleteLater() waits for the event loop, so the old content is hidden at once; otherwise
        // both would share the card for a moment. Deleting it directly could pull a widget from
        // under a handler that is still running.
        contenido_->hide();
        contenido_->deleteLater();
    }
    contenido_ = contenido;
    // The signature card gets the name only after a clean load. During a reload or after an error
    // it is cleared, so it never works with a name the card above isn't showing.
    firma_->setNombre(datos_ && !cargando_ && !error_ ? std::optional(datos_->nombre)
                                                      : std::nullopt);
}

// Loads the data and shows the card twice: first as busy, then with the answer. The answer is
// gathered in local variables and copied to the members only after the check that the widget still
// exists, because it may be destroyed during the request.
QCoro::Task<void> MisDatosProfesionales::cargar() {
    const QPointer<MisDatosProfesionales> vivo(this);
    cargando_ = true;
    error_.reset();
    mostrar();
    std::optional<MisDatosReceta> leidos;
    std::optional<QString> error;
    try {
        MisDatosReceta d = co_await historia_.misDatosDeReceta();
        leidos = std::move(d);
    } catch (const ApiException& e) {
        error = e.message();
    }
    if (!vivo) {
        co_return;
    }
    cargando_ = false;
    // After a failure this is empty, so earlier data is dropped. The card then shows the message
    // without an edit button or old rows.
    datos_ = leidos;
    error_ = error;
    mostrar();
}

// Reads everything again after a save instead of patching datos_, so the card shows what the
// server holds. Cancelling the form causes no request.
QCoro::Task<void> MisDatosProfesionales::editar() {
    const QPointer<MisDatosProfesionales> vivo(this);
    const bool guardado = co_await pedirMisDatosDeReceta(this, historia_);
    if (vivo && guardado) {
        co_await cargar();
    }
}

MiPerfilScreen::MiPerfilScreen(AuthProvider& auth, CandadoProvider& candado,
                               std::function<UserProvider&()> usuarios,
                               std::function<QWidget*()> segundoFactor, VistasAjenas vistas,
                               std::optional<ServiciosDelPerfilClinico> clinico, QWidget* parent)
    : QWidget(parent),
      auth_(auth),
      candado_(candado),
      usuarios_(std::move(usuarios)),
      segundoFactor_(std::move(segundoFactor)),
      vistas_(std::move(vistas)),
      clinico_(std::move(clinico)) {
    setObjectName(QStringLiteral("mi-perfil"));
    auto* base = new QScrollArea;
    // construir() finds the scroll area by this name and uses the result without a null test. The
    // two strings must stay the same.
    base->setObjectName(QStringLiteral("perfil-columna"));
    base->setProperty("rol", QStringLiteral("pagina"));
    base->setWidgetResizable(true);
    base->setFrameShape(QFrame::NoFrame);
    // The scroll area becomes the bottom page of the stack. Subpages such as two-step verification
    // are pushed over it, and construir() can replace the column below without closing them.
    pila_ = new PilaDePaginas(base, this);
    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    raiz->addWidget(pila_);
    connect(&auth_, &SessionNotifier::changed, this, [this] { construir(); });
    connect(&candado_, &SessionNotifier::changed, this, [this] { construir(); });
    construir();
}

// Builds a complete new column and swaps it in. It is often reached from a handler of a widget in
// the old column, such as a switch, and this is why the old column is only scheduled for deletion.
// The scroll area itself stays, so the scroll position can be carried over.
void MiPerfilScreen::construir() {
    auto* desplazable =
        static_cast<QScrollArea*>(pila_->findChild<QScrollArea*>(QStringLiteral("perfil-columna")));
    const int desplazado =
        desplazable->verticalScrollBar() ? desplazable->verticalScrollBar()->value() : 0;
    auto* columna = new QWidget;
    auto* vertical = new QVBoxLayout(columna);
    vertical->setContentsMargins(0, 0, 0, 0);
    vertical->setSpacing(16);
    vertical->addWidget(cabecera(columna));
    vertical->addWidget(seguridad(columna));
    // Adding the part to this layout moves it out of the old column. That has to happen before the
    // old column is discarded further down, or a reused part would be destroyed along with it.
    if (QWidget* clinica = parteClinica()) {
        vertical->addWidget(clinica);
        // Taken over from the column before, it shows again with this one.
        clinica->show();
    }

    const std::optional<AdminUser> usuario = auth_.user();
    // The places for the notice views are made for users who belong to a company. Their object
    // names join the prefix and the view, as in "perfil-vista:SilenciarAvisos".
    if (usuario && !usuario->sinEmpresa()) {
        // The notice switches belong to the desktop notices.
        for (const char* nombre : {"SilenciarAvisos", "AvisosNavegador"}) {
            auto* lugar = new QWidget(columna);
            lugar->setObjectName(QStringLiteral("perfil-vista:") + QString::fromLatin1(nombre));
            llenarLugar(vistas_, QString::fromLatin1(nombre), lugar);
            vertical->addWidget(lugar);
        }
    }
    vertical->addWidget(sesionesAbiertas(columna));

    auto* salir = new QPushButton(icono(Icono::salir, AppTheme::of(this).error),
                                  QStringLiteral("Cerrar sesión en este aparato"), columna);
    salir->setObjectName(QStringLiteral("perfil-cerrar-sesion"));
    salir->setProperty("error", true);
    connect(salir, &QPushButton::clicked, this, [this] { cerrarSesion(); });
    vertical->addWidget(salir, 0, Qt::AlignLeft);
    vertical->addStretch();

    auto* centrado = new ContentContainer(columna, kAnchoMaximo);
    // takeWidget() gives the old column back to this method. Calling setWidget() directly would
    // make QScrollArea delete it on the spot, possibly while one of its buttons is still handling
    // a click.
    QWidget* antes = desplazable->takeWidget();
    desplazable->setWidget(centrado);
    // Restores the position read at the start, so flipping a switch far down doesn't throw the
    // user back to the top. The scroll bar limits the value to its range if the new column is
    // shorter.
    desplazable->verticalScrollBar()->setValue(desplazado);
    contenido_ = centrado;
    if (antes) {
        antes->hide();
        antes->deleteLater();
    }
}

// Decides which clinical card the user gets and reuses the existing one while the answer stays the
// same. The key joins kind and user: with id 7 it is "datos:7" for clinical history and "firma:7"
// for the signature alone. Another user or another kind gives a different key and so a new card.
// Returns null if neither applies.
QWidget* MiPerfilScreen::parteClinica() {
    const std::optional<AdminUser> usuario = auth_.user();
    QString clave;
    if (clinico_ && usuario) {
        // The signature alone needs three things at once: a company, invoicing or the "medicina"
        // profile, and one of the three roles. It counts only if the user has no clinical history,
        // because that case is tested first and its card already includes the signature.
        const bool firmaSola =
            !usuario->sinEmpresa() && (usuario->facturacion || usuario->perfil == u"medicina") &&
            (usuario->role == u"owner" || usuario->role == u"admin" || usuario->role == u"medico");
        if (usuario->historiaClinica) {
            clave = QStringLiteral("datos:") + usuario->id;
        } else if (firmaSola) {
            clave = QStringLiteral("firma:") + usuario->id;
        }
    }
    if (clave.isEmpty()) {
        return nullptr;
    }
    // Reuse keeps what the card has loaded and whatever the user has under way in it. A new card
    // on each provider signal would send the request for professional data again. The returned
    // widget still sits in the old column until the caller moves it.
    if (parteClinica_ && clave == claveClinica_) {
        return parteClinica_;
    }
    const ServiciosDeFirmaElectronica firma{.datos = clinico_->historia,
                                            .auth = auth_,
                                            .candado = candado_,
                                            .preferencias = clinico_->preferencias,
                                            .reloj = clinico_->reloj,
                                            .selector = clinico_->selector};
    // In a holder of its own: showing it again never shows a card that hid itself.
    auto* parte = new QWidget;
    auto* dentro = new QVBoxLayout(parte);
    dentro->setContentsMargins(0, 0, 0, 0);
    if (clave.startsWith(u"datos:")) {
        dentro->addWidget(new MisDatosProfesionales(firma, parte));
    } else {
        dentro->addWidget(new FirmaElectronicaCard(firma, std::nullopt, parte));
    }
    // The one before, if any, goes with the column that holds it.
    parteClinica_ = parte;
    claveClinica_ = clave;
    return parte;
}

// Works without a user too: the name falls back to "Usuario", the role is resolved from an empty
// string and the email is left out. Joining a list of parts avoids a dangling separator when the
// email is missing.
QWidget* MiPerfilScreen::cabecera(QWidget* parent) {
    const std::optional<AdminUser> usuario = auth_.user();
    auto* fila = new QWidget(parent);
    auto* h = new QHBoxLayout(fila);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(16);
    h->addWidget(avatar(usuario ? usuario->initials() : QString(), fila));
    auto* textos = new QVBoxLayout;
    auto* cabeza = tituloDePagina(QStringLiteral("Mi perfil"), this, fila);
    cabeza->setObjectName(QStringLiteral("perfil-titulo"));
    textos->addWidget(cabeza);
    QStringList partes;
    const QString nombre = usuario ? usuario->name : QString();
    partes << (nombre.isEmpty() ? QStringLiteral("Usuario") : nombre);
    partes << UserRole::fromString(usuario ? usuario->role : QString()).label();
    if (usuario && !usuario->email.isEmpty()) {
        partes << usuario->email;
    }
    auto* quien = rotulo(partes.join(QStringLiteral(" · ")), fila, "apagado");
    quien->setObjectName(QStringLiteral("perfil-quien"));
    quien->setTextInteractionFlags(Qt::TextSelectableByMouse);
    textos->addWidget(quien);
    h->addLayout(textos, 1);
    return fila;
}

// Shows one lock switch, Windows Hello where it is available and the PIN elsewhere, and then the
// offline switch if it applies. The closing note depends on whether the user belongs to a company,
// because the way to recover a password differs.
QWidget* MiPerfilScreen::seguridad(QWidget* parent) {
    const AppTheme& tema = AppTheme::of(parent);
    const std::optional<AdminUser> usuario = auth_.user();
    const bool plataforma = usuario && usuario->sinEmpresa();
    const CuerpoDeTarjeta c = cuerpoDeTarjeta();
    QWidget* dentro = c.dentro;
    QVBoxLayout* columna = c.columna;
    columna->addWidget(tituloDeTarjeta(QStringLiteral("Seguridad"), dentro));
    columna->addWidget(notaPequena(QStringLiteral("Cómo entras a Velarix."), dentro));

    // While this is set, the toggle handlers return without acting, so setting a switch from code
    // can't start a flow. The initial states are also set before the signals are connected.
    pintando_ = true;
    SwitchRow* candado = nullptr;
    if (candado_.disponible()) {
        candado = new SwitchRow(
            QStringLiteral("Entrar con Windows Hello en este equipo"),
            QStringLiteral("Al abrir Velarix te pide tu huella, tu rostro o tu PIN de Windows en "
                           "vez de la contraseña. No salen del equipo."),
            dentro);
        candado->setObjectName(QStringLiteral("ajustes-huella"));
        candado->setChecked(candado_.huellaActiva());
    } else {
        candado = new SwitchRow(
            QStringLiteral("Entrar con PIN en este aparato"),
            QStringLiteral("Este aparato no tiene huella. Un PIN de 6 cifras abre Velarix en vez "
                           "de la contraseña, también sin internet. No sale del aparato."),
            dentro);
        candado->setObjectName(QStringLiteral("ajustes-pin"));
        candado->setChecked(candado_.tienePin());
    }
    connect(candado, &SwitchRow::toggled, this, [this](bool v) { alCambiarCandado(v); });
    columna->addWidget(candado);

    // An empty optional means there is no offline setting to show, and the row is left out. That
    // differs from false, which shows the switch turned off.
    if (const std::optional<bool> activa = auth_.entradaSinConexionActiva()) {
        auto* entrada = new SwitchRow(
            QStringLiteral("Entrar sin conexión en este aparato"),
            QStringLiteral("Si no hay internet, entras con tu contraseña y trabajas con la copia "
                           "de este aparato, hasta 7 días. Al cerrar sesión, la copia queda "
                           "cerrada con tu contraseña."),
            dentro);
        entrada->setObjectName(QStringLiteral("ajustes-entrar-sin-conexion"));
        entrada->setChecked(*activa);
        // A provider signal can rebuild the page while the change is still being saved. The flag
        // makes the new switch come out disabled, so a second change can't start before the first
        // ends.
        entrada->setEnabled(!cambiandoEntrada_);
        connect(entrada, &SwitchRow::toggled, this, [this](bool v) {
            if (!pintando_) {
                cambiarEntradaSinConexion(v);
            }
        });
        columna->addWidget(entrada);
    }
    pintando_ = false;

    columna->addWidget(divisor(dentro));
    auto* botones = new QHBoxLayout;
    auto* contrasena = new QPushButton(icono(Icono::llave, tema.primary),
                                       QStringLiteral("Cambiar mi contraseña"), dentro);
    contrasena->setObjectName(QStringLiteral("perfil-cambiar-contrasena"));
    connect(contrasena, &QPushButton::clicked, this, [this] { cambiarContrasena(); });
    botones->addWidget(contrasena);
    auto* dosPasos = new QPushButton(icono(Icono::candado, tema.primary),
                                     QStringLiteral("Verificación en dos pasos"), dentro);
    dosPasos->setObjectName(QStringLiteral("perfil-segundo-factor"));
    connect(dosPasos, &QPushButton::clicked, this, [this] {
        // The factory for the second page may be empty, and the button then does nothing. The page
        // is created on the click, so each visit gets a new one.
        if (segundoFactor_) {
            pila_->apilar(segundoFactor_(), QStringLiteral("Verificación en dos pasos"));
        }
    });
    botones->addWidget(dosPasos);
    botones->addStretch();
    columna->addLayout(botones);

    QLabel* cierre = nullptr;
    // "plataforma" is true only when there is a user, so the email can be read here without
    // another test.
    if (plataforma) {
        cierre = notaPequena(
            QStringLiteral("Si la pierdes no hay nadie por encima que te la devuelva. Se "
                           "rescata desde el ordenador donde corre Velarix, con:\n\n  ") +
                comandoDeRescate(usuario->email),
            dentro);
        cierre->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    } else {
        cierre = notaPequena(
            QStringLiteral("Si olvidas la contraseña, pídele una temporal a quien te dio "
                           "el acceso. Se genera en un momento desde su panel. La "
                           "verificación en dos pasos pide además un código de seis "
                           "dígitos de tu teléfono."),
            dentro);
    }
    cierre->setObjectName(QStringLiteral("perfil-nota-contrasena"));
    columna->addWidget(cierre);
    return c.tarjeta(QStringLiteral("perfil-seguridad"), parent);
}

QWidget* MiPerfilScreen::sesionesAbiertas(QWidget* parent) {
    const CuerpoDeTarjeta c = cuerpoDeTarjeta();
    QWidget* dentro = c.dentro;
    QVBoxLayout* columna = c.columna;
    auto* fila = new QHBoxLayout;
    auto* signo = new QLabel(dentro);
    signo->setPixmap(icono(Icono::candado, AppTheme::of(parent).primary).pixmap(22, 22));
    fila->addWidget(signo);
    fila->addWidget(tituloDeTarjeta(QStringLiteral("Si pierdes un aparato"), dentro), 1);
    columna->addLayout(fila);
    columna->addWidget(rotulo(
        QStringLiteral("En el teléfono la sesión se queda abierta para no pedirte la contraseña "
                       "cada día. Si pierdes uno, o lo dejas prestado, aquí cierras la sesión en "
                       "todos de golpe — este incluido no, que te hace falta para arreglarlo."),
        dentro));
    auto* boton = new QPushButton(QStringLiteral("Cerrar la sesión en todos los aparatos"), dentro);
    boton->setObjectName(QStringLiteral("perfil-cerrar-todas"));
    // The state comes from the screen's flag, so a rebuild during the request shows the button
    // disabled and busy again instead of ready for another click.
    boton->setEnabled(!cerrandoSesiones_);
    if (cerrandoSesiones_) {
        QProgressBar* girando = giroEnBoton(boton, QSize(20, 4));
        girando->setObjectName(QStringLiteral("perfil-cerrando-todas"));
        girando->show();
    } else {
        boton->setIcon(icono(Icono::personas, AppTheme::of(parent).primary));
    }
    connect(boton, &QPushButton::clicked, this, [this] { cerrarTodas(); });
    columna->addWidget(boton, 0, Qt::AlignLeft);
    return c.tarjeta(QStringLiteral("perfil-sesiones"), parent);
}

// Sends a flip of the lock switch to the right flow. It asks disponible() again, the same question
// seguridad() used to pick the row, so one handler serves both kinds of switch.
void MiPerfilScreen::alCambiarCandado(bool encendido) {
    if (pintando_) {
        return;
    }
    if (candado_.disponible()) {
        if (encendido) {
            activarHuella();
        } else {
            candado_.desactivar();
            construir();
        }
    } else if (encendido) {
        ponerPin();
    } else {
        candado_.quitarPin();
    }
}

// The user has already flipped the switch when this starts. Rebuilding at the end, whatever the
// outcome, puts it back to off if the activation failed.
QCoro::Task<void> MiPerfilScreen::activarHuella() {
    const QPointer<MiPerfilScreen> vivo(this);
    const bool activada = co_await candado_.activar();
    if (!vivo) {
        co_return;
    }
    if (!activada) {
        showAppSnack(this, QStringLiteral("No se activó: no se pudo comprobar la huella."), true);
    }
    // The switch shows the lock's actual state.
    construir();
}

QCoro::Task<void> MiPerfilScreen::ponerPin() {
    const QPointer<MiPerfilScreen> vivo(this);
    const std::optional<QString> pin = co_await pedirPinNuevo(this);
    if (!vivo) {
        co_return;
    }
    if (!pin) {
        // Cancelling the PIN dialog leaves the switch on although no PIN was set. The rebuild
        // reads tienePin() again and corrects it.
        construir();
        co_return;
    }
    co_await candado_.ponerPin(*pin);
    if (vivo) {
        showAppSnack(this, QStringLiteral("PIN guardado."));
        construir();
    }
}

QCoro::Task<void> MiPerfilScreen::cambiarEntradaSinConexion(bool activa) {
    const QPointer<MiPerfilScreen> vivo(this);
    cambiandoEntrada_ = true;
    co_await auth_.cambiarEntradaSinConexion(activa);
    if (!vivo) {
        co_return;
    }
    // Clear the flag before construir(), because the new switch reads it; in the opposite order
    // the row would stay disabled until some later rebuild.
    cambiandoEntrada_ = false;
    construir();
    // A message is needed only when turning this on, since the setting takes effect at the next
    // sign-in with the password and nothing changes on screen until then.
    if (activa) {
        showAppSnack(this,
                     QStringLiteral("Queda lista la próxima vez que entres con tu contraseña."));
    }
}

QCoro::Task<void> MiPerfilScreen::cambiarContrasena() {
    const QPointer<MiPerfilScreen> vivo(this);
    const std::optional<std::pair<QString, QString>> par = co_await pedirCambioDeContrasena(this);
    if (!vivo || !par) {
        co_return;
    }
    // The provider is requested only once the user has confirmed the dialog, so opening the page
    // or cancelling doesn't call the factory.
    UserProvider& usuarios = usuarios_();
    const QString actual = par->first;
    const QString nueva = par->second;
    const FinDelCambio fin = co_await cambiarLaContrasena(usuarios, auth_, actual, nueva);
    if (!vivo) {
        co_return;
    }
    // A rejection is shown as an error and a finished change as a success. If the result has
    // neither, no message appears here.
    if (fin.rechazo) {
        showAppSnack(this, *fin.rechazo, true);
    } else if (fin.hecho) {
        showAppSnack(this, QStringLiteral("Contraseña actualizada."));
    }
}

// Asks for confirmation and then signs out the other devices. The flag is raised after the
// confirmation, so cancelling leaves nothing to undo, and the test at the top stops a second
// request while one is running.
QCoro::Task<void> MiPerfilScreen::cerrarTodas() {
    if (cerrandoSesiones_) {
        co_return;
    }
    const QPointer<MiPerfilScreen> vivo(this);
    Dialogo d = dialogo(QStringLiteral("¿Cerrar la sesión en todos los aparatos?"));
    for (const char* parrafo :
         {"Quien tenga tu cuenta abierta en otro teléfono o computador quedará fuera al momento, y "
          "tendrá que volver a escribir la contraseña para entrar.",
          "Aquí no te vamos a echar: sigues dentro en este aparato.",
          "Si crees que alguien sabe tu contraseña, cámbiala además: cerrar las sesiones echa a "
          "quien ya estaba dentro, pero no impide que vuelva a entrar quien la sepa."}) {
        // These paragraphs contain accents and a long dash, so they are decoded as UTF-8. The
        // Latin-1 conversion used for object names would garble them.
        d.columna->addWidget(rotulo(QString::fromUtf8(parrafo), d.raiz));
    }
    QPushButton* cancelar =
        botonDeDialogo(d, QStringLiteral("Cancelar"), "sesiones-cancelar", false);
    QPushButton* todas =
        botonDeDialogo(d, QStringLiteral("Cerrarlas todas"), "sesiones-confirmar", true);
    AppSheet* hoja = hojaDe(this, d, "sesiones-dialogo");
    QObject::connect(cancelar, &QPushButton::clicked, hoja, &QDialog::reject);
    QObject::connect(todas, &QPushButton::clicked, hoja, &QDialog::accept);
    const int fin = co_await hoja->abrir();
    if (!vivo || fin != QDialog::Accepted) {
        co_return;
    }
    cerrandoSesiones_ = true;
    // This rebuild shows the busy button before the wait. The one after the wait needs the flag
    // cleared first to bring the normal button back.
    construir();
    const std::optional<QString> fallo = co_await auth_.cerrarTodasLasSesiones();
    if (!vivo) {
        co_return;
    }
    cerrandoSesiones_ = false;
    construir();
    if (fallo) {
        showAppSnack(this, *fallo, true);
    } else {
        showAppSnack(this, QStringLiteral("Listo. Los demás aparatos quedaron fuera."));
    }
}

// Finds out whether offline entry is possible, asks the user, and then signs out. The first answer
// only decides whether the dialog offers to erase the local copy.
QCoro::Task<void> MiPerfilScreen::cerrarSesion() {
    const QPointer<MiPerfilScreen> vivo(this);
    bool ofrecer = false;
    try {
        const bool hay = co_await auth_.puedeVolverSinConexion();
        ofrecer = hay;
    } catch (const std::exception& e) {
        // A failed check is logged and leaves "ofrecer" false. The user can still sign out,
        // through the dialog without the checkbox, instead of being stuck on an error.
        qCWarning(lcUi) << "No se supo si hay entrada sin conexión:" << e.what();
    }
    if (!vivo) {
        co_return;
    }
    const std::optional<bool> borrar = co_await pedirCierreDeSesion(this, ofrecer);
    if (!vivo || !borrar) {
        co_return;
    }
    const bool borrarCopia = *borrar;
    // Nothing touches the screen after this wait, so no further check of "vivo" is needed even if
    // signing out removes the page.
    co_await auth_.logout(borrarCopia);
}
