#pragma once

#include <QString>

#include <optional>

class QSettings;

// The server the panel talks to: the address saved under "api.base_url" in the preferences,
// or the built-in one when none is saved (the build value API_BASE_URL, by default the
// service's own). Read once at start; the panel never writes it.
class AppConfig {
public:
    static constexpr const char* kClave = "api.base_url";
    static const char* const kServidorPorDefecto;

    // Reads the saved address from the application's preferences. Never fails: a store that
    // cannot be read leaves the default in place.
    static void cargarServidorGuardado();
    static void cargarServidorGuardado(QSettings& preferencias);

    static QString apiBaseUrl();

    // The web map that shows a point given as its q parameter: the preference "mapa.web"
    // when it holds an address, else the build value MAPA_WEB_URL.
    static constexpr const char* kClaveMapaWeb = "mapa.web";
    static const char* const kMapaWeb;
    static QString mapaWeb();
    static QString mapaWeb(const QSettings& preferencias);

    // The maps site whose driving directions the fleet opens ("<base>/maps/dir/?…"): the
    // preference "mapa.como_llegar" when it holds an address, else the build value
    // MAPA_COMO_LLEGAR_URL.
    static constexpr const char* kClaveComoLlegar = "mapa.como_llegar";
    static const char* const kComoLlegarPorDefecto;
    static QString comoLlegar();
    static QString comoLlegar(const QSettings& preferencias);

    // Where the map's raster tiles come from ("<base>/{z}/{x}/{y}.png"): the preference
    // "mapa.teselas" when it holds an address, else the build value MAPA_TESELAS_URL.
    static constexpr const char* kClaveTeselas = "mapa.teselas";
    static const char* const kTeselasPorDefecto;
    static QString teselasDelMapa();
    static QString teselasDelMapa(const QSettings& preferencias);

    // The domain of the public booking pages, shown after a page's name (the build value
    // PAGINAS_DE_CITAS).
    static const char* const kDominioDePaginas;
    // The domain of the shops' public pages, shown after a shop's address name (the build value
    // PAGINAS_DE_TIENDAS).
    static const char* const kDominioDeTiendas;

    // The STUN server of the calls, "stun:host:port": the preference "llamadas.stun" when it is
    // set (empty there means none), else the build value LLAMADAS_STUN. Read at each call.
    static constexpr const char* kClaveStun = "llamadas.stun";
    static const char* const kStunPorDefecto;
    static QString stunDeLlamadas();
    static QString stunDeLlamadas(const QSettings& preferencias);

    // The direct-sales brand template the server loads, its key in the path, and the brand's
    // name in the panel's words (the build values VENTA_DIRECTA_PLANTILLA and VENTA_DIRECTA_MARCA).
    static const char* const kPlantillaDeVentaDirecta;
    static const char* const kMarcaDeVentaDirecta;

private:
    static std::optional<QString> servidorGuardado_;
};
