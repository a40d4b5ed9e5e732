// The days-off dialog: whose days it offers and picks by role and own file, its title and runs
// line, what each way out gives, and shots at both widths.
#include "presentation/screens/citas/dialogo_bloqueo.h"

#include "core/theme/app_theme.h"
#include "domain/entities/admin_user.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/texto_recortado.h"

#include "en_pantalla.h"
#include "esperar.h"
#include "vistazo.h"
#include "widgets.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <functional>
#include <memory>

namespace {

// Drives the days-off dialog as a user would and compares what its task yields. A test builds a
// small team, opens the dialog through the fixture over a real window, and looks up the sheet
// "bloqueo" before touching its named widgets. It then clicks or types a way out and waits on the
// task, which gives a reason with a professional, or nothing. The window belongs to the fixture
// and is shared by the cases of a test, so a case has to end its dialog before the next one opens.
ProfesionalAgenda fichaDeBloqueo(const char* id, const char* nombre, bool mia = false) {
    ProfesionalAgenda p;
    p.id = QString::fromLatin1(id);
    p.nombre = QString::fromUtf8(nombre);
    p.esMiFicha = mia;
    return p;
}

// Ana, Luis and Marta, in the holder's order; `mias` are the user's own files.
std::vector<ProfesionalAgenda> equipoDeBloqueo(std::initializer_list<const char*> mias = {}) {
    // The list order is fixed here and does not depend on `mias`, so {"p3", "p2"} still yields
    // Ana, Luis, Marta, with Luis as the first own file.
    std::vector<ProfesionalAgenda> equipo{fichaDeBloqueo("p1", "Ana Torres"),
                                          fichaDeBloqueo("p2", "Luis Mena"),
                                          fichaDeBloqueo("p3", "Marta Ríos")};
    for (ProfesionalAgenda& p : equipo) {
        for (const char* id : mias) {
            // The OR keeps a flag set by an earlier id. With plain assignment and {"p3", "p2"},
            // Marta would match "p3" and then lose the flag when compared with "p2".
            p.esMiFicha = p.esMiFicha || p.id == QLatin1String(id);
        }
    }
    return equipo;
}

// Takes the permission from the domain entity instead of repeating a list of roles, so the cases
// can name a role while the dialog receives the resulting bool.
bool puedeTodoElConsultorio(const char* rol) {
    return AdminUser{.role = QString::fromLatin1(rol)}.canManageKnowledge();
}

// Keeps the order of the drop-down, so comparing the result with a QStringList checks the texts,
// their order and their number at once.
QStringList entradasDe(const QComboBox* lista) {
    QStringList textos;
    for (int i = 0; i < lista->count(); ++i) {
        textos << lista->itemText(i);
    }
    return textos;
}

// Opens the drop-down and clicks the entry `texto`.
void elegirEnDesplegable(QComboBox* lista, const QString& texto) {
    // The ASSERTs below end this helper but not the test that called it, which goes on with
    // whatever entry was chosen before.
    QTest::mouseClick(lista, Qt::LeftButton);
    QAbstractItemView* vista = lista->view();
    ASSERT_TRUE(waitFor([&] { return vista->isVisible(); }));
    // The open list ignores a release that comes sooner, taking it for the opening click's.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    // findText gives -1 for a text that is not listed, which makes the index invalid. The
    // assertion then names the missing text instead of letting a click land on nothing.
    const QModelIndex fila = vista->model()->index(lista->findText(texto), 0);
    ASSERT_TRUE(fila.isValid()) << texto.toStdString();
    // The offscreen screen is small: the list may have to scroll to the entry.
    vista->scrollTo(fila);
    // visualRect is in viewport coordinates and moves with the scroll position, so the click goes
    // to the viewport and the rectangle is read after scrollTo.
    QTest::mouseClick(vista->viewport(), Qt::LeftButton, {}, vista->visualRect(fila).center());
    ASSERT_TRUE(waitFor([&] { return !vista->isVisible(); }));
}

// Gives a test its own 1280 by 800 window under the light theme. `ventana` has no parent, so the
// fixture must delete it; a test that deletes it earlier has to leave the pointer null.
class DialogoBloqueoTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppTheme::light().apply(*qApp);
        ventana = new QWidget;
        showWidget(ventana, QSize(1280, 800));
    }
    // Deleting a null pointer does nothing, which covers the test whose last case has already
    // destroyed the window.
    void TearDown() override { delete ventana; }

    // Returns the pending task without waiting for it, because the caller still has to find the
    // sheet and act on it. The caller must keep the task until it has its result.
    QCoro::Task<std::optional<BloqueoElegido>> abrir(int dias, int tramos,
                                                     std::vector<ProfesionalAgenda> equipo,
                                                     bool todo) {
        return pedirBloqueo(ventana, dias, tramos, std::move(equipo), todo);
    }

    QWidget* ventana = nullptr;
};

TEST_F(DialogoBloqueoTest, WhoseDaysFollowTheRoleAndTheOwnFile) {
    // `da` has two levels. An empty outer optional means the button is disabled; a filled outer
    // one with an empty inner one means the whole practice, as in the first case; "p2" fills both.
    struct Caso {
        const char* nombre;
        const char* rol;
        std::vector<ProfesionalAgenda> equipo;
        QStringList entradas;
        // The entry chosen on opening; empty for none.
        QString elegida;
        // What "Marcar" gives as the professional; unset when it is disabled.
        std::optional<std::optional<QString>> da;
    };
    const QString todo = QStringLiteral("Todo el consultorio");
    const QStringList todos{todo, QStringLiteral("Ana Torres"), QStringLiteral("Luis Mena"),
                            QStringLiteral("Marta Ríos")};
    // The own files "p3" and "p2" open on Luis, since the first is taken in list order and not in
    // the order given. For the agent, "p3" and "p1" leave Ana and Marta, with Ana chosen.
    const Caso casos[] = {
        {"an owner without an own file blocks the whole practice", "owner", equipoDeBloqueo(),
         todos, todo, std::optional<QString>()},
        {"an owner with an own file starts on it", "owner", equipoDeBloqueo({"p2"}), todos,
         QStringLiteral("Luis Mena"), QStringLiteral("p2")},
        {"an admin with two own files starts on the first", "admin", equipoDeBloqueo({"p3", "p2"}),
         todos, QStringLiteral("Luis Mena"), QStringLiteral("p2")},
        {"an agent sees only own files, the first chosen", "agent", equipoDeBloqueo({"p3", "p1"}),
         QStringList{QStringLiteral("Ana Torres"), QStringLiteral("Marta Ríos")},
         QStringLiteral("Ana Torres"), QStringLiteral("p1")},
        {"a doctor without an own file has nothing to mark",
         "medico",
         equipoDeBloqueo(),
         {},
         {},
         std::nullopt},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        auto tarea = abrir(2, 1, c.equipo, puedeTodoElConsultorio(c.rol));
        AppSheet* hoja = en_pantalla::hojaEn(ventana, "bloqueo");
        ASSERT_NE(hoja, nullptr);
        auto* quien = requerido<QComboBox>(hoja, "bloqueo-quien");
        auto* marcar = requerido<QPushButton>(hoja, "bloqueo-marcar");
        ASSERT_TRUE(quien && marcar);
        EXPECT_EQ(entradasDe(quien), c.entradas);
        // A combo box with no current entry has an empty text, so the doctor's empty `elegida`
        // matches an empty list.
        EXPECT_EQ(quien->currentText(), c.elegida);
        EXPECT_EQ(marcar->isEnabled(), c.da.has_value());
        if (c.da) {
            QTest::mouseClick(marcar, Qt::LeftButton);
            const std::optional<BloqueoElegido> dado = esperar(tarea, 5000);
            ASSERT_TRUE(dado.has_value());
            EXPECT_EQ(dado->profesionalId, *c.da);
            // This dialog has already given its result, so the checks below, which need it still
            // open, are skipped.
            continue;
        }
        // Neither the click nor Enter marks anything; only "Cancelar" closes it.
        QTest::mouseClick(marcar, Qt::LeftButton);
        QTest::keyClick(requerido<QLineEdit>(hoja, "bloqueo-motivo"), Qt::Key_Return);
        // Runs the event loop for a moment, so that a close set off by the click or by Enter would
        // have time to show before visibility is checked.
        QTest::qWait(50);
        EXPECT_TRUE(hoja->isVisible());
        QTest::mouseClick(requerido<QPushButton>(hoja, "bloqueo-cancelar"), Qt::LeftButton);
        EXPECT_EQ(esperar(tarea, 5000), std::nullopt);
    }
}

// Days and runs are passed as separate numbers, and the dialog takes both as given. Days 3 and 4
// form one run and day 10 another, hence 3 days and 2 blocks. One day needs the singular "día".
TEST_F(DialogoBloqueoTest, TheTitleCountsTheDaysAndTheRunsLineOnlyShowsForMoreThanOne) {
    struct Caso {
        int dias;
        int tramos;
        const char* titulo;
        // None: no runs line.
        std::optional<QString> tramosLinea;
    };
    const Caso casos[] = {
        {1, 1, "Marcar 1 día", std::nullopt},
        {3, 1, "Marcar 3 días", std::nullopt},
        // Days 3, 4 and 10 of a month.
        {3, 2, "Marcar 3 días",
         QStringLiteral("Los días no son seguidos: se guardarán como 2 bloqueos.")},
        {12, 5, "Marcar 12 días",
         QStringLiteral("Los días no son seguidos: se guardarán como 5 bloqueos.")},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.titulo);
        auto tarea = abrir(c.dias, c.tramos, equipoDeBloqueo(), true);
        AppSheet* hoja = en_pantalla::hojaEn(ventana, "bloqueo");
        ASSERT_NE(hoja, nullptr);
        EXPECT_EQ(requerido<QLabel>(hoja, "bloqueo-titulo")->text(), QString::fromUtf8(c.titulo));
        // Looked up with findByName because the label may be absent, while the widgets that must
        // exist go through requerido.
        const auto* linea = findByName<QLabel>(hoja, QStringLiteral("bloqueo-tramos"));
        // A missing label becomes nullopt, so with one run the label must not exist at all; a
        // hidden one would still give a text and fail.
        EXPECT_EQ(linea ? std::optional(linea->text()) : std::nullopt, c.tramosLinea);
        EXPECT_TRUE(!linea || linea->isVisible());
        QTest::keyClick(requerido<QLineEdit>(hoja, "bloqueo-motivo"), Qt::Key_Escape);
        EXPECT_EQ(esperar(tarea, 5000), std::nullopt);
    }
}

// The team has "p2" as own file and the whole practice is allowed, so the dialog opens on Luis.
// That is why "Congreso" comes back with "p2" though that case never touches the list.
TEST_F(DialogoBloqueoTest, EachWayOutGivesWhatWasTypedAndChosenOrNothing) {
    struct Caso {
        const char* nombre;
        // The window is passed by reference so that the case that deletes it can also clear the
        // fixture's pointer.
        std::function<void(QWidget*& ventana, AppSheet* hoja)> salir;
        std::optional<BloqueoElegido> da;
    };
    const auto escribirMotivo = [](AppSheet* hoja, const char* texto) {
        QTest::keyClicks(requerido<QLineEdit>(hoja, "bloqueo-motivo"), QString::fromUtf8(texto));
    };
    const auto pulsar = [](AppSheet* hoja, const char* clave) {
        QTest::mouseClick(requerido<QPushButton>(hoja, clave), Qt::LeftButton);
    };
    const Caso casos[] = {
        {"Marcar keeps the spaces around the reason and the professional picked",
         [&](QWidget*&, AppSheet* hoja) {
             elegirEnDesplegable(requerido<QComboBox>(hoja, "bloqueo-quien"),
                                 QStringLiteral("Marta Ríos"));
             // Two spaces before and one after must come back untouched: the dialog does not trim
             // the reason.
             escribirMotivo(hoja, "  Vacaciones de julio ");
             pulsar(hoja, "bloqueo-marcar");
         },
         BloqueoElegido{QStringLiteral("  Vacaciones de julio "), QStringLiteral("p3")}},
        {"the whole practice picked back",
         [&](QWidget*&, AppSheet* hoja) {
             elegirEnDesplegable(requerido<QComboBox>(hoja, "bloqueo-quien"),
                                 QStringLiteral("Todo el consultorio"));
             pulsar(hoja, "bloqueo-marcar");
         },
         BloqueoElegido{QString(), std::nullopt}},
        {"Enter in the reason marks",
         [&](QWidget*&, AppSheet* hoja) {
             escribirMotivo(hoja, "Congreso");
             QTest::keyClick(requerido<QLineEdit>(hoja, "bloqueo-motivo"), Qt::Key_Return);
         },
         BloqueoElegido{QStringLiteral("Congreso"), QStringLiteral("p2")}},
        {"Cancelar after typing",
         [&](QWidget*&, AppSheet* hoja) {
             escribirMotivo(hoja, "Vacaciones");
             pulsar(hoja, "bloqueo-cancelar");
         },
         std::nullopt},
        {"Escape",
         [](QWidget*&, AppSheet* hoja) {
             QTest::keyClick(requerido<QLineEdit>(hoja, "bloqueo-motivo"), Qt::Key_Escape);
         },
         std::nullopt},
        {"the window goes",
         [](QWidget*& ventana, AppSheet*) {
             delete ventana;
             // Without this the loop would reuse a deleted window and TearDown would delete it a
             // second time.
             ventana = nullptr;
         },
         std::nullopt},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        // Rebuilds the window after a case that destroyed it, so such a case may stand anywhere in
        // the table.
        if (!ventana) {
            ventana = new QWidget;
            showWidget(ventana, QSize(1280, 800));
        }
        auto tarea = abrir(3, 2, equipoDeBloqueo({"p2"}), true);
        AppSheet* hoja = en_pantalla::hojaEn(ventana, "bloqueo");
        ASSERT_NE(hoja, nullptr);
        c.salir(ventana, hoja);
        EXPECT_EQ(esperar(tarea, 5000), c.da);
    }
}

// Opens the dialog at a wide and a narrow size, checks the layout and then takes the shot. The
// sheet must sit at the bottom at 390 pixels and not at 1280.
TEST_F(DialogoBloqueoTest, Screenshots) {
    struct Caso {
        QSize tamano;
        bool inferior;
        const char* captura;
    };
    const Caso casos[] = {
        {QSize(1280, 800), false, "dialogo-bloqueo.png"},
        {QSize(390, 760), true, "dialogo-bloqueo-estrecho.png"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.captura);
        ventana->resize(c.tamano);
        std::vector<ProfesionalAgenda> equipo = equipoDeBloqueo({"p2"});
        // A long name puts the width of the professional list under strain, most of all in the
        // narrow window.
        equipo.push_back(fichaDeBloqueo("p4", "María Fernanda Villavicencio Castro"));
        auto tarea = abrir(3, 2, std::move(equipo), true);
        AppSheet* hoja = en_pantalla::hojaEn(ventana, "bloqueo");
        ASSERT_NE(hoja, nullptr);
        EXPECT_EQ(hoja->isBottomSheet(), c.inferior);
        QTest::keyClicks(requerido<QLineEdit>(hoja, "bloqueo-motivo"),
                         QStringLiteral("Vacaciones"));
        QTest::qWait(50);
        EXPECT_EQ(filasSolapadas(hoja), QStringList());
        EXPECT_EQ(filasVacias(hoja), QStringList());
        EXPECT_FALSE(requerido<TextoRecortado>(hoja, "bloqueo-motivo-ayuda")->recortado());
        // QRect::right() is the last column inside the rectangle, so a sheet that fills a 390
        // pixel window ends at 389.
        EXPECT_LE(hoja->geometry().right(), ventana->width());
        en_pantalla::capturar(ventana, c.captura);
        // Closes the sheet before the next size, so that the lookup by name finds the new dialog
        // and not this one.
        QTest::mouseClick(requerido<QPushButton>(hoja, "bloqueo-cancelar"), Qt::LeftButton);
        EXPECT_EQ(esperar(tarea, 5000), std::nullopt);
    }
}

}  // namespace
