/*
 * Builds a settings page as one long scrolling column, with an index at its left on wide screens.
 * The signed-in user decides which parts exist, and that list drives both the column and the
 * index. Each change of session builds the column again from nothing and swaps it into the scroll
 * area, then redraws the index. Clicking an index entry marks it and scrolls to the heading kept
 * under the same title. Some cards are made here, while others get a named empty place that is
 * filled from the views handed to the constructor.
 */
#include "presentation/screens/ajustes/settings_screen.h"

#include "core/config/app_config.h"
#include "core/navegador/abrir_navegador.h"
#include "core/theme/app_theme.h"
#include "core/theme/responsive.h"
#include "presentation/providers/auth_provider.h"
#include "presentation/router/app_router.h"
#include "presentation/screens/borrado/privacidad_screen.h"
#include "presentation/widgets/app_card.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/content_container.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/pila_de_paginas.h"

#include <QEasingCurve>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

namespace {

constexpr int kColumnaDelIndice = 210;
constexpr int kPrimeraEntrada = 112;
constexpr int kDesplazamientoMs = 300;

// These titles are also keys: they name the headings in cabeceras_, the chosen part in elegida_
// and the object names of headings and index entries. Two parts with the same title would share
// one heading as their target.
const QString kElBot = QStringLiteral("El bot");
const QString kChats = QStringLiteral("Chats");
const QString kLlamadas = QStringLiteral("Llamadas de WhatsApp");
const QString kDatosPersonales = QStringLiteral("Datos personales");
const QString kAppYConexion = QStringLiteral("La app y la conexión");

// The banner to the own account screen: a click anywhere on it goes there.
class Banda : public QFrame {
public:
    Banda(QWidget* parent, std::function<void()> alTocar)
        : QFrame(parent), alTocar_(std::move(alTocar)) {}

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        QFrame::mouseReleaseEvent(event);
        // A press that is dragged off the banner before the release does nothing, as with a
        // button. The callback comes last, so no member is used after it should the navigation
        // take this screen away.
        if (rect().contains(event->position().toPoint())) {
            alTocar_();
        }
    }

private:
    std::function<void()> alTocar_;
};

QString enlaceDeDescarga() {
    return AppConfig::apiBaseUrl() + QStringLiteral("/descargas/velarix.apk");
}

}  // namespace

std::vector<ParteDeAjustes> partesDeAjustes(const std::optional<AdminUser>& usuario) {
    std::vector<ParteDeAjustes> partes;
    // Without a signed-in user, and for one without a business or a doctor, the three business
    // parts are left out. A doctor who may manage knowledge gets "Datos personales" and the app
    // part, while with no user the app part stands alone, too few for the index to show.
    const bool conNegocio = usuario && !usuario->sinEmpresa() && !usuario->esMedico();
    if (conNegocio) {
        partes.push_back(
            {kElBot, {QStringLiteral("PausaDelBot"), QStringLiteral("BotSettingsSection")}});
        partes.push_back({kChats, {QStringLiteral("ChatsSection")}});
        partes.push_back({kLlamadas, {QStringLiteral("LlamadasSection")}});
    }
    if (usuario && usuario->canManageKnowledge()) {
        partes.push_back({kDatosPersonales, {QStringLiteral("_DatosPersonales")}});
    }
    // Added without a condition, so the list is not empty whoever is signed in. The names in it
    // are the ones vista() tells apart, and their order is the order on screen.
    partes.push_back({kAppYConexion,
                      {QStringLiteral("_AppDelMovil"), QStringLiteral("AppUpdateCard"),
                       QStringLiteral("_Conexion")}});
    return partes;
}

SettingsScreen::SettingsScreen(AuthProvider& auth, AppRouter& router,
                               std::function<PrivacidadProvider&()> privacidad,
                               UrlLauncher* lanzador, VistasAjenas vistas, QWidget* parent)
    : QWidget(parent),
      auth_(auth),
      router_(router),
      privacidad_(std::move(privacidad)),
      lanzador_(lanzador),
      vistas_(std::move(vistas)) {
    setObjectName(QStringLiteral("ajustes"));
    auto* base = new QWidget;
    base->setProperty("rol", QStringLiteral("pagina"));
    base->setAttribute(Qt::WA_StyledBackground);
    auto* fila = new QHBoxLayout(base);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(0);

    indice_ = new QWidget(base);
    indice_->setObjectName(QStringLiteral("ajustes-indice"));
    indice_->setFixedWidth(kColumnaDelIndice);
    // The entries live in this layout, which pintarIndice empties and fills again; the upper
    // margin leaves them below the top of the page.
    entradas_ = new QVBoxLayout(indice_);
    entradas_->setContentsMargins(12, kPrimeraEntrada, 12, 12);
    entradas_->setSpacing(2);
    fila->addWidget(indice_);

    desplazable_ = new QScrollArea(base);
    desplazable_->setObjectName(QStringLiteral("ajustes-columna"));
    desplazable_->setWidgetResizable(true);
    desplazable_->setFrameShape(QFrame::NoFrame);
    fila->addWidget(desplazable_, 1);

    // The index and the column form the lowest page of the stack; datosPersonales puts the
    // deletion screen on top of it.
    pila_ = new PilaDePaginas(base, this);
    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    raiz->addWidget(pila_);

    connect(&auth_, &SessionNotifier::changed, this, [this] { construir(); });
    // Needs the index, its layout and the scroll area made above, since it fills all of them. The
    // same function then serves each change of session.
    construir();
}

QString SettingsScreen::elegida() const {
    // Until an entry is clicked the first part counts as chosen. A choice outlives a rebuild,
    // because construir does not touch elegida_.
    if (elegida_) {
        return *elegida_;
    }
    return partes_.empty() ? QString() : partes_.front().titulo;
}

void SettingsScreen::construir() {
    // Read afresh on each build: the user may have signed out or changed, and pintarIndice and
    // resizeEvent rely on this list too.
    partes_ = partesDeAjustes(auth_.user());
    const AppTheme& tema = AppTheme::of(this);
    auto* columna = new QWidget;
    auto* vertical = new QVBoxLayout(columna);
    vertical->setContentsMargins(0, 0, 0, 0);
    vertical->setSpacing(12);

    auto* cabeza = tituloDePagina(QStringLiteral("Ajustes"), this, columna);
    cabeza->setObjectName(QStringLiteral("ajustes-titulo"));
    vertical->addWidget(cabeza);

    auto* banda = new Banda(columna, [this] { router_.go(QStringLiteral("/perfil")); });
    banda->setObjectName(QStringLiteral("ajustes-ir-a-mi-perfil"));
    banda->setProperty("rol", QStringLiteral("banda"));
    banda->setCursor(Qt::PointingHandCursor);
    auto* enBanda = new QHBoxLayout(banda);
    enBanda->setContentsMargins(16, 12, 12, 12);
    auto* persona = new QLabel(banda);
    persona->setPixmap(icono(Icono::personas, tema.primary).pixmap(22, 22));
    enBanda->addWidget(persona);
    enBanda->addWidget(
        rotulo(QStringLiteral("Tu contraseña, la huella o el PIN y tus datos están en Mi perfil."),
               banda),
        1);
    auto* abrir = textoPlano(QStringLiteral("Abrir"), banda);
    QFont negrita = abrir->font();
    negrita.setBold(true);
    abrir->setFont(negrita);
    enBanda->addWidget(abrir);
    auto* chevron = new QLabel(banda);
    chevron->setPixmap(icono(Icono::derecha, tema.primary).pixmap(18, 18));
    enBanda->addWidget(chevron);
    vertical->addWidget(banda);
    vertical->addSpacing(8);

    // The headings of the previous column are about to be deleted; leaving them here would let
    // ir() look for a title that is no longer on the page.
    cabeceras_.clear();
    for (const ParteDeAjustes& parte : partes_) {
        auto* titulo = rotulo(parte.titulo, columna, "seccion");
        titulo->setObjectName(QStringLiteral("ajustes-parte:") + parte.titulo);
        titulo->setFont(tema.textStyle(TextStyle::titleMedium, titulo->font()));
        cabeceras_.insert(parte.titulo, titulo);
        vertical->addWidget(titulo);
        for (const QString& nombre : parte.vistas) {
            vertical->addWidget(vista(nombre, columna));
        }
        vertical->addSpacing(20);
    }
    vertical->addStretch();

    auto* centrado = new ContentContainer(columna);
    // Taken out first, because setWidget deletes the widget it replaces on the spot. With
    // deleteLater the old column survives until control is back in the event loop, so a handler of
    // one of its controls that is still running can finish. On the first build there is nothing to
    // take.
    QWidget* antes = desplazable_->takeWidget();
    desplazable_->setWidget(centrado);
    contenido_ = centrado;
    if (antes) {
        antes->deleteLater();
    }
    // Comes after the new list of parts is in place, so that the entries match the headings just
    // built.
    pintarIndice();
}

void SettingsScreen::pintarIndice() {
    while (QLayoutItem* item = entradas_->takeAt(0)) {
        // The entry that was clicked is still in its handler: it goes later, out of sight.
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        // takeAt hands over the layout item, which is not the widget: the item is deleted here and
        // the widget separately above. The stretch at the end has no widget, hence the test.
        delete item;
    }
    const bool ancha = ResponsiveContext::screenWidth(this) >= kAnchoDelIndice;
    // An index of a single entry would lead nowhere else, so it takes at least two parts as well
    // as enough width.
    indice_->setVisible(ancha && partes_.size() >= 2);
    const QString actual = elegida();
    for (const ParteDeAjustes& parte : partes_) {
        auto* entrada = new QPushButton(parte.titulo, indice_);
        entrada->setObjectName(QStringLiteral("ajustes-indice:") + parte.titulo);
        entrada->setProperty("variante", QStringLiteral("text"));
        entrada->setProperty("indice", true);
        entrada->setProperty("elegido", parte.titulo == actual);
        // A copy for the lambda, which outlives both the loop and the current content of partes_.
        const QString titulo = parte.titulo;
        connect(entrada, &QPushButton::clicked, this, [this, titulo] { ir(titulo); });
        entradas_->addWidget(entrada);
        // At once: the replaced entries are already out of sight.
        if (indice_->isVisible()) {
            entrada->show();
        }
    }
    entradas_->addStretch();
}

void SettingsScreen::ir(const QString& titulo) {
    // An unknown title gives a null pointer, and the call then ends without changing the chosen
    // entry.
    const QPointer<QLabel> cabecera = cabeceras_.value(titulo);
    if (!cabecera || !contenido_) {
        return;
    }
    elegida_ = titulo;
    pintarIndice();
    // Measured from the top of the scrolled content, not of the window, so the result does not
    // depend on the present scroll position and can serve as a value of the scroll bar.
    const int y = cabecera->mapTo(contenido_, QPoint(0, 0)).y();
    QScrollBar* barra = desplazable_->verticalScrollBar();
    auto* animacion = new QPropertyAnimation(barra, "value", this);
    animacion->setDuration(kDesplazamientoMs);
    animacion->setEasingCurve(QEasingCurve::OutCubic);
    animacion->setStartValue(barra->value());
    // A part near the end cannot reach the top of the view: with a heading at 1400 and a maximum
    // of 1100 the animation ends at 1100.
    animacion->setEndValue(std::min(y, barra->maximum()));
    animacion->start(QAbstractAnimation::DeleteWhenStopped);
}

void SettingsScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Only the visibility is decided again; the entries are kept, since they depend on the parts
    // and not on the width.
    const bool ancha = ResponsiveContext::screenWidth(this) >= kAnchoDelIndice;
    indice_->setVisible(ancha && partes_.size() >= 2);
}

void SettingsScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Repeated when the screen is shown, because the width measured during construction can differ
    // from the one it has on display.
    const bool ancha = ResponsiveContext::screenWidth(this) >= kAnchoDelIndice;
    indice_->setVisible(ancha && partes_.size() >= 2);
}

QWidget* SettingsScreen::vista(const QString& nombre, QWidget* parent) {
    // The names with a leading underscore are built by this class. Any other name goes on to the
    // place below, so a misspelt one raises no error here.
    if (nombre == u"_DatosPersonales") {
        return datosPersonales(parent);
    }
    if (nombre == u"_AppDelMovil") {
        return appDelMovil(parent);
    }
    if (nombre == u"_Conexion") {
        return conexion(parent);
    }
    // The cards of the bot, the inbox, the calls and the updates belong to their own parts: a
    // place named after the card holds it, and stays empty while that part has none.
    auto* lugar = new QWidget(parent);
    lugar->setObjectName(QStringLiteral("ajustes-vista:") + nombre);
    llenarLugar(vistas_, nombre, lugar);
    return lugar;
}

QWidget* SettingsScreen::datosPersonales(QWidget* parent) {
    const CuerpoDeTarjeta c = cuerpoDeTarjeta(QStringLiteral("Datos personales"));
    QWidget* dentro = c.dentro;
    QVBoxLayout* columna = c.columna;
    columna->addWidget(
        notaPequena(QStringLiteral("Si un cliente pide que borres lo que tienes suyo, aquí "
                                   "se hace y queda constancia. Es un derecho que da la "
                                   "ley."),
                    dentro));
    auto* boton = new QPushButton(icono(Icono::buscarPersona, AppTheme::of(parent).primary),
                                  QStringLiteral("Borrar datos de una persona"), dentro);
    boton->setObjectName(QStringLiteral("ajustes-borrar-datos"));
    connect(boton, &QPushButton::clicked, this, [this] {
        // The provider is asked for on the click, not when the card is built, so opening the
        // settings does not call for it.
        pila_->apilar(new PrivacidadScreen(privacidad_()),
                      QStringLiteral("Borrar datos de una persona"));
    });
    columna->addWidget(boton, 0, Qt::AlignLeft);
    return c.tarjeta(QStringLiteral("ajustes-vista:_DatosPersonales"), parent);
}

QWidget* SettingsScreen::appDelMovil(QWidget* parent) {
    const CuerpoDeTarjeta c = cuerpoDeTarjeta(QStringLiteral("App para el móvil"));
    QWidget* dentro = c.dentro;
    QVBoxLayout* columna = c.columna;
    columna->addWidget(rotulo(
        QStringLiteral("Para publicar estados en WhatsApp desde el teléfono y llevar la bandeja "
                       "encima. Trae la dirección del servidor puesta: solo hay que entrar con el "
                       "mismo usuario."),
        dentro));
    auto* boton = new QPushButton(icono(Icono::nubeSubida, AppTheme::of(parent).onPrimary),
                                  QStringLiteral("Descargar para Android"), dentro);
    boton->setObjectName(QStringLiteral("ajustes-descargar-android"));
    boton->setProperty("variante", QStringLiteral("filled"));
    connect(boton, &QPushButton::clicked, this, [this, boton] {
        const QString enlace = enlaceDeDescarga();
        // A missing launcher is turned into a failure text, so both cases take the same path
        // below. No value means that the page was opened.
        const std::optional<QString> fallo =
            lanzador_ ? AbrirNavegador(*lanzador_).abrir(enlace)
                      : std::optional<QString>(QStringLiteral("Sin navegador."));
        if (fallo) {
            // The message gives the address itself and not the text in `fallo`, so that the
            // download can still be reached by hand.
            showAppSnack(boton,
                         QStringLiteral("No se pudo abrir la descarga. Copia esta dirección en el "
                                        "navegador: ") +
                             enlace,
                         true);
        }
    });
    columna->addWidget(boton, 0, Qt::AlignLeft);
    columna->addWidget(
        notaPequena(QStringLiteral("Android avisará de que viene de un origen desconocido, "
                                   "porque no está en Google Play. Hay que darle a "
                                   "«Instalar de todos modos». Ocupa unos 59 MB."),
                    dentro));
    // The card takes the same "ajustes-vista:" prefix as the places made in vista(), so all the
    // views can be found by one naming rule.
    return c.tarjeta(QStringLiteral("ajustes-vista:_AppDelMovil"), parent);
}

QWidget* SettingsScreen::conexion(QWidget* parent) {
    const CuerpoDeTarjeta c = cuerpoDeTarjeta(QStringLiteral("Conexión"));
    QWidget* dentro = c.dentro;
    QVBoxLayout* columna = c.columna;
    auto* fila = new QHBoxLayout;
    auto* etiqueta = rotulo(QStringLiteral("API"), dentro, "apagado");
    etiqueta->setFixedWidth(90);
    fila->addWidget(etiqueta, 0, Qt::AlignTop);
    auto* direccion = rotulo(AppConfig::apiBaseUrl(), dentro);
    direccion->setObjectName(QStringLiteral("ajustes-servidor"));
    // The address cannot be edited here, but it can be selected and copied. It is the same base
    // from which the download link is made.
    direccion->setTextInteractionFlags(Qt::TextSelectableByMouse);
    fila->addWidget(direccion, 1, Qt::AlignTop);
    columna->addLayout(fila);
    auto* comando = notaPequena(QStringLiteral("Cámbiala al compilar:\n"
                                               "cmake --preset default "
                                               "-DAPI_BASE_URL=https://api.tu-consultorio.ec"),
                                dentro);
    // A fixed-width font, because the note carries a command to be typed as it stands.
    comando->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    columna->addWidget(comando);
    return c.tarjeta(QStringLiteral("ajustes-vista:_Conexion"), parent);
}
