// The widget kit: the sheet by width, awaited dialogs, choices, switch rows, paging of the long
// list and the life-cycle states.
#include "esperar.h"
#include "presentation/widgets/app_lifecycle.h"
#include "presentation/widgets/app_list_view.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/esperar_dialogo.h"
#include "presentation/widgets/fila_desplazable.h"
#include "presentation/widgets/opciones.h"
#include "widgets.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStringListModel>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// A form with one button that closes its sheet with code 7.
QWidget* formulario(AppSheet** hoja) {
    auto* form = new QWidget;
    auto* capa = new QVBoxLayout(form);
    auto* boton = new QPushButton(QStringLiteral("Guardar"));
    boton->setObjectName(QStringLiteral("hoja-guardar"));
    capa->addWidget(new QLabel(QStringLiteral("Nueva cita")));
    capa->addWidget(boton);
    QObject::connect(boton, &QPushButton::clicked, form, [hoja] { (*hoja)->done(7); });
    return form;
}

TEST(AppSheet, HojaInferiorBajoSetecientosYDialogoAcotadoEncima) {
    struct Caso {
        QSize ventana;
        bool inferior;
    };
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
            EXPECT_EQ(caja.width(), caso.ventana.width());
            EXPECT_EQ(caja.bottom(), caso.ventana.height() - 1);
            EXPECT_EQ(caja.height(), int(caso.ventana.height() * 0.92));
        } else {
            EXPECT_LE(caja.width(), 720);
            EXPECT_EQ(caja.center().x(), caso.ventana.width() / 2 - 1 + caja.width() % 2);
            EXPECT_LT(caja.bottom(), caso.ventana.height() - 1);
        }
        QTimer::singleShot(0, [&] {
            QTest::mouseClick(findByName<QPushButton>(&ventana, QStringLiteral("hoja-guardar")),
                              Qt::LeftButton);
        });
        EXPECT_EQ(esperar(tarea), 7);
    }
}

TEST(AppSheet, CambiaDeFormaConLaVentanaYSeDescartaConElVelo) {
    QWidget ventana;
    showWidget(&ventana, QSize(1280, 720));
    AppSheet* hoja = nullptr;
    hoja = new AppSheet(&ventana, formulario(&hoja));
    QPointer<AppSheet> viva(hoja);
    auto tarea = hoja->abrir();
    EXPECT_FALSE(hoja->isBottomSheet());
    ventana.resize(600, 800);
    EXPECT_TRUE(hoja->isBottomSheet());
    EXPECT_EQ(hoja->geometry().width(), 600);

    auto* velo = findByName(&ventana, QStringLiteral("app-sheet-velo"));
    ASSERT_NE(velo, nullptr);
    QTimer::singleShot(0, [velo] { QTest::mouseClick(velo, Qt::LeftButton, {}, QPoint(5, 5)); });
    EXPECT_EQ(esperar(tarea), int(QDialog::Rejected));
    // It goes with its shade once it finished.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(viva.isNull());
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
    hoja->done(3);
    EXPECT_EQ(esperar(tarea), 3);
}

TEST(EsperarDialogo, DaElResultadoORechazoSiElDialogoMuere) {
    QWidget ventana;
    showWidget(&ventana, QSize(600, 400));
    auto* dialogo = new QDialog(&ventana);
    auto aceptado = esperarDialogo(dialogo);
    EXPECT_TRUE(dialogo->isVisible());
    QTimer::singleShot(0, dialogo, &QDialog::accept);
    EXPECT_EQ(esperar(aceptado), int(QDialog::Accepted));

    auto muerto = esperarDialogo(dialogo);
    QTimer::singleShot(0, [dialogo] { delete dialogo; });
    EXPECT_EQ(esperar(muerto), int(QDialog::Rejected));
}

TEST(ChoiceChips, UnaEleccionOVariasYCadaChipConSuClave) {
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
    ASSERT_EQ(cambios.size(), 2);
    EXPECT_EQ(cambios.at(1).at(0).toString(), QStringLiteral("hoy"));
    una->setSeleccion({});
    EXPECT_TRUE(una->seleccion().isEmpty());

    QTest::mouseClick(varias->chip(QStringLiteral("hoy")), Qt::LeftButton);
    QTest::mouseClick(varias->chip(QStringLiteral("mes")), Qt::LeftButton);
    EXPECT_EQ(varias->seleccionados(), (QStringList{QStringLiteral("hoy"), QStringLiteral("mes")}));
    QTest::mouseClick(varias->chip(QStringLiteral("hoy")), Qt::LeftButton);
    EXPECT_EQ(varias->seleccionados(), QStringList{QStringLiteral("mes")});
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
    EXPECT_TRUE(vistas.segmento(0)->icon().isNull());
    EXPECT_FALSE(vistas.segmento(1)->icon().isNull());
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
    EXPECT_EQ(cambios.size(), 2);
    fila.setEnabled(false);
    QTest::mouseClick(&fila, Qt::LeftButton);
    EXPECT_FALSE(fila.isChecked());
}

QStringList filas(int desde, int cuantas) {
    QStringList lista;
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
    bool canFetchMore(const QModelIndex&) const override { return filas_ < 60; }
    void fetchMore(const QModelIndex&) override {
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
    QTest::qWait(50);
    EXPECT_LT(modelo.rowCount(), 60);
}

TEST(AppLifecycle, RecorreCadaEstadoEnOrden) {
    QWidget ventana;
    showWidget(&ventana, QSize(600, 400));
    AppLifecycle ciclo(&ventana);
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
    EXPECT_EQ(vistos, (QList<S>{S::hidden, S::paused}));

    vistos.clear();
    ciclo.setApplicationState(Qt::ApplicationActive);
    EXPECT_TRUE(vistos.isEmpty());
    ventana.show();
    EXPECT_EQ(vistos, (QList<S>{S::hidden, S::inactive, S::resumed}));
    EXPECT_EQ(mostrados, 1);

    vistos.clear();
    ventana.setWindowState(Qt::WindowMinimized);
    QCoreApplication::processEvents();
    EXPECT_EQ(ciclo.state(), S::paused);
    EXPECT_EQ(vistos, (QList<S>{S::inactive, S::hidden, S::paused}));
}

}  // namespace
