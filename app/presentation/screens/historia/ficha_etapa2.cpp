/*
 * Builds the exams, vaccines and documents tabs of a patient's clinical file, together with the
 * helpers that word their rows. Each tab copies the HcFicha it is given and draws its list once,
 * in the constructor: a heading with a button, then one card per entry in a scrolling column. A
 * press starts a coroutine that shows a form, makes sure the tab still exists and hands the write
 * to hacer or editar of EscritosDeFicha. Those run the write and have the file loaded again, so a
 * change shows in a tab built from the newer file. Opening a document writes nothing and therefore
 * goes straight to the data source.
 */
#include "presentation/screens/historia/ficha_etapa2.h"

#include "core/archivos/elegir_archivo.h"
#include "core/archivos/error_de_archivo.h"
#include "core/archivos/guardar_archivo.h"
#include "core/errors/api_exception.h"
#include "core/theme/app_theme.h"
#include "data/datasources/historia_remote_datasource.h"
#include "domain/entities/ficha_clinica.h"
#include "interfaces/file_selector.h"
#include "presentation/screens/historia/formularios.h"
#include "presentation/screens/visor/visor_pdf.h"
#include "presentation/widgets/app_card.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/opciones.h"
#include "presentation/widgets/texto_recortado.h"
#include "presentation/widgets/visor_de_foto.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

// Turns "2024-03-05" into "05/03/2024". Text of another shape, such as a bare year or a date with
// a time, comes back unchanged, so a caller can pass what it holds without checking first. Only
// the shape is tested, not whether the day and month exist.
QString fechaCorta(const QString& texto) {
    if (texto.size() != 10 || texto[4] != u'-' || texto[7] != u'-') {
        return texto;
    }
    // The positions of the digits; 4 and 7 are left out because the dashes there were tested
    // above.
    for (int i : {0, 1, 2, 3, 5, 6, 8, 9}) {
        if (texto[i] < u'0' || texto[i] > u'9') {
            return texto;
        }
    }
    return texto.mid(8, 2) + u'/' + texto.mid(5, 2) + u'/' + texto.left(4);
}

namespace {

// An optional text that holds something besides blanks.
bool conTexto(const std::optional<QString>& texto) {
    return texto && !texto->trimmed().isEmpty();
}

}  // namespace

// Counts the exams that are both active and still "pedido": one gives "1 pendiente de resultado",
// three give "3 pendientes de resultado". With none there is no note, and ExamenesTab then passes
// an empty text to its heading.
std::optional<QString> notaDePendientes(const std::vector<HcExamen>& examenes) {
    const auto pendientes = std::count_if(examenes.begin(), examenes.end(), [](const HcExamen& e) {
        return e.activo && e.estado == u"pedido";
    });
    if (pendientes == 0) {
        return std::nullopt;
    }
    return QString::number(pendientes) + QStringLiteral(" pendiente") +
           (pendientes == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(" de resultado");
}

// The first line joins the short facts with " · ", starting with the type so that it is never
// without a part; the result and the interpretation follow on lines of their own. An exam with
// only a date and still pending reads: type label, " · 05/03/2024", " · pendiente".
QString subtituloDeExamen(const HcExamen& examen) {
    QStringList primera{etiquetaEn(tiposDeExamen(), examen.tipo)};
    if (conTexto(examen.fecha)) {
        primera << fechaCorta(*examen.fecha);
    }
    if (conTexto(examen.lugar)) {
        primera << *examen.lugar;
    }
    if (examen.estado == u"pedido") {
        primera << QStringLiteral("pendiente");
    }
    if (conTexto(examen.documentoId)) {
        primera << QStringLiteral("con documento");
    }
    QStringList lineas{primera.join(u" · ")};
    if (conTexto(examen.resultado)) {
        lineas << *examen.resultado;
    }
    if (conTexto(examen.interpretacion)) {
        lineas << *examen.interpretacion;
    }
    return lineas.join(u'\n');
}

// A dose of blanks counts as none, so the dash appears only with something after it.
QString tituloDeVacuna(const HcVacuna& vacuna) {
    return conTexto(vacuna.dosis) ? vacuna.vacuna + QStringLiteral(" — ") + *vacuna.dosis
                                  : vacuna.vacuna;
}

// The exact date wins over the approximate one, which is free text and is shown as it was written.
// The source closes the line whatever else is missing, so the subtitle always has at least that
// part.
QString subtituloDeVacuna(const HcVacuna& vacuna) {
    QStringList partes;
    if (conTexto(vacuna.fecha)) {
        partes << fechaCorta(*vacuna.fecha);
    } else if (conTexto(vacuna.fechaAprox)) {
        partes << *vacuna.fechaAprox;
    }
    if (conTexto(vacuna.lote)) {
        partes << QStringLiteral("lote ") + *vacuna.lote;
    }
    if (conTexto(vacuna.proxima)) {
        partes << QStringLiteral("próxima: ") + fechaCorta(*vacuna.proxima);
    }
    partes << etiquetaEn(fuentesClinicas(), vacuna.fuente);
    return partes.join(u" · ");
}

QString subtituloDeDocumento(const HcDocumento& documento) {
    QStringList partes{etiquetaEn(categoriasDeDocumento(), documento.categoria)};
    if (conTexto(documento.fecha)) {
        partes << fechaCorta(*documento.fecha);
    }
    if (conTexto(documento.subidoPor)) {
        partes << QStringLiteral("subido por ") + *documento.subidoPor;
    }
    // An entry still waiting to be uploaded says so here, since its card is otherwise built like
    // the others.
    if (documento.pendiente) {
        partes << QStringLiteral("sin conexión, se sube al volver");
    }
    return partes.join(u" · ");
}

// What the file picker is asked to offer. Keep it in step with the table in mimePorExtension: an
// extension added only here could be picked, but rechazoDeArchivo would then refuse it.
QStringList extensionesDeDocumento() {
    return {QStringLiteral("pdf"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
            QStringLiteral("png"), QStringLiteral("webp")};
}

// The comparison is exact, so the extension has to come in lower case and without its dot: "jpg"
// gives "image/jpeg", ".jpg" gives none. No value means the type is not accepted, which is how
// rechazoDeArchivo uses it.
std::optional<QString> mimePorExtension(const QString& extension) {
    static const std::pair<const char*, const char*> tabla[] = {
        {"pdf", "application/pdf"}, {"jpg", "image/jpeg"},  {"jpeg", "image/jpeg"},
        {"png", "image/png"},       {"webp", "image/webp"},
    };
    for (const auto& [ext, mime] : tabla) {
        if (extension == QLatin1String(ext)) {
            return QString::fromLatin1(mime);
        }
    }
    return std::nullopt;
}

// The message to show when a file cannot be uploaded, or none when it can. The type is tested
// first, so a large file of a wrong type is told about its type.
std::optional<QString> rechazoDeArchivo(const QString& extension, qint64 tamano) {
    if (!mimePorExtension(extension)) {
        return QStringLiteral("Solo se pueden subir PDF o fotos (JPG, PNG o WEBP).");
    }
    // A file of exactly kMaximoDeDocumento bytes still passes. The size in the message is written
    // by hand, so a change of the constant needs a change of the text too.
    if (tamano > kMaximoDeDocumento) {
        return QStringLiteral("El archivo pasa de 15 MB.");
    }
    return std::nullopt;
}

namespace {

constexpr int kLadoDelGlifo = 24;
constexpr const char* kMimePdf = "application/pdf";

// The tint of the glyph on entries that are no longer active: the theme's text colour at 38 %
// opacity.
QColor tintaApagada(const QWidget* w) {
    return conOpacidad(AppTheme::of(w).onSurface, 0.38);
}

// The leading glyph of a row, at the screen's pixel ratio; its colour stays as "tinta".
QLabel* glifoDeRenglon(const std::function<void(QPainter&, const QRectF&)>& pintar,
                       const QColor& color, QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setObjectName(QStringLiteral("fila-icono"));
    l->setProperty("tinta", color);
    const qreal escala = parent->devicePixelRatioF();
    // The pixmap is sized in physical pixels, 48 by 48 at a ratio of 2, and the ratio set on it
    // lets the painter go on working in 24 logical units.
    QPixmap lienzo(QSize(kLadoDelGlifo, kLadoDelGlifo) * escala);
    lienzo.setDevicePixelRatio(escala);
    // A new pixmap holds undefined pixels, so it has to be cleared before anything is painted on
    // it.
    lienzo.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is handed to the label.
        QPainter p(&lienzo);
        pintar(p, QRectF(0, 0, kLadoDelGlifo, kLadoDelGlifo));
    }
    l->setPixmap(lienzo);
    l->setFixedSize(kLadoDelGlifo, kLadoDelGlifo);
    return l;
}

// The wrappers keep every argument in their own frame while the write runs.
QCoro::Task<void> subirDocumentoDe(HistoriaRemoteDataSource& historia, QString pacienteId,
                                   QByteArray bytes, Json datos, QString mime, QString nombre) {
    co_await historia.subirDocumento(std::move(pacienteId), std::move(bytes), std::move(datos),
                                     std::move(mime), std::move(nombre));
}

}  // namespace

// The colour is passed twice: the lambda paints with it, and glifoDeRenglon stores it as a
// property of the label.
QLabel* glifoDelKit(Icono glifo, const QColor& color, QWidget* parent) {
    return glifoDeRenglon(
        [glifo, color](QPainter& p, const QRectF& caja) { pintarIcono(p, glifo, caja, color); },
        color, parent);
}

// Lays out a row inside `dentro` as icon, title over subtitle, and the optional `alFinal` at the
// end, then wraps it in a card that calls `alPulsar`. `dentro` must come without a layout, because
// this sets one; the icon and `alFinal` become its children. The card is named r.clave, and its
// texts add "-titulo" and "-subtitulo" to that.
AppCard* tarjetaClinica(const RenglonClinico& r, QLabel* icono, std::function<void()> alPulsar,
                        QWidget* alFinal, QWidget* dentro) {
    auto* fila = new QHBoxLayout(dentro);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(14);
    icono->setParent(dentro);
    fila->addWidget(icono, 0, Qt::AlignVCenter);

    auto* textos = new QVBoxLayout;
    textos->setSpacing(2);
    QLabel* titulo = rotulo(r.titulo, dentro);
    titulo->setObjectName(r.clave + QStringLiteral("-titulo"));
    QFont fuente = AppTheme::of(dentro).textStyle(TextStyle::titleMedium, titulo->font());
    // The strike-out goes on after textStyle has given the font, and the font is set once with
    // both.
    fuente.setStrikeOut(r.tachado);
    titulo->setFont(fuente);
    if (r.tachado) {
        titulo->setProperty("rol", QStringLiteral("apagado"));
    }
    textos->addWidget(titulo);
    auto* subtitulo = new TextoRecortado(r.subtitulo, r.lineas, dentro);
    subtitulo->setObjectName(r.clave + QStringLiteral("-subtitulo"));
    subtitulo->setProperty("rol", QStringLiteral("apagado"));
    textos->addWidget(subtitulo);
    // The stretch of 1 gives the texts the spare width, which keeps `alFinal` at the far edge.
    fila->addLayout(textos, 1);
    if (alFinal) {
        alFinal->setParent(dentro);
        fila->addWidget(alFinal, 0, Qt::AlignVCenter);
    }
    // Presses on the texts and the icon fall through to what lies behind them, so the row reacts
    // as one surface. `alFinal` is left out on purpose: its buttons need their own clicks.
    for (QLabel* l : {static_cast<QLabel*>(titulo), static_cast<QLabel*>(subtitulo), icono}) {
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    auto* tarjeta = new AppCard(dentro, QMargins(16, 12, 12, 12), std::move(alPulsar));
    tarjeta->setObjectName(r.clave);
    return tarjeta;
}

// Gives a tab its scrolling body and returns the column to fill. The tab must not have a layout
// yet, as this installs one that holds only the scroll area.
QVBoxLayout* cuerpoDePestana(QWidget* pestana) {
    auto* desplazable = new QScrollArea(pestana);
    // The body follows the width of the viewport, which lets its texts wrap to the space there is.
    desplazable->setWidgetResizable(true);
    desplazable->setFrameShape(QFrame::NoFrame);
    auto* cuerpo = new QWidget;
    auto* columna = new QVBoxLayout(cuerpo);
    // Flush with the file's strip and tabs at the sides, as the other parts of the file.
    columna->setContentsMargins(0, 12, 0, 12);
    columna->setSpacing(0);
    // The scroll area takes ownership of the body. The column is already installed by now, as Qt
    // wants the layout in place before setWidget.
    desplazable->setWidget(cuerpo);
    auto* raiz = new QVBoxLayout(pestana);
    raiz->setContentsMargins(0, 0, 0, 0);
    raiz->addWidget(desplazable);
    return columna;
}

// The gap goes before the card, so the first one is set apart from the heading and the last one
// adds nothing below it.
void ponerConEspacio(QVBoxLayout* columna, QWidget* tarjeta) {
    columna->addSpacing(10);
    columna->addWidget(tarjeta);
}

// With a note, the note takes the free width and wraps; without one, a stretch takes its place, so
// the button sits at the end in both cases.
EncabezadoDeLista::EncabezadoDeLista(const QString& etiqueta, std::function<void()> alPulsar,
                                     const QString& nota, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("lista-cabecera"));
    auto* fila = new QHBoxLayout(this);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(12);
    if (!nota.isEmpty()) {
        nota_ = notaPequena(nota, this);
        nota_->setObjectName(QStringLiteral("lista-nota"));
        nota_->setWordWrap(true);
        fila->addWidget(nota_, 1);
    } else {
        fila->addStretch(1);
    }
    boton_ = new QPushButton(textoDeBoton(etiqueta), this);
    boton_->setObjectName(QStringLiteral("lista-anadir"));
    boton_->setProperty("variante", QStringLiteral("tonal"));
    boton_->setIcon(icono(Icono::mas, AppTheme::of(parent).primary));
    // An empty function is not connected, since calling it on a click would throw.
    if (alPulsar) {
        connect(boton_, &QPushButton::clicked, this, std::move(alPulsar));
    }
    fila->addWidget(boton_, 0, Qt::AlignVCenter);
}

// The message in place of an empty list. The tabs replace the object name set here with one of
// their own, such as "examenes-vacia".
ListaVacia::ListaVacia(const QString& texto, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("lista-vacia"));
    auto* columna = new QVBoxLayout(this);
    columna->setContentsMargins(0, 24, 0, 0);
    texto_ = notaPequena(texto, this);
    texto_->setObjectName(QStringLiteral("lista-vacia-texto"));
    texto_->setWordWrap(true);
    texto_->setAlignment(Qt::AlignHCenter);
    columna->addWidget(texto_);
}

// The file is copied, so the tab does not depend on the caller keeping or replacing its own.
// Nothing in the class redraws the list later.
ExamenesTab::ExamenesTab(const HcFicha& ficha, HistoriaRemoteDataSource& historia,
                         EscritosDeFicha escritos, const Clock& reloj, QWidget* parent)
    : QWidget(parent),
      ficha_(std::make_unique<HcFicha>(ficha)),
      historia_(historia),
      escritos_(std::move(escritos)),
      reloj_(reloj) {
    setObjectName(QStringLiteral("examenes"));
    QVBoxLayout* columna = cuerpoDePestana(this);
    const std::optional<QString> nota = notaDePendientes(ficha_->examenes);
    // The lambda drops the Task that anadir returns. A QCoro task starts at once and runs on
    // without its owner, so it can outlive the tab; that is why the coroutines here hold a
    // QPointer to it.
    cabecera_ = new EncabezadoDeLista(
        QStringLiteral("Examen"), [this] { anadir(); }, nota.value_or(QString()), this);
    columna->addWidget(cabecera_);
    if (ficha_->examenes.empty()) {
        auto* vacia = new ListaVacia(QStringLiteral("No hay exámenes apuntados."), this);
        vacia->setObjectName(QStringLiteral("examenes-vacia"));
        columna->addWidget(vacia);
    }
    const AppTheme& tema = AppTheme::of(this);
    for (const HcExamen& e : ficha_->examenes) {
        const bool pedido = e.estado == u"pedido";
        // Being inactive wins over being pending for the colour, while the glyph depends only on
        // the state: a withdrawn exam still "pedido" shows a muted hourglass, and notaDePendientes
        // does not count it.
        const QColor color = !e.activo ? tintaApagada(this)
                             : pedido  ? QColor::fromRgba(AppColors::kAmbar)
                                       : tema.primary;
        auto* dentro = new QWidget;
        QLabel* glifo = pedido ? glifoDelKit(Icono::relojDeArena, color, dentro)
                               : glifoDelKit(Icono::matraz, color, dentro);
        // The click keeps a copy of the id rather than the loop's reference, and corregir looks
        // the exam up again with it.
        const QString id = e.id;
        // Four lines leave room for the facts, the result and the interpretation, plus one more
        // when one of them runs long.
        ponerConEspacio(columna, tarjetaClinica(
                                     {.clave = QStringLiteral("examen-") + e.id,
                                      .titulo = e.nombre,
                                      .tachado = !e.activo,
                                      .subtitulo = subtituloDeExamen(e),
                                      .lineas = 4},
                                     glifo, [this, id] { corregir(id); }, nullptr, dentro));
    }
    // Takes the height left over, so that a short list stays at the top instead of spreading out.
    columna->addStretch(1);
}

// Defined here because the unique_ptr needs the complete HcFicha to delete it.
ExamenesTab::~ExamenesTab() = default;

namespace {

// Copies of the active documents, which the exam form receives. Being copies, they stay usable in
// the coroutine's frame even if the tab goes while the form is open.
std::vector<HcDocumento> documentosVigentes(const HcFicha& ficha) {
    std::vector<HcDocumento> activos;
    std::copy_if(ficha.documentos.begin(), ficha.documentos.end(), std::back_inserter(activos),
                 [](const HcDocumento& d) { return d.activo; });
    return activos;
}

}  // namespace

QCoro::Task<void> ExamenesTab::anadir() {
    const QPointer<ExamenesTab> vivo(this);
    std::vector<HcDocumento> ofrecidos = documentosVigentes(*ficha_);
    std::optional<HcExamen> ninguno;
    const std::optional<Json> campos = co_await pedirExamen(this, reloj_, ofrecidos, ninguno);
    // The order matters: a reload may have replaced the tab while the form was open, so `vivo` is
    // tested before any member is read. Without fields there is nothing to write.
    if (!vivo || !campos) {
        co_return;
    }
    HistoriaRemoteDataSource* historia = &historia_;
    const QString pacienteId = ficha_->id;
    const Json datos = *campos;
    // Captures copies and the data source's pointer, never `this`, because the write may still be
    // running when the tab is gone.
    const EscritosDeFicha::Escrito escrito = [historia, pacienteId, datos] {
        return historia->crearExamen(pacienteId, datos);
    };
    // The function is copied into this frame before the call. The reload that follows the write
    // can delete the tab, and escritos_ with it, while hacer is still running; for the same reason
    // nothing after the await touches the tab.
    const auto hacer = escritos_.hacer;
    co_await hacer(escrito);
}

// Asks for the new values starting from the exam as it stands, then sends them as a correction. An
// id the file does not hold ends it quietly.
QCoro::Task<void> ExamenesTab::corregir(QString id) {
    const QPointer<ExamenesTab> vivo(this);
    const auto es = std::find_if(ficha_->examenes.begin(), ficha_->examenes.end(),
                                 [&id](const HcExamen& e) { return e.id == id; });
    if (es == ficha_->examenes.end()) {
        co_return;
    }
    std::vector<HcDocumento> ofrecidos = documentosVigentes(*ficha_);
    // Copied before the wait, as the iterator points into ficha_, which is deleted along with the
    // tab.
    std::optional<HcExamen> actual = *es;
    const std::optional<Json> campos = co_await pedirExamen(this, reloj_, ofrecidos, actual);
    if (!vivo || !campos) {
        co_return;
    }
    HistoriaRemoteDataSource* historia = &historia_;
    const QString pacienteId = ficha_->id;
    // Takes the fields as a parameter instead of capturing them as anadir does: editar asks the
    // reason and passes them back with "motivoCambio" added.
    const EscritosDeFicha::EscritoDeCampos escrito = [historia, id, pacienteId](Json datos) {
        return historia->editarExamen(id, std::move(datos), pacienteId);
    };
    const auto editar = escritos_.editar;
    const Json datos = *campos;
    co_await editar(datos, escrito);
}

// Follows the shape of ExamenesTab, but its heading carries no note, since a vaccine has no
// pending state to count.
VacunasTab::VacunasTab(const HcFicha& ficha, HistoriaRemoteDataSource& historia,
                       EscritosDeFicha escritos, const Clock& reloj, QWidget* parent)
    : QWidget(parent),
      ficha_(std::make_unique<HcFicha>(ficha)),
      historia_(historia),
      escritos_(std::move(escritos)),
      reloj_(reloj) {
    setObjectName(QStringLiteral("vacunas"));
    QVBoxLayout* columna = cuerpoDePestana(this);
    cabecera_ = new EncabezadoDeLista(
        QStringLiteral("Vacuna"), [this] { anadir(); }, QString(), this);
    columna->addWidget(cabecera_);
    if (ficha_->vacunas.empty()) {
        auto* vacia = new ListaVacia(
            QStringLiteral(
                "No hay vacunas apuntadas. Una lista vacía no quiere decir que no tenga."),
            this);
        vacia->setObjectName(QStringLiteral("vacunas-vacia"));
        columna->addWidget(vacia);
    }
    const AppTheme& tema = AppTheme::of(this);
    for (const HcVacuna& v : ficha_->vacunas) {
        auto* dentro = new QWidget;
        // Only being active or not changes the tint; the glyph is the same for each row.
        QLabel* glifo =
            glifoDelKit(Icono::jeringa, v.activa ? tema.primary : tintaApagada(this), dentro);
        const QString id = v.id;
        ponerConEspacio(columna, tarjetaClinica(
                                     {.clave = QStringLiteral("vacuna-") + v.id,
                                      .titulo = tituloDeVacuna(v),
                                      .tachado = !v.activa,
                                      .subtitulo = subtituloDeVacuna(v)},
                                     glifo, [this, id] { corregir(id); }, nullptr, dentro));
    }
    columna->addStretch(1);
}

VacunasTab::~VacunasTab() = default;

QCoro::Task<void> VacunasTab::anadir() {
    const QPointer<VacunasTab> vivo(this);
    std::optional<HcVacuna> ninguna;
    // The empty `ninguna` makes this a new entry; corregir passes the current vaccine in the same
    // place.
    const std::optional<Json> campos = co_await pedirVacuna(this, reloj_, ninguna);
    if (!vivo || !campos) {
        co_return;
    }
    HistoriaRemoteDataSource* historia = &historia_;
    const QString pacienteId = ficha_->id;
    const Json datos = *campos;
    const EscritosDeFicha::Escrito escrito = [historia, pacienteId, datos] {
        return historia->crearVacuna(pacienteId, datos);
    };
    // Copied out of the tab, as in ExamenesTab::anadir, so that it lasts until the write and the
    // reload are over.
    const auto hacer = escritos_.hacer;
    co_await hacer(escrito);
}

QCoro::Task<void> VacunasTab::corregir(QString id) {
    const QPointer<VacunasTab> vivo(this);
    const auto es = std::find_if(ficha_->vacunas.begin(), ficha_->vacunas.end(),
                                 [&id](const HcVacuna& v) { return v.id == id; });
    if (es == ficha_->vacunas.end()) {
        co_return;
    }
    // The form works on a copy, which holds even if the tab and its file are replaced meanwhile.
    std::optional<HcVacuna> actual = *es;
    const std::optional<Json> campos = co_await pedirVacuna(this, reloj_, actual);
    if (!vivo || !campos) {
        co_return;
    }
    HistoriaRemoteDataSource* historia = &historia_;
    const QString pacienteId = ficha_->id;
    const EscritosDeFicha::EscritoDeCampos escrito = [historia, id, pacienteId](Json datos) {
        return historia->editarVacuna(id, std::move(datos), pacienteId);
    };
    const auto editar = escritos_.editar;
    const Json datos = *campos;
    co_await editar(datos, escrito);
}

// Ties a document's id to the button and the progress bar that swap places while it opens. The
// widgets belong to their Qt parents; this only points at them.
struct DocumentosTab::Fila {
    QString id;
    QToolButton* abrir = nullptr;
    QProgressBar* abriendo = nullptr;
};

// `selector` may be null: uploading is then disabled, but documents can still be opened and their
// data corrected.
DocumentosTab::DocumentosTab(const HcFicha& ficha, HistoriaRemoteDataSource& historia,
                             EscritosDeFicha escritos, const Clock& reloj, FileSelector* selector,
                             QWidget* parent)
    : QWidget(parent),
      ficha_(std::make_unique<HcFicha>(ficha)),
      historia_(historia),
      escritos_(std::move(escritos)),
      reloj_(reloj),
      selector_(selector) {
    setObjectName(QStringLiteral("documentos"));
    QVBoxLayout* columna = cuerpoDePestana(this);
    auto* cabecera = new EncabezadoDeLista(
        QStringLiteral("Subir documento"), [this] { subirArchivo(); },
        QStringLiteral("Exámenes escaneados, ecografías, informes. Se guardan cifrados y queda "
                       "apuntado quién los abre."),
        this);
    subir_ = cabecera->boton();
    subir_->setObjectName(QStringLiteral("documentos-subir"));
    giroDeSubir_ = giroEnBoton(subir_, QSize(16, 4));
    subir_->setEnabled(selector_ != nullptr);
    columna->addWidget(cabecera);
    // Puts the button in its resting state, replacing the heading's plus sign with the cloud. It
    // has to come after subir_ and giroDeSubir_ are set, because it uses both.
    ponerSubiendo(false);

    if (ficha_->documentos.empty()) {
        auto* vacia = new ListaVacia(QStringLiteral("No hay documentos."), this);
        vacia->setObjectName(QStringLiteral("documentos-vacia"));
        columna->addWidget(vacia);
    }
    const AppTheme& tema = AppTheme::of(this);
    for (const HcDocumento& d : ficha_->documentos) {
        const bool pdf = d.mime == QLatin1String(kMimePdf);
        // Being inactive decides the colour first; the glyph still tells a PDF from a picture.
        const QColor color = !d.activo ? tintaApagada(this)
                             : pdf     ? QColor::fromRgba(AppColors::kRojo)
                                       : tema.primary;
        const QString clave = QStringLiteral("documento-") + d.id;
        auto* dentro = new QWidget;
        QLabel* glifo = glifoDelKit(pdf ? Icono::pdf : Icono::imagen, color, dentro);

        filas_.push_back(std::make_unique<Fila>());
        Fila* fila = filas_.back().get();
        fila->id = d.id;
        auto* alFinal = new QWidget(dentro);
        auto* botones = new QHBoxLayout(alFinal);
        botones->setContentsMargins(0, 0, 0, 0);
        botones->setSpacing(4);
        const QString id = d.id;
        QToolButton* datos = botonDeIcono(Icono::lapiz, QStringLiteral("Datos del documento"),
                                          clave + QStringLiteral("-datos"), alFinal);
        connect(datos, &QToolButton::clicked, this, [this, id] { corregir(id); });
        fila->abrir = botonDeIcono(Icono::expandir, QStringLiteral("Abrir"),
                                   clave + QStringLiteral("-abrir"), alFinal);
        connect(fila->abrir, &QToolButton::clicked, this, [this, id] { abrir(id); });
        fila->abriendo = new QProgressBar(alFinal);
        fila->abriendo->setObjectName(clave + QStringLiteral("-abriendo"));
        // An empty range makes the bar run without a percentage, as no progress figure is reported
        // here.
        fila->abriendo->setRange(0, 0);
        fila->abriendo->setTextVisible(false);
        // As wide as the button it replaces, so the row does not shift when they swap.
        fila->abriendo->setFixedSize(fila->abrir->sizeHint().width(), 4);
        fila->abriendo->hide();
        botones->addWidget(datos);
        botones->addWidget(fila->abrir);
        botones->addWidget(fila->abriendo);

        // Pressing the card opens the document, as its button does. Correcting has the pencil,
        // unlike in the other two tabs, where the card itself starts the correction.
        ponerConEspacio(columna, tarjetaClinica(
                                     {.clave = clave,
                                      .titulo = d.titulo,
                                      .tachado = !d.activo,
                                      .subtitulo = subtituloDeDocumento(d)},
                                     glifo, [this, id] { abrir(id); }, alFinal, dentro));
    }
    columna->addStretch(1);
}

// Has to come after Fila, whose complete type is needed to destroy the elements of filas_.
DocumentosTab::~DocumentosTab() = default;

// The pointer leads into ficha_ and is good only while the tab lives, so the coroutines copy what
// they need from it before they wait. Null when no document has that id.
const HcDocumento* DocumentosTab::documento(const QString& id) const {
    for (const HcDocumento& d : ficha_->documentos) {
        if (d.id == id) {
            return &d;
        }
    }
    return nullptr;
}

// Sets the flag that subirArchivo reads to refuse a second upload, and makes the button match it.
void DocumentosTab::ponerSubiendo(bool subiendo) {
    subiendo_ = subiendo;
    subir_->setText(subiendo ? QStringLiteral("Subiendo…") : QStringLiteral("Subir documento"));
    // The spinner takes the glyph's place while the upload runs.
    subir_->setIcon(subiendo ? QIcon() : icono(Icono::nubeSubida, AppTheme::of(this).primary));
    giroDeSubir_->setVisible(subiendo);
    // The end of an upload must not enable the button when there is no selector.
    subir_->setEnabled(!subiendo && selector_ != nullptr);
}

// Shows the bar on the row with this id and the button on the rest; no id brings back the button
// on each row. The stored id also makes abrir refuse another document meanwhile.
void DocumentosTab::ponerAbriendo(const std::optional<QString>& id) {
    abriendo_ = id;
    for (const std::unique_ptr<Fila>& f : filas_) {
        const bool esta = id && *id == f->id;
        f->abrir->setVisible(!esta);
        f->abriendo->setVisible(esta);
    }
}

// Runs in a fixed order: pick the file, refuse it if need be, ask its data, upload. Closing the
// picker or the form without an answer ends it with nothing sent.
QCoro::Task<void> DocumentosTab::subirArchivo() {
    if (!selector_ || subiendo_) {
        co_return;
    }
    const QPointer<DocumentosTab> vivo(this);
    std::optional<ArchivoElegido> elegido;
    std::optional<QString> ilegible;
    try {
        const ElegirArchivo elegir(*selector_);
        const QStringList extensiones = extensionesDeDocumento();
        elegido = co_await elegir.pedir(extensiones);
    } catch (const ErrorDeArchivo& e) {
        // Only noted here and shown further down, once it is known that the tab outlived the
        // picker.
        ilegible = e.mensaje();
    }
    if (!vivo) {
        co_return;
    }
    if (ilegible) {
        showAppSnack(this, *ilegible, true);
        co_return;
    }
    if (!elegido) {
        co_return;
    }
    // Checked before the form, so nobody fills in the data of a file that will be refused, and
    // without relying on the picker's filter.
    if (const std::optional<QString> rechazo =
            rechazoDeArchivo(elegido->extension, elegido->bytes.size())) {
        showAppSnack(this, *rechazo, true);
        co_return;
    }
    // No document but a file name: that is how pedirDocumento is asked for a new entry. corregir
    // passes the reverse.
    std::optional<HcDocumento> nuevo;
    std::optional<QString> nombre = elegido->nombre;
    const std::optional<Json> datos = co_await pedirDocumento(this, reloj_, nuevo, nombre);
    if (!vivo || !datos) {
        co_return;
    }
    // Comes after the last early exit, so a cancelled form cannot leave the button on "Subiendo…".
    ponerSubiendo(true);
    HistoriaRemoteDataSource* historia = &historia_;
    const QString pacienteId = ficha_->id;
    // Copying a QByteArray shares its data, so neither this nor the capture below duplicates the
    // file in memory.
    const QByteArray bytes = elegido->bytes;
    const Json campos = *datos;
    // The empty fallback is not reached, because rechazoDeArchivo has already turned away
    // extensions without a type.
    const QString mime = mimePorExtension(elegido->extension).value_or(QString());
    const QString archivo = elegido->nombre;
    const EscritosDeFicha::Escrito escrito = [historia, pacienteId, bytes, campos, mime, archivo] {
        return subirDocumentoDe(*historia, pacienteId, bytes, campos, mime, archivo);
    };
    const auto hacer = escritos_.hacer;
    co_await hacer(escrito);
    // If the reload has drawn a new tab, this one is gone and needs nothing; if it is still here,
    // as after a refused upload, its button has to come back.
    if (vivo) {
        ponerSubiendo(false);
    }
}

// Downloads the document and shows it in the viewer for its type. It does nothing for an unknown
// id or while another document is opening.
QCoro::Task<void> DocumentosTab::abrir(QString id) {
    const HcDocumento* d = documento(id);
    if (!d || abriendo_) {
        co_return;
    }
    const QPointer<DocumentosTab> vivo(this);
    // Copied before the download, since the name, type and title are needed after it and `d`
    // points into the tab's file.
    const HcDocumento doc = *d;
    ponerAbriendo(id);
    // Stands in when there is no selector. It is declared before `guardar` so that it outlives it,
    // and both stay in this frame while the viewer is awaited.
    SinDialogosDeArchivo sinDialogos;
    GuardarArchivo guardar(selector_ ? *selector_ : static_cast<FileSelector&>(sinDialogos));
    try {
        const QString pacienteId = ficha_->id;
        const QByteArray bytes = co_await historia_.bajarDocumento(id, pacienteId);
        // The viewer takes `this`, so a tab that went away during the download ends here and the
        // bytes are dropped.
        if (!vivo) {
            co_return;
        }
        if (doc.mime == QLatin1String(kMimePdf)) {
            co_await verPdf(this, bytes, doc.nombre, guardar);
        } else {
            // The extension is what follows the last dot: "eco.2.jpg" gives "jpg", and a name
            // without a dot gives -1 and so an empty extension.
            const qsizetype punto = doc.nombre.lastIndexOf(u'.');
            FotoParaVer foto{.titulo = doc.titulo,
                             .bytes = bytes,
                             .extension = punto < 0 ? QString() : doc.nombre.mid(punto + 1),
                             .nombre = doc.nombre,
                             .tituloDeGuardar = QStringLiteral("Guardar documento")};
            co_await verFoto(this, std::move(foto), guardar);
        }
    } catch (const ApiException& e) {
        // A failure of the service is told in the message bar and the flow goes on to the reset
        // below.
        if (vivo) {
            showAppSnack(this, e.message(), true);
        }
    } catch (...) {
        // Other exceptions are passed on, but the row is reset first; otherwise abriendo_ would
        // stay set and block the opening of any document in this tab.
        if (vivo) {
            ponerAbriendo(std::nullopt);
        }
        throw;
    }
    // Reached after the viewer finishes as well as after a reported failure, so the bar stays in
    // place of the button until then.
    if (vivo) {
        ponerAbriendo(std::nullopt);
    }
}

// Changes only the data kept about the document; the file itself is not sent again.
QCoro::Task<void> DocumentosTab::corregir(QString id) {
    const HcDocumento* d = documento(id);
    if (!d) {
        co_return;
    }
    const QPointer<DocumentosTab> vivo(this);
    std::optional<HcDocumento> actual = *d;
    std::optional<QString> sinArchivo;
    const std::optional<Json> campos = co_await pedirDocumento(this, reloj_, actual, sinArchivo);
    if (!vivo || !campos) {
        co_return;
    }
    HistoriaRemoteDataSource* historia = &historia_;
    const QString pacienteId = ficha_->id;
    const EscritosDeFicha::EscritoDeCampos escrito = [historia, id, pacienteId](Json datos) {
        return historia->editarDocumento(id, std::move(datos), pacienteId);
    };
    // As with the other corrections, the copy keeps the function alive if the tab is replaced
    // while the reason is asked or the write runs.
    const auto editar = escritos_.editar;
    const Json datos = *campos;
    co_await editar(datos, escrito);
}
