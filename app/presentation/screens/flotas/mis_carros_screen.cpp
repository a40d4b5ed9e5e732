/*
 * Shows the cars of a fleet as a list, a map and the figures of one day, and lets the user link or
 * unlink a car. Data takes one path: cargar runs leer, which fills a LecturaDeFlota off to the
 * side, and only a complete, newest reading replaces carros_, elegido_ and ruta_; pintar then
 * redraws everything from those members. Taps, day changes and the periodic tick all end in
 * cargar. acomodar moves the same card, map and figures between a wide and a narrow layout. Since
 * the coroutines can outlive the widget, they check a QPointer after an await before touching
 * members again.
 */
#include "presentation/screens/flotas/mis_carros_screen.h"

#include "core/errors/api_exception.h"
#include "core/errors/error_de_formato.h"
#include "core/navegador/abrir_navegador.h"
#include "core/theme/app_theme.h"
#include "core/theme/responsive.h"
#include "core/utils/fechas.h"
#include "data/datasources/flotas_remote_datasource.h"
#include "presentation/widgets/app_card.h"
#include "presentation/widgets/app_lifecycle.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/content_container.h"
#include "presentation/widgets/elegir_fecha.h"
#include "presentation/widgets/estados.h"
#include "presentation/widgets/fila_que_se_parte.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/pedir_texto.h"
#include "presentation/widgets/preguntar.h"
#include "presentation/widgets/retirar.h"
#include "presentation/widgets/texto_recortado.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegion>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Stands in for an ErrorDeFormato, whose own text is not shown to the user.
const char* const kRespuestaIlegibleDeFlota = "No se pudo leer la respuesta del servidor.";
constexpr int kAnchoDeLaLista = 300;
// Where the map looks when neither the route nor a car has a point to frame.
const PuntoEnElMapa kCentroDelPais{-1.83, -78.18};

// Apagado leaves the switch and shares the final return, so the function still gives a colour
// after the last case.
QColor colorDelEstado(TipoDeEstado tipo, const AppTheme& tema) {
    switch (tipo) {
        case TipoDeEstado::Problema:
            return tema.error;
        case TipoDeEstado::EnMovimiento:
            return QColor::fromRgba(AppColors::kVerdeEnMarcha);
        case TipoDeEstado::Parado:
            return QColor::fromRgba(AppColors::kAmbarParado);
        case TipoDeEstado::Apagado:
            break;
    }
    // The outline grey of the theme is too faint under a white glyph.
    return tema.onSurfaceVariant;
}

// The sentence to show when `tarea` fails on the server or on its answer; none when it went
// through.
QCoro::Task<std::optional<QString>> falloDeFlota(QCoro::Task<void> tarea) {
    try {
        // Only these two exception types become a sentence. Anything else thrown by the task
        // passes through to whoever awaits this one.
        co_await std::move(tarea);
    } catch (const ApiException& e) {
        co_return e.message();
    } catch (const ErrorDeFormato&) {
        co_return QString::fromUtf8(kRespuestaIlegibleDeFlota);
    }
    co_return std::nullopt;
}

PuntoEnElMapa enElMapa(const PuntoDeRuta& punto) {
    return {punto.lat, punto.lng};
}

// A car's status: a disc in its colour with its glyph in white.
class DiscoDeEstado : public QWidget {
public:
    explicit DiscoDeEstado(QWidget* parent) : QWidget(parent) {
        setFixedSize(36, 36);
        // A click on the disc must reach the row button below it, or that part of the row would
        // not select the car.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    // Called on each repaint of the list, so it asks for a new painting only when the status
    // really changed.
    void poner(TipoDeEstado tipo) {
        if (tipo_ != tipo) {
            tipo_ = tipo;
            update();
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(colorDelEstado(tipo_, AppTheme::of(this)));
        p.drawEllipse(QRectF(rect()));
        // Centres a glyph of 20 in the disc of 36: (36 - 20) / 2 = 8 on each side.
        const QRectF glifo(8, 8, 20, 20);
        if (tipo_ == TipoDeEstado::Problema) {
            pintarIcono(p, Icono::errorContorno, glifo, Qt::white);
        } else {
            // The truck is drawn as an outline for Apagado and filled for EnMovimiento and Parado,
            // so colour is not the only thing that tells them apart.
            pintarIcono(
                p, Icono::camion, glifo, Qt::white,
                tipo_ == TipoDeEstado::Apagado ? TrazoDeIcono::contorno : TrazoDeIcono::lleno);
        }
    }

private:
    TipoDeEstado tipo_ = TipoDeEstado::Apagado;
};

// One figure of the day: the value over its caption.
QWidget* cifraDelDia(const CifraDelDia& cifra, int indice, QWidget* parent) {
    auto* caja = new QWidget(parent);
    caja->setObjectName(QStringLiteral("carro-cifra-%1").arg(indice));
    auto* columna = new QVBoxLayout(caja);
    columna->setContentsMargins(0, 0, 12, 0);
    columna->setSpacing(0);
    QLabel* valor = textoPlano(cifra.valor, caja);
    valor->setObjectName(QStringLiteral("carro-cifra-valor"));
    valor->setFont(AppTheme::of(parent).textStyle(TextStyle::titleMedium, valor->font()));
    columna->addWidget(valor);
    auto* leyenda = new TextoRecortado(cifra.leyenda, 1, caja);
    leyenda->setObjectName(QStringLiteral("carro-cifra-leyenda"));
    leyenda->setProperty("rol", QStringLiteral("apagado"));
    // Its whole text while it fits the bar; only a long car name is cut.
    leyenda->ensurePolished();
    // The minimum is the text's width plus 2, but never above 220: a caption 90 wide asks for 92,
    // one 400 wide asks for 220 and is cut. The polish before it matters because the style sheet
    // may change the font being measured.
    leyenda->setMinimumWidth(
        std::min(leyenda->fontMetrics().horizontalAdvance(cifra.leyenda) + 2, 220));
    columna->addWidget(leyenda);
    return caja;
}

}  // namespace

// A car's row: its status disc, its name and its status in at most two lines; a tap selects it.
class FilaDeCarro : public QPushButton {
public:
    FilaDeCarro(const QString& id, QWidget* parent) : QPushButton(parent), id_(id) {
        setObjectName(QStringLiteral("carro-") + id);
        setProperty("variante", QStringLiteral("text"));
        setProperty("indice", true);
        setProperty("compacto", true);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        auto* fila = new QHBoxLayout(this);
        fila->setContentsMargins(8, 8, 8, 8);
        fila->setSpacing(12);
        // The row's content sits in a layout inside a button, and a button's own size comes from
        // its text, which is empty here. This constraint makes the layout's minimum the row's
        // minimum, so the labels are not squeezed.
        fila->setSizeConstraint(QLayout::SetMinimumSize);
        disco_ = new DiscoDeEstado(this);
        fila->addWidget(disco_, 0, Qt::AlignTop);
        auto* textos = new QVBoxLayout;
        textos->setSpacing(2);
        nombre_ = new TextoRecortado(QString(), 1, this);
        nombre_->setFont(AppTheme::of(parent).textStyle(TextStyle::labelLarge, nombre_->font()));
        estado_ = new TextoRecortado(QString(), 2, this);
        for (QLabel* l : {static_cast<QLabel*>(nombre_), static_cast<QLabel*>(estado_)}) {
            // Presses on the labels fall through to the button, so the whole row reacts as one.
            l->setAttribute(Qt::WA_TransparentForMouseEvents);
            textos->addWidget(l);
        }
        fila->addLayout(textos, 1);
    }

    // pintarLista compares these ids with the loaded cars to decide whether the rows can be kept.
    const QString& id() const { return id_; }

    // Refreshes the row in place with the car's latest data. It may run on every tick, so the
    // costly restyling happens only when a styled property changes.
    void poner(const Carro& carro, const EstadoDelCarro& estado, bool elegido) {
        nombre_->setTexto(carro.nombre);
        estado_->setTexto(estado.texto);
        const QString rol = estado.tipo == TipoDeEstado::Problema ? QStringLiteral("error")
                                                                  : QStringLiteral("apagado");
        if (estado_->property("rol").toString() != rol) {
            estado_->setProperty("rol", rol);
            // A style sheet does not look again at a dynamic property by itself; removing and
            // applying the style makes the new "rol" take effect.
            estado_->style()->unpolish(estado_);
            estado_->style()->polish(estado_);
        }
        disco_->poner(estado.tipo);
        if (property("elegido").toBool() != elegido) {
            setProperty("elegido", elegido);
            style()->unpolish(this);
            style()->polish(this);
        }
    }

private:
    QString id_;
    DiscoDeEstado* disco_ = nullptr;
    TextoRecortado* nombre_ = nullptr;
    TextoRecortado* estado_ = nullptr;
};

// Works out what the map should frame, together with an id for that view. The points of the route
// win; without any, the last points of the cars are used, and cars without one are left out.
VistaDeLaFlota vistaDeLaFlota(const std::vector<Carro>& carros,
                              const std::optional<QString>& elegido, const RutaDelDia* ruta,
                              const QDate& dia) {
    VistaDeLaFlota vista;
    std::vector<PuntoEnElMapa>& puntos = vista.encuadre.puntos;
    if (ruta && !ruta->puntos.empty()) {
        for (const PuntoDeRuta& punto : ruta->puntos) {
            puntos.push_back(enElMapa(punto));
        }
    } else {
        for (const Carro& carro : carros) {
            if (carro.ultimoPunto) {
                puntos.push_back(enElMapa(*carro.ultimoPunto));
            }
        }
    }
    // These values cover each case the points can give: none uses the centre and zoom 6, a single
    // one zoom 15, and several are framed with a margin of 32 between zoom 6 and 16.
    vista.encuadre.sinPuntos = kCentroDelPais;
    vista.encuadre.zoomSinPuntos = 6;
    vista.encuadre.zoomDeUnPunto = 15;
    vista.encuadre.margen = 32;
    vista.encuadre.zoomMinimo = 6;
    vista.encuadre.zoomMaximo = 16;
    // The id joins the selected car, the day and the number of points. Three cars of which two
    // have a position, with "c1" selected and no route, give "c1-", the day's key and "-2". A car
    // that merely moves keeps the id; another car, another day or one more route point changes it.
    vista.id = elegido.value_or(QString()) + u'-' + claveDeDia(dia) + u'-' +
               QString::number(puntos.size());
    return vista;
}

// Builds every piece once and only then arranges, paints and loads. The card, the map and the
// figures are made without a parent, because acomodar is what places them in one layout or the
// other.
MisCarrosScreen::MisCarrosScreen(ServiciosDeFlotas servicios, QWidget* parent)
    : QWidget(parent), servicios_(std::move(servicios)) {
    setObjectName(QStringLiteral("carros"));
    setProperty("rol", QStringLiteral("pagina"));
    setAttribute(Qt::WA_StyledBackground);
    // The day shown starts as today and then changes only through cambiarDia, not with the ticks.
    dia_ = hoy();

    raiz_ = new QVBoxLayout(this);
    raiz_->setContentsMargins(0, 0, 0, 0);
    cargando_ = cargandoCentrado(QStringLiteral("carros-cargando"), this);
    raiz_->addWidget(cargando_);
    auto* vacio = new EmptyState(
        Icono::camion, QStringLiteral("Todavía no hay carros"),
        QStringLiteral("Instala la app Velarix en la radio del carro y vincúlala con un código."),
        QStringLiteral("Vincular un carro"), [this] { vincular(); }, this);
    vacio->setObjectName(QStringLiteral("carros-vacio"));
    vacio_ = vacio;
    raiz_->addWidget(vacio_);

    // The pieces both layouts share.
    const AppTheme& tema = AppTheme::of(this);
    auto* lista = new QWidget;
    filas_ = new QVBoxLayout;
    filas_->setContentsMargins(0, 0, 0, 0);
    filas_->setSpacing(2);
    auto* columnaDeLista = new QVBoxLayout(lista);
    columnaDeLista->setContentsMargins(0, 0, 0, 0);
    columnaDeLista->setSpacing(8);
    columnaDeLista->addLayout(filas_);
    columnaDeLista->addWidget(lineaDivisoria(lista));
    vincular_ = new QPushButton(QStringLiteral("Vincular un carro"), lista);
    vincular_->setObjectName(QStringLiteral("carro-vincular"));
    vincular_->setProperty("variante", QStringLiteral("tonal"));
    vincular_->setIcon(icono(Icono::mas, tema.primary));
    connect(vincular_, &QPushButton::clicked, this, [this] { vincular(); });
    columnaDeLista->addWidget(vincular_);
    irAlCarro_ = new BotonRecortado(lista);
    irAlCarro_->setObjectName(QStringLiteral("carro-como-llegar"));
    irAlCarro_->setProperty("variante", QStringLiteral("text"));
    irAlCarro_->setIcon(icono(Icono::direcciones, tema.primary));
    // Long names are cut: the button may shrink below its text.
    irAlCarro_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(irAlCarro_, &QPushButton::clicked, this, [this] { comoLlegar(); });
    columnaDeLista->addWidget(irAlCarro_);
    desvincular_ = new BotonRecortado(lista);
    desvincular_->setObjectName(QStringLiteral("carro-desvincular"));
    desvincular_->setProperty("variante", QStringLiteral("text"));
    desvincular_->setProperty("error", true);
    desvincular_->setIcon(icono(Icono::papelera, tema.error));
    desvincular_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(desvincular_, &QPushButton::clicked, this, [this] { desvincular(); });
    columnaDeLista->addWidget(desvincular_);
    columnaDeLista->addStretch();
    tarjeta_ = new AppCard(lista, QMargins(8, 8, 8, 12));
    tarjeta_->setObjectName(QStringLiteral("carros-lista"));

    // A copy of the shared options, so the settings made here for this map do not reach
    // servicios_.mapa.
    OpcionesDelMapa opciones = servicios_.mapa;
    opciones.alfiler = false;
    opciones.nivelNativo = 18;
    opciones.atribucion = QStringLiteral("colaboradores de OpenStreetMap");
    opciones.fondo = QColor::fromRgba(AppColors::kFondoDeMapa);
    mapa_ = new MapaDeTeselas(std::move(opciones));
    mapa_->setObjectName(QStringLiteral("carros-mapa"));
    mapa_->setMinimumHeight(280);

    auto* resumen = new QWidget;
    auto* filaDeResumen = new QHBoxLayout(resumen);
    filaDeResumen->setContentsMargins(4, 4, 0, 4);
    filaDeResumen->setSpacing(4);
    cifras_ = new FilaQueSeParte(resumen, 8);
    filaDeResumen->addWidget(cifras_, 1);
    // Calls the same comoLlegar as the button in the list; on the narrow page the list lies below
    // the map and its figures.
    irEnElMapa_ = botonDeIcono(Icono::direcciones, QStringLiteral("Cómo llegar (Google Maps)"),
                               QStringLiteral("carro-como-llegar-mapa"), resumen);
    connect(irEnElMapa_, &QToolButton::clicked, this, [this] { comoLlegar(); });
    filaDeResumen->addWidget(irEnElMapa_, 0, Qt::AlignVCenter);
    botonDia_ = new QPushButton(resumen);
    botonDia_->setObjectName(QStringLiteral("carro-dia"));
    botonDia_->setProperty("variante", QStringLiteral("text"));
    botonDia_->setIcon(icono(Icono::calendario, tema.primary));
    connect(botonDia_, &QPushButton::clicked, this, [this] { cambiarDia(); });
    filaDeResumen->addWidget(botonDia_, 0, Qt::AlignVCenter);
    resumen_ = resumen;
    resumen_->setObjectName(QStringLiteral("carros-resumen"));

    // Wide: the list on the left, scrolling by itself; the map and its figures on the right.
    contenido_ = new QWidget(this);
    auto* capas = new QVBoxLayout(contenido_);
    capas->setContentsMargins(0, 0, 0, 0);
    ancho_ = new QWidget(contenido_);
    auto* fila = new QHBoxLayout(ancho_);
    fila->setContentsMargins(24, 16, 24, 16);
    fila->setSpacing(16);
    // The card moves between the layouts, so this area takes it only while wide.
    listaDesplazable_ = new QScrollArea(ancho_);
    listaDesplazable_->setFrameShape(QFrame::NoFrame);
    listaDesplazable_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The card follows the area's width, so with the horizontal bar off its content adapts instead
    // of being hidden to the right.
    listaDesplazable_->setWidgetResizable(true);
    listaDesplazable_->setFixedWidth(kAnchoDeLaLista);
    fila->addWidget(listaDesplazable_);
    derecha_ = new QVBoxLayout;
    derecha_->setSpacing(8);
    fila->addLayout(derecha_, 1);
    capas->addWidget(ancho_);
    // Narrow: one scrolling page, the map over its figures over the list.
    auto* columna = new QWidget;
    columna->setProperty("rol", QStringLiteral("pagina"));
    columna->setAttribute(Qt::WA_StyledBackground);
    columnaMovil_ = new QVBoxLayout(columna);
    columnaMovil_->setContentsMargins(16, 16, 16, 16);
    columnaMovil_->setSpacing(8);
    // The stretch stays last: acomodar inserts the three pieces at positions 0, 1 and 2, before
    // it, which keeps them together at the top.
    columnaMovil_->addStretch();
    movil_ = desplazableSinMarco(columna, contenido_);
    capas->addWidget(movil_);
    raiz_->addWidget(contenido_);

    recarga_ = servicios_.reloj.periodic(kCadaRecarga, this, [this] { alTocar(); });
    // acomodar has to come first, since it gives the loose pieces a parent. pintar then shows the
    // loading state, and cargar is started without waiting for it, as a constructor cannot await.
    acomodar();
    pintar();
    cargar();
}

MisCarrosScreen::~MisCarrosScreen() = default;

// The date in local time, so the day changes at the user's midnight and not at that of UTC.
QDate MisCarrosScreen::hoy() const {
    return servicios_.reloj.ahora().toLocalTime().date();
}

// Gives a pointer into carros_, or null without a loaded list, without a selection or when the id
// is not in the list. It stays valid only until a load replaces carros_, so copy what is needed
// before any co_await.
const Carro* MisCarrosScreen::carroElegido() const {
    if (!carros_ || !elegido_) {
        return nullptr;
    }
    const auto carro = std::find_if(carros_->begin(), carros_->end(),
                                    [this](const Carro& c) { return c.id == *elegido_; });
    return carro == carros_->end() ? nullptr : &*carro;
}

// A skipped tick is not made up for; the next one tries again. Without a servicios_.ciclo the
// panel counts as being in use.
void MisCarrosScreen::alTocar() {
    // One tick's load at a time, and none while the panel is not in use.
    if (enCurso_ > 0 ||
        (servicios_.ciclo && servicios_.ciclo->state() != AppLifecycle::State::resumed)) {
        return;
    }
    cargar();
}

// Reads the fleet again and repaints. Loads may overlap, so each takes a number: if a tick starts
// load 5 and a day change starts load 6, load 5 finds 5 != 6 when it ends and drops its result,
// good or bad, whichever of the two ends first.
QCoro::Task<void> MisCarrosScreen::cargar() {
    const QPointer<MisCarrosScreen> vivo(this);
    const int esta = ++numeroDeCarga_;
    ++enCurso_;
    // leer writes here by reference. The object lives in this coroutine's frame, which waits for
    // leer to end, so the reference holds even if the widget is destroyed meanwhile.
    LecturaDeFlota leida;
    QCoro::Task<void> lectura = leer(dia_, leida);
    const std::optional<QString> fallo = co_await falloDeFlota(std::move(lectura));
    if (!vivo) {
        co_return;
    }
    // Must come before the check for an overtaken load. If such a load returned without counting
    // itself out, enCurso_ would stay above 0 and alTocar would never load again.
    --enCurso_;
    // A load overtaken by a newer one (a tick before a day change) changes nothing.
    if (esta != numeroDeCarga_) {
        co_return;
    }
    // A failure leaves the earlier cars and route untouched, so a tick that fails does not empty a
    // screen that already has data.
    if (fallo) {
        error_ = fallo;
    } else {
        carros_ = std::move(leida.carros);
        elegido_ = leida.elegido;
        ruta_ = std::move(leida.ruta);
        error_.reset();
    }
    pintar();
}

// Fills `destino` with the cars, the selection and its route, without changing any member. The two
// requests run in order because the route needs to know the car. If the route fails, the exception
// ends the whole reading and the new car list is discarded with it.
QCoro::Task<void> MisCarrosScreen::leer(QDate dia, LecturaDeFlota& destino) {
    const QPointer<MisCarrosScreen> vivo(this);
    FlotasRemoteDataSource& flotas = servicios_.flotas;
    std::vector<Carro> todos = co_await flotas.carros();
    if (!vivo) {
        co_return;
    }
    // Cars marked deBaja are dropped here, so neither the list, the map nor the selection can meet
    // one later.
    for (Carro& carro : todos) {
        if (!carro.deBaja) {
            destino.carros.push_back(std::move(carro));
        }
    }
    // Keeps the selected car while it is still in the list, else takes the first one. With A and B
    // loaded and B selected, a reading that brings only A selects A; an empty list leaves no
    // selection and asks for no route.
    const auto sigue =
        std::find_if(destino.carros.begin(), destino.carros.end(),
                     [this](const Carro& c) { return elegido_ && c.id == *elegido_; });
    if (sigue != destino.carros.end()) {
        destino.elegido = sigue->id;
    } else if (!destino.carros.empty()) {
        destino.elegido = destino.carros.front().id;
    }
    if (destino.elegido) {
        const QString id = *destino.elegido;
        // From here on only `destino` and local copies are used, so no further check of `vivo` is
        // needed after this await.
        RutaDelDia ruta = co_await flotas.ruta(id, dia);
        destino.ruta = std::move(ruta);
    }
}

// Takes the id by value, as the coroutine goes on after the click that started it has returned.
QCoro::Task<void> MisCarrosScreen::elegir(QString id) {
    elegido_ = id;
    // The route belongs to the car selected before. Clearing it before pintar marks the new row at
    // once without drawing another car's route for it while the load runs.
    ruta_.reset();
    pintar();
    co_await cargar();
}

// Asks for a day between 1 January 2026 and today. Closing the sheet without a day leaves dia_
// alone and loads nothing.
QCoro::Task<void> MisCarrosScreen::cambiarDia() {
    const QPointer<MisCarrosScreen> vivo(this);
    const QDate hoyMismo = hoy();
    const RangoDeFechas rango{.primera = QDate(2026, 1, 1), .inicial = dia_, .ultima = hoyMismo};
    const std::optional<QDate> dia = co_await elegirFecha(this, QStringLiteral("Día del recorrido"),
                                                          rango, QStringLiteral("carro-dia-hoja"));
    if (!vivo || !dia) {
        co_return;
    }
    dia_ = *dia;
    // Puts the new day on the button before the load ends.
    pintar();
    co_await cargar();
}

// Links a car in three steps: ask for its name, get a code from the server, show the code until
// its sheet is closed.
QCoro::Task<void> MisCarrosScreen::vincular() {
    const QPointer<MisCarrosScreen> vivo(this);
    OpcionesDePedirTexto opciones;
    opciones.campo = QStringLiteral("carro-nombre");
    opciones.sugerencia = QStringLiteral("Ej. Camión 2");
    opciones.maxCaracteres = 60;
    const std::optional<QString> texto = co_await pedirTexto(
        this, QStringLiteral("Sacar código"), QStringLiteral("Nombre del carro"),
        QStringLiteral("Vincular un carro"), opciones);
    // A name made only of blanks counts as none: "   " is trimmed to an empty text and nothing is
    // requested.
    if (!vivo || !texto || texto->trimmed().isEmpty()) {
        co_return;
    }
    const QString nombre = texto->trimmed();
    std::optional<CodigoParaVincular> codigo;
    // falloDeFlota accepts only tasks without a result, so the code comes back through the
    // reference instead.
    QCoro::Task<void> pedido = pedirCodigo(nombre, codigo);
    const std::optional<QString> fallo = co_await falloDeFlota(std::move(pedido));
    // `vivo` is tested first because avisarDelFallo uses this widget. Past this line the request
    // went through, so `codigo` holds a value and can be dereferenced below.
    if (!vivo || avisarDelFallo(fallo)) {
        co_return;
    }
    co_await mostrarCodigo(nombre, *codigo);
    // Loads again once the sheet closes, so a car linked while the code was on show can appear
    // without waiting for a tick.
    if (vivo) {
        co_await cargar();
    }
}

// Writes `destino` only after the answer has arrived; when the request throws, it stays empty.
QCoro::Task<void> MisCarrosScreen::pedirCodigo(QString nombre,
                                               std::optional<CodigoParaVincular>& destino) {
    CodigoParaVincular codigo = co_await servicios_.flotas.sacarCodigo(nombre);
    destino = std::move(codigo);
}

// Shows the failure, if there is one, and tells whether there was, so a caller can warn and leave
// in a single condition.
bool MisCarrosScreen::avisarDelFallo(const std::optional<QString>& fallo) {
    if (fallo) {
        showAppSnack(this, *fallo, true);
    }
    return fallo.has_value();
}

// Ends when the sheet is closed, which is what lets vincular reload afterwards. The widget is used
// only before the await, so there is no check after it.
QCoro::Task<void> MisCarrosScreen::mostrarCodigo(QString nombre, CodigoParaVincular codigo) {
    HojaDeDialogo h = hojaDeDialogo(QStringLiteral("Código para «") + nombre + QStringLiteral("»"));
    QLabel* texto = textoPlano(codigoAgrupado(codigo.codigo), h.raiz);
    texto->setObjectName(QStringLiteral("carro-codigo"));
    QFont letra = AppTheme::of(this).textStyle(TextStyle::headlineSmall, texto->font());
    letra = fuenteEscalada(letra, 1.4);
    letra.setWeight(QFont::Bold);
    letra.setLetterSpacing(QFont::AbsoluteSpacing, 4);
    texto->setFont(letra);
    texto->setAlignment(Qt::AlignCenter);
    // Lets the code be selected and copied with the mouse or the keyboard.
    texto->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    h.columna->addWidget(texto);
    QLabel* ayuda = rotulo(
        QStringLiteral("Escríbelo en la app Velarix de la radio del carro y toca «Vincular». Sirve "
                       "una sola vez, hasta las ") +
            formatearFecha(codigo.caducaAt, u"HH:mm") + u'.',
        h.raiz);
    ayuda->setObjectName(QStringLiteral("carro-codigo-ayuda"));
    ayuda->setAlignment(Qt::AlignCenter);
    h.columna->addWidget(ayuda);
    QPushButton* listo =
        h.boton(QStringLiteral("Listo"), QStringLiteral("carro-codigo-listo"), "filled");
    listo->setDefault(true);
    AppSheet* hoja = h.hoja(this, QStringLiteral("carro-codigo-hoja"), 440);
    connect(listo, &QPushButton::clicked, hoja, &QDialog::accept);
    // However the sheet is closed, the outcome is the same, so its result is ignored.
    const int fin = co_await hoja->abrir();
    Q_UNUSED(fin);
}

// Unlinks the selected car after a confirmation. Without a selected car it does nothing.
QCoro::Task<void> MisCarrosScreen::desvincular() {
    const QPointer<MisCarrosScreen> vivo(this);
    const Carro* carro = carroElegido();
    if (!carro) {
        co_return;
    }
    // Copies, not the pointer: a tick may replace carros_ while the question is open, and `carro`
    // would then point to freed memory. They also make sure that the car unlinked is the one named
    // in the question, even if the selection changes.
    const QString id = carro->id;
    const QString nombre = carro->nombre;
    Pregunta pregunta;
    pregunta.titulo = QStringLiteral("¿Desvincular «") + nombre + QStringLiteral("»?");
    pregunta.texto = QStringLiteral(
        "La radio dejará de mandar su ubicación y volverá a pedir un "
        "código. El recorrido de antes se queda guardado.");
    pregunta.no = QStringLiteral("No");
    pregunta.si = QStringLiteral("Desvincular");
    pregunta.peligro = true;
    pregunta.clave = QStringLiteral("carro-desvincular-pregunta");
    const bool si = co_await preguntar(this, pregunta);
    if (!vivo || !si) {
        co_return;
    }
    QCoro::Task<void> baja = servicios_.flotas.desvincular(id);
    const std::optional<QString> fallo = co_await falloDeFlota(std::move(baja));
    if (!vivo || avisarDelFallo(fallo)) {
        co_return;
    }
    showAppSnack(this, QStringLiteral("«") + nombre + QStringLiteral("» desvinculado."));
    // With no selection left, the coming load picks the first remaining car, or none when the list
    // is empty.
    elegido_.reset();
    ruta_.reset();
    co_await cargar();
}

// Opens directions to the selected car's last known point, and shows a notice built from that
// point when they cannot be opened.
void MisCarrosScreen::comoLlegar() {
    const Carro* carro = carroElegido();
    if (!carro || !carro->ultimoPunto) {
        return;
    }
    const PuntoDeRuta punto = *carro->ultimoPunto;
    const QUrl enlace = enlaceComoLlegar(servicios_.comoLlegar, punto);
    // Starts out as a failure, so a missing launcher or an empty link ends in the notice without a
    // case of its own. Only abrir can clear it, by returning no error. The text itself is never
    // shown.
    std::optional<QString> fallo = QStringLiteral("sin enlace");
    if (servicios_.lanzador && !enlace.isEmpty()) {
        fallo = AbrirNavegador(*servicios_.lanzador).abrir(enlace.toString(QUrl::FullyEncoded));
    }
    if (fallo) {
        showAppSnack(this, avisoSinComoLlegar(punto), true);
    }
}

void MisCarrosScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    acomodar();
}

// Puts the shared pieces into the layout that fits the width and sets the map's height. It runs on
// every resize, but the pieces move only when the kind of layout changes.
void MisCarrosScreen::acomodar() {
    const bool movil = ResponsiveContext::isMobile(this);
    if (enMovil_ != movil) {
        enMovil_ = movil;
        if (movil) {
            // The scroll area must let go of the card before the narrow column takes it; otherwise
            // it would still hold it as its own widget, and a later setWidget with the same card
            // would have no effect.
            if (listaDesplazable_->widget() == tarjeta_) {
                listaDesplazable_->takeWidget();
            }
            columnaMovil_->insertWidget(0, mapa_);
            columnaMovil_->insertWidget(1, resumen_);
            columnaMovil_->insertWidget(2, tarjeta_);
        } else {
            derecha_->insertWidget(0, mapa_, 1);
            derecha_->insertWidget(1, resumen_);
            listaDesplazable_->setWidget(tarjeta_);
        }
        // Qt hides a widget when its parent changes, so the card has to be shown again after the
        // move.
        tarjeta_->show();
        ancho_->setVisible(!movil);
        movil_->setVisible(movil);
    }
    if (movil) {
        // Half the screen's height, kept between 280 and 520: a height of 900 gives 450, 400 gives
        // 280 and 1200 gives 520.
        mapa_->setFixedHeight(std::clamp(height() / 2, 280, 520));
    } else {
        mapa_->setMinimumHeight(280);
        // setFixedHeight also set the maximum on the narrow page; unless it is lifted here, the
        // map could not grow to fill the wide layout.
        mapa_->setMaximumHeight(QWIDGETSIZE_MAX);
    }
    // Rounded corners on the narrow page, where the map stands as a card.
    if (movil && !mapa_->size().isEmpty()) {
        QPainterPath borde;
        borde.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(mapa_->width(), mapa_->height())), 12,
                             12);
        mapa_->setMask(QRegion(borde.toFillPolygon().toPolygon()));
    } else {
        // A mask left from the narrow page would cut the map to its old size.
        mapa_->clearMask();
    }
}

// Shows exactly one of four views: loading, error, no cars, or the content. The error view is only
// for a screen that has never had data; once cars are loaded, a later failure does not replace
// them.
void MisCarrosScreen::pintar() {
    const bool hayDatos = carros_.has_value();
    const bool conError = !hayDatos && error_.has_value();
    // The error view is rebuilt only when its text differs from the one on show, so repeated
    // failures with the same message leave it in place.
    if (conError && errorMostrado_ != error_) {
        auto* nuevo = new ErrorState(
            *error_, [this] { cargar(); }, this);
        nuevo->setObjectName(QStringLiteral("carros-error"));
        errorVista_ = reemplazarPieza(raiz_, errorVista_, nuevo, nullptr);
        errorMostrado_ = error_;
    } else if (!conError && errorVista_) {
        retirar(errorVista_);
        errorVista_ = nullptr;
        errorMostrado_.reset();
    }
    cargando_->setVisible(!hayDatos && !conError);
    vacio_->setVisible(hayDatos && carros_->empty());
    contenido_->setVisible(hayDatos && !carros_->empty());
    // The three functions below dereference carros_, so they may run only after this check.
    if (!hayDatos || carros_->empty()) {
        return;
    }
    pintarLista();
    pintarMapa();
    pintarResumen();
}

// Updates the list without rebuilding it when the same cars come in the same order, which is the
// usual case on a tick. A car added, removed or moved rebuilds all the rows: ids a, b against b, a
// differ at the first position.
void MisCarrosScreen::pintarLista() {
    const QDateTime ahora = servicios_.reloj.ahora();
    bool mismos = filasDeCarro_.size() == carros_->size();
    // `mismos` is tested before the index, so with lists of different length the loop never starts
    // and cannot read past the shorter one.
    for (std::size_t i = 0; mismos && i < carros_->size(); ++i) {
        mismos = filasDeCarro_[i]->id() == (*carros_)[i].id;
    }
    if (!mismos) {
        for (FilaDeCarro* fila : filasDeCarro_) {
            retirar(fila);
        }
        filasDeCarro_.clear();
        for (const Carro& carro : *carros_) {
            // filas_ is nested in the column of the list's widget, so its parentWidget is that
            // widget and the row gets its parent from the start.
            auto* fila = new FilaDeCarro(carro.id, filas_->parentWidget());
            const QString id = carro.id;
            // The lambda keeps its own copy of the id, because the cars in carros_ are replaced by
            // each load while the row may stay.
            connect(fila, &QPushButton::clicked, this, [this, id] { elegir(id); });
            filas_->addWidget(fila);
            filasDeCarro_.push_back(fila);
        }
    }
    // By now there is one row per car in the same order, whether kept or rebuilt, so one index
    // serves both.
    for (std::size_t i = 0; i < carros_->size(); ++i) {
        const Carro& carro = (*carros_)[i];
        filasDeCarro_[i]->poner(carro, estadoDelCarro(carro, ahora),
                                elegido_ && *elegido_ == carro.id);
    }
    const Carro* elegido = carroElegido();
    irAlCarro_->setVisible(elegido && elegido->ultimoPunto);
    desvincular_->setVisible(elegido != nullptr);
    if (elegido) {
        irAlCarro_->setText(textoDeBoton(QStringLiteral("Cómo llegar a «") + elegido->nombre +
                                         QStringLiteral("»")));
        desvincular_->setText(
            textoDeBoton(QStringLiteral("Desvincular «") + elegido->nombre + QStringLiteral("»")));
        ponerAyuda(irAlCarro_, irAlCarro_->text());
        ponerAyuda(desvincular_, desvincular_->text());
    }
}

// Turns cars and route into what the map draws. A route of two or more points gives a line and a
// dot at its start; a single point gives only the dot; none gives just the markers of the cars.
CapasDelMapa capasDeLaFlota(const std::vector<Carro>& carros, const std::optional<QString>& elegido,
                            const RutaDelDia* ruta, const AppTheme& tema) {
    CapasDelMapa capas;
    if (ruta && ruta->puntos.size() >= 2) {
        CapasDelMapa::Linea linea;
        linea.puntos.reserve(ruta->puntos.size());
        for (const PuntoDeRuta& punto : ruta->puntos) {
            linea.puntos.push_back(enElMapa(punto));
        }
        linea.color = tema.primary;
        linea.grosor = 5;
        linea.borde = 2;
        capas.lineas.push_back(std::move(linea));
    }
    if (ruta && !ruta->puntos.empty()) {
        capas.puntos.push_back({.punto = enElMapa(ruta->puntos.front()),
                                .color = QColor::fromRgba(AppColors::kVerdeEnMarcha),
                                .radio = 9,
                                .borde = 3});
    }
    // Reads ultimoPunto without checking it, so call it only for a car that has one; both uses
    // below test that first.
    const auto marcador = [&](const Carro& carro, bool suyo) {
        return CapasDelMapa::Marcador{.punto = enElMapa(*carro.ultimoPunto),
                                      .color = suyo ? tema.primary : tema.onSurfaceVariant,
                                      .alto = suyo ? 40.0 : 30.0,
                                      .forma = CapasDelMapa::Marcador::Forma::disco,
                                      .glifo = Icono::camion,
                                      .ayuda = carro.nombre};
    };
    // The selected car is held back while the others are added, and goes in last. Without a last
    // point it gets no marker at all.
    const Carro* delElegido = nullptr;
    for (const Carro& carro : carros) {
        if (elegido && carro.id == *elegido) {
            delElegido = &carro;
        } else if (carro.ultimoPunto) {
            capas.marcadores.push_back(marcador(carro, false));
        }
    }
    // The selected car on top of the others.
    if (delElegido && delElegido->ultimoPunto) {
        capas.marcadores.push_back(marcador(*delElegido, true));
    }
    return capas;
}

// Draws the layers and then frames the view, both from the same cars, selection and route, so what
// is framed matches what is drawn.
void MisCarrosScreen::pintarMapa() {
    const RutaDelDia* ruta = ruta_ ? &*ruta_ : nullptr;
    mapa_->ponerCapas(capasDeLaFlota(*carros_, elegido_, ruta, AppTheme::of(this)));
    VistaDeLaFlota vista = vistaDeLaFlota(*carros_, elegido_, ruta, dia_);
    // Only `encuadre` is moved from; the id is a separate member, so it can be read in the same
    // call.
    mapa_->encuadrar(vista.id, std::move(vista.encuadre));
}

// The widgets of the figures are thrown away and rebuilt only when the values differ from those
// last shown, so a tick without news leaves them untouched.
void MisCarrosScreen::pintarResumen() {
    const Carro* elegido = carroElegido();
    // The figures are worked out even without a route or a selected car, passed as null and as an
    // empty name.
    std::vector<CifraDelDia> cifras =
        cifrasDelDia(ruta_ ? &*ruta_ : nullptr, elegido ? elegido->nombre : QString(), dia_, hoy());
    if (cifras != cifrasMostradas_) {
        cifras_->vaciar();
        int indice = 0;
        for (const CifraDelDia& cifra : cifras) {
            cifras_->agregar(cifraDelDia(cifra, indice++, cifras_));
        }
        cifrasMostradas_ = std::move(cifras);
    }
    // Outside the comparison above, because a car can gain or lose its last point while the
    // figures stay the same.
    irEnElMapa_->setVisible(elegido && elegido->ultimoPunto);
    botonDia_->setText(etiquetaDelDia(dia_, hoy()));
}
