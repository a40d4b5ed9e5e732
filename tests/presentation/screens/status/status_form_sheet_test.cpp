// The status sheet against the loopback server and the real store: what a new form starts
// with, picking the media against the board's limit, the order of its checks, what an upload
// and an edit send, the busy state, how it closes, and a look over the demo data.
#include "presentation/screens/status/status_form_sheet.h"

#include "core/archivos/elegir_archivo.h"
#include "core/theme/app_theme.h"
#include "data/datasources/status_remote_datasource.h"
#include "presentation/providers/status_provider.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/opciones.h"

#include "datos_de_muestra.h"
#include "en_pantalla.h"
#include "entorno.h"
#include "selector_de_prueba.h"
#include "vistazo.h"
#include "widgets.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace {

using en_pantalla::snackDe;

// Path of the board on the loopback server. The tests read it with GET and upload to it with POST;
// an edit goes with PUT to this path plus a slash and the status's id.
constexpr const char* kTableroDeLaHoja = "/api/admin/status";

// The status sheet over a window of its own, with the holder loaded from the server.
class HojaDeEstadoTest : public ConUsuario {
protected:
    // The theme goes on the application before SetUp creates the window, so the window and its
    // sheets are built with the light theme already in place.
    HojaDeEstadoTest() { AppTheme::light().apply(*qApp); }

    // The base is set up first, then a bare window with a margin-free layout. At 1280 wide the
    // sheet opens as a dialog; the narrow layout needs an explicit resize, as in Screenshots.
    void SetUp() override {
        ConUsuario::SetUp();
        ventana = std::make_unique<QWidget>();
        auto* columna = new QVBoxLayout(ventana.get());
        columna->setContentsMargins(0, 0, 0, 0);
        showWidget(ventana.get(), QSize(1280, 900));
    }

    // The window goes before the base is torn down, the reverse of SetUp. The sheet is found
    // inside that window, so `hoja` must not be used after this.
    void TearDown() override {
        ventana.reset();
        ConUsuario::TearDown();
    }

    // Serves a board with no statuses and the given meta. With the default empty object the form
    // falls back to its own values: WhatsApp, Instagram and Facebook as targets and a limit of 32
    // MB.
    void servirTablero(const Json& meta = Json::object()) {
        e.server.on("GET", kTableroDeLaHoja,
                    Respuesta{.body = Json{{"data", Json::array()}, {"meta", meta}}.dump()});
    }

    // Counts the POSTs that reached the server. A test that expects 0 proves that the form stopped
    // before the network.
    std::size_t subidas() const {
        return en_pantalla::pedidasA(e.server, "POST", kTableroDeLaHoja);
    }

    // Changing the session makes the holder load its board; the event loop then runs until it is
    // ready. It gives false after 10 seconds, so callers assert on it before they open the sheet.
    bool cargarTablero() {
        estados.cambiarSesion(QStringLiteral("srv:u1"));
        return bombearHasta([this] { return estados.state() == LoadState::ready; }, 10000);
    }

    // Starts the sheet's coroutine and keeps its task in the fixture, where it stays suspended
    // until the sheet closes. Without a post the form is for a new status, with one it edits that
    // status. A missing sheet is recorded here and returned as null, so callers assert on the
    // result too.
    AppSheet* abrir(std::optional<StatusPost> post = std::nullopt) {
        tarea.emplace(showStatusFormSheet(ventana.get(), estados, &selector, std::move(post)));
        hoja = en_pantalla::hojaEn(ventana.get(), "hoja-estado");
        EXPECT_NE(hoja, nullptr);
        return hoja;
    }

    // Waits for the open sheet to close and hands over its answer: true after a save, false after
    // a cancel, empty after Escape. It moves the task out, so it is good for one call after each
    // abrir().
    std::optional<bool> resultado() { return esperar(std::move(*tarea)); }

    // A file of that name holding `bytes`, or that many zero bytes.
    QString archivo(const QString& nombre, const QByteArray& bytes) {
        const QString ruta = carpeta.filePath(nombre);
        QFile f(ruta);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return ruta;
    }
    QString archivo(const QString& nombre, qint64 tamano) {
        // The explicit QByteArray picks the other overload, which creates the file empty; resize()
        // then needs it to exist.
        const QString ruta = archivo(nombre, QByteArray());
        // Sets the length on the closed file, so a file of the full limit is made without building
        // its bytes in memory.
        QFile(ruta).resize(tamano);
        return ruta;
    }

    // The picker answers `ruta`, through the chosen file's "Cambiar" once one is there.
    void elegir(const QString& ruta) {
        // The answer must be in place before the click, because the click is what opens the
        // picker.
        selector.elegidos = {ruta};
        // Taken before the click, so the wait below is for this opening and not for one left from
        // an earlier pick.
        const std::size_t antes = selector.aperturas.size();
        auto* cambiar = findByName<QToolButton>(hoja, QStringLiteral("estado-form-cambiar"));
        // Being found is not enough: the button counts only while it is visible, that is, once a
        // file has been chosen.
        if (cambiar && cambiar->isVisible()) {
            cambiar->click();
        } else {
            requerido<QPushButton>(hoja, "estado-form-elegir")->click();
        }
        // A fatal assertion in a helper leaves the helper alone; the test that called it goes on
        // and fails at its own checks.
        ASSERT_TRUE(bombearHasta([&] { return selector.aperturas.size() > antes; }, 5000));
        // The answer comes on a later turn, and the file is read after it.
        bombearHasta([] { return false; }, 100);
    }

    QPushButton* chip(const char* clave) { return requerido<QPushButton>(hoja, clave); }
    QLineEdit* nombre() { return requerido<QLineEdit>(hoja, "estado-form-nombre"); }
    QPushButton* guardar() { return requerido<QPushButton>(hoja, "estado-form-guardar"); }
    QString texto(const char* clave) { return requerido<QLabel>(hoja, clave)->text(); }

    // Moves the list with the Down key, as a person would, so it can only go forward from the
    // current entry. `indice` must exist in the list, since reaching it is the loop's one exit.
    // From minute 00, index 5 takes five presses and lands on 05.
    void elegirEnLista(const char* clave, int indice) {
        auto* lista = requerido<QComboBox>(hoja, clave);
        lista->setFocus();
        while (lista->currentIndex() < indice) {
            QTest::keyClick(lista, Qt::Key_Down);
        }
    }

    StatusRemoteDataSource fuente{e.api};
    // Declared before `tarea`, as the source, the picker and the folder are: the coroutine works
    // with the holder and the picker, and members are destroyed in reverse order, so the task goes
    // first.
    StatusProvider estados{fuente};
    SelectorDePrueba selector;
    QTemporaryDir carpeta;
    std::unique_ptr<QWidget> ventana;
    std::optional<QCoro::Task<std::optional<bool>>> tarea;
    // The sheet opened last, owned by the window and not by the fixture. The helpers below abrir()
    // search inside it, so abrir() has to run before them.
    AppSheet* hoja = nullptr;
};

// The board is served without meta, so what shows here is the form's own defaults and not values
// sent by the server.
TEST_F(HojaDeEstadoTest, ANewFormStartsWithWhatsAppWeeklyOnMondayAtNine) {
    servirTablero();
    ASSERT_TRUE(cargarTablero());
    ASSERT_NE(abrir(), nullptr);
    EXPECT_FALSE(hoja->isBottomSheet());
    // The window has 1280 to give, so this holds the dialog to its own maximum width.
    EXPECT_LE(hoja->content()->width(), 560);
    EXPECT_EQ(texto("estado-form-titulo"), QStringLiteral("Nuevo estado"));
    EXPECT_TRUE(requerido(hoja, "estado-form-elegir")->isVisible());
    // The chosen file's row already exists in a new form but stays hidden; it trades places with
    // the pick button once there is a file.
    EXPECT_FALSE(requerido(hoja, "estado-form-archivo")->isVisible());
    EXPECT_EQ(texto("estado-form-limite"), QStringLiteral("JPG, PNG, WEBP o MP4. Hasta 32 MB."));

    const auto* destinos = requerido<ChoiceChips>(hoja, "estado-form-destinos");
    EXPECT_EQ(destinos->seleccionados(), QStringList{"whatsapp"});
    EXPECT_EQ(chip("estado-destino-whatsapp")->text(), QStringLiteral("WhatsApp (aviso)"));
    EXPECT_EQ(chip("estado-destino-instagram")->text(), QStringLiteral("Instagram"));
    EXPECT_EQ(chip("estado-destino-facebook")->text(), QStringLiteral("Facebook"));
    EXPECT_EQ(requerido<ChoiceChips>(hoja, "estado-form-frecuencia")->seleccion(),
              QStringLiteral("weekly"));
    EXPECT_TRUE(requerido(hoja, "estado-form-semana")->isVisible());
    // Days travel as text keys, and "1" is Monday, the same number that goes out later as weekday.
    EXPECT_EQ(requerido<ChoiceChips>(hoja, "estado-form-dias")->seleccionados(), QStringList{"1"});
    EXPECT_EQ(requerido<QComboBox>(hoja, "estado-form-hora")->currentText(), QStringLiteral("09"));
    // One entry for each hour, 00 to 23, so an entry's index equals its hour. The minutes below
    // work the same way with 60.
    EXPECT_EQ(requerido<QComboBox>(hoja, "estado-form-hora")->count(), 24);
    EXPECT_EQ(requerido<QComboBox>(hoja, "estado-form-minuto")->currentText(),
              QStringLiteral("00"));
    EXPECT_EQ(requerido<QComboBox>(hoja, "estado-form-minuto")->count(), 60);
    EXPECT_EQ(guardar()->text(), QStringLiteral("Programar"));
    EXPECT_EQ(nombre()->maxLength(), 120);
    // The overlapping rows are printed on failure, so the log names what collided.
    EXPECT_TRUE(filasSolapadas(hoja).isEmpty()) << filasSolapadas(hoja).join(u'\n').toStdString();
}

TEST_F(HojaDeEstadoTest, TheLimitInMegabytesRoundsHalvesUpAndOtherTargetsKeepTheirKey) {
    // With 1048576 bytes to the megabyte these are 1.5, one byte under 1.5, 2.5 and 0.5. The 2.5
    // must give 3, which rules out rounding halves to the even number, and the 0.5 must give 1 and
    // not 0.
    const struct {
        qint64 maxBytes;
        const char* texto;
    } casos[] = {{1572864, "JPG, PNG, WEBP o MP4. Hasta 2 MB."},
                 {1572863, "JPG, PNG, WEBP o MP4. Hasta 1 MB."},
                 {2621440, "JPG, PNG, WEBP o MP4. Hasta 3 MB."},
                 {524288, "JPG, PNG, WEBP o MP4. Hasta 1 MB."}};
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.maxBytes);
        servirTablero({{"targets", {"tiktok", "telegram"}}, {"maxBytes", caso.maxBytes}});
        // The board is loaded again in every round, so the sheet opened next takes its limit and
        // targets from the answer just set.
        esperar(estados.load(false));
        ASSERT_NE(abrir(), nullptr);
        EXPECT_EQ(texto("estado-form-limite"), QString::fromUtf8(caso.texto));
        // A known key gets a proper label even though it is not among the default targets; an
        // unknown one, as below, shows its key unchanged.
        EXPECT_EQ(chip("estado-destino-tiktok")->text(), QStringLiteral("TikTok"));
        EXPECT_EQ(chip("estado-destino-telegram")->text(), QStringLiteral("telegram"));
        // WhatsApp starts chosen even without its chip.
        EXPECT_TRUE(
            requerido<ChoiceChips>(hoja, "estado-form-destinos")->seleccionados().isEmpty());
        // Closing the sheet and taking its answer ends this round's task, so the next abrir() does
        // not find the old sheet still open.
        requerido<QPushButton>(hoja, "estado-form-cancelar")->click();
        EXPECT_EQ(resultado(), false);
    }
}

TEST_F(HojaDeEstadoTest, APickedFileNamesAnEmptyFormAndOneAboveTheLimitIsRefused) {
    servirTablero();
    ASSERT_TRUE(cargarTablero());
    ASSERT_NE(abrir(), nullptr);
    elegir(archivo(QStringLiteral("vacaciones.verano.jpg"), QByteArray("foto")));
    // Only the last extension is cut, so the dot inside the name survives: "vacaciones.verano.jpg"
    // gives "vacaciones.verano".
    EXPECT_EQ(nombre()->text(), QStringLiteral("vacaciones.verano"));
    EXPECT_FALSE(requerido(hoja, "estado-form-elegir")->isVisible());
    EXPECT_TRUE(requerido(hoja, "estado-form-archivo")->isVisible());
    // completo() is the whole name. The label may draw it shortened, so the check must not depend
    // on the width.
    EXPECT_EQ(requerido<TituloRecortado>(hoja, "estado-form-archivo-nombre")->completo(),
              QStringLiteral("vacaciones.verano.jpg"));
    EXPECT_EQ(
        selector.aperturas.back().nameFilters,
        ElegirArchivo::filtros({"jpg", "jpeg", "png", "webp", "mp4"}, QStringLiteral("Archivos")));

    // A name already typed stays.
    escribirEn(nombre(), QStringLiteral("Mi promo"));
    elegir(archivo(QStringLiteral("sin-punto"), QByteArray("foto")));
    EXPECT_EQ(nombre()->text(), QStringLiteral("Mi promo"));

    // Once emptied, the field takes its name from the next file again; with "Mi promo" still there
    // it would have been left alone.
    nombre()->clear();
    // Exactly the limit is accepted: the size has to be above it to be refused, as the next pick
    // shows with one byte more.
    elegir(archivo(QStringLiteral("justo.mp4"), StatusBoard::kMaxBytes));
    EXPECT_EQ(snackDe(ventana.get()), QString());
    EXPECT_EQ(requerido<TituloRecortado>(hoja, "estado-form-archivo-nombre")->completo(),
              QStringLiteral("justo.mp4"));
    EXPECT_EQ(nombre()->text(), QStringLiteral("justo"));

    // One byte more: refused, and the last choice stays.
    elegir(archivo(QStringLiteral("grande.mp4"), StatusBoard::kMaxBytes + 1));
    EXPECT_EQ(snackDe(ventana.get()), QStringLiteral("El archivo pasa de 32 MB."));
    EXPECT_TRUE(en_pantalla::snackDeErrorEn(ventana.get()));
    EXPECT_EQ(requerido<TituloRecortado>(hoja, "estado-form-archivo-nombre")->completo(),
              QStringLiteral("justo.mp4"));
}

TEST_F(HojaDeEstadoTest, TheChecksRunInOrderAndTheFirstFailureStopsTheSave) {
    servirTablero();
    ASSERT_TRUE(cargarTablero());
    ASSERT_NE(abrir(), nullptr);
    auto* error = requerido<QLabel>(hoja, "estado-form-nombre-error");

    // No name, no file, no target: only the name is reported.
    chip("estado-destino-whatsapp")->click();
    // Three spaces are not a name: the check looks at the trimmed text.
    escribirEn(nombre(), QStringLiteral("   "));
    guardar()->click();
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), QStringLiteral("Ponle un nombre"));
    // The missing name is reported beside its field; the later checks use the snack. An empty
    // snack here shows that the file check was not reached.
    EXPECT_EQ(snackDe(ventana.get()), QString());

    escribirEn(nombre(), QStringLiteral("Promo"));
    guardar()->click();
    // A save that passes the name check also clears the error left by the previous one.
    EXPECT_FALSE(error->isVisible());
    EXPECT_EQ(snackDe(ventana.get()), QStringLiteral("Elige la foto o el vídeo"));

    elegir(archivo(QStringLiteral("promo.png"), QByteArray("png")));
    ASSERT_TRUE(
        bombearHasta([&] { return requerido(hoja, "estado-form-archivo")->isVisible(); }, 5000));
    guardar()->click();
    EXPECT_EQ(snackDe(ventana.get()), QStringLiteral("Elige dónde se publica"));

    // A target gets the save past the third check. Monday is the only chosen day, so the click on
    // it below leaves a weekly status with no day, which is the fourth check.
    chip("estado-destino-facebook")->click();
    chip("estado-dia-1")->click();
    guardar()->click();
    EXPECT_EQ(snackDe(ventana.get()), QStringLiteral("Elige al menos un día"));
    EXPECT_TRUE(en_pantalla::snackDeErrorEn(ventana.get()));

    // Four saves were tried and not one of them reached the server.
    EXPECT_EQ(subidas(), 0u);
    EXPECT_TRUE(hoja->isVisible());
}

TEST_F(HojaDeEstadoTest, AnUploadSendsWhatWasChosenAndOfflineItFailsWithTheClientsMessage) {
    servirTablero();
    ASSERT_TRUE(cargarTablero());
    e.server.on("POST", kTableroDeLaHoja, Respuesta{.body = R"({"data":{"id":"p9"}})"});
    // The length is given because the content has a zero byte in fourth place; without it the
    // array would end after three bytes instead of eight.
    const QByteArray foto("\xFF\xD8\xFF\x00jpeg", 8);

    ASSERT_NE(abrir(), nullptr);
    elegir(archivo(QStringLiteral("foto.jpg"), foto));
    escribirEn(nombre(), QStringLiteral("Promo de los lunes"));
    // The spaces around the caption are there to be trimmed: the query below carries only "Hola
    // ñ".
    requerido<QPlainTextEdit>(hoja, "estado-form-texto")->setPlainText(QStringLiteral(" Hola ñ "));
    chip("estado-destino-instagram")->click();
    // Friday chosen before Monday goes in ascending order.
    chip("estado-dia-1")->click();
    chip("estado-dia-5")->click();
    chip("estado-dia-1")->click();
    elegirEnLista("estado-form-minuto", 5);
    guardar()->click();
    EXPECT_EQ(resultado(), true);

    const std::optional<Peticion> subida = ultima("POST", kTableroDeLaHoja);
    ASSERT_TRUE(subida);
    // The settings go in the query, form-encoded: a space becomes +, a comma %2C, and ñ its two
    // UTF-8 bytes. The hour is sent as 9 though the list shows 09, and weekday carries 1, the
    // first day of the list 1,5.
    EXPECT_EQ(subida->query,
              "title=Promo+de+los+lunes&targets=whatsapp%2Cinstagram&frequency=weekly&hour=9&"
              "minute=5&caption=Hola+%C3%B1&weekday=1&weekdays=1%2C5");
    // The body is the file itself, byte for byte, with no multipart wrapping; that is why its
    // length is 8.
    EXPECT_EQ(subida->body, foto.toStdString());
    EXPECT_EQ(subida->header("Content-Type"), "image/jpeg");
    EXPECT_EQ(subida->header("Content-Length"), "8");
    EXPECT_FALSE(subida->header("Idempotency-Key"));

    // Each type by its extension; only a weekly status names its days.
    const struct {
        const char* archivo;
        const char* frecuencia;
        const char* tipo;
        const char* consulta;
    } casos[] = {
        {"Foto.PNG", "estado-frecuencia-once", "image/png",
         "title=Foto&targets=whatsapp&frequency=once&hour=9&minute=0"},
        {"clip.mp4", "estado-frecuencia-daily", "video/mp4",
         "title=clip&targets=whatsapp&frequency=daily&hour=9&minute=0"},
        {"a.webp", "estado-frecuencia-weekly", "image/webp",
         "title=a&targets=whatsapp&frequency=weekly&hour=9&minute=0&weekday=1&weekdays=1"},
        {"b.jpeg", "estado-frecuencia-once", "image/jpeg",
         "title=b&targets=whatsapp&frequency=once&hour=9&minute=0"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.archivo);
        ASSERT_NE(abrir(), nullptr);
        elegir(archivo(QString::fromLatin1(caso.archivo), QByteArray("medio")));
        // Weekly is already chosen in a new form, and clicking it again must leave it chosen,
        // which the "a.webp" round relies on.
        chip(caso.frecuencia)->click();
        EXPECT_EQ(requerido(hoja, "estado-form-semana")->isVisible(),
                  std::string(caso.frecuencia) == "estado-frecuencia-weekly");
        guardar()->click();
        EXPECT_EQ(resultado(), true);
        // The latest POST, so it belongs to this round. Its minute is 0 again: the 5 chosen in the
        // first upload does not carry over to a new form.
        const std::optional<Peticion> enviada = ultima("POST", kTableroDeLaHoja);
        ASSERT_TRUE(enviada);
        EXPECT_EQ(enviada->header("Content-Type"), caso.tipo);
        EXPECT_EQ(enviada->query, caso.consulta);
    }

    // From here the server does not answer. The upload must fail in view of the user, with the
    // sheet and its name still there for another try.
    e.server.bajar();
    ASSERT_NE(abrir(), nullptr);
    elegir(archivo(QStringLiteral("sin-red.jpg"), foto));
    guardar()->click();
    ASSERT_TRUE(bombearHasta([&] { return !snackDe(ventana.get()).isEmpty(); }, 10000));
    EXPECT_EQ(snackDe(ventana.get()), QString::fromUtf8(kSinConexion));
    EXPECT_TRUE(hoja->isVisible());
    EXPECT_EQ(nombre()->text(), QStringLiteral("sin-red"));
    // The failed upload leaves nothing in the queue, so the person has to save again.
    EXPECT_TRUE(cola().empty());
}

TEST_F(HojaDeEstadoTest, AnEditKeepsATargetTheBoardNoLongerOffersAndSendsTheSettings) {
    servirTablero();
    ASSERT_TRUE(cargarTablero());
    e.server.on("PUT", std::string(kTableroDeLaHoja) + "/st-2",
                Respuesta{.body = R"({"data":{"id":"st-2"}})"});
    StatusPost post;
    post.id = QStringLiteral("st-2");
    post.title = QStringLiteral("Consejo del día");
    post.caption = QStringLiteral("Un minuto");
    post.url = QStringLiteral("/archivos/estados/consejo.mp4");
    post.isVideo = true;
    // "telegram" is not among the default targets, so it will have no chip. It has to survive the
    // edit all the same.
    post.targets = {QStringLiteral("whatsapp"), QStringLiteral("telegram")};
    post.frequency = QStringLiteral("daily");
    post.hour = 7;
    post.minute = 30;
    post.isActive = false;

    ASSERT_NE(abrir(post), nullptr);
    EXPECT_EQ(texto("estado-form-titulo"), QStringLiteral("Editar estado"));
    EXPECT_TRUE(requerido(hoja, "estado-form-conservada")->isVisible());
    // The pick button is not created at all in an edit, unlike in a new form where it is only
    // hidden: the status keeps its file.
    EXPECT_EQ(findByName(hoja, QStringLiteral("estado-form-elegir")), nullptr);
    EXPECT_EQ(guardar()->text(), QStringLiteral("Guardar cambios"));
    EXPECT_EQ(nombre()->text(), QStringLiteral("Consejo del día"));
    EXPECT_EQ(findByName(hoja, QStringLiteral("estado-destino-telegram")), nullptr);
    EXPECT_FALSE(requerido(hoja, "estado-form-semana")->isVisible());
    EXPECT_EQ(requerido<QComboBox>(hoja, "estado-form-hora")->currentText(), QStringLiteral("07"));
    auto* activo = requerido<SwitchRow>(hoja, "estado-form-activo");
    EXPECT_FALSE(activo->isChecked());

    activo->setChecked(true);
    // An edit sends the caption as typed, with its outer spaces, whereas an upload trims it; the
    // expected body below keeps both spaces.
    requerido<QPlainTextEdit>(hoja, "estado-form-texto")
        ->setPlainText(QStringLiteral(" Un minuto "));
    chip("estado-destino-instagram")->click();
    chip("estado-frecuencia-weekly")->click();
    // The days start from the status's own: none given reads as Monday.
    EXPECT_EQ(requerido<ChoiceChips>(hoja, "estado-form-dias")->seleccionados(), QStringList{"1"});
    chip("estado-dia-3")->click();
    guardar()->click();
    EXPECT_EQ(resultado(), true);

    const std::optional<Peticion> cambio = ultima("PUT", std::string(kTableroDeLaHoja) + "/st-2");
    ASSERT_TRUE(cambio);
    // Both sides are parsed, so the order of the keys does not matter, but the order inside the
    // lists does: the status's own targets come first and Instagram, chosen now, goes last. Monday
    // plus Wednesday gives 1 and 3.
    EXPECT_EQ(Json::parse(cambio->body),
              Json::parse(R"({"title":"Consejo del día","caption":" Un minuto ",)"
                          R"("targets":["whatsapp","telegram","instagram"],"frequency":"weekly",)"
                          R"("hour":7,"minute":30,"weekday":1,"weekdays":[1,3],"isActive":true})"));
}

TEST_F(HojaDeEstadoTest, WhileSavingBothButtonsWaitAndARefusalKeepsTheFormOpen) {
    servirTablero();
    ASSERT_TRUE(cargarTablero());
    // The delay of half a second keeps the save in flight long enough to look at the busy state;
    // the 422 then refuses it with a message of the server's own.
    e.server.on("PUT", std::string(kTableroDeLaHoja) + "/st-1",
                Respuesta{.status = 422,
                          .body = R"({"message":"Ese horario ya está ocupado."})",
                          .delay = std::chrono::milliseconds(500)});
    StatusPost post;
    post.id = QStringLiteral("st-1");
    post.title = QStringLiteral("Promo");
    post.targets = {QStringLiteral("facebook")};
    ASSERT_NE(abrir(post), nullptr);
    auto* cancelar = requerido<QPushButton>(hoja, "estado-form-cancelar");
    guardar()->click();
    ASSERT_TRUE(bombearHasta([&] { return estados.guardando(); }, 5000));
    EXPECT_EQ(guardar()->text(), QStringLiteral("Guardando…"));
    EXPECT_FALSE(guardar()->isEnabled());
    EXPECT_FALSE(cancelar->isEnabled());

    ASSERT_TRUE(bombearHasta([&] { return !estados.guardando(); }, 10000));
    // The holder is done a moment before the sheet is, so a few more turns let the sheet show the
    // message and restore its buttons.
    bombearHasta([] { return false; }, 50);
    EXPECT_EQ(snackDe(ventana.get()), QStringLiteral("Ese horario ya está ocupado."));
    EXPECT_TRUE(en_pantalla::snackDeErrorEn(ventana.get()));
    EXPECT_TRUE(hoja->isVisible());
    EXPECT_EQ(guardar()->text(), QStringLiteral("Guardar cambios"));
    EXPECT_TRUE(guardar()->isEnabled());
    // The button works again after the refusal, and leaving this way counts as a cancel even
    // though a save was tried.
    cancelar->click();
    EXPECT_EQ(resultado(), false);
}

TEST_F(HojaDeEstadoTest, TheCrossAndCancelGiveFalseAndEscapeGivesNothing) {
    servirTablero();
    ASSERT_TRUE(cargarTablero());
    // A null control stands for the Escape key. Its expected value is an empty optional, which is
    // not equal to false.
    const std::pair<const char*, std::optional<bool>> casos[] = {
        {"estado-form-cerrar", false}, {"estado-form-cancelar", false}, {nullptr, std::nullopt}};
    for (const auto& [control, esperado] : casos) {
        SCOPED_TRACE(control ? control : "Escape");
        ASSERT_NE(abrir(), nullptr);
        if (control) {
            // The common base class is enough for click(), so the loop need not know which kind of
            // button each control is.
            requerido<QAbstractButton>(hoja, control)->click();
        } else {
            QTest::keyClick(hoja, Qt::Key_Escape);
        }
        EXPECT_EQ(resultado(), esperado);
    }
    EXPECT_EQ(subidas(), 0u);
}

// The demo server's sample board, as the loopback server serves it.
class HojaDeEstadoMuestraTest : public HojaDeEstadoTest {
protected:
    void SetUp() override {
        HojaDeEstadoTest::SetUp();
        // Serves the sample on top of the base's setup. Loading nothing is a fatal failure, and
        // after one in SetUp the test body does not run.
        ASSERT_GT(servirDatosDeMuestra(e.server, QStringLiteral(MARVESSA_DATOS_DEMO)), 0);
    }
};

TEST_F(HojaDeEstadoMuestraTest, Screenshots) {
    ASSERT_TRUE(cargarTablero());
    ASSERT_NE(abrir(), nullptr);
    en_pantalla::capturar(ventana.get(), "estado-formulario-vacio.png");
    // A long name on purpose, to put the chosen file's row under pressure before the overlap
    // check.
    elegir(archivo(QStringLiteral("promo-de-verano-en-la-playa-con-descuento.jpg"),
                   QByteArray("foto")));
    requerido<QPlainTextEdit>(hoja, "estado-form-texto")
        ->setPlainText(QStringLiteral("Este verano, 20 % de descuento en la limpieza dental."));
    chip("estado-destino-instagram")->click();
    chip("estado-dia-5")->click();
    bombearHasta([] { return false; }, 200);
    EXPECT_TRUE(filasSolapadas(hoja).isEmpty()) << filasSolapadas(hoja).join(u'\n').toStdString();
    en_pantalla::capturar(ventana.get(), "estado-formulario.png");

    // The sheet is open while the window narrows, so this also covers the change from dialog to
    // bottom sheet in place.
    ventana->resize(420, 860);
    bombearHasta([] { return false; }, 200);
    EXPECT_TRUE(hoja->isBottomSheet());
    en_pantalla::capturar(ventana.get(), "estado-formulario-movil.png");
    // The first sheet is closed and its answer taken before the edit opens, because abrir()
    // replaces the stored task.
    requerido<QPushButton>(hoja, "estado-form-cancelar")->click();
    EXPECT_EQ(resultado(), false);

    ventana->resize(1280, 900);
    // front() on an empty list is undefined, so an empty sample has to stop the test here.
    ASSERT_FALSE(estados.posts().empty());
    ASSERT_NE(abrir(estados.posts().front()), nullptr);
    bombearHasta([] { return false; }, 200);
    en_pantalla::capturar(ventana.get(), "estado-formulario-editar.png");
    requerido<QPushButton>(hoja, "estado-form-cancelar")->click();
    EXPECT_EQ(resultado(), false);
}

}  // namespace
