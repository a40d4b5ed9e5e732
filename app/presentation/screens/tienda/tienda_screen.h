#pragma once

#include "presentation/screens/citas/marcar_en_el_mapa.h"

#include <QString>
#include <QWidget>

#include <memory>
#include <vector>

class ApiClient;
class AuthProvider;
class Clock;
class ContenidoDePestanas;
class DeslizarPestanas;
class FileSelector;
class PdfRenderer;
class ProductosRemoteDataSource;
class QTabBar;
class TiendaRemoteDataSource;
class UrlLauncher;

// What the shop screen's tabs are built with.
struct ServiciosDeTienda {
    ApiClient& api;
    Clock& reloj;
    FileSelector* selector = nullptr;
    UrlLauncher* lanzador = nullptr;
    // Who is signed in, for what the catalogues tab lets them manage.
    AuthProvider* auth = nullptr;
    // The desktop's PDF page rasteriser, for the catalogues' images.
    const PdfRenderer* rasterizador = nullptr;
    // The map picker of the shop's point.
    MarcadorEnElMapa marcarEnElMapa{};
    // The server's base address, where the storefront's logo and cover are read.
    QString apiBaseUrl{};
};

// The page at "/productos": the shop's back office under six tabs (products, web-shop orders,
// discounts, categories, the storefront and catalogues). It always opens on "Productos"; a
// tab's content is built when it is shown and goes when another one is, so coming back to a
// tab reads it again. Each screen makes its own pair of data sources for its tabs.
class TiendaScreen : public QWidget {
    Q_OBJECT
public:
    struct Pestana {
        const char* clave;  // "pestana-tienda-" + what it holds
        const char* etiqueta;
    };
    // The tabs in their order.
    static const std::vector<Pestana>& pestanas();

    explicit TiendaScreen(ServiciosDeTienda servicios, QWidget* parent = nullptr);
    ~TiendaScreen() override;

    QTabBar* barra() const { return barra_; }
    // The content of the tab shown.
    QWidget* contenido() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void ajustarBarra();
    QWidget* construir(int indice);

    ServiciosDeTienda servicios_;
    std::unique_ptr<ProductosRemoteDataSource> productos_;
    std::unique_ptr<TiendaRemoteDataSource> tienda_;
    QWidget* filaDeBarra_ = nullptr;
    QTabBar* barra_ = nullptr;
    ContenidoDePestanas* contenidos_ = nullptr;
    std::unique_ptr<DeslizarPestanas> deslizar_;
};
