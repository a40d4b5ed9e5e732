// The "Colores" card of the "Tu tienda" tab: ready-made and own themes, the six codes with
// their swatches, the readability advice and the preview of the page.
#include "presentation/screens/tienda/tu_tienda.h"

#include "core/theme/app_theme.h"
#include "core/theme/colores.h"
#include "data/datasources/productos_remote_datasource.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/elegir_color.h"
#include "presentation/widgets/fila_que_se_parte.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/lugar_del_foco.h"
#include "presentation/widgets/muestra_de_color.h"
#include "presentation/widgets/nombre_del_tema.h"
#include "presentation/widgets/retirar.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>
#include <utility>

namespace {

// Shared by the state's guardarComoTema and the tab's own early check, so the refusal reads the
// same whichever of them gives it.
const QString kRevisaLosColoresDeTienda =
    QStringLiteral("Revisa los colores: cada uno como #665865.");

// The six codes go in by position, so c must list them in the order in which ColoresTienda takes
// them. The codes are plain ASCII, while the name is read as UTF-8 because of accents such as the
// one in "Clásico".
TemaTienda temaDeSerieDeTienda(const char* nombre, const std::array<const char*, 6>& c) {
    return TemaTienda{ColoresTienda{QString::fromLatin1(c[0]), QString::fromLatin1(c[1]),
                                    QString::fromLatin1(c[2]), QString::fromLatin1(c[3]),
                                    QString::fromLatin1(c[4]), QString::fromLatin1(c[5])},
                      QString::fromUtf8(nombre)};
}

// The four-iterator std::equal also compares the lengths, so a list that is only the beginning of
// the other is not equal to it. Order counts too: the same themes in another order are a different
// list, and the chips are then rebuilt.
bool mismosTemasDeTienda(const std::vector<TemaTienda>& a, const std::vector<TemaTienda>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const TemaTienda& x, const TemaTienda& y) {
                          return x.nombre == y.nombre && x.colores == y.colores;
                      });
}

// The preview's parts, in logical pixels.
constexpr double kCabezaDeLaVista = 48;
constexpr double kAvisoDeLaVista = 28;
constexpr double kMargenDeLaVista = 16;
constexpr double kTarjetaDeLaVista = 104;
// 48 + 28 + 2 * 16 + 104 = 212 pixels: header, notice, a margin above and below the card, and the
// card itself. paintEvent places its parts with the same constants, so a change to one of them
// moves the drawing and the widget's height together.
constexpr int kAltoDeLaVistaDeTienda =
    int(kCabezaDeLaVista + kAvisoDeLaVista + 2 * kMargenDeLaVista + kTarjetaDeLaVista);

// Takes the font by value, so the widget's own font stays as it is. Sizes are in pixels because
// the bands the text must fit into are in pixels as well.
QFont fuenteDeLaVistaDeTienda(QFont base, int px, QFont::Weight peso) {
    base.setPixelSize(px);
    base.setWeight(peso);
    return base;
}

}  // namespace

// The state's colours and themes.

const std::array<const char*, 6>& EstadoDeTuTienda::etiquetasDeColor() {
    // Entry i names the same colour as rolesDeColor()[i], so both lists must keep one order. The
    // text before " (" also becomes the palette's title in seccionColores, so a longer explanation
    // belongs inside the parentheses.
    static const std::array<const char*, 6> etiquetas{"Fondo",
                                                      "Principal (cabecera, botones, precios)",
                                                      "Secundario (el aviso de arriba)",
                                                      "Acento (ofertas)",
                                                      "Bordes",
                                                      "Disponible"};
    return etiquetas;
}

// Built on the first call and kept from then on, so the returned reference stays valid. The order
// here is the order of the chips, and each name also ends up in its chip's object name.
const std::array<TemaTienda, 6>& EstadoDeTuTienda::temasDeSerie() {
    static const std::array<TemaTienda, 6> temas{
        temaDeSerieDeTienda("Marfil y ciruela",
                            {"#F7F5F2", "#665865", "#A79CB8", "#D4B483", "#B7A9A0", "#A7B3A4"}),
        temaDeSerieDeTienda("Clásico",
                            {"#FFFFFF", "#1F2937", "#E5E7EB", "#D97706", "#E5E7EB", "#16A34A"}),
        temaDeSerieDeTienda("Natural",
                            {"#F6F7F2", "#3F5B3A", "#DCE5D3", "#C08A3E", "#CBD5C0", "#4E8A3E"}),
        temaDeSerieDeTienda("Elegante",
                            {"#FAFAF9", "#111111", "#E7E5E4", "#B8860B", "#D6D3D1", "#15803D"}),
        temaDeSerieDeTienda("Rosa",
                            {"#FFF7F8", "#9D3C5B", "#F6D6DE", "#E0A458", "#EBC8D2", "#3F9A6B"}),
        temaDeSerieDeTienda("Mar",
                            {"#F5FAFC", "#0E5A7A", "#D3E9F2", "#F2A541", "#C3DDE8", "#2E8B57"}),
    };
    return temas;
}

// Goes through the JSON form to reach the colours by role name instead of by member; a role
// missing there becomes an empty text. It emits no signal, so the caller has to refresh the fields
// and the card, as ponerTema does.
void EstadoDeTuTienda::ponerColores(const ColoresTienda& colores) {
    const Json codigos = colores.toJson();
    for (int i = 0; i < 6; ++i) {
        colores_[i] = QString::fromStdString(codigos.value(rolesDeColor()[i], std::string()));
    }
}

// Advice only: guardarComoTema does not look at it, so a theme with poor contrast can still be
// saved. When coloresEscritos() gives nothing, the list is empty and no advice is shown beside
// half-written codes.
QStringList EstadoDeTuTienda::avisosDeContraste() const {
    const std::optional<Json> escritos = coloresEscritos();
    if (!escritos) {
        return {};
    }
    const auto de = [&](const char* rol) {
        return colorDeHex(QString::fromStdString(escritos->at(rol).get<std::string>()))
            .value_or(QColor(Qt::white));
    };
    const QColor principal = de("principal");
    const QColor secundario = de("secundario");
    const QColor fondo = de("fondo");
    QStringList avisos;
    // Measured against white because prices are painted in the main colour on a white card. The
    // comparison is strict: a ratio of exactly 3 gives no warning.
    if (contraste(principal, QColor(Qt::white)) < 3) {
        avisos << QStringLiteral(
            "El color principal es muy claro: los precios casi no se leerán "
            "sobre las tarjetas blancas.");
    }
    // textoSobre picks the text colour for a background, so this measures the very pair that the
    // preview paints in the notice band.
    if (contraste(secundario, textoSobre(secundario)) < 4.5) {
        avisos << QStringLiteral("El aviso de arriba se leerá con dificultad sobre el secundario.");
    }
    if (contraste(fondo, textoSobre(fondo)) < 4.5) {
        avisos << QStringLiteral("El texto se leerá con dificultad sobre el fondo.");
    }
    return avisos;
}

// The typed name wins, then the loaded company name, then a fixed text while nothing is loaded. A
// name made only of spaces counts as empty.
QString EstadoDeTuTienda::nombreALaVista() const {
    const QString escrito = texto(Texto::nombre).trimmed();
    if (!escrito.isEmpty()) {
        return escrito;
    }
    return cargados_ ? cargados_->nombreEmpresa : QStringLiteral("Tu tienda");
}

// Saves the colours now written under the given name, replacing an own theme of that name if there
// is one. An empty result means there is nothing to tell the user, because another save is already
// under way.
QCoro::Task<std::optional<EstadoDeTuTienda::Aviso>> EstadoDeTuTienda::guardarComoTema(
    QString nombre) {
    if (guardandoTemas_) {
        co_return std::nullopt;
    }
    const std::optional<Json> escritos = coloresEscritos();
    if (!escritos) {
        co_return Aviso{kRevisaLosColoresDeTienda, true};
    }
    // Names are compared without regard to case: saving "verano" when "Verano" exists updates that
    // theme, which then takes the new spelling.
    const QString enMinusculas = nombre.toLower();
    const auto mismoNombre = [&](const TemaTienda& t) {
        return t.nombre.toLower() == enMinusculas;
    };
    const bool existe = std::any_of(temas_.begin(), temas_.end(), mismoNombre);
    // The limit applies to additions only, so a full list still lets an existing theme be updated.
    // The message spells the number out and has to change along with kMaximoDeTemas.
    if (!existe && int(temas_.size()) >= kMaximoDeTemas) {
        co_return Aviso{QStringLiteral("Como mucho 12 temas tuyos: quita alguno."), true};
    }
    const TemaTienda nuevo{ColoresTienda::fromJson(*escritos), nombre};
    std::vector<TemaTienda> lista;
    // Replacing inside the copy keeps the theme's place among the chips; a new one goes to the
    // end. temas_ itself is not touched until the server has answered.
    for (const TemaTienda& t : temas_) {
        lista.push_back(mismoNombre(t) ? nuevo : t);
    }
    if (!existe) {
        lista.push_back(nuevo);
    }
    QString exito = QStringLiteral("Tema «") + nombre +
                    (existe ? QStringLiteral("» actualizado.")
                            : QStringLiteral("» guardado: ya está con los demás."));
    std::optional<Aviso> aviso = co_await guardarTemas(std::move(lista), std::move(exito));
    co_return aviso;
}

// Here the name must match exactly, case included, since it comes from the chip of the theme to
// remove. What is sent is the list of the themes that remain.
QCoro::Task<std::optional<EstadoDeTuTienda::Aviso>> EstadoDeTuTienda::quitarTema(QString nombre) {
    std::vector<TemaTienda> lista;
    std::copy_if(temas_.begin(), temas_.end(), std::back_inserter(lista),
                 [&](const TemaTienda& t) { return t.nombre != nombre; });
    QString exito = QStringLiteral("Tema «") + nombre + QStringLiteral("» quitado.");
    std::optional<Aviso> aviso = co_await guardarTemas(std::move(lista), std::move(exito));
    co_return aviso;
}

// Sends the complete list, not a change to it, so whatever is left out of lista is left out of the
// request. Both parameters are taken by value because the coroutine outlives the call: exito is
// read after the server's answer.
QCoro::Task<std::optional<EstadoDeTuTienda::Aviso>> EstadoDeTuTienda::guardarTemas(
    std::vector<TemaTienda> lista, QString exito) {
    // One at a time: a body built while another is on its way would bring back what that one
    // removes.
    if (guardandoTemas_) {
        co_return std::nullopt;
    }
    // The state can be destroyed while the request is pending. After the co_await, vivo must be
    // checked before any member is touched, on the success path and on the failure path alike.
    const QPointer<EstadoDeTuTienda> vivo(this);
    Json temas = Json::array();
    for (const TemaTienda& t : lista) {
        Json tema = Json::object();
        tema["nombre"] = aJson(t.nombre);
        tema["colores"] = t.colores.toJson();
        temas.push_back(std::move(tema));
    }
    Json cuerpo = Json::object();
    cuerpo["temas"] = std::move(temas);
    // Raised and announced before the wait, so that listeners can disable the save and remove
    // buttons while the request is on its way.
    guardandoTemas_ = true;
    Q_EMIT cambiado();
    std::optional<Aviso> aviso;
    try {
        const AjustesTienda respuesta = co_await fuente_.guardarAjustes(std::move(cuerpo));
        if (!vivo) {
            co_return std::nullopt;
        }
        // The server's list is what counts from here on, not the one that was sent, so the chips
        // show what the answer contains.
        temas_ = respuesta.temas;
        aviso = Aviso{exito};
    } catch (const ApiException& e) {
        if (!vivo) {
            co_return std::nullopt;
        }
        // Prefers the server's message about the "temas" field and falls back to the general one.
        // temas_ has not changed, so the previous themes remain on view.
        aviso = Aviso{e.errors().value(u"temas").value_or(e.message()), true};
    }
    // Lowered before the signal: listeners read guardandoTemas() in response to it and would
    // otherwise leave the buttons disabled.
    guardandoTemas_ = false;
    Q_EMIT cambiado();
    co_return aviso;
}

// The preview.

VistaPreviaDeTuTienda::VistaPreviaDeTuTienda(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("tienda-vista-previa"));
    // The width may grow but the height stays at the size hint, because the drawing is laid out
    // for exactly that height.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void VistaPreviaDeTuTienda::poner(EntradaDeVistaDeTuTienda entrada) {
    entrada_ = std::move(entrada);
    // Only schedules a repaint; several calls before the next one end in a single painting with
    // the latest entry.
    update();
}

QSize VistaPreviaDeTuTienda::sizeHint() const {
    return {420, kAltoDeLaVistaDeTienda};
}

QSize VistaPreviaDeTuTienda::minimumSizeHint() const {
    return {240, kAltoDeLaVistaDeTienda};
}

// Paints from the outside in: the page box, the header and notice bands clipped to it, the card
// and the button, and the border last. A code that cannot be read becomes transparent, so painting
// also works before poner has been called.
void VistaPreviaDeTuTienda::paintEvent(QPaintEvent*) {
    const auto de = [](const QString& codigo) {
        return colorDeHex(codigo).value_or(QColor(Qt::transparent));
    };
    const ColoresTienda& c = entrada_.colores;
    const QColor fondo = de(c.fondo);
    const QColor principal = de(c.principal);
    const QColor secundario = de(c.secundario);
    const QColor acento = de(c.acento);
    const QColor bordes = de(c.bordes);
    const double ancho = width();

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath caja;
    // The half-pixel inset puts the one-pixel border on whole pixels, which keeps it sharp and
    // inside the widget.
    caja.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    p.fillPath(caja, fondo);
    p.save();
    // The header is a plain rectangle, and without the clip its square corners would stick out of
    // the rounded box.
    p.setClipPath(caja);

    const QRectF cabeza(0, 0, ancho, kCabezaDeLaVista);
    p.fillRect(cabeza, principal);
    const QFont nombre = fuenteDeLaVistaDeTienda(font(), 15, QFont::Bold);
    p.setFont(nombre);
    p.setPen(textoSobre(principal));
    const QRectF dentroDeLaCabeza = cabeza.adjusted(kMargenDeLaVista, 0, -kMargenDeLaVista, 0);
    p.drawText(dentroDeLaCabeza, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(nombre).elidedText(entrada_.nombre, Qt::ElideRight,
                                                dentroDeLaCabeza.width()));

    const QRectF aviso(0, kCabezaDeLaVista, ancho, kAvisoDeLaVista);
    p.fillRect(aviso, secundario);
    const QFont chica = fuenteDeLaVistaDeTienda(font(), 12, QFont::Normal);
    p.setFont(chica);
    p.setPen(textoSobre(secundario));
    const QRectF dentroDelAviso = aviso.adjusted(kMargenDeLaVista, 0, -kMargenDeLaVista, 0);
    // The notice comes from a multi-line editor; simplified() turns its line breaks into spaces so
    // that it can be elided as one line.
    p.drawText(dentroDelAviso, Qt::AlignCenter,
               QFontMetricsF(chica).elidedText(entrada_.aviso.simplified(), Qt::ElideRight,
                                               dentroDelAviso.width()));

    // The product card and, beside it, the cart button.
    const double arriba = kCabezaDeLaVista + kAvisoDeLaVista + kMargenDeLaVista;
    // The card takes 45 % of the width up to 150 pixels: at the minimum width of 240 it is 108
    // wide, and from about 334 on it stays at 150, leaving the rest to the button.
    const QRectF tarjeta(kMargenDeLaVista, arriba, std::min(150.0, ancho * 0.45),
                         kTarjetaDeLaVista);
    p.setPen(QPen(bordes, 1));
    p.setBrush(Qt::white);
    p.drawRoundedRect(tarjeta, 10, 10);
    const QFont oferta = fuenteDeLaVistaDeTienda(font(), 11, QFont::DemiBold);
    // The pill follows the width of its text in the current font, with 8 pixels on either side.
    // Its radius of 10 is half its height, so the ends are fully round.
    const QRectF pildora(tarjeta.left() + 10, tarjeta.top() + 10,
                         QFontMetricsF(oferta).horizontalAdvance(QStringLiteral("Oferta")) + 16,
                         20);
    p.setPen(Qt::NoPen);
    p.setBrush(acento);
    p.drawRoundedRect(pildora, 10, 10);
    p.setFont(oferta);
    p.setPen(textoSobre(acento));
    p.drawText(pildora, Qt::AlignCenter, QStringLiteral("Oferta"));
    // The pill ends at 92 + 10 + 20 = 122, so this line covers 130 to 152 and the price, 24 pixels
    // lower, 154 to 176, still inside the card that ends at 196.
    const QRectF renglon(tarjeta.left() + 10, pildora.bottom() + 8, tarjeta.width() - 20, 22);
    p.setFont(fuenteDeLaVistaDeTienda(font(), 13, QFont::Normal));
    // A fixed dark tone instead of textoSobre, because the card is white whatever the theme.
    p.setPen(QColor(0x11, 0x11, 0x11));
    p.drawText(renglon, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Producto"));
    p.setFont(fuenteDeLaVistaDeTienda(font(), 14, QFont::Bold));
    p.setPen(principal);
    p.drawText(renglon.translated(0, 24), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("$1,50"));

    const double izquierda = tarjeta.right() + 12;
    // Centred on the card's height, from 12 pixels after it to the right margin: at a width of 240
    // that is 136 to 224, or 88 pixels. std::max keeps a very narrow widget from producing a
    // negative width.
    const QRectF boton(izquierda, arriba + (kTarjetaDeLaVista - 40) / 2,
                       std::max(0.0, ancho - kMargenDeLaVista - izquierda), 40);
    p.setPen(Qt::NoPen);
    p.setBrush(principal);
    p.drawRoundedRect(boton, 20, 20);
    const QFont carrito = fuenteDeLaVistaDeTienda(font(), 13, QFont::DemiBold);
    p.setFont(carrito);
    p.setPen(textoSobre(principal));
    p.drawText(boton, Qt::AlignCenter,
               QFontMetricsF(carrito).elidedText(QStringLiteral("Agregar al carrito"),
                                                 Qt::ElideRight, boton.width() - 24));
    // Lifts the clip before the border is drawn; with it in place, the outer half of the line
    // would be cut away.
    p.restore();
    p.setPen(QPen(bordes, 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(caja);
}

// The tab's card.

QWidget* AjustesTiendaTab::seccionColores() {
    const AppTheme& tema = AppTheme::of(this);
    auto* temas = new QWidget;
    auto* lugarDeTemas = new QVBoxLayout(temas);
    lugarDeTemas->setContentsMargins(0, 0, 0, 0);
    lugarDeTemas_ = lugarDeTemas;

    auto* filaDelBoton = new QWidget;
    auto* h = new QHBoxLayout(filaDelBoton);
    h->setContentsMargins(0, 0, 0, 0);
    auto* comoTema =
        new QPushButton(icono(Icono::marcador, tema.primary),
                        QStringLiteral("Guardar estos colores como tema"), filaDelBoton);
    comoTema->setObjectName(QStringLiteral("tema-guardar"));
    comoTema->setProperty("variante", QStringLiteral("text"));
    // The returned task is dropped on purpose: a QCoro coroutine starts at once and keeps running
    // without its task object. It therefore guards itself against the tab being destroyed.
    connect(comoTema, &QPushButton::clicked, this, [this] { guardarComoTema(); });
    comoTema_ = comoTema;
    h->addWidget(comoTema);
    h->addStretch();
    QList<QWidget*> hijos{temas, filaDelBoton};

    // The index i ties everything together: role, label, field and the state's colour at the same
    // position.
    for (int i = 0; i < 6; ++i) {
        const QString rol = QString::fromLatin1(EstadoDeTuTienda::rolesDeColor()[i]);
        const QString etiqueta = QString::fromUtf8(EstadoDeTuTienda::etiquetasDeColor()[i]);
        auto* fila = new QWidget;
        auto* dentro = new QHBoxLayout(fila);
        dentro->setContentsMargins(0, 0, 0, 0);
        dentro->setSpacing(12);
        auto* campo = new QLineEdit(fila);
        campo->setObjectName(QStringLiteral("color-") + rol);
        campo->setPlaceholderText(QStringLiteral("#665865"));
        campo->setFixedWidth(110);
        // Seven characters are exactly "#RRGGBB".
        soloCaracteres(campo, &esCaracterDeColor, 7);
        connect(campo, &QLineEdit::textChanged, this, [this, i](const QString& texto) {
            // Breaks the circle between field and state. When llenarColores writes a text the
            // state already holds, nothing happens here; when the user or the palette changes it,
            // the state is updated first and the card refreshed from it.
            if (estado_->color(i) != texto) {
                estado_->escribirColor(i, texto);
                refrescarColores();
            }
        });
        colores_[i] = campo;
        auto* muestra = new MuestraDeColor(campo, true, fila);
        muestra->setObjectName(QStringLiteral("color-cuadro-") + rol);
        ponerAyuda(muestra, QStringLiteral("Elegir en la paleta"));
        muestra->setAccessibleName(QStringLiteral("Elegir en la paleta"));
        // "Principal (cabecera, botones, precios)" becomes "Principal". "Fondo" has no
        // parenthesis, so indexOf gives -1 and left(-1) returns the whole text.
        const QString titulo = etiqueta.left(etiqueta.indexOf(QStringLiteral(" (")));
        connect(muestra, &QAbstractButton::clicked, this,
                [this, i, titulo] { elegirColor(i, titulo); });
        QLabel* nombre = rotulo(etiqueta, fila);
        nombre->setBuddy(campo);
        dentro->addWidget(muestra);
        dentro->addWidget(nombre, 1);
        dentro->addWidget(campo);
        hijos.append(fila);
    }

    auto* error = lineaDeError(nullptr);
    error->setObjectName(QStringLiteral("tienda-colores-error"));
    errorDeColores_ = error;
    hijos.append(error);
    auto* avisos = new QWidget;
    auto* lugarDeAvisos = new QVBoxLayout(avisos);
    lugarDeAvisos->setContentsMargins(0, 0, 0, 0);
    lugarDeAvisos_ = lugarDeAvisos;
    hijos.append(avisos);
    hijos.append(etiquetaDeCampo(QStringLiteral("Así se verá"), nullptr));
    auto* vista = new VistaPreviaDeTuTienda;
    vistaPrevia_ = vista;
    hijos.append(vista);

    // The preview reads the page name and the notice as they are typed.
    connect(lineas_[int(EstadoDeTuTienda::Texto::nombre)], &QLineEdit::textChanged, this,
            &AjustesTiendaTab::refrescarColores);
    connect(aviso_, &QPlainTextEdit::textChanged, this, &AjustesTiendaTab::refrescarColores);

    return seccion(QStringLiteral("Colores"), hijos,
                   QStringLiteral("Elige un tema, toca un color para abrir la paleta o escribe su "
                                  "código (#RRGGBB). La vista previa cambia al momento, y tu "
                                  "combinación se puede guardar como tema."),
                   QStringLiteral("tienda-tarjeta-colores"));
}

// Builds a new row each time: the ready-made themes first, then the shop's own, each of these
// paired with a remove button. refrescarColores puts the row in place of the previous one.
QWidget* AjustesTiendaTab::chipsDeTemas() {
    auto* fila = new FilaQueSeParte(nullptr, 8);
    fila->setObjectName(QStringLiteral("tienda-temas"));
    const QColor siNoEsColor = AppTheme::of(this).line;
    for (const TemaTienda& t : EstadoDeTuTienda::temasDeSerie()) {
        QPushButton* chip = chipDeTema(t.nombre, t.colores.principal,
                                       QStringLiteral("tema-") + t.nombre, fila, siNoEsColor);
        // The colours are copied into the lambda, so a click does not depend on the list the chip
        // was built from.
        connect(chip, &QPushButton::clicked, this, [this, c = t.colores] { ponerTema(c); });
        fila->agregar(chip);
    }
    // The buttons noted so far belong to the row about to be replaced, so the list starts again
    // with those of the new row.
    quitarTema_.clear();
    for (const TemaTienda& t : estado_->temas()) {
        auto* pieza = new QWidget(fila);
        auto* dentro = new QHBoxLayout(pieza);
        dentro->setContentsMargins(0, 0, 0, 0);
        dentro->setSpacing(0);
        QPushButton* chip =
            chipDeTema(t.nombre, t.colores.principal, QStringLiteral("tema-propio-") + t.nombre,
                       pieza, siNoEsColor);
        connect(chip, &QPushButton::clicked, this, [this, c = t.colores] { ponerTema(c); });
        dentro->addWidget(chip);
        QToolButton* quitar = botonDeIcono(Icono::cerrar, QStringLiteral("Quitar este tema"),
                                           QStringLiteral("tema-quitar-") + t.nombre, pieza);
        quitar->setIconSize(QSize(16, 16));
        // Keeps its own copy of the name, because the state's list is replaced after every
        // successful save.
        connect(quitar, &QToolButton::clicked, this, [this, n = t.nombre] { quitarTema(n); });
        quitarTema_.append(quitar);
        dentro->addWidget(quitar);
        fila->agregar(pieza);
    }
    return fila;
}

void AjustesTiendaTab::llenarColores() {
    // Unblocked: the swatches follow their fields, and the fields' own reaction sees the state
    // already holds the text.
    for (int i = 0; i < 6; ++i) {
        // Fields that already match are skipped, since setText would move the cursor to the end
        // and drop the undo history even with the same text.
        if (colores_[i] && colores_[i]->text() != estado_->color(i)) {
            colores_[i]->setText(estado_->color(i));
        }
    }
}

// Brings the whole card into line with the state and can be called as often as needed: the chips
// and the advice are rebuilt only when their content has changed.
void AjustesTiendaTab::refrescarColores() {
    // The fields' signals can arrive while the tab is still being built, before there is anything
    // to refresh.
    if (!construida_ || !vistaPrevia_) {
        return;
    }
    const EstadoDeTuTienda& e = *estado_;
    // This runs on each keystroke in the colour fields, so rebuilding every time would keep
    // destroying the chips, along with any focus on them. temasEnChips_ remembers what the present
    // row shows.
    if (!temasMostrados_ || !mismosTemasDeTienda(temasEnChips_, e.temas())) {
        temasMostrados_ = reemplazarPieza(lugarDeTemas_, temasMostrados_, chipsDeTemas());
        temasEnChips_ = e.temas();
    }
    // Comes after the possible rebuild so that freshly made remove buttons get the right state
    // too. Theme chips stay usable during a save, as they only fill in colours.
    const bool libre = !e.guardandoTemas();
    for (const QPointer<QWidget>& quitar : std::as_const(quitarTema_)) {
        if (quitar) {
            habilitarConSuFoco(quitar, libre);
        }
    }
    habilitarConSuFoco(comoTema_, libre);

    const std::optional<QString> error = e.errores().value(u"colores");
    errorDeColores_->setVisible(error.has_value());
    errorDeColores_->setText(error.value_or(QString()));

    const QStringList avisos = e.avisosDeContraste();
    if (avisos != avisosMostrados_) {
        // Stays null when there is no advice, so the old lines go away without an empty widget
        // taking their place.
        QWidget* nuevos = nullptr;
        if (!avisos.isEmpty()) {
            nuevos = new QWidget;
            auto* columna = new QVBoxLayout(nuevos);
            columna->setContentsMargins(0, 0, 0, 0);
            columna->setSpacing(4);
            for (const QString& aviso : avisos) {
                QLabel* linea = rotulo(QStringLiteral("⚠ ") + aviso, nuevos, "error");
                linea->setObjectName(QStringLiteral("tienda-aviso-contraste"));
                columna->addWidget(linea);
            }
        }
        avisos_ = reemplazarPieza(lugarDeAvisos_, avisos_, nuevos);
        avisosMostrados_ = avisos;
    }

    const std::optional<Json> escritos = e.coloresEscritos();
    // Without a complete set of colours the preview is hidden instead of being painted with
    // guesses; it returns as soon as the codes can be read again.
    vistaPrevia_->setVisible(escritos.has_value());
    if (escritos) {
        const QString aviso = e.texto(EstadoDeTuTienda::Texto::aviso).trimmed();
        vistaPrevia_->poner({ColoresTienda::fromJson(*escritos), e.nombreALaVista(),
                             aviso.isEmpty() ? QStringLiteral("El aviso de arriba") : aviso});
    }
}

// The order matters: with the state set first, the fields' own reaction finds equal texts and does
// nothing, so the card is refreshed once at the end instead of once per field.
void AjustesTiendaTab::ponerTema(const ColoresTienda& colores) {
    estado_->ponerColores(colores);
    llenarColores();
    refrescarColores();
}

QCoro::Task<void> AjustesTiendaTab::elegirColor(int rol, QString titulo) {
    const QPointer<AjustesTiendaTab> vivo(this);
    const QString inicial = colores_[rol]->text();
    QWidget* sobre = this;
    // The leading :: reaches the free function; without it the name would find this method. The
    // wait lasts as long as the user takes, so the tab may be gone afterwards.
    const std::optional<QString> elegido = co_await ::elegirColor(sobre, inicial, titulo);
    if (!vivo || !elegido) {
        co_return;
    }
    // Writing to the field is enough: its textChanged handler passes the colour to the state and
    // refreshes the card.
    colores_[rol]->setText(*elegido);
}

QCoro::Task<void> AjustesTiendaTab::guardarComoTema() {
    const QPointer<AjustesTiendaTab> vivo(this);
    // Checked before asking for a name, so nobody types one in vain. The state checks both
    // conditions again, since they can change while the question is open.
    if (estado_->guardandoTemas()) {
        co_return;
    }
    if (!estado_->coloresEscritos()) {
        showAppSnack(this, kRevisaLosColoresDeTienda, true);
        co_return;
    }
    QWidget* sobre = this;
    const std::optional<QString> nombre = co_await NombreDelTema::pedir(sobre);
    // No name means the question was dismissed, and nothing is saved.
    if (!vivo || !nombre) {
        co_return;
    }
    QString elegido = *nombre;
    const std::optional<EstadoDeTuTienda::Aviso> aviso =
        co_await estado_->guardarComoTema(std::move(elegido));
    if (vivo) {
        avisar(aviso);
    }
}

QCoro::Task<void> AjustesTiendaTab::quitarTema(QString nombre) {
    const QPointer<AjustesTiendaTab> vivo(this);
    const std::optional<EstadoDeTuTienda::Aviso> aviso =
        co_await estado_->quitarTema(std::move(nombre));
    if (vivo) {
        avisar(aviso);
    }
}

// An empty result stays silent: either another save was already running or the state disappeared
// during the wait.
void AjustesTiendaTab::avisar(const std::optional<EstadoDeTuTienda::Aviso>& aviso) {
    if (aviso) {
        showAppSnack(this, aviso->texto, aviso->esError);
    }
}
