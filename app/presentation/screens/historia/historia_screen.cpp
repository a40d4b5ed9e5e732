/*
 * Shows either a searchable list of patients or one patient's record, chosen at construction by
 * whether a patient id is given. In the list, `cargar` fetches the rows, leaves them in the model
 * or the failure in `fallo_`, and `pintar` draws from that state. Adding, exporting and checking
 * the second factor are coroutines of their own, and each checks a QPointer after its waits
 * because the list may have been closed meanwhile. Records open through the router. The outer
 * screen stacks the second-factor page over the list and has the list check again when that page
 * is removed.
 */
#include "presentation/screens/historia/historia_screen.h"

#include "core/archivos/guardar_archivo.h"
#include "core/errors/api_exception.h"
#include "core/theme/app_theme.h"
#include "core/utils/fechas.h"
#include "data/datasources/historia_remote_datasource.h"
#include "data/datasources/segundo_factor_remote_datasource.h"
#include "domain/entities/admin_user.h"
#include "domain/entities/ficha_clinica.h"
#include "presentation/providers/auth_provider.h"
#include "presentation/router/app_router.h"
#include "presentation/router/app_routes.h"
#include "presentation/screens/historia/busqueda_de_pacientes.h"
#include "presentation/screens/historia/ficha_clinica.h"
#include "presentation/screens/historia/identificacion_dialog.h"
#include "presentation/screens/segundo_factor/segundo_factor_screen.h"
#include "presentation/widgets/app_list_view.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/content_container.h"
#include "presentation/widgets/estados.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/pila_de_paginas.h"
#include "presentation/widgets/preguntar.h"
#include "presentation/widgets/retirar.h"

#include <QAbstractListModel>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// Room for a subtitle on two lines in a narrow window.
constexpr int kAltoDeFila = 72;
// From this window width the add button carries its words.
constexpr double kAnchoParaElTexto = 600;

// Titles both the notice that replaces the list and the question after a refused export.
const QString kFaltaSegundoFactor = QStringLiteral("Falta la verificación en dos pasos");

// A refusal for want of the second factor is recognised by this key among the field errors, not by
// the status code. Loading and exporting both rely on it.
bool pideSegundoFactor(const ApiException& e) {
    return e.errors().contains(u"segundoFactor");
}

}  // namespace

// Age and last consultation are left out when absent: cédula 123 with age 1 and no consultation
// gives "CI 123 · 1 año".
QString subtituloDeHistoria(const HcPacienteResumen& paciente) {
    QStringList partes{QStringLiteral("CI ") + paciente.cedula};
    if (paciente.edad) {
        partes << QString::number(*paciente.edad) +
                      (*paciente.edad == 1 ? QStringLiteral(" año") : QStringLiteral(" años"));
    }
    // Converted to local time first, so that a consultation close to midnight shows the day on the
    // user's own calendar.
    if (paciente.ultimaConsulta) {
        partes << QStringLiteral("última consulta ") +
                      formatearFecha(paciente.ultimaConsulta->toLocalTime(), u"d MMM y");
    }
    return partes.join(QStringLiteral(" · "));
}

// "ana" gives "A"; an empty name gives "?", so the avatar is never blank.
QString inicialDelNombre(const QString& nombre) {
    if (nombre.isEmpty()) {
        return QStringLiteral("?");
    }
    // A letter outside the basic plane is two code units: keep them together.
    const int largo = nombre.at(0).isHighSurrogate() && nombre.size() > 1 ? 2 : 1;
    return nombre.left(largo).toUpper();
}

// Proposes the search text as the new patient's name. A digit suggests that a cédula was typed, so
// nothing is proposed: " Ana Paz " gives "Ana Paz", while "1712" gives an empty string. Only the
// digits 0 to 9 count.
QString nombreParaAgregar(const QString& buscado) {
    const QString limpio = buscado.trimmed();
    const bool conDigito =
        std::any_of(limpio.begin(), limpio.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    return conDigito ? QString() : limpio;
}

// Month and day are padded to two digits, so 5 March 2025 gives "historias-2025-03-05.zip" and the
// names sort by date.
QString nombreDeLaExportacion(const QDate& dia) {
    return QStringLiteral("historias-%1-%2-%3.zip")
        .arg(dia.year())
        .arg(dia.month(), 2, 10, QLatin1Char('0'))
        .arg(dia.day(), 2, 10, QLatin1Char('0'));
}

// The newest answer, one row per patient in the server's order.
class ListaDeHistorias::Modelo final : public QAbstractListModel {
public:
    enum { IdRol = Qt::UserRole + 1 };

    // The allergy icon is built once here and shared by the rows, instead of being made again at
    // each call of `data`.
    Modelo(const QColor& rojo, QObject* parent)
        : QAbstractListModel(parent), alergia_(icono(Icono::advertencia, rojo)) {}

    int rowCount(const QModelIndex& padre = {}) const override {
        // A flat list: Qt asks with a valid parent for the children of a row, and rows have none.
        return padre.isValid() ? 0 : int(filas_.size());
    }

    QVariant data(const QModelIndex& indice, int rol) const override {
        // Guards the vector access below: an index past the current rows gets an empty value.
        if (!indice.isValid() || indice.row() >= rowCount()) {
            return {};
        }
        const HcPacienteResumen& p = filas_[std::size_t(indice.row())];
        switch (rol) {
            case Qt::DisplayRole:
                return p.nombre;
            case RowDelegate::SubtitleRole:
                return subtituloDeHistoria(p);
            case RowDelegate::AvatarRole:
                return inicialDelNombre(p.nombre);
            case RowDelegate::TrailingIconRole:
                return p.tieneAlergias ? QVariant(alergia_) : QVariant();
            case RowDelegate::TrailingIconToolTipRole:
                return p.tieneAlergias ? QStringLiteral("Tiene alergias") : QString();
            // A screen reader cannot see the warning icon, so the allergy is also said in words
            // here.
            case Qt::AccessibleTextRole:
                return p.nombre + QStringLiteral(", ") + subtituloDeHistoria(p) +
                       (p.tieneAlergias ? QStringLiteral(", tiene alergias") : QString());
            case IdRol:
                return p.id;
            default:
                return {};
        }
    }

    void poner(std::vector<HcPacienteResumen> filas) {
        // The reset makes views drop their indexes, so that no selection keeps pointing at a row
        // of the former answer. The rows must change between the two calls.
        beginResetModel();
        filas_ = std::move(filas);
        endResetModel();
    }

    bool vacio() const { return filas_.empty(); }
    // `n` must be a row of the current answer; the access is not checked.
    const HcPacienteResumen& fila(int n) const { return filas_[std::size_t(n)]; }

private:
    std::vector<HcPacienteResumen> filas_;
    QIcon alergia_;
};

ListaDeHistorias::ListaDeHistorias(ServiciosDeHistoria servicios, QWidget* parent)
    : QWidget(parent), servicios_(std::move(servicios)) {
    setObjectName(QStringLiteral("historia-lista-de-pacientes"));
    const AppTheme& tema = AppTheme::of(parent);
    raiz_ = new QVBoxLayout(this);
    raiz_->setContentsMargins(0, 0, 0, 0);

    auto* dentro = new QWidget;
    auto* columna = new QVBoxLayout(dentro);
    columna->setContentsMargins(0, 16, 0, 0);
    columna->setSpacing(12);

    auto* cabecera = new QWidget(dentro);
    auto* arriba = new QVBoxLayout(cabecera);
    arriba->setContentsMargins(0, 0, 0, 0);
    arriba->setSpacing(12);

    auto* titulo = new QHBoxLayout;
    titulo->setSpacing(12);
    titulo->addWidget(tituloDePagina(QStringLiteral("Historial clínico"), this, cabecera));
    // Keeps the button at the end also where the title hides (a phone-wide window).
    titulo->addStretch(1);
    exportar_ = new QPushButton(cabecera);
    exportar_->setObjectName(QStringLiteral("historia-exportar"));
    exportar_->setProperty("variante", QStringLiteral("outlined"));
    exportar_->setIconSize(QSize(18, 18));
    giro_ = giroEnBoton(exportar_, QSize(18, 4));
    connect(exportar_, &QPushButton::clicked, this, [this] { exportar(); });
    titulo->addWidget(exportar_, 0, Qt::AlignVCenter);
    arriba->addLayout(titulo);

    arriba->addWidget(notaPequena(QStringLiteral("Compartido por los médicos del consultorio. "
                                                 "Queda registrado quién abre cada ficha."),
                                  cabecera));

    auto* caja = new QFrame(cabecera);
    caja->setObjectName(QStringLiteral("historia-segundo-factor"));
    caja->setProperty("rol", QStringLiteral("caja-ambar"));
    auto* filaDeCaja = new QHBoxLayout(caja);
    filaDeCaja->setContentsMargins(14, 12, 14, 12);
    filaDeCaja->setSpacing(10);
    auto* escudo = new QLabel(caja);
    escudo->setPixmap(icono(Icono::candado, QColor::fromRgba(AppColors::kAmbar)).pixmap(20, 20));
    filaDeCaja->addWidget(escudo, 0, Qt::AlignTop);
    filaDeCaja->addWidget(
        rotulo(QStringLiteral("Recomendado: activa la verificación en dos pasos. Si alguien "
                              "adivina tu contraseña, no podrá ver las historias sin el código "
                              "de tu teléfono."),
               caja),
        1);
    auto* activar = new QPushButton(QStringLiteral("Activar"), caja);
    activar->setObjectName(QStringLiteral("historia-activar"));
    activar->setProperty("variante", QStringLiteral("tonal"));
    connect(activar, &QPushButton::clicked, this, [this] { Q_EMIT activarSegundoFactorPedido(); });
    filaDeCaja->addWidget(activar, 0, Qt::AlignVCenter);
    // Hidden explicitly, so that showing the list does not show it too. It appears once
    // `mirarSegundoFactor` has learned that the second factor is off.
    caja->hide();
    cajaSegundoFactor_ = caja;
    arriba->addWidget(caja);

    columna->addWidget(cabecera);

    modelo_ = new Modelo(tema.error, this);
    auto* filas = new RowDelegate(kAltoDeFila, this);
    filas->setSubtitleLines(2);
    busqueda_ = new BusquedaDePacientes(servicios_.reloj, tema,
                                        {.clave = QStringLiteral("historia"),
                                         .lupa = Icono::lupa,
                                         .anchoParaElTexto = kAnchoParaElTexto},
                                        modelo_, filas, kAltoDeFila, dentro);
    // A QCoro task starts at once and runs on after its Task object is dropped, so these slots
    // need not keep the result.
    connect(busqueda_, &BusquedaDePacientes::buscarPedido, this, [this] { cargar(); });
    connect(busqueda_, &BusquedaDePacientes::agregarPedido, this, [this] { agregar(); });
    connect(busqueda_, &BusquedaDePacientes::filaElegida, this, &ListaDeHistorias::abrir);
    columna->addWidget(busqueda_, 1);

    cuerpo_ = new ContentContainer(dentro, 860, this);
    raiz_->addWidget(cuerpo_);

    // The user, and with it the right to export, can change while the list is open.
    connect(&servicios_.auth, &SessionNotifier::changed, this, &ListaDeHistorias::ponerExportar);
    ponerExportar();
    pintar();
    // After the first frame, neither waiting for the other.
    QTimer::singleShot(0, this, [this] {
        // `cargar` returns here at its first wait, and the second request then starts without
        // waiting for the first to end.
        cargar();
        mirarSegundoFactor();
    });
}

ListaDeHistorias::~ListaDeHistorias() = default;

QLineEdit* ListaDeHistorias::buscar() const {
    return busqueda_->buscar();
}

AppListView* ListaDeHistorias::lista() const {
    return busqueda_->lista();
}

// Works out the whole look of the button from the session and `exportando_`, so it can be called
// after a change to either, in any order. The button is visible only to a signed-in user for whom
// `canManageKnowledge` holds, and it is disabled while an export runs.
void ListaDeHistorias::ponerExportar() {
    const std::optional<AdminUser> usuario = servicios_.auth.user();
    exportar_->setVisible(usuario && usuario->canManageKnowledge());
    exportar_->setEnabled(!exportando_);
    exportar_->setText(exportando_ ? QStringLiteral("Exportando…")
                                   : QStringLiteral("Exportar todo"));
    // The spinner takes the glyph's place while the export runs.
    exportar_->setIcon(exportando_ ? QIcon()
                                   : icono(Icono::inventario, AppTheme::of(this).primary));
    giro_->setVisible(exportando_);
}

QCoro::Task<void> ListaDeHistorias::cargar() {
    const QPointer<ListaDeHistorias> vivo(this);
    // Numbers the requests so that a late answer cannot replace a newer one. If "an" is request 1
    // and "ana" request 2, and 2 is answered first, then 1 comes back to find `pedidos_` at 2 and
    // is dropped below, success or failure alike.
    const int pedido = ++pedidos_;
    cargando_ = true;
    // The former failure goes before the redraw, so a retry shows loading instead of the old
    // error.
    fallo_.reset();
    pintar();
    const QString buscado = buscar()->text();
    std::optional<std::vector<HcPacienteResumen>> leidos;
    std::unique_ptr<ApiException> fallo;
    try {
        std::vector<HcPacienteResumen> respuesta = co_await servicios_.historia.pacientes(buscado);
        leidos = std::move(respuesta);
    } catch (const ApiException& e) {
        // Copied, because the failure has to outlive the handler: it is kept in `fallo_` for later
        // redraws.
        fallo = std::make_unique<ApiException>(e);
    }
    // `vivo` is tested first, since `pedidos_` is a member and may be gone. An outdated request
    // also leaves `cargando_` alone: the newer one is still running or has already cleared it.
    if (!vivo || pedido != pedidos_) {
        co_return;
    }
    cargando_ = false;
    // A failed load leaves the former rows in the model.
    if (leidos) {
        modelo_->poner(std::move(*leidos));
    }
    fallo_ = std::move(fallo);
    pintar();
}

void ListaDeHistorias::pintar() {
    // The notice of an earlier draw goes first, whatever is drawn next; otherwise two refusals in
    // a row would stack two notices in the layout.
    if (enLugarDeTodo_) {
        raiz_->removeWidget(enLugarDeTodo_);
        retirar(enLugarDeTodo_);
    }
    // This failure takes the place of the whole body, including the search field and the export
    // button, because the header sits inside `cuerpo_` too. Other failures go to the search widget
    // below.
    if (fallo_ && pideSegundoFactor(*fallo_)) {
        cuerpo_->hide();
        enLugarDeTodo_ = faltaSegundoFactor(fallo_->message());
        raiz_->addWidget(enLugarDeTodo_, 1);
        enLugarDeTodo_->show();
        return;
    }
    cuerpo_->show();

    // Passed as a function that builds the error widget when called; nullptr means there is no
    // failure. The button of the error calls `cargar`, which clears the failure and draws again.
    const auto fallido = [this]() -> QWidget* {
        if (!fallo_) {
            return nullptr;
        }
        auto* error = new ErrorState(fallo_->message(), [this] { cargar(); });
        error->setObjectName(QStringLiteral("historia-error"));
        return error;
    };
    busqueda_->pintar(cargando_, fallido, [this] { return vacio(); });
}

QWidget* ListaDeHistorias::vacio() {
    // Trimmed, so a search of blanks alone reads as no search and gets the "no patients yet" title
    // instead of "nobody with that name".
    const QString buscado = buscar()->text().trimmed();
    auto* vacio = new EmptyState(
        Icono::carpetaCompartida,
        buscado.isEmpty() ? QStringLiteral("Todavía no hay pacientes")
                          : QStringLiteral("Nadie con ese nombre o cédula"),
        QStringLiteral("Un paciente aparece aquí en cuanto tiene una cita con su cédula, o si lo "
                       "agregas a mano."),
        QStringLiteral("Agregar paciente"), [this] { agregar(); });
    vacio->setObjectName(QStringLiteral("historia-vacio"));
    vacio->actionButton()->setIcon(icono(Icono::personaMas, AppTheme::of(this).onPrimary));
    return vacio;
}

QWidget* ListaDeHistorias::faltaSegundoFactor(const QString& mensaje) {
    // The handler captures the router and not `this`, so it does not depend on the list.
    AppRouter* router = &servicios_.router;
    auto* falta =
        new EmptyState(Icono::candado, kFaltaSegundoFactor, mensaje, QStringLiteral("Ir a Ajustes"),
                       [router] { router->go(QStringLiteral("/settings")); });
    falta->setObjectName(QStringLiteral("historia-falta-segundo-factor"));
    falta->actionButton()->setObjectName(QStringLiteral("historia-ir-a-ajustes"));
    return falta;
}

void ListaDeHistorias::abrir(int fila) {
    // The row number only has meaning in the model's current rows, so it is turned into the
    // patient's id at once.
    servicios_.router.go(AppRoutes::fichaClinica(modelo_->fila(fila).id));
}

// Runs at start and again after the second-factor page is removed, so the recommendation
// disappears once the user has turned it on.
QCoro::Task<void> ListaDeHistorias::mirarSegundoFactor() {
    const QPointer<ListaDeHistorias> vivo(this);
    std::optional<bool> activado;
    try {
        const EstadoSegundoFactor estado = co_await servicios_.segundoFactor.estado();
        activado = estado.activado;
    } catch (const std::exception&) {
        // Unreadable (offline, say): the recommendation stays out of sight.
    }
    // With no readable answer the box stays as it was, shown or hidden.
    if (!vivo || !activado) {
        co_return;
    }
    segundoFactor_ = *activado ? SegundoFactor::activado : SegundoFactor::apagado;
    cajaSegundoFactor_->setVisible(segundoFactor_ == SegundoFactor::apagado);
}

QCoro::Task<void> ListaDeHistorias::agregar() {
    const QPointer<ListaDeHistorias> vivo(this);
    const QString nombre = nombreParaAgregar(buscar()->text());
    QWidget* sobre = this;
    std::optional<QString> id;
    if (servicios_.altaDePaciente) {
        // A copy in the coroutine's own frame: the list may be destroyed while this waits, and a
        // coroutine lambda reads its captures from the function object, which must therefore live
        // on.
        const auto alta = servicios_.altaDePaciente;
        std::optional<QString> creado = co_await alta(sobre, nombre);
        id = std::move(creado);
    } else {
        const std::optional<ResultadoAlta> alta =
            co_await altaDePacienteMsp(sobre, servicios_.historia, nombre, servicios_.reloj);
        if (alta) {
            id = alta->id;
        }
    }
    // Without an id no patient was created, and the list stays where it is.
    if (!vivo || !id) {
        co_return;
    }
    servicios_.router.go(AppRoutes::fichaClinica(*id));
}

QCoro::Task<void> ListaDeHistorias::exportar() {
    if (exportando_) {
        co_return;
    }
    const QPointer<ListaDeHistorias> vivo(this);
    Pregunta pregunta{
        .titulo = QStringLiteral("Exportar todas las historias"),
        .texto = QStringLiteral("Se descarga un ZIP con la historia de cada paciente en PDF, sus "
                                "documentos y un archivo con todos los datos.\n\nSon datos de "
                                "salud: guárdalo en un sitio seguro y no lo reenvíes. Cada "
                                "paciente exportado queda apuntado en su registro de accesos."),
        .no = QStringLiteral("Cancelar"),
        .si = QStringLiteral("Exportar"),
        .clave = QStringLiteral("historia-confirmar-exportacion")};
    QWidget* sobre = this;
    const bool si = co_await preguntar(sobre, pregunta);
    if (!vivo || !si) {
        co_return;
    }
    // Raised only after a yes, so that a cancelled question leaves the button untouched.
    exportando_ = true;
    ponerExportar();
    std::optional<QByteArray> bytes;
    std::unique_ptr<ApiException> fallo;
    bool otroFallo = false;
    try {
        QByteArray leidos = co_await servicios_.historia.exportarTodo();
        bytes = std::move(leidos);
    } catch (const ApiException& e) {
        // Copied out because C++ allows no co_await inside a handler, and a refusal may lead to a
        // further question below.
        fallo = std::make_unique<ApiException>(e);
    } catch (const std::exception&) {
        otroFallo = true;
    }
    if (!vivo) {
        co_return;
    }
    if (bytes) {
        // `exportando_` stays raised while the file is being saved, so the button cannot start a
        // second export until that has ended. The wait can outlast the list, hence the new check
        // after it.
        co_await guardarExportacion(std::move(*bytes));
        if (!vivo) {
            co_return;
        }
    }
    exportando_ = false;
    ponerExportar();
    // A failure that is not an ApiException has no server message to show, so it gets a fixed
    // text.
    if (otroFallo) {
        showAppSnack(this, QStringLiteral("No se pudo guardar la exportación."), true);
    }
    if (!fallo) {
        co_return;
    }
    // An ordinary refusal shows the server's message and ends here. One that names the second
    // factor becomes a question, with that message as its text.
    if (!pideSegundoFactor(*fallo)) {
        showAppSnack(this, fallo->message(), true);
        co_return;
    }
    Pregunta activar{.titulo = kFaltaSegundoFactor,
                     .texto = fallo->message(),
                     .no = QStringLiteral("Ahora no"),
                     .si = QStringLiteral("Activarla"),
                     .clave = QStringLiteral("historia-exportar-segundo-factor")};
    const bool activarla = co_await preguntar(sobre, activar);
    if (vivo && activarla) {
        // The list does not open the page itself: HistoriaScreen listens for this signal and
        // stacks it.
        Q_EMIT activarSegundoFactorPedido();
    }
}

// Takes the bytes by value, so they live in the coroutine's frame for the whole wait. Success and
// failure are both told here, which leaves the caller only the button to restore.
QCoro::Task<void> ListaDeHistorias::guardarExportacion(QByteArray bytes) {
    const QPointer<ListaDeHistorias> vivo(this);
    // The file is named after the local day on the injected clock, not after the UTC day.
    const QString nombre = nombreDeLaExportacion(servicios_.reloj.ahora().toLocalTime().date());
    const QString extension = QStringLiteral("zip");
    const QString titulo = QStringLiteral("Guardar la exportación");
    bool escrito = false;
    // Without a selector there is no way to choose a file, which is reported like a failed write.
    bool fallo = servicios_.selector == nullptr;
    if (!fallo) {
        const GuardarArchivo guardar(*servicios_.selector);
        try {
            escrito = co_await guardar.guardar(bytes, extension, nombre, titulo);
        } catch (const std::exception&) {
            fallo = true;
        }
    }
    if (!vivo) {
        co_return;
    }
    if (fallo) {
        // A result of false without an exception shows no message at all.
        showAppSnack(this, QStringLiteral("No se pudo guardar la exportación."), true);
    } else if (escrito) {
        showAppSnack(this, QStringLiteral("Exportación guardada."));
    }
}

HistoriaScreen::HistoriaScreen(ServiciosDeHistoria servicios, std::optional<QString> paciente,
                               std::optional<QString> consulta, QWidget* parent)
    : QWidget(parent), servicios_(std::move(servicios)) {
    setObjectName(QStringLiteral("historia"));
    QWidget* base = nullptr;
    // An empty id counts as none. Exactly one of `ficha_` and `lista_` is set here, and `consulta`
    // is used only together with a patient.
    if (paciente && !paciente->isEmpty()) {
        ficha_ = new FichaClinica(servicios_, *paciente, std::move(consulta));
        base = ficha_;
    } else {
        lista_ = new ListaDeHistorias(servicios_);
        connect(lista_, &ListaDeHistorias::activarSegundoFactorPedido, this,
                &HistoriaScreen::activarSegundoFactor);
        base = lista_;
    }
    // The chosen widget becomes the bottom of the stack, over which further pages are placed.
    pila_ = new PilaDePaginas(base, this);
    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    raiz->addWidget(pila_);
}

void HistoriaScreen::activarSegundoFactor() {
    // Does nothing without a list, or while a page already lies over it, so that asking twice does
    // not stack the page twice.
    if (!lista_ || pila_->profundidad() > 0) {
        return;
    }
    auto* pagina = new SegundoFactorScreen(servicios_.segundoFactor, servicios_.auth, false,
                                           servicios_.selector);
    pagina->setObjectName(QStringLiteral("historia-pagina-segundo-factor"));
    pila_->apilar(pagina, QStringLiteral("Verificación en dos pasos"));
    // Single-shot, so each opening gives one new check; a lasting connection would add another
    // check with each opening. With `lista_` as the context, Qt drops the connection if the list
    // is destroyed first.
    connect(
        pila_, &PilaDePaginas::paginaQuitada, lista_,
        [lista = lista_] { lista->mirarSegundoFactor(); }, Qt::SingleShotConnection);
}
