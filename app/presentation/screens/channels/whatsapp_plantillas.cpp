/*
 * Two WhatsApp cards, one for the appointment reminder template and one for the contact greeting,
 * show how Meta's review stands and let the user have the template created there. Each constructor
 * builds its widgets, draws them from the fields and leaves the first request to the event loop.
 * From then on the work runs in coroutines that change fields and call `mostrar`, which derives
 * visibility, changing texts and enabled states from those fields. A coroutine can outlive its
 * card, so members are touched after a `co_await` only once a `QPointer` shows that the card still
 * exists. The helpers turn failed requests into values, so the cards can always leave their
 * loading or creating state.
 */
#include "presentation/screens/channels/whatsapp_plantillas.h"

#include "core/errors/lectura_estricta.h"
#include "core/network/api_client.h"
#include "core/theme/app_theme.h"
#include "core/utils/json.h"
#include "core/utils/registro.h"
#include "presentation/widgets/app_card.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/desplegable.h"
#include "presentation/widgets/fila_que_se_parte.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/pildora_tenida.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>
#include <string_view>

namespace {

constexpr const char* kRutaDePlantillas = "/api/admin/channels/plantillas";
// Used with two verbs: `guardar` PUTs the form here and `quitar` sends DELETE to the same path.
constexpr const char* kRutaDelRecordatorio = "/api/admin/channels/plantillas/recordatorio";
constexpr const char* kEstadoDelRecordatorio = "/api/admin/channels/plantillas/recordatorio/estado";
constexpr const char* kCrearRecordatorio = "/api/admin/channels/plantillas/recordatorio/crear";
constexpr const char* kEstadoDelContacto = "/api/admin/channels/plantillas/contacto/estado";
constexpr const char* kCrearContacto = "/api/admin/channels/plantillas/contacto/crear";

// These words are compared exactly, case included: "approved" would not match and would count as
// no state.
const QString kMetaAprobada = QStringLiteral("APPROVED");
const QString kMetaPendiente = QStringLiteral("PENDING");
const QString kMetaRechazada = QStringLiteral("REJECTED");
const QString kMetaPausada = QStringLiteral("PAUSED");

// Meta's review state as the server reports it; anything else reads as none.
std::optional<QString> estadoDeMeta(const std::optional<QString>& texto) {
    // An unlisted state thus behaves like an absent one further on: the contact card, for
    // instance, will offer creation again.
    if (texto && (*texto == kMetaAprobada || *texto == kMetaPendiente || *texto == kMetaRechazada ||
                  *texto == kMetaPausada)) {
        return texto;
    }
    return std::nullopt;
}

// A text of a creation answer: none when missing or null; another type makes the answer
// unreadable.
std::optional<QString> textoDeLaCreacion(const Json& data, std::string_view clave) {
    // The raw value is looked at before `textoDe` reads it, to keep two cases apart: null is an
    // ordinary absence, while a number or an object is an error.
    const Json& valor = miembro(data, clave);
    if (valor.is_null()) {
        return std::nullopt;
    }
    if (!valor.is_string()) {
        noEs("un texto", clave);
    }
    return textoDe(data, clave);
}

// An empty reason counts as none, so that "Meta la rechazó: " is not shown with nothing after it.
bool hayMotivoDeMeta(const std::optional<QString>& motivo) {
    return motivo && !motivo->isEmpty();
}

// The answer of a read whose failure the card leaves unsaid (it is logged as `que`); none
// when it failed.
QCoro::Task<std::optional<Json>> leerPlantillaSinAvisar(ApiClient& api, QString ruta,
                                                        const char* que) {
    // `ruta` is taken by value and therefore lives in the coroutine's frame across the suspension.
    // `que` is a bare pointer that is read after it, so callers must pass text that lasts, such as
    // a literal.
    try {
        OpcionesDeGet opciones;
        Json respuesta = co_await api.get(ruta, opciones);
        co_return respuesta;
    } catch (const ApiException& e) {
        // A failure reported by the API is logged as information under the network category;
        // anything else, such as an answer that cannot be read, is a warning under the interface's
        // category.
        qCInfo(lcNetwork) << que << e.message();
    } catch (const std::exception& e) {
        qCWarning(lcUi) << que << e.what();
    }
    // Reached only after one of the handlers above. Callers take the empty result as "keep what
    // you had".
    co_return std::nullopt;
}

// A state answer: `puedeCrearse` at the top, Meta's state and reason under "data".
PlantillaEnMeta plantillaEnMeta(const Json& respuesta) {
    const Json& data = miembro(respuesta, "data");
    // The values go by position, so they must follow the order of the fields in `PlantillaEnMeta`.
    // Without `puedeCrearse` the answer counts as false, and the cards then do not let the user
    // create the template.
    return {booleano(respuesta, "puedeCrearse", false),
            estadoDeMeta(comoTextoOpcional(data, "estado")), comoTextoOpcional(data, "motivo")};
}

// The outcome of a creation in Meta: the answer's "data" when it is an object, with its state
// and reason, or the error text.
struct CreacionEnMeta {
    // May be none after a successful creation, when the answer brings no object. The cards then
    // keep the review state they already had.
    std::optional<Json> data;
    std::optional<QString> estado;
    std::optional<QString> motivo;
    // Its absence is what marks success; the other fields may all be empty in either case.
    std::optional<QString> error;
};

// POSTs `ruta` without a body. Every failure ends as the error text, whatever threw, so that
// no card is left creating.
QCoro::Task<CreacionEnMeta> crearEnMeta(ApiClient& api, QString ruta) {
    // Starts with every field empty, which already means "created, nothing more known". The steps
    // below only add to it or replace it with an error.
    CreacionEnMeta creacion;
    try {
        OpcionesDePost opciones;
        const Json respuesta = co_await api.post(ruta, opciones);
        const Json& data = miembro(respuesta, "data");
        if (data.is_object()) {
            // State and reason are checked before `data` is copied. A value of the wrong type
            // makes the whole answer a failure, even though the POST itself came back.
            creacion.estado = estadoDeMeta(textoDeLaCreacion(data, "estado"));
            creacion.motivo = textoDeLaCreacion(data, "motivo");
            creacion.data = data;
        }
    } catch (const ApiException& e) {
        // Both handlers go back to an empty result first. `estado` may already be filled when a
        // later step throws, and an error must not travel with half a result, because the contact
        // card applies `data` whenever it is there.
        creacion = {};
        creacion.error = e.message();
    } catch (const std::exception& e) {
        // The details go to the log only and the card gets a general sentence. An `ApiException`
        // is different: its own message is shown to the user.
        qCWarning(lcUi) << "No se creó una plantilla en Meta:" << e.what();
        creacion = {};
        creacion.error = QStringLiteral("No se pudo crear la plantilla.");
    }
    co_return creacion;
}

// What a chip needs to draw a review state. It is kept apart from the state itself because the
// reminder card also builds one for "Guardada", which is not a state of Meta's.
struct AspectoDeRevision {
    QString etiqueta;
    QColor color;
};

// An empty optional compares unequal to every state, so a missing state needs no test of its own
// and falls through to the end.
std::optional<AspectoDeRevision> aspectoDeRevision(const std::optional<QString>& estado,
                                                   const AppTheme& tema) {
    if (estado == kMetaAprobada) {
        return AspectoDeRevision{QStringLiteral("Aprobada"), QColor::fromRgba(AppColors::kVerde)};
    }
    if (estado == kMetaPendiente) {
        return AspectoDeRevision{QStringLiteral("En revisión"),
                                 QColor::fromRgba(AppColors::kAmbar)};
    }
    // Only the rejection takes its colour from the current theme; the other states use fixed
    // palette colours.
    if (estado == kMetaRechazada) {
        return AspectoDeRevision{QStringLiteral("Rechazada"), tema.error};
    }
    if (estado == kMetaPausada) {
        return AspectoDeRevision{QStringLiteral("Pausada"), QColor::fromRgba(AppColors::kAmbar)};
    }
    return std::nullopt;
}

// The compact chip of a review state; hidden without one.
class ChipDeRevision final : public PildoraTenida {
public:
    // Starts hidden, so that an empty pill is not seen before the first `poner`.
    explicit ChipDeRevision(QWidget* parent) : PildoraTenida(parent) { hide(); }

    // Takes an optional and so hides the base's `poner` instead of overriding it. The cards must
    // call it through `ChipDeRevision`, hence the casts in `mostrar`. Without an aspect the old
    // label stays in place, unseen.
    void poner(const std::optional<AspectoDeRevision>& aspecto) {
        if (aspecto) {
            PildoraTenida::poner(aspecto->etiqueta, aspecto->color);
        }
        setVisible(aspecto.has_value());
    }
};

// A glyph in `color` before a wrapping text with the style sheet's `rol` (none for the plain
// one), named `clave` and its text `clave` + "-texto"; the text's label goes to `etiqueta` when
// asked for.
QWidget* lineaDePlantilla(Icono glifo, const QColor& color, const QString& texto, const char* rol,
                          const QString& clave, QWidget* parent, QLabel** etiqueta = nullptr) {
    auto* linea = new QWidget(parent);
    linea->setObjectName(clave);
    auto* fila = new QHBoxLayout(linea);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(8);
    auto* marca = new QLabel(linea);
    marca->setPixmap(icono(glifo, color).pixmap(18, 18));
    // Aligned to the top so that the glyph stays beside the first line when the text wraps over
    // several.
    fila->addWidget(marca, 0, Qt::AlignTop);
    QLabel* dicho = rotulo(texto, linea, rol);
    dicho->setObjectName(clave + QStringLiteral("-texto"));
    fila->addWidget(dicho, 1);
    // Needed by a caller that changes the text later, as the reminder card does with the reason of
    // a rejection. Lines with a fixed text leave it out.
    if (etiqueta) {
        *etiqueta = dicho;
    }
    return linea;
}

// A field under its label, with its caption below in small muted type.
QWidget* campoDePlantilla(const QString& etiqueta, QWidget* campo, const QString& leyenda,
                          QWidget* parent) {
    auto* grupo = new QWidget(parent);
    auto* columna = new QVBoxLayout(grupo);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(4);
    QLabel* nombre = textoPlano(etiqueta, grupo);
    nombre->setFont(AppTheme::of(parent).textStyle(TextStyle::labelLarge, nombre->font()));
    columna->addWidget(nombre);
    // The callers create the field without a parent. From here on the group owns it and deletes it
    // with itself.
    campo->setParent(grupo);
    columna->addWidget(campo);
    columna->addWidget(notaPequena(leyenda, grupo));
    return grupo;
}

// The light box that holds a template's text.
QFrame* cajaDeLaPlantilla(const QString& clave, QWidget* parent) {
    auto* caja = new QFrame(parent);
    caja->setObjectName(clave);
    // Set while the box is being built: Qt does not reapply a style sheet by itself when a
    // property changes after the widget has been styled.
    caja->setProperty("rol", QStringLiteral("banda"));
    auto* columna = new QVBoxLayout(caja);
    // The callers do not get this column returned; they add their labels through `caja->layout()`.
    columna->setContentsMargins(14, 12, 14, 12);
    columna->setSpacing(6);
    return caja;
}

// Gives only the look and the name. The caller connects the click, places the button and, when the
// label varies, passes an empty text for `mostrar` to fill.
QPushButton* botonDeTextoDePlantilla(const QString& texto, const QString& clave, QWidget* parent) {
    auto* boton = new QPushButton(texto, parent);
    boton->setObjectName(clave);
    boton->setProperty("variante", QStringLiteral("text"));
    return boton;
}

}  // namespace

// ---- The reminder template

PlantillasWhatsApp::PlantillasWhatsApp(ApiClient& api, QWidget* parent)
    : QWidget(parent), api_(api) {
    setObjectName(QStringLiteral("plantilla-recordatorio"));
    construir();
    // Must come after `construir`, since `mostrar` uses the widget pointers without checking them.
    // It puts the card into its first state before any request goes out.
    mostrar();
    // Waits for the event loop, so the requests begin once the constructor has returned and its
    // caller has had time to connect to `mirada`. With `this` as context the call is dropped if
    // the card goes first.
    QTimer::singleShot(0, this, [this] { empezar(); });
}

// The reads run one after the other: when `cargar` ends the card is already usable, and Meta's
// state fills in later without holding it back.
QCoro::Task<void> PlantillasWhatsApp::empezar() {
    const QPointer<PlantillasWhatsApp> vivo(this);
    co_await cargar();
    // `cargar` also returns normally when the card has died during its request, so the check has
    // to be repeated here before another member is called.
    if (!vivo) {
        co_return;
    }
    co_await mirarEnMeta();
}

QCoro::Task<void> PlantillasWhatsApp::cargar() {
    const QPointer<PlantillasWhatsApp> vivo(this);
    const QString ruta = QString::fromLatin1(kRutaDePlantillas);
    const std::optional<Json> leida =
        co_await leerPlantillaSinAvisar(api_, ruta, "No se leyeron las plantillas de WhatsApp:");
    if (!vivo) {
        co_return;
    }
    // Cleared after a failed read too: the card then opens with its current values instead of
    // waiting for ever.
    cargando_ = false;
    if (leida) {
        tomarLista(*leida);
    }
    mostrar();
}

// Accepts the list either under "data" or as the whole answer. The suggestion is looked for at the
// top level of the answer, beside "data" and not inside it.
void PlantillasWhatsApp::tomarLista(const Json& respuesta) {
    const Json& plantillas = respuesta.is_object() && respuesta.contains("data")
                                 ? miembro(respuesta, "data")
                                 : respuesta;
    // Points into `respuesta` and is valid only while that lives, so it stays local and the texts
    // are read out of it below.
    const Json* recordatorio = nullptr;
    if (plantillas.is_array()) {
        for (const Json& plantilla : plantillas) {
            // Entries that are not objects are skipped before any member is read. The first
            // reminder wins and later ones are ignored.
            if (plantilla.is_object() && textoDe(plantilla, "proposito") == u"recordatorio") {
                recordatorio = &plantilla;
                break;
            }
        }
    }
    // Assigned in both directions: a list without a reminder also clears the mark, which hides
    // "Quitarla" and the "Guardada" chip.
    guardada_ = recordatorio != nullptr;
    if (recordatorio) {
        nombre_ = comoTexto(*recordatorio, "nombre");
        idioma_ = comoTexto(*recordatorio, "idioma", QStringLiteral("es"));
        categoria_ = comoTexto(*recordatorio, "categoria", QStringLiteral("utility"));
    }
    const Json& sugerida = miembro(respuesta, "sugerida");
    if (sugerida.is_object()) {
        sugerido_ = comoTexto(sugerida, "texto");
        // Emptied first, so the gaps of the new suggestion replace the previous ones instead of
        // being added to them.
        huecos_.clear();
        for (const Json& hueco : lista(sugerida, "huecos")) {
            huecos_ << textoDeValor(hueco);
        }
        // A saved template keeps its own name and language. With "cita_v2" saved and
        // "recordatorio_de_cita" suggested, the form shows "cita_v2" while the box above still
        // shows the suggested text. The category is not taken from the suggestion.
        if (!recordatorio) {
            nombre_ = comoTexto(sugerida, "nombre");
            idioma_ = comoTexto(sugerida, "idioma", QStringLiteral("es"));
        }
    }
}

// Runs at the start, after a save and from "Comprobar". It does not touch the form's fields, so it
// cannot overwrite a name that is being typed.
QCoro::Task<void> PlantillasWhatsApp::mirarEnMeta() {
    const QPointer<PlantillasWhatsApp> vivo(this);
    const QString ruta = QString::fromLatin1(kEstadoDelRecordatorio);
    const std::optional<Json> leida = co_await leerPlantillaSinAvisar(
        api_, ruta, "No se leyó el estado del recordatorio en Meta:");
    if (!vivo) {
        co_return;
    }
    // A failed read leaves the last known state on screen; a good one replaces state, reason and
    // `puedeCrearse` together.
    if (leida) {
        meta_ = plantillaEnMeta(*leida);
    }
    mostrar();
    // Emitted after the redraw and also when the read failed, so it means "the look has ended",
    // not "the state is known".
    Q_EMIT mirada();
}

QCoro::Task<void> PlantillasWhatsApp::crearla() {
    const QPointer<PlantillasWhatsApp> vivo(this);
    // Set and drawn before the request: `mostrar` disables the button, so a second click cannot
    // send a second creation while this one is under way.
    creando_ = true;
    error_.reset();
    mostrar();
    const QString ruta = QString::fromLatin1(kCrearRecordatorio);
    const CreacionEnMeta creacion = co_await crearEnMeta(api_, ruta);
    if (!vivo) {
        co_return;
    }
    creando_ = false;
    error_ = creacion.error;
    // On an error the name, the review state and the saved mark stay as they were. The button is
    // enabled again, so the user can retry.
    if (creacion.error) {
        mostrar();
        co_return;
    }
    // Holds even when the answer has no "data": without an error the template counts as saved, and
    // the chip falls back to "Guardada" if no state is known.
    guardada_ = true;
    if (creacion.data) {
        nombre_ = comoTexto(*creacion.data, "nombre");
        idioma_ = comoTexto(*creacion.data, "idioma", QStringLiteral("es"));
        // State and reason are set one by one because the outcome of a creation does not carry
        // `puedeCrearse`, which keeps the value of the last state read.
        meta_.estado = creacion.estado;
        meta_.motivo = creacion.motivo;
    }
    mostrar();
    showAppSnack(this, QStringLiteral("Plantilla enviada a Meta"));
}

QCoro::Task<void> PlantillasWhatsApp::guardar() {
    const QPointer<PlantillasWhatsApp> vivo(this);
    guardando_ = true;
    error_.reset();
    mostrar();
    // The handlers write to this local and not to `error_`: they run after the suspension, when
    // the card may no longer exist.
    std::optional<QString> fallo;
    try {
        const QString ruta = QString::fromLatin1(kRutaDelRecordatorio);
        Json cuerpo = Json::object();
        // Only the copy that is sent is trimmed: " cita " goes out as "cita" while the field keeps
        // what was typed. The body is complete before the suspension, so typing during the request
        // does not change it.
        cuerpo["nombre"] = aJson(nombre_.trimmed());
        cuerpo["idioma"] = aJson(idioma_.trimmed());
        cuerpo["categoria"] = aJson(categoria_);
        cuerpo["activa"] = true;
        const Json respuesta = co_await api_.put(ruta, cuerpo);
        Q_UNUSED(respuesta);
    } catch (const ApiException& e) {
        fallo = e.message();
    } catch (const std::exception& e) {
        qCWarning(lcUi) << "No se guardó el recordatorio:" << e.what();
        fallo = QStringLiteral("No se pudo guardar.");
    }
    if (!vivo) {
        co_return;
    }
    guardando_ = false;
    error_ = fallo;
    // A failure does not undo an earlier save: a template already saved stays so, one never saved
    // stays unsaved, and success always marks it.
    guardada_ = guardada_ || !fallo;
    mostrar();
    if (fallo) {
        co_return;
    }
    showAppSnack(this, QStringLiteral("Plantilla guardada"));
    // `meta_` still holds what was read before this save, perhaps for another name, so the state
    // is asked for again.
    co_await mirarEnMeta();
}

QCoro::Task<void> PlantillasWhatsApp::quitar() {
    const QPointer<PlantillasWhatsApp> vivo(this);
    // The flag is shared with `guardar`. While it is set both buttons are disabled, so a save and
    // a removal started from the form cannot overlap.
    guardando_ = true;
    mostrar();
    try {
        const QString ruta = QString::fromLatin1(kRutaDelRecordatorio);
        const std::optional<Json> sinCuerpo;
        const Json respuesta = co_await api_.del(ruta, sinCuerpo);
        Q_UNUSED(respuesta);
        // This check cannot wait for the one after the handlers, because the lines below already
        // change members and use the card as the parent of the snack.
        if (!vivo) {
            co_return;
        }
        guardada_ = false;
        // Clearing the state is enough to hide the reason of a rejection, since `mostrar` asks for
        // both. `puedeCrearse` stays and decides whether the creation button or the
        // missing-account note appears next.
        meta_.estado.reset();
        nombre_.clear();
        showAppSnack(this, QStringLiteral("Plantilla quitada"));
    } catch (const ApiException& e) {
        qCInfo(lcNetwork) << "No se quitó el recordatorio:" << e.message();
    } catch (const std::exception& e) {
        qCWarning(lcUi) << "No se quitó el recordatorio:" << e.what();
    }
    if (!vivo) {
        co_return;
    }
    // Reached after success and failure alike, so the buttons of the form come back either way.
    guardando_ = false;
    mostrar();
}

// Creates the waiting card and the real one, with every alternative block of the latter, just
// once. `mostrar` later chooses among them, so texts that vary are left empty here.
void PlantillasWhatsApp::construir() {
    const AppTheme& tema = AppTheme::of(this);
    auto* lugar = new QVBoxLayout(this);
    lugar->setContentsMargins(0, 0, 0, 0);
    lugar->setSpacing(0);

    auto* espera = new QWidget;
    auto* enMedio = new QHBoxLayout(espera);
    enMedio->setContentsMargins(0, 8, 0, 8);
    auto* girando = new QProgressBar(espera);
    // A range from 0 to 0 turns a `QProgressBar` into a busy indicator with no percentage.
    girando->setRange(0, 0);
    girando->setTextVisible(false);
    girando->setFixedSize(48, 4);
    enMedio->addWidget(girando, 0, Qt::AlignCenter);
    cargandoTarjeta_ = new AppCard(espera, QMargins(20, 20, 20, 20), {}, this);
    cargandoTarjeta_->setObjectName(QStringLiteral("recordatorio-cargando"));
    lugar->addWidget(cargandoTarjeta_);

    CuerpoDeTarjeta c = cuerpoDeTarjeta(QStringLiteral("Recordatorio de cita"), Icono::archivo);
    QWidget* dentro = c.dentro;
    c.columna->setSpacing(12);
    // Has to be a `ChipDeRevision`, because `mostrar` casts the field back to that type without a
    // check.
    chip_ = new ChipDeRevision(dentro);
    chip_->setObjectName(QStringLiteral("recordatorio-estado"));
    c.cabeza->addWidget(chip_, 0, Qt::AlignVCenter);

    QLabel* explicacion = notaPequena(
        QStringLiteral("WhatsApp solo deja escribirle a alguien libremente durante las 24 horas "
                       "siguientes a su último mensaje. Pasadas esas horas, el recordatorio de la "
                       "víspera solo sale si Meta ha aprobado una plantilla — y es justo el caso "
                       "de quien pidió cita la semana pasada."),
        dentro);
    explicacion->setObjectName(QStringLiteral("recordatorio-explicacion"));
    c.columna->addWidget(explicacion);

    QFrame* sugerida = cajaDeLaPlantilla(QStringLiteral("recordatorio-sugerida"), dentro);
    sugerida_ = sugerida;
    sugeridoTexto_ = rotulo(QString(), sugerida);
    sugeridoTexto_->setObjectName(QStringLiteral("recordatorio-sugerida-texto"));
    sugeridoTexto_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    sugerida->layout()->addWidget(sugeridoTexto_);
    huecosTexto_ = notaPequena(QString(), sugerida);
    huecosTexto_->setObjectName(QStringLiteral("recordatorio-huecos"));
    sugerida->layout()->addWidget(huecosTexto_);
    c.columna->addWidget(sugerida);

    // The field keeps the whole line, to show or hide glyph and text together; the label obtained
    // through the last argument is the part that gets the reason.
    rechazo_ = lineaDePlantilla(Icono::errorContorno, tema.error, QString(), "error",
                                QStringLiteral("recordatorio-rechazo"), dentro, &rechazoTexto_);
    c.columna->addWidget(rechazo_);
    errorTexto_ = rotulo(QString(), dentro, "error");
    errorTexto_->setObjectName(QStringLiteral("recordatorio-error"));
    c.columna->addWidget(errorTexto_);

    aprobada_ = lineaDePlantilla(
        Icono::checkCirculo, QColor::fromRgba(AppColors::kVerde),
        QStringLiteral("Aprobada por Meta. El recordatorio de la víspera sale solo, también fuera "
                       "de las 24 horas."),
        nullptr, QStringLiteral("recordatorio-aprobada"), dentro);
    c.columna->addWidget(aprobada_);

    // Wraps the notice and its button so that a single `setVisible` governs both. `paraCrear_`
    // does the same for the creation button and its note.
    enRevision_ = new QWidget(dentro);
    enRevision_->setObjectName(QStringLiteral("recordatorio-en-revision"));
    auto* revision = new QVBoxLayout(enRevision_);
    revision->setContentsMargins(0, 0, 0, 0);
    revision->setSpacing(4);
    revision->addWidget(lineaDePlantilla(
        Icono::relojDeArena, QColor::fromRgba(AppColors::kAmbar),
        QStringLiteral("Meta la está revisando. Suele tardar minutos; en cuanto la apruebe, el "
                       "recordatorio sale solo sin que tengas que volver aquí."),
        nullptr, QStringLiteral("recordatorio-revisando"), enRevision_));
    QPushButton* comprobar = botonDeTextoDePlantilla(
        QStringLiteral("Comprobar"), QStringLiteral("recordatorio-comprobar"), enRevision_);
    // The returned task is dropped on purpose: a QCoro task starts at once and goes on without its
    // handle. That is also why it may finish after the card has gone.
    connect(comprobar, &QPushButton::clicked, this, [this] { mirarEnMeta(); });
    revision->addWidget(comprobar, 0, Qt::AlignLeft);
    c.columna->addWidget(enRevision_);

    paraCrear_ = new QWidget(dentro);
    paraCrear_->setObjectName(QStringLiteral("recordatorio-para-crear"));
    auto* creacion = new QVBoxLayout(paraCrear_);
    creacion->setContentsMargins(0, 0, 0, 0);
    creacion->setSpacing(8);
    // Created without a label, since `mostrar` picks it according to whether a creation is running
    // or the template was rejected.
    crear_ = new QPushButton(icono(Icono::chispas, tema.onPrimary), QString(), paraCrear_);
    crear_->setObjectName(QStringLiteral("recordatorio-crear"));
    crear_->setProperty("variante", QStringLiteral("filled"));
    crear_->setIconSize(QSize(18, 18));
    connect(crear_, &QPushButton::clicked, this, [this] { crearla(); });
    creacion->addWidget(crear_, 0, Qt::AlignLeft);
    QLabel* barata =
        rotulo(QStringLiteral("La damos de alta en tu cuenta de Meta con este texto y en "
                              "categoría utility, que es la barata. Tú no tienes que entrar a "
                              "ningún lado."),
               paraCrear_, "apagado");
    barata->setObjectName(QStringLiteral("recordatorio-crear-nota"));
    creacion->addWidget(barata);
    c.columna->addWidget(paraCrear_);

    faltaCuenta_ = lineaDePlantilla(
        Icono::informacion, tema.onSurfaceVariant,
        QStringLiteral("En cuanto llegue el primer mensaje a tu WhatsApp podremos creártela: "
                       "hasta entonces nos falta el identificador de tu cuenta, que Meta manda "
                       "dentro de cada aviso. Si tienes prisa, se puede escribir a mano en "
                       "Conectar WhatsApp."),
        nullptr, QStringLiteral("recordatorio-falta-cuenta"), dentro);
    c.columna->addWidget(faltaCuenta_);

    alternar_ = botonDeTextoDePlantilla(QString(), QStringLiteral("recordatorio-a-mano"), dentro);
    connect(alternar_, &QPushButton::clicked, this, [this] {
        // Only shows or hides the form. What was typed lives in `nombre_`, `idioma_` and
        // `categoria_`, so it is still there when the form opens again.
        aMano_ = !aMano_;
        mostrar();
    });
    c.columna->addWidget(alternar_, 0, Qt::AlignLeft);

    formulario_ = new QWidget(dentro);
    formulario_->setObjectName(QStringLiteral("recordatorio-formulario"));
    auto* forma = new QVBoxLayout(formulario_);
    forma->setContentsMargins(0, 0, 0, 0);
    forma->setSpacing(12);
    nombreCampo_ = new QLineEdit;
    nombreCampo_->setObjectName(QStringLiteral("recordatorio-nombre"));
    nombreCampo_->setPlaceholderText(QStringLiteral("recordatorio_de_cita"));
    // `textEdited` reports only what the user types, not `setText`. `mostrar` can therefore write
    // into the field without the change coming back here.
    connect(nombreCampo_, &QLineEdit::textEdited, this,
            [this](const QString& texto) { nombre_ = texto; });
    forma->addWidget(campoDePlantilla(
        QStringLiteral("Nombre que le pusiste en Meta"), nombreCampo_,
        QStringLiteral("Minúsculas, números y guiones bajos. Tal cual esté aprobada: si no "
                       "coincide, Meta rechaza el envío."),
        formulario_));
    auto* juntos = new QHBoxLayout;
    juntos->setSpacing(12);
    idiomaCampo_ = new QLineEdit;
    idiomaCampo_->setObjectName(QStringLiteral("recordatorio-idioma"));
    idiomaCampo_->setPlaceholderText(QStringLiteral("es"));
    connect(idiomaCampo_, &QLineEdit::textEdited, this,
            [this](const QString& texto) { idioma_ = texto; });
    juntos->addWidget(
        campoDePlantilla(QStringLiteral("Idioma"), idiomaCampo_,
                         QStringLiteral("El de la plantilla: es, es_MX…"), formulario_),
        1, Qt::AlignTop);
    categoriaCampo_ = new Desplegable;
    categoriaCampo_->setObjectName(QStringLiteral("recordatorio-categoria"));
    categoriaCampo_->addItem(QStringLiteral("Utility"), QStringLiteral("utility"));
    categoriaCampo_->addItem(QStringLiteral("Marketing"), QStringLiteral("marketing"));
    // `activated` fires only when the user chooses, not on `setCurrentIndex`. With
    // `currentIndexChanged`, the redraw below could lead back into this handler.
    connect(categoriaCampo_, &QComboBox::activated, this, [this](int indice) {
        // Takes the stored value and not the visible label: choosing "Utility" gives "utility",
        // the form that is sent and compared.
        categoria_ = categoriaCampo_->itemData(indice).toString();
        // Needed at once, because the warning about the cost of marketing depends on the category.
        mostrar();
    });
    juntos->addWidget(campoDePlantilla(QStringLiteral("Categoría"), categoriaCampo_,
                                       QStringLiteral("La que te aprobó Meta"), formulario_),
                      1, Qt::AlignTop);
    forma->addLayout(juntos);
    avisoMarketing_ = lineaDePlantilla(
        Icono::errorContorno, QColor::fromRgba(AppColors::kAmbar),
        QStringLiteral("Marketing cuesta unas seis veces más que utility. Si Meta te la "
                       "recategorizó, déjalo puesto aquí: es lo que hace que tu saldo cuadre con "
                       "su factura."),
        "aviso-ambar", QStringLiteral("recordatorio-aviso-marketing"), formulario_);
    forma->addWidget(avisoMarketing_);
    auto* pie = new QHBoxLayout;
    quitar_ = botonDeTextoDePlantilla(QStringLiteral("Quitarla"),
                                      QStringLiteral("recordatorio-quitar"), formulario_);
    connect(quitar_, &QPushButton::clicked, this, [this] { quitar(); });
    pie->addWidget(quitar_);
    pie->addStretch(1);
    guardar_ = new QPushButton(formulario_);
    guardar_->setObjectName(QStringLiteral("recordatorio-guardar"));
    guardar_->setProperty("variante", QStringLiteral("filled"));
    connect(guardar_, &QPushButton::clicked, this, [this] { guardar(); });
    pie->addWidget(guardar_);
    forma->addLayout(pie);
    c.columna->addWidget(formulario_);

    // Done last, when `dentro` already holds all its pieces. Both cards share the same outer
    // layout, and `mostrar` leaves only one of them visible.
    tarjeta_ = new AppCard(dentro, QMargins(20, 20, 20, 20), {}, this);
    tarjeta_->setObjectName(QStringLiteral("recordatorio-tarjeta"));
    lugar->addWidget(tarjeta_);
}

// Changes none of the card's state fields, so it can be called after any change, as often as
// needed. Each coroutine calls it once before ending or going on to the next step, provided the
// card is alive.
void PlantillasWhatsApp::mostrar() {
    cargandoTarjeta_->setVisible(cargando_);
    tarjeta_->setVisible(!cargando_);

    std::optional<AspectoDeRevision> aspecto = aspectoDeRevision(meta_.estado, AppTheme::of(this));
    // Meta's state takes precedence: a saved template under review reads "En revisión", and
    // "Guardada" appears only when it is saved and no state is known.
    if (!aspecto && guardada_) {
        aspecto =
            AspectoDeRevision{QStringLiteral("Guardada"), QColor::fromRgba(AppColors::kVerde)};
    }
    static_cast<ChipDeRevision*>(chip_)->poner(aspecto);

    sugeridoTexto_->setText(sugerido_);
    huecosTexto_->setText(huecos_.join(QStringLiteral(" · ")));
    huecosTexto_->setVisible(!huecos_.isEmpty());
    sugerida_->setVisible(!sugerido_.isEmpty());

    rechazoTexto_->setText(QStringLiteral("Meta la rechazó: ") + meta_.motivo.value_or(QString()));
    // Both conditions are needed: a reason may remain from an earlier state, and a rejection may
    // come without one.
    rechazo_->setVisible(meta_.estado == kMetaRechazada && hayMotivoDeMeta(meta_.motivo));
    errorTexto_->setText(error_.value_or(QString()));
    errorTexto_->setVisible(error_.has_value());

    const bool aprobada = meta_.estado == kMetaAprobada;
    const bool pendiente = meta_.estado == kMetaPendiente;
    aprobada_->setVisible(aprobada);
    enRevision_->setVisible(pendiente);
    // Exactly one of these four blocks is visible. For example, a rejected or paused template with
    // `puedeCrearse` shows the creation button, and without it the note about the missing account.
    paraCrear_->setVisible(!aprobada && !pendiente && meta_.puedeCrearse);
    faltaCuenta_->setVisible(!aprobada && !pendiente && !meta_.puedeCrearse);
    // A running creation comes first, so resending a rejected template also reads "Creándola…"
    // until the answer arrives.
    crear_->setText(creando_                         ? QStringLiteral("Creándola…")
                    : meta_.estado == kMetaRechazada ? QStringLiteral("Volver a enviarla")
                                                     : QStringLiteral("Créala por mí"));
    crear_->setEnabled(!creando_);

    alternar_->setText(aMano_ ? QStringLiteral("Ocultar los datos")
                              : QStringLiteral("Ya la tengo creada en Meta"));
    formulario_->setVisible(aMano_);
    // Only what came from elsewhere: a field being typed in keeps its cursor.
    if (nombreCampo_->text() != nombre_) {
        nombreCampo_->setText(nombre_);
    }
    if (idiomaCampo_->text() != idioma_) {
        idiomaCampo_->setText(idioma_);
    }
    // `findData` gives -1 for a category the list does not offer, which leaves the box without a
    // selection. `categoria_` keeps its value, and that is what a save would send.
    categoriaCampo_->setCurrentIndex(categoriaCampo_->findData(categoria_));
    avisoMarketing_->setVisible(categoria_ == u"marketing");
    quitar_->setVisible(guardada_);
    quitar_->setEnabled(!guardando_);
    guardar_->setText(guardando_ ? QStringLiteral("Guardando…") : QStringLiteral("Guardar"));
    guardar_->setEnabled(!guardando_);
}

// ---- The contact template

PlantillaContacto::PlantillaContacto(ApiClient& api, QWidget* parent) : QWidget(parent), api_(api) {
    setObjectName(QStringLiteral("plantilla-contacto"));
    construir();
    mostrar();
    // Deferred for the same reasons as in the reminder card. Here a single request brings both the
    // text and the review state.
    QTimer::singleShot(0, this, [this] { mirar(); });
}

QCoro::Task<void> PlantillaContacto::mirar() {
    const QPointer<PlantillaContacto> vivo(this);
    const QString ruta = QString::fromLatin1(kEstadoDelContacto);
    const std::optional<Json> leida =
        co_await leerPlantillaSinAvisar(api_, ruta, "No se leyó el saludo de contacto:");
    if (!vivo) {
        co_return;
    }
    // Not set again by later looks: "Volver a mirar" leaves the content in place while it asks,
    // and the busy bar belongs to the first load alone.
    cargando_ = false;
    // After a failed read the text and state shown before remain. If it was the first one, the
    // text is still empty and its box stays hidden.
    if (leida) {
        texto_ = comoTexto(*leida, "texto");
        meta_ = plantillaEnMeta(*leida);
    }
    mostrar();
    Q_EMIT mirada();
}

QCoro::Task<void> PlantillaContacto::crear() {
    const QPointer<PlantillaContacto> vivo(this);
    creando_ = true;
    error_.reset();
    // `creando_` has no part in deciding whether the buttons are rebuilt, so this redraw keeps the
    // very button whose click is still being handled and only disables it.
    mostrar();
    const QString ruta = QString::fromLatin1(kCrearContacto);
    const CreacionEnMeta creacion = co_await crearEnMeta(api_, ruta);
    if (!vivo) {
        co_return;
    }
    creando_ = false;
    error_ = creacion.error;
    // Name and language are not kept, as this card has no form for them. Without "data" the
    // previous state stays, although the creation counts as sent.
    if (creacion.data) {
        meta_.estado = creacion.estado;
        meta_.motivo = creacion.motivo;
    }
    // May rebuild the row: if the answer says PENDING, "Crear en Meta" disappears and `crear_`
    // becomes null. No pointer to the button may be kept across this call.
    mostrar();
    if (!creacion.error) {
        showAppSnack(this, QStringLiteral("Plantilla enviada a Meta para su revisión"));
    }
}

void PlantillaContacto::construir() {
    auto* lugar = new QVBoxLayout(this);
    lugar->setContentsMargins(0, 0, 0, 0);

    CuerpoDeTarjeta c = cuerpoDeTarjeta(QStringLiteral("Saludo de contacto"), Icono::mano);
    QWidget* dentro = c.dentro;
    c.columna->setSpacing(12);
    chip_ = new ChipDeRevision(dentro);
    chip_->setObjectName(QStringLiteral("contacto-estado"));
    c.cabeza->addWidget(chip_, 0, Qt::AlignVCenter);
    QLabel* explicacion = notaPequena(
        QStringLiteral("Para escribirle a alguien que no ha escrito en las últimas 24 horas —o "
                       "que nunca ha escrito, como un paciente agregado a mano—. Se envía con el "
                       "botón «Enviar saludo» del chat."),
        dentro);
    explicacion->setObjectName(QStringLiteral("contacto-explicacion"));
    c.columna->addWidget(explicacion);

    // Here the waiting bar sits inside the card, under the explanation, so the title is visible
    // from the start; the reminder uses a separate card for this.
    progreso_ = new QProgressBar(dentro);
    progreso_->setObjectName(QStringLiteral("contacto-cargando"));
    progreso_->setRange(0, 0);
    progreso_->setTextVisible(false);
    progreso_->setFixedHeight(4);
    c.columna->addWidget(progreso_);

    // Holds everything that depends on the answer, so that it can be swapped for the busy bar as a
    // whole.
    contenido_ = new QWidget(dentro);
    auto* columna = new QVBoxLayout(contenido_);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(12);
    QFrame* caja = cajaDeLaPlantilla(QStringLiteral("contacto-caja"), contenido_);
    textoPlantilla_ = rotulo(QString(), caja);
    textoPlantilla_->setObjectName(QStringLiteral("contacto-texto"));
    textoPlantilla_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    caja->layout()->addWidget(textoPlantilla_);
    // The box and the line under it go as one piece, so that the column's spacing stays
    // between the piece and its neighbours.
    auto* conVariables = new QWidget(contenido_);
    auto* juntos = new QVBoxLayout(conVariables);
    juntos->setContentsMargins(0, 0, 0, 0);
    juntos->setSpacing(6);
    caja->setParent(conVariables);
    juntos->addWidget(caja);
    juntos->addWidget(
        notaPequena(QStringLiteral("{{1}} el nombre de la persona · {{2}} el nombre de tu negocio"),
                    conVariables));
    conVariables->setObjectName(QStringLiteral("contacto-plantilla"));
    // The field refers to the wrapper and not to the frame, so hiding it without a text also hides
    // the line that explains the variables.
    caja_ = conVariables;
    columna->addWidget(conVariables);
    rechazo_ = rotulo(QString(), contenido_, "error");
    rechazo_->setObjectName(QStringLiteral("contacto-rechazo"));
    columna->addWidget(rechazo_);
    errorTexto_ = rotulo(QString(), contenido_, "error");
    errorTexto_->setObjectName(QStringLiteral("contacto-error"));
    columna->addWidget(errorTexto_);

    // Stays empty here; `mostrar` has it filled through `ponerBotones`.
    botones_ = new FilaQueSeParte(contenido_);
    botones_->setObjectName(QStringLiteral("contacto-botones"));
    columna->addWidget(botones_);

    faltaWaba_ = notaPequena(QStringLiteral("Falta el identificador de la cuenta de WhatsApp "
                                            "(WABA) en la conexión del canal para poder crearla "
                                            "desde aquí."),
                             contenido_);
    faltaWaba_->setObjectName(QStringLiteral("contacto-falta-waba"));
    columna->addWidget(faltaWaba_);
    c.columna->addWidget(contenido_);

    auto* tarjeta = new AppCard(dentro, QMargins(20, 20, 20, 20), {}, this);
    tarjeta->setObjectName(QStringLiteral("contacto-tarjeta"));
    lugar->addWidget(tarjeta);
}

// The wrapping row places hidden pieces too: it is filled anew when "Crear en Meta" comes or
// goes.
void PlantillaContacto::ponerBotones(bool conCrear) {
    // Remembers what the row was built for, so that `mostrar` calls this again only when the
    // answer changes.
    conCrear_ = conCrear;
    // Out of the card at once, so that nothing finds the old pieces before they go.
    for (QWidget* pieza : botones_->piezas()) {
        pieza->setParent(nullptr);
    }
    botones_->vaciar();
    // The old button and its indicator are leaving, so both pointers are cleared together. They
    // stay null in a row without creation, which is what `mostrar` tests before using them.
    crear_ = nullptr;
    girando_ = nullptr;
    if (conCrear) {
        crear_ = new QPushButton(QStringLiteral("Crear en Meta"));
        crear_->setObjectName(QStringLiteral("contacto-crear"));
        crear_->setProperty("variante", QStringLiteral("filled"));
        crear_->setIconSize(QSize(18, 18));
        girando_ = giroEnBoton(crear_, QSize(18, 4));
        girando_->setObjectName(QStringLiteral("contacto-creando"));
        // Connected on each rebuild, because the button is a new object every time and the old
        // connection went with the old one.
        connect(crear_, &QPushButton::clicked, this, [this] { crear(); });
        botones_->agregar(crear_);
    }
    // Made anew too, since the row is emptied completely. No field keeps it because its look never
    // depends on the card's state.
    auto* otraVez = new QPushButton(icono(Icono::refrescar, AppTheme::of(this).primary),
                                    QStringLiteral("Volver a mirar"));
    otraVez->setObjectName(QStringLiteral("contacto-mirar"));
    otraVez->setIconSize(QSize(18, 18));
    connect(otraVez, &QPushButton::clicked, this, [this] { mirar(); });
    botones_->agregar(otraVez);
}

void PlantillaContacto::mostrar() {
    static_cast<ChipDeRevision*>(chip_)->poner(aspectoDeRevision(meta_.estado, AppTheme::of(this)));
    progreso_->setVisible(cargando_);
    contenido_->setVisible(!cargando_);

    textoPlantilla_->setText(texto_);
    caja_->setVisible(!texto_.isEmpty());
    rechazo_->setText(QStringLiteral("Meta la rechazó: ") + meta_.motivo.value_or(QString()));
    rechazo_->setVisible(hayMotivoDeMeta(meta_.motivo));
    errorTexto_->setText(error_.value_or(QString()));
    errorTexto_->setVisible(error_.has_value());

    // Creation is offered when there is no known state or after a rejection. Approved, pending and
    // paused templates leave only "Volver a mirar".
    const bool conCrear = !meta_.estado || meta_.estado == kMetaRechazada;
    // Rebuilding only on a change spares the buttons in the other redraws, so they keep their
    // focus and any click in progress.
    if (conCrear != conCrear_) {
        ponerBotones(conCrear);
    }
    if (crear_) {
        // The button can be visible and still disabled, as before the first good read, when
        // nothing has yet said that creation is possible.
        crear_->setEnabled(!creando_ && meta_.puedeCrearse);
        // The icon gives way to the busy indicator inside the button, so that the two are not
        // drawn together.
        crear_->setIcon(creando_ ? QIcon() : icono(Icono::mas, AppTheme::of(this).onPrimary));
        girando_->setVisible(creando_);
    }
    // Explains the disabled button when no state is known. With a state, even a rejection, the
    // note stays hidden.
    faltaWaba_->setVisible(!meta_.puedeCrearse && !meta_.estado);
}
