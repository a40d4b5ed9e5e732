// The phone notice, the calendar feed and the doctor account on a professional's card.
#include "presentation/screens/citas/horarios_tab.h"

#include "core/theme/app_theme.h"
#include "presentation/providers/agenda_provider.h"
#include "presentation/screens/citas/ficha_profesional_sheet.h"
#include "presentation/screens/citas/horarios_tab_partes.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/content_container.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/opciones.h"
#include "presentation/widgets/preguntar.h"

#include <QClipboard>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTextOption>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

// The notice's choices, in minutes.
constexpr qint64 kMinutosDelAviso[] = {5, 10, 15, 30, 60, 120};
// The notice starts with this when the switch is turned on. It is also one of the choices above,
// so the value can be found again in the list of "Cambiar".
constexpr qint64 kAvisoAlEncender = 15;

// "5 minutos antes", "1 hora antes", "2 horas antes".
QString opcionDelAviso(qint64 minutos) {
    // From 60 up the division drops the remainder, so longer choices have to be whole hours: 120
    // gives 2 and "2 horas antes", whereas 90 would give 1 with the plural ending.
    if (minutos < 60) {
        return QString::number(minutos) + QStringLiteral(" minutos antes");
    }
    return QString::number(minutos / 60) + QStringLiteral(" hora") +
           (minutos == 60 ? QString() : QStringLiteral("s")) + QStringLiteral(" antes");
}

// The form of the doctor account: one press of "Crear la cuenta" sends one request, and the
// button rests until it is answered. What was typed is cleared when the sheet closes.
class AltaDeCuentaDeMedico final : public QObject {
public:
    // The sheet is the parent of this object, so it is deleted with it and nobody has to keep the
    // pointer. The fields and the button belong to the same sheet and must exist before this is
    // built.
    AltaDeCuentaDeMedico(AgendaProvider& agenda, QString profesionalId, AppSheet* hoja,
                         QLineEdit* correo, QLineEdit* contrasena, QLabel* error,
                         QPushButton* crear)
        : QObject(hoja),
          agenda_(agenda),
          profesionalId_(std::move(profesionalId)),
          hoja_(hoja),
          correo_(correo),
          contrasena_(contrasena),
          error_(error),
          crear_(crear) {
        connect(crear_, &QPushButton::clicked, this, [this] { enviar(); });
        // `finished` comes for accept and reject alike, so the password is wiped from the field
        // however the dialog ends. The flag is needed because the sheet, and this object with it,
        // may live on for a while after closing.
        connect(hoja_, &QDialog::finished, this, [this] {
            cerrada_ = true;
            correo_->clear();
            contrasena_->clear();
        });
    }

private:
    // Sends the form and waits. The button is both the visible sign and the lock: disabled before
    // the request, it makes a second call return at the first test.
    QCoro::Task<void> enviar() {
        if (!crear_->isEnabled()) {
            co_return;
        }
        const QPointer<AltaDeCuentaDeMedico> vivo(this);
        crear_->setEnabled(false);
        // Local copies stay in the coroutine while it waits, even if the sheet and this object are
        // destroyed meanwhile. Spaces around the address are cut; the password is sent as typed.
        const QString id = profesionalId_;
        const QString email = correo_->text().trimmed();
        const QString password = contrasena_->text();
        const std::optional<QString> error =
            co_await agenda_.darCuentaDeMedico(id, email, password);
        // `vivo` goes first, since `cerrada_` is a member and can only be read while the object
        // exists. After a close the answer changes nothing on the form.
        if (!vivo || cerrada_) {
            co_return;
        }
        crear_->setEnabled(true);
        if (!error) {
            // Accepting is what tells `darCuenta` that the account exists. It also runs the
            // `finished` handler, so nothing of the form is used after it.
            hoja_->accept();
            co_return;
        }
        // The sheet stays open with what was typed and the button enabled again, so the user can
        // correct it and retry; a later failure replaces this text.
        error_->setText(*error);
        error_->show();
    }

    AgendaProvider& agenda_;
    const QString profesionalId_;
    AppSheet* hoja_;
    QLineEdit* correo_;
    QLineEdit* contrasena_;
    QLabel* error_;
    QPushButton* crear_;
    // Set once the sheet has finished, which can happen with a request still in flight.
    bool cerrada_ = false;
};

}  // namespace

// Words for the middle of a sentence, without the "antes" of the choices: 45 gives "45 minutos",
// 60 "una hora" and 120 "2 horas". Minutes beyond a full hour are dropped.
QString FichaProfesional::enPalabras(qint64 minutos) {
    if (minutos < 60) {
        return QString::number(minutos) + QStringLiteral(" minutos");
    }
    if (minutos / 60 == 1) {
        return QStringLiteral("una hora");
    }
    return QString::number(minutos / 60) + QStringLiteral(" horas");
}

// Builds the block from the file as it is now. The phone notice depends on the account, the
// calendar on `permisos`, so a professional without an account can still have the calendar switch.
QWidget* FichaProfesional::avisos(const PermisosDeLaFicha& permisos, QWidget* parent) {
    const AppTheme& tema = AppTheme::of(parent);
    const ProfesionalAgenda& p = profesional_;
    // Read once: while the agenda is saving, the switches and buttons of this block are built
    // disabled.
    const bool ocupado = servicios_.agenda.guardando();
    const QPointer<FichaProfesional> vivo(this);
    auto* bloque = new QWidget(parent);
    bloque->setObjectName(QStringLiteral("avisos-del-profesional"));
    auto* columna = new QVBoxLayout(bloque);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(8);
    columna->addWidget(lineaDivisoria(bloque));
    columna->addSpacing(4);
    if (!p.tieneCuenta) {
        QLabel* sinCuenta = notaPequena(
            QStringLiteral("No usa el panel, así que no se le puede avisar al teléfono. Su agenda "
                           "funciona igual: la lleva recepción."),
            bloque);
        sinCuenta->setObjectName(QStringLiteral("aviso-sin-cuenta"));
        columna->addWidget(sinCuenta);
    } else {
        auto* aviso = new SwitchRow(
            p.esMiFicha ? QStringLiteral("Avisarme antes de cada cita")
                        : QStringLiteral("Avisarle antes de cada cita"),
            p.avisoMin ? QStringLiteral("Suena en el teléfono ") + enPalabras(*p.avisoMin) +
                             QStringLiteral(" antes de que llegue el paciente.")
                       : QStringLiteral("Sin aviso. Se puede encender cuando quieras."),
            bloque);
        aviso->setObjectName(QStringLiteral("aviso-interruptor"));
        // Set before `toggled` is connected; the other way round, drawing a notice that is already
        // on would count as a press and save it again as 15 minutes.
        aviso->setChecked(p.avisoMin.has_value());
        aviso->setEnabled(!ocupado);
        connect(aviso, &SwitchRow::toggled, this, [vivo](bool encendido) {
            if (vivo) {
                // On saves 15 minutes and off saves no value, so the earlier choice is not
                // remembered: from 60, off and on again gives 15.
                vivo->guardarAviso(encendido ? std::optional<qint64>(kAvisoAlEncender)
                                             : std::nullopt);
            }
        });
        columna->addWidget(aviso);
        // Without a notice there is no time to change, so the button is there only while one is
        // set.
        if (p.avisoMin) {
            QPushButton* cambiar = botonCompactoDeHorarios(
                Icono::reloj, QStringLiteral("Cambiar: ahora son ") + enPalabras(*p.avisoMin),
                QStringLiteral("aviso-cambiar"), bloque);
            cambiar->setEnabled(!ocupado);
            connect(cambiar, &QPushButton::clicked, this, [vivo] {
                if (vivo) {
                    vivo->cambiarAviso();
                }
            });
            columna->addWidget(cambiar, 0, Qt::AlignLeft);
        }
    }
    if (permisos.conCalendario) {
        columna->addSpacing(4);
        columna->addWidget(lineaDivisoria(bloque));
        columna->addSpacing(4);
        auto* calendario = new SwitchRow(
            p.esMiFicha ? QStringLiteral("Ver mis citas en Google o en el iPhone")
                        : QStringLiteral("Ver sus citas en Google o en el iPhone"),
            p.tieneCalendario
                ? QStringLiteral("Encendido. El calendario del teléfono avisa aunque la "
                                 "aplicación falle.")
                : QStringLiteral("Apagado. Es la única forma de enterarse de una cita si la "
                                 "aplicación falla."),
            bloque);
        calendario->setObjectName(QStringLiteral("calendario-interruptor"));
        calendario->ponerGlifo(Icono::calendario, tema.primary);
        // Before the connection here too, so that showing the current state does not send a
        // request to turn the calendar on.
        calendario->setChecked(p.tieneCalendario);
        calendario->setEnabled(!ocupado);
        connect(calendario, &SwitchRow::toggled, this, [vivo](bool encendido) {
            if (!vivo) {
                return;
            }
            if (encendido) {
                vivo->encenderCalendario();
            } else {
                vivo->apagarCalendario();
            }
        });
        columna->addWidget(calendario);
        // Both are needed: a calendar can be on and still have no address, the case that
        // `encenderCalendario` reports in its last branch.
        if (p.tieneCalendario && p.calendario) {
            QPushButton* ver =
                botonCompactoDeHorarios(Icono::enlace, QStringLiteral("Ver el enlace"),
                                        QStringLiteral("calendario-ver-enlace"), bloque);
            ver->setEnabled(!ocupado);
            // The address is copied into the handler, so the button opens the link it was drawn
            // with.
            connect(ver, &QPushButton::clicked, this, [vivo, direccion = *p.calendario] {
                if (vivo) {
                    vivo->mostrarEnlace(direccion);
                }
            });
            columna->addWidget(ver, 0, Qt::AlignLeft);
        }
    }
    return bloque;
}

// Adds two entries, and only for someone without a panel account; for the others the menu is left
// as it came.
void FichaProfesional::ponerEntradasDelMenu(QMenu* menu) {
    if (profesional_.tieneCuenta) {
        return;
    }
    const QPointer<FichaProfesional> vivo(this);
    QAction* cuenta = menu->addAction(QStringLiteral("Darle cuenta de médico"));
    cuenta->setObjectName(QStringLiteral("profesional-cuenta"));
    connect(cuenta, &QAction::triggered, this, [vivo] {
        if (vivo) {
            vivo->darCuenta();
        }
    });
    QAction* baja = menu->addAction(QStringLiteral("Dar de baja"));
    baja->setObjectName(QStringLiteral("profesional-baja"));
    connect(baja, &QAction::triggered, this, [vivo] {
        if (vivo) {
            // The card goes in as the context, but the file is passed by value: the task has its
            // own copy to work with when the removal takes the card away.
            confirmarBajaDeFicha(vivo.data(), vivo->servicios_.agenda, vivo->profesional_);
        }
    });
}

// Saves the minutes, or turns the notice off with `nullopt`. Success is silent; a failure is shown
// only if the card still exists after the wait.
QCoro::Task<void> FichaProfesional::guardarAviso(std::optional<qint64> minutos) {
    const QPointer<FichaProfesional> vivo(this);
    const QString id = profesional_.id;
    const std::optional<QString> error = co_await servicios_.agenda.cambiarAviso(id, minutos);
    if (vivo && error) {
        showAppSnack(this, *error, true);
    }
}

// Asks for one of the fixed times and saves it through `guardarAviso`, which reports any failure
// itself.
QCoro::Task<void> FichaProfesional::cambiarAviso() {
    const QPointer<FichaProfesional> vivo(this);
    QList<Opcion> opciones;
    for (const qint64 minutos : kMinutosDelAviso) {
        // The minutes travel as text in the option's value and are read back below: 30 becomes
        // "30" and then 30 again.
        opciones.append({QString::number(minutos), opcionDelAviso(minutos),
                         QStringLiteral("aviso-%1").arg(minutos)});
    }
    const QString titulo = QStringLiteral("¿Cuánto antes te aviso?");
    const QString clave = QStringLiteral("aviso-elegir");
    const std::optional<QString> elegida = co_await elegirUno(this, titulo, opciones, clave);
    // No choice means that the question was closed, and the notice stays as it was.
    if (!vivo || !elegida) {
        co_return;
    }
    const std::optional<qint64> minutos = elegida->toLongLong();
    co_await guardarAviso(minutos);
}

// The same pattern as `guardarAviso`: the id is copied before the wait and `vivo` is tested before
// `this` is used.
QCoro::Task<void> FichaProfesional::apagarCalendario() {
    const QPointer<FichaProfesional> vivo(this);
    const QString id = profesional_.id;
    const std::optional<QString> error = co_await servicios_.agenda.apagarCalendario(id);
    if (vivo && error) {
        showAppSnack(this, *error, true);
    }
}

QCoro::Task<void> FichaProfesional::encenderCalendario() {
    const QPointer<FichaProfesional> vivo(this);
    const QString id = profesional_.id;
    const AgendaProvider::CalendarioEncendido encendido =
        co_await servicios_.agenda.encenderCalendario(id);
    if (!vivo) {
        co_return;
    }
    // Three outcomes: an error is shown as it came; a calendar that is ready with an address opens
    // the sheet with the link; anything else is on without an address yet, and the user is told
    // so.
    if (encendido.error) {
        showAppSnack(this, *encendido.error, true);
    } else if (encendido.listo && encendido.url) {
        const QString direccion = *encendido.url;
        co_await mostrarEnlace(direccion);
    } else {
        showAppSnack(this, QStringLiteral("Queda encendido, pero todavía no hay una dirección "
                                          "pública desde la que Google pueda leerlo. En cuanto la "
                                          "haya, el enlace aparece aquí."));
    }
}

// The address is a key to the patients' names: it is shown and copied, never logged.
QCoro::Task<void> FichaProfesional::mostrarEnlace(QString direccion) {
    // `direccion` is taken by value and so lasts as long as the sheet is open. Nothing of the card
    // is used after the wait, so no pointer to it is needed.
    const AppTheme& tema = AppTheme::of(this);
    HojaDeDialogo h = hojaDeDialogo(QStringLiteral("El enlace de tu calendario"));
    QLabel* texto = rotulo(
        QStringLiteral("Pégalo en Google Calendar («Otros calendarios» → «Suscribirse con URL») o "
                       "en el iPhone («Ajustes → Calendario → Cuentas → Añadir suscripción»). A "
                       "partir de ahí tus citas aparecen solas y te avisa el propio teléfono."),
        h.raiz);
    texto->setObjectName(QStringLiteral("enlace-texto"));
    h.columna->addWidget(texto);
    auto* caja = new QFrame(h.raiz);
    caja->setObjectName(QStringLiteral("enlace-caja"));
    caja->setProperty("rol", QStringLiteral("caja-sombreada"));
    auto* dentro = new QVBoxLayout(caja);
    dentro->setContentsMargins(12, 10, 12, 10);
    // The last number follows the length of the address and is at least 1, even for an empty one.
    // The type is spelled out because `size()` is a `qsizetype` and `std::max` needs both
    // arguments alike.
    QPlainTextEdit* campo =
        campoDeVariasLineas(1, 4, int(std::max<qsizetype>(1, direccion.size())), caja);
    campo->setObjectName(QStringLiteral("enlace-direccion"));
    campo->setReadOnly(true);
    // After `setReadOnly`, which sets these flags itself: the other way round, selecting with the
    // keyboard would be lost.
    campo->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // An address has no spaces to break at, so it may be cut at any character instead of running
    // out of the box.
    campo->setWordWrapMode(QTextOption::WrapAnywhere);
    campo->setPlainText(direccion);
    dentro->addWidget(campo);
    h.columna->addWidget(caja);
    auto* llave = new QHBoxLayout;
    llave->setSpacing(8);
    auto* glifo = new QLabel(h.raiz);
    glifo->setPixmap(icono(Icono::informacion, tema.onSurfaceVariant).pixmap(16, 16));
    llave->addWidget(glifo, 0, Qt::AlignTop);
    QLabel* aviso = notaPequena(
        QStringLiteral("Trátalo como una llave: quien tenga el enlace ve los nombres de tus "
                       "pacientes. Si se te escapa, genera otro desde aquí y el anterior deja de "
                       "servir al momento."),
        h.raiz);
    aviso->setObjectName(QStringLiteral("enlace-llave"));
    llave->addWidget(aviso, 1);
    h.columna->addLayout(llave);
    QPushButton* cerrar =
        h.boton(QStringLiteral("Cerrar"), QStringLiteral("enlace-cerrar"), "text");
    QPushButton* copiar =
        h.boton(QStringLiteral("Copiar"), QStringLiteral("enlace-copiar"), "filled");
    copiar->setIcon(icono(Icono::copiar, tema.onPrimary));
    AppSheet* hoja = h.hoja(this, QStringLiteral("enlace-calendario"), 520);
    connect(cerrar, &QPushButton::clicked, hoja, &QDialog::reject);
    // Copying also closes the sheet. The handler has its own copy of the address and the sheet as
    // context, so it cannot run after the sheet is gone.
    connect(copiar, &QPushButton::clicked, hoja, [hoja, direccion] {
        QGuiApplication::clipboard()->setText(direccion);
        hoja->accept();
    });
    const int fin = co_await hoja->abrir();
    // Closing and copying end the same way for the card, so the result is not looked at.
    Q_UNUSED(fin);
}

QCoro::Task<void> FichaProfesional::darCuenta() {
    const QPointer<FichaProfesional> vivo(this);
    HojaDeDialogo h = hojaDeDialogo(QStringLiteral("Cuenta de ") + profesional_.nombre);
    // Relies on the title being the first item of the column that `hojaDeDialogo` returns, and on
    // its being a widget; anything placed before it would take this name instead.
    h.columna->itemAt(0)->widget()->setObjectName(QStringLiteral("cuenta-titulo"));
    auto* lienzo = new QWidget;
    auto* campos = new QVBoxLayout(lienzo);
    campos->setContentsMargins(0, 0, 0, 0);
    campos->setSpacing(6);
    campos->addWidget(rotulo(QStringLiteral("Verá su agenda, sus horarios y sus pacientes. No verá "
                                            "los chats ni podrá tocar nada del negocio."),
                             lienzo));
    campos->addSpacing(8);
    QLabel* etiquetaDelCorreo = etiquetaDeCampo(QStringLiteral("Su correo"), lienzo);
    campos->addWidget(etiquetaDelCorreo);
    auto* correo = new QLineEdit(lienzo);
    correo->setObjectName(QStringLiteral("cuenta-correo"));
    correo->setAccessibleName(QStringLiteral("Su correo"));
    correo->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    // Ties the label to its field, so that assistive tools can name it and a shortcut on the label
    // would lead there.
    etiquetaDelCorreo->setBuddy(correo);
    campos->addWidget(correo);
    campos->addSpacing(8);
    QLabel* etiquetaDeLaContrasena = etiquetaDeCampo(QStringLiteral("Contraseña temporal"), lienzo);
    campos->addWidget(etiquetaDeLaContrasena);
    auto* contrasena = new QLineEdit(lienzo);
    contrasena->setObjectName(QStringLiteral("cuenta-contrasena"));
    contrasena->setAccessibleName(QStringLiteral("Contraseña temporal"));
    // Hints for on-screen keyboards: no suggestions, and what is typed should not be kept in their
    // dictionaries.
    contrasena->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData |
                                    Qt::ImhNoPredictiveText);
    ojoDeSecreto(contrasena, QStringLiteral("cuenta-contrasena-ver"));
    etiquetaDeLaContrasena->setBuddy(contrasena);
    campos->addWidget(contrasena);
    QLabel* ayuda = notaPequena(QStringLiteral("Mínimo 8, con letras y números. La cambiará al "
                                               "entrar por primera vez."),
                                lienzo);
    ayuda->setObjectName(QStringLiteral("cuenta-ayuda"));
    campos->addWidget(ayuda);
    QLabel* error = rotulo(QString(), lienzo, "error");
    error->setObjectName(QStringLiteral("cuenta-error"));
    // Takes no room until `enviar` has a failure to show.
    error->hide();
    campos->addWidget(error);
    campos->addStretch();
    QScrollArea* desplazable = desplazableSinMarco(lienzo, h.raiz);
    // Tall enough for its fields; it scrolls only in a low window.
    desplazable->setMinimumHeight(std::min(360, lienzo->sizeHint().height()));
    // On the sheet's own surface, not the page's colour.
    desplazable->viewport()->setAutoFillBackground(false);
    // Comes after the scroll area is made, because `QScrollArea::setWidget` turns this on for the
    // widget it receives.
    lienzo->setAutoFillBackground(false);
    h.columna->addWidget(desplazable, 1);
    QPushButton* cancelar =
        h.boton(QStringLiteral("Cancelar"), QStringLiteral("cuenta-cancelar"), "text");
    QPushButton* crear =
        h.boton(QStringLiteral("Crear la cuenta"), QStringLiteral("cuenta-crear"), "filled");
    AppSheet* hoja = h.hoja(this, QStringLiteral("cuenta-de-medico"), 480);
    connect(cancelar, &QPushButton::clicked, hoja, &QDialog::reject);
    // Made after the sheet, which owns it, and after the fields it reads. It stays alive without a
    // variable here and does the sending while this coroutine waits.
    new AltaDeCuentaDeMedico(servicios_.agenda, profesional_.id, hoja, correo, contrasena, error,
                             crear);
    // A QCoro task starts when it is called, so the sheet opens here and only its end is awaited
    // below. That leaves room to put the cursor in the address field once the sheet is opening.
    QCoro::Task<int> abierta = hoja->abrir();
    correo->setFocus(Qt::PopupFocusReason);
    const int fin = co_await abierta;
    // `enviar` accepts the sheet only after the account was created, while "Cancelar" rejects it,
    // so the message below cannot follow a cancelled form.
    if (!vivo || fin != QDialog::Accepted) {
        co_return;
    }
    showAppSnack(this, QStringLiteral("Cuenta creada. Dale su correo y la contraseña temporal: la "
                                      "cambiará al entrar."));
}
