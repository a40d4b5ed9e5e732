// Renders the shared views and the kit under the panel's theme at a desktop and a phone size,
// to PNG files under the build folder for review (never compared).
#include "core/theme/app_theme.h"
#include "core/theme/responsive.h"
#include "presentation/widgets/app_card.h"
#include "presentation/widgets/app_list_view.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/brand_mark.h"
#include "presentation/widgets/channel_chip.h"
#include "presentation/widgets/content_container.h"
#include "presentation/widgets/estados.h"
#include "presentation/widgets/fila_desplazable.h"
#include "presentation/widgets/opciones.h"
#include "widgets.h"

#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>

#include <iostream>

namespace {

// Builds a page of sample widgets under the light theme and writes it to PNG files, first with a
// short notice over it and then with a sheet open. Small builder functions each return a widget
// without a parent; galeria sets them in one grid, and the test hands that to the window's layout,
// which gives them an owner. The test goes through the same steps for each window size: build,
// show, let events run, grab. The only check made here is that each PNG could be saved.
QLabel* titulo(const QString& texto) {
    auto* label = new QLabel(texto);
    label->setFont(AppTheme::light().textStyle(TextStyle::titleMedium, label->font()));
    return label;
}

QWidget* encabezado() {
    auto* fila = new QWidget;
    auto* capa = new QHBoxLayout(fila);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->addWidget(new BrandMark(40, true));
    auto* buscar = new QLineEdit;
    buscar->setPlaceholderText(QStringLiteral("Buscar paciente"));
    // The stretch of 1 lets the search field take the width that the mark and the buttons leave
    // free.
    capa->addWidget(buscar, 1);
    auto* nuevo = new QPushButton(QStringLiteral("Nuevo"));
    // A style sheet selector can match this dynamic property. It is read when the widget is first
    // styled, so it is set before the window is shown; a later change would need the widget to be
    // polished again.
    nuevo->setProperty("variante", QStringLiteral("filled"));
    capa->addWidget(nuevo);
    capa->addWidget(new QPushButton(QStringLiteral("Exportar")));
    auto* texto = new QPushButton(QStringLiteral("Ayuda"));
    texto->setProperty("variante", QStringLiteral("text"));
    capa->addWidget(texto);
    return fila;
}

QWidget* canales() {
    auto* fila = new QWidget;
    auto* capa = new QHBoxLayout(fila);
    capa->setContentsMargins(0, 0, 0, 0);
    for (const char* canal :
         {"whatsapp", "facebook", "instagram", "tiktok", "telegram", "web", "sms"}) {
        capa->addWidget(new ChannelChip(QString::fromLatin1(canal)));
    }
    // Two of the same channels again with the second argument set, so that both forms of the chip
    // are in one picture.
    for (const char* canal : {"whatsapp", "web"}) {
        capa->addWidget(new ChannelChip(QString::fromLatin1(canal), true));
    }
    // The spare width goes here, so the chips stay together at the left instead of being spread
    // over the row.
    capa->addStretch();
    return new FilaDesplazable(fila);
}

QWidget* ajustes() {
    auto* caja = new QWidget;
    auto* capa = new QVBoxLayout(caja);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->addWidget(titulo(QStringLiteral("Citas de hoy")));
    // The first string of each option is its key and the second its label. setSeleccion takes the
    // key, so "hoy" marks the chip that reads "Hoy"; the segmented button below works the same
    // way.
    auto* chips =
        new ChoiceChips({{QStringLiteral("todas"), QStringLiteral("Todas"), {}},
                         {QStringLiteral("hoy"), QStringLiteral("Hoy"), {}},
                         {QStringLiteral("semana"), QStringLiteral("Esta semana"), {}},
                         {QStringLiteral("pendientes"), QStringLiteral("Pendientes"), {}}});
    chips->setSeleccion(QStringLiteral("hoy"));
    capa->addWidget(new FilaDesplazable(chips));
    auto* vistas =
        new SegmentedButton({{QStringLiteral("proximas"), QStringLiteral("Próximas"), {}},
                             {QStringLiteral("historial"), QStringLiteral("Historial"), {}},
                             {QStringLiteral("mes"), QStringLiteral("Mes"), {}}});
    vistas->setSeleccion(QStringLiteral("proximas"));
    capa->addWidget(vistas);
    // One row has a second line and is on, the next has neither, so the picture shows both cases.
    auto* uno = new SwitchRow(QStringLiteral("Recordar por WhatsApp"),
                              QStringLiteral("Un día antes de la cita."));
    uno->setChecked(true);
    capa->addWidget(uno);
    capa->addWidget(new SwitchRow(QStringLiteral("Pedir el motivo de la consulta")));
    auto* error = new QLineEdit(QStringLiteral("09123"));
    error->setProperty("error", true);
    capa->addWidget(error);
    // The handler does nothing but is still passed, so that the picture has a card with one; the
    // card in lista is built without.
    return new AppCard(caja, QMargins(20, 16, 20, 16), [] {});
}

QWidget* lista() {
    auto* modelo = new QStandardItemModel;
    const char* canales[] = {"whatsapp", "instagram", "web", "telegram"};
    for (int i = 0; i < 40; ++i) {
        auto* item = new QStandardItem(QStringLiteral("Paciente de prueba %1").arg(i + 1));
        // i % 28 + 1 stays within 1 to 28, so each row has a real day of the month: row 28 (i =
        // 27) gets 28 and row 29 starts again at 1.
        item->setData(QStringLiteral("Control · %1 de diciembre").arg(i % 28 + 1),
                      RowDelegate::SubtitleRole);
        // Hours run from 8 to 17 and odd rows fall on the half hour: i = 13 gives 8 + 3 and "30",
        // so 11:30.
        item->setData(QStringLiteral("%1:%2").arg(8 + i % 10).arg(i % 2 ? "30" : "00"),
                      RowDelegate::TrailingRole);
        // The remainder must match the length of canales: with four names, i % 4 never reads past
        // the array. A shorter list needs a smaller divisor.
        item->setData(AppColors::forChannel(QString::fromLatin1(canales[i % 4])),
                      Qt::DecorationRole);
        modelo->appendRow(item);
    }
    auto* vista = new AppListView;
    // setModel does not make the view own its model, so the view is made its parent and the two
    // are freed together.
    modelo->setParent(vista);
    vista->setModel(modelo);
    // A floor for the height, so that the grid cannot squeeze the list down to a row or two inside
    // the scrolling page.
    vista->setMinimumHeight(260);
    return new AppCard(vista, QMargins(8, 12, 8, 12));
}

// Two columns on wide windows, one on narrow ones.
QWidget* galeria(bool ancha) {
    auto* cuerpo = new QWidget;
    auto* rejilla = new QGridLayout(cuerpo);
    rejilla->setContentsMargins(0, 0, 0, 0);
    rejilla->setSpacing(16);
    // The span has to agree with the columns used below: two when the cards stand in pairs, one
    // when they are stacked.
    rejilla->addWidget(encabezado(), 0, 0, 1, ancha ? 2 : 1);
    rejilla->addWidget(canales(), 1, 0, 1, ancha ? 2 : 1);
    auto* vacio =
        new AppCard(new EmptyState(Icono::foro, QStringLiteral("Sin conversaciones"),
                                   QStringLiteral("Cuando alguien escriba, aparecerá aquí."),
                                   QStringLiteral("Conectar canal"), [] {}));
    // Long enough to wrap at either width.
    auto* fallo = new AppCard(new ErrorState(
        QStringLiteral("No se pudo conectar con el servidor. Revisa la conexión de este equipo y "
                       "vuelve a intentarlo."),
        [] {}));
    // Both branches place the same four cards. Each has to be placed in exactly one cell per
    // branch, or it would be left without a parent and out of the picture.
    if (ancha) {
        rejilla->addWidget(ajustes(), 2, 0);
        rejilla->addWidget(lista(), 2, 1);
        rejilla->addWidget(vacio, 3, 0);
        rejilla->addWidget(fallo, 3, 1);
    } else {
        rejilla->addWidget(ajustes(), 2, 0);
        rejilla->addWidget(vacio, 3, 0);
        rejilla->addWidget(fallo, 4, 0);
        rejilla->addWidget(lista(), 5, 0);
    }
    // Row 10 lies past the last one used, row 5, and is the only one with a stretch. It takes the
    // height left over, so the cards stay at the top instead of growing to fill the window.
    rejilla->setRowStretch(10, 1);
    auto* desliza = new QScrollArea;
    desliza->setWidget(cuerpo);
    // Makes the content follow the width of the scroll area. Without it the grid would stay at its
    // own preferred size and the two window sizes would not change how it is laid out.
    desliza->setWidgetResizable(true);
    return desliza;
}

// Saves the window as it looks at the moment of the call, so callers let pending events run first.
// The name carries the real size of the window: "vistas" at 1280 by 720 becomes
// vistas-1280x720.png, and a later run writes over it.
QString guardar(QWidget& ventana, const QString& nombre) {
    QDir().mkpath(QStringLiteral(MARVESSA_CAPTURAS));
    // The folder macro must expand to a string literal, since it is joined to the file name
    // pattern at compile time.
    const QString ruta = QStringLiteral(MARVESSA_CAPTURAS "/%1-%2x%3.png")
                             .arg(nombre)
                             .arg(ventana.width())
                             .arg(ventana.height());
    // EXPECT and not ASSERT: a fatal assertion cannot be used in a function that returns a value,
    // and the remaining pictures are still worth taking when one fails.
    EXPECT_TRUE(ventana.grab().save(ruta)) << ruta.toStdString();
    std::cout << "captura: " << ruta.toStdString() << std::endl;
    return ruta;
}

TEST(Capturas, VistasCompartidasYKitEnEscritorioYTelefono) {
    AppTheme::light().apply(*qApp);
    for (const QSize tamano : {QSize(1280, 720), QSize(600, 800)}) {
        // A local of the loop body, so each size starts from new widgets and everything given to
        // the window's layout is freed with it.
        QWidget ventana;
        ventana.setProperty("rol", QStringLiteral("pagina"));
        ventana.setAttribute(Qt::WA_StyledBackground);
        auto* capa = new QVBoxLayout(&ventana);
        capa->setContentsMargins(0, 0, 0, 0);
        // The number of columns is settled here, from the width asked for and before the window is
        // shown; galeria does not change it afterwards.
        const bool ancha = screenSizeFor(tamano.width()) == ScreenSize::desktop;
        capa->addWidget(new ContentContainer(galeria(ancha)));
        showWidget(&ventana, tamano);
        showAppSnack(&ventana, QStringLiteral("Cambios guardados."));
        // Lets the layout and the notice settle, so that the grab does not catch a half-built
        // window.
        QCoreApplication::processEvents();
        guardar(ventana, QStringLiteral("vistas"));

        showAppSnack(&ventana, QStringLiteral("No se pudo guardar la cita."), true);
        auto* form = new QWidget;
        auto* campos = new QVBoxLayout(form);
        campos->setContentsMargins(24, 24, 24, 24);
        campos->addWidget(titulo(QStringLiteral("Nueva cita")));
        auto* nombre = new QLineEdit;
        nombre->setPlaceholderText(QStringLiteral("Nombre del paciente"));
        campos->addWidget(nombre);
        campos->addWidget(new SwitchRow(QStringLiteral("Enviar confirmación")));
        auto* listo = new QPushButton(QStringLiteral("Guardar"));
        listo->setProperty("variante", QStringLiteral("filled"));
        campos->addWidget(listo);
        campos->addStretch();
        auto* hoja = new AppSheet(&ventana, form);
        // The task is held and not awaited: it ends when the sheet closes, and the picture has to
        // be taken while the sheet is open.
        auto abierta = hoja->abrir();
        QCoreApplication::processEvents();
        guardar(ventana, QStringLiteral("hoja"));
        // Closes the sheet while the window under it still exists; the window goes at the end of
        // this pass.
        hoja->reject();
    }
    // The theme was applied to the whole application, so its style sheet is taken off for the
    // tests that run later in the same process.
    qApp->setStyleSheet({});
}

}  // namespace
