// Pulling a list down past its top: with the mouse and the trackpad, what stays the list's own
// (clicks, scrolling, the plain wheel), a refresh that fails or outlives its view, and a look at
// the spinner.
#include "presentation/widgets/tirar_para_refrescar.h"
#include "core/theme/app_theme.h"
#include "presentation/widgets/app_list_view.h"
#include "widgets.h"

#include <QDir>
#include <QListView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpontaneKeyEvent>
#include <QStandardItemModel>
#include <QStringListModel>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <QCoro/QCoroSignal>

#include <iostream>
#include <memory>
#include <stdexcept>

namespace {

constexpr int kUmbral = TirarParaRefrescar::kUmbral;

QStringList filasDeLaLista() {
    QStringList lista;
    for (int i = 1; i <= 40; ++i) {
        lista.append(QStringLiteral("Fila %1").arg(i));
    }
    return lista;
}

// The mouse over `visor` with its buttons held, as the window system sends it while dragging.
void raton(QWidget* visor, QEvent::Type tipo, QPoint donde, Qt::MouseButton boton,
           Qt::MouseButtons botones) {
    QMouseEvent e(tipo, donde, visor->mapToGlobal(donde), boton, botones, Qt::NoModifier);
    QApplication::sendEvent(visor, &e);
}

// From `desde` by `recorrido` in small steps with the left button held.
void moverEn(QWidget* visor, QPoint desde, QPoint recorrido) {
    const int pasos = std::max(1, recorrido.manhattanLength() / 4);
    for (int i = 1; i <= pasos; ++i) {
        raton(visor, QEvent::MouseMove, desde + recorrido * i / pasos, Qt::NoButton,
              Qt::LeftButton);
    }
}

// Press, a drag `bajada` pixels down, release.
void arrastrarEn(QWidget* visor, QPoint desde, int bajada) {
    raton(visor, QEvent::MouseButtonPress, desde, Qt::LeftButton, Qt::LeftButton);
    moverEn(visor, desde, QPoint(0, bajada));
    raton(visor, QEvent::MouseButtonRelease, desde + QPoint(0, bajada), Qt::LeftButton,
          Qt::NoButton);
}

// A trackpad or wheel step over `sobre` as if from the window system: only then does Qt pass
// an ignored one on to the parents.
void rodar(QWidget* sobre, QPoint pixeles, QPoint angulo, Qt::ScrollPhase fase) {
    const QPoint dentro = sobre->rect().center();
    QWheelEvent e(dentro, sobre->mapToGlobal(dentro), pixeles, angulo, Qt::NoButton, Qt::NoModifier,
                  fase, false);
    QSpontaneKeyEvent::setSpontaneous(&e);
    qApp->notify(sobre, &e);
}

// A 40-row list, 240 pixels tall, whose refresh waits until the test ends it.
class TirarTest : public ::testing::Test {
protected:
    void SetUp() override {
        lista_->setModel(&modelo_);
        tirar_ = new TirarParaRefrescar(lista_.get(), [this] { return accion_(); });
        showWidget(lista_.get(), QSize(320, 240));
        ASSERT_GT(barra()->maximum(), 0);
    }

    QCoro::Task<void> esperarAlTest() {
        ++llamadas_;
        const bool fallar = fallar_;
        co_await qCoro(&fin_, &QObject::objectNameChanged);
        if (fallar) {
            throw std::runtime_error("sin red");
        }
    }

    void terminarLaTarea() {
        fin_.setObjectName(QString::number(++vueltas_));
        ASSERT_TRUE(waitFor([&] { return !tirar_->refrescando(); }));
    }

    QWidget* visor() const { return lista_->viewport(); }
    QScrollBar* barra() const { return lista_->verticalScrollBar(); }
    QWidget* rueda() const { return requerido(lista_.get(), "tirar-refrescando"); }
    QPoint enLaFila(int fila) const { return lista_->visualRect(modelo_.index(fila, 0)).center(); }

    void pulsar(QPoint donde) {
        raton(visor(), QEvent::MouseButtonPress, donde, Qt::LeftButton, Qt::LeftButton);
    }
    void mover(QPoint desde, QPoint recorrido) { moverEn(visor(), desde, recorrido); }
    void soltar(QPoint donde) {
        raton(visor(), QEvent::MouseButtonRelease, donde, Qt::LeftButton, Qt::NoButton);
    }
    void arrastrar(QPoint desde, int bajada) { arrastrarEn(visor(), desde, bajada); }
    void trackpad(int pixeles, Qt::ScrollPhase fase, QWidget* sobre = nullptr) {
        rodar(sobre ? sobre : visor(), QPoint(0, pixeles), QPoint(0, pixeles), fase);
    }

    QStringListModel modelo_{filasDeLaLista()};
    std::unique_ptr<QListView> lista_ = std::make_unique<QListView>();
    TirarParaRefrescar* tirar_ = nullptr;
    std::function<QCoro::Task<void>()> accion_ = [this] {
        return esperarAlTest();
    };
    QObject fin_;
    int vueltas_ = 0;
    int llamadas_ = 0;
    bool fallar_ = false;
};

TEST_F(TirarTest, PasadoElUmbralRefrescaUnaVezConLaRuedaHastaQueLaTareaTermina) {
    QSignalSpy empezo(tirar_, &TirarParaRefrescar::empezo);
    QSignalSpy termino(tirar_, &TirarParaRefrescar::termino);
    QSignalSpy pulsadas(lista_.get(), &QListView::pressed);
    QSignalSpy clics(lista_.get(), &QListView::clicked);
    const QModelIndex actual = lista_->currentIndex();
    EXPECT_FALSE(rueda()->isVisible());

    const QPoint desde = enLaFila(1);
    pulsar(desde);
    mover(desde, QPoint(0, 2 * kUmbral + 20));
    EXPECT_EQ(tirar_->tirado(), kUmbral + 10);
    EXPECT_TRUE(rueda()->isVisible());
    EXPECT_EQ(llamadas_, 0);
    soltar(desde + QPoint(0, 2 * kUmbral + 20));

    EXPECT_EQ(llamadas_, 1);
    EXPECT_TRUE(tirar_->refrescando());
    EXPECT_EQ(tirar_->tirado(), 0);
    EXPECT_EQ(empezo.size(), 1);
    // The view saw neither the press nor a click, and selected nothing.
    EXPECT_EQ(pulsadas.size(), 0);
    EXPECT_EQ(clics.size(), 0);
    EXPECT_EQ(lista_->currentIndex(), actual);
    EXPECT_TRUE(lista_->selectionModel()->selectedIndexes().isEmpty());

    // It stands still near the top, centred, for as long as the task runs.
    QTest::qWait(100);
    ASSERT_TRUE(rueda()->isVisible());
    EXPECT_NEAR(rueda()->geometry().center().x(), visor()->width() / 2, 1);
    EXPECT_GE(rueda()->y(), 0);
    EXPECT_LT(rueda()->geometry().bottom(), kUmbral);

    // Pulls while it runs, by mouse or trackpad, start nothing more.
    arrastrar(enLaFila(0), 3 * kUmbral);
    trackpad(3 * kUmbral, Qt::ScrollUpdate);
    trackpad(0, Qt::ScrollEnd);
    EXPECT_EQ(llamadas_, 1);
    EXPECT_TRUE(tirar_->refrescando());

    terminarLaTarea();
    EXPECT_FALSE(rueda()->isVisible());
    EXPECT_EQ(termino.size(), 1);
    EXPECT_EQ(llamadas_, 1);

    // Once it ended, the next pull refreshes again.
    lista_->clearSelection();
    arrastrar(enLaFila(0), 2 * kUmbral + 20);
    EXPECT_EQ(llamadas_, 2);
    terminarLaTarea();
    EXPECT_EQ(empezo.size(), 2);
    EXPECT_EQ(termino.size(), 2);
}

// The pull shown is half the pointer's travel: kUmbral needs twice as much of the mouse.
TEST_F(TirarTest, LaMitadDelRecorridoCuentaYElUmbralDecide) {
    struct Caso {
        int bajada;
        bool refresca;
    };
    for (const Caso caso : {Caso{2 * kUmbral - 2, false}, Caso{2 * kUmbral, true}}) {
        SCOPED_TRACE(caso.bajada);
        const QPoint desde = enLaFila(0);
        pulsar(desde);
        mover(desde, QPoint(0, caso.bajada / 2));
        const int arribaALaMitad = rueda()->y();
        mover(desde + QPoint(0, caso.bajada / 2), QPoint(0, caso.bajada / 2));
        EXPECT_EQ(tirar_->tirado(), caso.bajada / 2);
        // The spinner comes down with the pull.
        EXPECT_GT(rueda()->y(), arribaALaMitad);
        soltar(desde + QPoint(0, caso.bajada));

        EXPECT_EQ(tirar_->refrescando(), caso.refresca);
        EXPECT_EQ(llamadas_, caso.refresca ? 1 : 0);
        EXPECT_EQ(tirar_->tirado(), 0);
        if (caso.refresca) {
            terminarLaTarea();
        } else {
            EXPECT_FALSE(rueda()->isVisible());
        }
        llamadas_ = 0;
    }
}

TEST_F(TirarTest, UnClicSeleccionaLaFilaYNoRefresca) {
    QSignalSpy clics(lista_.get(), &QListView::clicked);
    QTest::mouseClick(visor(), Qt::LeftButton, {}, enLaFila(2));
    EXPECT_EQ(lista_->currentIndex().row(), 2);
    ASSERT_EQ(clics.size(), 1);
    EXPECT_EQ(clics.first().first().toModelIndex().row(), 2);

    // A tremble within the drag distance is still a click.
    const QPoint fila = enLaFila(3);
    const QPoint temblor(QApplication::startDragDistance(), 0);
    pulsar(fila);
    mover(fila, temblor);
    soltar(fila + temblor);
    EXPECT_EQ(lista_->currentIndex().row(), 3);
    EXPECT_EQ(clics.size(), 2);

    EXPECT_EQ(llamadas_, 0);
    EXPECT_FALSE(rueda()->isVisible());
}

// A press with the list scrolled down, a drag that goes up or sideways first, or a pull while
// turned off: the list gets every event and nothing is pulled.
TEST_F(TirarTest, LoQueNoEsUnTironEsDeLaLista) {
    struct Caso {
        const char* nombre;
        bool bajada;
        QPoint primero;
        bool activo;
    };
    const int paso = 3 * QApplication::startDragDistance();
    for (const Caso caso : {Caso{"bajada", true, QPoint(0, 0), true},
                            Caso{"arriba primero", false, QPoint(0, -paso), true},
                            Caso{"de lado primero", false, QPoint(paso, paso / 2), true},
                            Caso{"apagada", false, QPoint(0, 0), false}}) {
        SCOPED_TRACE(caso.nombre);
        barra()->setValue(caso.bajada ? barra()->maximum() / 2 : 0);
        tirar_->setActivo(caso.activo);
        const QPoint desde(visor()->width() / 2, 40);
        const QModelIndex pulsada = lista_->indexAt(desde);
        ASSERT_TRUE(pulsada.isValid());
        QSignalSpy pulsadas(lista_.get(), &QListView::pressed);
        pulsar(desde);
        mover(desde, caso.primero);
        // The list saw the press on its row.
        ASSERT_EQ(pulsadas.size(), 1);
        EXPECT_EQ(pulsadas.first().first().toModelIndex(), pulsada);
        mover(desde + caso.primero, QPoint(0, 3 * kUmbral));
        EXPECT_EQ(tirar_->tirado(), 0);
        EXPECT_FALSE(rueda()->isVisible());
        soltar(desde + caso.primero + QPoint(0, 3 * kUmbral));
        EXPECT_FALSE(tirar_->refrescando());
        EXPECT_EQ(llamadas_, 0);
    }

    // Scrolled down, the trackpad scrolls the list up instead.
    tirar_->setActivo(true);
    const int bajada = barra()->maximum() / 2;
    barra()->setValue(bajada);
    trackpad(40, Qt::ScrollUpdate);
    EXPECT_LT(barra()->value(), bajada);
    EXPECT_EQ(tirar_->tirado(), 0);
    trackpad(0, Qt::ScrollEnd);
    EXPECT_EQ(llamadas_, 0);
}

// Over the list, with or without scroll phases, and over its scroll bar, which hands the
// trackpad to the view.
TEST_F(TirarTest, ElTrackpadArribaTiraYAlAcabarRefresca) {
    struct Caso {
        const char* nombre;
        bool conFases;
        bool sobreLaBarra;
    };
    for (const Caso caso : {Caso{"con fases", true, false}, Caso{"sin fases", false, false},
                            Caso{"sobre la barra", true, true}}) {
        SCOPED_TRACE(caso.nombre);
        QWidget* sobre = caso.sobreLaBarra ? static_cast<QWidget*>(barra()) : visor();
        for (const int pixeles : {2 * kUmbral - 10, 2 * kUmbral + 10}) {
            const bool basta = pixeles >= 2 * kUmbral;
            const Qt::ScrollPhase fase = caso.conFases ? Qt::ScrollUpdate : Qt::NoScrollPhase;
            if (caso.conFases) {
                trackpad(0, Qt::ScrollBegin, sobre);
            }
            for (int i = 0; i < 4; ++i) {
                trackpad(pixeles / 4, fase, sobre);
            }
            trackpad(pixeles - pixeles / 4 * 4, fase, sobre);
            EXPECT_EQ(tirar_->tirado(), pixeles / 2);
            EXPECT_TRUE(rueda()->isVisible());
            EXPECT_EQ(barra()->value(), 0);
            if (caso.conFases) {
                trackpad(0, Qt::ScrollEnd, sobre);
            } else {
                // It ends after a quiet moment.
                EXPECT_TRUE(waitFor([&] { return tirar_->tirado() == 0; }));
            }
            EXPECT_EQ(tirar_->refrescando(), basta);
            EXPECT_EQ(llamadas_, basta ? 1 : 0);
            if (basta) {
                terminarLaTarea();
            }
            EXPECT_FALSE(rueda()->isVisible());
            llamadas_ = 0;
        }
    }

    // Scrolling back down within the gesture gives the list back its scrolling.
    trackpad(60, Qt::ScrollUpdate);
    EXPECT_EQ(tirar_->tirado(), 30);
    trackpad(-100, Qt::ScrollUpdate);
    EXPECT_EQ(tirar_->tirado(), 0);
    EXPECT_GT(barra()->value(), 0);
    trackpad(0, Qt::ScrollEnd);
    EXPECT_EQ(llamadas_, 0);
}

TEST_F(TirarTest, LaRuedaDelRatonNuncaTira) {
    for (int i = 0; i < 10; ++i) {
        rodar(visor(), QPoint(), QPoint(0, 120), Qt::NoScrollPhase);
        EXPECT_EQ(tirar_->tirado(), 0);
        EXPECT_FALSE(rueda()->isVisible());
    }
    QTest::qWait(300);
    EXPECT_EQ(llamadas_, 0);
    // And turned the other way it still scrolls the list.
    rodar(visor(), QPoint(), QPoint(0, -120), Qt::NoScrollPhase);
    EXPECT_GT(barra()->value(), 0);
}

// Thrown after a wait or at once, before the action gives its task.
TEST_F(TirarTest, UnaTareaQueFallaTambienTerminaLaRueda) {
    QSignalSpy termino(tirar_, &TirarParaRefrescar::termino);
    fallar_ = true;
    arrastrar(enLaFila(0), 3 * kUmbral);
    ASSERT_TRUE(tirar_->refrescando());
    terminarLaTarea();
    EXPECT_FALSE(rueda()->isVisible());
    EXPECT_EQ(termino.size(), 1);

    accion_ = []() -> QCoro::Task<void> {
        throw std::runtime_error("sin acción");
    };
    arrastrar(enLaFila(0), 3 * kUmbral);
    EXPECT_TRUE(waitFor([&] { return !tirar_->refrescando(); }));
    EXPECT_FALSE(rueda()->isVisible());
    EXPECT_EQ(termino.size(), 2);
}

TEST_F(TirarTest, DestruirLaVistaMientrasRefrescaNoRompeNada) {
    arrastrar(enLaFila(0), 3 * kUmbral);
    ASSERT_TRUE(tirar_->refrescando());
    const QPointer<TirarParaRefrescar> vivo(tirar_);
    lista_.reset();
    EXPECT_TRUE(vivo.isNull());

    fin_.setObjectName(QStringLiteral("tarde"));
    QTest::qWait(50);
    EXPECT_EQ(llamadas_, 1);
}

QCoro::Task<void> hastaQueAvise(QObject* aviso) {
    co_await qCoro(aviso, &QObject::objectNameChanged);
}

TEST(Capturas, RuedaDeRefrescoSobreUnaLista) {
    AppTheme::light().apply(*qApp);
    QWidget ventana;
    ventana.setProperty("rol", QStringLiteral("pagina"));
    ventana.setAttribute(Qt::WA_StyledBackground);
    auto* capa = new QVBoxLayout(&ventana);
    auto* modelo = new QStandardItemModel(&ventana);
    for (int i = 0; i < 12; ++i) {
        auto* item = new QStandardItem(QStringLiteral("Paciente de prueba %1").arg(i + 1));
        item->setData(QStringLiteral("Control · %1 de diciembre").arg(i + 3),
                      RowDelegate::SubtitleRole);
        item->setData(AppColors::forChannel(QStringLiteral("whatsapp")), Qt::DecorationRole);
        modelo->appendRow(item);
    }
    auto* lista = new AppListView;
    lista->setModel(modelo);
    capa->addWidget(lista);
    QObject aviso;
    new TirarParaRefrescar(lista, [&aviso] { return hastaQueAvise(&aviso); });
    showWidget(&ventana, QSize(420, 360));

    arrastrarEn(lista->viewport(), QPoint(lista->viewport()->width() / 2, 20), 160);
    ASSERT_TRUE(requerido(lista, "tirar-refrescando")->isVisible());
    QTest::qWait(250);

    QDir().mkpath(QStringLiteral(MARVESSA_CAPTURAS));
    const QString ruta = QStringLiteral(MARVESSA_CAPTURAS "/tirar-refrescando.png");
    EXPECT_TRUE(ventana.grab().save(ruta)) << ruta.toStdString();
    std::cout << "captura: " << ruta.toStdString() << std::endl;

    aviso.setObjectName(QStringLiteral("listo"));
    EXPECT_TRUE(waitFor([&] { return !requerido(lista, "tirar-refrescando")->isVisible(); }));
    qApp->setStyleSheet({});
}

}  // namespace
