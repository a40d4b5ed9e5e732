/*
 * Shows the people who asked to join through the bot as cards, with a filter by state, a dialog to
 * edit one person's state and note, and a button that loads a ready-made set of products, buttons
 * and questions. cargar() fetches the rows and leaves either them or an error message in members;
 * mostrar() redraws the list from those members, so filtering needs no request. Saving in the
 * dialog sends the change and then loads the list again, so the cards show what the server holds.
 * The requests and dialogs run in coroutines that can outlive the widget, so each holds a QPointer
 * and checks it after a wait before it touches members.
 */
#include "presentation/screens/venta_directa/interesados_screen.h"

#include "core/config/app_config.h"
#include "core/errors/api_exception.h"
#include "core/network/api_client.h"
#include "core/network/encoding.h"
#include "core/theme/app_theme.h"
#include "core/utils/lectores.h"
#include "presentation/providers/auth_provider.h"
#include "presentation/router/app_router.h"
#include "presentation/router/app_routes.h"
#include "presentation/widgets/app_card.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/estados.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/opciones.h"
#include "presentation/widgets/preguntar.h"
#include "presentation/widgets/retirar.h"
#include "presentation/widgets/texto_recortado.h"
#include "presentation/widgets/tirar_para_refrescar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace {

// The list is read from this route as it stands; a change to one person adds that person's id as a
// further segment.
constexpr const char* kRutaDeProspectos = "/api/admin/venta-directa/prospectos";

// Looks the key up in estadosDeInteresado(), the same table that feeds the chips. A state that is
// not in the table is shown as its raw key, so the summary still says something about it.
QString etiquetaDeInteresado(const QString& estado) {
    for (const auto& [clave, etiqueta] : estadosDeInteresado()) {
        if (clave == estado) {
            return etiqueta;
        }
    }
    return estado;
}

// An answer outside these three keys comes back unchanged, so it appears in the summary as the
// server sent it.
QString etiquetaDeInteres(const QString& interes) {
    if (interes == u"consumidor") {
        return QStringLiteral("Comprar como socio");
    }
    if (interes == u"empresario") {
        return QStringLiteral("Hacer negocio");
    }
    if (interes == u"no_sabe") {
        return QStringLiteral("Aún no lo sabe");
    }
    return interes;
}

// The card's and the dialog's state: a missing one is "nuevo".
QString estadoDeLaTarjeta(const Json& interesado) {
    return comoTextoOpcional(interesado, "estado").value_or(QStringLiteral("nuevo"));
}

// "descartado" and any state not named here share the muted colour at the end. The theme is read
// through `w`, and the card passes its parent because the card itself does not exist yet.
QColor colorDeInteresado(const QString& estado, const QWidget* w) {
    const AppTheme& tema = AppTheme::of(w);
    if (estado == u"nuevo") {
        return QColor::fromRgba(AppColors::kAmbar);
    }
    if (estado == u"contactado") {
        return tema.primary;
    }
    if (estado == u"afiliado") {
        return QColor::fromRgba(AppColors::kVerde);
    }
    return tema.onSurfaceVariant;
}

// Reads one counter of the template's answer. When `datos` is not an object the counter is 0, and
// no member is looked up in it.
qint64 cuentaDePlantilla(const Json& datos, std::string_view clave) {
    return datos.is_object() ? numeroTruncado(miembro(datos, clave)) : 0;
}

// One prospect: the avatar in the state's colour, the name, the summary, the chat button.
QWidget* tarjetaDeInteresado(const Json& interesado, std::function<void()> alPulsar,
                             std::function<void()> alChat, QWidget* parent) {
    const QString id = comoTexto(interesado, "id");
    // The row's id goes into the object names of the card, its summary and its chat button, so
    // they differ from card to card as long as the ids do.
    const QString clave = QStringLiteral("interesado-") + id;
    auto* dentro = new QWidget;
    auto* fila = new QHBoxLayout(dentro);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(12);
    const QColor color = colorDeInteresado(estadoDeLaTarjeta(interesado), parent);
    auto* avatar = new QLabel(dentro);
    // The painter takes the colour by value, so it does not depend on this function's locals. The
    // icon loses 9 on each side of the box: a box 40 wide leaves 22 for it.
    avatar->setPixmap(circuloTenido(parent, 40, [color](QPainter& p, const QRectF& caja) {
        p.setPen(Qt::NoPen);
        p.setBrush(conOpacidad(color, 0.15));
        p.drawEllipse(caja);
        pintarIcono(p, Icono::persona, caja.adjusted(9, 9, -9, -9), color);
    }));
    fila->addWidget(avatar, 0, Qt::AlignVCenter);
    auto* textos = new QVBoxLayout;
    textos->setSpacing(2);
    const QString nombre = primerTexto(interesado, {"nombre", "contacto"})
                               .value_or(QStringLiteral("Sin nombre todavía"));
    textos->addWidget(tituloDeTarjeta(nombre, dentro));
    auto* resumen = new TextoRecortado(resumenDeInteresado(interesado), 2, dentro);
    resumen->setObjectName(clave + QStringLiteral("-resumen"));
    resumen->setProperty("rol", QStringLiteral("apagado"));
    textos->addWidget(resumen);
    fila->addLayout(textos, 1);
    QToolButton* chat = botonDeIcono(Icono::chat, QStringLiteral("Abrir su chat"),
                                     clave + QStringLiteral("-chat"), dentro);
    // With `dentro` as context, the connection ends when the card's content is destroyed, and the
    // callback cannot run after that.
    QObject::connect(chat, &QToolButton::clicked, dentro, std::move(alChat));
    fila->addWidget(chat, 0, Qt::AlignVCenter);
    auto* tarjeta = new AppCard(dentro, QMargins(16, 12, 12, 12), std::move(alPulsar), parent);
    tarjeta->setObjectName(clave);
    return tarjeta;
}

}  // namespace

// The keys are the values compared with a row's "estado" and sent back when saving; the second
// texts are only for display. The order here is the order of the chips in the filter and in the
// dialog. The table is built on the first call and lives until the program ends, so the returned
// reference stays valid.
const std::vector<std::pair<QString, QString>>& estadosDeInteresado() {
    static const std::vector<std::pair<QString, QString>> estados = {
        {QStringLiteral("nuevo"), QStringLiteral("Nuevo")},
        {QStringLiteral("contactado"), QStringLiteral("Contactado")},
        {QStringLiteral("afiliado"), QStringLiteral("Se afilió")},
        {QStringLiteral("descartado"), QStringLiteral("Descartado")},
    };
    return estados;
}

// Counts the rows that are both "nuevo" and at the step "listo"; each comparison adds 0 or 1. With
// one row nuevo/listo, one nuevo at another step and one contactado/listo, the result is 1:
// someone still answering the bot is not yet waiting for a call.
int sinContactar(const std::vector<Json>& interesados) {
    int cuenta = 0;
    for (const Json& interesado : interesados) {
        cuenta +=
            textoDe(interesado, "estado") == u"nuevo" && textoDe(interesado, "paso") == u"listo";
    }
    return cuenta;
}

// Joins the parts that exist, in a fixed order; the state is the one part that is there for every
// row. A half-answered "empresario" from Lima, contacted, created on 5 March and with the note
// "llamar" gives "Lima · Hacer negocio · a medio contestar · Contactado · 5/3 · «llamar»".
QString resumenDeInteresado(const Json& interesado) {
    QStringList partes;
    if (const auto ciudad = comoTextoOpcional(interesado, "ciudad")) {
        partes << *ciudad;
    }
    if (const auto interes = comoTextoOpcional(interesado, "interes")) {
        partes << etiquetaDeInteres(*interes);
    }
    if (textoDe(interesado, "paso") != u"listo") {
        partes << QStringLiteral("a medio contestar");
    }
    partes << etiquetaDeInteresado(estadoDeLaTarjeta(interesado));
    if (const auto creado = fechaLeida(miembro(interesado, "createdAt"))) {
        // The day is taken after the change to local time, which can move it: 02:00 UTC on 2 March
        // is still 1 March five hours west, and shows as "1/3". Day and month carry no leading
        // zero, and the year is left out.
        const QDate dia = creado->toLocalTime().date();
        partes << QString::number(dia.day()) + u'/' + QString::number(dia.month());
    }
    if (const QString nota = comoTexto(interesado, "nota"); !nota.isEmpty()) {
        partes << QStringLiteral("«") + nota + QStringLiteral("»");
    }
    return partes.join(QStringLiteral(" · "));
}

// Turns the counters of the answer into the notice for the user. With productos 16, opciones 4 and
// preguntas 7 it reads "16 productos, 4 botones y 7 preguntas cargados…"; note that "opciones" is
// what the user knows as "botones".
QString textoDePlantilla(const Json& respuesta) {
    const Json& datos = miembro(respuesta, "data");
    const qint64 opciones = cuentaDePlantilla(datos, "opciones");
    const qint64 productos = cuentaDePlantilla(datos, "productos");
    const qint64 preguntas = cuentaDePlantilla(datos, "preguntas");
    // One counter above zero is enough for the long text, so a load that adds just 2 buttons names
    // the other two kinds with 0.
    if (opciones + productos + preguntas == 0) {
        return QStringLiteral("Ya estaba cargada.");
    }
    return QString::number(productos) + QStringLiteral(" productos, ") + QString::number(opciones) +
           QStringLiteral(" botones y ") + QString::number(preguntas) +
           QStringLiteral(" preguntas cargados, apagados. Revísalos en Conocimiento.");
}

// Builds the parts that stay for the screen's whole life: header, template button, filter and the
// empty layout `cuerpo_`. What changes with the data is put into `cuerpo_` by mostrar().
InteresadosScreen::InteresadosScreen(ServiciosDeVentaDirecta servicios, QWidget* parent)
    : QWidget(parent), servicios_(servicios) {
    auto* contenido = new QWidget;
    QVBoxLayout* columna =
        empezarPaginaDeVentaDirecta(this, QStringLiteral("interesados"), contenido);
    auto* cabecera = new QHBoxLayout;
    auto* titulos = new QVBoxLayout;
    titulos->setSpacing(2);
    titulos->addWidget(tituloDePagina(QStringLiteral("Interesados"), this, contenido));
    resumen_ = rotulo(QString(), contenido, "apagado");
    resumen_->setObjectName(QStringLiteral("interesados-resumen"));
    titulos->addWidget(resumen_);
    cabecera->addLayout(titulos, 1);
    plantilla_ = new QPushButton(QStringLiteral("Plantilla de marca"), contenido);
    plantilla_->setObjectName(QStringLiteral("interesados-plantilla"));
    plantilla_->setProperty("variante", QStringLiteral("outlined"));
    plantilla_->setIcon(icono(Icono::libro, AppTheme::of(this).primary));
    connect(plantilla_, &QPushButton::clicked, this, [this] { plantilla(); });
    cabecera->addWidget(plantilla_, 0, Qt::AlignTop);
    columna->addLayout(cabecera);

    QList<Opcion> opciones{{QStringLiteral("todos"), QStringLiteral("Todos"),
                            QStringLiteral("interesados-filtro-todos")}};
    for (const auto& [clave, etiqueta] : estadosDeInteresado()) {
        opciones.append({clave, etiqueta, QStringLiteral("interesados-filtro-") + clave});
    }
    auto* filtro = new ChoiceChips(opciones, false, contenido);
    filtro->setObjectName(QStringLiteral("interesados-filtro"));
    filtro->partirEnLineas();
    // The selection is set before the connection is made, so nothing it might emit can reach
    // mostrar() while `cuerpo_` has not been created yet.
    filtro->setSeleccion(QStringLiteral("todos"));
    connect(filtro, &ChoiceChips::seleccionCambiada, this, [this](const QString& valor) {
        filtro_ = valor == u"todos" ? std::nullopt : std::optional(valor);
        mostrar();
    });
    columna->addWidget(filtro);

    cuerpo_ = new QVBoxLayout;
    cuerpo_->setContentsMargins(0, 0, 0, 0);
    columna->addLayout(cuerpo_);
    columna->addStretch();
    // The refresh callback returns the task of cargar(), so the caller has something to wait on
    // until the load is over.
    columna_ = columnaDeVentaDirecta(
        contenido, QStringLiteral("interesados-columna"), [this] { return cargar(); }, this);
    // Must come after the widgets above: mostrar() uses `resumen_`, `plantilla_`, `cuerpo_` and
    // `columna_` without checking them.
    mostrar();
    // The first load waits for the event loop, once the constructor has finished; if the screen is
    // destroyed before that, the queued call is dropped with it. The task is not kept: a QCoro
    // coroutine runs on without its Task object, which is why cargar() guards itself with a
    // QPointer.
    QMetaObject::invokeMethod(
        this, [this] { cargar(); }, Qt::QueuedConnection);
}

InteresadosScreen::~InteresadosScreen() = default;

// Without a signed-in user the answer is no. mostrar() asks again on each redraw, so the template
// button follows the current user from the next redraw on.
bool InteresadosScreen::gestiona() const {
    const std::optional<AdminUser> usuario = servicios_.auth.user();
    return usuario && usuario->canManageKnowledge();
}

// Redraws everything that depends on the members: the summary line, the template button and the
// list, which is built anew as one piece. Whoever changes one of those members calls this
// afterwards, or the screen keeps the old picture.
void InteresadosScreen::mostrar() {
    // Counts over all the loaded rows, not the filtered ones, so choosing a chip does not change
    // the number in the header.
    const int cuenta = sinContactar(interesados_);
    resumen_->setText(cuenta == 0 ? QStringLiteral("Quienes pidieron afiliarse por el bot.")
                                  : QString::number(cuenta) +
                                        QStringLiteral(" sin contactar. Quien espera un día ya se "
                                                       "afilió con otro."));
    plantilla_->setVisible(gestiona());
    plantilla_->setEnabled(!cargandoPlantilla_);

    auto* pieza = new QWidget;
    auto* lista = new QVBoxLayout(pieza);
    lista->setContentsMargins(0, 0, 0, 0);
    lista->setSpacing(10);
    std::vector<Json> visibles;
    for (const Json& interesado : interesados_) {
        if (!filtro_ || textoDe(interesado, "estado") == *filtro_) {
            visibles.push_back(interesado);
        }
    }
    // The order decides what wins: loading, then an error, then the empty notice, then the cards.
    // After a failed reload `interesados_` still holds the earlier rows, but the error takes their
    // place on screen.
    if (cargando_) {
        lista->addWidget(cargandoCentrado(QStringLiteral("interesados-cargando"), pieza));
    } else if (error_) {
        auto* fallo = new ErrorState(
            *error_, [this] { cargar(); }, pieza);
        fallo->setObjectName(QStringLiteral("interesados-error"));
        lista->addWidget(fallo);
    } else if (visibles.empty()) {
        auto* vacio = new EmptyState(
            Icono::buscarPersona, QStringLiteral("Todavía no hay interesados"),
            QStringLiteral("Cuando alguien elija «Quiero afiliarme» en el chat, aparece aquí y te "
                           "llega un aviso."),
            std::nullopt, {}, pieza);
        vacio->setObjectName(QStringLiteral("interesados-vacio"));
        lista->addWidget(vacio);
    } else {
        for (const Json& interesado : visibles) {
            const QString conversacion = comoTexto(interesado, "conversationId");
            // The callbacks keep their own copies of the row and of the conversation id, because
            // `visibles` ends with this call and a reload replaces `interesados_`.
            lista->addWidget(tarjetaDeInteresado(
                interesado, [this, interesado] { cambiar(interesado); },
                [this, conversacion] {
                    servicios_.router.go(AppRoutes::conversacion(conversacion));
                },
                pieza));
        }
    }
    // The piece returned is kept as the one that the next redraw has to replace.
    pieza_ = reemplazarPieza(cuerpo_, pieza_, pieza, columna_);
}

// Serves the first load, the pull to refresh, the retry button and the reload after a save. It
// does not turn `cargando_` on, so during a reload the current content stays in view until the
// answer arrives.
QCoro::Task<void> InteresadosScreen::cargar() {
    const QPointer<InteresadosScreen> vivo(this);
    // Numbers the loads so that only the latest may write. If load 1 is still waiting when load 2
    // starts, the counter is 2; the answer to load 1 finds 2 instead of its own 1 and is dropped,
    // whichever arrives first.
    const int esta = ++numeroDeCarga_;
    const QString ruta = QString::fromLatin1(kRutaDeProspectos);
    try {
        const Json respuesta = co_await servicios_.api.get(ruta);
        if (!vivo || numeroDeCarga_ != esta) {
            co_return;
        }
        // The rows are gathered apart and moved in at the end, so `interesados_` changes in one
        // step. Entries that are not objects are skipped, since the rest of the screen reads
        // fields from each row.
        std::vector<Json> leidos;
        for (const Json& interesado : lista(respuesta, "data")) {
            if (interesado.is_object()) {
                leidos.push_back(interesado);
            }
        }
        interesados_ = std::move(leidos);
        // Needed after a good load because mostrar() puts an error ahead of the rows: an old
        // message would keep hiding them.
        error_.reset();
    } catch (const ApiException& e) {
        // The same check as for an answer: the failure of an overtaken load must not cover the
        // result of the newer one.
        if (!vivo || numeroDeCarga_ != esta) {
            co_return;
        }
        error_ = e.message();
    }
    // Reached on success and on failure, but not by an overtaken load, so that one cannot end the
    // loading state while the newer one is still waiting.
    cargando_ = false;
    mostrar();
}

// Takes the row by value so that the coroutine owns it during the waits; a reference into the
// card's callback could dangle once a redraw replaces the cards.
QCoro::Task<void> InteresadosScreen::cambiar(Json interesado) {
    const QPointer<InteresadosScreen> vivo(this);
    const QString nombre =
        comoTextoOpcional(interesado, "nombre").value_or(QStringLiteral("Interesado"));
    HojaDeDialogo dialogo = hojaDeDialogo(nombre);
    QList<Opcion> opciones;
    for (const auto& [clave, etiqueta] : estadosDeInteresado()) {
        opciones.append({clave, etiqueta, QStringLiteral("cambio-interesado-estado-") + clave});
    }
    auto* chips = new ChoiceChips(opciones, false, dialogo.raiz);
    chips->setObjectName(QStringLiteral("cambio-interesado-estado"));
    chips->partirEnLineas();
    // A row without a state starts on "nuevo", the same as its card shows, and saving sends that
    // state even if the user only edited the note.
    chips->setSeleccion(estadoDeLaTarjeta(interesado));
    dialogo.columna->addWidget(chips);
    dialogo.columna->addWidget(etiquetaDeCampo(QStringLiteral("Nota"), dialogo.raiz));
    QPlainTextEdit* nota = campoDeVariasLineas(2, 4, 1000, dialogo.raiz);
    nota->setObjectName(QStringLiteral("cambio-interesado-nota"));
    nota->setAccessibleName(QStringLiteral("Nota"));
    nota->setPlaceholderText(QStringLiteral("Ej.: lo llamo el martes; quiere el kit de inicio"));
    nota->setPlainText(comoTexto(interesado, "nota"));
    dialogo.columna->addWidget(nota);
    QPushButton* no =
        dialogo.boton(QStringLiteral("Cancelar"), QStringLiteral("cambio-interesado-no"), "text");
    QPushButton* si =
        dialogo.boton(QStringLiteral("Guardar"), QStringLiteral("cambio-interesado-si"), "filled");
    AppSheet* hoja = dialogo.hoja(this, QStringLiteral("cambio-interesado"), 420);
    connect(no, &QPushButton::clicked, hoja, &QDialog::reject);
    connect(si, &QPushButton::clicked, hoja, &QDialog::accept);
    // What the dialog holds is read before it goes.
    auto elegido = std::make_shared<std::pair<QString, QString>>();
    // The coroutine and this callback share `elegido`, so the values remain readable after the
    // dialog's widgets are gone. If the dialog is not accepted the pair stays empty, and the
    // return below keeps it from being sent.
    connect(hoja, &QDialog::accepted, this, [elegido, chips, nota] {
        *elegido = {chips->seleccion(), nota->toPlainText().trimmed()};
    });
    const int codigo = co_await hoja->abrir();
    // Cancelling or dismissing ends here without a request. The second check covers a screen
    // destroyed while the dialog was open: `servicios_` belongs to it and could no longer be used.
    if (codigo != QDialog::Accepted || !vivo) {
        co_return;
    }
    try {
        const QString ruta = Ruta(QString::fromLatin1(kRutaDeProspectos))
                                 .segmento(comoTexto(interesado, "id"))
                                 .texto();
        Json cuerpo = Json::object();
        // State and note travel together whichever of them changed. A note that was cleared goes
        // as empty text, not as a missing field.
        cuerpo["estado"] = utf8(elegido->first);
        cuerpo["nota"] = utf8(elegido->second);
        const Json respuesta = co_await servicios_.api.put(ruta, std::move(cuerpo));
        Q_UNUSED(respuesta);
        if (!vivo) {
            co_return;
        }
        // Loads again instead of patching the row, so the card, the filter and the count in the
        // header agree. cargar() catches its own ApiException, so a failed reload appears as the
        // error in the list, while the notice below is for a failed save. Nothing here uses the
        // screen after this wait, so no further check is needed.
        co_await cargar();
    } catch (const ApiException& e) {
        if (vivo) {
            showAppSnack(this, e.message(), true);
        }
    }
}

// Asks first, then has the server load the template and reports what was added. It does not reload
// the list, because the template brings no people.
QCoro::Task<void> InteresadosScreen::plantilla() {
    const QPointer<InteresadosScreen> vivo(this);
    const QString marca = QString::fromUtf8(AppConfig::kMarcaDeVentaDirecta);
    Pregunta pregunta{
        .titulo = QStringLiteral("Plantilla de ") + marca,
        .texto = QStringLiteral(
            "Carga los 16 productos de la marca con su precio, los botones del menú (productos y "
            "precios, estado del pedido, oficinas, «ya soy de la red») y 7 preguntas "
            "frecuentes.\n\n"
            "LLEGAN APAGADOS: los productos, en Conocimiento › Productos; los botones, en "
            "Conocimiento › Botones; las preguntas, en Conocimiento › Mejorar › Propuestas por "
            "revisar. Revisa los precios y enciéndelos: el bot no dice ninguno hasta entonces."),
        .no = QStringLiteral("Cancelar"),
        .si = QStringLiteral("Cargar"),
        .clave = QStringLiteral("plantilla-de-marca")};
    const bool si = co_await preguntar(this, std::move(pregunta));
    if (!si || !vivo) {
        co_return;
    }
    // Set only after the user confirms, so cancelling leaves the button as it was. The redraw
    // disables the button, which keeps a second click from sending another request while this one
    // is running.
    cargandoPlantilla_ = true;
    mostrar();
    try {
        const QString ruta = Ruta(QStringLiteral("/api/admin/venta-directa/plantillas"))
                                 .segmento(QString::fromUtf8(AppConfig::kPlantillaDeVentaDirecta))
                                 .texto();
        const Json respuesta = co_await servicios_.api.post(ruta);
        if (!vivo) {
            co_return;
        }
        showAppSnack(this, textoDePlantilla(respuesta));
    } catch (const ApiException& e) {
        if (vivo) {
            showAppSnack(this, e.message(), true);
        }
    }
    // Placed after the try block so that success and an ApiException both enable the button again;
    // with a reset only on success, a failed load would leave it disabled for as long as the
    // screen lives.
    if (vivo) {
        cargandoPlantilla_ = false;
        mostrar();
    }
}
