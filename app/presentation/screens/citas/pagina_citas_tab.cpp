// The booking page tab: loading, the layout of its cards, the preview and saving.
#include "presentation/screens/citas/pagina_citas_tab.h"

#include "core/config/app_config.h"
#include "core/errors/error_de_formato.h"
#include "core/theme/app_theme.h"
#include "core/theme/colores.h"
#include "core/theme/responsive.h"
#include "presentation/screens/citas/pagina_citas_tab_partes.h"
#include "presentation/widgets/app_card.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/estados.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/lugar_del_foco.h"
#include "presentation/widgets/opciones.h"
#include "presentation/widgets/retirar.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

#include <utility>

namespace {

// Runs the tab as a whole: loading, layout, preview and saving. cargar() hands the settings to
// poner(), which copies them into members and fields; mostrarEstado() then shows the progress, the
// error or the page, which construir() creates and disponer() lays out. Edits stay in the members
// and fields, and refrescar() redraws what depends on them. guardar() sends what cuerpo() collects
// and gives the answer to poner(), so the form ends up showing what the server kept.
constexpr int kAnchoDeLaColumna = 760;

// Plain letters, digits and the hyphen. Capitals may be typed because the name is lowercased
// before it is checked or saved.
bool esDeNombreDePagina(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
           c == u'-';
}

// Asks for a hash sign and exactly six hexadecimal digits, in either case and with spaces around
// them ignored: "#0b7285" passes, "#FFF" does not.
bool esColorEscrito(const QString& texto) {
    static const QRegularExpression forma(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
    return forma.match(texto.trimmed()).hasMatch();
}

QString dominioDeLasPaginas() {
    return QString::fromLatin1(AppConfig::kDominioDePaginas);
}

// An empty field is sent as null, not as an empty string.
Json textoONuloDeLaPagina(const QString& texto) {
    return texto.isEmpty() ? Json(nullptr) : Json(texto.toStdString());
}

QLineEdit* campoDePagina(const QString& clave, const QString& pista, QWidget* parent) {
    auto* campo = new QLineEdit(parent);
    campo->setObjectName(clave);
    campo->setPlaceholderText(pista);
    return campo;
}

}  // namespace

// Stacks the label, the explanation, the field and its error line, in that order. Despite its
// name, debajo goes below the label but above the field. Both debajo and error may be null.
QWidget* campoDePaginaConEtiqueta(const QString& etiqueta, QWidget* campo, QLabel* error,
                                  QWidget* debajo) {
    auto* caja = new QWidget;
    auto* columna = new QVBoxLayout(caja);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(4);
    columna->addWidget(etiquetaDeCampo(etiqueta, caja));
    if (debajo) {
        columna->addWidget(debajo);
    }
    columna->addWidget(campo);
    // The tab's line edits are hidden by the constructor, so they have to be shown once they have
    // a place.
    campo->show();
    if (error) {
        columna->addWidget(error);
    }
    return caja;
}

// Hands back a box and leaves its layout in lugar, the slot that reemplazarPieza() fills later.
// The pointer turns null by itself when the box is destroyed.
QWidget* cajaDePaginaConLugar(QPointer<QVBoxLayout>& lugar) {
    auto* caja = new QWidget;
    lugar = new QVBoxLayout(caja);
    lugar->setContentsMargins(0, 0, 0, 0);
    return caja;
}

QWidget* cajaDePaginaConPieza(QPointer<QVBoxLayout>& lugar, QPointer<QWidget>& pieza,
                              QWidget* primera) {
    QWidget* caja = cajaDePaginaConLugar(lugar);
    // The null pointer stands for the old piece, as a new slot has none yet.
    pieza = reemplazarPieza(lugar, nullptr, primera);
    return caja;
}

// The tab.

PaginaCitasTab::PaginaCitasTab(ServiciosDePaginaCitas servicios, QWidget* parent)
    : QWidget(parent),
      servicios_(servicios),
      fuente_(servicios.api),
      red_(new QNetworkAccessManager(this)) {
    setObjectName(QStringLiteral("pagina-citas"));
    lugar_ = new QVBoxLayout(this);
    lugar_->setContentsMargins(0, 0, 0, 0);
    subdominio_ =
        campoDePagina(QStringLiteral("pagina-citas-subdominio"), QStringLiteral("aurora"), this);
    soloCaracteres(subdominio_, esDeNombreDePagina, 40);
    ponerSufijo(subdominio_, QStringLiteral(".") + dominioDeLasPaginas());
    // textEdited is for typing alone, so the setText() in poner() does not start a check of the
    // name.
    connect(subdominio_, &QLineEdit::textEdited, this, &PaginaCitasTab::alEscribirNombre);
    whatsapp_ = campoDePagina(QStringLiteral("pagina-citas-whatsapp"),
                              QStringLiteral("099 123 4567"), this);
    whatsapp_->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    nombrePropio_ = campoDePagina(QStringLiteral("pagina-citas-nombre"), QString(), this);
    nombrePropio_->setMaxLength(60);
    lema_ = campoDePagina(QStringLiteral("pagina-citas-lema"),
                          QStringLiteral("Medicina familiar en Santo Domingo"), this);
    lema_->setMaxLength(120);
    for (QLineEdit* campo : {nombrePropio_, lema_}) {
        // textChanged also follows setText(), so the preview keeps up with loaded values too.
        // ponerVista() does nothing until the preview exists.
        connect(campo, &QLineEdit::textChanged, this, &PaginaCitasTab::ponerVista);
    }
    // One index ties together the field, its key in clavesDeColor() and the order principal,
    // acento, fondo that coloresEscritos() and ponerColores() rely on.
    for (std::size_t i = 0; i < colores_.size(); ++i) {
        const QString clave = QString::fromLatin1(clavesDeColor()[i].first);
        QLineEdit* campo =
            campoDePagina(QStringLiteral("pagina-color-") + clave, QStringLiteral("#0B7285"), this);
        campo->setFixedWidth(124);
        campo->setAccessibleName(QString::fromUtf8(clavesDeColor()[i].second));
        soloCaracteres(campo, esCaracterDeColor, 7);
        // Typing makes the colours the user's own. ponerColores() uses setText(), which does not
        // send this signal, so filling in a design's colours leaves propios_ as it was.
        connect(campo, &QLineEdit::textEdited, this, [this] {
            propios_ = true;
            refrescar();
        });
        colores_[i] = campo;
    }
    // Until the cards are built these fields are children of the tab without a layout and would
    // show on top of the progress or error view.
    for (QLineEdit* campo : {subdominio_, whatsapp_, nombrePropio_, lema_}) {
        campo->hide();
    }
    for (QLineEdit* campo : colores_) {
        campo->hide();
    }
    mostrarEstado();
    // Comes last because the answer is written into the fields made above. It runs on by itself
    // after the constructor ends.
    cargar();
}

PaginaCitasTab::~PaginaCitasTab() = default;

const std::array<std::pair<const char*, const char*>, 3>& PaginaCitasTab::clavesDeColor() {
    static const std::array<std::pair<const char*, const char*>, 3> claves = {
        std::pair{"principal", "Principal (cabecera, botones, la hora elegida)"},
        std::pair{"acento", "Acento («Primera hora libre» y lo que resalta)"},
        std::pair{"fondo", "Fondo"}};
    return claves;
}

// The colours the server gives for the design come first. Without them "cercana" has its own
// built-in set and other keys get the second one, so there is a usable set even before loading.
ColoresPagina PaginaCitasTab::delDiseno(const std::optional<AjustesPaginaCitas>& cargados,
                                        const QString& diseno) {
    if (cargados && cargados->coloresDelDiseno.contains(diseno)) {
        return cargados->coloresDelDiseno.value(diseno);
    }
    if (diseno == u"cercana") {
        return {QStringLiteral("#1F6B52"), QStringLiteral("#F3A27A"), QStringLiteral("#FBF6EF")};
    }
    return {QStringLiteral("#0B7285"), QStringLiteral("#0E7A53"), QStringLiteral("#F4F7F9")};
}

// Turns a stored number into the local way of writing it: "593991234567" becomes "0991234567" and
// then "099 123 4567". A number that does not end up with 10 characters is returned exactly as it
// came.
QString PaginaCitasTab::bonito(const QString& whatsapp) {
    QString numero = whatsapp;
    if (numero.startsWith(QStringLiteral("593"))) {
        numero = QStringLiteral("0") + numero.mid(3);
    }
    if (numero.size() != 10) {
        return whatsapp;
    }
    return numero.left(3) + u' ' + numero.mid(3, 3) + u' ' + numero.mid(6);
}

// One field that is not a full colour makes the whole result empty. ponerVista() then uses the
// design's colours, and guardar() refuses to send own ones.
std::optional<ColoresPagina> PaginaCitasTab::coloresEscritos() const {
    std::array<QString, 3> textos;
    for (std::size_t i = 0; i < colores_.size(); ++i) {
        textos[i] = colores_[i]->text().trimmed();
        if (!esColorEscrito(textos[i])) {
            return std::nullopt;
        }
    }
    return ColoresPagina{textos[0], textos[1], textos[2]};
}

// Loading and the state shown.

QCoro::Task<void> PaginaCitasTab::cargar() {
    // The tab can be destroyed while a request is out. This pointer is null then, so it is tested
    // after the wait and before members are touched.
    const QPointer<PaginaCitasTab> vivo(this);
    std::optional<QString> error;
    try {
        const AjustesPaginaCitas ajustes = co_await fuente_.ajustes();
        if (!vivo) {
            co_return;
        }
        poner(ajustes);
        co_return;
    } catch (const ApiException& e) {
        error = e.message();
    } catch (const ErrorDeFormato&) {
        error = kNoSeLeyeronLosAjustes;
    }
    if (vivo) {
        // Stored first, since mostrarEstado() chooses the error view by it.
        errorDeCarga_ = error;
        mostrarEstado();
    }
}

// Chooses the view in order of weight: loaded settings, then an error, then the progress. A retry
// leaves the error on screen until its answer comes.
void PaginaCitasTab::mostrarEstado() {
    QWidget* nuevo = nullptr;
    if (cargados_) {
        // After a save the page already exists. It stays in place with its scroll position, and
        // poner() updates its parts instead.
        if (pagina_) {
            return;
        }
        construir();
        return;
    }
    if (errorDeCarga_) {
        auto* error = new ErrorState(*errorDeCarga_, [this] { cargar(); });
        error->setObjectName(QStringLiteral("pagina-citas-error"));
        nuevo = error;
    } else {
        nuevo = cargandoCentrado(QStringLiteral("pagina-citas-cargando"));
    }
    estado_ = reemplazarPieza(lugar_, estado_, nuevo);
}

// Takes the server's settings as the new state of the form and overwrites unsaved edits. It serves
// loading and saving; a logo change uses just ponerCargados().
void PaginaCitasTab::poner(const AjustesPaginaCitas& a) {
    // Set before the rest because delDiseno() and mostrarEstado() below read it.
    cargados_ = a;
    errorDeCarga_.reset();
    encendida_ = a.encendida;
    // The saved name, else the server's suggestion, else nothing. A suggestion is thus in the
    // field and is sent with the next save.
    subdominio_->setText(a.subdominio.value_or(a.sugerencia.value_or(QString())));
    nombrePropio_->setText(a.nombrePropio.value_or(QString()));
    lema_->setText(a.lema.value_or(QString()));
    whatsapp_->setText(a.whatsapp ? bonito(*a.whatsapp) : QString());
    diseno_ = a.diseno;
    // Must agree with the fields filled next: stored colours count as the user's own, and without
    // them the fields show the design's while cuerpo() sends null.
    propios_ = a.colores.has_value();
    ponerColores(a.colores.value_or(delDiseno(cargados_, diseno_)));
    anticipacion_ = a.anticipacionMin;
    diasAdelante_ = a.diasAdelante;
    cancelarHoras_ = a.cancelarHoras;
    motivo_ = a.motivo;
    primeroDisponible_ = a.primeroDisponible;
    mostrarPrecios_ = a.mostrarPrecios;
    temas_ = a.temas;
    enPagina_.clear();
    for (const ServicioDeLaPagina& s : a.servicios) {
        enPagina_.emplace_back(s.id, s.enPagina);
    }
    // setText() does not run alEscribirNombre(), so a waiting check and an old verdict have to be
    // cleared by hand.
    revision_.cancel();
    revisado_.reset();
    // The first call builds the cards from the members, so it has to follow the assignments above.
    mostrarEstado();
    // One pointer answers for the three switches, since construir() creates them together. After a
    // save this brings the existing ones in line with the answer.
    if (encendidaFila_) {
        encendidaFila_->setChecked(encendida_);
        primeroFila_->setChecked(primeroDisponible_);
        preciosFila_->setChecked(mostrarPrecios_);
        reglas_ = reemplazarPieza(lugarDeReglas_, reglas_, reglas());
    }
    ponerCargados(a);
}

// Updates what depends on the server's data alone: the placeholder, the address, the list of
// services and the logo. Typed text, colours and rules are left alone, which is why
// cambiarElLogo() can call it in the middle of an edit.
void PaginaCitasTab::ponerCargados(const AjustesPaginaCitas& a) {
    cargados_ = a;
    if (!encendidaFila_) {
        return;
    }
    nombrePropio_->setPlaceholderText(a.nombre);
    direccion_ = reemplazarPieza(lugarDeDireccion_, direccion_, direccion());
    listaDeServicios_ = reemplazarPieza(lugarDeServicios_, listaDeServicios_, reservar());
    const QString logo = a.logo.value_or(QString());
    // Downloads again just when the path differs, so a save that keeps the logo keeps its picture.
    // The old picture is cleared at once, so it is not shown for the new logo while that one is on
    // its way.
    if (logo != logoTraido_) {
        logoTraido_ = logo;
        imagenDelLogo_ = QImage();
        if (!logo.isEmpty()) {
            traerLogo(logo);
        }
    }
    // Shows the row at once with the picture or the placeholder; traerLogo() replaces it again
    // when the download ends.
    logo_ = reemplazarPieza(lugarDeLogo_, logo_, this->logo());
    refrescar();
}

void PaginaCitasTab::ponerColores(const ColoresPagina& c) {
    colores_[0]->setText(c.principal);
    colores_[1]->setText(c.acento);
    colores_[2]->setText(c.fondo);
}

// The page and its layout.

void PaginaCitasTab::construir() {
    // Has to come first, because reglas() lays out its drop-downs by this flag.
    estrecha_ = ResponsiveContext::isMobile(this);
    // The order here is the order on the page. The cards are kept in members so that disponer()
    // can move them to another canvas without building them again.
    tarjetas_ = {
        seccion(QStringLiteral("Tu página para sacar citas"), Icono::globo, laPagina(), QString(),
                QStringLiteral("pagina-citas-la-pagina")),
        seccion(QStringLiteral("Qué se puede reservar"), Icono::lista, seccionReservar(), QString(),
                QStringLiteral("pagina-citas-reservar")),
        seccion(QStringLiteral("Reglas"), Icono::reloj,
                cajaDePaginaConPieza(lugarDeReglas_, reglas_, reglas()),
                QStringLiteral("Siempre: una sola cita activa por documento con cada profesional, "
                               "y al público solo se ve «libre» u «ocupado». El paciente confirma "
                               "escribiéndole al bot por WhatsApp: no cuesta nada."),
                QStringLiteral("pagina-citas-reglas")),
        seccion(QStringLiteral("Diseño de la página"), Icono::pincel, seccionDiseno(),
                QStringLiteral("Los pasos, las reglas y las citas son los mismos en los dos: solo "
                               "cambia cómo se ve. Se cambia al guardar."),
                QStringLiteral("pagina-citas-diseno")),
        seccion(QStringLiteral("Colores"), Icono::paleta, seccionColores(),
                QStringLiteral("Elige un tema, toca un color para abrir la paleta o escribe su "
                               "código. «Así se verá» cambia al momento, y tu combinación se puede "
                               "guardar como tema."),
                QStringLiteral("pagina-citas-colores")),
        seccion(QStringLiteral("Logo"), Icono::imagen,
                cajaDePaginaConPieza(lugarDeLogo_, logo_, logo()),
                QStringLiteral("En PNG, mejor con fondo transparente y de 256 × 256 píxeles o más "
                               "(hasta 2 MB). Sale en la cabecera de la página. Si no subes uno, "
                               "sale la inicial del consultorio con tu color."),
                QStringLiteral("pagina-citas-logo-tarjeta")),
    };
    vista_ = new VistaPreviaDeLaPagina;
    auto* boton = new QPushButton(icono(Icono::guardar, AppTheme::of(this).onPrimary),
                                  QStringLiteral("Guardar cambios"));
    boton->setObjectName(QStringLiteral("pagina-citas-guardar"));
    boton->setProperty("variante", QStringLiteral("filled"));
    connect(boton, &QPushButton::clicked, this, [this] { guardar(); });
    guardar_ = boton;
    giroDeGuardar_ = giroEnBoton(boton, QSize(18, 4));
    disponer();
}

// Makes a new canvas in the narrow or the wide form and moves the existing cards, preview and
// button into it. Adding a widget to the new layout takes it from the old canvas, so typed text
// and switch states survive a change of width.
void PaginaCitasTab::disponer() {
    auto* lienzo = new QWidget;
    lienzo->setObjectName(QStringLiteral("pagina-citas-lienzo"));
    const int margen = estrecha_ ? 16 : 24;
    auto* fila = new QHBoxLayout(lienzo);
    fila->setContentsMargins(margen, 16, margen, 24);
    fila->setSpacing(24);
    auto* columna = new QVBoxLayout;
    columna->setSpacing(16);
    for (const QPointer<QWidget>& tarjeta : tarjetas_) {
        columna->addWidget(tarjeta);
    }
    auto* filaDelBoton = new QHBoxLayout;
    // A stretch that takes the room: the button's spinner layout would widen it otherwise.
    filaDelBoton->addStretch(1);
    auto* pie = new QWidget(lienzo);
    auto* columnaDeLaVista = new QVBoxLayout(pie);
    columnaDeLaVista->setContentsMargins(0, 0, 0, 0);
    columnaDeLaVista->setSpacing(10);
    if (estrecha_) {
        columna->addWidget(etiquetaDeCampo(QStringLiteral("Así se verá"), lienzo));
        columna->addWidget(vista_, 0, Qt::AlignHCenter);
        filaDelBoton->addWidget(guardar_);
        columna->addLayout(filaDelBoton);
        columna->addStretch();
        fila->addLayout(columna, 1);
        // The narrow form has the preview in the main column, so the side panel made above is not
        // needed.
        delete pie;
    } else {
        filaDelBoton->addWidget(guardar_);
        columna->addLayout(filaDelBoton);
        columna->addStretch();
        auto* columnaFija = new QWidget(lienzo);
        // Caps the cards at 760, so that on a wide window the preview stays beside them and the
        // spare width is left empty.
        columnaFija->setMaximumWidth(kAnchoDeLaColumna);
        columnaFija->setLayout(columna);
        fila->addWidget(columnaFija, 1);
        QLabel* cabeza = notaPequena(QStringLiteral("ASÍ SE VERÁ"), pie);
        QFont negrita = cabeza->font();
        negrita.setWeight(QFont::DemiBold);
        negrita.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
        cabeza->setFont(negrita);
        columnaDeLaVista->addWidget(cabeza);
        columnaDeLaVista->addWidget(vista_);
        QLabel* nota = notaPequena(QStringLiteral("Cambia mientras eliges las opciones."), pie);
        nota->setAlignment(Qt::AlignHCenter);
        nota->setFixedWidth(kAnchoDeLaVista);
        columnaDeLaVista->addWidget(nota);
        columnaDeLaVista->addStretch();
        pie->setFixedWidth(kAnchoDeLaVista);
        fila->addWidget(pie, 0, Qt::AlignTop);
        fila->addStretch(0);
    }
    // Null the first time, when the progress or error view in estado_ is what gets replaced.
    QScrollArea* anterior = pagina_;
    auto* desplazable = new QScrollArea;
    desplazable->setObjectName(QStringLiteral("pagina-citas-pagina"));
    desplazable->setFrameShape(QFrame::NoFrame);
    desplazable->setWidgetResizable(true);
    desplazable->setWidget(lienzo);
    pagina_ = desplazable;
    // The pieces moved to the new canvas already; what is left of the old one goes with it.
    estado_ =
        reemplazarPieza(lugar_, anterior ? static_cast<QWidget*>(anterior) : estado_, desplazable);
    refrescar();
}

void PaginaCitasTab::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The layout changes just when the width crosses the mobile limit, not on every resize, and
    // not before the page exists.
    if (pagina_ && ResponsiveContext::isMobile(this) != estrecha_) {
        estrecha_ = !estrecha_;
        // The rules are the one piece built differently for each width; the other cards are simply
        // moved by disponer().
        reglas_ = reemplazarPieza(lugarDeReglas_, reglas_, reglas());
        disponer();
    }
}

// Wraps content in a titled card. An empty ayuda leaves out the note at the bottom.
QWidget* PaginaCitasTab::seccion(const QString& titulo, Icono glifo, QWidget* contenido,
                                 const QString& ayuda, const QString& clave) {
    CuerpoDeTarjeta c = cuerpoDeTarjeta(titulo, glifo);
    c.columna->setSpacing(12);
    c.columna->addWidget(contenido);
    if (!ayuda.isEmpty()) {
        c.columna->addWidget(notaPequena(ayuda, c.dentro));
    }
    return c.tarjeta(clave, nullptr);
}

// What follows every change.

void PaginaCitasTab::refrescar() {
    // The labels used below are created by laPagina(), which also sets this pointer, so without it
    // there is nothing to update.
    if (!encendidaFila_) {
        return;
    }
    // Field errors and the availability line.
    mostrarError(errorDeSubdominio_, subdominio_, erroresDeCampo_.value(u"subdominio"));
    mostrarError(errorDeWhatsapp_, whatsapp_, erroresDeCampo_.value(u"whatsapp"));
    mostrarError(errorDeNombre_, nombrePropio_, erroresDeCampo_.value(u"nombre"));
    if (disponibilidad_) {
        // An error from the server on this field outranks the availability line, so the two are
        // not shown together.
        const bool mostrar = revisado_ && !erroresDeCampo_.contains(u"subdominio");
        disponibilidad_->setVisible(mostrar);
        if (mostrar) {
            const auto& [nombre, r] = *revisado_;
            disponibilidad_->setProperty(
                "rol", r.disponible ? QStringLiteral("libre") : QStringLiteral("error"));
            disponibilidad_->setText(
                r.disponible ? QStringLiteral("✓ ") + nombre + u'.' + dominioDeLasPaginas() +
                                   QStringLiteral(" está libre")
                             : r.motivo.value_or(QStringLiteral("Ese nombre no está libre.")));
            // A style sheet rule that looks at a property is not applied again when the property
            // changes. Taking the style off and putting it back makes the new "rol" take effect.
            disponibilidad_->style()->unpolish(disponibilidad_);
            disponibilidad_->style()->polish(disponibilidad_);
        }
    }
    // The designs, the theme chips and the swatches.
    disenos_ = reemplazarPieza(lugarDeDisenos_, disenos_, tarjetasDeDiseno());
    chipsDeTemas_ = reemplazarPieza(lugarDeTemas_, chipsDeTemas_, temasEnChips());
    for (const QPointer<QWidget>& muestra : muestras_) {
        // The entries are guarded pointers and turn null when their widget is destroyed.
        if (muestra) {
            muestra->update();
        }
    }
    // The save button.
    if (guardar_) {
        habilitarConSuFoco(guardar_, !guardando_);
        giroDeGuardar_->setVisible(guardando_);
        // The icon gives way to the progress bar while saving and comes back with the next refresh
        // after it.
        guardar_->setIcon(guardando_ ? QIcon()
                                     : icono(Icono::guardar, AppTheme::of(this).onPrimary));
    }
    ponerVista();
}

void PaginaCitasTab::ponerVista() {
    if (vista_) {
        EntradaDeLaVistaPrevia entrada;
        entrada.diseno = diseno_;
        // The fallback replaces the whole set: with "#0B72" half typed in one field, the preview
        // shows the design's three colours until that field is complete again.
        entrada.colores = coloresEscritos().value_or(delDiseno(cargados_, diseno_));
        const QString propio = nombrePropio_->text().trimmed();
        // An own name wins over the one from the settings, and spaces alone count as no name.
        entrada.nombre = !propio.isEmpty() ? propio : cargados_ ? cargados_->nombre : QString();
        entrada.lema = lema_->text().trimmed();
        entrada.conLogo = direccionDelLogo().has_value();
        // The picture is empty while the download is pending. conLogo is still true then, so the
        // preview can tell that from a page without a logo.
        entrada.logo = entrada.conLogo ? imagenDelLogo_ : QImage();
        vista_->poner(std::move(entrada));
    }
}

// Saving.

Json PaginaCitasTab::cuerpo(const std::optional<ColoresPagina>& escritos) const {
    // Collects the whole form, not just what changed, so a field left out here would not be saved.
    // It reads the line edits directly and the rest from the members that the controls keep up to
    // date.
    Json c = Json::object();
    c["subdominio"] = textoONuloDeLaPagina(subdominio_->text().trimmed().toLower());
    c["nombre"] = textoONuloDeLaPagina(nombrePropio_->text().trimmed());
    c["lema"] = textoONuloDeLaPagina(lema_->text().trimmed());
    c["whatsapp"] = textoONuloDeLaPagina(whatsapp_->text().trimmed());
    c["diseno"] = diseno_.toStdString();
    // Null says that the page uses its design's colours. A set is sent just when it is the user's
    // own and all three fields are complete.
    c["colores"] = propios_ && escritos ? escritos->toJson() : Json(nullptr);
    c["anticipacionMin"] = anticipacion_;
    c["diasAdelante"] = diasAdelante_;
    c["cancelarHoras"] = cancelarHoras_;
    c["motivo"] = motivo_.toStdString();
    c["primeroDisponible"] = primeroDisponible_;
    c["mostrarPrecios"] = mostrarPrecios_;
    Json servicios = Json::array();
    for (const auto& [id, enPagina] : enPagina_) {
        // Both ticked and unticked services are sent, each with its state.
        servicios.push_back({{"id", id.toStdString()}, {"enPagina", enPagina}});
    }
    c["servicios"] = std::move(servicios);
    c["encendida"] = encendida_;
    return c;
}

QCoro::Task<void> PaginaCitasTab::guardar() {
    const QPointer<PaginaCitasTab> vivo(this);
    const std::optional<ColoresPagina> escritos = coloresEscritos();
    // Own colours that are incomplete stop the save before guardando_ is set, so the button stays
    // usable. With propios_ false the written colours are not sent and do not matter.
    if (propios_ && !escritos) {
        showAppSnack(this, kRevisaLosColores, true);
        co_return;
    }
    // The flag is set and the old field errors are dropped before refrescar(), which then disables
    // the button and clears the marks in one go.
    guardando_ = true;
    erroresDeCampo_ = FieldErrors();
    refrescar();
    Json body = cuerpo(escritos);
    std::optional<QString> error;
    FieldErrors errores;
    try {
        const AjustesPaginaCitas ajustes = co_await fuente_.guardar(std::move(body));
        if (!vivo) {
            co_return;
        }
        // The flag is still set here, so the refresh inside poner() leaves the button disabled
        // until the end of this method.
        poner(ajustes);
        showAppSnack(this, ajustes.encendida ? QStringLiteral("Guardado. Tu página está encendida.")
                                             : QStringLiteral("Guardado."));
    } catch (const ApiException& e) {
        error = e.message();
        // Copied out because the exception ends with this block, while the errors are shown after
        // it.
        errores = e.errors();
    } catch (const ErrorDeFormato&) {
        error = kNoSeLeyeronLosAjustes;
    }
    if (!vivo) {
        co_return;
    }
    if (error) {
        // Stored for refrescar() below, which puts the texts for "subdominio", "whatsapp" and
        // "nombre" under their fields. The general message goes to the snack.
        erroresDeCampo_ = errores;
        showAppSnack(this, *error, true);
    }
    // Success and failure both reach this point, so the button comes back either way and a failed
    // save can be tried again with the form as it was.
    guardando_ = false;
    refrescar();
}
