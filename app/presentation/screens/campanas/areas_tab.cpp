/*
 * Shows client areas in a tab: a fixed explanation, a card of suggested people to tick and one
 * card per area, drawn from CampanasProvider. The provider's changed signal runs pintar, which
 * picks the view from the load state and then redraws suggestions and areas where their data
 * differs from what is shown. ponerVista has to come first there, because it builds the layouts
 * the other two fill. User actions are coroutines that ask or show something and call the
 * provider, leaving the redraw of the areas to that signal. The tab, the provider or a sheet may
 * go during a wait, so guarded pointers are tested afterwards.
 */
#include "presentation/screens/campanas/areas_tab.h"

#include "core/theme/app_theme.h"
#include "presentation/providers/campanas_provider.h"
#include "presentation/screens/campanas/canal_de_campana.h"
#include "presentation/widgets/app_card.h"
#include "presentation/widgets/app_list_view.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/boton_flotante.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/estados.h"
#include "presentation/widgets/fila_de_marca.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/opciones.h"
#include "presentation/widgets/preguntar.h"
#include "presentation/widgets/retirar.h"
#include "presentation/widgets/tirar_para_refrescar.h"

#include <QAbstractListModel>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

namespace {

// Fixes the second argument to "Web" in one place, so that a member's row and a suggestion's row
// word the same channel alike.
QString canalDelArea(const QString& canal) {
    return etiquetaDeCanal(canal, QStringLiteral("Web"));
}

// The opt-out is tested first and hides the rest: someone with both `pidioBaja` and `alcanzable`
// set reads as having asked for no promotions, with no channel named. Otherwise the channel is
// named, followed by Meta's restriction when the person cannot be reached.
QString subtituloDelMiembro(const ContactoDeArea& c) {
    if (c.pidioBaja) {
        return QStringLiteral("Pidió no recibir promociones");
    }
    if (c.alcanzable) {
        return canalDelArea(c.canal);
    }
    return canalDelArea(c.canal) + QStringLiteral(" · Meta no permite promociones por aquí");
}

// The members of an area as rows of the kit's list: the check or the blocked sign by
// `alcanzable`, the name, the subtitle, and the remove button at the end.
class ModeloDeGenteDelArea final : public QAbstractListModel {
public:
    ModeloDeGenteDelArea(std::vector<ContactoDeArea> gente, const AppTheme& tema, QObject* parent)
        : QAbstractListModel(parent),
          gente_(std::move(gente)),
          alcanzable_(icono(Icono::checkContorno, tema.primary)),
          fuera_(icono(Icono::prohibido, tema.error)),
          sacar_(icono(Icono::quitarContorno, tema.onSurfaceVariant)) {}

    int rowCount(const QModelIndex& padre = {}) const override {
        // A valid parent asks for the children of a row, and the rows of a flat list have none.
        return padre.isValid() ? 0 : int(gente_.size());
    }

    QVariant data(const QModelIndex& index, int rol) const override {
        if (!index.isValid() || index.row() >= int(gente_.size())) {
            return {};
        }
        const ContactoDeArea& c = gente_[std::size_t(index.row())];
        switch (rol) {
            case Qt::DisplayRole:
                return c.nombre;
            case RowDelegate::SubtitleRole:
                return subtituloDelMiembro(c);
            case Qt::DecorationRole:
                return c.alcanzable ? alcanzable_ : fuera_;
            case RowDelegate::ActionIconRole:
                return sacar_;
            case RowDelegate::ActionToolTipRole:
                return QStringLiteral("Sacar del área");
            case Qt::AccessibleTextRole:
                // The icon alone would not tell a screen reader why a person is blocked, so the
                // spoken text carries the subtitle after the name.
                return c.nombre + QStringLiteral(", ") + subtituloDelMiembro(c);
            default:
                return {};
        }
    }

    // A row out of range throws instead of reading past the end. The reference stays good while
    // the model lives, because nothing changes `gente_` after construction.
    const ContactoDeArea& en(int fila) const { return gente_.at(std::size_t(fila)); }

private:
    std::vector<ContactoDeArea> gente_;
    QIcon alcanzable_;
    QIcon fuera_;
    QIcon sacar_;
};

// The list as tall as its rows, so that the sheet fits a short area; a long one scrolls inside
// the height the sheet can take.
class ListaDeGenteDelArea final : public AppListView {
public:
    // The delegate and both size hints use this one height; if they differed, the sheet would be
    // fitted to a height the rows do not have.
    static constexpr int kAltoDeFila = 60;

    explicit ListaDeGenteDelArea(QWidget* parent) : AppListView(parent) {
        setItemDelegate(new RowDelegate(kAltoDeFila, this));
        setHasMore(false);
        // Opaque, so that a repaint of the rows does not paint the page and the shade under the
        // sheet; what lies below the last row is filled here.
        viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    }

    QSize sizeHint() const override {
        // Five rows ask for 5 × 60 = 300 pixels plus the frame above and below; without a model
        // only the frame is left.
        const int filas = model() ? model()->rowCount() : 0;
        return {AppListView::sizeHint().width(), filas * kAltoDeFila + 2 * frameWidth()};
    }
    void paintEvent(QPaintEvent* evento) override {
        {
            // The inner block ends this painter before the base class paints the rows, since Qt
            // allows only one active painter on a viewport at a time.
            QPainter fondo(viewport());
            fondo.fillRect(evento->rect(), AppTheme::of(this).surface);
        }
        AppListView::paintEvent(evento);
    }
    QSize minimumSizeHint() const override {
        // At most three rows are insisted on: one member needs 60 pixels and twenty need 180, each
        // plus the frame. The layout can therefore squeeze a long list, which then scrolls.
        const int filas = model() ? std::min(model()->rowCount(), 3) : 0;
        return {AppListView::minimumSizeHint().width(), filas * kAltoDeFila + 2 * frameWidth()};
    }
};

QString personasDelArea(qint64 cuantos) {
    // Only exactly 1 takes the singular, so an empty area reads "0 personas".
    return QString::number(cuantos) +
           (cuantos == 1 ? QStringLiteral(" persona") : QStringLiteral(" personas"));
}

// The text depends on no data, so the card is made once with the column and is left out of the
// later refreshes.
QWidget* porQueNoEsMandarATodos(QWidget* parent) {
    const CuerpoDeTarjeta c =
        cuerpoDeTarjeta(QStringLiteral("A quién se le puede escribir"), Icono::grupo);
    c.columna->addWidget(rotulo(
        QStringLiteral("No hay un botón de «mandar a todos», y es a propósito. Escribirle una "
                       "promoción a quien solo preguntó un horario es lo que sanciona la ley de "
                       "datos, y es también lo que hace que Meta le baje la calidad a tu número "
                       "de WhatsApp hasta limitarlo."),
        c.dentro));
    c.columna->addWidget(notaPequena(QStringLiteral("Ochenta clientes buenos no generan reportes. "
                                                    "Dos mil desconocidos te tumban el número en "
                                                    "dos campañas."),
                                     c.dentro));
    auto* tarjeta = new AppCard(c.dentro, QMargins(20, 20, 20, 20), {}, parent);
    tarjeta->setObjectName(QStringLiteral("areas-explicacion"));
    return tarjeta;
}

// What the two buttons of an area's card run. Both are copied into the signal connections, so
// whatever they capture has to remain usable after fichaDeArea returns.
struct AccionesDeFichaDeArea {
    std::function<void()> borrar;
    std::function<void()> abrir;
};

// Builds the card as a snapshot of `area`; a changed area gets a new card. The delete button is
// also handed back through `papelera`, which must not be null, so that pintar can switch it on and
// off without rebuilding the card. Object names start with the area's id, which keeps them apart
// between cards.
QWidget* fichaDeArea(const AreaDeClientes& area, bool guardando, AccionesDeFichaDeArea acciones,
                     QToolButton** papelera, QWidget* parent) {
    const QString clave = QStringLiteral("area-") + area.id;
    const CuerpoDeTarjeta c = cuerpoDeTarjeta();
    auto* cabeza = new QHBoxLayout;
    cabeza->setSpacing(8);
    QLabel* nombre = tituloDeTarjeta(area.nombre, c.dentro);
    nombre->setObjectName(clave + QStringLiteral("-nombre"));
    cabeza->addWidget(nombre, 1);
    *papelera = botonDeIcono(Icono::papelera, QStringLiteral("Borrar el área"),
                             clave + QStringLiteral("-borrar"), c.dentro,
                             AppTheme::of(parent).onSurfaceVariant);
    (*papelera)->setEnabled(!guardando);
    // With the card's content as the context, the connection ends when that content is destroyed.
    QObject::connect(*papelera, &QToolButton::clicked, c.dentro, acciones.borrar);
    cabeza->addWidget(*papelera, 0, Qt::AlignTop);
    c.columna->addLayout(cabeza);

    // With 12 members of whom 9 are reachable this is true: the reach figure takes the error role
    // and the note below explains the other 3. With 12 of 12 the figure stays muted and there is
    // no note.
    const bool faltan = area.alcanzables < area.cuantos;
    auto* cifras = new QHBoxLayout;
    cifras->setSpacing(0);
    QLabel* personas = textoPlano(personasDelArea(area.cuantos), c.dentro);
    personas->setObjectName(clave + QStringLiteral("-personas"));
    cifras->addWidget(personas);
    QLabel* alcance = textoPlano(
        QStringLiteral("  ·  le llega a ") + QString::number(area.alcanzables), c.dentro);
    alcance->setObjectName(clave + QStringLiteral("-alcance"));
    alcance->setProperty("rol", faltan ? QStringLiteral("error") : QStringLiteral("apagado"));
    cifras->addWidget(alcance);
    cifras->addStretch();
    c.columna->addLayout(cifras);
    if (faltan) {
        QLabel* nota = notaPequena(
            QStringLiteral("A los demás no, porque están en Instagram o Messenger —donde Meta no "
                           "permite promociones— o porque pidieron la baja."),
            c.dentro);
        nota->setObjectName(clave + QStringLiteral("-nota"));
        c.columna->addWidget(nota);
    }

    auto* ver = new QPushButton(QStringLiteral("Ver quién está dentro"), c.dentro);
    ver->setObjectName(clave + QStringLiteral("-ver"));
    ver->setProperty("variante", QStringLiteral("text"));
    ver->setIcon(icono(Icono::lista, AppTheme::of(parent).primary));
    QObject::connect(ver, &QPushButton::clicked, c.dentro, acciones.abrir);
    c.columna->addWidget(ver, 0, Qt::AlignLeft);

    auto* tarjeta = new AppCard(c.dentro, QMargins(20, 20, 20, 20), {}, parent);
    tarjeta->setObjectName(clave);
    return tarjeta;
}

// The members sheet's content: the area's name, then its members or the sentence for none.
QWidget* genteDelArea(const AreaDeClientes& area, std::vector<ContactoDeArea> gente,
                      ListaDeGenteDelArea** lista) {
    // Made without a parent; abrir passes it straight to the sheet it builds around it.
    auto* raiz = new QWidget;
    raiz->setObjectName(QStringLiteral("gente-del-area-cuerpo"));
    auto* columna = new QVBoxLayout(raiz);
    columna->setContentsMargins(16, 16, 16, 16);
    columna->setSpacing(12);
    QLabel* titulo = rotulo(area.nombre, raiz);
    titulo->setObjectName(QStringLiteral("gente-del-area-titulo"));
    titulo->setFont(AppTheme::of(nullptr).textStyle(TextStyle::titleLarge, titulo->font()));
    // In line with the rows, which keep a margin of their own.
    titulo->setContentsMargins(16, 0, 16, 0);
    columna->addWidget(titulo);
    *lista = nullptr;
    // With no members `lista` stays null, which tells abrir that there are no row buttons to
    // connect.
    if (gente.empty()) {
        QLabel* nadie = rotulo(QStringLiteral("Todavía no hay nadie. Se mete gente desde cada "
                                              "chat, con el botón «Añadir a un área»."),
                               raiz, "apagado");
        nadie->setObjectName(QStringLiteral("gente-del-area-nadie"));
        columna->addWidget(nadie);
        return raiz;
    }
    auto* vista = new ListaDeGenteDelArea(raiz);
    vista->setObjectName(QStringLiteral("gente-del-area-lista"));
    // The view is the model's parent, so the two go together. abrir relies on this exact model
    // type when it casts the view's model back.
    vista->setModel(new ModeloDeGenteDelArea(std::move(gente), AppTheme::of(nullptr), vista));
    columna->addWidget(vista, 1);
    *lista = vista;
    return raiz;
}

// The new-area dialog over `sobre`: the typed text, or none when it is cancelled.
QCoro::Task<std::optional<QString>> pedirNombreDeArea(QWidget* sobre) {
    HojaDeDialogo h = hojaDeDialogo(QStringLiteral("Nueva área"));
    QLabel* etiqueta = textoPlano(QStringLiteral("Nombre"), h.raiz);
    h.columna->addWidget(etiqueta);
    auto* campo = new QLineEdit(h.raiz);
    campo->setObjectName(QStringLiteral("nueva-area-nombre"));
    campo->setPlaceholderText(QStringLiteral("Clientes habituales"));
    campo->setAccessibleName(QStringLiteral("Nombre"));
    etiqueta->setBuddy(campo);
    h.columna->addWidget(campo);
    QLabel* ayuda = notaPequena(QStringLiteral("Ponle el nombre que uses tú. «Clientes "
                                               "habituales», «Mayoristas», «Interesados en el "
                                               "curso»."),
                                h.raiz);
    ayuda->setObjectName(QStringLiteral("nueva-area-ayuda"));
    h.columna->addWidget(ayuda);
    QPushButton* cancelar =
        h.boton(QStringLiteral("Cancelar"), QStringLiteral("nueva-area-cancelar"), "text");
    QPushButton* crear =
        h.boton(QStringLiteral("Crear"), QStringLiteral("nueva-area-crear"), "filled");
    AppSheet* hoja = h.hoja(sobre, QStringLiteral("nueva-area"), 440);
    // Read as it closes: the field goes with the sheet.
    auto texto = std::make_shared<QString>();
    // Shared by the Create button and the Return key, so both copy the text out before the sheet
    // closes.
    auto dar = [hoja, campo, texto] {
        *texto = campo->text();
        hoja->accept();
    };
    QObject::connect(cancelar, &QPushButton::clicked, hoja, &QDialog::reject);
    QObject::connect(crear, &QPushButton::clicked, hoja, dar);
    QObject::connect(campo, &QLineEdit::returnPressed, hoja, dar);
    // The zero timer waits for the next turn of the event loop, by which time the opening of the
    // sheet below has started. With the field as the context, the call is dropped if the field is
    // destroyed first.
    QTimer::singleShot(0, campo, [campo] { campo->setFocus(Qt::OtherFocusReason); });
    const int fin = co_await hoja->abrir();
    // Any ending other than an acceptance counts as a cancel, not just the Cancel button.
    if (fin != QDialog::Accepted) {
        co_return std::nullopt;
    }
    // The text goes back as typed, possibly empty or only spaces; crear trims it and drops an
    // empty name.
    co_return std::optional<QString>(*texto);
}

}  // namespace

// Sets up only the frame: the text, an empty column for the rows and a hidden button. The rows
// come with setSugerencias, which can be called again whenever the suggestions change.
Sugerencias::Sugerencias(std::function<void(QStringList)> alMeter, QWidget* parent)
    : QWidget(parent), alMeter_(std::move(alMeter)) {
    setObjectName(QStringLiteral("sugerencias"));
    const CuerpoDeTarjeta c =
        cuerpoDeTarjeta(QStringLiteral("Gente que ha vuelto"), Icono::chispas);
    QLabel* texto = rotulo(QStringLiteral("Han escrito en varios días distintos. Eso es lo que "
                                          "distingue a un cliente de alguien que tuvo una duda: "
                                          "no es escribir mucho, es volver."),
                           c.dentro);
    texto->setFont(AppTheme::of(parent).textStyle(TextStyle::bodySmall, texto->font()));
    c.columna->addWidget(texto);
    filas_ = new QVBoxLayout;
    filas_->setContentsMargins(0, 0, 0, 0);
    filas_->setSpacing(0);
    c.columna->addLayout(filas_);
    meter_ = new QPushButton(c.dentro);
    meter_->setObjectName(QStringLiteral("sugerencias-meter"));
    meter_->setProperty("variante", QStringLiteral("filled"));
    meter_->setIcon(icono(Icono::personaMas, AppTheme::of(parent).onPrimary));
    meter_->hide();
    connect(meter_, &QPushButton::clicked, this, [this] {
        if (alMeter_) {
            // The list is passed by value, so ticks changed while the user is choosing an area do
            // not alter what will be sent. The selection itself is kept until vaciarSeleccion.
            alMeter_(seleccion_);
        }
    });
    c.columna->addWidget(meter_, 0, Qt::AlignRight);

    auto* marco = new QVBoxLayout(this);
    marco->setContentsMargins(0, 0, 0, 0);
    marco->addWidget(new AppCard(c.dentro, QMargins(20, 20, 20, 20), {}, this));
}

void Sugerencias::setSugerencias(const std::vector<Sugerido>& sugerencias) {
    // Only the first `kMaximo` suggestions are shown, in the order given; a shorter list is taken
    // whole. The smaller of the two sizes also keeps the end iterator below inside the vector.
    const auto cuantas = std::ptrdiff_t(std::min<std::size_t>(kMaximo, sugerencias.size()));
    std::vector<Sugerido> nuevas(sugerencias.begin(), sugerencias.begin() + cuantas);
    // Compared after the cut, so a change beyond the last visible row rebuilds nothing, and the
    // rows and their ticks stay as they are.
    if (nuevas == mostradas_) {
        return;
    }
    mostradas_ = std::move(nuevas);
    for (FilaDeMarca* fila : marcas_) {
        retirar(fila);
    }
    marcas_.clear();
    // A tick that is no longer on screen would be sent unseen.
    seleccion_.removeIf([this](const QString& id) {
        return std::none_of(mostradas_.begin(), mostradas_.end(),
                            [&](const Sugerido& s) { return s.conversationId == id; });
    });
    for (const Sugerido& s : mostradas_) {
        auto* fila = new FilaDeMarca(s.nombre,
                                     canalDelArea(s.canal) + QStringLiteral(" · ha escrito en ") +
                                         QString::number(s.diasDistintos) +
                                         QStringLiteral(" días distintos"),
                                     this);
        fila->setObjectName(QStringLiteral("sugerencia-") + s.conversationId);
        // A kept tick is restored before `toggled` is connected. Otherwise marcar would run for
        // each one and move its id to the end of the selection.
        fila->setChecked(seleccion_.contains(s.conversationId));
        const QString id = s.conversationId;
        connect(fila, &FilaDeMarca::toggled, this,
                [this, id](bool marcada) { marcar(id, marcada); });
        filas_->addWidget(fila);
        marcas_.push_back(fila);
    }
    // Dropping vanished people may have shortened the selection: with three ticked and one no
    // longer suggested, the button goes from "Meter 3" to "Meter 2".
    ponerBoton();
}

void Sugerencias::vaciarSeleccion() {
    // Emptied before the rows are unticked: each change of a row comes back through marcar, which
    // then finds nothing to remove. That call does not touch `marcas_`, so the loop can go on.
    seleccion_.clear();
    for (FilaDeMarca* fila : marcas_) {
        fila->setChecked(false);
    }
    ponerBoton();
}

void Sugerencias::marcar(const QString& id, bool marcada) {
    // Removing the id first keeps it in the list at most once, even if the same row reports a tick
    // twice.
    seleccion_.removeAll(id);
    if (marcada) {
        seleccion_ << id;
    }
    ponerBoton();
}

void Sugerencias::ponerBoton() {
    meter_->setText(QStringLiteral("Meter ") + QString::number(seleccion_.size()) +
                    QStringLiteral(" en un área"));
    // With nothing ticked the button is hidden, so its "Meter 0" text is not seen.
    meter_->setVisible(!seleccion_.isEmpty());
}

// The provider is held twice: `campanas_` for the calls and `campanasVivas_` to find out whether
// it still exists, which a reference cannot tell. Test the second before using the first, above
// all after a wait.
AreasTab::AreasTab(CampanasProvider& campanas, QWidget* parent)
    : QWidget(parent), campanas_(campanas), campanasVivas_(&campanas) {
    setObjectName(QStringLiteral("areas"));
    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    nueva_ = new BotonFlotante(Icono::mas, QStringLiteral("Nueva área"),
                               QStringLiteral("areas-nueva"), this);
    // Hidden until ponerVista shows the list. The button has to exist before the first pintar,
    // which uses it without a null test.
    nueva_->hide();
    connect(nueva_, &QPushButton::clicked, this, [this] { crear(); });
    connect(&campanas_, &SessionNotifier::changed, this, &AreasTab::pintar);
    // The provider may already hold its data, in which case no signal would come to draw the first
    // view.
    pintar();
}

AreasTab::~AreasTab() = default;

void AreasTab::pintar() {
    if (!campanasVivas_) {
        return;
    }
    switch (campanas_.estado()) {
        case LoadState::loading:
            ponerVista(Vista::cargando);
            return;
        case LoadState::error:
            ponerVista(Vista::error);
            return;
        // Before any load the list view is drawn too, with whatever the provider holds at that
        // moment.
        case LoadState::idle:
        case LoadState::ready:
            break;
    }
    ponerVista(Vista::lista);
    ponerSugerencias();
    ponerAreas();
    const bool guardando = campanas_.guardando();
    nueva_->setEnabled(!guardando);
    // ponerAreas keeps the cards when the areas are unchanged, so the start and end of a save
    // reach their delete buttons only through this loop.
    for (const QPointer<QToolButton>& papelera : papeleras_) {
        if (papelera) {
            papelera->setEnabled(!guardando);
        }
    }
}

void AreasTab::ponerVista(Vista vista) {
    // The error view is made again for a new message.
    if (vista == vista_ && vista != Vista::error) {
        return;
    }
    // Reached only for another view or an error. Staying on the same list returns above, which
    // keeps its widgets and lets the two refresh steps compare against what is painted.
    vista_ = vista;
    if (cuerpo_) {
        layout()->removeWidget(cuerpo_);
        retirar(cuerpo_);
    }
    // These all point into the body just taken out. They are cleared before the switch because
    // columna, called from it, sets the two layout pointers again; a null `areas_` or
    // `sugerencias_` makes the next refresh build that piece anew.
    lista_ = nullptr;
    lugarDeSugerencias_ = nullptr;
    lugarDeAreas_ = nullptr;
    sugerencias_ = nullptr;
    areas_ = nullptr;
    areasPintadas_.clear();
    papeleras_.clear();
    QWidget* cuerpo = nullptr;
    switch (vista) {
        case Vista::cargando:
            cuerpo = cargandoCentrado(QStringLiteral("areas-cargando"));
            break;
        case Vista::error: {
            // The retry button captures a guarded pointer to the provider and not the tab, so a
            // press after the provider has gone does nothing.
            const QPointer<CampanasProvider> campanas = campanasVivas_;
            auto* error = new ErrorState(
                campanas_.error().value_or(QStringLiteral("No se pudieron cargar las áreas.")),
                [campanas] {
                    if (campanas) {
                        campanas->load(true);
                    }
                });
            error->setObjectName(QStringLiteral("areas-error"));
            cuerpo = error;
            break;
        }
        case Vista::lista:
        // pintar passes only the other three values; this one shares the list's branch to complete
        // the switch.
        case Vista::ninguna:
            lista_ = columnaDesplazable(
                columna(), QStringLiteral("areas-lista"), [this] { return recargar(); }, this);
            cuerpo = lista_;
            break;
    }
    cuerpo_ = cuerpo;
    layout()->addWidget(cuerpo);
    cuerpo->show();
    nueva_->setVisible(vista == Vista::lista);
    // The new body is a later sibling and would be stacked over the floating button, so the button
    // is raised after every change of view.
    nueva_->raise();
}

QWidget* AreasTab::columna() {
    auto* columna = new QWidget;
    columna->setObjectName(QStringLiteral("areas-columna"));
    auto* vertical = new QVBoxLayout(columna);
    vertical->setContentsMargins(0, 0, 0, 0);
    vertical->setSpacing(12);
    vertical->addWidget(porQueNoEsMandarATodos(columna));
    // The two inner layouts are fixed slots: suggestions stay above the areas whichever of them is
    // filled or replaced first. Both start empty and are filled by ponerSugerencias and
    // ponerAreas.
    lugarDeSugerencias_ = new QVBoxLayout;
    lugarDeSugerencias_->setContentsMargins(0, 0, 0, 0);
    vertical->addLayout(lugarDeSugerencias_);
    lugarDeAreas_ = new QVBoxLayout;
    lugarDeAreas_->setContentsMargins(0, 0, 0, 0);
    vertical->addLayout(lugarDeAreas_);
    // Room for the floating button under the last card.
    vertical->addSpacing(BotonFlotante::kHueco);
    vertical->addStretch();
    return columna;
}

void AreasTab::ponerSugerencias() {
    const std::vector<Sugerido> sugerencias = campanas_.sugerencias();
    // Without suggestions the whole card goes, and its ticks with it; a card made later starts
    // with none ticked.
    if (sugerencias.empty()) {
        if (sugerencias_) {
            retirar(sugerencias_);
            sugerencias_ = nullptr;
        }
        return;
    }
    // An existing card is reused, since the ticks live in it and a new card would lose them.
    if (!sugerencias_) {
        sugerencias_ = new Sugerencias([this](QStringList ids) { meter(std::move(ids)); });
        lugarDeSugerencias_->addWidget(sugerencias_);
    }
    sugerencias_->setSugerencias(sugerencias);
}

void AreasTab::ponerAreas() {
    const std::vector<AreaDeClientes> areas = campanas_.areas();
    // `areas_` is tested as well because a fresh view has an empty `areasPintadas_`: with no areas
    // at all the two lists would match and the empty state would never be shown.
    if (areas_ && areas == areasPintadas_) {
        return;
    }
    areasPintadas_ = areas;
    papeleras_.clear();
    QWidget* nuevas = nullptr;
    if (areas.empty()) {
        auto* vacio = new EmptyState(
            Icono::grupo, QStringLiteral("Todavía no hay ninguna área"),
            QStringLiteral("Crea la primera y ve metiendo gente desde los chats, según vayas "
                           "atendiendo. Es el momento en que sabes si esa persona es cliente."));
        vacio->setObjectName(QStringLiteral("areas-vacio"));
        nuevas = vacio;
    } else {
        nuevas = new QWidget;
        nuevas->setObjectName(QStringLiteral("areas-fichas"));
        auto* columna = new QVBoxLayout(nuevas);
        columna->setContentsMargins(0, 0, 0, 0);
        columna->setSpacing(12);
        // Cards built in the middle of a save start with their delete buttons already disabled.
        const bool guardando = campanas_.guardando();
        for (const AreaDeClientes& area : areas) {
            QToolButton* papelera = nullptr;
            // Both callbacks copy the area, because `areas` is a local list that is gone by the
            // time a button is pressed.
            columna->addWidget(fichaDeArea(area, guardando,
                                           {.borrar = [this, area] { borrar(area); },
                                            .abrir =
                                                [this, area] {
                                                    abrir(area);
                                                }},
                                           &papelera, nuevas));
            papeleras_.emplace_back(papelera);
        }
    }
    // The result is kept as the piece to replace at the next change. Right after a new view
    // `areas_` is null, so there is no old piece to take out.
    areas_ = reemplazarPieza(lugarDeAreas_, areas_, nuevas, lista_);
}

// Asked after a wait, to learn whether an action on this area still makes sense. It looks at the
// painted areas, not at the provider's current ones. True also means that the provider is alive,
// so borrar calls it without a test of its own.
bool AreasTab::seMuestra(const QString& areaId) const {
    if (!campanasVivas_ || vista_ != Vista::lista) {
        return false;
    }
    return std::any_of(areasPintadas_.begin(), areasPintadas_.end(),
                       [&](const AreaDeClientes& a) { return a.id == areaId; });
}

QCoro::Task<void> AreasTab::recargar() {
    if (!campanasVivas_) {
        co_return;
    }
    // Awaited, so that the task given to the scrolling column ends only when the load does.
    co_await campanas_.load(false);
}

// The ids are taken by value, as a reference could dangle once the coroutine is suspended. The
// order is: choose an area, add the people, and clear the ticks only if that worked.
QCoro::Task<void> AreasTab::meter(QStringList conversationIds) {
    const QPointer<AreasTab> vivo(this);
    // Watches the card that started this. If it goes while the chooser is open, nothing is sent;
    // if it goes during the request, there are no ticks left to clear.
    const QPointer<Sugerencias> tarjeta = sugerencias_;
    if (!campanasVivas_) {
        co_return;
    }
    const std::vector<AreaDeClientes> areas = campanas_.areas();
    // With no area there would be nothing to choose from, so a message takes the place of an empty
    // chooser.
    if (areas.empty()) {
        showAppSnack(this, QStringLiteral("Crea primero un área."), true);
        co_return;
    }
    QList<Opcion> opciones;
    for (const AreaDeClientes& area : areas) {
        opciones.push_back(Opcion{area.id, area.nombre, QStringLiteral("elegir-area-") + area.id});
    }
    const QString titulo = QStringLiteral("¿En qué área los meto?");
    const QString clave = QStringLiteral("elegir-area");
    const std::optional<QString> elegida = co_await elegirUno(this, titulo, opciones, clave);
    if (!vivo || !tarjeta || !campanasVivas_ || !elegida) {
        co_return;
    }
    const QString areaId = *elegida;
    const std::optional<QString> error = co_await campanas_.agregar(areaId, conversationIds);
    if (!vivo || !tarjeta) {
        co_return;
    }
    // On failure the ticks stay, so the user can try again without picking the people anew.
    if (error) {
        showAppSnack(this, *error, true);
        co_return;
    }
    tarjeta->vaciarSeleccion();
}

QCoro::Task<void> AreasTab::borrar(AreaDeClientes area) {
    const QPointer<AreasTab> vivo(this);
    Pregunta pregunta{
        .titulo = QStringLiteral("¿Borrar «") + area.nombre + QStringLiteral("»?"),
        .texto = QStringLiteral("Se borra el área, no la gente. Las conversaciones siguen "
                                "enteras: lo único que desaparece es la agrupación."),
        .no = QStringLiteral("No"),
        .si = QStringLiteral("Borrar"),
        .peligro = true,
        .clave = QStringLiteral("borrar-area")};
    const bool si = co_await preguntar(this, std::move(pregunta));
    // The area may have gone, or the tab may have changed view, while the question was open. Only
    // an area still on show is deleted.
    if (!vivo || !si || !seMuestra(area.id)) {
        co_return;
    }
    const QString id = area.id;
    const std::optional<QString> error = co_await campanas_.borrarArea(id);
    if (vivo && error) {
        showAppSnack(this, *error, true);
    }
}

QCoro::Task<void> AreasTab::abrir(AreaDeClientes area) {
    const QPointer<AreasTab> vivo(this);
    if (!campanasVivas_) {
        co_return;
    }
    const QString id = area.id;
    // The members are fetched before the sheet exists, so it opens with its final content and can
    // be sized to it.
    std::vector<ContactoDeArea> gente = co_await campanas_.contactos(id);
    // The request may outlast the area: if it was deleted meanwhile, or the list is no longer
    // shown, no sheet opens.
    if (!vivo || !seMuestra(area.id)) {
        co_return;
    }
    ListaDeGenteDelArea* lista = nullptr;
    QWidget* contenido = genteDelArea(area, std::move(gente), &lista);
    auto* hoja = new AppSheet(
        this, contenido, SheetOptions{.maxWidth = 560, .fitContent = true, .dragHandle = true});
    hoja->setObjectName(QStringLiteral("gente-del-area"));
    if (lista) {
        // The handler keeps guarded pointers to both the tab and the sheet, since either can go
        // first; the sheet as context also ends the connection with it.
        const QPointer<AppSheet> enLaHoja(hoja);
        auto* modelo = static_cast<ModeloDeGenteDelArea*>(lista->model());
        // The sheet lives in the window, not in the tab.
        connect(static_cast<RowDelegate*>(lista->itemDelegate()), &RowDelegate::actionTriggered,
                hoja, [vivo, enLaHoja, modelo, id](const QModelIndex& index) {
                    if (vivo) {
                        vivo->sacar(enLaHoja, id, modelo->en(index.row()).conversationId);
                    }
                });
    }
    // The coroutine rests here until the sheet closes. How it closed does not matter, because
    // removing a person is handled by the connection above.
    const int fin = co_await hoja->abrir();
    Q_UNUSED(fin);
}

// All arguments are taken by value: the conversation id comes from a row of the sheet's model,
// which may be destroyed while the request is running.
QCoro::Task<void> AreasTab::sacar(QPointer<AppSheet> hoja, QString areaId, QString conversationId) {
    const QPointer<AreasTab> vivo(this);
    if (!campanasVivas_) {
        co_return;
    }
    const QStringList ids{conversationId};
    const std::optional<QString> error = co_await campanas_.quitar(areaId, ids);
    // If the user has closed the sheet meanwhile, this ends quietly, even when the removal failed.
    if (!vivo || !hoja) {
        co_return;
    }
    // The sheet closes on success and on failure alike. Its model cannot drop a row, so a sheet
    // left open would go on listing the removed person. It closes before the message, which is
    // shown on the tab.
    hoja->reject();
    if (error) {
        showAppSnack(this, *error, true);
    }
}

QCoro::Task<void> AreasTab::crear() {
    const QPointer<AreasTab> vivo(this);
    const std::optional<QString> texto = co_await pedirNombreDeArea(this);
    if (!vivo || !texto || !campanasVivas_) {
        co_return;
    }
    // " Mayoristas " becomes "Mayoristas", while a name of spaces only becomes empty and ends here
    // without a request or a message.
    const QString nombre = texto->trimmed();
    if (nombre.isEmpty()) {
        co_return;
    }
    const std::optional<QString> error = co_await campanas_.crearArea(nombre);
    if (vivo && error) {
        showAppSnack(this, *error, true);
    }
}
