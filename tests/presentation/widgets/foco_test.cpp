// Where the keyboard focus goes when a sheet, a dialog or a full-window page closes, when the
// piece that held it is built again, and where an editor's page starts.
#include "esperar.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/esperar_dialogo.h"
#include "presentation/widgets/opciones.h"
#include "presentation/widgets/pagina_completa.h"
#include "presentation/widgets/preguntar.h"
#include "presentation/widgets/retirar.h"
#include "widgets.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace prueba_del_foco {

// A card "ficha-1" with its button "proponer", as a list builds it anew.
QWidget* ficha() {
    auto* tarjeta = new QWidget;
    tarjeta->setObjectName(QStringLiteral("ficha-1"));
    auto* capa = new QVBoxLayout(tarjeta);
    capa->addWidget(new QLabel(QStringLiteral("Rosa")));
    auto* boton = new QPushButton(QStringLiteral("Proponer"));
    // Each card built has the same names, so a search by name finds the button in whichever card
    // is there now.
    boton->setObjectName(QStringLiteral("proponer"));
    capa->addWidget(boton);
    return tarjeta;
}

// A window whose first control ("primero", like the side bar's first row) is where the focus
// falls by itself, then a long scrolling list of cards, the last one "ficha-1".
class VentanaConLista {
public:
    // The order matters: the window is shown and active before the button gets the focus, as a
    // widget in an inactive window does not receive it, and the list is scrolled to its end first,
    // where the card is.
    VentanaConLista() : ventana(std::make_unique<QWidget>()) {
        auto* capa = new QVBoxLayout(ventana.get());
        primero = new QPushButton(QStringLiteral("Inicio"));
        primero->setObjectName(QStringLiteral("primero"));
        capa->addWidget(primero);
        auto* lienzo = new QWidget;
        lugar = new QVBoxLayout(lienzo);
        // Thirty rows before the card do not fit in a window 500 high, so the list has to scroll
        // and its position can be checked.
        for (int i = 0; i < 30; ++i) {
            lugar->addWidget(new QPushButton(QStringLiteral("Otra %1").arg(i)));
        }
        pieza = ficha();
        lugar->addWidget(pieza);
        desplazable = new QScrollArea;
        desplazable->setWidgetResizable(true);
        desplazable->setWidget(lienzo);
        capa->addWidget(desplazable, 1);
        showWidget(ventana.get(), QSize(900, 500));
        ventana->activateWindow();
        // EXPECT, since a fatal assertion cannot be used in a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowActive(ventana.get()));
        desplazable->verticalScrollBar()->setValue(desplazable->verticalScrollBar()->maximum());
        boton()->setFocus(Qt::MouseFocusReason);
    }

    // Searches the current card, so after a rebuild it gives the new button. A pointer taken
    // earlier belongs to the old card.
    QPushButton* boton() const { return pieza->findChild<QPushButton*>(QStringLiteral("proponer")); }
    // The result has to be stored, as the card that pieza pointed to is on its way out.
    void reconstruir() { pieza = reemplazarPieza(lugar, pieza, ficha(), desplazable); }

    // Owns the whole tree; the pointers below only look into it and are valid as long as it lives.
    std::unique_ptr<QWidget> ventana;
    QPushButton* primero = nullptr;
    QVBoxLayout* lugar = nullptr;
    QWidget* pieza = nullptr;
    QScrollArea* desplazable = nullptr;
};

// A sheet with one button "cerrar" that closes it.
AppSheet* hojaCon(QWidget* sobre, QPushButton** cerrar) {
    auto* contenido = new QWidget;
    auto* capa = new QVBoxLayout(contenido);
    // A field for the focus to go to when the sheet opens.
    capa->addWidget(new QLineEdit);
    *cerrar = new QPushButton(QStringLiteral("Listo"));
    capa->addWidget(*cerrar);
    auto* hoja = new AppSheet(sobre, contenido);
    QObject::connect(*cerrar, &QPushButton::clicked, hoja, &QDialog::accept);
    return hoja;
}

TEST(Foco, VuelveAlControlDeDondeSeAbrioAlCerrarseLoQueSeAbrio) {
    struct Caso {
        const char* nombre;
        // Opens over the window and gives the task that ends once it closed; `cerrar` closes it.
        std::function<QCoro::Task<void>(QWidget*)> abrir;
        std::function<void(QWidget*)> cerrar;
    };
    // Makes a step that waits for the sheet with that name to be visible and clicks the button
    // with the same name plus "-no". Each case that uses it has to name its sheet and its closing
    // button that way.
    const auto enHoja = [](const char* clave) {
        return [clave](QWidget* ventana) {
            AppSheet* hoja = nullptr;
            ASSERT_TRUE(waitFor([&] {
                hoja = ventana->findChild<AppSheet*>(QString::fromLatin1(clave));
                return hoja && hoja->isVisible();
            }));
            QTest::mouseClick(findByName<QPushButton>(hoja, QString::fromLatin1(clave) + "-no"),
                              Qt::LeftButton);
        };
    };
    const Caso casos[] = {
        {"una hoja",
         [](QWidget* sobre) -> QCoro::Task<void> {
             QPushButton* cerrar = nullptr;
             AppSheet* hoja = hojaCon(sobre, &cerrar);
             hoja->setObjectName(QStringLiteral("hoja"));
             cerrar->setObjectName(QStringLiteral("hoja-no"));
             // The coroutine stops here until the sheet closes, so the task that the loop awaits
             // ends only after that.
             const int fin = co_await hoja->abrir();
             Q_UNUSED(fin);
         },
         enHoja("hoja")},
        {"una pregunta",
         [](QWidget* sobre) -> QCoro::Task<void> {
             Pregunta pregunta{.titulo = QStringLiteral("¿Seguro?"),
                               .si = QStringLiteral("Sí"),
                               .clave = QStringLiteral("pregunta")};
             const bool si = co_await preguntar(sobre, std::move(pregunta));
             Q_UNUSED(si);
         },
         enHoja("pregunta")},
        {"una elección",
         [](QWidget* sobre) -> QCoro::Task<void> {
             const QString titulo = QStringLiteral("¿Cuál?");
             // The only option has the key "eleccion-no", the name that enHoja clicks, so here the
             // sheet is closed by choosing and not by cancelling.
             const QList<Opcion> opciones{
                 {QStringLiteral("a"), QStringLiteral("A"), QStringLiteral("eleccion-no")}};
             const QString clave = QStringLiteral("eleccion");
             const std::optional<QString> elegida =
                 co_await elegirUno(sobre, titulo, opciones, clave);
             Q_UNUSED(elegida);
         },
         enHoja("eleccion")},
        {"un diálogo",
         [](QWidget* sobre) -> QCoro::Task<void> {
             auto* dialogo = new QDialog(sobre);
             dialogo->setObjectName(QStringLiteral("dialogo"));
             auto* capa = new QVBoxLayout(dialogo);
             capa->addWidget(new QLineEdit);
             const int fin = co_await esperarDialogo(dialogo);
             Q_UNUSED(fin);
         },
         [](QWidget* ventana) {
             QDialog* dialogo = nullptr;
             ASSERT_TRUE(waitFor([&] {
                 dialogo = ventana->findChild<QDialog*>(QStringLiteral("dialogo"));
                 return dialogo && dialogo->isVisible();
             }));
             dialogo->reject();
         }},
        {"una página",
         [](QWidget* sobre) -> QCoro::Task<void> {
             auto* editor = new QWidget;
             auto* capa = new QVBoxLayout(editor);
             capa->addWidget(new QLineEdit);
             const QString clave = QStringLiteral("pagina");
             const QString titulo = QStringLiteral("Editor");
             AntesDeCerrar antes;
             const std::optional<bool> fin =
                 co_await abrirPaginaEditable(sobre, editor, clave, titulo, std::move(antes));
             Q_UNUSED(fin);
         },
         [](QWidget* ventana) {
             QDialog* pagina = nullptr;
             ASSERT_TRUE(waitFor([&] {
                 pagina = ventana->findChild<QDialog*>(QStringLiteral("pagina"));
                 return pagina && pagina->isVisible();
             }));
             // Any widget inside the page will do to say which page ends, here its only field; the
             // value becomes the result of the page's task.
             terminarPagina(pagina->findChild<QLineEdit*>(), false);
         }},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        // A new window for each case, so that each starts with the focus on the card's button and
        // the list at its end.
        VentanaConLista v;
        QPushButton* origen = v.boton();
        ASSERT_TRUE(origen->hasFocus());
        const int desplazado = v.desplazable->verticalScrollBar()->value();
        // With the list at 0, the last check would hold even if closing had sent it back to the
        // top.
        ASSERT_GT(desplazado, 0);
        QCoro::Task<void> tarea = c.abrir(v.ventana.get());
        // The focus must have left the button first, or the check after closing would pass without
        // anything having been given back.
        ASSERT_TRUE(waitFor([&] { return !origen->hasFocus(); })) << "it takes the focus";
        c.cerrar(v.ventana.get());
        esperar(std::move(tarea));
        // Waited for, as the focus may come back some turns of the event loop after the task has
        // ended. A failure prints the name of the widget that has it.
        EXPECT_TRUE(waitFor([&] { return QApplication::focusWidget() == origen; }))
            << (QApplication::focusWidget()
                    ? QApplication::focusWidget()->objectName().toStdString()
                    : std::string("nothing"));
        EXPECT_EQ(v.desplazable->verticalScrollBar()->value(), desplazado);
    }
}

TEST(Foco, UnControlHechoDeNuevoLoDaAlQueOcupaSuLugarSinMoverLaLista) {
    // Rebuilt while a sheet is open: closing it gives the focus to the new card's button.
    {
        VentanaConLista v;
        const int desplazado = v.desplazable->verticalScrollBar()->value();
        QPushButton* cerrar = nullptr;
        AppSheet* hoja = hojaCon(v.ventana.get(), &cerrar);
        QCoro::Task<int> tarea = hoja->abrir();
        // The button that had the focus when the sheet opened is replaced while the task is still
        // waiting, so there is no old control to go back to.
        v.reconstruir();
        QTest::mouseClick(cerrar, Qt::LeftButton);
        esperar(std::move(tarea));
        // boton() is asked again on each try and gives the new card's button.
        EXPECT_TRUE(waitFor([&] { return QApplication::focusWidget() == v.boton(); }));
        // The first control is where the focus would land if nobody placed it.
        EXPECT_NE(QApplication::focusWidget(), v.primero);
        EXPECT_EQ(v.desplazable->verticalScrollBar()->value(), desplazado);
    }
    // Rebuilt under the focus: it stays on the card, and the list where it was.
    for (const bool conReemplazo : {true, false}) {
        SCOPED_TRACE(conReemplazo ? "replaced" : "retired, then built");
        VentanaConLista v;
        const int desplazado = v.desplazable->verticalScrollBar()->value();
        // Two ways to build the card again: in one step, or by taking the old one out first, so
        // that for a moment there is no card to hold the focus.
        if (conReemplazo) {
            v.reconstruir();
        } else {
            v.lugar->removeWidget(v.pieza);
            // The old card is retired before pieza is pointed at the new one, which leaves no
            // pointer to it here.
            retirar(v.pieza);
            v.pieza = ficha();
            v.lugar->addWidget(v.pieza);
            // A widget added to a parent that is already visible starts hidden, and the layout
            // shows it only in a later event; shown now, it can take the focus at once.
            v.pieza->show();
        }
        EXPECT_TRUE(waitFor([&] { return QApplication::focusWidget() == v.boton(); }));
        EXPECT_EQ(v.desplazable->verticalScrollBar()->value(), desplazado);
    }
}

TEST(Foco, UnaPaginaDeEdicionEmpiezaEnSuPrimerCampoYNoEnSuCierre) {
    QWidget ventana;
    showWidget(&ventana, QSize(900, 650));
    auto* editor = new QWidget;
    auto* capa = new QVBoxLayout(editor);
    auto* cierre = new QToolButton;
    cierre->setObjectName(QStringLiteral("editor-cerrar"));
    // Makes the close button a real candidate, first in order and reachable by click and by Tab,
    // so the page must pass it over on purpose.
    cierre->setFocusPolicy(Qt::StrongFocus);
    capa->addWidget(cierre);
    capa->addWidget(new QPushButton(QStringLiteral("Plantillas")));
    capa->addWidget(new QLabel(QStringLiteral("Motivo")));
    auto* oculto = new QLineEdit;
    // Hidden by an explicit call, so it stays hidden when the page is shown; as the first field in
    // order, it must be skipped.
    oculto->hide();
    capa->addWidget(oculto);
    auto* campo = new QLineEdit;
    campo->setObjectName(QStringLiteral("editor-motivo"));
    capa->addWidget(campo);
    // A second visible field, so that the test tells the first one from just any field.
    capa->addWidget(new QLineEdit);
    QCoro::Task<std::optional<bool>> tarea = abrirPaginaEditable(
        &ventana, editor, QStringLiteral("pagina"), QStringLiteral("Editor"), AntesDeCerrar{});
    QDialog* pagina = ventana.findChild<QDialog*>(QStringLiteral("pagina"));
    ASSERT_NE(pagina, nullptr);
    // The page is a window of its own, and the focus widget can be checked only once that window
    // is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(pagina));
    EXPECT_TRUE(waitFor([&] { return QApplication::focusWidget() == campo; }))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString()
                                        : std::string("nothing"));
    // The true given here must come out of the task as a filled optional, which differs from an
    // empty one and from false.
    terminarPagina(campo, true);
    EXPECT_EQ(esperar(std::move(tarea)), std::optional<bool>(true));
}

}  // namespace prueba_del_foco
