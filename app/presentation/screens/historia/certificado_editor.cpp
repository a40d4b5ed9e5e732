/*
 * Edits, issues and shows one medical certificate, either a rest certificate ("reposo") or a
 * record of attendance. Free functions turn texts and a certificate into checked values and
 * display lines; the editor calls them and adds its widgets and requests to the shared document
 * editor it derives from. A load, a save or an issue puts the server's answer in certificado_, and
 * mostrarCertificado then redraws header, form or summary, signature block and footer from it. The
 * diagnoses, the start day, the rest type and the contingency live in members while the form is
 * open, the other fields in their widgets, and enviar gathers both into one save. Work that waits
 * on the network or a dialog runs in coroutines, which must check that the editor still exists
 * before touching it again.
 */
#include "presentation/screens/historia/certificado_editor.h"

#include "core/archivos/elegir_archivo.h"
#include "core/archivos/guardar_archivo.h"
#include "core/errors/api_exception.h"
#include "core/firma/firma_guardada.h"
#include "core/offline/reglas_receta.h"
#include "core/pdf/certificado_pdf.h"
#include "core/theme/app_theme.h"
#include "core/utils/clock.h"
#include "core/utils/fechas.h"
#include "data/datasources/historia_remote_datasource.h"
#include "interfaces/file_selector.h"
#include "presentation/screens/historia/diagnosticos_cie.h"
#include "presentation/screens/historia/firmar_aqui.h"
#include "presentation/screens/historia/mis_datos_de_receta.h"
#include "presentation/screens/historia/pagina_de_borrador.h"
#include "presentation/screens/historia/piezas_de_seccion.h"
#include "presentation/screens/historia/receta_editor.h"
#include "presentation/screens/visor/visor_pdf.h"
#include "presentation/widgets/app_card.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/content_container.h"
#include "presentation/widgets/desplegable_recortado.h"
#include "presentation/widgets/estados.h"
#include "presentation/widgets/fila_que_se_parte.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/opciones.h"
#include "presentation/widgets/pagina_completa.h"
#include "presentation/widgets/preguntar.h"
#include "presentation/widgets/retirar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <limits>
#include <stdexcept>
#include <utility>

namespace {

using namespace std::chrono_literals;

constexpr auto kEsperaDeCertificado = 1200ms;
constexpr int kAnchoDelCertificado = 820;
// Used for both the observations box and its character counter, so the number shown and the limit
// applied stay the same.
constexpr int kTopeDeObservaciones = 1500;
// The multi-line box takes a limit as an int, so the largest int stands for none.
constexpr int kSinTopeDeJustificacion = std::numeric_limits<int>::max();

// Pairs the key that is stored and sent with the label the doctor reads. The pointers refer to
// string literals, which live as long as the program.
struct FilaDeContingencia {
    const char16_t* clave;
    const char16_t* etiqueta;
};
// The order here is the order in the drop-down. Changing a key would leave stored certificates
// with one that the table no longer knows, and they would then show the bare key instead of a
// label.
constexpr FilaDeContingencia kContingencias[] = {
    {u"enfermedad_general", u"Enfermedad general"},
    {u"accidente_trabajo", u"Accidente de trabajo"},
    {u"enfermedad_profesional", u"Enfermedad profesional"},
    {u"accidente_no_laboral", u"Accidente no laboral"},
};

// The day is taken after the change to local time: an issue at 02:00 UTC on 6 March reads as 5
// March on a device five hours behind UTC. A missing time gives an empty text.
QString diaDeEmision(const std::optional<QDateTime>& fecha) {
    return fecha ? formatearFecha(fecha->toLocalTime(), u"d 'de' MMMM 'de' y") : QString();
}

// Every patient item is the patient's form's, the allergies too.
bool faltaDelPacienteDelCertificado(const TextosPorClave& falta) {
    return std::any_of(falta.begin(), falta.end(),
                       [](const auto& par) { return par.first.startsWith(u"paciente."); });
}

// Matches by prefix, so a key for the whole list and a key for a single entry of it both count.
// The list has room for one message, hence the first match in the order of `falta`.
std::optional<QString> primeraFaltaDeDiagnostico(const TextosPorClave& falta) {
    for (const auto& [clave, texto] : falta) {
        if (clave.startsWith(u"diagnosticos")) {
            return texto;
        }
    }
    return std::nullopt;
}

// Turns a blank field into a missing value, so a save sends no text made of spaces: "  Quito "
// becomes "Quito" and "   " becomes nullopt.
std::optional<QString> sinBlancos(const QString& texto) {
    const QString limpio = texto.trimmed();
    return limpio.isEmpty() ? std::nullopt : std::optional(limpio);
}

}  // namespace

// An unknown kind gets the general name rather than an error, so such a certificate can still be
// shown.
QString nombreDeTipoDeCertificado(const QString& tipo) {
    if (tipo == u"atencion") {
        return QStringLiteral("Constancia de atención");
    }
    if (tipo == u"reposo") {
        return QStringLiteral("Certificado de reposo");
    }
    return QStringLiteral("Certificado");
}

// Reads a time of day and writes it with two-digit hours: "9:05" becomes "09:05", while "9:5",
// "24:00" and "0930" give nullopt. Minutes need both digits. The pattern is static, so it is
// compiled once, on the first call.
std::optional<QString> horaDe(const QString& texto) {
    static const QRegularExpression kHora(QStringLiteral("^([01]?[0-9]|2[0-3]):([0-5][0-9])$"));
    const QRegularExpressionMatch hallada = kHora.match(texto.trimmed());
    if (!hallada.hasMatch()) {
        return std::nullopt;
    }
    return hallada.captured(1).rightJustified(2, u'0') + u':' + hallada.captured(2);
}

// A blank time is no error, because the field may stay empty. A text that gets this message is one
// that horaDe rejects, so enviar sends that time as missing.
std::optional<QString> errorDeHora(const QString& texto) {
    if (texto.trimmed().isEmpty() || horaDe(texto)) {
        return std::nullopt;
    }
    return QStringLiteral("Como 09:30");
}

// Accepts whole days from 1 to 365. The pattern lets through digits alone, which rules out the
// signs that toLongLong would take: "+5" and "-3" give nullopt, as do "0" and "366", while "007"
// gives 7.
std::optional<qint64> reposoDias(const QString& texto) {
    static const QRegularExpression kDigitos(QStringLiteral("^[0-9]+$"));
    const QString limpio = texto.trimmed();
    if (!kDigitos.match(limpio).hasMatch()) {
        return std::nullopt;
    }
    bool ok = false;
    const qint64 dias = limpio.toLongLong(&ok);
    // `ok` is still needed after the pattern: a run of thirty digits matches it but does not fit
    // in a qint64.
    if (!ok || dias < 1 || dias > 365) {
        return std::nullopt;
    }
    return dias;
}

// Same rule as errorDeHora: an empty field gets no message from here. That it is required shows
// through the missing items in falta_ instead.
std::optional<QString> errorDias(const QString& texto) {
    if (texto.trimmed().isEmpty() || reposoDias(texto)) {
        return std::nullopt;
    }
    return QStringLiteral("De 1 a 365 días.");
}

QStringList clavesDeContingencia() {
    QStringList claves;
    for (const FilaDeContingencia& fila : kContingencias) {
        claves << QString::fromUtf16(fila.clave);
    }
    return claves;
}

// A key outside the table comes back as it is. The form relies on this to list a stored kind it
// does not know, and the summary to print it.
QString etiquetaDeContingencia(const QString& clave) {
    for (const FilaDeContingencia& fila : kContingencias) {
        if (clave == fila.clave) {
            return QString::fromUtf16(fila.etiqueta);
        }
    }
    return clave;
}

// The name with its article in lower case, for use inside a sentence, as in "la constancia N.º 7".
// Every kind other than "reposo" takes the second form.
QString palabrasDeCertificado(const QString& tipo) {
    return tipo == u"reposo" ? QStringLiteral("el certificado") : QStringLiteral("la constancia");
}

// The order of the cases matters. A draft is handled first because the later lines are built
// around the number, and an annulled certificate returns before the issue date and the connection
// notes are added.
QString lineaDeEstadoDeCertificado(const HcCertificado& certificado, EstadoDeGuardado estado) {
    const QString tipo = nombreDeTipoDeCertificado(certificado.tipo);
    if (certificado.borrador()) {
        return certificado.esMio ? tipo + u" · borrador · "_qs + textoDeEstado(estado)
                                 : u"Borrador de otro profesional · solo lectura"_qs;
    }
    const QString numero = tipo + u" N.º "_qs + certificado.numero.value_or(QString());
    if (certificado.anulado()) {
        return numero + u" · ANULADO"_qs;
    }
    QString linea = numero + u" · emitido el "_qs + diaDeEmision(certificado.emitidoAt);
    // Tested before emitidoAnotadoAt, so a certificate still waiting to go up says so even when
    // both are set. Once it is up, the shorter note stays as the trace of an issue made without
    // connection.
    if (certificado.sinSubir) {
        linea += u" sin conexión · se sube al volver"_qs;
    } else if (certificado.emitidoAnotadoAt) {
        linea += u" sin conexión"_qs;
    }
    return linea;
}

QString lineaDeAtencion(const HcCertificado& certificado) {
    QString linea = u"Atención del "_qs + fechaDeIso(certificado.fechaAtencion);
    if (const std::optional<QString> documento = certificado.paciente.valor(u"documento")) {
        linea += u" · "_qs + *documento;
    }
    return linea;
}

// Nothing without a name, even when there is a registration number; ponerCabecera then leaves the
// line out of the header.
std::optional<QString> lineaDelEmisor(const HcCertificado& certificado) {
    const std::optional<QString> nombre = certificado.prescriptor.valor(u"nombre");
    if (!nombre) {
        return std::nullopt;
    }
    QString linea = u"Lo emite "_qs + *nombre;
    if (const std::optional<QString> registro = certificado.prescriptor.valor(u"registro")) {
        linea += u" · Reg. ACESS "_qs + *registro;
    }
    return linea;
}

// Builds the read-only rows that take the form's place. The helper drops blank values, so callers
// can pass an empty text for a missing field without checking it first.
QList<LineaDeResumen> filasDelResumen(const HcCertificado& c) {
    QList<LineaDeResumen> filas;
    const auto fila = [&filas](const char16_t* etiqueta, const QString& valor) {
        if (!valor.trimmed().isEmpty()) {
            filas.append({QString::fromUtf16(etiqueta), valor});
        }
    };
    fila(u"Ciudad", c.ciudad.value_or(QString()));
    const QString destinatario = c.destinatario.value_or(QString());
    // This row is present in every summary: without an addressee it shows the same words that the
    // form has as its placeholder.
    fila(u"Dirigido a",
         destinatario.trimmed().isEmpty() ? QStringLiteral("A quien corresponda") : destinatario);
    // The start decides whether there is a row: "de 09:30 a 10:00" with both times, "a las 09:30"
    // with the start alone, and no row for an end without a start.
    if (c.horaDesde) {
        fila(u"Horario", c.horaHasta ? u"de "_qs + *c.horaDesde + u" a "_qs + *c.horaHasta
                                     : u"a las "_qs + *c.horaDesde);
    }
    // A record of attendance can hold values here as well, since enviar sends the hidden rest
    // fields with their defaults. Without this check its summary would show a contingency that the
    // doctor never saw.
    if (c.reposo()) {
        QStringList diagnosticos;
        for (const HcDiagnostico& d : c.diagnosticos) {
            diagnosticos << d.codigo + u' ' + d.descripcion;
        }
        fila(u"Diagnóstico", diagnosticos.join(u"; "));
        if (c.reposoDias) {
            const qint64 dias = *c.reposoDias;
            QString reposo = c.reposoTipo.value_or(QString()) + u" de "_qs + QString::number(dias) +
                             (dias == 1 ? u" día"_qs : u" días"_qs);
            if (c.reposoDesde) {
                reposo += u", del "_qs + fechaDeIso(*c.reposoDesde);
            }
            // With a single day the end would repeat the start, so it is left out: "absoluto de 1
            // día, del …" against "absoluto de 3 días, del … al …".
            if (c.reposoHasta && dias != 1) {
                reposo += u" al "_qs + fechaDeIso(*c.reposoHasta);
            }
            fila(u"Reposo", reposo);
        }
        if (c.contingencia) {
            fila(u"Contingencia", etiquetaDeContingencia(*c.contingencia));
        }
        fila(u"Inicio anterior a la atención", c.justificacion.value_or(QString()));
    }
    fila(u"Observaciones", c.observaciones.value_or(QString()));
    return filas;
}

QString textoDeLoQueFalta(qsizetype cuantas) {
    return cuantas == 1 ? QStringLiteral("Falta una cosa")
                        : u"Falta "_qs + QString::number(cuantas) + u" cosas"_qs;
}

// Both dates are "yyyy-MM-dd" texts, where the order of the text is the order of the dates:
// "2026-03-04" < "2026-03-05". Another format would break the comparison. No start, or an empty
// one, does not count as earlier.
bool empiezaAntesDeLaAtencion(const std::optional<QString>& desde, const QString& fechaAtencion) {
    return desde && !desde->isEmpty() && *desde < fechaAtencion;
}

// The range spans 30 days to each side of the attendance: for 2026-03-10 it runs from 2026-02-08
// to 2026-04-09. `hoy` comes in only when the attendance date cannot be read. The picker opens on
// the start already chosen, or on the reference day when there is none.
RangoDeFechas rangoDeInicio(const QString& fechaAtencion, const std::optional<QString>& desde,
                            const QDate& hoy) {
    QDate referencia = QDate::fromString(fechaAtencion, u"yyyy-MM-dd");
    if (!referencia.isValid()) {
        referencia = hoy;
    }
    const QDate actual = desde ? QDate::fromString(*desde, u"yyyy-MM-dd") : QDate();
    return {.primera = referencia.addDays(-30),
            .inicial = actual.isValid() ? actual : referencia,
            .ultima = referencia.addDays(30)};
}

// "signed" is tested before "annulled", so the signed copy of an annulled certificate is named
// "-firmado" and only the plain PDF gets "-ANULADO". A signed rest certificate with number 12
// becomes "reposo-12-firmado" plus the extension that its type calls for.
QString nombreDeDescargaDeCertificado(const HcCertificado& certificado, bool firmado,
                                      const QString& mime) {
    QString nombre = (certificado.reposo() ? u"reposo-"_qs : u"constancia-"_qs) +
                     certificado.numero.value_or(QStringLiteral("borrador"));
    if (firmado) {
        nombre += u"-firmado"_qs;
    } else if (certificado.anulado()) {
        nombre += u"-ANULADO"_qs;
    }
    return nombre + u'.' + extensionDeMime(mime);
}

EditorDeCertificado::EditorDeCertificado(AperturaDeCertificado apertura, QWidget* parent)
    : EditorDeDocumento(std::move(apertura), QStringLiteral("certificado"), kEsperaDeCertificado,
                        parent) {
    QWidget* barra = construirBarra();
    auto* cuerpo = new QWidget;
    cuerpo->setProperty("rol", QStringLiteral("pagina"));
    auto* columna = new QVBoxLayout(cuerpo);
    // Room under the last field for the bottom bar.
    columna->setContentsMargins(16, 16, 16, 100);
    columna->setSpacing(12);
    // Makes three places, in the page's order from top to bottom, and stores each in its member.
    // Their content is put in and replaced later through ponerEnLugar, so a redraw of one leaves
    // the others and the scroll page alone.
    for (QWidget** lugar : {&lugarCabecera_, &lugarCuerpo_, &lugarFirma_}) {
        *lugar = lugarEn(columna);
    }
    iess_ = notaPequena(QStringLiteral("Para el IESS, el paciente valida el certificado en el IESS "
                                       "(en línea o en sus oficinas). Emitirlo aquí no es esa "
                                       "validación."),
                        cuerpo);
    iess_->setObjectName(QStringLiteral("certificado-iess"));
    iess_->setWordWrap(true);
    // Hidden until redibujar finds an issued rest certificate that is not annulled.
    iess_->hide();
    columna->addWidget(iess_);
    columna->addStretch(1);
    QVBoxLayout* raiz = armarPagina(barra, cuerpo, kAnchoDelCertificado);
    raiz->addWidget(construirPie());
    // Kept last: the drawing methods use the bar, the three places, the notice and the footer
    // without checking them for null, so they have to exist before the editor starts.
    empezar();
}

EditorDeCertificado::~EditorDeCertificado() = default;

// One button serves both to discard a draft and to annul an issued certificate. It is built in its
// draft form, and redibujar changes its icon, name and tooltip once the certificate is known.
QWidget* EditorDeCertificado::construirBarra() {
    BarraDeBorrador b = barraDeBorrador(this, QStringLiteral("certificado"),
                                        QStringLiteral("Certificado"), [this] { salir(); });
    titulo_ = b.titulo;
    estado_ = b.estado;
    anular_ = botonDeIcono(Icono::papelera, QStringLiteral("Descartar el borrador"),
                           QStringLiteral("certificado-anular"), b.barra,
                           AppTheme::of(this).onSurfaceVariant);
    connect(anular_, &QToolButton::clicked, this, [this] { anular(); });
    b.fila->addWidget(anular_);
    return b.barra;
}

QWidget* EditorDeCertificado::construirPie() {
    const AppTheme& tema = AppTheme::of(this);
    pie_ = new QWidget(this);
    pie_->setObjectName(QStringLiteral("certificado-pie"));
    pie_->setProperty("rol", QStringLiteral("banda"));
    auto* fila = new QHBoxLayout(pie_);
    fila->setContentsMargins(16, 8, 16, 8);
    fila->setSpacing(8);
    botonDeFalta_ = new QPushButton(pie_);
    botonDeFalta_->setObjectName(QStringLiteral("certificado-falta"));
    botonDeFalta_->setProperty("variante", QStringLiteral("text"));
    botonDeFalta_->setIcon(icono(Icono::advertencia, QColor::fromRgb(AppColors::kAmbar)));
    // The lambda drops the returned task. A QCoro task starts running at once and goes on without
    // an owner, so the coroutine may resume after this widget is gone; that is why these methods
    // hold a QPointer to the editor across a wait.
    connect(botonDeFalta_, &QPushButton::clicked, this, [this] { verLoQueFalta(); });
    fila->addWidget(botonDeFalta_);
    fila->addStretch(1);
    emitir_ = new QPushButton(QStringLiteral("Emitir"), pie_);
    emitir_->setObjectName(QStringLiteral("certificado-emitir"));
    emitir_->setProperty("variante", QStringLiteral("filled"));
    emitir_->setIcon(icono(Icono::checkContorno, tema.onPrimary));
    connect(emitir_, &QPushButton::clicked, this, [this] { emitir(); });
    fila->addWidget(emitir_);
    return pie_;
}

// False until the first load has filled certificado_, so callers can ask at any time. A draft by
// another professional is not editable either: it shows as read-only.
bool EditorDeCertificado::editable() const {
    return certificado_ && certificado_->borrador() && certificado_->esMio;
}

// The equal stretches above and below keep the message in the middle of the page at any height.
QWidget* EditorDeCertificado::vistaDeFallo(const QString& error) {
    auto* vista = new QWidget(carga_);
    auto* centro = new QVBoxLayout(vista);
    centro->setContentsMargins(24, 24, 24, 24);
    QLabel* texto = rotulo(error, vista);
    texto->setAlignment(Qt::AlignCenter);
    centro->addStretch(1);
    centro->addWidget(texto);
    centro->addStretch(1);
    return vista;
}

// Reads the certificate again. With `rellenar` the members behind the form take the server's
// values and a new form follows; without it certificado_ is renewed but the doctor's current
// choices stay as they are.
QCoro::Task<void> EditorDeCertificado::cargar(bool rellenar) {
    const QPointer<EditorDeCertificado> vivo(this);
    QCoro::Task<HcCertificado> lectura = datos_.certificado(id_);
    QString sinLeer = QStringLiteral("No se pudo abrir el certificado.");
    const bool leido =
        co_await leerEn(certificado_, std::move(lectura), std::move(sinLeer), rellenar);
    // `vivo` is tested first, since after the wait the editor may have been closed and its members
    // with it. A failed read ends here too, before certificado_ is dereferenced.
    if (!vivo || !leido) {
        co_return;
    }
    if (rellenar) {
        // These four have no text field to be read back from at save time, so the members are what
        // enviar sends. The rest type and the contingency get a default because their controls
        // need something selected.
        diagnosticos_ = certificado_->diagnosticos;
        desde_ = certificado_->reposoDesde;
        reposoTipo_ = certificado_->reposoTipo.value_or(QStringLiteral("absoluto"));
        contingencia_ = certificado_->contingencia.value_or(QStringLiteral("enfermedad_general"));
        // A new form takes the values.
        conFormulario_ = false;
    }
    mostrarCertificado();
}

// The one redraw after a load, a save, an issue or a new list of missing items. It needs
// certificado_ to be set. redibujar comes last because it shows states and messages on the widgets
// that the earlier steps may have replaced.
void EditorDeCertificado::mostrarCertificado() {
    ponerTitulo(certificado_->paciente, QStringLiteral("Certificado"));
    ponerCabecera();
    // The order inside the condition counts: conFormulario_ is read after rehacerFormulario has
    // run. When the form was kept, the doctor's text stays in it and just the diagnoses' message
    // is renewed.
    if (!rehacerFormulario() && conFormulario_) {
        // The missing items came anew: the list's message with them.
        diagnosticosVista_->mostrar(diagnosticos_, primeraFaltaDeDiagnostico(falta_));
    }
    if (!conFormulario_) {
        ponerResumen();
    }
    ponerFirma();
    redibujar();
}

// Builds the whole card anew each time, so nothing of the previous certificate can linger, such as
// an issuer's line that no longer applies.
void EditorDeCertificado::ponerCabecera() {
    const HcCertificado& c = *certificado_;
    auto* dentro = new QWidget;
    auto* columna = new QVBoxLayout(dentro);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(4);
    columna->addWidget(tituloDeTarjeta(nombreDeTipoDeCertificado(c.tipo), dentro));
    QLabel* atencion = rotulo(lineaDeAtencion(c), dentro, "apagado");
    atencion->setObjectName(QStringLiteral("certificado-cabecera-atencion"));
    columna->addWidget(atencion);
    if (const std::optional<QString> emisor = lineaDelEmisor(c)) {
        QLabel* quien = rotulo(*emisor, dentro, "apagado");
        quien->setObjectName(QStringLiteral("certificado-cabecera-emisor"));
        columna->addWidget(quien);
    }
    auto* tarjeta = new AppCard(dentro);
    tarjeta->setObjectName(QStringLiteral("certificado-cabecera"));
    ponerEnLugar(lugarCabecera_, tarjeta);
}

void EditorDeCertificado::ponerResumen() {
    // Both pointers are dropped before the form is replaced. enviar and ponerErrores take a set
    // formulario_ as the sign that the field pointers can be used, so leaving it set would let
    // them reach widgets of a form that is gone.
    formulario_.clear();
    diagnosticosVista_ = nullptr;
    auto* tarjeta = new AppCard(lineasDeResumen(filasDelResumen(*certificado_), true, nullptr));
    tarjeta->setObjectName(QStringLiteral("certificado-resumen"));
    ponerEnLugar(lugarCuerpo_, tarjeta);
}

void EditorDeCertificado::ponerFirma() {
    if (!certificado_ || certificado_->borrador()) {
        // A draft has nothing to sign yet; passing nullptr leaves the place empty.
        ponerEnLugar(lugarFirma_, nullptr);
        return;
    }
    const HcCertificado& c = *certificado_;
    // A copy signed elsewhere may go up until an electronic one is there.
    const bool subible = c.esMio && !c.anulado() && !(c.firma && c.firma->electronica());
    ponerEnLugar(lugarFirma_, new BloqueDeFirma(DocumentoFirmado::certificado, EstadoDeFirma::de(c),
                                                accionesDeFirma(subible)));
}

// Builds the form from certificado_ and from the members that cargar filled. The pointers to the
// fields are valid for this form alone, so each rebuild has to set them again before ponerErrores
// or enviar runs.
void EditorDeCertificado::construirFormulario() {
    auto* formulario = new QWidget;
    formulario->setObjectName(QStringLiteral("certificado-formulario"));
    auto* columna = new QVBoxLayout(formulario);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(12);
    const HcCertificado& c = *certificado_;
    // textEdited fires when the user types and not on setText, so a line can be connected right
    // after it is filled. The multi-line boxes have no such signal, which is why they are
    // connected at the very end.
    const auto alEscribir = [this](QLineEdit* linea) {
        connect(linea, &QLineEdit::textEdited, this, [this] { cambiado(); });
    };

    auto* lugar = new FilaQueSeParte(formulario, 12);
    lugar->agregar(campoDeCiudad(QStringLiteral("certificado-ciudad"), c.ciudad, lugar).bloque);
    const CampoConError destinatario =
        campoConError(QStringLiteral("A quién va dirigido"),
                      QStringLiteral("certificado-destinatario"), 320, {}, lugar);
    destinatario_ = destinatario.linea;
    destinatario_->setPlaceholderText(QStringLiteral("A quien corresponda"));
    destinatario_->setText(c.destinatario.value_or(QString()));
    alEscribir(destinatario_);
    lugar->agregar(destinatario.bloque);
    columna->addWidget(lugar);

    // The times' messages follow at the next repaint, not on each keystroke.
    auto* horas = new FilaQueSeParte(formulario, 12);
    const CampoConError desde = campoConError(
        QStringLiteral("Llegó a las"), QStringLiteral("certificado-hora-desde"), 160, {}, horas);
    horaDesde_ = desde.linea;
    errorHoraDesde_ = desde.error;
    horaDesde_->setPlaceholderText(QStringLiteral("09:30"));
    horaDesde_->setText(c.horaDesde.value_or(QString()));
    alEscribir(horaDesde_);
    horas->agregar(desde.bloque);
    const CampoConError hasta = campoConError(
        QStringLiteral("Salió a las"), QStringLiteral("certificado-hora-hasta"), 160, {}, horas);
    horaHasta_ = hasta.linea;
    errorHoraHasta_ = hasta.error;
    horaHasta_->setPlaceholderText(QStringLiteral("10:00"));
    horaHasta_->setText(c.horaHasta.value_or(QString()));
    alEscribir(horaHasta_);
    horas->agregar(hasta.bloque);
    for (QLineEdit* hora : {horaDesde_, horaHasta_}) {
        hora->setInputMethodHints(Qt::ImhPreferNumbers);
    }
    columna->addWidget(horas);

    // The rest's fields are there for a record of attendance too, hidden: a save sends what
    // they hold.
    auto* reposo = new QWidget(formulario);
    reposo->setObjectName(QStringLiteral("certificado-reposo"));
    auto* deReposo = new QVBoxLayout(reposo);
    deReposo->setContentsMargins(0, 0, 0, 0);
    deReposo->setSpacing(12);
    // The list hands back the whole new vector. It is stored first, because enviar reads
    // diagnosticos_, then shown again with its message, and only then reported as an edit.
    diagnosticosVista_ = new ListaDeDiagnosticos(
        diagnosticos_, buscarCie10(), reloj_,
        [this](std::vector<HcDiagnostico> nueva) {
            diagnosticos_ = std::move(nueva);
            diagnosticosVista_->mostrar(diagnosticos_, primeraFaltaDeDiagnostico(falta_));
            cambiado();
        },
        primeraFaltaDeDiagnostico(falta_), reposo);
    deReposo->addWidget(diagnosticosVista_);

    auto* filaDeDias = new FilaQueSeParte(reposo, 12);
    const CampoConError dias = campoConError(
        QStringLiteral("Días *"), QStringLiteral("certificado-dias"), 120, {}, filaDeDias);
    dias_ = dias.linea;
    errorDias_ = dias.error;
    dias_->setInputMethodHints(Qt::ImhDigitsOnly);
    dias_->setText(c.reposoDias ? QString::number(*c.reposoDias) : QString());
    // Unlike the times, the days are checked on each keystroke: typing "400" brings up "De 1 a 365
    // días." at once.
    connect(dias_, &QLineEdit::textEdited, this, [this] {
        ponerErrores();
        cambiado();
    });
    filaDeDias->agregar(dias.bloque);
    // A blank label keeps the button level with the days' field.
    const BloqueDeCampo deDesde = bloqueDeCampo(QStringLiteral(" "), filaDeDias);
    // Gets its text from ponerErrores, which writes either the chosen day or "Desde…".
    desdeBoton_ = new QPushButton(deDesde.bloque);
    desdeBoton_->setObjectName(QStringLiteral("certificado-desde"));
    desdeBoton_->setProperty("variante", QStringLiteral("outlined"));
    desdeBoton_->setIcon(icono(Icono::calendario, AppTheme::of(this).primary));
    connect(desdeBoton_, &QPushButton::clicked, this, [this] { elegirInicio(); });
    deDesde.capa->addWidget(desdeBoton_);
    filaDeDias->agregar(deDesde.bloque);
    deReposo->addWidget(filaDeDias);
    errorDesde_ = lineaDeError(reposo);
    errorDesde_->setObjectName(QStringLiteral("certificado-desde-error"));
    deReposo->addWidget(errorDesde_);

    tipoDeReposo_ =
        new SegmentedButton({{u"absoluto"_qs, u"Absoluto"_qs, u"certificado-reposo-absoluto"_qs},
                             {u"relativo"_qs, u"Relativo"_qs, u"certificado-reposo-relativo"_qs}},
                            true, reposo);
    tipoDeReposo_->setObjectName(QStringLiteral("certificado-reposo-tipo"));
    tipoDeReposo_->setSeleccion(reposoTipo_);
    // The value is stored before ponerErrores runs, because that method sets the selection from
    // reposoTipo_ and would otherwise put the old one back.
    connect(tipoDeReposo_, &SegmentedButton::cambiado, this, [this](int, const QString& valor) {
        reposoTipo_ = valor;
        ponerErrores();
        cambiado();
    });
    deReposo->addWidget(tipoDeReposo_, 0, Qt::AlignLeft);

    const BloqueDeCampo contingencia =
        bloqueDeCampo(QStringLiteral("Tipo de contingencia *"), reposo);
    contingenciaVista_ = new DesplegableRecortado(contingencia.bloque);
    for (const QString& clave : clavesDeContingencia()) {
        // The label is what is shown and the key goes along as item data; selecting and reading
        // back both work by key, so labels can change without touching stored values.
        contingenciaVista_->addItem(etiquetaDeContingencia(clave), clave);
    }
    // A stored kind the table does not know stays what it is.
    if (contingenciaVista_->findData(contingencia_) < 0) {
        contingenciaVista_->addItem(contingencia_, contingencia_);
    }
    ponerEnBloque(contingencia, contingenciaVista_, QStringLiteral("certificado-contingencia"),
                  QStringLiteral("Tipo de contingencia"), 320);
    // `activated` reports the user's choice and not the setCurrentIndex in ponerErrores, so a
    // repaint neither counts as an edit nor calls back into itself.
    connect(contingenciaVista_, &QComboBox::activated, this, [this](int indice) {
        contingencia_ = contingenciaVista_->itemData(indice).toString();
        ponerErrores();
        cambiado();
    });
    deReposo->addWidget(contingencia.bloque);

    const BloqueDeCampo justificacion =
        bloqueDeCampo(QStringLiteral("Por qué empieza antes de la atención *"), reposo, false);
    // Created whatever the start day is; ponerErrores shows or hides the block as that day
    // changes, and a text already written survives being hidden.
    justificacionBloque_ = justificacion.bloque;
    justificacion_ = campoDeVariasLineas(1, 2, kSinTopeDeJustificacion, justificacionBloque_);
    ponerEnBloque(justificacion, justificacion_, QStringLiteral("certificado-justificacion"),
                  QStringLiteral("Por qué empieza antes de la atención"));
    justificacion_->setPlainText(c.justificacion.value_or(QString()));
    errorJustificacion_ = errorDeBloque(justificacion, QStringLiteral("certificado-justificacion"));
    deReposo->addWidget(justificacionBloque_);
    reposo->setVisible(c.reposo());
    columna->addWidget(reposo);

    const BloqueDeCampo observaciones = bloqueDeCampo(QStringLiteral("Observaciones"), formulario);
    observaciones_ = campoDeVariasLineas(2, 3, kTopeDeObservaciones, observaciones.bloque);
    ponerEnBloque(observaciones, observaciones_, QStringLiteral("certificado-observaciones"),
                  QStringLiteral("Observaciones"));
    observaciones_->setPlainText(c.observaciones.value_or(QString()));
    observaciones.capa->addWidget(
        contadorDeCaracteres(observaciones_, kTopeDeObservaciones, observaciones.bloque));
    if (!c.reposo()) {
        QLabel* ayuda = notaPequena(QStringLiteral("La constancia no lleva diagnóstico: escribe "
                                                   "aquí solo lo necesario."),
                                    observaciones.bloque);
        ayuda->setObjectName(QStringLiteral("certificado-observaciones-ayuda"));
        observaciones.capa->addWidget(ayuda);
    }
    columna->addWidget(observaciones.bloque);
    // Only the doctor's typing counts as an edit, not the values put in above.
    for (QPlainTextEdit* caja : {justificacion_, observaciones_}) {
        connect(caja, &QPlainTextEdit::textChanged, this, [this] { cambiado(); });
    }

    // Set once the fields are in place, and before the next call, since ponerErrores does nothing
    // while formulario_ is empty.
    formulario_ = ponerEnLugar(lugarCuerpo_, formulario);
    ponerErrores();
}

// Brings the form in line with the current state: the messages, the start button's text, the rest
// type, the contingency and whether the justification is asked for. It leaves the texts the doctor
// typed alone, so it can run in the middle of an edit.
void EditorDeCertificado::ponerErrores() {
    if (!conFormulario_ || !formulario_) {
        return;
    }
    // The check of the text as it stands now wins over falta_, which dates from the last answer.
    // With "400" in the days the range message shows even if the server listed them as missing;
    // with the field empty the server's message shows.
    const auto conFalta = [this](std::optional<QString> propio, QStringView clave) {
        return propio ? propio : falta_.valor(clave);
    };
    mostrarError(errorCiudad_, ciudad_, falta_.valor(u"ciudad"));
    mostrarError(errorHoraDesde_, horaDesde_,
                 conFalta(errorDeHora(horaDesde_->text()), u"horaDesde"));
    mostrarError(errorHoraHasta_, horaHasta_,
                 conFalta(errorDeHora(horaHasta_->text()), u"horaHasta"));
    mostrarError(errorDias_, dias_, conFalta(errorDias(dias_->text()), u"reposoDias"));
    desdeBoton_->setText(desde_ ? u"Desde el "_qs + fechaDeIso(*desde_) : u"Desde…"_qs);
    const std::optional<QString> faltaDesde = falta_.valor(u"reposoDesde");
    errorDesde_->setText(faltaDesde.value_or(QString()));
    errorDesde_->setVisible(faltaDesde.has_value());
    tipoDeReposo_->setSeleccion(reposoTipo_);
    contingenciaVista_->setCurrentIndex(contingenciaVista_->findData(contingencia_));
    // Asked for only when the rest starts before the attendance: a start of 2026-03-08 for an
    // attendance on 2026-03-10 shows it, the same day or a later one hides it.
    justificacionBloque_->setVisible(empiezaAntesDeLaAtencion(desde_, certificado_->fechaAtencion));
    mostrarError(errorJustificacion_, justificacion_, falta_.valor(u"justificacion"));
}

// Can run before a certificate is loaded, hence the checks of certificado_ throughout; the status
// is then empty and the footer, the annul button and the notice are hidden.
void EditorDeCertificado::redibujar() {
    ponerEstado(certificado_ ? lineaDeEstadoDeCertificado(*certificado_, estado()) : QString());
    const bool borrador = certificado_ && certificado_->borrador();
    // Stays visible for the professional's own certificate both as a draft and once issued, and
    // goes away when there is nothing left to annul.
    anular_->setVisible(certificado_ && certificado_->esMio && !certificado_->anulado());
    anular_->setEnabled(!ocupado_);
    const QString ayuda = borrador ? u"Descartar el borrador"_qs : u"Anular"_qs;
    // The accessible name doubles as the record of which form the button has, so the icon and
    // tooltip are made again only when it changes and not at each repaint.
    if (anular_->accessibleName() != ayuda) {
        anular_->setIcon(icono(borrador ? Icono::papelera : Icono::prohibido,
                               AppTheme::of(this).onSurfaceVariant));
        anular_->setAccessibleName(ayuda);
        ponerAyuda(anular_, ayuda);
    }
    pie_->setVisible(editable());
    botonDeFalta_->setVisible(!falta_.vacio());
    botonDeFalta_->setText(textoDeLoQueFalta(falta_.size()));
    // After a conflict too: issuing then ends at the failed save.
    emitir_->setEnabled(!ocupado_);
    iess_->setVisible(certificado_ && !certificado_->borrador() && certificado_->reposo() &&
                      !certificado_->anulado());
    ponerErrores();
}

// Saves the whole form, not just what changed, on top of `revision`, and completes with the
// revision that the server answers. A time or a number of days that cannot be read goes out as
// missing, while its text and message stay in the form.
QCoro::Task<qint64> EditorDeCertificado::enviar(qint64 revision) {
    const QPointer<EditorDeCertificado> vivo(this);
    // Without the form (the certificate stopped being an editable draft) nothing is sent that
    // would blank what the server holds.
    if (!formulario_) {
        throw std::logic_error("el certificado ya no se puede editar");
    }
    HistoriaRemoteDataSource::CertificadoEscrito escrito;
    escrito.revision = revision;
    escrito.ciudad = sinBlancos(ciudad_->text());
    escrito.destinatario = sinBlancos(destinatario_->text());
    escrito.horaDesde = horaDe(horaDesde_->text());
    escrito.horaHasta = horaDe(horaHasta_->text());
    escrito.observaciones = sinBlancos(observaciones_->toPlainText());
    escrito.justificacion = sinBlancos(justificacion_->toPlainText());
    escrito.diagnosticos = diagnosticos_;
    escrito.reposoDias = reposoDias(dias_->text());
    escrito.reposoDesde = desde_;
    escrito.reposoTipo = reposoTipo_;
    escrito.contingencia = contingencia_;
    // Taken out of the editor before the wait, so nothing up to the check of `vivo` depends on its
    // members.
    HistoriaRemoteDataSource& datos = datos_;
    const QString id = id_;
    HcCertificado respuesta = co_await datos.guardarCertificado(id, std::move(escrito));
    // Read before the answer is moved into certificado_, and returned even if the editor has
    // closed meanwhile, because the save did take place.
    const qint64 nueva = respuesta.revision;
    if (vivo) {
        cambios_ = true;
        // The missing items are replaced before the redraw that shows them. The members behind the
        // form are not refilled from the answer, so what the doctor changed while the save was on
        // its way is kept.
        falta_ = respuesta.falta;
        certificado_ = std::move(respuesta);
        mostrarCertificado();
    }
    co_return nueva;
}

QCoro::Task<void> EditorDeCertificado::elegirInicio() {
    if (!editable()) {
        co_return;
    }
    const QPointer<EditorDeCertificado> vivo(this);
    // Today's date in Ecuador, not the one of the device's time zone. It serves as the reference
    // only when the attendance date is unreadable.
    const QDate hoy = QDate::fromString(hoyEnEcuador(reloj_.ahora()), u"yyyy-MM-dd");
    RangoDeFechas rango = rangoDeInicio(certificado_->fechaAtencion, desde_, hoy);
    QString ayuda = QStringLiteral("Desde cuándo es el reposo");
    QString clave = QStringLiteral("certificado-inicio");
    const std::optional<QDate> elegida =
        co_await elegirFecha(this, std::move(ayuda), std::move(rango), std::move(clave));
    // Editability is asked again because the certificate may have changed while the picker was
    // open. Closing the picker without a date leaves the start as it was.
    if (!vivo || !elegida || !editable()) {
        co_return;
    }
    // Stored as "yyyy-MM-dd", the form that empiezaAntesDeLaAtencion needs; the repaint that
    // follows can thus show the justification at once.
    desde_ = elegida->toString(u"yyyy-MM-dd");
    ponerErrores();
    cambiado();
}

// Prepares the question and the callbacks for issuing; emitirDocumento carries out the steps.
// Marking the editor busy before the first wait makes a second click return at the check above.
QCoro::Task<void> EditorDeCertificado::emitir() {
    if (ocupado_ || !editable()) {
        co_return;
    }
    ponerOcupado(true);
    const bool sola = firmaSola();
    Pregunta pregunta{
        .titulo = certificado_->reposo() ? QStringLiteral("¿Emitir el certificado de reposo?")
                                         : QStringLiteral("¿Emitir la constancia?"),
        .texto = QStringLiteral("Se le da número y ya no se puede cambiar: si algo está mal, se "
                                "anula y se hace otro.\n\n") +
                 (sola ? QStringLiteral("Se firma solo con tu firma electrónica de este aparato.")
                       : QStringLiteral("El PDF deja el espacio para firmarlo a mano.")),
        .no = QStringLiteral("Todavía no"),
        .si = QStringLiteral("Emitir"),
        .clave = QStringLiteral("certificado-emitir")};
    // Takes the items that stand in the way of issuing, so the footer and the fields show them
    // just as after a save.
    std::function<void(TextosPorClave)> conFaltas = [this](TextosPorClave falta) {
        falta_ = std::move(falta);
        mostrarCertificado();
    };
    std::function<bool()> mio = [this] {
        return certificado_->esMio;
    };
    // A function and not a ready text, because the number and whether the issue was made without
    // connection are known only afterwards; at this point the certificate is still a draft.
    std::function<QString()> aviso = [this] {
        const QString numero = certificado_->numero.value_or(QString());
        return certificado_->sinSubir
                   ? u"N.º "_qs + numero +
                         u" emitido sin conexión: ya lo puedes imprimir. Se sube solo al "
                         u"volver la conexión."_qs
                   : u"N.º "_qs + numero + u" emitido. Descárgalo para imprimirlo y firmarlo."_qs;
    };
    co_await emitirDocumento(std::move(pregunta), std::move(conFaltas), std::move(mio),
                             std::move(aviso));
}

// Issues the revision that guardado_ holds, which ties the issue to the content last saved. The
// page is redrawn only when tomarEmitido reports that the issued certificate was taken.
QCoro::Task<void> EditorDeCertificado::enviarEmision() {
    QCoro::Task<HcCertificado> emision = datos_.emitirCertificado(id_, guardado_->revision());
    const bool emitido = co_await tomarEmitido(certificado_, std::move(emision));
    if (emitido) {
        mostrarCertificado();
    }
}

QCoro::Task<void> EditorDeCertificado::verLoQueFalta() {
    const QPointer<EditorDeCertificado> vivo(this);
    const TextosPorClave falta = falta_;
    HojaDeDialogo h = hojaDeLoQueFalta(QStringLiteral("Falta para emitirlo"));
    // The shortcut the doctor chose before the dialog closed.
    enum class Atajo { ninguno, paciente, misDatos };
    // Shared by the buttons' handlers and this coroutine, which reads it after the sheet has
    // closed. Closing it in another way leaves `ninguno`, and then nothing more opens.
    auto atajo = std::make_shared<Atajo>(Atajo::ninguno);
    QList<std::pair<QPushButton*, Atajo>> atajos;
    // A shortcut is offered only when one of the missing items belongs to that form; gaps in the
    // certificate itself are filled in on this page.
    if (faltaDelPacienteDelCertificado(falta)) {
        atajos.append({h.boton(QStringLiteral("Datos del paciente"),
                               QStringLiteral("certificado-lo-que-falta-paciente"), "text"),
                       Atajo::paciente});
    }
    if (faltaDelMedico(falta)) {
        atajos.append({h.boton(QStringLiteral("Mis datos para recetas"),
                               QStringLiteral("certificado-lo-que-falta-misdatos"), "text"),
                       Atajo::misDatos});
    }
    QPushButton* entendido =
        h.boton(QStringLiteral("Entendido"), QStringLiteral("certificado-lo-que-falta-entendido"),
                "filled");
    // Comes after the buttons have been added to the dialog and before they are connected, since
    // their handlers need the sheet to close it.
    AppSheet* hoja = h.hoja(this, QStringLiteral("certificado-lo-que-falta"), 480);
    for (const auto& [boton, cual] : std::as_const(atajos)) {
        connect(boton, &QPushButton::clicked, hoja, [hoja, atajo, cual = cual] {
            *atajo = cual;
            hoja->accept();
        });
    }
    connect(entendido, &QPushButton::clicked, hoja, &QDialog::accept);
    co_await hoja->abrir();
    if (!vivo) {
        co_return;
    }
    // The chosen form opens here rather than in the click handler, so that the sheet is closed
    // first and the two do not lie on top of each other.
    if (*atajo == Atajo::paciente) {
        co_await completarPaciente();
    } else if (*atajo == Atajo::misDatos) {
        co_await misDatos();
    }
}

// Joins the warnings into one question, a bulleted line for each, so the doctor answers once for
// the whole set.
QCoro::Task<bool> EditorDeCertificado::confirmarAvisos(QStringList avisos) {
    QStringList lineas;
    for (const QString& aviso : std::as_const(avisos)) {
        lineas << u"•  "_qs + aviso;
    }
    Pregunta pregunta{.titulo = QStringLiteral("Revisa esto antes de guardarlo"),
                      .texto = lineas.join(u'\n'),
                      .no = QStringLiteral("No lo guardes"),
                      .si = QStringLiteral("Guardar igual"),
                      .clave = QStringLiteral("certificado-avisos")};
    const bool guardar = co_await preguntar(this, std::move(pregunta));
    co_return guardar;
}

QCoro::Task<void> EditorDeCertificado::anular() {
    // Covers the cases in which the button is hidden or disabled, as the method could also be
    // reached before a repaint.
    if (!certificado_ || !certificado_->esMio || certificado_->anulado() || ocupado_) {
        co_return;
    }
    HistoriaRemoteDataSource* datos = &datos_;
    const QString id = id_;
    AnulacionDeDocumento anulacion{
        .borrador = certificado_->borrador(),
        .titulo = u"Anular el N.º "_qs + certificado_->numero.value_or(QString()),
        .texto = QStringLiteral(
            "Queda con su número y, desde ahora, su PDF sale con el sello de ANULADO."),
        .prefijo = QStringLiteral("certificado"),
        .enviar = [datos, id](std::optional<QString> motivo) {
            return datos->anularCertificado(id, std::move(motivo));
        }};
    co_await anularDocumento(std::move(anulacion));
}

// Fetches the plain or the signed copy, then shows it in the viewer if it is a PDF and offers to
// save it otherwise.
QCoro::Task<void> EditorDeCertificado::bajar(bool firmado) {
    if (!certificado_ || ocupado_) {
        co_return;
    }
    const QPointer<EditorDeCertificado> vivo(this);
    ponerOcupado(true);
    HistoriaRemoteDataSource& datos = datos_;
    const QString id = id_;
    // Stands in when there is no file selector. guardarArchivo is given it by reference, so it is
    // declared first and lives in the coroutine until the end, across the waits below.
    SinDialogosDeArchivo sinDialogos;
    GuardarArchivo guardarArchivo(selector_ ? *selector_ : static_cast<FileSelector&>(sinDialogos));
    // The error is kept as text and shown after the try block, where a single check of `vivo`
    // covers success and failure alike.
    std::optional<QString> fallo;
    try {
        QByteArray bytes = co_await datos.pdfCertificado(id, firmado);
        if (!vivo) {
            co_return;
        }
        // The signed copy may be something other than a PDF, such as a photo of the paper, so its
        // stored type decides the extension. The plain copy, or a signature without a type, is
        // taken as a PDF.
        const std::optional<QString> delFirmado =
            firmado && certificado_->firma ? certificado_->firma->mime : std::nullopt;
        const QString mime = delFirmado.value_or(QStringLiteral("application/pdf"));
        QString nombre = nombreDeDescargaDeCertificado(*certificado_, firmado, mime);
        QString extension = extensionDeMime(mime);
        if (extension == u"pdf") {
            // The viewer stays open as long as the doctor reads.
            ponerOcupado(false);
            co_await verPdf(this, std::move(bytes), std::move(nombre), guardarArchivo);
            // Returns without touching the editor, which may have been closed while the viewer was
            // open; the busy mark was already lifted.
            co_return;
        }
        QString titulo = QStringLiteral("Guardar certificado");
        co_await guardarArchivo.guardar(std::move(bytes), std::move(extension), std::move(nombre),
                                        std::move(titulo));
    } catch (const ApiException& e) {
        fallo = e.message();
    } catch (const std::exception& e) {
        fallo = u"No se pudo guardar el certificado: "_qs + QString::fromUtf8(e.what());
    }
    if (!vivo) {
        co_return;
    }
    if (fallo) {
        showAppSnack(this, *fallo, true);
    }
    ponerOcupado(false);
}

// Supplies the request and the wording for uploading a copy signed elsewhere, and leaves the steps
// to subirCopia. The request holds its own pointer and id, not the editor.
QCoro::Task<void> EditorDeCertificado::subir(bool electronica) {
    HistoriaRemoteDataSource* datos = &datos_;
    const QString id = id_;
    SubidaDeCopia subida{
        .subir =
            [datos, id](QByteArray bytes, bool electronica, QString tipo, bool confirmar) {
                return datos->subirCertificadoFirmado(id, std::move(bytes), electronica,
                                                      std::move(tipo), confirmar);
            },
        .firmadaPor = QStringLiteral("Guardado el certificado firmado por "),
        .fotoEnCola = QStringLiteral(
            "Sin conexión: la foto del certificado firmado se sube al volver la conexión."),
        .fotoSubida = QStringLiteral("Guardada la copia del certificado firmado a mano."),
    };
    co_await subirCopia(electronica, std::move(subida));
}

QCoro::Task<void> EditorDeCertificado::firmarAqui(bool alEmitir) {
    // Signing needs a signature kept on this device and an issued certificate: the number goes
    // into the reason and the messages below, so a draft stops here.
    if (!firma_ || !certificado_ || !certificado_->numero) {
        co_return;
    }
    const QString numero = *certificado_->numero;
    const QString emitido = u"N.º "_qs + numero + u" emitido"_qs +
                            (certificado_->sinSubir ? u" sin conexión"_qs : QString());
    // Two wordings of the same thing: this one with its article, to fit in a sentence ("el
    // certificado N.º 7"), and the next with the formal name, as the reason given to the signature
    // ("Certificado de reposo N.º 7").
    const QString queSeFirma = palabrasDeCertificado(certificado_->tipo) + u" N.º "_qs + numero;
    const QString razon = nombreDeTipoDeCertificado(certificado_->tipo) + u" N.º "_qs + numero;
    ponerOcupado(true);
    HistoriaRemoteDataSource* datos = &datos_;
    const QString id = id_;
    // Read once, before the first wait, so that the upload names the holder and issuer of the
    // signature present at the start even if firma_ changes meanwhile.
    const TitularDeLaFirma deLaFirma = titularDeLaFirma(*firma_);
    // The confirmations are the document editor's own, set when it signs.
    PasosDeFirma pasos{
        .confirmar = {},
        .confirmarAvisos = {},
        .firmar =
            [datos, id, razon](const FirmanteDelAparato& firmante) {
                return datos->firmarCertificadoAqui(id, firmante, razon);
            },
        .quienEmitio = certificado_->prescriptor.valor(u"nombre").value_or(QString()),
        .queSeFirma = queSeFirma,
        .subir =
            [datos, id, deLaFirma](QByteArray firmado, bool confirmar) {
                return datos->subirCertificadoFirmadoAqui(id, confirmar, deLaFirma.emisor,
                                                          std::move(firmado), deLaFirma.titular);
            },
    };
    // Pieces to be joined into one message, which is why some begin with a space or a comma: "N.º
    // 7 emitido" followed by " y firmado".
    TextosDeFirmaAqui textos{.emitido = emitido,
                             .yFirmado = QStringLiteral(" y firmado"),
                             .firmado = QStringLiteral("Firmado"),
                             .sinFirmar = QStringLiteral(", sin firmar. Puedes firmarlo después."),
                             .enCola = QStringLiteral(" Se sube solo al volver la conexión.")};
    co_await firmarDocumento(std::move(pasos), std::move(textos), alEmitir);
}

// Opens the editor as a page over `contexto` and completes with the result of that page. The
// editor is created without a parent and handed to abrirPaginaDeBorrador, so nothing here may use
// it after the wait.
QCoro::Task<bool> abrirCertificado(QWidget* contexto, AperturaDeCertificado apertura) {
    auto* editor = new EditorDeCertificado(std::move(apertura));
    QString clave = QStringLiteral("certificado-pagina");
    QString titulo = QStringLiteral("Certificado");
    const bool cambios =
        co_await abrirPaginaDeBorrador(contexto, editor, std::move(clave), std::move(titulo));
    co_return cambios;
}
