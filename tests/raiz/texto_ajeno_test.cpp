// Text from outside is never read as markup: every text of the demo data, the signed-in user and
// the server's messages start with markup that would load a local image, and every built
// screen that shows them shows that markup as it is.
#include "marvessa_app.h"

#include "core/config/app_config.h"
#include "core/theme/app_theme.h"
#include "presentation/router/app_router.h"
#include "presentation/screens/campanas/campanas_screen.h"
#include "presentation/screens/citas/citas_screen.h"
#include "presentation/screens/conversations/conversation_tile.h"
#include "presentation/screens/conversations/conversations_screen.h"
#include "presentation/screens/faqs/knowledge_screen.h"
#include "presentation/screens/venta_directa/pedidos_screen.h"
#include "presentation/widgets/opciones.h"

#include "datos_de_muestra.h"
#include "entorno.h"
#include "esperar.h"
#include "fake_server.h"
#include "memory_secure_storage.h"
#include "panel_de_prueba.h"
#include "widgets.h"

#include <QAbstractButton>
#include <QDialog>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocumentFragment>

#include <gtest/gtest.h>

namespace {

// Rich text that loaded the image would make its label at least this tall.
constexpr int kLadoDeLaImagen = 320;

class TextoAjenoTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppTheme::light().apply(*qApp);
        QStandardPaths::setTestModeEnabled(true);
        QImage imagen(kLadoDeLaImagen, kLadoDeLaImagen, QImage::Format_RGB32);
        imagen.fill(Qt::red);
        const QString archivo = carpeta.filePath(QStringLiteral("grande.png"));
        ASSERT_TRUE(imagen.save(archivo));
        marca = QStringLiteral("<img src=\"") + QUrl::fromLocalFile(archivo).toString() +
                QStringLiteral("\"><b>");
        servirLosDatosDeMuestra();
        app = panelDePrueba(servidor, carpeta, llavero);
        ASSERT_TRUE(waitFor([&] { return app->auth().status() == AuthStatus::unauthenticated; }));
    }

    void TearDown() override {
        app.reset();
        AppConfig::cargarServidorGuardado(vacias);
    }

    std::string conMarca(const char* texto) const { return marca.toStdString() + texto; }

    // `valor` with the markup before each of its texts (member names aside).
    Json marcado(const Json& valor) const {
        if (valor.is_string()) {
            return marca.toStdString() + valor.get<std::string>();
        }
        Json copia = valor;
        if (valor.is_structured()) {
            for (auto& [clave, dentro] : copia.items()) {
                dentro = marcado(dentro);
            }
        }
        return copia;
    }

    // Each file of the demo server's data at its path, marked.
    void servirLosDatosDeMuestra() {
        const int servidos =
            servirDatosDeMuestra(servidor, QStringLiteral(MARVESSA_DATOS_DEMO),
                                 [this](const Json& datos) { return marcado(datos); });
        ASSERT_GT(servidos, 10);
    }

    // The server signs in a user whose name and address carry the markup.
    void aceptarLogin(bool cambiar, const char* rol = "owner", const char* perfil = "medicina") {
        const Json usuario = {{"id", "u1"},
                              {"name", conMarca("Ana Pérez")},
                              {"email", conMarca("ana@ejemplo.ec")},
                              {"role", rol},
                              {"perfil", perfil},
                              {"historiaClinica", true}};
        servidor.on("POST", "/api/admin/auth/login",
                    Respuesta{.body = Json{{"token", jwt("u1").toStdString()},
                                           {"mustChangePassword", cambiar},
                                           {"user", usuario}}
                                          .dump()});
        servidor.on("GET", "/api/admin/auth/me", Respuesta{.body = Json{{"user", usuario}}.dump()});
    }

    // The answer the server gives to `ruta`: an error whose message carries the markup.
    void rechazar(const char* metodo, const char* ruta, int status, const char* mensaje) {
        servidor.on(
            metodo, ruta,
            Respuesta{.status = status, .body = Json{{"message", conMarca(mensaje)}}.dump()});
    }

    bool entrar() {
        return esperar(app->auth().login(QString(), QStringLiteral("ana@ejemplo.ec"),
                                         QStringLiteral("Temporal1"), true));
    }

    // Signs in and waits for the view the new session builds, so nothing typed next is lost to
    // a rebuild.
    void entrarYEsperarLaVista() {
        QSignalSpy vistas(app.get(), &MarvessaApp::vistaNueva);
        ASSERT_TRUE(entrar());
        ASSERT_TRUE(waitFor([&] { return vistas.count() >= 1; }));
        QCoreApplication::processEvents();
    }

    void ir(const char* ruta) {
        ASSERT_TRUE(waitFor([&] {
            AppView* vista = app->vista();
            if (!vista || vista->router().ubicacion() == u"/login") {
                return false;
            }
            if (vista->router().ubicacion() != QLatin1String(ruta)) {
                vista->router().go(QString::fromLatin1(ruta));
            }
            return vista->pagina() && vista->pagina()->isVisible();
        })) << ruta;
    }

    template <class T = QWidget>
    T* visible(const char* clave) {
        return esperarVisible<T>(app.get(), clave);
    }

    // The first shown button whose name starts and ends so: ids carry the markup too.
    void pulsarElPrimero(QStringView inicio, QStringView fin) {
        for (QAbstractButton* b : app->findChildren<QAbstractButton*>()) {
            if (b->isVisible() && b->objectName().startsWith(inicio) &&
                b->objectName().endsWith(fin)) {
                b->click();
                return;
            }
        }
    }

    void pulsar(const char* clave) {
        if (auto* boton = visible<QAbstractButton>(clave)) {
            boton->click();
        }
    }

    // Waits for a visible label that shows `texto` (with the markup before it), then checks
    // every label and tooltip of the panel that holds the markup: plain text, no taller than a
    // few lines (the image was not loaded), the tooltip rich text that reads as the markup.
    void revisarCon(const char* texto) { revisarConTexto(marca + QString::fromUtf8(texto)); }

    void revisarConTexto(const QString& buscado) {
        ASSERT_TRUE(waitFor([&] {
            for (const QLabel* l : app->findChildren<QLabel*>()) {
                if (l->isVisible() && l->text().contains(buscado)) {
                    return true;
                }
            }
            return false;
        })) << buscado.toStdString();
        QCoreApplication::processEvents();
        int marcadas = 0;
        for (const QLabel* l : app->findChildren<QLabel*>()) {
            if (!l->text().contains(QStringLiteral("<img"))) {
                continue;
            }
            ++marcadas;
            const std::string cual =
                (l->objectName() + QStringLiteral(": ") + l->text()).toStdString();
            EXPECT_EQ(l->textFormat(), Qt::PlainText) << cual;
            EXPECT_LT(l->sizeHint().height(), kLadoDeLaImagen / 2) << cual;
        }
        EXPECT_GT(marcadas, 0);
        for (const QWidget* w : app->findChildren<QWidget*>()) {
            if (w->toolTip().contains(QStringLiteral("grande.png"))) {
                EXPECT_TRUE(QTextDocumentFragment::fromHtml(w->toolTip())
                                .toPlainText()
                                .contains(QStringLiteral("<img src=")))
                    << w->objectName().toStdString() << ": " << w->toolTip().toStdString();
            }
        }
    }

    FakeServer servidor;
    QTemporaryDir carpeta;
    QSettings vacias{carpeta.filePath(QStringLiteral("vacias.ini")), QSettings::IniFormat};
    MemorySecureStorage llavero;
    std::unique_ptr<MarvessaApp> app;
    QString marca;
};

TEST_F(TextoAjenoTest, EveryBuiltScreenShowsOutsideMarkupAsText) {
    // The channel list, with the ids the screens know.
    servidor.on(
        "GET", "/api/admin/channels",
        Respuesta{.body = Json{{"data",
                                {{{"id", "whatsapp"},
                                  {"name", conMarca("WhatsApp")},
                                  {"description", conMarca("El número del consultorio.")},
                                  {"isConnected", true},
                                  {"isEnabled", true},
                                  {"publicRef", conMarca("+593 99 123 4567")}},
                                 {{"id", "telegram"},
                                  {"name", conMarca("Telegram")},
                                  {"isConnected", true},
                                  {"publicRef", conMarca("sol_bot")}},
                                 {{"id", "web"},
                                  {"name", conMarca("Chat de la página")},
                                  {"isConnected", true}}}},
                               {"meta",
                                {{"tenantSlug", conMarca("consultorio")},
                                 {"webhookUrl", conMarca("https://api.ejemplo.ec/webhook")}}}}
                              .dump()});
    // The sign-in's refusal.
    rechazar("POST", "/api/admin/auth/login", 401, "Correo o contraseña incorrectos.");
    EXPECT_FALSE(entrar());
    revisarCon("Correo o contraseña incorrectos.");

    // The frame with a call ringing, the dashboard, the settings with the assistant's card, the
    // erasure page with its list and a search.
    servidor.on("GET", "/api/admin/llamadas/activas",
                Respuesta{.body = Json{{"data",
                                        {{{"id", "ll-1"},
                                          {"estado", "sonando"},
                                          {"nombre", conMarca("Rosa Ibarra")},
                                          {"telefono", conMarca("593991112233")}}}}}
                                      .dump()});
    aceptarLogin(false);
    entrarYEsperarLaVista();
    ir("/dashboard");
    revisarConTexto(QStringLiteral("+") + marca + QStringLiteral("593991112233"));
    pulsar("aviso-llamada-ignorar");
    // The greeting keeps the name's first word, which here is the start of the markup.
    revisarConTexto(QStringLiteral("Hola, <img"));
    // The assistant settings card tells its failed load.
    rechazar("GET", "/api/admin/settings", 500, "Los ajustes no cargan.");
    ir("/settings");
    revisarCon("Los ajustes no cargan.");
    pulsar("ajustes-borrar-datos");
    revisarCon("3f9a1c");
    escribirEn(visible<QLineEdit>("privacidad-buscar"), QStringLiteral("0991234567"));
    pulsar("privacidad-ver");
    revisarCon("María Salazar");

    // The own account, and the second factor's set-up over it, with a refusal in the snack bar.
    ir("/perfil");
    revisarCon("ana@ejemplo.ec");
    servidor.on("GET", "/api/admin/auth/2fa",
                Respuesta{.body = R"({"data":{"activado":false,"respaldosQueQuedan":0}})"});
    servidor.on("POST", "/api/admin/auth/2fa/empezar",
                Respuesta{.body = Json{{"data",
                                        {{"secreto", conMarca("JBSWY3DPEHPK3PXP")},
                                         {"url", "otpauth://totp/Velarix:ana?secret=JBSW"}}}}
                                      .dump()});
    pulsar("perfil-segundo-factor");
    pulsar("segundo-factor-activar");
    revisarCon("JBSWY3DPEHPK3PXP");
    rechazar("POST", "/api/admin/auth/2fa/activar", 422, "El código no es correcto.");
    escribirEn(visible<QLineEdit>("segundo-factor-codigo"), QStringLiteral("123456"));
    pulsar("segundo-factor-confirmar");
    revisarCon("El código no es correcto.");

    // The knowledge-base form over the page, reached by an id and read from the server.
    servidor.on("GET", "/api/admin/faqs/faq-1",
                Respuesta{.body = Json{{"data",
                                        {{"id", "faq-1"},
                                         {"question", conMarca("¿Cuál es el horario?")},
                                         {"answer", conMarca("De 8 a 17.")},
                                         {"keywords", {conMarca("horario")}}}}}
                                      .dump()});
    auto formulario = app->vista()->router().push(QStringLiteral("/faqs/faq-1/edit"));
    revisarCon("¿Cuál es el horario?");
    revisarCon("De 8 a 17.");
    app->vista()->router().cerrar();
    EXPECT_FALSE(esperar(std::move(formulario)).isValid());

    // The inbox with a conversation open: its name, who has it and why the customer waits.
    const Json entrada = {{"id", "c1"},
                          {"channel", "whatsapp"},
                          {"contactName", conMarca("Rosa Díaz")},
                          {"status", "esperando"},
                          {"assignedTo", "u9"},
                          {"assignedToName", conMarca("Pablo")},
                          {"lastMessage", conMarca("Hola")},
                          {"lastMessageAt", "2026-12-15T09:00:00Z"}};
    servidor.on("GET", "/api/admin/conversations",
                Respuesta{.body = Json{{"data", {entrada}}, {"meta", {{"total", 1}}}}.dump()});
    Json abierta = entrada;
    abierta["resumenEspera"] = conMarca("Pide hablar con alguien.");
    abierta["messages"] = Json::array();
    servidor.on("GET", "/api/admin/conversations/c1",
                Respuesta{.body = Json{{"data", abierta}}.dump()});
    ir("/conversations");
    auto* bandeja = visible<ConversationsScreen>("bandeja");
    ASSERT_NE(bandeja, nullptr);
    ASSERT_TRUE(waitFor([&] { return bandeja->modelo().rowCount() == 1; }));
    esperar(bandeja->abrirConversacion(bandeja->modelo().conversacion(0)));
    // The name in the pane's header is cut to its width; the walk over every label checks it.
    revisarCon("Pablo");
    revisarCon("Pide hablar con alguien.");

    // The knowledge screen's buttons tab: an option's row, then its editor with the note that
    // repeats its label (cut to the menu's limit in the field) and the rows of its material.
    servidor.on("GET", "/api/admin/menu",
                Respuesta{.body = Json{{"data",
                                        {{"welcomeMessage", conMarca("Hola")},
                                         {"options",
                                          {{{"id", "o1"},
                                            {"label", conMarca("Cómo llegar")},
                                            {"reply", conMarca("Estamos en la Av. Amazonas.")}}}}}}}
                                      .dump()});
    servidor.on("GET", "/api/admin/menu/options/o1/attachments",
                Respuesta{.body = Json{{"data",
                                        {{{"id", "a1"},
                                          {"kind", "link"},
                                          {"title", conMarca("Fotos")},
                                          {"url", "https://consultoriopaz.ec/fotos"}},
                                         {{"id", "a2"},
                                          {"kind", "ubicacion"},
                                          {"title", conMarca("La entrada")},
                                          {"latitud", -0.18},
                                          {"longitud", -78.5}}}}}
                                      .dump()});
    ir("/faqs");
    auto* conocimiento = visible<KnowledgeScreen>("conocimiento");
    ASSERT_NE(conocimiento, nullptr);
    conocimiento->barra()->setCurrentIndex(1);
    revisarCon("Estamos en la Av. Amazonas.");
    pulsar("fila-editar");
    ASSERT_TRUE(waitFor(
        [&] { return app->findChild<QWidget*>(QStringLiteral("material-fila-a2")) != nullptr; }));
    revisarConTexto(QStringLiteral("El bot ya reconoce «<img"));
    pulsar("opcion-cerrar");

    // The appointments page: a request's card, the upcoming strip and the open day's rows.
    servidor.on("GET", "/api/admin/citas",
                Respuesta{.body = Json{{"data",
                                        {{{"id", "s1"},
                                          {"paciente", conMarca("Rosa Quispe")},
                                          {"preferencia", conMarca("martes por la mañana")}}}}}
                                      .dump()});
    servidor.on("GET", "/api/admin/citas/pendientes",
                Respuesta{.body = R"({"data":{"pendientes":1}})"});
    const QDateTime dentroDeUnaHora = QDateTime::currentDateTimeUtc().addSecs(3600);
    servidor.on(
        "GET", "/api/admin/agenda/siguientes",
        Respuesta{
            .body =
                Json{{"data",
                      {{"citas",
                        {{{"id", "c7"},
                          {"paciente", conMarca("Eva Loor")},
                          {"profesional", conMarca("Dra. Vera")},
                          {"inicio", dentroDeUnaHora.toString(Qt::ISODate).toStdString()},
                          {"fin",
                           dentroDeUnaHora.addSecs(1800).toString(Qt::ISODate).toStdString()}}}}}}}
                    .dump()});
    servidor.on(
        "GET", "/api/admin/agenda/dia",
        Respuesta{.body =
                      Json{{"data",
                            {{"agenda",
                              {{{"profesional", {{"id", "p1"}, {"nombre", conMarca("Dra. Vera")}}},
                                {"citas",
                                 {{{"id", "c1"},
                                   {"desde", "08:30"},
                                   {"hasta", "09:00"},
                                   {"paciente", conMarca("Luis Mora")}}}},
                                {"libres", {"09:00"}}}}}}}}
                          .dump()});
    // The day's rows paint their names; the notice of the patients to call shows one in labels.
    servidor.on("GET", "/api/admin/agenda/sin-avisar",
                Respuesta{.body = Json{{"data",
                                        {{{"id", "c1"},
                                          {"paciente", conMarca("Luis Mora")},
                                          {"contacto", conMarca("0991")},
                                          {"profesional", conMarca("Dra. Vera")}}}}}
                                      .dump()});
    // The venues card: names and addresses.
    servidor.on("GET", "/api/admin/sedes",
                Respuesta{.body = Json{{"data",
                                        {{{"id", "s1"},
                                          {"nombre", conMarca("Consultorio Norte")},
                                          {"direccion", conMarca("Av. Amazonas 123")}}}}}
                                      .dump()});
    ir("/citas");
    auto* citas = visible<CitasScreen>("citas");
    ASSERT_NE(citas, nullptr);
    citas->barra()->setCurrentIndex(1);
    revisarCon("Rosa Quispe");
    // The strip's lines are cut to their width: the walk over every label checks them.
    citas->barra()->setCurrentIndex(0);
    revisarCon("Luis Mora");
    revisarCon("Consultorio Norte");
    revisarCon("Av. Amazonas 123");
    // The reminders of "Avisar mañana": names, times, professionals and the send errors.
    requerido<QAbstractButton>(citas, "vista-avisar")->click();
    revisarCon("WhatsApp no confirmó la entrega del último envío.");
    // The working hours of "Configuración", its last tab: the professionals' cards.
    citas->barra()->setCurrentIndex(citas->barra()->count() - 1);
    revisarCon("Dr. Luis Paredes");
    // Its specialities: the cards' names and the line that names who left.
    pulsar("vista-especialidades");
    revisarCon("Medicina general");
    revisarCon("Dra. Rita Molina");
    // Its booking page: the services with their professionals.
    pulsar("vista-pagina-de-citas");
    revisarCon("Dr. Luis Paredes");

    // The clinical records: the list paints its rows; the file names the patient in a label.
    servidor.on("GET", "/api/admin/historia/pacientes",
                Respuesta{.body = Json{{"data",
                                        {{{"id", "hc1"},
                                          {"nombre", conMarca("Marta Yánez")},
                                          {"tieneAlergias", true}}}}}
                                      .dump()});
    // Its lists: every text of an entry is the patient's or the doctor's.
    servidor.on(
        "GET", "/api/admin/historia/pacientes/hc1",
        Respuesta{.body = Json{{"data",
                                {{"paciente", {{"id", "hc1"}, {"nombre", conMarca("Marta Yánez")}}},
                                 {"alergias",
                                  {{{"id", "a1"},
                                    {"sustancia", conMarca("Penicilina")},
                                    {"reaccion", conMarca("Urticaria")}}}},
                                 {"medicamentos",
                                  {{{"id", "m1"},
                                    {"nombre", conMarca("Metformina")},
                                    {"dosis", conMarca("850 mg")}}}},
                                 {"consultas",
                                  {{{"id", "c1"},
                                    {"estado", "finalizada"},
                                    {"motivo", conMarca("Control de azúcar")},
                                    {"enfermedadActual", conMarca("Sed y cansancio")},
                                    {"signos", {{"peso", conMarca("70")}}},
                                    {"pediatria", {{"desarrollo", conMarca("Camina solo")}}},
                                    {"psicologia", {{"objetivos", conMarca("Dormir mejor")}}},
                                    {"diagnosticosCie",
                                     {{{"codigo", "E11"},
                                       {"descripcion", conMarca("Diabetes tipo 2")},
                                       {"tipo", "DEF"}}}},
                                    {"adendas",
                                     {{{"motivo", conMarca("Dato omitido")},
                                       {"texto", conMarca("Ayuno de 8 horas")},
                                       {"autor", conMarca("Dra. Ana Vera")}}}},
                                    {"profesional", conMarca("Dra. Ana Vera")}}}},
                                 {"antecedentes",
                                  {{{"id", "h1"},
                                    {"tipo", conMarca("perinatal")},
                                    {"descripcion", conMarca("Parto prematuro")}}}},
                                 {"examenes",
                                  {{{"id", "e1"},
                                    {"nombre", conMarca("Hemograma")},
                                    {"resultado", conMarca("Normal")}}}},
                                 {"vacunas",
                                  {{{"id", "v1"},
                                    {"vacuna", conMarca("Influenza")},
                                    {"fechaAprox", conMarca("de niña")}}}},
                                 {"documentos",
                                  {{{"id", "d1"},
                                    {"titulo", conMarca("Ecografía")},
                                    {"nombre", "eco.pdf"},
                                    {"mime", "application/pdf"},
                                    {"subidoPor", conMarca("Dra. Ana Vera")}}}},
                                 {"recetas",
                                  {{{"id", "r1"},
                                    {"estado", "anulada"},
                                    {"numero", "000042"},
                                    {"profesional", conMarca("Dr. Luis Paz")},
                                    {"medicamentos", {conMarca("Amoxicilina 500 mg")}},
                                    {"motivoAnulacion", conMarca("Dosis errada")}}}},
                                 {"certificados",
                                  {{{"id", "k1"},
                                    {"tipo", "reposo"},
                                    {"estado", "anulado"},
                                    {"numero", "000007"},
                                    {"profesional", conMarca("Dra. Rosa Gil")},
                                    {"motivoAnulacion", conMarca("Fechas mal")}}}}}}}
                              .dump()});
    ir("/historia");
    ASSERT_NE(visible<QWidget>("historia-lista-de-pacientes"), nullptr);
    ir("/historia?paciente=hc1");
    revisarCon("Marta Yánez");
    revisarCon("Penicilina");
    revisarCon("Metformina");
    revisarCon("Control de azúcar");
    const auto pestana = [this](const char* clave) {
        auto* barra = visible<QTabBar>("ficha-pestanas");
        ASSERT_NE(barra, nullptr);
        for (int i = 0; i < barra->count(); ++i) {
            if (barra->tabData(i).toString() == QString::fromUtf8(clave)) {
                barra->setCurrentIndex(i);
            }
        }
    };
    const auto parte = [this](const char* control, int indice) {
        auto* partes = visible<SegmentedButton>(control);
        ASSERT_NE(partes, nullptr);
        partes->segmento(indice)->click();
    };
    pestana("pestana-consultas");
    revisarCon("Dra. Ana Vera");
    // The consultation's page: its sections, signs, diagnoses and addenda.
    if (auto* tarjeta = visible<QWidget>("consulta-c1")) {
        QTest::mouseClick(tarjeta, Qt::LeftButton);
    }
    revisarCon("Sed y cansancio");
    revisarCon("Diabetes tipo 2");
    revisarCon("Dato omitido");
    revisarCon("Ayuno de 8 horas");
    revisarCon("Camina solo");
    revisarCon("Dormir mejor");
    if (auto* pagina = visible<QWidget>("consulta-pagina")) {
        QTest::keyClick(pagina, Qt::Key_Escape);
    }
    ASSERT_TRUE(waitFor([this] {
        for (const QWidget* w : app->findChildren<QWidget*>(QStringLiteral("consulta-pagina"))) {
            if (w->isVisible()) {
                return false;
            }
        }
        return true;
    }));
    pestana("pestana-antecedentes");
    parte("partes-antecedentes", 0);
    revisarCon("Parto prematuro");
    revisarCon("perinatal");
    parte("partes-antecedentes", 1);
    revisarCon("Hemograma");
    revisarCon("Normal");
    parte("partes-antecedentes", 2);
    revisarCon("Influenza");
    revisarCon("de niña");
    pestana("pestana-documentos");
    parte("partes-documentos", 2);
    revisarCon("Ecografía");
    revisarCon("Dra. Ana Vera");
    // The prescriptions' and certificates' cards: who, what, and why annulled.
    parte("partes-documentos", 0);
    revisarCon("Dr. Luis Paz");
    revisarCon("Amoxicilina 500 mg");
    revisarCon("Dosis errada");
    parte("partes-documentos", 1);
    revisarCon("Dra. Rosa Gil");
    revisarCon("Fechas mal");

    // The channels page (its list was read for the dashboard): the cards' names, descriptions
    // and accounts, and the WhatsApp cards.
    ir("/channels");
    ASSERT_NE(visible<QWidget>("canales"), nullptr);
    revisarCon("El número del consultorio.");

    // The statuses page: a reminder's title, a status's title line, schedule and text.
    ir("/estados");
    ASSERT_NE(visible<QWidget>("estados"), nullptr);
    revisarCon("Desayuno saludable");
    revisarCon("Cada lunes y jueves a las 09:05");
    revisarCon("Esta semana la consulta general");

    // The balance page: a movement's concept, a plan extra, what costs nothing, the server's
    // note on the tariffs and a receipt's tax.
    ir("/saldo");
    ASSERT_NE(visible<QWidget>("saldo"), nullptr);
    revisarCon("Recarga por transferencia (comprobante 118)");
    revisarCon("1 profesional sin cuenta");
    revisarCon("Los mensajes de Telegram y del chat de la página");
    revisarCon("Tarifas de Meta para Ecuador, en dólares por mensaje.");
    revisarCon("IVA 15 %");

    // The automations page: the rules' names and messages.
    ir("/automations");
    ASSERT_NE(visible<QWidget>("automatizaciones"), nullptr);
    revisarCon("Reponer vitaminas");

    // The campaigns page: a campaign's card, then the areas a new campaign offers.
    ir("/campanas");
    auto* campanas = visible<CampanasScreen>("campanas");
    ASSERT_NE(campanas, nullptr);
    campanas->barra()->setCurrentIndex(1);
    revisarCon("Vacunación de invierno");
    pulsar("envios-nueva");
    revisarCon("Clientes habituales");
    pulsar("nueva-campana-cancelar");
    // The areas tab: the suggestions and the cards, then an area's members sheet.
    campanas->barra()->setCurrentIndex(0);
    revisarCon("Gabriela Ortiz");
    // The ids carry the markup too, so the first card's button goes by the ends of its name.
    pulsarElPrimero(u"area-", u"-ver");
    if (auto* gente = visible<QDialog>("gente-del-area")) {
        revisarCon("Clientes habituales");
        gente->reject();
    }

    // The price list: Meta's categories, the AI caps' sizes and the companies that used AI.
    ir("/precios");
    ASSERT_NE(visible<QWidget>("precios-tarjetas"), nullptr);
    revisarCon("Marketing");
    revisarCon("pequena");
    revisarCon("Bisutería Luna");
    // The direct-sales orders: a row's detail with its lines and history, then the prospects.
    servidor.on("GET", "/api/admin/venta-directa/pedidos",
                Respuesta{.body = Json{{"data",
                                        {{{"id", "v1"},
                                          {"numero", conMarca("VD-1")},
                                          {"nombre", conMarca("Rosa Cando")},
                                          {"estado", "pendiente"},
                                          {"ciudad", conMarca("Ambato")},
                                          {"subtotal_cents", 100},
                                          {"envio_cents", nullptr}}}}}
                                      .dump()});
    servidor.on("GET", "/api/admin/venta-directa/pedidos/v1",
                Respuesta{.body = Json{{"data",
                                        {{"id", "v1"},
                                         {"numero", conMarca("VD-1")},
                                         {"nombre", conMarca("Rosa Cando")},
                                         {"ciudad", conMarca("Ambato")},
                                         {"direccion", conMarca("Av. Cevallos")},
                                         {"estado", "pendiente"},
                                         {"subtotal_cents", 100},
                                         {"envio_cents", nullptr},
                                         {"lineas",
                                          {{{"nombre", conMarca("Detergente")},
                                            {"cantidad", 1},
                                            {"precioCents", 100}}}},
                                         {"comprobantes", Json::array()},
                                         {"historial",
                                          {{{"created_at", "2026-03-09T14:05:33Z"},
                                            {"responsable", conMarca("Jorge")},
                                            {"accion", "pedido_creado"},
                                            {"detalle", Json::object()}}}},
                                         {"version", 1},
                                         {"conversation_id", nullptr},
                                         {"pago_confirmado_at", nullptr},
                                         {"nota", conMarca("Llamar antes")}}}}
                                      .dump()});
    ir("/pedidos");
    auto* pedidos = visible<PedidosScreen>("pedidos");
    ASSERT_NE(pedidos, nullptr);
    auto detalle = pedidos->abrir(QStringLiteral("v1"), true);
    revisarCon("Av. Cevallos");
    revisarCon("Detergente");
    revisarCon("Jorge");
    pulsar("detalle-pedido-cerrar");
    esperar(std::move(detalle));
    servidor.on("GET", "/api/admin/venta-directa/prospectos",
                Respuesta{.body = Json{{"data",
                                        {{{"id", "i1"},
                                          {"nombre", conMarca("Jenny Llerena")},
                                          {"ciudad", conMarca("Riobamba")},
                                          {"interes", conMarca("otro")},
                                          {"estado", "nuevo"},
                                          {"paso", "listo"},
                                          {"nota", conMarca("La llamo mañana")},
                                          {"conversationId", "c1"}}}}}
                                      .dump()});
    ir("/interesados");
    revisarCon("Jenny Llerena");
    revisarConTexto(QStringLiteral("Riobamba"));

    // The team: names and addresses of the accounts.
    ir("/users");
    revisarCon("Sofía Herrera");
    revisarCon("agente@marvessa.ec");

    // The forced password change and its refusal.
    esperar(app->auth().logout());
    aceptarLogin(true);
    entrarYEsperarLaVista();
    escribirEn(visible<QLineEdit>("cambio-temporal"), QStringLiteral("Temporal1"));
    escribirEn(visible<QLineEdit>("cambio-nueva"), QStringLiteral("Nueva2025x"));
    escribirEn(visible<QLineEdit>("cambio-repetir"), QStringLiteral("Nueva2025x"));
    rechazar("POST", "/api/admin/auth/change-password", 400,
             "La contraseña actual no es correcta.");
    pulsar("cambio-guardar");
    revisarCon("La contraseña actual no es correcta.");
    esperar(app->auth().logout());
}

TEST_F(TextoAjenoTest, TheSupervisorsScreensShowOutsideMarkupAsText) {
    servirLosDatosDeMuestra();
    QFile archivo(QStringLiteral(MARVESSA_DATOS_DEMO "/api/supervisor/simular.json"));
    ASSERT_TRUE(archivo.open(QIODevice::ReadOnly));
    const std::optional<Json> simulacion = parsear(archivo.readAll());
    ASSERT_TRUE(simulacion);
    servidor.on("POST", "/api/supervisor/simular", Respuesta{.body = marcado(*simulacion).dump()});
    aceptarLogin(false, "supervisor");
    entrarYEsperarLaVista();

    // The home: the month, the hand-overs, the businesses and the team; a hand-over's prompt.
    ir("/red");
    revisarCon("Lucía Paredes");
    revisarCon("Diego Salazar");
    revisarCon("Bisutería Luna");
    revisarCon("Verónica Aguirre");
    pulsarElPrimero(u"empresa-", u"-ceder");
    if (auto* hoja = visible<QDialog>("ceder-correo-hoja")) {
        revisarCon("Bisutería Luna»");
        hoja->reject();
    }

    // The closed months with their businesses, and the simulator's answer.
    ir("/red/comisiones");
    revisarCon("Óptica Central");
    ir("/red/simulador");
    revisarCon("Invitado 1");
    esperar(app->auth().logout());
}

TEST_F(TextoAjenoTest, TheFleetShowsOutsideMarkupAsText) {
    servirLosDatosDeMuestra();
    const Json punto = {{"lat", -0.18}, {"lng", -78.46}, {"t", 1773075600000}, {"velocidad", 0}};
    servidor.on("GET", "/api/admin/flotas/radios",
                Respuesta{.body = Json{{"radios",
                                        {{{"id", "r1"},
                                          {"nombre", conMarca("Camión 1")},
                                          {"medicion", {{"problema", conMarca("Sin permiso")}}}},
                                         {{"id", "r2"},
                                          {"nombre", conMarca("Furgoneta 2")},
                                          {"ultimoPunto", punto}}}}}
                                      .dump()});
    servidor.on("GET", "/api/admin/flotas/radios/r1/ruta", Respuesta{.body = R"({"km":0})"});
    servidor.on(
        "POST", "/api/admin/flotas/codigos",
        Respuesta{
            .body =
                Json{{"codigo", conMarca("ABCD")}, {"caducaAt", "2026-03-09T17:15:00Z"}}.dump()});
    aceptarLogin(false, "owner", "flotas");
    entrarYEsperarLaVista();

    // The unlink question names the car; the code's dialog the name typed and the server's code.
    ir("/carros");
    pulsar("carro-desvincular");
    revisarCon("Camión 1»?");
    if (auto* pregunta = visible<QDialog>("carro-desvincular-pregunta")) {
        pregunta->reject();
    }
    pulsar("carro-vincular");
    if (auto* nombre = visible<QLineEdit>("carro-nombre")) {
        // The field keeps its first 60 characters.
        nombre->setText(marca + QStringLiteral("Camión 6"));
        const QString escrito = nombre->text();
        pulsar("carro-nombre-confirmar");
        revisarConTexto(QStringLiteral("Código para «") + escrito);
        if (auto* codigo = visible<QDialog>("carro-codigo-hoja")) {
            codigo->reject();
        }
    }
    esperar(app->auth().logout());
}

TEST_F(TextoAjenoTest, TheShopOrdersShowOutsideMarkupAsText) {
    servirLosDatosDeMuestra();
    const Json pedido = {
        {"id", "p1"},
        {"numero", 7},
        {"estado", "nuevo"},
        {"cliente", conMarca("Ana")},
        {"telefono", conMarca("099")},
        {"observacion", conMarca("Para regalo")},
        {"lineas", {{{"nombre", conMarca("Aretes")}, {"cantidad", 1}, {"precio", 5}}}}};
    servidor.on("GET", "/api/admin/tienda/pedidos",
                Respuesta{.body = Json{{"data", Json::array({pedido})}}.dump()});
    aceptarLogin(false, "owner", "tienda");
    entrarYEsperarLaVista();

    ir("/productos");
    if (auto* barra = visible<QTabBar>("tienda-pestanas")) {
        barra->setCurrentIndex(1);
    }
    revisarCon("Aretes");
    esperar(app->auth().logout());
}

TEST_F(TextoAjenoTest, TheShopPageSettingsShowOutsideMarkupAsText) {
    servirLosDatosDeMuestra();
    QFile archivo(QStringLiteral(MARVESSA_DATOS_DEMO
                                 "/negocios/bisuteria-luna/api/admin/tienda/ajustes.json"));
    ASSERT_TRUE(archivo.open(QIODevice::ReadOnly));
    const std::optional<Json> ajustes = parsear(archivo.readAll());
    ASSERT_TRUE(ajustes);
    servidor.on("GET", "/api/admin/tienda/ajustes", Respuesta{.body = marcado(*ajustes).dump()});
    aceptarLogin(false, "owner", "tienda");
    entrarYEsperarLaVista();

    ir("/productos");
    auto* barra = visible<QTabBar>("tienda-pestanas");
    ASSERT_NE(barra, nullptr);
    // «Tu tienda»: the page's address.
    barra->setCurrentIndex(4);
    revisarCon("https://bisuteria-luna.tienda.marvessa.ec");
    esperar(app->auth().logout());
}

TEST_F(TextoAjenoTest, TheOperatorsSupervisorsAndPaymentsShowOutsideMarkupAsText) {
    servirLosDatosDeMuestra();
    aceptarLogin(false, "superadmin");
    entrarYEsperarLaVista();

    // The accounts, then the month's commission lines.
    ir("/supervisores");
    revisarCon("Verónica Aguirre");
    revisarConTexto(QStringLiteral("Invitado por ") + marca + QStringLiteral("Andrés Molina"));
    if (auto* pestanas = visible<QTabBar>("supervisores-pestanas")) {
        pestanas->setCurrentIndex(2);
        revisarCon("Ramiro Cevallos");
    }

    // The payments' history.
    ir("/pagos");
    revisarCon("Bisutería Luna");
    esperar(app->auth().logout());
}

}  // namespace
