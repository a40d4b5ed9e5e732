/*
 * Lists the agenda's patients under a search field and lets the user add one or open a file. A
 * search request runs cargar, which takes a number from pedidos_, waits for the data source and
 * hands the rows to the model, or the failure to error_; pintar then redraws from cargando_,
 * error_ and the model. Adding goes through a dialog, then clears the search, reloads and opens
 * the new file. Because the tab can be destroyed during a wait, the coroutines that use it after
 * one hold a QPointer and test it before touching members.
 */
#include "presentation/screens/citas/pacientes_tab.h"

#include "core/errors/api_exception.h"
#include "core/theme/app_theme.h"
#include "data/datasources/agenda_remote_datasource.h"
#include "domain/entities/admin_user.h"
#include "domain/entities/agenda.h"
#include "presentation/providers/auth_provider.h"
#include "presentation/screens/historia/busqueda_de_pacientes.h"
#include "presentation/widgets/alta_paciente_dialog.h"
#include "presentation/widgets/app_list_view.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/content_container.h"
#include "presentation/widgets/estados.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/retirar.h"

#include <QAbstractListModel>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// Both the delegate and the search widget receive this height, so the two stay in agreement when
// it changes.
constexpr int kAltoDeLaFilaDePaciente = 64;
// From this window width (a tablet's) the add button carries its words.
constexpr double kAnchoDelAgregarConTexto = 700;
// The strip at the end of a patient's row that holds its chevron.
constexpr int kLugarDelChevron = 28;

// With cédula 0102030405, one visit and a last date D it gives "CI 0102030405 · 1 cita · última:
// D". Zero visits take the plural, "0 citas", and a patient with no last date simply has two
// parts.
QString subtituloDelPaciente(const PacienteResumen& p) {
    QStringList partes{QStringLiteral("CI ") + p.cedula,
                       QString::number(p.visitas) +
                           (p.visitas == 1 ? QStringLiteral(" cita") : QStringLiteral(" citas"))};
    if (p.ultima) {
        partes << QStringLiteral("última: ") + *p.ultima;
    }
    return partes.join(QStringLiteral(" · "));
}

// Counts ASCII digits only; an empty text has none. agregar uses it to tell a typed number from a
// typed name.
bool conAlgunDigito(const QString& texto) {
    return std::any_of(texto.begin(), texto.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// The kit's row with a chevron at its end: the row is drawn short of the chevron's strip,
// whose background and hairline follow the row's.
class FilaDePacienteDelegate final : public RowDelegate {
public:
    explicit FilaDePacienteDelegate(QObject* parent)
        : RowDelegate(kAltoDeLaFilaDePaciente, parent) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const AppTheme& tema = AppTheme::of(qobject_cast<const QWidget*>(option.widget));
        const QRect caja = option.rect;
        QStyleOptionViewItem resto(option);
        // For a row 400 wide starting at 0, right() is 399, so the text part ends at 371 and the
        // strip covers 372 to 399, with no gap or overlap between them.
        resto.rect.setRight(caja.right() - kLugarDelChevron);
        const QRect final(resto.rect.right() + 1, caja.top(), kLugarDelChevron, caja.height());
        painter->save();
        // The plain surface goes first because the tints that follow are translucent and need a
        // background to blend with. Selection is tested before hover, so a selected row under the
        // mouse takes the selection tint alone.
        painter->fillRect(final, tema.surface);
        if (option.state & QStyle::State_Selected) {
            painter->fillRect(final, conOpacidad(tema.primary, 0.10));
        } else if (option.state & QStyle::State_MouseOver) {
            painter->fillRect(final, conOpacidad(tema.onSurface, 0.04));
        }
        painter->restore();

        RowDelegate::paint(painter, resto, index);

        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // In the same 400-wide row the icon spans 368 to 384, starting 4 pixels inside the text
        // part. It is therefore drawn after the base row, which could otherwise paint over its
        // left edge.
        const QRectF chevron(caja.right() - 31, caja.center().y() - 8, 16, 16);
        pintarIcono(*painter, Icono::derecha, chevron, tema.onSurfaceVariant);
        painter->setPen(QPen(tema.line, 1));
        // Carries the hairline on from 16 pixels before the end of the text part to 16 pixels
        // before the end of the full row. The extra 0.5 centres the 1-pixel pen on the pixel row,
        // so antialiasing does not smear it over two.
        painter->drawLine(QPointF(resto.rect.right() - 16, caja.bottom() + 0.5),
                          QPointF(caja.right() - 16, caja.bottom() + 0.5));
        painter->restore();
    }
};

}  // namespace

// The answer of the newest search, one row per file in the server's order.
class PacientesTab::Modelo final : public QAbstractListModel {
public:
    enum { IdRol = Qt::UserRole + 1 };

    Modelo(const QColor& color, QObject* parent)
        : QAbstractListModel(parent), icono_(icono(Icono::carpetaCompartida, color)) {}

    // A valid parent means a row is being asked for its children; a flat list has none.
    int rowCount(const QModelIndex& padre = {}) const override {
        return padre.isValid() ? 0 : int(pacientes_.size());
    }

    QVariant data(const QModelIndex& indice, int rol) const override {
        if (!indice.isValid() || indice.row() >= rowCount()) {
            return {};
        }
        const PacienteResumen& p = pacientes_[std::size_t(indice.row())];
        switch (rol) {
            case Qt::DisplayRole:
                return p.nombre;
            case RowDelegate::SubtitleRole:
                return subtituloDelPaciente(p);
            case Qt::DecorationRole:
                return icono_;
            // Joins name and subtitle so that a screen reader announces the whole row as one
            // sentence.
            case Qt::AccessibleTextRole:
                return p.nombre + QStringLiteral(", ") + subtituloDelPaciente(p);
            case IdRol:
                return p.id;
            default:
                return {};
        }
    }

    // Replaces all the rows at once. The swap must stay between the two reset calls, since views
    // drop their indexes, selection included, on a reset.
    void poner(std::vector<PacienteResumen> pacientes) {
        beginResetModel();
        pacientes_ = std::move(pacientes);
        endResetModel();
    }

    bool vacio() const { return pacientes_.empty(); }
    // Does no range check: fila has to be a current row of the model.
    const PacienteResumen& paciente(int fila) const { return pacientes_[std::size_t(fila)]; }

private:
    std::vector<PacienteResumen> pacientes_;
    QIcon icono_;
};

PacientesTab::PacientesTab(ServiciosDePacientes servicios, QWidget* parent)
    : QWidget(parent), servicios_(servicios) {
    setObjectName(QStringLiteral("pacientes"));
    const AppTheme& tema = AppTheme::of(parent);
    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);

    modelo_ = new Modelo(tema.primary, this);
    busqueda_ =
        new BusquedaDePacientes(servicios_.reloj, tema,
                                {.clave = QStringLiteral("pacientes"),
                                 .lupa = Icono::buscarPersona,
                                 .anchoParaElTexto = kAnchoDelAgregarConTexto,
                                 .soloLoQueEscribe = true},
                                modelo_, new FilaDePacienteDelegate(this), kAltoDeLaFilaDePaciente);
    // The lambdas discard the returned task; a QCoro coroutine keeps running without its task
    // object.
    connect(busqueda_, &BusquedaDePacientes::buscarPedido, this, [this] { cargar(); });
    connect(busqueda_, &BusquedaDePacientes::agregarPedido, this, [this] { agregar(); });
    connect(busqueda_, &BusquedaDePacientes::filaElegida, this, &PacientesTab::abrir);

    nota_ = notaPequena(QString(), busqueda_);
    nota_->setObjectName(QStringLiteral("pacientes-nota"));
    busqueda_->ponerDebajoDeLaBusqueda(nota_);

    raiz->addWidget(new ContentContainer(busqueda_, 860, this));

    // The note's wording depends on who is signed in, so it is written again when the session
    // changes as well as once below.
    connect(&servicios_.auth, &SessionNotifier::changed, this, &PacientesTab::ponerNota);
    ponerNota();
    // cargando_ starts out true, so this first painting already shows the loading state. The zero
    // timer leaves the request to the event loop, and having the tab as context cancels it if the
    // tab is destroyed first.
    pintar();
    QTimer::singleShot(0, this, [this] { cargar(); });
}

QLineEdit* PacientesTab::buscar() const {
    return busqueda_->buscar();
}

AppListView* PacientesTab::lista() const {
    return busqueda_->lista();
}

// With nobody signed in, the general wording is used, as for any user who is not a doctor.
void PacientesTab::ponerNota() {
    const std::optional<AdminUser> usuario = servicios_.auth.user();
    nota_->setText(usuario && usuario->esMedico()
                       ? QStringLiteral("Tus pacientes: los que han tenido alguna cita contigo o "
                                        "que agregaste tú.")
                       : QStringLiteral("Quienes dieron su cédula al pedir cita o se agregaron a "
                                        "mano. Con la misma cédula, todas sus citas se juntan en "
                                        "una ficha."));
}

QCoro::Task<void> PacientesTab::cargar() {
    const QPointer<PacientesTab> vivo(this);
    // Numbers the requests so that late answers can be recognised. If "an" takes 4 and "ana" takes
    // 5, an answer to 4 that arrives last no longer equals pedidos_ and is dropped.
    const int pedido = ++pedidos_;
    cargando_ = true;
    error_.reset();
    pintar();
    const QString buscado = buscar()->text();
    // Answer and failure stay in locals until the check after the try block, so an outdated
    // request changes neither the rows nor the error.
    std::optional<std::vector<PacienteResumen>> leidos;
    std::optional<QString> fallo;
    try {
        std::vector<PacienteResumen> respuesta = co_await servicios_.agenda.pacientes(buscado);
        leidos = std::move(respuesta);
    } catch (const ApiException& e) {
        fallo = e.message();
    } catch (const std::exception& e) {
        fallo = QStringLiteral("No se pudo cargar (") + QString::fromUtf8(e.what()) +
                QStringLiteral(").");
    }
    // vivo is tested first because pedidos_ is itself a member. An outdated request also leaves
    // cargando_ alone, as the newer one is still responsible for it.
    if (!vivo || pedido != pedidos_) {
        co_return;
    }
    cargando_ = false;
    // After a failure the model keeps its earlier rows; error_ is what records that the load
    // failed. On success fallo is empty.
    if (leidos) {
        modelo_->poner(std::move(*leidos));
    }
    error_ = fallo;
    pintar();
}

void PacientesTab::pintar() {
    // Returns null when there is no error. The retry button runs cargar, which clears error_
    // before asking again.
    const auto fallido = [this]() -> QWidget* {
        if (!error_) {
            return nullptr;
        }
        auto* error = new EmptyState(Icono::errorContorno, QStringLiteral("No se pudo cargar"),
                                     *error_, QStringLiteral("Reintentar"), [this] { cargar(); });
        error->setObjectName(QStringLiteral("pacientes-error"));
        error->actionButton()->setIcon(icono(Icono::refrescar, AppTheme::of(this).onPrimary));
        return error;
    };
    busqueda_->pintar(cargando_, fallido, [this] { return vacio(); });
}

QWidget* PacientesTab::vacio() {
    // Trimmed so that a search of blanks gets the "no patients yet" title instead of quoting an
    // empty name.
    const QString buscado = buscar()->text().trimmed();
    auto* vacio = new EmptyState(
        Icono::carpetaCompartida,
        buscado.isEmpty() ? QStringLiteral("Todavía no hay pacientes con ficha")
                          : QStringLiteral("Nadie coincide con «") + buscado + QStringLiteral("»"),
        QStringLiteral("La ficha se crea sola cuando alguien da su cédula al pedir cita. También "
                       "puedes agregarla con «Agregar paciente»."),
        QStringLiteral("Agregar paciente"), [this] { agregar(); });
    vacio->setObjectName(QStringLiteral("pacientes-vacio"));
    vacio->actionButton()->setIcon(icono(Icono::personaMas, AppTheme::of(this).onPrimary));
    return vacio;
}

void PacientesTab::abrir(int fila) {
    // Copies the id, since a reload may replace the model's rows while the file is open.
    const QString id = modelo_->paciente(fila).id;
    verFichaDelPaciente(this, servicios_, id);
}

QCoro::Task<void> PacientesTab::agregar() {
    const QPointer<PacientesTab> vivo(this);
    const QString escrito = buscar()->text();
    // "0102" leaves the dialog's name empty, while " Ana Paz " proposes "Ana Paz".
    const QString nombre = conAlgunDigito(escrito) ? QString() : escrito.trimmed();
    AgendaRemoteDataSource& agenda = servicios_.agenda;
    // Captures the data source and not the tab, so saving does not go through this object.
    const GuardarAlta guardar = [&agenda](DatosAltaPaciente datos) {
        return agenda.crearPaciente(datos.nombre, datos.cedula, datos.telefono);
    };
    QWidget* contexto = this;
    const std::optional<ResultadoAlta> resultado =
        co_await agregarPaciente(contexto, guardar, nombre);
    if (!vivo || !resultado) {
        co_return;
    }
    // The field has to be cleared before cargar, which reads its text on starting; the other way
    // round the old search would be repeated. The load is not awaited, so the file opens while the
    // list refreshes.
    buscar()->clear();
    cargar();
    const QString id = resultado->id;
    // Copied into the coroutine, so the services passed on do not live inside a tab that may
    // disappear during the wait.
    const ServiciosDePacientes servicios = servicios_;
    co_await verFichaDelPaciente(contexto, servicios, id);
}
