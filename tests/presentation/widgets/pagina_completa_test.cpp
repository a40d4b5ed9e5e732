// The full-window page: what an editor's page asks before Escape or its close goes through,
// the result it finishes with, and a window or content that goes while it shows.
#include "presentation/widgets/pagina_completa.h"

#include "esperar.h"
#include "widgets.h"

#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace prueba_de_pagina_completa {

// An editor in miniature: a field and a close button; `permitido` is what it answers when the
// page asks, `alNegarse` what it does once refused.
struct Editor {
    // The content starts with no parent and is handed to the page by abrir(). Its close button has
    // no object name: tests find it by type, so it must stay the only QPushButton in here.
    Editor() {
        contenido = new QWidget;
        auto* columna = new QVBoxLayout(contenido);
        campo = new QLineEdit(contenido);
        campo->setObjectName(QStringLiteral("editor-campo"));
        columna->addWidget(campo);
        columna->addWidget(new QPushButton(QStringLiteral("Cerrar"), contenido));
    }

    // Both callbacks capture `this`, so the Editor has to stay where it is and outlive the page.
    // An empty `permitido` is a refusal; a bool, even false, lets the page go and becomes its
    // result.
    AntesDeCerrar antes() {
        return AntesDeCerrar{.puedeCerrar = [this] { return permitido; },
                             .alNegarse =
                                 [this] {
                                     ++negativas;
                                     // Calling an empty std::function throws, and the cases that
                                     // only count refusals leave it unset.
                                     if (alNegarse) {
                                         alNegarse();
                                     }
                                 }};
    }

    // A QPointer, because the content gets deleted by the page or by a test, and the tests then
    // read isNull() to learn that it has gone.
    QPointer<QWidget> contenido;
    // A child of `contenido` and a plain pointer, so it dangles once the content is deleted.
    QLineEdit* campo = nullptr;
    std::optional<bool> permitido;
    int negativas = 0;
    std::function<void()> alNegarse;
};

// Looks the page up anew on each poll until it is found and visible. On a timeout the failure is
// recorded but the function still returns what the last lookup gave, so callers assert on the
// pointer before using it.
QDialog* paginaQueSeMuestra(QWidget* ventana) {
    QDialog* pagina = nullptr;
    EXPECT_TRUE(waitFor([&] {
        pagina = ventana->findChild<QDialog*>(QStringLiteral("editor-pagina"));
        return pagina && pagina->isVisible();
    }));
    return pagina;
}

// The task has three outcomes: true or false when the editor gave a result, and nullopt when the
// page ended without one.
QCoro::Task<std::optional<bool>> abrir(QWidget* ventana, Editor& editor) {
    return abrirPaginaEditable(ventana, editor.contenido, QStringLiteral("editor-pagina"),
                               QStringLiteral("Consulta"), editor.antes());
}

class PaginaCompletaTest : public ::testing::Test {
protected:
    PaginaCompletaTest() : ventana(std::make_unique<QWidget>()) {
        showWidget(ventana.get(), QSize(900, 650));
    }

    std::unique_ptr<QWidget> ventana;
};

// Each case makes the same gesture three times: twice with `permitido` empty, which must change
// nothing but the count, and once with it set, which must finish the task with that very value.
TEST_F(PaginaCompletaTest, EscapeAndThePagesCloseAskTheEditorBeforeTheyGoThrough) {
    struct Caso {
        const char* nombre;
        std::function<void(QDialog*, Editor&)> descartar;
        bool resultado;
    };
    // The key goes to the field, not to the dialog, so it has to travel up from the child that
    // holds the focus, as it does when a user is typing.
    const auto escape = [](QDialog*, Editor& editor) {
        QTest::keyClick(editor.campo, Qt::Key_Escape);
    };
    // close() reaches the dialog as a close event and not as a key, so the question has to be
    // asked on this route as well.
    const auto cerrar = [](QDialog* pagina, Editor&) {
        pagina->close();
    };
    // The case with false matters because an optional holding false is neither a refusal nor a
    // missing result, and would be lost if only its truth were tested.
    for (const Caso& c : {Caso{"Escape, dejando salir sin cambios", escape, false},
                          Caso{"Escape, dejando salir con cambios", escape, true},
                          Caso{"su cierre", cerrar, true}}) {
        SCOPED_TRACE(c.nombre);
        Editor editor;
        auto tarea = abrir(ventana.get(), editor);
        QDialog* pagina = paginaQueSeMuestra(ventana.get());
        ASSERT_NE(pagina, nullptr);
        EXPECT_EQ(pagina->geometry(), ventana->geometry());
        editor.campo->setFocus();

        // Refused: the editor's leaving runs each time, and the page stays as it was.
        for (int vez = 1; vez <= 2; ++vez) {
            // The second round shows that a refusal leaves the page able to ask again, not just
            // able to stay open.
            c.descartar(pagina, editor);
            // Turns the event loop, so that a page finishing on a later turn would be caught by
            // the checks below.
            QTest::qWait(20);
            EXPECT_EQ(editor.negativas, vez);
            EXPECT_TRUE(pagina->isVisible());
            EXPECT_FALSE(tarea.isReady());
        }

        editor.permitido = c.resultado;
        c.descartar(pagina, editor);
        EXPECT_EQ(esperar(tarea, 5000), std::optional<bool>(c.resultado));
        // Still 2 after three gestures: letting the page go must not run `alNegarse`.
        EXPECT_EQ(editor.negativas, 2);
        // Deleted later, with its content.
        EXPECT_TRUE(waitFor([&] { return editor.contenido.isNull(); }));
    }
}

// Here the result comes from terminarPagina(), called from a widget inside the page. `permitido`
// stays empty throughout, so a page that asked again on this route would never finish.
TEST_F(PaginaCompletaTest, TheEditorFinishesThePageWithItsResultAtOnceOrAfterARefusal) {
    struct Caso {
        const char* nombre;
        bool trasNegarse;
        bool resultado;
    };
    for (const Caso& c :
         {Caso{"su botón, sin cambios", false, false}, Caso{"su botón, con cambios", false, true},
          Caso{"tras negarse a Escape y guardar", true, true}}) {
        SCOPED_TRACE(c.nombre);
        Editor editor;
        auto* boton = editor.contenido->findChild<QPushButton*>();
        // The editor decides on a later turn, as a save on leaving would.
        editor.alNegarse = [&editor, c] {
            // The field is the timer's context object, so the call is dropped if the content is
            // deleted before the 10 ms are up. The case is captured by copy, as the callback
            // outlives this turn.
            QTimer::singleShot(10, editor.campo,
                               [&editor, c] { terminarPagina(editor.campo, c.resultado); });
        };
        QObject::connect(boton, &QPushButton::clicked, boton,
                         [boton, c] { terminarPagina(boton, c.resultado); });
        auto tarea = abrir(ventana.get(), editor);
        ASSERT_NE(paginaQueSeMuestra(ventana.get()), nullptr);
        if (c.trasNegarse) {
            QTest::keyClick(editor.campo, Qt::Key_Escape);
        } else {
            QTest::mouseClick(boton, Qt::LeftButton);
        }
        EXPECT_EQ(esperar(tarea, 5000), std::optional<bool>(c.resultado));
        // One refusal comes from the Escape itself and none from terminarPagina(), which finishes
        // the page without asking.
        EXPECT_EQ(editor.negativas, c.trasNegarse ? 1 : 0);
    }
}

// Removes the window or the content under an open page. The task must still complete, with
// nullopt, since nobody gave a result and a caller left waiting would never resume.
TEST_F(PaginaCompletaTest, AWindowOrAContentThatGoesWhileItShowsCompletesWithoutAResult) {
    struct Caso {
        const char* nombre;
        // Takes the owning pointer by reference, because the window's case has to destroy the
        // window through its owner.
        std::function<void(std::unique_ptr<QWidget>&, Editor&)> quitar;
    };
    const auto laVentana = [](std::unique_ptr<QWidget>& ventana, Editor&) {
        ventana.reset();
    };
    const auto elContenido = [](std::unique_ptr<QWidget>&, Editor& editor) {
        delete editor.contenido.data();
    };
    // The content is still alive when this returns and goes only when the event loop handles the
    // deferred delete.
    const auto elContenidoMasTarde = [](std::unique_ptr<QWidget>&, Editor& editor) {
        editor.contenido->deleteLater();
    };
    for (const Caso& c : {Caso{"la ventana", laVentana}, Caso{"el contenido", elContenido},
                          Caso{"el contenido, más tarde", elContenidoMasTarde}}) {
        SCOPED_TRACE(c.nombre);
        // A window for each case, apart from the fixture's, since one of the cases destroys it.
        auto suya = std::make_unique<QWidget>();
        showWidget(suya.get(), QSize(700, 500));
        Editor editor;
        auto tarea = abrir(suya.get(), editor);
        // The page is a descendant of the window and dies with it, so a plain pointer would dangle
        // in the first case.
        const QPointer<QDialog> pagina = paginaQueSeMuestra(suya.get());
        ASSERT_FALSE(pagina.isNull());
        c.quitar(suya, editor);
        // A dismissal meanwhile no longer asks a content that has gone.
        if (pagina && editor.contenido.isNull()) {
            // Only the case that deletes the content at once gets here: with the window gone
            // `pagina` is null, and with deleteLater() the content still exists.
            QTest::keyClick(pagina, Qt::Key_Escape);
        }
        // waitFor, unlike esperar, also runs the deferred deletes a test's own turn leaves.
        ASSERT_TRUE(waitFor([&] { return tarea.isReady(); }));
        EXPECT_EQ(esperar(tarea, 5000), std::nullopt);
        EXPECT_EQ(editor.negativas, 0);
        EXPECT_TRUE(waitFor([&] { return pagina.isNull(); }));
    }
}

// A viewer's page is opened without callbacks, so Escape closes it at the first press. The task
// gives the dialog's int code here, not an optional bool.
TEST_F(PaginaCompletaTest, AViewersPageLetsEscapeThroughAndIsFinishedFromInside) {
    struct Caso {
        const char* nombre;
        bool escape;
        int codigo;
    };
    for (const Caso& c :
         {Caso{"Escape", true, QDialog::Rejected}, Caso{"su botón", false, QDialog::Accepted}}) {
        SCOPED_TRACE(c.nombre);
        auto* visor = new QPushButton(QStringLiteral("Cerrar"));
        // The button is itself the whole content, and passing true is what must come out as
        // QDialog::Accepted.
        QObject::connect(visor, &QPushButton::clicked, visor,
                         [visor] { terminarPagina(visor, true); });
        QDialog* pagina = nuevaPaginaCompleta(ventana.get(), visor, QStringLiteral("visor-pagina"),
                                              QStringLiteral("Informe"));
        auto tarea = abrirPaginaCompleta(pagina);
        ASSERT_TRUE(waitFor([&] { return pagina->isVisible(); }));
        if (c.escape) {
            QTest::keyClick(pagina, Qt::Key_Escape);
        } else {
            QTest::mouseClick(visor, Qt::LeftButton);
        }
        EXPECT_EQ(esperar(tarea, 5000), c.codigo);
    }
}

}  // namespace prueba_de_pagina_completa
