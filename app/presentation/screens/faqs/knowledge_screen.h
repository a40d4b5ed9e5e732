#pragma once

#include "presentation/screens/settings/servicios_del_menu.h"
#include "presentation/widgets/vistas_ajenas.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct AdminUser;
class ApiClient;
class AppRouter;
class Clock;
class ContenidoDePestanas;
class DeslizarPestanas;
class FaqProvider;
class QTabBar;

enum class PestanaDeConocimiento { respuestas, productos, botones, estados, mejorar };

// What the knowledge screen's tabs are built from. The holders are read when a tab is shown.
struct ServiciosDelConocimiento {
    AuthProvider& auth;
    std::function<FaqProvider&()> faqs;
    std::function<ServiciosDelMenu()> menu;
    ApiClient& api;
    AppRouter& router;
    Clock& reloj;
    // "ProductosScreen" (in its direct-sales form for that profile) and "StatusScreen".
    VistasAjenas vistas;
};

// The page at "/faqs": the answers, the products, the buttons, the statuses and the
// improvement work under one row of tabs. It always opens on the answers; a tab's content is
// built when it is shown and goes when another one is, so nothing runs in the background.
class KnowledgeScreen : public QWidget {
    Q_OBJECT
public:
    explicit KnowledgeScreen(ServiciosDelConocimiento servicios, QWidget* parent = nullptr);
    ~KnowledgeScreen() override;

    // The products tab is for businesses that use products, unless they are a shop.
    static bool ofreceProductos(const std::optional<AdminUser>& usuario);
    static std::vector<PestanaDeConocimiento> pestanasPara(const std::optional<AdminUser>& usuario);

    const std::vector<PestanaDeConocimiento>& pestanas() const { return pestanas_; }
    QTabBar* barra() const { return barra_; }
    // The content of the tab shown.
    QWidget* contenido() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void seguirSesion();
    void ponerPestanas();
    void ajustarBarra();
    QWidget* construir(PestanaDeConocimiento pestana);

    ServiciosDelConocimiento servicios_;
    std::vector<PestanaDeConocimiento> pestanas_;
    QWidget* filaDeBarra_ = nullptr;
    QTabBar* barra_ = nullptr;
    ContenidoDePestanas* contenidos_ = nullptr;
    // A sideways swipe over the content moves to the next or the previous tab.
    std::unique_ptr<DeslizarPestanas> deslizar_;
};
