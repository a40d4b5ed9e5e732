// The catalogue editor's cards of what a catalogue holds: "Nombre y portada", "Qué entra",
// "Combos" and "Precios y agotados".
#include "presentation/screens/tienda/catalogos/editor_de_catalogo.h"

#include "core/catalogo/catalogo_datos.h"
#include "core/errors/error_de_formato.h"
#include "core/network/api_client.h"
#include "core/theme/app_theme.h"
#include "core/utils/clock.h"
#include "core/utils/numeros.h"
#include "presentation/screens/tienda/catalogos/catalogos_tab.h"
#include "presentation/widgets/app_card.h"
#include "presentation/widgets/app_list_view.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/fila_de_marca.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/opciones.h"
#include "presentation/widgets/preguntar.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace {

// Height of a product row. It goes both to the RowDelegate and into the list's fixed height, so
// the two stay in step: 3 products make a list 3 * 48 + 2 = 146 pixels high.
constexpr int kAltoDeProducto = 48;
// At most this many product rows show before the open list scrolls on its own.
constexpr int kProductosALaVista = 8;

// The handle that starts a section's drag: only it moves the row. Released, it says where.
class AsaDeSeccion : public QLabel {
public:
    // The handle knows nothing of rows or order. It only reports a global point, and the function
    // passed in works out which place that means.
    AsaDeSeccion(std::function<void(QPoint)> alSoltar, QWidget* parent)
        : QLabel(parent), alSoltar_(std::move(alSoltar)) {
        setPixmap(icono(Icono::lista, AppTheme::of(parent).onSurfaceVariant).pixmap(20, 20));
        setCursor(Qt::OpenHandCursor);
        ponerAyuda(this, QStringLiteral("Arrastra para ordenar"));
    }

protected:
    // Qt sends the release to the widget that took the press, even when the pointer has left it,
    // so the drag can end far from the handle. The event is accepted for other buttons too, which
    // keeps it from reaching the row behind.
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) {
            arrastrando_ = true;
            setCursor(Qt::ClosedHandCursor);
        }
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // A release counts only if it is of the left button and a left press came first; a right
        // click in the middle of a drag does not end it.
        if (event->button() != Qt::LeftButton || !arrastrando_) {
            return;
        }
        arrastrando_ = false;
        setCursor(Qt::OpenHandCursor);
        // The event's position is relative to the handle and may lie outside it. The global point
        // can be mapped back by the receiver into the container that holds the rows.
        const QPoint donde = mapToGlobal(event->position().toPoint());
        // This call stays last: it can end in mover(), which rebuilds the editor, and no member of
        // the handle is read after it.
        alSoltar_(donde);
    }

private:
    std::function<void(QPoint)> alSoltar_;
    bool arrastrando_ = false;
};

// Places a field that already exists under a label, with a small note below when there is help
// text. Returns that note, or nullptr when the help is empty, so a caller that keeps the result
// must allow for null.
QLabel* etiquetaConCampo(const QString& etiqueta, QWidget* campo, const QString& ayuda,
                         QVBoxLayout* columna, QWidget* parent) {
    columna->addWidget(etiquetaDeCampo(etiqueta, parent));
    campo->setParent(parent);
    columna->addWidget(campo);
    // QWidget::setParent hides the widget it moves, even one that was visible, so without this
    // call the field would be missing from the card.
    campo->show();
    QLabel* nota = nullptr;
    if (!ayuda.isEmpty()) {
        nota = notaPequena(ayuda, parent);
        columna->addWidget(nota);
    }
    return nota;
}

}  // namespace

// The products model.

ProductosDeLaSeccionModel::ProductosDeLaSeccionModel(std::vector<Fila> filas,
                                                     std::function<void(QString, bool)> alMarcar,
                                                     QObject* parent)
    : QAbstractListModel(parent), filas_(std::move(filas)), alMarcar_(std::move(alMarcar)) {}

// Qt asks a list model for the children of its items as well; answering 0 for a valid parent keeps
// the list flat.
int ProductosDeLaSeccionModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(filas_.size());
}

QVariant ProductosDeLaSeccionModel::data(const QModelIndex& index, int role) const {
    // A valid index never has a negative row, so the upper bound is the one left to test before
    // the cast to size_t.
    if (!index.isValid() || index.row() >= int(filas_.size())) {
        return {};
    }
    const Fila& fila = filas_[std::size_t(index.row())];
    switch (role) {
        case Qt::DisplayRole:
            return fila.nombre;
        case IdRol:
            return fila.id;
        case RowDelegate::SubtitleRole:
            // An empty detail is answered with an invalid QVariant, so the role reads as absent
            // and not as an empty text.
            return fila.detalle.isEmpty() ? QVariant() : QVariant(fila.detalle);
        case Qt::CheckStateRole:
            return fila.entra ? Qt::Checked : Qt::Unchecked;
        default:
            return {};
    }
}

// The tick is the one thing that can be edited. The order matters: the row is stored, the view is
// told through dataChanged, and the callback runs last, when the model already agrees with what it
// reports.
bool ProductosDeLaSeccionModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::CheckStateRole || !index.isValid() || index.row() >= int(filas_.size())) {
        return false;
    }
    Fila& fila = filas_[std::size_t(index.row())];
    // Only the full Checked state counts as in; a partial state would be stored as out.
    fila.entra = value.toInt() == Qt::Checked;
    Q_EMIT dataChanged(index, index, {Qt::CheckStateRole});
    // The callback gets the product's id and not its row, so the receiver does not depend on the
    // order of this list. With an empty callback the tick stays within the model.
    if (alMarcar_) {
        // May rebuild the editor: the view and this model go on a later turn.
        alMarcar_(fila.id, fila.entra);
    }
    return true;
}

Qt::ItemFlags ProductosDeLaSeccionModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    // ItemIsUserCheckable is what tells the view that the tick may be toggled by the user; the
    // change then comes back through setData.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
}

// "Nombre y portada".

QWidget* EditorDeCatalogo::seccionNombre() {
    // The three fields are members and are not created here: the card takes the existing widgets,
    // and etiquetaConCampo gives them their new parent.
    CuerpoDeTarjeta c = cuerpoDeTarjeta(QStringLiteral("Nombre y portada"), Icono::etiqueta);
    etiquetaConCampo(QStringLiteral("Nombre del catálogo"), campoNombre_, {}, c.columna, c.dentro);
    etiquetaConCampo(QStringLiteral("Título de la portada (opcional)"), campoTitulo_,
                     QStringLiteral("Si lo dejas vacío, el nombre del catálogo."), c.columna,
                     c.dentro);
    etiquetaConCampo(QStringLiteral("Texto de la portada (opcional)"), campoTexto_,
                     QStringLiteral("Si lo dejas vacío, el aviso de tu tienda."), c.columna,
                     c.dentro);
    return c.tarjeta(QStringLiteral("editor-nombre-y-portada"), nullptr);
}

// "Qué entra".

QString EditorDeCatalogo::nombreDeCategoria(const QString& id) const {
    // A linear search by id. The "…" at the end serves both while there is no shop data and when
    // the category is not in it, so callers always get some text to show.
    if (tienda_) {
        for (const CategoriaCat& cat : tienda_->categorias) {
            if (cat.id == id) {
                return cat.nombre;
            }
        }
    }
    return QStringLiteral("…");
}

// The pointers lead into tienda_->productos and keep the shop's order. They hold only while that
// vector is neither replaced nor changed, so use them within the call and never store them.
// Without shop data the result is empty.
std::vector<const ProductoCat*> EditorDeCatalogo::productosDe(const QString& categoriaId) const {
    std::vector<const ProductoCat*> productos;
    if (tienda_) {
        for (const ProductoCat& p : tienda_->productos) {
            if (p.categoriaId == categoriaId) {
                productos.push_back(&p);
            }
        }
    }
    return productos;
}

// A section works in one of two modes. With nuevosEntran, fuera lists the exceptions: with fuera =
// [B], products A and C are in, and a later D is in too. Without it, productos lists what is in:
// with productos = [A], a later D stays out.
bool EditorDeCatalogo::entraHoy(const SeccionElegida& seccion, const QString& productoId) const {
    return seccion.nuevosEntran ? !seccion.fuera.contains(productoId)
                                : seccion.productos.contains(productoId);
}

// Changes the list that entraHoy reads in the section's present mode and leaves the other one out
// of the change. The index must be a valid one of secciones_, since it is not checked here.
void EditorDeCatalogo::producto(int indice, const QString& id, bool entra) {
    SeccionElegida& s = secciones_[std::size_t(indice)];
    SeccionElegida::Cambios cambios;
    if (s.nuevosEntran) {
        QStringList fuera = s.fuera;
        // Removing the id before perhaps adding it keeps the list free of duplicates, so ticking
        // the same product twice ends in the same list as ticking it once.
        fuera.removeAll(id);
        if (!entra) {
            fuera << id;
        }
        cambios.fuera = fuera;
    } else {
        QStringList productos = s.productos;
        productos.removeAll(id);
        if (entra) {
            productos << id;
        }
        cambios.productos = productos;
    }
    // s is a reference into secciones_, so this assignment replaces the section in place. It has
    // to come before reconstruir(), which draws the cards from that vector.
    s = s.copiar(cambios);
    cambiado_ = true;
    reconstruir();
}

// Switches the mode without changing which products are in today. With A in and B out, switching
// on gives productos = [A] and fuera = [B], and a later C comes in. Switching off gives productos
// = [A] and an empty fuera, and C stays out.
void EditorDeCatalogo::nuevosEntran(int indice, bool encendido) {
    SeccionElegida& s = secciones_[std::size_t(indice)];
    QStringList hoy;
    QStringList no;
    // The split has to be done before s is replaced, because entraHoy judges each product by the
    // old mode and the old lists.
    for (const ProductoCat* p : productosDe(s.categoriaId)) {
        (entraHoy(s, p->id) ? hoy : no) << p->id;
    }
    // Both lists are built anew from the category's present products, so ids of products that have
    // left the category drop out here.
    s = s.copiar(
        {.nuevosEntran = encendido, .productos = hoy, .fuera = encendido ? no : QStringList()});
    cambiado_ = true;
    reconstruir();
}

// Asks for a name in a sheet and applies it once the sheet closes. The editor may be rebuilt,
// reordered or destroyed during the wait, so what is needed afterwards is copied first and the
// section is looked up again.
QCoro::Task<void> EditorDeCatalogo::renombrar(int indice) {
    const QPointer<EditorDeCatalogo> vivo(this);
    const SeccionElegida seccion = secciones_[std::size_t(indice)];
    const QString deLaTienda = nombreDeCategoria(seccion.categoriaId);
    HojaDeDialogo h = hojaDeDialogo(QStringLiteral("Nombre solo en este catálogo"));
    auto* campo = new QLineEdit(h.raiz);
    campo->setObjectName(QStringLiteral("seccion-nombre"));
    campo->setMaxLength(60);
    // The field starts with the catalogue's own name for the section if it has one, otherwise with
    // the shop's.
    campo->setText(seccion.nombre.value_or(deLaTienda));
    h.columna->addWidget(campo);
    h.columna->addWidget(
        rotulo(QStringLiteral("En la tienda sigue siendo «") + deLaTienda + QStringLiteral("»."),
               h.raiz, "apagado"));
    QPushButton* laDeLaTienda =
        h.boton(QStringLiteral("El de la tienda"), QStringLiteral("seccion-nombre-tienda"), "text");
    QPushButton* listo =
        h.boton(QStringLiteral("Listo"), QStringLiteral("seccion-nombre-listo"), "filled");
    AppSheet* hoja = h.hoja(this, QStringLiteral("seccion-nombre-hoja"));
    // Three outcomes share this value: no value means the sheet was closed without an answer, an
    // empty text means the shop's name, and other text is the new name. The shared pointer lets
    // both button handlers and the waiting coroutine use the same one.
    auto respuesta = std::make_shared<std::optional<QString>>();
    connect(laDeLaTienda, &QPushButton::clicked, hoja, [hoja, respuesta] {
        *respuesta = QString();
        hoja->accept();
    });
    connect(listo, &QPushButton::clicked, hoja, [hoja, campo, respuesta] {
        *respuesta = campo->text().trimmed();
        hoja->accept();
    });
    // A QCoro task starts running when it is created, so the sheet is already opening here. The
    // focus is set next and the end is awaited last; awaiting at once would delay the focus until
    // the sheet had closed.
    QCoro::Task<int> fin = hoja->abrir();
    campo->setFocus(Qt::PopupFocusReason);
    co_await std::move(fin);
    // vivo is tested first, because the lines below touch members of an editor that may be gone.
    if (!vivo || !*respuesta) {
        co_return;
    }
    // The search goes by category id and not by the index received: a move made during the wait
    // would leave that index pointing at another section.
    const auto lugar =
        std::find_if(secciones_.begin(), secciones_.end(),
                     [&](const SeccionElegida& s) { return s.categoriaId == seccion.categoriaId; });
    if (lugar == secciones_.end()) {
        co_return;
    }
    const QString nuevo = **respuesta;
    // Typing the shop's own name is the same as choosing it. The override is removed and not
    // stored as an equal text, so a later change of the shop's name shows here too.
    if (nuevo.isEmpty() || nuevo == deLaTienda) {
        *lugar = lugar->copiar({.quitarNombre = true});
    } else {
        *lugar = lugar->copiar({.nombre = nuevo});
    }
    cambiado_ = true;
    reconstruir();
}

// The ticked categories live in a set apart from secciones_, so unticking a section keeps its
// place, its name and its choice of products for when it is ticked again.
void EditorDeCatalogo::elegir(const QString& categoriaId, bool elegida) {
    if (elegida) {
        elegidas_.insert(categoriaId);
    } else {
        elegidas_.remove(categoriaId);
    }
    cambiado_ = true;
    reconstruir();
}

// The target index counts places after the moved section has been taken out. With [A, B, C, D],
// mover(0, 2) leaves [B, C, D] and inserts A at 2, giving [B, C, A, D].
void EditorDeCatalogo::mover(int de, int a) {
    if (de < 0 || de >= int(secciones_.size())) {
        return;
    }
    SeccionElegida movida = secciones_[std::size_t(de)];
    secciones_.erase(secciones_.begin() + de);
    // The limit is taken after the erase, when size() is the position behind the last element.
    // With three sections left, a target of 9 becomes 3 and the section goes to the end.
    a = std::clamp(a, 0, int(secciones_.size()));
    secciones_.insert(secciones_.begin() + a, std::move(movida));
    cambiado_ = true;
    reconstruir();
}

// Being open is a matter of the view alone, so cambiado_ is left as it is: looking into a section
// does not count as a change to the catalogue.
void EditorDeCatalogo::abrirOCerrar(const QString& categoriaId) {
    if (abiertas_.contains(categoriaId)) {
        abiertas_.remove(categoriaId);
    } else {
        abiertas_.insert(categoriaId);
    }
    reconstruir();
}

// Builds one section's row, and its product list when open. The handlers capture the index as it
// is now, so whatever changes the order of secciones_ must rebuild the rows, as mover() does.
// parent has to be the container that holds the rows directly, because the drop handler searches
// it.
QWidget* EditorDeCatalogo::filaDeSeccion(int indice, QWidget* parent) {
    const SeccionElegida& s = secciones_[std::size_t(indice)];
    const QString id = s.categoriaId;
    const bool elegida = elegidas_.contains(id);
    const bool abierta = abiertas_.contains(id);
    const std::vector<const ProductoCat*> productos = productosDe(id);
    const QString nombre = s.nombre.value_or(nombreDeCategoria(id));

    auto* bloque = new QWidget(parent);
    // The drop handler finds rows by this exact name, so the prefix here and the one in that
    // search must change together.
    bloque->setObjectName(QStringLiteral("seccion-") + id);
    auto* columna = new QVBoxLayout(bloque);
    columna->setContentsMargins(0, 4, 0, 4);
    columna->setSpacing(4);
    auto* fila = new QHBoxLayout;
    fila->setSpacing(8);
    auto* asa = new AsaDeSeccion(
        [this, indice, parent](QPoint donde) {
            // The new place: how many other rows lie above where it was let go.
            const int y = parent->mapFromGlobal(donde).y();
            // With row centres at 20, 60 and 100, dropping row 0 at y = 70 leaves one other row
            // above, so it moves to place 1.
            int antes = 0;
            for (int i = 0; i < int(secciones_.size()); ++i) {
                auto* otra = parent->findChild<QWidget*>(
                    QStringLiteral("seccion-") + secciones_[std::size_t(i)].categoriaId,
                    Qt::FindDirectChildrenOnly);
                // The dragged row is skipped, so the count is already the index after removal that
                // mover() expects.
                if (i != indice && otra && otra->geometry().center().y() < y) {
                    ++antes;
                }
            }
            // Dropping a row back in its own place does nothing: no rebuild, and the catalogue is
            // not marked as changed.
            if (antes != indice) {
                mover(indice, antes);
            }
        },
        bloque);
    asa->setObjectName(QStringLiteral("seccion-asa-") + id);
    fila->addWidget(asa);
    auto* entra = new QCheckBox(bloque);
    entra->setObjectName(QStringLiteral("seccion-entra-") + id);
    entra->setChecked(elegida);
    entra->setAccessibleName(nombre);
    // Connected after setChecked: the other way round, a ticked section would call elegir() while
    // the row is being built, which marks a change and rebuilds.
    connect(entra, &QCheckBox::toggled, this, [this, id](bool si) { elegir(id, si); });
    fila->addWidget(entra);

    QPushButton* nombreBoton = renglonPulsable(QStringLiteral("seccion-renombrar-") + id, bloque);
    auto* textos = new QVBoxLayout(nombreBoton);
    textos->setContentsMargins(4, 2, 4, 2);
    textos->setSpacing(0);
    auto* cabeza = new QHBoxLayout;
    cabeza->setSpacing(6);
    QLabel* titulo = rotulo(nombre, nombreBoton, elegida ? nullptr : "apagado");
    titulo->setObjectName(QStringLiteral("seccion-titulo-") + id);
    QFont negrita = titulo->font();
    negrita.setWeight(QFont::DemiBold);
    titulo->setFont(negrita);
    cabeza->addWidget(titulo);
    auto* lapiz = new QLabel(nombreBoton);
    lapiz->setPixmap(icono(Icono::lapiz, AppTheme::of(parent).onSurfaceVariant).pixmap(14, 14));
    cabeza->addWidget(lapiz, 0, Qt::AlignVCenter);
    cabeza->addStretch(1);
    textos->addLayout(cabeza);
    // Counted with the same rule that sets the ticks in the open list, so the line and the list
    // agree. It does not depend on whether the section itself is ticked.
    qsizetype entran = 0;
    for (const ProductoCat* p : productos) {
        entran += entraHoy(s, p->id) ? 1 : 0;
    }
    QString linea =
        QString::number(entran) + QStringLiteral(" de ") + QString::number(productos.size()) +
        u' ' + (productos.size() == 1 ? QStringLiteral("producto") : QStringLiteral("productos"));
    // The shop's name is added only when the catalogue has its own; otherwise it would repeat the
    // title.
    if (s.nombre) {
        linea += QStringLiteral(" · en la tienda: «") + nombreDeCategoria(id) + QStringLiteral("»");
    }
    QLabel* cuenta = rotulo(linea, nombreBoton, "apagado");
    cuenta->setObjectName(QStringLiteral("seccion-cuenta-") + id);
    textos->addWidget(cuenta);
    // A QPushButton takes its size from its own text and icon and not from a layout placed inside
    // it. This constraint gives the button the layout's minimum size, so both lines of text fit.
    textos->setSizeConstraint(QLayout::SetMinimumSize);
    // The returned task is dropped, yet the coroutine goes on by itself until its sheet closes.
    connect(nombreBoton, &QPushButton::clicked, this, [this, indice] { renombrar(indice); });
    fila->addWidget(nombreBoton, 1);

    QToolButton* abrir =
        botonDeIcono(abierta ? Icono::flechaArriba : Icono::flechaAbajo,
                     abierta ? QStringLiteral("Cerrar") : QStringLiteral("Elegir productos"),
                     QStringLiteral("seccion-abrir-") + id, bloque);
    connect(abrir, &QToolButton::clicked, this, [this, id] { abrirOCerrar(id); });
    fila->addWidget(abrir, 0, Qt::AlignVCenter);
    columna->addLayout(fila);

    if (abierta) {
        auto* dentro = new QWidget(bloque);
        auto* sangria = new QVBoxLayout(dentro);
        sangria->setContentsMargins(36, 0, 0, 0);
        sangria->setSpacing(6);
        std::vector<ProductosDeLaSeccionModel::Fila> filas;
        for (const ProductoCat* p : productos) {
            // The parts that apply are joined into one line, for instance "agotado · 3 variantes".
            // An available product without variants leaves it empty, and the model then reports no
            // subtitle.
            QStringList detalle;
            if (!p->disponible) {
                detalle << QStringLiteral("agotado");
            }
            if (!p->variantes.empty()) {
                detalle << QString::number(p->variantes.size()) + QStringLiteral(" variantes");
            }
            filas.push_back({.id = p->id,
                             .nombre = p->nombre,
                             .detalle = detalle.join(QStringLiteral(" · ")),
                             .entra = entraHoy(s, p->id)});
        }
        // The count is taken now because filas is moved into the model below and must not be read
        // after that.
        const int cuantas = int(filas.size());
        if (cuantas > 0) {
            auto* lista = new AppListView(dentro);
            lista->setObjectName(QStringLiteral("seccion-productos-") + id);
            lista->setHasMore(false);
            auto* delegado = new RowDelegate(kAltoDeProducto, lista);
            lista->setItemDelegate(delegado);
            // The list is the model's parent, so the model goes when the list does.
            auto* modelo = new ProductosDeLaSeccionModel(
                std::move(filas),
                [this, indice](QString producto, bool entra) {
                    // The lambda's parameter hides the method of the same name, hence the explicit
                    // this.
                    this->producto(indice, producto, entra);
                },
                lista);
            lista->setModel(modelo);
            // Two products give 2 * 48 + 2 = 98 pixels; twenty stop at 8 * 48 + 2 = 386, and the
            // rest is reached by scrolling.
            lista->setFixedHeight(std::min(cuantas, kProductosALaVista) * kAltoDeProducto + 2);
            sangria->addWidget(lista);
        }
        auto* solos = new SwitchRow(
            QStringLiteral("Los productos nuevos de «") + nombre + QStringLiteral("» entran solos"),
            {}, dentro);
        solos->setObjectName(QStringLiteral("seccion-solos-") + id);
        solos->setChecked(s.nuevosEntran);
        // As with the section's tick, the connection comes after setChecked, so that drawing the
        // present state does not run nuevosEntran().
        connect(solos, &SwitchRow::toggled, this,
                [this, indice](bool encendido) { nuevosEntran(indice, encendido); });
        sangria->addWidget(solos);
        columna->addWidget(dentro);
    }
    return bloque;
}

QWidget* EditorDeCatalogo::seccionQueEntra() {
    CuerpoDeTarjeta c = cuerpoDeTarjeta(QStringLiteral("Qué entra"), Icono::lista);
    c.columna->addWidget(rotulo(QStringLiteral("Arrastra para ordenar. Los nombres que cambies "
                                               "aquí son solo de este catálogo: en la tienda no "
                                               "cambian."),
                                c.dentro, "apagado"));
    if (secciones_.empty()) {
        c.columna->addWidget(rotulo(
            QStringLiteral("Tu tienda todavía no tiene categorías con productos en la página."),
            c.dentro));
    }
    // The rows get a container of their own, empty if there are no sections. The drop handler
    // relies on it: it maps the drop point into this widget and compares it with the rows, which
    // are its direct children.
    auto* filas = new QWidget(c.dentro);
    filas->setObjectName(QStringLiteral("editor-secciones"));
    auto* columna = new QVBoxLayout(filas);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(2);
    for (int i = 0; i < int(secciones_.size()); ++i) {
        columna->addWidget(filaDeSeccion(i, filas));
    }
    c.columna->addWidget(filas);
    return c.tarjeta(QStringLiteral("editor-que-entra"), nullptr);
}

// "Combos".

void EditorDeCatalogo::combo(const QString& id, bool entra) {
    // Builds a new list: every other id is copied in order, and this one goes to the end if it is
    // to be in. With ["a", "b"], adding "a" gives ["b", "a"], never a second "a". A value that is
    // not an array counts as an empty list.
    Json ids = Json::array();
    const Json& antes = miembro(c_, "comboIds");
    if (antes.is_array()) {
        for (const Json& v : antes) {
            const QString texto = textoDeValor(v);
            if (texto != id) {
                ids.push_back(utf8(texto));
            }
        }
    }
    if (entra) {
        ids.push_back(utf8(id));
    }
    // antes refers into c_, so it must not be read once this call has written the new list.
    poner("comboIds", std::move(ids));
}

// Needs the shop's data to be loaded, since tienda_ is read here without the test that the
// category helpers make.
QWidget* EditorDeCatalogo::seccionCombos() {
    CuerpoDeTarjeta c = cuerpoDeTarjeta(QStringLiteral("Combos"), Icono::bolsa);
    QStringList elegidos;
    const Json& ids = miembro(c_, "comboIds");
    if (ids.is_array()) {
        for (const Json& v : ids) {
            elegidos << textoDeValor(v);
        }
    }
    if (tienda_->combos.empty()) {
        QLabel* nada =
            rotulo(QStringLiteral("No hay combos vigentes. Se crean en Descuentos › Combos."),
                   c.dentro, "apagado");
        nada->setObjectName(QStringLiteral("editor-sin-combos"));
        c.columna->addWidget(nada);
    }
    // The end dates are told relative to the shop's own date when it came with the data, and to
    // the local clock otherwise.
    const QDateTime hoy = tienda_->fecha.value_or(api_.reloj().ahora().toLocalTime());
    // A chosen id with no combo in the shop's list gets no row, but it stays in comboIds, because
    // combo() copies all the ids other than the one toggled.
    for (const ComboCat& combo : tienda_->combos) {
        // The subtraction is done in whole cents, so no decimal rounding gets into the saving:
        // 100.50 against 80.25 is 10050 - 8025 = 2025 cents.
        const qint64 ahorro =
            Dinero(combo.precioAntes).centavos() - Dinero(combo.precio).centavos();
        QString linea = plata(combo.precio) + QStringLiteral(" · ahorra $") +
                        Dinero::deCentavos(ahorro).texto();
        if (combo.hasta) {
            try {
                linea += QStringLiteral(" · ") + hastaEl(*combo.hasta, hoy);
            } catch (const ErrorDeFormato&) {
                // A date that does not read: the line goes without it.
            }
        }
        auto* fila = new FilaDeMarca(combo.nombre, linea, c.dentro);
        fila->setObjectName(QStringLiteral("combo-entra-") + combo.id);
        fila->setChecked(elegidos.contains(combo.id));
        const QString id = combo.id;
        // The handler holds its own copy of the id, as the loop's reference leads into tienda_.
        // The loop variable also hides the method combo, hence the explicit this.
        connect(fila, &FilaDeMarca::toggled, this, [this, id](bool si) { this->combo(id, si); });
        c.columna->addWidget(fila);
    }
    return c.tarjeta(QStringLiteral("editor-combos"), nullptr);
}

// "Precios y agotados".

QWidget* EditorDeCatalogo::seccionPrecios() {
    // The card is drawn from the settings in c_, and its parts depend on them: the kind of price
    // appears only with prices on, and the condition and its warning only with the wholesale
    // price.
    CuerpoDeTarjeta c = cuerpoDeTarjeta(QStringLiteral("Precios y agotados"), Icono::etiqueta);
    const bool conPrecios = this->conPrecios();
    auto* precios = new SwitchRow(
        QStringLiteral("Mostrar precios"),
        QStringLiteral("Apagado no sale ningún precio: ni los tachados ni lo que se ahorra con un "
                       "combo. Sirve para cotizar."),
        c.dentro);
    precios->setObjectName(QStringLiteral("editor-precios"));
    precios->setChecked(conPrecios);
    connect(precios, &SwitchRow::toggled, this, [this](bool si) { poner("mostrarPrecios", si); });
    c.columna->addWidget(precios);

    if (conPrecios) {
        c.columna->addWidget(etiquetaDeCampo(QStringLiteral("¿Qué precio?"), c.dentro));
        const QString cual = comoTexto(c_, "precios", QStringLiteral("normal"));
        auto* quePrecio =
            new SegmentedButton({Opcion{QStringLiteral("normal"), QStringLiteral("El de la tienda"),
                                        QStringLiteral("editor-precio-normal")},
                                 Opcion{QStringLiteral("mayorista"), QStringLiteral("De mayorista"),
                                        QStringLiteral("editor-precio-mayorista")}},
                                true, c.dentro);
        quePrecio->setObjectName(QStringLiteral("editor-que-precio"));
        // A missing or unknown value is drawn as the normal price, so one of the two segments is
        // always selected.
        quePrecio->setSeleccion(cual == u"mayorista" ? cual : QStringLiteral("normal"));
        connect(quePrecio, &SegmentedButton::cambiado, this,
                [this](int, const QString& valor) { poner("precios", utf8(valor)); });
        c.columna->addWidget(quePrecio, 0, Qt::AlignLeft);
        if (cual == u"mayorista") {
            c.columna->addWidget(etiquetaDeCampo(QStringLiteral("Condición (opcional)"), c.dentro));
            auto* condicion = new QLineEdit(c.dentro);
            condicion->setObjectName(QStringLiteral("editor-condicion"));
            condicion->setPlaceholderText(QStringLiteral("Desde 6 unidades"));
            condicion->setMaxLength(120);
            // setText does not emit textEdited, so filling in the stored condition does not count
            // as an edit.
            condicion->setText(comoTexto(c_, "condicionMayorista"));
            // Written straight into the settings, without a rebuild; it counts as a change.
            connect(condicion, &QLineEdit::textEdited, this, [this](const QString& texto) {
                // Only the stored value is trimmed; the field keeps what was typed, so a space
                // between two words is not eaten while writing. A blank text is stored as null and
                // not as an empty string.
                const QString limpio = texto.trimmed();
                c_["condicionMayorista"] = limpio.isEmpty() ? Json(nullptr) : Json(utf8(limpio));
                cambiado_ = true;
            });
            c.columna->addWidget(condicion);
            auto* aviso = new _Aviso(
                Icono::ojo,
                QStringLiteral("Sale el precio de mayorista de cada producto (el normal si no "
                               "tiene uno), sin tachados ni combos. Ojo: lo ve cualquiera a quien "
                               "le llegue el PDF. No puede ser el principal: el bot se lo "
                               "mandaría a todos."),
                c.dentro);
            aviso->setObjectName(QStringLiteral("editor-aviso-mayorista"));
            c.columna->addWidget(aviso);
        }
    }

    c.columna->addWidget(etiquetaDeCampo(QStringLiteral("Los agotados"), c.dentro));
    auto* agotados = new SegmentedButton(
        {Opcion{QStringLiteral("marcar"), QStringLiteral("Con la marca «agotado»"),
                QStringLiteral("editor-agotados-marcar")},
         Opcion{QStringLiteral("ocultar"), QStringLiteral("No salen"),
                QStringLiteral("editor-agotados-ocultar")}},
        true, c.dentro);
    agotados->setObjectName(QStringLiteral("editor-agotados"));
    // Only the exact value "ocultar" hides sold-out products; a missing or different value is
    // drawn as marking them.
    agotados->setSeleccion(comoTexto(c_, "agotados") == u"ocultar" ? QStringLiteral("ocultar")
                                                                   : QStringLiteral("marcar"));
    connect(agotados, &SegmentedButton::cambiado, this,
            [this](int, const QString& valor) { poner("agotados", utf8(valor)); });
    c.columna->addWidget(agotados, 0, Qt::AlignLeft);

    c.columna->addWidget(etiquetaDeCampo(QStringLiteral("De cada producto se muestra"), c.dentro));
    auto* muestra =
        new ChoiceChips({Opcion{QStringLiteral("verDescripcion"), QStringLiteral("Descripción"),
                                QStringLiteral("editor-ver-descripcion")},
                         Opcion{QStringLiteral("verVariantes"), QStringLiteral("Variantes"),
                                QStringLiteral("editor-ver-variantes")},
                         Opcion{QStringLiteral("verCodigo"), QStringLiteral("Código"),
                                QStringLiteral("editor-ver-codigo")}},
                        true, c.dentro);
    muestra->setObjectName(QStringLiteral("editor-muestra"));
    muestra->partirEnLineas();
    QStringList encendidos;
    // Description and variants are on unless the setting is a real false. A missing value, or one
    // of another type such as the text "false", leaves them on.
    if (!(miembro(c_, "verDescripcion").is_boolean() && !booleano(c_, "verDescripcion", true))) {
        encendidos << QStringLiteral("verDescripcion");
    }
    if (!(miembro(c_, "verVariantes").is_boolean() && !booleano(c_, "verVariantes", true))) {
        encendidos << QStringLiteral("verVariantes");
    }
    // The code works the other way round: it is off unless the setting is a real true.
    if (booleano(c_, "verCodigo", false) && miembro(c_, "verCodigo").is_boolean()) {
        encendidos << QStringLiteral("verCodigo");
    }
    muestra->setSeleccionados(encendidos);
    // The options' values are the very keys of the settings, so one handler serves all the chips:
    // the chip that changed names the key, and its presence among the selected ones gives the new
    // value.
    connect(muestra, &ChoiceChips::seleccionCambiada, this, [this, muestra](const QString& valor) {
        // The temporary byte array behind constData() lives until this call returns, so the key
        // must not be kept as a pointer beyond it.
        poner(valor.toUtf8().constData(), muestra->seleccionados().contains(valor));
    });
    c.columna->addWidget(muestra);
    return c.tarjeta(QStringLiteral("editor-precios-y-agotados"), nullptr);
}
