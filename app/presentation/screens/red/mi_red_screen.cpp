/*
 * Shows a supervisor's network: what the month has earned so far, the pending transfers of
 * companies, the supervisor's own companies and the invited team. Construction starts cargar,
 * which reads the summary and the transfers, stores both and has contenido build the whole page
 * anew from them. The transfer buttons run ceder and resolver, which send the request and then
 * call cargar again, so the page changes through a fresh read and not by editing cards. A request
 * under way is marked in enCurso_ by its button's object name. That name is spelled both where the
 * button is built and where the request starts, and the two spellings must stay equal.
 */
#include "presentation/screens/red/mi_red_screen.h"

#include "core/errors/api_exception.h"
#include "core/theme/app_theme.h"
#include "core/utils/fechas.h"
#include "core/utils/numeros.h"
#include "presentation/widgets/app_card.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/lugar_del_foco.h"
#include "presentation/widgets/pedir_texto.h"
#include "presentation/widgets/pildora_tenida.h"
#include "presentation/widgets/retirar.h"
#include "presentation/widgets/texto_recortado.h"
#include "presentation/widgets/tirar_para_refrescar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

// "Hola, " and the first word of the name.
QString saludoDeLaRed(const QString& nombre) {
    // Cuts at the first space: "Ana María López" gives "Hola, Ana". An empty name, or one that
    // starts with a space, leaves the greeting without a name.
    return QStringLiteral("Hola, ") + nombre.section(u' ', 0, 0);
}

// Null and empty are treated alike, so the sentence it ends, such as "La cedes a ", never stops
// short.
QString nombreOGuion(const std::optional<QString>& nombre) {
    return nombre && !nombre->isEmpty() ? *nombre : QStringLiteral("otro supervisor");
}

// The key becomes the object name, which is what findChild looks up. Without a role, rotulo gets a
// null pointer.
QLabel* lineaDeLaRed(const QString& texto, const QString& clave, QWidget* parent,
                     const char* rol = nullptr) {
    QLabel* etiqueta = rotulo(texto, parent, rol);
    etiqueta->setObjectName(clave);
    return etiqueta;
}

// A card's row: its name in semibold over a muted line, the rest of the row for its end.
QHBoxLayout* filaDeLaRed(const QString& titulo, const QString& linea, const QString& clave,
                         QWidget* dentro) {
    // The row has no parent here; the caller owns it until it adds it to the card's column. Labels
    // are made inside `dentro` from the start.
    auto* fila = new QHBoxLayout;
    fila->setSpacing(12);
    auto* textos = new QVBoxLayout;
    textos->setSpacing(2);
    QLabel* nombre = lineaDeLaRed(titulo, clave + QStringLiteral("-nombre"), dentro);
    QFont negrita = nombre->font();
    negrita.setWeight(QFont::DemiBold);
    nombre->setFont(negrita);
    textos->addWidget(nombre);
    textos->addWidget(lineaDeLaRed(linea, clave + QStringLiteral("-linea"), dentro, "apagado"));
    // Stretch 1 gives the texts the spare width, which pushes whatever the caller appends, a
    // button or an amount, to the right edge.
    fila->addLayout(textos, 1);
    return fila;
}

QLabel* encabezadoDeLaRed(const QString& texto, const QString& clave, QWidget* parent) {
    QLabel* etiqueta = tituloDeSeccion(texto, parent);
    etiqueta->setObjectName(clave);
    return etiqueta;
}

}  // namespace

// The returned task is not kept: the coroutine runs on by itself after the constructor ends, which
// is why cargar watches whether the screen is still alive.
MiRedScreen::MiRedScreen(ServiciosDeLaRed servicios, QWidget* parent)
    : ListaDeLaRed(QStringLiteral("red"), parent), datos_(servicios.api) {
    cargar();
}

MiRedScreen::~MiRedScreen() = default;

// Reads everything again and rebuilds the page. The results stay in locals until both reads are
// in, so a failure leaves resumen_ and cesiones_ as they were.
QCoro::Task<void> MiRedScreen::cargar() {
    const QPointer<MiRedScreen> vivo(this);
    empezar();
    // QCoro tasks start when they are called, not when awaited, so both requests are in flight
    // together and the wait is about that of the slower one.
    QCoro::Task<ResumenDelSupervisor> lecturaDelResumen = datos_.resumen();
    QCoro::Task<std::vector<Cesion>> lecturaDeCesiones = datos_.cesiones();
    // Both reads are awaited before a failure shows, so none is left running unseen.
    std::optional<QString> fallo;
    std::optional<ResumenDelSupervisor> resumen;
    std::vector<Cesion> cesiones;
    try {
        ResumenDelSupervisor leido = co_await std::move(lecturaDelResumen);
        resumen = std::move(leido);
    } catch (const ApiException& e) {
        fallo = e.message();
    }
    try {
        std::vector<Cesion> leidas = co_await std::move(lecturaDeCesiones);
        cesiones = std::move(leidas);
    } catch (const ApiException& e) {
        // When both reads fail, the summary's message is kept and the second one is dropped, so a
        // single error is shown.
        if (!fallo) {
            fallo = e.message();
        }
    }
    // The screen can be destroyed during either wait. One check after both is enough because only
    // locals are touched in between; from here on members are used.
    if (!vivo) {
        co_return;
    }
    if (fallo) {
        error_ = fallo;
        fallar(*fallo);
        co_return;
    }
    // Both members must be set before contenido runs, since it dereferences resumen_ and walks
    // cesiones_.
    resumen_ = std::move(resumen);
    cesiones_ = std::move(cesiones);
    error_.reset();
    mostrar(contenido());
}

// Builds the page from top to bottom out of the stored data. It needs resumen_ to hold a value.
// The returned widget has no parent yet, so the caller must place it.
QWidget* MiRedScreen::contenido() {
    const ResumenDelSupervisor& r = *resumen_;
    auto* pieza = new QWidget;
    pieza->setObjectName(QStringLiteral("red-contenido"));
    auto* columna = new QVBoxLayout(pieza);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(12);
    const AppTheme& tema = AppTheme::of(this);

    QLabel* hola = lineaDeLaRed(saludoDeLaRed(r.nombre), QStringLiteral("red-hola"), pieza);
    hola->setFont(tema.textStyle(TextStyle::headlineSmall, hola->font()));
    columna->addWidget(hola);
    if (r.patrocinador) {
        columna->addWidget(lineaDeLaRed(QStringLiteral("Te invitó ") + *r.patrocinador,
                                        QStringLiteral("red-patrocinador"), pieza, "apagado"));
    }
    columna->addWidget(tarjetaDelMes(pieza));

    // Only pending transfers get a card, and the heading appears only if there is at least one.
    // The pointers go into cesiones_ and are used only within this call, so a later reload can't
    // leave them dangling.
    std::vector<const Cesion*> pendientes;
    for (const Cesion& cesion : cesiones_) {
        if (cesion.pendiente()) {
            pendientes.push_back(&cesion);
        }
    }
    if (!pendientes.empty()) {
        columna->addSpacing(8);
        columna->addWidget(encabezadoDeLaRed(QStringLiteral("Cesiones pendientes"),
                                             QStringLiteral("red-cesiones"), pieza));
        for (const Cesion* cesion : pendientes) {
            columna->addWidget(tarjetaDeCesion(*cesion, pieza));
        }
    }

    columna->addSpacing(8);
    // The number counts all the companies in the list, also those that have not paid; the active
    // ones are counted in the month's card.
    columna->addWidget(encabezadoDeLaRed(QStringLiteral("Mis empresas (%1)").arg(r.empresas.size()),
                                         QStringLiteral("red-empresas"), pieza));
    if (r.empresas.empty()) {
        columna->addWidget(lineaDeLaRed(
            QStringLiteral("Todavía no tienes empresas. Cuando inscribas una, aparece aquí."),
            QStringLiteral("red-sin-empresas"), pieza, "apagado"));
    }
    for (const EmpresaDelSupervisor& empresa : r.empresas) {
        columna->addWidget(tarjetaDeEmpresa(empresa, pieza));
    }

    columna->addSpacing(8);
    columna->addWidget(encabezadoDeLaRed(QStringLiteral("Mi equipo (%1)").arg(r.equipo.size()),
                                         QStringLiteral("red-equipo"), pieza));
    columna->addWidget(lineaDeLaRed(
        QStringLiteral("Ganas el 1 % por cada empresa activa de cada invitado, hasta el 10 % "
                       "de lo suyo."),
        QStringLiteral("red-equipo-nota"), pieza, "apagado"));
    if (r.equipo.empty()) {
        columna->addWidget(lineaDeLaRed(QStringLiteral("Todavía no has invitado a nadie."),
                                        QStringLiteral("red-sin-equipo"), pieza, "apagado"));
    }
    // Guests are keyed by their position, "invitado-0", "invitado-1" and so on, so a key can mean
    // another person after a reload that changes the order.
    int indice = 0;
    for (const InvitadoDelEquipo& invitado : r.equipo) {
        columna->addWidget(tarjetaDeInvitado(invitado, indice++, pieza));
    }
    return pieza;
}

// The amounts and percentages come ready from the summary; nothing is added up here, only
// formatted. Like contenido, it needs resumen_ to be set.
QWidget* MiRedScreen::tarjetaDelMes(QWidget* parent) {
    const ResumenDelSupervisor& r = *resumen_;
    const AppTheme& tema = AppTheme::of(this);
    CuerpoDeTarjeta cuerpo = cuerpoDeTarjeta();
    cuerpo.columna->setSpacing(6);
    QWidget* dentro = cuerpo.dentro;
    cuerpo.columna->addWidget(lineaDeLaRed(QStringLiteral("Lo que llevas en ") + mesLegible(r.mes),
                                           QStringLiteral("red-mes"), dentro));
    QLabel* total = lineaDeLaRed(centavos(r.totalCents), QStringLiteral("red-total"), dentro);
    QFont grande = tema.textStyle(TextStyle::headlineSmall, total->font());
    grande.setWeight(QFont::Bold);
    total->setFont(grande);
    cuerpo.columna->addWidget(total);
    cuerpo.columna->addWidget(lineaDeLaRed(
        QStringLiteral("Estimado con lo pagado hasta hoy. El de verdad sale al cerrar el mes."),
        QStringLiteral("red-nota"), dentro, "apagado"));
    cuerpo.columna->addWidget(lineaDivisoria(dentro));
    // Each arg call fills the lowest marker left, so the order of the calls matters. With 3 active
    // companies at 9 %, the line reads "3 activas → 9 % =" and then the amount. The lone "%" is
    // followed by a space and so is not taken for a marker.
    cuerpo.columna->addWidget(lineaDeLaRed(QStringLiteral("• Tus empresas: %1 activas → %2 % = %3")
                                               .arg(r.empresasActivas)
                                               .arg(r.porcentajeDirecto)
                                               .arg(centavos(r.directaCents)),
                                           QStringLiteral("red-directa"), dentro));
    cuerpo.columna->addWidget(
        lineaDeLaRed(QStringLiteral("• Tu equipo: ") + centavos(r.pasivaCents),
                     QStringLiteral("red-pasiva"), dentro));
    // No next percentage means the top has been reached; the 30 in that text is fixed here and
    // does not follow the data.
    QLabel* siguiente =
        lineaDeLaRed(r.siguientePorcentaje
                         ? QStringLiteral("Con una empresa activa más pasas al %1 % sobre todas.")
                               .arg(*r.siguientePorcentaje)
                         : QStringLiteral("Estás en el tope del 30 %."),
                     QStringLiteral("red-siguiente"), dentro, "primario");
    QFont semi = siguiente->font();
    semi.setWeight(QFont::DemiBold);
    siguiente->setFont(semi);
    cuerpo.columna->addWidget(siguiente);
    return cuerpo.tarjeta(QStringLiteral("red-mes-tarjeta"), parent);
}

QPushButton* MiRedScreen::botonDeAccion(const QString& texto, const QString& clave,
                                        const char* variante, QWidget* parent) {
    auto* boton = new QPushButton(texto, parent);
    boton->setObjectName(clave);
    boton->setProperty("variante", QString::fromLatin1(variante));
    // A reload can rebuild the cards while a request is still running. Reading enCurso_ here makes
    // the new button start disabled too, until terminar enables it.
    boton->setEnabled(!enCurso_.contains(clave));
    return boton;
}

// One card for either side of a transfer: the one who made it can only withdraw it, the one who
// receives it can reject or accept. The button keys, such as "cesion-7-aceptar" for id 7, must
// match those that resolver composes.
QWidget* MiRedScreen::tarjetaDeCesion(const Cesion& cesion, QWidget* parent) {
    const QString clave = QStringLiteral("cesion-") + cesion.id;
    CuerpoDeTarjeta cuerpo = cuerpoDeTarjeta();
    QWidget* dentro = cuerpo.dentro;
    QHBoxLayout* fila =
        filaDeLaRed(cesion.empresa,
                    cesion.hecha ? QStringLiteral("La cedes a ") + nombreOGuion(cesion.aNombre)
                                 : QStringLiteral("Te la cede ") + nombreOGuion(cesion.deNombre),
                    clave, dentro);
    // The transfer is captured by value because cesiones_ is replaced on reload, while the
    // connection lasts as long as its button.
    const auto accion = [this, cesion](QPushButton* boton, AccionDeCesion que) {
        connect(boton, &QPushButton::clicked, this, [this, cesion, que] { resolver(cesion, que); });
    };
    if (cesion.hecha) {
        QPushButton* retirar = botonDeAccion(QStringLiteral("Retirar"),
                                             clave + QStringLiteral("-retirar"), "text", dentro);
        accion(retirar, AccionDeCesion::retirar);
        fila->addWidget(retirar, 0, Qt::AlignVCenter);
    } else {
        QPushButton* rechazar = botonDeAccion(QStringLiteral("Rechazar"),
                                              clave + QStringLiteral("-rechazar"), "text", dentro);
        accion(rechazar, AccionDeCesion::rechazar);
        fila->addWidget(rechazar, 0, Qt::AlignVCenter);
        QPushButton* aceptar = botonDeAccion(QStringLiteral("Aceptar"),
                                             clave + QStringLiteral("-aceptar"), "filled", dentro);
        accion(aceptar, AccionDeCesion::aceptar);
        fila->addWidget(aceptar, 0, Qt::AlignVCenter);
    }
    cuerpo.columna->addLayout(fila);
    return cuerpo.tarjeta(clave, parent);
}

// Shows a company's name, its payment this month and the button to hand it over. The button's key
// must equal the one ceder builds from the same id.
QWidget* MiRedScreen::tarjetaDeEmpresa(const EmpresaDelSupervisor& empresa, QWidget* parent) {
    const QString clave = QStringLiteral("empresa-") + empresa.id;
    CuerpoDeTarjeta cuerpo = cuerpoDeTarjeta();
    QWidget* dentro = cuerpo.dentro;
    auto* fila = new QHBoxLayout;
    fila->setSpacing(12);
    auto* textos = new QVBoxLayout;
    textos->setSpacing(6);
    auto* nombre = new TextoRecortado(empresa.nombre, 2, dentro);
    nombre->setObjectName(clave + QStringLiteral("-nombre"));
    textos->addWidget(nombre);
    // There are three cases. No payment value keeps this neutral text; a value with an active
    // company shows the amount; a value with an inactive one shows the error tone. So a payment of
    // 0 cents on an inactive company reads "Pagó menos que el plan base", not "Sin pagar este
    // mes".
    QString pago = QStringLiteral("Sin pagar este mes");
    TonoDeLaRed tono = TonoDeLaRed::neutro;
    if (empresa.pagoEsteMesCents) {
        pago = empresa.activa ? QStringLiteral("Pagó ") + centavos(*empresa.pagoEsteMesCents)
                              : QStringLiteral("Pagó menos que el plan base");
        tono = empresa.activa ? TonoDeLaRed::bien : TonoDeLaRed::error;
    }
    PildoraTenida* etiqueta = etiquetaDeLaRed(pago, tono, dentro);
    etiqueta->setObjectName(clave + QStringLiteral("-pago"));
    textos->addWidget(etiqueta, 0, Qt::AlignLeft);
    fila->addLayout(textos, 1);
    const QString claveDeCeder = clave + QStringLiteral("-ceder");
    QToolButton* ceder = botonDeIcono(Icono::enviar, QStringLiteral("Ceder a otro supervisor"),
                                      claveDeCeder, dentro);
    ceder->setEnabled(!enCurso_.contains(claveDeCeder));
    // The local button hides the method of the same name, hence `this->`. The company is copied,
    // since the summary that holds it is replaced on reload.
    connect(ceder, &QToolButton::clicked, this, [this, empresa] { this->ceder(empresa); });
    fila->addWidget(ceder, 0, Qt::AlignVCenter);
    cuerpo.columna->addLayout(fila);
    return cuerpo.tarjeta(clave, parent);
}

// A row without actions, so nothing here depends on enCurso_. The amount goes at the end of the
// row, after the stretching texts.
QWidget* MiRedScreen::tarjetaDeInvitado(const InvitadoDelEquipo& invitado, int indice,
                                        QWidget* parent) {
    const QString clave = QStringLiteral("invitado-%1").arg(indice);
    CuerpoDeTarjeta cuerpo = cuerpoDeTarjeta();
    QWidget* dentro = cuerpo.dentro;
    QHBoxLayout* fila = filaDeLaRed(invitado.nombre,
                                    QStringLiteral("%1 empresas activas → %2 %")
                                        .arg(invitado.empresasActivas)
                                        .arg(invitado.porcentaje),
                                    clave, dentro);
    QLabel* monto = textoPlano(centavos(invitado.montoCents), dentro);
    monto->setObjectName(clave + QStringLiteral("-monto"));
    fila->addWidget(monto, 0, Qt::AlignVCenter);
    cuerpo.columna->addLayout(fila);
    return cuerpo.tarjeta(clave, parent);
}

// Asks for the receiver's mail, sends the transfer and reloads. The company is taken by value
// because the coroutine outlives the click that started it, and a reference could dangle after the
// first wait.
QCoro::Task<void> MiRedScreen::ceder(EmpresaDelSupervisor empresa) {
    const QPointer<MiRedScreen> vivo(this);
    const QString clave = QStringLiteral("empresa-") + empresa.id + QStringLiteral("-ceder");
    const QString confirmar = QStringLiteral("Ceder");
    const QString etiqueta = QStringLiteral("Correo del supervisor que la recibe");
    const QString titulo = QStringLiteral("Ceder «") + empresa.nombre + QStringLiteral("»");
    OpcionesDePedirTexto opciones{
        .campo = QStringLiteral("ceder-correo"),
        .explicacion = QStringLiteral("Pasa a otro supervisor en cuanto la acepte. Sus comisiones "
                                      "son para él desde el próximo cierre."),
        .teclado = Qt::ImhEmailCharactersOnly};
    const std::optional<QString> correo =
        co_await pedirTexto(this, confirmar, etiqueta, titulo, opciones);
    // The checks come after the dialog since the screen may have gone, or the same transfer may
    // have been started, while it was open. A missing or empty answer ends here without a request.
    if (!vivo || !correo || correo->isEmpty() || enCurso_.contains(clave)) {
        co_return;
    }
    enCurso_.insert(clave);
    // The button is looked up by name now, not held from before the dialog, because a reload may
    // have replaced its card. If there is none, the request still goes on.
    if (auto* boton = findChild<QWidget*>(clave)) {
        habilitarConSuFoco(boton, false);
    }
    try {
        co_await datos_.ceder(empresa.id, *correo);
        if (!vivo) {
            co_return;
        }
        // The key is released before the reload so that the rebuilt card gets an enabled button.
        terminar(clave);
        showAppSnack(this, QStringLiteral("Cesión enviada. Falta que la acepte."));
        co_await cargar();
    } catch (const ApiException& e) {
        // The failure can also arrive after the screen has gone, and then nothing may be touched.
        // A failed read inside cargar is handled there and does not reach this catch.
        if (vivo) {
            terminar(clave);
            // Prefers the first specific error the exception carries and falls back on its general
            // message.
            showAppSnack(this, e.firstError().value_or(e.message()), true);
        }
    }
}

// Accepts, rejects or withdraws a transfer without asking first, then reloads. Success shows no
// notice; the reloaded list is the answer.
QCoro::Task<void> MiRedScreen::resolver(Cesion cesion, AccionDeCesion accion) {
    const QPointer<MiRedScreen> vivo(this);
    // Indexed by the action's numeric value, so AccionDeCesion must keep the order aceptar,
    // rechazar, retirar from 0. A new action needs its suffix here, or the index runs past the
    // array.
    static const char* const kSufijos[] = {"-aceptar", "-rechazar", "-retirar"};
    const QString clave =
        QStringLiteral("cesion-") + cesion.id + QString::fromLatin1(kSufijos[int(accion)]);
    // There is no wait between this test and the insert, so a second click on the same button
    // can't slip in between. The key includes the action, so accepting does not block rejecting
    // the same transfer.
    if (enCurso_.contains(clave)) {
        co_return;
    }
    enCurso_.insert(clave);
    if (auto* boton = findChild<QWidget*>(clave)) {
        habilitarConSuFoco(boton, false);
    }
    try {
        co_await datos_.resolverCesion(cesion.id, accion);
        if (!vivo) {
            co_return;
        }
        terminar(clave);
        co_await cargar();
    } catch (const ApiException& e) {
        if (vivo) {
            terminar(clave);
            showAppSnack(this, e.message(), true);
        }
    }
}

// Undoes the mark and the disabling for success and failure alike. It must be called only while
// the screen is alive. When the button no longer exists, removing the key is enough, because a
// card built later reads enCurso_.
void MiRedScreen::terminar(const QString& clave) {
    enCurso_.remove(clave);
    if (auto* boton = findChild<QWidget*>(clave)) {
        habilitarConSuFoco(boton, true);
    }
}
