// The check for cut texts that every screenshot runs, case by case: each case lays out one
// widget named "caso" by hand in a shown window and says whether it shows cut.
#include "textos_cortados.h"
#include "core/theme/app_theme.h"
#include "presentation/widgets/texto_en_partes.h"
#include "presentation/widgets/texto_recortado.h"
#include "widgets.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>

#include <functional>

namespace {

// Several words long, so that the same text serves for one line that is too wide and for wrapping
// over several.
const QString kLargo = QStringLiteral("Consulta de control con la doctora de guardia");

// Returns the pointer with its own type, so a call can be chained on it. The name is what the test
// later looks for at the start of each reported line.
template <class W>
W* nombrado(W* w) {
    w->setObjectName(QStringLiteral("caso"));
    return w;
}

QLabel* etiqueta(QWidget* padre, const QString& texto = kLargo) {
    return nombrado(new QLabel(texto, padre));
}

// A compact text button (8 pixels of padding) at `x` in a row of the window.
void botonDeTextoEn(QWidget* ventana, int x) {
    // The row starts 20 pixels into the window, so a button at -8 or -20 leaves the row but not
    // the window (it begins at 12 or 0). Only the parent's edge can cut it.
    auto* fila = new QWidget(ventana);
    fila->setGeometry(20, 0, 300, 40);
    auto* b = nombrado(new QPushButton(QStringLiteral("Ver su ficha"), fila));
    b->setProperty("variante", QStringLiteral("text"));
    b->setProperty("compacto", true);
    // Applies the style with the two properties already set; sizeHint() below would otherwise
    // measure the button before its style is in place.
    b->ensurePolished();
    b->setGeometry(x, 0, b->sizeHint().width(), b->sizeHint().height());
}

// Each case builds its widgets in a fresh window, which is then shown and checked. The cases come
// mostly in pairs on either side of a limit, so that a check that is too strict fails as surely as
// one that is too lax.
TEST(TextosCortados, SenalaLoQueNoCabeYNoLoQueSeRecortaOSeDesplaza) {
    AppTheme::light().apply(*qApp);
    struct Caso {
        const char* nombre;
        bool cortado;
        // Runs before the window is shown, so the children it adds become visible together with
        // the window.
        std::function<void(QWidget*)> poner;
    };
    const Caso casos[] = {
        {"label at its natural size", false,
         [](QWidget* v) {
             etiqueta(v)->adjustSize();
         }},
        {"label narrower than its text", true,
         [](QWidget* v) {
             QLabel* l = etiqueta(v);
             l->adjustSize();
             // Starts from the natural size and takes off 10 pixels of width, so the width alone
             // is at fault.
             l->resize(l->width() - 10, l->height());
         }},
        {"rich-text label narrower than its text", true,
         [](QWidget* v) {
             QLabel* l = etiqueta(v, QStringLiteral("<b>") + kLargo + QStringLiteral("</b>"));
             l->adjustSize();
             l->resize(l->width() / 2, l->height());
         }},
        {"label that cuts itself with an ellipsis", false,
         [](QWidget* v) {
             nombrado(new TextoRecortado(kLargo, 1, v))->resize(80, 24);
         }},
        {"wrapped label as tall as its lines", false,
         [](QWidget* v) {
             QLabel* l = etiqueta(v);
             l->setWordWrap(true);
             // The height is asked for at the same 120 pixels the label gets, so all its wrapped
             // lines fit exactly.
             l->resize(120, l->heightForWidth(120));
         }},
        {"wrapped label lower than its lines", true,
         [](QWidget* v) {
             QLabel* l = etiqueta(v);
             l->setWordWrap(true);
             // Eight pixels short, which leaves the last line without its full height.
             l->resize(120, l->heightForWidth(120) - 8);
         }},
        {"wrapped label narrower than a word", true,
         [](QWidget* v) {
             QLabel* l = etiqueta(v, QStringLiteral("ana.maria.de.los.angeles@consultorio.ec"));
             l->setWordWrap(true);
             // The height is right for this width, so only the width can be to blame: the address
             // has no spaces to wrap at and is wider than 60 pixels.
             l->resize(60, l->heightForWidth(60));
         }},
        {"painted parts lower than their lines", true,
         [](QWidget* v) {
             auto* t = nombrado(new TextoEnPartes({{kLargo}}, v));
             // Half the height its lines need at this width.
             t->resize(120, t->heightForWidth(120) / 2);
         }},
        {"button at its natural size", false,
         [](QWidget* v) {
             nombrado(new QPushButton(QStringLiteral("Guardar cambios"), v))->adjustSize();
         }},
        {"button narrower than its text", true,
         [](QWidget* v) {
             auto* b = nombrado(new QPushButton(QStringLiteral("Guardar cambios"), v));
             b->resize(b->sizeHint().width() - 20, b->sizeHint().height());
         }},
        {"button that cuts its text with an ellipsis", false,
         [](QWidget* v) {
             auto* b = nombrado(new BotonRecortado(QStringLiteral("Guardar cambios"), v));
             // Half the natural width would cut a plain button, but this one shortens its own
             // text, so it must not be reported.
             b->resize(b->sizeHint().width() / 2, b->sizeHint().height());
         }},
        {"text button whose padding alone reaches outside its parent", false,
         [](QWidget* v) {
             // With 8 pixels of padding the text begins at -8 + 8 = 0, right on the row's edge,
             // and stays whole.
             botonDeTextoEn(v, -8);
         }},
        {"text button whose text reaches outside its parent", true,
         [](QWidget* v) {
             // Here the text begins at -20 + 8 = -12, so its first 12 pixels fall outside the row.
             botonDeTextoEn(v, -20);
         }},
        {"label reaching outside its parent", true,
         [](QWidget* v) {
             auto* fila = new QWidget(v);
             fila->setGeometry(0, 0, 200, 40);
             QLabel* l = etiqueta(fila, QStringLiteral("Pendiente"));
             l->adjustSize();
             // Leaves 200 - 170 = 30 pixels of the row for the word, though the label itself has
             // its natural size.
             l->move(170, 0);
         }},
        {"label inside a parent that reaches outside its own", true,
         [](QWidget* v) {
             auto* tarjeta = new QWidget(v);
             tarjeta->setGeometry(0, 0, 200, 80);
             auto* fila = new QWidget(tarjeta);
             fila->setGeometry(0, 0, 400, 40);
             // At 250 the label lies within its 400-pixel row but past the 200-pixel card above
             // it, so looking at the direct parent alone would miss it.
             etiqueta(fila, QStringLiteral("Pendiente"))->move(250, 0);
         }},
        {"label scrolled out of view", false,
         [](QWidget* v) {
             auto* area = new QScrollArea(v);
             area->setGeometry(0, 0, 300, 200);
             auto* lienzo = new QWidget;
             lienzo->resize(280, 2000);
             // Far below the 200 pixels that the area shows of its 2000-pixel canvas. Scrolling
             // can bring it into view, so it does not count as cut.
             etiqueta(lienzo, QStringLiteral("Al final"))->move(0, 1500);
             area->setWidget(lienzo);
         }},
        {"label half scrolled into view", false,
         [](QWidget* v) {
             auto* area = new QScrollArea(v);
             area->setGeometry(0, 0, 300, 200);
             auto* lienzo = new QWidget;
             lienzo->resize(280, 2000);
             QLabel* l = etiqueta(lienzo, QStringLiteral("Al borde"));
             l->adjustSize();
             // At 190 in an area 200 pixels high, at most 10 pixels of the label show, and this
             // too is only a matter of scrolling.
             l->move(0, 190);
             area->setWidget(lienzo);
         }},
        {"label narrower than its text inside a hidden box", false,
         [](QWidget* v) {
             auto* caja = new QWidget(v);
             caja->resize(300, 100);
             etiqueta(caja)->resize(40, 20);
             // An explicit hide() holds when the window is shown later, so the label, too narrow
             // at 40 pixels, is never seen and must not be reported.
             caja->hide();
         }},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        // Lives on the stack for one case and deletes the widgets placed in it, so no "caso" is
        // left over for the next.
        QWidget ventana;
        caso.poner(&ventana);
        showWidget(&ventana, QSize(600, 400));
        const QStringList cortados = textosCortados(&ventana);
        // Exactly one entry for a cut case: the same widget must not be listed twice, nor its
        // parents along with it. On failure the reported lines are printed.
        EXPECT_EQ(cortados.size(), caso.cortado ? 1 : 0) << cortados.join(u'\n').toStdString();
        for (const QString& linea : cortados) {
            EXPECT_TRUE(linea.startsWith(u"caso ")) << linea.toStdString();
        }
    }
}

}  // namespace
