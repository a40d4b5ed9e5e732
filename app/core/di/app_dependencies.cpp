/*
 * Builds the program's services as members of one object, each handed references to the ones it
 * stands on. The order of the members in the header decides the order of construction: clock and
 * storage first, then the client, then the data sources and the repositories over them.
 * Destruction runs the other way, which is why the preload needs closing by hand.
 */
#include "core/di/app_dependencies.h"

#include <QStandardPaths>

namespace {

SinConexion::Carpeta carpetaDe(std::optional<QString> carpeta) {
    // The folder is worked out when the function is called, not when it is built. An empty
    // location from Qt becomes nullopt, so it is not taken for a path.
    return [carpeta = std::move(carpeta)]() -> std::optional<QString> {
        if (carpeta) {
            return carpeta;
        }
        const QString soporte = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        return soporte.isEmpty() ? std::nullopt : std::optional<QString>(soporte);
    };
}

}  // namespace

std::unique_ptr<AppDependencies> AppDependencies::bootstrap(SecureStorage& almacenSeguro,
                                                            Opciones opciones) {
    return std::make_unique<AppDependencies>(almacenSeguro, std::move(opciones));
}

// relojDelSistema has to be declared before reloj, which binds to it when the options bring no
// clock. Only the `carpeta` field is moved out of the options, so `servidor` and `tiempos` are
// still whole when api reads them.
AppDependencies::AppDependencies(SecureStorage& almacenSeguro, Opciones opciones)
    : almacenSeguro(almacenSeguro),
      relojDelSistema(opciones.reloj ? nullptr : std::make_unique<SystemClock>()),
      reloj(opciones.reloj ? *opciones.reloj : *relojDelSistema),
      tokens(almacenSeguro),
      claves(almacenSeguro),
      sinConexion(carpetaDe(std::move(opciones.carpeta)), claves, reloj),
      precarga(api, sinConexion, reloj),
      api(sinConexion, tokens, reloj, QUrl(opciones.servidor),
          opciones.tiempos.value_or(ApiClient::Tiempos{})),
      authRemote(api, reloj),
      authRepo(authRemote, tokens),
      faqRemote(api),
      faqRepo(faqRemote),
      userRemote(api),
      userRepo(userRemote),
      conversationSource(api, reloj),
      conversationRepo(conversationSource),
      settingsRemote(api),
      settingsRepo(settingsRemote),
      client(api),
      precios(api),
      segundoFactor(api),
      channel(api),
      automations(api),
      menu(api),
      campanas(api),
      status(api),
      billing(api),
      agenda(api, reloj),
      citas(api, reloj),
      privacidad(api, reloj),
      especialidades(api),
      recordatorios(api),
      paginaCitas(api),
      historia(api),
      llamadas(api),
      productos(api),
      flotas(api),
      timbre(reloj) {}

AppDependencies::~AppDependencies() {
    // api is declared after precarga and so is destroyed before it. In this body every member is
    // still alive, so the preload stops while its client exists.
    precarga.cerrar();
}
