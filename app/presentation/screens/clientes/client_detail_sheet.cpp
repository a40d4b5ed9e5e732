/*
 * Builds the sheet of one client business and runs its actions. The constructor makes the header,
 * body and button bar from the client it was given, then refrescar paints what varies, both here
 * and on each change of ClientProvider. The sections of the body send their own changes; the name,
 * email, notes and active state wait for guardar. activo_ holds the active state chosen but not
 * yet saved, and guardado_ is the result handed over on closing. The longer actions are coroutines
 * that check, after a wait, that the sheet still exists before they touch it.
 */
#include "presentation/screens/clientes/client_detail_sheet.h"

#include "core/config/app_config.h"
#include "core/theme/app_theme.h"
#include "core/theme/responsive.h"
#include "core/utils/clock.h"
#include "core/utils/fechas.h"
#include "presentation/providers/auth_provider.h"
#include "presentation/providers/client_provider.h"
#include "presentation/screens/clientes/client_ajustes.h"
#include "presentation/screens/clientes/client_canales.h"
#include "presentation/screens/clientes/client_equipo.h"
#include "presentation/screens/clientes/client_metricas.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/copiable.h"
#include "presentation/widgets/desplazable_a_medida.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/lugar_del_foco.h"
#include "presentation/widgets/opciones.h"
#include "presentation/widgets/preguntar.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace {

// The ampersand goes first, or it would escape the entities made by the other steps: "<" would
// become "&lt;" and then "&amp;lt;". In this order the text a&b" comes out as a&amp;b&quot;.
QString escaparAtributo(QString texto) {
    texto.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    texto.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    texto.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    texto.replace(QLatin1Char('"'), QStringLiteral("&quot;"));
    return texto;
}

// A titled block of the sheet's body.
void bloqueDeLaFicha(QVBoxLayout* cuerpo, const QString& titulo, QWidget* contenido) {
    // The title is created on the content's parent, so contenido must already have been built on
    // the sheet's canvas when it gets here.
    cuerpo->addSpacing(12);
    cuerpo->addWidget(rotulo(titulo, contenido->parentWidget(), "seccion"));
    cuerpo->addWidget(contenido);
}

}  // namespace

// The clock is passed on to Copiable as it comes. In this sheet the temporary password hands one
// over and the insertion snippet does not.
QFrame* copiableDeLaFicha(const QString& texto, const QString& clave, QWidget* parent,
                          Clock* secreto) {
    auto* caja = new QFrame(parent);
    caja->setObjectName(clave);
    caja->setProperty("rol", QStringLiteral("caja-sombreada"));
    auto* dentro = new QVBoxLayout(caja);
    dentro->setContentsMargins(10, 6, 6, 6);
    dentro->addWidget(new Copiable(texto, caja, secreto));
    return caja;
}

// The conversion to local time comes before the date is taken, because the day can differ: 02:00
// UTC on the 1st is still the last day of the previous month for an operator five hours behind
// UTC.
QString fechaDeLaFicha(const QDateTime& instante) {
    const QDate dia = instante.toLocalTime().date();
    return QString::number(dia.day()) + QStringLiteral(" de ") + nombreDeMes(dia.month()) +
           QStringLiteral(" de ") + QString::number(dia.year());
}

// The eight spaces are the width of "<script ", so the data- attributes line up under src when the
// client pastes the snippet. Base and slug both land inside quoted attributes, so both are
// escaped; the base serves twice, for the script's address and for data-api.
QString fragmentoDeInsercion(const QString& base, const QString& slug) {
    const QString sangria(8, QLatin1Char(' '));
    const QString servidor = escaparAtributo(base);
    return QStringLiteral("<script src=\"") + servidor + QStringLiteral("/widget.js\"\n") +
           sangria + QStringLiteral("data-api=\"") + servidor + QStringLiteral("\"\n") + sangria +
           QStringLiteral("data-tenant=\"") + escaparAtributo(slug) +
           QStringLiteral("\"></script>\n");
}

// activo_ is read from the member cliente_ because the parameter has already been moved from at
// that point. The first refrescar must come after cabecera, cuerpo and barra, since it writes to
// widgets that each of the three creates.
ClientDetail::ClientDetail(ServiciosDeLaFicha servicios, Client cliente, bool movil,
                           QWidget* parent)
    : QWidget(parent),
      servicios_(std::move(servicios)),
      cliente_(std::move(cliente)),
      activo_(cliente_.isActive) {
    setObjectName(QStringLiteral("cliente-ficha"));
    auto* columna = new QVBoxLayout(this);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(0);
    columna->addWidget(cabecera());
    columna->addWidget(new DesplazableAMedida(cuerpo(), this), 1);
    columna->addWidget(lineaDivisoria(this));
    columna->addWidget(barra(movil));
    connect(&servicios_.clientes, &SessionNotifier::changed, this, [this] { refrescar(); });
    refrescar();
}

QWidget* ClientDetail::cabecera() {
    auto* cabeza = new QWidget(this);
    auto* fila = new QHBoxLayout(cabeza);
    fila->setContentsMargins(24, 16, 12, 8);
    fila->setSpacing(8);
    auto* textos = new QVBoxLayout;
    textos->setSpacing(2);
    QLabel* nombre = rotulo(cliente_.name, cabeza);
    nombre->setObjectName(QStringLiteral("cliente-nombre"));
    nombre->setFont(AppTheme::of(this).textStyle(TextStyle::titleLarge, nombre->font()));
    textos->addWidget(nombre);
    QLabel* desde =
        notaPequena(QStringLiteral("Cliente desde ") + fechaDeLaFicha(cliente_.createdAt), cabeza);
    desde->setObjectName(QStringLiteral("cliente-desde"));
    textos->addWidget(desde);
    // Starts empty; refrescar writes its text and shows it only while the chosen state differs
    // from the saved one.
    pendiente_ = rotulo(QString(), cabeza, "espera");
    pendiente_->setObjectName(QStringLiteral("cliente-activo-pendiente"));
    textos->addWidget(pendiente_);
    fila->addLayout(textos, 1);

    // Both account buttons are created here and share the place: refrescar shows the one that fits
    // activo_ and hides the other.
    desactivar_ = new QPushButton(QStringLiteral("Desactivar cuenta"), cabeza);
    desactivar_->setObjectName(QStringLiteral("cliente-desactivar"));
    desactivar_->setProperty("error", true);
    desactivar_->setIcon(icono(Icono::prohibido, AppTheme::of(this).error));
    connect(desactivar_, &QPushButton::clicked, this, [this] { confirmarDesactivar(); });
    fila->addWidget(desactivar_, 0, Qt::AlignTop);
    activar_ = new QPushButton(QStringLiteral("Activar cuenta"), cabeza);
    activar_->setObjectName(QStringLiteral("cliente-activar"));
    activar_->setProperty("variante", QStringLiteral("llamada"));
    activar_->setIcon(icono(Icono::visto, QColor(Qt::white)));
    // Activating asks nothing and sends nothing. It only marks the choice, which travels with the
    // next Guardar; deactivating goes through a confirmation first.
    connect(activar_, &QPushButton::clicked, this, [this] {
        activo_ = true;
        refrescar();
    });
    fila->addWidget(activar_, 0, Qt::AlignTop);
    QToolButton* cruz = botonDeIcono(Icono::cerrar, QStringLiteral("Cerrar"),
                                     QStringLiteral("cliente-cerrar-icono"), cabeza,
                                     AppTheme::of(this).onSurfaceVariant);
    connect(cruz, &QToolButton::clicked, this, [this] { terminar(); });
    fila->addWidget(cruz, 0, Qt::AlignTop);
    return cabeza;
}

// Runs once, from the constructor, which passes the parentless canvas to DesplazableAMedida. It
// sets nombre_, correo_, notas_ and activoFila_, which guardar and refrescar use later. Each
// section receives the client as it was when the sheet opened.
QWidget* ClientDetail::cuerpo() {
    auto* lienzo = new QWidget;
    auto* c = new QVBoxLayout(lienzo);
    c->setContentsMargins(24, 4, 24, 16);
    c->setSpacing(6);
    ClientProvider& clientes = servicios_.clientes;

    // The clock is read once here, so the figures are worked out against the moment the sheet was
    // built.
    c->addWidget(new Metricas(cliente_, servicios_.reloj.ahora(), lienzo));

    auto* bot = new QWidget(lienzo);
    auto* botColumna = new QVBoxLayout(bot);
    botColumna->setContentsMargins(0, 0, 0, 0);
    botColumna->setSpacing(6);
    botColumna->addWidget(
        copiableDeLaFicha(fragmentoDeInsercion(AppConfig::apiBaseUrl(), cliente_.slug),
                          QStringLiteral("cliente-fragmento"), bot));
    // The slug is shown but has no field: it is written in the snippet the client has already
    // pasted, and guardar does not change it.
    botColumna->addWidget(notaPequena(
        QStringLiteral("El identificador \"") + cliente_.slug +
            QStringLiteral("\" no se puede cambiar: vive en la web del cliente, y cambiarlo "
                           "dejaría su chat sin responder."),
        bot));
    bloqueDeLaFicha(c, QStringLiteral("Su bot"), bot);
    bloqueDeLaFicha(c, QStringLiteral("Tipo de negocio"),
                    new SeccionPerfil(clientes, cliente_, lienzo));
    bloqueDeLaFicha(c, QStringLiteral("Supervisor"),
                    new SeccionSupervisor(servicios_.api, cliente_, lienzo));
    // These two blocks exist only for a practice, decided by the record the sheet opened with.
    // Choosing another profile in the section above does not add or remove them while this sheet
    // is open.
    if (cliente_.esConsultorio()) {
        bloqueDeLaFicha(c, QStringLiteral("Historial clínico"),
                        seccionHistoriaClinica(clientes, cliente_, lienzo));
        bloqueDeLaFicha(c, QStringLiteral("Facturación electrónica"),
                        seccionFacturacion(clientes, cliente_, lienzo));
    }
    bloqueDeLaFicha(c, QStringLiteral("Tamaño"), seccionTamano(clientes, cliente_, lienzo));
    bloqueDeLaFicha(c, QStringLiteral("Su plan"), new SeccionPlan(clientes, cliente_, lienzo));
    bloqueDeLaFicha(c, QStringLiteral("Sus canales"),
                    new Canales(clientes, servicios_.precios, cliente_, lienzo));
    bloqueDeLaFicha(c, QStringLiteral("Su equipo"),
                    new Equipo(clientes, servicios_.reloj, cliente_, lienzo));
    bloqueDeLaFicha(c, QStringLiteral("Quién paga WhatsApp"),
                    seccionQuienPaga(clientes, cliente_, lienzo));

    // From here on, the fields change nothing by themselves: guardar reads them when the operator
    // presses the button.
    auto* ficha = new QWidget(lienzo);
    auto* f = new QVBoxLayout(ficha);
    f->setContentsMargins(0, 0, 0, 0);
    f->setSpacing(4);
    f->addWidget(etiquetaDeCampo(QStringLiteral("Nombre del negocio"), ficha));
    nombre_ = new QLineEdit(cliente_.name, ficha);
    nombre_->setObjectName(QStringLiteral("cliente-campo-nombre"));
    nombre_->setAccessibleName(QStringLiteral("Nombre del negocio"));
    f->addWidget(nombre_);
    f->addSpacing(6);
    f->addWidget(etiquetaDeCampo(QStringLiteral("Correo de contacto"), ficha));
    // A missing email, like missing notes below, is shown as an empty field. guardar passes on the
    // field's text, so one left untouched goes out as an empty text.
    correo_ = new QLineEdit(cliente_.contactEmail.value_or(QString()), ficha);
    correo_->setObjectName(QStringLiteral("cliente-campo-correo"));
    correo_->setAccessibleName(QStringLiteral("Correo de contacto"));
    correo_->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    f->addWidget(correo_);
    f->addSpacing(6);
    f->addWidget(etiquetaDeCampo(QStringLiteral("Notas internas"), ficha));
    notas_ = campoDeVariasLineas(3, 3, 100000, ficha);
    notas_->setObjectName(QStringLiteral("cliente-campo-notas"));
    notas_->setAccessibleName(QStringLiteral("Notas internas"));
    notas_->setPlainText(cliente_.notes.value_or(QString()));
    f->addWidget(notas_);
    f->addWidget(notaPequena(QStringLiteral("Solo las ves tú. El cliente no."), ficha));
    activoFila_ = new SwitchRow(QStringLiteral("Cliente activo"), QString(), ficha);
    activoFila_->setObjectName(QStringLiteral("cliente-activo"));
    // refrescar moves this switch too, and volviendo_ marks those moves so they are not taken for
    // the operator's. Without it, putting the switch back would open the confirmation again or
    // mark a change nobody made.
    connect(activoFila_, &SwitchRow::toggled, this, [this](bool encendido) {
        if (volviendo_) {
            return;
        }
        if (encendido) {
            activo_ = true;
            // Repaints the header as well, where the account button and the pending line follow
            // the same activo_.
            refrescar();
        } else {
            // The switch changes nothing by itself: only the confirmation does.
            refrescar();
            confirmarDesactivar();
        }
    });
    f->addWidget(activoFila_);
    bloqueDeLaFicha(c, QStringLiteral("Ficha"), ficha);
    c->addStretch();
    return lienzo;
}

// Creates the same four buttons for both layouts; movil only decides how they are placed, and it
// is fixed for the life of the sheet. The texts and icons that depend on saving are set later by
// refrescar.
QWidget* ClientDetail::barra(bool movil) {
    auto* pie = new QWidget(this);
    // pie is captured so that the buttons are its children from the start, whichever layout is
    // installed on it afterwards.
    const auto boton = [pie](const QString& texto, const char* clave, const char* variante) {
        auto* b = new QPushButton(texto, pie);
        b->setObjectName(QString::fromLatin1(clave));
        b->setProperty("variante", QString::fromLatin1(variante));
        return b;
    };
    const AppTheme& tema = AppTheme::of(this);
    verPanel_ = boton(QStringLiteral("Ver su panel"), "cliente-ver-panel", "text");
    verPanel_->setIcon(icono(Icono::ojo, tema.primary));
    connect(verPanel_, &QPushButton::clicked, this, [this] { entrarEnElCliente(); });
    contrasena_ = boton(QStringLiteral("Contraseña"), "cliente-contrasena", "text");
    contrasena_->setIcon(icono(Icono::candadoReinicio, tema.primary));
    connect(contrasena_, &QPushButton::clicked, this, [this] { restablecerContrasena(); });
    cerrar_ = boton(QStringLiteral("Cerrar"), "cliente-cerrar", "text");
    connect(cerrar_, &QPushButton::clicked, this, [this] { terminar(); });
    guardar_ = boton(QStringLiteral("Guardar"), "cliente-guardar", "filled");
    // The spinner is part of the button, and refrescar shows it only while the provider is saving.
    giro_ = giroEnBoton(guardar_, QSize(16, 4));
    // The spinner's row inside would let the button grow across a phone-wide bar.
    guardar_->setSizePolicy(QSizePolicy::Fixed, guardar_->sizePolicy().verticalPolicy());
    connect(guardar_, &QPushButton::clicked, this, [this] { guardar(); });

    auto* final = new QHBoxLayout;
    final->setSpacing(8);
    // The stretch comes before the two buttons, so Cerrar and Guardar sit at the right edge in
    // either layout.
    final->addStretch();
    final->addWidget(cerrar_);
    final->addWidget(guardar_);
    // On a phone the two actions on the client get a line each above the closing pair; on a wide
    // screen all four share one row, and the pair takes the spare width.
    if (movil) {
        auto* columna = new QVBoxLayout(pie);
        columna->setContentsMargins(16, 8, 16, 12);
        columna->setSpacing(4);
        columna->addWidget(verPanel_);
        columna->addWidget(contrasena_);
        columna->addLayout(final);
    } else {
        auto* fila = new QHBoxLayout(pie);
        fila->setContentsMargins(24, 12, 24, 16);
        fila->setSpacing(8);
        fila->addWidget(verPanel_);
        fila->addWidget(contrasena_);
        fila->addLayout(final, 1);
    }
    return pie;
}

// Paints everything that depends on activo_ or on a save in progress, and can be called at any
// time once the widgets exist. It only reads that state, so the callers change activo_ first and
// then call it.
void ClientDetail::refrescar() {
    const bool guardando = servicios_.clientes.saving();
    // Compared with the saved state and not with the last press: deactivating and then activating
    // again hides the line, as there is nothing left to save.
    pendiente_->setVisible(activo_ != cliente_.isActive);
    pendiente_->setText(activo_ ? QStringLiteral("Se activará al guardar.")
                                : QStringLiteral("Se desactivará al guardar."));
    desactivar_->setVisible(activo_);
    activar_->setVisible(!activo_);
    habilitarConSuFoco(desactivar_, !guardando);
    habilitarConSuFoco(activar_, !guardando);
    // setChecked raises toggled when the value changes, so the flag has to be up exactly around
    // this call.
    volviendo_ = true;
    activoFila_->setChecked(activo_);
    volviendo_ = false;
    activoFila_->setSubtitulo(
        activo_ ? QStringLiteral("Su bot responde y su gente puede entrar.")
                : QStringLiteral("Su bot no responde y su gente no puede entrar. Los datos se "
                                 "conservan."));
    habilitarConSuFoco(contrasena_, !guardando);
    // This looks at the saved state, not at activo_: an account marked active but not yet saved
    // cannot be visited, and one marked for deactivation still can.
    habilitarConSuFoco(verPanel_, !guardando && cliente_.isActive);
    habilitarConSuFoco(cerrar_, !guardando);
    habilitarConSuFoco(guardar_, !guardando);
    guardar_->setText(guardando ? QStringLiteral("Guardando…") : QStringLiteral("Guardar"));
    // The icon is taken away while saving because the spinner appears in the same button.
    guardar_->setIcon(guardando ? QIcon() : icono(Icono::visto, AppTheme::of(this).onPrimary));
    giro_->setVisible(guardando);
}

// guardado_ is true only after an accepted Guardar. Changes made by the sections do not set it, so
// closing after them alone hands over false.
void ClientDetail::terminar() {
    terminarHojaDeFormulario(this, guardado_);
}

// The yes only marks the account: activo_ becomes false, the header shows it as pending and
// guardar sends it. The sheet can go away while the question is open, so vivo is tested before the
// answer is used.
QCoro::Task<void> ClientDetail::confirmarDesactivar() {
    const QPointer<ClientDetail> vivo(this);
    Pregunta pregunta{
        .titulo = QStringLiteral("Desactivar cliente"),
        .texto = QStringLiteral("El bot de ") + cliente_.name +
                 QStringLiteral(" dejará de responder en su web y su gente no podrá entrar al "
                                "panel.\n\nNo se borra nada: sus conversaciones y su base de "
                                "conocimiento siguen ahí, y puedes volver a activarlo cuando "
                                "quieras."),
        .si = QStringLiteral("Desactivar"),
        .peligro = true,
        .clave = QStringLiteral("cliente-confirmar-desactivar"),
    };
    const bool si = co_await preguntar(this, std::move(pregunta));
    if (vivo && si) {
        activo_ = false;
        refrescar();
    }
}

QCoro::Task<void> ClientDetail::guardar() {
    // The button rests during a save only once refrescar has run; this test also stops any other
    // call that comes while the provider is saving.
    if (servicios_.clientes.saving()) {
        co_return;
    }
    const QPointer<ClientDetail> vivo(this);
    // Only these four fields are replaced; the rest of editado, its id included, is copied from
    // cliente_. cliente_ itself stays as it was, so the pending line remains right if the save is
    // refused.
    Client editado = cliente_.copyWith(Client::Cambios{.contactEmail = correo_->text(),
                                                       .isActive = activo_,
                                                       .name = nombre_->text(),
                                                       .notes = notas_->toPlainText()});
    const std::optional<QString> error = co_await servicios_.clientes.update(std::move(editado));
    if (!vivo) {
        co_return;
    }
    if (error) {
        // After a refusal the sheet stays open with what was typed, ready for another try.
        showAppSnack(this, *error, true);
        co_return;
    }
    // This has to come before terminar, which reads guardado_ to give the result of the sheet.
    guardado_ = true;
    showAppSnack(this, QStringLiteral("Ficha guardada"));
    terminar();
}

// Goes through four steps, and any of them can end it: load the owners, let the operator pick one,
// ask for the new password and show it. Nothing is changed on the server until an account has been
// picked. The sheet may be closed during each wait, so vivo is tested after the first three.
QCoro::Task<void> ClientDetail::restablecerContrasena() {
    const QPointer<ClientDetail> vivo(this);
    const QString id = cliente_.id;
    std::vector<PropietarioDelCliente> propietarios;
    // The handler only raises this flag, so the test of vivo below runs before either outcome uses
    // the sheet to show a message.
    bool fallo = false;
    try {
        propietarios = co_await servicios_.clientes.propietarios(id);
    } catch (const std::exception&) {
        // Any failure of the list, whatever its kind, reads the same to the operator.
        fallo = true;
    }
    if (!vivo) {
        co_return;
    }
    if (fallo) {
        showAppSnack(this, QStringLiteral("No se pudieron cargar las cuentas."), true);
        co_return;
    }
    if (propietarios.empty()) {
        showAppSnack(this,
                     QStringLiteral("Este cliente no tiene ninguna cuenta de propietario "
                                    "activa."),
                     true);
        co_return;
    }

    HojaDeDialogo h = hojaDeDialogo(QStringLiteral("¿A qué cuenta?"));
    h.columna->addWidget(rotulo(QStringLiteral("Esa persona perderá su contraseña actual y tendrá "
                                               "que poner una nueva la próxima vez que entre."),
                                h.raiz, "apagado"));
    const AppTheme& tema = AppTheme::of(this);
    // The choice is asked for even with a single owner, so the operator sees whose password is
    // about to be lost.
    for (std::size_t i = 0; i < propietarios.size(); ++i) {
        // The index in the object name is how the second loop finds this row again once the dialog
        // exists.
        QPushButton* fila = renglonPulsable(QStringLiteral("propietario-%1").arg(i), h.raiz);
        auto* dentro = new QHBoxLayout(fila);
        dentro->setContentsMargins(8, 6, 8, 6);
        // A push button does not count an inner layout in its own size; with this constraint the
        // layout sets the minimum, so the two lines of text are not cut.
        dentro->setSizeConstraint(QLayout::SetMinimumSize);
        auto* glifo = new QLabel(fila);
        glifo->setPixmap(icono(Icono::persona, tema.onSurfaceVariant).pixmap(22, 22));
        dentro->addWidget(glifo, 0, Qt::AlignVCenter);
        auto* textos = new QVBoxLayout;
        textos->setSpacing(0);
        textos->addWidget(rotulo(propietarios[i].name, fila));
        textos->addWidget(rotulo(propietarios[i].email, fila, "apagado"));
        dentro->addLayout(textos, 1);
        h.columna->addWidget(fila);
    }
    QPushButton* cancelar =
        h.boton(QStringLiteral("Cancelar"), QStringLiteral("propietario-cancelar"), "text");
    AppSheet* eleccion = h.hoja(this, QStringLiteral("cliente-a-que-cuenta"), 380);
    connect(cancelar, &QPushButton::clicked, eleccion, &QDialog::reject);
    // QDialog uses 0 for rejected and 1 for accepted, so the rows start well above them. The third
    // row, i = 2, closes the dialog with 102, and taking away 100 gives its index back.
    constexpr int kPrimeraFila = 100;
    // The rows are connected in a second pass because their clicks close eleccion, which did not
    // exist while they were being built.
    for (std::size_t i = 0; i < propietarios.size(); ++i) {
        auto* fila = eleccion->findChild<QPushButton*>(QStringLiteral("propietario-%1").arg(i));
        connect(fila, &QPushButton::clicked, eleccion,
                [eleccion, i] { eleccion->done(kPrimeraFila + int(i)); });
    }
    const int fin = co_await eleccion->abrir();
    // With three owners only 100, 101 and 102 count as a choice. Cancelling gives 0 and ends here,
    // and the upper limit keeps the index below within the vector.
    if (!vivo || fin < kPrimeraFila || fin >= kPrimeraFila + int(propietarios.size())) {
        co_return;
    }
    const PropietarioDelCliente elegido = propietarios[std::size_t(fin - kPrimeraFila)];

    const QString usuario = elegido.id;
    const auto [error, password] = co_await servicios_.clientes.restablecerContrasena(id, usuario);
    if (!vivo) {
        co_return;
    }
    // The data source reads a missing password as an empty text: neither is a password.
    if (error || !password || password->isEmpty()) {
        // When the server gave no reason but the password is missing or empty, the general text is
        // shown in its place.
        showAppSnack(this, error.value_or(QStringLiteral("No se pudo restablecer.")), true);
        co_return;
    }

    // This dialog is the only place where the password is shown: it is not kept in the sheet, so
    // closing the dialog loses it and another reset is needed.
    HojaDeDialogo d = hojaDeDialogo(QStringLiteral("Contraseña temporal"));
    QLabel* para = textoPlano(QStringLiteral("Para ") + elegido.email + QLatin1Char(':'), d.raiz);
    para->setWordWrap(true);
    para->setFont(AppTheme::of(this).textStyle(TextStyle::bodySmall, para->font()));
    d.columna->addWidget(para);
    d.columna->addWidget(copiableDeLaFicha(*password, QStringLiteral("contrasena-temporal"), d.raiz,
                                           &servicios_.reloj));
    d.columna->addWidget(notaPequena(
        QStringLiteral("Apúntala ahora: no se puede volver a consultar. Si se pierde, se genera "
                       "otra.\n\nAl entrar con ella, el panel le obligará a poner una suya antes "
                       "de dejarle hacer nada. Hasta entonces esa cuenta queda bloqueada."),
        d.raiz));
    QPushButton* listo = d.boton(QStringLiteral("Ya la tengo apuntada"),
                                 QStringLiteral("contrasena-temporal-listo"), "filled");
    d.columna->addSpacing(4);
    d.columna->addLayout(d.botones);
    // AppSheet is created directly, and not through hoja as above, to set dismissible to false:
    // the operator leaves with the button that says the password is written down.
    auto* aviso = new AppSheet(
        this, d.raiz, SheetOptions{.maxWidth = 480, .fitContent = true, .dismissible = false});
    aviso->setObjectName(QStringLiteral("cliente-contrasena-temporal"));
    connect(listo, &QPushButton::clicked, aviso, &QDialog::accept);
    // Nothing of the sheet is used after this wait, so vivo needs no further test.
    co_await aviso->abrir();
}

// Asks first, then has AuthProvider open the visit, and only when that is accepted closes the
// sheet and goes to the panel. A no leaves the sheet as it was, and so does an error, after its
// message.
QCoro::Task<void> ClientDetail::entrarEnElCliente() {
    const QPointer<ClientDetail> vivo(this);
    Pregunta pregunta{
        .titulo = QStringLiteral("Ver el panel de ") + cliente_.name,
        .texto = QStringLiteral(
            "Vas a ver su panel tal y como lo ve el negocio, incluidas las conversaciones de sus "
            "clientes. Son personas reales que escribieron a esa empresa, no a ti.\n\nSolo "
            "podrás mirar: el servidor rechaza cualquier cambio mientras estés dentro. La visita "
            "dura 30 minutos y queda anotada con tu correo, la empresa y la hora."),
        .si = QStringLiteral("Entrar"),
        .clave = QStringLiteral("cliente-visita"),
    };
    const bool si = co_await preguntar(this, std::move(pregunta));
    if (!vivo || !si) {
        co_return;
    }
    const QString id = cliente_.id;
    const std::optional<QString> error = co_await servicios_.auth.entrarEnCliente(id);
    if (!vivo) {
        co_return;
    }
    if (error) {
        showAppSnack(this, *error, true);
        co_return;
    }
    // Copied before closing, because servicios_ belongs to this widget and may go with it; after
    // terminar only the local copy is used. The sheet closes first so that it is not left over the
    // new screen, and an empty irA means there is nowhere to go.
    const auto irA = servicios_.irA;
    terminar();
    if (irA) {
        irA(QStringLiteral("/dashboard"));
    }
}

// The parameters are taken by value because a coroutine can outlive its caller's variables; both
// are then moved into the sheet. Whether the screen is mobile is asked once, at opening.
QCoro::Task<std::optional<bool>> showClientDetailSheet(QWidget* contexto,
                                                       ServiciosDeLaFicha servicios,
                                                       Client cliente) {
    auto* ficha = new ClientDetail(std::move(servicios), std::move(cliente),
                                   ResponsiveContext::isMobile(contexto));
    auto* hoja =
        new AppSheet(contexto, ficha,
                     SheetOptions{.maxWidth = 560, .maxHeight = 760, .mobileHeightFactor = 0.92});
    hoja->setObjectName(QStringLiteral("hoja-cliente-ficha"));
    // Waits here until the sheet ends. The value is the one terminar handed over, true after a
    // saved record; the optional leaves room for a sheet closed without a result.
    const std::optional<bool> resultado = co_await abrirHojaDeFormulario(hoja);
    co_return resultado;
}
