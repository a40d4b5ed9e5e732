/*
 * Lets a doctor find an ICD-10 diagnosis on the server or type one by hand, and shows the list a
 * document carries. The free functions hold the rules on codes, duplicates and messages, and the
 * widgets apply them. A click on a row or a button of the list view builds a whole new list and
 * hands it to the owner; the view's own list changes when the owner calls mostrar(), which
 * rebuilds the cards. Adding first waits for the dialog, whose searches are delayed and numbered
 * so that a late answer cannot replace a newer one.
 */
#include "presentation/screens/historia/diagnosticos_cie.h"

#include "core/errors/api_exception.h"
#include "core/errors/error_de_formato.h"
#include "core/offline/reglas_receta.h"
#include "core/theme/app_theme.h"
#include "core/utils/clock.h"
#include "core/utils/registro.h"
#include "data/datasources/historia_msp.h"
#include "presentation/widgets/app_card.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/content_container.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/opciones.h"
#include "presentation/widgets/preguntar.h"
#include "presentation/widgets/retirar.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <memory>
#include <utility>

QString etiquetaDeTipoCie(const QString& tipo) {
    if (tipo == u"PRE") {
        return QStringLiteral("Presuntivo");
    }
    if (tipo == u"DEF") {
        return QStringLiteral("Definitivo");
    }
    // The empty text makes the read-only rows leave the type label out altogether.
    return {};
}

std::optional<std::vector<HcDiagnostico>> conDiagnosticoAnadido(
    const std::vector<HcDiagnostico>& lista, const HcDiagnostico& nuevo) {
    // The code alone decides: a listed "J03.9" blocks another "J03.9" even when its description or
    // type differs.
    const bool yaEsta = std::any_of(lista.begin(), lista.end(), [&nuevo](const HcDiagnostico& d) {
        return d.codigo == nuevo.codigo;
    });
    if (yaEsta) {
        return std::nullopt;
    }
    // `lista` may be the view's own member, so the new diagnosis goes into a copy and the view
    // stays as it is until its owner answers.
    std::vector<HcDiagnostico> nueva = lista;
    nueva.push_back(nuevo);
    return nueva;
}

std::vector<HcDiagnostico> conTipoEnFila(std::vector<HcDiagnostico> lista, std::size_t fila,
                                         const QString& tipo) {
    // A row past the end leaves the list as it came: with two diagnoses, `fila` 2 changes nothing.
    // The list is taken by value, so the caller's own is untouched either way.
    if (fila < lista.size()) {
        lista[fila].tipo = tipo;
    }
    return lista;
}

std::vector<HcDiagnostico> sinFilaDeDiagnostico(std::vector<HcDiagnostico> lista,
                                                std::size_t fila) {
    // erase() on end() is undefined, so an index past the last diagnosis must stop here. The cast
    // below is there because iterator offsets are signed.
    if (fila < lista.size()) {
        lista.erase(lista.begin() + std::ptrdiff_t(fila));
    }
    return lista;
}

QString codigoDesdeLaBusqueda(const QString& buscado) {
    // Compiled once, on the first call. It is anchored at the start alone, so "j03.9" gives
    // "J03.9" and "a09 x" gives "A09 X", while "dolor" or a lone "j" gives nothing.
    static const QRegularExpression kEmpiezaComoCodigo(QStringLiteral("^[A-Za-z]\\d"));
    const QString limpio = buscado.trimmed();
    return kEmpiezaComoCodigo.match(limpio).hasMatch() ? limpio.toUpper() : QString();
}

std::optional<QString> errorDeCodigoCie(const QString& codigo) {
    // The check runs on the normalised code, the same form diagnosticoEscrito() stores, so what
    // passes here is what ends up in the diagnosis.
    if (tieneFormaCie10(normalizarCie10(codigo))) {
        return std::nullopt;
    }
    return QStringLiteral("Letra, dos cifras y, si hay, el detalle: J03.9, A09.");
}

std::optional<QString> errorDeDescripcionCie(const QString& descripcion) {
    if (descripcion.trimmed().isEmpty()) {
        return QStringLiteral("Escribe la descripción.");
    }
    return std::nullopt;
}

std::optional<HcDiagnostico> diagnosticoEscrito(const QString& codigo, const QString& descripcion) {
    // These are the checks behind the messages under the fields, so a diagnosis cannot be accepted
    // while one of them has something to say.
    if (errorDeCodigoCie(codigo) || errorDeDescripcionCie(descripcion)) {
        return std::nullopt;
    }
    // Typing by hand offers no choice of type. "PRE" is the starting value, which the toggle on
    // the diagnosis card can change afterwards.
    return HcDiagnostico{.codigo = normalizarCie10(codigo),
                         .descripcion = descripcion.trimmed(),
                         .tipo = QStringLiteral("PRE")};
}

QString avisoSinResultadosCie(const QString& buscado) {
    return buscado.trimmed().isEmpty()
               ? QStringLiteral("Escribe para buscar entre los diagnósticos frecuentes.")
               : QStringLiteral("No está entre los frecuentes. Escríbelo a mano.");
}

int altoDelBuscadorCie(int altoDeVentana, int teclado) {
    // With no keyboard, a window 600 high gives 340; one 800 high would give 540 and is held at
    // 420; one 400 high would give 140 and is raised to 180. A height of 0, used when there is no
    // window, also gives 180.
    return std::clamp(altoDeVentana - teclado - 260, 180, 420);
}

namespace {

constexpr std::chrono::milliseconds kPausaDeBusquedaCie{300};
// Both the content's preferred width and the base of the sheet's width, which adds 48 for the
// padding: 568 in all.
constexpr int kAnchoDelBuscadorCie = 520;
// The code columns of the results and of the list's cards.
constexpr int kColumnaDeCodigoEnResultados = 56;
constexpr int kColumnaDeCodigoEnTarjeta = 62;
// From this card width the type sits on the line of the code and the description.
constexpr int kTarjetaEnUnaLinea = 560;

// A label inside a row that the row's tap goes through.
QLabel* transparenteCie(QLabel* etiqueta) {
    etiqueta->setAttribute(Qt::WA_TransparentForMouseEvents);
    return etiqueta;
}

QLabel* codigoEnColumna(const QString& codigo, int ancho, QWidget* parent) {
    QLabel* c = tituloDeTarjeta(codigo, parent);
    // Without wrapping, a long code stays in one piece and the minimum width below can grow to fit
    // it.
    c->setWordWrap(false);
    // A column for the usual codes; a longer one widens its own row rather than being cut.
    c->setMinimumWidth(ancho);
    return c;
}

// The dialog's content: the search page (field and results) and the manual page (code and
// description), with the search's timer and its request counter. The sheet's mode button and
// "Añadir" are handed in by usar().
class BuscadorCie final : public QWidget {
public:
    BuscadorCie(BusquedaCie10 busqueda, Clock& reloj, QWidget* ventana, QWidget* parent)
        : QWidget(parent), busqueda_(std::move(busqueda)), reloj_(reloj), ventana_(ventana) {
        setObjectName(QStringLiteral("cie-contenido"));
        paginas_ = new QStackedLayout(this);
        paginas_->setContentsMargins(0, 0, 0, 0);
        // The order fixes the page numbers cambiarModo() uses: 0 for the search and 1 for typing
        // by hand.
        paginas_->addWidget(paginaDeBusqueda());
        paginas_->addWidget(paginaAMano());
        if (ventana_) {
            // The content has a fixed height taken from this window, so it has to hear when the
            // window is resized. Qt drops the filter by itself once either object is destroyed.
            ventana_->installEventFilter(this);
        }
        medir();
        // Has to come after the pages are built: it reads the search field and fills the area that
        // paginaDeBusqueda() creates. With no results yet, it shows the hint to start typing.
        pintarResultados();
    }

    QLineEdit* campoBuscar() const { return buscar_; }

    // The sheet's buttons, and what ends the dialog with a diagnosis.
    void usar(QPushButton* modo, QPushButton* aceptar,
              std::function<void(const HcDiagnostico&)> terminar) {
        modo_ = modo;
        aceptar_ = aceptar;
        terminar_ = std::move(terminar);
        // Push buttons inside a QDialog are auto-default, so Enter in a text field could press
        // this one and switch the page under the doctor.
        modo_->setAutoDefault(false);
        connect(modo_, &QPushButton::clicked, this, [this] { cambiarModo(); });
        connect(aceptar_, &QPushButton::clicked, this, [this] { aceptarAMano(); });
        // The buttons arrive after the constructor has run, so this first painting is what hides
        // "Añadir" while the search page is showing.
        pintarModo();
    }

    // The dialog has closed: nothing more is asked, and an answer still on its way is dropped.
    void cerrar() {
        // The three steps cover different moments: the timer that has not fired, the request
        // already sent, whose number is now old, and through `cerrado_` any request that would
        // take a newer number later.
        espera_.cancel();
        ++pedidos_;
        cerrado_ = true;
    }

    QSize sizeHint() const override { return {kAnchoDelBuscadorCie, alto_}; }
    QSize minimumSizeHint() const override { return {200, alto_}; }

protected:
    bool eventFilter(QObject* vigilado, QEvent* evento) override {
        if (vigilado == ventana_ && evento->type() == QEvent::Resize) {
            medir();
        }
        // The resize is merely watched here; the base class lets it go on to the window.
        return QWidget::eventFilter(vigilado, evento);
    }

private:
    // Fixed to the window's height: the results scroll inside it.
    void medir() {
        // `alto_` is set before updateGeometry(), because the size hints read it when the layout
        // asks again.
        alto_ = altoDelBuscadorCie(ventana_ ? ventana_->height() : 0);
        setFixedHeight(alto_);
        updateGeometry();
    }

    QWidget* paginaDeBusqueda() {
        const AppTheme& tema = AppTheme::of(this);
        auto* pagina = new QWidget(this);
        auto* columna = new QVBoxLayout(pagina);
        columna->setContentsMargins(0, 0, 0, 0);
        columna->setSpacing(6);
        const QString etiqueta = QStringLiteral("Buscar por palabras o por código");
        QLabel* rotuloDeBuscar = etiquetaDeCampo(etiqueta, pagina);
        columna->addWidget(rotuloDeBuscar);
        buscar_ = new QLineEdit(pagina);
        buscar_->setObjectName(QStringLiteral("cie-buscar"));
        buscar_->setAccessibleName(etiqueta);
        buscar_->setPlaceholderText(QStringLiteral("dolor de garganta, J03…"));
        buscar_->addAction(icono(Icono::lupa, tema.onSurfaceVariant), QLineEdit::LeadingPosition);
        rotuloDeBuscar->setBuddy(buscar_);
        // The progress at the field's end, where typing never runs under it.
        auto* fin = new QHBoxLayout(buscar_);
        fin->setContentsMargins(0, 0, 12, 0);
        fin->addStretch();
        buscando_ = new QProgressBar(buscar_);
        buscando_->setObjectName(QStringLiteral("cie-buscando"));
        // An empty range turns the bar into a busy indicator, as the search has no measurable
        // progress.
        buscando_->setRange(0, 0);
        buscando_->setTextVisible(false);
        buscando_->setFixedSize(24, 4);
        buscando_->hide();
        fin->addWidget(buscando_, 0, Qt::AlignVCenter);
        const QMargins margenes = buscar_->textMargins();
        // 36 is the bar's 24 plus the 12 of margin to its right, so the text ends where the bar
        // begins.
        buscar_->setTextMargins(margenes.left(), margenes.top(), 36, margenes.bottom());
        // Only the doctor's typing searches: textEdited, not a text set by the program.
        connect(buscar_, &QLineEdit::textEdited, this, [this] {
            // The handle is kept so that cerrar() can cancel a search still waiting for its pause.
            espera_ = reloj_.singleShot(kPausaDeBusquedaCie, this, [this] { buscar(); });
        });
        // Unlike the search, the hint follows every change of the text, whoever makes it, since it
        // just rewrites a label.
        connect(buscar_, &QLineEdit::textChanged, this, [this] { pintarAviso(); });
        columna->addWidget(buscar_);
        // Holds one piece at a time, either the hint or the scrolling results, which
        // pintarResultados() swaps.
        zona_ = new QVBoxLayout;
        zona_->setContentsMargins(0, 4, 0, 0);
        columna->addLayout(zona_, 1);
        return pagina;
    }

    QWidget* paginaAMano() {
        auto* pagina = new QWidget(this);
        auto* columna = new QVBoxLayout(pagina);
        columna->setContentsMargins(0, 0, 0, 0);
        columna->setSpacing(6);
        // Builds the label, the field and the error line in the same way for both fields. The
        // error label goes back through the reference, straight into the member, and its key
        // derives from the field's: "cie-codigo" gives "cie-codigo-error".
        const auto campo = [pagina, columna](const QString& etiqueta, const QString& clave,
                                             QLabel*& error) {
            QLabel* rotuloDelCampo = etiquetaDeCampo(etiqueta, pagina);
            columna->addWidget(rotuloDelCampo);
            auto* linea = new QLineEdit(pagina);
            linea->setObjectName(clave);
            linea->setAccessibleName(etiqueta);
            rotuloDelCampo->setBuddy(linea);
            columna->addWidget(linea);
            error = lineaDeError(pagina);
            error->setObjectName(clave + QStringLiteral("-error"));
            columna->addWidget(error);
            return linea;
        };
        codigo_ =
            campo(QStringLiteral("Código CIE-10"), QStringLiteral("cie-codigo"), errorCodigo_);
        codigo_->setPlaceholderText(QStringLiteral("J03.9"));
        codigo_->setInputMethodHints(Qt::ImhUppercaseOnly | Qt::ImhNoPredictiveText);
        columna->addSpacing(6);
        descripcion_ = campo(QStringLiteral("Descripción"), QStringLiteral("cie-descripcion"),
                             errorDescripcion_);
        columna->addStretch();
        // Connected once both fields exist, because pintarMensajes() reads the two of them
        // whichever one changed.
        for (QLineEdit* l : {codigo_, descripcion_}) {
            connect(l, &QLineEdit::textChanged, this, [this] { pintarMensajes(); });
        }
        return pagina;
    }

    QCoro::Task<void> buscar() {
        const QPointer<BuscadorCie> vivo(this);
        // Numbers the request so that its answer can be recognised. If "dolor" is request 1 and
        // "dolor de" is request 2, `pedidos_` is 2 when the answer to 1 arrives, and that answer
        // is dropped even if it comes last.
        const int pedido = ++pedidos_;
        const QString texto = buscar_->text().trimmed();
        // Nothing is asked for a blank text. The counter has already moved, so an answer still on
        // its way for the earlier text cannot fill the list again.
        if (texto.isEmpty()) {
            resultados_.clear();
            buscandoAhora_ = false;
            pintarResultados();
            co_return;
        }
        buscandoAhora_ = true;
        buscando_->show();
        // A copy: the search may outlive this dialog.
        const BusquedaCie10 busqueda = busqueda_;
        // Stays empty when the search fails, which differs from an answer with no diagnoses: a
        // failure keeps the results already shown, an empty answer clears them.
        std::optional<std::vector<HcDiagnostico>> respuesta;
        try {
            std::vector<HcDiagnostico> dados = co_await busqueda(texto);
            respuesta = std::move(dados);
        } catch (const ApiException& e) {
            // The doctor can type again or write the diagnosis by hand.
            qCInfo(lcUi) << "ICD-10 search failed:" << e.toString();
        } catch (const ErrorDeFormato& e) {
            qCWarning(lcUi) << "ICD-10 search answer unreadable:" << e.what();
        }
        // `vivo` is tested first because the other two conditions read members of this widget,
        // which may be gone after the wait. A superseded request also leaves the progress bar
        // alone, as the newer one is in charge of it.
        if (!vivo || cerrado_ || pedido != pedidos_) {
            co_return;
        }
        buscandoAhora_ = false;
        if (respuesta) {
            resultados_ = std::move(*respuesta);
        }
        pintarResultados();
    }

    void pintarResultados() {
        buscando_->setVisible(buscandoAhora_);
        QWidget* nueva = nullptr;
        // The old hint belongs to the piece about to be replaced. Clearing the pointer keeps
        // pintarAviso() from writing to it when results take its place.
        aviso_ = nullptr;
        if (resultados_.empty()) {
            auto* lugar = new QWidget;
            auto* columna = new QVBoxLayout(lugar);
            columna->setContentsMargins(0, 8, 0, 0);
            aviso_ = rotulo(avisoSinResultadosCie(buscar_->text()), lugar, "apagado");
            aviso_->setObjectName(QStringLiteral("cie-vacio"));
            columna->addWidget(aviso_);
            columna->addStretch();
            nueva = lugar;
        } else {
            nueva = listaDeResultados();
        }
        // The piece returned is kept, so that the next painting knows which one to replace.
        resultadosPieza_ = reemplazarPieza(zona_, resultadosPieza_, nueva);
    }

    QWidget* listaDeResultados() {
        auto* lienzo = new QWidget;
        auto* columna = new QVBoxLayout(lienzo);
        columna->setContentsMargins(0, 0, 0, 0);
        columna->setSpacing(0);
        for (const HcDiagnostico& d : resultados_) {
            // The whole row is one button, so a tap anywhere on the code or the description
            // chooses that diagnosis.
            QPushButton* fila = renglonPulsable(QStringLiteral("cie-") + d.codigo, lienzo);
            fila->setAccessibleName(d.codigo + QStringLiteral(", ") + d.descripcion);
            auto* linea = new QHBoxLayout(fila);
            linea->setContentsMargins(8, 6, 8, 6);
            linea->setSpacing(8);
            linea->addWidget(
                transparenteCie(codigoEnColumna(d.codigo, kColumnaDeCodigoEnResultados, fila)), 0,
                Qt::AlignTop);
            linea->addWidget(transparenteCie(rotulo(d.descripcion, fila)), 1, Qt::AlignVCenter);
            // A copy: choosing closes the sheet, which takes this list with it.
            connect(fila, &QPushButton::clicked, this, [this, elegido = d] {
                if (terminar_) {
                    terminar_(elegido);
                }
            });
            columna->addWidget(fila);
        }
        columna->addStretch();
        QScrollArea* desplazable = desplazableSinMarco(lienzo);
        desplazable->setObjectName(QStringLiteral("cie-resultados"));
        desplazable->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // On the sheet's own surface, not the page's colour.
        desplazable->viewport()->setAutoFillBackground(false);
        lienzo->setAutoFillBackground(false);
        return desplazable;
    }

    // The empty list's line follows the field as it is typed, before any answer.
    void pintarAviso() {
        if (aviso_) {
            aviso_->setText(avisoSinResultadosCie(buscar_->text()));
        }
    }

    void cambiarModo() {
        aMano_ = !aMano_;
        if (aMano_) {
            // A code already typed is kept when the doctor goes back to the search and returns. An
            // empty field takes "J03" from a search for "j03", and stays empty after a search for
            // words.
            if (codigo_->text().isEmpty()) {
                codigo_->setText(codigoDesdeLaBusqueda(buscar_->text()));
            }
            paginas_->setCurrentIndex(1);
            codigo_->setFocus(Qt::OtherFocusReason);
        } else {
            paginas_->setCurrentIndex(0);
            buscar_->setFocus(Qt::OtherFocusReason);
        }
        pintarModo();
    }

    void pintarModo() {
        // Until usar() hands the buttons in, there is nothing to paint.
        if (!modo_) {
            return;
        }
        modo_->setText(aMano_ ? QStringLiteral("Buscar") : QStringLiteral("Escribirlo a mano"));
        // On the search page a tap on a result ends the dialog, so "Añadir" has a use just for the
        // diagnosis typed by hand.
        aceptar_->setVisible(aMano_);
        pintarMensajes();
    }

    void pintarMensajes() {
        // Before the first press of "Añadir" both messages are withheld, so an untouched form
        // shows no errors. From then on they follow the typing and disappear as each field becomes
        // valid.
        const std::optional<QString> delCodigo =
            intento_ ? errorDeCodigoCie(codigo_->text()) : std::nullopt;
        const std::optional<QString> deLaDescripcion =
            intento_ ? errorDeDescripcionCie(descripcion_->text()) : std::nullopt;
        mostrarError(errorCodigo_, codigo_, delCodigo);
        mostrarError(errorDescripcion_, descripcion_, deLaDescripcion);
    }

    void aceptarAMano() {
        // Set before painting, or the messages for this first attempt would stay hidden. If a
        // field is wrong, the dialog remains open with its message.
        intento_ = true;
        pintarMensajes();
        const std::optional<HcDiagnostico> escrito =
            diagnosticoEscrito(codigo_->text(), descripcion_->text());
        if (escrito && terminar_) {
            terminar_(*escrito);
        }
    }

    BusquedaCie10 busqueda_;
    Clock& reloj_;
    // The window belongs to someone else and may be destroyed first; the pointer then becomes null
    // and medir() falls back to the minimum height.
    QPointer<QWidget> ventana_;
    std::function<void(const HcDiagnostico&)> terminar_;
    TimerHandle espera_;
    std::vector<HcDiagnostico> resultados_;
    bool buscandoAhora_ = false;
    bool aMano_ = false;
    bool intento_ = false;
    bool cerrado_ = false;
    // Number of the newest request. buscar() and cerrar() both advance it, which makes every
    // earlier request stale.
    int pedidos_ = 0;
    int alto_ = 180;

    QStackedLayout* paginas_ = nullptr;
    QLineEdit* buscar_ = nullptr;
    QProgressBar* buscando_ = nullptr;
    QVBoxLayout* zona_ = nullptr;
    QWidget* resultadosPieza_ = nullptr;
    // Null while results are listed; otherwise the hint inside the current piece.
    QLabel* aviso_ = nullptr;
    QLineEdit* codigo_ = nullptr;
    QLineEdit* descripcion_ = nullptr;
    QLabel* errorCodigo_ = nullptr;
    QLabel* errorDescripcion_ = nullptr;
    QPushButton* modo_ = nullptr;
    QPushButton* aceptar_ = nullptr;
};

// The inside of a diagnosis card: code and description, then the type (and the remove button)
// on the same line from kTarjetaEnUnaLinea of card width, on a line of its own below it
// otherwise.
class FilaDeDiagnosticoCie final : public QWidget {
public:
    FilaDeDiagnosticoCie(const HcDiagnostico& d, int indice, QWidget* parent) : QWidget(parent) {
        rejilla_ = new QGridLayout(this);
        rejilla_->setContentsMargins(0, 0, 0, 0);
        rejilla_->setHorizontalSpacing(12);
        rejilla_->setVerticalSpacing(8);
        const QString n = QString::number(indice);
        // Code and description start on one line, whatever the height of the type beside them.
        auto* textos = new QWidget(this);
        auto* linea = new QHBoxLayout(textos);
        linea->setContentsMargins(0, 0, 0, 0);
        linea->setSpacing(12);
        QLabel* codigo = codigoEnColumna(d.codigo, kColumnaDeCodigoEnTarjeta, textos);
        codigo->setObjectName(QStringLiteral("diagnostico-codigo-") + n);
        linea->addWidget(codigo, 0, Qt::AlignTop);
        QLabel* descripcion = rotulo(d.descripcion, textos);
        descripcion->setObjectName(QStringLiteral("diagnostico-descripcion-") + n);
        linea->addWidget(descripcion, 1, Qt::AlignTop);
        rejilla_->addWidget(textos, 0, 0, Qt::AlignVCenter);
        rejilla_->setColumnStretch(0, 1);
        cola_ = new QWidget(this);
        cola_->setObjectName(QStringLiteral("diagnostico-cola-") + n);
        colaFila_ = new QHBoxLayout(cola_);
        colaFila_->setContentsMargins(0, 0, 0, 0);
        colaFila_->setSpacing(4);
        // The width is not known yet, so the row starts with its tail below the text;
        // resizeEvent() moves it up if there is room.
        colocar(false);
    }

    QHBoxLayout* cola() const { return colaFila_; }
    QWidget* colaWidget() const { return cola_; }

protected:
    void resizeEvent(QResizeEvent* evento) override {
        QWidget::resizeEvent(evento);
        // The limit applies to the parent card, which is wider than this row by its margins.
        // Without a parent, the row's own width decides.
        const QWidget* tarjeta = parentWidget();
        colocar((tarjeta ? tarjeta->width() : width()) >= kTarjetaEnUnaLinea);
    }

private:
    void colocar(bool enUnaLinea) {
        // Skips the work while the width stays on the same side of the limit, so rearranging from
        // a resize does not repeat itself. `puesta_` lets the first call through, since
        // `enUnaLinea_` already starts as false.
        if (puesta_ && enUnaLinea == enUnaLinea_) {
            return;
        }
        puesta_ = true;
        enUnaLinea_ = enUnaLinea;
        // This takes the tail out of the grid without destroying it, so its toggle and button keep
        // their state and connections.
        rejilla_->removeWidget(cola_);
        if (enUnaLinea) {
            rejilla_->addWidget(cola_, 0, 1, Qt::AlignVCenter | Qt::AlignRight);
        } else {
            rejilla_->addWidget(cola_, 1, 0, 1, 2, Qt::AlignLeft | Qt::AlignVCenter);
        }
    }

    QGridLayout* rejilla_ = nullptr;
    QWidget* cola_ = nullptr;
    QHBoxLayout* colaFila_ = nullptr;
    bool puesta_ = false;
    bool enUnaLinea_ = false;
};

}  // namespace

QCoro::Task<std::optional<HcDiagnostico>> buscarDiagnostico(QWidget* contexto,
                                                            BusquedaCie10 busqueda, Clock& reloj) {
    HojaDeDialogo h = hojaDeDialogo(QStringLiteral("Diagnóstico CIE-10"));
    // The content measures itself against the window behind the sheet, hence contexto->window()
    // and not the sheet.
    auto* contenido = new BuscadorCie(std::move(busqueda), reloj, contexto->window(), h.raiz);
    h.columna->addWidget(contenido, 1);
    QPushButton* modo =
        h.boton(QStringLiteral("Escribirlo a mano"), QStringLiteral("cie-a-mano"), "text");
    QPushButton* cancelar =
        h.boton(QStringLiteral("Cancelar"), QStringLiteral("cie-cancelar"), "text");
    QPushButton* aceptar =
        h.boton(QStringLiteral("Añadir"), QStringLiteral("cie-aceptar"), "filled");
    // The content area and the column's padding on either side.
    AppSheet* hoja = h.hoja(contexto, QStringLiteral("cie"), kAnchoDelBuscadorCie + 48);
    // Read once accepted: the sheet and its content go when it finishes.
    auto elegido = std::make_shared<std::optional<HcDiagnostico>>();
    // The choice is stored before accept(), because finishing the sheet is what lets the wait
    // below go on and read it.
    contenido->usar(modo, aceptar, [hoja, elegido](const HcDiagnostico& d) {
        *elegido = d;
        hoja->accept();
    });
    QObject::connect(cancelar, &QPushButton::clicked, hoja, &QDialog::reject);
    // However the sheet ends, the content stops its timer and ignores late answers, even if it is
    // destroyed some time afterwards.
    QObject::connect(hoja, &QDialog::finished, contenido, [contenido] { contenido->cerrar(); });
    // Opening and waiting are separate steps so that the focus can be put in the search field in
    // between; awaiting at once would leave that for after the sheet closes.
    QCoro::Task<int> fin = hoja->abrir();
    contenido->campoBuscar()->setFocus(Qt::PopupFocusReason);
    const int resultado = co_await fin;
    // Anything other than acceptance gives none, whether it came from the cancel button or from
    // dismissing the sheet.
    co_return resultado == QDialog::Accepted ? *elegido : std::nullopt;
}

ListaDeDiagnosticos::ListaDeDiagnosticos(std::vector<HcDiagnostico> diagnosticos,
                                         BusquedaCie10 busqueda, Clock& reloj, AlCambiar alCambiar,
                                         std::optional<QString> error, QWidget* parent)
    : QWidget(parent),
      diagnosticos_(std::move(diagnosticos)),
      busqueda_(std::move(busqueda)),
      reloj_(reloj),
      alCambiar_(std::move(alCambiar)),
      error_(std::move(error)) {
    setObjectName(QStringLiteral("diagnosticos"));
    columna_ = new QVBoxLayout(this);
    columna_->setContentsMargins(0, 0, 0, 12);
    columna_->setSpacing(0);
    construir();
}

void ListaDeDiagnosticos::mostrar(std::vector<HcDiagnostico> diagnosticos,
                                  std::optional<QString> error) {
    // Does not call `alCambiar_`, so the owner can call this from inside its own callback without
    // starting another round.
    diagnosticos_ = std::move(diagnosticos);
    error_ = std::move(error);
    construir();
}

void ListaDeDiagnosticos::construir() {
    if (cuerpo_) {
        // It may hold the button whose click led here.
        retirar(cuerpo_);
        // The hidden case below returns without a new body, so the pointer must not be left on the
        // retired one.
        cuerpo_ = nullptr;
    }
    // Read-only and empty: nothing, not even the space below.
    const bool nada = !editable() && diagnosticos_.empty();
    if (nada) {
        hide();
        // Remembers that the hiding was done here, so that a later list with diagnoses undoes this
        // one and not a hide() by the owner.
        ocultaPorVacia_ = true;
        return;
    }
    if (ocultaPorVacia_) {
        ocultaPorVacia_ = false;
        // Calling show() on a widget without a parent would open it as a window of its own.
        if (parentWidget()) {
            show();
        } else {
            // Back to a new widget's state: shown with the parent it gets.
            setAttribute(Qt::WA_WState_ExplicitShowHide, false);
        }
    }
    const AppTheme& tema = AppTheme::of(this);
    cuerpo_ = new QWidget(this);
    auto* columna = new QVBoxLayout(cuerpo_);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(8);

    auto* cabeza = new QHBoxLayout;
    cabeza->setSpacing(8);
    QLabel* titulo = etiquetaDeCampo(editable() ? QStringLiteral("Diagnóstico (CIE-10) *")
                                                : QStringLiteral("Diagnóstico (CIE-10)"),
                                     cuerpo_);
    titulo->setObjectName(QStringLiteral("diagnostico-titulo"));
    cabeza->addWidget(titulo, 1, Qt::AlignVCenter);
    if (editable()) {
        auto* botonAnadir =
            new QPushButton(icono(Icono::mas, tema.primary), QStringLiteral("Añadir"), cuerpo_);
        botonAnadir->setObjectName(QStringLiteral("diagnostico-anadir"));
        botonAnadir->setProperty("variante", QStringLiteral("text"));
        botonAnadir->setAutoDefault(false);
        connect(botonAnadir, &QPushButton::clicked, this, [this] { anadir(); });
        cabeza->addWidget(botonAnadir, 0, Qt::AlignVCenter);
    }
    columna->addLayout(cabeza);

    // An empty list gets this far just in an editable view, as the read-only one has already
    // returned.
    if (diagnosticos_.empty()) {
        QLabel* vacio = notaPequena(QStringLiteral("Sin diagnóstico todavía. Búscalo por palabras "
                                                   "(«dolor de garganta») o por código («J03»)."),
                                    cuerpo_);
        vacio->setObjectName(QStringLiteral("diagnostico-vacio"));
        columna->addWidget(vacio);
    }

    for (std::size_t i = 0; i < diagnosticos_.size(); ++i) {
        const HcDiagnostico& d = diagnosticos_[i];
        const QString n = QString::number(i);
        // Created without a parent because it is handed to its card further down.
        auto* fila = new FilaDeDiagnosticoCie(d, int(i), nullptr);
        if (editable()) {
            auto* tipo = new SegmentedButton(
                {Opcion{QStringLiteral("PRE"), QStringLiteral("Presuntivo"),
                        QStringLiteral("diagnostico-tipo-") + n + QStringLiteral("-PRE")},
                 Opcion{QStringLiteral("DEF"), QStringLiteral("Definitivo"),
                        QStringLiteral("diagnostico-tipo-") + n + QStringLiteral("-DEF")}},
                false, fila->colaWidget());
            tipo->setObjectName(QStringLiteral("diagnostico-tipo-") + n);
            // Set before `cambiado` is connected, so showing the stored type cannot reach the
            // owner as a change.
            tipo->setSeleccion(d.tipo);
            for (int s = 0; s < tipo->count(); ++s) {
                tipo->segmento(s)->setProperty("compacto", true);
                tipo->segmento(s)->setAutoDefault(false);
            }
            // Capturing the row number works because mostrar(), which replaces the list, also
            // rebuilds the rows: a live button's index matches the list shown. The change is made
            // on a copy and goes to the owner.
            connect(tipo, &SegmentedButton::cambiado, this, [this, i](int, const QString& valor) {
                cambiar(conTipoEnFila(diagnosticos_, i, valor));
            });
            fila->cola()->addWidget(tipo);
            QToolButton* quitar = botonDeIcono(Icono::cerrar, QStringLiteral("Quitar"),
                                               QStringLiteral("diagnostico-quitar-") + n,
                                               fila->colaWidget(), tema.onSurfaceVariant);
            connect(quitar, &QToolButton::clicked, this,
                    [this, i] { cambiar(sinFilaDeDiagnostico(diagnosticos_, i)); });
            fila->cola()->addWidget(quitar);
        } else {
            const QString etiqueta = etiquetaDeTipoCie(d.tipo);
            // A type that is neither "PRE" nor "DEF" has no label, and the tail of the row stays
            // empty.
            if (!etiqueta.isEmpty()) {
                QLabel* tipo = rotulo(etiqueta, fila->colaWidget(), "apagado");
                tipo->setWordWrap(false);
                tipo->setObjectName(QStringLiteral("diagnostico-tipo-") + n);
                fila->cola()->addWidget(tipo);
            }
        }
        auto* tarjeta = new AppCard(fila, QMargins(12, 10, 8, 10), {}, cuerpo_);
        tarjeta->setObjectName(QStringLiteral("diagnostico-") + n);
        columna->addWidget(tarjeta);
    }

    if (error_) {
        QLabel* error = rotulo(*error_, cuerpo_, "error");
        error->setFont(tema.textStyle(TextStyle::bodySmall, error->font()));
        error->setObjectName(QStringLiteral("diagnostico-error"));
        columna->addWidget(error);
    }
    columna_->addWidget(cuerpo_);
}

void ListaDeDiagnosticos::cambiar(std::vector<HcDiagnostico> nueva) {
    // A read-only view has no owner's callback to hand the list to.
    if (!alCambiar_) {
        return;
    }
    // A copy: the owner may replace this view from inside.
    const AlCambiar alCambiar = alCambiar_;
    alCambiar(std::move(nueva));
}

QCoro::Task<void> ListaDeDiagnosticos::anadir() {
    const QPointer<ListaDeDiagnosticos> vivo(this);
    const BusquedaCie10 busqueda = busqueda_;
    std::optional<HcDiagnostico> elegido = co_await buscarDiagnostico(this, busqueda, reloj_);
    // The view may have been replaced while the dialog was open, so this comes before any member
    // is read again.
    if (!vivo || !elegido) {
        co_return;
    }
    // Uses the list as it stands now, after the dialog, so that changes the owner showed in the
    // meantime are kept.
    std::optional<std::vector<HcDiagnostico>> nueva =
        conDiagnosticoAnadido(diagnosticos_, *elegido);
    // Choosing a code already listed ends here without calling the owner, and the list stays as it
    // was.
    if (nueva) {
        cambiar(std::move(*nueva));
    }
}
