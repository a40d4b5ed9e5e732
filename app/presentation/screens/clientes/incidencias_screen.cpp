/*
 * Shows the platform's current signals and alarms above its list of incidents, and lets the
 * operator start an investigation or close an incident. cargar() fetches everything into the
 * members and mostrar() rebuilds the page from them, so a change on screen is made by changing the
 * state and then calling mostrar(). investigar() posts a request, reloads, and starts a timer
 * whose ticks run preguntar() until the server marks that incident as investigated. The network
 * methods are coroutines that can resume after the screen is gone, so each holds a QPointer to it
 * and tests that before touching a member again.
 */
#include "presentation/screens/clientes/incidencias_screen.h"

#include "core/errors/api_exception.h"
#include "core/network/api_client.h"
#include "core/network/encoding.h"
#include "core/theme/app_theme.h"
#include "core/theme/responsive.h"
#include "presentation/widgets/app_card.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/estados.h"
#include "presentation/widgets/fila_que_se_parte.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/pildora_tenida.h"
#include "presentation/widgets/tirar_para_refrescar.h"

#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <utility>

namespace {

using namespace std::chrono_literals;

// A GET here brings signals, alarms and incidents, and a POST asks for a new investigation.
// rutaDeIncidencia() extends it to reach a single incident.
constexpr const char* kIncidencias = "/api/admin/plataforma/incidencias";

// One row of the signals table. `clave` is both the key looked up in the signals and part of the
// tile's object name, and `unidad` carries its own leading space because it is appended directly
// to the value.
struct Senal {
    const char* etiqueta;
    const char* clave;
    const char* unidad;
};

// The tiles appear in this order. A new signal needs only a row here, unless its value needs
// wording of its own, as "claude" does in valorDeSenal().
constexpr Senal kSenales[] = {
    {"Base de datos", "baseMs", " ms"},
    {"No entregados (1 h)", "entregasFallidasHora", ""},
    {"Webhooks atascados", "webhooksAtascados", ""},
    {"Webhooks con error (1 h)", "webhooksConErrorHora", ""},
    {"Recordatorios fallidos", "recordatoriosFallidos", ""},
    {"Programados vencidos", "programadosVencidos", ""},
    {"Archivos con problema (24 h)", "archivosConProblemaDia", ""},
    {"Memoria de la API", "memoriaProcesoMb", " MB"},
    {"Disco libre", "discoLibreGb", " GB"},
    {"Modelo local", "modeloLocal", ""},
    {"Claude", "claude", ""},
    {"Encendida hace", "arrancadoHaceMin", " min"},
};

// Without `cola` the path is that of the incident itself, which preguntar() reads; with "cerrar"
// it gets one more segment, which cerrar() posts to.
QString rutaDeIncidencia(const QString& id, const char* cola = nullptr) {
    Ruta ruta{QString::fromLatin1(kIncidencias)};
    ruta.segmento(id);
    if (cola) {
        ruta.segmento(QString::fromLatin1(cola));
    }
    return ruta.texto();
}

// Anything other than an array gives an empty list, so callers need no check of their own: a null
// "alarmas" simply means no alarms.
QStringList textosDe(const Json& valor) {
    QStringList textos;
    if (valor.is_array()) {
        for (const Json& v : valor) {
            textos << textoDeValor(v);
        }
    }
    return textos;
}

// Green is the fallback for every other text, including the empty one of an incident without a
// severity, so a new grade needs its own branch to get another colour.
QColor colorDeGravedad(const QString& gravedad) {
    if (gravedad == u"alta") {
        return QColor::fromRgba(AppColors::kRojo);
    }
    if (gravedad == u"media") {
        return QColor::fromRgba(AppColors::kAmbar);
    }
    return QColor::fromRgba(AppColors::kVerde);
}

// "5/3 09:07", local.
QString cuandoDe(const QString& iso) {
    // Tries the format with milliseconds first and then the plain one. If neither fits, the result
    // is empty and the caller leaves out the time together with its separator. 08:07 UTC read in a
    // UTC+1 zone comes out as 09:07.
    QDateTime t = QDateTime::fromString(iso, Qt::ISODateWithMs);
    if (!t.isValid()) {
        t = QDateTime::fromString(iso, Qt::ISODate);
    }
    if (!t.isValid()) {
        return {};
    }
    const QDateTime local = t.toLocalTime();
    return QString::number(local.date().day()) + u'/' + QString::number(local.date().month()) +
           u' ' + local.toString(QStringLiteral("HH:mm"));
}

// A signal's tile at its fixed width, as high as its wrapped label needs there.
class CasillaDeSenal final : public QFrame {
public:
    using QFrame::QFrame;
    QSize sizeHint() const override {
        // setFixedWidth() also sets the minimum width, so this is the tile's true width even
        // before it has been laid out. It is 0 until that call.
        const int ancho = minimumWidth();
        return {ancho,
                layout() ? layout()->totalHeightForWidth(ancho) : QFrame::sizeHint().height()};
    }
};

QLabel* lineaRoja(const QString& texto, QWidget* parent) {
    QLabel* l = rotulo(texto, parent, "error");
    l->setWordWrap(true);
    return l;
}

}  // namespace

// "claude" is shown as whether there is a key, and only a JSON true counts as one. The string_view
// makes the comparison go by content; comparing the bare pointers would compare addresses. For the
// other signals null becomes a dash, and a value whose text is 12 under "baseMs" reads "12 ms".
QString valorDeSenal(const Json& senales, const char* clave, const char* unidad) {
    if (std::string_view(clave) == "claude") {
        return booleano(senales, "claude", false) && miembro(senales, "claude").is_boolean()
                   ? QStringLiteral("con clave")
                   : QStringLiteral("sin clave");
    }
    const Json& valor = miembro(senales, clave);
    if (valor.is_null()) {
        return QStringLiteral("—");
    }
    return textoDeValor(valor) + QString::fromUtf8(unidad);
}

IncidenciasScreen::IncidenciasScreen(ApiClient& api, Clock& reloj, QWidget* parent)
    : QWidget(parent), api_(api), reloj_(reloj) {
    setObjectName(QStringLiteral("incidencias-screen"));
    setProperty("rol", QStringLiteral("pagina"));
    setAttribute(Qt::WA_StyledBackground);
    lugar_ = new QVBoxLayout(this);
    lugar_->setContentsMargins(0, 0, 0, 0);
    auto* columna = new QWidget;
    columna_ = new QVBoxLayout(columna);
    columna_->setContentsMargins(0, 0, 0, 0);
    columna_->setSpacing(12);
    // The callback returns the task of cargar() instead of dropping it, so whoever calls it can
    // wait for the load to end.
    desplazable_ = columnaDesplazable(
        columna, QStringLiteral("incidencias-lista"), [this]() { return cargar(); }, this, 1180);
    desplazable_->hide();
    lugar_->addWidget(desplazable_);
    mostrar();
    // Put off until the event loop runs, so the constructor has finished before the first request
    // starts. With `this` as context, the call is dropped if the screen is destroyed first.
    QTimer::singleShot(0, this, [this] { cargar(); });
}

// Serves the first load, the refresh, the retry and the reload after each action. It does not set
// cargando_ back to true, so a reload leaves the current page up until the answer arrives. A
// failure is kept in error_, not thrown on, and the next good load clears it.
QCoro::Task<void> IncidenciasScreen::cargar() {
    const QPointer<IncidenciasScreen> vivo(this);
    try {
        const QString ruta = QString::fromLatin1(kIncidencias);
        const Json respuesta = co_await api_.get(ruta);
        if (!vivo) {
            co_return;
        }
        const Json& data = respuesta.is_object() ? miembro(respuesta, "data") : respuesta;
        if (!respuesta.is_object() || !data.is_object()) {
            co_return;
        }
        senales_ = objeto(data, "senales");
        alarmas_ = textosDe(miembro(data, "alarmas"));
        // The type is tested first so that get<bool>() runs only on a real boolean; any other type
        // counts as no key.
        claude_ = miembro(data, "claude").is_boolean() && miembro(data, "claude").get<bool>();
        incidencias_.clear();
        for (const Json& i : lista(data, "incidencias")) {
            // Entries that are not objects are dropped, because incidencia() reads each one by
            // key.
            if (i.is_object()) {
                incidencias_.push_back(i);
            }
        }
        error_.reset();
        cargando_ = false;
    } catch (const ApiException& e) {
        // The failure path also resumes after the await, so it needs the same test before writing
        // error_.
        if (!vivo) {
            co_return;
        }
        error_ = e.message();
        cargando_ = false;
    }
    mostrar();
}

// investigando_ goes up before the request and stays up through the polling, which keeps the
// button disabled and turns a second call away. It comes down in two places: here if the request
// fails, and in preguntar() once the investigation has ended.
QCoro::Task<void> IncidenciasScreen::investigar() {
    if (investigando_) {
        co_return;
    }
    const QPointer<IncidenciasScreen> vivo(this);
    investigando_ = true;
    mostrar();
    QString id;
    try {
        const QString ruta = QString::fromLatin1(kIncidencias);
        const Json respuesta = co_await api_.post(ruta);
        if (!vivo) {
            co_return;
        }
        const Json& data = miembro(respuesta, "data");
        if (!respuesta.is_object() || !data.is_object() || miembro(data, "id").is_null()) {
            // Thrown inside the try on purpose, so that an answer without a usable id takes the
            // same way out as a failed request: the button is released and the message shown.
            throw ApiException(QStringLiteral("Respuesta inesperada"), std::nullopt,
                               ApiErrorType::unknown);
        }
        id = textoDeValor(miembro(data, "id"));
    } catch (const ApiException& e) {
        if (!vivo) {
            co_return;
        }
        investigando_ = false;
        mostrar();
        showAppSnack(this, e.message(), true);
        co_return;
    }
    // Brings the new incident into the list before the polling begins. If this load fails,
    // cargar() keeps the error to itself and the polling starts all the same.
    co_await cargar();
    if (!vivo) {
        co_return;
    }
    // An earlier poll is stopped before its handle is replaced. The flag is cleared too, because
    // if it were left up by an unanswered request, the first ticks of the new poll would return
    // without asking.
    sondeo_.cancel();
    preguntando_ = false;
    sondeo_ = reloj_.periodic(3s, this, [this, id] { preguntar(id); });
}

// Asks whether one incident has been investigated, which a non-null "investigadaAt" tells. The id
// is taken by value so that the coroutine owns its copy across the awaits, whatever becomes of the
// timer's lambda.
QCoro::Task<void> IncidenciasScreen::preguntar(QString id) {
    // A slow server is not handed a new request every tick: one waits at a time.
    if (preguntando_) {
        co_return;
    }
    const QPointer<IncidenciasScreen> vivo(this);
    preguntando_ = true;
    bool terminada = false;
    try {
        const QString ruta = rutaDeIncidencia(id);
        const Json respuesta = co_await api_.get(ruta, OpcionesDeGet{.guardar = false});
        const Json& data = miembro(respuesta, "data");
        terminada = data.is_object() && !miembro(data, "investigadaAt").is_null();
    } catch (const ApiException&) {
        // The next tick asks again.
    }
    if (!vivo) {
        co_return;
    }
    // Reached after a failed request as well, since the catch falls through; otherwise a single
    // network error would block every later tick.
    preguntando_ = false;
    // An answer that arrives when the poll is no longer running ends nothing. The timer is stopped
    // and investigando_ lowered before the reload, so no tick comes in meanwhile and the page
    // drawn at its end has the button enabled.
    if (terminada && sondeo_) {
        sondeo_.cancel();
        investigando_ = false;
        co_await cargar();
    }
}

// Closes an incident on the server and then reloads, so the card's new look comes from the
// server's data and not from a local change. On failure the list stays as it was and only the
// message appears. The id is by value, as the button whose lambda passes it is torn down by the
// reload.
QCoro::Task<void> IncidenciasScreen::cerrar(QString id) {
    const QPointer<IncidenciasScreen> vivo(this);
    try {
        const QString ruta = rutaDeIncidencia(id, "cerrar");
        const Json respuesta = co_await api_.post(ruta);
        Q_UNUSED(respuesta);
    } catch (const ApiException& e) {
        if (vivo) {
            showAppSnack(this, e.message(), true);
        }
        co_return;
    }
    if (vivo) {
        co_await cargar();
    }
}

// Draws one of three states: loading first, then error, then the content. The first two are a
// temporary widget in pieza_ that takes the place of the scroll area; the area itself is hidden,
// not destroyed, and its contents are rebuilt on each pass.
void IncidenciasScreen::mostrar() {
    QWidget* nueva = nullptr;
    if (cargando_) {
        nueva = cargandoCentrado(QStringLiteral("incidencias-cargando"));
    } else if (error_) {
        auto* vista = new ErrorState(*error_, [this] { cargar(); });
        vista->setObjectName(QStringLiteral("incidencias-error"));
        nueva = vista;
    }
    if (pieza_) {
        lugar_->removeWidget(pieza_);
        pieza_->deleteLater();
        pieza_ = nullptr;
    }
    if (nueva) {
        desplazable_->hide();
        pieza_ = nueva;
        lugar_->addWidget(nueva);
        return;
    }
    // The page is built again; the place in it and the focused control stay.
    const int lugar = desplazable_->verticalScrollBar()->value();
    QWidget* foco = focusWidget();
    const QString enfocado = foco && isAncestorOf(foco) ? foco->objectName() : QString();
    // takeAt() hands the layout item to the caller, hence the delete; the closing stretch is an
    // item without a widget. The widgets must go through deleteLater(), because a click on the
    // investigate button reaches this loop directly through investigar() and that button is still
    // emitting its signal. Until they are deleted, hide() keeps them off the page.
    while (QLayoutItem* item = columna_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    QWidget* columna = columna_->parentWidget();
    columna_->addWidget(ahora(columna));
    if (incidencias_.empty()) {
        auto* vacio = new EmptyState(
            Icono::checkCirculo, QStringLiteral("Sin incidencias"),
            QStringLiteral("El vigilante mira cada diez minutos y abre una si algo pasa de su "
                           "límite."),
            std::nullopt, {}, columna);
        vacio->setObjectName(QStringLiteral("incidencias-vacio"));
        columna_->addWidget(vacio);
    }
    for (const Json& i : incidencias_) {
        columna_->addWidget(incidencia(i, columna));
    }
    columna_->addStretch();
    desplazable_->show();
    // The scroll bar clamps a value to its current range, and the range follows the new content
    // only once that is laid out, so the position is set from the event loop and not here.
    QTimer::singleShot(0, desplazable_, [d = QPointer<QScrollArea>(desplazable_), lugar] {
        if (d) {
            d->verticalScrollBar()->setValue(lugar);
        }
    });
    if (!enfocado.isEmpty()) {
        if (auto* w = columna->findChild<QWidget*>(enfocado); w && w->isEnabled()) {
            w->setFocus(Qt::OtherFocusReason);
        }
    }
}

// Builds the top card: headline, investigate button, alarms and signal tiles. Icon and headline
// depend on alarmas_ alone, so open incidents further down do not stop it from saying that all is
// in order.
QWidget* IncidenciasScreen::ahora(QWidget* parent) {
    const AppTheme& tema = AppTheme::of(this);
    CuerpoDeTarjeta c = cuerpoDeTarjeta();
    auto* fila = new QHBoxLayout;
    fila->setSpacing(10);
    auto* marca = new QLabel(c.dentro);
    const bool conAlarmas = !alarmas_.isEmpty();
    marca->setObjectName(conAlarmas ? QStringLiteral("incidencias-alarma")
                                    : QStringLiteral("incidencias-en-orden"));
    marca->setPixmap(icono(conAlarmas ? Icono::advertencia : Icono::checkCirculo,
                           QColor::fromRgba(conAlarmas ? AppColors::kRojo : AppColors::kVerde))
                         .pixmap(24, 24));
    fila->addWidget(marca, 0, Qt::AlignVCenter);
    QLabel* titular = rotulo(
        conAlarmas ? QString::number(alarmas_.size()) + QStringLiteral(" alarma(s) ahora mismo")
                   : QStringLiteral("Todo en orden ahora mismo"),
        c.dentro);
    titular->setObjectName(QStringLiteral("incidencias-titular"));
    titular->setWordWrap(true);
    titular->setFont(tema.textStyle(TextStyle::titleMedium, titular->font()));
    fila->addWidget(titular, 1);
    auto* boton = new QPushButton(
        investigando_ ? QStringLiteral("Investigando…") : QStringLiteral("Investigar ahora"),
        c.dentro);
    boton->setObjectName(QStringLiteral("incidencias-investigar"));
    boton->setProperty("variante", QStringLiteral("filled"));
    QProgressBar* giro = giroEnBoton(boton, QSize(16, 4));
    giro->setVisible(investigando_);
    if (!investigando_) {
        boton->setIcon(icono(Icono::lupa, tema.onPrimary));
    }
    // This is what the operator sees of the guard at the start of investigar(); both read
    // investigando_, and mostrar() has to run for a change to reach the button.
    boton->setEnabled(!investigando_);
    connect(boton, &QPushButton::clicked, this, [this] { investigar(); });
    fila->addWidget(boton, 0, Qt::AlignVCenter);
    c.columna->addLayout(fila);

    for (const QString& alarma : alarmas_) {
        QLabel* linea = lineaRoja(QStringLiteral("• ") + alarma, c.dentro);
        linea->setObjectName(QStringLiteral("incidencias-alarma-linea"));
        // 34 is the icon's 24 plus the row's spacing of 10, which lines the alarms up with the
        // headline text. Changing either number means changing this one.
        linea->setContentsMargins(34, 0, 0, 0);
        c.columna->addWidget(linea);
    }

    auto* casillas = new FilaQueSeParte(c.dentro, 8);
    casillas->setObjectName(QStringLiteral("incidencias-senales"));
    const int ancho = ResponsiveContext::screenSize(this) == ScreenSize::mobile ? 150 : 180;
    for (const Senal& s : kSenales) {
        auto* casilla = new CasillaDeSenal(casillas);
        // The key makes the names unique: "senal-baseMs" for the tile and "senal-baseMs-valor" for
        // its figure.
        casilla->setObjectName(QStringLiteral("senal-") + QString::fromLatin1(s.clave));
        casilla->setProperty("rol", QStringLiteral("casilla"));
        casilla->setFixedWidth(ancho);
        auto* dentro = new QVBoxLayout(casilla);
        dentro->setContentsMargins(10, 8, 10, 8);
        dentro->setSpacing(2);
        QLabel* etiqueta = notaPequena(QString::fromUtf8(s.etiqueta), casilla);
        etiqueta->setWordWrap(true);
        dentro->addWidget(etiqueta);
        QLabel* valor = rotulo(valorDeSenal(senales_, s.clave, s.unidad), casilla);
        valor->setObjectName(casilla->objectName() + QStringLiteral("-valor"));
        valor->setWordWrap(true);
        dentro->addWidget(valor);
        casillas->agregar(casilla);
    }

    c.columna->addSpacing(6);
    c.columna->addWidget(casillas);
    // claude_ comes from the "claude" next to the signals in the answer, while the Claude tile
    // reads the one inside them, so note and tile rest on two separate values.
    if (!claude_) {
        QLabel* nota =
            notaPequena(QStringLiteral("Sin la clave de Claude el informe sale de reglas "
                                       "fijas: sirve, pero es menos fino."),
                        c.dentro);
        nota->setObjectName(QStringLiteral("incidencias-sin-clave"));
        c.columna->addWidget(nota);
    }
    return c.tarjeta(QStringLiteral("incidencias-ahora"), parent);
}

// Builds the card of one incident from its raw JSON, from top to bottom: severity, origin and
// time, cause, alarms, report and error. Parts without data are left out or get a substitute text,
// so an incident still being investigated can be drawn as well. A closed one is marked in its
// origin line, loses its button and is faded.
QWidget* IncidenciasScreen::incidencia(const Json& datos, QWidget* parent) {
    const AppTheme& tema = AppTheme::of(this);
    const QString id = textoDeValor(miembro(datos, "id"));
    const bool cerrada = textoDe(datos, "estado") == u"cerrada";
    CuerpoDeTarjeta c = cuerpoDeTarjeta();
    auto* fila = new QHBoxLayout;
    fila->setSpacing(8);
    const QString gravedad =
        miembro(datos, "gravedad").is_null() ? QString() : textoDe(datos, "gravedad");
    auto* chip = new PildoraTenida(gravedad.isEmpty() ? QStringLiteral("sin informe") : gravedad,
                                   colorDeGravedad(gravedad), std::nullopt, c.dentro);
    chip->setObjectName(QStringLiteral("incidencia-gravedad"));
    fila->addWidget(chip, 0, Qt::AlignVCenter);
    // Only "automatica" counts as automatic; any other origin, an empty one included, reads
    // "Pedida".
    QString origen = textoDe(datos, "origen") == u"automatica" ? QStringLiteral("Automática")
                                                               : QStringLiteral("Pedida");
    if (const QString cuando = cuandoDe(textoDe(datos, "createdAt")); !cuando.isEmpty()) {
        origen += QStringLiteral(" · ") + cuando;
    }
    if (cerrada) {
        origen += QStringLiteral(" · cerrada");
    }
    QLabel* linea = notaPequena(origen, c.dentro);
    linea->setObjectName(QStringLiteral("incidencia-origen"));
    fila->addWidget(linea, 1, Qt::AlignVCenter);
    if (!cerrada) {
        auto* cerrar = new QPushButton(QStringLiteral("Cerrar"), c.dentro);
        cerrar->setObjectName(QStringLiteral("incidencia-cerrar-") + id);
        cerrar->setProperty("variante", QStringLiteral("text"));
        // The local button `cerrar` hides the method of that name, so the call needs `this->`. The
        // id is captured by copy because the lambda outlives this function.
        connect(cerrar, &QPushButton::clicked, this, [this, id] { this->cerrar(id); });
        fila->addWidget(cerrar, 0, Qt::AlignVCenter);
    }
    c.columna->addLayout(fila);

    QString causa = miembro(datos, "causa").is_null() ? QString() : textoDe(datos, "causa");
    // Without a cause, "investigadaAt" decides the title: null means the work is still going on,
    // anything else that it ended without a finding. It is the same field preguntar() waits for.
    if (causa.isEmpty()) {
        causa = miembro(datos, "investigadaAt").is_null() ? QStringLiteral("Investigando…")
                                                          : QStringLiteral("Sin conclusión.");
    }
    QLabel* titulo = rotulo(causa, c.dentro);
    titulo->setObjectName(QStringLiteral("incidencia-causa"));
    titulo->setWordWrap(true);
    titulo->setFont(tema.textStyle(TextStyle::titleMedium, titulo->font()));
    c.columna->addWidget(titulo);
    for (const QString& alarma : textosDe(miembro(datos, "alarmas"))) {
        QLabel* l = notaPequena(QStringLiteral("• ") + alarma, c.dentro);
        l->setWordWrap(true);
        c.columna->addWidget(l);
    }
    const Json& informe = objeto(datos, "informe");
    // Writes a heading with its lines, or nothing at all when the list is empty, so no heading
    // stands alone. Capturing by reference works because it is called only within this function.
    // Numbered lists start at 1: index 0 gives "1. ".
    const auto apartado = [&](const char* encabezado, const QStringList& lineas, bool numeradas) {
        if (lineas.isEmpty()) {
            return;
        }
        c.columna->addSpacing(4);
        c.columna->addWidget(rotulo(QString::fromUtf8(encabezado), c.dentro, "seccion"));
        for (int i = 0; i < lineas.size(); ++i) {
            QLabel* l = rotulo(
                (numeradas ? QString::number(i + 1) + QStringLiteral(". ") : QStringLiteral("• ")) +
                    lineas[i],
                c.dentro);
            l->setWordWrap(true);
            c.columna->addWidget(l);
        }
    };
    apartado("Pruebas", textosDe(miembro(informe, "evidencias")), false);
    apartado("Qué hacer", textosDe(miembro(informe, "pasos")), true);
    if (const QString fallo = textoDe(datos, "error"); !fallo.isEmpty()) {
        QLabel* l = notaPequena(fallo, c.dentro);
        l->setObjectName(QStringLiteral("incidencia-error"));
        l->setWordWrap(true);
        c.columna->addWidget(l);
    }
    AppCard* tarjeta = c.tarjeta(QStringLiteral("incidencia-") + id, parent);
    if (cerrada) {
        auto* tenue = new QGraphicsOpacityEffect(tarjeta);
        tenue->setOpacity(0.6);
        // The card takes ownership of the effect, which fades everything inside it along with the
        // frame.
        tarjeta->setGraphicsEffect(tenue);
        tarjeta->setProperty("cerrada", true);
    }
    return tarjeta;
}
