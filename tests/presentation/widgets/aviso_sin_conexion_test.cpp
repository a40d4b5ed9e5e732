// The offline notice strip and the list of refused changes, over a real offline store.
#include "presentation/widgets/aviso_sin_conexion.h"

#include "core/offline/sin_conexion.h"
#include "core/theme/app_theme.h"
#include "manual_clock.h"
#include "memory_secure_storage.h"

#include "conexion_directa.h"
#include "esperar.h"
#include "widgets.h"
#include "zona_del_equipo.h"

#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <iostream>
#include <memory>

namespace {

QDateTime en(const char* iso) {
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate);
}

const QString kSieteDias = QStringLiteral(
    "Pasaron más de 7 días sin conexión: los datos guardados no se muestran hasta que vuelvas a "
    "conectarte.");
const QString kVesLoGuardado = QStringLiteral(
    ". Ves lo guardado en este aparato; las citas y las fichas que apuntes se guardan aquí.");

OperacionGuardada operacion(const QString& id, std::optional<QString> cuerpo = QStringLiteral("{}"),
                            const QString& descripcion = QStringLiteral("Cambio")) {
    OperacionGuardada op;
    op.id = id;
    op.metodo = QStringLiteral("PUT");
    op.ruta = QStringLiteral("/api/admin/faqs/") + id;
    op.cuerpo = std::move(cuerpo);
    op.descripcion = descripcion;
    op.creada = QDateTime::fromMSecsSinceEpoch(1000);
    return op;
}

// One offline store with its clock, in the device zone of Ecuador.
struct Almacen {
    explicit Almacen(const QDateTime& inicio) : reloj(inicio) {}

    void encolar(const OperacionGuardada& op) { esperar(sin.encolar(usuario, op)); }
    void rechazar(const OperacionGuardada& op, const QString& motivo) {
        encolar(op);
        esperar(sin.rechazar(usuario, op.id, motivo));
    }
    // Queues `cuantos` changes, then damages the one page they fit in and opens the copy
    // again: none of them comes back.
    void perderCambios(int cuantos) {
        for (int i = 0; i < cuantos; ++i) {
            encolar(operacion(QStringLiteral("perdido-%1").arg(i)));
        }
        esperar(sin.cola(QStringLiteral("t1_otro")));
        const QString ruta =
            dir.filePath(QStringLiteral("sin-conexion/") + usuario + QStringLiteral(".db"));
        const QString clave = *memoria.read(ClavesSeguras::nombre(usuario)).value;
        EXPECT_TRUE(danarPagina(ruta, raicesDe(ruta, clave).at(QStringLiteral("cola"))));
        esperar(sin.cola(usuario));
    }

    ZonaDelEquipo zona{"America/Guayaquil"};
    QTemporaryDir dir;
    MemorySecureStorage memoria;
    ClavesSeguras claves{memoria};
    ManualClock reloj;
    SinConexion sin{[this] { return std::optional<QString>(dir.path()); }, claves, reloj};
    QString usuario = QStringLiteral("t1_u1");
};

TEST(TextoDelAviso, SaysWhatWaitsHowLongTheServerIsGoneAndWhenTheCopyIsTooOld) {
    struct Caso {
        const char* nombre;
        std::optional<QDateTime> contacto;
        bool servidor;
        int pendientes;
        bool subiendo;
        QDateTime ahora;
        std::optional<QString> texto;
    };
    const QDateTime hoy = en("2025-12-03T20:00:00-05:00");
    const Caso casos[] = {
        {"server, nothing pending", en("2025-12-03T14:05:00-05:00"), true, 0, false, hoy,
         std::nullopt},
        {"server, nothing pending, uploading", en("2025-12-03T14:05:00-05:00"), true, 0, true, hoy,
         std::nullopt},
        {"server, one pending", en("2025-12-03T14:05:00-05:00"), true, 1, false, hoy,
         QStringLiteral("Hay un cambio hechos sin conexión esperando para subirse. Se suben "
                        "solos.")},
        {"server, uploading three", en("2025-12-03T14:05:00-05:00"), true, 3, true, hoy,
         QStringLiteral("Subiendo 3 cambios hechos sin conexión…")},
        // 19:05 and 01:00 UTC fall on different UTC dates: only the local date says "today".
        {"no server since 14:05 today, two pending", en("2025-12-03T14:05:00-05:00"), false, 2,
         false, hoy,
         QStringLiteral("Sin conexión con el servidor desde las 14:05") + kVesLoGuardado +
             QStringLiteral(" Hay 2 cambios guardados aquí que se subirán solos al volver.")},
        // The same UTC date, but yesterday on the device.
        {"no server since last night", en("2025-12-02T23:30:00-05:00"), false, 0, false,
         en("2025-12-03T08:00:00-05:00"),
         QStringLiteral("Sin conexión con el servidor desde el 2 de diciembre a las 23:30") +
             kVesLoGuardado},
        {"no server, no contact known, one pending", std::nullopt, false, 1, false, hoy,
         QStringLiteral("Sin conexión con el servidor") + kVesLoGuardado +
             QStringLiteral(" Hay un cambio guardado aquí que se subirá solo al volver.")},
        {"last contact 8 days ago", hoy.addDays(-8), false, 2, false, hoy, kSieteDias},
        {"clock set back by two hours", hoy.addSecs(2 * 3600), true, 0, false, hoy, kSieteDias},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        Almacen a(c.contacto.value_or(c.ahora));
        if (c.contacto) {
            a.sin.hayServidor(a.usuario);
        }
        for (int i = 0; i < c.pendientes; ++i) {
            a.encolar(operacion(QStringLiteral("c%1").arg(i)));
        }
        // Lets the store note the contact before it goes.
        esperar(a.sin.cola(a.usuario));
        if (!c.servidor) {
            a.sin.noHayServidor();
        }
        a.sin.setSubiendo(c.subiendo);
        a.reloj.setNow(c.ahora);
        EXPECT_EQ(textoDelAviso(a.sin, c.ahora), c.texto);
    }
}

TEST(TextoDeCambiosPerdidos, SaysHowManyWhenEveryNoticeKnows) {
    const auto aviso = [](std::optional<int> cuantos) {
        return CambiosPerdidos{QStringLiteral("u.db.conservada-1"), cuantos};
    };
    struct Caso {
        const char* nombre;
        std::vector<CambiosPerdidos> avisos;
        QString texto;
    };
    const Caso casos[] = {
        {"none", {}, QString()},
        {"one", {aviso(1)}, QStringLiteral("Un cambio sin subir no se pudo recuperar.")},
        {"three", {aviso(3)}, QStringLiteral("3 cambios sin subir no se pudieron recuperar.")},
        {"two notices",
         {aviso(1), aviso(4)},
         QStringLiteral("5 cambios sin subir no se pudieron recuperar.")},
        {"how many is not known",
         {aviso(2), aviso(std::nullopt)},
         QStringLiteral("Puede que algunos cambios sin subir no se hayan podido recuperar.")},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        EXPECT_EQ(textoDeCambiosPerdidos(c.avisos), c.texto);
    }
}

TEST(LoQueEscribio, KnownTextMembersInTheBodysOrderTrimmedAndNothingElse) {
    struct Caso {
        const char* nombre;
        std::optional<QString> cuerpo;
        std::vector<CampoEscrito> campos;
    };
    const Caso casos[] = {
        {"no body", std::nullopt, {}},
        {"not JSON", QStringLiteral("{\"question\":"), {}},
        {"a list", QStringLiteral(R"([{"question":"x"}])"), {}},
        {"a FAQ with blanks around the question, an empty answer and a flag",
         QStringLiteral(R"({"question":"  ¿Horario?  ","answer":" \n ","isActive":true})"),
         {{QStringLiteral("Pregunta"), QStringLiteral("¿Horario?")}}},
        {"body order, two keys with one label, other types and keys left out",
         QStringLiteral(R"({"url":42,"title":"Promo","otro":"x","nombre":"Ana","name":" Ana B ",)"
                        R"("text":{"a":1},"direccion":"Av. 6 de Diciembre"})"),
         {{QStringLiteral("Título"), QStringLiteral("Promo")},
          {QStringLiteral("Nombre"), QStringLiteral("Ana")},
          {QStringLiteral("Nombre"), QStringLiteral("Ana B")},
          {QStringLiteral("Dirección"), QStringLiteral("Av. 6 de Diciembre")}}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        EXPECT_EQ(loQueEscribio(operacion(QStringLiteral("x"), c.cuerpo)), c.campos);
    }
}

class AvisoSinConexionTest : public ::testing::Test {
protected:
    AvisoSinConexionTest() { AppTheme::light().apply(*qApp); }

    // The strip around a page in a window of its own.
    void abrir(SinConexion* sin, QSize tamano = QSize(1100, 700)) {
        ventana = std::make_unique<QWidget>();
        auto* columna = new QVBoxLayout(ventana.get());
        columna->setContentsMargins(0, 0, 0, 0);
        pagina = new QLabel(QStringLiteral("La página"));
        pagina->setAlignment(Qt::AlignCenter);
        aviso = new AvisoSinConexion(sin, pagina);
        columna->addWidget(aviso);
        showWidget(ventana.get(), tamano);
    }

    template <class T = QWidget>
    T* clave(const QString& nombre) {
        return findByName<T>(ventana.get(), nombre);
    }
    bool visible(const QString& nombre) {
        QWidget* w = clave(nombre);
        return w && w->isVisible();
    }
    QString texto(const QString& barra) {
        QStringList textos;
        for (QLabel* l : clave(barra)->findChildren<QLabel*>()) {
            if (!l->text().isEmpty()) {
                textos << l->text();
            }
        }
        return textos.join(QLatin1Char('|'));
    }
    void clic(const QString& nombre) {
        auto* boton = clave<QPushButton>(nombre);
        ASSERT_NE(boton, nullptr) << nombre.toStdString();
        QTest::mouseClick(boton, Qt::LeftButton);
    }
    void captura(const char* nombre) {
        QDir().mkpath(QStringLiteral(MARVESSA_CAPTURAS));
        QTest::qWait(50);
        const QString ruta = QStringLiteral(MARVESSA_CAPTURAS "/") + QString::fromLatin1(nombre);
        EXPECT_TRUE(ventana->grab().save(ruta)) << ruta.toStdString();
        std::cout << "captura: " << ruta.toStdString() << '\n';
    }

    // An instant in UTC: a local time taken before the store sets its zone would be read again
    // in that zone, hours away from now.
    Almacen a{QDateTime::currentDateTimeUtc()};
    std::unique_ptr<QWidget> ventana;
    QLabel* pagina = nullptr;
    AvisoSinConexion* aviso = nullptr;
};

TEST_F(AvisoSinConexionTest, WithoutAStoreOrWithNothingToSayOnlyThePageShows) {
    for (SinConexion* sin : {static_cast<SinConexion*>(nullptr), &a.sin}) {
        SCOPED_TRACE(sin ? "store with nothing to say" : "no store");
        abrir(sin);
        EXPECT_TRUE(pagina->isVisible());
        EXPECT_EQ(pagina->height(), aviso->height());
        EXPECT_FALSE(visible(QStringLiteral("aviso-sin-conexion")));
        EXPECT_FALSE(visible(QStringLiteral("aviso-rechazadas")));
    }
}

TEST_F(AvisoSinConexionTest, TheBarsFollowTheStore) {
    abrir(&a.sin);
    a.sin.hayServidor(a.usuario);
    a.encolar(operacion(QStringLiteral("p1")));
    ASSERT_TRUE(visible(QStringLiteral("aviso-sin-conexion")));
    EXPECT_EQ(texto(QStringLiteral("aviso-sin-conexion")),
              QStringLiteral("Hay un cambio hechos sin conexión esperando para subirse. Se suben "
                             "solos."));
    a.sin.noHayServidor();
    EXPECT_TRUE(texto(QStringLiteral("aviso-sin-conexion"))
                    .startsWith(QStringLiteral("Sin conexión con el servidor desde las ")));

    a.rechazar(operacion(QStringLiteral("r1")), QStringLiteral("No."));
    EXPECT_TRUE(visible(QStringLiteral("aviso-rechazadas")));
    EXPECT_EQ(texto(QStringLiteral("aviso-rechazadas")),
              QStringLiteral("Un cambio hecho sin conexión no se pudo subir."));
    EXPECT_GT(aviso->height(), pagina->height());
    captura("aviso-sin-conexion.png");

    // The server is back and the pending change went up: only the refusal is left to say.
    a.sin.hayServidor(a.usuario);
    esperar(a.sin.quitar(a.usuario, QStringLiteral("p1")));
    EXPECT_FALSE(visible(QStringLiteral("aviso-sin-conexion")));
    EXPECT_TRUE(visible(QStringLiteral("aviso-rechazadas")));
}

TEST_F(AvisoSinConexionTest, RefusedChangesAreReadAndDismissedInTheOpenSheet) {
    a.sin.hayServidor(a.usuario);
    a.rechazar(
        operacion(QStringLiteral("a"),
                  QStringLiteral(R"({"question":"  ¿Horario?  ","answer":"","isActive":true})"),
                  QStringLiteral("Pregunta frecuente")),
        QStringLiteral("Esa pregunta ya existe."));
    a.rechazar(operacion(QStringLiteral("b"), QStringLiteral("no es JSON"),
                         QStringLiteral("Horario de atención")),
               QStringLiteral("Fuera de horario."));
    abrir(&a.sin, QSize(600, 800));
    EXPECT_FALSE(visible(QStringLiteral("aviso-sin-conexion")));
    EXPECT_EQ(texto(QStringLiteral("aviso-rechazadas")),
              QStringLiteral("2 cambios hechos sin conexión no se pudieron subir."));

    clic(QStringLiteral("ver-rechazadas"));
    ASSERT_TRUE(waitFor([&] { return visible(QStringLiteral("rechazada-b")); }));
    EXPECT_EQ(texto(QStringLiteral("rechazada-a")),
              QStringLiteral("Pregunta frecuente|Esa pregunta ya existe."));
    EXPECT_TRUE(visible(QStringLiteral("lo-que-escribio-a")));
    EXPECT_EQ(clave(QStringLiteral("lo-que-escribio-b")), nullptr) << "its body cannot be read";
    captura("aviso-rechazadas.png");

    clic(QStringLiteral("lo-que-escribio-a"));
    ASSERT_TRUE(waitFor([&] { return visible(QStringLiteral("lo-que-escribiste")); }));
    EXPECT_EQ(texto(QStringLiteral("lo-que-escribiste")),
              QStringLiteral("Lo que escribiste|Pregunta|¿Horario?"));
    QApplication::clipboard()->clear();
    clic(QStringLiteral("lo-que-escribiste-copiar"));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Pregunta: ¿Horario?"));
    EXPECT_TRUE(waitFor([&] { return !visible(QStringLiteral("lo-que-escribiste")); }));

    clic(QStringLiteral("entendido-a"));
    ASSERT_TRUE(waitFor([&] { return !visible(QStringLiteral("rechazada-a")); }));
    EXPECT_TRUE(visible(QStringLiteral("rechazada-b")));
    EXPECT_EQ(texto(QStringLiteral("aviso-rechazadas")),
              QStringLiteral("Un cambio hecho sin conexión no se pudo subir."));
    clic(QStringLiteral("entendido-b"));
    ASSERT_TRUE(waitFor([&] { return visible(QStringLiteral("rechazadas-nada")); }));
    EXPECT_EQ(clave<QLabel>(QStringLiteral("rechazadas-nada"))->text(),
              QStringLiteral("No queda nada por revisar."));
    EXPECT_FALSE(visible(QStringLiteral("aviso-rechazadas")));
    EXPECT_TRUE(esperar(a.sin.cola(a.usuario)).empty());
}

TEST_F(AvisoSinConexionTest, ChangesADamagedCopyLostAreSaidUntilTheUserHasSeenIt) {
    a.sin.hayServidor(a.usuario);
    a.perderCambios(2);
    a.rechazar(operacion(QStringLiteral("r"), QStringLiteral("{}"), QStringLiteral("Horario")),
               QStringLiteral("No."));
    abrir(&a.sin, QSize(600, 800));
    EXPECT_EQ(texto(QStringLiteral("aviso-rechazadas")),
              QStringLiteral("Un cambio hecho sin conexión no se pudo subir. 2 cambios sin subir "
                             "no se pudieron recuperar."));

    clic(QStringLiteral("ver-rechazadas"));
    ASSERT_TRUE(waitFor([&] { return visible(QStringLiteral("sin-recuperar-0")); }));
    EXPECT_EQ(texto(QStringLiteral("sin-recuperar-0")),
              QStringLiteral("2 cambios sin subir no se pudieron recuperar.|La copia guardada en "
                             "este aparato se dañó y no se pudo leer entera. Si todavía hacen "
                             "falta, vuelve a hacerlos con conexión."));
    EXPECT_TRUE(visible(QStringLiteral("rechazada-r")));
    captura("aviso-sin-recuperar.png");

    clic(QStringLiteral("entendido-sin-recuperar-0"));
    ASSERT_TRUE(waitFor([&] { return !visible(QStringLiteral("sin-recuperar-0")); }));
    EXPECT_TRUE(a.sin.cambiosPerdidos().empty());
    EXPECT_EQ(texto(QStringLiteral("aviso-rechazadas")),
              QStringLiteral("Un cambio hecho sin conexión no se pudo subir."));
    clic(QStringLiteral("entendido-r"));
    ASSERT_TRUE(waitFor([&] { return visible(QStringLiteral("rechazadas-nada")); }));
    EXPECT_FALSE(visible(QStringLiteral("aviso-rechazadas")));
}

TEST_F(AvisoSinConexionTest, CopyJoinsTheItemsWithABlankLine) {
    a.rechazar(operacion(QStringLiteral("c"),
                         QStringLiteral(R"({"nombre":"Consulta","descripcion":" Primera vez "})")),
               QStringLiteral("No."));
    abrir(&a.sin);
    clic(QStringLiteral("ver-rechazadas"));
    ASSERT_TRUE(waitFor([&] { return visible(QStringLiteral("lo-que-escribio-c")); }));
    clic(QStringLiteral("lo-que-escribio-c"));
    ASSERT_TRUE(waitFor([&] { return visible(QStringLiteral("lo-que-escribiste-copiar")); }));
    clic(QStringLiteral("lo-que-escribiste-copiar"));
    EXPECT_EQ(QApplication::clipboard()->text(),
              QStringLiteral("Nombre: Consulta\n\nDescripción: Primera vez"));
}

}  // namespace
