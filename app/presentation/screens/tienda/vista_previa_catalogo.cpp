/*
 * Loads the catalogue's fonts, each at most once per process, and builds a small sample of the
 * catalogue with them. The font tables live in one process-wide object that the free functions
 * share on the UI thread; only the reading of the files runs elsewhere. The widget builds its
 * content at once with the fonts already loaded, asks for its two fonts the first time it is
 * shown, and builds again when both have ended with a different result. The outer frame is painted
 * by the widget itself, while the bands, cards and dots are child plates that paint themselves.
 */
#include "presentation/screens/tienda/vista_previa_catalogo.h"

#include "core/theme/colores.h"
#include "core/utils/numeros.h"
#include "core/utils/recursos.h"
#include "core/utils/registro.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/texto_recortado.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFuture>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPromise>
#include <QSet>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>
#include <utility>
#include <vector>

namespace {

// The catalogue fonts of the process: each loading task by family, and the family Qt
// registered for each one that loaded. Never emptied: a font is read once per process.
struct LetrasDelCatalogo {
    // One caller waiting for a font. The context is held weakly: once it is destroyed the pointer
    // turns null and the callback is skipped.
    struct Espera {
        QPointer<QObject> contexto;
        std::function<void()> listo;
    };
    // Holds a task from the moment it starts, so an entry here does not mean the font is ready;
    // `terminadas` tells that.
    QHash<QString, QFuture<void>> cargadas;
    QHash<QString, QString> registradas;
    // Counted when a reading starts, whether or not it succeeds.
    QHash<QString, int> lecturas;
    // Families whose loading has ended, and who waits on the others.
    QSet<QString> terminadas;
    // An entry lasts until its font ends loading, when the whole list is taken out and called.
    QHash<QString, std::vector<Espera>> esperando;
};

// Created on first use and kept until the process exits. Nothing guards the tables, so they must
// be touched on the UI thread alone.
LetrasDelCatalogo& letrasDelCatalogo() {
    static LetrasDelCatalogo letras;
    return letras;
}

struct CarasDeLaLetra {
    QByteArray normal;
    QByteArray negrita;
};

// Runs on a pool thread, so it works on its own copy of the name and touches none of the shared
// tables. "Playfair Display" loses its space and gives
// "assets/fuentes/PlayfairDisplay-Regular.ttf" and "-Bold.ttf".
CarasDeLaLetra leerCarasDeLaLetra(const QString& nombre) {
    const QString raiz = QStringLiteral("assets/fuentes/") + QString(nombre).remove(u' ');
    return {leerRecurso(raiz + QStringLiteral("-Regular.ttf")),
            leerRecurso(raiz + QStringLiteral("-Bold.ttf"))};
}

// Registers the faces read and notes the family Qt gives them; a face that does not register
// leaves the other one, and none leaves the default font.
void registrarCarasDeLaLetra(const QString& familia, const CarasDeLaLetra& caras) {
    std::optional<QString> registrada;
    for (const QByteArray* cara : {&caras.normal, &caras.negrita}) {
        // A face with no bytes is passed over, so the other one still gets its chance.
        if (cara->isEmpty()) {
            continue;
        }
        const int id = QFontDatabase::addApplicationFontFromData(*cara);
        const QStringList familias = QFontDatabase::applicationFontFamilies(id);
        // Qt returns -1 for data it cannot use. The first face that registers gives the family,
        // normally the regular one; the bold is still registered, and Qt chooses between them by
        // weight if both carry the same family name.
        if (id >= 0 && !familias.isEmpty() && !registrada) {
            registrada = familias.first();
        }
    }
    if (registrada) {
        letrasDelCatalogo().registradas.insert(familia, *registrada);
    } else {
        qCWarning(lcUi).noquote() << "La letra" << familia
                                  << "no se pudo cargar; va la de siempre.";
    }
}

// The order matters: the family is marked as ended and its list taken out of the table before any
// callback runs. A callback that asks for the same font again is then answered at once, and one
// that adds waiters cannot disturb this loop.
void terminarLetraDelCatalogo(const QString& familia) {
    LetrasDelCatalogo& letras = letrasDelCatalogo();
    letras.terminadas.insert(familia);
    const std::vector<LetrasDelCatalogo::Espera> esperas = letras.esperando.take(familia);
    for (const LetrasDelCatalogo::Espera& espera : esperas) {
        // Tested just before each call, because an earlier callback may have destroyed a later
        // context.
        if (espera.contexto) {
            espera.listo();
        }
    }
}

// A future that has already ended. The promise must be finished before it goes out of scope, or
// its destructor would cancel the future.
QFuture<void> letraYaCargada() {
    QPromise<void> lista;
    lista.start();
    lista.finish();
    return lista.future();
}

// The role's colour in force, or its own default when the code does not read.
QColor colorDeLaVista(const QMap<QString, QString>& colores, const char* rol, QRgb siNoLee) {
    // QColor ignores the alpha of a QRgb, so a default such as 0xFFFFFF comes out opaque.
    return colorDeHex(colores.value(QLatin1String(rol))).value_or(QColor(siNoLee));
}

// A rounded plate in one colour, optionally framed: the bands, the cards, the photo's place.
class PlacaDeLaVistaDelCatalogo : public QWidget {
public:
    PlacaDeLaVistaDelCatalogo(QColor relleno, std::optional<QColor> marco, double radio,
                              QWidget* parent)
        : QWidget(parent), relleno_(relleno), marco_(marco), radio_(radio) {}

    // The plate's mark in the middle, as the photo's place shows it.
    void ponerMarca(Icono marca, QColor color) {
        // No repaint is requested: the mark is set while the card is being built, before its first
        // paint.
        marca_ = marca;
        colorDeMarca_ = color;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(relleno_);
        if (marco_) {
            p.setPen(QPen(*marco_, 1));
        } else {
            p.setPen(Qt::NoPen);
        }
        // The half-pixel inset keeps the 1 px outline whole inside the widget: a plate 100 px wide
        // is drawn from 0.5 to 99.5.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radio_, radio_);
        if (marca_) {
            // A 22 px square around the centre, hence the 11: on a plate of 128 x 56 it starts at
            // (53, 17).
            const QRectF caja(QPointF(width() / 2.0 - 11, height() / 2.0 - 11), QSizeF(22, 22));
            pintarIcono(p, *marca_, caja, colorDeMarca_);
        }
    }

private:
    QColor relleno_;
    std::optional<QColor> marco_;
    double radio_;
    std::optional<Icono> marca_;
    QColor colorDeMarca_;
};

// The colours the preview draws with, each falling back on its role's default.
struct ColoresDeLaVistaDelCatalogo {
    QColor fondo, principal, secundario, acento, bordes, disponible;

    static ColoresDeLaVistaDelCatalogo de(const QMap<QString, QString>& c) {
        // The values fill the fields by position. They all have the same type, so a change in the
        // order of the fields must be made here too or the colours get swapped without an error.
        return {
            colorDeLaVista(c, "fondo", 0xFFFFFF),      colorDeLaVista(c, "principal", 0x1F2937),
            colorDeLaVista(c, "secundario", 0xE5E7EB), colorDeLaVista(c, "acento", 0xD97706),
            colorDeLaVista(c, "bordes", 0xE5E7EB),     colorDeLaVista(c, "disponible", 0x16A34A)};
    }
};

// Builds the preview's widgets in its fonts; the families are the loaded ones, or none.
class ArmadoDeLaVistaDelCatalogo {
public:
    ArmadoDeLaVistaDelCatalogo(const QFont& base, std::optional<QString> titulos,
                               std::optional<QString> texto)
        : base_(base), titulos_(std::move(titulos)), texto_(std::move(texto)) {}

    QFont titulos(double puntos, QFont::Weight peso) const { return letra(titulos_, puntos, peso); }
    // The text style of the cards (`cuerpo`).
    QFont cuerpo(double puntos, QFont::Weight peso = QFont::Normal) const {
        return letra(texto_, puntos, peso);
    }

    // Gives a label its key, font and text colour, and returns it with its own type, so `unaLinea`
    // gets a TextoRecortado back and not a plain QLabel.
    template <class Etiqueta = QLabel>
    static Etiqueta* etiqueta(Etiqueta* l, const char* clave, const QFont& fuente,
                              const QColor& color) {
        l->setObjectName(QLatin1String(clave));
        l->setFont(fuente);
        QPalette paleta = l->palette();
        paleta.setColor(QPalette::WindowText, color);
        l->setPalette(paleta);
        return l;
    }

    static QLabel* texto(const QString& texto, const char* clave, const QFont& fuente,
                         const QColor& color, QWidget* parent) {
        auto* l = new QLabel(texto, parent);
        // Names and titles are free text; without this QLabel would guess the format and could
        // draw what looks like markup as rich text.
        l->setTextFormat(Qt::PlainText);
        return etiqueta(l, clave, fuente, color);
    }

    // One line cut with an ellipsis. Its height is the font's whole height: a face whose line
    // spacing is less (Caveat's) would have the label measured short.
    static TextoRecortado* unaLinea(const QString& texto, const char* clave, const QFont& fuente,
                                    const QColor& color, QWidget* parent) {
        // The font has to be set before the minimum height is measured, so `etiqueta` comes first.
        auto* l = etiqueta(new TextoRecortado(texto, 1, parent), clave, fuente, color);
        l->setMinimumHeight(l->minimumSizeHint().height());
        return l;
    }

private:
    // Starts from the base font and replaces the family only when one was loaded, so size and
    // weight apply in either case.
    QFont letra(const std::optional<QString>& familia, double puntos, QFont::Weight peso) const {
        QFont f = base_;
        if (familia) {
            f.setFamilies({*familia});
        }
        f.setPointSizeF(puntos);
        f.setWeight(peso);
        return f;
    }

    QFont base_;
    std::optional<QString> titulos_;
    std::optional<QString> texto_;
};

// Shared by the cards, the empty second place and the minimum width of the whole preview.
constexpr int kAnchoDeLaTarjeta = 130;

// Builds one card from top to bottom: photo place, offer pill, name, prices and availability. With
// `antes` 15 and `precio` 12 it shows the pill, 12 and a struck-out 15; with `conPrecios` false
// the same product shows neither pill nor prices.
QWidget* tarjetaDeLaVista(const ArmadoDeLaVistaDelCatalogo& armado,
                          const ColoresDeLaVistaDelCatalogo& c, const ProductoDeVistaPrevia& pr,
                          bool conPrecios, QWidget* parent) {
    using A = ArmadoDeLaVistaDelCatalogo;
    auto* tarjeta = new PlacaDeLaVistaDelCatalogo(Qt::white, c.bordes, 8, parent);
    tarjeta->setObjectName(QStringLiteral("tarjeta"));
    // The width hint is ignored so that two cards with equal stretch share the row evenly, however
    // long their names are; the minimum width keeps them readable.
    tarjeta->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    tarjeta->setMinimumWidth(kAnchoDeLaTarjeta);
    auto* columna = new QVBoxLayout(tarjeta);
    // The 1 px margin leaves the card's outline visible around the photo, whose radius of 7
    // follows the card's 8 inside it.
    columna->setContentsMargins(1, 1, 1, 8);
    columna->setSpacing(4);

    QColor velo = c.secundario;
    velo.setAlphaF(0.55);
    auto* foto = new PlacaDeLaVistaDelCatalogo(velo, std::nullopt, 7, tarjeta);
    foto->setFixedHeight(56);
    foto->ponerMarca(Icono::imagen, textoSobre(c.secundario));
    columna->addWidget(foto);
    columna->addSpacing(2);

    auto* cuerpo = new QVBoxLayout;
    cuerpo->setContentsMargins(8, 0, 8, 0);
    cuerpo->setSpacing(3);
    columna->addLayout(cuerpo);
    // The before price alone is not enough: with prices hidden the card must not announce an
    // offer.
    const bool enOferta = conPrecios && pr.antes.has_value();
    if (enOferta) {
        auto* pildora = new PlacaDeLaVistaDelCatalogo(c.acento, std::nullopt, 8, tarjeta);
        auto* dentro = new QHBoxLayout(pildora);
        dentro->setContentsMargins(7, 1, 7, 1);
        dentro->addWidget(A::texto(QStringLiteral("Oferta"), "tarjeta-oferta",
                                   armado.cuerpo(10, QFont::Bold), textoSobre(c.acento), pildora));
        // The stretch keeps the pill as wide as its text instead of as wide as the card.
        auto* fila = new QHBoxLayout;
        fila->addWidget(pildora);
        fila->addStretch(1);
        cuerpo->addLayout(fila);
    }
    cuerpo->addWidget(A::unaLinea(pr.nombre, "tarjeta-nombre", armado.cuerpo(12),
                                  QColor(0x11, 0x11, 0x11), tarjeta));
    if (conPrecios) {
        auto* fila = new QHBoxLayout;
        fila->setSpacing(6);
        fila->addWidget(A::texto(plata(pr.precio), "tarjeta-precio", armado.cuerpo(13, QFont::Bold),
                                 c.principal, tarjeta),
                        0, Qt::AlignBottom);
        if (pr.antes) {
            QFont tachada = armado.cuerpo(11);
            tachada.setStrikeOut(true);
            fila->addWidget(A::texto(plata(*pr.antes), "tarjeta-antes", tachada,
                                     QColor(0x6B, 0x72, 0x80), tarjeta),
                            0, Qt::AlignBottom);
        }
        fila->addStretch(1);
        cuerpo->addLayout(fila);
    }
    auto* disponible = new QHBoxLayout;
    disponible->setSpacing(5);
    // The dot: a plate as round as it is small.
    auto* punto = new PlacaDeLaVistaDelCatalogo(c.disponible, std::nullopt, 3.5, tarjeta);
    punto->setFixedSize(7, 7);
    disponible->addWidget(punto, 0, Qt::AlignVCenter);
    disponible->addWidget(A::texto(QStringLiteral("Disponible"), "tarjeta-disponible",
                                   armado.cuerpo(10, QFont::DemiBold), c.disponible, tarjeta));
    disponible->addStretch(1);
    cuerpo->addLayout(disponible);
    // Takes up the spare height, so a card without an offer keeps its content at the top beside a
    // taller one.
    columna->addStretch(1);
    return tarjeta;
}

}  // namespace

// This is the key of the tables here, not the family to draw with; `letraDeCatalogoCargada` turns
// one into the other.
QString familiaDeCatalogo(const QString& nombre) {
    return QStringLiteral("catalogo-") + nombre;
}

QFuture<void> cargarLetraDeCatalogo(const QString& nombre) {
    LetrasDelCatalogo& letras = letrasDelCatalogo();
    const QString familia = familiaDeCatalogo(nombre);
    // Ended tasks stay in the table too, so a font that failed is not tried again.
    if (const auto tarea = letras.cargadas.constFind(familia); tarea != letras.cargadas.cend()) {
        return *tarea;
    }
    // A font without a name has no faces to read.
    if (nombre.trimmed().isEmpty()) {
        // Recorded as started and ended but never as registered, so waiters are called at once and
        // the default font is used.
        QFuture<void> nada = letraYaCargada();
        letras.cargadas.insert(familia, nada);
        letras.terminadas.insert(familia);
        return nada;
    }
    ++letras.lecturas[familia];
    // The faces are read away from the UI thread and registered on it.
    QFuture<void> tarea =
        QtConcurrent::run(leerCarasDeLaLetra, nombre).then(qApp, [familia](CarasDeLaLetra caras) {
            // Registration comes first, because the waiters called by the next line look up the
            // registered family.
            registrarCarasDeLaLetra(familia, caras);
            terminarLetraDelCatalogo(familia);
        });
    letras.cargadas.insert(familia, tarea);
    return tarea;
}

void alCargarLetraDeCatalogo(const QString& nombre, QObject* contexto,
                             std::function<void()> listo) {
    cargarLetraDeCatalogo(nombre);
    LetrasDelCatalogo& letras = letrasDelCatalogo();
    const QString familia = familiaDeCatalogo(nombre);
    // Checked after the loading is started, since it may have ended already, as with a blank name.
    // An ended font never calls its waiting list again, so a waiter added to it would be lost.
    if (letras.terminadas.contains(familia)) {
        listo();
        return;
    }
    letras.esperando[familia].push_back({contexto, std::move(listo)});
}

std::optional<QString> letraDeCatalogoCargada(const QString& nombre) {
    const LetrasDelCatalogo& letras = letrasDelCatalogo();
    const auto registrada = letras.registradas.constFind(familiaDeCatalogo(nombre));
    if (registrada == letras.registradas.cend()) {
        return std::nullopt;
    }
    return *registrada;
}

int lecturasDeLetraDeCatalogo(const QString& nombre) {
    return letrasDelCatalogo().lecturas.value(familiaDeCatalogo(nombre));
}

VistaPreviaCatalogo::VistaPreviaCatalogo(EntradaDeVistaPrevia entrada, QWidget* parent)
    : QWidget(parent), entrada_(std::move(entrada)) {
    setObjectName("catalogo-vista-previa");
    setMaximumWidth(420);
    // 2 x 130 + 3 x 12 = 296 px, enough for two cards, the 12 px margins at both sides and the 10
    // px gap between them.
    setMinimumWidth(2 * kAnchoDeLaTarjeta + 3 * 12);
    auto* marco = new QVBoxLayout(this);
    marco->setContentsMargins(0, 0, 0, 0);
    construir();
}

VistaPreviaCatalogo::~VistaPreviaCatalogo() = default;

QSize VistaPreviaCatalogo::sizeHint() const {
    return {maximumWidth(), QWidget::sizeHint().height()};
}

VistaPreviaCatalogo::Letras VistaPreviaCatalogo::letrasCargadas() const {
    return {letraDeCatalogoCargada(entrada_.letraTitulos),
            letraDeCatalogoCargada(entrada_.letraTexto)};
}

void VistaPreviaCatalogo::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A widget can be shown many times; the flag makes the loading start only on the first, and a
    // preview that is never shown starts none.
    if (!vista_) {
        vista_ = true;
        cargarLetras();
    }
}

void VistaPreviaCatalogo::cargarLetras() {
    // Built again once both have ended, if they changed what it shows.
    auto faltan = std::make_shared<int>(2);
    // Each font counts down once, 2 to 1 to 0, even when both are the same font or both had
    // already loaded and the calls come at once. The counter is shared because both copies of the
    // callback need it. If neither font could be loaded the families still match `puestas_` and
    // nothing is rebuilt.
    const auto alLlegar = [this, faltan] {
        if (--*faltan == 0 && letrasCargadas() != puestas_) {
            construir();
        }
    };
    alCargarLetraDeCatalogo(entrada_.letraTitulos, this, alLlegar);
    alCargarLetraDeCatalogo(entrada_.letraTexto, this, alLlegar);
}

void VistaPreviaCatalogo::construir() {
    using A = ArmadoDeLaVistaDelCatalogo;
    // Deletes the previous content with all its children; the first time the pointer is null and
    // this does nothing.
    delete contenido_;
    // Noted before building, so that `cargarLetras` can later compare what is on screen with what
    // has loaded.
    puestas_ = letrasCargadas();
    const A armado(QApplication::font(), puestas_.titulos, puestas_.texto);
    const auto c = ColoresDeLaVistaDelCatalogo::de(entrada_.colores);

    contenido_ = new QWidget(this);
    auto* columna = new QVBoxLayout(contenido_);
    columna->setContentsMargins(12, 12, 12, 12);
    columna->setSpacing(10);

    auto* cabecera = new PlacaDeLaVistaDelCatalogo(c.principal, std::nullopt, 8, contenido_);
    cabecera->setObjectName(QStringLiteral("catalogo-vista-previa-cabecera"));
    auto* enCabecera = new QHBoxLayout(cabecera);
    enCabecera->setContentsMargins(14, 10, 14, 10);
    enCabecera->addWidget(A::unaLinea(entrada_.titulo, "catalogo-vista-previa-titulo",
                                      armado.titulos(18, QFont::Bold), textoSobre(c.principal),
                                      cabecera));
    columna->addWidget(cabecera);

    QLabel* seccion = A::texto(entrada_.seccion.value_or(QStringLiteral("Categoría")),
                               "catalogo-vista-previa-seccion", armado.titulos(14, QFont::Bold),
                               textoSobre(c.fondo), contenido_);
    seccion->setWordWrap(true);
    columna->addWidget(seccion);

    // Takes two at most without passing the end: five products give the first two, one gives one.
    std::vector<ProductoDeVistaPrevia> productos(
        entrada_.productos.begin(),
        entrada_.productos.begin() + std::min<std::size_t>(2, entrada_.productos.size()));
    // Made-up products for an empty catalogue; the first has a before price so that the offer's
    // colour is seen too.
    if (productos.empty()) {
        productos = {{.antes = 15.0, .nombre = QStringLiteral("Producto"), .precio = 12.0},
                     {.nombre = QStringLiteral("Otro producto"), .precio = 8.5}};
    }
    auto* fila = new QHBoxLayout;
    fila->setSpacing(10);
    for (const ProductoDeVistaPrevia& p : productos) {
        fila->addWidget(tarjetaDeLaVista(armado, c, p, entrada_.mostrarPrecios, contenido_), 1);
    }
    // An invisible second place with the same policy and stretch keeps a lone card at half the
    // row.
    if (productos.size() == 1) {
        auto* hueco = new QWidget(contenido_);
        hueco->setObjectName(QStringLiteral("catalogo-vista-previa-hueco"));
        hueco->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        hueco->setMinimumWidth(kAnchoDeLaTarjeta);
        fila->addWidget(hueco, 1);
    }
    columna->addLayout(fila);

    auto* pie = new PlacaDeLaVistaDelCatalogo(c.secundario, std::nullopt, 8, contenido_);
    auto* enPie = new QHBoxLayout(pie);
    enPie->setContentsMargins(10, 8, 10, 8);
    QLabel* whatsapp = A::texto(QStringLiteral("Pídelo por WhatsApp"), "catalogo-vista-previa-pie",
                                armado.cuerpo(11, QFont::DemiBold), textoSobre(c.secundario), pie);
    whatsapp->setAlignment(Qt::AlignCenter);
    whatsapp->setWordWrap(true);
    enPie->addWidget(whatsapp);
    columna->addWidget(pie);

    // Also needed to show a rebuilt content: a child created once its parent is visible stays
    // hidden until it is shown, and the layout sees to that.
    layout()->addWidget(contenido_);
    update();
}

// Draws only the background and the outline; the content widget paints no background of its own,
// so this one is seen between the bands and cards.
void VistaPreviaCatalogo::paintEvent(QPaintEvent*) {
    const auto c = ColoresDeLaVistaDelCatalogo::de(entrada_.colores);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(c.bordes, 1));
    p.setBrush(c.fondo);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}
