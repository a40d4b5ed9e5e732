#pragma once

#include "core/theme/responsive.h"

#include <QHash>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class AppRouter;
class AuthProvider;
class BarraLateral;
class CandadoProvider;
class SessionScope;
class SinConexion;
class Telefono;
struct VistaDelMenu;

// The frame around every signed-in page. On every notification of the session holder, every
// move of the router and every change of a waiting count it builds again what it shows: a
// pending obligation alone (the forced password change, then the mandatory second factor), or
// the menu for the user's role and business (a side bar on tablets and desktops, an app bar
// with a bottom bar and a "more" sheet on phones) around the offline strip, the support-visit
// banner and the page. The page itself is kept across builds, moved between them, never made
// anew. It owns no state beyond what it is handed.
class DashboardShell : public QWidget {
    Q_OBJECT
public:
    // The location is the router's; `sinConexion` may be null (no offline strip then). The
    // forced password change reads the UserProvider and the second factor the
    // SegundoFactorRemoteDataSource of `sesion`.
    DashboardShell(AuthProvider& auth, CandadoProvider& candado, SessionScope& sesion,
                   SinConexion* sinConexion, AppRouter& router, QWidget* pagina,
                   QWidget* parent = nullptr);
    ~DashboardShell() override;

    QWidget* pagina() const { return pagina_; }
    // The page of another route takes the place of the current one, which is deleted.
    void setPagina(QWidget* pagina);

    // The waiting count drawn as a badge on the route's icon: read through `conteo` now and
    // whenever `fuente` emits `senal`. Replaces an earlier source of the same route.
    template <class Fuente, class Senal>
    void setInsignia(const QString& ruta, Fuente* fuente, Senal senal,
                     std::function<int()> conteo) {
        quitarInsignia(ruta);
        Insignia insignia{fuente, std::move(conteo), {}};
        insignia.conexion = connect(fuente, senal, this, &DashboardShell::reconstruir);
        insignias_.insert(ruta, std::move(insignia));
        reconstruir();
    }
    void quitarInsignia(const QString& ruta);

    // The waiting count of a route; 0 without a source.
    int enEspera(const QString& ruta) const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    enum class Forma { ninguna, cambioObligatorio, segundoFactor, telefono, lateral };

    struct Insignia {
        QPointer<QObject> fuente;
        std::function<int()> conteo;
        QMetaObject::Connection conexion;
    };

    void reconstruir();
    void construir();
    Forma formaDebida() const;
    VistaDelMenu vista() const;
    // The page back under the frame, hidden, before the pieces that held it go.
    void guardarPagina();
    QWidget* cuerpo();

    AuthProvider& auth_;
    CandadoProvider& candado_;
    SessionScope& sesion_;
    QPointer<SinConexion> sinConexion_;
    AppRouter& router_;
    QPointer<QWidget> pagina_;

    Forma forma_ = Forma::ninguna;
    QPointer<QWidget> actual_;
    QPointer<Telefono> telefono_;
    QPointer<BarraLateral> lateral_;
    QHash<QString, Insignia> insignias_;
    ScreenSize tamano_ = ScreenSize::mobile;
    bool construyendo_ = false;
    bool otraVez_ = false;
};
