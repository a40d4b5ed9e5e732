// The catalogue preview drawn from hand-built inputs: what its cards show, the colours it falls
// back on, the catalogue fonts it loads once per process, and its shot.
#include "presentation/screens/tienda/vista_previa_catalogo.h"

#include "core/theme/app_theme.h"
#include "core/utils/recursos.h"
#include "presentation/widgets/texto_recortado.h"

#include "en_pantalla.h"
#include "widgets.h"

#include <QFile>
#include <QFuture>
#include <QLabel>
#include <QPointer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// The demo shop's look: a plum header, a pale lilac footer.
QMap<QString, QString> coloresDeLaVistaDePrueba() {
    // Roles are looked up by these keys, so a test can spoil or drop one of them and leave the
    // other five as they are. The white of "fondo" equals the colour expected later when that key
    // is missing.
    return {{QStringLiteral("fondo"), QStringLiteral("#FFFFFF")},
            {QStringLiteral("principal"), QStringLiteral("#3B2F4A")},
            {QStringLiteral("secundario"), QStringLiteral("#F1E4F3")},
            {QStringLiteral("acento"), QStringLiteral("#C8A24A")},
            {QStringLiteral("bordes"), QStringLiteral("#E7D8EA")},
            {QStringLiteral("disponible"), QStringLiteral("#16A34A")}};
}

// Three products are one more than the cards show. Only the middle one carries an earlier price,
// 25 against 22, so a single card has the offer mark and the struck price. The cases in the table
// depend on this order when they erase or cut the list.
EntradaDeVistaPrevia entradaDeVistaDePrueba() {
    return {.colores = coloresDeLaVistaDePrueba(),
            .letraTitulos = QStringLiteral("Gelasio"),
            .letraTexto = QStringLiteral("Inter"),
            .titulo = QStringLiteral("Navidad en Luna"),
            .seccion = QStringLiteral("Aretes"),
            .productos = {{.nombre = QStringLiteral("Aretes Luna"), .precio = 18},
                          {.antes = 25, .nombre = QStringLiteral("Aretes de perla"), .precio = 22},
                          {.nombre = QStringLiteral("Collar Sol"), .precio = 30}}};
}

// Each card as one line: its texts in order, a struck text behind "~".
QStringList tarjetasDeLaVista(const QWidget* vista) {
    QStringList tarjetas;
    // The search goes through the whole object tree by object name, so the order of the cards and
    // of their texts is that of the tree, not of positions on screen.
    for (const QWidget* t : vista->findChildren<QWidget*>(QStringLiteral("tarjeta"))) {
        QStringList textos;
        for (const QLabel* l : t->findChildren<QLabel*>()) {
            // A clipped label is asked for texto() instead of text(), so the expected strings hold
            // whatever width the card gets.
            const auto* recortado = qobject_cast<const TextoRecortado*>(l);
            const QString texto = recortado ? recortado->texto() : l->text();
            // With 22 now and 25 before, the offer card reads "Oferta|Aretes de
            // perla|$22,00|~$25,00|Disponible". Without the "~" an old price shown unstruck would
            // pass the comparison.
            textos << (l->font().strikeOut() ? u'~' + texto : texto);
        }
        tarjetas << textos.join(u'|');
    }
    return tarjetas;
}

QString textoEnLaVista(const QWidget* vista, const char* clave) {
    // When the label is not found the result is an empty string, so the caller's comparison with a
    // real text fails instead of the test crashing on a null pointer.
    auto* l = requerido<QLabel>(vista, clave);
    if (!l) {
        return {};
    }
    const auto* recortado = qobject_cast<const TextoRecortado*>(l);
    return recortado ? recortado->texto() : l->text();
}

class VistaPreviaCatalogoTest : public ::testing::Test {
protected:
    // The light theme is applied before a test builds its first widget, so palettes and fonts
    // start equal in each test. It needs the QApplication to exist already.
    VistaPreviaCatalogoTest() { AppTheme::light().apply(*qApp); }

    // The preview shown in a window of that width.
    VistaPreviaCatalogo* mostrar(EntradaDeVistaPrevia entrada, int ancho = 600) {
        // Assigning the new window destroys the previous one together with the previews inside it.
        // A pointer returned by an earlier call must not be used after this line.
        ventana = ventanaConColumna(QSize(ancho, 520));
        // The entry was received by value, so moving from it leaves the caller's copy intact;
        // tests go on editing that copy and show it again.
        auto* vista = new VistaPreviaCatalogo(std::move(entrada));
        ventana->layout()->addWidget(vista);
        // The stretch takes the height left over from the 520, so the preview is not pulled down
        // to fill the window. The cast requires the window's layout to be a vertical box.
        static_cast<QVBoxLayout*>(ventana->layout())->addStretch(1);
        // Layout work already posted is done here, before the caller measures widths or grabs
        // pixels.
        QCoreApplication::processEvents();
        return vista;
    }

    // Owns the window and, through Qt's parent links, the preview shown in it.
    std::unique_ptr<QWidget> ventana;
};

TEST_F(VistaPreviaCatalogoTest, TheCardsShowTheFirstTwoProductsOrTheSamples) {
    // Each case edits a fresh test entry through cambio and lists what must then be read; hueco
    // says whether an empty place stands beside a lone card.
    struct Caso {
        const char* nombre;
        std::function<void(EntradaDeVistaPrevia&)> cambio;
        QString seccion;
        QStringList tarjetas;
        bool hueco;
    };
    const std::vector<Caso> casos = {
        {"two of three, in their section",
         [](EntradaDeVistaPrevia&) {},
         QStringLiteral("Aretes"),
         {QStringLiteral("Aretes Luna|$18,00|Disponible"),
          QStringLiteral("Oferta|Aretes de perla|$22,00|~$25,00|Disponible")},
         false},
        {"no chosen section",
         [](EntradaDeVistaPrevia& e) { e.seccion.reset(); },
         QStringLiteral("Categoría"),
         {QStringLiteral("Aretes Luna|$18,00|Disponible"),
          QStringLiteral("Oferta|Aretes de perla|$22,00|~$25,00|Disponible")},
         false},
        {"a shop without products",
         [](EntradaDeVistaPrevia& e) { e.productos.clear(); },
         QStringLiteral("Aretes"),
         {QStringLiteral("Oferta|Producto|$12,00|~$15,00|Disponible"),
          QStringLiteral("Otro producto|$8,50|Disponible")},
         false},
        {"one product",
         [](EntradaDeVistaPrevia& e) { e.productos.resize(1); },
         QStringLiteral("Aretes"),
         {QStringLiteral("Aretes Luna|$18,00|Disponible")},
         true},
        {"prices hidden",
         [](EntradaDeVistaPrevia& e) {
             // Erasing the first product brings the discounted one into view. With prices hidden
             // its card loses the offer mark as well as both prices, leaving "Aretes de
             // perla|Disponible".
             e.mostrarPrecios = false;
             e.productos.erase(e.productos.begin());
         },
         QStringLiteral("Aretes"),
         {QStringLiteral("Aretes de perla|Disponible"), QStringLiteral("Collar Sol|Disponible")},
         false},
        {"prices hidden over the samples",
         [](EntradaDeVistaPrevia& e) {
             // The samples follow the same switch: the one that reads
             // "Oferta|Producto|$12,00|~$15,00|Disponible" elsewhere is cut to
             // "Producto|Disponible".
             e.mostrarPrecios = false;
             e.productos.clear();
         },
         QStringLiteral("Aretes"),
         {QStringLiteral("Producto|Disponible"), QStringLiteral("Otro producto|Disponible")},
         false},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        // Built again on each pass, so a case that clears or shortens the products cannot affect
        // the next one.
        EntradaDeVistaPrevia entrada = entradaDeVistaDePrueba();
        caso.cambio(entrada);
        VistaPreviaCatalogo* vista = mostrar(entrada);
        EXPECT_EQ(textoEnLaVista(vista, "catalogo-vista-previa-titulo"),
                  QStringLiteral("Navidad en Luna"));
        EXPECT_EQ(textoEnLaVista(vista, "catalogo-vista-previa-seccion"), caso.seccion);
        EXPECT_EQ(tarjetasDeLaVista(vista), caso.tarjetas);
        // A plain findChild is used because absence is the right answer in five of the six cases.
        // A single product gets this empty place beside it, not a sample card.
        const QWidget* hueco =
            vista->findChild<QWidget*>(QStringLiteral("catalogo-vista-previa-hueco"));
        EXPECT_EQ(hueco != nullptr, caso.hueco);
        if (hueco) {
            // The empty place is as wide as the card beside it.
            EXPECT_EQ(hueco->width(), requerido(vista, "tarjeta")->width());
        }
        EXPECT_EQ(textoEnLaVista(vista, "catalogo-vista-previa-pie"),
                  QStringLiteral("Pídelo por WhatsApp"));
        // The window is 600 wide, so staying within 420 has to come from the preview's own limit.
        EXPECT_LE(vista->width(), 420);
    }
}

TEST_F(VistaPreviaCatalogoTest, AColourThatDoesNotReadFallsBackOnItsRolesDefault) {
    EntradaDeVistaPrevia entrada = entradaDeVistaDePrueba();
    // Two ways of lacking a colour are tried together: "#12" has too few digits for QColor to
    // read, and the "fondo" key is gone altogether.
    entrada.colores[QStringLiteral("principal")] = QStringLiteral("#12");
    entrada.colores.remove(QStringLiteral("fondo"));
    VistaPreviaCatalogo* vista = mostrar(entrada);
    const QImage imagen = vista->grab().toImage();
    auto* cabecera = requerido(vista, "catalogo-vista-previa-cabecera");
    // The point lies 4 pixels from the header's left edge at half its height, clear of the title's
    // letters. It is mapped to the preview because the grabbed image starts at the preview's
    // corner; using it as a pixel index needs a device pixel ratio of 1.
    const QPoint enCabecera = cabecera->mapTo(vista, QPoint(4, cabecera->height() / 2));
    EXPECT_EQ(imagen.pixelColor(enCabecera), QColor(0x1F, 0x29, 0x37));
    EXPECT_EQ(imagen.pixelColor(vista->width() / 2, 6), QColor(Qt::white));
    // The title takes the colour that reads on the fallback.
    EXPECT_EQ(requerido<QLabel>(vista, "catalogo-vista-previa-titulo")
                  ->palette()
                  .color(QPalette::WindowText),
              QColor(Qt::white));

    // A pale header must turn the title dark: #111111 here, where the dark fallback #1F2937 took
    // white.
    entrada.colores[QStringLiteral("principal")] = QStringLiteral("#FBF6EF");
    vista = mostrar(entrada);
    EXPECT_EQ(requerido<QLabel>(vista, "catalogo-vista-previa-titulo")
                  ->palette()
                  .color(QPalette::WindowText),
              QColor(0x11, 0x11, 0x11));
}

TEST_F(VistaPreviaCatalogoTest, ChoosingCaveatTwiceReadsItsFacesOnce) {
    // The font files may not be there. This only decides whether the test stops halfway, since the
    // count of readings is checked in both situations.
    const bool hayCaveat =
        QFile::exists(rutaDeRecurso(QStringLiteral("assets/fuentes/Caveat-Regular.ttf")));
    EntradaDeVistaPrevia entrada = entradaDeVistaDePrueba();
    entrada.letraTitulos = QStringLiteral("Caveat");
    // Two previews asking at once share one loading.
    VistaPreviaCatalogo* primera = mostrar(entrada);
    // Added by hand to the same window, because calling mostrar again would destroy the first
    // preview while its font is being loaded.
    auto* otra = new VistaPreviaCatalogo(entrada);
    ventana->layout()->addWidget(otra);
    QCoreApplication::processEvents();
    const auto familiaDe = [](const QWidget* vista, const char* clave) {
        return requerido<QLabel>(vista, clave)->font().families().value(0);
    };
    // Asking for the font inside the polling does not start another reading: the count is still 1
    // after two previews and all these calls.
    ASSERT_TRUE(
        waitFor([] { return cargarLetraDeCatalogo(QStringLiteral("Caveat")).isFinished(); }));
    EXPECT_EQ(lecturasDeLetraDeCatalogo(QStringLiteral("Caveat")), 1);
    if (!hayCaveat) {
        GTEST_SKIP() << "sin la letra Caveat en los recursos: corre scripts/fuentes";
    }
    // Qt registers the faces under the family their files name.
    EXPECT_EQ(letraDeCatalogoCargada(QStringLiteral("Caveat")), QStringLiteral("Caveat"));
    // Two names are in play: this prefixed one, and the family Qt registered, which is the one the
    // labels' fonts must carry in the checks below.
    EXPECT_EQ(familiaDeCatalogo(QStringLiteral("Caveat")), QStringLiteral("catalogo-Caveat"));
    for (const QWidget* vista : {static_cast<QWidget*>(primera), static_cast<QWidget*>(otra)}) {
        // A finished loading does not yet mean that open previews have changed their labels, so
        // the fonts themselves are polled. While Inter is not loaded the optional is empty and
        // equals no family name, which keeps the wait going.
        ASSERT_TRUE(waitFor([&] {
            return familiaDe(vista, "catalogo-vista-previa-titulo") == u"Caveat" &&
                   familiaDe(vista, "tarjeta-nombre") == letraDeCatalogoCargada(u"Inter"_qs);
        }));
        EXPECT_EQ(familiaDe(vista, "catalogo-vista-previa-seccion"), QStringLiteral("Caveat"));
    }

    // A later preview is built in the loaded face at once and reads nothing.
    entrada.titulo = QStringLiteral("Otra vez");
    // No wait follows this call, so the title must have the loaded face by the time mostrar
    // returns.
    VistaPreviaCatalogo* despues = mostrar(entrada);
    EXPECT_EQ(familiaDe(despues, "catalogo-vista-previa-titulo"), QStringLiteral("Caveat"));
    EXPECT_EQ(lecturasDeLetraDeCatalogo(QStringLiteral("Caveat")), 1);
}

TEST_F(VistaPreviaCatalogoTest, APreviewClosedBeforeItsFontsArriveLeavesThemLoadingForTheNext) {
    EntradaDeVistaPrevia entrada = entradaDeVistaDePrueba();
    entrada.letraTitulos = QStringLiteral("Nunito");
    entrada.letraTexto = QStringLiteral("Sin Tal Letra");
    // QPointer turns null when the preview is deleted, so nothing here keeps a dangling address.
    QPointer<VistaPreviaCatalogo> vista = mostrar(entrada);
    // The future is taken before the preview is deleted and must still finish afterwards, which
    // shows that the loading does not depend on the widget that asked for it.
    const QFuture<void> tarea = cargarLetraDeCatalogo(QStringLiteral("Nunito"));
    delete vista.data();
    // Both futures have to finish, also the one for a font with no faces; finished therefore does
    // not mean loaded.
    ASSERT_TRUE(waitFor([&] {
        return tarea.isFinished() &&
               cargarLetraDeCatalogo(QStringLiteral("Sin Tal Letra")).isFinished();
    }));
    // A font without faces stays in the default font and is not tried again.
    EXPECT_EQ(letraDeCatalogoCargada(QStringLiteral("Sin Tal Letra")), std::nullopt);
    // Showing the same fonts again must leave both counts at 1, for the failed font as much as for
    // the good one.
    mostrar(entrada);
    QCoreApplication::processEvents();
    EXPECT_EQ(lecturasDeLetraDeCatalogo(QStringLiteral("Sin Tal Letra")), 1);
    EXPECT_EQ(lecturasDeLetraDeCatalogo(QStringLiteral("Nunito")), 1);
}

TEST_F(VistaPreviaCatalogoTest, Screenshot) {
    EntradaDeVistaPrevia entrada = entradaDeVistaDePrueba();
    entrada.letraTitulos = QStringLiteral("Caveat");
    entrada.letraTexto = QStringLiteral("Nunito");
    VistaPreviaCatalogo* vista = mostrar(entrada);
    // Capturing earlier could show the default faces instead of the chosen ones.
    waitFor([] {
        return cargarLetraDeCatalogo(QStringLiteral("Caveat")).isFinished() &&
               cargarLetraDeCatalogo(QStringLiteral("Nunito")).isFinished();
    });
    QCoreApplication::processEvents();
    en_pantalla::capturar(ventana.get(), "vista-previa-catalogo.png");

    // At its narrowest, long names and titles cut themselves with an ellipsis.
    entrada.titulo = QStringLiteral("Catálogo de Navidad de Bisutería Luna, todo en plata 925");
    entrada.productos[0].nombre = QStringLiteral("Aretes largos de plata con perlas de río");
    // The minimum width is read from the old preview while the arguments are evaluated, before
    // mostrar destroys it.
    vista = mostrar(entrada, vista->minimumWidth());
    en_pantalla::capturar(ventana.get(), "vista-previa-catalogo-angosta.png");
}

}  // namespace
