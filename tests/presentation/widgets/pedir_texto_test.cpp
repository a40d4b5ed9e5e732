// The kit's one-field prompt: what each way out gives, the focus and the keyboard it asks for.
#include "presentation/widgets/pedir_texto.h"

#include "core/theme/app_theme.h"
#include "en_pantalla.h"
#include "esperar.h"
#include "widgets.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <functional>
#include <memory>
#include <optional>

namespace {

// Runs five ways out of the prompt. Confirming gives a string, which may be empty, while
// cancelling gives nullopt, so a caller can tell an emptied field from a change of mind.
TEST(PedirTextoTest, ConfirmGivesTheTrimmedTextEvenEmptyAndCancelGivesNone) {
    AppTheme::light().apply(*qApp);
    auto ventana = std::make_unique<QWidget>();
    showWidget(ventana.get(), QSize(1280, 720));
    const struct {
        const char* caso;
        std::function<void(QLineEdit*, QWidget*)> hacer;
        std::optional<QString> da;
    } casos[] = {
        {"confirmed",
         [](QLineEdit* campo, QWidget* raiz) {
             escribirEn(campo, QStringLiteral("  vero@red.ec "));
             QTest::mouseClick(requerido<QPushButton>(raiz, "ceder-correo-confirmar"),
                               Qt::LeftButton);
         },
         QStringLiteral("vero@red.ec")},
        {"confirmed empty",
         [](QLineEdit*, QWidget* raiz) {
             QTest::mouseClick(requerido<QPushButton>(raiz, "ceder-correo-confirmar"),
                               Qt::LeftButton);
         },
         QString()},
        {"Enter confirms",
         [](QLineEdit* campo, QWidget*) {
             escribirEn(campo, QStringLiteral("ana"));
             QTest::keyClick(campo, Qt::Key_Return);
         },
         QStringLiteral("ana")},
        {"Cancelar",
         [](QLineEdit* campo, QWidget* raiz) {
             // Text is typed first, to show that cancelling drops it and does not return it.
             escribirEn(campo, QStringLiteral("ana"));
             QTest::mouseClick(requerido<QPushButton>(raiz, "ceder-correo-cancelar"),
                               Qt::LeftButton);
         },
         std::nullopt},
        {"Escape", [](QLineEdit* campo, QWidget*) { QTest::keyClick(campo, Qt::Key_Escape); },
         std::nullopt},
    };
    // The cases share one window and the same object names, so each prompt follows the one before
    // it in the same place.
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        // The name given as `.campo` is also the stem of the others looked up here: "ceder-correo"
        // leads to "ceder-correo-hoja", "-explicacion", "-confirmar" and "-cancelar".
        auto tarea = pedirTexto(
            ventana.get(), QStringLiteral("Ceder"), QStringLiteral("Correo del supervisor"),
            QStringLiteral("Ceder «Luna»"),
            {.campo = QStringLiteral("ceder-correo"),
             .explicacion = QStringLiteral("Pasa a otro supervisor en cuanto la acepte."),
             .teclado = Qt::ImhEmailCharactersOnly});
        // Looked up with no wait, so the sheet has to exist by the time pedirTexto() returns its
        // task.
        ASSERT_NE(en_pantalla::hojaEn(ventana.get(), "ceder-correo-hoja"), nullptr);
        auto* campo = requerido<QLineEdit>(ventana.get(), "ceder-correo");
        EXPECT_TRUE(campo->inputMethodHints().testFlag(Qt::ImhEmailCharactersOnly));
        // Nothing typed in an earlier case may show up in this one.
        EXPECT_TRUE(campo->text().isEmpty());
        // The focus may arrive on a later turn of the event loop, hence the wait.
        EXPECT_TRUE(waitFor([campo] { return campo->hasFocus(); }));
        EXPECT_EQ(requerido<QLabel>(ventana.get(), "ceder-correo-explicacion")->text(),
                  QStringLiteral("Pasa a otro supervisor en cuanto la acepte."));
        c.hacer(campo, ventana.get());
        // Comparing optionals keeps nullopt apart from an empty string, whereas a null QString and
        // an empty one count as equal.
        EXPECT_EQ(esperar(std::move(tarea), 5000), c.da);
    }
}

}  // namespace
