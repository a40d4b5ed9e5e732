/*
 * Holds the page that edits one catalogue: its settings sit in the Json c_, its four text inputs
 * in long-lived fields, and its categories in secciones_ (order) and elegidas_ (ticked). The
 * constructor fills c_ and the fields, shows a waiting body and starts cargar, which reads the
 * shop and then swaps in the real body. A changed setting goes through c_ and reconstruir, which
 * builds the lower sections anew while the typed fields are carried over. cuerpo gathers all of
 * that state into one record, and both the PDF and the save start from it. Coroutines that touch
 * the page after a wait check a QPointer first, because the page can be gone by then.
 */
#include "presentation/screens/tienda/catalogos/editor_de_catalogo.h"

#include "core/errors/api_exception.h"
#include "core/errors/error_de_formato.h"
#include "core/network/api_client.h"
#include "core/theme/app_theme.h"
#include "core/theme/colores.h"
#include "core/theme/responsive.h"
#include "core/utils/decimal.h"
#include "core/utils/numeros.h"
#include "core/utils/registro.h"
#include "data/datasources/productos_remote_datasource.h"
#include "presentation/providers/auth_provider.h"
#include "presentation/screens/historia/pagina_de_borrador.h"
#include "presentation/screens/tienda/catalogos/catalogos_tab.h"
#include "presentation/widgets/app_list_view.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/content_container.h"
#include "presentation/widgets/estados.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/lugar_del_foco.h"
#include "presentation/widgets/pagina_completa.h"
#include "presentation/widgets/preguntar.h"
#include "presentation/widgets/retirar.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int kAnchoDelEditor = 760;

// The six colour roles in their fixed order.
const char* const kRolesDeColor[] = {"fondo",  "principal", "secundario",
                                     "acento", "bordes",    "disponible"};

// The settings a catalogue starts with; the saved record is written over them.
Json ajustesPorDefecto() {
    // There is no "colores" key here on purpose of meaning: as long as it is absent,
    // coloresVigentes takes the colours from the model or the shop. Adding a default for it would
    // cut off that fallback.
    return Json{{"modelo", "cuadricula"}, {"mostrarPrecios", true},  {"agotados", "marcar"},
                {"orden", "categoria"},   {"cortes", Json::array()}, {"verDescripcion", true},
                {"verVariantes", true},   {"verCodigo", false},      {"conLista", false}};
}

// An empty array passes, since it holds nothing that fails the test. The constructor relies on
// this check before it calls get<double>() on each limit, which throws on a value that is not a
// number.
bool esListaDeNumeros(const Json& valor) {
    if (!valor.is_array()) {
        return false;
    }
    return std::all_of(valor.begin(), valor.end(), [](const Json& v) { return v.is_number(); });
}

// A limit as the field shows it: "5", "2,50".
QString textoDeCorte(double valor) {
    // The finite and 1e15 tests keep the cast to qint64 within its range; a NaN or a huge value
    // goes to Dinero instead. 5.0 is whole and gives "5", while 2.5 differs from its floor and
    // takes the money format.
    if (std::isfinite(valor) && std::floor(valor) == valor && std::abs(valor) < 1e15) {
        return QString::number(qint64(valor));
    }
    return Dinero(valor).texto();
}

}  // namespace

// The limits typed in the price-bands field: split at runs of semicolons and blanks, or at a
// comma followed by blanks ("2,50" stays one), each read as an exact decimal and rounded to
// cents; what does not read, or is not above 0, is left out.
Json cortesTecleados(const QString& texto) {
    // The limits the constructor joins with ", " split back into the same pieces: "5, 2,50" gives
    // "5" and "2,50", because the second comma has no blank after it. By the same rule "5,10" is
    // one limit of 5.10, not two.
    static const QRegularExpression separador(QStringLiteral("[;\\s]+|,\\s+"));
    Json cortes = Json::array();
    for (const QString& pieza : texto.split(separador, Qt::SkipEmptyParts)) {
        const QString limpia = pieza.trimmed().replace(u',', u'.');
        const std::optional<Decimal> leido = Decimal::leer(limpia);
        // Typing "5; 2,50 abc 0 7.999" gives 5, 2.5 and 8: "abc" does not read, 0 is dropped here,
        // and 7.999 rounds to 800 cents. The typed order and repeated limits are kept.
        if (!leido || leido->negativo() || leido->cero()) {
            continue;
        }
        try {
            const qint64 centavos = leido->redondeado(2);
            // The second test for zero is needed after rounding: 0.004 is above 0 as a decimal but
            // comes to 0 cents.
            if (centavos > 0) {
                cortes.push_back(Dinero::deCentavos(centavos).enDolares());
            }
        } catch (const NumeroFueraDeRango&) {
            // Far past any price: as a text that does not read.
        }
    }
    return cortes;
}

EditorDeCatalogo::EditorDeCatalogo(ApiClient& api, FileSelector& selector,
                                   std::optional<CatalogoGuardado> catalogo, bool mandan,
                                   QWidget* parent)
    : QWidget(parent),
      api_(api),
      selector_(selector),
      datos_(api),
      guardado_(std::move(catalogo)),
      mandan_(mandan) {
    setObjectName(QStringLiteral("editor-catalogo"));
    setProperty("rol", QStringLiteral("pagina"));

    // Defaults go in first so that a key the saved record lacks still has a value. The merge is by
    // top-level key: a saved value replaces the default whole, even when it is null, and a key
    // this page does not know stays in c_ and goes back out through cuerpo.
    c_ = ajustesPorDefecto();
    if (guardado_ && guardado_->mapa().is_object()) {
        for (const auto& [clave, valor] : guardado_->mapa().items()) {
            c_[clave] = valor;
        }
    }
    // Values of another kind read as missing.
    if (!esListaDeNumeros(c_["cortes"])) {
        c_["cortes"] = Json::array();
    }
    // A missing "comboIds" is a state of its own, so a value of the wrong kind is erased and not
    // turned into an empty list, unlike "cortes" above.
    if (c_.contains("comboIds") && !c_["comboIds"].is_array()) {
        c_.erase("comboIds");
    }
    for (const char* letra : {"letraTitulos", "letraTexto"}) {
        if (c_.contains(letra) && !c_[letra].is_string()) {
            c_.erase(letra);
        }
    }

    campoNombre_ = new QLineEdit(this);
    campoNombre_->setObjectName(QStringLiteral("editor-nombre"));
    campoNombre_->setMaxLength(60);
    campoNombre_->setPlaceholderText(QStringLiteral("Navidad, Solo perfumes, Para cotizar…"));
    campoNombre_->setText(comoTexto(c_, "nombre"));
    campoTitulo_ = new QLineEdit(this);
    campoTitulo_->setObjectName(QStringLiteral("editor-titulo-portada"));
    campoTitulo_->setMaxLength(80);
    campoTitulo_->setText(comoTexto(c_, "titulo"));
    campoTexto_ = campoDeVariasLineas(1, 3, 400, this);
    campoTexto_->setObjectName(QStringLiteral("editor-texto-portada"));
    // The text must be set before textChanged is connected below. Unlike textEdited, that signal
    // also fires for changes made by code, so the other order would mark the page as changed as
    // soon as it opens.
    campoTexto_->setPlainText(comoTexto(c_, "texto"));
    campoCortes_ = new QLineEdit(this);
    campoCortes_->setObjectName(QStringLiteral("editor-cortes"));
    QStringList cortes;
    for (const Json& v : c_["cortes"]) {
        cortes << textoDeCorte(v.get<double>());
    }
    campoCortes_->setText(cortes.join(QStringLiteral(", ")));
    for (QWidget* campo :
         {static_cast<QWidget*>(campoNombre_), static_cast<QWidget*>(campoTitulo_),
          static_cast<QWidget*>(campoTexto_), static_cast<QWidget*>(campoCortes_)}) {
        // The fields are children of the page but belong to no layout yet. Hidden, they do not
        // appear at its top left corner until a section takes them in.
        campo->hide();
    }
    // The name and the cover title show in the preview; the other two only count as a change.
    connect(campoNombre_, &QLineEdit::textEdited, this, [this] { alCambiarCampo(true); });
    connect(campoTitulo_, &QLineEdit::textEdited, this, [this] { alCambiarCampo(true); });
    connect(campoTexto_, &QPlainTextEdit::textChanged, this, [this] { alCambiarCampo(false); });
    connect(campoCortes_, &QLineEdit::textEdited, this, [this] { alCambiarCampo(false); });
    static const QRegularExpression caracteresDeColor(QStringLiteral("[#0-9a-fA-F]{0,7}"));
    for (const char* rol : kRolesDeColor) {
        const QString clave = QLatin1String(rol);
        auto* codigo = new QLineEdit(this);
        codigo->setObjectName(QStringLiteral("catalogo-color-") + clave);
        codigo->setPlaceholderText(QStringLiteral("#665865"));
        codigo->setMaxLength(7);
        // The validator allows the sign anywhere and also a code without it, so that partial
        // typing is not blocked. The handler below settles the form: "ff8800" becomes "#FF8800"
        // before colorDeHex judges it.
        codigo->setValidator(new QRegularExpressionValidator(caracteresDeColor, codigo));
        codigo->hide();
        // Only what the user types: a code that does not read yet changes nothing.
        connect(codigo, &QLineEdit::textEdited, this, [this, clave](const QString& texto) {
            QString limpio = texto.trimmed().toUpper();
            if (!limpio.startsWith(u'#')) {
                limpio.prepend(u'#');
            }
            if (colorDeHex(limpio)) {
                cambiarUnColor(clave, limpio);
            }
        });
        codigos_.insert(clave, codigo);
    }

    auto* marco = new QVBoxLayout(this);
    marco->setContentsMargins(0, 0, 0, 0);
    marco->setSpacing(0);
    auto* barra = new QWidget(this);
    barra->setObjectName(QStringLiteral("editor-barra"));
    barra->setProperty("rol", QStringLiteral("app-bar"));
    auto* fila = new QHBoxLayout(barra);
    fila->setContentsMargins(8, 6, 12, 6);
    fila->setSpacing(8);
    QToolButton* cerrar = botonDeIcono(Icono::cerrar, QStringLiteral("Cerrar"),
                                       QStringLiteral("editor-cerrar"), barra);
    connect(cerrar, &QToolButton::clicked, this, [this] { salir(); });
    fila->addWidget(cerrar);
    tituloBarra_ = new TituloRecortado(titulo(), barra);
    tituloBarra_->setObjectName(QStringLiteral("editor-titulo"));
    tituloBarra_->setProperty("rol", QStringLiteral("app-bar-titulo"));
    fila->addWidget(tituloBarra_, 1);
    botonPdf_ =
        botonDeIcono(Icono::pdf, QStringLiteral("Ver el PDF"), QStringLiteral("editor-pdf"), barra);
    botonPdf_->hide();
    connect(botonPdf_, &QToolButton::clicked, this, [this] { verPdf(); });
    fila->addWidget(botonPdf_);
    // In read-only mode the button is not created and botonGuardar_ stays null, so code outside
    // guardar has to test the pointer, as mostrarCuerpo does. guardar itself returns on
    // soloLectura before it uses the button.
    if (!soloLectura()) {
        botonGuardar_ = new QPushButton(QStringLiteral("Guardar"), barra);
        botonGuardar_->setObjectName(QStringLiteral("editor-guardar"));
        botonGuardar_->setProperty("variante", QStringLiteral("filled"));
        botonGuardar_->setIcon(icono(Icono::visto, AppTheme::of(this).onPrimary));
        botonGuardar_->setEnabled(false);
        connect(botonGuardar_, &QPushButton::clicked, this, [this] { guardar(); });
        fila->addWidget(botonGuardar_);
    }
    marco->addWidget(barra);
    lugar_ = new QVBoxLayout;
    lugar_->setContentsMargins(0, 0, 0, 0);
    marco->addLayout(lugar_, 1);

    // These three calls come last because they use the fields, the bar buttons and lugar_. With no
    // shop and no error yet, mostrarCuerpo shows the waiting piece; cargar then runs up to its
    // first wait and finishes later, on its own, as its task is not awaited here.
    escribirCodigos();
    mostrarCuerpo();
    cargar();
}

EditorDeCatalogo::~EditorDeCatalogo() = default;

QString EditorDeCatalogo::titulo() const {
    if (!guardado_) {
        return QStringLiteral("Nuevo catálogo");
    }
    return QStringLiteral("Catálogo «") + guardado_->nombre() + QStringLiteral("»");
}

bool EditorDeCatalogo::soloLectura() const {
    // All three conditions are needed: a new catalogue can be edited by anyone who opens it, and
    // so can a saved one that is not the main one. The answer depends on guardado_ and mandan_,
    // which this code sets in the constructor and does not change afterwards.
    return guardado_ && guardado_->principal() && !mandan_;
}

// The flag is set even when nothing is redrawn, since puedeCerrar and salir decide by it whether
// to ask. With a preview at hand just that is redone; without one the whole lower part is rebuilt.
void EditorDeCatalogo::alCambiarCampo(bool reconstruye) {
    cambiado_ = true;
    // The name and the cover title show in the preview.
    if (reconstruye) {
        if (vistaPrevia_) {
            rehacerVistaPrevia();
        } else {
            reconstruir();
        }
    }
}

// The value is stored before the rebuild because the sections are built from the current state.
// Before the shop has loaded, reconstruir returns at once, but the setting and the changed mark
// are kept.
void EditorDeCatalogo::poner(const char* clave, Json valor) {
    c_[clave] = std::move(valor);
    cambiado_ = true;
    reconstruir();
}

// Looks for colours in order: the catalogue's own, those of its model, those of the shop, and the
// built-in defaults while no shop is loaded. Own colours are returned as they are, without filling
// gaps, so a role missing there has no entry and escribirCodigos leaves its field blank.
QMap<QString, QString> EditorDeCatalogo::coloresVigentes() const {
    QMap<QString, QString> colores;
    const Json& propios = miembro(c_, "colores");
    if (propios.is_object()) {
        for (const auto& [rol, valor] : propios.items()) {
            if (valor.is_string()) {
                colores.insert(QString::fromStdString(rol), QString::fromStdString(valor));
            }
        }
        return colores;
    }
    Modelo modelo = Modelo::cuadricula;
    const QString nombre = comoTexto(c_, "modelo");
    // The loop walks the enum by number from 0 up to album, so a model placed after album would
    // not be found. A name that matches none leaves cuadricula.
    for (int i = 0; i <= int(Modelo::album); ++i) {
        if (nombreDeModelo(Modelo(i)) == nombre) {
            modelo = Modelo(i);
        }
    }
    ColoresCat vigentes;
    if (const std::optional<ColoresCat> delModelo = coloresDeModelo(modelo)) {
        vigentes = *delModelo;
    } else if (tienda_) {
        vigentes = tienda_->tienda.colores;
    } else {
        const ColoresTienda porDefecto = ColoresTienda::fromJson(Json());
        vigentes = ColoresCat{porDefecto.fondo,  porDefecto.principal, porDefecto.secundario,
                              porDefecto.acento, porDefecto.bordes,    porDefecto.disponible};
    }
    colores.insert(QStringLiteral("fondo"), vigentes.fondo);
    colores.insert(QStringLiteral("principal"), vigentes.principal);
    colores.insert(QStringLiteral("secundario"), vigentes.secundario);
    colores.insert(QStringLiteral("acento"), vigentes.acento);
    colores.insert(QStringLiteral("bordes"), vigentes.bordes);
    colores.insert(QStringLiteral("disponible"), vigentes.disponible);
    return colores;
}

void EditorDeCatalogo::escribirCodigos() {
    const QMap<QString, QString> colores = coloresVigentes();
    for (auto it = codigos_.begin(); it != codigos_.end(); ++it) {
        // setText is no user edit: textEdited stays silent.
        it.value()->setText(colores.value(it.key()));
    }
}

// Starts from a copy of c_ and writes the typed fields over it, so c_ itself may hold older text
// for them. An empty cover title or text is sent as null, not as an empty string.
Json EditorDeCatalogo::cuerpo() const {
    const Json cortes = cortesTecleados(campoCortes_->text());
    Json cuerpo = c_;
    cuerpo["nombre"] = utf8(campoNombre_->text().trimmed());
    const QString titulo = campoTitulo_->text().trimmed();
    const QString texto = campoTexto_->toPlainText().trimmed();
    cuerpo["titulo"] = titulo.isEmpty() ? Json(nullptr) : Json(utf8(titulo));
    cuerpo["texto"] = texto.isEmpty() ? Json(nullptr) : Json(utf8(texto));
    Json secciones = Json::array();
    // Walking secciones_ gives the sections in the order of the page, and elegidas_ just filters
    // them. An id in elegidas_ whose category no longer exists is therefore not sent.
    for (const SeccionElegida& s : secciones_) {
        if (!elegidas_.contains(s.categoriaId)) {
            continue;
        }
        secciones.push_back(Json{{"categoriaId", utf8(s.categoriaId)},
                                 {"nombre", aJson(s.nombre)},
                                 {"nuevosEntran", s.nuevosEntran},
                                 {"productos", listaDeTextos(s.productos)},
                                 {"fuera", listaDeTextos(s.fuera)}});
    }
    cuerpo["secciones"] = std::move(secciones);
    cuerpo["cortes"] = cortes;
    return cuerpo;
}

// No value means the close cannot be settled here because there are changes to lose, and the user
// has to be asked. A value means the page may close with that result. The condition has to match
// the one in salir.
std::optional<bool> EditorDeCatalogo::puedeCerrar() const {
    if (cambiado_ && !soloLectura()) {
        return std::nullopt;
    }
    return tocado_;
}

QCoro::Task<void> EditorDeCatalogo::cargar() {
    // Turns away a second call while one is running, such as a repeated press on the retry of the
    // error piece.
    if (cargando_) {
        co_return;
    }
    cargando_ = true;
    const QPointer<EditorDeCatalogo> vivo(this);
    std::optional<CatalogoDeLaTienda> tienda;
    std::optional<QString> error;
    try {
        CatalogoDeLaTienda leida = co_await datos_.datos();
        tienda = std::move(leida);
    } catch (const ApiException& e) {
        error = e.message();
    } catch (const ErrorDeFormato& e) {
        qCWarning(lcUi) << "El catálogo de la tienda no se pudo leer:" << e.what();
        error = QStringLiteral("No se pudo cargar el catálogo.");
    }
    // After each wait the page may have been destroyed, and then no member may be touched. Until
    // this check the results stay in local variables, which live in the coroutine.
    if (!vivo) {
        co_return;
    }
    if (tienda) {
        try {
            ProductosRemoteDataSource productos(api_);
            const AjustesTienda ajustes = co_await productos.ajustesTienda();
            if (!vivo) {
                co_return;
            }
            temas_ = ajustes.temas;
            temasLeidos_ = true;
        } catch (const ApiException& e) {
            // The page works without the shop's own themes.
            if (!vivo) {
                co_return;
            }
            qCInfo(lcUi) << "Sin los temas de la tienda:" << e.message();
        }
    }
    // Cleared before mostrarCuerpo runs, which shows the error piece just when no load is in
    // progress; left set, a failed load would keep showing the waiting piece.
    cargando_ = false;
    if (!tienda) {
        error_ = error;
        mostrarCuerpo();
        co_return;
    }
    std::vector<SeccionElegida> guardadas;
    if (guardado_) {
        try {
            guardadas = guardado_->secciones();
        } catch (const ErrorDeFormato& e) {
            qCWarning(lcUi) << "Secciones guardadas ilegibles:" << e.what();
        }
    }
    QSet<QString> existentes;
    for (const CategoriaCat& cat : tienda->categorias) {
        existentes.insert(cat.id);
    }
    secciones_.clear();
    QSet<QString> vistas;
    // Saved sections come first in their saved order, without repeats or categories that are gone;
    // the rest of the shop's categories follow. With B, X, B saved and A, B, C in the shop,
    // secciones_ becomes B, A, C, and elegidas_ below gets B and X, so A and C appear unticked.
    for (const SeccionElegida& s : guardadas) {
        if (existentes.contains(s.categoriaId) && !vistas.contains(s.categoriaId)) {
            vistas.insert(s.categoriaId);
            secciones_.push_back(s);
        }
    }
    for (const CategoriaCat& cat : tienda->categorias) {
        if (!vistas.contains(cat.id)) {
            secciones_.push_back(SeccionElegida{.categoriaId = cat.id});
        }
    }
    elegidas_.clear();
    if (guardado_) {
        for (const SeccionElegida& s : guardadas) {
            elegidas_.insert(s.categoriaId);
        }
    } else {
        // A new catalogue starts with every category ticked and every combo listed. This fills c_
        // without setting cambiado_, so closing an untouched new catalogue asks nothing.
        for (const CategoriaCat& cat : tienda->categorias) {
            elegidas_.insert(cat.id);
        }
        Json combos = Json::array();
        for (const ComboCat& combo : tienda->combos) {
            combos.push_back(utf8(combo.id));
        }
        c_["comboIds"] = std::move(combos);
    }
    // Moved as the last use of the local copy, since the loops above still read it. The colour
    // codes are written again afterwards because the shop's own colours can now take the place of
    // the defaults.
    tienda_ = std::move(tienda);
    error_.reset();
    escribirCodigos();
    mostrarCuerpo();
}

void EditorDeCatalogo::mostrarCuerpo() {
    QWidget* nueva = nullptr;
    // These pointers lead into the body about to be replaced, so they are cleared first. A null
    // lugarDelResto_ also makes reconstruir do nothing while the waiting or error piece is shown.
    desplazable_ = nullptr;
    lugarDelResto_ = nullptr;
    resto_ = nullptr;
    // The fields outlive the body that shows them.
    for (QWidget* campo : {static_cast<QWidget*>(campoNombre_), static_cast<QWidget*>(campoTitulo_),
                           static_cast<QWidget*>(campoTexto_)}) {
        // Qt deletes a widget's children with it, so a field left inside the old body would go
        // down with that body. Back under the page, it keeps its text and its connections.
        if (campo->parentWidget() != this) {
            campo->hide();
            campo->setParent(this);
        }
    }
    recogerCampos();
    if (!tienda_ && error_ && !cargando_) {
        auto* estado = new ErrorState(*error_, [this] { cargar(); });
        estado->setObjectName(QStringLiteral("editor-error"));
        nueva = estado;
    } else if (!tienda_) {
        nueva = cargandoCentrado(QStringLiteral("editor-cargando"));
    } else {
        auto* lienzo = new QWidget;
        auto* centro = new QHBoxLayout(lienzo);
        const int lado = ResponsiveContext::isMobile(this) ? 12 : 24;
        centro->setContentsMargins(lado, 16, lado, 24);
        auto* columnaW = new QWidget(lienzo);
        columnaW->setObjectName(QStringLiteral("editor-columna"));
        columnaW->setMaximumWidth(kAnchoDelEditor);
        auto* columna = new QVBoxLayout(columnaW);
        columna->setContentsMargins(0, 0, 0, 0);
        columna->setSpacing(12);
        centro->addStretch(0);
        centro->addWidget(columnaW, 1, Qt::AlignTop);
        centro->addStretch(0);
        if (soloLectura()) {
            auto* aviso = new _Aviso(
                Icono::candado,
                QStringLiteral("Es el catálogo principal (el que mandará el bot): lo cambian el "
                               "dueño o un administrador. Puedes verlo, descargarlo o duplicarlo."),
                columnaW);
            aviso->setObjectName(QStringLiteral("editor-solo-lectura"));
            columna->addWidget(aviso);
        }
        tarjetaNombre_ = seccionNombre();
        columna->addWidget(tarjetaNombre_);
        lugarDelResto_ = new QVBoxLayout;
        lugarDelResto_->setContentsMargins(0, 0, 0, 0);
        columna->addLayout(lugarDelResto_);
        columna->addStretch(1);
        desplazable_ = desplazableSinMarco(lienzo);
        desplazable_->setObjectName(QStringLiteral("editor-cuerpo"));
        nueva = desplazable_;
        if (soloLectura()) {
            // The page still scrolls; its controls do not react.
            tarjetaNombre_->setEnabled(false);
        }
    }
    pieza_ = reemplazarPieza(lugar_, pieza_, nueva);
    // The lower sections are built once the new body is in its place, because reconstruir puts
    // them into lugarDelResto_ and gives focus back only to a visible field.
    if (tienda_) {
        reconstruir();
    }
    botonPdf_->setVisible(tienda_.has_value());
    if (botonGuardar_) {
        botonGuardar_->setEnabled(tienda_ && !guardando_);
    }
}

void EditorDeCatalogo::reconstruir() {
    if (!lugarDelResto_) {
        return;
    }
    // A code or cut-points field being typed in moves to the new piece with its focus and its
    // cursor; taken out of the old piece without the focus, its hiding moves no focus.
    QLineEdit* conFoco = nullptr;
    int cursor = 0;
    // The focused field has to be found before recogerCampos takes the fields out of the old
    // sections, since hiding a widget costs it its focus.
    for (QLineEdit* campo : codigos_) {
        if (campo->hasFocus()) {
            conFoco = campo;
        }
    }
    if (campoCortes_->hasFocus()) {
        conFoco = campoCortes_;
    }
    if (conFoco) {
        cursor = conFoco->cursorPosition();
        conFoco->clearFocus();
    }
    recogerCampos();
    auto* resto = new QWidget;
    auto* columna = new QVBoxLayout(resto);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(12);
    columna->addWidget(seccionQueEntra());
    columna->addWidget(seccionCombos());
    columna->addWidget(seccionPrecios());
    columna->addWidget(seccionModelo());
    columna->addWidget(seccionAspecto());
    if (soloLectura()) {
        resto->setEnabled(false);
    }
    // An open product list keeps its own scroll place through the rebuild.
    QMap<QString, int> lugares;
    // Scroll places are read from the old piece before it is replaced and are matched by object
    // name, so a list must keep the same name from one build to the next to return to its place.
    if (resto_) {
        for (auto* lista : resto_->findChildren<AppListView*>()) {
            lugares.insert(lista->objectName(), lista->verticalScrollBar()->value());
        }
    }
    resto_ = reemplazarPieza(lugarDelResto_, resto_, resto, desplazable_);
    // The field may have no place in the new sections, in which case it stays hidden and focus is
    // not forced on it. The cursor goes back last, to the position read before the rebuild.
    if (conFoco && conFoco->isVisible()) {
        conFoco->setFocus(Qt::OtherFocusReason);
        conFoco->setCursorPosition(cursor);
    }
    for (auto* lista : resto->findChildren<AppListView*>()) {
        const int lugar = lugares.value(lista->objectName(), 0);
        if (lugar > 0) {
            // The new list has no scroll range until its rows are laid out, and a value set
            // earlier would be cut to that range. The timer waits for the event loop, and with the
            // list as its context the call is dropped if another rebuild deletes the list first.
            QTimer::singleShot(0, lista, [lista, lugar] {
                lista->doItemsLayout();
                lista->verticalScrollBar()->setValue(lugar);
            });
        }
    }
}

QCoro::Task<void> EditorDeCatalogo::verPdf() {
    const QPointer<EditorDeCatalogo> vivo(this);
    AjustesCatalogo ajustes;
    try {
        // The settings come from cuerpo, as in a save, so the PDF shows edits that have not been
        // saved yet.
        ajustes = ajustesDesdeServidor(cuerpo());
    } catch (const ErrorDeFormato& e) {
        showAppSnack(this,
                     QStringLiteral("No se pudo armar el catálogo: ") + QString::fromUtf8(e.what()),
                     true);
        co_return;
    }
    QWidget* sobre = this;
    co_await descargarCatalogo(sobre, std::move(ajustes), api_, datos_, selector_);
}

QCoro::Task<void> EditorDeCatalogo::guardar() {
    // Before the shop has loaded, secciones_ is still empty and the record would be sent without
    // its sections, hence the test on tienda_. guardando_ stops a second press from sending the
    // catalogue twice.
    if (guardando_ || !tienda_ || soloLectura()) {
        co_return;
    }
    if (campoNombre_->text().trimmed().isEmpty()) {
        showAppSnack(this, QStringLiteral("Ponle un nombre al catálogo."), true);
        co_return;
    }
    const QPointer<EditorDeCatalogo> vivo(this);
    guardando_ = true;
    habilitarConSuFoco(botonGuardar_, false);
    QProgressBar* giro = giroEnBoton(botonGuardar_);
    giro->setObjectName(QStringLiteral("editor-guardando"));
    giro->show();
    const Json cuerpoEnviado = cuerpo();
    std::optional<QString> error;
    try {
        if (guardado_) {
            // The copy lives in the coroutine, so the request does not depend on guardado_, which
            // goes away with the page if it closes during the wait.
            const CatalogoGuardado catalogo = *guardado_;
            co_await datos_.guardar(catalogo, cuerpoEnviado);
        } else {
            co_await datos_.crear(cuerpoEnviado);
        }
    } catch (const ApiException& e) {
        // The first error of a particular field says more than the general message, which is used
        // when there is none.
        error = e.firstError().value_or(e.message());
    } catch (const ErrorDeFormato& e) {
        qCWarning(lcUi) << "Respuesta ilegible al guardar el catálogo:" << e.what();
        error = QStringLiteral("No se pudo guardar el catálogo.");
    }
    if (!vivo) {
        co_return;
    }
    // On failure the page stays open with its edits and the button works again, so the user can
    // retry. Only a save without error reaches terminarPagina with true.
    guardando_ = false;
    delete giro;
    habilitarConSuFoco(botonGuardar_, true);
    if (error) {
        showAppSnack(this, *error, true);
        co_return;
    }
    terminarPagina(this, true);
}

QCoro::Task<void> EditorDeCatalogo::salir() {
    // The question leaves the event loop running, so a second press on close can arrive while it
    // is open; this keeps it from asking twice.
    if (preguntando_) {
        co_return;
    }
    const QPointer<EditorDeCatalogo> vivo(this);
    if (cambiado_ && !soloLectura()) {
        preguntando_ = true;
        Pregunta pregunta{.titulo = QStringLiteral("¿Salir sin guardar?"),
                          .texto = QStringLiteral("Los cambios de este catálogo se pierden."),
                          .no = QStringLiteral("Seguir editando"),
                          .si = QStringLiteral("Salir"),
                          .clave = QStringLiteral("editor-salir")};
        QWidget* sobre = this;
        const bool salirIgual = co_await preguntar(sobre, std::move(pregunta));
        if (!vivo) {
            co_return;
        }
        // Cleared before the answer is looked at, so that a user who chooses to keep editing can
        // be asked again later.
        preguntando_ = false;
        if (!salirIgual) {
            co_return;
        }
    }
    terminarPagina(this, tocado_);
}

QCoro::Task<bool> abrirEditorDeCatalogo(QWidget* sobre, ApiClient& api, FileSelector& selector,
                                        std::optional<CatalogoGuardado> catalogo, bool mandan) {
    auto* editor = new EditorDeCatalogo(api, selector, std::move(catalogo), mandan);
    const QString clave = QStringLiteral("editor-catalogo-pagina");
    const QString titulo = editor->titulo();
    // Escape and the page's close go through the editor's leaving.
    const bool guardado = co_await abrirPaginaDeBorrador(sobre, editor, clave, titulo);
    co_return guardado;
}

std::function<QCoro::Task<bool>(QWidget*, std::optional<CatalogoGuardado>)> editorDeCatalogos(
    ApiClient& api, AuthProvider* auth, FileSelector& selector) {
    // The function keeps references to api and selector and the bare auth pointer, so all three
    // must outlive it. The user is read at each opening, not when the function is made, so a
    // change of user counts from the next editor on. Without auth or a user, mandan is false and
    // the main catalogue opens read-only.
    return [&api, auth, &selector](QWidget* sobre, std::optional<CatalogoGuardado> catalogo) {
        const std::optional<AdminUser> usuario = auth ? auth->user() : std::optional<AdminUser>();
        const bool mandan = usuario && usuario->canManageKnowledge();
        return abrirEditorDeCatalogo(sobre, api, selector, std::move(catalogo), mandan);
    };
}
