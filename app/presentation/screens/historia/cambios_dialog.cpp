/*
 * Shows the log of changes of a patient's clinical record, page by page, in a scrolling list
 * inside a sheet. verCambiosClinicos() opens the sheet, and the list starts its first load as it
 * is built. cargar() reads one page, appends it to `registros_`, keeps the mark of the next page
 * in `antes_` and has agregarFilas() build the new rows only. pintarPie() then chooses what stands
 * under them from `cargando_`, `error_`, `antes_` and `registros_`, so it must run after each
 * change of these. The free functions turn a change's JSON into the texts and the before and after
 * values of its row.
 */
#include "presentation/screens/historia/cambios_dialog.h"

#include "core/errors/api_exception.h"
#include "core/errors/error_de_formato.h"
#include "core/theme/app_theme.h"
#include "core/utils/fechas.h"
#include "core/utils/registro.h"
#include "data/datasources/historia_remote_datasource.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/estados.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/preguntar.h"
#include "presentation/widgets/retirar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <array>
#include <iterator>
#include <utility>

namespace {

// Both point to string literals: `campo` is the JSON key, plain ASCII, and `etiqueta` is UTF-8
// because of its accents, which is why they are converted differently.
struct EtiquetaDeCampoClinico {
    const char* campo;
    const char* etiqueta;
};

// The fields a change shows, in the order their lines come.
constexpr std::array<EtiquetaDeCampoClinico, 26> kEtiquetasDeCampo{{
    {"fecha_nacimiento", "Nacimiento"},
    {"alergias_estado", "Estado de alergias"},
    {"sustancia", "Sustancia"},
    {"categoria", "Categoría"},
    {"tipo", "Tipo"},
    {"reaccion", "Reacción"},
    {"gravedad", "Gravedad"},
    {"fecha_aprox", "Fecha aproximada"},
    {"fuente", "Fuente"},
    {"confirmada", "Confirmada"},
    {"activa", "Activa"},
    {"observaciones", "Observaciones"},
    {"nombre", "Medicamento"},
    {"presentacion", "Presentación"},
    {"dosis", "Dosis"},
    {"via", "Vía"},
    {"frecuencia", "Frecuencia"},
    {"inicio", "Inicio"},
    {"fin", "Fin"},
    {"motivo", "Motivo"},
    {"indicado_por", "Indicado por"},
    {"estado", "Estado"},
    {"origen", "Origen"},
    {"descripcion", "Descripción"},
    {"parentesco", "Parentesco"},
    {"activo", "Activo"},
}};

// The log's own pages hold 640 × 440 of rows; a short window gets less and scrolls.
constexpr QSize kTamanoDeLaLista(640, 440);
// The sheet's column adds 24 on each side.
constexpr int kAnchoDeLaHoja = 640 + 48;

// A value of a change's map; null when the map has no such member.
const Json& valorEn(const Json& mapa, const char* campo) {
    return miembro(comoObjeto(mapa), campo);
}

// The chevron at a row's end: to the right while folded, down while open.
class FlechaDelCambio final : public QWidget {
public:
    explicit FlechaDelCambio(QWidget* parent) : QWidget(parent) {
        setFixedSize(20, 20);
        // The chevron lies on the row's button, and a click on it has to reach that button.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    void setAbierta(bool abierta) {
        abierta_ = abierta;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The origin moves to the centre first, so the quarter turn spins the glyph in place: 90
        // degrees go clockwise in Qt, from right to down.
        p.translate(width() / 2.0, height() / 2.0);
        if (abierta_) {
            p.rotate(90);
        }
        pintarIcono(p, Icono::derecha, QRectF(-9, -9, 18, 18), AppTheme::of(this).onSurfaceVariant);
    }

private:
    bool abierta_ = false;
};

// A label inside a row that answers a click as a whole lets the click through.
QLabel* sinRaton(QLabel* etiqueta) {
    etiqueta->setAttribute(Qt::WA_TransparentForMouseEvents);
    return etiqueta;
}

// The lines a change unfolds to, named after the row; null when it has none.
QWidget* detalleDelCambio(const Json& cambio, const QString& clave, QWidget* parent) {
    // What can be unfolded is settled here: changed fields, a changed review mark, or both. The
    // null return is what makes filaDelCambio() build a row that does not answer clicks.
    const std::vector<CampoDeCambioClinico> campos = camposCambiados(cambio);
    const bool revision = revisionCambiada(cambio);
    if (campos.empty() && !revision) {
        return nullptr;
    }
    auto* detalle = new QWidget(parent);
    detalle->setObjectName(clave + QStringLiteral("-detalle"));
    auto* columna = new QVBoxLayout(detalle);
    // Under the row's texts, clear of the chevron.
    columna->setContentsMargins(16, 0, 16, 12);
    columna->setSpacing(10);
    for (const CampoDeCambioClinico& campo : campos) {
        auto* linea = new QVBoxLayout;
        linea->setSpacing(2);
        QLabel* etiqueta = etiquetaDeCampo(campo.etiqueta, detalle);
        // For the row "cambios-fila-3" and the field "dosis" the values are named
        // "cambios-fila-3-dosis" and their label "cambios-fila-3-dosis-etiqueta".
        etiqueta->setObjectName(clave + QLatin1Char('-') + campo.campo +
                                QStringLiteral("-etiqueta"));
        linea->addWidget(etiqueta);
        QLabel* valores = rotulo(
            QStringLiteral("Antes: ") + campo.antes + QStringLiteral("\nDespués: ") + campo.despues,
            detalle);
        valores->setObjectName(clave + QLatin1Char('-') + campo.campo);
        // The values can be selected and copied, as they lie outside the part of the row that
        // takes the click.
        valores->setTextInteractionFlags(Qt::TextSelectableByMouse);
        linea->addWidget(valores);
        columna->addLayout(linea);
    }
    if (revision) {
        QLabel* linea =
            rotulo(QStringLiteral("Se actualizó la revisión del registro."), detalle, "apagado");
        linea->setObjectName(clave + QStringLiteral("-revision"));
        columna->addWidget(linea);
    }
    return detalle;
}

// One change: its title, time and reason in a row that folds and unfolds the changed fields;
// a change with nothing to unfold is a plain row.
QWidget* filaDelCambio(const Json& cambio, int indice, QWidget* parent) {
    const AppTheme& tema = AppTheme::of(parent);
    const QString clave = QStringLiteral("cambios-fila-%1").arg(indice);
    auto* fila = new QWidget(parent);
    auto* columna = new QVBoxLayout(fila);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(0);

    // Built before the head, because whether there is a detail decides if the head is a button or
    // a plain widget.
    QWidget* detalle = detalleDelCambio(cambio, clave, fila);
    QWidget* cabeza = nullptr;
    FlechaDelCambio* flecha = nullptr;
    if (detalle) {
        QPushButton* pulsable = renglonPulsable(clave, fila);
        cabeza = pulsable;
        flecha = new FlechaDelCambio(pulsable);
        // Hidden explicitly, so each row starts folded and stays so when its parents are shown.
        detalle->hide();
        QObject::connect(pulsable, &QPushButton::clicked, detalle, [detalle, flecha] {
            // isHidden() tells the row's own state, while isVisible() would also be false when
            // only a parent is hidden. The detail and the chevron are set from the same value and
            // so cannot disagree.
            const bool abrir = detalle->isHidden();
            detalle->setVisible(abrir);
            flecha->setAbierta(abrir);
        });
    } else {
        cabeza = new QWidget(fila);
        cabeza->setObjectName(clave);
    }
    auto* linea = new QHBoxLayout(cabeza);
    linea->setContentsMargins(16, 10, 16, 10);
    linea->setSpacing(12);
    auto* textos = new QVBoxLayout;
    textos->setSpacing(2);
    QLabel* titulo = sinRaton(rotulo(tituloDeCambio(cambio), cabeza));
    titulo->setObjectName(clave + QStringLiteral("-titulo"));
    QFont fuerte = tema.textStyle(TextStyle::bodyMedium, titulo->font());
    fuerte.setWeight(QFont::DemiBold);
    titulo->setFont(fuerte);
    textos->addWidget(titulo);
    // Shown only with a text: an empty line would still take its room.
    const QString cuando = cuandoDelCambio(cambio);
    if (!cuando.isEmpty()) {
        QLabel* hora = sinRaton(notaPequena(cuando, cabeza));
        hora->setObjectName(clave + QStringLiteral("-cuando"));
        textos->addWidget(hora);
    }
    const QString motivo = comoTexto(cambio, "motivo");
    if (!motivo.isEmpty()) {
        QLabel* porQue = sinRaton(rotulo(motivo, cabeza, "apagado"));
        porQue->setObjectName(clave + QStringLiteral("-motivo"));
        textos->addWidget(porQue);
    }
    linea->addLayout(textos, 1);
    if (flecha) {
        linea->addWidget(flecha, 0, Qt::AlignVCenter);
    }
    // The detail goes under the head as its sibling, not inside it, so opening it leaves the
    // clickable area as it was.
    columna->addWidget(cabeza);
    if (detalle) {
        columna->addWidget(detalle);
    }
    return fila;
}

}  // namespace

QString etiquetaDeTabla(const QString& tabla) {
    if (tabla == u"hc_fichas") {
        return QStringLiteral("Ficha");
    }
    if (tabla == u"hc_alergias") {
        return QStringLiteral("Alergia");
    }
    if (tabla == u"hc_medicamentos") {
        return QStringLiteral("Medicamento");
    }
    if (tabla == u"hc_antecedentes") {
        return QStringLiteral("Antecedente");
    }
    // A table not named above still gets a title instead of an empty one.
    return QStringLiteral("Registro");
}

// Null and booleans are taken out first because they need words of their own; the rest goes
// through textoDeValor(). A null also stands for a field the earlier version did not have, so both
// read "Sin dato".
QString valorDeCambio(const Json& valor) {
    if (valor.is_null()) {
        return QStringLiteral("Sin dato");
    }
    if (valor.is_boolean()) {
        return valor.get<bool>() ? QStringLiteral("Sí") : QStringLiteral("No");
    }
    return textoDeValor(valor);
}

// Only fields present in `nuevo` are compared, so one that appears in `anterior` alone gives no
// line. From "dosis" 5 to 10 with "via" the same in both, the result is one entry, for "dosis".
// Keys outside kEtiquetasDeCampo are passed over.
std::vector<CampoDeCambioClinico> camposCambiados(const Json& cambio) {
    std::vector<CampoDeCambioClinico> campos;
    const Json& nuevo = miembro(cambio, "nuevo");
    if (!nuevo.is_object()) {
        return campos;
    }
    const Json& anterior = miembro(cambio, "anterior");
    for (const EtiquetaDeCampoClinico& e : kEtiquetasDeCampo) {
        if (!nuevo.contains(e.campo)) {
            continue;
        }
        const Json& despues = nuevo.at(e.campo);
        // A field `anterior` lacks counts as null: a new value is listed with "Sin dato" before
        // it, and a new null is equal to it and is skipped.
        const Json& antes = valorEn(anterior, e.campo);
        if (despues == antes) {
            continue;
        }
        campos.push_back({.campo = QString::fromLatin1(e.campo),
                          .etiqueta = QString::fromUtf8(e.etiqueta),
                          .antes = valorDeCambio(antes),
                          .despues = valorDeCambio(despues)});
    }
    return campos;
}

// A change of either key is enough. Unlike in camposCambiados(), a mark that is in `anterior` and
// gone from `nuevo` counts too, since the missing side reads as null. The row then says only that
// the review changed, not who made it.
bool revisionCambiada(const Json& cambio) {
    const Json& nuevo = miembro(cambio, "nuevo");
    if (!nuevo.is_object()) {
        return false;
    }
    const Json& anterior = miembro(cambio, "anterior");
    for (const char* marca : {"revisado_por", "revisada_por"}) {
        if (valorEn(anterior, marca) != valorEn(nuevo, marca)) {
            return true;
        }
    }
    return false;
}

// A change to "hc_alergias" by Ana reads "Alergia · Ana".
QString tituloDeCambio(const Json& cambio) {
    return etiquetaDeTabla(textoDe(cambio, "tabla")) + QStringLiteral(" · ") +
           comoTexto(cambio, "autor");
}

QString cuandoDelCambio(const Json& cambio) {
    const std::optional<QDateTime> instante = leerInstanteLocal(textoDe(cambio, "creadoAt"));
    // Without a readable time the text is empty, and filaDelCambio() then leaves the line out.
    if (!instante) {
        return {};
    }
    return formatearFecha(*instante, u"d MMM y, HH:mm");
}

// `historia` is kept by reference and must outlive this widget and the loads it starts.
CambiosClinicosDialog::CambiosClinicosDialog(HistoriaRemoteDataSource& historia, QString pacienteId,
                                             QWidget* parent)
    : QScrollArea(parent), historia_(historia), pacienteId_(std::move(pacienteId)) {
    setObjectName(QStringLiteral("cambios-contenido"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* lienzo = new QWidget;
    auto* columna = new QVBoxLayout(lienzo);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(12);
    QLabel* intro = rotulo(
        QStringLiteral("Se conservan los cambios realizados desde la activación de este registro."),
        lienzo, "apagado");
    intro->setObjectName(QStringLiteral("cambios-intro"));
    columna->addWidget(intro);
    auto* filas = new QWidget(lienzo);
    filas->setObjectName(QStringLiteral("cambios-filas"));
    filas_ = new QVBoxLayout(filas);
    filas_->setContentsMargins(0, 0, 0, 0);
    filas_->setSpacing(0);
    columna->addWidget(filas);
    textoDeError_ = rotulo(QString(), lienzo, "error");
    textoDeError_->setObjectName(QStringLiteral("cambios-error"));
    textoDeError_->hide();
    columna->addWidget(textoDeError_);
    lugarDelPie_ = new QVBoxLayout;
    lugarDelPie_->setContentsMargins(0, 0, 0, 0);
    columna->addLayout(lugarDelPie_);
    columna->addStretch();
    // The scroll area becomes the owner of `lienzo` here.
    setWidget(lienzo);
    // On the sheet's own surface, not the page's colour.
    viewport()->setAutoFillBackground(false);
    // This has to follow setWidget(), which turns the automatic background on for the widget it
    // receives.
    lienzo->setAutoFillBackground(false);
    // Last in the constructor: a QCoro task runs at once up to its first wait, and on that stretch
    // pintarPie() already uses the error label and the place of the foot.
    cargar();
}

QSize CambiosClinicosDialog::sizeHint() const {
    // A constant, so the size asked of the sheet does not change as pages are added.
    return kTamanoDeLaLista;
}

QSize CambiosClinicosDialog::minimumSizeHint() const {
    return {240, 160};
}

// Reads the next page, or the first while `antes_` is empty. One load runs at a time: a call
// during another returns without doing anything, so no page is asked for twice and the rows keep
// their order.
QCoro::Task<void> CambiosClinicosDialog::cargar() {
    if (cargando_) {
        co_return;
    }
    // The sheet can be closed while the answer is on its way, and the coroutine goes on without
    // its widget.
    const QPointer<CambiosClinicosDialog> vivo(this);
    cargando_ = true;
    error_.reset();
    pintarPie();
    // Copies in the coroutine's own frame, which stay valid during the wait even if the widget is
    // gone.
    const QString id = pacienteId_;
    const std::optional<QString> antes = antes_;
    std::optional<HistoriaRemoteDataSource::PaginaDeCambios> pagina;
    std::optional<QString> fallo;
    try {
        HistoriaRemoteDataSource::PaginaDeCambios leida = co_await historia_.cambios(id, antes);
        pagina = std::move(leida);
    } catch (const ApiException& e) {
        // The failure is kept in a local and not in `error_`, as the widget may no longer exist at
        // this point.
        fallo = e.message();
    } catch (const ErrorDeFormato& e) {
        // A page that cannot be read is retried like a failed one, never taken for the end.
        qCWarning(lcUi) << "historial de cambios ilegible:" << e.what();
        fallo = QStringLiteral("No se pudo leer el historial de cambios.");
    }
    // No member may be touched after the wait until this check has passed.
    if (!vivo) {
        co_return;
    }
    cargando_ = false;
    error_ = fallo;
    // Only a page that was read moves `antes_` on. After a failure it keeps its value, so
    // "Reintentar" asks for the same page, and the rows already shown stay.
    if (pagina) {
        const std::size_t desde = registros_.size();
        registros_.insert(registros_.end(), std::make_move_iterator(pagina->cambios.begin()),
                          std::make_move_iterator(pagina->cambios.end()));
        // Empty after the last page, which is what takes "Ver anteriores" away.
        antes_ = pagina->siguiente;
        agregarFilas(desde);
    }
    pintarPie();
}

// Rows before `desde` are left alone, so those the user has unfolded stay open when another page
// comes.
void CambiosClinicosDialog::agregarFilas(std::size_t desde) {
    QWidget* lugar = filas_->parentWidget();
    for (std::size_t i = desde; i < registros_.size(); ++i) {
        // The divider goes above each row but the very first. If the first page brought 20
        // changes, the second starts at 20 and its first row gets one too, which joins the pages
        // without a gap.
        if (i > 0) {
            filas_->addWidget(lineaDivisoria(lugar));
        }
        // `registros_` only grows, so the index gives each row a key that is not used again on
        // later pages.
        QWidget* fila = filaDelCambio(registros_[i], int(i), lugar);
        filas_->addWidget(fila);
        fila->show();
    }
}

// Chooses one foot, in this order: the spinner during a load, a button when there is an error or
// an earlier page, the empty text when nothing was found. With rows and no more pages the foot
// goes away.
void CambiosClinicosDialog::pintarPie() {
    textoDeError_->setText(error_.value_or(QString()));
    textoDeError_->setVisible(error_.has_value());
    QWidget* nuevo = nullptr;
    if (cargando_) {
        nuevo = cargandoCentrado(QStringLiteral("cambios-cargando"));
        nuevo->setMinimumHeight(48);
    } else if (antes_ || error_) {
        // An error takes precedence over the next page, and one button serves both cases because
        // cargar() continues from `antes_` either way.
        const bool reintentar = error_.has_value();
        auto* boton = new QPushButton(reintentar ? QStringLiteral("Reintentar")
                                                 : QStringLiteral("Ver anteriores"));
        boton->setObjectName(reintentar ? QStringLiteral("cambios-reintentar")
                                        : QStringLiteral("cambios-ver-anteriores"));
        boton->setProperty("variante", QStringLiteral("text"));
        // The click leads back to pintarPie(), which replaces this very button while its signal is
        // still being handled, so the old foot must not be deleted on the spot.
        connect(boton, &QPushButton::clicked, this, [this] { cargar(); });
        auto* centro = new QWidget;
        auto* linea = new QHBoxLayout(centro);
        linea->setContentsMargins(0, 0, 0, 0);
        linea->addWidget(boton, 0, Qt::AlignHCenter);
        nuevo = centro;
    } else if (registros_.empty()) {
        // Reached only after a load that succeeded, with no rows and no further page, so it is not
        // shown for a failure.
        QLabel* vacio =
            rotulo(QStringLiteral("No hay cambios registrados todavía."), nullptr, "apagado");
        vacio->setObjectName(QStringLiteral("cambios-vacio"));
        vacio->setAlignment(Qt::AlignCenter);
        nuevo = vacio;
    }
    if (nuevo) {
        pie_ = reemplazarPieza(lugarDelPie_, pie_, nuevo);
    } else if (pie_) {
        lugarDelPie_->removeWidget(pie_);
        retirar(pie_);
        pie_ = nullptr;
    }
}

// Ends when the sheet closes. `pacienteId` is taken by value because a coroutine can outlive its
// caller's arguments, while `historia` and `sobre` must stay valid on their own.
QCoro::Task<void> verCambiosClinicos(QWidget* sobre, HistoriaRemoteDataSource& historia,
                                     QString pacienteId) {
    HojaDeDialogo h = hojaDeDialogo(QStringLiteral("Historial de cambios"));
    // The first page is already being asked for here, before the sheet opens.
    auto* lista = new CambiosClinicosDialog(historia, std::move(pacienteId), h.raiz);
    h.columna->addWidget(lista, 1);
    QPushButton* cerrar =
        h.boton(QStringLiteral("Cerrar"), QStringLiteral("cambios-cerrar"), "text");
    AppSheet* hoja = h.hoja(sobre, QStringLiteral("cambios-clinicos"), kAnchoDeLaHoja);
    QObject::connect(cerrar, &QPushButton::clicked, hoja, &QDialog::reject);
    // The wait keeps this task alive until the sheet is closed; the result is not used, as the log
    // is only read and there is nothing to accept.
    const int fin = co_await hoja->abrir();
    Q_UNUSED(fin);
}
