/*
 * Lets the user choose specialties by toggling chips, picking from the full catalogue in a sheet,
 * or typing a new name. The chosen list is the state that matters: every change to it goes through
 * `proponer`, which stores it, tells the owner through the callback and calls `pintar` to rebuild
 * the chips from it. Names are compared by a folded key, and `gemela` also finds a known name of
 * the same catalogue type, so one specialty is not added under two names. Nothing is saved here;
 * the provider supplies the known names, and each change it signals repaints the selector.
 */
#include "presentation/screens/users/selector_especialidades.h"

#include "core/especialidades/catalogo_especialidades.h"
#include "core/theme/app_theme.h"
#include "presentation/providers/especialidades_provider.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/content_container.h"
#include "presentation/widgets/fila_que_se_parte.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/preguntar.h"
#include "presentation/widgets/retirar.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <utility>

namespace {

// True for the press of either Enter key, the main one or the keypad's. The type is tested first
// because the cast is valid only for key events.
bool esIntroDelSelector(const QEvent* evento) {
    if (evento->type() != QEvent::KeyPress) {
        return false;
    }
    const int tecla = static_cast<const QKeyEvent*>(evento)->key();
    return tecla == Qt::Key_Return || tecla == Qt::Key_Enter;
}

QString avisoDeGemela(const QString& gemela) {
    return QStringLiteral("Ya existe como «") + gemela + QStringLiteral("»: se marcó esa.");
}

// Looks like a specialty chip but is not checkable: it starts an action and holds no state.
QPushButton* chipDeAccionDelSelector(Icono glifo, const QString& texto, const QString& clave,
                                     QWidget* parent) {
    auto* chip = new QPushButton(icono(glifo, AppTheme::of(parent).primary), texto, parent);
    chip->setObjectName(clave);
    chip->setProperty("variante", QStringLiteral("chip"));
    chip->setCursor(Qt::PointingHandCursor);
    return chip;
}

// The content of "Más especialidades": the search field over the rows that hold it, rebuilt
// on every change of the text; a click on a row hands it to `alElegir`.
class CatalogoCompleto final : public QWidget {
public:
    // The row handed to the callback points into the catalogue; the receiver does not own it.
    CatalogoCompleto(std::function<void(const EspecialidadDelCatalogo*)> alElegir, QWidget* parent)
        : QWidget(parent), alElegir_(std::move(alElegir)) {
        setObjectName(QStringLiteral("catalogo-completo-contenido"));
        auto* columna = new QVBoxLayout(this);
        columna->setContentsMargins(0, 0, 0, 0);
        columna->setSpacing(8);
        buscar_ = new QLineEdit(this);
        buscar_->setObjectName(QStringLiteral("especialidades-buscar"));
        buscar_->setPlaceholderText(QStringLiteral("Buscar"));
        buscar_->setAccessibleName(QStringLiteral("Buscar"));
        buscar_->addAction(icono(Icono::lupa, AppTheme::of(parent).onSurfaceVariant),
                           QLineEdit::LeadingPosition);
        // Enter picks nothing here; left alone it would press the sheet's button.
        buscar_->installEventFilter(this);
        connect(buscar_, &QLineEdit::textChanged, this, [this](const QString& texto) {
            busqueda_ = texto;
            pintar();
        });
        columna->addWidget(buscar_);
        lugar_ = new QVBoxLayout;
        lugar_->setContentsMargins(0, 0, 0, 0);
        columna->addLayout(lugar_, 1);
        // With the search still empty this first pass lists the whole catalogue.
        pintar();
    }

    QLineEdit* buscar() const { return buscar_; }

    // Fixed sizes, independent of how many rows the search leaves.
    QSize sizeHint() const override { return {440, 420}; }
    QSize minimumSizeHint() const override { return {200, 240}; }

protected:
    bool eventFilter(QObject* vigilado, QEvent* evento) override {
        if (vigilado == buscar_ && esIntroDelSelector(evento)) {
            return true;
        }
        return QWidget::eventFilter(vigilado, evento);
    }

private:
    // Builds a new list for the current search and puts it in the place of the old one; the search
    // field stays outside it, so it keeps its focus and cursor while the user types.
    void pintar() {
        const std::vector<const EspecialidadDelCatalogo*> filas = filasDelCatalogo(busqueda_);
        auto* lienzo = new QWidget;
        auto* lista = new QVBoxLayout(lienzo);
        lista->setContentsMargins(0, 0, 0, 0);
        lista->setSpacing(0);
        if (filas.empty()) {
            QLabel* vacio = rotulo(QStringLiteral("No está en la lista: escríbela con «Otra»."),
                                   lienzo, "apagado");
            vacio->setObjectName(QStringLiteral("catalogo-vacio"));
            vacio->setAlignment(Qt::AlignCenter);
            // Together with the stretch added at the end, this centres the notice vertically.
            lista->addStretch();
            lista->addWidget(vacio);
        }
        for (const EspecialidadDelCatalogo* fila : filas) {
            auto* boton = new QPushButton(textoDeBoton(fila->nombre), lienzo);
            boton->setObjectName(QStringLiteral("catalogo-") + fila->clave);
            boton->setProperty("variante", QStringLiteral("text"));
            boton->setProperty("indice", true);
            // The accessible name is the plain name, without the change made to it for the
            // button's text.
            boton->setAccessibleName(fila->nombre);
            // Captures the catalogue's own row, not an element of `filas`, which is gone when this
            // function returns.
            connect(boton, &QPushButton::clicked, this, [this, fila] { alElegir_(fila); });
            lista->addWidget(boton);
        }
        lista->addStretch();
        // A scrolling area either way, so the sheet keeps its height while one types.
        QScrollArea* nueva = desplazableSinMarco(lienzo);
        nueva->setObjectName(QStringLiteral("catalogo-filas"));
        nueva->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The sheet's surface shows through.
        lienzo->setAutoFillBackground(false);
        // The member must follow the piece now in place, since the next pass hands it over as the
        // one to replace.
        contenido_ = reemplazarPieza(lugar_, contenido_, nueva);
    }

    std::function<void(const EspecialidadDelCatalogo*)> alElegir_;
    QString busqueda_;
    QLineEdit* buscar_ = nullptr;
    QVBoxLayout* lugar_ = nullptr;
    QWidget* contenido_ = nullptr;
};

}  // namespace

// Returns the catalogue's rows in alphabetical order, cut down to those that match the search. The
// pointers refer to the catalogue itself, so they hold only as long as its rows stay where they
// are.
std::vector<const EspecialidadDelCatalogo*> filasDelCatalogo(const QString& busqueda) {
    std::vector<const EspecialidadDelCatalogo*> filas;
    for (const EspecialidadDelCatalogo& fila : catalogoDeEspecialidades()) {
        filas.push_back(&fila);
    }
    // Sorted by the normalised name, so the order follows the same form the search uses; equal
    // names keep the catalogue's order. Sorting comes before the early return because an empty
    // search needs it as well.
    std::stable_sort(filas.begin(), filas.end(),
                     [](const EspecialidadDelCatalogo* a, const EspecialidadDelCatalogo* b) {
                         return normalizarEspecialidad(a->nombre) <
                                normalizarEspecialidad(b->nombre);
                     });
    const QString q = normalizarEspecialidad(busqueda);
    if (q.isEmpty()) {
        return filas;
    }
    std::erase_if(filas, [&q](const EspecialidadDelCatalogo* fila) {
        const bool porNombre = normalizarEspecialidad(fila->nombre).contains(q);
        // The search is normalised but the synonyms are compared as they stand, so a synonym must
        // be stored in normalised form to be found. A match anywhere in the name or in one synonym
        // is enough.
        const bool porSinonimo = std::any_of(fila->sinonimos.begin(), fila->sinonimos.end(),
                                             [&q](const QString& s) { return s.contains(q); });
        return !porNombre && !porSinonimo;
    });
    return filas;
}

// Opens the sheet and waits for it to close; gives the row clicked, or null when the sheet was
// closed in another way.
QCoro::Task<const EspecialidadDelCatalogo*> elegirDelCatalogo(QWidget* sobre) {
    HojaDeDialogo h = hojaDeDialogo(QStringLiteral("Más especialidades"));
    auto elegida = std::make_shared<const EspecialidadDelCatalogo*>(nullptr);
    // The callback is written before the sheet exists, so it gets a shared box that is filled once
    // the sheet is made. The weak pointer inside it turns null if the sheet is destroyed.
    auto hoja = std::make_shared<QPointer<AppSheet>>();
    auto* contenido = new CatalogoCompleto(
        [elegida, hoja](const EspecialidadDelCatalogo* fila) {
            *elegida = fila;
            // The row is stored before the sheet is accepted, because accepting is what lets the
            // waiting coroutine go on and read it.
            if (*hoja) {
                (*hoja)->accept();
            }
        },
        h.raiz);
    h.columna->addWidget(contenido, 1);
    QPushButton* cerrar =
        h.boton(QStringLiteral("Cerrar"), QStringLiteral("catalogo-cerrar"), "text");
    AppSheet* abierta = h.hoja(sobre, QStringLiteral("catalogo-completo"));
    *hoja = abierta;
    QObject::connect(cerrar, &QPushButton::clicked, abierta, &QDialog::reject);
    QLineEdit* campo = contenido->buscar();
    // Put off until the event loop runs again, so that the sheet is opening by then. With the
    // field as context the call is dropped if the field is gone.
    QTimer::singleShot(0, campo, [campo] { campo->setFocus(); });
    const int fin = co_await abierta->abrir();
    // Only an accepted sheet has a choice; closing it by the button or otherwise yields null.
    co_return fin == QDialog::Accepted ? *elegida : nullptr;
}

SelectorEspecialidades::SelectorEspecialidades(EspecialidadesProvider& especialidades,
                                               QStringList elegidas,
                                               std::function<void(const QStringList&)> alCambiar,
                                               bool esMiCuenta, QWidget* parent)
    : QWidget(parent),
      especialidades_(especialidades),
      elegidas_(std::move(elegidas)),
      alCambiar_(std::move(alCambiar)),
      esMiCuenta_(esMiCuenta) {
    // The fixed parts are created once here and `pintar` later only changes their text and
    // visibility; the chips alone are rebuilt. All of them must exist before the first `pintar`,
    // which uses every one.
    setObjectName(QStringLiteral("selector-especialidades"));
    auto* columna = new QVBoxLayout(this);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(8);
    lugarDeChips_ = new QVBoxLayout;
    lugarDeChips_->setContentsMargins(0, 0, 0, 0);
    columna->addLayout(lugarDeChips_);

    avisoEtiqueta_ = rotulo(QString(), this, "primario");
    avisoEtiqueta_->setObjectName(QStringLiteral("selector-especialidades-aviso"));
    avisoEtiqueta_->setFont(
        AppTheme::of(this).textStyle(TextStyle::bodySmall, avisoEtiqueta_->font()));
    avisoEtiqueta_->hide();
    columna->addWidget(avisoEtiqueta_);

    filaNueva_ = new QWidget(this);
    filaNueva_->setObjectName(QStringLiteral("selector-especialidades-otra"));
    auto* bloque = new QVBoxLayout(filaNueva_);
    bloque->setContentsMargins(0, 0, 0, 0);
    bloque->setSpacing(4);
    bloque->addWidget(rotulo(QStringLiteral("Especialidad nueva"), filaNueva_, "apagado"));
    auto* fila = new QHBoxLayout;
    fila->setSpacing(8);
    nueva_ = new QLineEdit(filaNueva_);
    nueva_->setObjectName(QStringLiteral("especialidad-nueva"));
    nueva_->setPlaceholderText(QStringLiteral("Medicina deportiva"));
    nueva_->setAccessibleName(QStringLiteral("Especialidad nueva"));
    // Enter adds the name; left alone it would press the form's own button.
    nueva_->installEventFilter(this);
    fila->addWidget(nueva_, 1);
    auto* anadir = new QPushButton(QStringLiteral("Añadir"), filaNueva_);
    anadir->setObjectName(QStringLiteral("especialidad-anadir"));
    anadir->setProperty("variante", QStringLiteral("filled"));
    // Inside a dialog a push button is auto-default unless told otherwise, and Enter in another
    // field could press it.
    anadir->setAutoDefault(false);
    connect(anadir, &QPushButton::clicked, this, &SelectorEspecialidades::anadirNueva);
    fila->addWidget(anadir);
    bloque->addLayout(fila);
    bloque->addWidget(notaPequena(QStringLiteral("Se guardará también en Especialidades, para que "
                                                 "la próxima vez salga en la lista."),
                                  filaNueva_));
    // Stays hidden until `abrirOtra` sets `escribiendo_`.
    filaNueva_->hide();
    columna->addWidget(filaNueva_);

    explicacion_ = notaPequena(QString(), this);
    explicacion_->setObjectName(QStringLiteral("selector-especialidades-nota"));
    columna->addWidget(explicacion_);

    connect(&especialidades_, &SessionNotifier::changed, this, &SelectorEspecialidades::pintar);
    pintar();
    // The load is asked for from the event loop and not inside the constructor. The provider could
    // be destroyed in between, hence the weak pointer, and one that is no longer idle is left
    // alone.
    const QPointer<EspecialidadesProvider> holder(&especialidades_);
    QTimer::singleShot(0, this, [holder] {
        if (holder && holder->estado() == LoadState::idle) {
            holder->load(true);
        }
    });
}

// The form in which two names are compared: trimmed, in lower case and without the accents listed.
// " Nutrición " gives "nutricion". The ñ is not in the table and stays as it is.
QString SelectorEspecialidades::clave(const QString& nombre) {
    static const std::pair<QStringView, QChar> kPlegado[] = {
        {u"áàä", u'a'}, {u"éèë", u'e'}, {u"íìï", u'i'}, {u"óòö", u'o'}, {u"úùü", u'u'}};
    // Lower case comes before the folding because the table holds only lower-case letters.
    QString k = nombre.trimmed().toLower();
    for (QChar& c : k) {
        for (const auto& [con, sin] : kPlegado) {
            if (con.contains(c)) {
                c = sin;
            }
        }
    }
    return k;
}

// Finds the first known name of the same catalogue type as `nombre`, which may be the same name
// again; callers compare the keys to tell. A name the catalogue does not recognise has no twin.
std::optional<QString> SelectorEspecialidades::gemela(const QString& nombre,
                                                      const QStringList& conocidas) {
    const std::optional<QString> tipo = tipoDeEspecialidad(nombre);
    if (!tipo) {
        return std::nullopt;
    }
    for (const QString& conocida : conocidas) {
        // `tipo` holds a value here, so a known name without a type never matches.
        if (tipoDeEspecialidad(conocida) == tipo) {
            return conocida;
        }
    }
    return std::nullopt;
}

// The provider's names first, then the chosen ones it lacks, such as one just typed or all of them
// while the provider has no names yet. That way a chosen specialty always has a chip to switch it
// off.
QStringList SelectorEspecialidades::conocidas() const {
    QStringList conocidas = especialidades_.nombres();
    QSet<QString> claves;
    for (const QString& nombre : std::as_const(conocidas)) {
        claves.insert(clave(nombre));
    }
    for (const QString& elegida : elegidas_) {
        if (!claves.contains(clave(elegida))) {
            conocidas.append(elegida);
        }
    }
    return conocidas;
}

// Compared by key, so a chip reading "Nutrición" is checked when the list holds "nutricion".
bool SelectorEspecialidades::puesta(const QString& nombre) const {
    const QString k = clave(nombre);
    return std::any_of(elegidas_.begin(), elegidas_.end(),
                       [&k](const QString& e) { return clave(e) == k; });
}

// The single way to change the chosen list. It is stored before the callback runs, so an owner
// that asks back sees the new value, and the repaint comes last. It reports every call, even with
// an equal list; avoiding needless calls is up to the callers.
void SelectorEspecialidades::proponer(QStringList nueva) {
    elegidas_ = nueva;
    if (alCambiar_) {
        alCambiar_(nueva);
    }
    pintar();
}

// Adds and never removes: marking a name that is already chosen changes nothing, unlike
// `alternar`.
void SelectorEspecialidades::marcar(const QString& nombre) {
    if (!puesta(nombre)) {
        proponer(elegidas_ + QStringList{nombre});
    }
}

void SelectorEspecialidades::alternar(const QString& nombre) {
    QStringList nueva = elegidas_;
    const QString k = clave(nombre);
    const auto primera =
        std::find_if(nueva.begin(), nueva.end(), [&k](const QString& e) { return clave(e) == k; });
    // Removes the entry as it was stored, whose spelling may differ from the chip's.
    if (primera != nueva.end()) {
        nueva.erase(primera);
    } else {
        nueva.append(nombre);
    }
    // An earlier notice no longer applies after a click; it is cleared before `proponer` so that
    // its repaint already hides it.
    aviso_.reset();
    proponer(std::move(nueva));
}

void SelectorEspecialidades::abrirOtra() {
    escribiendo_ = true;
    // Makes the row visible first, since a hidden field cannot take the keyboard.
    pintar();
    nueva_->setFocus();
}

void SelectorEspecialidades::anadirNueva() {
    const QString texto = nueva_->text().trimmed();
    // Too short to be a name: nothing is added and the row stays open with its text, so "a" or
    // only spaces do nothing.
    if (texto.size() < 2) {
        return;
    }
    const std::optional<QString> g = gemela(texto, conocidas());
    std::optional<QString> aviso;
    // With no twin, or one that differs only in accents or case, the typed name itself is added
    // unless already chosen. Typing "nutricion" when "Nutrición" is known stores it as typed, and
    // the known chip shows as checked because keys are compared.
    if (!g || clave(*g) == clave(texto)) {
        if (!puesta(texto)) {
            proponer(elegidas_ + QStringList{texto});
        }
    } else {
        // The same specialty under another name: the known one is marked in place of the text, and
        // the notice says so.
        marcar(*g);
        aviso = avisoDeGemela(*g);
    }
    nueva_->clear();
    // Reset before `ponerAviso`, whose repaint hides the row. That call is made without a notice
    // too, which clears an older one.
    escribiendo_ = false;
    ponerAviso(std::move(aviso));
}

QCoro::Task<void> SelectorEspecialidades::masEspecialidades() {
    // The selector may be destroyed while the sheet is open, so after the wait no member may be
    // touched until this pointer has been tested.
    const QPointer<SelectorEspecialidades> vivo(this);
    // The known names as they were on opening; what the provider brings while the sheet is open
    // does not count for the twin.
    const QStringList conocidasAlAbrir = conocidas();
    QWidget* sobre = this;
    const EspecialidadDelCatalogo* fila = co_await elegirDelCatalogo(sobre);
    if (!vivo || !fila) {
        co_return;
    }
    const std::optional<QString> g = gemela(fila->nombre, conocidasAlAbrir);
    // Marks the known name when there is one, so the catalogue's spelling does not become a second
    // entry.
    marcar(g.value_or(fila->nombre));
    // A notice appears only when the name marked has a different key from the row clicked;
    // otherwise any older notice is cleared.
    ponerAviso(g && clave(*g) != clave(fila->nombre) ? std::optional(avisoDeGemela(*g))
                                                     : std::nullopt);
}

void SelectorEspecialidades::ponerAviso(std::optional<QString> aviso) {
    aviso_ = std::move(aviso);
    pintar();
}

bool SelectorEspecialidades::eventFilter(QObject* vigilado, QEvent* evento) {
    if (vigilado == nueva_ && esIntroDelSelector(evento)) {
        anadirNueva();
        return true;
    }
    return QWidget::eventFilter(vigilado, evento);
}

// Rebuilds the chips and updates the notice, the row for a new name and the explanation from the
// members. It must follow any change to the chosen list, `aviso_` or `escribiendo_`.
void SelectorEspecialidades::pintar() {
    const QStringList conocidas = this->conocidas();
    // The catalogue types that the known names already stand for. A basic specialty of one of
    // these types is left out, even if its name is different, so it is not offered twice.
    QSet<QString> cubiertas;
    for (const QString& nombre : conocidas) {
        if (const std::optional<QString> tipo = tipoDeEspecialidad(nombre)) {
            cubiertas.insert(*tipo);
        }
    }
    QStringList ofrecidas = conocidas;
    for (const EspecialidadDelCatalogo* basica : especialidadesBasicas()) {
        if (!cubiertas.contains(basica->clave)) {
            ofrecidas.append(basica->nombre);
        }
    }

    auto* fila = new FilaQueSeParte;
    fila->setObjectName(QStringLiteral("selector-especialidades-chips"));
    for (const QString& nombre : std::as_const(ofrecidas)) {
        auto* chip = new QPushButton(textoDeBoton(nombre), fila);
        chip->setObjectName(QStringLiteral("especialidad-") + nombre);
        chip->setProperty("variante", QStringLiteral("chip"));
        chip->setAccessibleName(nombre);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setCheckable(true);
        // The check mark is read from the chosen list and not from the chip, whose own toggling on
        // a click is lost with the old row.
        chip->setChecked(puesta(nombre));
        connect(chip, &QPushButton::clicked, this, [this, nombre] { alternar(nombre); });
        fila->agregar(chip);
    }
    QPushButton* mas = chipDeAccionDelSelector(Icono::lupa, QStringLiteral("Más especialidades"),
                                               QStringLiteral("especialidades-mas"), fila);
    // The returned task can be dropped: a QCoro task starts at once and goes on without its
    // handle.
    connect(mas, &QPushButton::clicked, this, [this] { masEspecialidades(); });
    fila->agregar(mas);
    QPushButton* otra = chipDeAccionDelSelector(Icono::mas, QStringLiteral("Otra"),
                                                QStringLiteral("especialidades-otra"), fila);
    connect(otra, &QPushButton::clicked, this, &SelectorEspecialidades::abrirOtra);
    fila->agregar(otra);
    // This may run within the click of a chip in the old row, so that row must outlive the click.
    chips_ = reemplazarPieza(lugarDeChips_, chips_, fila);

    avisoEtiqueta_->setText(aviso_.value_or(QString()));
    avisoEtiqueta_->setVisible(aviso_.has_value());
    // The row is only shown or hidden, never rebuilt, so a half-typed name survives a repaint
    // caused by the provider.
    filaNueva_->setVisible(escribiendo_);

    QString explicacion;
    // Three cases by number chosen: none explains what that means, worded for one's own account or
    // someone else's; one quotes the name on the patients' button; with three it says "Atiende 3
    // especialidades".
    if (elegidas_.isEmpty()) {
        explicacion = esMiCuenta_ ? QStringLiteral(
                                        "Si tú también atiendes pacientes, elige tu "
                                        "especialidad. Aparecerás como una opción más para "
                                        "ellos.")
                                  : QStringLiteral(
                                        "Sin especialidad no aparece entre las opciones del "
                                        "paciente. Es lo correcto para recepción o "
                                        "administración.");
    } else if (elegidas_.size() == 1) {
        explicacion = QStringLiteral("Los pacientes verán un botón «") + elegidas_.front() +
                      QStringLiteral(
                          "». Si hay varias personas con la misma, el bot mezcla las "
                          "horas de todas.");
    } else {
        explicacion = QStringLiteral(
                          "Atiende %1 especialidades. Los pacientes verán un botón por "
                          "cada una.")
                          .arg(elegidas_.size());
    }
    explicacion_->setText(explicacion);
}
