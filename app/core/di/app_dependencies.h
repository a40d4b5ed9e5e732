#pragma once

#include "core/llamadas/llamadas_nativas.h"
#include "core/llamadas/timbre.h"
#include "core/network/api_client.h"
#include "core/network/precarga_sin_conexion.h"
#include "core/offline/claves_seguras.h"
#include "core/offline/sin_conexion.h"
#include "core/storage/secure_token_storage.h"
#include "core/utils/clock.h"
#include "data/datasources/agenda_remote_datasource.h"
#include "data/datasources/auth_remote_datasource.h"
#include "data/datasources/automation_remote_datasource.h"
#include "data/datasources/billing_remote_datasource.h"
#include "data/datasources/campanas_remote_datasource.h"
#include "data/datasources/channel_remote_datasource.h"
#include "data/datasources/cita_remote_datasource.h"
#include "data/datasources/client_remote_datasource.h"
#include "data/datasources/conversation_remote_datasource.h"
#include "data/datasources/especialidades_remote_datasource.h"
#include "data/datasources/faq_remote_datasource.h"
#include "data/datasources/flotas_remote_datasource.h"
#include "data/datasources/historia_remote_datasource.h"
#include "data/datasources/llamadas_remote_datasource.h"
#include "data/datasources/menu_remote_datasource.h"
#include "data/datasources/pagina_citas_datasource.h"
#include "data/datasources/precios_remote_datasource.h"
#include "data/datasources/privacidad_remote_datasource.h"
#include "data/datasources/productos_remote_datasource.h"
#include "data/datasources/recordatorios_remote_datasource.h"
#include "data/datasources/segundo_factor_remote_datasource.h"
#include "data/datasources/status_remote_datasource.h"
#include "data/datasources/user_remote_datasource.h"
#include "data/repositories/auth_repository_impl.h"
#include "data/repositories/conversation_repository_impl.h"
#include "data/repositories/faq_repository_impl.h"
#include "data/repositories/settings_repository_impl.h"
#include "data/repositories/user_repository_impl.h"

#include <QString>

#include <memory>
#include <optional>

class SecureStorage;

// The long-lived services of the process, built once at start and never replaced. Every data
// source shares the one ApiClient. Screens reach a data source that no holder wraps here.
class AppDependencies {
public:
    struct Opciones {
        // The server's base address (AppConfig::apiBaseUrl() in the application).
        QString servidor;
        // Where the offline store keeps its files; the application-support folder when none.
        std::optional<QString> carpeta{};
        std::optional<ApiClient::Tiempos> tiempos{};
        // The one source of time, which must outlive the result; the system clock when none.
        Clock* reloj = nullptr;
    };

    // Over the desktop's secure store, which must outlive the result.
    static std::unique_ptr<AppDependencies> bootstrap(SecureStorage& almacenSeguro,
                                                      Opciones opciones);

    AppDependencies(SecureStorage& almacenSeguro, Opciones opciones);
    // Closes the preload before the client it uses goes.
    ~AppDependencies();
    AppDependencies(const AppDependencies&) = delete;
    AppDependencies& operator=(const AppDependencies&) = delete;

    // What the services stand on: the desktop's secure store and the clock (the system's
    // unless the options named another).
    SecureStorage& almacenSeguro;
    std::unique_ptr<SystemClock> relojDelSistema;
    Clock& reloj;
    SecureTokenStorage tokens;
    ClavesSeguras claves;
    SinConexion sinConexion;
    // Holds the client by reference only; it first uses it when the session holder starts it.
    PrecargaSinConexion precarga;
    ApiClient api;
    AuthRemoteDataSource authRemote;
    AuthRepositoryImpl authRepo;
    FaqRemoteDataSource faqRemote;
    FaqRepositoryImpl faqRepo;
    UserRemoteDataSource userRemote;
    UserRepositoryImpl userRepo;
    ConversationRemoteDataSource conversationSource;
    ConversationRepositoryImpl conversationRepo;
    SettingsRemoteDataSource settingsRemote;
    SettingsRepositoryImpl settingsRepo;
    ClientRemoteDataSource client;
    PreciosRemoteDataSource precios;
    SegundoFactorRemoteDataSource segundoFactor;
    ChannelRemoteDataSource channel;
    AutomationRemoteDataSource automations;
    MenuRemoteDataSource menu;
    CampanasRemoteDataSource campanas;
    StatusRemoteDataSource status;
    BillingRemoteDataSource billing;
    AgendaRemoteDataSource agenda;
    CitaRemoteDataSource citas;
    PrivacidadRemoteDataSource privacidad;
    EspecialidadesRemoteDataSource especialidades;
    RecordatoriosRemoteDataSource recordatorios;
    PaginaCitasDataSource paginaCitas;
    // Serves every signed-in user: the client picks whose store it reads.
    HistoriaRemoteDataSource historia;
    LlamadasRemoteDataSource llamadas;
    // The shop's products, settings and web-shop orders.
    ProductosRemoteDataSource productos;
    // The fleet's cars and routes; only the fleet screen reads it.
    FlotasRemoteDataSource flotas;
    // The calls' ringtone and the bridge to native call notices, one each for the program.
    Timbre timbre;
    LlamadasNativas llamadasNativas;
};
