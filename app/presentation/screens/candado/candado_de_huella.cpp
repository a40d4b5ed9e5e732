/*
 * Shuts the app's content behind a lock screen while the provider reports the lock closed and,
 * apart from that, offers to set up a quicker way in. CandadoDeHuella and OfertaDeHuella both
 * listen to the provider's changed signal and compare its state with their own. The lock screen
 * starts a check through the provider: a success reaches CandadoDeHuella as a change of
 * bloqueado(), on which it drops the screen, while a failure is shown by the screen itself. Checks
 * and questions are coroutines that can outlast their widget, so they test a QPointer to it after
 * a wait before they touch a member.
 */
#include "presentation/screens/candado/candado_de_huella.h"

#include "core/theme/app_theme.h"
#include "core/utils/registro.h"
#include "presentation/providers/auth_provider.h"
#include "presentation/providers/candado_provider.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/pin_dialogos.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

// The lock screen: the PIN when the user has one and no system verification, the system's
// verification otherwise; always the way back through the password.
class PantallaDelCandado : public QWidget {
public:
    PantallaDelCandado(CandadoProvider& candado, AuthProvider* auth, QWidget* parent)
        : QWidget(parent), candado_(candado), auth_(auth) {
        setObjectName(QStringLiteral("candado"));
        setProperty("rol", QStringLiteral("pagina"));
        setAttribute(Qt::WA_StyledBackground);
        // Decided once, at construction: the widgets of just one variant are built, and pintar()
        // relies on this flag to know which pointers are set. A user with a PIN and an active
        // system verification gets the verification, since huellaActiva() wins over tienePin().
        conPin_ = candado_.tienePin() && !candado_.huellaActiva();

        auto* columna = new QVBoxLayout(this);
        columna->setAlignment(Qt::AlignCenter);
        columna->setSpacing(16);
        auto* figura = new QLabel(this);
        figura->setPixmap(
            icono(conPin_ ? Icono::pin : Icono::huella, AppTheme::light().primary).pixmap(64, 64));
        figura->setAlignment(Qt::AlignHCenter);
        columna->addWidget(figura);
        auto* titulo = textoPlano(saludo(), this);
        titulo->setObjectName(QStringLiteral("candado-titulo"));
        titulo->setAlignment(Qt::AlignHCenter);
        titulo->setFont(AppTheme::light().textStyle(TextStyle::headlineSmall, titulo->font()));
        columna->addWidget(titulo);
        indicacion_ = textoPlano(QString(), this);
        indicacion_->setAlignment(Qt::AlignHCenter);
        columna->addWidget(indicacion_);

        if (conPin_) {
            indicacion_->setText(QStringLiteral("Escribe tu PIN para entrar."));
            pin_ = new CampoDePin(QStringLiteral("candado-pin"), QStringLiteral("PIN"), true, {},
                                  this);
            pin_->setFixedWidth(220);
            columna->addWidget(pin_, 0, Qt::AlignHCenter);
            entrar_ = new QPushButton(this);
            entrar_->setObjectName(QStringLiteral("candado-pin-entrar"));
            entrar_->setProperty("variante", QStringLiteral("filled"));
            connect(entrar_, &QPushButton::clicked, this, [this] { intentarPin(); });
            columna->addWidget(entrar_, 0, Qt::AlignHCenter);
        } else {
            huella_ = new QPushButton(icono(Icono::huella, AppTheme::light().onPrimary),
                                      QStringLiteral("Usar Windows Hello"), this);
            huella_->setObjectName(QStringLiteral("candado-huella"));
            huella_->setProperty("variante", QStringLiteral("filled"));
            connect(huella_, &QPushButton::clicked, this, [this] { intentarHuella(); });
            columna->addWidget(huella_, 0, Qt::AlignHCenter);
        }
        auto* contrasena = new QPushButton(QStringLiteral("Entrar con contraseña"), this);
        contrasena->setObjectName(QStringLiteral("candado-contrasena"));
        contrasena->setProperty("variante", QStringLiteral("text"));
        connect(contrasena, &QPushButton::clicked, this, [this] { conContrasena(); });
        columna->addWidget(contrasena, 0, Qt::AlignHCenter);

        connect(&candado_, &SessionNotifier::changed, this, [this] { pintar(); });
        pintar();
        if (!conPin_) {
            // Waits for the event loop so that the system prompt starts after the constructor has
            // returned and CandadoDeHuella has shown the screen. With `this` as context the call
            // is dropped if the screen goes first.
            QTimer::singleShot(0, this, [this] { intentarHuella(); });
        }
    }

private:
    QString saludo() const {
        const std::optional<AdminUser> usuario = auth_ ? auth_->user() : std::nullopt;
        // The first word of the name: "Ana María" greets "Ana". An empty name, or one that starts
        // with a space, gives an empty first piece and falls back to the neutral title, as does a
        // missing user.
        const QString nombre = usuario ? usuario->name.split(QLatin1Char(' ')).value(0) : QString();
        return nombre.isEmpty() ? QStringLiteral("Velarix está bloqueado")
                                : QStringLiteral("Hola, ") + nombre;
    }

    // Brings the controls in line with comprobando(); it runs at each change of the provider and
    // after a failed verification. It must not touch the widgets of the other variant, which are
    // null.
    void pintar() {
        const bool ocupado = candado_.comprobando();
        if (conPin_) {
            entrar_->setText(ocupado ? QStringLiteral("Comprobando…") : QStringLiteral("Entrar"));
            entrar_->setEnabled(!ocupado);
            // The field can start a check by itself, so its action is emptied while one runs;
            // disabling the button alone would leave that second way open.
            pin_->setAccion(ocupado ? std::function<void()>() : [this] { intentarPin(); });
        } else {
            huella_->setEnabled(!ocupado);
            indicacion_->setText(fallo_
                                     ? QStringLiteral("No se pudo comprobar. Vuelve a intentarlo.")
                                     : QStringLiteral("Usa Windows Hello para entrar."));
        }
    }

    // Success needs no work here: the unlock reaches CandadoDeHuella through the provider, and
    // this screen may be gone by the time the wait ends. A failure sets fallo_, which is not
    // reset, so the retry text stays until the next lock makes a new screen.
    QCoro::Task<void> intentarHuella() {
        const QPointer<PantallaDelCandado> vivo(this);
        const bool bien = co_await candado_.desbloquear();
        if (vivo && !bien) {
            fallo_ = true;
            pintar();
        }
    }

    QCoro::Task<void> intentarPin() {
        const QPointer<PantallaDelCandado> vivo(this);
        // Read before the wait, because the field may no longer exist, or may hold other text,
        // once the check has finished.
        const QString texto = pin_->texto();
        ResultadoPin resultado;
        try {
            const ResultadoPin dado = co_await candado_.desbloquearConPin(texto);
            resultado = dado;
        } catch (const std::exception& e) {
            qCWarning(lcStorage) << "No se pudo comprobar el PIN:" << e.what();
            // The failure is logged in either case; the field and the message bar are used only if
            // the screen outlived the wait.
            if (vivo) {
                pin_->limpiar();
                showAppSnack(this, QStringLiteral("No se pudo comprobar el PIN."), true);
            }
            co_return;
        }
        if (!vivo) {
            co_return;
        }
        // The typed PIN is cleared after a right or a wrong answer, so a retry starts from an
        // empty field.
        pin_->limpiar();
        if (resultado.tipo != TipoDePin::ok) {
            pin_->setError(resultado.mensaje());
        }
        // When the stored PIN was erased there is nothing left to try here. The error set just
        // above belongs to this case too, and then the session is closed so that the user enters
        // with the password.
        if (resultado.tipo == TipoDePin::borrado) {
            conContrasena();
        }
    }

    void conContrasena() {
        if (auth_) {
            auth_->logout();
        }
    }

    CandadoProvider& candado_;
    // Turns null if the session holder is destroyed first; saludo() and conContrasena() test it at
    // each use.
    QPointer<AuthProvider> auth_;
    bool conPin_ = false;
    bool fallo_ = false;
    QLabel* indicacion_ = nullptr;
    // pin_ and entrar_ are set only when conPin_ is true, huella_ only when it is false.
    CampoDePin* pin_ = nullptr;
    QPushButton* entrar_ = nullptr;
    QPushButton* huella_ = nullptr;
};

CandadoDeHuella::CandadoDeHuella(CandadoProvider& candado, AuthProvider* auth, QWidget* contenido,
                                 QWidget* parent)
    : QWidget(parent), candado_(candado), auth_(auth), contenido_(contenido) {
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->addWidget(contenido_);
    connect(&candado_, &SessionNotifier::changed, this, [this] { seguir(); });
    // The lock may already be closed at start, and then no changed signal would come to say so.
    seguir();
}

QWidget* CandadoDeHuella::pantalla() const {
    return pantalla_.data();
}

void CandadoDeHuella::seguir() {
    // The existence of the screen is the record of the state shown. When both sides agree there is
    // nothing to do, so repeated changed signals while locked neither stack a second screen nor
    // reset the one in use.
    if (candado_.bloqueado() == bool(pantalla_)) {
        return;
    }
    if (candado_.bloqueado()) {
        contenido_->setEnabled(false);
        pantalla_ = new PantallaDelCandado(candado_, auth_, this);
        // The screen is not in the layout, which holds just the content, so its size is set by
        // hand here and again in resizeEvent().
        pantalla_->setGeometry(rect());
        pantalla_->show();
        pantalla_->raise();
    } else {
        // The change may have been announced from inside one of the screen's own handlers, so it
        // is destroyed later and not on the spot. The pointer is emptied at once because the
        // object lives on until the event loop runs, and a new lock in between has to build its
        // own screen.
        pantalla_->deleteLater();
        pantalla_ = nullptr;
        contenido_->setEnabled(true);
    }
}

void CandadoDeHuella::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (pantalla_) {
        pantalla_->setGeometry(rect());
    }
}

namespace {

// The offer's question: true for yes; closing it any other way is no.
QCoro::Task<bool> preguntar(QWidget* sobre, Icono figura, QString titulo, QString texto, QString si,
                            QString claveSi) {
    // The texts are taken by value because this is a coroutine: its frame has to own them while
    // the sheet is open.
    auto* cuerpo = new QWidget;
    auto* columna = new QVBoxLayout(cuerpo);
    columna->setContentsMargins(24, 24, 24, 24);
    columna->setSpacing(12);
    auto* dibujo = new QLabel(cuerpo);
    dibujo->setPixmap(icono(figura, AppTheme::light().primary).pixmap(40, 40));
    columna->addWidget(dibujo, 0, Qt::AlignHCenter);
    auto* cabeza = textoPlano(titulo, cuerpo);
    cabeza->setWordWrap(true);
    cabeza->setFont(AppTheme::light().textStyle(TextStyle::titleLarge, cabeza->font()));
    columna->addWidget(cabeza);
    auto* explicacion = textoPlano(texto, cuerpo);
    explicacion->setWordWrap(true);
    columna->addWidget(explicacion);
    auto* botones = new QHBoxLayout;
    botones->addStretch();
    auto* no = new QPushButton(QStringLiteral("Ahora no"), cuerpo);
    no->setProperty("variante", QStringLiteral("text"));
    auto* boton = new QPushButton(si, cuerpo);
    boton->setObjectName(claveSi);
    boton->setProperty("variante", QStringLiteral("filled"));
    botones->addWidget(no);
    botones->addWidget(boton);
    columna->addLayout(botones);
    SheetOptions opciones;
    opciones.maxWidth = 480;
    opciones.fitContent = true;
    auto* hoja = new AppSheet(sobre, cuerpo, opciones);
    hoja->setObjectName(QStringLiteral("oferta-del-candado"));
    QObject::connect(no, &QPushButton::clicked, hoja, &QDialog::reject);
    QObject::connect(boton, &QPushButton::clicked, hoja, &QDialog::accept);
    const int resultado = co_await hoja->abrir();
    co_return resultado == QDialog::Accepted;
}

}  // namespace

OfertaDeHuella::OfertaDeHuella(CandadoProvider& candado, QWidget* contenido, QWidget* parent)
    : QWidget(parent), candado_(candado) {
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->addWidget(contenido);
    connect(&candado_, &SessionNotifier::changed, this, [this] { seguir(); });
    // Covers an offer that was due before the connection existed. The delay lets the window finish
    // building before a sheet opens over it.
    QTimer::singleShot(0, this, [this] { seguir(); });
}

void OfertaDeHuella::seguir() {
    if (!candado_.ofrecer() || corriendo_) {
        return;
    }
    // Set before the deferred start and not inside ofertar(), so that two changed signals in a row
    // cannot queue two questions.
    corriendo_ = true;
    QTimer::singleShot(0, this, [this] { ofertar(); });
}

// Asks one of two questions, by whether the system's verification is available. The early returns
// leave corriendo_ as it is, since they happen only when the object that holds it is gone.
QCoro::Task<void> OfertaDeHuella::ofertar() {
    const QPointer<OfertaDeHuella> vivo(this);
    if (candado_.disponible()) {
        const QString titulo = QStringLiteral("¿Entrar con Windows Hello?");
        const QString texto = QStringLiteral(
            "La próxima vez que abras Velarix en este equipo te pedirá tu huella, tu rostro o tu "
            "PIN de Windows en vez de la contraseña. No salen del equipo. También sirve para "
            "entrar sin internet. Puedes cambiarlo en Ajustes.");
        const QString boton = QStringLiteral("Sí, con Windows Hello");
        const QString clave = QStringLiteral("oferta-huella-si");
        const bool si = co_await preguntar(this, Icono::huella, titulo, texto, boton, clave);
        if (!vivo) {
            co_return;
        }
        if (si) {
            const bool activada = co_await candado_.activar();
            if (!vivo) {
                co_return;
            }
            showAppSnack(this,
                         activada
                             ? QStringLiteral("Listo: la próxima vez entras con Windows Hello.")
                             : QStringLiteral("No se activó: no se pudo comprobar."),
                         !activada);
        } else {
            candado_.noOfrecerMas();
        }
    } else {
        const QString titulo = QStringLiteral("¿Poner un PIN para entrar?");
        const QString texto = QStringLiteral(
            "Este aparato no tiene huella. Con un PIN de 6 cifras, Velarix te lo pide al abrirlo "
            "en vez de la contraseña, y te deja entrar aunque no haya internet. Puedes cambiarlo "
            "en Ajustes.");
        const QString boton = QStringLiteral("Poner PIN");
        const QString clave = QStringLiteral("oferta-pin-si");
        const bool si = co_await preguntar(this, Icono::pin, titulo, texto, boton, clave);
        if (!vivo) {
            co_return;
        }
        // Stays empty when the question was declined or when no PIN came back from the dialog;
        // both then skip the saving and reach noOfrecerMas() below.
        std::optional<QString> nuevo;
        if (si) {
            const std::optional<QString> sinExplicacion;
            const std::optional<QString> dado = co_await pedirPinNuevo(this, sinExplicacion);
            if (!vivo) {
                co_return;
            }
            nuevo = dado;
        }
        bool puesto = false;
        if (nuevo) {
            try {
                const QString pin = *nuevo;
                co_await candado_.ponerPin(pin);
                // Reached only if ponerPin() finished without throwing, so the confirmation below
                // is never shown for a PIN that was not stored.
                puesto = true;
            } catch (const std::exception& e) {
                qCWarning(lcStorage) << "No se guardó el PIN nuevo:" << e.what();
            }
            if (!vivo) {
                co_return;
            }
        }
        if (puesto) {
            // The bar shows for its usual time; the four seconds of the text are close to it.
            showAppSnack(this, QStringLiteral("Listo: la próxima vez entras con tu PIN."));
        } else {
            candado_.noOfrecerMas();
        }
    }
    corriendo_ = false;
}
