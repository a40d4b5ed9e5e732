/*
 * Builds the page on which one consultation is read or written, and holds its values while they
 * are edited. The constructor copies the loaded consultation into working members, creates the
 * saver, builds the widgets and draws the first state. Editing callbacks store the new value in
 * those members and call tecleo(); the saver then calls enviar(), which packs the same members
 * into one draft, and the saver's signals lead back to redibujar(). The optional sections follow
 * secciones_, which starts from the consultation and the age and may widen once cargarMisDatos()
 * brings the doctor's specialties. A change to ocupado_, secciones_ or misDatos_ shows only after
 * redibujar().
 */
#include "presentation/screens/historia/consulta_editor.h"

#include "core/archivos/guardar_archivo.h"
#include "core/errors/api_exception.h"
#include "core/especialidades/catalogo_especialidades.h"
#include "core/nutricion/nutricion.h"
#include "core/pdf/maqueta/fuente_true_type.h"
#include "core/pdf/plan_alimentacion_pdf.h"
#include "core/theme/app_theme.h"
#include "core/utils/clock.h"
#include "core/utils/fechas.h"
#include "core/utils/json.h"
#include "data/datasources/historia_remote_datasource.h"
#include "interfaces/file_selector.h"
#include "presentation/screens/historia/diagnosticos_cie.h"
#include "presentation/screens/historia/formularios.h"
#include "presentation/screens/historia/franja_de_alergias.h"
#include "presentation/screens/historia/mis_datos_de_receta.h"
#include "presentation/screens/historia/pagina_de_borrador.h"
#include "presentation/screens/historia/plan_nutricional.h"
#include "presentation/screens/historia/receta_editor.h"
#include "presentation/screens/historia/seccion_pediatria.h"
#include "presentation/screens/historia/seccion_psicologia.h"
#include "presentation/screens/historia/signos_y_nutricion.h"
#include "presentation/screens/visor/visor_pdf.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/content_container.h"
#include "presentation/widgets/fila_que_se_parte.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/pagina_completa.h"
#include "presentation/widgets/preguntar.h"
#include "presentation/widgets/retirar.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <chrono>
#include <stdexcept>
#include <utility>

namespace {

using namespace std::chrono_literals;

// The editor saves two seconds after the last edit.
constexpr auto kEsperaDeGuardado = 2s;
// A section's text is long prose, not unbounded.
constexpr int kTopeDeSeccion = 20000;

// Decides which sections seccionDeTexto() labels with " *". It affects the label alone: the
// field's accessible name stays without the asterisk.
bool esRequerida(const QString& clave) {
    return clave == u"motivo" || clave == u"enfermedadActual" || clave == u"exploracion" ||
           clave == u"plan";
}

// The specialty rules take a list of optionals, because a consultation's specialty may be missing.
// Here each text becomes a present value, even an empty one, and an empty list stays empty.
std::vector<std::optional<QString>> comoOpcionales(const QStringList& textos) {
    std::vector<std::optional<QString>> lista;
    lista.reserve(std::size_t(textos.size()));
    for (const QString& texto : textos) {
        lista.emplace_back(texto);
    }
    return lista;
}

// Lets a rule written for a doctor's list of specialties judge the single specialty of a
// consultation. A missing specialty still reaches the rule, as a list of one empty optional, so
// the rule has to cope with it.
bool esDeTipo(const std::optional<QString>& especialidad,
              bool (*regla)(const std::vector<std::optional<QString>>&)) {
    return regla({especialidad});
}

// Starts from an explicit object so that an empty map is sent as {} and not as null. Values stay
// strings, numbers included: a weight typed as "70" goes out as "70" in quotes.
Json objetoDe(const QMap<QString, QString>& mapa) {
    Json objeto = Json::object();
    for (auto it = mapa.cbegin(); it != mapa.cend(); ++it) {
        objeto[utf8(it.key())] = utf8(it.value());
    }
    return objeto;
}

// Qt does not evaluate style sheet selectors again when a dynamic property changes, so the widget
// is unpolished and polished to take the look of its new role. A null role becomes an empty
// string.
void ponerRol(QWidget* w, const char* rol) {
    w->setProperty("rol", rol ? QString::fromLatin1(rol) : QString());
    w->style()->unpolish(w);
    w->style()->polish(w);
}

}  // namespace

// Uses only what is known when the page opens. A section that already holds data is on whatever
// the specialty, so nothing recorded stays out of sight; a private note alone is enough for
// psychology. Pediatrics also goes on by age: a patient of 9 gets it, one of 10 needs data or a
// pediatric specialty, and an unknown age does not count.
SeccionesDeConsulta seccionesAlAbrir(const HcConsulta& consulta, std::optional<int> edad) {
    SeccionesDeConsulta s;
    s.nutricion = !consulta.nutricion.vacio() ||
                  tipoDeEspecialidad(consulta.especialidad) == QStringLiteral("nutricion");
    s.psicologia = !consulta.psicologia.vacio() ||
                   (consulta.notaPrivada && !consulta.notaPrivada->isEmpty()) ||
                   esDeTipo(consulta.especialidad, esDePsicologia);
    s.pediatria = !consulta.pediatria.vacio() || esDeTipo(consulta.especialidad, esDePediatria) ||
                  (edad && *edad < 10);
    return s;
}

// Flags are only ever turned on here, so a section opened from data or by its add button survives
// the late arrival of the doctor's data. For a pediatrician, a patient of 12 gets growth switched
// on, while one of 19 does not, since puedeTenerPediatria() refuses.
SeccionesDeConsulta seccionesDelMedico(SeccionesDeConsulta actuales, const MisDatosReceta& datos,
                                       std::optional<int> edad) {
    // Psychology is offered to a psychologist by its add button rather than switched on.
    const auto suyas = comoOpcionales(datos.especialidades);
    actuales.nutricion = actuales.nutricion || esDeNutricion(suyas);
    actuales.pediatria = actuales.pediatria || (esDePediatria(suyas) && puedeTenerPediatria(edad));
    return actuales;
}

// An unknown age counts as possible, so the section can still be offered; 18 passes and 19 does
// not. This limit governs offering the section, whereas seccionesAlAbrir() uses the lower one of
// 10 to open it unasked.
bool puedeTenerPediatria(std::optional<int> edad) {
    return !edad || *edad < 19;
}

// Any one of three grounds is enough for the full assessment: the doctor's specialties, the
// consultation's specialty, or recorded fields that already amount to a full one. The last keeps a
// full assessment from being shown as basic to a doctor of another specialty. While `datos` is
// empty only the other two count, so the answer may turn from false to true when the data arrives.
bool valoracionEntera(const HcConsulta& consulta, const std::optional<MisDatosReceta>& datos) {
    return (datos && esDeNutricion(comoOpcionales(datos->especialidades))) ||
           tipoDeEspecialidad(consulta.especialidad) == QStringLiteral("nutricion") ||
           esValoracionCompleta(consulta.nutricion.comoMapa());
}

// The conversion to local time comes first, because the pattern prints no zone: 19:05 UTC on a
// machine at UTC-5 reads 14:05, and near midnight the day changes as well.
QString fechaDeConsulta(const QDateTime& fecha) {
    return formatearFecha(fecha.toLocalTime(), u"d 'de' MMMM 'de' y, HH:mm");
}

// Being finished is tested before anything else, so `editable` and `estado` matter only for a
// draft. Within a finished one, an upload still pending hides the note of when it was written down
// offline; the two are never shown together.
QString lineaDeEstadoDeConsulta(const HcConsulta& consulta, bool editable,
                                EstadoDeGuardado estado) {
    if (consulta.finalizada()) {
        QString linea = QStringLiteral("Finalizada");
        if (consulta.finalizadaAt) {
            linea += QStringLiteral(" el ") + fechaDeConsulta(*consulta.finalizadaAt);
        }
        if (consulta.pendiente) {
            linea += QStringLiteral(" · sin conexión, se sube al volver");
        } else if (consulta.finalizadaAnotadaAt) {
            linea += QStringLiteral(" · sin conexión, anotada el ") +
                     fechaDeConsulta(*consulta.finalizadaAnotadaAt);
        }
        return linea;
    }
    if (editable) {
        return QStringLiteral("Borrador · ") + textoDeEstado(estado);
    }
    return QStringLiteral("Borrador de ") + consulta.autor.value_or(QStringLiteral("otro médico")) +
           QStringLiteral(" · solo lectura");
}

// The specialty and the creation date are optional, and each brings its own " · ", so a missing
// one leaves no stray separator.
QString lineaDeAutoria(const HcConsulta& consulta) {
    QString linea = consulta.profesional;
    if (consulta.especialidad) {
        linea += QStringLiteral(" · ") + *consulta.especialidad;
    }
    if (consulta.creadaAt) {
        linea += QStringLiteral(" · ") + fechaDeConsulta(*consulta.creadaAt);
    }
    return linea;
}

// The dash is written even without an author, which leaves the reason followed by " — ". As in the
// consultation's status line, a pending upload takes precedence over the offline date.
QString encabezadoDeAdenda(const HcAdenda& adenda) {
    QString linea = adenda.motivo + QStringLiteral(" — ") + adenda.autor.value_or(QString());
    if (adenda.creadaAt) {
        linea += QStringLiteral(", ") + fechaDeConsulta(*adenda.creadaAt);
    }
    if (adenda.pendiente) {
        linea += QStringLiteral(" · sin conexión, se sube al volver");
    } else if (adenda.anotadaAt) {
        linea +=
            QStringLiteral(" · sin conexión, anotada el ") + fechaDeConsulta(*adenda.anotadaAt);
    }
    return linea;
}

EditorDeConsulta::EditorDeConsulta(AperturaDeConsulta apertura, QWidget* parent)
    : QWidget(parent),
      datos_(apertura.datos),
      reloj_(apertura.reloj),
      selector_(apertura.selector),
      candado_(apertura.candado),
      preferencias_(apertura.preferencias),
      consulta_(std::move(apertura.consulta)),
      alergias_(std::move(apertura.alergias)),
      alergiasEstado_(std::move(apertura.alergiasEstado)),
      completarPaciente_(std::move(apertura.completarPaciente)),
      edad_(apertura.edad),
      fechaNacimiento_(std::move(apertura.fechaNacimiento)),
      nombre_(std::move(apertura.nombre)),
      pacienteId_(std::move(apertura.pacienteId)),
      sexo_(std::move(apertura.sexo)),
      editable_(apertura.esMia && !consulta_.finalizada()) {
    setObjectName(QStringLiteral("consulta-editor"));
    // The private note is its author's alone: another's, if the server sent it, is neither
    // shown nor sent back.
    if (!apertura.esMia) {
        consulta_.notaPrivada.reset();
    }
    // Walks the catalogue of sections and not the stored texts, so textos_ gets an entry for every
    // known key, with an empty string where nothing was recorded. The vital signs below are filled
    // the same way.
    for (const SeccionDeConsulta& seccion : seccionesDeConsulta()) {
        textos_.insert(seccion.clave, consulta_.textos.valor(seccion.clave).value_or(QString()));
    }
    for (const SignoVital& signo : signosVitales()) {
        signos_.insert(signo.clave, consulta_.signos.valor(signo.clave).value_or(QString()));
    }
    signosIncompletos_ = consulta_.signosIncompletos.value_or(QString());
    const QStringList& campos = camposNutricionales();
    // The stored nutrition is one flat map, split here among the widgets that edit it: the meal
    // plan, the activity, the objective and the remaining fields. The plan's test comes first, so
    // a key it claims never reaches the others, and a key that fits none is not copied.
    // valoresDeNutricion() joins the parts again for saving.
    for (const auto& [clave, valor] : consulta_.nutricion) {
        if (PlanNutricional::esSuya(clave)) {
            planNutri_.insert(clave, valor);
        } else if (clave == u"actividad") {
            actividad_ = valor;
        } else if (clave == u"objetivo") {
            objetivo_ = valor;
        } else if (campos.contains(clave)) {
            nutri_.insert(clave, valor);
        }
    }
    psicologia_ = consulta_.psicologia.comoMapa();
    pediatria_ = consulta_.pediatria.comoMapa();
    diagnosticos_ = consulta_.diagnosticosCie;
    adendas_ = consulta_.adendas;
    // The doctor's own specialties are not known yet; cargarMisDatos() widens these flags later.
    secciones_ = seccionesAlAbrir(consulta_, edad_);

    // The saver is created before the widgets because their callbacks reach it through tecleo()
    // and redibujar() reads its state. It starts from the loaded revision and hands enviar() the
    // one to save against.
    guardado_ = new GuardadoDeBorrador(
        reloj_, kEsperaDeGuardado, consulta_.revision,
        [this](qint64 revision) { return enviar(revision); }, this);
    guardado_->setSoloMensaje(true);
    connect(guardado_, &GuardadoDeBorrador::estadoCambiado, this, [this] { redibujar(); });
    connect(guardado_, &GuardadoDeBorrador::errorCambiado, this, [this] { redibujar(); });
    connect(guardado_, &GuardadoDeBorrador::bloqueadoCambiado, this, [this] { redibujar(); });

    construir();
    redibujar();
    // Goes last because a QCoro task starts running at once, up to its first real wait. If the
    // answer were already there, it would call redibujar() straight away, which needs the widgets
    // in place.
    cargarMisDatos();
}

EditorDeConsulta::~EditorDeConsulta() = default;

bool EditorDeConsulta::bloqueada() const {
    return guardado_->bloqueado();
}

// Combines the editor's own flag with the saver's, so a change noted by either one counts.
bool EditorDeConsulta::hayCambios() const {
    return cambios_ || guardado_->hayCambios();
}

qint64 EditorDeConsulta::revision() const {
    return guardado_->revision();
}

EstadoDeGuardado EditorDeConsulta::estado() const {
    return guardado_->estado();
}

// Lays out the page once, in reading order. The optional sections get empty holders at their place
// in the column, which ponerNutricion() and ponerLugares() fill when needed; that way a section
// added late still appears between the vital signs and the examination. The parts that depend on
// state are left to redibujar(), which must run afterwards.
void EditorDeConsulta::construir() {
    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    raiz->setSpacing(0);
    raiz->addWidget(barraSuperior());

    auto* cuerpo = new QWidget;
    cuerpo->setProperty("rol", QStringLiteral("pagina"));
    columna_ = new QVBoxLayout(cuerpo);
    columna_->setContentsMargins(16, 16, 16, 24);
    columna_->setSpacing(12);

    columna_->addWidget(new FranjaDeAlergias(alergias_, alergiasEstado_, cuerpo));
    error_ = rotulo(QString(), cuerpo, "error");
    error_->setObjectName(QStringLiteral("consulta-error"));
    error_->hide();
    columna_->addWidget(error_);
    QLabel* autoria = notaPequena(lineaDeAutoria(consulta_), cuerpo);
    autoria->setObjectName(QStringLiteral("consulta-autoria"));
    columna_->addWidget(autoria);

    const auto& secciones = seccionesDeConsulta();
    // Finds a section by key so the column can set its own order, apart from the catalogue's. A
    // key missing from the catalogue adds nothing.
    const auto seccion = [&](const QString& clave) {
        for (const SeccionDeConsulta& s : secciones) {
            if (s.clave == clave) {
                columna_->addWidget(seccionDeTexto(s, cuerpo));
                return;
            }
        }
    };
    seccion(QStringLiteral("motivo"));
    seccion(QStringLiteral("enfermedadActual"));

    signosVista_ = new SignosVitales(
        signos_, signosIncompletos_, editable_,
        [this](const QString& clave, const QString& texto) {
            // The reason for incomplete signs comes through the same callback as the signs but is
            // kept apart, because enviar() sends it as a field of its own and not among the
            // measurements.
            if (clave == u"signosIncompletos") {
                signosIncompletos_ = texto;
            } else {
                signos_.insert(clave, texto);
                // Nutrition and growth work with the signs, so they are told of each change.
                // Either view may not exist yet; it is then given the current signs when it is
                // built.
                if (nutricionVista_) {
                    nutricionVista_->setSignos(valoresEscritos(signos_));
                }
                if (pediatriaVista_) {
                    pediatriaVista_->setSignos(valoresEscritos(signos_));
                }
            }
            tecleo();
        },
        cuerpo);
    columna_->addWidget(signosVista_);

    lugarNutricion_ = new QWidget(cuerpo);
    lugarNutricion_->setObjectName(QStringLiteral("consulta-lugar-nutricion"));
    auto* dentroNutricion = new QVBoxLayout(lugarNutricion_);
    dentroNutricion->setContentsMargins(0, 0, 0, 0);
    columna_->addWidget(lugarNutricion_);
    // Growth and psychology are built the first time they show.
    for (QWidget** lugar : {&lugarPediatria_, &lugarPsicologia_}) {
        *lugar = new QWidget(cuerpo);
        auto* dentro = new QVBoxLayout(*lugar);
        dentro->setContentsMargins(0, 0, 0, 0);
        columna_->addWidget(*lugar);
    }
    lugarPediatria_->setObjectName(QStringLiteral("consulta-lugar-pediatria"));
    lugarPsicologia_->setObjectName(QStringLiteral("consulta-lugar-psicologia"));

    anadir_ = new QWidget(cuerpo);
    auto* filaDeAnadir = new QHBoxLayout(anadir_);
    filaDeAnadir->setContentsMargins(0, 0, 0, 0);
    filaDeAnadir->setSpacing(8);
    const AppTheme& tema = AppTheme::of(this);
    const auto botonDeAnadir = [&](const QString& clave, auto alPulsar) {
        auto* boton = new QPushButton(anadir_);
        boton->setObjectName(clave);
        boton->setProperty("variante", QStringLiteral("outlined"));
        boton->setIcon(icono(Icono::mas, tema.primary));
        connect(boton, &QPushButton::clicked, this, alPulsar);
        filaDeAnadir->addWidget(boton);
    };
    // Adding a section only shows it: tecleo() is not called, so no save is asked for until
    // something is typed. From then on enviar() includes the section, since it looks at the same
    // flag.
    botonDeAnadir(QStringLiteral("consulta-anadir-nutricion"), [this] {
        secciones_.nutricion = true;
        redibujar();
    });
    botonDeAnadir(QStringLiteral("consulta-anadir-pediatria"), [this] {
        secciones_.pediatria = true;
        redibujar();
    });
    botonDeAnadir(QStringLiteral("consulta-anadir-psicologia"), [this] {
        secciones_.psicologia = true;
        redibujar();
    });
    filaDeAnadir->addStretch();
    columna_->addWidget(anadir_);

    seccion(QStringLiteral("exploracion"));
    seccion(QStringLiteral("valoracion"));
    // Stays empty for a read-only consultation, so the list has no callback to report changes to.
    ListaDeDiagnosticos::AlCambiar alCambiar;
    if (editable_) {
        alCambiar = [this](std::vector<HcDiagnostico> nueva) {
            diagnosticos_ = std::move(nueva);
            // The list does not rely on its own copy: the new diagnoses are stored first and then
            // shown from diagnosticos_, which keeps the screen equal to what enviar() will send.
            diagnosticosVista_->mostrar(diagnosticos_);
            tecleo();
        };
    }
    // The lookup captures the data source and not the editor, so a search does not need the editor
    // itself.
    HistoriaRemoteDataSource* datos = &datos_;
    diagnosticosVista_ = new ListaDeDiagnosticos(
        diagnosticos_, [datos](QString buscado) { return datos->cie10(std::move(buscado)); },
        reloj_, std::move(alCambiar), std::nullopt, cuerpo);
    columna_->addWidget(diagnosticosVista_);
    for (const char* clave : {"diagnosticos", "plan", "examenes", "derivaciones", "seguimiento"}) {
        seccion(QString::fromLatin1(clave));
    }

    adendasVista_ = new QWidget(cuerpo);
    adendasVista_->setObjectName(QStringLiteral("consulta-adendas"));
    listaDeAdendas_ = new QVBoxLayout(adendasVista_);
    listaDeAdendas_->setContentsMargins(0, 8, 0, 0);
    listaDeAdendas_->setSpacing(8);
    listaDeAdendas_->addWidget(tituloDeSeccion(QStringLiteral("Adendas"), adendasVista_));
    columna_->addWidget(adendasVista_);
    ponerAdendas();
    columna_->addStretch(1);

    auto* desplazable = new QScrollArea(this);
    desplazable->setObjectName(QStringLiteral("consulta-cuerpo"));
    desplazable->setFrameShape(QFrame::NoFrame);
    desplazable->setWidgetResizable(true);
    desplazable->setWidget(new ContentContainer(cuerpo, 760));
    raiz->addWidget(desplazable, 1);
}

// The buttons depend on the kind of consultation. Discard and finish exist only for an editable
// draft, which is why redibujar() tests those pointers before using them. The addendum button
// exists only for a finished consultation, and since editable_ excludes finished ones, the two
// groups never meet.
QWidget* EditorDeConsulta::barraSuperior() {
    const AppTheme& tema = AppTheme::of(this);
    BarraDeBorrador b =
        barraDeBorrador(this, QStringLiteral("consulta"), nombre_, [this] { salir(); });
    QWidget* barra = b.barra;
    QHBoxLayout* fila = b.fila;
    titulo_ = b.titulo;
    estado_ = b.estado;

    recetar_ = botonDeIcono(Icono::maletinMedico, QStringLiteral("Recetar"),
                            QStringLiteral("consulta-recetar"), barra);
    connect(recetar_, &QToolButton::clicked, this, [this] { recetar(); });
    fila->addWidget(recetar_);
    if (editable_) {
        descartar_ = botonDeIcono(Icono::papelera, QStringLiteral("Descartar borrador"),
                                  QStringLiteral("consulta-descartar"), barra, tema.error);
        fila->addWidget(descartar_);
        finalizar_ = new QPushButton(QStringLiteral("Finalizar"), barra);
        finalizar_->setObjectName(QStringLiteral("consulta-finalizar"));
        finalizar_->setProperty("variante", QStringLiteral("filled"));
        connect(finalizar_, &QPushButton::clicked, this, [this] { finalizar(); });
        connect(descartar_, &QToolButton::clicked, this, [this] { descartar(); });
        fila->addWidget(finalizar_);
    }
    if (consulta_.finalizada()) {
        auto* adenda = new QPushButton(QStringLiteral("Adenda"), barra);
        adenda->setObjectName(QStringLiteral("consulta-adenda"));
        adenda->setProperty("variante", QStringLiteral("outlined"));
        // The explicit this-> is needed: the local button is also called adenda and would hide the
        // method.
        connect(adenda, &QPushButton::clicked, this, [this] { this->adenda(); });
        fila->addWidget(adenda);
    }
    return barra;
}

// Returns a box in both modes, so the caller can add it without asking. Read-only text is a
// selectable label, and a section with only blanks gives a hidden box so no bare heading is left.
// When editable, an empty section is still shown, to be filled in.
QWidget* EditorDeConsulta::seccionDeTexto(const SeccionDeConsulta& seccion, QWidget* parent) {
    auto* caja = new QWidget(parent);
    auto* columna = new QVBoxLayout(caja);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(4);
    const QString clave = QStringLiteral("consulta-") + seccion.clave;
    const QString texto = textos_.value(seccion.clave);
    if (!editable_) {
        caja->setObjectName(clave);
        if (texto.trimmed().isEmpty()) {
            caja->hide();
            return caja;
        }
        columna->addWidget(etiquetaDeCampo(seccion.nombre, caja));
        QLabel* valor = rotulo(texto, caja);
        valor->setTextInteractionFlags(Qt::TextSelectableByMouse);
        columna->addWidget(valor);
        return caja;
    }
    const QString nombre =
        esRequerida(seccion.clave) ? seccion.nombre + QStringLiteral(" *") : seccion.nombre;
    columna->addWidget(etiquetaDeCampo(nombre, caja));
    // The height runs from the section's own number of lines to six more: a section of 3 lines
    // grows up to 9.
    QPlainTextEdit* campo =
        campoDeVariasLineas(seccion.lineas, seccion.lineas + 6, kTopeDeSeccion, caja);
    campo->setObjectName(clave);
    campo->setAccessibleName(seccion.nombre);
    campo->setPlainText(texto);
    // Connected after setPlainText(), so that filling in the stored text does not count as an edit
    // and start a save. The key is captured by value because the lambda outlives this call.
    connect(campo, &QPlainTextEdit::textChanged, this, [this, campo, c = seccion.clave] {
        textos_.insert(c, campo->toPlainText());
        tecleo();
    });
    camposDeTexto_ << campo;
    columna->addWidget(campo);
    return caja;
}

// Can be called again after an addendum is added. The layout holds the heading plus one card per
// addendum shown, so count() - 1 is the first index still to draw: with the heading and 2 cards it
// starts at 2, and a list of 3 gains one card. This holds only while new addenda go at the end and
// nothing else enters the layout; a changed earlier one would not be redrawn.
void EditorDeConsulta::ponerAdendas() {
    // The heading stays; the cards are those not shown yet, in list order.
    for (int indice = listaDeAdendas_->count() - 1; indice < int(adendas_.size()); ++indice) {
        const HcAdenda& adenda = adendas_[std::size_t(indice)];
        auto* tarjeta = new QFrame(adendasVista_);
        tarjeta->setObjectName(QStringLiteral("consulta-adenda-") + QString::number(indice));
        tarjeta->setProperty("rol", QStringLiteral("caja-sombreada"));
        auto* dentro = new QVBoxLayout(tarjeta);
        dentro->setContentsMargins(12, 10, 12, 10);
        dentro->setSpacing(4);
        dentro->addWidget(etiquetaDeCampo(encabezadoDeAdenda(adenda), tarjeta));
        QLabel* texto = rotulo(adenda.texto, tarjeta);
        texto->setTextInteractionFlags(Qt::TextSelectableByMouse);
        dentro->addWidget(texto);
        listaDeAdendas_->addWidget(tarjeta);
    }
    adendasVista_->setVisible(!adendas_.empty());
}

// Runs on every redraw but builds the view only when there is none or when it must change between
// basic and full, as can happen once misDatos_ arrives. Rebuilding each time would take the focus
// from the field being typed in. The new view is filled from the working members and not from
// consulta_, so what was typed before the change is kept.
void EditorDeConsulta::ponerNutricion() {
    if (!secciones_.nutricion) {
        lugarNutricion_->hide();
        return;
    }
    const bool basica = !valoracionEntera(consulta_, misDatos_);
    lugarNutricion_->show();
    if (nutricionVista_ && nutricionBasica_ == basica) {
        return;
    }
    nutricionBasica_ = basica;
    ValoracionNutricional::Datos datos{.campos = nutri_,
                                       .editable = editable_,
                                       .basica = basica,
                                       .actividad = actividad_,
                                       .objetivo = objetivo_,
                                       .signos = valoresEscritos(signos_),
                                       .edad = edad_,
                                       .sexo = sexo_,
                                       .plan = planNutri_};
    ValoracionNutricional::Avisos avisos{
        .alCambiar =
            [this](const QString& clave, const QString& texto) {
                nutri_.insert(clave, texto);
                tecleo();
            },
        .alCambiarActividad =
            [this](const QString& clave) {
                actividad_ = clave;
                tecleo();
            },
        .alCambiarObjetivo =
            [this](const QString& clave) {
                objetivo_ = clave;
                tecleo();
            },
        .alPedirPdf = [this] { pdfDelPlan(); },
        .vistaDelPlan =
            [this] {
                // Made on request from the current planNutri_, so a plan view created after a
                // rebuild shows the latest edits. It takes the busy state here because
                // ponerOcupado() only reaches views that already exist.
                planVista_ = new PlanNutricional(planNutri_, editable_, [this](MapaDeTextos plan) {
                    planNutri_ = std::move(plan);
                    tecleo();
                });
                planVista_->setOcupado(ocupado_);
                return static_cast<QWidget*>(planVista_.data());
            },
    };
    auto* nueva = new ValoracionNutricional(std::move(datos), std::move(avisos));
    nueva->setObjectName(QStringLiteral("consulta-nutricion"));
    nutricionVista_ = static_cast<ValoracionNutricional*>(reemplazarPieza(
        static_cast<QBoxLayout*>(lugarNutricion_->layout()), nutricionVista_, nueva));
    nutricionVista_->setOcupado(ocupado_);
}

// Each view is built the first time it is needed and afterwards only shown or hidden, so its
// contents survive redraws. In a read-only consultation, a section that is on by age or specialty
// but holds nothing stays hidden.
void EditorDeConsulta::ponerLugares() {
    const bool conPediatria = secciones_.pediatria && (editable_ || !pediatria_.isEmpty());
    if (conPediatria && !pediatriaVista_) {
        // Growth is judged at the date of the consultation, so reopening an old one does not use
        // today's; the clock serves only when there is no creation date.
        const QDateTime fecha = consulta_.creadaAt.value_or(reloj_.ahora());
        SeccionPediatrica::AlCambiar alCambiar = [this](MapaDeTextos valores) {
            pediatria_ = std::move(valores);
            tecleo();
        };
        pediatriaVista_ =
            new SeccionPediatrica(pediatria_, editable_, valoresEscritos(signos_), fechaNacimiento_,
                                  sexo_, fecha, std::move(alCambiar));
        pediatriaVista_->setOcupado(ocupado_);
        lugarPediatria_->layout()->addWidget(pediatriaVista_);
    }
    lugarPediatria_->setVisible(conPediatria);
    const bool conPsicologia = secciones_.psicologia && (editable_ || !psicologia_.isEmpty() ||
                                                         consulta_.notaPrivada.has_value());
    if (conPsicologia && !psicologiaVista_) {
        psicologiaVista_ = new SeccionPsicologica(
            psicologia_, consulta_.notaPrivada, editable_, edad_,
            [this](MapaDeTextos valores) {
                psicologia_ = std::move(valores);
                tecleo();
            },
            [this](QString nota) {
                // The typed note goes to notaPrivada_, apart from the loaded one in
                // consulta_.notaPrivada. enviar() sends only the former, so a note that was not
                // touched is not copied into the request.
                notaPrivada_ = std::move(nota);
                tecleo();
            });
        psicologiaVista_->setOcupado(ocupado_);
        lugarPsicologia_->layout()->addWidget(psicologiaVista_);
    }
    lugarPsicologia_->setVisible(conPsicologia);
}

// Offers only the sections that are still off and that suit the case: growth needs a possible age,
// and psychology needs the doctor's data to have arrived and to name that specialty. The nutrition
// label follows valoracionEntera(), the same test that picks the view, so the button announces
// what will open.
void EditorDeConsulta::ponerBotonesDeAnadir() {
    if (!editable_) {
        anadir_->hide();
        return;
    }
    auto* nutricion = anadir_->findChild<QPushButton*>(QStringLiteral("consulta-anadir-nutricion"));
    auto* pediatria = anadir_->findChild<QPushButton*>(QStringLiteral("consulta-anadir-pediatria"));
    auto* psicologia =
        anadir_->findChild<QPushButton*>(QStringLiteral("consulta-anadir-psicologia"));
    nutricion->setText(valoracionEntera(consulta_, misDatos_)
                           ? QStringLiteral("Añadir valoración nutricional")
                           : QStringLiteral("Añadir valoración nutricional básica"));
    nutricion->setVisible(!secciones_.nutricion);
    pediatria->setText(QStringLiteral("Añadir crecimiento y desarrollo"));
    pediatria->setVisible(!secciones_.pediatria && puedeTenerPediatria(edad_));
    const bool soyDePsicologia =
        misDatos_ && esDePsicologia(comoOpcionales(misDatos_->especialidades));
    psicologia->setText(QStringLiteral("Añadir psicología"));
    psicologia->setVisible(!secciones_.psicologia && soyDePsicologia);
    // isVisibleTo() asks whether a button would show if its row did. isVisible() would be false
    // for all three while the row or the page is hidden, and the row could then never come back.
    anadir_->setVisible(nutricion->isVisibleTo(anadir_) || pediatria->isVisibleTo(anadir_) ||
                        psicologia->isVisibleTo(anadir_));
}

// Brings the page in line with the current state and can be called at any time after construir().
// It does not touch the text fields, so a save that ends while the doctor types leaves the text
// and the cursor alone.
void EditorDeConsulta::redibujar() {
    const EstadoDeGuardado estado = guardado_->estado();
    const bool conError = editable_ && estado == EstadoDeGuardado::error;
    estado_->setText(lineaDeEstadoDeConsulta(consulta_, editable_, estado));
    ponerRol(estado_, conError ? "error" : "apagado");
    const std::optional<QString>& error = guardado_->error();
    if (conError && error) {
        // The advice depends on whether the saver is blocked. Blocked, it saves no more, so the
        // doctor is told to copy the changes and reopen; otherwise the next edit brings another
        // attempt.
        error_->setText(*error + (guardado_->bloqueado()
                                      ? QStringLiteral(" Copia tus cambios antes de cerrar y "
                                                       "volver a abrir la consulta.")
                                      : QStringLiteral(" Se volverá a intentar al seguir "
                                                       "escribiendo.")));
        error_->show();
    } else {
        error_->hide();
    }
    recetar_->setEnabled(!ocupado_);
    if (descartar_) {
        descartar_->setEnabled(!ocupado_);
    }
    if (finalizar_) {
        // A blocked draft cannot be finished, while discarding it stays possible.
        finalizar_->setEnabled(!ocupado_ && !guardado_->bloqueado());
    }
    ponerNutricion();
    ponerLugares();
    ponerBotonesDeAnadir();
}

// Freezes editing while an operation runs, and must be called again with false when it ends. Text
// fields become read-only and not disabled, so their text can still be selected and copied. The
// optional views may not exist; those built later take ocupado_ as they are created. redibujar()
// comes last to update the buttons.
void EditorDeConsulta::ponerOcupado(bool ocupado) {
    ocupado_ = ocupado;
    for (QPlainTextEdit* campo : std::as_const(camposDeTexto_)) {
        campo->setReadOnly(ocupado);
    }
    signosVista_->setOcupado(ocupado);
    if (nutricionVista_) {
        nutricionVista_->setOcupado(ocupado);
    }
    if (planVista_) {
        planVista_->setOcupado(ocupado);
    }
    if (pediatriaVista_) {
        pediatriaVista_->setOcupado(ocupado);
    }
    if (psicologiaVista_) {
        psicologiaVista_->setOcupado(ocupado);
    }
    diagnosticosVista_->setEnabled(!ocupado);
    redibujar();
}

// The one way by which edits reach the saver. Callers must store the new value first, since
// enviar() reads the members and not the widgets.
void EditorDeConsulta::tecleo() {
    guardado_->editado();
}

QCoro::Task<bool> EditorDeConsulta::guardar() {
    return guardado_->guardar();
}

// Undoes the split made in the constructor. The plan goes in last, so its value would win if both
// sides held the same key.
QMap<QString, QString> EditorDeConsulta::valoresDeNutricion() const {
    QMap<QString, QString> valores = valoresDeValoracion(nutri_, actividad_, objetivo_);
    for (auto it = planNutri_.cbegin(); it != planNutri_.cend(); ++it) {
        valores.insert(it.key(), it.value());
    }
    return valores;
}

// Called by the saver with the revision to save against. The text sections are all sent, trimmed,
// so one that was cleared goes out as an empty string and erases the stored text. The optional
// sections are set only when their flag is on; one that is off is left unset, which is not the
// same as sending it empty.
QCoro::Task<qint64> EditorDeConsulta::enviar(qint64 revision) {
    HistoriaRemoteDataSource::BorradorDeConsulta borrador;
    for (const SeccionDeConsulta& seccion : seccionesDeConsulta()) {
        borrador.textos[utf8(seccion.clave)] = utf8(textos_.value(seccion.clave).trimmed());
    }
    borrador.signos = objetoDe(valoresEscritos(signos_));
    borrador.revision = revision;
    borrador.diagnosticos = diagnosticos_;
    borrador.signosIncompletos = signosIncompletos_.trimmed();
    if (secciones_.nutricion) {
        borrador.nutricion = objetoDe(valoresDeNutricion());
    }
    if (secciones_.psicologia) {
        borrador.psicologia = objetoDe(psicologia_);
    }
    if (secciones_.pediatria) {
        borrador.pediatria = objetoDe(pediatria_);
    }
    borrador.notaPrivada = notaPrivada_;
    // The request owns everything it needs: the editor may close while it runs.
    return datos_.guardarConsulta(consulta_.id, std::move(borrador), pacienteId_, nombre_);
}

// Gives no value while an operation runs or while an editable draft is in any state but saved, a
// failed save included: the page cannot then simply close. Otherwise the value tells whether
// something changed. A read-only consultation does not look at the save state.
std::optional<bool> EditorDeConsulta::puedeCerrar() const {
    if (ocupado_ || (editable_ && guardado_->estado() != EstadoDeGuardado::guardado)) {
        return std::nullopt;
    }
    return hayCambios();
}

// Runs on its own after the constructor. The page may be closed during the wait, so no member is
// touched afterwards until the guarded pointer has been checked; the failure path returns without
// using any.
QCoro::Task<void> EditorDeConsulta::cargarMisDatos() {
    const QPointer<EditorDeConsulta> vivo(this);
    std::optional<MisDatosReceta> leidos;
    try {
        leidos = co_await datos_.misDatosDeReceta();
    } catch (...) {
        // Without the prescriber's data, nothing switches on by itself.
        co_return;
    }
    if (!vivo) {
        co_return;
    }
    misDatos_ = std::move(leidos);
    // The flags widen only for an editable draft. A read-only one still keeps the data, since
    // valoracionEntera() uses it to choose between the basic and the full view.
    if (editable_) {
        secciones_ = seccionesDelMedico(secciones_, *misDatos_, edad_);
    }
    redibujar();
}

// The editor is created without a parent and handed to the draft page, which shows it. The caller
// is resumed when that page is done, with true if something changed.
QCoro::Task<bool> abrirConsulta(QWidget* contexto, AperturaDeConsulta apertura) {
    auto* editor = new EditorDeConsulta(std::move(apertura));
    QString clave = QStringLiteral("consulta-pagina");
    QString titulo = QStringLiteral("Consulta");
    const bool cambios =
        co_await abrirPaginaDeBorrador(contexto, editor, std::move(clave), std::move(titulo));
    co_return cambios;
}
