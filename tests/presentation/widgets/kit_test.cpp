// The widget kit: the sheet by width and its keys, the page stack's Escape, awaited dialogs,
// choices, switch rows, tick rows, the floating button, the focus and the theme's check box and
// scroll bars, paging of the long list and its rows' end button, and the life-cycle states.
#include "core/theme/app_theme.h"
#include "esperar.h"
#include "presentation/widgets/app_card.h"
#include "presentation/widgets/app_lifecycle.h"
#include "presentation/widgets/app_list_view.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/boton_flotante.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/desplegable.h"
#include "presentation/widgets/desplegable_recortado.h"
#include "presentation/widgets/esperar_dialogo.h"
#include "presentation/widgets/fila_de_marca.h"
#include "presentation/widgets/fila_desplazable.h"
#include "presentation/widgets/fila_que_se_parte.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/opciones.h"
#include "presentation/widgets/pila_de_paginas.h"
#include "presentation/widgets/texto_en_partes.h"
#include "vistazo.h"
#include "widgets.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStringListModel>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionSlider>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

#include <functional>

namespace {

// A form with one button that closes its sheet with code 7.
QWidget* formulario(AppSheet** hoja) {
    // The caller passes the address of its sheet pointer because the form must exist before the
    // sheet that takes it. The pointer is still null when the form is built and is filled in by
    // the caller's next assignment.
    auto* form = new QWidget;
    auto* capa = new QVBoxLayout(form);
    auto* boton = new QPushButton(QStringLiteral("Guardar"));
    boton->setObjectName(QStringLiteral("hoja-guardar"));
    capa->addWidget(new QLabel(QStringLiteral("Nueva cita")));
    capa->addWidget(boton);
    // The lambda reads the pointer at the click, not now, so a click is valid only once the caller
    // has stored the sheet, and the caller's variable must live as long as the form can be
    // clicked. Having the form as context drops the connection when the form is destroyed.
    QObject::connect(boton, &QPushButton::clicked, form, [hoja] { (*hoja)->done(7); });
    return form;
}

TEST(AppSheet, HojaInferiorBajoSetecientosYDialogoAcotadoEncima) {
    struct Caso {
        QSize ventana;
        bool inferior;
    };
    // The widths 699 and 700 pin the boundary from both sides: the first still gives a bottom
    // sheet, the second already gives a dialog. The other two cases stand well away from it.
    for (const Caso& caso : {Caso{{600, 800}, true}, Caso{{699, 800}, true},
                             Caso{{700, 800}, false}, Caso{{1280, 720}, false}}) {
        QWidget ventana;
        showWidget(&ventana, caso.ventana);
        AppSheet* hoja = nullptr;
        hoja = new AppSheet(&ventana, formulario(&hoja));
        auto tarea = hoja->abrir();
        EXPECT_EQ(hoja->isBottomSheet(), caso.inferior) << caso.ventana.width();
        const QRect caja = hoja->geometry();
        if (caso.inferior) {
            // The bottom sheet spans the window and rests on its lower edge. QRect::bottom() is
            // inclusive, hence the minus one: in a window 800 high the last row is 799. The height
            // is cut to whole pixels, 800 * 0.92 = 736, which leaves 64 pixels above the sheet.
            EXPECT_EQ(caja.width(), caso.ventana.width());
            EXPECT_EQ(caja.bottom(), caso.ventana.height() - 1);
            EXPECT_EQ(caja.height(), int(caso.ventana.height() * 0.92));
        } else {
            EXPECT_LE(caja.width(), 720);
            // QRect::center() averages inclusive edges and rounds down. In a 1280 window a box 720
            // wide runs from 280 to 999, so its centre is 639, that is 640 - 1. An odd width such
            // as 719, from 281 to 999, gives 640, and the remainder adds that one pixel.
            EXPECT_EQ(caja.center().x(), caso.ventana.width() / 2 - 1 + caja.width() % 2);
            EXPECT_LT(caja.bottom(), caso.ventana.height() - 1);
        }
        // The click is queued, not made here, so it lands while esperar below is already waiting
        // on the task. The captures are by reference, which holds because that wait ends inside
        // the same turn of the loop.
        QTimer::singleShot(0, [&] {
            QTest::mouseClick(findByName<QPushButton>(&ventana, QStringLiteral("hoja-guardar")),
                              Qt::LeftButton);
        });
        EXPECT_EQ(esperar(tarea), 7);
    }
}

TEST(AppSheet, ElDialogoNoPasaDeSuAltoMaximoYLaHojaInferiorLoIgnora) {
    struct Caso {
        QSize ventana;
        int maximo;
        // The height expected in each case: 1000 is what the content asks for with no cap, 780 is
        // the cap itself, 700 - 48 = 652 is the window's limit when it is tighter than the cap,
        // and 1200 * 0.92 = 1104 is the bottom sheet, which passes over the cap of 780.
        int alto;
    };
    // The content asks for 1000 pixels and can shrink to nothing.
    for (const Caso& caso :
         {Caso{{1280, 1200}, QWIDGETSIZE_MAX, 1000}, Caso{{1280, 1200}, 780, 780},
          Caso{{1280, 700}, 780, 700 - 48}, Caso{{600, 1200}, 780, int(1200 * 0.92)}}) {
        QWidget ventana;
        showWidget(&ventana, caso.ventana);
        auto* alto = new QWidget;
        auto* capa = new QVBoxLayout(alto);
        // Without this the layout's default margins would add to the spacer's 1000 pixels, and the
        // uncapped case could not expect exactly 1000.
        capa->setContentsMargins(0, 0, 0, 0);
        capa->addSpacerItem(
            new QSpacerItem(10, 1000, QSizePolicy::Minimum, QSizePolicy::Preferred));
        SheetOptions opciones;
        opciones.maxHeight = caso.maximo;
        auto* hoja = new AppSheet(&ventana, alto, opciones);
        auto tarea = hoja->abrir();
        EXPECT_EQ(hoja->geometry().height(), caso.alto)
            << caso.ventana.width() << " " << caso.maximo;
        // The sheet is closed and its task waited for before the window leaves scope, so no wait
        // is left pending on a sheet whose parent has been destroyed.
        hoja->reject();
        esperar(tarea);
    }
}

TEST(AppSheet, CambiaDeFormaConLaVentanaYSeDescartaSoloConElVelo) {
    QWidget ventana;
    showWidget(&ventana, QSize(1280, 720));
    AppSheet* hoja = nullptr;
    hoja = new AppSheet(&ventana, formulario(&hoja));
    // The raw pointer would dangle once the sheet is deleted. A QPointer turns null at that
    // moment, which is what the last check of this test reads.
    QPointer<AppSheet> viva(hoja);
    auto tarea = hoja->abrir();
    EXPECT_FALSE(hoja->isBottomSheet());
    // The sheet is open when the window narrows from 1280 to 600, so the shape has to be worked
    // out again on a resize and not just when the sheet opens. The checks follow at once, with no
    // wait for events.
    ventana.resize(600, 800);
    EXPECT_TRUE(hoja->isBottomSheet());
    EXPECT_EQ(hoja->geometry().width(), 600);

    // A click inside that nothing takes stays inside.
    QTest::mouseClick(hoja->findChild<QLabel*>(), Qt::LeftButton);
    // A plain label ignores the press, and Qt then offers it to the label's parents one after
    // another. This fails if that climb ends up dismissing the sheet.
    EXPECT_TRUE(hoja->isVisible());

    auto* velo = findByName(&ventana, QStringLiteral("app-sheet-velo"));
    ASSERT_NE(velo, nullptr);
    // The sheet is now a bottom sheet of 736 pixels in a window 800 high, so its top is at 64 and
    // a point 5 pixels from the shade's corner falls outside it. Dismissing this way must end the
    // task with Rejected.
    QTimer::singleShot(0, [velo] { QTest::mouseClick(velo, Qt::LeftButton, {}, QPoint(5, 5)); });
    EXPECT_EQ(esperar(tarea), int(QDialog::Rejected));
    // It goes with its shade once it finished.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A deferred deletion is just a posted event, and the test body runs no event loop that would
    // deliver it. Without the flush above, the pointer could still be set although the sheet had
    // finished.
    EXPECT_TRUE(viva.isNull());
}

TEST(AppSheet, SigueAlContenidoQueCreceOMengua) {
    struct Caso {
        QSize ventana;
        bool inferior;
    };
    for (const Caso& caso : {Caso{{1280, 720}, false}, Caso{{600, 800}, true}}) {
        QWidget ventana;
        showWidget(&ventana, caso.ventana);
        AppSheet* hoja = nullptr;
        QWidget* form = formulario(&hoja);
        auto* aviso = new QLabel(QStringLiteral("Un aviso de varias líneas\nque aparece\ndespués"));
        // Hidden by an explicit call, the label stays hidden when its parents are shown, so the
        // height noted after opening is the one without the notice.
        aviso->hide();
        form->layout()->addWidget(aviso);
        SheetOptions opciones;
        opciones.fitContent = true;
        hoja = new AppSheet(&ventana, form, opciones);
        auto tarea = hoja->abrir();
        ASSERT_EQ(hoja->isBottomSheet(), caso.inferior);
        const int antes = hoja->height();

        // A line that shows after the sheet opened gets its room, and gives it back.
        aviso->show();
        // Showing a child posts a layout request and does not resize the sheet on the spot, so the
        // new height has to be waited for.
        EXPECT_TRUE(waitFor([&] { return hoja->height() > antes; })) << caso.ventana.width();
        EXPECT_GE(form->height(), form->heightForWidth(form->width()));
        if (caso.inferior) {
            EXPECT_EQ(hoja->geometry().bottom(), caso.ventana.height() - 1);
        }
        aviso->hide();
        // The comparison is with the exact opening height: a sheet that grew but kept a few spare
        // pixels would fail here.
        EXPECT_TRUE(waitFor([&] { return hoja->height() == antes; })) << caso.ventana.width();
        hoja->done(1);
        EXPECT_EQ(esperar(tarea), 1);
    }
}

TEST(AppSheet, SinDescarteElVeloYEscapeNoLaCierran) {
    QWidget ventana;
    showWidget(&ventana, QSize(600, 800));
    AppSheet* hoja = nullptr;
    SheetOptions opciones;
    opciones.dismissible = false;
    hoja = new AppSheet(&ventana, formulario(&hoja), opciones);
    auto tarea = hoja->abrir();
    QTest::mouseClick(findByName(&ventana, QStringLiteral("app-sheet-velo")), Qt::LeftButton, {},
                      QPoint(5, 5));
    QTest::keyClick(hoja, Qt::Key_Escape);
    EXPECT_TRUE(hoja->isVisible());
    // Being non-dismissible stops the shade and Escape, but code can still close the sheet, and
    // its result, here 3, reaches the waiting task as usual.
    hoja->done(3);
    EXPECT_EQ(esperar(tarea), 3);
}

TEST(AppSheet, EnterPulsaElBotonPrincipal) {
    struct Caso {
        const char* nombre;
        const char* variante;
        // Chooses where the key is pressed: true sends it to the Cancel button, false to the text
        // field. On Cancel the filled button must not win, so the expected result is Rejected and
        // not 7.
        bool enCancelar;
        int resultado;
    };
    const Caso casos[] = {
        {"in the field: the filled button", "filled", false, 7},
        {"in the field: the dangerous button", "peligro", false, 7},
        {"on Cancel: Cancel", "filled", true, int(QDialog::Rejected)},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        QWidget ventana;
        showWidget(&ventana, QSize(1280, 720));
        auto* form = new QWidget;
        auto* capa = new QVBoxLayout(form);
        auto* campo = new QLineEdit;
        auto* cancelar = new QPushButton(QStringLiteral("Cancelar"));
        cancelar->setProperty("variante", QStringLiteral("text"));
        auto* guardar = new QPushButton(QStringLiteral("Guardar"));
        // The variant is a dynamic property, and the first two cases differ in nothing else. They
        // show that a filled button and a dangerous one each answer Enter from the field, while
        // Cancel, marked as text and placed before it in the layout, does not.
        guardar->setProperty("variante", QString::fromLatin1(c.variante));
        capa->addWidget(campo);
        capa->addWidget(cancelar);
        capa->addWidget(guardar);
        auto* hoja = new AppSheet(&ventana, form);
        QObject::connect(guardar, &QPushButton::clicked, hoja, [hoja] { hoja->done(7); });
        QObject::connect(cancelar, &QPushButton::clicked, hoja, &QDialog::reject);
        // An empty optional tells a sheet that did not close from one that closed with some code,
        // zero included. The signal is connected before the sheet opens, so no result can slip
        // past.
        std::optional<int> fin;
        QObject::connect(hoja, &QDialog::finished, [&fin](int r) { fin = r; });
        auto tarea = hoja->abrir();
        QTest::keyClicks(campo, QStringLiteral("algo"));
        // The cast is needed because QPushButton* and QLineEdit* have no common type for the
        // conditional operator; with one side a QWidget*, the other converts to it. The key is
        // handled within this call, so the result can be checked right after.
        QTest::keyClick(c.enCancelar ? static_cast<QWidget*>(cancelar) : campo, Qt::Key_Return);
        EXPECT_EQ(fin, c.resultado);
        // If Enter closed nothing, the check above has already failed. The sheet is rejected here
        // so that the wait below still has an end.
        if (!fin) {
            hoja->reject();
        }
        esperar(std::move(tarea));
    }

    // A sheet with one button: Enter is that button.
    QWidget ventana;
    showWidget(&ventana, QSize(600, 800));
    AppSheet* hoja = nullptr;
    hoja = new AppSheet(&ventana, formulario(&hoja));
    auto tarea = hoja->abrir();
    // This is the keypad's Enter, where the cases above press Return, and it goes to the form
    // itself instead of to a field. The form's button carries no variant, so being the sole button
    // is what makes it the one pressed.
    QTest::keyClick(hoja->content(), Qt::Key_Enter);
    EXPECT_EQ(esperar(std::move(tarea), 2000), 7);
}

TEST(PilaDePaginas, EscapeQuitaLaPaginaDeArriba) {
    QWidget ventana;
    auto* capa = new QVBoxLayout(&ventana);
    auto* pila = new PilaDePaginas(new QLabel(QStringLiteral("Base")));
    capa->addWidget(pila);
    showWidget(&ventana, QSize(1280, 720));
    // Keyboard focus is settled in the active window, so the test waits for activation before it
    // relies on setFocus.
    ventana.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&ventana));
    auto* pagina = new QWidget;
    auto* campo = new QLineEdit(pagina);
    pila->apilar(pagina, QStringLiteral("Otra"));
    campo->setFocus();
    // The depth counts the pages on top of the base, not the base itself: one stacked page gives
    // 1, and the bare base gives 0.
    ASSERT_EQ(pila->profundidad(), 1);
    QTest::keyClick(campo, Qt::Key_Escape);
    EXPECT_EQ(pila->profundidad(), 0);
    // On the base, Escape does nothing.
    QTest::keyClick(pila, Qt::Key_Escape);
    EXPECT_EQ(pila->profundidad(), 0);
}

// A page opened while the keyboard is elsewhere (the side bar, a field outside the stack)
// takes it, and gives it back there when Escape takes the page away.
TEST(PilaDePaginas, ElFocoEntraEnLaPaginaYVuelveADondeEstaba) {
    QWidget ventana;
    auto* capa = new QVBoxLayout(&ventana);
    // The base's field comes first in the focus chain: where the focus would fall by itself.
    auto* base = new QWidget;
    auto* enLaBase = new QLineEdit(base);
    (void)enLaBase;
    auto* pila = new PilaDePaginas(base, &ventana);
    capa->addWidget(pila);
    // Created outside the stack, this field stands for the place the user was typing in. The stack
    // has to remember it when the page opens, since it cannot find it again among its own
    // children.
    auto* fuera = new QLineEdit(&ventana);
    capa->addWidget(fuera);
    showWidget(&ventana, QSize(1280, 720));
    ventana.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&ventana));
    fuera->setFocus();
    ASSERT_TRUE(fuera->hasFocus());

    auto* pagina = new QWidget;
    pila->apilar(pagina, QStringLiteral("Otra"));
    // The page is empty and has no field to focus, so the check accepts the page itself or
    // something inside it. What matters is that the focus left the outer field, because Escape is
    // then sent to whichever widget holds it.
    QWidget* foco = QApplication::focusWidget();
    ASSERT_TRUE(foco);
    EXPECT_TRUE(foco == pagina || pagina->isAncestorOf(foco));
    QTest::keyClick(foco, Qt::Key_Escape);
    EXPECT_EQ(pila->profundidad(), 0);
    // The focus must return to the outer field and not to the base's field, which comes first in
    // the focus chain and would be the natural fallback when the page goes.
    EXPECT_EQ(QApplication::focusWidget(), fuera);
}

TEST(Foco, CadaControlMuestraElFocoDelTeclado) {
    AppTheme::light().apply(*qApp);
    // Returns a factory and not a button, so that the widget is made inside the loop, next to its
    // own window. A null variant leaves the property unset, which is the outlined button's case.
    const auto boton = [](const char* variante) {
        return [variante]() -> QWidget* {
            auto* b = new QPushButton(QStringLiteral("Guardar"));
            if (variante) {
                b->setProperty("variante", QString::fromLatin1(variante));
            }
            return b;
        };
    };
    // The factories are lambdas of different types; std::function gives them one type so they can
    // share a table. To cover another control, add a row whose widget accepts focus from Tab.
    const std::pair<const char*, std::function<QWidget*()>> controles[] = {
        {"outlined button", boton(nullptr)},
        {"filled button", boton("filled")},
        {"text button", boton("text")},
        {"chip", boton("chip")},
        {"dangerous button", boton("peligro")},
        {"tool button",
         [] {
             auto* b = new QToolButton;
             b->setIcon(icono(Icono::refrescar, Qt::black));
             b->setAutoRaise(true);
             return b;
         }},
        {"check box",
         [] {
             return new QCheckBox(QStringLiteral("Mantener la sesión"));
         }},
        {"switch",
         [] {
             return new AppSwitch;
         }},
        {"tappable card",
         [] {
             return new AppCard(new QLabel(QStringLiteral("Citas")), {16, 16, 16, 16}, [] {});
         }},
    };
    for (const auto& [nombre, hacer] : controles) {
        SCOPED_TRACE(nombre);
        QWidget ventana;
        // The control is shown over the themed page background. A plain QWidget does not paint a
        // style sheet background by itself, so the attribute below is needed with the role.
        ventana.setProperty("rol", QStringLiteral("pagina"));
        ventana.setAttribute(Qt::WA_StyledBackground);
        auto* capa = new QHBoxLayout(&ventana);
        // This field is added first, so one Tab from it reaches the control. It also holds the
        // focus while the resting picture is taken; otherwise both pictures could show a focused
        // control.
        auto* antes = new QLineEdit;
        QWidget* control = hacer();
        capa->addWidget(antes);
        capa->addWidget(control);
        showWidget(&ventana, QSize(600, 120));
        ventana.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&ventana));
        antes->setFocus(Qt::OtherFocusReason);
        QCoreApplication::processEvents();
        const QImage quieto = control->grab().toImage();
        // The focus arrives through a real Tab press because a style may draw focus reached from
        // the keyboard differently from focus given by a mouse or by code.
        QTest::keyClick(antes, Qt::Key_Tab);
        ASSERT_TRUE(control->hasFocus());
        QCoreApplication::processEvents();
        // Just the control is grabbed, so the neighbouring field losing its cursor and frame
        // cannot make the pictures differ. A difference has to come from the control's own
        // drawing.
        EXPECT_NE(control->grab().toImage(), quieto) << "focus looks like no focus";
    }
}

TEST(Tema, LaCasillaSeVeEnCadaBrillo) {
    for (const AppTheme* tema : {&AppTheme::light(), &AppTheme::dark()}) {
        SCOPED_TRACE(tema->brightness == Brightness::dark ? "dark" : "light");
        tema->apply(*qApp);
        for (const bool marcada : {false, true}) {
            QCheckBox caja(QStringLiteral("Borrar también la copia de este aparato"));
            caja.setChecked(marcada);
            showWidget(&caja, QSize(360, 40));
            QStyleOptionButton opcion;
            opcion.initFrom(&caja);
            // The style is asked where it puts the box, so contrast is measured in that rectangle
            // alone. Measured over the whole widget, the label's text could reach the required 3.0
            // while the box stayed invisible.
            const QRect indicador =
                caja.style()->subElementRect(QStyle::SE_CheckBoxIndicator, &opcion, &caja);
            const QImage imagen = caja.grab().toImage();
            // The box's edge (or fill) against the page: what a control needs to be seen.
            EXPECT_GE(mayorContraste(imagen, indicador, tema->background), 3.0)
                << (marcada ? "ticked" : "empty");
        }
    }
    // The theme is applied to the application, which the other tests share, so the light one is
    // put back after the loop has ended on the dark one.
    AppTheme::light().apply(*qApp);
}

TEST(Tema, BarrasDeDesplazamientoFinasYSinFlechas) {
    AppTheme::light().apply(*qApp);
    QScrollArea area;
    auto* alto = new QWidget;
    // Ten times the height of the 300-pixel area, so the vertical bar has to appear.
    alto->setMinimumSize(300, 3000);
    area.setWidget(alto);
    showWidget(&area, QSize(400, 300));
    QScrollBar* barra = area.verticalScrollBar();
    ASSERT_TRUE(barra->isVisible());
    EXPECT_LE(barra->width(), 10);
    // QScrollBar::initStyleOption is protected, so the option is filled by hand from the bar's
    // public state. The style needs the range, the page step and the orientation to lay out the
    // parts asked for below.
    QStyleOptionSlider opcion;
    opcion.initFrom(barra);
    opcion.orientation = Qt::Vertical;
    opcion.minimum = barra->minimum();
    opcion.maximum = barra->maximum();
    opcion.pageStep = barra->pageStep();
    opcion.singleStep = barra->singleStep();
    opcion.sliderPosition = barra->value();
    opcion.sliderValue = barra->value();
    opcion.subControls = QStyle::SC_All;
    // Add-line and sub-line are Qt's names for the two arrow buttons. An empty rectangle means the
    // style leaves them no room, which is stronger than their being painted blank.
    for (const auto parte : {QStyle::SC_ScrollBarAddLine, QStyle::SC_ScrollBarSubLine}) {
        EXPECT_TRUE(
            barra->style()->subControlRect(QStyle::CC_ScrollBar, &opcion, parte, barra).isEmpty())
            << "no arrow buttons";
    }
}

TEST(EsperarDialogo, DaElResultadoORechazoSiElDialogoMuere) {
    QWidget ventana;
    showWidget(&ventana, QSize(600, 400));
    auto* dialogo = new QDialog(&ventana);
    auto aceptado = esperarDialogo(dialogo);
    // The dialog is already visible although nothing has awaited the task yet: the call itself
    // opens it.
    EXPECT_TRUE(dialogo->isVisible());
    QTimer::singleShot(0, dialogo, &QDialog::accept);
    EXPECT_EQ(esperar(aceptado), int(QDialog::Accepted));

    // The same dialog is used again after its first result, so finishing one wait must not delete
    // it. Here it is destroyed while open, with no result of its own, and the waiter gets Rejected
    // instead of hanging.
    auto muerto = esperarDialogo(dialogo);
    QTimer::singleShot(0, [dialogo] { delete dialogo; });
    EXPECT_EQ(esperar(muerto), int(QDialog::Rejected));
}

// Awaits the dialog and notes whether its owner still stood when the wait ended.
QCoro::Task<void> esperarConDueno(QDialog* dialogo, QWidget* dueno, bool* volvio, bool* duenoVivo) {
    // The guard is taken before the suspension, while the owner surely exists. After co_await the
    // raw pointer may dangle, so it is not touched again. The two flags belong to the caller, who
    // must keep them until the task ends.
    const QPointer<QWidget> vivo(dueno);
    const int fin = co_await esperarDialogo(dialogo);
    Q_UNUSED(fin);
    *volvio = true;
    *duenoVivo = !vivo.isNull();
}

TEST(EsperarDialogo, UnDialogoQueMuereConSuDuenoSigueCuandoElDuenoYaNoEsta) {
    auto* dueno = new QWidget;
    showWidget(dueno, QSize(600, 400));
    auto* dialogo = new QDialog(dueno);
    bool volvio = false;
    // Starts as the opposite of what is expected, so the final check cannot pass unless the
    // coroutine resumed and wrote to it.
    bool duenoVivo = true;
    QCoro::Task<void> tarea = esperarConDueno(dialogo, dueno, &volvio, &duenoVivo);
    // Deleting the owner deletes the dialog too, as its child. The coroutine must not resume
    // inside this call, while the owner is being torn down; the check after it proves that, and
    // the wait further down lets it resume with the owner gone.
    delete dueno;
    EXPECT_FALSE(volvio);
    esperar(std::move(tarea));
    EXPECT_TRUE(volvio);
    EXPECT_FALSE(duenoVivo);
}

TEST(ChoiceChips, UnaEleccionOVariasYCadaChipConSuClave) {
    // The third option has an empty object name, so its chip is reached by its key through chip(),
    // while the week's chip is found by name.
    const QList<Opcion> opciones = {
        {QStringLiteral("hoy"), QStringLiteral("Hoy"), QStringLiteral("filtro-hoy")},
        {QStringLiteral("semana"), QStringLiteral("Semana"), QStringLiteral("filtro-semana")},
        {QStringLiteral("mes"), QStringLiteral("Mes"), {}}};
    QWidget ventana;
    auto* capa = new QVBoxLayout(&ventana);
    auto* una = new ChoiceChips(opciones);
    auto* varias = new ChoiceChips(opciones, true);
    // Inside the sideways row the chips still take plain clicks.
    capa->addWidget(new FilaDesplazable(una));
    capa->addWidget(varias);
    showWidget(&ventana, QSize(600, 400));
    QSignalSpy cambios(una, &ChoiceChips::seleccionCambiada);

    auto* semana = findByName<QPushButton>(una, QStringLiteral("filtro-semana"));
    ASSERT_NE(semana, nullptr);
    QTest::mouseClick(semana, Qt::LeftButton);
    EXPECT_EQ(una->seleccion(), QStringLiteral("semana"));
    QTest::mouseClick(una->chip(QStringLiteral("hoy")), Qt::LeftButton);
    EXPECT_EQ(una->seleccionados(), QStringList{QStringLiteral("hoy")});
    // Two clicks give two signals, although the second also takes away the earlier choice: in
    // single-choice mode the replacement counts as one change, and it carries the key that is now
    // chosen.
    ASSERT_EQ(cambios.size(), 2);
    EXPECT_EQ(cambios.at(1).at(0).toString(), QStringLiteral("hoy"));
    una->setSeleccion({});
    EXPECT_TRUE(una->seleccion().isEmpty());

    QTest::mouseClick(varias->chip(QStringLiteral("hoy")), Qt::LeftButton);
    QTest::mouseClick(varias->chip(QStringLiteral("mes")), Qt::LeftButton);
    EXPECT_EQ(varias->seleccionados(), (QStringList{QStringLiteral("hoy"), QStringLiteral("mes")}));
    // With several choices allowed, clicking a chosen chip removes it and leaves the others: today
    // and month become month alone.
    QTest::mouseClick(varias->chip(QStringLiteral("hoy")), Qt::LeftButton);
    EXPECT_EQ(varias->seleccionados(), QStringList{QStringLiteral("mes")});
}

TEST(ChoiceChips, EnLineasLosQueNoCabenBajanYSiguenEligiendo) {
    QList<Opcion> dias;
    for (const char* dia : {"Lunes", "Martes", "Miércoles", "Jueves", "Viernes", "Sábado"}) {
        dias.append({QString::fromUtf8(dia), QString::fromUtf8(dia), {}});
    }
    QWidget ventana;
    auto* capa = new QVBoxLayout(&ventana);
    auto* chips = new ChoiceChips(dias, true);
    chips->partirEnLineas();
    chips->setSeleccionados({QStringLiteral("Martes")});
    capa->addWidget(chips);
    capa->addStretch();
    showWidget(&ventana, QSize(280, 300));
    // The spy is created after the initial selection, so the one change counted at the end can
    // come just from the click.
    QSignalSpy cambios(chips, &ChoiceChips::seleccionCambiada);

    QPushButton* primero = chips->chip(QStringLiteral("Lunes"));
    QPushButton* ultimo = chips->chip(QStringLiteral("Sábado"));
    // Positions are mapped to the common container, which gives comparable coordinates even if the
    // chips sit inside intermediate widgets. Saturday lying lower than Monday proves that the line
    // was broken at 280 pixels.
    EXPECT_GT(ultimo->mapTo(chips, QPoint()).y(), primero->mapTo(chips, QPoint()).y());
    // The container must have grown with its lines: the lower edge of the last chip may not pass
    // its height, or a layout around it would cut that line off.
    EXPECT_GE(chips->height(), ultimo->mapTo(chips, QPoint(0, ultimo->height())).y());
    for (const QPushButton* chip : chips->findChildren<QPushButton*>()) {
        EXPECT_LE(chip->mapTo(chips, QPoint(chip->width(), 0)).x(), chips->width());
    }
    // The same chips need more height at 280 pixels than at 2000, where fewer lines are enough.
    // Layouts rely on this answer to give the wrapped lines their room.
    EXPECT_GT(chips->heightForWidth(280), chips->heightForWidth(2000));

    QTest::mouseClick(ultimo, Qt::LeftButton);
    EXPECT_EQ(chips->seleccionados(),
              (QStringList{QStringLiteral("Martes"), QStringLiteral("Sábado")}));
    ASSERT_EQ(cambios.size(), 1);
}

TEST(SegmentedButton, UnSegmentoElegidoConSuMarca) {
    SegmentedButton vistas(
        {{QStringLiteral("horarios"), QStringLiteral("Horarios"), QStringLiteral("vista-horarios")},
         {QStringLiteral("especialidades"), QStringLiteral("Especialidades"),
          QStringLiteral("vista-especialidades")}});
    SegmentedButton sinMarca({{QStringLiteral("no"), QStringLiteral("No"), {}},
                              {QStringLiteral("si"), QStringLiteral("Sí"), {}}},
                             false);
    vistas.setSeleccion(QStringLiteral("horarios"));
    sinMarca.setSeleccion(QStringLiteral("no"));
    showWidget(&vistas, QSize(600, 60));
    QSignalSpy cambios(&vistas, &SegmentedButton::cambiado);

    QTest::mouseClick(findByName<QPushButton>(&vistas, QStringLiteral("vista-especialidades")),
                      Qt::LeftButton);
    ASSERT_EQ(cambios.size(), 1);
    EXPECT_EQ(cambios.at(0).at(0).toInt(), 1);
    EXPECT_EQ(cambios.at(0).at(1).toString(), QStringLiteral("especialidades"));
    EXPECT_EQ(vistas.indiceSeleccionado(), 1);
    // The mark is the segment's icon, and it moves with the choice: the first segment loses it
    // when the second gains it.
    EXPECT_TRUE(vistas.segmento(0)->icon().isNull());
    EXPECT_FALSE(vistas.segmento(1)->icon().isNull());
    // This button has a chosen segment too, but it was built with the mark turned off, so even
    // that segment carries no icon.
    EXPECT_TRUE(sinMarca.segmento(0)->icon().isNull());
}

TEST(SwitchRow, UnClicEnLaFilaLoCambia) {
    SwitchRow fila(QStringLiteral("Una vez por cliente"), QStringLiteral("Se mira el teléfono."));
    fila.setObjectName(QStringLiteral("ed-uno-por-cliente"));
    showWidget(&fila, QSize(600, 80));
    QSignalSpy cambios(&fila, &SwitchRow::toggled);
    QTest::mouseClick(findByName(&fila, QStringLiteral("switch-row-titulo")), Qt::LeftButton);
    EXPECT_TRUE(fila.isChecked());
    QTest::mouseClick(fila.interruptor(), Qt::LeftButton);
    EXPECT_FALSE(fila.isChecked());
    // Two signals for two clicks: one on the title, one on the switch itself. If the row also
    // reacted to a click its switch had already taken, the second click would toggle twice and
    // this count would give it away.
    EXPECT_EQ(cambios.size(), 2);
    fila.setEnabled(false);
    QTest::mouseClick(&fila, Qt::LeftButton);
    EXPECT_FALSE(fila.isChecked());
}

TEST(FilaDeMarca, UnClicEnLaFilaLaMarcaYSoloElUsuarioAvisa) {
    FilaDeMarca fila(QStringLiteral("Gabriela <b>Ortiz</b>"), QStringLiteral("Messenger"));
    showWidget(&fila, QSize(600, 60));
    QSignalSpy cambios(&fila, &FilaDeMarca::toggled);
    QTest::mouseClick(findByName(&fila, QStringLiteral("fila-de-marca-subtitulo")), Qt::LeftButton);
    EXPECT_TRUE(fila.isChecked());
    QTest::mouseClick(fila.casilla(), Qt::LeftButton);
    EXPECT_FALSE(fila.isChecked());
    // The box is ticked by code here. The state changes, yet the count below stays at the two
    // signals the user's clicks produced, so callers can load a state without being told of it as
    // if it were an edit.
    fila.setChecked(true);
    ASSERT_EQ(cambios.size(), 2);
    EXPECT_EQ(cambios.at(0).at(0).toBool(), true);
    EXPECT_EQ(cambios.at(1).at(0).toBool(), false);
    // The title comes with tags in it on purpose: as plain text they are shown as typed, whereas a
    // label left to detect the format would turn them into bold.
    EXPECT_EQ(findByName<QLabel>(&fila, QStringLiteral("fila-de-marca-titulo"))->textFormat(),
              Qt::PlainText);
    fila.setEnabled(false);
    QTest::mouseClick(&fila, Qt::LeftButton);
    EXPECT_TRUE(fila.isChecked());
}

TEST(BotonFlotante, SigueLaEsquinaDeAbajoYQuedaEncima) {
    QWidget pagina;
    auto* boton = new BotonFlotante(Icono::mas, QStringLiteral("Nueva área"),
                                    QStringLiteral("nueva"), &pagina);
    showWidget(&pagina, QSize(800, 600));
    // A sibling created later is stacked above the button and covers the page, still 800 by 600
    // after the page shrinks. The button has to raise itself again for childAt to find it at its
    // own centre.
    auto* tapa = new QWidget(&pagina);
    tapa->setGeometry(pagina.rect());
    tapa->show();
    pagina.resize(500, 400);
    QCoreApplication::processEvents();
    // The margin is 16 pixels and QRect's edges are inclusive: in a page 500 wide the button's
    // right edge is 500 - 1 - 16 = 483, and at 400 high its bottom is 383.
    EXPECT_EQ(boton->geometry().right(), pagina.width() - 1 - 16);
    EXPECT_EQ(boton->geometry().bottom(), pagina.height() - 1 - 16);
    EXPECT_EQ(pagina.childAt(boton->geometry().center()), boton);
}

// Rows that carry an action button at their end, and one that does not.
class ConAccion final : public QAbstractListModel {
public:
    // A list has no nested rows, so a valid parent must answer 0; the three rows hang from the
    // invalid root index.
    int rowCount(const QModelIndex& padre = {}) const override { return padre.isValid() ? 0 : 3; }
    QVariant data(const QModelIndex& i, int rol) const override {
        if (rol == Qt::DisplayRole) {
            return QStringLiteral("Fila %1").arg(i.row());
        }
        // Rows 0 and 1 offer an icon and so have an action; row 2 gets an empty value for the same
        // role and serves as the one without a button.
        if (i.row() < 2 && rol == RowDelegate::ActionIconRole) {
            return icono(Icono::quitarContorno, Qt::black);
        }
        return {};
    }
};

TEST(AppListView, ElBotonDelFinalDeLaFilaLaDaSinElegirla) {
    ConAccion modelo;
    AppListView lista;
    lista.setModel(&modelo);
    // The cast is unchecked and holds as long as the list installs a RowDelegate as its delegate.
    // A list with another delegate would make this undefined behaviour.
    auto* delegado = static_cast<RowDelegate*>(lista.itemDelegate());
    QSignalSpy pulsadas(delegado, &RowDelegate::actionTriggered);
    showWidget(&lista, QSize(600, 400));
    // The point is computed when it is called, from the row's rectangle on screen, so it must be
    // used after the list has been shown. It yields a point for row 2 as well, where an action
    // would be if the row had one.
    auto centroDeLaAccion = [&](int fila) {
        return RowDelegate::actionRect(lista.visualRect(modelo.index(fila, 0))).center();
    };
    QTest::mouseClick(lista.viewport(), Qt::LeftButton, {}, centroDeLaAccion(1));
    ASSERT_EQ(pulsadas.size(), 1);
    EXPECT_EQ(pulsadas.at(0).at(0).value<QModelIndex>().row(), 1);
    EXPECT_FALSE(lista.selectionModel()->isSelected(modelo.index(1, 0)));

    QTest::mouseClick(lista.viewport(), Qt::LeftButton, {},
                      lista.visualRect(modelo.index(0, 0)).center());
    QTest::mouseClick(lista.viewport(), Qt::LeftButton, {}, centroDeLaAccion(2));
    // The count is still 1 after two more clicks: one in the middle of a row that has an action,
    // and one at the action's place in a row without it. That last click is an ordinary one and
    // selects its row.
    EXPECT_EQ(pulsadas.size(), 1);
    EXPECT_TRUE(lista.selectionModel()->isSelected(modelo.index(2, 0)));
}

QStringList filas(int desde, int cuantas) {
    QStringList lista;
    // The range is half open: filas(0, 100) gives the rows numbered 0 to 99.
    for (int i = desde; i < desde + cuantas; ++i) {
        lista.append(QStringLiteral("Fila %1").arg(i));
    }
    return lista;
}

TEST(AppListView, PideLaPaginaSiguienteCercaDelFinUnaVezPorLargo) {
    QStringListModel modelo(filas(0, 100));
    AppListView lista;
    lista.setModel(&modelo);
    QSignalSpy pedidos(&lista, &AppListView::nextPageWanted);
    showWidget(&lista, QSize(600, 800));
    QCoreApplication::processEvents();
    EXPECT_EQ(pedidos.size(), 0);

    lista.scrollToBottom();
    QCoreApplication::processEvents();
    EXPECT_EQ(pedidos.size(), 1);
    // Ten pixels back up is still near the end, and the number of rows has not changed, so the
    // request already made for this length must not be repeated.
    lista.verticalScrollBar()->setValue(lista.verticalScrollBar()->value() - 10);
    EXPECT_EQ(pedidos.size(), 1);

    // The next page arrives: nothing more is asked until its end comes near too.
    modelo.insertRows(100, 50);
    QCoreApplication::processEvents();
    EXPECT_EQ(pedidos.size(), 1);
    lista.scrollToBottom();
    QCoreApplication::processEvents();
    EXPECT_EQ(pedidos.size(), 2);

    // No pages left: the end asks nothing.
    lista.setHasMore(false);
    // The ten new rows change the length, which would normally allow another request at the
    // bottom. The count staying at 2 is therefore due to the list having been told that there is
    // no more.
    modelo.insertRows(150, 10);
    lista.scrollToBottom();
    QCoreApplication::processEvents();
    EXPECT_EQ(pedidos.size(), 2);
}

// A model that hands out its rows in pages through Qt's own fetchMore.
class Paginado final : public QAbstractListModel {
public:
    int rowCount(const QModelIndex& padre = {}) const override {
        return padre.isValid() ? 0 : filas_;
    }
    QVariant data(const QModelIndex& i, int rol) const override {
        return rol == Qt::DisplayRole ? QVariant(QStringLiteral("Fila %1").arg(i.row()))
                                      : QVariant();
    }
    // Pages stop at 60 rows. That ceiling also tells the test whether the view stopped by itself
    // or simply drained the model.
    bool canFetchMore(const QModelIndex&) const override { return filas_ < 60; }
    void fetchMore(const QModelIndex&) override {
        // The last index is inclusive: with 5 rows the new ones are 5 to 9, five in all. The count
        // must change between the begin and end calls, as attached views read it once the
        // insertion is announced as done.
        beginInsertRows({}, filas_, filas_ + 4);
        filas_ += 5;
        endInsertRows();
    }

private:
    int filas_ = 5;
};

TEST(AppListView, UnaListaCortaPideHastaLlenarLaVista) {
    Paginado modelo;
    AppListView lista;
    lista.setModel(&modelo);
    showWidget(&lista, QSize(600, 800));
    // 800 / 64 rows fit, and 20 more are wanted below them.
    EXPECT_TRUE(waitFor([&] { return modelo.rowCount() >= 13 + 20; }));
    // Leaves time for a view that keeps fetching to go too far. Rows come in fives, so the 33
    // wanted are first passed at 35; a count that reached 60 would mean the view had asked for
    // everything.
    QTest::qWait(50);
    EXPECT_LT(modelo.rowCount(), 60);
}

TEST(AppLifecycle, RecorreCadaEstadoEnOrden) {
    QWidget ventana;
    showWidget(&ventana, QSize(600, 400));
    AppLifecycle ciclo(&ventana);
    // The application state is fed in by hand, so the sequence does not depend on what the window
    // system reports. The observers are connected after this first step, which keeps the way up to
    // resumed out of the recorded list.
    ciclo.setApplicationState(Qt::ApplicationActive);
    ASSERT_EQ(ciclo.state(), AppLifecycle::State::resumed);

    QList<AppLifecycle::State> vistos;
    int mostrados = 0;
    QObject::connect(&ciclo, &AppLifecycle::stateChanged,
                     [&](AppLifecycle::State s) { vistos.append(s); });
    QObject::connect(&ciclo, &AppLifecycle::shown, [&] { ++mostrados; });
    using S = AppLifecycle::State;

    // Losing the focus is not going to the background.
    ciclo.setApplicationState(Qt::ApplicationInactive);
    EXPECT_EQ(vistos, QList<S>{S::inactive});

    vistos.clear();
    ventana.hide();
    // Hiding starts from inactive, so it goes through hidden and ends in paused; inactive is not
    // announced a second time.
    EXPECT_EQ(vistos, (QList<S>{S::hidden, S::paused}));

    vistos.clear();
    // An active application with a hidden window is still in the background. No state is announced
    // until the window shows, and then the way back passes through the same steps in reverse, with
    // a single shown signal at its end.
    ciclo.setApplicationState(Qt::ApplicationActive);
    EXPECT_TRUE(vistos.isEmpty());
    ventana.show();
    EXPECT_EQ(vistos, (QList<S>{S::hidden, S::inactive, S::resumed}));
    EXPECT_EQ(mostrados, 1);

    vistos.clear();
    // Minimising begins from resumed, so this time the descent includes inactive. Pending events
    // are processed before the check, because the change of window state may reach the observer
    // through them.
    ventana.setWindowState(Qt::WindowMinimized);
    QCoreApplication::processEvents();
    EXPECT_EQ(ciclo.state(), S::paused);
    EXPECT_EQ(vistos, (QList<S>{S::inactive, S::hidden, S::paused}));
}

}  // namespace

namespace {

TEST(CampoDeVariasLineas, CreceCuandoElTextoSeParteAlEstrecharse) {
    AppTheme::light().apply(*qApp);
    QWidget ventana;
    auto* columna = new QVBoxLayout(&ventana);
    QPlainTextEdit* campo = campoDeVariasLineas(1, 3, 1000, &ventana);
    campo->setPlainText(
        QStringLiteral("Un saludo lo bastante largo para partirse en varias líneas "
                       "cuando la ventana se estrecha"));
    columna->addWidget(campo);
    columna->addStretch();
    showWidget(&ventana, QSize(900, 400));
    // Despite its name, this keeps the field's height while the window is wide, for comparison
    // with the height after narrowing.
    const int ancho = campo->height();
    ventana.resize(300, 400);
    // For a plain text editor the document's height is counted in lines, not pixels, so this waits
    // until the text has wrapped into at least three.
    ASSERT_TRUE(waitFor([&] { return campo->document()->size().height() >= 3; }));
    EXPECT_TRUE(waitFor([&] { return campo->height() > ancho; }))
        << "three lines need more room than one";
    // The text's lines fit inside the box.
    EXPECT_GE(campo->viewport()->height(), 3 * campo->fontMetrics().lineSpacing() +
                                               2 * int(campo->document()->documentMargin()));
}

TEST(FilaQueSeParte, UnaPiezaQueCreceEmpujaLaLineaDeAbajo) {
    AppTheme::light().apply(*qApp);
    QWidget ventana;
    auto* columna = new QVBoxLayout(&ventana);
    auto* fila = new FilaQueSeParte(&ventana, 12);
    // A field's block whose error line shows later, and a second piece that wraps under it.
    auto* bloque = new QWidget;
    auto* capa = new QVBoxLayout(bloque);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->addWidget(new QLineEdit(bloque));
    auto* error = new QLabel(QStringLiteral("Falta la ciudad."), bloque);
    error->hide();
    capa->addWidget(error);
    // Two pieces 200 wide with a gap of 12 need 412 pixels. They cannot share a line in the
    // 300-pixel window, which is why the second one starts underneath.
    bloque->setFixedWidth(200);
    fila->agregar(bloque);
    auto* otra = new QLineEdit;
    otra->setFixedWidth(200);
    fila->agregar(otra);
    columna->addWidget(fila);
    columna->addStretch();
    showWidget(&ventana, QSize(300, 400));
    ASSERT_TRUE(waitFor([&] { return otra->y() > 0; })) << "the second piece wraps";
    const int antes = otra->y();
    error->show();
    EXPECT_TRUE(waitFor([&] { return otra->y() >= antes + error->sizeHint().height(); }))
        << "the line under the taller piece moves down";
    EXPECT_TRUE(waitFor([&] { return fila->height() >= otra->geometry().bottom(); }));

    // A piece deleted from outside leaves the row, which goes on laying out the rest.
    delete otra;
    // The row held a pointer to the deleted piece. It has to drop it by itself, or the resize that
    // follows would lay out a destroyed widget.
    EXPECT_EQ(fila->piezas(), QList<QWidget*>{bloque});
    ventana.resize(500, 400);
    error->hide();
    // With the error hidden and one piece left, the row must shrink to exactly that piece's
    // height, keeping no room for the line that has gone.
    EXPECT_TRUE(waitFor([&] { return fila->height() == bloque->sizeHint().height(); }));
}

// A text that fills its line keeps its button beside it while the text has its least width,
// then lets the button go under it; the text is always as tall as its lines.
TEST(FilaQueSeParte, UnTextoQueLlenaDejaBajarSuBoton) {
    AppTheme::light().apply(*qApp);
    QWidget ventana;
    auto* columna = new QVBoxLayout(&ventana);
    auto* fila = new FilaQueSeParte(&ventana, 10);
    auto* texto = new QLabel(QStringLiteral(
        "Cuando termines, devuélvela al bot: si no, seguirá sin recibir respuesta."));
    texto->setWordWrap(true);
    auto* boton = new QPushButton(QStringLiteral("Devolver al bot"));
    fila->agregarQueLlena(texto, 160);
    fila->agregar(boton);
    columna->addWidget(fila);
    columna->addStretch();
    // The window is made wider by the column's margins so that the row itself gets the width under
    // test. Doubling the left one supposes that the right one is equal.
    const int margenes = 2 * columna->contentsMargins().left();
    for (const int ancho : {900, 400, 200}) {
        SCOPED_TRACE(ancho);
        showWidget(&ventana, QSize(ancho + margenes, 400));
        ASSERT_TRUE(waitFor([&] { return fila->width() == ancho; }));
        // Both fit when the line holds the text's least width, the gap and the whole button. With
        // a button 120 wide that takes 160 + 10 + 120 = 290: at 400 they share the line and the
        // text gets 400 - 10 - 120 = 270, while at 200 the button goes below and the text takes
        // the full 200.
        const bool cabe = ancho >= 160 + 10 + boton->sizeHint().width();
        EXPECT_EQ(boton->y() > texto->geometry().bottom(), !cabe);
        EXPECT_EQ(texto->width(), cabe ? ancho - 10 - boton->width() : ancho);
        EXPECT_EQ(texto->height(), texto->heightForWidth(texto->width()));
        EXPECT_LE(boton->geometry().right(), fila->width() - 1);
        // The button keeps its natural width unless the line is narrower than that; then it is cut
        // to the line and does not stick out of the row.
        EXPECT_EQ(boton->width(), std::min(ancho, boton->sizeHint().width()));
        EXPECT_GE(fila->height(), boton->geometry().bottom() + 1);
        if (cabe) {
            // The centres may differ by one pixel, because halving an odd height rounds down.
            EXPECT_NEAR(boton->geometry().center().y(), texto->geometry().center().y(), 1);
        }
    }
}

TEST(TextoEnPartes, SeParteEnLosEspaciosYNoEmpiezaUnaLineaConBlancos) {
    TextoEnPartes texto({{.texto = QStringLiteral("Carmen <b>Ruiz</b>")},
                         {.texto = QStringLiteral(" · pendiente de subir"),
                          .color = QColor(AppColors::kAmbar),
                          .seminegrita = true}});
    // The parts are joined as they stand: the tags remain visible text, and the separator's
    // leading blank comes from the second part, not from the joining.
    EXPECT_EQ(texto.texto(), QStringLiteral("Carmen <b>Ruiz</b> · pendiente de subir"));
    EXPECT_EQ(texto.accessibleName(), texto.texto());
    const int linea = texto.heightForWidth(texto.sizeHint().width());
    EXPECT_EQ(linea, texto.sizeHint().height()) << "a su ancho, una línea";
    const QFontMetrics medidas(texto.font());
    const int estrecho = medidas.horizontalAdvance(QStringLiteral("pendiente de"));
    EXPECT_GE(texto.heightForWidth(estrecho), 3 * linea);
    // At a width of 1 no two words fit together. The six words are Carmen, the tagged surname, the
    // dot, pendiente, de and subir. A seventh line would mean that a blank, such as the one
    // opening the second part, had been given a line of its own.
    EXPECT_EQ(texto.heightForWidth(1), 6 * linea) << "una palabra por línea, sin líneas en blanco";
}

TEST(DesplegableRecortado, SinEleccionPintaSuMarcadorComoElDesplegableDeQt) {
    // Both drawn the same way but for the placeholder: the painted pixels must differ.
    const auto pintado = [](const QString& marcador) {
        DesplegableRecortado lista;
        lista.addItems({QStringLiteral("Ideación pasiva (deseos de morir, sin intención)"),
                        QStringLiteral("No")});
        lista.setPlaceholderText(marcador);
        // Adding items to an empty combo box selects the first one, so the choice has to be
        // cleared after addItems for the placeholder to be painted.
        lista.setCurrentIndex(-1);
        lista.setFixedWidth(160);
        showWidget(&lista, QSize(160, 40));
        return lista.grab().toImage();
    };
    EXPECT_NE(pintado(QStringLiteral("Elegir")), pintado(QString()));
}

// A wheel turn (one notch down) over the widget's centre, as the window system delivers it.
void girarLaRuedaSobre(QWidget* widget) {
    const QPointF dentro = QRectF(widget->rect()).center();
    QWheelEvent rueda(dentro, widget->mapToGlobal(dentro), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // Only such an event goes on to the parents when the widget leaves it.
    QSpontaneKeyEvent::setSpontaneous(&rueda);
    // Delivered through notify directly because QCoreApplication::sendEvent would clear the
    // spontaneous mark just set, and the event would then stop at the widget.
    qApp->notify(widget, &rueda);
}

TEST(Desplegable, LaRuedaSinFocoMueveLaPaginaYConFocoLaEleccion) {
    const std::function<QComboBox*()> desplegables[] = {
        [] { return new Desplegable; },
        [] { return new DesplegableRecortado; },
    };
    for (const auto& crear : desplegables) {
        QScrollArea pagina;
        auto* dentro = new QWidget;
        auto* capa = new QVBoxLayout(dentro);
        auto* arriba = new QLineEdit;
        capa->addWidget(arriba);
        // The gap keeps the list below the field but within the 600-pixel view, and the larger one
        // after it gives the page something to scroll.
        capa->addSpacing(300);
        QComboBox* lista = crear();
        lista->addItems(
            {QStringLiteral("30 días"), QStringLiteral("60 días"), QStringLiteral("90 días")});
        capa->addWidget(lista);
        capa->addSpacing(1500);
        pagina.setWidget(dentro);
        pagina.setWidgetResizable(true);
        showWidget(&pagina, QSize(400, 600));
        pagina.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&pagina));
        // Puts the focus on another widget on purpose: the first wheel turn must find the list
        // without it.
        arriba->setFocus();
        QScrollBar* barra = pagina.verticalScrollBar();
        ASSERT_GT(barra->maximum(), 0);
        ASSERT_FALSE(lista->hasFocus());

        girarLaRuedaSobre(lista);
        EXPECT_EQ(lista->currentIndex(), 0) << "sin el foco no cambia de elección";
        EXPECT_GT(barra->value(), 0) << "la página baja";
        EXPECT_FALSE(lista->hasFocus()) << "la rueda no le da el foco";

        lista->setFocus();
        const int bajada = barra->value();
        // The same turn as before, with the list now focused: the choice goes from the first item
        // to the second, and the bar stays where the first turn left it, so the list has kept the
        // event from the page.
        girarLaRuedaSobre(lista);
        EXPECT_EQ(lista->currentIndex(), 1) << "con el foco la rueda elige";
        EXPECT_EQ(barra->value(), bajada);
    }
}

TEST(SoloCaracteres, ElLimiteCuentaLoQueQuedaTrasQuitarLoQueNoVale) {
    const auto esCifra = [](QChar c) {
        return c >= u'0' && c <= u'9';
    };
    const auto esDeColor = [](QChar c) {
        return c == u'#' || QStringLiteral("0123456789abcdefABCDEF").contains(c);
    };
    // Several inputs are longer than their limit just because of characters the filter removes.
    // Cutting " #1D5FA8" to 7 first would leave "#1D5FA" after filtering and lose the final 8;
    // filtering first keeps the whole colour. In the same way "0912 345 678" has 12 characters but
    // exactly 10 digits. With "#1D5FA8FF" every character is valid, so the limit does cut.
    struct Caso {
        const char* puesto;
        bool color;
        int maximo;
        const char* queda;
    };
    const Caso casos[] = {
        {" #1D5FA8", true, 7, "#1D5FA8"},         {"#1D5FA8 ", true, 7, "#1D5FA8"},
        {"\t#1d5fa8\n", true, 7, "#1d5fa8"},      {"#1D5FA8FF", true, 7, "#1D5FA8"},
        {" 0912345678", false, 10, "0912345678"}, {"0912 345 678", false, 10, "0912345678"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.puesto);
        // The two lambdas have different types, so each branch is wrapped in the same
        // std::function type for the conditional to compile.
        const auto filtro =
            c.color ? std::function<bool(QChar)>(esDeColor) : std::function<bool(QChar)>(esCifra);
        // Put after the filter, and held before it.
        QLineEdit despues;
        soloCaracteres(&despues, filtro, c.maximo);
        despues.setText(QString::fromLatin1(c.puesto));
        EXPECT_EQ(despues.text(), QString::fromLatin1(c.queda));
        // Here the text is in the field before the filter is attached, so attaching it must clean
        // what is already there and not wait for the next edit.
        QLineEdit antes(QString::fromLatin1(c.puesto));
        soloCaracteres(&antes, filtro, c.maximo);
        EXPECT_EQ(antes.text(), QString::fromLatin1(c.queda));
    }
}

}  // namespace
