/*
 * Builds the viewer in its constructor: a bar with close, title and save, then either the page
 * view or an error text, depending on whether the bytes load as a PDF with pages. A null vista_
 * marks the error case, and the page methods check it before they use the view. Wheel events reach
 * eventFilter through the view's viewport and end in irA, which refuses pages outside the
 * document. Saving is a coroutine guarded by ocupado_, and its outcome goes both to the label at
 * the bottom and to the aviso signal. verPdf wraps the widget in a full page and waits for it to
 * close.
 */
#include "presentation/screens/visor/visor_pdf.h"

#include "core/archivos/error_de_archivo.h"
#include "core/archivos/guardar_archivo.h"
#include "core/utils/registro.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/pagina_completa.h"

#include <QDialog>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPdfView>
#include <QPointer>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <memory>


VisorPdf::VisorPdf(QByteArray bytes, QString nombre, GuardarArchivo& guardarArchivo,
                   QWidget* parent)
    : QWidget(parent),
      bytes_(std::move(bytes)),
      nombre_(std::move(nombre)),
      guardarArchivo_(guardarArchivo) {
    setObjectName(QStringLiteral("visor-pdf"));
    auto* columna = new QVBoxLayout(this);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(0);

    auto* barra = new QWidget(this);
    barra->setObjectName(QStringLiteral("visor-pdf-barra"));
    auto* fila = new QHBoxLayout(barra);
    auto* cerrar = new QToolButton(barra);
    cerrar->setObjectName(QStringLiteral("visor-pdf-cerrar"));
    cerrar->setIcon(style()->standardIcon(QStyle::SP_ArrowBack));
    cerrar->setToolTip(QStringLiteral("Cerrar"));
    connect(cerrar, &QToolButton::clicked, this, &VisorPdf::cerrado);
    auto* titulo = new TituloRecortado(nombre_, barra);
    titulo->setObjectName(QStringLiteral("visor-pdf-titulo"));
    guardar_ = new QToolButton(barra);
    guardar_->setObjectName(QStringLiteral("visor-pdf-guardar"));
    guardar_->setIcon(QIcon::fromTheme(QStringLiteral("document-save"),
                                       style()->standardIcon(QStyle::SP_DialogSaveButton)));
    guardar_->setToolTip(QStringLiteral("Guardar"));
    // The returned task is dropped on purpose: a QCoro task starts running when called and carries
    // on without its handle.
    connect(guardar_, &QToolButton::clicked, this, [this] { guardar(); });
    fila->addWidget(cerrar);
    fila->addWidget(titulo, 1);
    fila->addWidget(guardar_);
    columna->addWidget(barra);

    // The document reads from the buffer for as long as it lives: both are members.
    lectura_.setBuffer(&bytes_);
    lectura_.open(QIODevice::ReadOnly);
    documento_ = new QPdfDocument(this);
    documento_->load(&lectura_);
    // The page count is checked too, so a document that loads without pages gets the error text
    // instead of a blank view.
    if (documento_->error() == QPdfDocument::Error::None && documento_->pageCount() > 0) {
        vista_ = new QPdfView(this);
        vista_->setObjectName(QStringLiteral("visor-pdf-paginas"));
        vista_->setDocument(documento_);
        vista_->setPageMode(QPdfView::PageMode::SinglePage);
        vista_->setZoomMode(QPdfView::ZoomMode::FitInView);
        // The wheel goes to the viewport of a scroll area, not to the area itself, so the filter
        // has to sit there.
        vista_->viewport()->installEventFilter(this);
        columna->addWidget(vista_, 1);
    } else {
        auto* error = textoPlano(QStringLiteral("No se pudo mostrar el PDF."), this);
        error->setObjectName(QStringLiteral("visor-pdf-error"));
        error->setAlignment(Qt::AlignCenter);
        columna->addWidget(error, 1);
    }

    // Until the shared message bar is in place, the page shows its own notices here.
    aviso_ = textoPlano(QString(), this);
    aviso_->setObjectName(QStringLiteral("visor-pdf-aviso"));
    aviso_->hide();
    columna->addWidget(aviso_);
}

VisorPdf::~VisorPdf() {
    // The view may still paint from the document while children are torn down.
    if (vista_) {
        vista_->setDocument(nullptr);
    }
}

int VisorPdf::pagina() const {
    // Zero stands for both the first page and no view at all; paginas() tells them apart, since it
    // is 0 in the second case.
    return vista_ ? vista_->pageNavigator()->currentPage() : 0;
}

int VisorPdf::paginas() const {
    return vista_ ? documento_->pageCount() : 0;
}

void VisorPdf::irA(int pagina) {
    // Pages count from 0. With 3 pages, turning forward from page 2 asks for 3 and turning back
    // from page 0 asks for -1; both are refused here, so callers need no check of their own.
    if (vista_ && pagina >= 0 && pagina < documento_->pageCount() && pagina != this->pagina()) {
        vista_->pageNavigator()->jump(pagina, {}, vista_->pageNavigator()->currentZoom());
    }
}

bool VisorPdf::eventFilter(QObject* objeto, QEvent* evento) {
    if (vista_ && objeto == vista_->viewport() && evento->type() == QEvent::Wheel) {
        const int giro = static_cast<QWheelEvent*>(evento)->angleDelta().y();
        // A purely sideways turn has a y of 0 and moves no page.
        if (giro != 0) {
            irA(pagina() + (giro < 0 ? 1 : -1));
        }
        // The event is swallowed even when the page did not change, so the view never scrolls by
        // itself.
        return true;
    }
    return QWidget::eventFilter(objeto, evento);
}

void VisorPdf::ponerOcupado(bool ocupado) {
    ocupado_ = ocupado;
    guardar_->setEnabled(!ocupado);
}

// Takes the text for both audiences at once: the label inside the viewer and whoever listens to
// the signal. The label stays visible until the viewer goes; a later notice replaces its text.
void VisorPdf::avisar(const QString& texto, bool error) {
    aviso_->setText(texto);
    aviso_->setProperty("error", error);
    aviso_->show();
    Q_EMIT aviso(texto, error);
}

QCoro::Task<void> VisorPdf::guardar() {
    if (ocupado_) {
        co_return;
    }
    // The widget may be destroyed while the save dialog is open, so members are touched after the
    // wait only if this pointer still holds.
    const QPointer<VisorPdf> vivo(this);
    ponerOcupado(true);
    // Local copies live in the coroutine's frame, so the save keeps its data even if the viewer
    // goes away meanwhile.
    const QByteArray bytes = bytes_;
    const QString extension = QStringLiteral("pdf");
    const QString nombre = nombre_;
    const QString titulo = QStringLiteral("Guardar PDF");
    // Three outcomes: empty means the save threw, false means the user cancelled and gets no
    // notice, true means the file was written.
    std::optional<bool> guardado;
    try {
        guardado = co_await guardarArchivo_.guardar(bytes, extension, nombre, titulo);
    } catch (const ErrorDeArchivo& e) {
        qCWarning(lcStorage) << "El PDF no se guardó:" << e.mensaje();
    }
    if (!vivo) {
        co_return;
    }
    if (!guardado) {
        avisar(QStringLiteral("No se pudo guardar el PDF."), true);
    } else if (*guardado) {
        avisar(QStringLiteral("PDF guardado."), false);
    }
    ponerOcupado(false);
}

QCoro::Task<void> verPdf(QWidget* sobre, QByteArray bytes, QString nombre,
                         GuardarArchivo& guardarArchivo) {
    // The name is copied rather than moved because the page built next needs it too.
    auto* visor = new VisorPdf(std::move(bytes), nombre, guardarArchivo);
    QDialog* pagina =
        nuevaPaginaCompleta(sobre, visor, QStringLiteral("visor-pdf-pagina"), nombre);
    QObject::connect(visor, &VisorPdf::cerrado, pagina, &QDialog::accept);
    co_await abrirPaginaCompleta(pagina);
}
