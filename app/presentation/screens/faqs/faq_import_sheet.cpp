/*
 * Lets the user paste rows of questions and answers, shows how each line was understood and
 * imports the valid ones. Every change of the text runs the parser again; its result is kept in
 * one shared state, from which the summary pills, the row list and the import button are
 * refreshed. The list is a flat model of the parsed rows plus a delegate that paints them.
 * Importing hands the valid rows and the chosen duplicate rule to the provider, and the sheet
 * closes only if that succeeds. The opening coroutine then turns the dialog's end code into true,
 * false or no value.
 */
#include "presentation/screens/faqs/faq_import_sheet.h"

#include "core/theme/app_theme.h"
#include "core/theme/responsive.h"
#include "presentation/providers/faq_provider.h"
#include "presentation/screens/faqs/faq_import_sheet_partes.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/content_container.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/opciones.h"

#include <QClipboard>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Green marks rows that can be imported and red marks rows with an error. The summary pills and
// the row delegate share both colours, so a count and its rows match.
const QColor kVerdeDeImportacion(0x16, 0xA3, 0x4A);
const QColor kRojoDeImportacion(0xDC, 0x26, 0x26);

// "Cancelar" and the close button end the sheet with this code; a dismissal with Rejected.
constexpr int kCerradaConNo = 2;

// Two entries of four tab-separated columns: question, answer, keywords, category. The answers and
// keywords contain commas, which must not split columns. The string is static, so the returned
// reference stays valid.
const QString& ejemploDeImportacion() {
    static const QString ejemplo = QStringLiteral(
        "¿Cuánto cuesta el envío?\tEl envío es gratuito a partir de 50 €. Por debajo cuesta "
        "4,95 €.\tprecio envio, gastos de envio\tEnvíos\n"
        "¿Hacéis descuentos a estudiantes?\tSí, un 10% presentando el carné de estudiante "
        "vigente.\tdescuento, estudiante, carne\tPrecios");
    return ejemplo;
}

// A tinted rounded label with an icon, a text and a colour.
class Pildora : public QWidget {
public:
    Pildora(QWidget* parent) : QWidget(parent) {}
    // Sets icon, text and colour together. The width hint depends on the text, so the layout has
    // to be told as well as the paint; without updateGeometry() a longer text could be cut off.
    void poner(Icono figura, const QString& texto, const QColor& color) {
        figura_ = figura;
        texto_ = texto;
        color_ = color;
        // The text is painted rather than held by a child label, so this property lets it be read
        // through a plain QWidget.
        setProperty("texto", texto);
        updateGeometry();
        update();
    }
    const QString& texto() const { return texto_; }
    const QColor& color() const { return color_; }
    // Measured in bold because paintEvent() draws in bold. The extra 40 covers the 28 px left of
    // the text, the 8 px right of it and 4 spare: a text 100 px wide asks for 140 and gets 104 to
    // draw in.
    QSize sizeHint() const override {
        QFont f = font();
        f.setBold(true);
        return {QFontMetrics(f).horizontalAdvance(texto_) + 40, 26};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fondo = color_;
        fondo.setAlphaF(0.12);
        QPainterPath forma;
        // A radius of half the height makes the ends round: 13 at the hinted height of 26.
        forma.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        p.fillPath(forma, fondo);
        // The icon covers x 9 to 23, and the text below starts at 28, which leaves a gap of 5 px.
        // Move one and the other, and sizeHint(), must follow.
        pintarIcono(p, figura_, QRectF(9, (height() - 14) / 2.0, 14, 14), color_);
        p.setPen(color_);
        QFont f = font();
        f.setBold(true);
        p.setFont(f);
        p.drawText(rect().adjusted(28, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft, texto_);
    }

private:
    Icono figura_ = Icono::checkCirculo;
    QString texto_;
    QColor color_;
};

// State shared by the signal handlers and the running import, held through a shared_ptr. The
// widget pointers do not own anything: the widgets belong to the sheet's tree, so this struct can
// outlive them and they must not be touched once the sheet is gone.
struct Hoja {
    FaqProvider* provider = nullptr;
    // The last parse of the text. The import reads its rows from here and not from the text field,
    // so it has to be renewed on every text change.
    FaqImportPreview vista;
    QPlainTextEdit* texto = nullptr;
    QWidget* resultado = nullptr;
    Pildora* listas = nullptr;
    Pildora* problemas = nullptr;
    QLabel* separador = nullptr;
    FilasDeImportacion* filas = nullptr;
    SegmentedButton* regla = nullptr;
    QPushButton* importar = nullptr;
    QProgressBar* giro = nullptr;
};

// Runs after each parse and whenever the provider reports a change. While saving, the label gives
// way to the spinner and the button is disabled, so a click cannot start a second import.
// Otherwise 3 valid rows give "Importar 3", and none gives a disabled "Importar".
void mostrarBoton(Hoja& h) {
    const bool guardando = h.provider->saving();
    const qsizetype validas = std::ssize(h.vista.valid());
    h.giro->setVisible(guardando);
    if (guardando) {
        h.importar->setText(QString());
    } else {
        h.importar->setText(validas > 0 ? QStringLiteral("Importar ") + QString::number(validas)
                                        : QStringLiteral("Importar"));
    }
    h.importar->setEnabled(!guardando && validas > 0);
}

// Parses the whole text again and refreshes everything that depends on it. The preview must be
// stored first, because the widgets below and mostrarBoton() read it.
void analizar(Hoja& h) {
    h.vista = FaqImportParser::parse(h.texto->toPlainText());
    const qsizetype validas = std::ssize(h.vista.valid());
    const qsizetype malas = std::ssize(h.vista.invalid());
    h.resultado->setVisible(!h.vista.isEmpty());
    // Only a count of 1 takes the singular: "1 lista para importar", but "0 listas" and "3
    // listas". With nothing to import the pill turns from green to the theme's muted colour.
    h.listas->poner(Icono::checkCirculo,
                    QString::number(validas) + QStringLiteral(" lista") +
                        (validas == 1 ? QString() : QStringLiteral("s")) +
                        QStringLiteral(" para importar"),
                    validas > 0 ? kVerdeDeImportacion : AppTheme::of(h.texto).onSurfaceVariant);
    h.problemas->poner(Icono::errorContorno,
                       QString::number(malas) + QStringLiteral(" con problemas"),
                       kRojoDeImportacion);
    h.problemas->setVisible(malas > 0);
    h.separador->setText(QStringLiteral("Separador: ") + h.vista.separatorName);
    // The model gets its own copy of the rows, good and bad alike; the preview keeps its own for
    // the import.
    h.filas->setFilas(h.vista.rows);
    mostrarBoton(h);
}

// Fixed help text on the expected format. It names the separators and the column order to the
// user, so it has to change along with what the parser accepts.
QWidget* ayudaDeFormato(QWidget* parent) {
    auto* caja = new QFrame(parent);
    caja->setObjectName(QStringLiteral("faqs-importar-formato"));
    caja->setProperty("rol", QStringLiteral("caja-primaria"));
    auto* columna = new QVBoxLayout(caja);
    columna->setContentsMargins(14, 12, 14, 12);
    columna->setSpacing(6);
    auto* cabeza = new QHBoxLayout;
    auto* signo = new QLabel(caja);
    signo->setPixmap(icono(Icono::tablero, AppTheme::of(parent).primary).pixmap(18, 18));
    cabeza->addWidget(signo);
    auto* titulo = textoPlano(QStringLiteral("Una línea por respuesta, cuatro columnas"), caja);
    QFont negrita = titulo->font();
    negrita.setBold(true);
    titulo->setFont(negrita);
    cabeza->addWidget(titulo, 1);
    columna->addLayout(cabeza);
    columna->addWidget(rotulo(QStringLiteral("Pregunta  ·  Respuesta  ·  Palabras clave "
                                             "(opcional)  ·  Categoría (opcional)"),
                              caja));
    columna->addWidget(notaPequena(
        QStringLiteral("Separa las columnas con tabulador, con | o con ; — lo detecto solo. Las "
                       "palabras clave van separadas entre sí por comas. La coma no sirve como "
                       "separador de columnas porque las respuestas llevan comas."),
        caja));
    return caja;
}

}  // namespace

// Replaces all rows at once. The swap has to stay between the two reset calls, so that attached
// views drop their old indexes before they read the new rows.
void FilasDeImportacion::setFilas(std::vector<FaqImportRow> filas) {
    beginResetModel();
    filas_ = std::move(filas);
    endResetModel();
}

// A flat list: rows have no children, so a valid parent gives 0.
int FilasDeImportacion::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(filas_.size());
}

QVariant FilasDeImportacion::data(const QModelIndex& index, int role) const {
    // An index past the end, such as one kept from a longer list, gives an empty QVariant and not
    // a read outside the vector.
    if (!index.isValid() || index.row() >= int(filas_.size())) {
        return {};
    }
    const FaqImportRow& fila = filas_[std::size_t(index.row())];
    switch (role) {
        case Qt::DisplayRole:
            // A row without a question still needs a visible title, since it is listed with its
            // error.
            return fila.question.isEmpty() ? QStringLiteral("(pregunta vacía)") : fila.question;
        case ValidaRole:
            return !fila.error.has_value();
        case ErrorRole:
            // Puts the row's line number before the error, as in "Línea 4: ...", so that the user
            // can find it in the pasted text. A valid row gives an empty string.
            return fila.error ? QStringLiteral("Línea ") + QString::number(fila.line) +
                                    QStringLiteral(": ") + *fila.error
                              : QString();
        case RespuestaRole:
            return fila.answer;
        // Joins category and keywords, leaving out whichever is empty, so no stray dot appears:
        // "Envíos  ·  precio envio, gastos de envio". With neither, the result is empty and the
        // delegate draws no third line.
        case DetalleRole: {
            QStringList partes;
            if (fila.category && !fila.category->isEmpty()) {
                partes << *fila.category;
            }
            if (!fila.keywords.isEmpty()) {
                partes << fila.keywords.join(QStringLiteral(", "));
            }
            return partes.join(QStringLiteral("  ·  "));
        }
        default:
            return {};
    }
}

void FilaDeImportacionDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const {
    const AppTheme& tema = AppTheme::of(qobject_cast<const QWidget*>(option.widget));
    const QRect caja = option.rect;
    // The view uses the same painter for its other rows, so font, pen and render hint are put back
    // at the end.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const bool valida = index.data(FilasDeImportacion::ValidaRole).toBool();
    pintarIcono(*p, valida ? Icono::checkCirculo : Icono::errorContorno,
                QRectF(caja.left() + 12, caja.top() + 10, 18, 18),
                valida ? kVerdeDeImportacion : kRojoDeImportacion);
    // Text starts after the icon, which ends at 30, and keeps 12 px free on the right, hence 52 =
    // 40 + 12. A row 600 px wide leaves 548 for text.
    const int x = caja.left() + 40;
    const int ancho = caja.width() - 52;
    const QFontMetrics medidas(option.font);
    const int alto = medidas.height();
    QFont negrita = option.font;
    negrita.setBold(true);
    p->setFont(negrita);
    p->setPen(tema.onSurface);
    const QString pregunta = index.data(Qt::DisplayRole).toString();
    // Shortened with the bold metrics, since the bold title is wider than the regular font would
    // suggest.
    p->drawText(QRect(x, caja.top() + 8, ancho, alto), Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(negrita).elidedText(pregunta, Qt::ElideRight, ancho));
    p->setFont(option.font);
    const auto linea = [&](int n, const QString& texto, const QColor& color) {
        p->setPen(color);
        p->drawText(QRect(x, caja.top() + 8 + n * (alto + 2), ancho, alto),
                    Qt::AlignLeft | Qt::AlignVCenter,
                    medidas.elidedText(texto, Qt::ElideRight, ancho));
    };
    // A valid row shows its answer and, if present, the details. A faulty one shows its error in
    // place of both.
    if (valida) {
        linea(1, index.data(FilasDeImportacion::RespuestaRole).toString(), tema.onSurfaceVariant);
        const QString detalle = index.data(FilasDeImportacion::DetalleRole).toString();
        if (!detalle.isEmpty()) {
            linea(2, detalle, tema.primary);
        }
    } else {
        linea(1, index.data(FilasDeImportacion::ErrorRole).toString(), kRojoDeImportacion);
    }
    p->setPen(tema.line);
    p->drawLine(caja.bottomLeft(), caja.bottomRight());
    p->restore();
}

// The same height for every row, which setUniformItemSizes() on the list depends on. The width is
// nominal, as paint() works from option.rect.
QSize FilaDeImportacionDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return {200, kAlto};
}

// Builds the sheet, opens it and waits for its end. The provider is kept by address and must
// outlive the sheet and any import still running; contexto must not be null, as its window is
// measured here.
QCoro::Task<std::optional<bool>> showFaqImportSheet(QWidget* contexto, FaqProvider& provider) {
    auto h = std::make_shared<Hoja>();
    h->provider = &provider;
    auto* raiz = new QWidget;
    raiz->setObjectName(QStringLiteral("faqs-importar-hoja"));
    auto* columna = new QVBoxLayout(raiz);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(0);

    auto* cabeza = new QWidget(raiz);
    auto* filaCabeza = new QHBoxLayout(cabeza);
    filaCabeza->setContentsMargins(24, 20, 12, 12);
    auto* textos = new QVBoxLayout;
    auto* titulo = textoPlano(QStringLiteral("Importar respuestas"), cabeza);
    titulo->setFont(AppTheme::of(contexto).textStyle(TextStyle::titleLarge, titulo->font()));
    textos->addWidget(titulo);
    textos->addWidget(
        rotulo(QStringLiteral("Copia las celdas desde Excel y pégalas aquí."), cabeza, "apagado"));
    filaCabeza->addLayout(textos, 1);
    auto* cerrar = new QPushButton(cabeza);
    cerrar->setObjectName(QStringLiteral("faqs-importar-cerrar"));
    cerrar->setProperty("variante", QStringLiteral("text"));
    cerrar->setText(QStringLiteral("✕"));
    ponerAyuda(cerrar, QStringLiteral("Cerrar"));
    filaCabeza->addWidget(cerrar, 0, Qt::AlignTop);
    columna->addWidget(cabeza);
    auto* divisor = new QFrame(raiz);
    divisor->setProperty("rol", QStringLiteral("divisor"));
    divisor->setFixedHeight(1);
    columna->addWidget(divisor);

    auto* lienzo = new QWidget;
    auto* cuerpo = new QVBoxLayout(lienzo);
    cuerpo->setContentsMargins(24, 16, 24, 16);
    cuerpo->setSpacing(12);
    cuerpo->addWidget(ayudaDeFormato(lienzo));
    auto* acciones = new QHBoxLayout;
    auto* pegar = new QPushButton(QStringLiteral("Pegar del portapapeles"), lienzo);
    pegar->setObjectName(QStringLiteral("faqs-importar-pegar"));
    pegar->setProperty("variante", QStringLiteral("outlined"));
    pegar->setIcon(icono(Icono::recibo, AppTheme::of(contexto).primary));
    auto* ejemplo = new QPushButton(QStringLiteral("Ver un ejemplo"), lienzo);
    ejemplo->setObjectName(QStringLiteral("faqs-importar-ejemplo"));
    ejemplo->setProperty("variante", QStringLiteral("text"));
    acciones->addWidget(pegar);
    acciones->addWidget(ejemplo);
    acciones->addStretch();
    cuerpo->addLayout(acciones);

    h->texto = new QPlainTextEdit(lienzo);
    h->texto->setObjectName(QStringLiteral("faqs-importar-texto"));
    h->texto->setPlaceholderText(QStringLiteral(
        "¿Cuánto tarda el envío?    Entre 24 y 48 horas.\n¿Aceptáis Bizum?    Sí, aceptamos "
        "Bizum."));
    h->texto->setFont(AppTheme::of(contexto).textStyle(TextStyle::bodySmall, h->texto->font()));
    // Sizes the field by its font, from 5 to 8 lines plus 16 px: with a line spacing of 16 that is
    // 96 to 144 px.
    const int linea = QFontMetrics(h->texto->font()).lineSpacing();
    h->texto->setMinimumHeight(linea * 5 + 16);
    h->texto->setMaximumHeight(linea * 8 + 16);
    // One line is one entry, so long lines scroll sideways; wrapped, they would look like several
    // entries.
    h->texto->setLineWrapMode(QPlainTextEdit::NoWrap);
    cuerpo->addWidget(h->texto);

    h->resultado = new QWidget(lienzo);
    h->resultado->setObjectName(QStringLiteral("faqs-importar-resultado"));
    auto* resultado = new QVBoxLayout(h->resultado);
    resultado->setContentsMargins(0, 0, 0, 0);
    resultado->setSpacing(10);
    auto* resumen = new QHBoxLayout;
    resumen->setSpacing(8);
    h->listas = new Pildora(h->resultado);
    h->listas->setObjectName(QStringLiteral("faqs-importar-listas"));
    h->problemas = new Pildora(h->resultado);
    h->problemas->setObjectName(QStringLiteral("faqs-importar-problemas"));
    h->separador = notaPequena(QString(), h->resultado);
    h->separador->setObjectName(QStringLiteral("faqs-importar-separador"));
    h->separador->setWordWrap(false);
    resumen->addWidget(h->listas);
    resumen->addWidget(h->problemas);
    resumen->addWidget(h->separador);
    resumen->addStretch();
    resultado->addLayout(resumen);
    // setModel() and setItemDelegate() do not take ownership, so the model and the delegate each
    // get a parent that deletes them.
    h->filas = new FilasDeImportacion(h->resultado);
    auto* tabla = new QListView(h->resultado);
    tabla->setObjectName(QStringLiteral("faqs-importar-tabla"));
    tabla->setModel(h->filas);
    tabla->setItemDelegate(new FilaDeImportacionDelegate(tabla));
    // Lets the view measure one row and reuse its size, which keeps long pastes quick. It holds
    // only while the delegate gives every row the same size.
    tabla->setUniformItemSizes(true);
    tabla->setSelectionMode(QAbstractItemView::NoSelection);
    tabla->setFocusPolicy(Qt::NoFocus);
    tabla->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    tabla->setFixedHeight(240);
    tabla->setProperty("rol", QStringLiteral("tabla-con-borde"));
    resultado->addWidget(tabla);
    auto* siExiste = textoPlano(QStringLiteral("Si una pregunta ya existe"), h->resultado);
    QFont negrita = siExiste->font();
    negrita.setBold(true);
    siExiste->setFont(negrita);
    resultado->addWidget(siExiste);
    // The ids "skip" and "overwrite" go to importFaqs() as the rule. The labels may be reworded
    // freely, the ids only together with the provider.
    h->regla = new SegmentedButton(
        {{QStringLiteral("skip"), QStringLiteral("Dejarla como está"),
          QStringLiteral("faqs-importar-saltar")},
         {QStringLiteral("overwrite"), QStringLiteral("Reemplazar respuesta"),
          QStringLiteral("faqs-importar-reemplazar")}},
        true, h->resultado);
    h->regla->setObjectName(QStringLiteral("faqs-importar-regla"));
    // Starts on the choice that keeps existing answers; replacing them has to be picked.
    h->regla->setSeleccion(QStringLiteral("skip"));
    resultado->addWidget(h->regla, 0, Qt::AlignLeft);
    h->resultado->hide();
    cuerpo->addWidget(h->resultado);
    cuerpo->addStretch();
    QScrollArea* desplazable = desplazableSinMarco(lienzo, raiz);
    columna->addWidget(desplazable, 1);

    auto* divisorDePie = new QFrame(raiz);
    divisorDePie->setProperty("rol", QStringLiteral("divisor"));
    divisorDePie->setFixedHeight(1);
    columna->addWidget(divisorDePie);
    auto* pie = new QHBoxLayout;
    pie->setContentsMargins(24, 12, 24, 16);
    pie->setSpacing(12);
    auto* cancelar = new QPushButton(QStringLiteral("Cancelar"), raiz);
    cancelar->setObjectName(QStringLiteral("faqs-importar-cancelar"));
    cancelar->setProperty("variante", QStringLiteral("outlined"));
    h->importar = new QPushButton(QStringLiteral("Importar"), raiz);
    h->importar->setObjectName(QStringLiteral("faqs-importar-boton"));
    h->importar->setProperty("variante", QStringLiteral("filled"));
    h->giro = giroEnBoton(h->importar);
    pie->addWidget(cancelar, 1);
    pie->addWidget(h->importar, 2);
    columna->addLayout(pie);

    const bool movil = ResponsiveContext::isMobile(contexto);
    SheetOptions opciones;
    opciones.maxWidth = 720;
    opciones.mobileHeightFactor = 0.95;
    if (!movil) {
        raiz->setMaximumHeight(780);
        // Room for the pasted text, the summary and the table without scrolling at first.
        const int alto = contexto->window()->height();
        // A window 700 px high gives the scroll area at least 400; one of 500 is raised to 240,
        // and one of 1000 is held at 600.
        desplazable->setMinimumHeight(std::clamp(alto - 300, 240, 600));
    }
    auto* hoja = new AppSheet(contexto, raiz, opciones);
    hoja->setObjectName(QStringLiteral("faqs-importar"));

    // Fills the pills, the list and the button before the sheet is shown. It touches nearly every
    // pointer in the shared state, so it has to come after all of them are set.
    analizar(*h);
    QObject::connect(h->texto, &QPlainTextEdit::textChanged, hoja, [h] { analizar(*h); });
    // The provider can outlive the sheet. With the sheet as context object, the connection ends
    // when the sheet is destroyed, so the handler cannot reach deleted widgets.
    QObject::connect(&provider, &SessionNotifier::changed, hoja, [h] { mostrarBoton(*h); });
    // Replaces whatever is in the field. The textChanged signal this causes runs the parser, so no
    // call to analizar() is needed; pasting relies on the same.
    QObject::connect(ejemplo, &QPushButton::clicked, hoja,
                     [h] { h->texto->setPlainText(ejemploDeImportacion()); });
    QObject::connect(pegar, &QPushButton::clicked, hoja, [h, hoja] {
        const QString pegado = QGuiApplication::clipboard()->text();
        // Trimmed only for the test: a clipboard of mere spaces leaves the field as it was. Real
        // text goes in untrimmed, as tabs at its edges can stand for empty columns.
        if (pegado.trimmed().isEmpty()) {
            showAppSnack(hoja, QStringLiteral("El portapapeles está vacío."), true);
            return;
        }
        h->texto->setPlainText(pegado);
    });
    QObject::connect(cancelar, &QPushButton::clicked, hoja, [hoja] { hoja->done(kCerradaConNo); });
    QObject::connect(cerrar, &QPushButton::clicked, hoja, [hoja] { hoja->done(kCerradaConNo); });
    // The sheet and the calling widget can both vanish while the import is awaited, so the handler
    // holds them through pointers that turn null.
    QPointer<AppSheet> abierta(hoja);
    QPointer<QWidget> donde(contexto);
    QObject::connect(h->importar, &QPushButton::clicked, hoja, [h, abierta, donde] {
        // Each valid row as a new entry on every channel, switched on, priority 0.
        std::vector<Faq> nuevas;
        for (const FaqImportRow& fila : h->vista.valid()) {
            nuevas.push_back({.question = fila.question,
                              .answer = fila.answer,
                              .keywords = fila.keywords,
                              .category = fila.category});
        }
        // Read before the wait, so a later change of the selector does not affect this import.
        const QString regla = h->regla->seleccion();
        // The coroutine takes everything as parameters and captures nothing. Parameters are copied
        // into its frame, whereas captures would live in this temporary lambda, which is destroyed
        // while the import is still waiting.
        [](std::shared_ptr<Hoja> h, std::vector<Faq> nuevas, QString regla,
           QPointer<AppSheet> abierta, QPointer<QWidget> donde) -> QCoro::Task<void> {
            FaqProvider* provider = h->provider;
            const std::optional<ConteoDeImportacion> conteo =
                co_await provider->importFaqs(std::move(nuevas), regla);
            // With the sheet gone there is nowhere to report to, though the import itself may have
            // gone through. The widgets in the shared state are gone too, so past this point only
            // the provider and the guarded pointers are used.
            if (!abierta) {
                co_return;
            }
            // No count means failure. The sheet stays open with its text, so the user can try
            // again without pasting anew.
            if (!conteo) {
                showAppSnack(abierta,
                             provider->error().value_or(QStringLiteral("No se pudo importar.")),
                             true);
                co_return;
            }
            // Zero counts are left out: 3 created, 0 updated and 2 skipped read "3 creadas · 2
            // repetidas se saltaron".
            QStringList partes;
            if (conteo->created > 0) {
                partes << QString::number(conteo->created) + QStringLiteral(" creadas");
            }
            if (conteo->updated > 0) {
                partes << QString::number(conteo->updated) + QStringLiteral(" actualizadas");
            }
            if (conteo->skipped > 0) {
                partes << QString::number(conteo->skipped) +
                              QStringLiteral(" repetidas se saltaron");
            }
            // Closes the sheet first and shows the message on the widget that opened it, as a
            // message on the sheet would go away with it.
            abierta->accept();
            if (donde) {
                showAppSnack(donde, partes.join(QStringLiteral(" · ")));
            }
        }(h, std::move(nuevas), regla, abierta, donde);
    });

    // Waits for the end code. kCerradaConNo is 2 because QDialog already uses 0 for Rejected and 1
    // for Accepted, and an explicit "no" has to differ from both.
    const int fin = co_await hoja->abrir();
    if (fin == QDialog::Accepted) {
        co_return true;
    }
    if (fin == kCerradaConNo) {
        co_return false;
    }
    // Any other code, such as Rejected from a dismissal, means the user gave no answer.
    co_return std::nullopt;
}
