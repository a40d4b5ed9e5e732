/*
 * Shows one prescription on a page: as a form while it is the doctor's own draft, and as plain
 * reading otherwise. Free functions turn field text into values, values into display lines, and
 * the server's list of missing data into yes-or-no answers. What a load or a save brings lands in
 * `receta_`, and `mostrarReceta` redraws the page from it. The doctor's edits live apart, in the
 * form's fields and in `diagnosticos_` and `medicamentos_`, and `enviar` gathers them, so an
 * answer that arrives during typing leaves the typed text alone. The form's field pointers may be
 * used only while `formulario_` is set.
 */
#include "presentation/screens/historia/receta_editor.h"

#include "core/archivos/elegir_archivo.h"
#include "core/archivos/guardar_archivo.h"
#include "core/errors/api_exception.h"
#include "core/firma/firma_guardada.h"
#include "core/theme/app_theme.h"
#include "core/utils/clock.h"
#include "core/utils/fechas.h"
#include "core/utils/numeros_en_letras.h"
#include "data/datasources/historia_remote_datasource.h"
#include "domain/entities/ficha_clinica.h"
#include "interfaces/file_selector.h"
#include "presentation/screens/historia/diagnosticos_cie.h"
#include "presentation/screens/historia/firmar_aqui.h"
#include "presentation/screens/historia/formularios.h"
#include "presentation/screens/historia/franja_de_alergias.h"
#include "presentation/screens/historia/medicamento_receta.h"
#include "presentation/screens/historia/mis_datos_de_receta.h"
#include "presentation/screens/historia/pagina_de_borrador.h"
#include "presentation/screens/historia/piezas_de_seccion.h"
#include "presentation/screens/visor/visor_pdf.h"
#include "presentation/widgets/app_card.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/content_container.h"
#include "presentation/widgets/estados.h"
#include "presentation/widgets/fila_que_se_parte.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/pagina_completa.h"
#include "presentation/widgets/preguntar.h"
#include "presentation/widgets/retirar.h"
#include "presentation/widgets/visor_de_foto.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QResizeEvent>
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

constexpr auto kEsperaDeReceta = 1500ms;
// From this width the issue button shows its text.
constexpr int kAnchoConTexto = 600;
constexpr int kAnchoDelCuerpo = 820;
// The form's texts have no limit of their own: the server's checks decide.
constexpr int kSinTope = std::numeric_limits<int>::max();

// The conversion to local time comes first because it can change the day: 02:00 UTC on the 5th is
// still the 4th at UTC-5.
QString fechaLarga(const QDateTime& fecha) {
    return formatearFecha(fecha.toLocalTime(), u"d 'de' MMMM 'de' y");
}

// A multi-line field with its label, named `clave`, in `columna`.
QPlainTextEdit* cajaDeReceta(QVBoxLayout* columna, const QString& etiqueta, const QString& clave,
                             const QString& pista, QWidget* parent) {
    QLabel* rotuloDeCaja = etiquetaDeCampo(etiqueta, parent);
    columna->addWidget(rotuloDeCaja);
    QPlainTextEdit* caja = campoDeVariasLineas(2, 8, kSinTope, parent);
    caja->setObjectName(clave);
    caja->setAccessibleName(etiqueta);
    caja->setPlaceholderText(pista);
    rotuloDeCaja->setBuddy(caja);
    columna->addWidget(caja);
    return caja;
}

// A label over its selectable text, named `clave`; nothing for a blank text.
void bloqueDeLectura(QVBoxLayout* columna, const QString& etiqueta, const QString& texto,
                     const QString& clave) {
    if (texto.trimmed().isEmpty()) {
        return;
    }
    // The column must already be installed on a widget: a layout without one has no parent widget
    // to give the new labels.
    QWidget* parent = columna->parentWidget();
    columna->addWidget(etiquetaDeCampo(etiqueta, parent));
    QLabel* valor = textoSeleccionable(texto, parent);
    valor->setObjectName(clave);
    columna->addWidget(valor);
}

// The allergy strip takes full entries, while the prescription carries bare substance names; the
// other fields of each entry keep their defaults. Order and repeats are kept.
std::vector<HcAlergia> alergiasDe(const QStringList& lista) {
    std::vector<HcAlergia> alergias;
    for (const QString& sustancia : lista) {
        alergias.push_back(HcAlergia{.sustancia = sustancia});
    }
    return alergias;
}

}  // namespace

// Writes the fewest decimals that still read back as the same number, never with an exponent, and
// with a decimal comma: 72.5 gives "72,5" and 70.0 gives "70". No weight gives an empty text.
// `pesoDeTexto` reads the result back.
QString pesoEnCampo(std::optional<double> kg) {
    if (!kg) {
        return {};
    }
    return QString::number(*kg, 'f', QLocale::FloatingPointShortest).replace(u'.', u',');
}

// Accepts a comma or a point as the decimal mark: "72,5" and "72.5" both give 72.5. There is no
// thousands separator, so "1,234.5" becomes "1.234.5" and fails. Both limits are excluded: 0 and
// 400 are refused, 399.9 passes.
std::optional<double> pesoDeTexto(const QString& texto) {
    QString limpio = texto.trimmed();
    limpio.replace(u',', u'.');
    bool ok = false;
    const double kg = limpio.toDouble(&ok);
    if (!ok || !(kg > 0 && kg < 400)) {
        return std::nullopt;
    }
    return kg;
}

// The weight is optional, so a blank field is no error. Text that cannot be read does show one,
// and `enviar` then sends no weight, since it reads the field with the same `pesoDeTexto`.
std::optional<QString> errorDePeso(const QString& texto) {
    if (texto.trimmed().isEmpty() || pesoDeTexto(texto)) {
        return std::nullopt;
    }
    return QStringLiteral("Peso no válido.");
}

// The pattern allows one to three plain digits, so signs, decimals and inner spaces are refused
// and the conversion cannot overflow. Then the range decides, both ends included: "007" gives 7
// and "90" gives 90, while "0" and "91" give nothing.
std::optional<qint64> vigenciaDeTexto(const QString& texto) {
    static const QRegularExpression kDigitos(QStringLiteral("^[0-9]{1,3}$"));
    const QString limpio = texto.trimmed();
    if (!kDigitos.match(limpio).hasMatch()) {
        return std::nullopt;
    }
    const qint64 dias = limpio.toLongLong();
    if (dias < 1 || dias > 90) {
        return std::nullopt;
    }
    return dias;
}

// What the doctor typed is judged first, so "120" shows the range message even while the server
// also reports the validity missing. The second message depends only on `falta`, and shows for a
// blank field or a well-formed number alike.
std::optional<QString> errorDeVigencia(const QString& texto, const TextosPorClave& falta) {
    if (!texto.trimmed().isEmpty() && !vigenciaDeTexto(texto)) {
        return QStringLiteral("De 1 a 90 días.");
    }
    if (falta.contiene(u"vigenciaDias")) {
        return QStringLiteral("Cuántos días vale.");
    }
    return std::nullopt;
}

// One antimicrobial line is enough, and an empty list has none. The same answer decides which
// validity the form shows (`ponerErrores`) and which one is sent (`vigenciaAEnviar`), so the two
// cannot disagree.
bool llevaAntimicrobiano(const std::vector<HcMedicamentoReceta>& medicamentos) {
    return std::any_of(medicamentos.begin(), medicamentos.end(),
                       [](const HcMedicamentoReceta& m) { return m.antimicrobiano; });
}

// The typed number is overridden, not erased: with "30" in the field and an antimicrobial on the
// list 3 is sent, and once that line is removed the field reappears and 30 is sent again.
std::optional<qint64> vigenciaAEnviar(const QString& texto,
                                      const std::vector<HcMedicamentoReceta>& medicamentos) {
    // The form shows the fixed 3 days then, whatever the hidden field still holds.
    if (llevaAntimicrobiano(medicamentos)) {
        return 3;
    }
    return vigenciaDeTexto(texto);
}

// The line's own wording of the number wins over the generated one: 20, "veinte" and "tabletas"
// give "20 (VEINTE) tabletas". A blank wording leaves it to `cantidadConLetras`. Without a number
// the result is empty even if a wording is there.
QString cantidadDeLinea(const HcMedicamentoReceta& linea) {
    if (!linea.cantidad) {
        return {};
    }
    const QString propias = linea.cantidadLetras.value_or(QString()).trimmed();
    if (propias.isEmpty()) {
        return cantidadConLetras(*linea.cantidad, linea.unidad);
    }
    QString texto = QString::number(*linea.cantidad) + u" ("_qs + propias.toUpper() + u')';
    if (const QString unidad = linea.unidad.trimmed(); !unidad.isEmpty()) {
        texto += u' ' + unidad;
    }
    return texto;
}

// The written list rules, because the doctor may have changed it while the save was on its way. A
// server line replaces the written one only at the same position, with the same `dci`, and when
// the server marks it antimicrobial and the written one is not; then the whole line is taken, not
// just the mark. Lines beyond the shorter list stay as written: [A, B, C] against [A marked, B]
// gives [A marked, B, C].
std::vector<HcMedicamentoReceta> fundirMedicamentos(
    const std::vector<HcMedicamentoReceta>& escritos,
    const std::vector<HcMedicamentoReceta>& delServidor) {
    std::vector<HcMedicamentoReceta> fundidos = escritos;
    for (std::size_t i = 0; i < fundidos.size() && i < delServidor.size(); ++i) {
        const HcMedicamentoReceta& suya = delServidor[i];
        if (suya.dci == fundidos[i].dci && suya.antimicrobiano && !fundidos[i].antimicrobiano) {
            fundidos[i] = suya;
        }
    }
    return fundidos;
}

// The order of the tests matters: a draft is settled first, before the number is used, and an
// annulled prescription stops at "ANULADA" without its issue date. Only one's own draft shows the
// saving state, since nobody else's is saved from here.
QString lineaDeEstadoDeReceta(const HcReceta& receta, EstadoDeGuardado estado) {
    if (receta.borrador()) {
        return receta.esMia ? u"Borrador · "_qs + textoDeEstado(estado)
                            : u"Borrador de otro médico · solo lectura"_qs;
    }
    const QString numero = u"N.º "_qs + receta.numero.value_or(QString());
    if (receta.anulada()) {
        return numero + u" · ANULADA"_qs;
    }
    QString linea = numero + u" · emitida"_qs;
    if (receta.emitidaAt) {
        linea += u" el "_qs + fechaLarga(*receta.emitidaAt);
    }
    // Not yet uploaded wins over the arrival date, so the line tells at most one of the two
    // offline stories.
    if (receta.sinSubir) {
        linea += u" sin conexión · se sube al volver";
    } else if (receta.emitidaAnotadaAt) {
        linea += u" sin conexión · llegó el "_qs + fechaLarga(*receta.emitidaAnotadaAt);
    }
    return linea;
}

// A missing document type is treated as "cedula", while an unknown one gets the neutral "Doc.". A
// cedula 123 with age "40" and sex "F" reads "CI 123 · 40 · F"; a missing age or sex is skipped
// together with its separator.
QString lineaDelPaciente(const TextosPorClave& paciente) {
    const QString tipo = paciente.valor(u"tipoDocumento").value_or(QString());
    QString documento;
    if (tipo.isEmpty() || tipo == u"cedula") {
        documento = QStringLiteral("CI");
    } else if (tipo == u"pasaporte") {
        documento = QStringLiteral("Pasaporte");
    } else if (tipo == u"refugiado") {
        documento = QStringLiteral("Carné de refugiado");
    } else {
        documento = QStringLiteral("Doc.");
    }
    QStringList partes{documento + u' ' + paciente.valor(u"documento").value_or(QString())};
    if (const QString edad = paciente.valor(u"edad").value_or(QString()); !edad.isEmpty()) {
        partes << edad;
    }
    if (const std::optional<QString> sexo = paciente.valor(u"sexo")) {
        partes << *sexo;
    }
    return partes.join(u" · ");
}

// A missing profession or specialty is simply left out, but the registration part is written
// either way, so the line is never empty and its absence is spelled out. `ponerEncabezado` gives
// the line the error look in that same case.
QString lineaDelPrescriptor(const TextosPorClave& prescriptor) {
    QStringList partes;
    for (const char16_t* clave : {u"profesion", u"especialidad"}) {
        if (const std::optional<QString> valor = prescriptor.valor(clave)) {
            partes << *valor;
        }
    }
    const std::optional<QString> registro = prescriptor.valor(u"registro");
    partes << (registro ? u"Reg. ACESS "_qs + *registro : u"Sin registro del ACESS"_qs);
    return partes.join(u" · ");
}

// With an end date the days go in brackets after it; without one a validity of 3 reads "vale 3
// días". With neither city nor validity the result is empty, and `bloqueDeLectura` then leaves the
// whole block out.
QString textoDeEmision(const HcReceta& receta) {
    QStringList partes;
    if (receta.ciudad && !receta.ciudad->trimmed().isEmpty()) {
        partes << *receta.ciudad;
    }
    if (receta.vigenciaDias) {
        const QString dias = QString::number(*receta.vigenciaDias);
        partes << (receta.validaHasta ? u"válida hasta el "_qs + fechaCorta(receta.validaHasta) +
                                            u" ("_qs + dias + u" días)"_qs
                                      : u"vale "_qs + dias + u" días"_qs);
    }
    return partes.join(u" · ");
}

// Allergies are left out because `ponerFalta` offers separate buttons for them:
// "paciente.alergias" alone gives false here, and any other "paciente." key gives true.
bool faltaDelPaciente(const TextosPorClave& falta) {
    for (const auto& [clave, texto] : falta) {
        if (clave.startsWith(u"paciente.") && clave != u"paciente.alergias") {
            return true;
        }
    }
    return false;
}

// The complaint's key is "registroAcess", whereas the prescriber's data hold the number under
// "registro"; the two names are not interchangeable.
bool faltaDelMedico(const TextosPorClave& falta) {
    return falta.contiene(u"profesion") || falta.contiene(u"registroAcess");
}

bool faltanAlergias(const TextosPorClave& falta) {
    return falta.contiene(u"paciente.alergias");
}

// The signed mark takes precedence: the signed copy of an annulled prescription ends in
// "-firmada", and only the unsigned one carries "-ANULADA". A prescription without a number is
// named "receta-borrador".
QString nombreDeDescarga(const HcReceta& receta, bool firmada, const QString& mime) {
    QString nombre = u"receta-"_qs + receta.numero.value_or(QStringLiteral("borrador"));
    if (firmada) {
        nombre += u"-firmada"_qs;
    } else if (receta.anulada()) {
        nombre += u"-ANULADA"_qs;
    }
    return nombre + u'.' + extensionDeMime(mime);
}

// One medicine line as a card: its title, how it is taken, the quantity, the instructions, the
// antimicrobial's note and the server's complaint about it. A tap edits it when `alTocar`, and
// "Quitar" drops it when `alQuitar`.
class TarjetaDeMedicamento final : public QWidget {
public:
    // `indice` only makes the object names unique; what a tap or a removal acts on is up to the
    // callbacks. The reading view passes empty ones, which leaves out the "Quitar" button.
    TarjetaDeMedicamento(const HcMedicamentoReceta& linea, int indice,
                         const std::optional<QString>& error, std::function<void()> alTocar,
                         std::function<void()> alQuitar, QWidget* parent)
        : QWidget(parent) {
        const QString sufijo = QString::number(indice);
        setObjectName(u"receta-medicamento-"_qs + sufijo);
        auto* raiz = new QVBoxLayout(this);
        raiz->setContentsMargins(0, 0, 0, 0);
        auto* dentro = new QWidget;
        auto* fila = new QHBoxLayout(dentro);
        fila->setContentsMargins(0, 0, 0, 0);
        fila->setSpacing(8);
        auto* textos = new QVBoxLayout;
        textos->setSpacing(2);
        const QString titulo = linea.titulo();
        QLabel* cabeza =
            tituloDeTarjeta(titulo.isEmpty() ? QStringLiteral("(sin nombre)") : titulo, dentro);
        cabeza->setWordWrap(true);
        textos->addWidget(cabeza);
        // Blank texts add no label, so an unfilled field leaves no gap in the card.
        const auto renglon = [&](const QString& texto, const char* rol = nullptr) {
            if (texto.trimmed().isEmpty()) {
                return;
            }
            QLabel* label = rotulo(texto, dentro, rol);
            // The labels let mouse events through to what lies beneath them, so that a press on
            // the text counts as a press on the card.
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
            textos->addWidget(label);
        };
        renglon(linea.posologia());
        if (const QString cantidad = cantidadDeLinea(linea); !cantidad.isEmpty()) {
            renglon(u"Cantidad: "_qs + cantidad);
        }
        renglon(linea.indicaciones.value_or(QString()));
        if (linea.antimicrobiano) {
            renglon(QStringLiteral("Antimicrobiano: la receta vale 3 días"), "clinico-texto-ambar");
        }
        if (error) {
            renglon(*error, "error");
        }
        fila->addLayout(textos, 1);
        if (alQuitar) {
            QToolButton* quitar =
                botonDeIcono(Icono::cerrar, QStringLiteral("Quitar"), u"receta-quitar-"_qs + sufijo,
                             dentro, AppTheme::of(parent).onSurfaceVariant);
            QObject::connect(quitar, &QToolButton::clicked, this, std::move(alQuitar));
            fila->addWidget(quitar, 0, Qt::AlignTop);
        }
        raiz->addWidget(new AppCard(dentro, QMargins(14, 12, 8, 12), std::move(alTocar), this));
    }
};

EditorDeReceta::EditorDeReceta(AperturaDeReceta apertura, QWidget* parent)
    : EditorDeDocumento(std::move(apertura), QStringLiteral("receta"), kEsperaDeReceta, parent) {
    QWidget* barra = barraSuperior();
    auto* cuerpo = new QWidget;
    cuerpo->setProperty("rol", QStringLiteral("pagina"));
    columna_ = new QVBoxLayout(cuerpo);
    columna_->setContentsMargins(16, 16, 16, 24);
    columna_->setSpacing(12);
    franja_ = new FranjaDeAlergias({}, QString(), cuerpo);
    columna_->addWidget(franja_);
    error_ = rotulo(QString(), cuerpo, "error");
    error_->setObjectName(QStringLiteral("receta-error"));
    error_->hide();
    columna_->addWidget(error_);
    // Four slots in a fixed order: header, missing data, signature, body. Each is refilled on its
    // own through `ponerEnLugar`, so redrawing one neither moves nor rebuilds the others.
    for (QWidget** lugar : {&lugarEncabezado_, &lugarFalta_, &lugarFirma_, &lugarCuerpo_}) {
        *lugar = lugarEn(columna_);
    }
    // Takes up the spare height, so that a short prescription stays at the top of the page.
    columna_->addStretch(1);
    armarPagina(barra, cuerpo, kAnchoDelCuerpo);
    // Has to come last: drawing the prescription uses the bar's buttons, the strip and the slots
    // made above.
    empezar();
}

EditorDeReceta::~EditorDeReceta() = default;

// False until the first load, when `receta_` is still empty. It is asked again after each wait
// rather than remembered, because a save or a load may replace `receta_` with one that is issued
// or annulled.
bool EditorDeReceta::editable() const {
    return receta_ && receta_->borrador() && receta_->esMia;
}

QWidget* EditorDeReceta::barraSuperior() {
    const AppTheme& tema = AppTheme::of(this);
    BarraDeBorrador b = barraDeBorrador(this, QStringLiteral("receta"), QStringLiteral("Receta"),
                                        [this] { salir(); });
    QWidget* barra = b.barra;
    QHBoxLayout* fila = b.fila;
    titulo_ = b.titulo;
    estado_ = b.estado;

    emitir_ = new QPushButton(barra);
    emitir_->setObjectName(QStringLiteral("receta-emitir"));
    emitir_->setProperty("variante", QStringLiteral("filled"));
    emitir_->setIcon(icono(Icono::visto, tema.onPrimary));
    emitir_->setAccessibleName(QStringLiteral("Emitir"));
    connect(emitir_, &QPushButton::clicked, this, [this] { emitir(); });
    fila->addWidget(emitir_);

    mas_ = new QToolButton(barra);
    mas_->setObjectName(QStringLiteral("receta-mas"));
    mas_->setProperty("variante", QStringLiteral("text"));
    mas_->setIcon(icono(Icono::masHorizontal, tema.onSurfaceVariant));
    mas_->setAccessibleName(QStringLiteral("Más"));
    ponerAyuda(mas_, QStringLiteral("Más"));
    mas_->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(mas_);
    QAction* misDatos = menu->addAction(QStringLiteral("Mis datos para recetas"));
    misDatos->setObjectName(QStringLiteral("receta-mas-misdatos"));
    // The explicit `this->` is needed: the local action `misDatos` hides the method of the same
    // name.
    connect(misDatos, &QAction::triggered, this, [this] { this->misDatos(); });
    QAction* paciente = menu->addAction(QStringLiteral("Datos del paciente"));
    paciente->setObjectName(QStringLiteral("receta-mas-paciente"));
    connect(paciente, &QAction::triggered, this, [this] { completarPaciente(); });
    // Kept in a member because `redibujar` changes both its text and its visibility with the
    // prescription's state.
    anularAccion_ = menu->addAction(QStringLiteral("Anular receta"));
    anularAccion_->setObjectName(QStringLiteral("receta-mas-anular"));
    connect(anularAccion_, &QAction::triggered, this, [this] { anular(); });
    mas_->setMenu(menu);
    fila->addWidget(mas_);
    ponerTextoDeEmitir();
    return barra;
}

void EditorDeReceta::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    ponerTextoDeEmitir();
}

// At 600 pixels the button shows its text and no tooltip; at 599 it is icon only and the tooltip
// carries the word. The accessible name, set once in `barraSuperior`, holds for both.
void EditorDeReceta::ponerTextoDeEmitir() {
    const bool conTexto = width() >= kAnchoConTexto;
    emitir_->setText(conTexto ? QStringLiteral("Emitir") : QString());
    ponerAyuda(emitir_, conTexto ? QString() : QStringLiteral("Emitir"));
}

QWidget* EditorDeReceta::vistaDeFallo(const QString& error) {
    return new ErrorState(
        error, [this] { cargar(true); }, carga_);
}

// With `rellenar` the page starts over from what the server holds and drops the local lists.
// Without it only the server's side is refreshed (allergies, header, state) and the doctor's
// unsaved work stays, which is what `alergias` needs.
QCoro::Task<void> EditorDeReceta::cargar(bool rellenar) {
    // The page can be closed while the read is pending. The pointer turns null then, so it is
    // checked after the wait, before the first use of a member.
    const QPointer<EditorDeReceta> vivo(this);
    QCoro::Task<HcReceta> lectura = datos_.receta(id_);
    QString sinLeer = QStringLiteral("No se pudo abrir la receta.");
    const bool leida = co_await leerEn(receta_, std::move(lectura), std::move(sinLeer), rellenar);
    if (!vivo || !leida) {
        co_return;
    }
    if (rellenar) {
        // Both lists are set before `mostrarReceta`, because `construirFormulario` fills the form
        // from them and not from `receta_`.
        diagnosticos_ = receta_->diagnosticos;
        medicamentos_ = receta_->medicamentos;
        // A new form takes the values.
        conFormulario_ = false;
    }
    mostrarReceta();
}

// Redraws everything from `receta_`, after a load and after each save alike, so it must be set.
// `redibujar` closes the sequence with the state line, the save error and the buttons.
void EditorDeReceta::mostrarReceta() {
    ponerTitulo(receta_->paciente, QStringLiteral("Receta"));
    franja_->poner(alergiasDe(receta_->alergias), receta_->alergiasEstado.value_or(QString()));
    ponerEncabezado();
    // When a form stands and was not rebuilt, only the medicine cards and the error lines are
    // refreshed. The text fields are not touched, so a save that ends in the middle of a word
    // disturbs neither the text nor the cursor.
    if (!rehacerFormulario() && conFormulario_) {
        ponerMedicamentos();
        ponerErrores();
    }
    if (!conFormulario_) {
        ponerLectura();
    }
    ponerFalta();
    ponerFirma();
    redibujar();
}

void EditorDeReceta::ponerFirma() {
    // The signature block starts with the issue. An annulled prescription still gets it, since
    // only drafts are left out here.
    if (!receta_ || receta_->borrador()) {
        ponerEnLugar(lugarFirma_, nullptr);
        return;
    }
    const HcReceta& r = *receta_;
    // A copy signed elsewhere may go up until an electronic one is there.
    const bool subible = r.esMia && r.emitida() && !(r.firma && r.firma->electronica());
    ponerEnLugar(lugarFirma_, new BloqueDeFirma(DocumentoFirmado::receta, EstadoDeFirma::de(r),
                                                accionesDeFirma(subible)));
}

void EditorDeReceta::ponerEncabezado() {
    auto* dentro = new QWidget;
    auto* fila = new QHBoxLayout(dentro);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(16);
    // Builds one half of the header and returns its layout, so that the prescriber's half can take
    // a button underneath.
    const auto columna = [&](const QString& rotuloDeColumna, const QString& nombre,
                             const QString& linea, bool lineaEnError) {
        auto* capaDeColumna = new QVBoxLayout;
        capaDeColumna->setSpacing(2);
        capaDeColumna->addWidget(notaPequena(rotuloDeColumna, dentro));
        QLabel* quien = tituloDeTarjeta(nombre, dentro);
        quien->setWordWrap(true);
        capaDeColumna->addWidget(quien);
        QLabel* detalle = rotulo(linea, dentro, lineaEnError ? "error" : "apagado");
        capaDeColumna->addWidget(detalle);
        fila->addLayout(capaDeColumna, 1);
        return capaDeColumna;
    };
    const HcReceta& r = *receta_;
    columna(QStringLiteral("PACIENTE"), r.paciente.valor(u"nombre").value_or(QString()),
            lineaDelPaciente(r.paciente), false);
    QVBoxLayout* prescribe =
        columna(QStringLiteral("PRESCRIBE"), r.prescriptor.valor(u"nombre").value_or(QString()),
                lineaDelPrescriptor(r.prescriptor), !r.prescriptor.contiene(u"registro"));
    if (r.esMia && r.borrador()) {
        auto* boton = new QPushButton(QStringLiteral("Mis datos para recetas"), dentro);
        boton->setObjectName(QStringLiteral("receta-misdatos"));
        boton->setProperty("variante", QStringLiteral("text"));
        connect(boton, &QPushButton::clicked, this, [this] { misDatos(); });
        prescribe->addWidget(boton, 0, Qt::AlignLeft);
    }
    // Both columns start at the top, whatever the other holds.
    for (int i = 0; i < fila->count(); ++i) {
        // The stretch is added only now, after the optional button; added inside the lambda it
        // would push that button to the bottom of the card.
        if (auto* columnaDeFila = qobject_cast<QBoxLayout*>(fila->itemAt(i)->layout())) {
            columnaDeFila->addStretch(1);
        }
    }
    auto* tarjeta = new AppCard(dentro);
    tarjeta->setObjectName(QStringLiteral("receta-encabezado"));
    ponerEnLugar(lugarEncabezado_, tarjeta);
}

// Lists everything the server reports missing, but offers buttons only for what is mended outside
// the form. With "paciente.alergias" and "registroAcess" there are two bullets, the allergy
// buttons and "Mis datos para recetas", but no "Completar datos del paciente". Gaps such as the
// city or the alarm signs get their message beside the field in `ponerErrores`.
void EditorDeReceta::ponerFalta() {
    if (!editable() || falta_.vacio()) {
        ponerEnLugar(lugarFalta_, nullptr);
        return;
    }
    QFrame* caja =
        cajaDeSeccion(QStringLiteral("receta-falta"), QStringLiteral("caja-ambar"), nullptr);
    // Relies on `cajaDeSeccion` giving its frame a vertical box layout; with another kind this
    // cast would be invalid.
    auto* dentro = static_cast<QVBoxLayout*>(caja->layout());
    dentro->setSpacing(6);
    QLabel* titulo = rotulo(QStringLiteral("Para emitirla falta lo que pide la norma:"), caja,
                            "clinico-texto-ambar");
    QFont negrita = titulo->font();
    negrita.setWeight(QFont::DemiBold);
    titulo->setFont(negrita);
    dentro->addWidget(titulo);
    for (const auto& [clave, texto] : falta_) {
        dentro->addWidget(rotulo(u"•  "_qs + texto, caja));
    }
    QList<QWidget*> acciones;
    if (faltanAlergias(falta_)) {
        for (QPushButton* boton :
             botonesDeAlergias([this](bool ninguna) { alergias(ninguna); }, caja)) {
            acciones << boton;
        }
    }
    const AppTheme& tema = AppTheme::of(this);
    if (faltaDelPaciente(falta_)) {
        auto* boton = new QPushButton(QStringLiteral("Completar datos del paciente"), caja);
        boton->setObjectName(QStringLiteral("receta-completar-paciente"));
        boton->setProperty("variante", QStringLiteral("text"));
        boton->setIcon(icono(Icono::persona, tema.primary));
        connect(boton, &QPushButton::clicked, this, [this] { completarPaciente(); });
        acciones << boton;
    }
    if (faltaDelMedico(falta_)) {
        auto* boton = new QPushButton(QStringLiteral("Mis datos para recetas"), caja);
        // Named differently from the header's "receta-misdatos", because both buttons can be on
        // the page at once.
        boton->setObjectName(QStringLiteral("receta-falta-misdatos"));
        boton->setProperty("variante", QStringLiteral("text"));
        boton->setIcon(icono(Icono::marcador, tema.primary));
        connect(boton, &QPushButton::clicked, this, [this] { misDatos(); });
        acciones << boton;
    }
    if (!acciones.isEmpty()) {
        auto* fila = new FilaQueSeParte(caja, 8);
        for (QWidget* accion : std::as_const(acciones)) {
            fila->agregar(accion);
        }
        dentro->addWidget(fila);
    }
    ponerEnLugar(lugarFalta_, caja);
}

// Needs a loaded `receta_`. The plain fields take their values from it, while diagnoses and
// medicines come from the local lists, which may already be ahead of it.
void EditorDeReceta::construirFormulario() {
    auto* formulario = new QWidget;
    formulario->setObjectName(QStringLiteral("receta-formulario"));
    auto* columna = new QVBoxLayout(formulario);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(12);
    const HcReceta& r = *receta_;

    auto* fila = new FilaQueSeParte(formulario, 12);
    fila->agregar(campoDeCiudad(QStringLiteral("receta-ciudad"), r.ciudad, fila).bloque);

    const CampoConError peso = campoConError(QStringLiteral("Peso"), QStringLiteral("receta-peso"),
                                             120, QStringLiteral("kg"), fila);
    peso_ = peso.linea;
    errorPeso_ = peso.error;
    peso_->setText(pesoEnCampo(r.pesoKg));
    // `textEdited` fires for the user's typing and not for `setText`, so filling the field does
    // not count as a change. The error line is brought up to date before the change is announced.
    connect(peso_, &QLineEdit::textEdited, this, [this] {
        ponerErrores();
        cambiado();
    });
    fila->agregar(peso.bloque);

    // The validity: typed, or the fixed 3 days of an antimicrobial, in one place of the row.
    auto* vigencia = new QWidget(fila);
    auto* capaDeVigencia = new QVBoxLayout(vigencia);
    capaDeVigencia->setContentsMargins(0, 0, 0, 0);
    const CampoConError escrita =
        campoConError(QStringLiteral("Vigencia *"), QStringLiteral("receta-vigencia"), 140,
                      QStringLiteral("días"), vigencia);
    vigenciaEscrita_ = escrita.bloque;
    vigencia_ = escrita.linea;
    errorVigencia_ = escrita.error;
    vigencia_->setText(r.vigenciaDias ? QString::number(*r.vigenciaDias) : QString());
    connect(vigencia_, &QLineEdit::textEdited, this, [this] {
        ponerErrores();
        cambiado();
    });
    capaDeVigencia->addWidget(vigenciaEscrita_);
    const BloqueDeCampo fija = bloqueDeCampo(QStringLiteral("Vigencia"), vigencia);
    vigenciaFija_ = fija.bloque;
    vigenciaFija_->setObjectName(QStringLiteral("receta-vigencia-fija"));
    fija.capa->addWidget(rotulo(QStringLiteral("3 días"), vigenciaFija_));
    fija.capa->addWidget(notaPequena(QStringLiteral("Lleva antimicrobiano."), vigenciaFija_));
    capaDeVigencia->addWidget(vigenciaFija_);
    fila->agregar(vigencia);
    columna->addWidget(fila);

    diagnosticosVista_ = new ListaDeDiagnosticos(
        diagnosticos_, buscarCie10(), reloj_,
        [this](std::vector<HcDiagnostico> nueva) {
            // Stored before anything else: `ponerErrores` hands `diagnosticos_` back to this same
            // list, and the old value would undo the edit on screen.
            diagnosticos_ = std::move(nueva);
            ponerErrores();
            cambiado();
        },
        std::nullopt, formulario);
    columna->addWidget(diagnosticosVista_);

    auto* cabeza = new QHBoxLayout;
    cabeza->addWidget(tituloDeSeccion(QStringLiteral("Medicamentos *"), formulario), 1);
    auto* anadir = new QPushButton(QStringLiteral("Añadir"), formulario);
    anadir->setObjectName(QStringLiteral("receta-anadir-medicamento"));
    anadir->setProperty("variante", QStringLiteral("text"));
    anadir->setIcon(icono(Icono::mas, AppTheme::of(this).primary));
    connect(anadir, &QPushButton::clicked, this, [this] { editarMedicamento(std::nullopt); });
    cabeza->addWidget(anadir);
    columna->addLayout(cabeza);
    auto* lista = new QWidget(formulario);
    listaDeMedicamentos_ = new QVBoxLayout(lista);
    listaDeMedicamentos_->setContentsMargins(0, 0, 0, 0);
    listaDeMedicamentos_->setSpacing(8);
    columna->addWidget(lista);
    errorMedicamentos_ = lineaDeError(formulario);
    errorMedicamentos_->setObjectName(QStringLiteral("receta-medicamentos-error"));
    columna->addWidget(errorMedicamentos_);

    indicaciones_ = cajaDeReceta(
        columna, QStringLiteral("Indicaciones generales"), QStringLiteral("receta-indicaciones"),
        QStringLiteral("Reposo, dieta, cuándo volver a control…"), formulario);
    indicaciones_->setPlainText(r.indicaciones.value_or(QString()));
    alarma_ =
        cajaDeReceta(columna, QStringLiteral("Signos de alarma *"), QStringLiteral("receta-alarma"),
                     QStringLiteral("Dificultad para respirar, fiebre que no cede, "
                                    "sangrado…"),
                     formulario);
    alarma_->setPlainText(r.signosAlarma.value_or(QString()));
    QLabel* ayuda = notaPequena(QStringLiteral("Cuándo ir de inmediato a un servicio de salud. "
                                               "Sale destacado en la hoja del paciente."),
                                formulario);
    ayuda->setObjectName(QStringLiteral("receta-alarma-ayuda"));
    columna->addWidget(ayuda);
    errorAlarma_ = lineaDeError(formulario);
    errorAlarma_->setObjectName(QStringLiteral("receta-alarma-error"));
    columna->addWidget(errorAlarma_);
    // Only the doctor's typing counts as an edit, not the values put in above.
    for (QPlainTextEdit* caja : {indicaciones_, alarma_}) {
        connect(caja, &QPlainTextEdit::textChanged, this, [this] { cambiado(); });
    }

    // Set before the two calls below, since `ponerErrores` returns at once without a form and the
    // first errors would not show.
    formulario_ = ponerEnLugar(lugarCuerpo_, formulario);
    ponerMedicamentos();
    ponerErrores();
}

// Rebuilds the cards from scratch instead of patching them: each holds its position in its name,
// its callbacks and its error key, and one removal shifts all that follow. In the reading view the
// layout pointer is null and nothing happens.
void EditorDeReceta::ponerMedicamentos() {
    if (!listaDeMedicamentos_) {
        return;
    }
    while (QLayoutItem* item = listaDeMedicamentos_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Gone from view now; nameless until deleted, so that no lookup finds it.
            w->setObjectName(QString());
            // A card's own "Quitar" leads here while its click is still being handled, so the card
            // has to outlive this call.
            retirar(w);
        }
        // `takeAt` hands over the layout item, which must be deleted here; that does not delete
        // the widget it held.
        delete item;
    }
    QWidget* lista = listaDeMedicamentos_->parentWidget();
    if (medicamentos_.empty()) {
        QLabel* vacio = notaPequena(QStringLiteral("Sin medicamentos todavía."), lista);
        vacio->setObjectName(QStringLiteral("receta-sin-medicamentos"));
        listaDeMedicamentos_->addWidget(vacio);
    }
    for (int i = 0; i < int(medicamentos_.size()); ++i) {
        // The server's complaints are matched by position, counted from zero: "medicamentos.0"
        // belongs to the first card. The callbacks keep the index and not a reference into the
        // vector, which an insertion or a removal could invalidate.
        listaDeMedicamentos_->addWidget(new TarjetaDeMedicamento(
            medicamentos_[std::size_t(i)], i,
            falta_.valor(u"medicamentos."_qs + QString::number(i)),
            [this, i] { editarMedicamento(i); },
            [this, i] {
                // A late click from a card already replaced may carry an index that is gone, and
                // erasing past the end would be undefined.
                if (i < int(medicamentos_.size())) {
                    medicamentos_.erase(medicamentos_.begin() + i);
                    ponerMedicamentos();
                    ponerErrores();
                    cambiado();
                }
            },
            lista));
    }
}

// Joins two sources: the checks on the text as it stands, redone at each keystroke, and `falta_`,
// the server's last answer. It also switches the validity between the typed field and the fixed 3
// days, so it must run after any change to the medicines.
void EditorDeReceta::ponerErrores() {
    if (!conFormulario_ || !formulario_) {
        return;
    }
    mostrarError(errorCiudad_, ciudad_,
                 falta_.contiene(u"ciudad") ? std::optional(QStringLiteral("Falta la ciudad."))
                                            : std::nullopt);
    mostrarError(errorPeso_, peso_, errorDePeso(peso_->text()));
    mostrarError(errorVigencia_, vigencia_, errorDeVigencia(vigencia_->text(), falta_));
    const bool fija = llevaAntimicrobiano(medicamentos_);
    vigenciaEscrita_->setVisible(!fija);
    vigenciaFija_->setVisible(fija);
    std::optional<QString> errorDeDiagnosticos;
    for (const auto& [clave, texto] : falta_) {
        // The prefix catches a complaint about the whole list as well as one about a single entry,
        // such as "diagnosticos.0". The list has room for one message, so the first in the order
        // of `falta_` is shown.
        if (clave.startsWith(u"diagnosticos")) {
            errorDeDiagnosticos = texto;
            break;
        }
    }
    diagnosticosVista_->mostrar(diagnosticos_, errorDeDiagnosticos);
    // Only the exact key, the complaint about the list as a whole; those about single lines go on
    // their cards in `ponerMedicamentos`.
    const std::optional<QString> deLaLista = falta_.valor(u"medicamentos");
    errorMedicamentos_->setText(deLaLista.value_or(QString()));
    errorMedicamentos_->setVisible(deLaLista.has_value());
    mostrarError(errorAlarma_, alarma_,
                 falta_.contiene(u"signosAlarma")
                     ? std::optional(QStringLiteral("Faltan los signos de alarma."))
                     : std::nullopt);
}

void EditorDeReceta::ponerLectura() {
    // Both are emptied before the form is replaced. The other field pointers are not reset, and it
    // is these two that make `ponerErrores`, `ponerMedicamentos` and `enviar` stop before touching
    // fields that are gone.
    formulario_.clear();
    listaDeMedicamentos_ = nullptr;
    auto* lectura = new QWidget;
    lectura->setObjectName(QStringLiteral("receta-lectura"));
    auto* columna = new QVBoxLayout(lectura);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(8);
    const HcReceta& r = *receta_;
    // Everything here is read from `receta_`, not from the local lists: the reading view shows
    // what the server holds, without unsaved edits.
    bloqueDeLectura(columna, QStringLiteral("Emisión"), textoDeEmision(r),
                    QStringLiteral("receta-lectura-emision"));
    columna->addWidget(
        new ListaDeDiagnosticos(r.diagnosticos, buscarCie10(), reloj_, {}, std::nullopt, lectura));
    if (!r.medicamentos.empty()) {
        columna->addWidget(tituloDeSeccion(QStringLiteral("Medicamentos"), lectura));
        for (int i = 0; i < int(r.medicamentos.size()); ++i) {
            columna->addWidget(new TarjetaDeMedicamento(r.medicamentos[std::size_t(i)], i,
                                                        std::nullopt, {}, {}, lectura));
        }
    }
    bloqueDeLectura(columna, QStringLiteral("Indicaciones generales"),
                    r.indicaciones.value_or(QString()),
                    QStringLiteral("receta-lectura-indicaciones"));
    bloqueDeLectura(columna, QStringLiteral("Signos de alarma"), r.signosAlarma.value_or(QString()),
                    QStringLiteral("receta-lectura-alarma"));
    ponerEnLugar(lugarCuerpo_, lectura);
}

void EditorDeReceta::redibujar() {
    ponerEstado(receta_ ? lineaDeEstadoDeReceta(*receta_, estado()) : QString());
    const std::optional<QString>& error = guardado_->error();
    if (receta_ && conErrorDeGuardado() && error) {
        // The advice depends on whether saving is blocked. If it is, typing on would not help and
        // the prescription must be reopened; the issue button is disabled below for the same
        // reason.
        error_->setText(*error + (guardado_->bloqueado()
                                      ? QStringLiteral(" Cierra y vuelve a abrir la receta.")
                                      : QStringLiteral(" Se volverá a intentar al seguir "
                                                       "escribiendo.")));
        error_->show();
    } else {
        error_->hide();
    }
    emitir_->setVisible(editable());
    emitir_->setEnabled(!ocupado_ && !guardado_->bloqueado());
    mas_->setVisible(receta_.has_value());
    // Only one's own prescription is discarded or annulled, and only once.
    anularAccion_->setVisible(receta_ && receta_->esMia && !receta_->anulada());
    // One menu entry serves both cases: a draft is discarded, an issued prescription is annulled.
    anularAccion_->setText(receta_ && receta_->borrador() ? QStringLiteral("Descartar borrador")
                                                          : QStringLiteral("Anular receta"));
}

void EditorDeReceta::ponerOcupado(bool ocupado) {
    // Ignoring the mouse stops clicks on the page without greying it out or taking the focus from
    // the current field, as disabling it would.
    pila_->widget(1)->setAttribute(Qt::WA_TransparentForMouseEvents, ocupado);
    EditorDeDocumento::ponerOcupado(ocupado);
}

// Sends the whole form, not just what changed, together with the revision it was based on, and
// returns the revision of the answer. If the request throws, nothing below it runs, and `receta_`
// and `falta_` keep their earlier values.
QCoro::Task<qint64> EditorDeReceta::enviar(qint64 revision) {
    const QPointer<EditorDeReceta> vivo(this);
    // Without the form (the prescription stopped being an editable draft) nothing is sent
    // that would blank what the server holds.
    if (!formulario_) {
        throw std::logic_error("la receta ya no se puede editar");
    }
    HistoriaRemoteDataSource::RecetaEscrita escrita;
    escrita.revision = revision;
    escrita.ciudad = ciudad_->text().trimmed();
    // Text that is not a valid weight goes out as no weight; the doctor sees the error beside the
    // field meanwhile.
    escrita.pesoKg = pesoDeTexto(peso_->text());
    escrita.vigenciaDias = vigenciaAEnviar(vigencia_->text(), medicamentos_);
    escrita.indicaciones = indicaciones_->toPlainText().trimmed();
    escrita.signosAlarma = alarma_->toPlainText().trimmed();
    escrita.diagnosticos = diagnosticos_;
    escrita.medicamentos = medicamentos_;
    HistoriaRemoteDataSource& datos = datos_;
    // A copy held by the coroutine itself, so that the id stays valid during the request even if
    // the page is closed.
    const QString id = id_;
    HcReceta respuesta = co_await datos.guardarReceta(id, std::move(escrita));
    // Taken out before `respuesta` is moved into `receta_`, and needed even when the page is gone,
    // because it is the result.
    const qint64 nueva = respuesta.revision;
    if (vivo) {
        cambios_ = true;
        // The missing data and the medicines are read from the answer before the move below
        // empties it. Diagnoses and typed texts are not taken back, so anything written during the
        // request survives.
        falta_ = respuesta.falta;
        medicamentos_ = fundirMedicamentos(medicamentos_, respuesta.medicamentos);
        receta_ = std::move(respuesta);
        mostrarReceta();
    }
    co_return nueva;
}

// Without an index the line is added at the end; with one it replaces the line there. A cancelled
// sheet returns nothing and leaves the list as it was.
QCoro::Task<void> EditorDeReceta::editarMedicamento(std::optional<int> indice) {
    const QPointer<EditorDeReceta> vivo(this);
    std::optional<HcMedicamentoReceta> actual;
    if (indice && *indice < int(medicamentos_.size())) {
        actual = medicamentos_[std::size_t(*indice)];
    }
    const std::optional<HcMedicamentoReceta> linea =
        co_await pedirMedicamentoReceta(this, std::move(actual));
    // The sheet may stay open for long: by now the page may be closed, or a save may have shown
    // that the prescription is no longer an editable draft.
    if (!vivo || !linea || !editable()) {
        co_return;
    }
    if (indice) {
        // The index is checked again after the wait, because the list may have become shorter in
        // the meantime; the edit is then dropped rather than added as a new line.
        if (*indice >= int(medicamentos_.size())) {
            co_return;
        }
        medicamentos_[std::size_t(*indice)] = *linea;
    } else {
        medicamentos_.push_back(*linea);
    }
    ponerMedicamentos();
    ponerErrores();
    cambiado();
}

QCoro::Task<void> EditorDeReceta::alergias(bool ninguna) {
    if (!receta_) {
        co_return;
    }
    const QPointer<EditorDeReceta> vivo(this);
    HistoriaRemoteDataSource& datos = datos_;
    // Copied, because `receta_` can be replaced by a save while the allergies are being settled.
    const QString paciente = receta_->pacienteId;
    const bool apuntadas = co_await resolverAlergias(this, datos, ninguna, paciente);
    if (vivo && apuntadas) {
        cambios_ = true;
        // The strip shows the allergies that come with the prescription, so it has to be read
        // again; `false` keeps what the doctor has typed and not yet saved.
        co_await cargar(false);
    }
}

// Ends when `abrirPaginaDeBorrador` does, and passes its result on unchanged.
QCoro::Task<bool> abrirReceta(QWidget* contexto, AperturaDeReceta apertura) {
    auto* editor = new EditorDeReceta(std::move(apertura));
    QString clave = QStringLiteral("receta-pagina");
    QString titulo = QStringLiteral("Receta");
    const bool cambios =
        co_await abrirPaginaDeBorrador(contexto, editor, std::move(clave), std::move(titulo));
    co_return cambios;
}
