/*
 * Runs the inbox: a column with search, filters, channel tabs, the current page of conversations
 * and its pager, plus the open conversation beside it or on a page stacked above it. What the user
 * does goes to the ConversationProvider, and its changed signal comes back to refrescar, which
 * brings the widgets in line with the provider's state. construir replaces the whole widget tree
 * when the width crosses the mobile limit, and refrescar then fills it. Slots and coroutines that
 * can run late test vivo_ before they touch the provider. The views borrow the services held here,
 * so they have to be destroyed first.
 */
#include "presentation/screens/conversations/conversations_screen.h"

#include "core/archivos/guardar_archivo.h"
#include "core/navegador/abrir_navegador.h"
#include "core/theme/app_theme.h"
#include "core/theme/responsive.h"
#include "core/utils/clock.h"
#include "domain/entities/conversation.h"
#include "interfaces/file_selector.h"
#include "interfaces/url_launcher.h"
#include "presentation/providers/conversation_provider.h"
#include "presentation/screens/conversations/archivos/archivo_en_chat.h"
#include "presentation/screens/conversations/conversation_detail.h"
#include "presentation/screens/conversations/conversation_tile.h"
#include "presentation/widgets/app_card.h"
#include "presentation/widgets/app_lifecycle.h"
#include "presentation/widgets/app_list_view.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/channel_chip.h"
#include "presentation/widgets/content_container.h"
#include "presentation/widgets/desplegable.h"
#include "presentation/widgets/estados.h"
#include "presentation/widgets/fila_desplazable.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/pila_de_paginas.h"
#include "presentation/widgets/retirar.h"
#include "presentation/widgets/texto_recortado.h"
#include "presentation/widgets/tirar_para_refrescar.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The list column and the open conversation side by side, 20 apart, both as tall as the row;
// the widths follow ConversationsScreen's limits.
class ListaYConversacion final : public QLayout {
public:
    explicit ListaYConversacion(QWidget* parent) : QLayout(parent) {
        setContentsMargins(0, 0, 0, 0);
        setSpacing(20);
    }
    // A QLayout owns its items, so they are deleted here; the widgets belong to their parent
    // widget.
    ~ListaYConversacion() override { qDeleteAll(items_); }

    void addItem(QLayoutItem* item) override { items_.append(item); }
    int count() const override { return int(items_.size()); }
    // value gives a null pointer for an index out of range, which is how callers that walk a
    // layout find its end.
    QLayoutItem* itemAt(int indice) const override { return items_.value(indice); }
    QLayoutItem* takeAt(int indice) override {
        return indice >= 0 && indice < items_.size() ? items_.takeAt(indice) : nullptr;
    }
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal | Qt::Vertical; }

    // Asks for both columns at their comfortable widths with the gap between; the height is that
    // of the taller item.
    QSize sizeHint() const override {
        return {ConversationsScreen::kAnchoDeLista + spacing() +
                    ConversationsScreen::kAnchoHolgadoDelDetalle,
                alto(&QLayoutItem::sizeHint)};
    }
    // The least widths of both columns plus the gap; below this sum setGeometry takes what is
    // missing from the conversation, not from the list.
    QSize minimumSize() const override {
        return {ConversationsScreen::kAnchoMinimoDeLista + spacing() +
                    ConversationsScreen::kAnchoMinimoDelDetalle,
                alto(&QLayoutItem::minimumSize)};
    }

    // The conversation gets its comfortable width first, and the list takes what is left, kept
    // between its least and its full width. The conversation then fills the rest, so on a wide row
    // it grows while the list stays at kAnchoDeLista. A row 1000 wide has 980 to share after the
    // gap.
    void setGeometry(const QRect& rect) override {
        QLayout::setGeometry(rect);
        const int libre = rect.width() - spacing();
        const int lista = std::max(
            ConversationsScreen::kAnchoMinimoDeLista,
            std::min(ConversationsScreen::kAnchoDeLista,
                     libre - ConversationsScreen::kAnchoHolgadoDelDetalle));
        if (!items_.isEmpty()) {
            items_[0]->setGeometry(QRect(rect.left(), rect.top(), lista, rect.height()));
        }
        if (items_.size() > 1) {
            const int x = lista + spacing();
            items_[1]->setGeometry(
                QRect(rect.left() + x, rect.top(), std::max(0, rect.width() - x), rect.height()));
        }
    }

private:
    // The member pointer picks which measure is compared, so sizeHint and minimumSize share one
    // loop; without items the height is 0.
    int alto(QSize (QLayoutItem::*medida)() const) const {
        int h = 0;
        for (const QLayoutItem* item : items_) {
            h = std::max(h, (item->*medida)().height());
        }
        return h;
    }

    QList<QLayoutItem*> items_;
};

// Where the desktop lacks a plug-in: links open nowhere and every dialog is cancelled.
class SinLanzador final : public UrlLauncher {
public:
    bool puedeAbrir(const QUrl&) const override { return false; }
    bool abrir(const QUrl&) override { return false; }
};

// Answers through a zero timer and not inside the call, so the callback runs from the event loop
// after the caller has returned, as it would with a real dialog. The empty answer is the one for a
// cancelled dialog.
class SinSelector final : public FileSelector {
public:
    void openFiles(const OpenRequest&, FilesCallback done) override {
        QTimer::singleShot(0, [done = std::move(done)] { done({}); });
    }
    void pickFolder(const QString&, PathCallback done) override {
        QTimer::singleShot(0, [done = std::move(done)] { done(std::nullopt); });
    }
    void saveFile(const SaveRequest&, PathCallback done) override {
        QTimer::singleShot(0, [done = std::move(done)] { done(std::nullopt); });
    }
};

// One entry of the attention filter and the line of text shown under the box while it is chosen.
struct VistaDeAtencion {
    ConversationFilter filtro;
    const char* explicacion;
};

// The order matters: it is the order of the entries in the box, and the chosen index is used
// directly to look up the filter here. A box filled in another order would set the wrong filter.
const VistaDeAtencion kVistas[] = {
    {ConversationFilter::all, "Todas las conversaciones, incluidas las cerradas."},
    {ConversationFilter::pending, "Conversaciones abiertas que esperan atención humana."},
    {ConversationFilter::mine, "Conversaciones abiertas asignadas a ti."},
    {ConversationFilter::unassigned, "Conversaciones abiertas sin una persona asignada."},
    {ConversationFilter::closed, "Conversaciones que ya se cerraron."},
};

// One tab of the channel bar: icon and label, tinted and bold in its colour when chosen, with
// the unseen count at its top right corner.
class Pestana : public QAbstractButton {
public:
    // A tab keeps the count and the chosen mark it was made with. There is no setter;
    // refrescarRedes makes new tabs when either changes.
    Pestana(Icono figura, QString etiqueta, QColor color, bool elegida, qint64 sinVer,
            QWidget* parent)
        : QAbstractButton(parent),
          figura_(figura),
          color_(std::move(color)),
          elegida_(elegida),
          sinVer_(sinVer) {
        setText(std::move(etiqueta));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(text());
        setProperty("sinVer", sinVer_);
        setProperty("elegida", elegida_);
    }

    // Measured with the font that paints, so the bold label of a chosen tab fits. A label 40 wide
    // with unseen messages gives 14 + 16 + 6 + 40 + 14 + 10 = 100; without them it is 90.
    QSize sizeHint() const override {
        return {14 + 16 + 6 + QFontMetrics(fuente()).horizontalAdvance(text()) + 14 +
                    (sinVer_ > 0 ? 10 : 0),
                40};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTheme& tema = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Leaves room above and on the right for the badge, which sticks out of the pill. In a tab
        // 100 wide the pill runs from 1 to 91, and a badge 16 wide from 83 to 99.
        const QRectF caja = QRectF(rect()).adjusted(1, 5, -(sinVer_ > 0 ? 9 : 1), -3);
        QPainterPath borde;
        borde.addRoundedRect(caja, caja.height() / 2, caja.height() / 2);
        if (elegida_) {
            p.fillPath(borde, conOpacidad(color_, 0.12));
            p.setPen(QPen(color_, 1.2));
        } else {
            if (underMouse()) {
                p.fillPath(borde, conOpacidad(tema.onSurface, 0.04));
            }
            p.setPen(QPen(tema.line, 1));
        }
        p.drawPath(borde);
        if (hasFocus()) {
            p.setPen(QPen(tema.primary, 2));
            p.drawRoundedRect(caja.adjusted(1, 1, -1, -1), caja.height() / 2 - 1,
                              caja.height() / 2 - 1);
        }
        const QColor tinta = elegida_ ? color_ : tema.onSurfaceVariant;
        const QRectF signo(caja.left() + 13, caja.center().y() - 8, 16, 16);
        pintarIcono(p, figura_, signo, elegida_ ? color_ : AppColors::forChannel(QString()));
        p.setFont(fuente());
        p.setPen(elegida_ ? tinta : tema.onSurface);
        p.drawText(
            QRectF(signo.right() + 6, caja.top(), caja.right() - signo.right() - 6, caja.height()),
            Qt::AlignVCenter | Qt::AlignLeft, text());
        if (sinVer_ > 0) {
            // From 100 on the badge reads "99+", which bounds its width.
            const QString cuenta = sinVer_ > 99 ? QStringLiteral("99+") : QString::number(sinVer_);
            QFont chica = font();
            chica.setPixelSize(10);
            chica.setWeight(QFont::Bold);
            // At least as wide as it is tall, so a single digit sits in a circle and longer counts
            // stretch it into a pill.
            const int ancho = std::max(16, QFontMetrics(chica).horizontalAdvance(cuenta) + 8);
            const QRectF insignia(width() - ancho - 1, 0, ancho, 16);
            p.setPen(Qt::NoPen);
            p.setBrush(tema.error);
            p.drawRoundedRect(insignia, 8, 8);
            p.setFont(chica);
            p.setPen(tema.onError);
            p.drawText(insignia, Qt::AlignCenter, cuenta);
        }
    }

    // paintEvent reads underMouse, so a repaint is asked for when the pointer comes in and again
    // when it goes out; otherwise the hover tint would show late or stay.
    void enterEvent(QEnterEvent* e) override {
        QAbstractButton::enterEvent(e);
        update();
    }
    void leaveEvent(QEvent* e) override {
        QAbstractButton::leaveEvent(e);
        update();
    }

private:
    // Shared by sizeHint and paintEvent so that the measured and the painted label agree.
    QFont fuente() const {
        QFont f = font();
        f.setPixelSize(13);
        f.setWeight(elegida_ ? QFont::Bold : QFont::Normal);
        return f;
    }

    Icono figura_;
    QColor color_;
    bool elegida_;
    qint64 sinVer_;
};

// The header of the list column: as tall as its content, scrolling once it is limited.
// The header of the list column: its content always at its own height for the width, the
// area as tall as that content unless the column limits it, and then it scrolls.
class CabeceraDeLista : public QScrollArea {
public:
    using QScrollArea::QScrollArea;

    // setWidget hands the content over to the scroll area. The content is not set as resizable, so
    // its size comes from ajustar alone, and the filter tells when its layout has changed.
    void ponerContenido(QWidget* contenido) {
        setWidget(contenido);
        contenido->installEventFilter(this);
        ajustar();
    }

    // Reports the content's full height at the present width, which is what the column's layout
    // gives when there is room.
    QSize sizeHint() const override {
        const QWidget* w = widget();
        if (!w) {
            return QScrollArea::sizeHint();
        }
        return {w->sizeHint().width(), altoDelContenido() + 2 * frameWidth()};
    }
    // A minimum of zero lets the column squeeze the header below its content; that is when it
    // starts to scroll.
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    // A new width can wrap texts differently, so the content's height is worked out again.
    void resizeEvent(QResizeEvent* event) override {
        QScrollArea::resizeEvent(event);
        ajustar();
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == widget() && event->type() == QEvent::LayoutRequest) {
            // After the content's own layout has run, so its new height is known.
            QTimer::singleShot(0, this, [this] { ajustar(); });
        }
        return QScrollArea::eventFilter(watched, event);
    }

private:
    // Expects a content widget; both callers test for it first. Before the first layout the
    // viewport may have no width, and then the content's own preferred width stands in.
    int altoDelContenido() const {
        const QWidget* w = widget();
        const int ancho = viewport()->width() > 0 ? viewport()->width() : w->sizeHint().width();
        return w->hasHeightForWidth() ? w->heightForWidth(ancho) : w->sizeHint().height();
    }

    void ajustar() {
        QWidget* w = widget();
        if (!w) {
            return;
        }
        // The content takes the viewport's width, so nothing is left to scroll sideways. It is
        // resized only when the size really differs.
        const QSize tamano(viewport()->width(), altoDelContenido());
        if (w->size() != tamano) {
            w->resize(tamano);
        }
        // Tells the column that the preferred height may be another one now; without it the header
        // would keep its old height.
        updateGeometry();
    }
};

}  // namespace

// The helpers are built in the order in which they lean on each other, then the page stack, and
// construir comes last because it needs all of them.
ConversationsScreen::ConversationsScreen(Servicios servicios, std::optional<QString> abrir,
                                         QWidget* parent)
    : QWidget(parent),
      s_(std::move(servicios)),
      abrir_(std::move(abrir)),
      vivo_(&s_.conversaciones),
      fotos_(std::make_unique<CargadorDeFotos>()) {
    setObjectName(QStringLiteral("bandeja"));
    setProperty("rol", QStringLiteral("pagina"));
    setAttribute(Qt::WA_StyledBackground);
    if (!s_.lanzador) {
        sinLanzador_ = std::make_unique<SinLanzador>();
        s_.lanzador = sinLanzador_.get();
    }
    if (!s_.selector) {
        sinSelector_ = std::make_unique<SinSelector>();
        s_.selector = sinSelector_.get();
    }
    navegador_ = std::make_unique<AbrirNavegador>(*s_.lanzador);
    guardar_ = std::make_unique<GuardarArchivo>(*s_.selector);
    // These bundles hold references into this screen's members, so archivos_ has to exist before
    // para_, and both have to outlive the views that receive *para_.
    archivos_ = std::make_unique<ServiciosDeArchivos>(
        ServiciosDeArchivos{s_.apiBaseUrl, *fotos_, *navegador_, *guardar_, s_.reloj});
    para_ = std::make_unique<ParaLaConversacion>(
        ParaLaConversacion{s_.conversaciones, s_.auth, s_.campanas, *archivos_, *s_.selector,
                           s_.grabador, s_.reloj, &memoria_});

    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    // The bottom page of the stack. It stays for the screen's whole life; construir swaps only the
    // contents of lugar_.
    base_ = new QWidget;
    lugar_ = new QVBoxLayout(base_);
    lugar_->setContentsMargins(0, 0, 0, 0);
    pila_ = new PilaDePaginas(base_, this);
    raiz->addWidget(pila_);
    connect(pila_, &PilaDePaginas::paginaQuitada, this, &ConversationsScreen::alQuitarPagina);
    connect(&s_.conversaciones, &ConversationProvider::changed, this,
            &ConversationsScreen::refrescar);
    seguirCicloDeVida();
    construir();
}

// Child widgets would otherwise die in QWidget's destructor, which runs after this class's members
// are gone, and the views would be left with references to destroyed services. Deleting the stack
// by hand puts them first.
ConversationsScreen::~ConversationsScreen() {
    if (vivo_) {
        vivo_->stopLiveUpdates();
    }
    // The views that use the services go before them.
    delete pila_;
}

// Live updates run while the application is in front and stop in any other state. Changes that
// come before the screen was first shown are ignored, since alPrimerCuadro looks at the state
// itself.
void ConversationsScreen::seguirCicloDeVida() {
    if (!s_.ciclo) {
        return;
    }
    connect(s_.ciclo, &AppLifecycle::stateChanged, this, [this](AppLifecycle::State estado) {
        if (!mostrado_ || !vivo_) {
            return;
        }
        if (estado == AppLifecycle::State::resumed) {
            vivo_->startLiveUpdates();
        } else {
            vivo_->stopLiveUpdates();
        }
    });
}

void ConversationsScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The width known in the constructor may not be the final one, so the layout is checked again
    // when the screen shows.
    if (ResponsiveContext::isMobile(this) != movil_) {
        construir();
    }
    // Showing the screen again later does not repeat the start or reopen the requested
    // conversation.
    if (!mostrado_) {
        mostrado_ = true;
        // After the first frame.
        QTimer::singleShot(0, this, &ConversationsScreen::alPrimerCuadro);
    }
}

// Runs from the event loop, so the provider may have gone since showEvent. Without a lifecycle
// object the application counts as being in front.
void ConversationsScreen::alPrimerCuadro() {
    if (!vivo_) {
        return;
    }
    if (!s_.ciclo || s_.ciclo->state() == AppLifecycle::State::resumed) {
        vivo_->startLiveUpdates();
    }
    // The returned task is dropped on purpose: a QCoro task starts at once and goes on by itself.
    abrirLaPedida();
}

// Opens the conversation that the screen was asked for when it was made. No id, or an empty one,
// means that there is nothing to do.
QCoro::Task<void> ConversationsScreen::abrirLaPedida() {
    const QPointer<ConversationsScreen> vivo(this);
    if (!abrir_ || abrir_->isEmpty()) {
        co_return;
    }
    const QString id = *abrir_;
    std::optional<Conversation> leida = co_await s_.conversaciones.cargarPorId(id);
    // The screen or the provider may be destroyed while the load is pending, so both are checked
    // before any member is used after the wait. The QPointer lives in the coroutine's frame and
    // can still be read then.
    if (!vivo || !vivo_) {
        co_return;
    }
    // A failed load leaves the inbox as it is and shows the provider's error, or a general text
    // when it has none.
    if (!leida) {
        showAppSnack(this,
                     s_.conversaciones.detailError().value_or(
                         QStringLiteral("No se pudo abrir esa conversación.")),
                     true);
        co_return;
    }
    Conversation conversacion = std::move(*leida);
    co_await abrirConversacion(std::move(conversacion));
}

// Takes the conversation by value: callers pass a row of the model, and that row can be replaced
// while the coroutine is suspended. On wide windows selecting it is enough, because the pane
// beside the list shows the selection; on narrow ones a page is stacked as well.
QCoro::Task<void> ConversationsScreen::abrirConversacion(Conversation conversacion) {
    const QPointer<ConversationsScreen> vivo(this);
    if (!vivo_) {
        co_return;
    }
    if (!movil_) {
        co_await s_.conversaciones.openConversation(std::move(conversacion));
        co_return;
    }
    // A second tap while a page is already up would stack another one. The mark stays until
    // alQuitarPagina clears it.
    if (abriendo_) {
        co_return;
    }
    abriendo_ = true;
    // Started but not awaited, so the page comes up without waiting for the load to finish.
    s_.conversaciones.openConversation(std::move(conversacion));
    auto* pagina = new ConversationDetailScreen(*para_);
    // The title can change while the page is open, so the stack's bar follows it after the first
    // one is handed over below.
    connect(pagina, &ConversationDetailScreen::tituloCambiado, pila_, &PilaDePaginas::setTitulo);
    pila_->apilar(pagina, pagina->titulo(), new BotonDeArea(*para_));
}

// Leaving the page by going back also closes the conversation. When the page goes because the
// window grew wide, the selection is kept, since the pane goes on showing it.
void ConversationsScreen::alQuitarPagina() {
    abriendo_ = false;
    if (!quitandoPorAncho_ && vivo_) {
        vivo_->closeConversation();
    }
}

// Rebuilds only when the width crosses the mobile limit; within one layout the ordinary resizing
// does the work.
void ConversationsScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (ResponsiveContext::isMobile(this) != movil_) {
        construir();
    }
}

bool ConversationsScreen::eventFilter(QObject* watched, QEvent* event) {
    // Keeps the header to 60 % of the column, so the list keeps its share in low windows: with a
    // column 700 high the header stops at 420 and scrolls from there on.
    if (watched == columna_ && event->type() == QEvent::Resize && cabecera_) {
        cabecera_->setMaximumHeight(std::max(0, int(columna_->height() * 0.6)));
    }
    if (watched == lista_ && event->type() == QEvent::KeyPress) {
        const auto* tecla = static_cast<QKeyEvent*>(event);
        // Return and Enter open the current row like a click. The event is swallowed so that the
        // list does not act on it too.
        if ((tecla->key() == Qt::Key_Return || tecla->key() == Qt::Key_Enter) &&
            lista_->currentIndex().isValid()) {
            abrirConversacion(modelo_->conversacion(lista_->currentIndex().row()));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Called from the constructor and whenever the width crosses the mobile limit. It takes the old
// tree down, clears what pointed into it, builds the column alone or with the conversation beside
// it, and has refrescar fill in the state.
void ConversationsScreen::construir() {
    const bool antes = movil_;
    movil_ = ResponsiveContext::isMobile(this);
    // The conversation's own page gives way to the pane; the selection stays.
    if (antes && !movil_ && pila_->profundidad() > 0) {
        // The mark covers only the call to volver, so the stack has to announce the removed page
        // within that call for alQuitarPagina to keep the selection.
        quitandoPorAncho_ = true;
        pila_->volver();
        quitandoPorAncho_ = false;
    }
    if (contenedor_) {
        lugar_->removeWidget(contenedor_);
        retirarDentro(contenedor_);
    }
    // These pointed into the old tree. The emptied keys matter as much: refrescarCuerpo then makes
    // its state widget again and puts the list back at its saved place, and refrescarRedes makes
    // new tabs. buscar_ is left alone because construirCabecera still reads the typed text from
    // the old box, which therefore has to exist until then.
    lista_ = nullptr;
    modelo_ = nullptr;
    redes_ = nullptr;
    clavesDeRedes_.clear();
    estadoDelCuerpo_ = nullptr;
    textoDelEstado_.clear();
    claveMostrada_.clear();

    QWidget* columna = construirColumna();
    if (movil_) {
        // The narrow layout has no placeholder, and refrescar tests this pointer before using it.
        nadaElegido_ = nullptr;
        contenedor_ = new ContentContainer(columna, 1180);
    } else {
        auto* fila = new QWidget;
        auto* linea = new ListaYConversacion(fila);
        linea->addWidget(columna);
        auto* detalle = new QWidget(fila);
        auto* lugar = new QVBoxLayout(detalle);
        lugar->setContentsMargins(0, 0, 0, 0);
        // The pane and the "nothing chosen" card share one place; refrescar shows the card while
        // no conversation is selected.
        lugar->addWidget(new ConversationDetailPane(*para_, detalle));
        nadaElegido_ = nadaElegido();
        nadaElegido_->setParent(detalle);
        lugar->addWidget(nadaElegido_);
        linea->addWidget(detalle);
        contenedor_ = new ContentContainer(fila, 1400);
    }
    lugar_->addWidget(contenedor_);
    contenedor_->show();
    refrescar();
}

// Stacks the header, the loading line, the body and the pager. The body alone has a stretch
// factor, so it takes the height that the others leave.
QWidget* ConversationsScreen::construirColumna() {
    columna_ = new QWidget;
    columna_->setObjectName(QStringLiteral("bandeja-columna"));
    // The filter watches for resizes of the column, from which the header's greatest height is
    // worked out.
    columna_->installEventFilter(this);
    auto* columna = new QVBoxLayout(columna_);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(8);

    cabecera_ = new CabeceraDeLista(columna_);
    cabecera_->setObjectName(QStringLiteral("bandeja-cabecera"));
    cabecera_->setFrameShape(QFrame::NoFrame);
    cabecera_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Maximum stops the header from growing past its content while still letting it shrink when
    // the column is low.
    cabecera_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    static_cast<CabeceraDeLista*>(cabecera_)->ponerContenido(construirCabecera(cabecera_));
    cabecera_->viewport()->setAutoFillBackground(false);
    cabecera_->widget()->setAutoFillBackground(false);
    columna->addWidget(cabecera_);

    cargandoLista_ = new QProgressBar(columna_);
    cargandoLista_->setObjectName(QStringLiteral("bandeja-cargando-lista"));
    // An empty range makes Qt show a busy bar without a percentage.
    cargandoLista_->setRange(0, 0);
    cargandoLista_->setTextVisible(false);
    cargandoLista_->setFixedHeight(3);
    // The bar is shown and hidden inside a holder of fixed height, so the list does not jump by 3
    // pixels with each load.
    auto* lugarDelCargando = new QWidget(columna_);
    lugarDelCargando->setFixedHeight(3);
    auto* dentro = new QVBoxLayout(lugarDelCargando);
    dentro->setContentsMargins(0, 0, 0, 0);
    dentro->addWidget(cargandoLista_);
    columna->addWidget(lugarDelCargando);

    cuerpo_ = new QStackedWidget(columna_);
    cuerpo_->setObjectName(QStringLiteral("bandeja-cuerpo"));
    // The model and the list are children of the stacked body, so they go with the old tree when
    // construir replaces it.
    modelo_ = new ConversacionesModel(cuerpo_);
    lista_ = new AppListView(cuerpo_);
    lista_->setObjectName(QStringLiteral("bandeja-lista"));
    lista_->setItemDelegate(new TarjetaDeConversacion(lista_));
    // Tiles differ in height with their waiting line and message, so Qt must not take the first
    // one's size for all.
    lista_->setUniformItemSizes(false);
    // Lays the tiles out again when the list is resized, which matters because their height
    // depends on the width.
    lista_->setResizeMode(QListView::Adjust);
    // The highlighted tile is the conversation open in the provider, given by ElegidaRol, and not
    // Qt's own selection. Keyboard use rests on the current index instead.
    lista_->setSelectionMode(QAbstractItemView::NoSelection);
    lista_->setHasMore(false);
    lista_->setModel(modelo_);
    lista_->viewport()->setAutoFillBackground(false);
    lista_->setProperty("rol", QStringLiteral("lista-de-tarjetas"));
    lista_->installEventFilter(this);
    connect(lista_, &QListView::clicked, this, [this](const QModelIndex& indice) {
        if (indice.isValid()) {
            abrirConversacion(modelo_->conversacion(indice.row()));
        }
    });
    // Remembers how far each view of the list was scrolled. Moves made by refrescarCuerpo itself
    // are left out, or refilling the list would overwrite the place it is about to restore.
    connect(lista_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int valor) {
        if (!restaurando_ && !claveMostrada_.isEmpty()) {
            desplazamientos_.insert(claveMostrada_, valor);
        }
    });
    // Pulling the list down reloads the page; the returned task is handed to the gesture.
    tirar_ =
        new TirarParaRefrescar(lista_, [this] { return s_.conversaciones.loadConversations(); });
    cuerpo_->addWidget(lista_);
    columna->addWidget(cuerpo_, 1);

    paginas_ = new QWidget(columna_);
    paginas_->setObjectName(QStringLiteral("bandeja-paginas"));
    auto* fila = new QHBoxLayout(paginas_);
    fila->setContentsMargins(0, 4, 0, 4);
    anterior_ = new QPushButton(QStringLiteral("Anterior"), paginas_);
    anterior_->setObjectName(QStringLiteral("bandeja-anterior"));
    anterior_->setProperty("variante", QStringLiteral("text"));
    anterior_->setProperty("compacto", true);
    siguiente_ = new QPushButton(QStringLiteral("Siguiente"), paginas_);
    siguiente_->setObjectName(QStringLiteral("bandeja-siguiente"));
    siguiente_->setProperty("variante", QStringLiteral("text"));
    siguiente_->setProperty("compacto", true);
    pagina_ = textoPlano(QString(), paginas_);
    pagina_->setObjectName(QStringLiteral("bandeja-pagina"));
    pagina_->setAlignment(Qt::AlignCenter);
    fila->addWidget(anterior_);
    fila->addWidget(pagina_, 1);
    fila->addWidget(siguiente_);
    // Neither button checks limits here: refrescarPaginas disables them on the first and last page
    // and while a load is running.
    connect(anterior_, &QPushButton::clicked, this,
            [this] { s_.conversaciones.goToPage(s_.conversaciones.page() - 1); });
    connect(siguiente_, &QPushButton::clicked, this,
            [this] { s_.conversaciones.goToPage(s_.conversaciones.page() + 1); });
    columna->addWidget(paginas_);
    return columna_;
}

// Builds the header's widgets with their connections; most texts stay empty and parts stay
// unfilled until refrescar runs.
QWidget* ConversationsScreen::construirCabecera(QWidget* parent) {
    const AppTheme& tema = AppTheme::of(this);
    auto* cabecera = new QWidget(parent);
    auto* columna = new QVBoxLayout(cabecera);
    columna->setContentsMargins(0, 0, 0, 4);
    columna->setSpacing(10);

    auto* titulo = tituloDePagina(QStringLiteral("Conversaciones"), this, cabecera);
    titulo->setObjectName(QStringLiteral("bandeja-titulo"));
    columna->addWidget(titulo);
    subtitulo_ = rotulo(QString(), cabecera, "apagado");
    subtitulo_->setObjectName(QStringLiteral("bandeja-subtitulo"));
    columna->addWidget(subtitulo_);

    // On a rebuild the text comes from the old box, so what was being typed survives the change of
    // layout; the first time it comes from the provider.
    const QString texto = buscar_ ? buscar_->text() : s_.conversaciones.search();
    buscar_ = new QLineEdit(texto, cabecera);
    buscar_->setObjectName(QStringLiteral("bandeja-buscar"));
    buscar_->setPlaceholderText(QStringLiteral("Buscar en los mensajes…"));
    buscar_->addAction(icono(Icono::buscarPersona, tema.onSurfaceVariant),
                       QLineEdit::LeadingPosition);
    limpiar_ = buscar_->addAction(icono(Icono::cerrar, tema.onSurfaceVariant),
                                  QLineEdit::TrailingPosition);
    limpiar_->setObjectName(QStringLiteral("bandeja-limpiar"));
    limpiar_->setToolTip(QStringLiteral("Borrar la búsqueda"));
    limpiar_->setVisible(!texto.isEmpty());
    // textChanged also fires when code changes the text, so the clear button follows every change.
    connect(buscar_, &QLineEdit::textChanged, this,
            [this](const QString& t) { limpiar_->setVisible(!t.isEmpty()); });
    // textEdited fires only for what the user types, which keeps changes made by code from
    // starting a search.
    connect(buscar_, &QLineEdit::textEdited, this,
            [this](const QString& t) { s_.conversaciones.onSearchChanged(t); });
    // clear does not emit textEdited, so the provider has to be told of the empty search by hand.
    connect(limpiar_, &QAction::triggered, this, [this] {
        buscar_->clear();
        s_.conversaciones.onSearchChanged(QString());
    });
    columna->addWidget(buscar_);

    auto* atencion = rotulo(QStringLiteral("Atención"), cabecera, "apagado");
    atencion->setObjectName(QStringLiteral("bandeja-atencion"));
    atencion->setFont(tema.textStyle(TextStyle::bodySmall, atencion->font()));
    auto* marco = new QVBoxLayout;
    marco->setSpacing(4);
    marco->addWidget(atencion);
    vista_ = new Desplegable(cabecera);
    vista_->setObjectName(QStringLiteral("conversation-attention-filter"));
    for (const VistaDeAtencion& vista : kVistas) {
        vista_->addItem(etiquetaDe(vista.filtro), int(vista.filtro));
    }
    atencion->setBuddy(vista_);
    // activated comes from a choice by the user and not from setCurrentIndex, so refrescar can set
    // the box without setting the filter again.
    connect(vista_, &QComboBox::activated, this,
            [this](int indice) { s_.conversaciones.setAttentionFilter(kVistas[indice].filtro); });
    marco->addWidget(vista_);
    explicacion_ = new TextoRecortado(QString(), 2, cabecera);
    explicacion_->setObjectName(QStringLiteral("bandeja-explicacion"));
    explicacion_->setProperty("rol", QStringLiteral("apagado"));
    explicacion_->setFont(tema.textStyle(TextStyle::bodySmall, explicacion_->font()));
    marco->addWidget(explicacion_);
    columna->addLayout(marco);

    // An empty holder for the channel tabs. refrescarRedes looks it up by its object name, so the
    // two names have to match.
    auto* lugarDeRedes = new QWidget(cabecera);
    lugarDeRedes->setObjectName(QStringLiteral("bandeja-lugar-de-redes"));
    auto* dentro = new QVBoxLayout(lugarDeRedes);
    dentro->setContentsMargins(0, 0, 0, 0);
    columna->addWidget(lugarDeRedes);

    // The line for a reload that failed while the list is still good; refrescar decides when it
    // shows.
    errorDeLista_ = new QWidget(cabecera);
    errorDeLista_->setObjectName(QStringLiteral("bandeja-error-al-refrescar"));
    auto* linea = new QHBoxLayout(errorDeLista_);
    linea->setContentsMargins(0, 0, 0, 0);
    linea->setSpacing(8);
    auto* nube = new QLabel(errorDeLista_);
    nube->setPixmap(icono(Icono::nubeApagada, tema.error).pixmap(18, 18));
    linea->addWidget(nube, 0, Qt::AlignTop);
    textoDeError_ = rotulo(QString(), errorDeLista_, "error");
    linea->addWidget(textoDeError_, 1);
    auto* reintentar = new QPushButton(QStringLiteral("Reintentar"), errorDeLista_);
    reintentar->setObjectName(QStringLiteral("bandeja-reintentar"));
    reintentar->setProperty("variante", QStringLiteral("text"));
    reintentar->setProperty("compacto", true);
    connect(reintentar, &QPushButton::clicked, this,
            [this] { s_.conversaciones.loadConversations(); });
    linea->addWidget(reintentar, 0, Qt::AlignVCenter);
    columna->addWidget(errorDeLista_);
    return cabecera;
}

// The placeholder for the conversation's place on wide windows. The stretches above and below keep
// its contents in the middle, and the card around them is what is returned.
QWidget* ConversationsScreen::nadaElegido() {
    auto* dentro = new QWidget;
    auto* columna = new QVBoxLayout(dentro);
    columna->setContentsMargins(24, 48, 24, 48);
    columna->setSpacing(10);
    columna->addStretch();
    auto* figura = new QLabel(dentro);
    figura->setPixmap(icono(Icono::chat, AppTheme::of(this).primary).pixmap(40, 40));
    figura->setAlignment(Qt::AlignCenter);
    columna->addWidget(figura);
    auto* titulo = textoPlano(QStringLiteral("Elige una conversación"), dentro);
    titulo->setFont(AppTheme::of(this).textStyle(TextStyle::titleMedium, titulo->font()));
    titulo->setAlignment(Qt::AlignCenter);
    columna->addWidget(titulo);
    auto* texto =
        rotulo(QStringLiteral("Verás los mensajes y cómo resolvió el bot cada respuesta."), dentro,
               "apagado");
    texto->setAlignment(Qt::AlignCenter);
    columna->addWidget(texto);
    columna->addStretch();
    auto* tarjeta = new AppCard(dentro);
    tarjeta->setObjectName(QStringLiteral("bandeja-nada-elegido"));
    return tarjeta;
}

// Picks between the texts for a filtered and an unfiltered inbox. The page number does not count
// as a filter.
bool ConversationsScreen::conFiltros() const {
    const ConversationProvider& c = s_.conversaciones;
    return c.filter() != ConversationFilter::all || c.channel().has_value() ||
           !c.search().isEmpty();
}

// Names one view of the list, under which its scroll position is kept. With channel "x", search
// "hola" and page 2 the key ends in "x|hola|2", so changing any of the four parts leads to a
// different saved place.
QString ConversationsScreen::claveDeLista() const {
    const ConversationProvider& c = s_.conversaciones;
    return QStringLiteral("%1|%2|%3|%4")
        .arg(int(c.filter()))
        .arg(c.channel().value_or(QString()), c.search())
        .arg(c.page());
}

// Brings every part of the column in line with the provider. It runs on each change signal and
// after construir, so the steps have to bear being repeated with nothing new.
void ConversationsScreen::refrescar() {
    if (!vivo_ || !subtitulo_) {
        return;
    }
    const ConversationProvider& c = s_.conversaciones;
    // The counts are shown once a load has succeeded: 20 rows out of 57 read "20 de 57
    // conversaciones, de todas las redes" without filters.
    if (c.state() == LoadState::ready) {
        subtitulo_->setText(QString::number(c.conversations().size()) + QStringLiteral(" de ") +
                            QString::number(c.total()) + QLatin1Char(' ') +
                            (conFiltros() ? QStringLiteral("conversaciones con estos filtros")
                                          : QStringLiteral("conversaciones, de todas las redes")));
    } else {
        subtitulo_->setText(QStringLiteral("Chats de todos los canales"));
    }
    // Finds the table row of the provider's filter, so the box and its explanation also follow a
    // filter that was set elsewhere.
    for (int i = 0; i < int(std::size(kVistas)); ++i) {
        if (kVistas[i].filtro == c.filter()) {
            vista_->setCurrentIndex(i);
            explicacion_->setTexto(QString::fromUtf8(kVistas[i].explicacion));
        }
    }
    refrescarRedes();
    // The line appears only over a list that was loaded before. When the state itself is an error,
    // refrescarCuerpo deals with it in the body.
    const bool errorVisible = c.error().has_value() && c.state() == LoadState::ready;
    errorDeLista_->setVisible(errorVisible);
    if (errorVisible) {
        textoDeError_->setText(QStringLiteral("No se pudo actualizar. ") + *c.error());
    }
    cargandoLista_->setVisible(c.loadingList());
    // The header's height follows what it shows now (the channel bar, the error line).
    cabecera_->updateGeometry();
    refrescarCuerpo();
    refrescarPaginas();
    if (nadaElegido_) {
        nadaElegido_->setVisible(!c.selected());
    }
}

// Rebuilds the channel tabs, but only when something they show has changed. With fewer than two
// channels there is nothing to choose between, and the whole row is hidden.
void ConversationsScreen::refrescarRedes() {
    const ConversationProvider& c = s_.conversaciones;
    const std::vector<ConversacionesPorRed> redes = c.redes();
    // A summary of what the tabs show: the chosen channel, or "*" for none, then each channel with
    // its unseen count. Channels "a" with 3 unseen and "b" with 0, none chosen, give "*|a:3|b:0".
    QString claves = redes.size() < 2 ? QString() : c.channel().value_or(QStringLiteral("*"));
    if (redes.size() >= 2) {
        for (const ConversacionesPorRed& red : redes) {
            claves +=
                QLatin1Char('|') + red.channel + QLatin1Char(':') + QString::number(red.sinVer);
        }
    }
    // An equal key means the tabs are up to date, and leaving them keeps their keyboard focus.
    // After construir redes_ is null, which forces a new row.
    if (redes_ && claves == clavesDeRedes_) {
        return;
    }
    clavesDeRedes_ = claves;
    auto* lugar =
        cabecera_->widget()->findChild<QWidget*>(QStringLiteral("bandeja-lugar-de-redes"));
    int desplazado = 0;
    if (redes_) {
        // The sideways scroll is carried over to the new row, so an unseen count that changes does
        // not throw the user back to the start.
        desplazado = static_cast<FilaDesplazable*>(redes_)->offset();
        lugar->layout()->removeWidget(redes_);
        retirar(redes_);
        redes_ = nullptr;
    }
    lugar->setVisible(redes.size() >= 2);
    if (redes.size() < 2) {
        return;
    }
    auto* fila = new QWidget;
    auto* linea = new QHBoxLayout(fila);
    linea->setContentsMargins(0, 0, 0, 0);
    linea->setSpacing(8);
    auto* todas = new Pestana(Icono::conversaciones, QStringLiteral("Todas"),
                              AppTheme::of(this).primary, !c.channel(), c.sinVerTotal(), fila);
    todas->setObjectName(QStringLiteral("pestana:todas"));
    connect(todas, &QAbstractButton::clicked, this,
            [this] { s_.conversaciones.setChannelFilter(std::nullopt); });
    linea->addWidget(todas);
    for (const ConversacionesPorRed& red : redes) {
        auto* pestana = new Pestana(
            ChannelChip::iconFor(red.channel), ChannelChip::nameFor(red.channel),
            AppColors::forChannel(red.channel), c.channel() == red.channel, red.sinVer, fila);
        pestana->setObjectName(QStringLiteral("pestana:") + red.channel);
        // A copy for the handler, because `redes` is local and gone by the time the tab is
        // clicked.
        const QString canal = red.channel;
        connect(pestana, &QAbstractButton::clicked, this,
                [this, canal] { s_.conversaciones.setChannelFilter(canal); });
        linea->addWidget(pestana);
    }
    linea->addStretch();
    auto* desplazable = new FilaDesplazable(fila, lugar);
    desplazable->setObjectName(QStringLiteral("bandeja-redes"));
    desplazable->setFixedHeight(40);
    lugar->layout()->addWidget(desplazable);
    desplazable->show();
    desplazable->horizontalScrollBar()->setValue(desplazado);
    redes_ = desplazable;
}

// Shows the list whenever the provider has rows, whatever its state, so a reload or a failed one
// does not blank the page. Without rows the state picks a spinner, an error or an empty notice.
void ConversationsScreen::refrescarCuerpo() {
    const ConversationProvider& c = s_.conversaciones;
    const std::vector<Conversation> conversaciones = c.conversations();
    if (!conversaciones.empty()) {
        const QString clave = claveDeLista();
        const QString elegida = c.selected() ? c.selected()->id : QString();
        // Only a different view moves the scroll bar to its saved place; an update of the same
        // view leaves the user where they were.
        const bool otra = clave != claveMostrada_;
        restaurando_ = true;
        modelo_->poner(conversaciones, elegida, s_.reloj.ahora());
        if (otra) {
            claveMostrada_ = clave;
            // Lays the rows out right away, because setValue is cut to the bar's range and that
            // range would still be the one of the previous page.
            lista_->doItemsLayout();
            lista_->verticalScrollBar()->setValue(desplazamientos_.value(clave, 0));
        }
        restaurando_ = false;
        tirar_->setActivo(true);
        cuerpo_->setCurrentWidget(lista_);
        return;
    }
    restaurando_ = true;
    // Emptying the list moves the scroll bar to 0; the mark keeps that 0 from being saved as the
    // user's place.
    modelo_->poner({}, QString(), s_.reloj.ahora());
    restaurando_ = false;
    // With no key, the next rows count as another view, even with the same filters, and get their
    // saved place back.
    claveMostrada_.clear();
    tirar_->setActivo(false);

    QString clave;
    QWidget* nuevo = nullptr;
    switch (c.state()) {
        case LoadState::idle:
        case LoadState::loading:
            clave = QStringLiteral("cargando");
            // The key names the notice already on show. An equal one means that it can stay, so
            // repeated signals do not restart the spinner or replace a button under the pointer.
            if (clave != textoDelEstado_) {
                nuevo = cargandoCentrado(QStringLiteral("bandeja-cargando"));
            }
            break;
        case LoadState::error: {
            const QString texto = c.error().value_or(QStringLiteral("Error al cargar"));
            // The text is part of the key, so a different error makes a new notice.
            clave = QStringLiteral("error:") + texto;
            if (clave != textoDelEstado_) {
                auto* error =
                    new ErrorState(texto, [this] { s_.conversaciones.loadConversations(); });
                error->setObjectName(QStringLiteral("bandeja-error"));
                nuevo = error;
            }
            break;
        }
        case LoadState::ready: {
            const QString texto =
                conFiltros()
                    ? QStringLiteral("No hay conversaciones que coincidan con estos filtros.")
                    : QStringLiteral(
                          "Cuando alguien escriba al bot por cualquier canal, aparecerá aquí.");
            clave = QStringLiteral("vacia:") + texto;
            if (clave != textoDelEstado_) {
                auto* vacia = new EmptyState(Icono::conversaciones,
                                             QStringLiteral("Sin conversaciones"), texto);
                vacia->setObjectName(QStringLiteral("bandeja-vacia"));
                nuevo = vacia;
            }
            break;
        }
    }
    // The key and the widget are set together here and cleared together in construir. So when
    // nothing new was made, estadoDelCuerpo_ still holds a notice to show below.
    if (nuevo) {
        if (estadoDelCuerpo_) {
            cuerpo_->removeWidget(estadoDelCuerpo_);
            retirar(estadoDelCuerpo_);
        }
        textoDelEstado_ = clave;
        estadoDelCuerpo_ = nuevo;
        cuerpo_->addWidget(nuevo);
    }
    cuerpo_->setCurrentWidget(estadoDelCuerpo_);
}

void ConversationsScreen::refrescarPaginas() {
    const ConversationProvider& c = s_.conversaciones;
    const int porPagina = ConversationProvider::kPorPagina;
    // The pager also stays beyond page 1 when the total has dropped to a single page, so there is
    // a way back.
    paginas_->setVisible(c.total() > porPagina || c.page() > 1);
    const bool libre = !c.loadingList();
    anterior_->setEnabled(libre && c.page() > 1);
    // There is a next page while the pages so far do not cover the total. With 20 to a page and 57
    // in all, page 2 gives 40 < 57 and page 3 gives 60, which ends it.
    siguiente_->setEnabled(libre && c.page() * porPagina < c.total());
    pagina_->setText(QStringLiteral("Página ") + QString::number(c.page()));
}
