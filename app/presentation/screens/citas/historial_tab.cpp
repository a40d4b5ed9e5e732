/*
 * Draws the attendance history and sends what the user does to the provider. Free functions turn a
 * state, the totals and one visit into widgets; the tab sets them around a search field, filter
 * chips and a scroll area that it makes once, in the constructor. The provider holds the page,
 * filter, search and visits, and each `changed` from it runs `pintar`, which rebuilds the totals
 * and the content under the chips from that state. A press, a search or a pull therefore calls the
 * provider and leaves the redraw to the signal.
 */
#include "presentation/screens/citas/historial_tab.h"

#include "core/theme/app_theme.h"
#include "core/utils/fechas.h"
#include "presentation/providers/historial_provider.h"
#include "presentation/widgets/app_card.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/content_container.h"
#include "presentation/widgets/estados.h"
#include "presentation/widgets/fila_desplazable.h"
#include "presentation/widgets/fila_que_se_parte.h"
#include "presentation/widgets/opciones.h"
#include "presentation/widgets/pildora_tenida.h"
#include "presentation/widgets/retirar.h"
#include "presentation/widgets/tirar_para_refrescar.h"

#include <QAction>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace {

// Shared by the detail lines and the "Ver su ficha" button, so that their icons have the same
// width and line up in one column.
constexpr int kLadoDelIcono = 14;
constexpr int kEntreIconoYTexto = 6;

// The state's pill: its icon and label in its colour on a tint of it.
PildoraTenida* pildoraDeAsistencia(const AspectoDeAsistencia& aspecto, QWidget* parent) {
    return new PildoraTenida(aspecto.etiqueta, aspecto.color, aspecto.icono, parent);
}

// One total: the number in bold and in its colour over its label, on a tint of that colour.
class DatoDelResumen final : public QWidget {
public:
    DatoDelResumen(qint64 cuenta, const QString& etiqueta, const QColor& color,
                   const QString& clave, QWidget* parent = nullptr)
        : QWidget(parent), color_(color) {
        setObjectName(clave);
        // Fixed both ways: the chip keeps the size its two labels ask for and is not stretched by
        // the row.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        auto* columna = new QVBoxLayout(this);
        // One pixel more on every side than the tint: the wrapping row sets its pieces 6 apart,
        // so the chips stand 8 apart.
        columna->setContentsMargins(13, 9, 13, 9);
        columna->setSpacing(0);
        QLabel* numero = textoPlano(QString::number(cuenta), this);
        numero->setObjectName(QStringLiteral("dato-numero"));
        QFont grande = numero->font();
        grande.setPixelSize(18);
        grande.setWeight(QFont::Bold);
        numero->setFont(grande);
        // QLabel paints its text with the `WindowText` role, so changing that one role of a copied
        // palette colours the number alone; the label below keeps its muted colour.
        QPalette tinta = numero->palette();
        tinta.setColor(QPalette::WindowText, color);
        numero->setPalette(tinta);
        columna->addWidget(numero);
        QLabel* texto = notaPequena(etiqueta, this);
        texto->setObjectName(QStringLiteral("dato-etiqueta"));
        // Kept on one line so that the size hint, which is the chip's fixed size, covers the whole
        // label.
        texto->setWordWrap(false);
        columna->addWidget(texto);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath forma;
        // The inset of 1 uses up the extra pixel of the margins: of the 13 at the sides 12 are
        // left inside the tint, and of the 9 above and below 8.
        forma.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 10, 10);
        p.fillPath(forma, conOpacidad(color_, 0.12));
    }

private:
    QColor color_;
};

// A detail line of a row: a small muted icon and a small muted text.
QWidget* lineaDeVisita(Icono icono_, const QString& texto, const char* clave, QWidget* parent) {
    const AppTheme& tema = AppTheme::of(parent);
    auto* fila = new QWidget(parent);
    fila->setObjectName(QString::fromLatin1(clave));
    auto* linea = new QHBoxLayout(fila);
    linea->setContentsMargins(0, 0, 0, 0);
    linea->setSpacing(kEntreIconoYTexto);
    auto* glifo = new QLabel(fila);
    glifo->setPixmap(icono(icono_, tema.onSurfaceVariant).pixmap(kLadoDelIcono, kLadoDelIcono));
    // The box is 3 pixels taller than the icon, which is centred in it. Aligned to the top, it
    // stays beside the first line when the text takes several.
    glifo->setFixedSize(kLadoDelIcono, 17);
    glifo->setAlignment(Qt::AlignCenter);
    linea->addWidget(glifo, 0, Qt::AlignTop);
    QLabel* valor = notaPequena(texto, fila);
    valor->setObjectName(QStringLiteral("linea-texto"));
    // Selectable, so that a phone number or an identity number can be copied from the card.
    valor->setTextInteractionFlags(Qt::TextSelectableByMouse);
    linea->addWidget(valor, 1);
    return fila;
}

// A compact text button moved back by its own padding (the sheet's 8 pixels), so that its
// icon stands in the column of the detail lines' icons.
class BotonAlBorde final : public QWidget {
public:
    static constexpr int kRelleno = 8;

    BotonAlBorde(QPushButton* boton, QWidget* parent) : QWidget(parent), boton_(boton) {
        // The wrapper becomes the button's parent, so it deletes it and clips what lies outside
        // its own rectangle. There is no layout here: `resizeEvent` places the button by hand.
        boton_->setParent(this);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    // The 8 pixels that stick out on the left take no room. A button that asks for 120 makes the
    // wrapper ask for 112, and placed at -8 its right edge falls exactly at 112.
    QSize sizeHint() const override { return boton_->sizeHint() - QSize(kRelleno, 0); }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void resizeEvent(QResizeEvent*) override {
        // The width is the button's own hint, not the wrapper's: the column may stretch the
        // wrapper across the card, and the button must stay compact at the left.
        boton_->setGeometry(-kRelleno, 0, boton_->sizeHint().width(), height());
    }

private:
    QPushButton* boton_;
};

// Gives both buttons the look of a state that is not the current one; `filaDeVisita` then
// overwrites `variante` and the icon on the button of the current state.
QPushButton* botonDeAsistencia(const QString& texto, Icono glifo, const char* clave,
                               QWidget* parent) {
    auto* boton = new QPushButton(texto, parent);
    boton->setObjectName(QString::fromLatin1(clave));
    boton->setIcon(icono(glifo, AppTheme::of(parent).primary));
    boton->setIconSize(QSize(18, 18));
    boton->setProperty("variante", QStringLiteral("outlined"));
    return boton;
}

// Counts the unmarked visits too: with 0, 0, 0 and 3 the row is still shown, with three zeros and
// "Sin apuntar".
bool sinNingunTotal(const ResumenDelHistorial& r) {
    return r.cumplidas == 0 && r.noVinieron == 0 && r.canceladas == 0 && r.sinMarcar == 0;
}

}  // namespace

// Decides the pill only. The buttons of `filaDeVisita` go by `vino()`, `falto()` and `anulada()`
// of the visit, so a new state has to be dealt with in both places.
AspectoDeAsistencia aspectoDeAsistencia(const QString& estado, const AppTheme& tema) {
    if (estado == u"cumplida") {
        return {Icono::checkCirculo, QColor::fromRgba(AppColors::kVerde), QStringLiteral("Vino")};
    }
    if (estado == u"no_vino") {
        return {Icono::cerrar, tema.error, QStringLiteral("No vino")};
    }
    if (estado == u"cancelada") {
        return {Icono::calendario, tema.onSurfaceVariant, QStringLiteral("Cancelada")};
    }
    return {Icono::pregunta, QColor::fromRgba(AppColors::kAmbar), QStringLiteral("Sin apuntar")};
}

QWidget* resumenDelHistorial(const std::optional<ResumenDelHistorial>& resumen, QWidget* parent) {
    if (!resumen || sinNingunTotal(*resumen)) {
        return nullptr;
    }
    const AppTheme& tema = AppTheme::of(parent);
    auto* fila = new FilaQueSeParte(parent);
    fila->setObjectName(QStringLiteral("historial-resumen"));
    fila->agregar(new DatoDelResumen(resumen->cumplidas, QStringLiteral("Vinieron"),
                                     QColor::fromRgba(AppColors::kVerde),
                                     QStringLiteral("resumen-cumplidas")));
    fila->agregar(new DatoDelResumen(resumen->noVinieron, QStringLiteral("No vinieron"), tema.error,
                                     QStringLiteral("resumen-no-vinieron")));
    fila->agregar(new DatoDelResumen(resumen->canceladas, QStringLiteral("Canceladas"),
                                     tema.onSurfaceVariant, QStringLiteral("resumen-canceladas")));
    // The first three chips stay even at 0, this one does not: totals of 4, 0, 1 and 0 give three
    // chips reading 4, 0 and 1.
    if (resumen->sinMarcar > 0) {
        fila->agregar(new DatoDelResumen(resumen->sinMarcar, QStringLiteral("Sin apuntar"),
                                         QColor::fromRgba(AppColors::kAmbar),
                                         QStringLiteral("resumen-sin-marcar")));
    }
    return fila;
}

// Fills a body column from top to bottom and hands it to the card at the end. `acciones.marcar`
// must hold a function unless the visit is cancelled: the buttons call it without a test, and
// calling an empty `std::function` throws.
AppCard* filaDeVisita(const VisitaDelHistorial& visita, bool marcando, AccionesDeVisita acciones,
                      QWidget* parent) {
    const AppTheme& tema = AppTheme::of(parent);
    auto* cuerpo = new QWidget;
    auto* columna = new QVBoxLayout(cuerpo);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(4);

    auto* cabeza = new QHBoxLayout;
    cabeza->setSpacing(12);
    QLabel* nombre = rotulo(visita.paciente, cuerpo);
    nombre->setObjectName(QStringLiteral("visita-paciente"));
    nombre->setFont(tema.textStyle(TextStyle::labelLarge, nombre->font()));
    // The name takes the width that the pill leaves, which pushes the pill to the right edge.
    cabeza->addWidget(nombre, 1, Qt::AlignVCenter);
    auto* pildora = pildoraDeAsistencia(aspectoDeAsistencia(visita.estado, tema), cuerpo);
    pildora->setObjectName(QStringLiteral("visita-estado"));
    cabeza->addWidget(pildora, 0, Qt::AlignTop);
    columna->addLayout(cabeza);
    columna->addSpacing(4);

    columna->addWidget(lineaDeVisita(Icono::calendario,
                                     diaEnPalabras(visita.dia) + QStringLiteral(" · ") + visita.hora,
                                     "visita-cuando", cuerpo));
    // Optional data without a value adds no line, so the card's height varies from visit to visit.
    if (visita.profesional) {
        columna->addWidget(
            lineaDeVisita(Icono::persona, *visita.profesional, "visita-profesional", cuerpo));
    }
    if (visita.especialidad) {
        columna->addWidget(
            lineaDeVisita(Icono::etiqueta, *visita.especialidad, "visita-especialidad", cuerpo));
    }
    // Empty text counts as no number; otherwise the line would read just "CI ".
    if (visita.cedula && !visita.cedula->isEmpty()) {
        columna->addWidget(lineaDeVisita(Icono::archivo, QStringLiteral("CI ") + *visita.cedula,
                                         "visita-cedula", cuerpo));
    }
    if (acciones.verFicha) {
        auto* ficha = new QPushButton(icono(Icono::carpetaCompartida, tema.primary),
                                      QStringLiteral("Ver su ficha"), cuerpo);
        ficha->setObjectName(QStringLiteral("visita-ficha"));
        ficha->setProperty("variante", QStringLiteral("text"));
        ficha->setProperty("compacto", true);
        ficha->setIconSize(QSize(kLadoDelIcono, kLadoDelIcono));
        // Moved into the connection, which leaves `acciones.verFicha` unusable from here on;
        // nothing below reads it. With the button as context the connection ends when the button
        // is destroyed.
        QObject::connect(ficha, &QPushButton::clicked, ficha, std::move(acciones.verFicha));
        columna->addWidget(new BotonAlBorde(ficha, cuerpo));
    }
    if (visita.contacto && !visita.contacto->isEmpty()) {
        columna->addWidget(
            lineaDeVisita(Icono::telefono, *visita.contacto, "visita-contacto", cuerpo));
    }
    if (visita.marcadaPor) {
        columna->addWidget(lineaDeVisita(Icono::visto,
                                         QStringLiteral("Lo apuntó ") + *visita.marcadaPor,
                                         "visita-marcada-por", cuerpo));
    }

    // A cancelled visit has no attendance to note, so it gets neither button.
    if (!visita.anulada()) {
        columna->addSpacing(8);
        auto* botones = new QHBoxLayout;
        botones->setSpacing(8);
        QPushButton* vino =
            botonDeAsistencia(QStringLiteral("Vino"), Icono::visto, "visita-vino", cuerpo);
        QPushButton* noVino =
            botonDeAsistencia(QStringLiteral("No vino"), Icono::cerrar, "visita-no-vino", cuerpo);
        // The current state's button stays filled and does nothing, also while a mark is saved.
        if (visita.vino()) {
            // Left enabled but without a connection: that is why pressing it does nothing, and why
            // it is not greyed while a mark is being saved.
            vino->setProperty("variante", QStringLiteral("filled"));
            vino->setIcon(icono(Icono::visto, tema.onPrimary));
        } else {
            // `marcando` is fixed when the card is built; the button wakes up again because
            // `pintar` builds new cards, not because this one is updated.
            vino->setEnabled(!marcando);
            // Copied, not moved: when the visit is still unmarked, "No vino" below needs the same
            // function.
            QObject::connect(vino, &QPushButton::clicked, vino,
                             [marcar = acciones.marcar] { marcar(true); });
        }
        if (visita.falto()) {
            // The same rule as for "Vino", with the danger look for an absence. An unmarked visit
            // goes through both `else` branches and so has two working buttons.
            noVino->setProperty("variante", QStringLiteral("peligro"));
            noVino->setIcon(icono(Icono::cerrar, tema.onError));
        } else {
            noVino->setEnabled(!marcando);
            QObject::connect(noVino, &QPushButton::clicked, noVino,
                             [marcar = acciones.marcar] { marcar(false); });
        }
        botones->addWidget(vino, 1);
        botones->addWidget(noVino, 1);
        columna->addLayout(botones);
    }

    auto* tarjeta = new AppCard(cuerpo, QMargins(16, 14, 16, 14), {}, parent);
    tarjeta->setObjectName(QStringLiteral("visita-") + visita.id);
    return tarjeta;
}

// `historial_` and `historialVivo_` stand for the same object. The reference makes the calls; the
// pointer turns null when the provider is destroyed, so code that may run later has to test the
// pointer before it touches the reference.
HistorialTab::HistorialTab(HistorialProvider& historial,
                           std::function<void(QString pacienteId)> verFichaDelPaciente,
                           QWidget* parent)
    : QWidget(parent),
      historial_(historial),
      historialVivo_(&historial),
      verFicha_(std::move(verFichaDelPaciente)) {
    setObjectName(QStringLiteral("historial"));
    const AppTheme& tema = AppTheme::of(parent);
    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);

    auto* columnaDeLista = new QWidget;
    auto* columna = new QVBoxLayout(columnaDeLista);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(12);
    // An empty slot that holds the place above the search field, so that `pintar` can add or
    // remove the totals without moving anything else.
    lugarDelResumen_ = new QVBoxLayout;
    lugarDelResumen_->setContentsMargins(0, 0, 0, 0);
    columna->addLayout(lugarDelResumen_);

    buscar_ = new QLineEdit(columnaDeLista);
    buscar_->setObjectName(QStringLiteral("historial-buscar"));
    buscar_->setPlaceholderText(QStringLiteral("Buscar por nombre o cédula…"));
    buscar_->addAction(icono(Icono::buscarPersona, tema.onSurfaceVariant),
                       QLineEdit::LeadingPosition);
    QAction* limpiar = buscar_->addAction(icono(Icono::cerrar, tema.onSurfaceVariant),
                                          QLineEdit::TrailingPosition);
    limpiar->setObjectName(QStringLiteral("historial-limpiar"));
    limpiar->setToolTip(QStringLiteral("Borrar la búsqueda"));
    // Hidden by hand at first, since `textChanged` is not sent for a field that starts out empty.
    limpiar->setVisible(false);
    connect(buscar_, &QLineEdit::textChanged, limpiar,
            [limpiar](const QString& texto) { limpiar->setVisible(!texto.isEmpty()); });
    // Emptying the field only hides the cross: `textChanged` is not tied to the search. The
    // provider has to be told separately, or the list would stay filtered by the old text.
    connect(limpiar, &QAction::triggered, this, [this] {
        buscar_->clear();
        buscar(QString());
    });
    connect(buscar_, &QLineEdit::returnPressed, this, [this] { buscar(buscar_->text()); });
    columna->addWidget(buscar_);

    // Each choice has the value the provider understands, its label and its object name. The value
    // goes out through `cambiarEstado` and comes back through `estado()` to mark the chip.
    const QList<Opcion> opciones{
        {QString::fromLatin1(HistorialProvider::kSinMarcar), QStringLiteral("Faltan por apuntar"),
         QStringLiteral("historial-filtro-sin_marcar")},
        {QString::fromLatin1(HistorialProvider::kTodas), QStringLiteral("Todas"),
         QStringLiteral("historial-filtro-todas")},
        {QString::fromLatin1(HistorialProvider::kCumplida), QStringLiteral("Vinieron"),
         QStringLiteral("historial-filtro-cumplida")},
        {QString::fromLatin1(HistorialProvider::kNoVino), QStringLiteral("No vinieron"),
         QStringLiteral("historial-filtro-no_vino")},
        {QString::fromLatin1(HistorialProvider::kCancelada), QStringLiteral("Canceladas"),
         QStringLiteral("historial-filtro-cancelada")}};
    filtros_ = new ChoiceChips(opciones);
    for (const Opcion& opcion : opciones) {
        // The value is copied into the handler because `opciones` ends with the constructor.
        connect(filtros_->chip(opcion.valor), &QPushButton::clicked, this,
                [this, valor = opcion.valor] {
                    if (historialVivo_) {
                        historial_.cambiarEstado(valor);
                    }
                });
    }
    auto* filaDeFiltros = new FilaDesplazable(filtros_, columnaDeLista);
    filaDeFiltros->setObjectName(QStringLiteral("historial-filtros"));
    columna->addWidget(filaDeFiltros);

    lugar_ = new QVBoxLayout;
    lugar_->setContentsMargins(0, 0, 0, 0);
    columna->addLayout(lugar_);
    columna->addStretch();

    // The callback returns the task of `recargar`, so whoever runs it can await the end of the
    // reload. `lista_` must be set before the first `pintar`, which passes it on.
    lista_ = columnaDesplazable(
        columnaDeLista, QStringLiteral("lista-del-historial"), [this] { return recargar(); }, this);
    raiz->addWidget(lista_);

    connect(&historial_, &SessionNotifier::changed, this, &HistorialTab::pintar);
    // Draws at once what the provider already holds. It comes after the chips, both slots and the
    // scroll area, since `pintar` uses them without a null test.
    pintar();
    // Runs once control is back in the event loop, with the tab fully built; having the tab as
    // context, it is dropped if the tab is gone by then. A provider that has already loaded is not
    // asked again.
    QTimer::singleShot(0, this, [this] {
        if (historialVivo_ && historial_.estadoDeCarga() == LoadState::idle) {
            historial_.load();
        }
    });
}

void HistorialTab::buscar(const QString& texto) {
    if (historialVivo_) {
        historial_.cambiarBusqueda(texto);
    }
}

// Ends at once without a provider, so a pull still gets a task that finishes. Nothing of the tab
// is touched after the await, which is why no pointer to it is kept.
QCoro::Task<void> HistorialTab::recargar() {
    if (!historialVivo_) {
        co_return;
    }
    const bool showSpinner = false;
    co_await historial_.load(showSpinner);
}

// `id` is taken by value because the coroutine outlives the call and a redraw may destroy the card
// it came from. Success shows nothing here; only a returned text is reported.
QCoro::Task<void> HistorialTab::marcar(QString id, bool vino) {
    const QPointer<HistorialTab> vivo(this);
    if (!historialVivo_) {
        co_return;
    }
    const std::optional<QString> error = co_await historial_.marcar(id, vino);
    // The tab may have been closed during the wait, so `vivo` is tested before `this` is used for
    // the message.
    if (!vivo || !error) {
        co_return;
    }
    showAppSnack(this, *error, true);
}

void HistorialTab::pintar() {
    if (!historialVivo_) {
        return;
    }
    // The chip follows the provider, not the press, so a filter left there on an earlier visit is
    // marked too when the tab is built again.
    filtros_->setSeleccion(historial_.estado());
    if (resumen_) {
        // Taken out of the slot before it is retired, so that old and new totals never share it.
        lugarDelResumen_->removeWidget(resumen_);
        retirar(resumen_);
    }
    // May be null, which leaves the slot empty and makes the next call skip the removal.
    resumen_ = resumenDelHistorial(historial_.resumen(), this);
    if (resumen_) {
        lugarDelResumen_->addWidget(resumen_);
        // The row is created with the tab as parent and `addWidget` moves it to the list's column.
        // A widget that changes parent becomes hidden, hence the explicit `show()`.
        resumen_->show();
    }

    // The returned piece is kept, because the next call needs it to know what to replace.
    contenido_ = reemplazarPieza(lugar_, contenido_, contenido(), lista_);
}

// Picks one view for the provider's state and returns it newly made and without a parent; `pintar`
// puts it in place. Loading and error replace the rows and the pager altogether.
QWidget* HistorialTab::contenido() {
    switch (historial_.estadoDeCarga()) {
        case LoadState::loading:
            return cargandoCentrado(QStringLiteral("historial-cargando"));
        case LoadState::error: {
            auto* error = new EmptyState(
                Icono::errorContorno, QStringLiteral("No se pudo cargar el historial"),
                historial_.error().value_or(QString()), QStringLiteral("Reintentar"), [this] {
                    if (historialVivo_) {
                        historial_.load();
                    }
                });
            error->setObjectName(QStringLiteral("historial-error"));
            // The theme is asked of the tab because the error view has no parent yet.
            error->actionButton()->setIcon(icono(Icono::refrescar, AppTheme::of(this).onPrimary));
            return error;
        }
        // Idle is drawn like ready: before the first load, with no visits, the empty view stands
        // there until the timer of the constructor starts the load.
        case LoadState::idle:
        case LoadState::ready:
            break;
    }
    return historial_.visitas().empty() ? vacio() : visitas();
}

QWidget* HistorialTab::visitas() {
    auto* filas = new QWidget;
    filas->setObjectName(QStringLiteral("historial-visitas"));
    auto* columna = new QVBoxLayout(filas);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(12);
    for (const VisitaDelHistorial& visita : historial_.visitas()) {
        AccionesDeVisita acciones;
        // Keeps a copy of the id, not the visit: `visita` refers into the provider's list, which
        // may change while the card is on screen. The task is dropped on purpose; a QCoro task
        // runs on without its handle.
        acciones.marcar = [this, id = visita.id](bool vino) {
            marcar(id, vino);
        };
        // Needs both a way to open cards and a visit tied to a patient; otherwise `verFicha` stays
        // empty and the row leaves the button out.
        if (verFicha_ && visita.pacienteId) {
            acciones.verFicha = [ver = verFicha_, paciente = *visita.pacienteId] {
                ver(paciente);
            };
        }
        columna->addWidget(filaDeVisita(visita, historial_.marcando(), std::move(acciones), filas));
    }
    // A single page has no pager. The last of several has no more to offer but still needs the way
    // back, hence the second test.
    if (historial_.hayMas() || historial_.pagina() > 1) {
        columna->addWidget(paginas());
    }
    return filas;
}

// Both handlers keep the page number that was drawn. On page 2 they ask for 1 and 3, and two quick
// presses of "Siguientes" before a redraw both ask for 3, so no page is skipped.
QWidget* HistorialTab::paginas() {
    const AppTheme& tema = AppTheme::of(this);
    const int pagina = historial_.pagina();
    auto* pie = new QWidget;
    pie->setObjectName(QStringLiteral("historial-paginas"));
    auto* fila = new QHBoxLayout(pie);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(8);
    fila->addStretch();
    auto* anteriores =
        new QPushButton(icono(Icono::izquierda, tema.primary), QStringLiteral("Anteriores"), pie);
    anteriores->setObjectName(QStringLiteral("historial-anteriores"));
    anteriores->setProperty("variante", QStringLiteral("text"));
    // Off on page 1, so page 0 is never asked for.
    anteriores->setEnabled(pagina >= 2);
    connect(anteriores, &QPushButton::clicked, this, [this, pagina] {
        if (historialVivo_) {
            historial_.irA(pagina - 1);
        }
    });
    fila->addWidget(anteriores);
    QLabel* numero = notaPequena(QStringLiteral("Página ") + QString::number(pagina), pie);
    numero->setObjectName(QStringLiteral("historial-pagina"));
    numero->setWordWrap(false);
    fila->addWidget(numero);
    auto* siguientes =
        new QPushButton(icono(Icono::derecha, tema.primary), QStringLiteral("Siguientes"), pie);
    siguientes->setObjectName(QStringLiteral("historial-siguientes"));
    siguientes->setProperty("variante", QStringLiteral("text"));
    // The chevron after the text.
    siguientes->setLayoutDirection(Qt::RightToLeft);
    siguientes->setEnabled(historial_.hayMas());
    connect(siguientes, &QPushButton::clicked, this, [this, pagina] {
        if (historialVivo_) {
            historial_.irA(pagina + 1);
        }
    });
    fila->addWidget(siguientes);
    fila->addStretch();
    return pie;
}

QWidget* HistorialTab::vacio() {
    EmptyState* vacio = nullptr;
    // The search is tested first: with a text that matches nobody under the "sin_marcar" filter,
    // saying that no one is left to mark would be misleading.
    if (!historial_.busqueda().isEmpty()) {
        vacio = new EmptyState(
            Icono::buscarPersona, QStringLiteral("Nadie con ese nombre"),
            QStringLiteral("Prueba con el apellido, con parte del nombre, o con la cédula."));
    } else if (historial_.estado() == u"sin_marcar") {
        vacio = new EmptyState(
            Icono::reloj, QStringLiteral("No falta nadie por apuntar"),
            QStringLiteral("Cuando pase una cita saldrá aquí para decir si el paciente vino."));
    } else {
        vacio = new EmptyState(Icono::reloj, QStringLiteral("Todavía no hay visitas"),
                               QStringLiteral("Aquí van quedando las citas que ya pasaron, con el "
                                              "día, la hora, con quién fue y de qué."));
    }
    vacio->setObjectName(QStringLiteral("historial-vacio"));
    return vacio;
}
