/*
 * Builds the three scrolling lists of a patient's clinical file (summary, consultations,
 * background) and runs the add and correct actions that start from their rows. Each constructor
 * reads the HcFicha once, turns its entries into rows or cards through the shared helpers in
 * listas_de_ficha, and copies what the tap handlers need, so nothing refers back to the file
 * afterwards. A tap that adds or corrects follows one path: a member packs a question and a write
 * into two functions, anadirEntrada or corregirEntrada awaits the question, and the answer goes to
 * the owner's EscritosDeFicha. The widgets never update their own rows after a write; they show
 * the file they were built from.
 */
#include "presentation/screens/historia/listas_de_ficha.h"

#include "core/theme/app_theme.h"
#include "core/utils/fechas.h"
#include "data/datasources/historia_remote_datasource.h"
#include "domain/entities/ficha_clinica.h"
#include "presentation/screens/historia/formularios.h"
#include "presentation/widgets/app_card.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/estados.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/opciones.h"
#include "presentation/widgets/texto_recortado.h"

#include <QColor>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>
#include <utility>

namespace listas_de_ficha {

// Side of a row's glyph, used both for the pixmap asked of the icon and for the label's fixed
// size; the two must stay equal or the drawing is cropped or padded.
constexpr int kGlifo = 22;

// The moment is turned to local time before it is formatted, so one stored in UTC shortly after
// midnight can show the previous day west of Greenwich. Without a moment the text is empty, which
// unidos then leaves out.
QString fechaEs(const std::optional<QDateTime>& cuando, QStringView patron) {
    return cuando ? formatearFecha(cuando->toLocalTime(), patron) : QString();
}

// The texts given, the blank ones left out, joined by " · ".
QString unidos(const QStringList& partes) {
    // Trimming only decides whether a part counts as blank; a part that stays keeps its own
    // spaces. For example "Grave", "", "  " and "confirmada" give "Grave · confirmada", with no
    // separator left hanging, and a list of blanks gives an empty text.
    QStringList llenas;
    for (const QString& parte : partes) {
        if (!parte.trimmed().isEmpty()) {
            llenas << parte;
        }
    }
    return llenas.join(QStringLiteral(" · "));
}

// The ink for entries that no longer apply: the theme's text colour at 38 % opacity. It is worked
// out from the widget's theme at the moment of the call, so a row already built keeps the colour
// it got.
QColor apagado(const QWidget* w) {
    return conOpacidad(AppTheme::of(w).onSurface, 0.38);
}

// A label inside a row that answers a tap as a whole lets the tap through.
QLabel* sinPulsar(QLabel* etiqueta) {
    etiqueta->setAttribute(Qt::WA_TransparentForMouseEvents);
    return etiqueta;
}

QLabel* glifoDeFila(Icono glifo, const QColor& tinta, const QString& clave, QWidget* parent) {
    auto* dibujo = new QLabel(parent);
    dibujo->setObjectName(clave);
    dibujo->setPixmap(icono(glifo, tinta).pixmap(kGlifo, kGlifo));
    dibujo->setFixedSize(kGlifo, kGlifo);
    // Flows and tests tell the states apart by it.
    dibujo->setProperty("tinta", tinta);
    // The glyph sits on top of the pressable row or card, so it too must let the mouse through, or
    // a tap on it would not reach what lies under it.
    return sinPulsar(dibujo);
}

// What a row or card shows, gathered before its widgets are made. The key is the stem of the
// object names: with "consulta-7" the parts become "consulta-7-icono", "consulta-7-titulo" and
// "consulta-7-subtitulo". Callers fill it with designated initialisers, so the fields must stay in
// this order.
struct Renglon {
    QString clave;
    Icono glifo;
    QColor tinta;
    QString titulo;
    QString subtitulo;
    // Strikes the title through. Inactive allergies and background entries set it; a medicine that
    // is not active is only dimmed.
    bool tachado = false;
};

// The title and the line under it of a row or card, named after it.
QVBoxLayout* textosDeFila(const Renglon& r, QWidget* parent, int lineasDelSubtitulo = 0) {
    // The labels belong to the parent given, but the layout returned has no owner yet: the caller
    // must add it to that same widget's layout. An empty subtitle makes no second label, so the
    // row shrinks to its title.
    const AppTheme& tema = AppTheme::of(parent);
    auto* columna = new QVBoxLayout;
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(2);
    QLabel* titulo = sinPulsar(rotulo(r.titulo, parent));
    titulo->setObjectName(r.clave + QStringLiteral("-titulo"));
    QFont fuente = tema.textStyle(TextStyle::bodyMedium, titulo->font());
    fuente.setWeight(QFont::DemiBold);
    fuente.setStrikeOut(r.tachado);
    titulo->setFont(fuente);
    columna->addWidget(titulo);
    if (!r.subtitulo.isEmpty()) {
        QLabel* debajo = nullptr;
        // A positive count picks the label that takes a line limit, which needs its muted role and
        // small font set here; with 0 the text goes through notaPequena and no limit is passed.
        if (lineasDelSubtitulo > 0) {
            debajo = new TextoRecortado(r.subtitulo, lineasDelSubtitulo, parent);
            debajo->setProperty("rol", QStringLiteral("apagado"));
            debajo->setFont(tema.textStyle(TextStyle::bodySmall, debajo->font()));
            sinPulsar(debajo);
        } else {
            debajo = sinPulsar(notaPequena(r.subtitulo, parent));
        }
        debajo->setObjectName(r.clave + QStringLiteral("-subtitulo"));
        columna->addWidget(debajo);
    }
    return columna;
}

// A dense row of a card's list: glyph, title and line under it; a tap runs `alTocar`.
QPushButton* renglon(const Renglon& r, std::function<void()> alTocar, QWidget* parent) {
    // The button itself carries a layout, with the glyph and texts as its children. They are
    // transparent to the mouse, so the whole surface answers as one button. The glyph is aligned
    // to the top to stay beside the title when the subtitle wraps.
    QPushButton* fila = renglonPulsable(r.clave, parent);
    auto* linea = new QHBoxLayout(fila);
    linea->setContentsMargins(8, 8, 8, 8);
    linea->setSpacing(12);
    linea->addWidget(glifoDeFila(r.glifo, r.tinta, r.clave + QStringLiteral("-icono"), fila), 0,
                     Qt::AlignTop);
    linea->addLayout(textosDeFila(r, fila), 1);
    // The row is its own context object, so the handler and the entry copied into it go away with
    // the row.
    QObject::connect(fila, &QPushButton::clicked, fila, std::move(alTocar));
    return fila;
}

// A titled card of the summary: the title row (title, an optional extra button, the add
// button) and the rows that go under it.
struct Bloque {
    AppCard* tarjeta = nullptr;
    // The content widget inside the card; rows, notes and extra buttons take it as parent, not the
    // card.
    QWidget* dentro = nullptr;
    QHBoxLayout* cabeza = nullptr;
    QVBoxLayout* filas = nullptr;
};

Bloque bloque(const QString& clave, const QString& titulo, const QString& claveDeAnadir,
              std::function<void()> anadir, QWidget* parent) {
    // Puts the card together from the inside out: a heading line, then an empty rows layout that
    // the caller fills through the returned pointers. The struct owns nothing; the pointers are
    // good only while the card lives.
    Bloque b;
    b.dentro = new QWidget;
    auto* columna = new QVBoxLayout(b.dentro);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(4);
    b.cabeza = new QHBoxLayout;
    // The title lines up with the rows' text.
    b.cabeza->setContentsMargins(8, 0, 0, 0);
    b.cabeza->setSpacing(4);
    QLabel* nombre = tituloDeTarjeta(titulo, b.dentro);
    nombre->setObjectName(clave + QStringLiteral("-titulo"));
    // The title is item 0 of the heading and stretches, which pushes the add button (item 1) to
    // the right edge. The allergies card inserts its extra button at index 1 and so depends on
    // this order.
    b.cabeza->addWidget(nombre, 1);
    QToolButton* mas = botonDeIcono(Icono::mas, QStringLiteral("Añadir"), claveDeAnadir, b.dentro);
    QObject::connect(mas, &QToolButton::clicked, mas, std::move(anadir));
    b.cabeza->addWidget(mas);
    columna->addLayout(b.cabeza);
    b.filas = new QVBoxLayout;
    b.filas->setContentsMargins(0, 0, 0, 0);
    b.filas->setSpacing(2);
    columna->addLayout(b.filas);
    // The empty third argument is the card's tap handler: this card does nothing as a whole, only
    // its rows and buttons do.
    b.tarjeta = new AppCard(b.dentro, QMargins(12, 12, 12, 12), {}, parent);
    b.tarjeta->setObjectName(clave);
    return b;
}

// A note of a card or list, with the rows' inset.
QLabel* notaDeLista(const QString& texto, const QString& clave, QWidget* parent) {
    QLabel* nota = rotulo(texto, parent, "apagado");
    nota->setObjectName(clave);
    nota->setContentsMargins(8, 0, 8, 4);
    return nota;
}

// A scroll area's column, on the page's colour.
QVBoxLayout* prepararDesplazable(QScrollArea* area, const QString& clave) {
    area->setObjectName(clave);
    area->setFrameShape(QFrame::NoFrame);
    // The body follows the width of the viewport, and with the horizontal bar off long texts have
    // to wrap instead of widening the page.
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* cuerpo = new QWidget;
    auto* columna = new QVBoxLayout(cuerpo);
    columna->setContentsMargins(0, 12, 0, 12);
    columna->setSpacing(12);
    // From here on the area owns the body and widget() returns it. The three constructors rely on
    // that to get the parent for their cards, so they must call this helper first.
    area->setWidget(cuerpo);
    return columna;
}

using Pedir = std::function<QCoro::Task<std::optional<Json>>()>;

// Asks the entry with `pedir`; an answer is created through the file, which then reloads.
QCoro::Task<void> anadirEntrada(Pedir pedir, EscritosDeFicha::EscritoDeCampos crear,
                                EscritosDeFicha escritos) {
    // The function is a by-value parameter and so lives in the coroutine's frame; whatever it
    // captured, such as the entry being corrected, stays alive while the question is open.
    const std::optional<Json> campos = co_await pedir();
    // No answer means the question was given up, and nothing is written. The same way out is taken
    // when no write function was set.
    if (!campos || !escritos.hacer) {
        co_return;
    }
    // The write is wrapped as a call without arguments that keeps its own copy of the fields and
    // hands over a fresh copy each time, so running it again sends the same values.
    EscritosDeFicha::Escrito escrito = [crear, hechos = *campos] {
        return crear(hechos);
    };
    co_await escritos.hacer(std::move(escrito));
}

// Asks the entry with `pedir` over what it holds; an answer goes as a correction, with its
// reason.
QCoro::Task<void> corregirEntrada(Pedir pedir, EscritosDeFicha::EscritoDeCampos editar,
                                  EscritosDeFicha escritos) {
    const std::optional<Json> campos = co_await pedir();
    if (!campos || !escritos.editar) {
        co_return;
    }
    // The answer is const and could not be moved from, hence this copy. Fields and write function
    // travel separately here, unlike when adding, so the receiver can still work on the fields
    // before it calls the write.
    Json hechos = *campos;
    co_await escritos.editar(std::move(hechos), std::move(editar));
}

}  // namespace listas_de_ficha

// The helpers above, by a short name.
namespace ldf = listas_de_ficha;

// Severity, type, reaction, then whether it is confirmed. The last part has a text for both cases,
// so this subtitle is never empty.
QString subtituloDeAlergia(const HcAlergia& alergia) {
    return ldf::unidos(
        {etiquetaEn(gravedadesDeAlergia(), alergia.gravedad),
         etiquetaEn(tiposDeAlergia(), alergia.tipo), alergia.reaccion.value_or(QString()),
         alergia.confirmada ? QStringLiteral("confirmada") : QStringLiteral("sin confirmar")});
}

// Presentation, dose, route and frequency are optional and drop out when missing, so a medicine
// with only a dose shows that followed by its state and origin labels.
QString subtituloDeMedicamento(const HcMedicamento& medicamento) {
    return ldf::unidos({medicamento.presentacion.value_or(QString()),
                        medicamento.dosis.value_or(QString()), medicamento.via.value_or(QString()),
                        medicamento.frecuencia.value_or(QString()),
                        etiquetaEn(estadosDeMedicamento(), medicamento.estado),
                        etiquetaEn(origenesDeMedicamento(), medicamento.origen)});
}

// Active medicines first, the others after, each half in the order it came: two passes over the
// list keep that order without a sort. With states "x", "activo", "activo" for A, B, C the result
// is B, C, A. A state other than exactly "activo" goes to the second half.
std::vector<HcMedicamento> medicacionEnOrden(const std::vector<HcMedicamento>& medicamentos) {
    std::vector<HcMedicamento> enOrden;
    for (const bool loToma : {true, false}) {
        for (const HcMedicamento& m : medicamentos) {
            if ((m.estado == u"activo") == loToma) {
                enOrden.push_back(m);
            }
        }
    }
    return enOrden;
}

// A finalised consultation shows no author here, only whether it has addenda. A draft is plain
// "Borrador" when its author id equals the reader's.
QString estadoDeConsulta(const HcConsulta& consulta, const QString& yo) {
    if (consulta.finalizada()) {
        return consulta.adendas.empty() ? QStringLiteral("Finalizada")
                                        : QStringLiteral("Finalizada · con adenda");
    }
    // Both ids must be known: an empty reader id never matches, so such a draft falls through to
    // the named form. There a missing or blank author name gives "Borrador de otro médico".
    if (consulta.autorId && !yo.isEmpty() && *consulta.autorId == yo) {
        return QStringLiteral("Borrador");
    }
    const QString autor = consulta.autor.value_or(QString()).trimmed();
    return QStringLiteral("Borrador de ") +
           (autor.isEmpty() ? QStringLiteral("otro médico") : autor);
}

QString subtituloDeConsulta(const HcConsulta& consulta, const QString& yo) {
    return ldf::unidos({ldf::fechaEs(consulta.creadaAt, u"d MMM y, HH:mm"), consulta.profesional,
                        estadoDeConsulta(consulta, yo)});
}

// The relative goes in brackets after the description: "Diabetes" with "madre" reads "Diabetes
// (madre)". A missing or blank relative adds no brackets.
QString tituloDeAntecedente(const HcAntecedente& antecedente) {
    QString titulo = antecedente.descripcion;
    if (antecedente.parentesco && !antecedente.parentesco->trimmed().isEmpty()) {
        titulo += QStringLiteral(" (") + *antecedente.parentesco + u')';
    }
    return titulo;
}

QString subtituloDeAntecedente(const HcAntecedente& antecedente) {
    // Only a reviewed entry says so; one not reviewed adds an empty part, which unidos drops.
    return ldf::unidos({antecedente.fechaAprox.value_or(QString()),
                        antecedente.estado.value_or(QString()),
                        etiquetaEn(fuentesClinicas(), antecedente.fuente),
                        antecedente.revisado ? QStringLiteral("revisado") : QString()});
}

// Groups appear in the order their type is first met, and entries keep their order inside the
// group. Types p, q, p give p with the first and third entries, then q with the second. The search
// is linear, which suits a handful of types.
std::vector<GrupoDeAntecedentes> antecedentesPorTipo(const std::vector<HcAntecedente>& todos) {
    std::vector<GrupoDeAntecedentes> grupos;
    for (const HcAntecedente& a : todos) {
        auto grupo = std::find_if(grupos.begin(), grupos.end(),
                                  [&a](const GrupoDeAntecedentes& g) { return g.tipo == a.tipo; });
        if (grupo == grupos.end()) {
            grupos.push_back({a.tipo, etiquetaEn(tiposDeAntecedente(), a.tipo), {}});
            // The push may have moved the vector's storage, so the old iterator is no longer valid
            // and is taken again from the new end.
            grupo = std::prev(grupos.end());
        }
        grupo->entradas.push_back(a);
    }
    return grupos;
}

ResumenDeFicha::ResumenDeFicha(const HcFicha& ficha, AccionesDeListas acciones, QWidget* parent)
    : QScrollArea(parent), pacienteId_(ficha.id), acciones_(std::move(acciones)) {
    QVBoxLayout* columna = ldf::prepararDesplazable(this, QStringLiteral("ficha-resumen"));
    QWidget* cuerpo = widget();
    columna->addWidget(tarjetaDeAlergias(ficha, cuerpo));
    columna->addWidget(tarjetaDeMedicacion(ficha, cuerpo));
    // Takes the first finalised consultation in list order and skips drafts. The card calls it the
    // last one, so the file's list has to come newest first. With none finalised there is no card.
    const auto finalizada = std::find_if(ficha.consultas.begin(), ficha.consultas.end(),
                                         [](const HcConsulta& c) { return c.finalizada(); });
    if (finalizada != ficha.consultas.end()) {
        columna->addWidget(tarjetaDeUltimaConsulta(*finalizada, cuerpo));
    }
    columna->addStretch(1);
}

QWidget* ResumenDeFicha::tarjetaDeAlergias(const HcFicha& ficha, QWidget* parent) {
    const ldf::Bloque b = ldf::bloque(
        QStringLiteral("resumen-alergias"), QStringLiteral("Alergias"),
        QStringLiteral("resumen-anadir-alergia"), [this] { anadirAlergia(); }, parent);
    const bool algunaActiva = std::any_of(ficha.alergias.begin(), ficha.alergias.end(),
                                          [](const HcAlergia& a) { return a.activa; });
    // "No tiene ninguna" is offered only while it would say something new: not with an active
    // allergy, nor once the file already records that none are known. A list with only inactive
    // allergies still offers it.
    if (!algunaActiva && ficha.alergiasEstado != u"sin_conocidas") {
        auto* ninguna = new QPushButton(QStringLiteral("No tiene ninguna"), b.dentro);
        ninguna->setObjectName(QStringLiteral("resumen-sin-alergias"));
        ninguna->setProperty("variante", QStringLiteral("text"));
        ninguna->setProperty("compacto", true);
        connect(ninguna, &QPushButton::clicked, this, [this] { sinAlergias(); });
        // Before the add button.
        b.cabeza->insertWidget(1, ninguna);
    }
    // An empty list has two meanings that the reader must not confuse: asked and none known, or
    // never asked. The note tells them apart by the stored state.
    if (ficha.alergias.empty()) {
        const QString nota =
            ficha.alergiasEstado == u"sin_conocidas"
                ? QStringLiteral("Sin alergias conocidas.")
                : QStringLiteral(
                      "No se ha preguntado. Una lista vacía no quiere decir que no tenga.");
        b.filas->addWidget(
            ldf::notaDeLista(nota, QStringLiteral("resumen-alergias-nota"), b.dentro));
    }
    for (const HcAlergia& alergia : ficha.alergias) {
        // Being inactive wins over severity: a severe allergy that is no longer active is dimmed,
        // not red. Among active ones only "grave" is red; the rest, whatever their severity, are
        // amber.
        const QColor tinta = !alergia.activa                ? ldf::apagado(this)
                             : alergia.gravedad == u"grave" ? QColor(AppColors::kRojo)
                                                            : QColor(AppColors::kAmbar);
        const ldf::Renglon r{.clave = QStringLiteral("resumen-alergia-") + alergia.id,
                             .glifo = alergia.activa ? Icono::advertencia : Icono::prohibido,
                             .tinta = tinta,
                             .titulo = alergia.sustancia,
                             .subtitulo = subtituloDeAlergia(alergia),
                             .tachado = !alergia.activa};
        // The handler holds its own copy of the allergy, since the file passed to the constructor
        // may be gone by the time of the tap.
        b.filas->addWidget(ldf::renglon(
            r, [this, alergia] { corregirAlergia(alergia); }, b.dentro));
    }
    return b.tarjeta;
}

QWidget* ResumenDeFicha::tarjetaDeMedicacion(const HcFicha& ficha, QWidget* parent) {
    const ldf::Bloque b = ldf::bloque(
        QStringLiteral("resumen-medicacion"), QStringLiteral("Medicación"),
        QStringLiteral("resumen-anadir-medicamento"), [this] { anadirMedicamento(); }, parent);
    const std::vector<HcMedicamento> medicacion = medicacionEnOrden(ficha.medicamentos);
    // The active ones come first in the ordered list, so looking at the front entry is enough.
    // When only past medicines exist the note is shown and their dimmed rows follow it.
    const bool algoVigente = !medicacion.empty() && medicacion.front().estado == u"activo";
    if (!algoVigente) {
        b.filas->addWidget(ldf::notaDeLista(QStringLiteral("No hay medicación vigente apuntada."),
                                            QStringLiteral("resumen-medicacion-nota"), b.dentro));
    }
    const QColor primario = AppTheme::of(this).primary;
    for (const HcMedicamento& medicamento : medicacion) {
        const ldf::Renglon r{
            .clave = QStringLiteral("resumen-medicamento-") + medicamento.id,
            .glifo = Icono::maletinMedico,
            .tinta = medicamento.estado == u"activo" ? primario : ldf::apagado(this),
            .titulo = medicamento.nombre,
            .subtitulo = subtituloDeMedicamento(medicamento)};
        b.filas->addWidget(ldf::renglon(
            r, [this, medicamento] { corregirMedicamento(medicamento); }, b.dentro));
    }
    return b.tarjeta;
}

QWidget* ResumenDeFicha::tarjetaDeUltimaConsulta(const HcConsulta& consulta, QWidget* parent) {
    const QString clave = QStringLiteral("resumen-ultima-consulta");
    auto* dentro = new QWidget;
    auto* linea = new QHBoxLayout(dentro);
    linea->setContentsMargins(8, 0, 8, 0);
    linea->setSpacing(12);
    const QString cabeza =
        ldf::unidos({ldf::fechaEs(consulta.creadaAt, u"d MMM y"), consulta.profesional});
    const QString motivo = consulta.textos.valor(u"motivo").value_or(QString());
    const ldf::Renglon r{.clave = clave,
                         .glifo = Icono::archivo,
                         .tinta = AppTheme::of(parent).primary,
                         .titulo = QStringLiteral("Última consulta"),
                         .subtitulo = motivo.isEmpty() ? cabeza : cabeza + u'\n' + motivo};
    linea->addWidget(ldf::glifoDeFila(r.glifo, r.tinta, clave + QStringLiteral("-icono"), dentro),
                     0, Qt::AlignTop);
    // At most 3 lines under the title: a long reason is kept short here, as this card is only a
    // way into the consultation.
    linea->addLayout(ldf::textosDeFila(r, dentro, 3), 1);
    // The opening function is copied out of the member so that the tap handler holds no pointer to
    // this widget; an empty one makes the tap do nothing.
    const std::function<void(const HcConsulta&)> abrir = acciones_.abrir;
    auto* tarjeta = new AppCard(
        dentro, QMargins(12, 14, 12, 14),
        [abrir, consulta] {
            if (abrir) {
                abrir(consulta);
            }
        },
        parent);
    tarjeta->setObjectName(clave);
    return tarjeta;
}

// Not a coroutine itself: it packs the work and returns the helper's task. The write captures the
// data source's address and a copy of the patient id, never this, so nothing here is read again
// once the question is answered. The data source must outlive the write. The other add and correct
// members follow the same pattern; keep members of this widget out of those lambdas.
QCoro::Task<void> ResumenDeFicha::anadirAlergia() {
    QWidget* sobre = this;
    ldf::Pedir pedir = [sobre] {
        return pedirAlergia(sobre);
    };
    HistoriaRemoteDataSource* historia = &acciones_.historia;
    EscritosDeFicha::EscritoDeCampos crear = [historia, id = pacienteId_](Json campos) {
        return historia->crearAlergia(id, std::move(campos));
    };
    return ldf::anadirEntrada(std::move(pedir), std::move(crear), acciones_.escritos);
}

QCoro::Task<void> ResumenDeFicha::corregirAlergia(HcAlergia alergia) {
    QWidget* sobre = this;
    // Passing the current entry is what turns the same question into a correction over its values.
    ldf::Pedir pedir = [sobre, alergia] {
        return pedirAlergia(sobre, alergia);
    };
    HistoriaRemoteDataSource* historia = &acciones_.historia;
    // A correction is addressed by the entry's own id; the patient's id goes along as a separate
    // argument.
    EscritosDeFicha::EscritoDeCampos editar = [historia, id = alergia.id,
                                               paciente = pacienteId_](Json campos) {
        return historia->editarAlergia(id, std::move(campos), paciente);
    };
    return ldf::corregirEntrada(std::move(pedir), std::move(editar), acciones_.escritos);
}

QCoro::Task<void> ResumenDeFicha::sinAlergias() {
    HistoriaRemoteDataSource* historia = &acciones_.historia;
    // No question and no reason: it says what the empty list could not.
    EscritosDeFicha::Escrito escrito = [historia, id = pacienteId_] {
        // Only the allergy state is filled in; the other fields of the data stay at their
        // defaults. It goes through the same write function as an addition, not the correction
        // one.
        return historia->guardarFicha(id, HistoriaRemoteDataSource::DatosDeFicha{
                                              .alergiasEstado = QStringLiteral("sin_conocidas")});
    };
    return acciones_.escritos.hacer(std::move(escrito));
}

QCoro::Task<void> ResumenDeFicha::anadirMedicamento() {
    QWidget* sobre = this;
    ldf::Pedir pedir = [sobre] {
        return pedirMedicamento(sobre);
    };
    HistoriaRemoteDataSource* historia = &acciones_.historia;
    EscritosDeFicha::EscritoDeCampos crear = [historia, id = pacienteId_](Json campos) {
        return historia->crearMedicamento(id, std::move(campos));
    };
    return ldf::anadirEntrada(std::move(pedir), std::move(crear), acciones_.escritos);
}

QCoro::Task<void> ResumenDeFicha::corregirMedicamento(HcMedicamento medicamento) {
    QWidget* sobre = this;
    ldf::Pedir pedir = [sobre, medicamento] {
        return pedirMedicamento(sobre, medicamento);
    };
    HistoriaRemoteDataSource* historia = &acciones_.historia;
    EscritosDeFicha::EscritoDeCampos editar = [historia, id = medicamento.id,
                                               paciente = pacienteId_](Json campos) {
        return historia->editarMedicamento(id, std::move(campos), paciente);
    };
    return ldf::corregirEntrada(std::move(pedir), std::move(editar), acciones_.escritos);
}

// Lists finalised and draft consultations in the order they come. It keeps no members of its own:
// the reader's id is used while building, and the two callbacks are copied into the handlers of
// each card.
ConsultasDeFicha::ConsultasDeFicha(const HcFicha& ficha,
                                   std::function<void(const HcConsulta&)> abrir, QString yo,
                                   std::function<void(const QString&)> pdf, QWidget* parent)
    : QScrollArea(parent) {
    QVBoxLayout* columna = ldf::prepararDesplazable(this, QStringLiteral("ficha-consultas"));
    QWidget* cuerpo = widget();
    if (ficha.consultas.empty()) {
        auto* vacio = new EmptyState(
            Icono::archivo, QStringLiteral("Sin consultas todavía"),
            QStringLiteral("Se empiezan con «Atender» en la cita de la agenda, o con «+ Consulta» "
                           "arriba."),
            std::nullopt, {}, cuerpo);
        vacio->setObjectName(QStringLiteral("consultas-vacio"));
        // The empty state takes all the stretch to fill the page, and the early return keeps the
        // final stretch from sharing that space.
        columna->addWidget(vacio, 1);
        return;
    }
    columna->setSpacing(8);
    const AppTheme& tema = AppTheme::of(this);
    for (const HcConsulta& consulta : ficha.consultas) {
        const QString clave = QStringLiteral("consulta-") + consulta.id;
        const QString motivo = consulta.textos.valor(u"motivo").value_or(QString());
        const ldf::Renglon r{
            .clave = clave,
            .glifo = consulta.finalizada() ? Icono::checkCirculo : Icono::lapiz,
            .tinta = QColor(consulta.finalizada() ? AppColors::kVerde : AppColors::kAmbar),
            .titulo = motivo.isEmpty() ? QStringLiteral("Sin motivo todavía") : motivo,
            .subtitulo = subtituloDeConsulta(consulta, yo)};
        auto* dentro = new QWidget;
        auto* linea = new QHBoxLayout(dentro);
        linea->setContentsMargins(0, 0, 0, 0);
        linea->setSpacing(12);
        linea->addWidget(
            ldf::glifoDeFila(r.glifo, r.tinta, clave + QStringLiteral("-icono"), dentro), 0,
            Qt::AlignTop);
        linea->addLayout(ldf::textosDeFila(r, dentro), 1);
        // A draft gets no PDF button. Unlike the glyph and the texts, the button is not
        // transparent to the mouse, so it takes its own click while a tap elsewhere opens the
        // consultation.
        if (consulta.finalizada()) {
            QToolButton* boton =
                botonDeIcono(Icono::pdf, QStringLiteral("PDF de esta consulta"),
                             QStringLiteral("consulta-pdf-") + consulta.id, dentro, tema.primary);
            connect(boton, &QToolButton::clicked, boton, [pdf, id = consulta.id] {
                if (pdf) {
                    pdf(id);
                }
            });
            linea->addWidget(boton, 0, Qt::AlignVCenter);
        }
        auto* tarjeta = new AppCard(
            dentro, QMargins(16, 12, 12, 12),
            [abrir, consulta] {
                if (abrir) {
                    abrir(consulta);
                }
            },
            cuerpo);
        tarjeta->setObjectName(clave);
        columna->addWidget(tarjeta);
    }
    columna->addStretch(1);
}

AntecedentesDeFicha::AntecedentesDeFicha(const HcFicha& ficha, AccionesDeListas acciones,
                                         QWidget* parent)
    : QScrollArea(parent), pacienteId_(ficha.id), acciones_(std::move(acciones)) {
    QVBoxLayout* columna = ldf::prepararDesplazable(this, QStringLiteral("ficha-antecedentes"));
    QWidget* cuerpo = widget();
    const AppTheme& tema = AppTheme::of(this);
    // The heading with its add button comes before the check for an empty list, so the first entry
    // can be added from here too.
    auto* cabecera = new EncabezadoDeLista(
        QStringLiteral("Antecedente"), [this] { anadir(); }, QString(), cuerpo);
    cabecera->boton()->setObjectName(QStringLiteral("antecedentes-anadir"));
    columna->addWidget(cabecera);
    if (ficha.antecedentes.empty()) {
        auto* vacia = new ListaVacia(QStringLiteral("No hay antecedentes apuntados. Una lista "
                                                    "vacía no quiere decir que no tenga."),
                                     cuerpo);
        vacia->setObjectName(QStringLiteral("antecedentes-vacio"));
        columna->addWidget(vacia);
    }
    // One card per type, with the type's title above its rows. An empty list yields no groups, so
    // only the heading and the note remain.
    for (const GrupoDeAntecedentes& grupo : antecedentesPorTipo(ficha.antecedentes)) {
        auto* dentro = new QWidget;
        auto* filas = new QVBoxLayout(dentro);
        filas->setContentsMargins(0, 0, 0, 0);
        filas->setSpacing(2);
        QLabel* titulo = rotulo(grupo.titulo, dentro);
        titulo->setObjectName(QStringLiteral("antecedentes-grupo-") + grupo.tipo);
        titulo->setFont(tema.textStyle(TextStyle::labelLarge, titulo->font()));
        titulo->setContentsMargins(8, 0, 8, 2);
        filas->addWidget(titulo);
        for (const HcAntecedente& antecedente : grupo.entradas) {
            // An inactive entry is both dimmed and struck through but keeps its place in the
            // group, and a tap still opens it for correction.
            const ldf::Renglon r{.clave = QStringLiteral("antecedente-") + antecedente.id,
                                 .glifo = Icono::libro,
                                 .tinta = antecedente.activo ? tema.primary : ldf::apagado(this),
                                 .titulo = tituloDeAntecedente(antecedente),
                                 .subtitulo = subtituloDeAntecedente(antecedente),
                                 .tachado = !antecedente.activo};
            filas->addWidget(ldf::renglon(
                r, [this, antecedente] { corregir(antecedente); }, dentro));
        }
        auto* tarjeta = new AppCard(dentro, QMargins(12, 12, 12, 12), {}, cuerpo);
        tarjeta->setObjectName(QStringLiteral("antecedentes-tarjeta-") + grupo.tipo);
        columna->addWidget(tarjeta);
    }
    columna->addStretch(1);
}

QCoro::Task<void> AntecedentesDeFicha::anadir() {
    QWidget* sobre = this;
    ldf::Pedir pedir = [sobre] {
        return pedirAntecedente(sobre);
    };
    HistoriaRemoteDataSource* historia = &acciones_.historia;
    EscritosDeFicha::EscritoDeCampos crear = [historia, id = pacienteId_](Json campos) {
        return historia->crearAntecedente(id, std::move(campos));
    };
    return ldf::anadirEntrada(std::move(pedir), std::move(crear), acciones_.escritos);
}

// The entry comes by value and is copied again into the question, so the correction does not
// depend on the row that was tapped still existing.
QCoro::Task<void> AntecedentesDeFicha::corregir(HcAntecedente antecedente) {
    QWidget* sobre = this;
    ldf::Pedir pedir = [sobre, antecedente] {
        return pedirAntecedente(sobre, antecedente);
    };
    HistoriaRemoteDataSource* historia = &acciones_.historia;
    EscritosDeFicha::EscritoDeCampos editar = [historia, id = antecedente.id,
                                               paciente = pacienteId_](Json campos) {
        return historia->editarAntecedente(id, std::move(campos), paciente);
    };
    return ldf::corregirEntrada(std::move(pedir), std::move(editar), acciones_.escritos);
}
