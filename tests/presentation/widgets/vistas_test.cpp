// The shared views: their texts, when their buttons appear, the message bar's timing and the
// sideways row's handling of the wheel.
#include "core/theme/app_theme.h"
#include "manual_clock.h"
#include "presentation/widgets/app_card.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/channel_chip.h"
#include "presentation/widgets/content_container.h"
#include "presentation/widgets/estados.h"
#include "presentation/widgets/fila_desplazable.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/opciones.h"
#include "presentation/widgets/pila_de_paginas.h"
#include "vistazo.h"
#include "widgets.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpontaneKeyEvent>
#include <QTemporaryDir>
#include <QTextDocumentFragment>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <chrono>

using namespace std::chrono_literals;

namespace {

TEST(ErrorState, SiempreOfreceReintentar) {
    int reintentos = 0;
    ErrorState conLlamada(QStringLiteral("No se pudo cargar."), [&] { ++reintentos; });
    ErrorState sinLlamada(QStringLiteral("No se pudo cargar."), {});
    // The button is there with or without a callback; only what a click does differs.
    for (ErrorState* estado : {&conLlamada, &sinLlamada}) {
        auto* boton = findByName<QPushButton>(estado, QStringLiteral("error-state-reintentar"));
        ASSERT_NE(boton, nullptr);
        EXPECT_EQ(boton->text(), QStringLiteral("Reintentar"));
        EXPECT_EQ(findByName<QLabel>(estado, QStringLiteral("error-state-mensaje"))->text(),
                  QStringLiteral("No se pudo cargar."));
    }
    showWidget(&conLlamada, QSize(600, 400));
    QTest::mouseClick(conLlamada.retryButton(), Qt::LeftButton);
    EXPECT_EQ(reintentos, 1);
    // A missing callback makes the button do nothing, not crash.
    showWidget(&sinLlamada, QSize(600, 400));
    QTest::mouseClick(sinLlamada.retryButton(), Qt::LeftButton);
}

// A message that wraps keeps every line and the button its whole foot: in a card of a grid, as
// the shared views' gallery shows it, and alone in a pane, narrow and wide.
TEST(ErrorState, UnTextoQueSeParteCabeConSuBoton) {
    // The theme comes first because the heights measured below depend on its fonts and spacing.
    AppTheme::light().apply(*qApp);
    const QString largo = QStringLiteral(
        "No se pudo conectar con el servidor. Revisa la conexión de este equipo y vuelve a "
        "intentarlo en unos minutos; si sigue igual, avisa a quien administra la cuenta.");
    // Six cases: each of the three widths, inside a card and alone.
    for (const bool enTarjeta : {true, false}) {
        for (const int ancho : {320, 600, 1100}) {
            SCOPED_TRACE(testing::Message() << (enTarjeta ? "tarjeta " : "panel ") << ancho);
            QWidget ventana;
            auto* rejilla = new QGridLayout(&ventana);
            auto* estado = new ErrorState(largo, {});
            // The two branches are pointers to different classes, so one is cast to QWidget to
            // give the expression a single type.
            rejilla->addWidget(enTarjeta ? static_cast<QWidget*>(new AppCard(estado)) : estado, 0,
                               0);
            // In a card, the empty row below takes the spare height, so the card gets little more
            // than it asks for and a height hint that is too small shows up as cut text. Alone,
            // the state has the whole pane.
            rejilla->setRowStretch(1, enTarjeta ? 1 : 0);
            showWidget(&ventana, QSize(ancho, 700));
            QCoreApplication::processEvents();
            auto* texto = requerido<QLabel>(estado, "error-state-mensaje");
            // A wrapped label needs a height that depends on its width, so the check uses the
            // width it really got.
            EXPECT_GE(texto->height(), texto->heightForWidth(texto->width()));
            // Checks the case itself: if the text fitted on a line or two, even at 1100 pixels,
            // the other checks would prove little.
            EXPECT_GT(texto->heightForWidth(texto->width()), 2 * texto->fontMetrics().height())
                << "the case wraps";
            QPushButton* boton = estado->retryButton();
            EXPECT_GE(boton->height(), boton->sizeHint().height());
            // Button and text may sit in different parents, so both are mapped to the state's
            // coordinates before they are compared.
            const QRect dondeBoton(boton->mapTo(estado, QPoint()), boton->size());
            EXPECT_TRUE(estado->rect().contains(dondeBoton));
            const QRect dondeTexto(texto->mapTo(estado, QPoint()), texto->size());
            EXPECT_LE(dondeTexto.bottom(), dondeBoton.top());
        }
    }
}

TEST(EmptyState, ElBotonSoloConEtiquetaYAccion) {
    struct Caso {
        std::optional<QString> etiqueta;
        bool conAccion;
        bool boton;
    };
    // Label and action are both needed: of the four combinations only the first gives a button.
    const Caso casos[] = {
        {QStringLiteral("Nuevo paciente"), true, true},
        {QStringLiteral("Nuevo paciente"), false, false},
        {std::nullopt, true, false},
        {std::nullopt, false, false},
    };
    for (const Caso& caso : casos) {
        int acciones = 0;
        // Left empty, the function stands for a missing action.
        std::function<void()> accion;
        if (caso.conAccion) {
            accion = [&] {
                ++acciones;
            };
        }
        EmptyState estado(Icono::foro, QStringLiteral("Sin pacientes"),
                          QStringLiteral("Aún no hay nadie."), caso.etiqueta, accion);
        auto* boton = findByName<QPushButton>(&estado, QStringLiteral("empty-state-accion"));
        ASSERT_EQ(boton != nullptr, caso.boton) << caso.etiqueta.value_or("-").toStdString();
        // The accessor agrees with the search in both outcomes, null included.
        EXPECT_EQ(estado.actionButton(), boton);
        EXPECT_EQ(findByName<QLabel>(&estado, QStringLiteral("empty-state-titulo"))->text(),
                  QStringLiteral("Sin pacientes"));
        if (boton) {
            // A button only appears in a case that has a label, so the optional holds a value
            // here.
            EXPECT_EQ(boton->text(), *caso.etiqueta);
            showWidget(&estado, QSize(600, 400));
            QTest::mouseClick(boton, Qt::LeftButton);
            EXPECT_EQ(acciones, 1);
        }
    }
}

TEST(ChannelChip, NombreColorEIconoPorClave) {
    struct Caso {
        const char* clave;
        const char* nombre;
        QRgb color;
        Icono icono;
    };
    // Known keys match in any case and give a fixed name. An unknown one keeps its own spelling,
    // as "sms" and "SMS" show, with the grey colour and the dot. The leading FF of each colour is
    // its alpha, which rgba() includes.
    const Caso casos[] = {
        {"WHATSAPP", "WhatsApp", 0xFF25D366, Icono::chat},
        {"whatsapp", "WhatsApp", 0xFF25D366, Icono::chat},
        {"Facebook", "Facebook", 0xFF1877F2, Icono::facebook},
        {"instagram", "Instagram", 0xFFE1306C, Icono::camara},
        {"tiktok", "TikTok", 0xFF00F2EA, Icono::musica},
        {"telegram", "Telegram", 0xFF229ED9, Icono::enviar},
        {"web", "Web", 0xFF7C8CF8, Icono::globo},
        {"sms", "sms", 0xFF8B93A7, Icono::circulo},
        {"SMS", "SMS", 0xFF8B93A7, Icono::circulo},
    };
    for (const Caso& caso : casos) {
        const ChannelChip chip(QString::fromLatin1(caso.clave));
        EXPECT_EQ(chip.name(), QString::fromLatin1(caso.nombre)) << caso.clave;
        EXPECT_EQ(chip.color().rgba(), caso.color) << caso.clave;
        EXPECT_EQ(chip.icon(), caso.icono) << caso.clave;
    }
    // Outside the table the bare icon is the two bubbles while the pill shows the dot.
    EXPECT_EQ(ChannelChip::iconFor(QStringLiteral("sms")), Icono::foro);
    // A known key gives the same icon here as in the pill, whatever its capitals.
    EXPECT_EQ(ChannelChip::iconFor(QStringLiteral("Telegram")), Icono::enviar);

    const ChannelChip normal(QStringLiteral("whatsapp"));
    const ChannelChip denso(QStringLiteral("whatsapp"), true);
    EXPECT_LT(denso.sizeHint().height(), normal.sizeHint().height());
    EXPECT_LT(denso.sizeHint().width(), normal.sizeHint().width());
}

// Draws one glyph alone on a clear 48 by 48 image, so the alpha of a pixel tells whether it was
// inked.
QImage glifo(Icono icono, TrazoDeIcono trazo) {
    QImage lienzo(48, 48, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels; without this the ink count would include leftovers.
    lienzo.fill(Qt::transparent);
    QPainter p(&lienzo);
    pintarIcono(p, icono, QRectF(0, 0, 48, 48), Qt::black, trazo);
    return lienzo;
}

TEST(Iconos, CadaGlifoDelMenuTieneContornoYRellenoDistintos) {
    // Made only of lines and dots, these look the same in both forms.
    const QList<Icono> deUnaForma = {Icono::masHorizontal, Icono::salir};
    // Walks the enum by value, so the range depends on its order: a glyph added between these two
    // is checked by itself, one placed outside them is not.
    for (int i = int(Icono::tienda); i <= int(Icono::salir); ++i) {
        const auto icono = Icono(i);
        const QImage contorno = glifo(icono, TrazoDeIcono::contorno);
        const QImage lleno = glifo(icono, TrazoDeIcono::lleno);
        int tinta = 0;
        int distintos = 0;
        for (int y = 0; y < 48; ++y) {
            for (int x = 0; x < 48; ++x) {
                // Only pixels more than half opaque count as ink, which leaves out the faint edges
                // of smoothing.
                const bool a = qAlpha(contorno.pixel(x, y)) > 128;
                const bool b = qAlpha(lleno.pixel(x, y)) > 128;
                tinta += a ? 1 : 0;
                distintos += a != b ? 1 : 0;
            }
        }
        // 48 * 48 / 30 is 76 pixels: enough to tell a drawn glyph from a blank one.
        EXPECT_GT(tinta, 48 * 48 / 30) << i;
        if (!deUnaForma.contains(icono)) {
            // At least 116 of the 2304 pixels must change between outline and fill, more than a
            // slight shift of the edges.
            EXPECT_GT(distintos, 48 * 48 / 20) << i;
        } else {
            // The glyphs of a single form must match pixel for pixel, so one that gains a filled
            // form has to leave the list.
            EXPECT_EQ(distintos, 0) << i;
        }
    }
}

TEST(AppCard, SoloReaccionaConLlamada) {
    int toques = 0;
    QWidget ventana;
    auto* fila = new QVBoxLayout(&ventana);
    auto* tocable = new AppCard(new QLabel(QStringLiteral("Citas")), QMargins(16, 16, 16, 16),
                                [&] { ++toques; });
    auto* quieta = new AppCard(new QLabel(QStringLiteral("Notas")));
    fila->addWidget(tocable);
    fila->addWidget(quieta);
    showWidget(&ventana, QSize(600, 400));
    EXPECT_TRUE(tocable->tappable());
    EXPECT_FALSE(quieta->tappable());
    QTest::mouseClick(tocable, Qt::LeftButton);
    QTest::mouseClick(quieta, Qt::LeftButton);
    // Both cards were clicked, so a count of one means that the quiet one called nothing.
    EXPECT_EQ(toques, 1);
}

TEST(ContentContainer, RellenoYAnchoSegunLaVentana) {
    struct Caso {
        int ventana;
        int limite;
        QRect hijo;
    };
    // The child's left edge is half of what the limit leaves free: 1280 - 1180 is 100, so 50; 1280
    // - 860 is 420, so 210. Below the limit the width is the window's less both paddings: 900 - 32
    // is 868.
    const Caso casos[] = {
        // Desktop: 32 × 24 of padding, the rest centred up to the limit.
        {1280, 1180, QRect(50, 24, 1180, 720 - 48)},
        {1280, 860, QRect(210, 24, 860, 720 - 48)},
        // Tablet and phone: 16 all round, narrower than the limit.
        {900, 1180, QRect(16, 16, 868, 720 - 32)},
        {600, 1180, QRect(16, 16, 568, 720 - 32)},
    };
    for (const Caso& caso : casos) {
        QWidget ventana;
        auto* hijo = new QWidget;
        auto* marco = new ContentContainer(hijo, caso.limite);
        auto* capa = new QVBoxLayout(&ventana);
        // The layout's own margins would shift the container and spoil the exact numbers.
        capa->setContentsMargins(0, 0, 0, 0);
        capa->addWidget(marco);
        showWidget(&ventana, QSize(caso.ventana, 720));
        EXPECT_EQ(hijo->geometry(), caso.hijo) << caso.ventana << " " << caso.limite;
    }
}

// A name from the server or the user that would load a local file if read as markup: every
// piece of the kit that shows a text shows it as it is.
TEST(TextoDeFuera, CadaPiezaDelKitLoMuestraTalCual) {
    QTemporaryDir carpeta;
    const QString archivo = carpeta.filePath(QStringLiteral("grande.png"));
    QImage grande(300, 300, QImage::Format_RGB32);
    grande.fill(Qt::red);
    // The image has to exist: if it didn't, text read as markup would have nothing to load and the
    // height check could miss it.
    ASSERT_TRUE(grande.save(archivo));
    const QString texto = QStringLiteral("<img src=\"") + QUrl::fromLocalFile(archivo).toString() +
                          QStringLiteral("\"><b>Ana</b>");

    QWidget ventana;
    auto* columna = new QVBoxLayout(&ventana);
    columna->addWidget(rotulo(texto, &ventana));
    columna->addWidget(textoPlano(texto, &ventana));
    columna->addWidget(tituloDeTarjeta(texto, &ventana));
    columna->addWidget(notaPequena(texto, &ventana));
    QLabel* linea = lineaDeError(&ventana);
    // The line gets its text through mostrarError, which also wants the field the error belongs
    // to.
    mostrarError(linea, new QLineEdit(&ventana), texto);
    columna->addWidget(linea);
    auto* caja = new CajaDeError(&ventana);
    caja->setTexto(texto);
    columna->addWidget(caja);
    columna->addWidget(new ErrorState(texto, {}, &ventana));
    // There is a label but no action, so no button appears and only title and message carry the
    // text.
    columna->addWidget(new EmptyState(Icono::personas, texto, texto, texto, {}, &ventana));
    columna->addWidget(new SwitchRow(texto, texto, &ventana));
    auto* pila = new PilaDePaginas(new QWidget, &ventana);
    pila->apilar(new QWidget, texto);
    columna->addWidget(pila);
    showWidget(&ventana, QSize(900, 1400));
    showAppSnack(&ventana, texto, true);

    // The count catches a piece that drops or alters the text, since such a label would just be
    // skipped below. Thirteen are expected: six from the pieces up to the error box, one from
    // ErrorState, two from EmptyState, two from SwitchRow, one from the page stack and one from
    // the message bar.
    int conTexto = 0;
    for (const QLabel* l : ventana.findChildren<QLabel*>()) {
        if (l->text() != texto) {
            continue;
        }
        ++conTexto;
        // Names the piece in a failure. These labels were found below `ventana`, so each has a
        // parent.
        const char* pieza = l->parentWidget()->metaObject()->className();
        EXPECT_EQ(l->textFormat(), Qt::PlainText) << pieza;
        // Rich text that loaded the image would be 300 pixels tall.
        EXPECT_LT(l->sizeHint().height(), 100) << pieza;
    }
    // Two each in EmptyState and SwitchRow.
    EXPECT_EQ(conTexto, 13);

    // A tooltip is always read as rich text when it looks like it: the kit escapes it.
    QWidget conAyuda;
    ponerAyuda(&conAyuda, texto + QStringLiteral("\n  y dos"));
    // Reading the tooltip back as HTML must give the very same text. The line break and the two
    // spaces matter, because plain HTML would fold them into one space.
    EXPECT_EQ(QTextDocumentFragment::fromHtml(conAyuda.toolTip()).toPlainText(),
              texto + QStringLiteral("\n  y dos"));
    EXPECT_FALSE(conAyuda.toolTip().contains(QStringLiteral("<img")));
    // No text must leave no tooltip at all, not markup wrapped around nothing.
    ponerAyuda(&conAyuda, QString());
    EXPECT_TRUE(conAyuda.toolTip().isEmpty());
}

TEST(ContentContainer, EnUnDesplazableMideLoQueSuContenidoPideACadaAncho) {
    AppTheme::light().apply(*qApp);
    auto* columna = new QWidget;
    auto* filas = new QVBoxLayout(columna);
    const QString largo = QStringLiteral(
        "Si un cliente pide que borres lo que tienes suyo, aquí se hace y queda constancia. Es "
        "un derecho que da la ley, y la constancia queda en el registro de la cuenta.");
    // Wrapped labels make the column's height depend on its width, while the buttons between them
    // keep theirs; a height measured for the wrong width would push the rows over each other.
    for (int i = 0; i < 6; ++i) {
        auto* texto = new QLabel(largo);
        texto->setWordWrap(true);
        filas->addWidget(texto);
        auto* boton = new QPushButton(QStringLiteral("Borrar datos de una persona"));
        boton->setObjectName(QStringLiteral("boton-%1").arg(i));
        filas->addWidget(boton, 0, Qt::AlignLeft);
    }
    // Takes any spare height at the foot, so the rows are not spread apart.
    filas->addStretch();
    auto* marco = new ContentContainer(columna, 860);
    QScrollArea area;
    // The area gives the container its own width, so each resize below changes how the labels
    // wrap.
    area.setWidgetResizable(true);
    area.setWidget(marco);
    showWidget(&area, QSize(1280, 400));
    // Goes narrower and then wider again, so the height has to be worked out anew in both
    // directions.
    for (const int ancho : {1280, 600, 900}) {
        SCOPED_TRACE(ancho);
        area.resize(ancho, 400);
        QCoreApplication::processEvents();
        // Compared as text, so a failure prints the rows that overlap.
        EXPECT_EQ(filasSolapadas(&area).join(u'\n').toStdString(), "");
        EXPECT_GE(marco->height(), marco->heightForWidth(marco->width()));
        EXPECT_GT(area.verticalScrollBar()->maximum(), 0) << "taller than the window: it scrolls";
    }
    // A row that grows after the page was built moves the rows below it.
    const int antes = marco->height();
    auto* mas = new QLabel(largo + QLatin1Char(' ') + largo);
    mas->setWordWrap(true);
    // Goes in at the top, so every row already there has to move down.
    filas->insertWidget(0, mas);
    // The new height arrives through posted layout events, so it is waited for and not read at
    // once.
    ASSERT_TRUE(waitFor([&] { return marco->height() > antes; }));
    EXPECT_EQ(filasSolapadas(&area).join(u'\n').toStdString(), "");
}

class SnackTest : public ::testing::Test {
protected:
    void SetUp() override {
        showWidget(&ventana_, QSize(1280, 720));
        // Replaces the host's clock before the first bar is shown: from here on a bar's time
        // passes only when a test calls advance().
        AppSnackHost::of(&ventana_)->setClock(&reloj_);
    }

    // The bars still in the window once pending deletions ran.
    QList<AppSnackBar*> barras() {
        // A bar that closes may still be waiting for its deferred deletion. Running those
        // deletions here keeps it out of the search below without turning the event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QList<AppSnackBar*> visibles;
        for (AppSnackBar* barra : ventana_.findChildren<AppSnackBar*>()) {
            if (barra->isVisible()) {
                visibles.append(barra);
            }
        }
        return visibles;
    }

    // Declared before the window so that it is destroyed after it: the window's host holds a
    // pointer to this clock.
    ManualClock reloj_{QDateTime::fromMSecsSinceEpoch(0, Qt::UTC)};
    QWidget ventana_;
};

TEST_F(SnackTest, UnaBarraTresSegundosYLaNuevaReemplazaALaAnterior) {
    // The bar is asked for from a child widget, yet the search in the window finds it.
    auto* pagina = new QWidget(&ventana_);
    showAppSnack(pagina, QStringLiteral("Guardado."));
    ASSERT_EQ(barras().size(), 1);
    EXPECT_EQ(barras().first()->message(), QStringLiteral("Guardado."));

    // The first bar would end at 3000 ms. The second replaces it at 2000 ms and so lasts until
    // 5000 ms.
    reloj_.advance(2000ms);
    showAppSnack(pagina, QStringLiteral("No se pudo guardar."), true);
    ASSERT_EQ(barras().size(), 1);
    EXPECT_EQ(barras().first()->message(), QStringLiteral("No se pudo guardar."));
    EXPECT_TRUE(barras().first()->isError());

    // The first bar's time does not cut the second one short.
    reloj_.advance(2999ms);
    // Now at 4999 ms, well past the end of the first bar's time, the second is still up.
    ASSERT_EQ(barras().size(), 1);
    // Reaches 5000 ms, exactly three seconds after the second bar appeared.
    reloj_.advance(1ms);
    EXPECT_TRUE(barras().isEmpty());
}

TEST_F(SnackTest, FlotaAlPieDeLaVentanaYLaSigueAlCambiarDeTamano) {
    showAppSnack(&ventana_, QStringLiteral("Listo."));
    AppSnackBar* barra = AppSnackHost::of(&ventana_)->current();
    ASSERT_NE(barra, nullptr);
    // The gap at the foot is 16 pixels. The extra 1 is there because QRect::bottom() is the last
    // row inside the rectangle: 703 in a window 720 high.
    EXPECT_EQ(barra->geometry().bottom(), 720 - 16 - 1);
    EXPECT_LE(barra->width(), 640);
    ventana_.resize(600, 800);
    EXPECT_EQ(barra->geometry().bottom(), 800 - 16 - 1);
    // In a narrow window the bar leaves 16 pixels on each side: 568 of 600, under the limit of
    // 640.
    EXPECT_EQ(barra->width(), 600 - 32);
}

// A wide row of buttons inside a vertical page that can scroll too.
class FilaTest : public ::testing::Test {
protected:
    // Puts a row of `botones` buttons at the top of the page. Each is 120 pixels wide, so in a
    // page of 600 two fit, while twelve need at least 1440 and have to scroll.
    void armar(int botones) {
        auto* contenido = new QWidget;
        auto* fila = new QHBoxLayout(contenido);
        for (int i = 0; i < botones; ++i) {
            auto* b = new QPushButton(QStringLiteral("Opción %1").arg(i));
            b->setFixedWidth(120);
            fila->addWidget(b);
        }
        fila_ = new FilaDesplazable(contenido);
        auto* largo = new QWidget;
        auto* columna = new QVBoxLayout(largo);
        columna->addWidget(fila_);
        // Makes the page much taller than its 400 pixels, so it can take a wheel turn that the row
        // leaves alone.
        columna->addSpacing(3000);
        pagina_.setWidget(largo);
        pagina_.setWidgetResizable(true);
        showWidget(&pagina_, QSize(600, 400));
    }

    // One notch of the wheel, turned towards the user, over the row.
    bool rueda(QPoint paso = QPoint(0, -120)) {
        // The event goes to the viewport, the widget under the pointer when the wheel turns over
        // the row.
        const QPoint dentro = fila_->viewport()->rect().center();
        QWheelEvent e(dentro, fila_->viewport()->mapToGlobal(dentro), QPoint(), paso, Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        // As if from the window system: only then does Qt pass an ignored wheel on to the
        // parents (sendEvent would clear the flag again).
        QSpontaneKeyEvent::setSpontaneous(&e);
        qApp->notify(fila_->viewport(), &e);
        return e.isAccepted();
    }

    // How far the page has scrolled; together with the row's offset it tells which of the two took
    // the wheel.
    int pagina() const { return pagina_.verticalScrollBar()->value(); }

    QScrollArea pagina_;
    FilaDesplazable* fila_ = nullptr;
};

TEST_F(FilaTest, SiTodoCabeLaRuedaMueveLaPagina) {
    armar(2);
    // With nothing hidden the row has no way to go, so the notch has to reach the page.
    EXPECT_EQ(fila_->maxOffset(), 0);
    rueda();
    EXPECT_EQ(fila_->offset(), 0);
    EXPECT_GT(pagina(), 0);
}

TEST_F(FilaTest, LaRuedaMueveLaFilaHastaSuFinYLuegoLaPagina) {
    armar(12);
    ASSERT_GT(fila_->maxOffset(), 0);
    EXPECT_TRUE(rueda());
    // One notch of 120 moves the row 120 pixels, and the page stays where it was.
    EXPECT_EQ(fila_->offset(), 120);
    EXPECT_EQ(pagina(), 0);

    // A sideways turn wins over the vertical one; turning back moves it back.
    rueda(QPoint(120, -360));
    // The 120 sideways took the row from 120 back to 0. Had the vertical -360 counted, it would
    // have gone further right.
    EXPECT_EQ(fila_->offset(), 0);
    // At the left end turning back moves nothing: the row leaves it to the page.
    rueda(QPoint(0, 120));
    EXPECT_EQ(fila_->offset(), 0);
    // The page was at its top already, so an upward turn can't move it either.
    EXPECT_EQ(pagina(), 0);

    // Goes on to the end whatever the row's exact length. The last notch may have less than 120
    // pixels left to cover and still belongs to the row.
    while (fila_->offset() < fila_->maxOffset()) {
        ASSERT_TRUE(rueda());
    }
    // None of the notches on the way leaked through to the page.
    EXPECT_EQ(pagina(), 0);
    // One more notch in the same direction finds the row at its end and scrolls the page instead.
    rueda();
    EXPECT_EQ(fila_->offset(), fila_->maxOffset());
    EXPECT_GT(pagina(), 0);
}

}  // namespace
