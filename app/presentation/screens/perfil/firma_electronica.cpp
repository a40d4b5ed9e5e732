/*
 * Draws the profile card for the user's electronic signature and runs the work behind it: reading
 * what this device holds, loading a .p12 or .pfx file, changing what is asked before each
 * signature, and removing the key. The card's members hold the whole state, and mostrar() rebuilds
 * the content from them, so a change shows only after a call to it, often through ocupar() or
 * cambiar(). leer() fills those members once, at construction. The flows are coroutines that may
 * outlive the card, so they test a QPointer after a wait before they touch a member again. The
 * signing key and its saved profile are kept apart, and loading, reading and removing keep the two
 * in step.
 */
#include "presentation/screens/perfil/firma_electronica.h"

#include "core/archivos/elegir_archivo.h"
#include "core/archivos/error_de_archivo.h"
#include "core/firma/certificado.h"
#include "core/theme/app_theme.h"
#include "core/utils/clock.h"
#include "core/utils/registro.h"
#include "data/datasources/historia_remote_datasource.h"
#include "presentation/providers/auth_provider.h"
#include "presentation/providers/candado_provider.h"
#include "presentation/screens/historia/firmar_aqui.h"
#include "presentation/widgets/app_card.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/fila_que_se_parte.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/opciones.h"
#include "presentation/widgets/pin_dialogos.h"
#include "presentation/widgets/preguntar.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

#include <memory>

namespace firma_electronica_detalle {

// In bytes: 1024 × 1024, or 1 MiB. The check uses a strict "greater than", so a file of exactly
// 1048576 bytes still passes.
constexpr qsizetype kMaximoDelArchivo = 1048576;
constexpr int kAnchoDeLaClave = 380;
constexpr int kAnchoDelRotulo = 110;

// The text is built on the first call and lives until the program ends, so the returned reference
// stays valid.
const QString& explicacionDelPin() {
    static const QString texto = QStringLiteral(
        "Te lo pediremos antes de cada firma. Es el mismo PIN con el que entras en Velarix en "
        "este aparato (si ya tenías uno, este lo reemplaza), y es solo tuyo: en un computador "
        "compartido, cada médico tiene el suyo. Que no sea fácil de adivinar.");
    return texto;
}

QLabel* lineaDeAviso(const QString& texto, const QString& clave, QWidget* parent) {
    QLabel* aviso = rotulo(texto, parent, "aviso-ambar");
    aviso->setObjectName(clave);
    return aviso;
}

QProgressBar* barraDeEspera(const QString& clave, QWidget* parent) {
    auto* barra = new QProgressBar(parent);
    barra->setObjectName(clave);
    // An equal minimum and maximum make QProgressBar show a moving busy bar instead of a
    // percentage, as the length of the wait is unknown.
    barra->setRange(0, 0);
    barra->setTextVisible(false);
    barra->setFixedHeight(4);
    return barra;
}

QPushButton* boton(const QString& texto, const QString& clave, const char* variante,
                   QWidget* parent) {
    auto* b = new QPushButton(textoDeBoton(texto), parent);
    b->setObjectName(clave);
    b->setProperty("variante", QString::fromLatin1(variante));
    return b;
}

// The two choices of what is asked before each signature, each a row with its subtitle.
QCoro::Task<std::optional<ProteccionDeFirma>> preguntarProteccion(QWidget* sobre) {
    // The answer is nullopt when the sheet ends in any way other than a click on one of the two
    // rows.
    HojaDeDialogo d = hojaDeDialogo(QStringLiteral("¿Qué te pedimos antes de cada firma?"));
    // Shared between the click handlers and this coroutine, so the value lives as long as either
    // of them needs it.
    auto elegida = std::make_shared<std::optional<ProteccionDeFirma>>();
    struct Eleccion {
        const char* clave;
        QString titulo;
        QString subtitulo;
        ProteccionDeFirma valor;
    };
    const Eleccion elecciones[] = {
        {"firma-elegir-pin", QStringLiteral("Mi PIN de Velarix"),
         QStringLiteral("6 cifras, solo tuyas. Lo mejor si compartes el computador."),
         ProteccionDeFirma::pin},
        {"firma-elegir-huella", QStringLiteral("Windows Hello"),
         QStringLiteral("Más rápido. Si dos médicos comparten el usuario del computador, no los "
                        "distingue."),
         ProteccionDeFirma::huella},
    };
    // The rows are kept with their values because the sheet that their handlers must close is
    // created only after all of them are in the column.
    QList<std::pair<QPushButton*, ProteccionDeFirma>> renglones;
    for (const Eleccion& e : elecciones) {
        QPushButton* renglon = renglonPulsable(QString::fromLatin1(e.clave), d.raiz);
        auto* textos = new QVBoxLayout(renglon);
        textos->setContentsMargins(12, 8, 12, 8);
        textos->setSpacing(2);
        QLabel* titulo = etiquetaDeCampo(e.titulo, renglon);
        // The labels lie on top of the row button. Being transparent to the mouse, they let clicks
        // and hover over the text reach the button.
        titulo->setAttribute(Qt::WA_TransparentForMouseEvents);
        textos->addWidget(titulo);
        QLabel* subtitulo = notaPequena(e.subtitulo, renglon);
        subtitulo->setAttribute(Qt::WA_TransparentForMouseEvents);
        textos->addWidget(subtitulo);
        d.columna->addWidget(renglon);
        renglones.append({renglon, e.valor});
    }
    QPushButton* cancelar =
        d.boton(QStringLiteral("Cancelar"), QStringLiteral("firma-elegir-no"), "text");
    AppSheet* hoja = d.hoja(sobre, QStringLiteral("firma-elegir"), kAnchoDeLaClave);
    for (const auto& [renglon, valor] : renglones) {
        // The init-capture copies the value into the handler, which runs long after the loop
        // variable is gone. The sheet is the context object, so the connection ends with it.
        QObject::connect(renglon, &QPushButton::clicked, hoja, [hoja, elegida, valor = valor] {
            *elegida = valor;
            hoja->accept();
        });
    }
    QObject::connect(cancelar, &QPushButton::clicked, hoja, &QDialog::reject);
    const int fin = co_await hoja->abrir();
    co_return fin == QDialog::Accepted ? *elegida : std::nullopt;
}

}  // namespace firma_electronica_detalle

using namespace firma_electronica_detalle;

// The key names the row, and the key plus "-valor" names its text: "firma-titular" gives
// "firma-titular-valor". With `falta` the value takes the error look and a semi-bold weight.
QWidget* filaDelPerfil(const QString& titulo, const QString& valor, const QString& clave,
                       QWidget* parent, bool falta) {
    auto* renglon = new QWidget(parent);
    renglon->setObjectName(clave);
    auto* h = new QHBoxLayout(renglon);
    h->setContentsMargins(0, 5, 0, 5);
    h->setSpacing(8);
    QLabel* rotuloDeFila = rotulo(titulo, renglon, "apagado");
    rotuloDeFila->setFixedWidth(kAnchoDelRotulo);
    h->addWidget(rotuloDeFila, 0, Qt::AlignTop);
    QLabel* dato = rotulo(valor, renglon, falta ? "error" : nullptr);
    dato->setObjectName(clave + QStringLiteral("-valor"));
    // Lets the user select the value with the mouse and copy it.
    dato->setTextInteractionFlags(Qt::TextSelectableByMouse);
    if (falta) {
        QFont fuerte = dato->font();
        fuerte.setWeight(QFont::DemiBold);
        dato->setFont(fuerte);
    }
    h->addWidget(dato, 1, Qt::AlignTop);
    return renglon;
}

// Gives back the typed password, or nullopt when the sheet is cancelled or the field is empty.
// `archivo` is only the file's name, shown so the user knows which password is meant; the file
// itself is not opened here.
QCoro::Task<std::optional<QString>> pedirClaveDeFirma(QWidget* sobre, QString archivo) {
    HojaDeDialogo d = hojaDeDialogo(QStringLiteral("Clave de tu firma"));
    QLabel* nombre = notaPequena(archivo, d.raiz);
    nombre->setObjectName(QStringLiteral("firma-clave-archivo"));
    d.columna->addWidget(nombre);
    d.columna->addWidget(
        etiquetaDeCampo(QStringLiteral("La clave que pusiste al sacar la firma"), d.raiz));
    auto* campo = new QLineEdit(d.raiz);
    campo->setObjectName(QStringLiteral("firma-clave"));
    // The sheet's "pin" look draws the hidden characters as "•".
    campo->setProperty("rol", QStringLiteral("pin"));
    // These hints ask input methods and on-screen keyboards not to store, predict or capitalize
    // what is typed. A changed capital would make the password wrong.
    campo->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText |
                               Qt::ImhNoAutoUppercase | Qt::ImhHiddenText);
    QAction* ojo = ojoDeSecreto(campo, QStringLiteral("firma-clave-ver"));
    // The tooltip is worked out from the field's current echo mode, so it is set once here and
    // again each time the eye is triggered.
    const auto nombrarOjo = [campo, ojo] {
        ojo->setToolTip(campo->echoMode() == QLineEdit::Password ? QStringLiteral("Ver")
                                                                 : QStringLiteral("Ocultar"));
    };
    nombrarOjo();
    QObject::connect(ojo, &QAction::triggered, campo, nombrarOjo);
    d.columna->addWidget(campo);
    d.columna->addWidget(notaPequena(
        QStringLiteral("Se usa una sola vez, para guardar la firma en este aparato. No se guarda, "
                       "y ni ella ni el archivo llegan a Velarix."),
        d.raiz));
    QPushButton* cancelar =
        d.boton(QStringLiteral("Cancelar"), QStringLiteral("firma-clave-cancelar"), "text");
    QPushButton* listo =
        d.boton(QStringLiteral("Guardar firma"), QStringLiteral("firma-clave-listo"), "filled");
    AppSheet* hoja = d.hoja(sobre, QStringLiteral("firma-clave-dialogo"), kAnchoDeLaClave);
    // Shared by the accept handler, which writes it, and by this coroutine, which reads it once
    // the sheet has closed.
    auto clave = std::make_shared<QString>();
    // The text must be copied before accept(): accepting emits finished, and the handler of that
    // signal clears the field. In the other order the password would come out empty.
    const auto cerrarConElTexto = [hoja, campo, clave] {
        *clave = campo->text();
        hoja->accept();
    };
    QObject::connect(listo, &QPushButton::clicked, hoja, cerrarConElTexto);
    QObject::connect(campo, &QLineEdit::returnPressed, hoja, cerrarConElTexto);
    QObject::connect(cancelar, &QPushButton::clicked, hoja, &QDialog::reject);
    // However the sheet ends, the field keeps nothing behind.
    QObject::connect(hoja, &QDialog::finished, campo, [campo] { campo->clear(); });
    // The task starts running at once, so the sheet is already opening when focus is set on the
    // next line. Awaiting it directly would put the focus call after the sheet had closed.
    QCoro::Task<int> abierta = hoja->abrir();
    campo->setFocus(Qt::OtherFocusReason);
    const int fin = co_await abierta;
    // Accepting an empty field counts as a cancel, so the caller never receives an empty password.
    if (fin != QDialog::Accepted || clave->isEmpty()) {
        co_return std::nullopt;
    }
    // The exchange moves the password out and leaves the shared string empty, so handlers that
    // still hold the pointer no longer hold the password.
    co_return std::optional<QString>(std::exchange(*clave, QString()));
}

// The first mostrar() gives the card content before leer() has an answer. The task of leer() is
// not awaited: it goes on by itself and redraws when it finishes.
FirmaElectronicaCard::FirmaElectronicaCard(ServiciosDeFirmaElectronica servicios,
                                           std::optional<QString> nombre, QWidget* parent)
    : QWidget(parent), s_(servicios), nombre_(std::move(nombre)) {
    setObjectName(QStringLiteral("firma-electronica"));
    auto* fuera = new QVBoxLayout(this);
    fuera->setContentsMargins(0, 0, 0, 0);
    auto* dentro = new QWidget;
    marco_ = new QVBoxLayout(dentro);
    marco_->setContentsMargins(0, 0, 0, 0);
    fuera->addWidget(new AppCard(dentro, QMargins(20, 20, 20, 20), {}, this));
    mostrar();
    leer();
}

// The name decides whether the holder matches and which warnings appear, so a new one needs a
// redraw. The saved profile is not changed, only how it is shown.
void FirmaElectronicaCard::setNombre(std::optional<QString> nombre) {
    if (nombre == nombre_) {
        return;
    }
    nombre_ = std::move(nombre);
    mostrar();
}

// A missing or blank name counts as a match: "  " trims to an empty string and gives true. Only a
// known name that differs from the certificate's holder turns automatic signing off.
bool FirmaElectronicaCard::titularCoincide(const CertificadoFirma& certificado) const {
    const QString limpio = nombre_.value_or(QString()).trimmed();
    return limpio.isEmpty() || coincideTitular(limpio, certificado.titular());
}

// Buttons take their enabled state from ocupado_ when they are built, so the flag has an effect on
// screen only through this redraw.
void FirmaElectronicaCard::ocupar(bool ocupado) {
    ocupado_ = ocupado;
    mostrar();
}

// Builds a complete new content widget from the members and swaps it for the old one. Any pointer
// to a control inside the card is therefore stale after this call.
void FirmaElectronicaCard::mostrar() {
    if (!cargando_ && !cuenta_) {
        // Read without an account: nothing at all (it is never read again).
        hide();
        return;
    }
    auto* contenido = new QWidget;
    auto* columna = new QVBoxLayout(contenido);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(8);
    auto* cabeza = new QHBoxLayout;
    cabeza->setSpacing(10);
    auto* marca = new QLabel(contenido);
    marca->setPixmap(icono(Icono::checkCirculo, AppTheme::of(this).primary).pixmap(24, 24));
    cabeza->addWidget(marca, 0, Qt::AlignTop);
    cabeza->addWidget(tituloDeTarjeta(QStringLiteral("Firma electrónica"), contenido), 1);
    columna->addLayout(cabeza);
    columna->addWidget(rotulo(
        QStringLiteral("Para que tus recetas y certificados salgan firmados desde este aparato. "
                       "La firma no sale de aquí: ni el archivo ni su clave llegan a Velarix."),
        contenido, "apagado"));

    if (cargando_) {
        columna->addWidget(barraDeEspera(QStringLiteral("firma-leyendo"), contenido));
    } else if (!perfil_) {
        // The notice is drawn only while there is no signature. leer() sets it when the key has
        // vanished from the device, and a successful load clears it.
        if (aviso_) {
            columna->addWidget(lineaDeAviso(*aviso_, QStringLiteral("firma-aviso"), contenido));
        }
        columna->addWidget(
            rotulo(QStringLiteral("Carga la que te dio tu entidad de certificación: el archivo "
                                  ".p12 o .pfx, con su clave. Se carga una vez en cada aparato."),
                   contenido));
        QPushButton* cargar = boton(QStringLiteral("Cargar mi firma"),
                                    QStringLiteral("firma-cargar"), "filled", contenido);
        cargar->setEnabled(!ocupado_);
        connect(cargar, &QPushButton::clicked, this, [this] { cargarArchivo(); });
        columna->addWidget(cargar, 0, Qt::AlignLeft);
    } else {
        columna->addWidget(conFirma(*perfil_, contenido));
    }
    if (ocupado_) {
        columna->addWidget(barraDeEspera(QStringLiteral("firma-ocupada"), contenido));
    }

    // The new content has no parent until this point; adding it to the layout hands its ownership
    // to the card.
    marco_->addWidget(contenido);
    if (contenido_) {
        // Deleted later: this may run inside a signal of one of its buttons.
        contenido_->hide();
        contenido_->deleteLater();
    }
    contenido_ = contenido;
}

// `perfil` refers to the card's own perfil_, which cambiar() replaces. The handlers connected
// below therefore read perfil_ again when they run and do not capture this reference.
QWidget* FirmaElectronicaCard::conFirma(const FirmaGuardada& perfil, QWidget* parent) {
    auto* caja = new QWidget(parent);
    auto* columna = new QVBoxLayout(caja);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(8);
    const CertificadoFirma certificado = perfil.certificado();
    const bool coincide = titularCoincide(certificado);

    auto* filas = new QVBoxLayout;
    filas->setSpacing(0);
    filas->addWidget(filaDelPerfil(QStringLiteral("Titular"), certificado.titular(),
                                   QStringLiteral("firma-titular"), caja));
    // The certificate may carry no document, or an empty one; in both cases the row is left out.
    if (const std::optional<QString> documento = certificado.documento();
        documento && !documento->isEmpty()) {
        filas->addWidget(filaDelPerfil(QStringLiteral("Documento"), *documento,
                                       QStringLiteral("firma-documento"), caja));
    }
    filas->addWidget(filaDelPerfil(QStringLiteral("Entidad"), certificado.entidad(),
                                   QStringLiteral("firma-entidad"), caja));
    filas->addWidget(filaDelPerfil(QStringLiteral("Vigente"),
                                   QStringLiteral("del ") + fechaDeFirma(certificado.desde()) +
                                       QStringLiteral(" al ") + fechaDeFirma(certificado.hasta()),
                                   QStringLiteral("firma-vigente"), caja));
    // On this desktop the key sits in the user's own key store, not in a chip.
    filas->addWidget(filaDelPerfil(
        QStringLiteral("Guardada"),
        perfil.enHardware ? QStringLiteral("En el chip de seguridad del teléfono. No se puede "
                                           "copiar.")
                          : QStringLiteral("En el almacén de claves de tu usuario en este "
                                           "equipo. No se puede copiar."),
        QStringLiteral("firma-guardada"), caja));
    columna->addLayout(filas);

    const QStringList avisos = avisosDeLaFirma(certificado, s_.reloj.ahora(), nombre_);
    // The position in the list makes the key, so the first warning is "firma-aviso-0". The keys
    // shift when an earlier warning goes away.
    for (qsizetype i = 0; i < avisos.size(); ++i) {
        columna->addWidget(lineaDeAviso(QStringLiteral("⚠  ") + avisos[i],
                                        QStringLiteral("firma-aviso-") + QString::number(i), caja));
    }

    auto* automatica = new SwitchRow(
        QStringLiteral("Firmar al emitir"),
        coincide ? QStringLiteral("Las recetas, constancias y certificados de reposo salen "
                                  "firmados al emitirlos, también sin conexión. Si lo apagas, "
                                  "cada uno tiene su botón para firmarlo.")
                 : QStringLiteral("Apagado: la firma no es de quien emite."),
        caja);
    automatica->setObjectName(QStringLiteral("firma-automatica"));
    // On only if it was saved as on and the holder matches the name. A mismatch shows it off and
    // disabled while the saved choice stays as it was. It is set before the signal is connected,
    // so drawing the card saves nothing.
    automatica->setChecked(perfil.automatica && coincide);
    automatica->setEnabled(coincide);
    connect(automatica, &SwitchRow::toggled, this, [this](bool encendida) {
        // Saves only a real change. cambiar() redraws the card, this switch included, which works
        // because mostrar() defers the deletion of the old content until the signal has returned.
        if (perfil_ && encendida != perfil_->automatica) {
            cambiar(perfil_->copiaCon({.automatica = encendida}));
        }
    });
    columna->addWidget(automatica);

    columna->addWidget(tituloDeSeccion(QStringLiteral("Antes de cada firma te pedimos"), caja));
    const bool conPin = perfil.proteccion == ProteccionDeFirma::pin;
    // The choice is offered only if Windows Hello was available when leer() ran. Without it there
    // is just the PIN, and the text below describes that.
    if (huellaDisponible_) {
        auto* proteccion = new SegmentedButton(
            {Opcion{.valor = QStringLiteral("pin"), .etiqueta = QStringLiteral("Mi PIN")},
             Opcion{.valor = QStringLiteral("huella"),
                    .etiqueta = QStringLiteral("Windows Hello")}},
            true, caja);
        proteccion->setObjectName(QStringLiteral("firma-proteccion"));
        // The selection is made before connecting, so showing the saved protection does not start
        // a change of it.
        proteccion->setSeleccion(conPin ? QStringLiteral("pin") : QStringLiteral("huella"));
        proteccion->setEnabled(!ocupado_);
        connect(proteccion, &SegmentedButton::cambiado, this, [this](int, const QString& valor) {
            cambiarProteccion(valor == u"huella" ? ProteccionDeFirma::huella
                                                 : ProteccionDeFirma::pin);
        });
        columna->addWidget(proteccion, 0, Qt::AlignLeft);
    }
    // A profile saved with Windows Hello on a machine where it is not available gets the PIN text,
    // since both conditions are needed for the other one.
    QLabel* explicacion = rotulo(
        !conPin && huellaDisponible_
            ? QStringLiteral("Windows Hello. Si dos médicos comparten el usuario del computador, "
                             "no los distingue: entonces, mejor el PIN.")
            : QStringLiteral("Tu PIN de Velarix, el mismo con el que entras en este aparato. Es "
                             "solo tuyo: lo mejor si compartes el computador."),
        caja, "apagado");
    explicacion->setObjectName(QStringLiteral("firma-proteccion-texto"));
    columna->addWidget(explicacion);
    if (conPin || !huellaDisponible_) {
        // The mark saved with the signature must equal that of the PIN in use now. The first test
        // matters because two empty optionals compare equal: with no PIN and no saved mark, the
        // comparison alone would count as a match.
        if (marcaActual_ && marcaActual_ == perfil.marcaDelPin) {
            QPushButton* cambiarPin = boton(QStringLiteral("Cambiar mi PIN"),
                                            QStringLiteral("firma-cambiar-pin"), "text", caja);
            cambiarPin->setEnabled(!ocupado_);
            // The second argument lets the call through although the protection stays the same;
            // without it cambiarProteccion() would return at its first check.
            connect(cambiarPin, &QPushButton::clicked, this,
                    [this] { cambiarProteccion(ProteccionDeFirma::pin, true); });
            columna->addWidget(cambiarPin, 0, Qt::AlignLeft);
        } else {
            columna->addWidget(lineaDeAviso(
                QStringLiteral("⚠  Tu PIN cambió o se borró desde que cargaste la firma. Con el "
                               "PIN no se firma hasta que la cargues otra vez («Cargar otra», "
                               "con la clave de tu firma)."),
                QStringLiteral("firma-aviso-pin"), caja));
        }
    }

    auto* acciones = new FilaQueSeParte(caja, 8);
    QPushButton* otra =
        boton(QStringLiteral("Cargar otra"), QStringLiteral("firma-cambiar"), "outlined", caja);
    otra->setEnabled(!ocupado_);
    connect(otra, &QPushButton::clicked, this, [this] { cargarArchivo(); });
    acciones->agregar(otra);
    QPushButton* quitarla = boton(QStringLiteral("Quitar de este aparato"),
                                  QStringLiteral("firma-quitar"), "outlined", caja);
    quitarla->setProperty("error", true);
    quitarla->setEnabled(!ocupado_);
    connect(quitarla, &QPushButton::clicked, this, [this] { quitar(); });
    acciones->agregar(quitarla);
    columna->addWidget(acciones);
    return caja;
}

// Works on local copies through all its waits, in order: the account, its saved profile, whether
// the key still exists, and the mark of the PIN. The members are set together at the end.
QCoro::Task<void> FirmaElectronicaCard::leer() {
    // The card can be destroyed while a wait is pending. The pointer then turns null, and the
    // coroutine must leave without touching `this`.
    const QPointer<FirmaElectronicaCard> vivo(this);
    const std::optional<QString> respaldo = s_.auth.idDelUsuarioPropio();
    const std::optional<QString> propia = co_await s_.datos.cuentaPropia();
    if (!vivo) {
        co_return;
    }
    // An empty answer counts as none: for "" the id read before the wait is used. If that is
    // missing too, there is no account and the card hides.
    const std::optional<QString> cuenta = propia && !propia->isEmpty() ? propia : respaldo;
    std::optional<FirmaGuardada> perfil;
    std::optional<QString> aviso;
    if (cuenta) {
        perfil = FirmaGuardada::de(s_.preferencias, *cuenta);
    }
    if (perfil) {
        bool esta = true;
        try {
            const QString alias = perfil->alias;
            const bool hay = co_await FirmaDelAparato().existe(alias);
            esta = hay;
        } catch (const std::exception& e) {
            // Unanswered, the signature counts as still there.
            qCWarning(lcUi) << "No se supo si la firma sigue en el aparato:" << e.what();
        }
        if (!vivo) {
            co_return;
        }
        if (!esta) {
            // The key is gone from the system's store, so its profile is dropped as well;
            // otherwise the card would go on showing a signature that cannot sign.
            FirmaGuardada::olvidar(s_.preferencias, *cuenta);
            perfil.reset();
            aviso = QStringLiteral(
                "Tu firma ya no estaba en este aparato (se borró desde el sistema). Cárgala otra "
                "vez.");
        }
    }
    const std::optional<QString> marca = co_await s_.candado.marcaDeMiPin();
    if (!vivo) {
        co_return;
    }
    // Set in one go after the last wait, so a redraw in the middle of the read, such as one from
    // setNombre(), still finds the loading state and not half of the answers.
    cuenta_ = cuenta;
    perfil_ = perfil;
    aviso_ = aviso;
    huellaDisponible_ = s_.candado.disponible();
    marcaActual_ = marca;
    cargando_ = false;
    mostrar();
}

// Chooses the file, checks it, asks for its password, imports the key, then has the user choose
// the protection. The profile is saved only at the end, so each earlier way out after the import
// has to decide what becomes of the imported key.
QCoro::Task<void> FirmaElectronicaCard::cargarArchivo() {
    if (!cuenta_ || ocupado_ || !s_.selector) {
        co_return;
    }
    const QPointer<FirmaElectronicaCard> vivo(this);
    const ElegirArchivo elegir(*s_.selector);
    const QStringList extensiones = {QStringLiteral("p12"), QStringLiteral("pfx")};
    std::optional<ArchivoElegido> archivo;
    try {
        std::optional<ArchivoElegido> elegido = co_await elegir.pedir(extensiones);
        archivo = std::move(elegido);
    } catch (const ErrorDeArchivo& e) {
        if (vivo) {
            showAppSnack(this, e.mensaje(), true);
        }
        co_return;
    }
    if (!vivo || !archivo) {
        co_return;
    }
    // Compared in lower case, so a name such as "FIRMA.P12" is accepted.
    const QString minusculas = archivo->nombre.toLower();
    if (!minusculas.endsWith(u".p12") && !minusculas.endsWith(u".pfx")) {
        showAppSnack(this, QStringLiteral("Elige el archivo de tu firma: termina en .p12 o .pfx."),
                     true);
        co_return;
    }
    if (archivo->bytes.size() > kMaximoDelArchivo) {
        showAppSnack(this,
                     QStringLiteral("Ese archivo es demasiado grande para ser una firma (.p12)."),
                     true);
        co_return;
    }
    const QString nombreDelArchivo = archivo->nombre;
    std::optional<QString> clave = co_await pedirClaveDeFirma(this, nombreDelArchivo);
    if (!vivo || !clave) {
        co_return;
    }

    // Busy starts only once the file and password are in hand, so cancelling either leaves the
    // card as it was. From here a second load or a removal returns at its first check.
    ocupar(true);
    // Copied so that the profile is saved or forgotten for the account the load began with,
    // whatever happens during the waits below.
    const QString cuenta = *cuenta_;
    const FirmaDelAparato aparato;
    // What the load ends with, shown once busy is off.
    std::optional<QString> error;
    std::optional<std::pair<QString, QString>> explicacion;
    std::optional<QString> hecho;
    try {
        // The file's bytes and the password are moved into locals of this block, so both are
        // released when it ends, before any message is shown.
        const QByteArray p12 = std::exchange(archivo->bytes, QByteArray());
        const QString secreto = *std::exchange(clave, std::nullopt);
        // Once this returns, the key is already in the device's store, although no profile points
        // to it yet.
        const FirmaCargada cargada = co_await aparato.importar(p12, secreto);
        if (!vivo) {
            co_return;
        }
        const QString alias = cargada.alias;
        const CertificadoFirma certificado = cargada.certificado();
        const QDateTime ahora = s_.reloj.ahora();
        const std::optional<QString> motivo = motivoParaNoCargar(certificado, ahora);
        // True when the import gave the alias the saved profile already uses. Removing that alias
        // would then take away the key behind the saved signature, so the branches below treat
        // this case apart.
        const bool eraLaGuardada = perfil_ && perfil_->alias == alias;
        if (motivo) {
            co_await aparato.quitar(alias);
            if (!vivo) {
                co_return;
            }
            // The key just removed was the one the saved profile pointed to, so the profile has to
            // go with it.
            if (eraLaGuardada) {
                FirmaGuardada::olvidar(s_.preferencias, cuenta);
                perfil_.reset();
            }
            explicacion = {QStringLiteral("Esta firma no se puede usar"), *motivo};
        } else {
            const std::optional<ProteccionDeFirma> proteccion = co_await elegirProteccion();
            if (!vivo) {
                co_return;
            }
            std::optional<QString> marca;
            if (proteccion == ProteccionDeFirma::pin) {
                const std::optional<QString> nueva = co_await pinNuevo();
                if (!vivo) {
                    co_return;
                }
                marca = nueva;
            }
            // Covers closing the choice and choosing the PIN without completing it. A profile with
            // PIN protection is not saved without the mark of that PIN.
            if (!proteccion || (proteccion == ProteccionDeFirma::pin && !marca)) {
                // A key imported under a new alias has no profile and would be left behind, so it
                // is removed. Under the saved alias it stays, because the earlier profile still
                // needs it.
                if (!eraLaGuardada) {
                    co_await aparato.quitar(alias);
                    if (!vivo) {
                        co_return;
                    }
                }
                error = QStringLiteral(
                    "No se guardó la firma: falta elegir qué pedirte antes de firmar.");
            } else {
                // When another signature is replaced, its key is removed first. A failure there is
                // only logged: the new signature is already imported and can still be saved.
                if (perfil_ && !eraLaGuardada) {
                    const QString anterior = perfil_->alias;
                    try {
                        co_await aparato.quitar(anterior);
                    } catch (const std::exception& e) {
                        qCWarning(lcUi) << "No se quitó la firma anterior:" << e.what();
                    }
                    if (!vivo) {
                        co_return;
                    }
                }
                // Signing on issue starts switched on only if the certificate's holder matches the
                // user's name, or if no name is known.
                const bool automatica = titularCoincide(certificado);
                const FirmaGuardada nuevo(
                    alias, cargada.cadena, cargada.enHardware, automatica, *proteccion,
                    *proteccion == ProteccionDeFirma::pin ? marca : std::nullopt);
                nuevo.guardarPara(s_.preferencias, cuenta);
                perfil_ = nuevo;
                aviso_.reset();
                // Keeps the card's idea of the current PIN equal to the mark just saved, so the
                // redraw does not warn that the PIN has changed.
                if (marca) {
                    marcaActual_ = marca;
                }
                hecho = QStringLiteral("Firma de ") + certificado.titular() +
                        QStringLiteral(" guardada en este aparato.");
            }
        }
    } catch (const ClaveDeFirmaIncorrecta&) {
        // A wrong password has its own handler and ends in a brief notice, while other failures
        // are explained in a dialog.
        error = QStringLiteral("La clave no es la de esta firma. Vuelve a intentarlo.");
    } catch (const std::exception&) {
        // A refusal of the host's or the channel's reads as its message alone.
        explicacion = {QStringLiteral("No se pudo cargar la firma"),
                       mensajeDeFirma(std::current_exception())};
    }
    // Needed after the handlers too: an exception may arrive from a wait during which the card was
    // destroyed.
    if (!vivo) {
        co_return;
    }
    // Busy is lifted before the message, so the card is usable and already shows the new state.
    // Each path that gets here has filled exactly one of the three results.
    ocupar(false);
    if (error) {
        showAppSnack(this, *error, true);
    } else if (hecho) {
        showAppSnack(this, *hecho);
    } else if (explicacion) {
        co_await explicar(explicacion->first, explicacion->second);
    }
}

// Without Windows Hello there is nothing to choose, so the PIN is returned without asking. nullopt
// means the user closed the question.
QCoro::Task<std::optional<ProteccionDeFirma>> FirmaElectronicaCard::elegirProteccion() {
    if (!huellaDisponible_) {
        co_return ProteccionDeFirma::pin;
    }
    const std::optional<ProteccionDeFirma> elegida = co_await preguntarProteccion(this);
    co_return elegida;
}

// Asks for a new PIN, stores it, and returns its mark to be saved with the signature. It gives
// nullopt if the user cancels or the card is gone. Exceptions pass through, so callers need a try
// block, as both do here.
QCoro::Task<std::optional<QString>> FirmaElectronicaCard::pinNuevo() {
    const QPointer<FirmaElectronicaCard> vivo(this);
    const QString explicacion = explicacionDelPin();
    const std::optional<QString> pin = co_await pedirPinNuevo(this, explicacion);
    if (!vivo || !pin) {
        co_return std::nullopt;
    }
    const QString elegido = *pin;
    co_await s_.candado.ponerPin(elegido);
    if (!vivo) {
        co_return std::nullopt;
    }
    // Read only after the PIN is stored, so the mark belongs to the new PIN and not to the one it
    // replaces.
    const std::optional<QString> marca = co_await s_.candado.marcaDeMiPin();
    co_return marca;
}

// Switches between the PIN and Windows Hello or, with `soloElPin`, sets a new PIN under the same
// protection. The user must first be confirmed under the present protection, so the setting cannot
// be changed without passing it.
QCoro::Task<void> FirmaElectronicaCard::cambiarProteccion(ProteccionDeFirma nueva, bool soloElPin) {
    if (!perfil_ || (nueva == perfil_->proteccion && !soloElPin)) {
        co_return;
    }
    const QPointer<FirmaElectronicaCard> vivo(this);
    // A copy, because perfil_ may be replaced or cleared while the confirmation is open; that is
    // also why perfil_ is tested again afterwards.
    const FirmaGuardada actual = *perfil_;
    const QString queSeCambia = QStringLiteral("el cambio");
    const bool confirmado =
        co_await confirmarQuienFirma(this, &s_.candado, actual, queSeCambia, true);
    if (!vivo) {
        co_return;
    }
    if (!confirmado || !perfil_) {
        // The choice shows the protection that stays.
        mostrar();
        co_return;
    }
    if (nueva == ProteccionDeFirma::huella) {
        cambiar(perfil_->copiaCon({.proteccion = ProteccionDeFirma::huella}));
        co_return;
    }
    std::optional<QString> marca;
    try {
        const std::optional<QString> puesta = co_await pinNuevo();
        marca = puesta;
    } catch (const std::exception&) {
        if (vivo) {
            showAppSnack(this, mensajeDeFirma(std::current_exception()), true);
        }
        co_return;
    }
    if (!vivo) {
        co_return;
    }
    // No new PIN was set, so the saved protection stays. The redraw puts the selector, which
    // already shows the user's click, back to it.
    if (!marca || !perfil_) {
        mostrar();
        co_return;
    }
    // Must come before cambiar(), whose redraw compares this mark with the profile's. With the old
    // value still here, the card would warn that the PIN had changed just after the user set it.
    marcaActual_ = marca;
    cambiar(perfil_->copiaCon({.marcaDelPin = marca, .proteccion = ProteccionDeFirma::pin}));
    showAppSnack(this, QStringLiteral("PIN guardado. Te lo pediremos antes de cada firma."));
}

// The one step for edits to a loaded signature: it updates the member, saves it for the account
// and redraws, so screen and preferences agree.
void FirmaElectronicaCard::cambiar(const FirmaGuardada& nuevo) {
    perfil_ = nuevo;
    if (cuenta_) {
        nuevo.guardarPara(s_.preferencias, *cuenta_);
    }
    mostrar();
}

QCoro::Task<void> FirmaElectronicaCard::quitar() {
    if (!perfil_ || !cuenta_ || ocupado_) {
        co_return;
    }
    const QPointer<FirmaElectronicaCard> vivo(this);
    const bool si = co_await preguntar(
        this, Pregunta{.titulo = QStringLiteral("¿Quitar tu firma de este aparato?"),
                       .texto = QStringLiteral(
                           "Se borra la llave guardada aquí. Lo ya firmado sigue firmado, y tu "
                           "archivo .p12 no se toca: la puedes volver a cargar cuando quieras."),
                       .si = QStringLiteral("Quitarla"),
                       .peligro = true,
                       .clave = QStringLiteral("firma-quitar")});
    // The question may stay open for a while, so the profile and the account are checked again
    // before they are used.
    if (!vivo || !si || !perfil_ || !cuenta_) {
        co_return;
    }
    ocupar(true);
    const QString alias = perfil_->alias;
    const QString cuenta = *cuenta_;
    std::optional<QString> fallo;
    try {
        // The key goes first and the profile only after that succeeds. If the removal throws, the
        // profile remains, and the card still shows the signature so that the user can try again.
        co_await FirmaDelAparato().quitar(alias);
        if (!vivo) {
            co_return;
        }
        FirmaGuardada::olvidar(s_.preferencias, cuenta);
        perfil_.reset();
    } catch (const std::exception&) {
        fallo = mensajeDeFirma(std::current_exception());
    }
    if (!vivo) {
        co_return;
    }
    // Redraws as well: after a removal the card returns to the offer to load a signature, and
    // after a failure its buttons are enabled again.
    ocupar(false);
    if (fallo) {
        showAppSnack(this, QStringLiteral("No se pudo quitar: ") + *fallo, true);
    } else {
        showAppSnack(this, QStringLiteral("Tu firma ya no está en este aparato."));
    }
}

// The texts are taken by value, so the coroutine owns them for as long as the dialog is open,
// whatever becomes of the caller's strings.
QCoro::Task<void> FirmaElectronicaCard::explicar(QString titulo, QString texto) {
    co_await avisarConTexto(this, titulo, texto, QStringLiteral("Entendido"),
                            QStringLiteral("firma-explicar"));
}
