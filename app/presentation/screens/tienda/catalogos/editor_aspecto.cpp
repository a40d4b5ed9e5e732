// The catalogue editor's cards of how a catalogue looks: the model card (model, order, price
// bands, the Christmas list) and "Aspecto" (colours and themes, fonts, the preview and the
// catalogue's own logo and cover).
#include "presentation/screens/tienda/catalogos/editor_de_catalogo.h"

#include "core/archivos/elegir_archivo.h"
#include "core/archivos/error_de_archivo.h"
#include "core/catalogo/armar_pdf.h"
#include "core/errors/api_exception.h"
#include "core/errors/error_de_formato.h"
#include "core/theme/app_theme.h"
#include "core/theme/colores.h"
#include "core/utils/registro.h"
#include "data/datasources/productos_remote_datasource.h"
#include "presentation/widgets/app_card.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/desplegable_recortado.h"
#include "presentation/widgets/elegir_color.h"
#include "presentation/widgets/fila_de_marca.h"
#include "presentation/widgets/fila_que_se_parte.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/miniatura.h"
#include "presentation/widgets/nombre_del_tema.h"
#include "presentation/widgets/opciones.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// One row of the model picker: the stored model, its two UTF-8 texts, its glyph, and `grupo`, an
// index into kGruposDeModelos that decides under which label the card appears.
struct ModeloDelEditor {
    Modelo modelo;
    const char* nombre;
    const char* explicacion;
    Icono icono;
    int grupo;
};

// The order counts twice: within a group the cards are laid out in table order, and the first row
// is what datosDelModelo returns for a model without a row. A model missing here gets no card, and
// modeloVigente cannot recognise its stored name.
const ModeloDelEditor kModelosDelEditor[] = {
    {Modelo::cuadricula, "Cuadrícula", "3 por fila, con foto", Icono::tablero, 0},
    {Modelo::lista, "Lista", "Foto chica y descripción", Icono::lista, 0},
    {Modelo::destacado, "Destacado", "Una página por producto", Icono::archivo, 0},
    {Modelo::minimalista, "Minimalista", "Lista de precios", Icono::recibo, 0},
    {Modelo::navidad, "Navidad", "Verde noche y oro", Icono::estrella, 1},
    {Modelo::sanValentin, "San Valentín", "Fotos en arco", Icono::corazon, 1},
    {Modelo::diaDeLaMadre, "Día de la Madre", "Flores y fotos redondas", Icono::chispas, 1},
    {Modelo::blackFriday, "Black Friday", "Negro y neón", Icono::rayo, 1},
    {Modelo::revista, "Revista", "Como una revista de moda", Icono::libro, 2},
    {Modelo::album, "Álbum", "Fotos Polaroid", Icono::imagen, 2},
};

// Indexed by `grupo`, so the order must match the numbers in the table above. The grid in
// seccionModelo runs over groups 0 to 2; a fourth label also needs that bound raised.
const char* const kGruposDeModelos[] = {"Básicos", "De temporada (traen sus colores y letras)",
                                        "Especiales"};

// Linear search of the static table. The returned reference points into that table, so callers may
// keep it for as long as they like.
const ModeloDelEditor& datosDelModelo(Modelo modelo) {
    for (const ModeloDelEditor& m : kModelosDelEditor) {
        if (m.modelo == modelo) {
            return m;
        }
    }
    // A model with no row of its own borrows the texts and glyph of the first one, Cuadrícula, so
    // callers need no null check.
    return kModelosDelEditor[0];
}

// A colour role: `rol` is the key used in the stored "colores" object, in coloresVigentes and in
// codigos_, so it must be spelled the same in all of them; `etiqueta` is the text on screen.
struct RolDelAspecto {
    const char* rol;
    const char* etiqueta;
};

// Drives the colour rows, the theme comparison and the writing of colours, so a role added here
// also needs an entry in mapaDeColores and a code field in codigos_. Text from " (" on in a label
// is an explanation that filaDeColor cuts off for the picker's title.
const RolDelAspecto kRolesDelAspecto[] = {
    {"fondo", "Fondo"},
    {"principal", "Principal (cabecera, botones, precios)"},
    {"secundario", "Secundario (el aviso de arriba)"},
    {"acento", "Acento (ofertas)"},
    {"bordes", "Bordes"},
    {"disponible", "Disponible"},
};

// A built-in theme: the UTF-8 name on its chip and the six codes that a click stores as the
// catalogue's own colours.
struct TemaDelCatalogo {
    const char* nombre;
    ColoresTienda colores;
};

// Turns six literals into the colours value by position, in the order background, main, secondary,
// accent, borders, available. Swapped arguments would still compile. Latin-1 is enough because the
// codes are plain ASCII.
ColoresTienda coloresEscritos(const char* fondo, const char* principal, const char* secundario,
                              const char* acento, const char* bordes, const char* disponible) {
    return ColoresTienda{QString::fromLatin1(fondo),      QString::fromLatin1(principal),
                         QString::fromLatin1(secundario), QString::fromLatin1(acento),
                         QString::fromLatin1(bordes),     QString::fromLatin1(disponible)};
}

// The same six the storefront settings offer.
const std::vector<TemaDelCatalogo>& temasDelCatalogo() {
    // Built on the first call and kept for the life of the program, so the reference returned
    // stays valid.
    static const std::vector<TemaDelCatalogo> temas = {
        {"Marfil y ciruela",
         coloresEscritos("#F7F5F2", "#665865", "#A79CB8", "#D4B483", "#B7A9A0", "#A7B3A4")},
        {"Clásico",
         coloresEscritos("#FFFFFF", "#1F2937", "#E5E7EB", "#D97706", "#E5E7EB", "#16A34A")},
        {"Natural",
         coloresEscritos("#F6F7F2", "#3F5B3A", "#DCE5D3", "#C08A3E", "#CBD5C0", "#4E8A3E")},
        {"Elegante",
         coloresEscritos("#FAFAF9", "#111111", "#E7E5E4", "#B8860B", "#D6D3D1", "#15803D")},
        {"Rosa", coloresEscritos("#FFF7F8", "#9D3C5B", "#F6D6DE", "#E0A458", "#EBC8D2", "#3F9A6B")},
        {"Mar", coloresEscritos("#F5FAFC", "#0E5A7A", "#D3E9F2", "#F2A541", "#C3DDE8", "#2E8B57")},
    };
    return temas;
}

// Each name is both the text in the font lists and the value stored for the catalogue, so changing
// a spelling here would leave catalogues saved with the old one showing the model's font as
// selected.
const char* const kLetrasDelCatalogo[] = {"Gelasio", "Playfair Display", "Montserrat",
                                          "Inter",   "Nunito",           "Caveat"};

// Limit on the shop's own themes. guardarComoTema checks it just when the name is new, so with 12
// themes stored an existing one can still be updated.
constexpr int kMaximoDeTemasDelCatalogo = 12;
// An own logo or cover as the server keeps it, with room to spare.
constexpr qint64 kLimiteDeImagenPropia = 12 * 1024 * 1024;

// The keys must be the same texts as the roles in kRolesDelAspecto, since temaIgual looks the
// codes up by them.
QMap<QString, QString> mapaDeColores(const ColoresTienda& c) {
    return {
        {QStringLiteral("fondo"), c.fondo},           {QStringLiteral("principal"), c.principal},
        {QStringLiteral("secundario"), c.secundario}, {QStringLiteral("acento"), c.acento},
        {QStringLiteral("bordes"), c.bordes},         {QStringLiteral("disponible"), c.disponible}};
}

// The theme's six codes equal, as texts, the catalogue's own colours.
bool temaIgual(const ColoresTienda& tema, const QMap<QString, QString>& propios) {
    // The comparison is by exact text, so "#ffffff" does not match "#FFFFFF" although the colour
    // is the same. A role missing from `propios` also makes the theme differ, while keys outside
    // the six roles are ignored.
    const QMap<QString, QString> codigos = mapaDeColores(tema);
    return std::all_of(std::begin(kRolesDelAspecto), std::end(kRolesDelAspecto),
                       [&](const RolDelAspecto& r) {
                           const QString rol = QLatin1String(r.rol);
                           return propios.contains(rol) && propios.value(rol) == codigos.value(rol);
                       });
}

// Three dots of a theme's background, main and accent colours, 14 px each.
QIcon puntosDeTema(const ColoresTienda& c) {
    // Three dots of 14 and two gaps of 4 give 50 by 14 logical pixels, the size the chips pass to
    // setIconSize. If these numbers change, those calls must change too.
    constexpr int kLado = 14;
    constexpr int kHueco = 4;
    // The pixmap has twice the logical size, 100 by 28, and a pixel ratio of 2, so the dots stay
    // sharp on dense screens while the painting below still counts in logical pixels.
    QPixmap lienzo((kLado * 3 + kHueco * 2) * 2, kLado * 2);
    lienzo.setDevicePixelRatio(2);
    // A new QPixmap holds undefined pixels, so it has to be cleared before anything is painted on
    // it.
    lienzo.fill(Qt::transparent);
    QPainter p(&lienzo);
    p.setRenderHint(QPainter::Antialiasing);
    // The faint dark outline keeps a white or very pale dot visible on a light chip.
    p.setPen(QPen(QColor(0, 0, 0, 60), 1));
    int x = 0;
    for (const QString& codigo : {c.fondo, c.principal, c.acento}) {
        // A code that does not read as a colour leaves just the outline, so the other dots keep
        // their places.
        p.setBrush(colorDeHex(codigo).value_or(QColor(Qt::transparent)));
        // The half pixel inset keeps the 1 px outline inside each dot's cell. The dots start at x
        // = 0, 18 and 36, and the last one ends at 49.5, within the 50 available.
        p.drawEllipse(QRectF(x + 0.5, 0.5, kLado - 1, kLado - 1));
        x += kLado + kHueco;
    }
    return QIcon(lienzo);
}

// Builds a checkable chip whose object name is `clave`. No button group links the chips: `elegido`
// fixes the state when the chip is made, and a click by itself does not uncheck the others.
QPushButton* chipDelCatalogo(const QString& texto, const QString& clave, bool elegido,
                             QWidget* parent) {
    auto* chip = new QPushButton(textoDeBoton(texto), parent);
    chip->setObjectName(clave);
    chip->setProperty("variante", QStringLiteral("chip"));
    chip->setCheckable(true);
    chip->setChecked(elegido);
    return chip;
}

// A colour's square: the colour in force (empty while it does not read) with a small picker
// mark in the readable colour over it.
class CuadroDeColorDelCatalogo final : public QAbstractButton {
public:
    // The colour is fixed at construction, so showing another one means building the row again.
    // Without a colour the square is drawn hollow.
    CuadroDeColorDelCatalogo(std::optional<QColor> color, QWidget* parent)
        : QAbstractButton(parent), color_(color) {
        setFixedSize(36, 36);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppTheme& tema = AppTheme::of(this);
        // The button paints itself completely, so keyboard focus has to be shown here: a 2 px
        // border in the primary colour instead of the 1 px line.
        p.setPen(QPen(hasFocus() ? tema.primary : tema.line, hasFocus() ? 2 : 1));
        p.setBrush(color_.value_or(QColor(Qt::transparent)));
        // The stroke is centred on the path, so the 1 px inset leaves room for the outer half of
        // the 2 px focus border, which the widget's edge would otherwise clip.
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
        // Set after the square is drawn, so it fades the picker mark and leaves the colour itself
        // at full strength.
        p.setOpacity(0.7);
        // Over a readable colour the mark takes the text colour computed for it; over a hollow
        // square there is nothing to contrast with, so the theme's muted colour is used.
        const QColor marca = color_ ? textoSobre(*color_) : tema.onSurfaceVariant;
        // A 16 px mark at offset 10 is centred in the 36 px square: 10 + 16 + 10.
        pintarIcono(p, Icono::pincel, QRectF(10, 10, 16, 16), marca);
    }

private:
    std::optional<QColor> color_;
};

// One model's card: the chosen one on a light tint of the primary colour with a thicker border.
class TarjetaDeModeloDelEditor final : public QAbstractButton {
public:
    // `elegido` is fixed for the life of the card and the button is not checkable, so a click
    // never changes its look by itself; a newly built card shows the new choice.
    TarjetaDeModeloDelEditor(bool elegido, QWidget* parent)
        : QAbstractButton(parent), elegido_(elegido) {
        setCursor(Qt::PointingHandCursor);
        setCheckable(false);
    }

    // The content is a layout of labels rather than the button's own text and icon, so the size
    // comes from that layout. Before it is installed the base class answers.
    QSize sizeHint() const override {
        return layout() ? layout()->sizeHint() : QAbstractButton::sizeHint();
    }
    QSize minimumSizeHint() const override {
        return layout() ? layout()->minimumSize() : QAbstractButton::minimumSizeHint();
    }
    bool hasHeightForWidth() const override { return layout() && layout()->hasHeightForWidth(); }
    // Passes on the height the content needs at a given column width, so a card can grow when its
    // content has to wrap. -1 is Qt's answer for a height that does not depend on the width.
    int heightForWidth(int ancho) const override {
        return layout() ? layout()->totalHeightForWidth(ancho) : -1;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppTheme& tema = AppTheme::of(this);
        const qreal grosor = elegido_ ? 2 : 1;
        QColor tinte = tema.primary;
        tinte.setAlphaF(0.08);
        p.setBrush(elegido_ ? QBrush(tinte) : QBrush(tema.surface));
        // Focus borrows the primary colour but not the thickness or the tint, so a focused card
        // can still be told from the chosen one.
        p.setPen(QPen(elegido_ || hasFocus() ? tema.primary : tema.line, grosor));
        // Insetting by half the pen keeps the whole stroke inside the widget: 1 px for the chosen
        // card's border of 2, and 0.5 px for the others.
        p.drawRoundedRect(QRectF(rect()).adjusted(grosor / 2, grosor / 2, -grosor / 2, -grosor / 2),
                          10, 10);
    }

private:
    bool elegido_;
};

// A label for use inside a clickable card or header. Mouse events pass through it to the button
// underneath, so pressing on the text counts as pressing the button.
QLabel* rotuloQueDejaPasar(const QString& texto, QWidget* parent, const char* rol = nullptr) {
    QLabel* l = rotulo(texto, parent, rol);
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return l;
}

}  // namespace

// The state read by the cards.

Modelo EditorDeCatalogo::modeloVigente() const {
    // Finds the model by comparing the stored text with each model's own name, so just the models
    // in the table can be recognised. An absent or unknown name ends up as cuadricula, and the
    // stored value is not corrected here.
    const QString nombre = comoTexto(c_, "modelo");
    for (const ModeloDelEditor& m : kModelosDelEditor) {
        if (nombreDeModelo(m.modelo) == nombre) {
            return m.modelo;
        }
    }
    return Modelo::cuadricula;
}

bool EditorDeCatalogo::conPrecios() const {
    // Prices are hidden by nothing but a stored boolean false. A null, a number or the text
    // "false" still counts as showing them, which makes showing the default for a catalogue
    // without the setting.
    const Json& valor = miembro(c_, "mostrarPrecios");
    return !(valor.is_boolean() && !valor.get<bool>());
}

bool EditorDeCatalogo::conColoresPropios() const {
    // An object means the catalogue carries its own colours, and even an empty one counts. With
    // null, as ponerColores stores for the first chip, it follows the model or the shop.
    return miembro(c_, "colores").is_object();
}

EntradaDeVistaPrevia EditorDeCatalogo::entradaDeVistaPrevia() const {
    // Gathers a snapshot for the preview. The title comes from the live text fields, and the
    // fonts, prices and model from the settings in c_, so unsaved edits show up as well.
    EntradaDeVistaPrevia entrada;
    // The first ticked section in the order of secciones_, not in the order of ticking. It gives
    // the preview both its products and its heading.
    const auto primera =
        std::find_if(secciones_.begin(), secciones_.end(),
                     [&](const SeccionElegida& s) { return elegidas_.contains(s.categoriaId); });
    // Until the shop's data is there the preview simply has no products; the rest is still filled
    // in.
    if (tienda_) {
        for (const ProductoCat& p : tienda_->productos) {
            // Two sample products are enough for the preview, so the walk stops there however
            // large the shop is.
            if (entrada.productos.size() == 2) {
                break;
            }
            // With a ticked section just its products qualify; with none ticked, the first two of
            // the shop are taken whatever their category.
            if (primera == secciones_.end() || p.categoriaId == primera->categoriaId) {
                entrada.productos.push_back(
                    {.antes = p.precioAntes, .nombre = p.nombre, .precio = p.precio});
            }
        }
    }
    // The title falls back in steps: the title field, the catalogue's name, the shop's name, and
    // at last a fixed text. Each is tested after trimming, so a field holding only spaces is
    // passed over.
    const QString titulo = campoTitulo_->text().trimmed();
    const QString nombre = campoNombre_->text().trimmed();
    if (!titulo.isEmpty()) {
        entrada.titulo = titulo;
    } else if (!nombre.isEmpty()) {
        entrada.titulo = nombre;
    } else if (tienda_ && !tienda_->tienda.nombre.trimmed().isEmpty()) {
        entrada.titulo = tienda_->tienda.nombre;
    } else {
        entrada.titulo = QStringLiteral("Mi catálogo");
    }
    entrada.colores = coloresVigentes();
    const Modelo modelo = modeloVigente();
    const QString titulos = comoTexto(c_, "letraTitulos");
    const QString texto = comoTexto(c_, "letraTexto");
    // An empty setting means "the model's font", the same meaning the first entry of the lists in
    // letras has.
    entrada.letraTitulos = titulos.isEmpty() ? letraDeTitulosDe(modelo) : titulos;
    entrada.letraTexto = texto.isEmpty() ? letraDeTextoDe(modelo) : texto;
    // With no section ticked there is no category to name, and dereferencing `primera` would read
    // past the end of secciones_.
    if (primera != secciones_.end()) {
        entrada.seccion = nombreDeCategoria(primera->categoriaId);
    }
    entrada.mostrarPrecios = conPrecios();
    return entrada;
}

void EditorDeCatalogo::recogerCampos() {
    // The price band field and the colour code fields belong to the editor but are lent to the
    // cards that show them. Qt deletes children with their parent, so this has to run before the
    // old cards are deleted, or the member pointers would be left dangling.
    QList<QWidget*> campos{campoCortes_};
    for (QLineEdit* codigo : codigos_) {
        campos << codigo;
    }
    for (QWidget* campo : campos) {
        // A field already back under the editor is left alone. The sections take the fields back
        // with setParent and then call show, since a reparented widget is hidden.
        if (campo->parentWidget() != this) {
            campo->hide();
            campo->setParent(this);
        }
    }
}

// The model card.

void EditorDeCatalogo::elegirModelo(Modelo modelo) {
    // The model is stored first, so that what is written into the code fields afterwards can
    // follow the new model. Own colours do not depend on the model, and then the fields keep their
    // text.
    poner("modelo", utf8(nombreDeModelo(modelo)));
    if (!conColoresPropios()) {
        escribirCodigos();
    }
}

QWidget* EditorDeCatalogo::tarjetaDeModelo(Modelo modelo, bool elegido, QWidget* parent) {
    // Refers to the static table, so nothing here depends on the life of the caller's data.
    const ModeloDelEditor& m = datosDelModelo(modelo);
    auto* tarjeta = new TarjetaDeModeloDelEditor(elegido, parent);
    tarjeta->setObjectName(QStringLiteral("modelo-") + nombreDeModelo(modelo));
    tarjeta->setAccessibleName(QString::fromUtf8(m.nombre));
    auto* fila = new QHBoxLayout(tarjeta);
    fila->setContentsMargins(12, 10, 12, 10);
    fila->setSpacing(10);
    auto* glifo = new QLabel(tarjeta);
    // The glyph, like the labels below, must let clicks through, or pressing on it would not
    // choose the model.
    glifo->setAttribute(Qt::WA_TransparentForMouseEvents);
    glifo->setPixmap(icono(m.icono, AppTheme::of(parent).primary).pixmap(22, 22));
    fila->addWidget(glifo, 0, Qt::AlignTop);
    auto* textos = new QVBoxLayout;
    textos->setSpacing(2);
    QLabel* nombre = rotuloQueDejaPasar(QString::fromUtf8(m.nombre), tarjeta);
    QFont negrita = nombre->font();
    negrita.setWeight(QFont::Bold);
    nombre->setFont(negrita);
    textos->addWidget(nombre);
    textos->addWidget(rotuloQueDejaPasar(QString::fromUtf8(m.explicacion), tarjeta, "apagado"));
    fila->addLayout(textos, 1);
    // The model is captured by value, and with the editor as context Qt drops the connection if
    // either the card or the editor goes away.
    connect(tarjeta, &QAbstractButton::clicked, this, [this, modelo] { elegirModelo(modelo); });
    return tarjeta;
}

QWidget* EditorDeCatalogo::seccionModelo() {
    // Builds the whole card from the current state: a header that is always there and, when open,
    // the model grid, the order chips and the extras that depend on them.
    CuerpoDeTarjeta c = cuerpoDeTarjeta();
    const Modelo vigente = modeloVigente();
    const ModeloDelEditor& datos = datosDelModelo(vigente);
    const AppTheme& tema = AppTheme::of(this);

    QPushButton* cabecera = renglonPulsable(QStringLiteral("editor-modelo-cabecera"), c.dentro);
    cabecera->setAccessibleName(QStringLiteral("Modelo"));
    auto* fila = new QHBoxLayout(cabecera);
    fila->setContentsMargins(0, 2, 0, 2);
    fila->setSpacing(10);
    auto* glifo = new QLabel(cabecera);
    glifo->setAttribute(Qt::WA_TransparentForMouseEvents);
    glifo->setPixmap(icono(Icono::diapositivas, tema.primary).pixmap(20, 20));
    fila->addWidget(glifo, 0, Qt::AlignTop);
    auto* textos = new QVBoxLayout;
    textos->setSpacing(2);
    QLabel* titulo = rotuloQueDejaPasar(QStringLiteral("Modelo"), cabecera);
    QFont negrita = titulo->font();
    negrita.setWeight(QFont::Bold);
    titulo->setFont(negrita);
    textos->addWidget(titulo);
    // The closed card still tells which model is in force, for example "Lista · Foto chica y
    // descripción".
    QLabel* elegido = rotuloQueDejaPasar(QString::fromUtf8(datos.nombre) + QStringLiteral(" · ") +
                                             QString::fromUtf8(datos.explicacion),
                                         cabecera, "apagado");
    elegido->setObjectName(QStringLiteral("editor-modelo-elegido"));
    textos->addWidget(elegido);
    fila->addLayout(textos, 1);
    auto* flecha = new QLabel(cabecera);
    flecha->setAttribute(Qt::WA_TransparentForMouseEvents);
    flecha->setPixmap(
        icono(modeloAbierto_ ? Icono::flechaArriba : Icono::flechaAbajo, tema.onSurfaceVariant)
            .pixmap(18, 18));
    fila->addWidget(flecha, 0, Qt::AlignVCenter);
    // Makes the layout's minimum the button's own minimum size, so the two lines of text are not
    // squeezed to the height of an ordinary push button.
    fila->setSizeConstraint(QLayout::SetMinimumSize);
    // The open state lives in a member because the rebuild replaces this header and everything
    // below it. The flag must change before the rebuild, which reads it to pick the arrow and the
    // content.
    connect(cabecera, &QPushButton::clicked, this, [this] {
        modeloAbierto_ = !modeloAbierto_;
        reconstruir();
    });
    c.columna->addWidget(cabecera);

    if (modeloAbierto_) {
        // Two cards a row at any width, each group under its label, all the cards alike.
        auto* rejilla = new QGridLayout;
        rejilla->setHorizontalSpacing(8);
        rejilla->setVerticalSpacing(8);
        rejilla->setColumnStretch(0, 1);
        rejilla->setColumnStretch(1, 1);
        // Next free grid row. With 4, 4 and 2 models the labels fall on rows 0, 3 and 6, and the
        // cards on rows 1-2, 4-5 and 7.
        int renglon = 0;
        for (int grupo = 0; grupo < 3; ++grupo) {
            rejilla->addWidget(
                etiquetaDeCampo(QString::fromUtf8(kGruposDeModelos[grupo]), c.dentro), renglon++, 0,
                1, 2);
            // Counts the cards placed in this group, not the table position, so each group starts
            // again at the left column.
            int i = 0;
            for (const ModeloDelEditor& m : kModelosDelEditor) {
                if (m.grupo == grupo) {
                    // Cards fill left to right: card 0 goes to column 0, card 1 to column 1, and
                    // card 2 to column 0 of the next row.
                    rejilla->addWidget(tarjetaDeModelo(m.modelo, m.modelo == vigente, c.dentro),
                                       renglon + i / 2, i % 2);
                    ++i;
                }
            }
            // Rounds up so that a half-filled row counts as used: 3 cards take 2 rows, and the
            // next label goes below them.
            renglon += (i + 1) / 2;
        }
        c.columna->addLayout(rejilla);

        c.columna->addWidget(etiquetaDeCampo(QStringLiteral("Ordenar"), c.dentro));
        auto* orden = new ChoiceChips(
            {Opcion{QStringLiteral("categoria"), QStringLiteral("Por categoría"),
                    QStringLiteral("editor-orden-categoria")},
             Opcion{QStringLiteral("presupuesto"), QStringLiteral("Por presupuesto"),
                    QStringLiteral("editor-orden-presupuesto")},
             Opcion{QStringLiteral("ofertas"), QStringLiteral("Primero las ofertas"),
                    QStringLiteral("editor-orden-ofertas")}},
            false, c.dentro);
        orden->setObjectName(QStringLiteral("editor-orden"));
        orden->partirEnLineas();
        const QString cual = comoTexto(c_, "orden");
        const bool precios = conPrecios();
        if (!precios) {
            // The stored order stays as it was.
            orden->setSeleccion(QStringLiteral("categoria"));
            orden->chip(QStringLiteral("presupuesto"))->setEnabled(false);
            orden->chip(QStringLiteral("ofertas"))->setEnabled(false);
        } else {
            // An order other than the two named, or none at all, shows as "Por categoría" without
            // being rewritten.
            orden->setSeleccion(
                cual == u"presupuesto" || cual == u"ofertas" ? cual : QStringLiteral("categoria"));
        }
        // Connected after the selection has been set, so restoring the state is not taken for a
        // choice by the user and a stored order hidden by the lack of prices is not overwritten.
        connect(orden, &ChoiceChips::seleccionCambiada, this,
                [this](const QString& valor) { poner("orden", utf8(valor)); });
        c.columna->addWidget(orden);
        if (!precios) {
            // The note tells why two chips are disabled. It takes the place of the price band
            // field, which would have no effect to describe while the order is by category.
            QLabel* nota = notaPequena(QStringLiteral("Sin precios se ordena por categoría: los "
                                                      "nombres de las secciones dirían cuánto "
                                                      "cuesta."),
                                       c.dentro);
            nota->setObjectName(QStringLiteral("editor-orden-sin-precios"));
            c.columna->addWidget(nota);
        } else if (cual == u"presupuesto") {
            c.columna->addWidget(
                etiquetaDeCampo(QStringLiteral("Dónde se separa (en dólares)"), c.dentro));
            campoCortes_->setPlaceholderText(QStringLiteral("2; 5"));
            // Borrows the editor's single field instead of making a new one, so its text survives
            // each rebuild; recogerCampos takes it back.
            campoCortes_->setParent(c.dentro);
            c.columna->addWidget(campoCortes_);
            // setParent hides a widget, so without this call the field would take its place in the
            // card but stay invisible.
            campoCortes_->show();
            c.columna->addWidget(notaPequena(QStringLiteral("Con «2; 5» salen: menos de $2,00 · "
                                                            "de $2,00 a $5,00 · desde $5,00."),
                                             c.dentro));
        }
        // Offered with the Christmas model alone; with another model the row is not built and its
        // setting is not touched here.
        if (vigente == Modelo::navidad) {
            auto* lista = new FilaDeMarca(
                QStringLiteral("Añadir «Mi lista para Santa»"),
                QStringLiteral(
                    "El cliente marca lo que quiere, le toma una foto y la manda por WhatsApp."),
                c.dentro);
            lista->setObjectName(QStringLiteral("editor-lista"));
            // Set before the connection below, so showing the stored value does not count as a
            // change.
            lista->setChecked(booleano(c_, "conLista", false));
            connect(lista, &FilaDeMarca::toggled, this, [this](bool si) { poner("conLista", si); });
            c.columna->addWidget(lista);
        }
    }
    return c.tarjeta(QStringLiteral("editor-modelo"), nullptr);
}

// "Aspecto".

void EditorDeCatalogo::cambiarUnColor(const QString& rol, const QString& codigo) {
    // Starts from the colours in force, wherever they come from. The first change to a catalogue
    // that follows its model therefore copies those colours along with the new one: changing just
    // "acento" stores the others too, and from then on the catalogue has its own set.
    QMap<QString, QString> colores = coloresVigentes();
    colores.insert(rol, codigo);
    Json propios = Json::object();
    for (const RolDelAspecto& r : kRolesDelAspecto) {
        const QString clave = QLatin1String(r.rol);
        if (colores.contains(clave)) {
            // take also removes the role from the working map, so what is left after this loop is
            // exactly the keys outside the known roles.
            propios[r.rol] = utf8(colores.take(clave));
        }
    }
    // Keys this editor does not know are written back as they were, so changing one colour does
    // not drop them.
    for (auto it = colores.begin(); it != colores.end(); ++it) {
        propios[utf8(it.key())] = utf8(it.value());
    }
    poner("colores", std::move(propios));
}

void EditorDeCatalogo::ponerColores(std::optional<ColoresTienda> colores) {
    // No value stores null rather than an empty object, because conColoresPropios would take an
    // object for own colours.
    poner("colores", colores ? colores->toJson() : Json(nullptr));
    // The whole set has changed, so the text fields must be rewritten after the new colours are
    // stored; otherwise they would go on showing the codes of the previous theme.
    escribirCodigos();
}

QWidget* EditorDeCatalogo::temasEnChips(QWidget* parent) {
    // Three kinds of chip in one wrapping row: the first drops the own colours, then come the
    // built-in themes, and last the shop's own themes, each with a button to remove it.
    auto* fila = new FilaQueSeParte(parent, 8);
    fila->setObjectName(QStringLiteral("catalogo-temas"));
    const bool propios = conColoresPropios();
    const QMap<QString, QString> vigentes = coloresVigentes();
    // Names what the catalogue falls back to without own colours: the model's if it brings some,
    // otherwise the shop's.
    const QString base = coloresDeModelo(modeloVigente()) ? QStringLiteral("Los del modelo")
                                                          : QStringLiteral("Los de mi tienda");
    QPushButton* sigue = chipDelCatalogo(base, QStringLiteral("tema-") + base, !propios, fila);
    sigue->setIcon(icono(Icono::chispas, AppTheme::of(this).primary));
    connect(sigue, &QPushButton::clicked, this, [this] { ponerColores(std::nullopt); });
    fila->agregar(sigue);
    for (const TemaDelCatalogo& tema : temasDelCatalogo()) {
        const QString nombre = QString::fromUtf8(tema.nombre);
        // A theme is marked just when the catalogue has its own colours. If the shop's colours
        // happen to equal a theme, the first chip stays the marked one, because the catalogue is
        // still following the shop.
        QPushButton* chip = chipDelCatalogo(nombre, QStringLiteral("tema-") + nombre,
                                            propios && temaIgual(tema.colores, vigentes), fila);
        chip->setIcon(puntosDeTema(tema.colores));
        chip->setIconSize(QSize(50, 14));
        // A copy for the click handler, which runs long after the loop variable is gone.
        const ColoresTienda colores = tema.colores;
        connect(chip, &QPushButton::clicked, this, [this, colores] { ponerColores(colores); });
        fila->agregar(chip);
    }
    for (const TemaTienda& tema : temas_) {
        // The chip and its remove button share one widget, so the wrapping row moves them together
        // and cannot split them across two lines.
        auto* pieza = new QWidget(fila);
        auto* dentro = new QHBoxLayout(pieza);
        dentro->setContentsMargins(0, 0, 0, 0);
        dentro->setSpacing(0);
        QPushButton* chip =
            chipDelCatalogo(tema.nombre, QStringLiteral("tema-propio-") + tema.nombre,
                            propios && temaIgual(tema.colores, vigentes), pieza);
        chip->setIcon(puntosDeTema(tema.colores));
        chip->setIconSize(QSize(50, 14));
        // As the shop stores them: ColoresTienda reads a missing code as its default.
        const ColoresTienda colores = ColoresTienda::fromJson(tema.colores.toJson());
        // Captured by value: temas_ is replaced as a whole when themes are read or saved, so a
        // reference into it would not last until the click.
        connect(chip, &QPushButton::clicked, this, [this, colores] { ponerColores(colores); });
        dentro->addWidget(chip);
        QToolButton* quitar =
            botonDeIcono(Icono::cerrar, QStringLiteral("Quitar este tema"),
                         QStringLiteral("tema-propio-quitar-") + tema.nombre, pieza);
        quitar->setIconSize(QSize(16, 16));
        // The name is copied for the same reason: the handler must not depend on an element of
        // temas_ that saving replaces.
        connect(quitar, &QToolButton::clicked, this,
                [this, nombre = tema.nombre] { quitarTema(nombre); });
        dentro->addWidget(quitar);
        fila->agregar(pieza);
    }
    return fila;
}

QWidget* EditorDeCatalogo::filaDeColor(const QString& rol, const QString& etiqueta,
                                       QWidget* parent) {
    auto* fila = new QWidget(parent);
    auto* dentro = new QHBoxLayout(fila);
    dentro->setContentsMargins(0, 0, 0, 0);
    dentro->setSpacing(12);
    // The square shows the colour in force, own or inherited. A code that does not read gives an
    // empty square instead of a wrong colour.
    auto* cuadro = new CuadroDeColorDelCatalogo(colorDeHex(coloresVigentes().value(rol)), fila);
    cuadro->setObjectName(QStringLiteral("catalogo-color-cuadro-") + rol);
    ponerAyuda(cuadro, QStringLiteral("Elegir en la paleta"));
    cuadro->setAccessibleName(QStringLiteral("Elegir en la paleta"));
    // Cuts the explanation off the label: "Acento (ofertas)" becomes "Acento". For "Fondo" indexOf
    // gives -1, and left with a negative count returns the whole text.
    const QString titulo = etiqueta.left(etiqueta.indexOf(QStringLiteral(" (")));
    connect(cuadro, &QAbstractButton::clicked, this,
            [this, rol, titulo] { elegirColor(rol, titulo); });
    dentro->addWidget(cuadro);
    dentro->addWidget(rotulo(etiqueta, fila), 1);
    // Needs a field in codigos_ for the role: for an unknown one value returns null, and the next
    // line would dereference it. The field is the editor's own, lent to this row.
    QLineEdit* codigo = codigos_.value(rol);
    codigo->setParent(fila);
    codigo->setFixedWidth(110);
    dentro->addWidget(codigo);
    // Needed after setParent, which hides the field.
    codigo->show();
    return fila;
}

QWidget* EditorDeCatalogo::letras(QWidget* parent) {
    auto* caja = new QWidget(parent);
    auto* lado = new QHBoxLayout(caja);
    lado->setContentsMargins(0, 0, 0, 0);
    lado->setSpacing(12);
    const Modelo modelo = modeloVigente();
    // One entry for each list: the setting it writes, its label, and the font the model would use,
    // shown in brackets in the first choice.
    const struct {
        const char* ajuste;
        const char* etiqueta;
        QString delModelo;
    } listas[] = {{"letraTitulos", "Letra de los títulos", letraDeTitulosDe(modelo)},
                  {"letraTexto", "Letra del texto", letraDeTextoDe(modelo)}};
    for (const auto& l : listas) {
        auto* columna = new QVBoxLayout;
        columna->setSpacing(4);
        columna->addWidget(etiquetaDeCampo(QString::fromUtf8(l.etiqueta), caja));
        auto* lista = new DesplegableRecortado(caja);
        lista->setObjectName(QStringLiteral("editor-") + QLatin1String(l.ajuste));
        // As narrow as the page needs: the shown choice is cut, the list shows it whole.
        lista->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        lista->setMinimumContentsLength(8);
        // The one entry without data, so itemData gives an empty text for it and the handler below
        // stores null, which means following the model.
        lista->addItem(QStringLiteral("La del modelo (") + l.delModelo + u')');
        for (const char* familia : kLetrasDelCatalogo) {
            lista->addItem(QLatin1String(familia), QLatin1String(familia));
        }
        // findData gives -1 for an unset font or one no longer offered; the max turns that into
        // entry 0, "La del modelo". The stored value stays until the user picks something.
        const int elegida = lista->findData(comoTexto(c_, l.ajuste));
        lista->setCurrentIndex(std::max(0, elegida));
        // The handler outlives `listas`, so it gets the pointer to the string literal, which stays
        // valid, rather than a reference to the entry.
        const char* ajuste = l.ajuste;
        // `activated` is emitted for the user's choices and not for setCurrentIndex, so building
        // the list writes nothing.
        connect(lista, &QComboBox::activated, this, [this, lista, ajuste](int indice) {
            const QString familia = lista->itemData(indice).toString();
            poner(ajuste, familia.isEmpty() ? Json(nullptr) : Json(utf8(familia)));
        });
        columna->addWidget(lista);
        lado->addLayout(columna, 1);
    }
    return caja;
}

void EditorDeCatalogo::rehacerVistaPrevia() {
    // Swaps just the preview, leaving the fields and their focus alone. It needs the card to be
    // built already: vistaPrevia_ must exist and sit in its parent's layout.
    QWidget* dentro = vistaPrevia_->parentWidget();
    auto* nueva = new VistaPreviaCatalogo(entradaDeVistaPrevia(), dentro);
    // The swap comes before the old preview is deleted, because deleting it first would take its
    // item out of the layout and lose the position. replaceWidget hands back the old layout item,
    // which the caller must delete.
    delete dentro->layout()->replaceWidget(vistaPrevia_, nueva);
    // replaceWidget does not delete the old widget, which would otherwise remain on the card as a
    // stray child.
    delete vistaPrevia_.data();
    vistaPrevia_ = nueva;
    // A child created under a parent that is already on screen starts hidden, so it has to be
    // shown explicitly.
    nueva->show();
}

QWidget* EditorDeCatalogo::seccionAspecto() {
    CuerpoDeTarjeta c = cuerpoDeTarjeta(QStringLiteral("Aspecto"), Icono::paleta);
    c.columna->addWidget(tituloDeSeccion(QStringLiteral("Colores"), c.dentro));
    c.columna->addWidget(temasEnChips(c.dentro));
    auto* comoTema = new QPushButton(icono(Icono::marcador, AppTheme::of(this).primary),
                                     QStringLiteral("Guardar estos colores como tema"), c.dentro);
    comoTema->setObjectName(QStringLiteral("catalogo-tema-guardar"));
    comoTema->setProperty("variante", QStringLiteral("text"));
    // Calls the coroutine without waiting for it; the coroutine reports its own errors, so there
    // is no result to handle here.
    connect(comoTema, &QPushButton::clicked, this, [this] { guardarComoTema(); });
    c.columna->addWidget(comoTema, 0, Qt::AlignLeft);
    c.columna->addWidget(rotulo(QStringLiteral("Toca un color para abrir la paleta o escribe su "
                                               "código (#RRGGBB). Al cambiar uno, el catálogo "
                                               "lleva sus propios colores."),
                                c.dentro, "apagado"));
    for (const RolDelAspecto& r : kRolesDelAspecto) {
        c.columna->addWidget(
            filaDeColor(QLatin1String(r.rol), QString::fromUtf8(r.etiqueta), c.dentro));
    }
    c.columna->addWidget(letras(c.dentro));
    c.columna->addWidget(rotulo(QStringLiteral("Todas libres, con ñ, tildes y «$». Caveat es la "
                                               "escrita a mano. Los emojis se quitan solos (en un "
                                               "PDF salen como cuadritos)."),
                                c.dentro, "apagado"));
    c.columna->addWidget(tituloDeSeccion(QStringLiteral("Así se verá"), c.dentro));
    // Kept in a member so that rehacerVistaPrevia can later replace this one widget without
    // rebuilding the card.
    vistaPrevia_ = new VistaPreviaCatalogo(entradaDeVistaPrevia(), c.dentro);
    c.columna->addWidget(vistaPrevia_, 0, Qt::AlignHCenter);
    c.columna->addWidget(tituloDeSeccion(QStringLiteral("Logo y foto de portada"), c.dentro));
    // Images are uploaded to a catalogue by its id, which a catalogue not yet saved lacks. The
    // note replaces the buttons, and subirImagen and quitarImagen make the same check.
    if (!guardado_) {
        QLabel* nota = rotulo(QStringLiteral("Guarda el catálogo para ponerle un logo o una "
                                             "portada propios. Mientras, van los de tu tienda."),
                              c.dentro, "apagado");
        nota->setObjectName(QStringLiteral("editor-imagenes-sin-guardar"));
        c.columna->addWidget(nota);
    } else {
        auto* cajas = new FilaQueSeParte(c.dentro, 16);
        cajas->agregar(imagenPropia(QStringLiteral("logo"), QStringLiteral("Logo"),
                                    QStringLiteral("PNG, mejor con fondo transparente"), cajas));
        cajas->agregar(imagenPropia(QStringLiteral("portada"), QStringLiteral("Foto de portada"),
                                    QStringLiteral("JPG, PNG o WEBP, de 800 px de ancho o más"),
                                    cajas));
        c.columna->addWidget(cajas);
    }
    return c.tarjeta(QStringLiteral("editor-aspecto"), nullptr);
}

// Colours and themes.

QCoro::Task<void> EditorDeCatalogo::elegirColor(QString rol, QString titulo) {
    // The picker may stay open for long and the editor can be destroyed meanwhile. The guarded
    // pointer is checked after the wait, before any member is used; the arguments are taken by
    // value because the caller's may be gone by then.
    const QPointer<EditorDeCatalogo> vivo(this);
    QString inicial = coloresVigentes().value(rol);
    // The picker needs a starting colour, so a role without a code opens on white.
    if (inicial.isEmpty()) {
        inicial = QStringLiteral("#FFFFFF");
    }
    QWidget* sobre = this;
    // The `::` is needed: without it the name would find this member function instead of the free
    // function that shows the picker.
    const std::optional<QString> elegido = co_await ::elegirColor(sobre, inicial, titulo);
    // No value means no colour was chosen, and then nothing is written, not even the colour the
    // picker started from.
    if (!vivo || !elegido) {
        co_return;
    }
    // cambiarUnColor stores the colour but does not touch the text field, so the field is brought
    // up to date here.
    codigos_.value(rol)->setText(*elegido);
    cambiarUnColor(rol, *elegido);
}

QCoro::Task<bool> EditorDeCatalogo::temasAlDia() {
    // Makes sure temas_ holds the shop's list before it is changed, asking the server just while
    // it has not been read. False means the caller must stop: either the editor is gone or the
    // error has already been shown.
    if (temasLeidos_) {
        co_return true;
    }
    const QPointer<EditorDeCatalogo> vivo(this);
    QString error;
    try {
        ProductosRemoteDataSource productos(api_);
        const AjustesTienda ajustes = co_await productos.ajustesTienda();
        if (!vivo) {
            co_return false;
        }
        // The flag is raised together with the list, and on a failure neither changes, so the next
        // attempt asks again.
        temas_ = ajustes.temas;
        temasLeidos_ = true;
        co_return true;
    } catch (const ApiException& e) {
        error = e.message();
    }
    // Without the shop's list a stored list would replace the themes it does not know.
    if (vivo) {
        showAppSnack(this, error, true);
    }
    co_return false;
}

QCoro::Task<void> EditorDeCatalogo::guardarComoTema() {
    const QPointer<EditorDeCatalogo> vivo(this);
    // The colours are taken when the button is pressed, before the dialog and the request, so the
    // theme saved is the one the user was looking at.
    const QMap<QString, QString> vigentes = coloresVigentes();
    Json escritos = Json::object();
    for (const RolDelAspecto& r : kRolesDelAspecto) {
        const QString codigo = vigentes.value(QLatin1String(r.rol));
        // One unreadable or missing code stops the whole thing, and it does so before asking for a
        // name that would then be wasted.
        if (!colorDeHex(codigo)) {
            showAppSnack(this, QStringLiteral("Revisa los colores: cada uno como #665865."), true);
            co_return;
        }
        escritos[r.rol] = utf8(codigo);
    }
    QWidget* sobre = this;
    const std::optional<QString> nombre = co_await NombreDelTema::pedir(sobre);
    if (!vivo || !nombre) {
        co_return;
    }
    // The list must be current before the name and the limit are checked: an unread, empty temas_
    // would let a duplicate or a thirteenth theme through.
    const bool leidos = co_await temasAlDia();
    if (!vivo || !leidos) {
        co_return;
    }
    // Names are compared without regard to case, so saving "mar azul" over "Mar Azul" updates that
    // theme, and the new spelling replaces the old.
    const auto coincide = [&](const TemaTienda& t) {
        return t.nombre.compare(*nombre, Qt::CaseInsensitive) == 0;
    };
    const bool existe = std::any_of(temas_.begin(), temas_.end(), coincide);
    if (!existe && int(temas_.size()) >= kMaximoDeTemasDelCatalogo) {
        showAppSnack(this, QStringLiteral("Como mucho 12 temas tuyos: quita alguno."), true);
        co_return;
    }
    const TemaTienda nuevo{.colores = ColoresTienda::fromJson(escritos), .nombre = *nombre};
    // An updated theme keeps its place in the list and a new one goes to the end. The work is done
    // on a copy, so temas_ still holds the server's list if saving fails.
    std::vector<TemaTienda> lista;
    for (const TemaTienda& t : temas_) {
        lista.push_back(coincide(t) ? nuevo : t);
    }
    if (!existe) {
        lista.push_back(nuevo);
    }
    const QString mensaje = QStringLiteral("Tema «") + *nombre +
                            (existe ? QStringLiteral("» actualizado.")
                                    : QStringLiteral("» guardado: sale aquí y en «Tu tienda»."));
    co_await guardarTemas(std::move(lista), mensaje);
}

QCoro::Task<void> EditorDeCatalogo::quitarTema(QString nombre) {
    // `nombre` arrives by value because the rebuild after saving deletes the button whose handler
    // holds the original.
    const QPointer<EditorDeCatalogo> vivo(this);
    const bool leidos = co_await temasAlDia();
    if (!vivo || !leidos) {
        co_return;
    }
    // Here the comparison is exact, since the name comes from the theme's own chip and not from
    // typing.
    std::vector<TemaTienda> lista;
    std::copy_if(temas_.begin(), temas_.end(), std::back_inserter(lista),
                 [&](const TemaTienda& t) { return t.nombre != nombre; });
    const QString mensaje = QStringLiteral("Tema «") + nombre + QStringLiteral("» quitado.");
    co_await guardarTemas(std::move(lista), mensaje);
}

QCoro::Task<void> EditorDeCatalogo::guardarTemas(std::vector<TemaTienda> lista, QString mensaje) {
    // Sends the complete list, not a difference, so a theme left out of it is removed. That is why
    // both callers go through temasAlDia first.
    const QPointer<EditorDeCatalogo> vivo(this);
    Json temas = Json::array();
    for (const TemaTienda& t : lista) {
        temas.push_back(Json{{"nombre", utf8(t.nombre)}, {"colores", t.colores.toJson()}});
    }
    const Json cuerpo = Json{{"temas", std::move(temas)}};
    QString error;
    try {
        ProductosRemoteDataSource productos(api_);
        const AjustesTienda ajustes = co_await productos.guardarAjustes(cuerpo);
        if (!vivo) {
            co_return;
        }
        // The list is taken from the server's answer rather than from what was sent, and it must
        // be in place before reconstruir, which makes the chips from it.
        temas_ = ajustes.temas;
        temasLeidos_ = true;
        reconstruir();
        showAppSnack(this, mensaje);
        co_return;
    } catch (const ApiException& e) {
        // The message attached to the "temas" field is more precise, so it is preferred; without
        // one the general message is shown.
        error = e.errors().value(u"temas").value_or(e.message());
    }
    if (vivo) {
        showAppSnack(this, error, true);
    }
}

// The catalogue's own logo and cover.

QCoro::Task<void> EditorDeCatalogo::traerImagenPropia(QString camino) {
    // Fetches one image by its path and hands it to the thumbnails on screen that show that path.
    // It runs without being awaited, so its failures are logged here instead of reaching a caller.
    const QPointer<EditorDeCatalogo> vivo(this);
    // A null image is entered before the wait as a mark that the path has been requested. A
    // rebuild in the meantime finds the entry and does not ask again, and after a failure the mark
    // stays, so each rebuild does not repeat the request.
    imagenesPropias_.insert(camino, QImage());
    QImage imagen;
    try {
        // A path on the server goes through the client; an address elsewhere is read like the
        // catalogue's photos, without the token, or not at all.
        const QByteArray bytes = co_await catalogo::_traer(api_, camino, kLimiteDeImagenPropia);
        // Bytes that are not a readable image give a null QImage, handled below in the same way as
        // a failed request.
        imagen = QImage::fromData(bytes);
    } catch (const ApiException& e) {
        qCInfo(lcUi) << "Sin la imagen propia del catálogo:" << e.message();
    } catch (const std::runtime_error& e) {
        qCInfo(lcUi) << "Sin la imagen propia del catálogo:" << e.what();
    }
    if (!vivo || imagen.isNull()) {
        co_return;
    }
    imagenesPropias_.insert(camino, imagen);
    // The cards may have been rebuilt during the wait, so the thumbnails are looked up now by
    // their "camino" property instead of keeping a pointer to the one that asked. If several show
    // the same path, each gets the image.
    if (resto_) {
        for (auto* mini : resto_->findChildren<Miniatura*>()) {
            if (mini->property("camino").toString() == camino) {
                mini->ponerImagen(imagen);
            }
        }
    }
}

QWidget* EditorDeCatalogo::imagenPropia(const QString& tipo, const QString& titulo,
                                        const QString& pista, QWidget* parent) {
    // `tipo` is both the name of the setting and part of the object names. An empty or blank path
    // means the catalogue has no image of its own and uses the shop's.
    const QString camino = comoTexto(c_, utf8(tipo));
    const bool propia = !camino.trimmed().isEmpty();
    // subiendo_ is optional, and an empty one equals no text, so with nothing under way this is
    // false.
    const bool esteSube = subiendo_ == tipo;
    auto* caja = new QWidget(parent);
    caja->setObjectName(QStringLiteral("imagen-propia-") + tipo);
    caja->setMaximumWidth(330);
    auto* fila = new QHBoxLayout(caja);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(12);
    // The shop glyph stands just for a logo taken from the shop; an own logo and the cover, own or
    // not, use the picture glyph.
    auto* mini = new Miniatura(64, propia || tipo != u"logo" ? Icono::imagen : Icono::tienda, caja);
    mini->setObjectName(QStringLiteral("imagen-propia-miniatura-") + tipo);
    if (propia) {
        // The property lets traerImagenPropia find this thumbnail when the bytes arrive.
        mini->setProperty("camino", camino);
        // An entry may still be the null placeholder of a request under way or failed; it is
        // passed on just the same, and no new request starts.
        if (const auto it = imagenesPropias_.constFind(camino); it != imagenesPropias_.constEnd()) {
            mini->ponerImagen(*it);
        } else {
            // Not awaited, so the card is built at once and the picture is filled in later. The
            // placeholder is entered before the first wait, so another box with the same path
            // would already find it.
            traerImagenPropia(camino);
        }
    }
    fila->addWidget(mini, 0, Qt::AlignTop);
    auto* columna = new QVBoxLayout;
    columna->setSpacing(4);
    QLabel* nombre = rotulo(titulo, caja);
    QFont negrita = nombre->font();
    negrita.setWeight(QFont::Bold);
    nombre->setFont(negrita);
    columna->addWidget(nombre);
    QLabel* deQuien = rotulo(
        propia ? QStringLiteral("Propio de este catálogo") : QStringLiteral("El de tu tienda"),
        caja, "apagado");
    deQuien->setObjectName(QStringLiteral("imagen-propia-de-") + tipo);
    columna->addWidget(deQuien);
    auto* botones = new FilaQueSeParte(caja, 8);
    auto* subir = new QPushButton(esteSube ? QStringLiteral("Subiendo…")
                                  : propia ? QStringLiteral("Cambiar")
                                           : QStringLiteral("Subir uno propio"),
                                  botones);
    subir->setObjectName(QStringLiteral("subir-") + tipo);
    subir->setProperty("variante", QStringLiteral("tonal"));
    // Disabled while this kind of image is being changed, to avoid a second request; subirImagen
    // checks the same state again.
    subir->setEnabled(!esteSube);
    connect(subir, &QPushButton::clicked, this, [this, tipo] { subirImagen(tipo); });
    botones->agregar(subir);
    // Going back to the shop's image makes sense just when there is an own one to drop.
    if (propia) {
        auto* volver = new QPushButton(QStringLiteral("Volver al de la tienda"), botones);
        volver->setObjectName(QStringLiteral("quitar-") + tipo);
        volver->setProperty("variante", QStringLiteral("text"));
        volver->setEnabled(!esteSube);
        connect(volver, &QPushButton::clicked, this, [this, tipo] { quitarImagen(tipo); });
        botones->agregar(volver);
    }
    columna->addWidget(botones);
    columna->addWidget(notaPequena(pista, caja));
    fila->addLayout(columna, 1);
    return caja;
}

void EditorDeCatalogo::imagenEnviada(const std::optional<QString>& error) {
    // Shared end of uploading and removing. The mark is cleared before the rebuild, since the new
    // buttons read it to decide whether they are enabled, and the error is shown once the cards
    // are back.
    subiendo_.reset();
    reconstruir();
    if (error) {
        showAppSnack(this, *error, true);
    }
}

QCoro::Task<void> EditorDeCatalogo::subirImagen(QString tipo) {
    // Stops a repeated press while the same kind is being changed, and protects the use of
    // guardado_ further down, which needs a saved catalogue.
    if (subiendo_ == tipo || !guardado_) {
        co_return;
    }
    const QPointer<EditorDeCatalogo> vivo(this);
    const ElegirArchivo elegir(selector_);
    // A logo is limited to PNG, the format that the hint on its card recommends with a transparent
    // background; a cover may also be JPG or WEBP.
    const QStringList extensiones =
        tipo == u"logo" ? QStringList{QStringLiteral("png")}
                        : QStringList{QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                      QStringLiteral("png"), QStringLiteral("webp")};
    std::optional<ArchivoElegido> archivo;
    try {
        std::optional<ArchivoElegido> elegido = co_await elegir.pedir(extensiones);
        archivo = std::move(elegido);
    } catch (const ErrorDeArchivo& e) {
        if (vivo) {
            showAppSnack(this, QString::fromUtf8(e.what()), true);
        }
        // Nothing has been marked as uploading at this point, so leaving needs no clean-up and no
        // rebuild.
        co_return;
    }
    // An empty result means no file was chosen, which is not an error and shows no message.
    if (!vivo || !archivo) {
        co_return;
    }
    // Marked after the file has been chosen, so cancelling the dialog leaves the card as it was.
    // The rebuild then shows "Subiendo…" and disables the buttons.
    subiendo_ = tipo;
    reconstruir();
    // The type sent is derived from the extension: "png" and "webp" have their own, and the rest
    // the dialog offers, "jpg" and "jpeg", go as image/jpeg.
    const QString contenido = archivo->extension == u"png"    ? QStringLiteral("image/png")
                              : archivo->extension == u"webp" ? QStringLiteral("image/webp")
                                                              : QStringLiteral("image/jpeg");
    // Copied before the wait, so the request does not depend on guardado_ staying the same
    // meanwhile.
    const QString id = guardado_->id();
    std::optional<QString> error;
    try {
        const QByteArray bytes = archivo->bytes;
        const CatalogoGuardado nuevo = co_await datos_.subirImagen(id, tipo, bytes, contenido);
        if (!vivo) {
            co_return;
        }
        // Just the path of this image is taken from the catalogue the server returns. Copying the
        // whole answer over c_ would throw away edits not yet saved.
        const Json& valor = miembro(nuevo.mapa(), utf8(tipo));
        // A missing or non-text value is stored as null, which the card reads as using the shop's
        // image.
        c_[utf8(tipo)] = valor.is_string() ? valor : Json(nullptr);
        tocado_ = true;
    } catch (const ApiException& e) {
        error = e.message();
    } catch (const ErrorDeFormato& e) {
        // The answer could not be read, which says nothing useful to the user, so the detail goes
        // to the log and a plain message is shown. c_ keeps its previous value.
        qCWarning(lcUi) << "Respuesta ilegible al subir la imagen del catálogo:" << e.what();
        error = QStringLiteral("No se pudo subir la imagen.");
    }
    if (vivo) {
        imagenEnviada(error);
    }
}

QCoro::Task<void> EditorDeCatalogo::quitarImagen(QString tipo) {
    if (subiendo_ == tipo || !guardado_) {
        co_return;
    }
    const QPointer<EditorDeCatalogo> vivo(this);
    // Uses the same mark as an upload, so both buttons of this image are disabled until the server
    // answers.
    subiendo_ = tipo;
    reconstruir();
    const QString id = guardado_->id();
    std::optional<QString> error;
    try {
        co_await datos_.quitarImagen(id, tipo);
        if (!vivo) {
            co_return;
        }
        // Reached after the server has accepted the removal. If the request throws, this line is
        // skipped and the card goes on showing the own image.
        c_[utf8(tipo)] = nullptr;
        tocado_ = true;
    } catch (const ApiException& e) {
        error = e.message();
    } catch (const ErrorDeFormato& e) {
        qCWarning(lcUi) << "Respuesta ilegible al quitar la imagen del catálogo:" << e.what();
        error = QStringLiteral("No se pudo quitar la imagen.");
    }
    // The editor may also have been destroyed while a request that failed was under way, so the
    // check is repeated for the paths that come through a catch.
    if (vivo) {
        imagenEnviada(error);
    }
}
