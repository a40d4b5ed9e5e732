/*
 * Shows the bot's question-and-answer entries as cards under a search field and a row of channel
 * chips. User input goes to provider_, and its changed signal comes back to refrescar, which
 * updates the subtitle and filter and replaces the card list. construir rebuilds the page when the
 * width crosses between phone and desktop, as movil_ decides which controls exist and how much
 * each card shows. The form, delete, import and export actions are coroutines that hold a QPointer
 * to the screen and test it before touching it again, because the screen can be destroyed while
 * they wait.
 */
#include "presentation/screens/faqs/faq_list_screen.h"

#include "core/theme/app_theme.h"
#include "core/theme/responsive.h"
#include "core/utils/fechas.h"
#include "domain/entities/faq_import.h"
#include "presentation/providers/faq_provider.h"
#include "presentation/router/app_router.h"
#include "presentation/router/app_routes.h"
#include "presentation/screens/faqs/faq_import_sheet.h"
#include "presentation/widgets/app_card.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/channel_chip.h"
#include "presentation/widgets/content_container.h"
#include "presentation/widgets/estados.h"
#include "presentation/widgets/fila_desplazable.h"
#include "presentation/widgets/fila_que_se_parte.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/opciones.h"
#include "presentation/widgets/preguntar.h"
#include "presentation/widgets/retirar.h"
#include "presentation/widgets/texto_recortado.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The same green under whatever theme; only the inactive dot takes its colour from AppTheme.
const QColor kVerdeActiva(0x16, 0xA3, 0x4A);

// The channels the filter offers, in its order; Telegram has no chip.
const QList<Opcion>& opcionesDeCanal() {
    static const QList<Opcion> opciones{
        {QString(), QStringLiteral("Todos"), QStringLiteral("faqs-canal-todos")},
        {QStringLiteral("whatsapp"), QStringLiteral("WhatsApp"),
         QStringLiteral("faqs-canal-whatsapp")},
        {QStringLiteral("facebook"), QStringLiteral("Facebook"),
         QStringLiteral("faqs-canal-facebook")},
        {QStringLiteral("instagram"), QStringLiteral("Instagram"),
         QStringLiteral("faqs-canal-instagram")},
        {QStringLiteral("tiktok"), QStringLiteral("TikTok"), QStringLiteral("faqs-canal-tiktok")},
        {QStringLiteral("web"), QStringLiteral("Web"), QStringLiteral("faqs-canal-web")},
    };
    return opciones;
}

// The dot before the question: green while the entry is on.
class PuntoDeEstado : public QWidget {
public:
    PuntoDeEstado(bool activa, QWidget* parent) : QWidget(parent), activa_(activa) {
        setFixedSize(8, 8);
    }

protected:
    // The inactive colour is read from the theme on each paint, so a theme change shows at the
    // next repaint without rebuilding the card. With no pen, the circle fills the 8 by 8 square
    // and has no outline to be clipped at its edge.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor color = AppTheme::of(this).onSurfaceVariant;
        color.setAlphaF(0.4);
        p.setPen(Qt::NoPen);
        p.setBrush(activa_ ? kVerdeActiva : color);
        p.drawEllipse(rect());
    }

private:
    bool activa_;
};

// A small outlined rounded chip with an icon and a text.
QWidget* metaChip(Icono figura, const QString& texto, QWidget* parent) {
    auto* chip = new QFrame(parent);
    chip->setObjectName(QStringLiteral("faq-meta"));
    chip->setProperty("rol", QStringLiteral("meta-chip"));
    auto* fila = new QHBoxLayout(chip);
    fila->setContentsMargins(8, 2, 8, 2);
    fila->setSpacing(4);
    auto* signo = new QLabel(chip);
    signo->setPixmap(icono(figura, AppTheme::of(parent).onSurfaceVariant).pixmap(12, 12));
    fila->addWidget(signo);
    auto* etiqueta = textoPlano(texto, chip);
    etiqueta->setProperty("rol", QStringLiteral("apagado"));
    etiqueta->setFont(AppTheme::of(parent).textStyle(TextStyle::bodySmall, etiqueta->font()));
    fila->addWidget(etiqueta);
    return chip;
}

}  // namespace

FaqListScreen::FaqListScreen(FaqProvider& provider, AppRouter& router, QWidget* parent)
    : QWidget(parent), provider_(provider), router_(&router) {
    setObjectName(QStringLiteral("faqs-lista-pantalla"));
    setProperty("rol", QStringLiteral("pagina"));
    // A QWidget subclass does not draw a style sheet background unless this attribute is set.
    setAttribute(Qt::WA_StyledBackground);
    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    columna_ = raiz;
    // The button is a direct child of the page and in no layout, so that it can float over the
    // list; resizeEvent places it. It has to exist before construir runs, which sets its
    // visibility and stacking.
    flotante_ = new QPushButton(QStringLiteral("Nueva"), this);
    flotante_->setObjectName(QStringLiteral("faqs-nueva-flotante"));
    flotante_->setProperty("variante", QStringLiteral("filled"));
    flotante_->setIcon(icono(Icono::mas, AppTheme::of(this).onPrimary));
    flotante_->hide();
    // A QCoro task starts at once and runs on after the returned Task is dropped, so a slot can
    // launch openForm without waiting for it.
    connect(flotante_, &QPushButton::clicked, this, [this] { openForm(std::nullopt); });
    connect(&provider_, &SessionNotifier::changed, this, &FaqListScreen::refrescar);
    construir();
}

// Rebuilds everything but the floating button for the current width class. movil_ has to be set
// first, since the header, bar and cards read it, and contenido_ must exist before the builders
// that use it as parent. It ends in refrescar, which fills in the subtitle, the filter selection
// and the body that the builders leave blank.
void FaqListScreen::construir() {
    movil_ = ResponsiveContext::isMobile(this);
    if (contenedor_) {
        columna_->removeWidget(contenedor_);
        // The old search field sits inside this container and construirBarra still reads its text
        // further on, so this call must not destroy the widgets on the spot.
        retirar(contenedor_);
    }
    contenido_ = new QWidget;
    auto* columna = new QVBoxLayout(contenido_);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(16);
    columna->addWidget(construirCabecera());
    columna->addWidget(construirBarra());
    auto* lugar = new QWidget(contenido_);
    lugarDelCuerpo_ = new QVBoxLayout(lugar);
    lugarDelCuerpo_->setContentsMargins(0, 0, 0, 0);
    // The previous body left with the old container. Without this reset, refrescar would try to
    // take it out of the new layout and retire it a second time.
    cuerpo_ = nullptr;
    columna->addWidget(lugar, 1);
    contenedor_ = new ContentContainer(contenido_, ContentContainer::kDefaultMaxWidth);
    columna_->addWidget(contenedor_);
    contenedor_->show();
    flotante_->setVisible(movil_);
    // The container was just added as a newer sibling and would otherwise be stacked above the
    // button.
    flotante_->raise();
    refrescar();
}

QWidget* FaqListScreen::construirCabecera() {
    auto* cabecera = new QWidget(contenido_);
    auto* fila = new QHBoxLayout(cabecera);
    fila->setContentsMargins(0, 0, 0, 0);
    auto* textos = new QVBoxLayout;
    textos->setSpacing(2);
    auto* titulo = textoPlano(QStringLiteral("Base de conocimiento"), cabecera);
    titulo->setObjectName(QStringLiteral("faqs-titulo"));
    titulo->setFont(AppTheme::of(this).textStyle(TextStyle::headlineSmall, titulo->font()));
    textos->addWidget(titulo);
    subtitulo_ = rotulo(QString(), cabecera, "apagado");
    subtitulo_->setObjectName(QStringLiteral("faqs-subtitulo"));
    textos->addWidget(subtitulo_);
    fila->addLayout(textos, 1);
    // The phone layout leaves out this menu and button: there a new entry starts from flotante_,
    // and the header offers no import or export.
    if (!movil_) {
        auto* menu = new QToolButton(cabecera);
        menu->setObjectName(QStringLiteral("faqs-menu"));
        menu->setProperty("variante", QStringLiteral("outlined"));
        menu->setIcon(icono(Icono::masHorizontal, AppTheme::of(this).onSurface));
        menu->setPopupMode(QToolButton::InstantPopup);
        ponerAyuda(menu, QStringLiteral("Importar o exportar"));
        auto* opciones = new QMenu(menu);
        // QMenu does not show the tooltips of its actions by default.
        opciones->setToolTipsVisible(true);
        QAction* importar = opciones->addAction(QStringLiteral("Importar desde Excel"));
        importar->setObjectName(QStringLiteral("faqs-importar"));
        importar->setToolTip(QStringLiteral("Pega varias respuestas de una vez"));
        QAction* exportar = opciones->addAction(QStringLiteral("Exportar todas"));
        exportar->setObjectName(QStringLiteral("faqs-exportar"));
        exportar->setToolTip(QStringLiteral("Copia al portapapeles para Excel"));
        connect(importar, &QAction::triggered, this, [this] { openImport(); });
        connect(exportar, &QAction::triggered, this, [this] { exportToClipboard(); });
        menu->setMenu(opciones);
        fila->addWidget(menu, 0, Qt::AlignVCenter);
        auto* nueva = new QPushButton(QStringLiteral("Nueva respuesta"), cabecera);
        nueva->setObjectName(QStringLiteral("faqs-nueva"));
        nueva->setProperty("variante", QStringLiteral("filled"));
        nueva->setIcon(icono(Icono::mas, AppTheme::of(this).onPrimary));
        connect(nueva, &QPushButton::clicked, this, [this] { openForm(std::nullopt); });
        fila->addWidget(nueva, 0, Qt::AlignVCenter);
    }
    return cabecera;
}

QWidget* FaqListScreen::construirBarra() {
    auto* barra = new QWidget(contenido_);
    // On a rebuild the typed text moves over to the new field, so it stays in step with the search
    // the provider still holds. On the first build buscar_ is null and the field starts empty.
    const QString texto = buscar_ ? buscar_->text() : QString();
    buscar_ = new QLineEdit(texto, barra);
    buscar_->setObjectName(QStringLiteral("faqs-buscar"));
    buscar_->setPlaceholderText(QStringLiteral("Buscar por pregunta o palabra clave…"));
    buscar_->addAction(icono(Icono::buscarPersona, AppTheme::of(this).onSurfaceVariant),
                       QLineEdit::LeadingPosition);
    limpiar_ = buscar_->addAction(icono(Icono::errorContorno, AppTheme::of(this).onSurfaceVariant),
                                  QLineEdit::TrailingPosition);
    limpiar_->setObjectName(QStringLiteral("faqs-limpiar"));
    limpiar_->setToolTip(QStringLiteral("Borrar la búsqueda"));
    // textEdited fires for the user's own edits but not for setText or clear. That is why the
    // clear action below has to tell the provider itself.
    connect(buscar_, &QLineEdit::textEdited, this,
            [this](const QString& t) { provider_.onSearchChanged(t); });
    connect(limpiar_, &QAction::triggered, this, [this] {
        buscar_->clear();
        provider_.onSearchChanged(QString());
    });
    canales_ = new ChoiceChips(opcionesDeCanal(), true);
    canales_->setObjectName(QStringLiteral("faqs-canales"));
    connect(canales_, &ChoiceChips::seleccionCambiada, this, [this](const QString& valor) {
        const QPushButton* chip = canales_->chip(valor);
        std::optional<QString> canal;
        if (!valor.isEmpty() && chip && chip->isChecked()) {
            canal = valor;
        }
        provider_.setChannelFilter(canal);
    });
    auto* fila = new FilaDesplazable(canales_, barra);
    fila->setObjectName(QStringLiteral("faqs-filtro"));
    if (movil_) {
        auto* columna = new QVBoxLayout(barra);
        columna->setContentsMargins(0, 0, 0, 0);
        columna->setSpacing(10);
        columna->addWidget(buscar_);
        columna->addWidget(fila);
    } else {
        auto* linea = new QHBoxLayout(barra);
        linea->setContentsMargins(0, 0, 0, 0);
        linea->setSpacing(16);
        buscar_->setFixedWidth(360);
        linea->addWidget(buscar_);
        linea->addWidget(fila, 1);
    }
    return barra;
}

// Brings the page in line with the provider, both on its changed signal and at the end of
// construir. The header and bar are updated in place, so the search field keeps its focus and
// cursor while typing sets off changes; only the body is thrown away and built anew.
void FaqListScreen::refrescar() {
    // The subtitle is null until construirCabecera has run, so this also stands for "the page is
    // not built yet".
    if (!subtitulo_) {
        return;
    }
    const LoadState estado = provider_.state();
    // The entries are counted only in the ready state; before that, or after an error, a general
    // sentence is shown instead of a number.
    subtitulo_->setText(estado == LoadState::ready
                            ? QString::number(provider_.faqs().size()) +
                                  QStringLiteral(" respuestas entrenadas para tu bot")
                            : QStringLiteral("Preguntas y respuestas que alimentan a la IA"));
    limpiar_->setVisible(!provider_.search().isEmpty());
    canales_->setSeleccion(provider_.channel().value_or(QString()));
    if (cuerpo_) {
        lugarDelCuerpo_->removeWidget(cuerpo_);
        retirar(cuerpo_);
    }
    cuerpo_ = construirCuerpo();
    lugarDelCuerpo_->addWidget(cuerpo_);
    // The page may already be on screen, and Qt does not show a child added to a visible parent at
    // once by itself.
    cuerpo_->show();
}

// Returns a new widget for the provider's current state, which refrescar then places in the
// layout. idle is treated like loading, so the waiting indicator is already there before showEvent
// has asked for the first load.
QWidget* FaqListScreen::construirCuerpo() {
    switch (provider_.state()) {
        case LoadState::idle:
        case LoadState::loading: {
            auto* lugar = cargandoCentrado(QStringLiteral("faqs-cargando"));
            return lugar;
        }
        case LoadState::error: {
            auto* error = new ErrorState(
                provider_.error().value_or(QStringLiteral("Error al cargar")),
                [this] { provider_.loadFaqs(); });
            error->setObjectName(QStringLiteral("faqs-error"));
            return error;
        }
        case LoadState::ready:
            break;
    }
    const std::vector<Faq> faqs = provider_.faqs();
    if (faqs.empty()) {
        EmptyState* vacio = nullptr;
        // A search that found nothing only suggests another word. Without a search text, the empty
        // state also carries a button that leads to the form.
        if (!provider_.search().isEmpty()) {
            vacio = new EmptyState(Icono::libro, QStringLiteral("Sin resultados"),
                                   QStringLiteral("Prueba con otra palabra clave."));
        } else {
            vacio = new EmptyState(
                Icono::libro, QStringLiteral("Aún no hay respuestas"),
                QStringLiteral("Crea la primera entrada para que tu bot sepa qué contestar."),
                QStringLiteral("Crear respuesta"), [this] { openForm(std::nullopt); });
        }
        vacio->setObjectName(QStringLiteral("faqs-vacio"));
        return vacio;
    }
    auto* lienzo = new QWidget;
    auto* columna = new QVBoxLayout(lienzo);
    // On a phone the floating button covers the bottom corner. At its minimum height of 48 plus
    // its margin of 16 it reaches 64 up from the page's edge, so a margin of 72 lets the last card
    // scroll clear of it with 8 to spare.
    columna->setContentsMargins(0, 0, 0, movil_ ? 72 : 8);
    columna->setSpacing(10);
    for (const Faq& faq : faqs) {
        columna->addWidget(tarjeta(faq));
    }
    // Keeps a few short cards together at the top instead of spreading them over the height.
    columna->addStretch();
    QScrollArea* lista = desplazableSinMarco(lienzo);
    lista->setObjectName(QStringLiteral("faqs-lista"));
    return lista;
}

// Builds one card: the dot, the question and the action menu in the first row, then the answer,
// then the chips. movil_ lowers the limits for the answer's lines and for the chips, so that a
// card takes less height on a phone.
QWidget* FaqListScreen::tarjeta(const Faq& faq) {
    auto* dentro = new QWidget;
    auto* columna = new QVBoxLayout(dentro);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(8);

    auto* primera = new QHBoxLayout;
    primera->setSpacing(10);
    auto* punto = new PuntoDeEstado(faq.isActive, dentro);
    punto->setObjectName(faq.isActive ? QStringLiteral("faq-activa")
                                      : QStringLiteral("faq-inactiva"));
    primera->addWidget(punto, 0, Qt::AlignTop | Qt::AlignHCenter);
    primera->itemAt(0)->widget()->setContentsMargins(0, 6, 0, 0);
    auto* pregunta = new TextoRecortado(faq.question, 2, dentro);
    pregunta->setObjectName(QStringLiteral("faq-pregunta"));
    pregunta->setFont(AppTheme::of(this).textStyle(TextStyle::titleMedium, pregunta->font()));
    primera->addWidget(pregunta, 1);

    auto* acciones = new QToolButton(dentro);
    acciones->setObjectName(QStringLiteral("faq-acciones"));
    acciones->setProperty("variante", QStringLiteral("text"));
    acciones->setIcon(icono(Icono::masHorizontal, AppTheme::of(this).onSurfaceVariant));
    acciones->setPopupMode(QToolButton::InstantPopup);
    ponerAyuda(acciones, QStringLiteral("Acciones"));
    auto* menu = new QMenu(acciones);
    QAction* editar = menu->addAction(icono(Icono::etiqueta, AppTheme::of(this).onSurface),
                                      QStringLiteral("Editar"));
    editar->setObjectName(QStringLiteral("faq-editar"));
    QAction* alternar = menu->addAction(
        icono(faq.isActive ? Icono::pausa : Icono::reproducir, AppTheme::of(this).onSurface),
        faq.isActive ? QStringLiteral("Desactivar") : QStringLiteral("Activar"));
    alternar->setObjectName(QStringLiteral("faq-alternar"));
    menu->addSeparator();
    QAction* eliminar = menu->addAction(icono(Icono::errorContorno, AppTheme::of(this).error),
                                        QStringLiteral("Eliminar"));
    eliminar->setObjectName(QStringLiteral("faq-eliminar"));
    acciones->setMenu(menu);
    // Each action keeps its own copy of the entry, because the reference points into a vector
    // local to construirCuerpo. openForm and confirmDelete take their parameter by value in turn,
    // so the entry lives on in the coroutine even if the card and its lambdas are replaced while
    // it waits.
    connect(editar, &QAction::triggered, this, [this, faq] { openForm(faq); });
    connect(alternar, &QAction::triggered, this, [this, faq] { provider_.toggleActive(faq); });
    connect(eliminar, &QAction::triggered, this, [this, faq] { confirmDelete(faq); });
    primera->addWidget(acciones, 0, Qt::AlignTop);
    columna->addLayout(primera);

    auto* respuesta = new TextoRecortado(faq.answer, movil_ ? 4 : 6, dentro);
    respuesta->setObjectName(QStringLiteral("faq-respuesta"));
    respuesta->setProperty("rol", QStringLiteral("apagado"));
    columna->addWidget(respuesta);

    auto* chips = new FilaQueSeParte(dentro);
    chips->setObjectName(QStringLiteral("faq-chips"));
    if (faq.channels.isEmpty()) {
        chips->agregar(metaChip(Icono::globo, QStringLiteral("Todos los canales"), dentro));
    } else {
        // mid returns what there is when the list is shorter than the limit, so no length check is
        // needed. An entry with three channels gets two chips on a phone and three on a wide
        // window.
        for (const QString& canal : faq.channels.mid(0, movil_ ? 2 : 5)) {
            auto* chip = new ChannelChip(canal, true);
            chip->setObjectName(QStringLiteral("faq-canal"));
            chips->agregar(chip);
        }
    }
    for (const QString& palabra : faq.keywords.mid(0, movil_ ? 2 : 4)) {
        chips->agregar(metaChip(Icono::etiqueta, palabra, dentro));
    }
    // The date is shown in the user's own time zone: an update stored as 23:30 UTC carries the
    // next day's date for someone two hours ahead. Phone cards leave it out to save room.
    if (!movil_ && faq.updatedAt) {
        chips->agregar(metaChip(Icono::envioProgramado,
                                formatearFecha(faq.updatedAt->toLocalTime(), u"dd MMM yyyy"),
                                dentro));
    }
    columna->addWidget(chips);

    // The card's own callback opens the same form as "Editar". The id in the object name tells the
    // cards apart.
    auto* card = new AppCard(dentro, QMargins(16, 14, 8, 14), [this, faq] { openForm(faq); });
    card->setObjectName(QStringLiteral("faq:") + faq.id.value_or(QString()));
    return card;
}

// An entry with no id, or an empty one, counts as new: it goes to /faqs/new and its contents are
// not passed on. An entry with an id goes to its edit route and travels along as the extra value.
// The coroutine resumes when the pushed page gives its result.
QCoro::Task<void> FaqListScreen::openForm(std::optional<Faq> faq) {
    QPointer<FaqListScreen> vivo(this);
    // router_ is a QPointer, so it turns null if the router is destroyed before this screen.
    if (!router_) {
        co_return;
    }
    const bool nueva = !faq || !faq->id || faq->id->isEmpty();
    const QString ubicacion = nueva ? QStringLiteral("/faqs/new") : AppRoutes::faqEdit(*faq->id);
    const QVariant extra = faq && !nueva ? QVariant::fromValue(*faq) : QVariant();
    const QVariant resultado = co_await router_->push(ubicacion, extra);
    // Only a result of true reloads the list; any other way out of the form leaves it as it is.
    // vivo is tested first because provider_ is reached through this screen.
    if (vivo && resultado == QVariant(true)) {
        co_await provider_.loadFaqs(false);
    }
}

QCoro::Task<void> FaqListScreen::confirmDelete(Faq faq) {
    QPointer<FaqListScreen> vivo(this);
    Pregunta pregunta{
        .titulo = QStringLiteral("Eliminar respuesta"),
        .texto = QStringLiteral("¿Seguro que quieres eliminar «") + faq.question +
                 QStringLiteral("»?\n\nEl bot dejará de responder esta pregunta en todos los "
                                "canales."),
        .si = QStringLiteral("Eliminar"),
        .peligro = true,
        .clave = QStringLiteral("faq-eliminar-dialogo")};
    const bool si = co_await preguntar(this, std::move(pregunta));
    // The screen may have gone while the dialog was open, so even a confirmed delete stops here in
    // that case.
    if (!si || !vivo) {
        co_return;
    }
    const QString id = faq.id.value_or(QString());
    // borrar gives none on success and the error text otherwise, so this one value picks both the
    // message and the snack's error flag. No reload is requested here; a change in the list
    // reaches the cards through the provider's changed signal.
    const std::optional<QString> error = co_await provider_.borrar(id);
    if (!vivo) {
        co_return;
    }
    showAppSnack(this, error.value_or(QStringLiteral("Respuesta eliminada")), error.has_value());
}

QCoro::Task<void> FaqListScreen::openImport() {
    QPointer<FaqListScreen> vivo(this);
    const std::optional<bool> importado = co_await showFaqImportSheet(this, provider_);
    // Comparing the optional with true rules out false and none alike, so a cancelled or dismissed
    // sheet causes no reload.
    if (vivo && importado == true) {
        co_await provider_.loadFaqs(false);
    }
}

QCoro::Task<void> FaqListScreen::exportToClipboard() {
    QPointer<FaqListScreen> vivo(this);
    // The entries come from exportAll and not from the cards on show. No list and an empty list
    // end in the same notice, and the clipboard is left untouched in both cases.
    const std::optional<std::vector<Faq>> todas = co_await provider_.exportAll();
    if (!vivo) {
        co_return;
    }
    if (!todas || todas->empty()) {
        showAppSnack(this, QStringLiteral("No hay nada que exportar."), true);
        co_return;
    }
    QGuiApplication::clipboard()->setText(FaqImportParser::toSpreadsheetText(*todas));
    showAppSnack(this, QString::number(todas->size()) +
                           QStringLiteral(" respuestas copiadas. Pégalas en Excel con Ctrl+V."));
}

void FaqListScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // construir updates movil_, so the page is rebuilt once per crossing, and other resizes only
    // move the button.
    if (ResponsiveContext::isMobile(this) != movil_) {
        construir();
    }
    // The button measures at least 112 by 48 and keeps 16 from the right and bottom edges. On a
    // page of 400 by 800 at that minimum size, it lands at x = 400 - 112 - 16 = 272 and y = 800 -
    // 48 - 16 = 736.
    const QSize t = flotante_->sizeHint().expandedTo(QSize(112, 48));
    flotante_->setGeometry(width() - t.width() - 16, height() - t.height() - 16, t.width(),
                           t.height());
    flotante_->raise();
}

void FaqListScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The width class found in the constructor may no longer hold once the screen has its place in
    // a window, so it is checked again here.
    if (ResponsiveContext::isMobile(this) != movil_) {
        construir();
    }
    // Only the first show can ask for a load; coming back to the screen later does not. A provider
    // that has already left idle keeps the state it has.
    if (!cargaPedida_) {
        cargaPedida_ = true;
        if (provider_.state() == LoadState::idle) {
            provider_.loadFaqs();
        }
    }
}
