// The knowledge base's list against the loopback server: states, chips by width, export,
// delete and the form opened over it.
#include "presentation/screens/faqs/faq_list_screen.h"

#include "presentation/widgets/channel_chip.h"
#include "presentation/widgets/estados.h"
#include "presentation/widgets/texto_recortado.h"

#include "pantallas_de_faqs.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// Runs the list screen against canned server answers and checks what it shows while loading, with
// entries, with no match and at two widths, then follows export, delete and the form. The screen
// only displays what the fixture's provider holds, so a test acts on the widgets, waits for the
// provider or the widget tree to change, and then reads labels and request counts. The provider
// outlives the window, which lets a second screen be opened over the same search. The search delay
// runs on the fixture's manual clock and has to be advanced by hand.
class FaqListScreenTest : public ConPantallaDeFaqs {
protected:
    void SetUp() override {
        ConPantallaDeFaqs::SetUp();
        // A search or a channel finds nothing; the plain list gives three entries.
        e.server.on("GET", "/api/admin/faqs", [](const Peticion& p) {
            // The filter is recognised from the raw query text, so one route can serve the plain
            // list and both kinds of filtered read. The 150 ms delay leaves time to see the
            // loading state before the entries arrive.
            const bool filtrada = p.query.find("search=") != std::string::npos ||
                                  p.query.find("channel=") != std::string::npos;
            return Respuesta{.body = filtrada ? R"({"data":[]})" : kTres, .delay = 150ms};
        });
    }

    FaqListScreen* abrir(QSize tamano = QSize(1280, 800)) {
        auto* pantalla = new FaqListScreen(provider, *router);
        mostrar(pantalla, tamano);
        return pantalla;
    }

    bool lista() {
        // Enough for the first load only. After a filter change the provider may still be ready
        // from the load before, so those tests also wait on the channel or on the number of
        // entries.
        return waitFor([&] { return provider.state() == LoadState::ready; });
    }

    QString texto(const char* clave) {
        auto* l = findByName<QLabel>(ventana.get(), QString::fromLatin1(clave));
        // A missing label gives a text that matches no expectation, so the test fails with a
        // readable message instead of dereferencing null.
        return l ? l->text() : QStringLiteral("(no está)");
    }
};

TEST_F(FaqListScreenTest, TheSubtitleCountsTheEntriesAndEmptyBodiesDependOnTheSearch) {
    abrir();
    // Read before the delayed answer has arrived: the subtitle has no count to show yet and the
    // loading body is in place.
    EXPECT_EQ(texto("faqs-subtitulo"), QStringLiteral("Preguntas y respuestas que alimentan a la IA"));
    EXPECT_NE(findByName(ventana.get(), QStringLiteral("faqs-cargando")), nullptr);
    ASSERT_TRUE(lista());
    EXPECT_EQ(texto("faqs-subtitulo"), QStringLiteral("3 respuestas entrenadas para tu bot"));
    EXPECT_NE(findByName(ventana.get(), QStringLiteral("faq:f2")), nullptr);
    captura(ventana.get(), "faqs-lista.png");

    // A channel alone that matches nothing: the invitation to create one.
    QTest::mouseClick(requerido<QPushButton>(ventana.get(), "faqs-canal-tiktok"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return provider.channel() && provider.state() == LoadState::ready; }));
    // The provider being ready does not mean that the body has been swapped, so the empty state is
    // waited for on its own.
    auto* vacio = esperarVisible<EmptyState>(ventana.get(), "faqs-vacio");
    ASSERT_NE(vacio, nullptr);
    EXPECT_EQ(vacio->findChild<QLabel*>(QStringLiteral("empty-state-titulo"))->text(),
              QStringLiteral("Aún no hay respuestas"));
    ASSERT_NE(vacio->actionButton(), nullptr);
    EXPECT_EQ(vacio->actionButton()->text(), QStringLiteral("Crear respuesta"));
    // Tapping the chosen chip again clears the filter.
    QTest::mouseClick(requerido<QPushButton>(ventana.get(), "faqs-canal-tiktok"), Qt::LeftButton);
    // The channel is cleared before the unfiltered answer is in; waiting for three entries as well
    // makes sure the reload has finished.
    ASSERT_TRUE(waitFor([&] { return !provider.channel() && provider.faqs().size() == 3; }));

    // A search that matches nothing: no action; the clear button follows the holder's text.
    auto* buscar = requerido<QLineEdit>(ventana.get(), "faqs-buscar");
    auto* limpiar = buscar->findChild<QAction*>(QStringLiteral("faqs-limpiar"));
    ASSERT_NE(limpiar, nullptr);
    EXPECT_FALSE(limpiar->isVisible());
    // Typing updates the provider's search text at once, which is why the clear button shows on
    // the next line, while the request waits for the search delay.
    QTest::keyClicks(buscar, QStringLiteral("nada"));
    EXPECT_TRUE(limpiar->isVisible());
    // Advancing the manual clock by the whole delay releases the search without waiting in real
    // time.
    e.reloj.advance(FaqProvider::kEsperaDeBusqueda);
    ASSERT_TRUE(waitFor([&] { return provider.faqs().empty(); }));
    vacio = esperarVisible<EmptyState>(ventana.get(), "faqs-vacio");
    ASSERT_NE(vacio, nullptr);
    EXPECT_EQ(vacio->findChild<QLabel*>(QStringLiteral("empty-state-titulo"))->text(),
              QStringLiteral("Sin resultados"));
    EXPECT_EQ(vacio->actionButton(), nullptr);

    // A new screen over the same holder: the field is empty, the clear button shows.
    ventana.reset();
    ventana = std::make_unique<QWidget>();
    ventana->setLayout(new QVBoxLayout);
    abrir();
    EXPECT_TRUE(requerido<QLineEdit>(ventana.get(), "faqs-buscar")->text().isEmpty());
    EXPECT_TRUE(ventana->findChild<QAction*>(QStringLiteral("faqs-limpiar"))->isVisible());
    EXPECT_NE(findByName(ventana.get(), QStringLiteral("faqs-vacio")), nullptr);
}

TEST_F(FaqListScreenTest, ChipsAndHeaderActionsFollowTheWidth) {
    // Each case gives the window size, the number of channel chips on card f2, and whether the
    // date and the header buttons are shown. At 1280 wide that is five chips with both; at 420 it
    // is two chips with neither, and the floating button takes over.
    const struct {
        QSize tamano;
        int canales;
        bool acciones;
    } casos[] = {{QSize(1280, 800), 5, true}, {QSize(420, 800), 2, false}};
    for (const auto& c : casos) {
        SCOPED_TRACE(c.tamano.width());
        ventana = std::make_unique<QWidget>();
        ventana->setLayout(new QVBoxLayout);
        abrir(c.tamano);
        // Waits for the card and not for the provider, which is still ready from the first case
        // when the second window opens.
        ASSERT_TRUE(waitFor([&] { return findByName(ventana.get(), QStringLiteral("faq:f2")); }));
        QWidget* seis = findByName(ventana.get(), QStringLiteral("faq:f2"));
        EXPECT_EQ(seis->findChildren<ChannelChip*>(QStringLiteral("faq-canal")).size(),
                  c.canales);
        QWidget* sinCanales = findByName(ventana.get(), QStringLiteral("faq:f1"));
        QStringList metas;
        // The card's labels are gathered by their text, so the checks do not depend on their names
        // or their order.
        for (QLabel* l : sinCanales->findChildren<QLabel*>()) {
            metas << l->text();
        }
        EXPECT_TRUE(metas.contains(QStringLiteral("Todos los canales")));
        EXPECT_EQ(metas.contains(QStringLiteral("02 nov 2026")), c.acciones) << "la fecha";
        EXPECT_EQ(findByName(ventana.get(), QStringLiteral("faqs-menu")) != nullptr, c.acciones);
        EXPECT_EQ(findByName(ventana.get(), QStringLiteral("faqs-nueva")) != nullptr, c.acciones);
        // The floating button exists at both widths and is judged by its visibility, while the
        // header buttons are judged by whether they exist at all.
        EXPECT_EQ(requerido(ventana.get(), "faqs-nueva-flotante")->isVisible(), !c.acciones);
        if (!c.acciones) {
            captura(ventana.get(), "faqs-lista-movil.png");
        }
    }
}

TEST_F(FaqListScreenTest, TheExportCopiesEveryEntryOrSaysThereIsNothing) {
    abrir();
    ASSERT_TRUE(lista());
    e.server.on("GET", "/api/admin/faqs/export", Respuesta{.body = kTres});
    // Starting from an empty clipboard means that whatever is found there afterwards was put there
    // by this export.
    QGuiApplication::clipboard()->clear();
    ventana->findChild<QAction*>(QStringLiteral("faqs-exportar"))->trigger();
    ASSERT_TRUE(waitFor([&] { return !snack().isEmpty(); }));
    EXPECT_EQ(snack(), QStringLiteral("3 respuestas copiadas. Pégalas en Excel con Ctrl+V."));
    const QStringList lineas = QGuiApplication::clipboard()->text().split(QLatin1Char('\n'));
    // Splitting after the final line feed yields one empty piece: 1 header + 3 entries + 1 empty =
    // 5.
    ASSERT_EQ(lineas.size(), 5) << "header, three entries and the final line feed";
    EXPECT_TRUE(lineas[1].startsWith(QStringLiteral("¿Cuál es el horario?\tDe 9 a 18 h.\t")));
    EXPECT_TRUE(lineas[4].isEmpty());

    // An empty list and an answer without "data" must end in the same sentence.
    for (const char* cuerpo : {R"({"data":[]})", R"({"x":1})"}) {
        SCOPED_TRACE(cuerpo);
        // Both rounds expect the same message, so a marker replaces the old one first. Without it
        // the wait would be satisfied by the message of the round before.
        AppSnackHost::of(ventana.get())->show(QStringLiteral("-"), false);
        e.server.on("GET", "/api/admin/faqs/export", Respuesta{.body = cuerpo});
        ventana->findChild<QAction*>(QStringLiteral("faqs-exportar"))->trigger();
        ASSERT_TRUE(waitFor([&] { return snack() != QStringLiteral("-"); }));
        EXPECT_EQ(snack(), QStringLiteral("No hay nada que exportar."));
        EXPECT_TRUE(snackDeError());
    }
}

TEST_F(FaqListScreenTest, ACancelledDeleteSendsNothingAndAConfirmedOneRemovesTheCard) {
    auto* pantalla = abrir();
    ASSERT_TRUE(lista());
    e.server.on("DELETE", "/api/admin/faqs/f3", Respuesta{.body = R"({"ok":true})"});
    // A copy, not a reference into the provider's list, so it still holds the entry when the
    // dialog is opened a second time.
    const Faq tercera = provider.faqs()[2];
    pantalla->confirmDelete(tercera);
    AppSheet* dialogo = hoja("faq-eliminar-dialogo");
    ASSERT_NE(dialogo, nullptr);
    EXPECT_EQ(requerido<QLabel>(dialogo, "faq-eliminar-dialogo-texto")->text(),
              QStringLiteral("¿Seguro que quieres eliminar «¿Aceptan tarjeta?»?\n\nEl bot dejará "
                             "de responder esta pregunta en todos los canales."));
    QTest::mouseClick(requerido<QPushButton>(dialogo, "faq-eliminar-dialogo-no"), Qt::LeftButton);
    // The first dialog must be gone before the second is opened, or the lookup by name could find
    // the old one.
    ASSERT_TRUE(waitFor([&] { return !ventana->findChild<AppSheet*>(); }));
    // A request that should not happen has no event to wait for; the pause gives a wrongly sent
    // one time to reach the server before the count is read.
    QTest::qWait(50);
    EXPECT_EQ(pedidas("DELETE", "/api/admin/faqs/f3"), 0u);

    pantalla->confirmDelete(tercera);
    dialogo = hoja("faq-eliminar-dialogo");
    ASSERT_NE(dialogo, nullptr);
    QTest::mouseClick(requerido<QPushButton>(dialogo, "faq-eliminar-dialogo-si"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return snack() == QStringLiteral("Respuesta eliminada"); }));
    EXPECT_EQ(pedidas("DELETE", "/api/admin/faqs/f3"), 1u);
    EXPECT_EQ(findByName(ventana.get(), QStringLiteral("faq:f3")), nullptr);
}

TEST_F(FaqListScreenTest, TheFormOpensOverTheListAndASaveReloadsItQuietly) {
    abrir();
    ASSERT_TRUE(lista());
    // Records the provider's state at each change, so that a passing return to loading would be
    // caught even if it were over by the time of the check.
    std::vector<LoadState> estados;
    QObject::connect(&provider, &SessionNotifier::changed,
                     [&] { estados.push_back(provider.state()); });
    // Later counts are taken relative to this one, because opening the screen has already read the
    // list.
    const std::size_t antes = pedidas("GET", "/api/admin/faqs");
    QTest::mouseClick(requerido<QPushButton>(ventana.get(), "faqs-nueva"), Qt::LeftButton);
    ASSERT_EQ(router->apiladas(), 1);
    EXPECT_EQ(router->arriba().camino, QStringLiteral("/faqs/new"));
    // Closing with true stands for a saved form and must cause exactly one more read of the list,
    // with no loading state on the way.
    router->cerrar(QVariant(true));
    ASSERT_TRUE(waitFor([&] { return pedidas("GET", "/api/admin/faqs") == antes + 1; }));
    ASSERT_TRUE(waitFor([&] { return !estados.empty(); }));
    EXPECT_EQ(std::count(estados.begin(), estados.end(), LoadState::loading), 0);

    // Tapping a card edits that entry, handed over with its id; closed without a save, no load.
    QWidget* tarjeta = requerido(ventana.get(), "faq:f2");
    QTest::mouseClick(tarjeta, Qt::LeftButton, {}, QPoint(tarjeta->width() / 2, 12));
    ASSERT_EQ(router->apiladas(), 1);
    EXPECT_EQ(router->arriba().camino, QStringLiteral("/faqs/f2/edit"));
    EXPECT_EQ(router->arriba().extra.value<Faq>().id, QStringLiteral("f2"));
    // Closing without a value means that nothing was saved, so after the pause the count is still
    // the one from the first save.
    router->cerrar();
    QTest::qWait(100);
    EXPECT_EQ(pedidas("GET", "/api/admin/faqs"), antes + 1);
}

}  // namespace
